#pragma once

#include "QuorvelVideo/codecsession.h"
#include "QuorvelVideo/quorvelvideo.h"

#include <vector>

// The Microsoft ADPCM decoder: one block per call to 16-bit samples,
// interleaved for one or two channels, channel after channel for more.
class AudioDecoder : public IAudioDecoder
{
public:
	AudioDecoder(int channels, int blockAlign);

	int Decode(const void* data, int size) override;
	const int16_t* GetSamples() override { return samples.data(); }
	int GetSampleCount() override { return sampleCount; }

private:
	int CopySamples(const AVFrame* block);

	int channels = 0;
	std::vector<int16_t> samples;
	int sampleCount = 0;
	CodecSession codec;
};
