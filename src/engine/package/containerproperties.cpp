// The properties that hold several values of an inner property type: dynamic
// arrays, fixed arrays and maps. Only dynamic arrays are read and written in
// full; tagged fixed arrays and maps are skipped, and a map cannot be saved.

#include "package/objectproperties.h"

#include "core/errors.h"
#include "core/loadcharge.h"
#include "package/scriptarray.h"
#include "package/objectstream.h"
#include "package/objectstreamwriter.h"
#include "package/package.h"
#include "package/packagelimits.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <new>
#include <string>

namespace
{
	// Containers whose inner property is (through others) the container itself
	// come only from damaged packages; their values and sizes would recurse
	// without end, so nesting stops here.
	constexpr int MaxNesting = 64;
	thread_local int arrayLoadNesting = 0;
	thread_local int fixedArrayNesting = 0;

	class NestingScope
	{
	public:
		NestingScope(int& depth, const char* what, const NameString& name) : depth(depth)
		{
			if (depth >= MaxNesting)
				ThrowError(std::string(what) + " " + name.ToString() + " nests more than " + std::to_string(MaxNesting) + " levels deep");
			depth++;
		}
		~NestingScope() { depth--; }
		NestingScope(const NestingScope&) = delete;
		NestingScope& operator=(const NestingScope&) = delete;

	private:
		int& depth;
	};

	void CheckTagType(const UProperty* property, const PropertyTag& tag, int32_t expected)
	{
		if (tag.Type != expected)
			property->ThrowTagTypeMismatch(tag, expected);
	}

	std::string PackageNameOf(ObjectStream* stream)
	{
		Package* package = stream->GetPackage();
		return package ? package->GetPackageName().ToString() : NameString().ToString();
	}

	// Names the property, the object and the file (or, for data of no file,
	// the package) whose loads would pass their budget.
	[[noreturn, gnu::noinline, gnu::cold]] void ThrowArrayOverBudget(const UProperty* property, ObjectStream* stream, uint64_t count, uint64_t stride)
	{
		stream->ThrowOverBudget("Dynamic array", &property->Name, count, stride, PackageLimits::ArrayMemoryBudget::Claim(count, stride));
	}

	[[noreturn, gnu::noinline, gnu::cold]] void ThrowCountPastData(const UProperty* property, ObjectStream* stream, int32_t count, uint64_t remaining, uint64_t least)
	{
		if (least == UProperty::Unreadable)
		{
			ThrowError("Dynamic array " + property->Name.ToString() + " in " + PackageNameOf(stream) + " claims " + std::to_string(count) +
				" elements of a type that can't be read from object data");
		}
		std::string text = "Dynamic array count " + std::to_string(count) + " exceeds the " + std::to_string(remaining) + " bytes left in " + PackageNameOf(stream);
		if (least > 1)
			text += ", at " + std::to_string(least) + " bytes or more an element";
		ThrowError(text);
	}

	ScriptArray& ArrayOf(void* value)
	{
		return *static_cast<ScriptArray*>(value);
	}

	const ScriptArray& ArrayOf(const void* value)
	{
		return *static_cast<const ScriptArray*>(value);
	}

	ScriptMap& MapOf(void* value)
	{
		return *static_cast<ScriptMap*>(value);
	}

	const ScriptMap& MapOf(const void* value)
	{
		return *static_cast<const ScriptMap*>(value);
	}

	// The array of an element of a dynamic-array property in an object's block.
	const ScriptArray& ArrayInBlock(UObject* object, UProperty* property, uint64_t elementOffset)
	{
		object->PropertyData.ValueRef(property->DataOffset);
		return ArrayOf(object->PropertyData.ValueRef(property->DataOffset + elementOffset, sizeof(ScriptArray)));
	}
}

/////////////////////////////////////////////////////////////////////////////
// Dynamic array

void UArrayProperty::Load(ObjectStream* stream)
{
	UProperty::Load(stream);
	Inner = stream->ReadObject<UProperty>();
}

void UArrayProperty::Save(ObjectStreamWriter* stream)
{
	UProperty::Save(stream);
	stream->WriteObject(Inner);
}

size_t UArrayProperty::Size()
{
	return sizeof(ScriptArray);
}

void UArrayProperty::Construct(void* value)
{
	new (value) ScriptArray(Inner);
}

void UArrayProperty::CopyConstruct(void* dest, const void* src)
{
	Construct(dest);
	try
	{
		CopyAssign(dest, src);
	}
	catch (...)
	{
		Destroy(dest);
		throw;
	}
}

void UArrayProperty::CopyAssign(void* dest, const void* src)
{
	ArrayOf(dest) = ArrayOf(src);
}

void UArrayProperty::Destroy(void* value)
{
	ArrayOf(value).~ScriptArray();
}

bool UArrayProperty::Equals(const void* a, const void* b)
{
	return ArrayOf(a).Equals(ArrayOf(b));
}

bool UArrayProperty::LessThan(const void* a, const void* b)
{
	return ArrayOf(a).Count < ArrayOf(b).Count;
}

GCBlock* UArrayProperty::MarkValue(GCBlock* head, void* value)
{
	ScriptArray& array = ArrayOf(value);
	if (array.Count == 0 || !array.ElementProperty)
		return head;
	for (uint64_t i = 0; i < array.Count; i++)
		head = array.ElementProperty->MarkValue(head, array.Element(i));
	return head;
}

void UArrayProperty::LoadStructMemberValue(void* value, ObjectStream* stream)
{
	int32_t count = stream->ReadIndex();

	// Every element takes at least the bytes its read takes at the least (a
	// struct every member, each at its least), and never less than one, so a
	// count beyond what the bytes left can hold is damaged data; refuse it
	// before anything is allocated for it.
	uint64_t remaining = uint64_t(stream->GetSize()) - stream->GetPosition();
	if (count < 0)
		ThrowError("Negative dynamic array count " + std::to_string(count) + " in " + PackageNameOf(stream));
	if (count > 0)
	{
		UProperty* element = ArrayOf(value).ElementProperty;
		const uint64_t least = std::max<uint64_t>(element ? element->LeastStoredBytes() : 0, 1);
		if (uint64_t(count) > remaining / least)
			ThrowCountPastData(this, stream, count, remaining, least);
	}

	// Every element is set up before the first is read: their memory is
	// weighed first, against what loading the whole file (nested arrays and
	// every other object's share included) may still set up, so that a short
	// object cannot claim gigabytes. The elements' buffer is paid from it as
	// it is set up (the stream's load scope).
	ScriptArray& array = ArrayOf(value);
	NestingScope scope(arrayLoadNesting, "Dynamic array", Name);
	const uint64_t stride = array.ElementProperty ? array.ElementProperty->GetElementStride() : 0;
	if (PackageLimits::ArrayMemoryBudget::Claim(uint64_t(count), stride) > stream->GetArrayMemory().Left())
		ThrowArrayOverBudget(this, stream, uint64_t(count), stride);
	LoadCharge::Scope charge(stream);
	const uint64_t takenBefore = stream->ArrayMemoryTaken();
	try
	{
		array.SetSize(count);
		for (uint64_t i = 0; i < array.Count; i++)
			array.ElementProperty->LoadStructMemberValue(array.Element(i), stream);
	}
	catch (...)
	{
		// A load that fails gives back what it set up, nested arrays included,
		// before the error goes on.
		array.Free();
		const uint64_t taken = stream->ArrayMemoryTaken();
		stream->GiveArrayMemory(taken > takenBefore ? taken - takenBefore : 0);
		throw;
	}
}

void UArrayProperty::LoadValue(void* value, ObjectStream* stream, const PropertyTag& tag)
{
	CheckTagType(this, tag, PropertyTagType::Array);
	LoadStructMemberValue(value, stream);
}

void UArrayProperty::SaveHeader(const void*, PropertyTag& tag)
{
	tag.Type = PropertyTagType::Array;
}

void UArrayProperty::SaveValue(const void* value, ObjectStreamWriter* stream)
{
	const ScriptArray& array = ArrayOf(value);
	if (array.Count > uint64_t(std::numeric_limits<int32_t>::max()))
		ThrowError("Dynamic array too long to save: " + std::to_string(array.Count) + " elements");
	stream->WriteIndex(static_cast<int32_t>(array.Count));
	for (uint64_t i = 0; i < array.Count; i++)
		array.ElementProperty->SaveStructMemberValue(array.Element(i), stream);
}

void UArrayProperty::GetExportText(std::string& out, const std::string& prefix, UObject* object, UObject* defaults, int index)
{
	if (index < 0 || index >= ArrayDimension)
		ThrowError("UArrayProperty::GetExportText index out of bounds");

	uint64_t elementOffset = uint64_t(index) * GetElementStride();
	const ScriptArray& array = ArrayInBlock(object, this, elementOffset);

	const ScriptArray* defaultArray = nullptr;
	if (defaults)
	{
		try
		{
			// Only an array of the same element type can be compared with.
			UProperty* property = defaults->GetProperty(Name);
			if (UObject::TryCast<UArrayProperty>(property))
			{
				const ScriptArray& candidate = ArrayInBlock(defaults, property, elementOffset);
				if (candidate.ElementProperty == array.ElementProperty)
					defaultArray = &candidate;
			}
		}
		catch (const std::exception&)
		{
			defaultArray = nullptr;
		}
	}

	for (uint64_t i = 0; i < array.Count; i++)
	{
		const void* defaultElement = defaultArray && defaultArray->Count > i ? defaultArray->Element(i) : nullptr;
		std::string line;
		array.ElementProperty->AppendExportLine(line, prefix, array.Element(i), defaultElement, int(i));
		if (!line.empty())
			out += line + "\r\n";
	}
}

/////////////////////////////////////////////////////////////////////////////
// Fixed array

void UFixedArrayProperty::Load(ObjectStream* stream)
{
	UProperty::Load(stream);
	Inner = stream->ReadObject<UProperty>();
	Count = stream->ReadInt32();
	if (Count < 0)
		ThrowError("Negative fixed array count " + std::to_string(Count) + " for property " + Name.ToString());
	// Refuses a size that does not fit, as far as the inner property is known yet.
	Size();
}

void UFixedArrayProperty::Save(ObjectStreamWriter* stream)
{
	UProperty::Save(stream);
	stream->WriteObject(Inner);
	stream->WriteInt32(Count);
}

size_t UFixedArrayProperty::Alignment()
{
	if (!Inner)
		return 1;
	NestingScope scope(fixedArrayNesting, "Fixed array", Name);
	return Inner->Alignment();
}

size_t UFixedArrayProperty::Size()
{
	if (!Inner || Count <= 0)
		return 0;

	// A value never exceeds what a package can describe with an int32 size.
	NestingScope scope(fixedArrayNesting, "Fixed array", Name);
	uint64_t stride = Inner->GetElementStride();
	uint64_t size = 0;
	if (Inner->ArrayDimension < 0 || __builtin_mul_overflow(uint64_t(Inner->ArrayDimension), stride, &size) ||
		__builtin_mul_overflow(size, uint64_t(Count), &size) || size > uint64_t(std::numeric_limits<int32_t>::max()))
	{
		ThrowError("Fixed array property " + Name.ToString() + " is too large: " + std::to_string(Count) + " x " +
			std::to_string(Inner->ArrayDimension) + " elements of " + std::to_string(stride) + " bytes");
	}
	return size_t(size);
}

namespace
{
	// The inline elements of a fixed array: Count x the inner ArrayDimension
	// values at consecutive strides.
	struct FixedElements
	{
		UProperty* inner;
		uint64_t count;
		size_t stride;

		static FixedElements Of(UFixedArrayProperty* property)
		{
			// Size() refuses a layout that does not fit before any element is touched.
			property->Size();
			if (!property->Inner || property->Count <= 0)
				return { property->Inner, 0, 0 };
			return { property->Inner, uint64_t(property->Count) * uint64_t(property->Inner->ArrayDimension), property->Inner->GetElementStride() };
		}

		uint8_t* At(void* value, uint64_t i) const { return static_cast<uint8_t*>(value) + i * stride; }
		const uint8_t* At(const void* value, uint64_t i) const { return static_cast<const uint8_t*>(value) + i * stride; }
	};
}

void UFixedArrayProperty::Construct(void* value)
{
	FixedElements e = FixedElements::Of(this);
	for (uint64_t i = 0; i < e.count; i++)
		e.inner->Construct(e.At(value, i));
}

void UFixedArrayProperty::CopyConstruct(void* dest, const void* src)
{
	FixedElements e = FixedElements::Of(this);
	for (uint64_t i = 0; i < e.count; i++)
		e.inner->CopyConstruct(e.At(dest, i), e.At(src, i));
}

void UFixedArrayProperty::CopyAssign(void* dest, const void* src)
{
	FixedElements e = FixedElements::Of(this);
	for (uint64_t i = 0; i < e.count; i++)
		e.inner->CopyAssign(e.At(dest, i), e.At(src, i));
}

void UFixedArrayProperty::Destroy(void* value)
{
	FixedElements e = FixedElements::Of(this);
	for (uint64_t i = 0; i < e.count; i++)
		e.inner->Destroy(e.At(value, i));
}

bool UFixedArrayProperty::Equals(const void* a, const void* b)
{
	FixedElements e = FixedElements::Of(this);
	for (uint64_t i = 0; i < e.count; i++)
	{
		if (!e.inner->Equals(e.At(a, i), e.At(b, i)))
			return false;
	}
	return true;
}

bool UFixedArrayProperty::LessThan(const void* a, const void* b)
{
	FixedElements e = FixedElements::Of(this);
	for (uint64_t i = 0; i < e.count; i++)
	{
		if (e.inner->LessThan(e.At(a, i), e.At(b, i)))
			return true;
	}
	return false;
}

GCBlock* UFixedArrayProperty::MarkValue(GCBlock* head, void* value)
{
	FixedElements e = FixedElements::Of(this);
	for (uint64_t i = 0; i < e.count; i++)
		head = e.inner->MarkValue(head, e.At(value, i));
	return head;
}

void UFixedArrayProperty::LoadValue(void*, ObjectStream* stream, const PropertyTag& tag)
{
	CheckTagType(this, tag, PropertyTagType::FixedArray);
	stream->Skip(tag.Size);
}

void UFixedArrayProperty::SaveHeader(const void*, PropertyTag& tag)
{
	tag.Type = PropertyTagType::FixedArray;
}

void UFixedArrayProperty::SaveValue(const void* value, ObjectStreamWriter* stream)
{
	FixedElements e = FixedElements::Of(this);
	for (uint64_t i = 0; i < e.count; i++)
		e.inner->SaveValue(e.At(value, i), stream);
}

/////////////////////////////////////////////////////////////////////////////
// Map

MapEntryPart ScriptMap::NewPart(UProperty* property, const void* source)
{
	MapEntryPart part;
	if (!property)
		return part;

	size_t alignment = property->Alignment();
	if (alignment == 0)
		alignment = 1;
	if ((alignment & (alignment - 1)) != 0)
		ThrowError("Map entry alignment " + std::to_string(alignment) + " is not a power of two");
	size_t size = property->Size();
	void* data = ::operator new(size ? size : 1, std::align_val_t(alignment));
	try
	{
		if (source)
			property->CopyConstruct(data, source);
		else
			property->Construct(data);
	}
	catch (...)
	{
		::operator delete(data, std::align_val_t(alignment));
		throw;
	}
	part.Property = property;
	part.Data = data;
	return part;
}

void ScriptMap::FreePart(MapEntryPart& part)
{
	if (part.Property && part.Data)
	{
		size_t alignment = part.Property->Alignment();
		part.Property->Destroy(part.Data);
		::operator delete(part.Data, std::align_val_t(alignment ? alignment : 1));
	}
	part.Data = nullptr;
}

void ScriptMap::Clear()
{
	for (MapEntry& entry : Entries)
	{
		FreePart(entry.Key);
		FreePart(entry.Value);
	}
	Entries.Clear();
}

void ScriptMap::Assign(const ScriptMap& other)
{
	if (this == &other)
		return;

	// Built aside, so that a failed copy leaves nothing half-made behind.
	ScriptMap copy;
	copy.Entries.Reserve(other.Entries.Count);
	for (const MapEntry& source : other.Entries)
	{
		MapEntry entry;
		entry.Key = NewPart(source.Key.Property, source.Key.Data);
		try
		{
			entry.Value = NewPart(source.Value.Property, source.Value.Data);
		}
		catch (...)
		{
			FreePart(entry.Key);
			throw;
		}
		copy.Entries.Add(entry);
	}

	Clear();
	Entries.Swap(copy.Entries);
}

namespace
{
	bool PartsEqual(const MapEntryPart& a, const MapEntryPart& b)
	{
		if (a.Data && b.Data && a.Property)
			return a.Property->Equals(a.Data, b.Data);
		return a.Data == b.Data;
	}
}

bool ScriptMap::Equals(const ScriptMap& other) const
{
	if (Entries.Count != other.Entries.Count)
		return false;
	for (uint64_t i = 0; i < Entries.Count; i++)
	{
		if (!PartsEqual(Entries[i].Key, other.Entries[i].Key) || !PartsEqual(Entries[i].Value, other.Entries[i].Value))
			return false;
	}
	return true;
}

void UMapProperty::Load(ObjectStream* stream)
{
	UProperty::Load(stream);
	Key = stream->ReadObject<UProperty>();
	Value = stream->ReadObject<UProperty>();
}

void UMapProperty::Save(ObjectStreamWriter* stream)
{
	UProperty::Save(stream);
	stream->WriteObject(Key);
	stream->WriteObject(Value);
}

void UMapProperty::Construct(void* value)
{
	new (value) ScriptMap();
}

void UMapProperty::CopyConstruct(void* dest, const void* src)
{
	Construct(dest);
	try
	{
		CopyAssign(dest, src);
	}
	catch (...)
	{
		Destroy(dest);
		throw;
	}
}

void UMapProperty::CopyAssign(void* dest, const void* src)
{
	MapOf(dest).Assign(MapOf(src));
}

void UMapProperty::Destroy(void* value)
{
	MapOf(value).~ScriptMap();
}

bool UMapProperty::Equals(const void* a, const void* b)
{
	return MapOf(a).Equals(MapOf(b));
}

bool UMapProperty::LessThan(const void* a, const void* b)
{
	return MapOf(a).Entries.Count < MapOf(b).Entries.Count;
}

GCBlock* UMapProperty::MarkValue(GCBlock* head, void* value)
{
	for (MapEntry& entry : MapOf(value).Entries)
	{
		if (entry.Value.Property && entry.Value.Data)
			head = entry.Value.Property->MarkValue(head, entry.Value.Data);
	}
	return head;
}

void UMapProperty::LoadValue(void*, ObjectStream* stream, const PropertyTag& tag)
{
	CheckTagType(this, tag, PropertyTagType::Map);
	stream->Skip(tag.Size);
}

void UMapProperty::SaveHeader(const void*, PropertyTag&)
{
	ThrowError("UMapProperty::SaveHeader not implemented");
}

void UMapProperty::SaveValue(const void*, ObjectStreamWriter*)
{
	ThrowError("UMapProperty::SaveValue not implemented");
}
