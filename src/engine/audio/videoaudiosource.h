#pragma once

#include "audio/audiosource.h"

#include <cstdint>

// The sound track of a movie, decoded in full, handed out as float values.
// Positions and lengths count frames (one value per channel).
class VideoAudioSource : public AudioSource
{
public:
	VideoAudioSource(Array<int16_t> samples, int frequency, int channels);

	int GetFrequency() override { return frequency; }
	int GetChannels() override { return channels; }
	int64_t GetSamples() override;
	void SeekToSample(uint64_t position) override;
	int64_t ReadSamples(float* output, int64_t count) override;

private:
	Array<int16_t> samples;
	int frequency = 0;
	int channels = 0;
	uint64_t position = 0;
};
