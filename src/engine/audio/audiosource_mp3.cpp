// MPEG audio (layers 1 to 3) sources, decoded by libmpg123 over the source's
// bytes into 16-bit values.

#include "audio/audiosource.h"
#include "audio/audiosource_memory.h"

#include "core/errors.h"

#include <mpg123.h>

#include <algorithm>

namespace
{
	// Decodes MPEG audio held in memory, with libmpg123 pulling the bytes through read and seek
	// callbacks on an AudioMemoryReader. Opening fixes one output format and measures the length
	// before going back to the start. After that ReadSamples drains one decoded frame at a time,
	// converting it to float, and DecodeFrame supplies the next one when it runs dry. A seek drops
	// what is left of the current frame and clears the end flag.
	mpg123_ssize_t HandleRead(void* user, void* buffer, size_t count)
	{
		return mpg123_ssize_t(static_cast<AudioMemoryReader*>(user)->Read(buffer, count));
	}

	off_t HandleSeek(void* user, off_t offset, int whence)
	{
		auto* reader = static_cast<AudioMemoryReader*>(user);
		if (!reader->Seek(offset, whence))
			return -1;
		return off_t(reader->Position);
	}

	void InitLibrary()
	{
		// The function-local static runs the library's initialisation once, however many sources
		// are created and from whichever threads.
		static const bool initialized = [] { return mpg123_init() == MPG123_OK; }();
		(void)initialized;
	}

	class Mp3AudioSource : public AudioSource
	{
	public:
		explicit Mp3AudioSource(Array<uint8_t> data) : bytes(std::move(data))
		{
			// The reader points at this object's own bytes and the handle at its reader, so the
			// object has to stay at one address while the handle is open.
			reader.Bytes = &bytes;
			InitLibrary();
			handle = mpg123_new(nullptr, nullptr);
			if (!handle)
				ThrowError("mp3dec_ex_open_buf failed");
			if (!Open())
			{
				// A constructor that throws never reaches the destructor, so the handle has to be
				// freed here.
				mpg123_delete(handle);
				ThrowError("mp3dec_ex_open_buf failed");
			}
		}

		~Mp3AudioSource() override
		{
			mpg123_close(handle);
			mpg123_delete(handle);
		}

		int GetFrequency() override { return int(rate); }
		int GetChannels() override { return channels; }
		// Stays 0 when the scan in Open fails or finds no length.
		int64_t GetSamples() override { return totalFrames; }

		// The position counts values: p / channels frames.
		void SeekToSample(uint64_t position) override
		{
			// For stereo, position 88200 is frame 44100.
			uint64_t frame = position / uint64_t(channels);
			if (frame > uint64_t(INT64_MAX) || mpg123_seek(handle, off_t(frame), SEEK_SET) < 0)
				ThrowError("mp3dec_ex_seek failed");
			// The values of the frame decoded before the seek are not played,
			// and a stream that had ended plays again.
			frameValues = nullptr;
			frameLeft = 0;
			ended = false;
		}

		int64_t ReadSamples(float* output, int64_t count) override
		{
			int64_t written = 0;
			while (written < count)
			{
				if (frameLeft == 0)
				{
					if (ended || !DecodeFrame())
						break;
					continue;
				}
				uint64_t n = std::min(uint64_t(count - written), frameLeft);
				// Full scale maps to -1.0 for -32768, and 16384 gives 0.5.
				for (uint64_t i = 0; i < n; i++)
					output[written + int64_t(i)] = float(frameValues[i]) * (1.0f / 32768.0f);
				frameValues += n;
				frameLeft -= n;
				written += int64_t(n);
			}
			return written;
		}

	private:
		bool Open()
		{
			mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
			// Bounds, in bytes, how far the decoder searches for the next valid frame header in
			// damaged or foreign data.
			mpg123_param(handle, MPG123_RESYNC_LIMIT, 65536, 0.0);
			// Every rate, mono or stereo, as 16-bit values.
			mpg123_format_none(handle);
			const long* rates = nullptr;
			size_t rateCount = 0;
			mpg123_rates(&rates, &rateCount);
			for (size_t i = 0; i < rateCount; i++)
				mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
			if (mpg123_replace_reader_handle(handle, HandleRead, HandleSeek, nullptr) != MPG123_OK)
				return false;
			if (mpg123_open_handle(handle, &reader) != MPG123_OK)
				return false;
			int encoding = 0;
			if (mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK || rate < 1 || channels < 1 || encoding != MPG123_ENC_SIGNED_16)
				return false;
			// The stream keeps the first frame's format; later frames are converted to it.
			mpg123_format_none(handle);
			mpg123_format(handle, rate, channels, MPG123_ENC_SIGNED_16);
			// The scan parses the whole stream, so the length is measured rather than estimated. A
			// failed scan does not reject the file.
			if (mpg123_scan(handle) == MPG123_OK)
			{
				off_t length = mpg123_length(handle);
				totalFrames = length > 0 ? int64_t(length) : 0;
			}
			if (mpg123_seek(handle, 0, SEEK_SET) < 0)
				return false;
			return true;
		}

		// Decodes the next MPEG frame; false (and the end flag) when there is none.
		bool DecodeFrame()
		{
			// Format notices and frames without audio use up an attempt each, so a stream made of
			// nothing else ends after 64 instead of looping on.
			for (int attempt = 0; attempt < 64; attempt++)
			{
				off_t number = 0;
				unsigned char* audio = nullptr;
				size_t size = 0;
				int result = mpg123_decode_frame(handle, &number, &audio, &size);
				if (result == MPG123_NEW_FORMAT)
					continue;
				if (result != MPG123_OK)
					break;
				if (audio && size >= 2)
				{
					// This is the decoder's own buffer, overwritten by the next decode, which is
					// why ReadSamples uses up every value before asking for another frame. The
					// size is in bytes: 4608 bytes give 2304 values.
					frameValues = reinterpret_cast<const int16_t*>(audio);
					frameLeft = size / 2;
					return true;
				}
			}
			ended = true;
			return false;
		}

		Array<uint8_t> bytes;
		AudioMemoryReader reader;
		mpg123_handle* handle = nullptr;
		long rate = 0;
		int channels = 0;
		int64_t totalFrames = 0;
		const int16_t* frameValues = nullptr;
		uint64_t frameLeft = 0;
		bool ended = false;
	};
}

std::unique_ptr<AudioSource> AudioSource::CreateMp3(Array<uint8_t> data)
{
	return std::make_unique<Mp3AudioSource>(std::move(data));
}
