#pragma once

#include <cstdint>

class UProperty;

// The value of a dynamic-array property. Elements are constructed, copied and
// destroyed only through ElementProperty. Growth is exact (no growth factor).
// Index and count arguments outside the array raise an error through ThrowError.
class ScriptArray
{
public:
	explicit ScriptArray(UProperty* elementProperty) : ElementProperty(elementProperty) {}
	ScriptArray(const ScriptArray& other);
	ScriptArray& operator=(const ScriptArray& other);
	~ScriptArray();

	bool Equals(const ScriptArray& other) const;
	void* Element(uint64_t index) const;
	void Clear();
	// Destroys every element and gives the buffer back.
	void Free();
	void Reserve(uint64_t n);
	void SetSize(int64_t n);
	void Insert(int64_t index, int64_t n);
	void Remove(int64_t index, int64_t n);

	UProperty* ElementProperty = nullptr;
	void* Data = nullptr;
	uint64_t Count = 0;
	uint64_t Capacity = 0;
};
