#pragma once

#include "core/array.h"
#include "core/nameindexmap.h"
#include "package/packageformat.h"

#include <cstddef>
#include <cstdint>
#include <utility>

// A package's name table by name: each name to the index of its last entry in
// the table. Most packages never look a name up in their own table, so the
// entries are indexed on first use, and entries added to the table since the
// last use are indexed at the next: every use sees the whole table. Setting an
// index by hand (operator[]) keeps it until its name is met again in the table.
class PackageNameMap
{
public:
	using Entry = NameIndexMap::Entry;
	using iterator = NameIndexMap::iterator;
	using const_iterator = NameIndexMap::const_iterator;

	explicit PackageNameMap(const Array<NameTableEntry>& names) : names(&names) {}
	PackageNameMap(const PackageNameMap&) = delete;
	PackageNameMap& operator=(const PackageNameMap&) = delete;

	// Takes over a map made for the table as it is now (a writer's, which
	// indexed each name as it added it).
	PackageNameMap& operator=(NameIndexMap&& made)
	{
		map = std::move(made);
		indexed = names->Count;
		return *this;
	}

	iterator begin() { return Current().begin(); }
	iterator end() { return Current().end(); }
	const_iterator begin() const { return Current().begin(); }
	const_iterator end() const { return Current().end(); }
	size_t size() const { return Current().size(); }
	bool empty() const { return Current().empty(); }
	iterator find(const NameString& name) { return Current().find(name); }
	const_iterator find(const NameString& name) const { return Current().find(name); }
	size_t count(const NameString& name) const { return Current().count(name); }
	int32_t& at(const NameString& name) { return Current().at(name); }
	const int32_t& at(const NameString& name) const { return Current().at(name); }
	int32_t& operator[](const NameString& name) { return Current()[name]; }

	void clear()
	{
		map.clear();
		indexed = names->Count;
	}

private:
	// The map with every entry of the table indexed.
	NameIndexMap& Current() const
	{
		// A table made shorter (replaced) has no entries past its end to index.
		if (indexed > names->Count)
			indexed = names->Count;
		if (indexed < names->Count)
		{
			map.reserve(map.size() + size_t(names->Count - indexed));
			for (; indexed < names->Count; indexed++)
				map[names->Data[indexed].Name] = int32_t(indexed);
		}
		return map;
	}

	const Array<NameTableEntry>* names;
	mutable NameIndexMap map;
	mutable uint64_t indexed = 0;
};
