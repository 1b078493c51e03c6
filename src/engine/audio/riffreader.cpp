/*
 * Walks a RIFF file in memory with one read position and a stack of open chunks. EnterChunk pushes
 * a chunk, the reads move through it, and LeaveChunk jumps to its end and pops it, so each enter
 * needs a matching leave. Reads are not limited to the open chunk; callers watch AtEnd for that.
 */
#include "audio/riffreader.h"

#include "core/errors.h"

#include <cstring>

namespace
{
	// A code as it goes into a message: bytes that are not printable show as '?'.
	std::string Printable(const std::string& code)
	{
		std::string text = code;
		for (char& c : text)
		{
			if ((unsigned char)c < 0x20 || (unsigned char)c > 0x7e)
				c = '?';
		}
		return text;
	}

	[[noreturn]] void ThrowExpected(const std::string& expected, const std::string& found)
	{
		ThrowError("Expected " + expected + ", got " + Printable(found));
	}
}

RiffReader::RiffReader(Array<uint8_t> bytes) : data(std::move(bytes))
{
}

uint8_t RiffReader::ReadByte()
{
	if (position >= data.Count)
		return 0;
	return data[position++];
}

std::string RiffReader::ReadFourCC()
{
	std::string code(4, '\0');
	for (char& c : code)
		c = (char)ReadByte();
	return code;
}

uint16_t RiffReader::ReadUInt16()
{
	// Separate statements fix the order of the two reads: bytes 34 12 (hex) give 0x1234.
	uint16_t low = ReadByte();
	uint16_t high = ReadByte();
	return (uint16_t)(low | (high << 8));
}

uint32_t RiffReader::ReadUInt32()
{
	uint32_t low = ReadUInt16();
	uint32_t high = ReadUInt16();
	return low | (high << 16);
}

std::string RiffReader::EnterChunk()
{
	std::string code = ReadFourCC();
	uint32_t size = ReadUInt32();
	// The position is now past the eight header bytes, so start and size cover the payload alone.
	chunks.Add({ position, size });
	return code;
}

void RiffReader::ExpectChunk(const std::string& code)
{
	std::string found = EnterChunk();
	if (found != code)
		ThrowExpected(code, found);
}

void RiffReader::ExpectForm(const std::string& form)
{
	std::string found = ReadFourCC();
	if (found != form)
		ThrowExpected(form, found);
}

void RiffReader::LeaveChunk()
{
	if (chunks.IsEmpty())
		return;
	const OpenChunk& chunk = chunks.Last();
	// Chunks are padded to even length: a payload of 5 bytes starting at 20 ends at 25, and the
	// next chunk starts at 26. The entry is popped afterwards because chunk refers into the stack.
	SetPosition(ChunkEnd(chunk) + (chunk.size & 1));
	chunks.Pop();
}

bool RiffReader::AtEnd() const
{
	if (position >= data.Count)
		return true;
	return !chunks.IsEmpty() && position >= ChunkEnd(chunks.Last());
}

void RiffReader::SkipJunk()
{
	while (!AtEnd())
	{
		uint64_t start = position;
		if (ReadFourCC() != "JUNK")
		{
			// Put back so that the caller reads this chunk's header itself.
			position = start;
			return;
		}
		uint32_t size = ReadUInt32();
		SetPosition(position + size + (size & 1));
	}
}

uint32_t RiffReader::ChunkSize() const
{
	return chunks.IsEmpty() ? 0 : chunks.Last().size;
}

uint64_t RiffReader::CopyPayload(Array<uint8_t>& out) const
{
	// Counted from the payload's start, not the read position, so fields already read are copied
	// too. With no open chunk the size is 0 and out is emptied.
	uint64_t start = chunks.IsEmpty() ? position : chunks.Last().start;
	uint64_t available = start < data.Count ? data.Count - start : 0;
	uint64_t size = ChunkSize();
	if (size > available)
		size = available;
	out.Resize(size);
	if (size)
		std::memcpy(out.Data, data.Data + start, size);
	return size;
}
