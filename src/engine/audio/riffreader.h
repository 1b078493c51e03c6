#pragma once

#include "core/array.h"

#include <cstdint>
#include <string>

// Reads a RIFF file held in memory: four-character codes, little-endian
// values and nested chunks. Reads never fail: a byte past the end of the data
// reads as 0 and the position stops at the end, so a truncated file shows as
// zeros and as chunks that end early. Structure checks raise
// "Expected <code>, got <code>".
class RiffReader
{
public:
	RiffReader() = default;
	explicit RiffReader(Array<uint8_t> data);

	std::string ReadFourCC();
	uint16_t ReadUInt16();
	uint32_t ReadUInt32();

	// Reads a chunk's code and size and opens it; returns the code.
	std::string EnterChunk();
	// Opens the next chunk, which must have the given code.
	void ExpectChunk(const std::string& code);
	// Reads a list's form type, which must be the given one.
	void ExpectForm(const std::string& form);
	// Moves past the open chunk (and its pad byte) and closes it.
	void LeaveChunk();
	// True when the open chunk has no more bytes, or the data has none.
	bool AtEnd() const;
	// Jumps over the "JUNK" chunks that come next in the open chunk.
	void SkipJunk();

	// The payload size of the open chunk.
	uint32_t ChunkSize() const;
	// Copies the open chunk's payload, as much of it as the data holds, and
	// returns the number of bytes copied.
	uint64_t CopyPayload(Array<uint8_t>& out) const;

	uint64_t GetPosition() const { return position; }
	void SetPosition(uint64_t value) { position = value < data.Count ? value : data.Count; }
	size_t OpenChunks() const { return chunks.Count; }

private:
	struct OpenChunk
	{
		uint64_t start;
		uint32_t size;
	};

	uint8_t ReadByte();
	uint64_t ChunkEnd(const OpenChunk& chunk) const { return chunk.start + chunk.size; }

	Array<uint8_t> data;
	uint64_t position = 0;
	Array<OpenChunk> chunks;
};
