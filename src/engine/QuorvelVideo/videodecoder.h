#pragma once

#include "QuorvelVideo/codecsession.h"
#include "QuorvelVideo/quorvelvideo.h"

#include <vector>

// The Indeo 5 decoder: each picture libavcodec gives (planar YUV 4:1:0) is
// converted to pixels, which stay until the next picture.
class VideoDecoder : public IVideoDecoder
{
public:
	VideoDecoder();

	int Decode(const void* data, int size) override;
	int GetWidth() override { return width; }
	int GetHeight() override { return height; }
	const uint32_t* GetPixels() override { return pixels.data(); }

private:
	int ConvertPicture(const AVFrame* picture);

	std::vector<uint8_t> blueDifference;
	std::vector<uint8_t> redDifference;
	std::vector<uint32_t> pixels;
	int width = 0;
	int height = 0;
	CodecSession codec;
};
