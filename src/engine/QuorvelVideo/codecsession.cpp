/*
 * Wraps the send and receive calls of libavcodec so that one call takes one packet and leaves the
 * newest frame behind. The constructor allocates and opens everything or throws, and Release
 * undoes it both there and in the destructor. Decode copies the input into a packet, sends it,
 * then drains the decoder.
 */
#include "QuorvelVideo/codecsession.h"

extern "C"
{
#include <libavutil/log.h>
}

#include <cstring>
#include <stdexcept>
#include <string>

namespace
{
	// The decoders' messages would only reach the process's standard error;
	// the library reports through its results alone.
	void SilenceCodecLog()
	{
		av_log_set_level(AV_LOG_QUIET);
	}
}

CodecSession::CodecSession(AVCodecID id, const char* name, const std::function<void(AVCodecContext*)>& setup)
{
	SilenceCodecLog();
	try
	{
		const AVCodec* codec = avcodec_find_decoder(id);
		if (!codec)
			throw std::runtime_error(std::string("No ") + name + " decoder");
		context = avcodec_alloc_context3(codec);
		packet = av_packet_alloc();
		frame = av_frame_alloc();
		received = av_frame_alloc();
		if (!context || !packet || !frame || !received)
			throw std::runtime_error(std::string("Out of memory for the ") + name + " decoder");
		// Frame threading would hold pictures back for later packets; one thread gives them
		// without that delay.
		context->thread_count = 1;
		setup(context);
		if (avcodec_open2(context, codec, nullptr) < 0)
			throw std::runtime_error(std::string(name) + " decoder init failed");
	}
	catch (...)
	{
		// The destructor does not run for an object whose constructor throws, so the parts
		// allocated so far are freed here. The free functions accept null for those not reached.
		Release();
		throw;
	}
}

CodecSession::~CodecSession()
{
	Release();
}

void CodecSession::Release()
{
	av_frame_free(&received);
	av_frame_free(&frame);
	av_packet_free(&packet);
	avcodec_free_context(&context);
}

int CodecSession::Decode(const void* data, int size)
{
	if (size < 0 || (size > 0 && !data))
		return -1;
	// An empty packet would tell the decoder that the stream has ended.
	if (size == 0)
		return 0;

	av_packet_unref(packet);
	if (av_new_packet(packet, size) < 0)
		return -1;
	std::memcpy(packet->data, data, size);

	int result = avcodec_send_packet(context, packet);
	av_packet_unref(packet);
	if (result < 0)
		return -1;

	// Draining until EAGAIN leaves the decoder ready for the next send. Receiving clears its
	// target frame first, even when nothing comes, so a second frame takes the result and the last
	// good one survives.
	bool produced = false;
	while (true)
	{
		result = avcodec_receive_frame(context, received);
		if (result == AVERROR(EAGAIN))
			break;
		if (result < 0)
			return -1;
		av_frame_unref(frame);
		av_frame_move_ref(frame, received);
		produced = true;
	}
	return produced ? 1 : 0;
}
