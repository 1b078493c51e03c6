#pragma once

#include <functional>

extern "C"
{
#include <libavcodec/avcodec.h>
}

// One libavcodec decoder: its context, the last frame it gave and the packet
// that carries each input, copied with the zeroed padding the decoders may
// read past the end of their data.
class CodecSession
{
public:
	// Opens the decoder with the settings that setup writes into the context.
	// Throws std::runtime_error with the given name when the decoder is missing
	// or refuses the settings.
	CodecSession(AVCodecID id, const char* name, const std::function<void(AVCodecContext*)>& setup);
	~CodecSession();
	CodecSession(const CodecSession&) = delete;
	CodecSession& operator=(const CodecSession&) = delete;

	// Decodes one packet and keeps the last frame it produced.
	// -1 error, 0 nothing new, 1 a new frame in Frame().
	int Decode(const void* data, int size);

	const AVFrame* Frame() const { return frame; }

	// What the decoders report for one packet: 2 when decoding fails or
	// raises, 0 when no new frame came, else what take makes of the new frame.
	template<typename Take>
	int DecodeStatus(const void* data, int size, Take&& take) noexcept
	{
		try
		{
			int result = Decode(data, size);
			if (result < 0)
				return 2;
			if (result == 0)
				return 0;
			return take(frame);
		}
		catch (...)
		{
			return 2;
		}
	}

private:
	void Release();

	AVCodecContext* context = nullptr;
	AVPacket* packet = nullptr;
	AVFrame* frame = nullptr;
	AVFrame* received = nullptr;
};
