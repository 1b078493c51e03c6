#include "package/package.h"
#include "package/nativeclass.h"
#include "package/exportstream.h"
#include "package/objectstream.h"
#include "package/referencenesting.h"
#include "package/packagemanager.h"
#include "package/packagestream.h"
#include "package/packagewriter.h"
#include "package/parsedscripts.h"
#include "package/scriptprescan.h"
#include "core/errors.h"
#include "core/file.h"
#include "core/largepages.h"
#include "core/loadcharge.h"
#include "core/logger.h"
#include "package/ufield.h"
#include "package/uobject.h"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>
#include <unordered_map>

inline bool Package::LookUpRunsNoLoads() const
{
	return manager->loadDepth != 0 || manager->pendingLoads.IsEmpty();
}

namespace
{
	// The smallest table entries: a one-byte compact index for every index field.
	// A name is at least its terminator (or its one-byte length) and its flags.
	constexpr int64_t MinNameEntrySize = 1 + 4;
	// class, super, outer (int32), name, flags (int32), serial size.
	constexpr int64_t MinExportEntrySize = 1 + 1 + 4 + 1 + 4 + 1;
	// class package, class name, outer (int32), name.
	constexpr int64_t MinImportEntrySize = 1 + 1 + 4 + 1;

	// Object look-ups nest (an export's class, its super class, its outer, an
	// import's package...). Cycles are caught as such (below); the bound keeps
	// a long chain from running the stack out. What each step needs is told in
	// package/referencenesting.h, by which the writer keeps to the bound too.
	int referenceNesting = 0;

	// Whether a look-up that only takes its object from a slot may run now.
	inline bool MadeObjectFits()
	{
		return ReferenceNesting::Fits(referenceNesting, ReferenceNesting::MadeObject);
	}

	[[noreturn, gnu::noinline, gnu::cold]] void ThrowNestedTooDeeply(const NameString& packageName)
	{
		ThrowError("Object references nested too deeply in package: " + packageName.ToString());
	}

	class ReferenceNestingScope
	{
	public:
		explicit ReferenceNestingScope(const NameString& packageName)
		{
			if (!ReferenceNesting::Fits(referenceNesting, ReferenceNesting::OwnLevel)) [[unlikely]]
				ThrowNestedTooDeeply(packageName);
			referenceNesting += ReferenceNesting::OwnLevel;
		}
		~ReferenceNestingScope() { referenceNesting -= ReferenceNesting::OwnLevel; }
		ReferenceNestingScope(const ReferenceNestingScope&) = delete;
		ReferenceNestingScope& operator=(const ReferenceNestingScope&) = delete;
	};

	// The exports whose objects are being created right now, innermost last. An
	// export met again while its own creation runs (its class, super class or
	// outer leads back to it, within a package or across packages) is a cycle.
	//
	// One step is exempt: a new class gets the class "Class" of Core as its own
	// class, and creating that class walks its super classes (State, Struct,
	// Field, Object), which may be the very classes whose creation led here.
	// That look-up starts behind a barrier: exports in creation before it may be
	// created from behind it (their own creation then finds its slot filled and
	// stops). Each such step comes after a new object has taken its slot, so the
	// re-entry ends; the nesting bound above holds in any case.
	struct ExportInCreation
	{
		const ::Package* Owner; // null for a barrier
		int32_t Index;
	};
	std::vector<ExportInCreation> exportsInCreation;

	bool IsInCreation(const Package* package, int32_t index)
	{
		for (auto it = exportsInCreation.rbegin(); it != exportsInCreation.rend(); ++it)
		{
			if (!it->Owner)
				return false;
			if (it->Owner == package && it->Index == index)
				return true;
		}
		return false;
	}

	class CreationScope
	{
	public:
		CreationScope(const Package* package, int32_t index) { exportsInCreation.push_back({ package, index }); }
		~CreationScope() { exportsInCreation.pop_back(); }
		CreationScope(const CreationScope&) = delete;
		CreationScope& operator=(const CreationScope&) = delete;
	};

	class CreationBarrier
	{
	public:
		CreationBarrier() { exportsInCreation.push_back({ nullptr, -1 }); }
		~CreationBarrier() { exportsInCreation.pop_back(); }
		CreationBarrier(const CreationBarrier&) = delete;
		CreationBarrier& operator=(const CreationBarrier&) = delete;
	};

	// Super class chains are walked with a bound: classes are created base
	// first, but a damaged class record could still link a class to itself. Real
	// hierarchies are a few dozen classes deep.
	constexpr uint64_t MaxClassChainLength = 4096;

	[[noreturn, gnu::noinline, gnu::cold]] void ThrowCircularClassChain(UClass* start)
	{
		ThrowError("Circular super class chain of class " + start->Name.ToString());
	}

	void CountClassChainStep(uint64_t& steps, UClass* start)
	{
		if (++steps > MaxClassChainLength) [[unlikely]]
			ThrowCircularClassChain(start);
	}

	// An object found in a package's slot takes that package and slot as its
	// place (callers rely on it for objects put in a slot by hand). The place
	// is written without being read first: a look-up that only passes the
	// object on then need not wait for the object's memory, which a write
	// leaves to come in behind it.
	inline void NoteObjectPlace(UObject* object, ::Package* package, uint64_t index)
	{
		object->Package = package;
		object->ExportIndex = int32_t(index);
	}

	// The object of a reference (not 0) when its look-up would only take it
	// from its slot: an export made before, with no loads to run, or an
	// import resolved before, with nothing nested too deeply. Null for every
	// other reference, whose look-up has more to do. Package::GetObjectByRef
	// starts with it, and so does the creation of each export for its class
	// and outer, inline.
	[[gnu::always_inline]] inline UObject* ObjectInSlot(::Package* package, int32_t objref)
	{
		if (!MadeObjectFits())
			return nullptr;
		if (objref > 0)
		{
			const uint64_t index = uint64_t(int64_t(objref)) - 1;
			if (index < package->exports.Count && package->objects.size() >= package->exports.Count && package->LookUpRunsNoLoads())
			{
				if (UObject* object = package->objects[index]) [[likely]]
				{
					NoteObjectPlace(object, package, index);
					return object;
				}
			}
			return nullptr;
		}
		const uint64_t importIndex = uint64_t(-int64_t(objref)) - 1;
		if (importIndex < package->imports.Count && importIndex < package->importObjects.size())
			return package->importObjects[importIndex];
		return nullptr;
	}

	// The errors of the table look-ups, kept out of their callers' way.
	[[noreturn, gnu::noinline, gnu::cold]] void ThrowNameIndexOutOfBounds(const NameString& packageName, int32_t index, uint64_t count)
	{
		ThrowError("Name index out of bounds!: " + packageName.ToString() + " (index " + std::to_string(index) + ", " + std::to_string(count) + " names)");
	}

	[[noreturn, gnu::noinline, gnu::cold]] void ThrowExportIndexOutOfBounds(const NameString& packageName, int32_t index, uint64_t count)
	{
		ThrowError("Export table entry out of bounds!: " + packageName.ToString() + " (index " + std::to_string(index) + ", " + std::to_string(count) +
			" exports)");
	}

	[[noreturn, gnu::noinline, gnu::cold]] void ThrowInvalidObjectReference(const NameString& packageName, int32_t objref, uint64_t count)
	{
		ThrowError("Invalid object reference: " + std::to_string(objref) + " in " + packageName.ToString() + ", which has " + std::to_string(count) + " exports");
	}

	[[noreturn, gnu::noinline, gnu::cold]] void ThrowCircularReference(const NameString& packageName, const NameString& objectName)
	{
		ThrowError("Circular object reference: " + objectName.ToString() + " is needed to create itself in package: " + packageName.ToString());
	}

	[[noreturn, gnu::noinline, gnu::cold]] void ThrowNullObjectClass()
	{
		ThrowError("Package.NewObject called with a null objclass!");
	}

	[[noreturn, gnu::noinline, gnu::cold]] void ThrowNoNativeClass(const NameString& objectName)
	{
		ThrowError("Could not find the native class for " + objectName.ToString());
	}

	// The object of the class, made by the native factory of the nearest
	// registered class up its chain (Package::NewObject). Inline where each
	// export's object is made: a call of its own costs more than the walk,
	// which mostly stops at the class itself.
	[[gnu::always_inline]] inline UObject* NewNativeObject(PackageManager* manager, const NameString& objectName, UClass* cls, ObjectFlags flags)
	{
		if (!cls) [[unlikely]]
			ThrowNullObjectClass();

		UObject* object = nullptr;
		uint64_t steps = 0;
		for (UClass* c = cls; c; c = c->SuperClass())
		{
			CountClassChainStep(steps, cls);
			const PackageManager::NativeClassSlot& native = manager->FindNativeClass(c->Name);
			if (!native.Registered)
				continue;
			if (NativeClassFactory factory = native.Factory)
				object = factory(objectName, cls, flags);
			break;
		}
		if (!object) [[unlikely]]
			ThrowNoNativeClass(objectName);
		return object;
	}

	[[noreturn, gnu::noinline, gnu::cold]] void ThrowImportRefInvalid(const NameString& packageName, int32_t objref, uint64_t count)
	{
		if (objref > 0)
			ThrowError("Expected an import table entry: " + packageName.ToString() + " (reference " + std::to_string(objref) + ")");
		ThrowError("Import table entry out of bounds!: " + packageName.ToString() + " (reference " + std::to_string(objref) + ", " + std::to_string(count) +
			" imports)");
	}

	const NameString& ClassName()
	{
		static const NameString name("Class");
		return name;
	}

	// An export's name for a message, or its place in the table when its name
	// index lies outside the name table.
	std::string ExportLabel(const Array<NameTableEntry>& names, const Array<ExportTableEntry>& exports, uint64_t index)
	{
		const int32_t nameIndex = exports[index].ObjectName;
		std::string label = uint64_t(int64_t(nameIndex)) < names.Count ? names[uint64_t(nameIndex)].Name.ToString() : std::string("(no name)");
		return label + " (export " + std::to_string(index + 1) + ")";
	}

	[[noreturn, gnu::noinline, gnu::cold]] void ThrowExportDataOverlaps(const Package& package, uint64_t earlier, uint64_t later)
	{
		ThrowError("Object data of " + ExportLabel(package.names, package.exports, later) + " overlaps that of " +
			ExportLabel(package.names, package.exports, earlier) + " in package " + package.name.ToString() + " (file " + package.path + ")");
	}

	// The bytes of the file an export's data takes (ExportDataInFile).
	struct ExportSpan
	{
		int64_t Start = 0;
		int64_t End = 0;
		uint64_t Index = 0;
	};

	[[gnu::always_inline]] inline bool SpanOf(const ExportTableEntry& entry, uint64_t index, int64_t fileSize, ExportSpan& span)
	{
		int64_t start = 0, end = 0;
		if (!ExportDataInFile(entry, fileSize, start, end))
			return false;
		span = ExportSpan{ start, end, index };
		return true;
	}

	// Every export's bounds (of sounds, music, meshes, fonts, texts...) count
	// its own bytes: exports whose data shares bytes would multiply them, so
	// no two may. Packages store their exports' data in table order, apart,
	// which the read of the table finds (PackageStream::ReadExportTable). Of
	// any other table the spans are sorted by their starts: they overlap
	// exactly when one starts before the farthest end of those before it.
	[[gnu::noinline]] void CheckExportDataApart(const Package& package, int64_t fileSize)
	{
		const Array<ExportTableEntry>& exports = package.exports;
		std::vector<ExportSpan> spans;
		spans.reserve(size_t(exports.Count));
		for (uint64_t i = 0; i < exports.Count; i++)
		{
			ExportSpan span;
			if (SpanOf(exports[i], i, fileSize, span))
				spans.push_back(span);
		}
		std::sort(spans.begin(), spans.end(), [](const ExportSpan& a, const ExportSpan& b) { return a.Start != b.Start ? a.Start < b.Start : a.Index < b.Index; });
		int64_t reach = -1;
		uint64_t reachIndex = 0;
		for (const ExportSpan& span : spans)
		{
			if (span.Start < reach)
				ThrowExportDataOverlaps(package, reachIndex, span.Index);
			if (span.End > reach)
			{
				reach = span.End;
				reachIndex = span.Index;
			}
		}
	}

	// Asks for the byte at offset of the package's file when its stream is the
	// manager's most recently used one, as it is while the package's objects
	// load: a hint, which reads nothing.
	inline void PrefetchPackageData(const PackageManager* manager, const ::Package* package, int64_t offset)
	{
		if (!manager->packageStreams.empty() && manager->packageStreams.front().package == package)
			manager->packageStreams.front().stream->Prefetch(offset);
	}
}

Package::Package(PackageManager* manager, const NameString& name, const std::string& path) : manager(manager), name(name), path(path)
{
	size_t slash = path.find_last_of("/\\");
	fileName = slash == std::string::npos ? path : path.substr(slash + 1);
	if (fileName != "." && fileName != "..")
	{
		size_t dot = fileName.rfind('.');
		if (dot != std::string::npos)
			extension = fileName.substr(dot);
	}

	// The package's own native classes that its file lacks are added to its
	// tables: room for them is made with the tables, so that they never grow.
	size_t ownClasses = 0;
	for (const auto& [key, entry] : manager->nativeClasses)
	{
		if (entry.Package == name)
			ownClasses++;
	}
	if (!path.empty())
		ReadTables(ownClasses);
	AddNativeClassExports(ownClasses);
	objects.reserve(exports.Count);
	PrefaultPages(objects.data(), exports.Count * sizeof(UObject*));
	objects.resize(exports.Count, nullptr);
	scriptPrescan = ScriptPrescan::Start(*this);
}

void Package::ReadTables(size_t nativeRoom)
{
	// The header and tables are read through a stream of their own: the manager's
	// stream cache is only for packages that exist. The file's bytes stay with
	// the package for the cache to take.
	PackageStream stream(this, path);
	fileBytes = stream.GetBytes();
	const std::string& packageName = name.ToString();
	int64_t fileSize = stream.Size();

	stream.Seek(0);
	if (uint32_t(stream.ReadInt32()) != PackageFormat::Signature)
		ThrowError("Not an unreal package file: " + packageName + " (" + path + ")");
	version = stream.ReadInt16();
	licensee = stream.ReadInt16();
	if (version < PackageFormat::MinVersion || version > PackageFormat::MaxVersion)
		ThrowError("Unsupported unreal package version: " + packageName);

	packageFlags = stream.ReadInt32();
	int32_t nameCount = stream.ReadInt32();
	int32_t nameOffset = stream.ReadInt32();
	int32_t exportCount = stream.ReadInt32();
	int32_t exportOffset = stream.ReadInt32();
	int32_t importCount = stream.ReadInt32();
	int32_t importOffset = stream.ReadInt32();

	if (version >= 68)
	{
		stream.ReadBytes(guid, sizeof(guid));
		int32_t generationCount = stream.ReadInt32();
		if (generationCount < 0 || int64_t(generationCount) * 8 > stream.Remaining())
			ThrowError("Invalid generation count in package file: " + packageName);
		stream.Seek(stream.Tell() + int64_t(generationCount) * 8);
	}
	else
	{
		stream.ReadInt32(); // heritage count
		stream.ReadInt32(); // heritage offset
	}

	// Every count is checked against the bytes the table could occupy before
	// anything is allocated for it.
	auto checkTable = [&](int32_t count, int32_t offset, int64_t minEntrySize, const char* what) {
		if (count == 0)
			return;
		if (count < 0 || offset < 0 || offset > fileSize || int64_t(count) * minEntrySize > fileSize - offset)
			ThrowError(std::string("Invalid ") + what + " count or offset in package file: " + packageName);
	};
	checkTable(nameCount, nameOffset, MinNameEntrySize, "name");
	checkTable(exportCount, exportOffset, MinExportEntrySize, "export");
	checkTable(importCount, importOffset, MinImportEntrySize, "import");

	if (nameCount > 0)
	{
		stream.Seek(nameOffset);
		names.Reserve(uint64_t(nameCount) + nativeRoom);
		PrefaultPages(names.Data, size_t(nameCount) * sizeof(NameTableEntry));
		stream.ReadNameTable(names, nameCount);
	}

	if (exportCount > 0)
	{
		stream.Seek(exportOffset);
		exports.Reserve(uint64_t(exportCount) + nativeRoom);
		PrefaultPages(exports.Data, size_t(exportCount) * sizeof(ExportTableEntry));
		if (!stream.ReadExportTable(exports, exportCount)) [[unlikely]]
			CheckExportDataApart(*this, fileSize);
	}

	if (importCount > 0)
	{
		stream.Seek(importOffset);
		imports.Reserve(uint64_t(importCount));
		stream.ReadImportTable(imports, importCount);
	}
}

void Package::AddNativeClassExports(size_t ownClasses)
{
	// A package with a few native classes of its own finds each by a walk over
	// its exports: for a large table a few walks cost less than the name index,
	// and no other look-up may ever come. More of them use the index.
	constexpr size_t MaxWalkedClasses = 4;
	names.Reserve(names.Count + ownClasses);
	exports.Reserve(exports.Count + ownClasses);
	// Most packages (textures, sounds, maps) have none: the registry is not walked again.
	if (ownClasses == 0)
		return;
	auto findClass = [&](const NameString& className) -> int32_t {
		if (ownClasses > MaxWalkedClasses)
			return FindObjectReference(ClassName(), className, NameString(), false);
		for (uint64_t b = 0; b < exports.Count; b++)
		{
			if (GetName(exports[b].ObjectName) == className && ExportMatches(b, ClassName(), NameString(), false))
				return int32_t(b + 1);
		}
		return 0;
	};

	// The package's own classes that its file lacks, in the registry's order.
	std::vector<const NativeClassEntry*> missing;
	missing.reserve(ownClasses);
	for (const auto& [key, entry] : manager->nativeClasses)
	{
		if (entry.Package == name && findClass(entry.Name) == 0)
			missing.push_back(&entry);
	}
	if (missing.empty())
		return;

	// Each one's last entry in the name table, as the name map would give it,
	// found in one walk from the end (the few classes a table lacks cost less
	// than indexing every name of a large table). A filter on the folded index
	// passes over the other names at a glance.
	std::vector<int32_t> nameIndices(missing.size(), -1);
	constexpr uint32_t FilterWords = 64;
	uint64_t filter[FilterWords] = {};
	auto filterBit = [](const NameString& n) { return std::pair<uint32_t, uint64_t>(uint32_t(n.FoldedIndex) / 64 % FilterWords, uint64_t(1) << (uint32_t(n.FoldedIndex) % 64)); };
	for (const NativeClassEntry* entry : missing)
	{
		auto [word, bit] = filterBit(entry->Name);
		filter[word] |= bit;
	}
	size_t unfound = missing.size();
	for (uint64_t i = names.Count; i-- > 0 && unfound > 0;)
	{
		auto [word, bit] = filterBit(names[i].Name);
		if (!(filter[word] & bit))
			continue;
		for (size_t m = 0; m < missing.size(); m++)
		{
			if (nameIndices[m] < 0 && missing[m]->Name == names[i].Name)
			{
				nameIndices[m] = int32_t(i);
				unfound--;
			}
		}
	}

	for (size_t m = 0; m < missing.size(); m++)
	{
		const NativeClassEntry& entry = *missing[m];
		int32_t nameIndex = nameIndices[m];
		if (nameIndex < 0)
		{
			nameIndex = int32_t(names.Count);
			AppendName(NameTableEntry{ entry.Name, 0 });
		}

		int32_t superRef = 0;
		if (!entry.Super.IsNone())
			superRef = findClass(entry.Super);

		ExportTableEntry synthetic;
		synthetic.ClassRef = 0;
		synthetic.SuperRef = superRef;
		synthetic.OuterRef = 0;
		synthetic.ObjectName = nameIndex;
		synthetic.ObjectFlags = int32_t(ObjectFlag::Native);
		synthetic.SerialSize = 0;
		synthetic.SerialOffset = 0;
		AppendExport(synthetic);
	}
}

void Package::ThrowNameIndexOutOfBounds(int32_t index) const
{
	::ThrowNameIndexOutOfBounds(name, index, names.Count);
}

const ImportTableEntry* Package::GetImport(int32_t objref) const
{
	if (objref == 0)
		return nullptr;
	if (objref > 0) [[unlikely]]
		ThrowImportRefInvalid(name, objref, imports.Count);
	uint64_t index = uint64_t(-int64_t(objref) - 1);
	if (index >= imports.Count) [[unlikely]]
		ThrowImportRefInvalid(name, objref, imports.Count);
	return &imports[index];
}

const ExportTableEntry& Package::GetExport(int32_t index) const
{
	if (uint64_t(int64_t(index)) >= exports.Count) [[unlikely]]
		ThrowExportIndexOutOfBounds(name, index, exports.Count);
	return exports[uint64_t(index)];
}

bool Package::InGroup(int32_t outerRef, const NameString& group)
{
	// The outers' names, innermost first and joined by dots, are compared with
	// the group's spelling under the case fold as the walk meets them, without
	// building the path; the walk goes on to the chain's end for its errors.
	// Each step visits another table entry, so a chain longer than both tables
	// together is a cycle.
	const std::string_view text = group.IsNone() ? std::string_view() : std::string_view(group.ToString());
	size_t at = 0;
	bool same = true;
	uint64_t steps = 0;
	uint64_t maxSteps = exports.Count + imports.Count;
	int32_t ref = outerRef;
	while (ref != 0)
	{
		if (++steps > maxSteps)
			ThrowError("Circular outer chain in package: " + name.ToString());
		int32_t nameIndex;
		if (ref < 0)
		{
			const ImportTableEntry* entry = GetImport(ref);
			nameIndex = entry->ObjectName;
			ref = entry->OuterRef;
		}
		else
		{
			if (uint64_t(ref) - 1 >= exports.Count)
			{
				ThrowError("Export table entry out of bounds!: " + name.ToString() + " (reference " + std::to_string(ref) + ", " +
					std::to_string(exports.Count) + " exports)");
			}
			const ExportTableEntry& entry = exports[uint64_t(ref) - 1];
			nameIndex = entry.ObjectName;
			ref = entry.OuterRef;
		}
		const std::string& part = GetName(nameIndex).ToString();
		if (!same)
			continue;
		if (at > 0)
		{
			same = at < text.size() && text[at] == '.';
			at++;
		}
		same = same && part.size() <= text.size() - at && CaseInsensitiveEquals(part, text.substr(at, part.size()));
		at += part.size();
	}
	// A name's spelling is never empty: only a package's own objects (no
	// outer) are outside every group.
	return group.IsNone() ? outerRef == 0 : same && at == text.size();
}

bool Package::MatchesClass(const ExportTableEntry& entry, const NameString& className)
{
	if (className == ClassName())
	{
		if (entry.ClassRef == 0)
			return true;
		if (entry.ClassRef < 0)
			return GetName(GetImport(entry.ClassRef)->ObjectName) == ClassName();
		// A class reference past the export table matches nothing.
		if (uint64_t(entry.ClassRef) - 1 >= exports.Count)
			return false;
		return GetName(exports[uint64_t(entry.ClassRef) - 1].ObjectName) == ClassName();
	}

	if (entry.ClassRef == 0)
		return false;
	if (entry.ClassRef > 0 && uint64_t(entry.ClassRef) - 1 >= exports.Count)
		return false;
	UClass* cls = UObject::Cast<UClass>(GetObjectByRef(entry.ClassRef));
	uint64_t steps = 0;
	for (UClass* c = cls; c; c = c->SuperClass())
	{
		CountClassChainStep(steps, cls);
		if (c->Name == className)
			return true;
	}
	return false;
}

bool Package::ExportNamesCurrent() const
{
	const ExportNameIndex& index = exportNames;
	return index.Exports == exports.Data && index.ExportCount == exports.Count && index.NameTable == names.Data && index.NameCount == names.Count;
}

inline size_t Package::ExportNameSlot(const NameString& objectName) const
{
	// The top bits of a multiplicative hash: folded indices come in steps of
	// two or more, which the low bits would crowd into part of the table.
	const ExportNameIndex& index = exportNames;
	size_t mask = index.First.size() - 1;
	for (size_t i = size_t((uint64_t(uint32_t(objectName.FoldedIndex)) * 0x9E3779B97F4A7C15ull) >> index.Shift) & mask;; i = (i + 1) & mask)
	{
		int32_t first = index.First[i];
		if (first == 0 || names[uint64_t(exports[uint64_t(first) - 1].ObjectName)].Name == objectName)
			return i;
	}
}

void Package::AppendName(const NameTableEntry& entry)
{
	bool current = ExportNamesCurrent();
	names.Add(entry);
	if (current)
	{
		exportNames.NameTable = names.Data;
		exportNames.NameCount = names.Count;
	}
}

void Package::AppendExport(const ExportTableEntry& entry)
{
	bool current = ExportNamesCurrent();
	exports.Add(entry);
	if (!current)
		return;

	// The new export ends the chain of its name. A table that would pass
	// half full is made again on the next look-up instead.
	ExportNameIndex& index = exportNames;
	if ((index.Names + 1) * 2 > index.First.size())
	{
		index.Exports = nullptr;
		return;
	}
	uint64_t b = exports.Count - 1;
	index.Next.push_back(0);
	// FirstBadName equals the old count when no export was bad: then it is
	// this one if its name is bad, else still none (the new count).
	if (uint64_t(entry.ObjectName) < names.Count)
	{
		if (index.FirstBadName == b)
			index.FirstBadName = b + 1;
		const NameString& entryName = names[uint64_t(entry.ObjectName)].Name;
		int32_t* link = &index.First[ExportNameSlot(entryName)];
		if (*link == 0)
			index.Names++;
		while (*link != 0)
			link = &index.Next[size_t(*link - 1)];
		*link = int32_t(b + 1);
	}
	index.Exports = exports.Data;
	index.ExportCount = exports.Count;
}

const Package::ExportNameIndex& Package::ExportNames()
{
	ExportNameIndex& index = exportNames;
	if (ExportNamesCurrent())
		return index;

	// Room for as many names as exports or names the tables have room for,
	// whichever is fewer (each filled slot is a name of the name table):
	// those appended later (the native classes) need no new index.
	const size_t distinctNames = size_t(std::min(std::max(exports.Capacity, exports.Count), std::max(names.Capacity, names.Count)));
	size_t slots = 16;
	unsigned bits = 4;
	while (slots < distinctNames * 2)
	{
		slots *= 2;
		bits++;
	}
	index.First.assign(slots, 0);
	index.Shift = 64 - bits;
	index.Names = 0;
	index.Next.reserve(size_t(exports.Capacity));
	index.Next.assign(size_t(exports.Count), 0);
	index.FirstBadName = exports.Count;
	// Backwards, so that each chain comes out in table order.
	for (uint64_t b = exports.Count; b-- > 0;)
	{
		int32_t nameIndex = exports[b].ObjectName;
		if (uint64_t(nameIndex) >= names.Count)
		{
			index.FirstBadName = b;
			continue;
		}
		int32_t& first = index.First[ExportNameSlot(names[uint64_t(nameIndex)].Name)];
		if (first == 0)
			index.Names++;
		index.Next[size_t(b)] = first;
		first = int32_t(b + 1);
	}
	index.Exports = exports.Data;
	index.ExportCount = exports.Count;
	index.NameTable = names.Data;
	index.NameCount = names.Count;
	return index;
}

int32_t Package::FindObjectReference(const NameString& className, const NameString& objectName, const NameString& group, bool ignoreGroup)
{
	// The exports of that name in table order, as a walk over the whole table
	// would meet them; that walk raises at the first export whose name index
	// lies outside the name table, so this one does too when it gets there.
	const ExportNameIndex& index = ExportNames();
	const uint64_t firstBad = index.FirstBadName;
	int32_t next = index.First.empty() ? 0 : index.First[ExportNameSlot(objectName)];
	while (next != 0)
	{
		uint64_t b = uint64_t(next) - 1;
		if (b > firstBad)
			break;
		next = index.Next[size_t(b)];
		if (ExportMatches(b, className, group, ignoreGroup))
			return int32_t(b + 1);
	}
	if (firstBad < exports.Count)
		GetName(exports[firstBad].ObjectName);
	return 0;
}

bool Package::ExportMatches(uint64_t exportIndex, const NameString& className, const NameString& group, bool ignoreGroup)
{
	// Resolving the class below may create objects, never exports, but the
	// entry is copied all the same.
	const ExportTableEntry entry = exports[exportIndex];
	if (!ignoreGroup && !InGroup(entry.OuterRef, group))
		return false;
	return MatchesClass(entry, className);
}

UObject* Package::GetUObject(const NameString& className, const NameString& objectName, const NameString& group, bool ignoreGroup)
{
	return GetObjectByRef(FindObjectReference(className, objectName, group, ignoreGroup));
}

UClass* Package::GetUClass(const NameString& className)
{
	return UObject::Cast<UClass>(GetObjectByRef(FindObjectReference(ClassName(), className, NameString(), true)));
}

UObject* Package::GetObjectByRef(int32_t objref)
{
	if (objref == 0)
		return nullptr;
	if (UObject* object = ObjectInSlot(this, objref)) [[likely]]
		return object;
	const uint64_t index = uint64_t(int64_t(objref)) - 1;

	// Everything else (objects still to make, imports still to resolve, the
	// pending loads at the outermost look-up, and every error) is kept out of
	// line, so that the paths above need no frame of their own.
	auto resolve = [this, objref, index]() __attribute__((noinline)) -> UObject* {
		// The look-up's own level (ReferenceNesting::OwnLevel), held while it
		// makes, resolves, or runs the queued loads.
		ReferenceNestingScope nesting(name);
		if (objref < 0)
			return GetImportedObject(objref);

		if (index >= exports.Count) [[unlikely]]
			ThrowInvalidObjectReference(name, objref, exports.Count);
		if (objects.size() < exports.Count)
			objects.resize(exports.Count, nullptr);
		if (!objects[index])
		{
			if (IsInCreation(this, int32_t(index))) [[unlikely]]
				ThrowCircularReference(name, GetName(exports[index].ObjectName));
			CreateExportObject(int32_t(index));
		}
		if (manager->loadDepth == 0)
			manager->LoadPendingObjects();

		UObject* object = objects[index];
		NoteObjectPlace(object, this, index);
		return object;
	};
	return resolve();
}

UObject* Package::GetImportedObject(int32_t objref)
{
	const ImportTableEntry* import = GetImport(objref);
	uint64_t importIndex = uint64_t(-int64_t(objref) - 1);
	if (importIndex < importObjects.size() && importObjects[importIndex])
		return importObjects[importIndex];
	NameString objectName = GetName(import->ObjectName);
	NameString className = GetName(import->ClassName);
	if (import->OuterRef == 0)
		return nullptr;

	// The outers between the object and its package form the group path,
	// innermost first; the outermost import names the package.
	std::string group;
	const ImportTableEntry* outer = GetImport(import->OuterRef);
	uint64_t steps = 0;
	while (outer->OuterRef != 0)
	{
		if (++steps > imports.Count)
			ThrowError("Circular outer chain in package: " + name.ToString());
		if (!group.empty())
			group += ".";
		group += GetName(outer->ObjectName).ToString();
		outer = GetImport(outer->OuterRef);
	}
	NameString packageName = GetName(outer->ObjectName);
	NameString groupName = group.empty() ? NameString() : NameString(group);

	auto lookUp = [&](Package* package) -> UObject* {
		return package->GetObjectByRef(package->FindObjectReference(className, objectName, groupName, false));
	};

	// A missing package raises the manager's error.
	UObject* object = lookUp(FindOpenPackage(packageName));

	// The two packages of the original game's content each stand in for the
	// other: objects moved between them over the releases. The stand-in is only
	// asked when the game has it.
	if (!object)
	{
		NameString standIn;
		if (packageName == "UnrealI")
			standIn = "UnrealShare";
		else if (packageName == "UnrealShare")
			standIn = "UnrealI";
		if (!standIn.IsNone() && (standIn == name || manager->HasPackage(standIn)))
			object = lookUp(FindOpenPackage(standIn));
	}

	if (!object)
	{
		// Told once per importing package and import, by their spellings
		// (an interned name's text index is its spelling): the text is only
		// made for the message.
		static std::set<std::array<int32_t, 4>> reported;
		if (reported.insert({ name.TextIndex, packageName.TextIndex, groupName.TextIndex, objectName.TextIndex }).second)
		{
			std::string fullName = packageName.ToString() + "." + (group.empty() ? std::string() : group + ".") + objectName.ToString();
			LogMessage("Package " + name.ToString() + " imports " + className.ToString() + " " + fullName + ", which " +
				packageName.ToString() + " does not contain");
		}
	}
	else
	{
		if (importObjects.size() < imports.Count)
			importObjects.resize(imports.Count, nullptr);
		importObjects[importIndex] = object;
	}
	return object;
}

Package* Package::FindOpenPackage(const NameString& packageName)
{
	// A package may import from itself, and may not be one of the manager's own
	// (a map or a save is opened outside the manager's list).
	if (packageName == name)
		return this;
	return manager->GetPackage(packageName, name);
}

UClass* Package::FindCoreClass(const NameString& className)
{
	static const NameString coreName("Core");
	Package* core = FindOpenPackage(coreName);
	FoundCoreClass& found = foundCoreClasses[className == ClassName() ? 0 : 1];
	// The look-up below takes the object from its slot, and notes its place,
	// without more when it nests no deeper and has no pending loads to run.
	if (found.FoldedName == className.FoldedIndex && found.Core == core && ReferenceNesting::Fits(referenceNesting, ReferenceNesting::CoreClass) && core->LookUpRunsNoLoads())
	{
		NoteObjectPlace(found.Class, core, found.Index);
		return found.Class;
	}
	const int32_t ref = core->FindObjectReference(ClassName(), className, NameString(), true);
	UClass* cls = UObject::Cast<UClass>(core->GetObjectByRef(ref));
	if (cls)
		found = FoundCoreClass{ className.FoldedIndex, core, cls, uint64_t(ref) - 1 };
	return cls;
}

void Package::LoadAllObjects()
{
	ParsedScriptsScope scripts;
	// Most exports are made and loaded by the loads of those before them by
	// the time the walk gets to them. With no loads pending, the look-up of
	// such an export only notes the object's place: that is done here,
	// without the look-up's way through the pending loads.
	for (uint64_t index = 0; index < exports.Count; index++)
	{
		if (MadeObjectFits() && objects.size() >= exports.Count && LookUpRunsNoLoads())
		{
			// A run of such exports changes neither table nor the queue.
			UObject* const* slots = objects.data();
			const uint64_t count = exports.Count;
			while (index < count && slots[index])
			{
				NoteObjectPlace(slots[index], this, index);
				index++;
			}
			if (index == count)
				break;
		}
		GetObjectByRef(int32_t(index + 1));
	}
}

inline void Package::QueueLoad(UObject* object)
{
	// The objects of a package queue one another as they load: when full, the
	// queue takes room for this package's exports at once instead of doubling
	// through every size on the way.
	Array<UObject*>& pending = manager->pendingLoads;
	if (pending.Count == pending.Capacity) [[unlikely]]
	{
		// The queue is the manager's own, kept for every load after this one:
		// no object's load pays for it.
		auto grow = [this, &pending]() __attribute__((noinline)) {
			LoadCharge::Pause manager;
			pending.Reserve(std::max(pending.Capacity * 2 + 2, pending.Count + exports.Count));
		};
		grow();
	}
	pending.Data[pending.Count++] = object;
}

void Package::CreateExportObject(int32_t index)
{
	LoadDepthScope depth(manager);
	CreationScope creation(this, index);

	const ExportTableEntry entry = GetExport(index);
	if (objects.size() < exports.Count)
		objects.resize(exports.Count, nullptr);
	// The name's entry is checked now and read once the class is found: it is
	// asked for meanwhile. So is the object's data, which its load reads soon
	// after for most objects.
	const uint64_t nameIndex = uint64_t(int64_t(entry.ObjectName));
	if (nameIndex >= names.Count) [[unlikely]]
		ThrowNameIndexOutOfBounds(entry.ObjectName);
	__builtin_prefetch(names.Data + nameIndex);
	if (entry.SerialSize > 0)
		PrefetchPackageData(manager, this, entry.SerialOffset);
	ObjectFlags flags = ObjectFlags(entry.ObjectFlags);

	if (entry.ClassRef != 0)
	{
		// The class and outer are mostly made already: taken from their slots
		// here. Each nests on the look-up making this export
		// (ReferenceNesting::MakeObject).
		auto lookUp = [this](int32_t ref) __attribute__((always_inline)) {
			UObject* object = ObjectInSlot(this, ref);
			return object ? object : GetObjectByRef(ref);
		};
		UClass* cls = UObject::Cast<UClass>(lookUp(entry.ClassRef));
		if (!cls)
			ThrowError("Could not find the object class for " + GetName(entry.ObjectName).ToString());
		UObject* outer = entry.OuterRef != 0 ? lookUp(entry.OuterRef) : nullptr;
		if (objects[uint64_t(index)])
			return;

		// Passed on as the table's own entry: the new object takes its copy
		// last, which gives the entry asked for above the most time to come.
		const NameString& objectName = GetName(entry.ObjectName);
		UObject* object = NewNativeObject(manager, objectName, cls, flags);
		object->Package = this;
		object->ExportIndex = index;
		objects[uint64_t(index)] = object;
		object->PendingLoad.reset(new PendingLoad{ this, index, objectName, cls, outer });
		QueueLoad(object);
	}
	else
	{
		// The super class, then Core's classes (ReferenceNesting::MakeClass).
		const NameString objectName = GetName(entry.ObjectName);
		UClass* super = UObject::Cast<UClass>(GetObjectByRef(entry.SuperRef));
		if (!super && objectName != "Object")
		{
			static const NameString objectClassName("Object");
			super = FindCoreClass(objectClassName);
		}
		if (objects[uint64_t(index)])
			return;

		UClass* cls = AllocNativeObject<UClass>(objectName, super, flags);
		cls->Package = this;
		cls->ExportIndex = index;
		objects[uint64_t(index)] = cls;
		cls->PendingLoad.reset(new PendingLoad{ this, index, objectName, super, nullptr });
		QueueLoad(cls);
		CreationBarrier barrier;
		cls->Class = FindCoreClass(ClassName());
	}
}

UObject* Package::NewObject(const NameString& objectName, UClass* cls, ObjectFlags flags, bool initProperties)
{
	UObject* object = NewNativeObject(manager, objectName, cls, flags);
	object->Package = this;
	if (initProperties)
	{
		// Out of line: objects made for a package's exports take their
		// values when they load.
		auto init = [object, cls, &objectName, flags]() __attribute__((noinline)) {
			object->PropertyData.Init(cls);
			object->SetPointerPropertyByName("Class", cls);
			object->SetNamePropertyByName("Name", objectName);
			object->SetIntPropertyByName("ObjectFlags", int32_t(flags));
		};
		init();
	}
	return object;
}

std::shared_ptr<ObjectStream> Package::OpenObjectStream(int32_t exportIndex, const NameString& objectName, UClass* cls)
{
	return std::make_shared<ObjectStream>(ExportStream(exportIndex, objectName, cls));
}

void Package::ThrowExportStreamFault(int32_t exportIndex, const NameString& objectName) const
{
	GetExport(exportIndex);
	ThrowError("Object data of " + objectName.ToString() + " lies outside the package file: " + name.ToString());
}

void Package::Save(UObject* root, const std::string& savePath, const std::vector<UObject*>& carried)
{
	WriteTemporary(root, savePath, carried)->Replace();
}

std::unique_ptr<PackageWriter> Package::WriteTemporary(UObject* root, const std::string& savePath, const std::vector<UObject*>& carried)
{
	if (root && root->Package != this)
		ThrowError("Object does not belong to this package");
	auto writer = std::make_unique<PackageWriter>(this);
	writer->carried.insert(carried.begin(), carried.end());
	writer->WriteTemporary(root, savePath);
	return writer;
}

std::unique_ptr<PackageWriter> Package::WriteStaged(UObject* root, const std::string& savePath, const std::string& stagedPath, const std::vector<UObject*>& carried)
{
	if (root && root->Package != this)
		ThrowError("Object does not belong to this package");
	auto writer = std::make_unique<PackageWriter>(this);
	writer->carried.insert(carried.begin(), carried.end());
	writer->WriteStaged(root, savePath, stagedPath);
	return writer;
}

GCBlock* Package::MarkReferences(GCBlock* head)
{
	for (UObject* object : objects)
	{
		if (object)
			head = GC::Mark(head, object);
	}
	for (UObject* object : importObjects)
	{
		if (object)
			head = GC::Mark(head, object);
	}
	return head;
}

void Package::ForgetObjects(const std::vector<UObject*>& sorted)
{
	auto goes = [&](const UObject* object) { return object && std::binary_search(sorted.begin(), sorted.end(), object); };
	// What the objects of this package that go took of the file's budget
	// goes back to it (those its tables no longer list too).
	for (size_t i = 0; i < objects.size(); i++)
	{
		UObject* object = objects[i];
		if (!goes(object))
			continue;
		objects[i] = nullptr;
		if (object->Package == this)
			arrayMemory.Give(GCBlock::FromObject(object)->TakeOwnerWord());
	}
	std::erase_if(objectShares, [&](const std::pair<const UObject*, uint64_t>& share) {
		if (!goes(share.first))
			return false;
		arrayMemory.Give(share.second);
		return true;
	});
	for (UObject*& object : importObjects)
	{
		if (goes(object))
			object = nullptr;
	}
}

uint64_t Package::BudgetShareOf(const UObject* object) const
{
	uint64_t share = object->Package == this ? GCBlock::FromObject(object)->OwnerWord() : 0;
	for (const auto& [kept, bytes] : objectShares)
	{
		if (kept == object)
			return share + bytes;
	}
	return share;
}

void Package::KeepShareByObject(const UObject* object, uint64_t bytes)
{
	if (object->Package == this)
		bytes += GCBlock::FromObject(object)->TakeOwnerWord();
	if (bytes == 0)
		return;
	for (auto& [kept, share] : objectShares)
	{
		if (kept == object)
		{
			share += bytes;
			return;
		}
	}
	objectShares.emplace_back(object, bytes);
}

void Package::KeepBudgetShares(const std::vector<UObject*>& newObjects)
{
	// A share in an object's header is given back by the package whose
	// table lists the object when it goes: kept there only while the
	// package's own table lists it.
	std::vector<const UObject*> listed(newObjects.begin(), newObjects.end());
	std::sort(listed.begin(), listed.end());
	// The package's objects that the new table drops.
	for (UObject* object : objects)
	{
		if (object && object->Package == this && !std::binary_search(listed.begin(), listed.end(), object))
			KeepShareByObject(object, 0);
	}
	// Another package's objects that the new table lists (carried into the
	// file): a look-up through this table makes them this package's.
	for (UObject* object : newObjects)
	{
		if (object && object->Package != this && object->Package)
			object->Package->KeepShareByObject(object, 0);
	}
}

Package* NewPackage(PackageManager* manager, const NameString& name, const std::string& path)
{
	return GC::New<Package>(manager, name, path);
}

Package* NewPackageFromPath(PackageManager* manager, const std::string& name, const std::string& path)
{
	return NewPackage(manager, NameString(name), path);
}

Package* NewPackageFromStrings(PackageManager* manager, const char* name, const char* path)
{
	std::string pathText(path ? path : "");
	return NewPackage(manager, NameString(name ? name : ""), pathText);
}
