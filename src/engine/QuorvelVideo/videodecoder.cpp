/*
 * Decodes Indeo 5 packets and keeps the last picture as packed pixels. The codec session passes
 * each new frame to ConvertPicture, which checks it, brings both chroma planes to full size and
 * then mixes them with the luma. The plane buffers are members, so their memory is reused from
 * picture to picture.
 */
#include "QuorvelVideo/videodecoder.h"
#include "QuorvelVideo/yuvpicture.h"

extern "C"
{
#include <libavutil/pixfmt.h>
}

#include <new>

VideoDecoder::VideoDecoder() : codec(AV_CODEC_ID_INDEO5, "indeo5", [](AVCodecContext* context)
	{
		// The decoder sets its planes up for a picture size before the first
		// picture header gives the real one; any valid size will do.
		context->width = 16;
		context->height = 16;
	})
{
}

int VideoDecoder::Decode(const void* data, int size)
{
	return codec.DecodeStatus(data, size, [this](const AVFrame* frame) { return ConvertPicture(frame); });
}

int VideoDecoder::ConvertPicture(const AVFrame* picture)
{
	// The upsampling assumes one chroma sample for 4 x 4 pixels, so another pixel format would be
	// read with the wrong plane sizes.
	if (picture->format != AV_PIX_FMT_YUV410P || picture->width <= 0 || picture->height <= 0)
		return 2;
	if (!picture->data[0] || !picture->data[1] || !picture->data[2])
		return 2;

	int w = picture->width;
	int h = picture->height;
	// The cast comes before the product, so the multiplication is not done in int.
	size_t count = (size_t)w * h;
	pixels.resize(count);
	blueDifference.resize(count);
	redDifference.resize(count);
	width = w;
	height = h;

	UpsampleChroma(picture->data[1], picture->linesize[1], w, h, blueDifference.data());
	UpsampleChroma(picture->data[2], picture->linesize[2], w, h, redDifference.data());
	ConvertYuvToPixels(picture->data[0], picture->linesize[0], blueDifference.data(), redDifference.data(), w, h, pixels.data());
	return 1;
}

IVideoDecoder* CreateVideoDecoder()
{
	try
	{
		return new VideoDecoder();
	}
	catch (...)
	{
		return nullptr;
	}
}
