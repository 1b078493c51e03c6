// The value of a dynamic-array property: an aligned buffer of elements that
// are built, copied and destroyed only through the element property.

#include "package/scriptarray.h"

#include "core/errors.h"
#include "core/loadcharge.h"
#include "package/uproperty.h"

#include <limits>
#include <new>
#include <string>

namespace
{
	// Stride and alignment of the element type, computed once per operation.
	struct ElementLayout
	{
		UProperty* property;
		size_t stride;
		size_t alignment;

		uint8_t* At(void* data, uint64_t index) const { return static_cast<uint8_t*>(data) + index * stride; }
	};

	// Throws when there is no property or when the alignment is not a power of two, so callers
	// with nothing to build or destroy return before calling it: an empty array works without an
	// element property.
	ElementLayout GetLayout(UProperty* property)
	{
		if (!property)
			ThrowError("ScriptArray has no element property");
		size_t alignment = property->Alignment();
		if (alignment == 0)
			alignment = 1;
		// A power of two has a single bit set, so clearing its lowest set bit leaves 0: 8 & 7 is
		// 0, while 12 & 11 is 8 and is refused. Aligned operator new requires a power of two.
		if ((alignment & (alignment - 1)) != 0)
			ThrowError("ScriptArray element alignment " + std::to_string(alignment) + " is not a power of two");
		return { property, property->GetElementStride(), alignment };
	}

	// What a buffer of count elements is paid at from a load's budget: its
	// bytes, and at least one for each element.
	uint64_t BufferCharge(const ElementLayout& layout, uint64_t count)
	{
		// Elements of stride 0 still cost a byte each, so a huge count of them cannot pass the
		// budget for nothing: 1000 elements cost 1000 at stride 0 and 4000 at stride 4.
		return count * (layout.stride ? layout.stride : 1);
	}

	// A buffer set up while an object loads is paid from its file's budget
	// first, and given back to it when freed while the load runs.
	void* AllocElements(const ElementLayout& layout, uint64_t count)
	{
		// Checked before the charge and the allocation, since the product of count and stride
		// would wrap and yield a buffer too small for its elements.
		if (layout.stride != 0 && count > std::numeric_limits<size_t>::max() / layout.stride)
			throw std::bad_alloc();
		LoadCharge::Take(BufferCharge(layout, count), "Dynamic array");
		try
		{
			return ::operator new(size_t(count) * layout.stride, std::align_val_t(layout.alignment));
		}
		catch (...)
		{
			LoadCharge::Give(BufferCharge(layout, count));
			throw;
		}
	}

	// The capacity must be the count the buffer was allocated with, not the number of live
	// elements, so that the amount given back equals the amount taken.
	void FreeElements(const ElementLayout& layout, void* data, uint64_t capacity)
	{
		if (data)
		{
			LoadCharge::Give(BufferCharge(layout, capacity));
			::operator delete(data, std::align_val_t(layout.alignment));
		}
	}

	void DestroyElements(const ElementLayout& layout, void* data, uint64_t count)
	{
		while (count > 0)
		{
			count--;
			layout.property->Destroy(layout.At(data, count));
		}
	}

	// Owns a buffer while it is being filled: if filling fails, the elements
	// built so far are destroyed (last to first) and the buffer is freed, so the
	// array keeps its old buffer.
	class BufferGuard
	{
	public:
		// Holds the layout by reference, so the layout must outlive the guard.
		BufferGuard(const ElementLayout& layout, uint64_t capacity) : layout(layout), data(AllocElements(layout, capacity)), capacity(capacity) {}
		~BufferGuard()
		{
			if (data)
			{
				DestroyElements(layout, data, built);
				FreeElements(layout, data, capacity);
			}
		}
		BufferGuard(const BufferGuard&) = delete;
		BufferGuard& operator=(const BufferGuard&) = delete;

		void CopyConstruct(const void* src)
		{
			layout.property->CopyConstruct(layout.At(data, built), src);
			// Counted only once the copy has succeeded: an element whose construction threw is not
			// destroyed by the guard.
			built++;
		}

		void Construct()
		{
			layout.property->Construct(layout.At(data, built));
			built++;
		}

		// Hands the buffer and its elements to the caller; with data null the destructor does
		// nothing.
		void* Release()
		{
			void* result = data;
			data = nullptr;
			return result;
		}

	private:
		const ElementLayout& layout;
		void* data = nullptr;
		uint64_t capacity = 0;
		uint64_t built = 0;
	};

	[[noreturn]] void ThrowRangeError(const char* operation, const std::string& detail)
	{
		ThrowError(std::string("ScriptArray::") + operation + ": " + detail);
	}
}

// Allocates for the other array's Count, not its Capacity; a copy of an empty array has no buffer.
ScriptArray::ScriptArray(const ScriptArray& other) : ElementProperty(other.ElementProperty)
{
	if (other.Count == 0)
		return;

	ElementLayout layout = GetLayout(ElementProperty);
	try
	{
		Reserve(other.Count);
		for (uint64_t i = 0; i < other.Count; i++)
		{
			ElementProperty->CopyConstruct(layout.At(Data, Count), layout.At(other.Data, i));
			Count++;
		}
	}
	catch (...)
	{
		// The destructor does not run for an object whose constructor threw, so the elements
		// copied so far and the buffer are released here.
		DestroyElements(layout, Data, Count);
		FreeElements(layout, Data, Capacity);
		throw;
	}
}

ScriptArray& ScriptArray::operator=(const ScriptArray& other)
{
	// Without this check, Clear would destroy the very elements to be copied.
	if (this == &other)
		return *this;

	// The buffer stays and is reused if large enough. With Count at 0, a Reserve that grows has no
	// old elements to carry over. If a copy throws, the array keeps the elements copied until
	// then.
	Clear();
	if (other.Count == 0)
		return *this;

	ElementLayout layout = GetLayout(ElementProperty);
	Reserve(other.Count);
	for (uint64_t i = 0; i < other.Count; i++)
	{
		ElementProperty->CopyConstruct(layout.At(Data, Count), layout.At(other.Data, i));
		Count++;
	}
	return *this;
}

ScriptArray::~ScriptArray()
{
	Free();
}

bool ScriptArray::Equals(const ScriptArray& other) const
{
	if (Count != other.Count)
		return false;
	if (Count == 0)
		return true;

	ElementLayout layout = GetLayout(ElementProperty);
	for (uint64_t i = 0; i < Count; i++)
	{
		if (!ElementProperty->Equals(layout.At(Data, i), layout.At(other.Data, i)))
			return false;
	}
	return true;
}

void* ScriptArray::Element(uint64_t index) const
{
	if (index >= Count)
		ThrowRangeError("Element", "index " + std::to_string(index) + " out of bounds (count " + std::to_string(Count) + ")");
	return GetLayout(ElementProperty).At(Data, index);
}

// Destroys the elements last to first but keeps Data and Capacity for reuse.
void ScriptArray::Clear()
{
	if (Count == 0)
		return;
	ElementLayout layout = GetLayout(ElementProperty);
	while (Count > 0)
	{
		Count--;
		ElementProperty->Destroy(layout.At(Data, Count));
	}
}

void ScriptArray::Free()
{
	void* data = Data;
	const uint64_t count = Count;
	const uint64_t capacity = Capacity;
	// The members are reset before any element is destroyed, so the array already reads as empty
	// while the destruction runs.
	Data = nullptr;
	Count = 0;
	Capacity = 0;
	if (!data)
		return;
	ElementLayout layout = GetLayout(ElementProperty);
	DestroyElements(layout, data, count);
	FreeElements(layout, data, capacity);
}

void ScriptArray::Reserve(uint64_t n)
{
	if (n <= Capacity)
		return;

	ElementLayout layout = GetLayout(ElementProperty);
	BufferGuard buffer(layout, n);
	for (uint64_t i = 0; i < Count; i++)
		buffer.CopyConstruct(layout.At(Data, i));

	void* newData = buffer.Release();
	// The old elements go only after every copy has succeeded; a throw before this point leaves
	// the array as it was.
	DestroyElements(layout, Data, Count);
	FreeElements(layout, Data, Capacity);
	Data = newData;
	Capacity = n;
}

void ScriptArray::SetSize(int64_t n)
{
	if (n < 0)
		ThrowRangeError("SetSize", "negative size " + std::to_string(n));

	uint64_t size = uint64_t(n);
	if (size > Count)
	{
		ElementLayout layout = GetLayout(ElementProperty);
		Reserve(size);
		while (Count < size)
		{
			ElementProperty->Construct(layout.At(Data, Count));
			// Raised after each construction, so if one throws, Count still covers exactly the
			// built elements.
			Count++;
		}
	}
	else if (size < Count)
	{
		ElementLayout layout = GetLayout(ElementProperty);
		while (Count > size)
		{
			Count--;
			ElementProperty->Destroy(layout.At(Data, Count));
		}
	}
}

void ScriptArray::Insert(int64_t index, int64_t n)
{
	if (index < 0 || uint64_t(index) > Count)
		ThrowRangeError("Insert", "index " + std::to_string(index) + " out of bounds (count " + std::to_string(Count) + ")");
	if (n < 0)
		ThrowRangeError("Insert", "negative count " + std::to_string(n));
	// Keeps Count + n within int64_t, as the SetSize call below needs.
	if (uint64_t(n) > uint64_t(std::numeric_limits<int64_t>::max()) - Count)
		throw std::bad_alloc();

	if (uint64_t(index) == Count)
	{
		SetSize(int64_t(Count) + n);
		return;
	}

	ElementLayout layout = GetLayout(ElementProperty);
	uint64_t newCount = Count + uint64_t(n);
	// Inserting before the end builds a new buffer even when Capacity would suffice. With Count 4,
	// index 1 and n 2, old element 0 is copied, slots 1 and 2 are constructed, and old elements 1
	// to 3 land in 3 to 5.
	BufferGuard buffer(layout, newCount);
	for (uint64_t i = 0; i < uint64_t(index); i++)
		buffer.CopyConstruct(layout.At(Data, i));
	for (int64_t i = 0; i < n; i++)
		buffer.Construct();
	for (uint64_t i = uint64_t(index); i < Count; i++)
		buffer.CopyConstruct(layout.At(Data, i));

	void* newData = buffer.Release();
	DestroyElements(layout, Data, Count);
	FreeElements(layout, Data, Capacity);
	Data = newData;
	Count = newCount;
	Capacity = newCount;
}

void ScriptArray::Remove(int64_t index, int64_t n)
{
	if (index < 0 || uint64_t(index) > Count)
		ThrowRangeError("Remove", "index " + std::to_string(index) + " out of bounds (count " + std::to_string(Count) + ")");
	// The index was checked first, so Count - index cannot wrap.
	if (n < 0 || uint64_t(n) > Count - uint64_t(index))
		ThrowRangeError("Remove", "count " + std::to_string(n) + " at index " + std::to_string(index) + " out of bounds (count " + std::to_string(Count) + ")");
	if (n == 0)
		return;

	ElementLayout layout = GetLayout(ElementProperty);
	// Shifts the tail down by assignment, then drops the surplus at the end. With Count 5, index 1
	// and n 2, element 3 goes to 1 and 4 to 2, and SetSize(3) destroys 4 and 3. Capacity is
	// unchanged.
	for (uint64_t a = uint64_t(index); a + uint64_t(n) < Count; a++)
		ElementProperty->CopyAssign(layout.At(Data, a), layout.At(Data, a + uint64_t(n)));
	SetSize(int64_t(Count) - n);
}
