#include "package/uobject.h"
#include "core/largepages.h"
#include "core/loadcharge.h"
#include "core/scriptruntime.h"
#include "package/parsedscripts.h"
#include "package/ufield.h"
#include "package/uproperty.h"
#include "package/objectproperties.h"
#include "package/exportstream.h"
#include "package/objectstream.h"
#include "package/package.h"
#include "package/scriptarray.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <typeinfo>

namespace
{
	// No property type asks for more; a larger value is no layout of ours.
	constexpr uint64_t MaxAlignment = 4096;

	constexpr bool UseBlockPool = OwnPoolsAllowed;

	// Small value blocks, made and freed for every loaded object, come from
	// lists of free blocks by size (in steps of the general allocator's
	// alignment), cut out of larger slabs that are never given back: a block
	// freed is the next one of its size handed out. A slab is a large-page
	// area with its pages present: the blocks of a load are first touched
	// there, and a small page first touched costs far more than one large page.
	constexpr size_t PoolStep = alignof(std::max_align_t);
	constexpr size_t PoolClasses = 32;
	constexpr size_t PoolLargestBlock = PoolStep * PoolClasses;
	constexpr size_t PoolSlabSize = LargePageSize;

	struct FreeBlock
	{
		FreeBlock* Next;
	};
	FreeBlock* poolFree[PoolClasses + 1] = {};
	uint8_t* poolNext = nullptr;
	uint8_t* poolEnd = nullptr;

	// The pool class of a block of the size (1 to PoolClasses), or 0 when it
	// comes from the general allocator.
	uint32_t PoolClassOf(size_t bytes, size_t alignment)
	{
		if (!UseBlockPool || bytes > PoolLargestBlock || alignment > PoolStep)
			return 0;
		return uint32_t((bytes + PoolStep - 1) / PoolStep);
	}

	// A zeroed block of the class (or, unless cleared is asked for, one whose
	// bytes its user writes in full); null when the system has no memory.
	inline void* PoolTake(uint32_t poolClass, bool cleared = true)
	{
		size_t size = size_t(poolClass) * PoolStep;
		if (FreeBlock* free = poolFree[poolClass])
		{
			poolFree[poolClass] = free->Next;
			if (cleared)
				std::memset(free, 0, size);
			return free;
		}
		// Slab space never handed out is still as the system zeroed it.
		if (size_t(poolEnd - poolNext) < size) [[unlikely]]
		{
			auto newSlab = []() __attribute__((noinline)) {
				uint8_t* slab = MapLargePageArea(true);
				if (!slab)
					return false;
				poolNext = slab;
				poolEnd = slab + PoolSlabSize;
				return true;
			};
			if (!newSlab())
				return nullptr;
		}
		void* block = poolNext;
		poolNext += size;
		return block;
	}

	void PoolGive(void* block, uint32_t poolClass)
	{
		auto* free = static_cast<FreeBlock*>(block);
		free->Next = poolFree[poolClass];
		poolFree[poolClass] = free;
	}

	// Offsets are unsigned; an absent one (-1) reads as such.
	std::string OffsetText(uint64_t offset)
	{
		return std::to_string(int64_t(offset));
	}

	[[noreturn]] void ThrowOffsetOutOfBounds(uint64_t offset, uint64_t size)
	{
		ThrowError("Property offset out of bounds!: offset " + OffsetText(offset) + " in a block of " + std::to_string(size) + " bytes");
	}

	[[noreturn]] void ThrowOffsetOutOfBounds(uint64_t offset, uint64_t length, uint64_t size)
	{
		ThrowError("Property offset out of bounds!: " + std::to_string(length) + " bytes at offset " + OffsetText(offset) + " in a block of " +
			std::to_string(size) + " bytes");
	}

	// The same for the values of a property of a struct's layout.
	[[noreturn]] void ThrowOffsetOutOfBounds(UStruct* layout, UProperty* property, uint64_t extent, uint64_t size)
	{
		ThrowError("Property offset out of bounds!: " + layout->Name.ToString() + "." + property->Name.ToString() + ", " + std::to_string(extent) +
			" bytes at offset " + OffsetText(property->DataOffset) + " in a block of " + std::to_string(size) + " bytes");
	}

	// An error raised while an object loads, its text naming the object.
	// Loads nest (a class loads its base and its members); the innermost
	// object that failed is named, and the loads around it pass the error on.
	// It keeps the native frames of the error it names unnamed, as
	// ThrowError's errors do: a load that fails and is dropped costs no
	// symbol look-ups.
	class ObjectLoadError : public RaisedError
	{
	public:
		explicit ObjectLoadError(const RaisedError& error) : RaisedError(error) {}
	};

	// The text with the context at the end of its first line (the message; the
	// call stacks follow it).
	std::string WithContext(const std::string& text, const std::string& pathName, const std::string& context)
	{
		size_t end = text.find('\n');
		std::string firstLine = text.substr(0, end);
		if (firstLine.find(pathName) != std::string::npos)
			return text;
		return firstLine + context + (end == std::string::npos ? std::string() : text.substr(end));
	}

	// The error of a load that failed, its message naming the object; the
	// error's stacks follow it.
	[[noreturn]] void ThrowLoadError(UObject* object, const RaisedError& error)
	{
		std::string path = object->GetPathName();
		std::string message = WithContext(error.Message(), path, " (while loading " + object->GetClassName().ToString() + " " + path + ")");
		throw ObjectLoadError(error.WithMessage(message));
	}

	// The same for the error text of a struct's load that failed.
	[[noreturn]] void ThrowLoadError(UObject* object, const std::string& text)
	{
		ThrowLoadError(object, RaisedError(text));
	}

	// The bytes all ArrayDimension values of a property cover, from its DataOffset.
	[[gnu::always_inline]] inline uint64_t ValueExtent(UProperty* property)
	{
		uint64_t size = property->ElementSize();
		if (property->ArrayDimension <= 1)
			return size;
		return uint64_t(property->ArrayDimension - 1) * property->GetElementStride() + size;
	}

	// Offset and length must lie inside a block of the given size.
	[[gnu::always_inline]] inline bool InBlock(uint64_t offset, uint64_t length, uint64_t size)
	{
		return offset < size && length <= size - offset;
	}

	// A plain value of a fixed size whose elements all lie in the first bytes
	// of a block (the size is also the stride). The second test also fails for
	// a size of 0, which asks the type each time.
	[[gnu::always_inline]] inline bool FitsPlain(const UProperty* property, uint64_t bytes)
	{
		if (!property->PlainValue)
			return false;
		uint64_t extent = property->FixedElementSize;
		if (property->ArrayDimension > 1) [[unlikely]]
			extent *= uint64_t(property->ArrayDimension);
		uint64_t offset = property->DataOffset;
		return offset < bytes && extent - 1 < bytes - offset;
	}

	// Whether a property holds structs whose members are all plain values
	// lying inside the struct: building or copying such a value member by
	// member writes the bytes that the block's zeroing or copy gave it
	// already. Only the engine's own struct type is taken (a type of its own
	// may build its values otherwise); the kind of value tells most others
	// apart before the type is asked.
	bool HoldsPlainStructs(UProperty* property)
	{
		switch (property->ValueKind)
		{
		case ValueKind::Struct:
		case ValueKind::Vector:
		case ValueKind::Rotator:
		case ValueKind::Color:
		case ValueKind::Coords:
		case ValueKind::Quaternion:
			break;
		default:
			return false;
		}
		if (typeid(*property) != typeid(UStructProperty))
			return false;
		UStruct* layout = static_cast<UStructProperty*>(property)->Struct;
		if (!layout)
			return false;
		uint64_t size = layout->StructSize;
		for (UProperty* member : layout->Properties)
		{
			if (!FitsPlain(member, size))
				return false;
		}
		return true;
	}

	template<typename T>
	T ReadValue(const void* at)
	{
		static_assert(std::is_trivially_copyable_v<T>);
		T value;
		std::memcpy(&value, at, sizeof(T));
		return value;
	}

	template<typename T>
	void WriteValue(void* at, const T& value)
	{
		static_assert(std::is_trivially_copyable_v<T>);
		std::memcpy(at, &value, sizeof(T));
	}
}

/////////////////////////////////////////////////////////////////////////////

PropertyDataBlock::~PropertyDataBlock()
{
	FreeBuffer();
}

void PropertyDataBlock::FreeBuffer()
{
	if (Data)
		LoadCharge::Give(Size);
	if (poolClass != 0)
		PoolGive(Data, poolClass);
	else
		std::free(Data);
	poolClass = 0;
	Data = nullptr;
	Size = 0;
	Struct = nullptr;
}

void PropertyDataBlock::DestroyValuesAndFree()
{
	if (Data && Struct)
	{
		for (uint64_t i = 0; i < Struct->Properties.Count; i++)
		{
			UProperty* property = Struct->Properties[i];
			if (property->PlainValue || HoldsPlainStructs(property))
				continue;
			if (InBlock(property->DataOffset, ValueExtent(property), Size))
				property->DestroyValues(static_cast<uint8_t*>(Data) + property->DataOffset);
		}
	}
	FreeBuffer();
}

void PropertyDataBlock::Init(UStruct* layout)
{
	// Most blocks are a new object's whose class's defaults cover the whole
	// block and hold plain values only: they take one copy of the defaults
	// into a block of the pool. The general way comes to the same for them,
	// through many more tests. The struct's own block is never taken here:
	// while it has no data, its struct's defaults have none either. A block
	// set up while an object loads is paid from its file's budget first.
	if (!Data && layout) [[likely]]
	{
		const PropertyDataBlock& defaults = layout->PropertyData;
		uint64_t size = layout->StructSize;
		const UStruct::LayoutFacts* facts = layout->CurrentLayoutFacts();
		if (UseBlockPool && defaults.Data && size <= defaults.Size && size <= PoolLargestBlock && layout->Alignment <= PoolStep && facts &&
			facts->PlainReach <= size) [[likely]]
		{
			uint32_t blockClass = PoolClassOf(std::max<size_t>(size_t(size), 1), PoolStep);
			LoadCharge::Take(size, "Property block");
			void* buffer = PoolTake(blockClass, false);
			if (!buffer)
			{
				LoadCharge::Give(size);
				throw std::bad_alloc();
			}
			std::memcpy(buffer, defaults.Data, size_t(size));
			Data = buffer;
			poolClass = blockClass;
			Size = uint32_t(size);
			Struct = layout;
			return;
		}
	}
	InitGenerally(layout);
}

void PropertyDataBlock::InitGenerally(UStruct* layout)
{
	// A block laid out before gives its buffer back; a new one has none.
	if (Data || !layout)
		FreeBuffer();
	if (!layout)
		return;

	// The defaults of a struct start from its base's defaults for the inherited
	// properties; every other block starts as a copy of its struct's defaults.
	bool ownBlock = (this == &layout->PropertyData);
	UStruct* base = layout->BaseStruct;
	const PropertyDataBlock* baseDefaults = (ownBlock && base && base != layout) ? &base->PropertyData : nullptr;
	const PropertyDataBlock& defaults = layout->PropertyData;
	const PropertyDataBlock* source = ownBlock ? baseDefaults : &defaults;

	// Plain values take their bytes with one copy of the source block (the
	// base's defaults over its own extent, else the struct's defaults); the
	// loop then checks every property's place and builds the other values
	// over the copied bytes. The buffer is taken uncleared: only the bytes past
	// the copy are zeroed (a block's bytes past its size are never read).
	uint64_t layoutAlignment = layout->Alignment;
	uint64_t size = layout->StructSize;
	size_t copied = (source && source->Data) ? size_t(std::min<uint64_t>(size, source->Size)) : 0;

	// posix_memalign wants a power of two no smaller than a pointer. A struct of
	// size 0 still gets a buffer, so that an initialised block always has data.
	void* buffer = nullptr;
	uint32_t blockClass = 0;
	bool zeroed = false;
	if (layoutAlignment > MaxAlignment || size > uint64_t(UINT32_MAX) - MaxAlignment)
		throw std::bad_alloc();
	LoadCharge::Take(size, "Property block");
	// Given back unless the buffer is set up.
	struct Payment
	{
		uint64_t bytes;
		~Payment()
		{
			if (bytes)
				LoadCharge::Give(bytes);
		}
	} payment{ size };
	if (UseBlockPool && layoutAlignment <= PoolStep && size <= PoolLargestBlock) [[likely]]
	{
		// Most blocks are small, and the pool's blocks are aligned enough.
		blockClass = PoolClassOf(std::max<size_t>(size_t(size), 1), PoolStep);
		buffer = PoolTake(blockClass, false);
		if (!buffer)
			throw std::bad_alloc();
	}
	else
	{
		if (layoutAlignment > MaxAlignment)
			throw std::bad_alloc();
		size_t alignment = std::bit_ceil(std::max<size_t>(size_t(layoutAlignment), sizeof(void*)));
		if (size > uint64_t(UINT32_MAX) - alignment)
			throw std::bad_alloc();
		size_t bytes = std::max<size_t>(size_t(size), 1);
		blockClass = PoolClassOf(bytes, alignment);
		if (blockClass != 0)
		{
			buffer = PoolTake(blockClass, false);
			if (!buffer)
				throw std::bad_alloc();
		}
		else if (alignment <= alignof(std::max_align_t))
		{
			// Most layouts need no more than what malloc aligns to. With nothing
			// to copy, calloc's own zeroing is the cheaper (fresh memory is zero).
			buffer = copied ? std::malloc(bytes) : std::calloc(1, bytes);
			if (!buffer)
				throw std::bad_alloc();
			zeroed = !copied;
		}
		else
		{
			if (posix_memalign(&buffer, alignment, bytes) != 0)
				throw std::bad_alloc();
		}
	}
	payment.bytes = 0;
	if (copied)
		std::memcpy(buffer, source->Data, copied);
	if (size > copied && !zeroed)
		std::memset(static_cast<uint8_t*>(buffer) + copied, 0, size_t(size) - copied);
	Data = buffer;
	poolClass = blockClass;
	Size = uint32_t(size);
	Struct = layout;

	// A plain value of a fixed size that lies both in this block and in the
	// one its defaults come from (if any) needs nothing more: one check of all
	// its elements against the smaller. Most layouts hold such values only;
	// the values from the first other one on take the full checks.
	// The layout's facts say at once when every property is such a value.
	uint64_t bothSizes = source ? std::min(Size, source->Size) : Size;
	UProperty* const* properties = layout->Properties.begin();
	uint64_t count = layout->Properties.Count;
	if (const UStruct::LayoutFacts* facts = layout->CurrentLayoutFacts()) [[likely]]
	{
		if (facts->PlainReach <= bothSizes) [[likely]]
			return;
		// Or that every plain value passes the checks below: it lies in both
		// blocks, or (in a struct's own block) in this one and either wholly
		// in the base's or wholly past it. Only the other values are visited
		// then.
		if (facts->PlainValuesReach <= bothSizes ||
			(source && source == baseDefaults && source->Size == facts->UnstraddledBaseSize && facts->PlainValuesReach <= Size))
		{
			if (!facts->OtherIndices.IsEmpty())
				BuildValues(0, bothSizes, facts->OtherIndices.begin(), facts->OtherIndices.Count);
			return;
		}
	}

	uint64_t i = 0;
	while (i < count && FitsPlain(properties[i], bothSizes))
		i++;
	if (i < count)
		BuildValues(i, bothSizes, nullptr, count);
}

void PropertyDataBlock::BuildValues(uint64_t first, uint64_t bothSizes, const uint32_t* indices, uint64_t count)
{
	UStruct* layout = Struct;
	bool ownBlock = (this == &layout->PropertyData);
	UStruct* base = layout->BaseStruct;
	const PropertyDataBlock* baseDefaults = (ownBlock && base && base != layout) ? &base->PropertyData : nullptr;
	const PropertyDataBlock& defaults = layout->PropertyData;

	UProperty* const* properties = layout->Properties.begin();
	uint64_t step = first;
	// The place in the list of the value being built.
	uint64_t i = first;
	try
	{
		for (; step < count; step++)
		{
			i = indices ? indices[step] : step;
			UProperty* property = properties[i];
			if (FitsPlain(property, bothSizes))
				continue;

			uint64_t offset = property->DataOffset;
			uint64_t extent = ValueExtent(property);
			if (!InBlock(offset, extent, Size))
				ThrowOffsetOutOfBounds(layout, property, extent, Size);

			uint8_t* value = static_cast<uint8_t*>(Data) + offset;
			// The defaults the value is built from; none for a value of an own
			// block past its base's extent, which is made fresh.
			const PropertyDataBlock* from = !ownBlock ? &defaults : (baseDefaults && offset < baseDefaults->Size) ? baseDefaults : nullptr;
			if (from && !InBlock(offset, extent, from->Size))
				ThrowOffsetOutOfBounds(layout, property, extent, from->Size);
			// Plain values took their bytes with the block's copy above, and
			// so did structs of plain values.
			if (!property->PlainValue && !HoldsPlainStructs(property))
			{
				if (from)
					property->CopyConstructValues(value, static_cast<const uint8_t*>(from->Data) + offset);
				else
					property->ConstructValues(value);
			}
		}
	}
	catch (...)
	{
		// Leave an empty block rather than one whose later values were never
		// built: the values before the one that failed are destroyed.
		for (; i > 0; i--)
		{
			UProperty* property = layout->Properties[i - 1];
			property->DestroyValues(static_cast<uint8_t*>(Data) + property->DataOffset);
		}
		FreeBuffer();
		throw;
	}
}

void PropertyDataBlock::ThrowValueOutOfBounds(uint64_t offset, uint64_t size)
{
	ThrowOffsetOutOfBounds(offset, size);
}

void PropertyDataBlock::ThrowValueOutOfBounds(uint64_t offset, uint64_t length, uint64_t size)
{
	ThrowOffsetOutOfBounds(offset, length, size);
}

/////////////////////////////////////////////////////////////////////////////

UObject::UObject(NameString name, UClass* cls, ObjectFlags flags) : Name(name), Class(cls), Flags(flags)
{
}

UObject::~UObject()
{
	StateFrame.reset();
	PropertyData.FreeBuffer();
	PendingLoad.reset();
	DisabledEvents.clear();
}

void UObject::ReleaseValues()
{
	PropertyData.DestroyValuesAndFree();
}

GCBlock* UObject::MarkReferences(GCBlock* head)
{
	head = GC::Mark(head, Class);

	// The values are those of the block, so they are marked through the struct
	// that laid the block out (for a class object: the class itself).
	UStruct* layout = PropertyData.Struct;
	if (!layout)
		return head;
	for (uint64_t i = 0; i < layout->Properties.Count; i++)
	{
		UProperty* property = layout->Properties[i];
		if (!InBlock(property->DataOffset, ValueExtent(property), PropertyData.Size))
			ThrowOffsetOutOfBounds(layout, property, ValueExtent(property), PropertyData.Size);
		head = property->MarkValues(head, static_cast<uint8_t*>(PropertyData.Data) + property->DataOffset);
	}
	return head;
}

std::string UObject::GetPropertyAsString(const NameString& name)
{
	UProperty* property = GetProperty(name);
	return property->ValueToString(PropertyValueRef(property));
}

void UObject::SetPropertyFromString(const NameString& name, const std::string& value)
{
	UProperty* property = GetProperty(name);
	property->SetValueFromString(PropertyValueRef(property), value);
}

void UObject::SaveConfig()
{
	// Configuration is kept per class: the object's values go under its class's section.
	if (Class)
		Class->SaveObjectConfig(PropertyData);
}

/////////////////////////////////////////////////////////////////////////////

namespace
{
	UProperty* FindPropertyIn(UStruct* layout, const NameString& name)
	{
		if (!layout)
			return nullptr;
		for (uint64_t i = 0; i < layout->Properties.Count; i++)
		{
			UProperty* property = layout->Properties[i];
			if (property->Name == name)
				return property;
		}
		return nullptr;
	}
}

namespace
{
	[[noreturn]] __attribute__((noinline, cold)) void ThrowPropertyNotFound(const NameString& objectName, const NameString& name)
	{
		ThrowError("Object Property '" + objectName.ToString() + "." + name.ToString() + "' not found");
	}

	// GetProperty, in place: every loaded object sets a few values by name.
	[[gnu::always_inline]] inline UProperty* PropertyByName(UStruct* layout, const NameString& objectName, const NameString& name)
	{
		UProperty* property = FindPropertyIn(layout, name);
		if (!property) [[unlikely]]
			ThrowPropertyNotFound(objectName, name);
		return property;
	}

	// Writes the value of the object's property of that name, which holds a T.
	template<typename T>
	[[gnu::always_inline]] inline void WriteByName(UObject* object, const NameString& name, const T& value)
	{
		UProperty* property = PropertyByName(object->PropertyData.Struct, object->Name, name);
		WriteValue(object->PropertyData.ValueRef(property->DataOffset, sizeof(T)), value);
	}
}

UProperty* UObject::GetProperty(const NameString& name)
{
	return PropertyByName(PropertyData.Struct, Name, name);
}

bool UObject::HasProperty(const NameString& name)
{
	return FindPropertyIn(PropertyData.Struct, name) != nullptr;
}

PropertyOffsetAndMask UObject::GetPropertyDataOffset(const NameString& name)
{
	PropertyOffsetAndMask result;
	if (UProperty* property = FindPropertyIn(PropertyData.Struct, name))
	{
		result.Offset = int64_t(property->DataOffset);
		result.BitMask = property->BitMask;
	}
	return result;
}

void* UObject::PropertyValueRef(UProperty* property)
{
	return PropertyData.ValueRef(property->DataOffset, property->Size());
}

void* UObject::PropertyValueRefByName(const NameString& name)
{
	return PropertyValueRef(GetProperty(name));
}

bool UObject::GetBoolPropertyByName(const NameString& name)
{
	UProperty* property = PropertyByName(PropertyData.Struct, Name, name);
	uint32_t word = ReadValue<uint32_t>(PropertyData.ValueRef(property->DataOffset, sizeof(uint32_t)));
	return (word & property->BitMask) != 0;
}

uint8_t UObject::GetBytePropertyByName(const NameString& name)
{
	UProperty* property = PropertyByName(PropertyData.Struct, Name, name);
	return ReadValue<uint8_t>(PropertyData.ValueRef(property->DataOffset, sizeof(uint8_t)));
}

int32_t UObject::GetIntPropertyByName(const NameString& name)
{
	UProperty* property = PropertyByName(PropertyData.Struct, Name, name);
	return ReadValue<int32_t>(PropertyData.ValueRef(property->DataOffset, sizeof(int32_t)));
}

UObject* UObject::GetObjectPropertyByName(const NameString& name)
{
	UProperty* property = PropertyByName(PropertyData.Struct, Name, name);
	return ReadValue<UObject*>(PropertyData.ValueRef(property->DataOffset, sizeof(UObject*)));
}

void UObject::SetBoolPropertyByName(const NameString& name, bool value)
{
	UProperty* property = PropertyByName(PropertyData.Struct, Name, name);
	void* at = PropertyData.ValueRef(property->DataOffset, sizeof(uint32_t));
	uint32_t word = ReadValue<uint32_t>(at);
	word = value ? (word | property->BitMask) : (word & ~property->BitMask);
	WriteValue(at, word);
}

void UObject::SetFloatPropertyByName(const NameString& name, float value)
{
	WriteByName(this, name, value);
}

void UObject::SetIntPropertyByName(const NameString& name, int32_t value)
{
	WriteByName(this, name, value);
}

void UObject::SetNamePropertyByName(const NameString& name, const NameString& value)
{
	WriteByName(this, name, value);
}

void UObject::SetPointerPropertyByName(const NameString& name, void* value)
{
	WriteByName(this, name, value);
}

void UObject::SetStringPropertyByName(const NameString& name, const std::string& value)
{
	UProperty* property = PropertyByName(PropertyData.Struct, Name, name);
	std::string* stored = static_cast<std::string*>(PropertyData.ValueRef(property->DataOffset, sizeof(std::string)));
	if (stored != &value)
		*stored = value;
}

void UObject::SetObjectPropertyByName(const NameString& name, UObject* value)
{
	WriteByName(this, name, value);
}

/////////////////////////////////////////////////////////////////////////////

NameString UObject::GetClassName() const
{
	return Class ? Class->Name : NameString();
}

NameString UObject::GetQualifiedClassName() const
{
	if (!Class)
		return NameString();
	// A class that no package holds (one built by the engine itself) is named
	// by its class name alone.
	if (!Class->Package)
		return Class->Name;
	return NameString(Class->Package->GetPackageName().ToString() + "." + Class->Name.ToString());
}

bool UObject::IsA(const NameString& className) const
{
	return AnyOnBaseChain(Class, [&](UStruct* s) { return s->Name == className; });
}

Array<UProperty*> UObject::GetTravelProperties()
{
	Array<UProperty*> result;
	UStruct* layout = PropertyData.Struct;
	if (!layout)
		return result;
	NameString inventory("Inventory");
	for (uint64_t i = 0; i < layout->Properties.Count; i++)
	{
		UProperty* property = layout->Properties[i];
		if ((property->PropertyFlags & PropertyFlag::Travel) || property->Name == inventory)
			result.Add(property);
	}
	return result;
}

/////////////////////////////////////////////////////////////////////////////

std::string UObject::GetPathName() const
{
	std::string path = Name.ToString();
	if (!Package)
		return path;
	const Array<ExportTableEntry>& exports = Package->exports;
	uint64_t index = uint64_t(ExportIndex);
	if (ExportIndex >= 0 && index < exports.Count && index < Package->objects.size() && Package->objects[index] == this)
	{
		// The export table's outers, innermost first; a damaged table ends the walk.
		const Array<NameTableEntry>& names = Package->names;
		int32_t outer = exports[index].OuterRef;
		for (uint64_t steps = 0; outer > 0 && uint64_t(outer) <= exports.Count && steps < exports.Count; steps++)
		{
			int32_t nameIndex = exports[uint64_t(outer) - 1].ObjectName;
			if (nameIndex < 0 || uint64_t(nameIndex) >= names.Count)
				break;
			path = names[uint64_t(nameIndex)].Name.ToString() + "." + path;
			outer = exports[uint64_t(outer) - 1].OuterRef;
		}
	}
	return Package->GetPackageName().ToString() + "." + path;
}

namespace
{
	// Frees every dynamic array of a struct's values at data (size bytes),
	// those of its inline structs too: nested arrays go with their outer one.
	void FreeArraysIn(UStruct* layout, uint8_t* data, uint64_t size, int depth)
	{
		if (!layout || !data || depth > 64)
			return;
		for (UProperty* property : layout->Properties)
		{
			const bool array = UObject::TryCast<UArrayProperty>(property) != nullptr;
			auto* structProperty = array ? nullptr : UObject::TryCast<UStructProperty>(property);
			if (!array && !structProperty)
				continue;
			const uint64_t stride = property->GetElementStride();
			const uint64_t elementSize = array ? sizeof(ScriptArray) : stride;
			for (int32_t i = 0; i < std::max(property->ArrayDimension, 1); i++)
			{
				const uint64_t at = uint64_t(property->DataOffset) + uint64_t(i) * stride;
				if (!InBlock(at, elementSize, size))
					break;
				if (!structProperty)
					static_cast<ScriptArray*>(static_cast<void*>(data + at))->Free();
				else if (structProperty->Struct)
					FreeArraysIn(structProperty->Struct, data + at, std::min<uint64_t>(stride, size - at), depth + 1);
			}
		}
	}

	void FreeArrays(PropertyDataBlock& block)
	{
		FreeArraysIn(block.Struct, static_cast<uint8_t*>(block.Data), block.Size, 0);
	}
}

void UObject::LoadNow()
{
	// Most calls find the object loaded already (a class asked for by each of
	// its objects, a struct by each struct built on it): they return before
	// the frame that a load needs is set up.
	if (!PendingLoad)
		return;

	auto load = [this]() __attribute__((noinline)) {
		ParsedScriptsScope scripts;
		// Taken out first, so that a load reached again from inside this one
		// returns at once; the record goes when this call ends, error or not.
		std::unique_ptr<::PendingLoad> record = std::move(PendingLoad);
		if (!record->Package)
			return;

		try
		{
			LoadPending(*record);
		}
		catch (const ObjectLoadError&)
		{
			throw;
		}
		catch (const RaisedError& e)
		{
			ThrowLoadError(this, e);
		}
		catch (const std::runtime_error& e)
		{
			ThrowLoadError(this, std::string(e.what()));
		}
	};
	load();
}

void ParsedScriptsScope::WaitBeforeScriptChanges(const UStruct* owner)
{
	if (owner->Bytecode && handedOver)
		ScriptRuntime::Get().WaitForScriptsQuietly();
}

void ParsedScriptsScope::WaitForScripts(bool unwinding)
{
	handedOver = false;
	ScriptParseFailure failure;
	if (ScriptRuntime::Get().WaitForScripts(failure) || unwinding)
		return;
	ThrowLoadError(failure.Owner, failure.Message);
}

// Pending-load records, made and freed for every object loaded, come from
// the small-block pool.
void* PendingLoad::operator new(size_t size)
{
	uint32_t poolClass = PoolClassOf(size, alignof(PendingLoad));
	if (poolClass == 0)
		return ::operator new(size);
	// The record's constructor sets every member.
	void* record = PoolTake(poolClass, false);
	if (!record)
		throw std::bad_alloc();
	return record;
}

void PendingLoad::operator delete(void* record, size_t size) noexcept
{
	if (!record)
		return;
	uint32_t poolClass = PoolClassOf(size, alignof(PendingLoad));
	if (poolClass == 0)
		::operator delete(record);
	else
		PoolGive(record, poolClass);
}

void UObject::LoadPending(const ::PendingLoad& record)
{
	// Every loaded object sets it: interned once.
	static const NameString outerName("Outer");
	ObjectStream stream = record.Package->ExportStream(record.ExportIndex, record.Name, record.Class);
	if (!stream.IsEmpty())
	{
		// What the load sets up (the block, the copies of the defaults, the
		// arrays, what native loads copy out) is paid from the file's budget
		// through the stream, and stays the object's share until it goes.
		LoadCharge::Scope charge(&stream);
		try
		{
			Load(&stream);
		}
		catch (...)
		{
			// What the failed load set up goes back, to the process and to the
			// file's budget: the arrays it was reading freed themselves as the
			// error passed, and those it had read go now. What the object
			// still holds (its block) stays its share.
			FreeArrays(PropertyData);
			record.Package->AddExportShare(this, stream.ArrayMemoryTaken());
			throw;
		}
		record.Package->AddExportShare(this, stream.ArrayMemoryTaken());
		// SetObjectPropertyByName, in place for every loaded object.
		WriteByName<UObject*>(this, outerName, record.Outer);
		return;
	}

	// A script text stripped of its data is no text.
	if (UTextBuffer* text = TryCast<UTextBuffer>(this))
	{
		text->SetUnreadable("it has no data");
		return;
	}

	// An export without data: a struct takes its base's layout, and a class
	// builds its defaults from its base's.
	UStruct* self = TryCast<UStruct>(this);
	if (!self)
		return;

	if (UStruct* base = self->BaseStruct)
	{
		if (base->Properties.Count == 0)
			base->LoadNow();
		if (base != self)
		{
			const UStruct::LayoutFacts* baseFacts = base->CurrentLayoutFacts();
			self->Properties = base->Properties;
			self->StructSize = base->StructSize;
			// The base's values need the base's alignment in this struct's blocks too.
			self->Alignment = std::max<uint64_t>(base->Alignment, 1);
			// The same properties: the base's facts serve the copy.
			self->NoteLayoutFacts(baseFacts, base->StructSize);
		}
	}

	if (UClass* cls = TryCast<UClass>(this))
	{
		// Its defaults draw on the file's budget as a loaded class's do.
		stream.DrawOnFileBudget(record.Package);
		LoadCharge::Scope charge(&stream);
		struct Share
		{
			UObject* object;
			const ::PendingLoad& record;
			const ObjectStream& stream;
			~Share() { record.Package->AddExportShare(object, stream.ArrayMemoryTaken()); }
		} share{ this, record, stream };
		const UStruct::IdentityNames& names = UStruct::IdentityPropertyNames();
		PropertyData.Init(cls);
		SetObjectPropertyByName(outerName, record.Outer);
		SetObjectPropertyByName(names.Class, Class);
		SetNamePropertyByName(names.Name, Name);
		SetIntPropertyByName(names.ObjectFlags, int32_t(Flags));
		// A class the package holds without data (the engine's own classes a
		// game's package lacks) still takes its ini and localised values, as a
		// loaded class does: the player's settings must reach it.
		cls->LoadConfigDefaults(PropertyData);
	}
}

/////////////////////////////////////////////////////////////////////////////

void UObject::ThrowCastError(UObject* object, const char* nativeClassName)
{
	ThrowError("Could not cast object " + object->Name.ToString() + " (class " + object->GetClassName().ToString() + ") to class " + nativeClassName);
}
