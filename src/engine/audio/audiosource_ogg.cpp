// Ogg Vorbis sources, decoded block by block by libvorbisfile over the
// source's bytes, read as a stream (no seeking: a restart opens the bytes
// again from their start).

#include "audio/audiosource.h"
#include "audio/audiosource_memory.h"

#include "core/errors.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
	const char* const ReadError = "Unable to read ogg file";

	// A channel with a value past this magnitude (or not a number) in a
	// decoded block plays silence for that block: damaged data decodes to
	// noise of any loudness.
	constexpr float BrokenMagnitude = 1.5f;
	// Values per channel asked of the decoder at a time: more than one block
	// ever gives (half of the largest block, 8192, plus half of the next).
	constexpr int BlockRequest = 8192;

	// Limits on the codebooks of a stream's setup header. The decoder builds
	// each book's tables at the first read, sorting on its stack 12 bytes per
	// used entry and on its heap about 14 bytes per entry plus 4 per value of
	// a book with values, for books of up to 2^24 entries that take a few
	// bits each to describe: a crafted header of a few hundred bytes would
	// overflow the stack or ask for gigabytes. The encoders' largest books
	// have 6561 entries and a few thousand values.
	constexpr uint64_t MaxBookEntries = uint64_t(1) << 16;
	constexpr uint64_t MaxSetupEntries = uint64_t(1) << 20;
	constexpr uint64_t MaxSetupValues = uint64_t(1) << 22;
	// Header sets still waiting for their packets at one time; a real file has
	// one per multiplexed Vorbis stream.
	constexpr size_t MaxPendingHeaderSets = 16;
	constexpr size_t ScanChunk = 64 * 1024;

	// Bits of a packet in the Vorbis order: least significant bit first.
	class PacketBits
	{
	public:
		PacketBits(const uint8_t* data, uint64_t size) : data(data), bitCount(size * 8) {}

		// Reads count (0 to 32) bits; false, and nothing more to read, past the end.
		bool Read(int count, uint32_t& value)
		{
			if (bitCount - position < uint64_t(count))
			{
				position = bitCount;
				return false;
			}
			value = 0;
			for (int i = 0; i < count; i++, position++)
				value |= uint32_t((data[position >> 3] >> (position & 7)) & 1) << i;
			return true;
		}

		bool Skip(uint64_t count)
		{
			if (bitCount - position < count)
			{
				position = bitCount;
				return false;
			}
			position += count;
			return true;
		}

	private:
		const uint8_t* data;
		uint64_t bitCount;
		uint64_t position = 0;
	};

	// Bits needed for the value: 0 for 0, 1 for 1, 2 for 2 and 3, ...
	int BitWidth(uint32_t value)
	{
		int bits = 0;
		for (; value; value >>= 1)
			bits++;
		return bits;
	}

	// The values of a lattice book: the largest v with v^dimensions <= entries.
	uint64_t LatticeValues(uint64_t entries, uint64_t dimensions)
	{
		if (entries < 1 || dimensions < 1)
			return 0;
		auto fits = [&](uint64_t v) {
			uint64_t product = 1;
			for (uint64_t d = 0; d < dimensions; d++)
			{
				if (product > entries / v)
					return false;
				product *= v;
			}
			return true;
		};
		uint64_t v = uint64_t(std::max(1.0, std::floor(std::pow(double(entries), 1.0 / double(dimensions)))));
		while (v > 1 && !fits(v))
			v--;
		while (fits(v + 1))
			v++;
		return v;
	}

	// False when the codebooks of a setup header (the packet after its
	// "\x05vorbis") pass the limits above. A header that ends early or breaks
	// the format passes: the decoder refuses it itself, reading the same
	// fields the same way.
	bool SetupExceedsLimits(const uint8_t* packet, uint64_t size)
	{
		PacketBits bits(packet + 7, size - 7);
		uint32_t lastBook = 0;
		if (!bits.Read(8, lastBook))
			return false;
		uint64_t totalEntries = 0;
		uint64_t totalValues = 0;
		for (uint32_t book = 0; book <= lastBook; book++)
		{
			uint32_t sync = 0, dimensions = 0, entries = 0, ordered = 0;
			if (!bits.Read(24, sync) || sync != 0x564342 || !bits.Read(16, dimensions) || !bits.Read(24, entries))
				return false;
			if (BitWidth(dimensions) + BitWidth(entries) > 24)
				return false;
			totalEntries += entries;
			if (entries > MaxBookEntries || totalEntries > MaxSetupEntries)
				return true;
			if (!bits.Read(1, ordered))
				return false;
			uint64_t used = 0;
			if (!ordered)
			{
				uint32_t sparse = 0;
				if (!bits.Read(1, sparse))
					return false;
				for (uint32_t i = 0; i < entries; i++)
				{
					uint32_t present = 1, length = 0;
					if (sparse && !bits.Read(1, present))
						return false;
					if (present)
					{
						if (!bits.Read(5, length))
							return false;
						used++;
					}
				}
			}
			else
			{
				// Runs of entries with lengths counting up from the first.
				uint32_t length = 0;
				if (!bits.Read(5, length))
					return false;
				length++;
				for (uint32_t i = 0; i < entries;)
				{
					uint32_t run = 0;
					if (!bits.Read(BitWidth(entries - i), run))
						return false;
					if (length > 32 || run > entries - i || (run > 0 && ((run - 1) >> (length - 1)) > 1))
						return false;
					i += run;
					used += run;
					length++;
				}
			}
			uint32_t lookup = 0;
			if (!bits.Read(4, lookup))
				return false;
			if (lookup == 1 || lookup == 2)
			{
				uint32_t minimum = 0, delta = 0, valueBits = 0, sequence = 0;
				if (!bits.Read(32, minimum) || !bits.Read(32, delta) || !bits.Read(4, valueBits) || !bits.Read(1, sequence))
					return false;
				uint64_t stored = lookup == 1 ? LatticeValues(entries, dimensions) : uint64_t(entries) * dimensions;
				if (!bits.Skip(stored * (valueBits + 1)))
					return false;
				totalValues += used * dimensions;
				if (totalValues > MaxSetupValues)
					return true;
			}
			else if (lookup != 0)
			{
				return false;
			}
		}
		return false;
	}

	// The header packets the decoder would read from one first page of a
	// logical stream: the pages of that stream from there on, reassembled
	// afresh, until three packets.
	struct HeaderSet
	{
		ogg_stream_state Stream;
		int Packets = 0;
		bool Done = false;

		explicit HeaderSet(int serial) { ogg_stream_init(&Stream, serial); }
		~HeaderSet() { ogg_stream_clear(&Stream); }
		HeaderSet(const HeaderSet&) = delete;
		HeaderSet& operator=(const HeaderSet&) = delete;

		// Takes the packets the pages so far complete; false when a setup
		// header among them exceeds the limits.
		bool TakePackets()
		{
			ogg_packet packet;
			while (!Done && Packets < 3)
			{
				int result = ogg_stream_packetout(&Stream, &packet);
				if (result == 0)
					return true;
				if (result < 0)
				{
					// A gap in the headers: the decoder gives up on this set.
					Done = true;
					return true;
				}
				bool setup = Packets > 0 && packet.bytes >= 7 && std::memcmp(packet.packet, "\x05vorbis", 7) == 0;
				Packets++;
				if (setup && SetupExceedsLimits(packet.packet, uint64_t(packet.bytes)))
					return false;
			}
			Done = true;
			return true;
		}
	};

	// True when every setup header that the decoder could come to read stays
	// within the limits. Every first page of a Vorbis stream starts the set of
	// headers that the decoder reads when that stream begins a link.
	bool SetupHeadersWithinLimits(const Array<uint8_t>& bytes)
	{
		ogg_sync_state sync;
		ogg_sync_init(&sync);
		std::vector<std::unique_ptr<HeaderSet>> pending;
		bool within = true;
		uint64_t fed = 0;
		while (within)
		{
			ogg_page page;
			int result = ogg_sync_pageout(&sync, &page);
			if (result < 0)
				continue;
			if (result == 0)
			{
				if (fed == bytes.Count)
					break;
				size_t n = size_t(std::min<uint64_t>(ScanChunk, bytes.Count - fed));
				char* buffer = ogg_sync_buffer(&sync, long(n));
				if (!buffer)
				{
					within = false;
					break;
				}
				std::memcpy(buffer, bytes.Data + fed, n);
				ogg_sync_wrote(&sync, long(n));
				fed += n;
				continue;
			}
			int serial = ogg_page_serialno(&page);
			for (std::unique_ptr<HeaderSet>& set : pending)
			{
				if (set->Stream.serialno == serial && ogg_stream_pagein(&set->Stream, &page) == 0)
					within = within && set->TakePackets();
			}
			if (ogg_page_bos(&page))
			{
				// The decoder follows a first page only when its first packet
				// is a Vorbis identification header.
				auto set = std::make_unique<HeaderSet>(serial);
				ogg_packet packet;
				if (ogg_stream_pagein(&set->Stream, &page) == 0 && ogg_stream_packetout(&set->Stream, &packet) > 0 && packet.b_o_s && packet.bytes >= 7 &&
					std::memcmp(packet.packet, "\x01vorbis", 7) == 0)
				{
					set->Packets = 1;
					within = within && set->TakePackets();
					pending.push_back(std::move(set));
				}
			}
			pending.erase(std::remove_if(pending.begin(), pending.end(), [](const std::unique_ptr<HeaderSet>& set) { return set->Done; }), pending.end());
			if (pending.size() > MaxPendingHeaderSets)
				within = false;
		}
		ogg_sync_clear(&sync);
		return within;
	}

	class OggAudioSource : public AudioSource
	{
	public:
		OggAudioSource(Array<uint8_t> data, bool loop) : bytes(std::move(data))
		{
			Looping = loop;
			reader.Bytes = &bytes;
			if (bytes.Count == 0 || !SetupHeadersWithinLimits(bytes))
				ThrowError(ReadError);
			Open();
		}

		~OggAudioSource() override { Close(); }

		OggAudioSource(const OggAudioSource&) = delete;
		OggAudioSource& operator=(const OggAudioSource&) = delete;

		int GetFrequency() override { return rate; }
		int GetChannels() override { return channels; }
		// The stream is read without seeking, so its length is not known.
		int64_t GetSamples() override { return 0; }

		// Only 0 does anything: it starts again from the beginning.
		void SeekToSample(uint64_t position) override
		{
			if (position == 0)
				Restart();
		}

		int64_t ReadSamples(float* output, int64_t count) override
		{
			int64_t wanted = count > 0 ? count / channels : 0;
			int64_t copied = 0;
			while (copied < wanted)
			{
				if (blockUsed == blockLength && (ended || !DecodeBlock()))
					break;
				int64_t n = std::min<int64_t>(wanted - copied, blockLength - blockUsed);
				for (int c = 0; c < channels; c++)
				{
					float* out = output + copied * channels + c;
					if (broken[size_t(c)])
					{
						for (int64_t i = 0; i < n; i++)
							out[i * channels] = 0.0f;
					}
					else
					{
						const float* in = block[c] + blockUsed;
						for (int64_t i = 0; i < n; i++)
							out[i * channels] = in[i];
					}
				}
				blockUsed += int(n);
				copied += n;
			}
			// A looping source starts again after the short read at its end.
			if (ended && blockUsed == blockLength && Looping)
				Restart();
			return copied * channels;
		}

	private:
		// The decoder reads the bytes through this; it has no seek, so it
		// reads the stream once from the start and never scans it.
		static size_t ReadCallback(void* buffer, size_t size, size_t count, void* source)
		{
			auto* reader = static_cast<AudioMemoryReader*>(source);
			if (size == 0 || count == 0)
				return 0;
			uint64_t items = std::min<uint64_t>(count, reader->Left() / size);
			return size_t(reader->Read(buffer, items * size) / size);
		}

		void Open()
		{
			reader.Position = 0;
			ov_callbacks callbacks = { ReadCallback, nullptr, nullptr, nullptr };
			if (ov_open_callbacks(&reader, &file, nullptr, 0, callbacks) != 0)
				ThrowError(ReadError);
			opened = true;
			vorbis_info* info = ov_info(&file, -1);
			if (!info || info->channels < 1 || info->rate < 1 || info->rate > INT_MAX)
			{
				Close();
				ThrowError(ReadError);
			}
			channels = info->channels;
			rate = int(info->rate);
			broken.assign(size_t(channels), false);
		}

		void Close()
		{
			if (opened)
				ov_clear(&file);
			opened = false;
		}

		void Restart()
		{
			Close();
			ended = false;
			block = nullptr;
			blockLength = 0;
			blockUsed = 0;
			Open();
		}

		// Decodes the next block with values; false when the stream ends
		// first. A damaged stretch (a hole in the pages) is skipped; an error,
		// or a later link with other channels or another rate, ends the stream.
		bool DecodeBlock()
		{
			blockLength = 0;
			blockUsed = 0;
			while (!ended)
			{
				float** values = nullptr;
				int link = 0;
				long got = ov_read_float(&file, &values, BlockRequest, &link);
				if (got == OV_HOLE)
					continue;
				vorbis_info* info = got > 0 ? ov_info(&file, -1) : nullptr;
				if (got <= 0 || got > BlockRequest || !values || !info || info->channels != channels || info->rate != rate)
				{
					ended = true;
					break;
				}
				for (int c = 0; c < channels; c++)
				{
					bool loud = false;
					for (long i = 0; i < got; i++)
						loud |= !(std::fabs(values[c][i]) <= BrokenMagnitude);
					broken[size_t(c)] = loud;
				}
				block = values;
				blockLength = int(got);
				return true;
			}
			return false;
		}

		Array<uint8_t> bytes;
		AudioMemoryReader reader;
		OggVorbis_File file = {};
		bool opened = false;
		int channels = 0;
		int rate = 0;
		bool ended = false;
		// The decoder's values of the current block, one array per channel,
		// valid until the next read.
		float** block = nullptr;
		int blockLength = 0;
		int blockUsed = 0;
		std::vector<bool> broken;
	};
}

std::unique_ptr<AudioSource> AudioSource::CreateOgg(Array<uint8_t> data, bool loop)
{
	return std::make_unique<OggAudioSource>(std::move(data), loop);
}
