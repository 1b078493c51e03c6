/*
 * Decodes crash-dump bytes that the caller holds, copying nothing up front. The constructor checks
 * the header and the stream directory once. FindStream then turns a stream type into a byte range,
 * and the record readers start from it, testing that range's size before reading at fixed offsets.
 * Module names, stacks and contexts are reached through offsets counted from the start of the
 * file, so they get their own Inside check. Streams, stacks and contexts are handed out as
 * pointers into the caller's bytes, which must outlive them.
 */
#include "launcher/minidumpfile.h"

#include <algorithm>

#include "launcher/minidumpformat.h"

namespace
{
	// Expects a code point up to 0x10FFFF that is no surrogate, as ReadString passes it. 0x20AC
	// takes the three-byte branch: E2, 82, AC.
	void AppendUtf8(std::string& out, uint32_t c)
	{
		if (c < 0x80)
		{
			out += char(c);
		}
		else if (c < 0x800)
		{
			out += char(0xC0 | (c >> 6));
			out += char(0x80 | (c & 0x3F));
		}
		else if (c < 0x10000)
		{
			out += char(0xE0 | (c >> 12));
			out += char(0x80 | ((c >> 6) & 0x3F));
			out += char(0x80 | (c & 0x3F));
		}
		else
		{
			out += char(0xF0 | (c >> 18));
			out += char(0x80 | ((c >> 12) & 0x3F));
			out += char(0x80 | ((c >> 6) & 0x3F));
			out += char(0x80 | (c & 0x3F));
		}
	}
}

// An early return leaves valid false, which makes FindStream and ReadString answer nullopt. The
// size test must stay ahead of the signature read.
MinidumpFile::MinidumpFile(const uint8_t* bytes, size_t byteCount) : data(bytes), size_(byteCount)
{
	if (!data || !Inside(0, minidump::HeaderSize) || ReadU32(data) != minidump::Signature)
		return;
	streamCount = ReadU32(data + 8);
	directoryOffset = ReadU32(data + 12);
	// The product needs 64 bits: a count of 0x15555556 times 12 would wrap to 8 in 32 bits and
	// pass the check.
	if (!Inside(directoryOffset, uint64_t(streamCount) * minidump::DirectoryEntrySize))
		return;
	valid = true;
}

std::optional<MinidumpFile::Stream> MinidumpFile::FindStream(uint32_t type) const
{
	if (!valid)
		return std::nullopt;
	for (uint32_t i = 0; i < streamCount; i++)
	{
		const uint8_t* entry = data + directoryOffset + size_t(i) * minidump::DirectoryEntrySize;
		if (ReadU32(entry) != type)
			continue;
		uint32_t streamSize = ReadU32(entry + 4);
		uint32_t offset = ReadU32(entry + 8);
		// The first entry of the type decides: when its range is bad, a later duplicate isn't
		// tried.
		if (!Inside(offset, streamSize))
			return std::nullopt;
		return Stream{ data + offset, streamSize };
	}
	return std::nullopt;
}

std::optional<MinidumpExceptionRecord> MinidumpFile::ReadException() const
{
	auto stream = FindStream(minidump::ExceptionStream);
	// The context location at the end isn't needed here, so a stream cut off before it still gives
	// its record.
	if (!stream || stream->Size < minidump::ExceptionContextOffset)
		return std::nullopt;
	const uint8_t* p = stream->Data;
	MinidumpExceptionRecord record;
	record.ThreadId = ReadU32(p);
	record.Code = ReadU32(p + minidump::ExceptionCodeOffset);
	record.Flags = ReadU32(p + minidump::ExceptionFlagsOffset);
	record.Address = ReadU64(p + minidump::ExceptionAddressOffset);
	// Fifteen parameters end at 40 + 15 * 8 = 160, just the size tested above; a higher limit
	// would need a larger test.
	uint32_t count = std::min(ReadU32(p + minidump::ExceptionParameterCountOffset), minidump::MaxExceptionParameters);
	for (uint32_t i = 0; i < count; i++)
		record.Parameters.push_back(ReadU64(p + minidump::ExceptionParametersOffset + 8 * i));
	return record;
}

const uint8_t* MinidumpFile::ExceptionContext() const
{
	auto stream = FindStream(minidump::ExceptionStream);
	if (!stream || stream->Size < minidump::ExceptionStreamSize)
		return nullptr;
	uint32_t contextSize = ReadU32(stream->Data + minidump::ExceptionContextOffset);
	uint32_t contextOffset = ReadU32(stream->Data + minidump::ExceptionContextOffset + 4);
	// A larger context is accepted, but only its first ContextSize bytes are checked.
	if (contextSize < minidump::ContextSize || !Inside(contextOffset, minidump::ContextSize))
		return nullptr;
	return data + contextOffset;
}

std::optional<MinidumpReturnAddresses> MinidumpFile::ReadReturnAddresses() const
{
	auto stream = FindStream(minidump::ReturnAddressStream);
	if (!stream)
		return std::nullopt;
	MinidumpReturnAddresses result;
	if (stream->Size != minidump::ReturnAddressStreamSize)
		return result;
	result.Count = std::min(ReadU32(stream->Data), minidump::MaxReturnAddresses);
	for (uint32_t i = 0; i < result.Count; i++)
		result.Addresses[i] = ReadU64(stream->Data + 8 + 8 * i);
	return result;
}

std::optional<std::vector<MinidumpModuleRecord>> MinidumpFile::ReadModuleList() const
{
	auto stream = FindStream(minidump::ModuleListStream);
	if (!stream || stream->Size < 4)
		return std::nullopt;
	// The count is trusted only as far as the records fit in the stream.
	uint64_t count = std::min<uint64_t>(ReadU32(stream->Data), (stream->Size - 4) / minidump::ModuleRecordSize);
	std::vector<MinidumpModuleRecord> modules;
	modules.reserve(count);
	for (uint64_t i = 0; i < count; i++)
	{
		const uint8_t* p = stream->Data + 4 + i * minidump::ModuleRecordSize;
		MinidumpModuleRecord module;
		module.Base = ReadU64(p);
		module.Size = ReadU32(p + 8);
		// A module whose name can't be read stays in the list with an empty name.
		module.Name = ReadString(ReadU32(p + 20)).value_or(std::string());
		modules.push_back(std::move(module));
	}
	return modules;
}

std::optional<std::vector<MinidumpThreadRecord>> MinidumpFile::ReadThreadList() const
{
	auto stream = FindStream(minidump::ThreadListStream);
	if (!stream || stream->Size < 4)
		return std::nullopt;
	// A stream of 100 bytes claiming 5 threads gives (100 - 4) / 48 = 2.
	uint64_t count = std::min<uint64_t>(ReadU32(stream->Data), (stream->Size - 4) / minidump::ThreadRecordSize);
	std::vector<MinidumpThreadRecord> threads;
	threads.reserve(count);
	for (uint64_t i = 0; i < count; i++)
	{
		const uint8_t* p = stream->Data + 4 + i * minidump::ThreadRecordSize;
		MinidumpThreadRecord thread;
		thread.ThreadId = ReadU32(p);
		thread.StackStart = ReadU64(p + 24);
		uint32_t stackSize = ReadU32(p + 32);
		uint32_t stackOffset = ReadU32(p + 36);
		// A stack outside the file leaves null and size 0; the thread is still listed.
		if (Inside(stackOffset, stackSize))
		{
			thread.Stack = data + stackOffset;
			thread.StackSize = stackSize;
		}
		uint32_t contextSize = ReadU32(p + 40);
		uint32_t contextOffset = ReadU32(p + 44);
		if (contextSize >= minidump::ContextSize && Inside(contextOffset, minidump::ContextSize))
			thread.Context = data + contextOffset;
		threads.push_back(thread);
	}
	return threads;
}

std::optional<std::string> MinidumpFile::ReadString(uint32_t offset) const
{
	if (!valid || !Inside(offset, 4))
		return std::nullopt;
	uint32_t length = ReadU32(data + offset);
	if (!Inside(uint64_t(offset) + 4, length))
		return std::nullopt;
	const uint8_t* p = data + offset + 4;
	// The length counts bytes; an odd last byte is dropped.
	size_t units = length / 2;
	std::string text;
	text.reserve(units);
	for (size_t i = 0; i < units; i++)
	{
		uint32_t c = ReadU16(p + 2 * i);
		if (c >= 0xD800 && c < 0xDC00 && i + 1 < units)
		{
			uint32_t low = ReadU16(p + 2 * (i + 1));
			if (low >= 0xDC00 && low < 0xE000)
			{
				// D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
				c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
				i++;
			}
			else
			{
				// The index stays put, so the unit after an unpaired high surrogate is decoded by
				// itself.
				c = 0xFFFD;
			}
		}
		else if (c >= 0xD800 && c < 0xE000)
		{
			// Reached by a lone low surrogate, or a high one in the last unit.
			c = 0xFFFD;
		}
		AppendUtf8(text, c);
	}
	return text;
}
