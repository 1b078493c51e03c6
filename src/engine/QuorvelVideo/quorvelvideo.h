#pragma once

#include <cstdint>

// The cut-scene decoder library: Indeo 5 pictures to 32-bit pixels and
// Microsoft ADPCM blocks to 16-bit samples. The library exports only the two
// factories below; nothing is thrown out of it: the factories give null and
// Decode gives 2 on any failure.

#if defined(QUORVELVIDEO_BUILDING)
#define QUORVELVIDEO_API __attribute__((visibility("default")))
#else
#define QUORVELVIDEO_API
#endif

// Decodes the pictures of one video stream; packets must come in stream order.
class IVideoDecoder
{
public:
	// 0 no picture yet, 1 a picture is ready, 2 error.
	virtual int Decode(const void* data, int size) = 0;
	// The size of the last picture.
	virtual int GetWidth() = 0;
	virtual int GetHeight() = 0;
	// Width x height pixels 0xFFRRGGBB, rows from the top, back to back; valid
	// until the next Decode or the decoder's destruction.
	virtual const uint32_t* GetPixels() = 0;
	virtual ~IVideoDecoder() = default;
};

// Decodes the blocks of one audio stream, one block per call.
class IAudioDecoder
{
public:
	// 0 no samples, 1 samples are ready, 2 error.
	virtual int Decode(const void* data, int size) = 0;
	// The 16-bit samples of the last block: channels interleaved for one or two
	// channels; with more, kept channel after channel (this points at the first
	// channel's). Valid until the next Decode or the decoder's destruction.
	virtual const int16_t* GetSamples() = 0;
	// Samples per channel in the last block.
	virtual int GetSampleCount() = 0;
	virtual ~IAudioDecoder() = default;
};

// An Indeo 5 decoder, or null on any failure. The caller owns it and deletes it.
QUORVELVIDEO_API IVideoDecoder* CreateVideoDecoder();

// A Microsoft ADPCM decoder for the channel count (1 to 6) and the block size in
// bytes, or null on any failure. The caller owns it and deletes it.
QUORVELVIDEO_API IAudioDecoder* CreateAudioDecoder(int channels, int blockAlign);
