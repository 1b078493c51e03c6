#pragma once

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
// costs far more than copying a page into it).
struct FileBufferRelease
{
	size_t Capacity = 0;
	void operator()(uint8_t* buffer) const;
};

// The bytes of a whole package file, read in one go when the file is opened.
// Object streams share them: the file is read once however many exports load
// from it, and a file changed on disk afterwards changes nothing here.
struct PackageFileBytes
{
	std::unique_ptr<uint8_t[], FileBufferRelease> Data;
	int64_t Size = 0;

	// Reads the file whole from its start ("ReadFile failed" when it ends before
	// the size it had when asked).
	static std::shared_ptr<const PackageFileBytes> Read(File& file);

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
	// A negative position fails with "SetFilePointerEx failed"; one past the end
	// is allowed, and the next read fails.
	void Seek(int64_t position);
	int64_t Tell() const { return position; }
	// The file's size, taken when the stream was opened.
	int64_t Size() const { return size; }
	// The bytes left between the read position and the end of the file (0 when past it).
	int64_t Remaining() const { return position < size ? size - position : 0; }

	Package* GetPackage() const { return package; }
	const std::shared_ptr<const PackageFileBytes>& GetBytes() const { return bytes; }

private:
	uint8_t ReadByte()
	{
		if (position < size)
			return data[size_t(position++)];
		ThrowPastEnd();
	}
	int32_t ReadLongIndex();
	[[noreturn]] static void ThrowPastEnd();
	const std::string& PackageName() const;

	Package* package = nullptr;
	std::shared_ptr<const PackageFileBytes> bytes;
	// The bytes' start and size, read on every read.
	const uint8_t* data = nullptr;
	int64_t size = 0;
	int64_t position = 0;
};
