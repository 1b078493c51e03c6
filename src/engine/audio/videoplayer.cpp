/*
 * Opens an AVI file held whole in memory, decodes its sound track at once and its pictures on
 * request. The constructor reads the headers, checks the streams and frame rate, creates the
 * decoders and makes a first pass over the movie data for the audio chunks; the reader then goes
 * back to the start of that data. DecodeNextChunk makes the second pass, for the pictures, and
 * queues what it decodes, while NextFrame takes frames from the queue in order. Used frames go to
 * a spare pool, from which the decoding takes them again.
 */
#include "audio/videoplayer.h"

#include "audio/avistreaminfo.h"
#include "audio/riffreader.h"
#include "audio/videoaudiosource.h"
#include "core/errors.h"
#include "core/file.h"
#include "QuorvelVideo/quorvelvideo.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace
{
	// A data chunk of the movie: two decimal digits for the stream number and
	// two letters for the kind of data ("dc" or "db" video, "wb" audio).
	struct ChunkCode
	{
		// The -1 of an unrecognised code matches no stream, because the constructor refuses a file
		// whose video or audio stream number is still -1. Such chunks are passed over.
		int Stream = -1;
		std::string Kind;
	};

	ChunkCode ParseChunkCode(const std::string& code)
	{
		ChunkCode result;
		if (code.size() == 4 && code[0] >= '0' && code[0] <= '9' && code[1] >= '0' && code[1] <= '9')
		{
			// "01wb" gives stream 1 and kind "wb".
			result.Stream = (code[0] - '0') * 10 + (code[1] - '0');
			result.Kind = code.substr(2);
		}
		return result;
	}

	class VideoPlayerImpl : public VideoPlayer
	{
	public:
		VideoPlayerImpl(const std::string& filename, const VideoDecoderFactories& factories);

		int GetFrameNumber(float seconds) override;
		bool DecodeNextChunk() override;
		VideoFrame* NextFrame() override;
		std::unique_ptr<AudioSource> CreateAudioSource() override;

	private:
		void ReadHeaders();
		void ReadStream();
		void CreateDecoders(const VideoDecoderFactories& factories);
		void DecodeSoundTrack();

		// Takes the next entry of the movie data and hands each data chunk in
		// it to the handler, with the reader inside the chunk.
		template<typename Handler>
		void ReadEntry(Handler&& handle);

		void DecodeAudioChunk();
		void DecodeVideoChunk();

		std::shared_ptr<IVideoDecoder> videoDecoder;
		std::shared_ptr<IAudioDecoder> audioDecoder;

		// Index in streams of the first video stream, which is also the number its chunk codes
		// carry; -1 until one is found.
		int videoStream = -1;
		// The frame NextFrame gave out last, owned here so that the caller's pointer stays valid.
		std::unique_ptr<VideoFrame> currentFrame;
		Array<std::unique_ptr<VideoFrame>> queue;
		// Used frames, kept for their pixel blocks: a new picture that fits is written without
		// another allocation.
		Array<std::unique_ptr<VideoFrame>> sparePool;

		int audioStream = -1;
		// Interleaved samples of the whole movie, until CreateAudioSource moves them out.
		Array<int16_t> soundTrack;

		RiffReader reader;
		AviMainHeader mainHeader;
		Array<AviStreamInfo> streams;
		// Scratch buffer shared by audio and video chunks; the next chunk copied overwrites it.
		Array<uint8_t> payload;

		// Reader position of the first entry in the "movi" list, where both passes begin.
		uint64_t moviStart = 0;
	};

	// The frame rates a movie may have. The frame numbers come from the video
	// stream's Rate / Scale: a 0 in either would keep the picture still for
	// ever (the playback waits for a frame that never comes), and a rate far
	// outside what a movie has is a broken header as well.
	constexpr double MinFramesPerSecond = 1.0;
	constexpr double MaxFramesPerSecond = 240.0;

	// The order matters: the stream numbers must be known before they index streams, and the
	// decoders must exist before the sound track is decoded. An error thrown here means that no
	// player comes into being.
	VideoPlayerImpl::VideoPlayerImpl(const std::string& filename, const VideoDecoderFactories& factories) : reader(File::ReadAllBytes(filename))
	{
		ReadHeaders();
		if (videoStream == -1)
			ThrowError("AVI file has no video stream");
		if (audioStream == -1)
			ThrowError("AVI file has no audio stream");
		const AviStreamInfo& video = streams[videoStream];
		// 30000 / 1001 is about 29.97 and passes; 1 / 2 is 0.5 and is refused. A scale of 0 is
		// caught before the division.
		double framesPerSecond = video.Scale == 0 ? 0.0 : (double)video.Rate / (double)video.Scale;
		if (video.Scale == 0 || video.Rate == 0 || framesPerSecond < MinFramesPerSecond || framesPerSecond > MaxFramesPerSecond)
		{
			ThrowError("AVI video stream of " + filename + " has an unsupported frame rate (rate " + std::to_string(video.Rate) + ", scale " +
				std::to_string(video.Scale) + "; 1 to 240 frames a second are played)");
		}
		CreateDecoders(factories);
		DecodeSoundTrack();
	}

	void VideoPlayerImpl::ReadHeaders()
	{
		reader.ExpectChunk("RIFF");
		reader.ExpectForm("AVI ");
		reader.SkipJunk();

		reader.ExpectChunk("LIST");
		reader.ExpectForm("hdrl");
		reader.ExpectChunk("avih");
		if (reader.ChunkSize() < 56)
			ThrowError("Unsupported AVI header size");
		mainHeader.MicroSecPerFrame = reader.ReadUInt32();
		mainHeader.MaxBytesPerSec = reader.ReadUInt32();
		mainHeader.PaddingGranularity = reader.ReadUInt32();
		mainHeader.Flags = reader.ReadUInt32();
		mainHeader.TotalFrames = reader.ReadUInt32();
		mainHeader.InitialFrames = reader.ReadUInt32();
		mainHeader.Streams = reader.ReadUInt32();
		mainHeader.SuggestedBufferSize = reader.ReadUInt32();
		mainHeader.Width = reader.ReadUInt32();
		mainHeader.Height = reader.ReadUInt32();
		for (uint32_t& value : mainHeader.Reserved)
			value = reader.ReadUInt32();

		while (true)
		{
			// The "avih" the first time, then the last stream list.
			reader.LeaveChunk();
			reader.SkipJunk();
			// The end of the "hdrl" list: one more LeaveChunk steps out of it, and the "movi" list
			// must follow. That list is entered and stays open, so AtEnd in the later passes means
			// the end of the movie data.
			if (reader.AtEnd())
			{
				reader.LeaveChunk();
				reader.SkipJunk();
				reader.ExpectChunk("LIST");
				reader.ExpectForm("movi");
				reader.SkipJunk();
				moviStart = reader.GetPosition();
				return;
			}
			reader.ExpectChunk("LIST");
			reader.ExpectForm("strl");
			ReadStream();
		}
	}

	// Reads one stream's header and format. The caller has entered the "strl" list and leaves it
	// afterwards; this method leaves just the two chunks it enters.
	void VideoPlayerImpl::ReadStream()
	{
		AviStreamInfo info;
		reader.ExpectChunk("strh");
		if (reader.ChunkSize() < 56)
			ThrowError("Unsupported AVI stream header size");
		info.Type = reader.ReadFourCC();
		info.Handler = reader.ReadFourCC();
		info.Flags = reader.ReadUInt32();
		info.Priority = reader.ReadUInt16();
		info.Language = reader.ReadUInt16();
		info.InitialFrames = reader.ReadUInt32();
		info.Scale = reader.ReadUInt32();
		info.Rate = reader.ReadUInt32();
		info.Start = reader.ReadUInt32();
		info.Length = reader.ReadUInt32();
		info.SuggestedBufferSize = reader.ReadUInt32();
		info.Quality = reader.ReadUInt32();
		info.SampleSize = reader.ReadUInt32();
		info.Frame.Left = (int16_t)reader.ReadUInt16();
		info.Frame.Top = (int16_t)reader.ReadUInt16();
		info.Frame.Right = (int16_t)reader.ReadUInt16();
		info.Frame.Bottom = (int16_t)reader.ReadUInt16();
		reader.LeaveChunk();

		reader.ExpectChunk("strf");
		// The index this stream will have once added. Streams of other types are added as well, so
		// that the index stays equal to the number in the chunk codes.
		int number = (int)streams.Count;
		if (info.Type == "vids")
		{
			uint32_t size = reader.ChunkSize();
			uint32_t headerSize = reader.ReadUInt32();
			// The fields read here take 40 bytes with the size field itself, so both the chunk and
			// the size stated in it must reach that far.
			if (size < 40 || headerSize < 40)
				ThrowError("Unsupported AVI video stream header size");
			info.Video.Width = (int32_t)reader.ReadUInt32();
			info.Video.Height = (int32_t)reader.ReadUInt32();
			info.Video.Planes = reader.ReadUInt16();
			info.Video.BitCount = reader.ReadUInt16();
			info.Video.Compression = reader.ReadUInt32();
			info.Video.SizeImage = reader.ReadUInt32();
			info.Video.XPelsPerMeter = (int32_t)reader.ReadUInt32();
			info.Video.YPelsPerMeter = (int32_t)reader.ReadUInt32();
			info.Video.ClrUsed = reader.ReadUInt32();
			info.Video.ClrImportant = reader.ReadUInt32();
			// The first video stream is the one played; later ones are listed but not chosen.
			if (videoStream == -1)
				videoStream = number;
		}
		else if (info.Type == "auds")
		{
			if (reader.ChunkSize() < 18)
				ThrowError("Unsupported AVI audio stream header size");
			info.Audio.FormatTag = reader.ReadUInt16();
			info.Audio.Channels = reader.ReadUInt16();
			info.Audio.SamplesPerSec = reader.ReadUInt32();
			info.Audio.AvgBytesPerSec = reader.ReadUInt32();
			info.Audio.BlockAlign = reader.ReadUInt16();
			info.Audio.BitsPerSample = reader.ReadUInt16();
			info.Audio.ExtraSize = reader.ReadUInt16();
			if (audioStream == -1)
				audioStream = number;
		}
		reader.LeaveChunk();
		streams.Add(std::move(info));
	}

	void VideoPlayerImpl::CreateDecoders(const VideoDecoderFactories& factories)
	{
		const AviStreamInfo& audio = streams[audioStream];
		// The sound track is cut into blocks of this size, and the samples come
		// interleaved only for one or two channels.
		if (audio.Audio.BlockAlign == 0)
			ThrowError("AVI audio stream has a block align of 0");
		if (audio.Audio.Channels < 1 || audio.Audio.Channels > 2)
			ThrowError("Unsupported AVI audio channel count " + std::to_string(audio.Audio.Channels));

		// The factories return raw pointers that the player takes over. Each is wrapped as soon as
		// it is known not to be null, so the video decoder is freed if creating the audio decoder
		// fails.
		IVideoDecoder* video = factories.CreateVideo();
		if (!video)
			ThrowError("Could not create the video decoder");
		videoDecoder = std::shared_ptr<IVideoDecoder>(video, [](IVideoDecoder* decoder) { delete decoder; });

		IAudioDecoder* sound = factories.CreateAudio(audio.Audio.Channels, audio.Audio.BlockAlign);
		if (!sound)
			ThrowError("Could not create the audio decoder");
		audioDecoder = std::shared_ptr<IAudioDecoder>(sound, [](IAudioDecoder* decoder) { delete decoder; });
	}

	// An entry is either a single chunk or a "rec " list that groups several, so the handler can
	// run once, many times or, for an empty list, not at all. The handler need not read the
	// payload: the LeaveChunk after it moves the reader on. The last LeaveChunk closes the single
	// chunk or the list itself.
	template<typename Handler>
	void VideoPlayerImpl::ReadEntry(Handler&& handle)
	{
		std::string code = reader.EnterChunk();
		if (code == "LIST")
		{
			reader.ExpectForm("rec ");
			while (true)
			{
				reader.SkipJunk();
				if (reader.AtEnd())
					break;
				ChunkCode inner = ParseChunkCode(reader.EnterChunk());
				handle(inner);
				reader.LeaveChunk();
			}
		}
		else
		{
			handle(ParseChunkCode(code));
		}
		reader.LeaveChunk();
	}

	// Walks the movie data once and decodes the audio chunks of the chosen stream, passing over
	// the pictures. The final SetPosition is needed because DecodeNextChunk continues from
	// wherever the reader stands; without it there would be no entries left to read.
	void VideoPlayerImpl::DecodeSoundTrack()
	{
		reader.SetPosition(moviStart);
		while (true)
		{
			reader.SkipJunk();
			if (reader.AtEnd())
				break;
			ReadEntry([this](const ChunkCode& code)
			{
				if (code.Stream == audioStream && code.Kind == "wb")
					DecodeAudioChunk();
			});
		}
		reader.SetPosition(moviStart);
	}

	void VideoPlayerImpl::DecodeAudioChunk()
	{
		const AviStreamInfo& audio = streams[audioStream];
		uint64_t blockAlign = audio.Audio.BlockAlign;
		int channels = audio.Audio.Channels;
		uint64_t size = reader.CopyPayload(payload);
		// Decodes whole blocks and drops an incomplete one at the end: 2500 bytes with a block
		// align of 1024 give blocks at 0 and 1024, and the last 452 bytes are ignored.
		for (uint64_t offset = 0; offset + blockAlign <= size; offset += blockAlign)
		{
			// A block that yields no samples is skipped, and the sound track goes on with the next
			// one.
			if (audioDecoder->Decode(payload.Data + offset, (int)blockAlign) != 1)
				continue;
			int count = audioDecoder->GetSampleCount();
			if (count <= 0)
				continue;
			// The decoder counts samples per channel, while the track holds single values: 1000
			// samples in stereo add 2000.
			uint64_t added = (uint64_t)count * channels;
			// Resize allocates just what it is asked for, so room is reserved ahead here;
			// otherwise the whole track could be copied again for each block.
			if (soundTrack.Count + added > soundTrack.Capacity)
				soundTrack.Reserve((soundTrack.Capacity + added) * 2);
			const int16_t* samples = audioDecoder->GetSamples();
			uint64_t start = soundTrack.Count;
			soundTrack.Resize(start + added);
			std::memcpy(soundTrack.Data + start, samples, added * sizeof(int16_t));
		}
	}

	void VideoPlayerImpl::DecodeVideoChunk()
	{
		uint64_t size = reader.CopyPayload(payload);
		// The decoder takes the size as an int, so a larger payload is refused before the cast
		// could change its value.
		if (size > INT_MAX)
			ThrowError("Video decode failed");
		int result = videoDecoder->Decode(payload.Data, (int)size);
		// A result of 2 ends the playback with an error, 1 means that a picture is ready, and
		// other results queue nothing.
		if (result == 2)
			ThrowError("Video decode failed");
		if (result != 1)
			return;

		// The size is asked for with each picture, so a recycled frame is given the current
		// dimensions.
		int width = videoDecoder->GetWidth();
		int height = videoDecoder->GetHeight();
		if (width <= 0 || height <= 0)
			ThrowError("Video decode failed");

		std::unique_ptr<VideoFrame> frame;
		if (!sparePool.IsEmpty())
		{
			frame = std::move(sparePool.Last());
			sparePool.Pop();
		}
		else
		{
			frame = std::make_unique<VideoFrame>();
		}
		frame->Width = width;
		frame->Height = height;
		// Widened before multiplying, so that a large picture does not overflow an int; 640 x 480
		// takes 1228800 bytes.
		uint64_t bytes = (uint64_t)width * (uint64_t)height * 4;
		frame->Pixels.Resize(bytes);
		std::memcpy(frame->Pixels.Data, videoDecoder->GetPixels(), bytes);
		queue.Add(std::move(frame));
	}

	// True means that an entry was read, not that a frame was queued: an entry of audio alone adds
	// none, and a "rec " list can add several. Callers therefore have to check NextFrame for null.
	bool VideoPlayerImpl::DecodeNextChunk()
	{
		reader.SkipJunk();
		if (reader.AtEnd())
			return false;
		ReadEntry([this](const ChunkCode& code)
		{
			if (code.Stream == videoStream && (code.Kind == "dc" || code.Kind == "db"))
				DecodeVideoChunk();
		});
		return true;
	}

	VideoFrame* VideoPlayerImpl::NextFrame()
	{
		// With nothing queued the current frame is left alone, so the pointer given out before
		// still holds its picture.
		if (queue.IsEmpty())
			return nullptr;
		// The previous frame becomes spare here, and a later decode may overwrite its pixels; this
		// is why its pointer ends with this call.
		if (currentFrame)
			sparePool.Add(std::move(currentFrame));
		currentFrame = std::move(queue[0]);
		// Moves the remaining frames one place forward to keep their order; the last slot is then
		// empty and Pop removes it.
		for (uint64_t i = 1; i < queue.Count; i++)
			queue[i - 1] = std::move(queue[i]);
		queue.Pop();
		return currentFrame.get();
	}

	// Rate / Scale is the number of frames a second: at 25 / 1, 1.5 seconds is 37.5 and gives
	// frame 37. Times before 0 give negative numbers, since floor rounds down.
	int VideoPlayerImpl::GetFrameNumber(float seconds)
	{
		const AviStreamInfo& video = streams[videoStream];
		if (video.Scale == 0)
			return 0;
		double frame = std::floor((double)video.Rate * seconds / (double)video.Scale);
		// NaN and values beyond the range of int are handled before the cast, whose result would
		// be undefined for them.
		if (std::isnan(frame))
			return 0;
		if (frame >= (double)INT_MAX)
			return INT_MAX;
		if (frame <= (double)INT_MIN)
			return INT_MIN;
		return (int)frame;
	}

	// Moves the sound track out instead of copying it, so a second call gives a source without
	// samples. The pictures are not affected.
	std::unique_ptr<AudioSource> VideoPlayerImpl::CreateAudioSource()
	{
		const AviStreamInfo& audio = streams[audioStream];
		return std::make_unique<VideoAudioSource>(std::move(soundTrack), (int)audio.Audio.SamplesPerSec, (int)audio.Audio.Channels);
	}
}

// Wraps the decoder library's own functions as factories and passes them to the other Create,
// which does the opening.
std::unique_ptr<VideoPlayer> VideoPlayer::Create(const std::string& filename)
{
	VideoDecoderFactories factories;
	factories.CreateVideo = [] { return CreateVideoDecoder(); };
	factories.CreateAudio = [](int channels, int blockAlign) { return CreateAudioDecoder(channels, blockAlign); };
	return Create(filename, factories);
}

std::unique_ptr<VideoPlayer> VideoPlayer::Create(const std::string& filename, const VideoDecoderFactories& factories)
{
	return std::make_unique<VideoPlayerImpl>(filename, factories);
}
