#pragma once

#include "core/namestring.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

// Names to table indices, as a package's name table is looked up: the entries
// lie in one array in the order they were first added, found through an open
// hash table (linear probing, at most half full) on the names' folded index.
// No entry is ever removed but by clear(). Adding an entry may move the others:
// iterators and references last until the next entry is added.
class NameIndexMap
{
public:
	struct Entry
	{
		NameString first;
		int32_t second;
	};
	using iterator = Entry*;
	using const_iterator = const Entry*;

	iterator begin() { return entries.data(); }
	iterator end() { return entries.data() + entries.size(); }
	const_iterator begin() const { return entries.data(); }
	const_iterator end() const { return entries.data() + entries.size(); }
	size_t size() const { return entries.size(); }
	bool empty() const { return entries.empty(); }

	iterator find(const NameString& name)
	{
		int32_t at = Locate(name);
		return at >= 0 ? entries.data() + at : end();
	}
	const_iterator find(const NameString& name) const
	{
		int32_t at = Locate(name);
		return at >= 0 ? entries.data() + at : end();
	}
	size_t count(const NameString& name) const { return Locate(name) >= 0 ? 1 : 0; }

	int32_t& at(const NameString& name)
	{
		int32_t found = Locate(name);
		if (found < 0)
			throw std::out_of_range("NameIndexMap::at");
		return entries[size_t(found)].second;
	}
	const int32_t& at(const NameString& name) const
	{
		int32_t found = Locate(name);
		if (found < 0)
			throw std::out_of_range("NameIndexMap::at");
		return entries[size_t(found)].second;
	}

	// The index of the name, added as 0 when the map lacks it.
	int32_t& operator[](const NameString& name)
	{
		int32_t found = Locate(name);
		if (found >= 0)
			return entries[size_t(found)].second;
		if ((entries.size() + 1) * 2 > slots.size())
			Grow(entries.size() + 1);
		entries.push_back(Entry{ name, 0 });
		slots[Probe(name)] = int32_t(entries.size() - 1);
		return entries.back().second;
	}

	void reserve(size_t count)
	{
		entries.reserve(count);
		if (count * 2 > slots.size())
			Grow(count);
	}

	void clear()
	{
		entries.clear();
		slots.clear();
	}

private:
	// The top bits of a multiplicative hash: folded indices come in steps of
	// two or more, which the low bits would crowd into part of the table.
	size_t Hash(const NameString& name) const { return size_t((uint64_t(uint32_t(name.FoldedIndex)) * 0x9E3779B97F4A7C15ull) >> shift); }

	// The slot of the name, or the empty slot where it belongs; the table is never full.
	size_t Probe(const NameString& name) const
	{
		size_t mask = slots.size() - 1;
		for (size_t i = Hash(name) & mask;; i = (i + 1) & mask)
		{
			int32_t at = slots[i];
			if (at < 0 || entries[size_t(at)].first == name)
				return i;
		}
	}

	int32_t Locate(const NameString& name) const { return slots.empty() ? -1 : slots[Probe(name)]; }

	// Room for count entries at most half full; the slots are filled again.
	void Grow(size_t count)
	{
		size_t size = 16;
		unsigned bits = 4;
		while (size < count * 2)
		{
			size *= 2;
			bits++;
		}
		std::vector<int32_t> grown(size, -1);
		slots.swap(grown);
		shift = 64 - bits;
		for (size_t i = 0; i < entries.size(); i++)
			slots[Probe(entries[i].first)] = int32_t(i);
	}

	std::vector<Entry> entries;
	std::vector<int32_t> slots;
	unsigned shift = 60;
};
