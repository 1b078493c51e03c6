// Cut-scene movies: "playavi" and the intro of the games that have one.

#include "app/engine.h"
#include "app/engineclasses.h"
#include "app/gamewindow.h"
#include "audio/audioclasses.h"
#include "audio/audiosource.h"
#include "core/logger.h"
#include "package/packagemanager.h"
#include "render/rendersubsystem.h"
#include "render/textureinfo.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>

namespace
{
	// The transition's cut-out: black at half opacity at both ends of a span,
	// clear inside.
	constexpr uint32_t CutOutEdge = 0x80000000u;
	constexpr uint32_t CutOutInside = 0u;

	void SetPixel(VideoFrame& frame, int row, int column, uint32_t value)
	{
		if (column < 0 || column >= frame.Width)
			return;
		uint64_t index = (uint64_t(row) * uint64_t(frame.Width) + uint64_t(column)) * 4;
		if (index + 4 > frame.Pixels.Count)
			return;
		std::memcpy(frame.Pixels.Data + index, &value, 4);
	}

	// One span [left, right) of a row; the parts outside the frame are left out.
	void CutSpan(VideoFrame& frame, int row, int left, int right)
	{
		if (left >= right)
			return;
		SetPixel(frame, row, left, CutOutEdge);
		SetPixel(frame, row, right - 1, CutOutEdge);
		if (left + 1 < right - 1)
		{
			int from = left + 1 < 0 ? 0 : left + 1;
			int to = right - 2 >= frame.Width ? frame.Width - 1 : right - 2;
			for (int column = from; column <= to; column++)
				SetPixel(frame, row, column, CutOutInside);
		}
	}

	// The shape of a transition, cut into the lead-in's last frame so that the
	// main movie shows through it. A frame smaller than the shape gets the
	// part of the shape that lies inside it.
	void CutTransitionShape(VideoFrame& frame)
	{
		if (frame.Width <= 0 || frame.Height <= 0)
			return;
		for (int row = 126; row <= 324 && row < frame.Height; row++)
		{
			if (row <= 245)
			{
				const float w = float(row - 125) + 0.5f;
				const int outerLeft = int(232.5f - w * 71.0f / 121.0f);
				const int outerRight = int(406.5f + w * 69.0f / 121.0f);
				if (row <= 143)
				{
					CutSpan(frame, row, outerLeft, int(258.5f + w * 12.0f / 19.0f));
					CutSpan(frame, row, int(380.5f - w * 12.0f / 19.0f), outerRight);
				}
				else
				{
					CutSpan(frame, row, outerLeft, outerRight);
				}
			}
			else
			{
				const float w = float(row - 246) + 0.5f;
				CutSpan(frame, row, int(161.5f + w * 49.0f / 81.0f), int(475.5f - w * 48.0f / 81.0f));
			}
		}
	}

	const void* MovieCacheKey(intptr_t key)
	{
		return reinterpret_cast<const void*>(key);
	}

	void DescribeFrame(TextureInfo& info, TextureMip& mip, const VideoFrame& frame)
	{
		mip.Width = frame.Width;
		mip.Height = frame.Height;
		mip.Data = frame.Pixels;
		info.USize = frame.Width;
		info.VSize = frame.Height;
		info.NumMips = 1;
		info.Mips = &mip;
	}

	TextureInfo MovieTexture(intptr_t key, bool changed)
	{
		TextureInfo info;
		info.CacheKey = MovieCacheKey(key);
		info.bRealtimeChanged = changed;
		info.Texture = nullptr;
		info.UScale = 1.0f;
		info.VScale = 1.0f;
		info.Format = TextureFormat::BGRA8;
		info.NumMips = 1;
		info.Palette = nullptr;
		return info;
	}
}

void Engine::PlayMovie(const Array<std::string>& words)
{
	if (words.Count < 3)
		return;

	std::string leadIn, mainMovie, leadOut;
	if (words.Count >= 5 && words[2] == "C")
	{
		leadIn = words[1];
		mainMovie = words[3];
		leadOut = "breakdn.avi";
	}
	else if (words.Count >= 4 && words[2] == "Y")
	{
		leadIn = "buildup.avi";
		mainMovie = words[1];
		leadOut = "breakdn.avi";
	}
	else
	{
		mainMovie = words[1];
	}

	PlayingMovie = true;
	MovieEscapePressed = false;
	ReleaseHeldInput();

	std::unique_ptr<VideoPlayer> leadInPlayer, mainPlayer, leadOutPlayer;
	try
	{
		auto open = [&](const std::string& name) -> std::unique_ptr<VideoPlayer> {
			if (name.empty())
				return nullptr;
			std::string path = Packages->GetFilePath(name);
			if (Movies.Decoders.CreateVideo && Movies.Decoders.CreateAudio)
				return VideoPlayer::Create(path, Movies.Decoders);
			return VideoPlayer::Create(path);
		};
		leadInPlayer = open(leadIn);
		mainPlayer = open(mainMovie);
		leadOutPlayer = open(leadOut);

		// The time spent opening the files is not the movie's.
		CalcElapsedSeconds();

		bool goOn = true;
		VideoFrame* overlay = nullptr;
		if (leadInPlayer)
		{
			overlay = PlayVideo(leadInPlayer.get(), nullptr);
			if (overlay)
				CutTransitionShape(*overlay);
			else
				goOn = false;
		}
		if (goOn && mainPlayer && !PlayVideo(mainPlayer.get(), overlay))
			goOn = false;
		if (goOn && leadOutPlayer)
			PlayVideo(leadOutPlayer.get(), nullptr);
	}
	catch (const std::exception& e)
	{
		LogMessage("Error playing " + mainMovie + ": " + e.what());
	}

	PlayingMovie = false;
	CalcElapsedSeconds();
}

VideoFrame* Engine::PlayVideo(VideoPlayer* player, VideoFrame* overlay)
{
	TextureMip frameMip;
	TextureInfo frameInfo = MovieTexture(-1, false);
	TextureMip overlayMip;
	TextureInfo overlayInfo = MovieTexture(-2, true);
	if (overlay)
		DescribeFrame(overlayInfo, overlayMip, *overlay);

	// The music stops however the playback ends, an error included.
	struct MusicStop
	{
		UQuorvelAudioDevice* audio;
		~MusicStop()
		{
			if (audio)
				audio->StopMusic();
		}
	} musicStop{ AudioDev };
	if (AudioDev)
	{
		AudioDev->SetViewport(nullptr);
		AudioDev->PlayMusic(player->CreateAudioSource());
	}

	float time = 0.0f;
	int shown = -1;
	VideoFrame* current = nullptr;
	// A frame taken since the last draw: its pixels are copied once, however
	// often it is drawn, and frames dropped behind the clock never are.
	bool fresh = false;
	bool ended = false;
	while (!IsQuitAsked() && !MovieEscapePressed && !ended)
	{
		time += CalcElapsedSeconds();

		while (shown < player->GetFrameNumber(time))
		{
			VideoFrame* next = player->NextFrame();
			while (!next)
			{
				if (!player->DecodeNextChunk())
				{
					ended = true;
					break;
				}
				next = player->NextFrame();
			}
			if (ended)
				break;
			shown++;
			current = next;
			frameInfo.bRealtimeChanged = true;
			fresh = true;
		}
		if (ended)
			break;

		if (AudioDev)
			AudioDev->Update();
		if (InputWindow.ProcessEvents)
			InputWindow.ProcessEvents();

		if (current)
		{
			if (fresh)
				DescribeFrame(frameInfo, frameMip, *current);
			fresh = false;
			if (Window && Viewport)
			{
				Viewport->X = 0;
				Viewport->Y = 0;
				Viewport->SizeX = Window->GetPixelWidth();
				Viewport->SizeY = Window->GetPixelHeight();
			}
			TextureInfo* overlayRecord = overlay ? &overlayInfo : nullptr;
			if (Movies.DrawFrame)
				Movies.DrawFrame(&frameInfo, overlayRecord);
			else if (Renderer)
				Renderer->DrawVideoFrame(&frameInfo, overlayRecord);
		}
	}

	if (QuitRequested || MovieEscapePressed)
		return nullptr;
	return current;
}
