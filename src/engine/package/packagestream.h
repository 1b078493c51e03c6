#pragma once

#include <cstdint>
#include <memory>
#include <string>

class File;
class Package;

// Reads the header and tables of a package file straight from the file. A read
// past the end of the file fails with "ReadFile failed".
class PackageStream
{
public:
	PackageStream(Package* package, std::shared_ptr<File> file);

	void ReadBytes(void* data, uint64_t size);
	int32_t ReadIndex();
	int16_t ReadInt16();
	int32_t ReadInt32();
	// A name-table string in the form of the package's version.
	std::string ReadString();
	void Seek(int64_t position);
	int64_t Tell();
	int64_t Size();

	Package* GetPackage() const { return package; }
	const std::shared_ptr<File>& GetFile() const { return file; }

private:
	Package* package = nullptr;
	std::shared_ptr<File> file;
};
