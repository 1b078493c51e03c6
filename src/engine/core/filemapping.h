#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct MappedRangeSlot;

// A file mapped whole into memory, read-only and private: its bytes come from
// the system's file cache without a copy. A file cut short on disk while
// mapped would end a read of its lost pages with a bus error; instead such a
// read finds zeros (a page of zeros takes the lost page's place) and the
// mapping counts as damaged. The protection is a handler of that signal,
// installed with the first mapping; a handler installed later for the same
// signal hands its faults to RecoverMappedFileFault first.
class FileMapping
{
public:
	// Maps the file at path. Null when it can't be mapped: it can't be opened,
	// is no regular file or is empty, or the system refuses the mapping (the
	// caller then reads the file as it would otherwise).
	static std::unique_ptr<FileMapping> Open(const std::string& path);

	FileMapping(const FileMapping&) = delete;
	FileMapping& operator=(const FileMapping&) = delete;
	~FileMapping();

	const uint8_t* Data() const { return data; }
	size_t Size() const { return size; }
	const std::string& Path() const { return path; }
	// Whether a read found pages the file had lost and was given zeros.
	bool IsDamaged() const;

	// The mappings live now (for tests).
	static size_t LiveCount();

private:
	FileMapping(const uint8_t* data, size_t size, std::string path, MappedRangeSlot* slot);

	const uint8_t* data;
	size_t size;
	std::string path;
	// The mapping's entry in the table of live ranges that the fault handler reads.
	MappedRangeSlot* slot;
};

// Called from a handler of bus errors with the faulting address: when it lies
// in a live file mapping, maps a page of zeros over the faulting page, marks
// the mapping damaged and returns true (the faulting read may then go on);
// false for any other address. Safe to call in a signal handler.
bool RecoverMappedFileFault(void* address);
