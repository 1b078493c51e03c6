#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The exception record of a dump's exception stream.
struct MinidumpExceptionRecord
{
	uint32_t ThreadId = 0;
	uint32_t Code = 0;
	uint32_t Flags = 0;
	uint64_t Address = 0;
	// At most 15, however many the record claims.
	std::vector<uint64_t> Parameters;
};

// The return-address stream: the fault's instruction pointer, then the return
// addresses outward. Count is at most 16, however many the stream claims.
struct MinidumpReturnAddresses
{
	uint32_t Count = 0;
	uint64_t Addresses[16] = {};
};

// One record of the module list.
struct MinidumpModuleRecord
{
	uint64_t Base = 0;
	uint32_t Size = 0;
	std::string Name; // UTF-8
};

// One thread of the thread list with the bytes of its stack and its context,
// when they lie inside the file.
struct MinidumpThreadRecord
{
	uint32_t ThreadId = 0;
	uint64_t StackStart = 0;
	const uint8_t* Stack = nullptr;
	size_t StackSize = 0;
	const uint8_t* Context = nullptr; // ContextSize bytes, or null
};

// A bounds-checked view of dump bytes: every offset, size, count and string
// length is checked against the file before it is followed, so a truncated or
// hostile dump gives missing streams, never a read outside the bytes.
class MinidumpFile
{
public:
	MinidumpFile() = default;
	MinidumpFile(const uint8_t* data, size_t size);

	// False unless the bytes start with a minidump header whose directory lies
	// inside them.
	bool IsValid() const { return valid; }

	// The first stream of the type, as a pointer and size inside the bytes.
	struct Stream
	{
		const uint8_t* Data = nullptr;
		uint32_t Size = 0;
	};
	std::optional<Stream> FindStream(uint32_t type) const;

	std::optional<MinidumpExceptionRecord> ReadException() const;
	// The exception stream's thread context (ContextSize bytes), or null.
	const uint8_t* ExceptionContext() const;
	// Empty addresses when the stream has another size than 136 bytes.
	std::optional<MinidumpReturnAddresses> ReadReturnAddresses() const;
	std::optional<std::vector<MinidumpModuleRecord>> ReadModuleList() const;
	std::optional<std::vector<MinidumpThreadRecord>> ReadThreadList() const;

	// A length-prefixed UTF-16 string at the offset, as UTF-8; nullopt when it
	// doesn't lie inside the bytes.
	std::optional<std::string> ReadString(uint32_t offset) const;

private:
	bool Inside(uint64_t offset, uint64_t size) const { return offset <= size_ && size <= size_ - offset; }

	const uint8_t* data = nullptr;
	size_t size_ = 0;
	bool valid = false;
	uint32_t streamCount = 0;
	uint32_t directoryOffset = 0;
};

// Little-endian reads from bytes the caller has checked.
inline uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
inline uint64_t ReadU64(const uint8_t* p) { return uint64_t(ReadU32(p)) | (uint64_t(ReadU32(p + 4)) << 32); }
