// FLAC sources (native and Ogg-contained), decoded by libFLAC over the
// source's bytes.

#include "audio/audiosource.h"
#include "audio/audiosource_memory.h"

#include "core/errors.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>

namespace
{
	// Turns libFLAC's push-style decoding into reads of any size. The constructor opens the stream
	// and runs it through the metadata, which fixes the rate and channel count before any read.
	// After that ReadSamples empties the pending buffer and calls DecodeFrame when it runs dry;
	// libFLAC then pulls bytes through the reader callbacks and delivers samples through
	// WriteCallback, which appends them to the same buffer. A short read marks the source as
	// ended, and only a successful seek revives it.
	class FlacAudioSource : public AudioSource
	{
	public:
		explicit FlacAudioSource(Array<uint8_t> data) : bytes(std::move(data))
		{
			// The reader points at this object's own member and the decoder is given this object's
			// address, so the object must stay where it was built.
			reader.Bytes = &bytes;
			decoder = FLAC__stream_decoder_new();
			if (!decoder)
				ThrowError("Could not open flac file");
			FLAC__stream_decoder_set_md5_checking(decoder, false);
			// The container is told by the first four bytes, since libFLAC has a separate init
			// call for Ogg.
			bool ogg = bytes.Count >= 4 && std::memcmp(bytes.Data, "OggS", 4) == 0;
			FLAC__StreamDecoderInitStatus status = ogg
				? FLAC__stream_decoder_init_ogg_stream(decoder, ReadCallback, SeekCallback, TellCallback, LengthCallback, EofCallback, WriteCallback, MetadataCallback, ErrorCallback, this)
				: FLAC__stream_decoder_init_stream(decoder, ReadCallback, SeekCallback, TellCallback, LengthCallback, EofCallback, WriteCallback, MetadataCallback, ErrorCallback, this);
			if (status != FLAC__STREAM_DECODER_INIT_STATUS_OK || !FLAC__stream_decoder_process_until_end_of_metadata(decoder) || !haveInfo)
			{
				// A constructor that throws doesn't run the destructor, so the decoder is released
				// here.
				FLAC__stream_decoder_delete(decoder);
				ThrowError("Could not open flac file");
			}
		}

		~FlacAudioSource() override
		{
			FLAC__stream_decoder_finish(decoder);
			FLAC__stream_decoder_delete(decoder);
		}

		int GetFrequency() override { return rate; }
		int GetChannels() override { return channels; }
		int64_t GetSamples() override { return totalFrames; }

		void SeekToSample(uint64_t position) override
		{
			// Cleared before the seek, not after a successful one: libFLAC delivers the samples
			// from the target onward to WriteCallback during the seek call itself.
			pending.Clear();
			pendingUsed = 0;
			if (FLAC__stream_decoder_seek_absolute(decoder, position))
			{
				ended = false;
				return;
			}
			// A failed seek leaves the decoder in need of a flush before it reads again.
			if (FLAC__stream_decoder_get_state(decoder) == FLAC__STREAM_DECODER_SEEK_ERROR)
				FLAC__stream_decoder_flush(decoder);
			// Drops anything the failed seek delivered. The ended flag keeps its value, so a
			// source that had ended still returns nothing.
			pending.Clear();
		}

		int64_t ReadSamples(float* output, int64_t count) override
		{
			if (ended || count <= 0)
				return 0;
			// Only whole frames are written: a count of 5 in stereo gives 2 frames, or 4 values.
			uint64_t frames = uint64_t(count) / uint64_t(channels);
			uint64_t written = 0;
			while (written < frames)
			{
				if (pendingUsed == PendingFrames())
				{
					pending.Clear();
					pendingUsed = 0;
					if (!DecodeFrame())
						break;
					continue;
				}
				// Both operands count frames, while the copy below scales by the channel count to
				// reach values.
				uint64_t n = std::min(frames - written, PendingFrames() - pendingUsed);
				std::memcpy(output + written * channels, pending.Data + pendingUsed * channels, n * channels * sizeof(float));
				pendingUsed += n;
				written += n;
			}
			if (written < frames)
				ended = true;
			return int64_t(written * channels);
		}

	private:
		uint64_t PendingFrames() const { return pending.Count / uint64_t(channels); }

		// Decodes the next frame into the pending samples; false at the end of
		// the stream or when the data can't be decoded any further.
		bool DecodeFrame()
		{
			// Calls that neither decode nor read: the decoder is stuck.
			int idle = 0;
			while (idle < 256)
			{
				FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(decoder);
				// The comparison relies on the order of libFLAC's state enum, where the error
				// states follow the Ogg error.
				if (state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED || state >= FLAC__STREAM_DECODER_OGG_ERROR)
					return false;
				uint64_t before = reader.Position;
				if (!FLAC__stream_decoder_process_single(decoder))
					return false;
				// Samples arrive as a side effect of the call above, through WriteCallback.
				if (pending.Count > 0)
					return true;
				// A call that consumed bytes without producing samples, such as one passing over
				// damage, resets the count; only 256 fruitless calls in a row give up.
				idle = reader.Position == before ? idle + 1 : 0;
			}
			return false;
		}

		static FLAC__StreamDecoderReadStatus ReadCallback(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytesWanted, void* user)
		{
			auto* self = static_cast<FlacAudioSource*>(user);
			if (*bytesWanted == 0)
				return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
			*bytesWanted = size_t(self->reader.Read(buffer, *bytesWanted));
			return *bytesWanted == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
		}

		static FLAC__StreamDecoderSeekStatus SeekCallback(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* user)
		{
			auto* self = static_cast<FlacAudioSource*>(user);
			// The range check comes first because a larger offset would turn negative in the cast.
			if (offset > uint64_t(INT64_MAX) || !self->reader.Seek(int64_t(offset), SEEK_SET))
				return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
			return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
		}

		static FLAC__StreamDecoderTellStatus TellCallback(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* user)
		{
			*offset = static_cast<FlacAudioSource*>(user)->reader.Position;
			return FLAC__STREAM_DECODER_TELL_STATUS_OK;
		}

		static FLAC__StreamDecoderLengthStatus LengthCallback(const FLAC__StreamDecoder*, FLAC__uint64* length, void* user)
		{
			*length = static_cast<FlacAudioSource*>(user)->reader.Size();
			return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
		}

		static FLAC__bool EofCallback(const FLAC__StreamDecoder*, void* user)
		{
			return static_cast<FlacAudioSource*>(user)->reader.Left() == 0;
		}

		static FLAC__StreamDecoderWriteStatus WriteCallback(const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const buffer[], void* user)
		{
			auto* self = static_cast<FlacAudioSource*>(user);
			const FLAC__FrameHeader& header = frame->header;
			// A frame that disagrees with the stream information is damage.
			if (!self->haveInfo || int(header.channels) != self->channels || header.bits_per_sample == 0 || header.bits_per_sample > 32)
				return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
			// Full scale becomes 1.0: at 16 bits the factor is 1/32768, so -32768 maps to -1.0.
			// The 64-bit shift also covers 32-bit samples.
			float scale = 1.0f / float(uint64_t(1) << (header.bits_per_sample - 1));
			uint64_t frames = header.blocksize;
			uint64_t base = self->pending.Count;
			self->pending.Resize(base + frames * uint64_t(self->channels));
			float* out = self->pending.Data + base;
			for (uint64_t i = 0; i < frames; i++)
			{
				// libFLAC hands over one array per channel; this interleaves them.
				for (int c = 0; c < self->channels; c++)
					*out++ = float(buffer[c][i]) * scale;
			}
			return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
		}

		static void MetadataCallback(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* user)
		{
			auto* self = static_cast<FlacAudioSource*>(user);
			if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO || self->haveInfo)
				return;
			const FLAC__StreamMetadata_StreamInfo& info = metadata->data.stream_info;
			// Rejected values leave haveInfo false, which makes the constructor throw. Accepted
			// ones guarantee at least one channel, which the divisions by the channel count depend
			// on.
			if (info.channels < 1 || info.sample_rate < 1 || info.bits_per_sample < 4 || info.bits_per_sample > 32)
				return;
			self->channels = int(info.channels);
			self->rate = int(info.sample_rate);
			// FLAC stores 0 here when the length is unknown.
			self->totalFrames = int64_t(info.total_samples);
			self->haveInfo = true;
		}

		static void ErrorCallback(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*)
		{
			// Damaged frames are skipped: the decoder looks for the next one.
		}

		Array<uint8_t> bytes;
		AudioMemoryReader reader;
		FLAC__StreamDecoder* decoder = nullptr;
		bool haveInfo = false;
		int channels = 0;
		int rate = 0;
		int64_t totalFrames = 0;
		// Decoded frames not yet handed out, interleaved.
		Array<float> pending;
		// Counted in frames, unlike pending.Count, which counts single values.
		uint64_t pendingUsed = 0;
		bool ended = false;
	};
}

std::unique_ptr<AudioSource> AudioSource::CreateFlac(Array<uint8_t> data)
{
	return std::make_unique<FlacAudioSource>(std::move(data));
}
