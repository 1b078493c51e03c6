#include "package/packagewriter.h"

#include "core/diskflush.h"
#include "core/errors.h"
#include "core/file.h"
#include "core/gc.h"
#include "package/ufield.h"
#include "package/uobject.h"
#include "package/objectstreamwriter.h"
#include "package/package.h"
#include "package/packagelimits.h"
#include "package/packagemanager.h"
#include "package/referencenesting.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>
#include <vector>

namespace
{
	// Flags of objects that are never saved: references to them are written as none.
	constexpr ObjectFlags NotSavedFlags = 0x00100000 | 0x00200000;
	constexpr int32_t NameFlags = 0x00070010;
	// Objects a save without a root object keeps.
	constexpr ObjectFlags KeptFlag = 0x00080000;

	// References nest through classes, super classes and outers, as the
	// reader's look-ups do; a chain the reader could not follow is refused
	// where its exports are made (below). This bound only ends a chain that
	// loops (only a hostile package makes one), which would recurse without
	// end: a chain that long is refused in any case.
	constexpr int MaxReferenceDepth = 4 * PackageLimits::MaxReferenceNesting;

	// Names the object whose reference the save was writing (the one the
	// player's game holds), and the export of its chain where the bound was
	// passed when that is another.
	[[noreturn, gnu::noinline, gnu::cold]] void ThrowNestedTooDeeply(const PackageWriter& writer, UObject* object, int64_t nesting)
	{
		UObject* reached = writer.reaching ? writer.reaching : object;
		std::string message = "Could not save " + PackageWriter::DescribeObject(reached);
		if (writer.savingObject)
			message += ", referenced by " + writer.DescribeSaving();
		message += ": its outers and classes nest " + (nesting < 0 ? "more than " + std::to_string(MaxReferenceDepth) : std::to_string(nesting)) + " deep";
		if (reached != object)
			message += " at " + PackageWriter::DescribeObject(object);
		message += ", past the " + std::to_string(ReferenceNesting::Max - ReferenceNesting::LoadsHeld) + " that a package can load";
		ThrowError(message);
	}

	// What the reader needs to look up a reference of the file being written
	// (ReferenceNesting): an export's making, an import's resolving.
	int32_t RefNesting(const PackageWriter& writer, int32_t ref)
	{
		if (ref == 0)
			return ReferenceNesting::NoObject;
		if (ref < 0)
		{
			const uint64_t index = uint64_t(-int64_t(ref)) - 1;
			return index < writer.importNesting.size() ? writer.importNesting[index] : ReferenceNesting::PackageImport;
		}
		const uint64_t index = uint64_t(ref) - 1;
		return index < writer.exportNesting.size() ? writer.exportNesting[index] : 0;
	}

	UObject* OuterOf(UObject* object)
	{
		static const NameString outer("Outer");
		return object->HasProperty(outer) ? object->GetObjectPropertyByName(outer) : nullptr;
	}

	// Core's class "Class" or one of its super classes: made before anything
	// else loads (ReferenceNesting::CoreClass).
	bool MadeBeforeAnyLoad(UObject* object)
	{
		UClass* cls = UObject::TryCast<UClass>(object);
		if (!cls || !cls->Package || cls->Package->GetPackageName() != NameString("Core"))
			return false;
		UClass* classClass = UObject::TryCast<UClass>(cls->Class);
		int steps = 0;
		for (UClass* c = classClass; c && steps < 4096; c = c->SuperClass(), steps++)
		{
			if (c == cls)
				return true;
		}
		return false;
	}

	// The import of an object of another package is resolved in the loading
	// process, where that package may have made nothing yet: the writer counts
	// the making of the object there, and of all it needs, from that package's
	// tables (its file's, as this process read them). Its own imports lead on
	// to the objects they resolved to here: what the making of an object made
	// here looked up. A walk deeper than this ends: the chain it follows is
	// past the reader's bound wherever it starts.
	constexpr int MaxWalkDepth = 4 * ReferenceNesting::Max;
	constexpr int PastTheBound = ReferenceNesting::Max + 1;

	int32_t HeldRefNesting(PackageWriter& writer, Package* holder, int32_t ref, int depth, bool& cut);

	int32_t HeldExportNesting(PackageWriter& writer, Package* holder, uint64_t index, int depth, bool& cut)
	{
		if (index >= holder->exports.Count)
			return ReferenceNesting::OwnLevel; // the reader refuses it in its own level
		if (index < holder->objects.size() && holder->objects[index] && MadeBeforeAnyLoad(holder->objects[index]))
			return ReferenceNesting::CoreClass;
		const auto key = std::make_pair(static_cast<const Package*>(holder), index);
		auto known = writer.heldNesting.find(key);
		if (known != writer.heldNesting.end())
			return known->second;
		if (depth >= MaxWalkDepth)
		{
			cut = true;
			return PastTheBound;
		}
		// Met again while it is counted (the reader makes a class before it
		// looks up what leads back to it): taken as made.
		writer.heldNesting[key] = ReferenceNesting::MadeObject;

		const ExportTableEntry entry = holder->exports[index];
		bool deeperCut = false;
		int32_t need = entry.ClassRef == 0 ? ReferenceNesting::MakeClass(HeldRefNesting(writer, holder, entry.SuperRef, depth + 1, deeperCut))
			: ReferenceNesting::MakeObject(HeldRefNesting(writer, holder, entry.ClassRef, depth + 1, deeperCut),
				  HeldRefNesting(writer, holder, entry.OuterRef, depth + 1, deeperCut));
		need = std::min(need, PastTheBound);
		// A count cut short is kept only where it is past the bound all the
		// same: the chain below is longer than the bound from here.
		if (deeperCut && MaxWalkDepth - depth <= ReferenceNesting::Max)
		{
			writer.heldNesting.erase(key);
			cut = true;
			return need;
		}
		writer.heldNesting[key] = need;
		return need;
	}

	// The look-up in its own package of an object that a file imports.
	int32_t ImportedObjectNesting(PackageWriter& writer, UObject* object, int depth, bool& cut)
	{
		if (MadeBeforeAnyLoad(object))
			return ReferenceNesting::CoreClass;
		Package* holder = object->Package;
		const int64_t index = object->ExportIndex;
		if (holder && index >= 0 && uint64_t(index) < holder->objects.size() && holder->objects[uint64_t(index)] == object)
			return HeldExportNesting(writer, holder, uint64_t(index), depth, cut);
		// No export of its package's file: the reader finds none there, or
		// another of that name, made before.
		return ReferenceNesting::MadeObject;
	}

	int32_t HeldRefNesting(PackageWriter& writer, Package* holder, int32_t ref, int depth, bool& cut)
	{
		if (ref == 0)
			return ReferenceNesting::NoObject;
		if (ref > 0)
			return HeldExportNesting(writer, holder, uint64_t(ref) - 1, depth, cut);
		const uint64_t index = uint64_t(-int64_t(ref)) - 1;
		if (index >= holder->imports.Count || holder->imports[index].OuterRef == 0)
			return ReferenceNesting::PackageImport;
		UObject* target = index < holder->importObjects.size() ? holder->importObjects[index] : nullptr;
		// Never resolved here: nothing made here needed it.
		if (!target)
			return ReferenceNesting::ResolveImport(ReferenceNesting::MadeObject);
		return ReferenceNesting::ResolveImport(ImportedObjectNesting(writer, target, depth + 1, cut));
	}

	int32_t ObjectRef(PackageWriter& writer, UObject* object, int depth);

	int32_t NewExport(PackageWriter& writer, UObject* object, int depth)
	{
		UClass* asClass = UObject::TryCast<UClass>(object);
		ExportTableEntry entry;
		entry.ClassRef = asClass ? 0 : ObjectRef(writer, object->Class, depth);
		entry.SuperRef = asClass ? ObjectRef(writer, asClass->SuperClass(), depth) : 0;
		entry.ObjectName = writer.GetNameIndex(object->Name);
		entry.ObjectFlags = static_cast<int32_t>(object->Flags);
		entry.OuterRef = ObjectRef(writer, OuterOf(object), depth);
		entry.SerialSize = 0;
		entry.SerialOffset = 0;

		// The reader makes a class from its super class (its outer is not
		// looked up), any other object from its class and outer.
		const int32_t nesting = asClass ? ReferenceNesting::MakeClass(RefNesting(writer, entry.SuperRef))
			: ReferenceNesting::MakeObject(RefNesting(writer, entry.ClassRef), RefNesting(writer, entry.OuterRef));
		if (!ReferenceNesting::Fits(ReferenceNesting::LoadsHeld, nesting))
			ThrowNestedTooDeeply(writer, object, nesting);

		writer.exports.Add(entry);
		writer.objects.Add(object);
		writer.exportNesting.push_back(nesting);
		return static_cast<int32_t>(writer.exports.Count);
	}

	int32_t PackageImport(PackageWriter& writer, const NameString& packageName)
	{
		auto it = writer.packageImportMap.find(packageName);
		if (it != writer.packageImportMap.end())
			return it->second;

		ImportTableEntry entry;
		entry.ClassPackage = writer.GetNameIndex("Core");
		entry.ClassName = writer.GetNameIndex("Package");
		entry.OuterRef = 0;
		entry.ObjectName = writer.GetNameIndex(packageName);
		writer.imports.Add(entry);
		writer.importNesting.push_back(ReferenceNesting::PackageImport);
		int32_t ref = -static_cast<int32_t>(writer.imports.Count);
		writer.packageImportMap[packageName] = ref;
		return ref;
	}

	int32_t NewImport(PackageWriter& writer, UObject* object, int depth)
	{
		UClass* cls = object->Class;
		ImportTableEntry entry;
		entry.ClassName = writer.GetNameIndex(cls ? cls->Name : NameString());
		entry.ClassPackage = writer.GetNameIndex(cls && cls->Package ? cls->Package->GetPackageName() : NameString());
		UObject* outer = OuterOf(object);
		entry.OuterRef = outer ? ObjectRef(writer, outer, depth) : PackageImport(writer, object->Package->GetPackageName());
		entry.ObjectName = writer.GetNameIndex(object->Name);
		bool cut = false;
		const int32_t nesting = ReferenceNesting::ResolveImport(ImportedObjectNesting(writer, object, 0, cut));
		writer.imports.Add(entry);
		writer.importNesting.push_back(nesting);
		return -static_cast<int32_t>(writer.imports.Count);
	}

	int32_t ObjectRef(PackageWriter& writer, UObject* object, int depth)
	{
		static const NameString transient("Transient");

		if (!object)
			return 0;
		const bool carried = writer.carried.count(object) != 0;
		// An object outside every package cannot be referenced from a file
		// either; nor can one of "Transient", unless it is carried.
		if (!carried && (!object->Package || object->Package->GetPackageName() == transient || (object->Flags & NotSavedFlags) == NotSavedFlags))
			return 0;

		if (depth >= MaxReferenceDepth)
			ThrowNestedTooDeeply(writer, object, -1);
		depth++;

		if (object->Class != object)
			ObjectRef(writer, object->Class, depth);

		auto known = writer.objectMap.find(object);
		if (known != writer.objectMap.end())
			return known->second;

		int32_t ref = object->Package == writer.package || carried ? NewExport(writer, object, depth) : NewImport(writer, object, depth);
		writer.objectMap[object] = ref;
		return ref;
	}
}

namespace
{
	// File positions are stored as int32.
	int32_t FilePosition(ObjectStreamWriter& stream, const std::string& path)
	{
		int64_t position = stream.Tell();
		if (position > std::numeric_limits<int32_t>::max())
			ThrowError("Package file too large to save: " + path);
		return static_cast<int32_t>(position);
	}

	// The file being written, with writes gathered into blocks: object data
	// comes in many small pieces (a tag byte, a name index), each of which
	// would otherwise be a system call. Flush must be called before the file
	// is closed; a writer dropped without it (a failed save) loses the rest.
	class BufferedFile : public File
	{
	public:
		explicit BufferedFile(std::shared_ptr<File> file) : file(std::move(file))
		{
			bufferStart = this->file->Tell();
		}

		int64_t Size() override
		{
			Flush();
			return file->Size();
		}

		void Read(void* data, uint64_t size) override
		{
			Flush();
			file->Read(data, size);
			bufferStart = file->Tell();
		}

		void Write(const void* data, uint64_t size) override
		{
			if (size == 0)
				return;
			if (size > BufferSize - count)
			{
				Flush();
				if (size >= BufferSize)
				{
					file->Write(data, size);
					bufferStart += int64_t(size);
					return;
				}
			}
			std::memcpy(buffer.get() + count, data, size);
			count += size;
		}

		void Seek(int64_t offset, int origin) override
		{
			Flush();
			file->Seek(offset, origin);
			bufferStart = file->Tell();
		}

		int64_t Tell() override
		{
			return bufferStart + int64_t(count);
		}

		void FlushToDisk(const std::string& path) override
		{
			Flush();
			file->FlushToDisk(path);
		}

		void Flush()
		{
			if (count == 0)
				return;
			file->Write(buffer.get(), count);
			bufferStart += int64_t(count);
			count = 0;
		}

	private:
		static constexpr uint64_t BufferSize = 64 * 1024;
		std::shared_ptr<File> file;
		std::unique_ptr<uint8_t[]> buffer = std::make_unique<uint8_t[]>(BufferSize);
		uint64_t count = 0;
		int64_t bufferStart = 0;
	};

	// What was at a path that a save replaces.
	struct OldFileAtPath
	{
		bool existed = false;
		bool kept = false;
	};

	// Keeps the file at path as oldPath (replacing an older one) without moving
	// it: path stays in place until the new file replaces it in one step. A hard
	// link where the file system has them, else a copy. Nothing here fails the
	// save: without a file at path there is nothing to keep.
	OldFileAtPath KeepOldFile(const std::string& path, const std::string& oldPath)
	{
		namespace fs = std::filesystem;
		std::error_code ec;
		if (!fs::exists(fs::symlink_status(path, ec)))
			return {};
		if (fs::is_directory(fs::symlink_status(oldPath, ec)))
			return { true, false };
		DiskFlush::Step("unlink", oldPath);
		fs::remove(oldPath, ec);
		ec.clear();
		DiskFlush::Step("link", oldPath);
		fs::create_hard_link(path, oldPath, ec);
		if (ec)
		{
			ec.clear();
			DiskFlush::Step("create", oldPath);
			fs::copy_file(path, oldPath, fs::copy_options::overwrite_existing, ec);
		}
		return { true, !ec };
	}
}

PackageWriter::PackageWriter(Package* package) : package(package)
{
}

PackageWriter::~PackageWriter()
{
	DiscardTemporary();
}

void PackageWriter::Save(UObject* root, const std::string& path)
{
	WriteTemporary(root, path);
	Replace();
}

void PackageWriter::WriteTemporary(UObject* root, const std::string& path)
{
	BeginWrite(path);
	temporary = target + ".tmp";
	// What is at the temporary path when it can't be made (a folder) is not
	// this save's to delete.
	DiskFlush::Step("create", temporary);
	std::shared_ptr<File> file = File::CreateAlways(temporary);
	temporaryWritten = true;
	try
	{
		// Whole on the disk before it takes the old file's place.
		WriteFile(root, std::move(file), temporary, true);
	}
	catch (...)
	{
		DiscardTemporary();
		throw;
	}
}

void PackageWriter::WriteStaged(UObject* root, const std::string& path, const std::string& stagedPath)
{
	BeginWrite(path);
	temporary = stagedPath;
	staged = true;
	// The commit flushes it with the save's other files.
	WriteFile(root, File::CreateAlways(stagedPath), stagedPath, false);
}

void PackageWriter::BeforeCommit()
{
	if (!staged)
		ThrowError("Package " + package->GetPackageName().ToString() + " has no staged file to put in place");
	// No package file may be held open while one is replaced.
	package->GetPackageManager()->CloseAllPackageStreams();
}

void PackageWriter::AfterCommit()
{
	if (!staged)
		ThrowError("Package " + package->GetPackageName().ToString() + " has no staged file to put in place");
	staged = false;
	replaced = true;
	if (target == package->GetPath() && !tablesTaken)
	{
		TakeOverTables();
		tablesTaken = true;
	}
}

void PackageWriter::BeginWrite(const std::string& path)
{
	DiscardTemporary();
	replaced = false;
	tablesTaken = false;
	staged = false;
	oldFile = OldFile::None;
	package->LoadAllObjects();

	target = path.empty() ? package->GetPath() : path;
	if (target.empty())
		ThrowError("Package " + package->GetPackageName().ToString() + " has no file to save to");
	// The package's script texts still in its file are read before the file is
	// replaced and its tables change.
	if (target == package->GetPath())
	{
		for (UObject* object : package->objects)
		{
			if (UTextBuffer* text = UObject::TryCast<UTextBuffer>(object))
				text->GetText();
		}
	}

	GetNameIndex(NameString());
}

void PackageWriter::WriteFile(UObject* root, std::shared_ptr<File> output, const std::string& outputPath, bool flushToDisk)
{
	auto file = std::make_shared<BufferedFile>(std::move(output));
	try
	{
		{
			ObjectStreamWriter stream(this, file);
			WriteHeader(&stream);

			if (root)
				GetObjectRef(root);
			else
				AddKeptObjects();

			// Saving an object may reach objects that become exports behind it.
			for (uint64_t i = 0; i < exports.Count; i++)
			{
				int32_t offset = FilePosition(stream, target);
				savingObject = objects[i];
				objects[i]->Save(&stream);
				savingObject = nullptr;
				int32_t end = FilePosition(stream, target);
				exports[i].SerialOffset = offset;
				exports[i].SerialSize = end - offset;
			}

			nameTableOffset = FilePosition(stream, target);
			for (const NameTableEntry& entry : names)
			{
				stream.WriteTableString(entry.Name.ToString());
				stream.WriteInt32(entry.Flags);
			}

			exportTableOffset = FilePosition(stream, target);
			for (const ExportTableEntry& entry : exports)
			{
				stream.WriteIndex(entry.ClassRef);
				stream.WriteIndex(entry.SuperRef);
				stream.WriteInt32(entry.OuterRef);
				stream.WriteIndex(entry.ObjectName);
				stream.WriteInt32(entry.ObjectFlags);
				stream.WriteIndex(entry.SerialSize);
				if (entry.SerialSize > 0)
					stream.WriteIndex(entry.SerialOffset);
			}

			importTableOffset = FilePosition(stream, target);
			for (const ImportTableEntry& entry : imports)
			{
				stream.WriteIndex(entry.ClassPackage);
				stream.WriteIndex(entry.ClassName);
				stream.WriteInt32(entry.OuterRef);
				stream.WriteIndex(entry.ObjectName);
			}
			FilePosition(stream, target);

			stream.Seek(0);
			WriteHeader(&stream);
			if (flushToDisk)
				file->FlushToDisk(outputPath);
			else
				file->Flush();
		}
		file.reset();
	}
	catch (...)
	{
		file.reset();
		throw;
	}
}

void PackageWriter::Replace()
{
	if (!temporaryWritten)
		ThrowError("Package " + package->GetPackageName().ToString() + " has no written file to put in place");
	try
	{
		// No package file may be held open while one is replaced.
		package->GetPackageManager()->CloseAllPackageStreams();
		const OldFileAtPath old = KeepOldFile(target, target + ".old");
		oldFile = !old.existed ? OldFile::None : old.kept ? OldFile::Kept : OldFile::NotKept;
		File::Rename(temporary, target);
	}
	catch (...)
	{
		DiscardTemporary();
		throw;
	}
	temporaryWritten = false;
	replaced = true;

	if (target == package->GetPath())
	{
		TakeOverTables();
		tablesTaken = true;
	}
	// The new name lasts.
	DiskFlush::FlushFolder(DiskFlush::FolderOf(target));
}

void PackageWriter::UndoReplace()
{
	if (!replaced || tablesTaken)
		ThrowError("The save of package " + package->GetPackageName().ToString() + " can't be undone");
	replaced = false;
	switch (oldFile)
	{
	case OldFile::Kept:
		File::Rename(target + ".old", target);
		break;
	case OldFile::None:
		if (!File::Delete(target))
			ThrowError("Could not delete " + target);
		break;
	case OldFile::NotKept:
		ThrowError("Could not put back " + target + ": its old file was not kept as " + target + ".old");
	}
}

void PackageWriter::DiscardTemporary()
{
	if (!temporaryWritten)
		return;
	temporaryWritten = false;
	File::Delete(temporary);
}

void PackageWriter::AddKeptObjects()
{
	std::vector<UObject*> kept;
	for (GCBlock* block = GC::FirstBlock(); block; block = block->LiveNext)
	{
		UObject* object = dynamic_cast<UObject*>(block->Object());
		if (object && object->Package == package && (object->Flags & KeptFlag))
			kept.push_back(object);
	}

	// The heap lists objects newest first. Objects that are exports of the
	// package go first, in the order of its export table, so that a package
	// saved after loading keeps its order and saving it again writes the same
	// file; objects made since the package was loaded follow, newest first.
	auto exportIndexOf = [this](UObject* object) -> int64_t {
		int64_t index = object->ExportIndex;
		if (index >= 0 && uint64_t(index) < package->objects.size() && package->objects[uint64_t(index)] == object)
			return index;
		return -1;
	};
	std::stable_sort(kept.begin(), kept.end(), [&](UObject* a, UObject* b) {
		int64_t ia = exportIndexOf(a);
		int64_t ib = exportIndexOf(b);
		if (ia >= 0 && ib >= 0)
			return ia < ib;
		return ia >= 0 && ib < 0;
	});

	for (UObject* object : kept)
		GetObjectRef(object);
}

void PackageWriter::TakeOverTables()
{
	// The package's tables hold -1 as the offset of an export without data, as
	// a read of the file gives.
	for (ExportTableEntry& entry : exports)
	{
		if (entry.SerialSize <= 0)
			entry.SerialOffset = -1;
	}

	package->names = std::move(names);
	package->nameMap = std::move(nameMap);
	package->imports = std::move(imports);
	package->exports = std::move(exports);
	exportNesting.clear();
	importNesting.clear();
	// The objects' shares of the file's budget stay with them, the dropped
	// ones' included: they go back when their objects go.
	std::vector<UObject*> written(objects.begin(), objects.end());
	package->KeepBudgetShares(written);
	package->objects = std::move(written);
	for (uint64_t i = 0; i < package->objects.size(); i++)
		package->objects[i]->ExportIndex = int32_t(i);
	objects.Clear();
	objectMap.clear();
	packageImportMap.clear();
}

void PackageWriter::WriteHeader(ObjectStreamWriter* stream)
{
	stream->WriteInt32(static_cast<int32_t>(PackageFormat::Signature));
	stream->WriteInt16(static_cast<int16_t>(package->version));
	stream->WriteInt16(static_cast<int16_t>(package->licensee));
	stream->WriteInt32(package->packageFlags);
	stream->WriteInt32(static_cast<int32_t>(names.Count));
	stream->WriteInt32(nameTableOffset);
	stream->WriteInt32(static_cast<int32_t>(exports.Count));
	stream->WriteInt32(exportTableOffset);
	stream->WriteInt32(static_cast<int32_t>(imports.Count));
	stream->WriteInt32(importTableOffset);
	if (package->version < 68)
	{
		// The heritage count and offset.
		stream->WriteInt32(0);
		stream->WriteInt32(0);
	}
	else
	{
		stream->WriteBytes(package->guid, sizeof(package->guid));
		stream->WriteInt32(1);
		stream->WriteInt32(static_cast<int32_t>(exports.Count));
		stream->WriteInt32(static_cast<int32_t>(names.Count));
	}
}

int32_t PackageWriter::GetNameIndex(const NameString& name)
{
	auto it = nameMap.find(name);
	if (it != nameMap.end())
		return it->second;

	int32_t index = static_cast<int32_t>(names.Count);
	names.Add(NameTableEntry{ name, NameFlags });
	nameMap[name] = index;
	return index;
}

int32_t PackageWriter::GetObjectRef(UObject* object)
{
	reaching = object;
	int32_t ref = ObjectRef(*this, object, 0);
	reaching = nullptr;
	return ref;
}

std::string PackageWriter::DescribeObject(UObject* object)
{
	if (!object)
		return "no object";
	return "object " + object->Name.ToString() + " (class " + (object->Class ? object->Class->Name.ToString() : std::string("None")) + ")";
}

std::string PackageWriter::DescribeSaving() const
{
	std::string text = savingProperty.IsNone() ? std::string() : "property " + savingProperty.ToString() + " of ";
	return text + DescribeObject(savingObject);
}

int32_t PackageWriter::GetVersion() const
{
	return package->GetVersion();
}
