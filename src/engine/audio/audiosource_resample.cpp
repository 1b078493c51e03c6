// Sample-rate conversion of another source, through libsoxr at its very high
// (24-bit) quality.

#include "audio/audiosource.h"

#include "core/errors.h"

#include <soxr.h>

#include <algorithm>
#include <vector>

namespace
{
	// Frames read from the wrapped source at a time.
	constexpr int64_t BlockFrames = 4096;

	// Wraps another source and presents it at a different rate with the same channels. ReadSamples
	// pulls blocks from the source into a buffer, feeds them to the resampler and, once the source
	// gives nothing more, drains the filter's tail. Both sides count in frames internally, while
	// the public counts are in values.
	class ResampleAudioSource : public AudioSource
	{
	public:
		ResampleAudioSource(int frequency, std::unique_ptr<AudioSource> wrapped) : source(std::move(wrapped)), rate(frequency)
		{
			if (!source)
				ThrowError("No source to resample");
			channels = source->GetChannels();
			sourceRate = source->GetFrequency();
			if (rate < 1 || sourceRate < 1 || channels < 1)
				ThrowError("Invalid rates for resampling");
			Looping = source->Looping;
			soxr_error_t error = nullptr;
			// Interleaved float on both sides lets the source's values and the caller's buffer go
			// through without rearranging.
			soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
			soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
			resampler = soxr_create(double(sourceRate), double(rate), unsigned(channels), &error, &io, &quality, nullptr);
			if (!resampler || error)
			{
				// The destructor does not run after a throw here, so a resampler that came with an
				// error is deleted by hand.
				if (resampler)
					soxr_delete(resampler);
				ThrowError(std::string("Could not create the resampler: ") + soxr_strerror(error));
			}
			input.resize(size_t(BlockFrames * channels));
		}

		~ResampleAudioSource() override
		{
			soxr_delete(resampler);
		}

		int GetFrequency() override { return rate; }
		int GetChannels() override { return channels; }

		int64_t GetSamples() override
		{
			int64_t length = source->GetSamples();
			// 0 and -1 are not lengths to scale, so they pass through.
			if (length <= 0)
				return length;
			// 44100 frames at 22050 Hz become 96000 at 48000 Hz; fractions are rounded down.
			return int64_t(uint64_t(rate) * uint64_t(length) / uint64_t(sourceRate));
		}

		void SeekToSample(uint64_t position) override
		{
			// position x source rate / rate, without overflow.
			uint64_t r = uint64_t(rate), s = uint64_t(sourceRate);
			// From 44100 to 48000 Hz, position 72000 gives 1 x 44100 + 24000 x 44100 / 48000 =
			// 66150.
			source->SeekToSample(position / r * s + position % r * s / r);
			// Filter history and buffered input belong to the old position and would be heard
			// after the jump. Clearing the two end flags lets a finished source play again.
			soxr_clear(resampler);
			inputUsed = inputFrames = 0;
			sourceEnded = flushed = false;
		}

		int64_t ReadSamples(float* output, int64_t count) override
		{
			int64_t wanted = count > 0 ? count / channels : 0;
			int64_t written = 0;
			while (written < wanted && !flushed)
			{
				// A refill overwrites the buffer from its start, so it waits until every frame in
				// it has been consumed.
				if (inputUsed == inputFrames && !sourceEnded)
				{
					int64_t n = source->ReadSamples(input.data(), BlockFrames * channels);
					inputUsed = 0;
					inputFrames = std::max<int64_t>(n, 0) / channels;
					if (inputFrames == 0)
						sourceEnded = true;
				}
				size_t used = 0;
				size_t made = 0;
				float* out = output + written * channels;
				size_t room = size_t(wanted - written);
				soxr_error_t error;
				if (inputUsed < inputFrames)
				{
					// The resampler may take only part of the input, or take it and make nothing
					// yet, so no output here is not the end; the loop simply goes round again.
					error = soxr_process(resampler, input.data() + inputUsed * channels, size_t(inputFrames - inputUsed), &used, out, room, &made);
				}
				else
				{
					// The source is done: drain what the filter still holds.
					error = soxr_process(resampler, nullptr, 0, nullptr, out, room, &made);
					// There is still room in the output at this point, so a drain call that makes
					// nothing means the filter is empty.
					if (!error && made == 0)
						flushed = true;
				}
				if (error)
					ThrowError(std::string("Resampling failed: ") + soxr_strerror(error));
				inputUsed += int64_t(used);
				written += int64_t(made);
			}
			return written * channels;
		}

	private:
		std::unique_ptr<AudioSource> source;
		int rate = 0;
		int sourceRate = 0;
		int channels = 0;
		soxr_t resampler = nullptr;
		// Interleaved values read from the source and not yet resampled.
		std::vector<float> input;
		// Both count frames, hence the multiplication by channels when indexing the buffer.
		int64_t inputUsed = 0;
		int64_t inputFrames = 0;
		bool sourceEnded = false;
		bool flushed = false;
	};
}

std::unique_ptr<AudioSource> AudioSource::CreateResampler(int frequency, std::unique_ptr<AudioSource> source)
{
	return std::make_unique<ResampleAudioSource>(frequency, std::move(source));
}
