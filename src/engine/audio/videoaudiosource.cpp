/*
 * Serves 16-bit samples already in memory as floats, from a read position that seeking and reading
 * share.
 */
#include "audio/videoaudiosource.h"

VideoAudioSource::VideoAudioSource(Array<int16_t> samples, int frequency, int channels) : samples(std::move(samples)), frequency(frequency), channels(channels)
{
}

int64_t VideoAudioSource::GetSamples()
{
	return channels > 0 ? (int64_t)(samples.Count / channels) : 0;
}

void VideoAudioSource::SeekToSample(uint64_t frame)
{
	uint64_t frames = (uint64_t)GetSamples();
	// The position counts single values, so frame 4 of a stereo track is position 8; a frame past
	// the end stops at the end.
	position = (frame < frames ? frame : frames) * (uint64_t)(channels > 0 ? channels : 0);
}

int64_t VideoAudioSource::ReadSamples(float* output, int64_t count)
{
	if (count <= 0 || position >= samples.Count)
		return 0;
	uint64_t n = samples.Count - position;
	if ((uint64_t)count < n)
		n = (uint64_t)count;
	const int16_t* in = samples.Data + position;
	for (uint64_t i = 0; i < n; i++)
		output[i] = in[i] * (1.0f / 32768.0f);
	position += n;
	return (int64_t)n;
}
