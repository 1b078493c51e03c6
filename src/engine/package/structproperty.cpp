// A struct value laid out inline: every operation goes member by member through
// the struct's properties. Data operations walk Properties (inherited members
// included); text operations walk only the members the struct declares itself.
//
// Struct layouts come from package data. Before a member's value is touched it
// must lie inside the struct, with the sizes of now (a struct that contains
// itself through other structs was laid out while its own size was still 0),
// and struct values nest at most MaxNesting deep (zero-size structs that
// contain each other would otherwise recurse without end).

#include "package/objectproperties.h"

#include "core/errors.h"
#include "package/ufield.h"
#include "package/objectstream.h"
#include "package/objectstreamwriter.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <stdexcept>
#include <unordered_set>

namespace
{
	constexpr int MaxNesting = 64;
	thread_local int nesting = 0;

	// One level of struct values inside another; raises past MaxNesting.
	class NestingScope
	{
	public:
		explicit NestingScope(UStruct* layout)
		{
			if (nesting >= MaxNesting)
				ThrowError("Struct " + layout->Name.ToString() + " nests more than " + std::to_string(MaxNesting) + " levels deep");
			nesting++;
		}
		~NestingScope() { nesting--; }
		NestingScope(const NestingScope&) = delete;
		NestingScope& operator=(const NestingScope&) = delete;
	};

	uint8_t* At(void* value, uint64_t offset)
	{
		return static_cast<uint8_t*>(value) + offset;
	}

	const uint8_t* At(const void* value, uint64_t offset)
	{
		return static_cast<const uint8_t*>(value) + offset;
	}

	[[noreturn, gnu::noinline, gnu::cold]] void ThrowMemberOutside(UStruct* layout, UProperty* property)
	{
		ThrowError("Member " + property->Name.ToString() + " lies outside struct " + layout->Name.ToString());
	}

	// The stride of a member, after checking that all its elements lie inside
	// the struct's value. Taken for every member of every struct value built,
	// copied or compared: inline, with the message made out of line.
	inline uint64_t CheckedStride(UStruct* layout, UProperty* property)
	{
		uint64_t stride = property->GetElementStride();
		uint64_t count = uint64_t(std::max(property->ArrayDimension, 0));
		uint64_t extent = 0;
		if (__builtin_mul_overflow(stride, count, &extent) || property->DataOffset > layout->StructSize ||
			extent > layout->StructSize - property->DataOffset) [[unlikely]]
		{
			ThrowMemberOutside(layout, property);
		}
		return stride;
	}

	// Calls fn(member, element offset) for every element of every member in
	// layout order.
	template<typename Fn>
	void ForEachElement(UStruct* layout, Fn&& fn)
	{
		for (UProperty* property : layout->Properties)
		{
			uint64_t stride = CheckedStride(layout, property);
			for (int32_t i = 0; i < property->ArrayDimension; i++)
				fn(property, property->DataOffset + uint64_t(i) * stride);
		}
	}

	// The same, stopping at the first element for which fn returns true; returns
	// whether one did.
	template<typename Fn>
	bool AnyElement(UStruct* layout, Fn&& fn)
	{
		for (UProperty* property : layout->Properties)
		{
			uint64_t stride = CheckedStride(layout, property);
			for (int32_t i = 0; i < property->ArrayDimension; i++)
			{
				if (fn(property, property->DataOffset + uint64_t(i) * stride))
					return true;
			}
		}
		return false;
	}

	// Calls fn for each property in the struct's own child chain, in chain
	// order, after checking that it lies inside the struct. A chain that comes
	// back to a field it has visited ends there.
	void ForEachDeclaredProperty(UStruct* layout, const std::function<void(UProperty*)>& fn)
	{
		std::unordered_set<UField*> seen;
		for (UField* field = layout->Children; field && seen.insert(field).second; field = field->Next)
		{
			if (UProperty* property = UObject::TryCast<UProperty>(field))
			{
				CheckedStride(layout, property);
				fn(property);
			}
		}
	}

	void RequireProperties(UStruct* layout)
	{
		if (layout->Properties.Count == 0)
			throw std::runtime_error("Struct has no properties");
	}
}

int32_t UStructProperty::ValueKindOfStruct(const NameString& structName)
{
	// Every struct property that loads asks: the names are interned once and
	// compared as names, which fold case as the texts would.
	static const NameString vectorName("Vector");
	static const NameString rotatorName("Rotator");
	static const NameString colorName("Color");
	static const NameString coordsName("Coords");
	static const NameString quatName("Quat");
	if (structName == vectorName)
		return ValueKind::Vector;
	if (structName == rotatorName)
		return ValueKind::Rotator;
	if (structName == colorName)
		return ValueKind::Color;
	if (structName == coordsName)
		return ValueKind::Coords;
	if (structName == quatName)
		return ValueKind::Quaternion;
	return ValueKind::Struct;
}

void UStructProperty::Load(ObjectStream* stream)
{
	UProperty::Load(stream);
	Struct = stream->ReadObject<UStruct>();
	if (Struct)
	{
		// The layout must be known before any value of this property is built.
		Struct->LoadNow();
		ValueKind = ValueKindOfStruct(Struct->Name);
	}
}

void UStructProperty::Save(ObjectStreamWriter* stream)
{
	UProperty::Save(stream);
	stream->WriteObject(Struct);
}

size_t UStructProperty::Alignment()
{
	return Struct ? size_t(std::max<uint64_t>(Struct->Alignment, 1)) : 1;
}

size_t UStructProperty::Size()
{
	return Struct ? size_t(Struct->StructSize) : 0;
}

void UStructProperty::Construct(void* value)
{
	if (!Struct)
		return;
	NestingScope scope(Struct);
	ForEachElement(Struct, [&](UProperty* member, uint64_t offset) { member->Construct(At(value, offset)); });
}

void UStructProperty::CopyConstruct(void* dest, const void* src)
{
	if (!Struct)
		return;
	NestingScope scope(Struct);
	ForEachElement(Struct, [&](UProperty* member, uint64_t offset) { member->CopyConstruct(At(dest, offset), At(src, offset)); });
}

void UStructProperty::CopyAssign(void* dest, const void* src)
{
	if (!Struct)
		return;
	NestingScope scope(Struct);
	ForEachElement(Struct, [&](UProperty* member, uint64_t offset) { member->CopyAssign(At(dest, offset), At(src, offset)); });
}

void UStructProperty::Destroy(void* value)
{
	// Destruction runs inside destructors and must not raise: a value that could
	// be built is never deeper than the limit, and one whose layout changed since
	// is left as it is.
	if (!Struct || nesting >= MaxNesting)
		return;
	struct Level
	{
		Level() { nesting++; }
		~Level() { nesting--; }
	} level;
	for (UProperty* member : Struct->Properties)
	{
		uint64_t stride = member->GetElementStride();
		uint64_t extent = 0;
		if (__builtin_mul_overflow(stride, uint64_t(std::max(member->ArrayDimension, 0)), &extent) ||
			member->DataOffset > Struct->StructSize || extent > Struct->StructSize - member->DataOffset)
			continue;
		for (int32_t i = 0; i < member->ArrayDimension; i++)
			member->Destroy(At(value, member->DataOffset + uint64_t(i) * stride));
	}
}

bool UStructProperty::Equals(const void* a, const void* b)
{
	// Every element of every member equal; true without a struct.
	if (!Struct)
		return true;
	NestingScope scope(Struct);
	return !AnyElement(Struct, [&](UProperty* member, uint64_t offset) { return !member->Equals(At(a, offset), At(b, offset)); });
}

bool UStructProperty::LessThan(const void* a, const void* b)
{
	// Less as soon as any element of any member is less: not an ordering.
	if (!Struct)
		return false;
	NestingScope scope(Struct);
	return AnyElement(Struct, [&](UProperty* member, uint64_t offset) { return member->LessThan(At(a, offset), At(b, offset)); });
}

GCBlock* UStructProperty::MarkValue(GCBlock* head, void* value)
{
	if (!Struct)
		return head;
	// Every element of every member: a static-array member may hold references
	// past its first element.
	NestingScope scope(Struct);
	ForEachElement(Struct, [&](UProperty* member, uint64_t offset) { head = member->MarkValue(head, At(value, offset)); });
	return head;
}

void UStructProperty::LoadStructMemberValue(void* value, ObjectStream* stream)
{
	if (!Struct)
		return;
	RequireProperties(Struct);
	NestingScope scope(Struct);
	ForEachElement(Struct, [&](UProperty* member, uint64_t offset) { member->LoadStructMemberValue(At(value, offset), stream); });
}

uint64_t UStructProperty::LeastStoredBytes()
{
	return Struct ? Struct->LeastStoredBytes() : 0;
}

namespace
{
	// The structs whose least is being worked out on this thread, outermost
	// first. A struct met again inside itself (only a damaged layout holds
	// itself inline) counts nothing there, and neither does one nested deeper
	// than a value's read goes: both are less than the read takes, which is
	// safe.
	thread_local UStruct* leastInProgress[MaxNesting];
	thread_local int leastDepth = 0;
}

uint64_t UStruct::LeastStoredBytes()
{
	LeastStored& facts = LeastStoredFacts;
	const uint64_t generation = LayoutEpoch + LayoutsMade;
	if (facts.List == Properties.begin() && facts.Count == Properties.Count && facts.Generation == generation)
		return facts.Bytes == UINT32_MAX ? UProperty::Unreadable : facts.Bytes;
	if (leastDepth >= MaxNesting || std::find(leastInProgress, leastInProgress + leastDepth, this) != leastInProgress + leastDepth)
		return 0;

	leastInProgress[leastDepth++] = this;
	struct Level
	{
		~Level() { leastDepth--; }
	} level;
	// A struct without properties, or with a member that can't be read,
	// never reads; nor does one whose least would pass 4 GiB (no struct is so
	// large, and no package file either).
	uint64_t total = Properties.Count == 0 ? UProperty::Unreadable : 0;
	for (UProperty* member : Properties)
	{
		uint64_t each = 0;
		if (__builtin_mul_overflow(member->LeastStoredBytes(), uint64_t(std::max(member->ArrayDimension, 0)), &each) ||
			__builtin_add_overflow(total, each, &total) || total >= UINT32_MAX)
		{
			total = UProperty::Unreadable;
			break;
		}
	}
	facts = LeastStored{ Properties.begin(), generation, uint32_t(Properties.Count), total == UProperty::Unreadable ? UINT32_MAX : uint32_t(total) };
	return total;
}

void UStructProperty::LoadValue(void* value, ObjectStream* stream, const PropertyTag& tag)
{
	if (tag.Type != PropertyTagType::Struct)
		ThrowTagTypeMismatch(tag, PropertyTagType::Struct);
	NameString structName = Struct ? Struct->Name : NameString();
	if (tag.StructName != structName)
		ThrowError("Encountered struct '" + tag.StructName.ToString() + "' does not match expected struct property '" + structName.ToString() + "'");
	LoadStructMemberValue(value, stream);
}

void UStructProperty::SaveHeader(const void*, PropertyTag& tag)
{
	tag.Type = PropertyTagType::Struct;
	tag.StructName = Struct ? Struct->Name : NameString();
}

void UStructProperty::SaveValue(const void* value, ObjectStreamWriter* stream)
{
	SaveStructMemberValue(value, stream);
}

void UStructProperty::SaveStructMemberValue(const void* value, ObjectStreamWriter* stream)
{
	if (!Struct)
		return;
	RequireProperties(Struct);
	NestingScope scope(Struct);
	ForEachElement(Struct, [&](UProperty* member, uint64_t offset) { member->SaveStructMemberValue(At(value, offset), stream); });
}

std::string UStructProperty::ValueToString(const void* value)
{
	if (!Struct)
		return "null struct";

	NestingScope scope(Struct);
	std::string text = "(";
	bool first = true;
	ForEachDeclaredProperty(Struct, [&](UProperty* member) {
		if (!first)
			text += ", ";
		first = false;
		text += member->Name.ToString() + "=" + member->ValueToString(At(value, member->DataOffset));
	});
	return text + ")";
}

void UStructProperty::SetValueFromString(void* value, const std::string& text)
{
	if (text.empty() || !Struct)
		return;

	NestingScope scope(Struct);
	std::map<NameString, std::string> pairs = ParseStructText(text);
	ForEachDeclaredProperty(Struct, [&](UProperty* member) {
		auto it = pairs.find(member->Name);
		if (it != pairs.end())
			member->SetValueFromString(At(value, member->DataOffset), it->second);
	});
}

void UStructProperty::GetExportText(std::string& out, const std::string& prefix, UObject* object, UObject* defaults, int index)
{
	if (!Struct)
	{
		out += prefix + Name.ToString() + "=null struct";
		return;
	}
	if (index < 0 || index >= ArrayDimension)
		ThrowError("UStructProperty::GetExportText index out of bounds");

	size_t size = Size();
	uint64_t elementOffset = uint64_t(index) * GetElementStride();
	object->PropertyData.ValueRef(DataOffset);
	const uint8_t* value = static_cast<const uint8_t*>(object->PropertyData.ValueRef(DataOffset + elementOffset, size));

	const uint8_t* defaultValue = nullptr;
	if (defaults)
	{
		try
		{
			// Only a value of the same struct can be compared with; a defaults block
			// laid out differently has no element here.
			UStructProperty* other = UObject::TryCast<UStructProperty>(defaults->GetProperty(Name));
			if (other && other->Struct == Struct)
			{
				defaults->PropertyData.ValueRef(other->DataOffset);
				defaultValue = static_cast<const uint8_t*>(defaults->PropertyData.ValueRef(other->DataOffset + elementOffset, size));
			}
		}
		catch (const std::exception&)
		{
			defaultValue = nullptr;
		}
	}

	NestingScope scope(Struct);
	std::string text;
	ForEachDeclaredProperty(Struct, [&](UProperty* member) {
		uint64_t stride = member->GetElementStride();
		for (int32_t i = 0; i < member->ArrayDimension; i++)
		{
			uint64_t memberOffset = member->DataOffset + uint64_t(i) * stride;
			std::string line;
			member->AppendExportLine(line, std::string(), value + memberOffset, defaultValue ? defaultValue + memberOffset : nullptr, i);
			if (!line.empty())
				text += line + ",";
		}
	});

	if (text.empty())
		return;
	text.pop_back();
	out += prefix + Name.ToString() + "=(" + text + ")\r\n";
}
