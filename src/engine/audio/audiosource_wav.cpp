// WAVE (and Wave64) sources, decoded by libsndfile over the source's bytes.

#include "audio/audiosource.h"
#include "audio/audiosource_memory.h"

#include "core/errors.h"

#include <sndfile.h>

namespace
{
	// Reads WAVE-family files from memory through libsndfile, which sees the bytes as a virtual
	// file built from the callbacks below and one shared AudioMemoryReader. The constructor opens
	// the file, turns away other containers and takes over a sampler loop if there is exactly one.
	// ReadSamples returns interleaved floats and marks the end at the first short read; a
	// successful seek lifts that mark.
	sf_count_t VioLength(void* user)
	{
		return sf_count_t(static_cast<AudioMemoryReader*>(user)->Size());
	}

	sf_count_t VioSeek(sf_count_t offset, int whence, void* user)
	{
		auto* reader = static_cast<AudioMemoryReader*>(user);
		if (!reader->Seek(offset, whence))
			return -1;
		return sf_count_t(reader->Position);
	}

	sf_count_t VioRead(void* buffer, sf_count_t count, void* user)
	{
		// Without this test a negative count would turn into a huge unsigned one in the cast
		// below.
		if (count <= 0)
			return 0;
		return sf_count_t(static_cast<AudioMemoryReader*>(user)->Read(buffer, uint64_t(count)));
	}

	// The file is opened for reading only, so this just fills the table's write slot and accepts
	// no bytes.
	sf_count_t VioWrite(const void*, sf_count_t, void*)
	{
		return 0;
	}

	sf_count_t VioTell(void* user)
	{
		return sf_count_t(static_cast<AudioMemoryReader*>(user)->Position);
	}

	bool IsWaveFamily(int format)
	{
		// The mask drops the sample encoding and byte order, so 16-bit and float files of one
		// container compare equal.
		int major = format & SF_FORMAT_TYPEMASK;
		return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_W64 || major == SF_FORMAT_RF64;
	}

	class WavAudioSource : public AudioSource
	{
	public:
		explicit WavAudioSource(Array<uint8_t> data) : bytes(std::move(data))
		{
			reader.Bytes = &bytes;
			SF_VIRTUAL_IO io = { VioLength, VioSeek, VioRead, VioWrite, VioTell };
			file = sf_open_virtual(&io, SFM_READ, &info, &reader);
			if (!file || !IsWaveFamily(info.format) || info.channels < 1 || info.samplerate < 1 || info.frames < 0)
			{
				// The destructor will not run after the throw, so an opened file of the wrong kind
				// is closed here.
				if (file)
					sf_close(file);
				ThrowError("Could not open wav file");
			}
			// 16-bit data reads as value / 32768, the scale every decoder here uses.
			sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);

			SF_INSTRUMENT instrument = {};
			if (sf_command(file, SFC_GET_INSTRUMENT, &instrument, sizeof(instrument)) == SF_TRUE && instrument.loop_count == 1)
			{
				// The sampler chunk stores the loop's last frame; the library
				// reports the frame after it.
				Looping = true;
				LoopStart = instrument.loops[0].start;
				// A reported end of 1000 gives 999; an end of 0 stays 0 instead of becoming -1.
				LoopEnd = instrument.loops[0].end > 0 ? int64_t(instrument.loops[0].end) - 1 : 0;
			}
		}

		~WavAudioSource() override
		{
			sf_close(file);
		}

		int GetFrequency() override { return info.samplerate; }
		int GetChannels() override { return info.channels; }
		int64_t GetSamples() override { return info.frames; }

		void SeekToSample(uint64_t position) override
		{
			// The position is a frame number. When it is out of range or the seek fails, the end
			// flag keeps its value.
			if (position <= uint64_t(INT64_MAX) && sf_seek(file, sf_count_t(position), SEEK_SET) >= 0)
				ended = false;
		}

		int64_t ReadSamples(float* output, int64_t count) override
		{
			if (ended || count <= 0)
				return 0;
			// For stereo, a count of 9 asks for 4 frames; if 3 arrive, 6 values are returned and
			// the stream has ended.
			sf_count_t frames = count / info.channels;
			sf_count_t got = frames > 0 ? sf_readf_float(file, output, frames) : 0;
			if (got < 0)
				got = 0;
			// Fewer frames than asked ends the stream (a count that is not a
			// whole number of frames does not).
			if (got < frames)
				ended = true;
			return int64_t(got) * info.channels;
		}

	private:
		// The open file reads these bytes through the reader, so both must outlive it; the
		// destructor closes the file before members are destroyed.
		Array<uint8_t> bytes;
		AudioMemoryReader reader;
		SF_INFO info = {};
		SNDFILE* file = nullptr;
		bool ended = false;
	};
}

std::unique_ptr<AudioSource> AudioSource::CreateWav(Array<uint8_t> data)
{
	return std::make_unique<WavAudioSource>(std::move(data));
}
