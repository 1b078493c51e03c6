#pragma once

#include "core/array.h"
#include "core/gc.h"
#include "core/nameindexmap.h"
#include "core/namestring.h"
#include "package/objectflags.h"
#include "package/packageformat.h"
#include "package/packagelimits.h"
#include "package/packagenamemap.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class PackageManager;
class PackageWriter;
class ObjectStream;
struct PackageFileBytes;
class ScriptPrescan;
class UObject;
class UClass;

// One open package file (or a package without a file, such as "Transient")
// with its name, import and export tables. Lives on the object heap.
class Package : public GCObject
{
public:
	Package(PackageManager* manager, const NameString& name, const std::string& path);

	GCBlock* MarkReferences(GCBlock* head) override;
	bool IsPackage() const override { return true; }
	// Its export and import tables let go of these objects (sorted by
	// address), which are given back: a later look-up loads an export again.
	void ForgetObjects(const std::vector<UObject*>& sorted);

	const NameString& GetPackageName() const { return name; }
	// "Name index out of bounds!: " + package name outside the name table.
	// These errors name the index or reference and the table's length last.
	const NameString& GetName(int32_t index) const
	{
		// A negative index wraps far past any table's length: one comparison.
		if (uint64_t(int64_t(index)) >= names.Count) [[unlikely]]
			ThrowNameIndexOutOfBounds(index);
		return names[uint64_t(index)].Name;
	}
	// Null for 0; "Expected an import table entry: " for a positive reference;
	// "Import table entry out of bounds!: " outside the table.
	const ImportTableEntry* GetImport(int32_t objref) const;
	const ExportTableEntry& GetExport(int32_t index) const;

	int32_t FindObjectReference(const NameString& className, const NameString& objectName, const NameString& group, bool ignoreGroup);
	UObject* GetUObject(const NameString& className, const NameString& objectName, const NameString& group = {}, bool ignoreGroup = false);
	UClass* GetUClass(const NameString& className);
	UObject* GetObjectByRef(int32_t objref);
	void LoadAllObjects();
	void CreateExportObject(int32_t index);

	// A new object of the class, made by the native factory of the nearest
	// registered class up its chain; its package is this one.
	UObject* NewObject(const NameString& objectName, UClass* cls, ObjectFlags flags, bool initProperties);

	std::shared_ptr<ObjectStream> OpenObjectStream(int32_t exportIndex, const NameString& objectName, UClass* cls);
	// The same stream, as a value (package/exportstream.h).
	ObjectStream ExportStream(int32_t exportIndex, const NameString& objectName, UClass* cls);
	// Raises the error of an export index past the table, or of data that lies
	// outside the package file.
	[[noreturn, gnu::cold, gnu::noinline]] void ThrowExportStreamFault(int32_t exportIndex, const NameString& objectName) const;

	// Writes the package file (package/packagewriter.h): the root object and
	// what it reaches, or, without a root, every object of the package with flag
	// 0x00080000. An empty path is the package's own file. A root of another
	// package raises "Object does not belong to this package". The carried
	// objects, of whatever package ("Transient" included), are written into
	// the file as its own where the saved objects refer to them.
	void Save(UObject* root, const std::string& savePath = {}, const std::vector<UObject*>& carried = {});
	// Save's first step alone: the file written whole under savePath + ".tmp",
	// the file at savePath and the tables as they were. The writer's Replace
	// puts it in place; dropped without that, it deletes the temporary file.
	std::unique_ptr<PackageWriter> WriteTemporary(UObject* root, const std::string& savePath = {}, const std::vector<UObject*>& carried = {});
	// The package written for savePath into stagedPath, a file that a save
	// of several files puts in place (PackageWriter::WriteStaged); its
	// writer's BeforeCommit and AfterCommit go around that.
	std::unique_ptr<PackageWriter> WriteStaged(UObject* root, const std::string& savePath, const std::string& stagedPath, const std::vector<UObject*>& carried = {});

	PackageManager* GetPackageManager() const { return manager; }
	const std::string& GetPath() const { return path; }
	int32_t GetVersion() const { return version; }

	PackageManager* manager = nullptr;
	NameString name;
	std::string path;
	std::string fileName;
	std::string extension;
	int32_t version = 0;
	int32_t licensee = 0;
	int32_t packageFlags = 0;
	Array<NameTableEntry> names;
	Array<ExportTableEntry> exports;
	Array<ImportTableEntry> imports;
	uint8_t guid[16] = {};
	// The name table by name, indexed on first use.
	PackageNameMap nameMap{ names };
	std::vector<UObject*> objects;
	// The objects that imports resolved to, by import index (null until one
	// resolves). Objects are never freed and packages stay open, so an import
	// names the same object for the whole run.
	std::vector<UObject*> importObjects;
	// The file's bytes as read for the tables, until the manager's stream cache
	// takes them over (PackageManager::GetPackageStream): the file is read once.
	std::shared_ptr<const PackageFileBytes> fileBytes;
	// The scripts of its structs, walked ahead while its objects load; null
	// where none are.
	std::shared_ptr<ScriptPrescan> scriptPrescan;

	// The memory that loading the file's objects may set up (their arrays,
	// their blocks, the copies of their classes' defaults, what native loads
	// copy out): one budget for the whole file, which every export's load
	// draws on, sized by the file's bytes. A failed load gives back what it
	// set up; what a loaded object holds is its share, given back when the
	// object goes, whatever table still lists it.
	PackageLimits::ArrayMemoryBudget arrayMemory;
	// The share of the file's budget that a loaded object of the package
	// holds (0 for any other object), and the adding to it.
	// (package/exportstream.h). The share of one of the package's own
	// objects is kept in the word of its heap block's header
	// (GCBlock::OwnerWord) while it fits in 32 bits: it takes no memory
	// beside the object. Others are kept by object.
	uint64_t BudgetShareOf(const UObject* object) const;
	void AddExportShare(const UObject* object, uint64_t bytes);
	// Before a save puts newObjects in place of the export table's objects:
	// every share stays with its object, a dropped one's too, and a share of
	// another package's object that the table now lists goes back to being
	// kept by its own package.
	void KeepBudgetShares(const std::vector<UObject*>& newObjects);

	// Whether a look-up now has no pending loads to run: a load runs (the
	// outermost look-up runs them), or none waits. A look-up of an export made
	// already then only takes it from its slot.
	bool LookUpRunsNoLoads() const;

private:
	[[noreturn, gnu::noinline, gnu::cold]] void ThrowNameIndexOutOfBounds(int32_t index) const;

	// The shares kept by object: a share past 4 GiB, and those of objects
	// that a save dropped from the table or that another package's table
	// lists (a few at most). They go back when their objects go.
	std::vector<std::pair<const UObject*, uint64_t>> objectShares;
	// Adds bytes to the object's share kept by object, with what its header
	// word held when it is the package's own (the word is then 0).
	void KeepShareByObject(const UObject* object, uint64_t bytes);

	// The exports by name, for FindObjectReference: for each folded name the
	// first export of that name, and for each export the next one of its name
	// (export index + 1; 0 ends a chain), in table order. Made on first use and
	// made again whenever either table has changed (moved, grown or shrunk).
	// The first exports lie in an open hash table on the folded name (linear
	// probing, at most half full; 0 is an empty slot): a slot's name is its
	// export's, so the table holds nothing else.
	struct ExportNameIndex
	{
		std::vector<int32_t> First;
		unsigned Shift = 60;
		uint64_t Names = 0; // filled slots
		std::vector<int32_t> Next;
		// The first export whose name index lies outside the name table (the
		// export count when none does): a walk over the table stops there.
		uint64_t FirstBadName = 0;
		const ExportTableEntry* Exports = nullptr;
		uint64_t ExportCount = 0;
		const NameTableEntry* NameTable = nullptr;
		uint64_t NameCount = 0;
	};
	ExportNameIndex exportNames;

	const ExportNameIndex& ExportNames();
	// The slot of the export name index for the name: the one holding the
	// first export of that name, or the empty one where it belongs.
	size_t ExportNameSlot(const NameString& objectName) const;
	bool ExportNamesCurrent() const;
	// Adds a name or an export at the end of its table and, when the index
	// was current, keeps it so.
	void AppendName(const NameTableEntry& entry);
	void AppendExport(const ExportTableEntry& entry);
	// Whether the export (by index) is in the group (none: outside every
	// group; ignored when asked) and of the class, whatever its name.
	bool ExportMatches(uint64_t exportIndex, const NameString& className, const NameString& group, bool ignoreGroup);
	// The tables of the file, with room for nativeRoom more names and exports.
	void ReadTables(size_t nativeRoom);
	// Adds the exports (and their names) of the package's own native classes
	// (ownClasses of them) that the tables lack.
	void AddNativeClassExports(size_t ownClasses);
	// Whether the export's outers (from outerRef on, innermost first, their
	// names joined by dots) spell the group under the case fold; none: whether
	// it has no outer. Raises the errors of a damaged outer chain.
	bool InGroup(int32_t outerRef, const NameString& group);
	bool MatchesClass(const ExportTableEntry& entry, const NameString& className);
	UObject* GetImportedObject(int32_t objref);
	// Puts a created object on the manager's queue of pending loads.
	void QueueLoad(UObject* object);
	// This package when the name is its own, else the manager's package of that
	// name, opened on first use (PackageManager::GetPackage: a package the game
	// lacks raises its error).
	Package* FindOpenPackage(const NameString& packageName);
	// A class of the package "Core" by name (in any group), or null when Core
	// does not export it.
	UClass* FindCoreClass(const NameString& className);
	// The classes FindCoreClass found last, with the package that was Core
	// then and the export they came from: every class export asks for Core's
	// "Class", and most for "Object". Core's tables do not change once read
	// and an object stays in its slot, so a class found stays the answer.
	struct FoundCoreClass
	{
		int32_t FoldedName = -1;
		Package* Core = nullptr;
		UClass* Class = nullptr;
		uint64_t Index = 0; // its export's
	};
	FoundCoreClass foundCoreClasses[2];
};

// Package allocation on the object heap; a constructor that fails releases its
// block and passes its error on.
Package* NewPackage(PackageManager* manager, const NameString& name, const std::string& path);
Package* NewPackageFromPath(PackageManager* manager, const std::string& name, const std::string& path);
Package* NewPackageFromStrings(PackageManager* manager, const char* name, const char* path);
