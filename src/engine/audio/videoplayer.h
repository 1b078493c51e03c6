#pragma once

#include "core/array.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class AudioSource;
class IAudioDecoder;
class IVideoDecoder;

// One decoded picture: width x height pixels, 4 bytes each, the decoder's
// 0xFFRRGGBB values in memory order.
struct VideoFrame
{
	int Width = 0;
	int Height = 0;
	Array<uint8_t> Pixels;
};

// Where a player gets its decoders: the decoder library's factories unless a
// caller gives others.
struct VideoDecoderFactories
{
	std::function<IVideoDecoder*()> CreateVideo;
	std::function<IAudioDecoder*(int channels, int blockAlign)> CreateAudio;
};

// Plays one AVI cut-scene: the whole sound track is decoded when the file is
// opened, the pictures one chunk at a time as the caller asks for them.
// Structure errors and decoder failures raise errors with their own texts; a
// video stream whose Scale or Rate is 0, or whose frame rate lies outside 1 to
// 240 frames a second, is refused at the opening with an error that names the
// file.
class VideoPlayer
{
public:
	virtual ~VideoPlayer() = default;

	// The index of the video frame shown at the time, in seconds.
	virtual int GetFrameNumber(float seconds) = 0;
	// Decodes the next entry of the movie data; false when there is none left.
	virtual bool DecodeNextChunk() = 0;
	// The oldest decoded frame, or null when none is queued. It stays valid
	// until the next call or the player's destruction.
	virtual VideoFrame* NextFrame() = 0;
	// Hands the decoded sound track over to a new audio source.
	virtual std::unique_ptr<AudioSource> CreateAudioSource() = 0;

	static std::unique_ptr<VideoPlayer> Create(const std::string& filename);
	static std::unique_ptr<VideoPlayer> Create(const std::string& filename, const VideoDecoderFactories& factories);
};
