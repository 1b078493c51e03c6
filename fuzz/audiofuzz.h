#pragma once

// What the audio fuzz targets share: the input as a source's own bytes, and a
// reader that drives a source as the music thread does (reads of several
// sizes, seeks back and into the middle) and through a resampler when its
// rate is not the device's. Every read must give between none and the asked
// count of values; the reading stops after a bound, since a module or a
// looping source never ends.

#include "audio/audiosource.h"
#include "fuzzsupport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace fuzz
{
	inline Array<uint8_t> Bytes(const uint8_t* data, size_t size)
	{
		Array<uint8_t> bytes;
		bytes.Resize(size);
		if (size)
			std::memcpy(bytes.Data, data, size);
		return bytes;
	}

	// Reads up to limit values in pieces of the sizes given; false when the
	// source ended before.
	inline bool ReadValues(AudioSource& source, int64_t limit)
	{
		static const int64_t pieces[] = { 4096, 1, 2, 333, 1024, 7, 8192 };
		std::vector<float> buffer(8192 + 16);
		int64_t total = 0;
		for (int i = 0; total < limit; i++)
		{
			int64_t count = pieces[i % 7];
			int64_t got = source.ReadSamples(buffer.data(), count);
			if (got < 0 || got > count)
				std::abort();
			total += got;
			// Only a piece that can't hold a whole frame may come back short
			// without the end.
			if (got == 0 && count >= 2 * int64_t(source.GetChannels()))
				return false;
		}
		return true;
	}

	inline void DriveSource(AudioSource& source, int64_t limit)
	{
		if (source.GetChannels() < 1 || source.GetFrequency() < 1)
			std::abort();
		ReadValues(source, limit);
		source.SeekToSample(0);
		ReadValues(source, limit / 4);
		int64_t samples = source.GetSamples();
		if (samples > 0)
		{
			source.SeekToSample(uint64_t(samples / 2) * uint64_t(source.GetChannels()));
			ReadValues(source, limit / 4);
			source.SeekToSample(uint64_t(samples) * uint64_t(source.GetChannels()) + 100);
			ReadValues(source, 64);
		}
	}

	// Opens the bytes with open, reads the source, then a new source through
	// a resampler to 44100 Hz when its own rate differs. Errors at opening are
	// the expected answer to damaged data; a seek may raise too (MPEG).
	inline void RunSource(const std::function<std::unique_ptr<AudioSource>()>& open, int64_t limit)
	{
		std::unique_ptr<AudioSource> source;
		try
		{
			source = open();
		}
		catch (const std::exception& e)
		{
			Report(e);
			return;
		}
		if (!source)
			std::abort();
		if (std::getenv("QE_FUZZ_VERBOSE"))
			std::fprintf(stderr, "opened: %d Hz, %d channels, %lld frames\n", source->GetFrequency(), source->GetChannels(), (long long)source->GetSamples());
		int rate = source->GetFrequency();
		try
		{
			DriveSource(*source, limit);
		}
		catch (const std::exception&)
		{
		}
		source.reset();
		if (rate == 44100)
			return;
		try
		{
			std::unique_ptr<AudioSource> resampled = AudioSource::CreateResampler(44100, open());
			DriveSource(*resampled, limit / 2);
		}
		catch (const std::exception&)
		{
		}
	}
}
