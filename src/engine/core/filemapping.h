#pragma once

#include <atomic>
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
	// The same, shared: a file mapped through here before (the same file on
	// disk, of the same size and time of last change, none of its pages lost) is
	// given again instead of mapped anew, so that its pages are in place
	// already. The last mappings made are kept for this after their last user
	// lets them go: at most KeptMappings, of at most KeptBytes together.
	static std::shared_ptr<const FileMapping> OpenShared(const std::string& path);
	static constexpr size_t KeptMappings = 16;
	static constexpr size_t KeptBytes = size_t(256) << 20;

	FileMapping(const FileMapping&) = delete;
	FileMapping& operator=(const FileMapping&) = delete;
	~FileMapping();

	const uint8_t* Data() const { return data; }
	size_t Size() const { return size; }
	const std::string& Path() const { return path; }
	// Whether a read found pages the file had lost and was given zeros. Asked
	// before each object's data is read: in place, a load of the flag that
	// the fault handler sets.
	bool IsDamaged() const { return damaged->load(std::memory_order_relaxed); }

	// The mappings live now (for tests).
	static size_t LiveCount();

	// What tells one file from another for OpenShared.
	struct Identity
	{
		uint64_t Device = 0;
		uint64_t Inode = 0;
		int64_t Size = 0;
		int64_t ModifiedSeconds = 0;
		int64_t ModifiedNanoseconds = 0;
		bool operator==(const Identity&) const = default;
	};

private:
	FileMapping(const uint8_t* data, size_t size, std::string path, const Identity& identity, MappedRangeSlot* slot);
	// The file opened for mapping (-1 when it can't be mapped) and what tells it apart.
	static int OpenForMapping(const std::string& path, Identity& identity);
	// Maps the file open as fd, which it closes.
	static std::unique_ptr<FileMapping> Map(const std::string& path, const Identity& identity, int fd);

	const uint8_t* data;
	size_t size;
	std::string path;
	Identity identity;
	// The mapping's entry in the table of live ranges that the fault handler
	// reads, and the entry's flag that the handler sets when it gives zeros.
	MappedRangeSlot* slot;
	const std::atomic<bool>* damaged;
};

// Called from a handler of bus errors with the faulting address: when it lies
// in a live file mapping, maps a page of zeros over the faulting page, marks
// the mapping damaged and returns true (the faulting read may then go on);
// false for any other address. Safe to call in a signal handler.
bool RecoverMappedFileFault(void* address);
