// libFuzzer entry point over the movie player's AVI container: the input is
// an AVI file, opened from a scratch file with decoders that stand in for the
// decoder library's (fuzz/video_fuzz.cpp drives those), so that the runs go
// into the headers, the stream lists and the movie data. Opening must give a
// player or an error; a player's frame numbers are those of a frame rate of 1
// to 240, its chunks are decoded to the end, which must come within one entry
// per eight bytes, every frame queued is taken, and its sound track is read
// whole. Built and run by tools/fuzz.

#include "audio/audiosource.h"
#include "audio/videoplayer.h"
#include "QuorvelVideo/quorvelvideo.h"
#include "fuzzsupport.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace
{
	// A packet is a picture 1 to 4 pixels wide, as many rows high as its bytes
	// fill (at least one); an empty packet holds no picture, and one that
	// starts with 0xEE is corrupt.
	class StandInVideoDecoder : public IVideoDecoder
	{
	public:
		int Decode(const void* data, int size) override
		{
			if (size < 0 || (size > 0 && !data))
				std::abort();
			if (size == 0)
				return 0;
			const uint8_t* bytes = static_cast<const uint8_t*>(data);
			if (bytes[0] == 0xEE)
				return 2;
			width = 1 + bytes[0] % 4;
			height = 1 + (size - 1) / width % 64;
			pixels.assign(size_t(width) * height, 0xFF000000u | bytes[size - 1]);
			return 1;
		}
		int GetWidth() override { return width; }
		int GetHeight() override { return height; }
		const uint32_t* GetPixels() override { return pixels.data(); }

	private:
		int width = 0;
		int height = 0;
		std::vector<uint32_t> pixels;
	};

	// A block's bytes are its 16-bit samples; one that starts with 0xEE is corrupt.
	class StandInAudioDecoder : public IAudioDecoder
	{
	public:
		StandInAudioDecoder(int channels, int blockAlign) : channels(channels), blockAlign(blockAlign)
		{
			if (channels < 1 || channels > 2 || blockAlign < 1)
				std::abort();
		}

		int Decode(const void* data, int size) override
		{
			if (size != blockAlign || !data)
				std::abort();
			const uint8_t* bytes = static_cast<const uint8_t*>(data);
			if (bytes[0] == 0xEE)
				return 2;
			samples.assign(size_t(size) / 2, 0);
			if (!samples.empty())
				std::memcpy(samples.data(), data, samples.size() * 2);
			return 1;
		}
		const int16_t* GetSamples() override { return samples.data(); }
		int GetSampleCount() override { return int(samples.size()) / channels; }

	private:
		int channels;
		int blockAlign;
		std::vector<int16_t> samples;
	};

	const fuzz::ScratchFile& Movie()
	{
		static const fuzz::ScratchFile file("movie.avi");
		return file;
	}

	void Play(VideoPlayer& player, size_t size)
	{
		// One second holds 1 to 240 frames.
		int second = player.GetFrameNumber(1.0f);
		if (second < 1 || second > 240 || player.GetFrameNumber(0.0f) != 0)
			std::abort();
		if (player.GetFrameNumber(1e30f) != INT_MAX || player.GetFrameNumber(-1e30f) != INT_MIN)
			std::abort();

		size_t entries = 0;
		try
		{
			while (player.DecodeNextChunk())
			{
				if (++entries > size / 8 + 1)
					std::abort();
				while (VideoFrame* frame = player.NextFrame())
				{
					if (frame->Width <= 0 || frame->Height <= 0 || frame->Pixels.Count != uint64_t(frame->Width) * frame->Height * 4)
						std::abort();
				}
			}
		}
		catch (const std::runtime_error& e)
		{
			fuzz::Report(e);
		}

		std::unique_ptr<AudioSource> sound = player.CreateAudioSource();
		if (!sound)
			std::abort();
		float buffer[4096];
		while (true)
		{
			int64_t got = sound->ReadSamples(buffer, 4096);
			if (got < 0 || got > 4096)
				std::abort();
			if (got == 0)
				break;
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	fuzz::LogScope log;
	Movie().Write(data, size);
	VideoDecoderFactories factories;
	factories.CreateVideo = []() -> IVideoDecoder* { return new StandInVideoDecoder(); };
	factories.CreateAudio = [](int channels, int blockAlign) -> IAudioDecoder* { return new StandInAudioDecoder(channels, blockAlign); };
	std::unique_ptr<VideoPlayer> player;
	try
	{
		player = VideoPlayer::Create(Movie().Path(), factories);
	}
	catch (const std::runtime_error& e)
	{
		fuzz::Report(e);
		return 0;
	}
	Play(*player, size);
	return 0;
}
