#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/loadcharge.h"
#include <new>
#include <type_traits>
#include <utility>

// The engine's own growable array: a malloc'd block, a count and a capacity.
// Appending to a full array grows it to twice its capacity plus two; Reserve,
// Resize and ShrinkToFit allocate exactly what they are asked for. A failed
// allocation throws std::bad_alloc and leaves the array as it was. While an
// object loads, its blocks are paid from its file's budget (core/loadcharge.h):
// one past what is left is refused before it is allocated, and the block a
// growth leaves is given back at once. A block freed with its array is not:
// the array can't tell which load paid for it (it may be another object's, or
// none's), so it stays paid until the object whose load took it goes.
template<typename T>
class Array
{
public:
	T* Data = nullptr;
	uint64_t Count = 0;
	uint64_t Capacity = 0;

	Array() = default;

	Array(std::initializer_list<T> list)
	{
		Reserve(list.size());
		for (const T& item : list)
			AddUnchecked(item);
	}

	Array(const Array& other)
	{
		Reserve(other.Count);
		if constexpr (std::is_trivially_copyable_v<T>)
		{
			// Texel and byte blocks are copied whole.
			if (other.Count > 0)
				std::memcpy(static_cast<void*>(Data), other.Data, size_t(other.Count) * sizeof(T));
			Count = other.Count;
		}
		else
		{
			for (uint64_t i = 0; i < other.Count; i++)
				AddUnchecked(other.Data[i]);
		}
	}

	Array(Array&& other) noexcept : Data(other.Data), Count(other.Count), Capacity(other.Capacity)
	{
		other.Data = nullptr;
		other.Count = 0;
		other.Capacity = 0;
	}

	~Array()
	{
		DestroyRange(0, Count);
		std::free(Data);
	}

	Array& operator=(const Array& other)
	{
		if (this != &other)
		{
			Array copy(other);
			Swap(copy);
		}
		return *this;
	}

	Array& operator=(Array&& other) noexcept
	{
		if (this != &other)
		{
			Array old(std::move(*this));
			Swap(other);
		}
		return *this;
	}

	void Swap(Array& other) noexcept
	{
		std::swap(Data, other.Data);
		std::swap(Count, other.Count);
		std::swap(Capacity, other.Capacity);
	}

	void Add(const T& item)
	{
		if (Count == Capacity)
		{
			// The item may live inside this array: copy it before the block moves.
			T copy(item);
			Reserve(Capacity * 2 + 2);
			AddUnchecked(std::move(copy));
		}
		else
		{
			AddUnchecked(item);
		}
	}

	void Add(T&& item)
	{
		if (Count == Capacity)
		{
			T moved(std::move(item));
			Reserve(Capacity * 2 + 2);
			AddUnchecked(std::move(moved));
		}
		else
		{
			AddUnchecked(std::move(item));
		}
	}

	// Makes the new last item from args in its place, with no item made
	// first and moved in, where there is room (the args may refer into the
	// array: when it must grow, the item is made before the block moves).
	template<typename... A>
	T& Emplace(A&&... args)
	{
		if (Count == Capacity)
		{
			T made(std::forward<A>(args)...);
			Reserve(Capacity * 2 + 2);
			AddUnchecked(std::move(made));
		}
		else
		{
			new (Data + Count) T(std::forward<A>(args)...);
			Count++;
		}
		return Data[Count - 1];
	}

	void Reserve(uint64_t n)
	{
		if (Capacity >= n)
			return;
		Reallocate(n);
	}

	void Resize(uint64_t n)
	{
		if (n > Count)
		{
			Reserve(n);
			if constexpr (std::is_trivial_v<T>)
			{
				// Value-initialising a trivial type is zeroing it.
				std::memset(static_cast<void*>(Data + Count), 0, size_t(n - Count) * sizeof(T));
				Count = n;
			}
			else
			{
				while (Count < n)
				{
					new (Data + Count) T();
					Count++;
				}
			}
		}
		else if (n < Count)
		{
			DestroyRange(n, Count);
			Count = n;
		}
	}

	// Resize for an array of a plain type whose new elements the caller writes
	// at once: they are left unset instead of zeroed first.
	void ResizeForOverwrite(uint64_t n)
	{
		static_assert(std::is_trivial_v<T>, "only elements without a constructor can be left unset");
		if (n > Count)
			Reserve(n);
		Count = n;
	}

	void ShrinkToFit()
	{
		if (Count == Capacity)
			return;
		if (Count == 0)
		{
			std::free(Data);
			Data = nullptr;
			Capacity = 0;
			return;
		}
		Reallocate(Count);
	}

	// Removes every element; the block is kept.
	void Clear() { Resize(0); }

	// Removes the last element. The array must not be empty.
	void Pop()
	{
		Count--;
		Data[Count].~T();
	}

	T& Last() { return Data[Count - 1]; }
	const T& Last() const { return Data[Count - 1]; }

	bool IsEmpty() const { return Count == 0; }
	uint64_t Size() const { return Count; }

	T& operator[](uint64_t index) { return Data[index]; }
	const T& operator[](uint64_t index) const { return Data[index]; }

	T* begin() { return Data; }
	T* end() { return Data + Count; }
	const T* begin() const { return Data; }
	const T* end() const { return Data + Count; }

private:
	template<typename U>
	void AddUnchecked(U&& item)
	{
		new (Data + Count) T(std::forward<U>(item));
		Count++;
	}

	void DestroyRange(uint64_t from, uint64_t to)
	{
		if constexpr (!std::is_trivially_destructible_v<T>)
		{
			while (to > from)
			{
				to--;
				Data[to].~T();
			}
		}
	}

	void Reallocate(uint64_t n)
	{
		if (n > SIZE_MAX / sizeof(T))
			throw std::bad_alloc();
		LoadCharge::Take(n * sizeof(T), "Array");
		T* block = static_cast<T*>(std::malloc(n * sizeof(T)));
		if (!block)
		{
			LoadCharge::Give(n * sizeof(T));
			throw std::bad_alloc();
		}
		if constexpr (std::is_trivially_copyable_v<T>)
		{
			if (Count)
				std::memcpy(static_cast<void*>(block), static_cast<const void*>(Data), Count * sizeof(T));
		}
		else
		{
			for (uint64_t i = 0; i < Count; i++)
				new (block + i) T(std::move(Data[i]));
			DestroyRange(0, Count);
		}
		if (Data)
		{
			LoadCharge::Give(Capacity * sizeof(T));
			std::free(Data);
		}
		Data = block;
		Capacity = n;
	}
};
