// libFuzzer entry point over the Ogg Vorbis audio source. The input is an Ogg
// file whose page checksums are set right before it is opened (each page found
// by its "OggS" pattern and whole header), so that a change inside a page
// reaches the Vorbis decoder instead of ending at the page's checksum. An odd
// length opens a looping source. Any input must raise the source's error or
// give a source that reads whole frames, no value louder than the source lets
// through, to an end (or, looping, to its restart), with no read or write
// outside the buffers. Built and run by tools/fuzz.

#include "audio/audiosource.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
	// Values read at a time: not a whole number of frames for most channel counts.
	constexpr int64_t ReadCount = 4099;
	// Enough values for a few seconds of sound; a small input can describe
	// far more (every byte a block of 4096 frames of 255 channels).
	constexpr int64_t MaxValues = 4 * 1024 * 1024;

	uint32_t PageChecksum(const uint8_t* page, size_t size)
	{
		uint32_t crc = 0;
		for (size_t i = 0; i < size; i++)
		{
			crc ^= uint32_t(page[i]) << 24;
			for (int bit = 0; bit < 8; bit++)
				crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
		}
		return crc;
	}

	void SetPageChecksums(std::vector<uint8_t>& bytes)
	{
		size_t at = 0;
		while (at + 27 <= bytes.size())
		{
			if (std::memcmp(bytes.data() + at, "OggS", 4) != 0)
			{
				at++;
				continue;
			}
			size_t segments = bytes[at + 26];
			size_t end = at + 27 + segments;
			if (end > bytes.size())
				break;
			for (size_t i = 0; i < segments; i++)
				end += bytes[at + 27 + i];
			if (end > bytes.size())
			{
				at++;
				continue;
			}
			std::memset(bytes.data() + at + 22, 0, 4);
			uint32_t crc = PageChecksum(bytes.data() + at, end - at);
			for (int i = 0; i < 4; i++)
				bytes[at + 22 + size_t(i)] = uint8_t(crc >> (8 * i));
			at = end;
		}
	}

	// Reads until a short read; false when a read breaks the source's rules.
	bool ReadToEnd(AudioSource* source, int channels, int64_t& total)
	{
		// Exactly the values asked for, so a write past them shows.
		std::vector<float> buffer(ReadCount);
		int64_t whole = ReadCount / channels * channels;
		while (total < MaxValues)
		{
			int64_t n = source->ReadSamples(buffer.data(), ReadCount);
			if (n < 0 || n > whole || n % channels != 0)
				return false;
			for (int64_t i = 0; i < n; i++)
			{
				if (!(std::fabs(buffer[size_t(i)]) <= 1.5f))
					return false;
			}
			total += n;
			if (n < whole)
				break;
		}
		return true;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::vector<uint8_t> bytes(data, data + size);
	SetPageChecksums(bytes);
	Array<uint8_t> input;
	input.Resize(bytes.size());
	if (!bytes.empty())
		std::memcpy(input.Data, bytes.data(), bytes.size());
	bool loop = size % 2 == 1;

	std::unique_ptr<AudioSource> source;
	try
	{
		source = AudioSource::CreateOgg(std::move(input), loop);
	}
	catch (const std::runtime_error& e)
	{
		// The error's first line is its message.
		std::string text = e.what();
		if (text.substr(0, text.find('\n')) != "Unable to read ogg file")
			std::abort();
		return 0;
	}
	int channels = source->GetChannels();
	if (channels < 1 || channels > 255 || source->GetFrequency() < 1 || source->GetSamples() != 0)
		std::abort();
	int64_t total = 0;
	if (!ReadToEnd(source.get(), channels, total))
		std::abort();
	// A looping source has started again; a plain one starts again on a seek to 0.
	if (!loop)
		source->SeekToSample(0);
	int64_t again = 0;
	if (!ReadToEnd(source.get(), channels, again))
		std::abort();
	// Both passes decode the same bytes the same way, as far as both went.
	if (total < MaxValues && again < MaxValues && again != total)
		std::abort();
	return 0;
}
