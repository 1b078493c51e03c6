#pragma once

#include "core/filemapping.h"
#include "package/packageformat.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

class File;
class Package;

// Gives the buffer of a file's bytes back to the reader's store, where the
// next file read finds it with its pages present (a new page first touched
// costs far more than copying a page into it). Bytes of a mapped file are
// the mapping's, which lets them go.
struct FileBufferRelease
{
	size_t Capacity = 0;
	bool Mapped = false;
	void operator()(uint8_t* buffer) const;
};

// The bytes of a whole package file, mapped or read in one go when the file is
// opened. Object streams share them, and so may the pixels of textures loaded
// from them: the file is read once however many exports load from it.
//
// Mapped bytes are the file's own pages: a file rewritten in place on disk
// afterwards may show through (a save replaces the file with a new one and
// leaves them as they were), and one cut short gives zeros for its lost
// bytes, after which the bytes count as damaged (GetBytes fails). Read bytes
// are a copy that nothing on disk changes.
struct PackageFileBytes
{
	// Declared first, so that it is let go after Data. Loads of the same file
	// share one mapping while it lasts (FileMapping::OpenShared).
	std::shared_ptr<const FileMapping> Mapping;
	std::unique_ptr<uint8_t[], FileBufferRelease> Data;
	int64_t Size = 0;

	// The file at path mapped whole where the build allows it (not in the
	// address sanitizer's builds, whose checks want every read bounded by a
	// buffer of the file's size) and the system agrees, else read whole as Read
	// does; "Could not open " + path when it can't be opened.
	static std::shared_ptr<const PackageFileBytes> Open(const std::string& path);
	// Reads the file whole from its start ("ReadFile failed" when it ends before
	// the size it had when asked).
	static std::shared_ptr<const PackageFileBytes> Read(File& file);
	// Whether Open maps files in this build.
	static bool MapsFiles();

	bool IsMapped() const { return Mapping != nullptr; }
	// A read of the mapped bytes found the file cut short on disk and was
	// given zeros.
	bool IsDamaged() const { return Mapping && Mapping->IsDamaged(); }

	// Whether buffers given back are kept for reuse (not in the address
	// sanitizer's builds, where every buffer is its own allocation), and the
	// bytes of those kept now.
	static bool KeepsBuffers();
	static size_t KeptBufferBytes();
};

// Reads the header and tables of a package file from its bytes in memory. A
// read past the end of the file fails with "ReadFile failed".
class PackageStream
{
public:
	// Reads the whole file.
	PackageStream(Package* package, const std::shared_ptr<File>& file);
	// Maps or reads the file at path (PackageFileBytes::Open).
	PackageStream(Package* package, const std::string& path);
	// Over bytes already read.
	PackageStream(Package* package, std::shared_ptr<const PackageFileBytes> bytes);

	void ReadBytes(void* data, uint64_t size);
	// A compact index; the one-byte form (magnitude below 64) is read here.
	int32_t ReadIndex()
	{
		int32_t value;
		if (position < size && DecodeOneByteIndex(data[size_t(position)], value))
		{
			position++;
			return value;
		}
		return ReadLongIndex();
	}
	int16_t ReadInt16();
	int32_t ReadInt32()
	{
		int32_t value;
		if (Remaining() < int64_t(sizeof(value)))
			ThrowPastEnd();
		std::memcpy(&value, data + position, sizeof(value));
		position += int64_t(sizeof(value));
		return value;
	}
	// A name-table string in the form of the package's version. A negative length,
	// or one that passes the end of the file, fails before anything is allocated.
	std::string ReadString();
	// The same, as a view into the file's bytes that lives as long as the stream.
	std::string_view ReadStringView();
	// The three tables: count entries added to the table, which has room for
	// them. Each entry fails as the reads above would; one that the rest of the
	// file holds even at its longest (every compact index at five bytes) is
	// decoded after that one check.
	void ReadNameTable(Array<NameTableEntry>& table, int32_t count);
	// The export table also tells whether the data of its entries that lies
	// inside the file runs in table order, apart: each entry's data starting
	// at or past the farthest end of those before it. When not, two of them
	// overlap, or they are only out of table order.
	[[nodiscard]] bool ReadExportTable(Array<ExportTableEntry>& table, int32_t count);
	void ReadImportTable(Array<ImportTableEntry>& table, int32_t count);
	// A negative position fails with "SetFilePointerEx failed"; one past the end
	// is allowed, and the next read fails.
	void Seek(int64_t position);
	int64_t Tell() const { return position; }
	// The file's size, taken when the stream was opened.
	int64_t Size() const { return size; }
	// The bytes left between the read position and the end of the file (0 when past it).
	int64_t Remaining() const { return position < size ? size - position : 0; }

	// Asks for the byte at the position ahead of a read (nothing past the end).
	void Prefetch(int64_t at) const
	{
		if (uint64_t(at) < uint64_t(size))
			__builtin_prefetch(data + at);
	}

	Package* GetPackage() const { return package; }
	// The file's bytes. Once a read of mapped bytes has found the file cut short
	// on disk, fails with "Package file cut short on disk while in use: " and
	// the file's path: what is read from them since is not the package's.
	const std::shared_ptr<const PackageFileBytes>& GetBytes() const
	{
		if (bytes->IsDamaged())
			ThrowDamaged();
		return bytes;
	}

private:
	// The export or import table's entries, read as ReadExportTable says.
	// Each entry read is shown to watch.
	template<typename Entry, typename Watch>
	void ReadEntries(Array<Entry>& table, int32_t count, Watch& watch);
	uint8_t ReadByte()
	{
		if (position < size)
			return data[size_t(position++)];
		ThrowPastEnd();
	}
	int32_t ReadLongIndex();
	[[noreturn]] static void ThrowPastEnd();
	[[noreturn]] void ThrowDamaged() const;
	const std::string& PackageName() const;

	Package* package = nullptr;
	std::shared_ptr<const PackageFileBytes> bytes;
	// The bytes' start and size, read on every read.
	const uint8_t* data = nullptr;
	int64_t size = 0;
	int64_t position = 0;
};
