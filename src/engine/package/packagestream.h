#pragma once

#include <cstdint>
#include <memory>
#include <string>

class File;
class Package;

// Reads the header and tables of a package file straight from the file. A read
// past the end of the file fails with "ReadFile failed".
//
// Small reads (the compact indices and names of the tables) are served from a
// read-ahead buffer; a read at least as large as the buffer goes to the file in
// one call.
class PackageStream
{
public:
	PackageStream(Package* package, std::shared_ptr<File> file);

	void ReadBytes(void* data, uint64_t size);
	int32_t ReadIndex();
	int16_t ReadInt16();
	int32_t ReadInt32();
	// A name-table string in the form of the package's version. A negative length,
	// or one that passes the end of the file, fails before anything is allocated.
	std::string ReadString();
	void Seek(int64_t position);
	int64_t Tell();
	// The file's size, taken when the stream was opened.
	int64_t Size();
	// The bytes left between the read position and the end of the file (0 when past it).
	int64_t Remaining();

	Package* GetPackage() const { return package; }
	const std::shared_ptr<File>& GetFile() const { return file; }

private:
	uint8_t ReadByte()
	{
		if (bufferPos < bufferLength)
			return buffer[bufferPos++];
		uint8_t value;
		ReadBytes(&value, 1);
		return value;
	}
	const std::string& PackageName() const;

	static constexpr uint32_t BufferSize = 16384;

	Package* package = nullptr;
	std::shared_ptr<File> file;
	int64_t fileSize = 0;
	// The file position of buffer[0]; the file's own position is always
	// bufferStart + bufferLength.
	int64_t bufferStart = 0;
	uint32_t bufferLength = 0;
	uint32_t bufferPos = 0;
	std::unique_ptr<uint8_t[]> buffer;
};
