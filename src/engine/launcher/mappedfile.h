#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A file opened for reading and mapped read-only as a whole. Unmapped and
// closed when it goes away.
class MappedFile
{
public:
	// Raises std::runtime_error "Could not open minidump file" when the file
	// can't be opened (or is no regular file) and "Could not map minidump file"
	// when it can't be mapped. An empty file maps to no bytes.
	explicit MappedFile(const std::string& path);
	~MappedFile();
	MappedFile(const MappedFile&) = delete;
	MappedFile& operator=(const MappedFile&) = delete;

	const uint8_t* Data() const { return data; }
	size_t Size() const { return size; }

private:
	int fd = -1;
	const uint8_t* data = nullptr;
	size_t size = 0;
};
