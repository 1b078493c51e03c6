#pragma once

#include "core/array.h"
#include "core/namestring.h"
#include "package/packageformat.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

class Package;
class UObject;
class ObjectStreamWriter;

// Writes one package back to a package file: the names and object references
// that the objects' Save operations use build the name, export and import tables.
class PackageWriter
{
public:
	explicit PackageWriter(Package* package);

	int32_t GetNameIndex(const NameString& name);
	int32_t GetObjectRef(UObject* object);
	int32_t GetVersion() const;

	Package* package = nullptr;
	Array<NameTableEntry> names;
	Array<ExportTableEntry> exports;
	Array<ImportTableEntry> imports;
	Array<UObject*> objects;
	int32_t nameTableOffset = 0;
	int32_t exportTableOffset = 0;
	int32_t importTableOffset = 0;
	std::map<NameString, int32_t> nameMap;
	std::unordered_map<UObject*, int32_t> objectMap;
	std::map<NameString, int32_t> packageImportMap;
};
