/*
 * Decodes ADPCM blocks through a codec session and gathers each block's samples in one buffer.
 * Decode hands the packet to the session, which calls CopySamples only when a new frame came out;
 * the samples and their count then stay for the getters until a later block replaces them.
 */
#include "QuorvelVideo/audiodecoder.h"

extern "C"
{
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}


AudioDecoder::AudioDecoder(int channels, int blockAlign) : channels(channels), codec(AV_CODEC_ID_ADPCM_MS, "adpcm_ms", [=](AVCodecContext* context)
	{
		av_channel_layout_default(&context->ch_layout, channels);
		context->block_align = blockAlign;
	})
{
}

int AudioDecoder::Decode(const void* data, int size)
{
	return codec.DecodeStatus(data, size, [this](const AVFrame* frame) { return CopySamples(frame); });
}

int AudioDecoder::CopySamples(const AVFrame* block)
{
	int count = block->nb_samples;
	if (count <= 0)
		return 0;
	// The loops below index the frame's data by the member channel count, so a frame with another
	// count must stop here.
	if (block->ch_layout.nb_channels != channels)
		return 2;

	bool planar = block->format == AV_SAMPLE_FMT_S16P;
	if (!planar && block->format != AV_SAMPLE_FMT_S16)
		return 2;

	samples.resize((size_t)count * channels);
	int16_t* out = samples.data();
	for (int c = 0; c < channels; c++)
	{
		for (int i = 0; i < count; i++)
		{
			// Sample 5 of channel 1 goes to 5 * 2 + 1 = 11 in stereo, but to 1 * 1000 + 5 = 1005
			// with six channels of 1000 samples.
			int16_t value = planar ? ((const int16_t*)block->extended_data[c])[i] : ((const int16_t*)block->data[0])[(size_t)i * channels + c];
			if (channels <= 2)
				out[(size_t)i * channels + c] = value;
			else
				out[(size_t)c * count + i] = value;
		}
	}
	sampleCount = count;
	return 1;
}

IAudioDecoder* CreateAudioDecoder(int channels, int blockAlign)
{
	try
	{
		if (channels < 1)
			return nullptr;
		return new AudioDecoder(channels, blockAlign);
	}
	catch (...)
	{
		return nullptr;
	}
}
