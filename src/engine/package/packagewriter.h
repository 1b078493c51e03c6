#pragma once

#include "core/array.h"
#include "core/nameindexmap.h"
#include "core/namestring.h"
#include "package/packageformat.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class File;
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
	// A temporary file written and not moved into place is deleted.
	~PackageWriter();
	PackageWriter(const PackageWriter&) = delete;
	PackageWriter& operator=(const PackageWriter&) = delete;

	// Writes the package to path (empty: the package's own file). With a root
	// object, the root and everything it reaches are saved; without one, every
	// object of the package that has flag 0x00080000 and everything those reach.
	// The file is written to path + ".tmp", flushed to the disk and then
	// moved over path in one step, its folder flushed after; an existing
	// file at path is kept as path + ".old". Any failure
	// deletes the temporary file, leaves path as it was and passes the error on.
	// Saved over its own file, the package takes over the written tables.
	// WriteTemporary, then Replace.
	void Save(UObject* root, const std::string& path);

	// Save in its two steps.
	//
	// Writes the file to path + ".tmp" and nothing else: the file at path and
	// the package's tables stay as they are. A failure deletes the temporary
	// file when this writer made it (never what was there before) and passes
	// the error on.
	void WriteTemporary(UObject* root, const std::string& path);
	// After WriteTemporary: keeps the file at path as path + ".old", moves
	// the temporary file over path in one step and, saved over its own file,
	// lets the package take over the written tables. A failure deletes the
	// temporary file, leaves path as it was and passes the error on.
	void Replace();
	// After Replace, when the package did not take over the tables: puts the
	// file that path held back from path + ".old" (without one, removes what
	// Replace put there). Raises its error when that can't be done.
	void UndoReplace();
	// Deletes the temporary file that WriteTemporary made and Replace has not
	// moved (the destructor does it too).
	void DiscardTemporary();

	// Save for a file that goes into place with others at one point (a
	// SaveCommit): the package written for path (empty: its own file) into
	// stagedPath, a file the caller made and puts in place, and nothing else.
	// A failure leaves the staged file to the caller and passes the error on.
	void WriteStaged(UObject* root, const std::string& path, const std::string& stagedPath);
	// Just before the staged file is put in place: the package files held
	// open are let go of, so that none is replaced under its reader.
	void BeforeCommit();
	// Once the staged file is in place: saved over its own file, the package
	// takes over the written tables.
	void AfterCommit();

	// The file the save writes, and its temporary file.
	const std::string& TargetPath() const { return target; }
	const std::string& TemporaryPath() const { return temporary; }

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
	// The state of a new write for path, and the names a file starts with.
	void BeginWrite(const std::string& path);
	// The file written through output; flushed to the disk when asked.
	void WriteFile(UObject* root, std::shared_ptr<File> output, const std::string& outputPath, bool flushToDisk);

	// The two steps' state: the paths, whether the temporary file is this
	// writer's and not yet moved, and what Replace found at path.
	enum class OldFile
	{
		None,    // path held no file
		Kept,    // kept as path + ".old"
		NotKept, // path held one, and it could not be kept
	};
	std::string target;
	std::string temporary;
	bool temporaryWritten = false;
	bool staged = false; // written by WriteStaged, not yet in place
	bool replaced = false;
	bool tablesTaken = false;
	OldFile oldFile = OldFile::None;
};
