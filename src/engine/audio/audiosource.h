#pragma once

#include "core/array.h"

#include <cstdint>
#include <memory>
#include <string>

// A decoded audio stream that hands out interleaved float sample values
// (full scale at 1.0) on request. Every source owns its encoded bytes and its
// decoder state and is used by one thread at a time. Construction failures
// raise through ThrowError; after construction only the MPEG seek and the Ogg
// restart raise (a resampler passes on what its wrapped source raises).
class AudioSource
{
public:
	virtual ~AudioSource() = default;

	// Sample rate in Hz.
	virtual int GetFrequency() = 0;
	// Channel count.
	virtual int GetChannels() = 0;
	// Length in frames (values per channel); 0 or -1 when the source does not know it.
	virtual int64_t GetSamples() = 0;
	// Moves the read position (in frames for WAVE, FLAC and the resampler).
	virtual void SeekToSample(uint64_t position) = 0;
	// Writes up to count interleaved values and returns how many it wrote;
	// fewer than asked means the stream has ended or paused at its end.
	virtual int64_t ReadSamples(float* output, int64_t count) = 0;

	// A loop the data itself marks (a WAVE file with exactly one sampler
	// loop), in frames; all zero unless a source sets them.
	bool Looping = false;
	int64_t LoopStart = 0;
	int64_t LoopEnd = 0;

	// WAVE and Wave64 ("Could not open wav file").
	static std::unique_ptr<AudioSource> CreateWav(Array<uint8_t> data);
	// MPEG audio layers 2 and 3 ("mp3dec_ex_open_buf failed").
	static std::unique_ptr<AudioSource> CreateMp3(Array<uint8_t> data);
	// Ogg Vorbis; a looping source restarts after the short read at its end
	// ("Unable to read ogg file").
	static std::unique_ptr<AudioSource> CreateOgg(Array<uint8_t> data, bool loop);
	// FLAC ("Could not open flac file"); CreateFromFile makes these.
	static std::unique_ptr<AudioSource> CreateFlac(Array<uint8_t> data);
	// Tracker modules, rendered endlessly as 44100 Hz stereo; the sub-song is
	// clamped to the module's last one ("Module file unsupported by OpenMPT").
	static std::unique_ptr<AudioSource> CreateOpenMPT(Array<uint8_t> data, bool loop, int subsong);
	// Converts the wrapped source (taken over) to the given output rate.
	static std::unique_ptr<AudioSource> CreateResampler(int frequency, std::unique_ptr<AudioSource> source);
	// Opens a music or speech file by its extension (.mp3, .mp2, .ogg, .flac,
	// .wav, any case); any failure, or another extension, gives null.
	static std::unique_ptr<AudioSource> CreateFromFile(const std::string& filename, bool loop);
};
