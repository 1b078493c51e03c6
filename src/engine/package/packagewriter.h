#pragma once

#include "core/array.h"
#include "core/nameindexmap.h"
#include "core/namestring.h"
#include "package/packageformat.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class Package;
class UObject;
class ObjectStreamWriter;

// Writes one package back to a package file: the names and object references
// that the objects' Save operations use build the name, export and import tables.
// One writer serves one save.
class PackageWriter
{
public:
	explicit PackageWriter(Package* package);

	// Writes the package to path (empty: the package's own file). With a root
	// object, the root and everything it reaches are saved; without one, every
	// object of the package that has flag 0x00080000 and everything those reach.
	// The file is written to path + ".tmp" and then moved over path in one
	// step; an existing file at path is kept as path + ".old". Any failure
	// deletes the temporary file, leaves path as it was and passes the error on.
	// Saved over its own file, the package takes over the written tables.
	void Save(UObject* root, const std::string& path);

	// The fixed-size header with the counts and table offsets known so far.
	void WriteHeader(ObjectStreamWriter* stream);

	int32_t GetNameIndex(const NameString& name);
	int32_t GetObjectRef(UObject* object);
	int32_t GetVersion() const;

	// "object Name (class Class)", and the property being written when one is
	// open: what the messages of a refused save name.
	std::string DescribeSaving() const;
	static std::string DescribeObject(UObject* object);

	Package* package = nullptr;
	Array<NameTableEntry> names;
	Array<ExportTableEntry> exports;
	Array<ImportTableEntry> imports;
	Array<UObject*> objects;
	int32_t nameTableOffset = 0;
	int32_t exportTableOffset = 0;
	int32_t importTableOffset = 0;
	NameIndexMap nameMap;
	std::unordered_map<UObject*, int32_t> objectMap;
	// Objects of other packages ("Transient" included) that are written as
	// exports of this file where the saved objects refer to them, and load
	// with it: a game's state that lives outside its level.
	std::unordered_set<UObject*> carried;
	std::map<NameString, int32_t> packageImportMap;
	// How many levels the reader's look-up of each export and import of the
	// file needs (package/referencenesting.h): an export's making, with the
	// look-ups of its class, super class and outer; an import's resolving,
	// with the making of its object in its own package when that package has
	// not made it yet.
	std::vector<int32_t> exportNesting;
	std::vector<int32_t> importNesting;
	// The same for the exports of other packages that imports lead to, by
	// package and export index, counted once.
	std::map<std::pair<const Package*, uint64_t>, int32_t> heldNesting;
	// The object whose Save runs, and the tagged property it has open (None
	// when none is).
	UObject* savingObject = nullptr;
	NameString savingProperty;
	// The object whose reference GetObjectRef is writing, while it runs.
	UObject* reaching = nullptr;

private:
	void AddKeptObjects();
	void TakeOverTables();
};
