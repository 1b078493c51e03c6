// Ogg Vorbis sources, decoded frame by frame by stb_vorbis over the source's
// bytes.

#include "audio/audiosource.h"

#include "core/errors.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
	// Channels checked for broken frames; a channel with a value past this
	// magnitude plays silence for that frame.
	constexpr int CheckedChannels = 8;
	constexpr float BrokenMagnitude = 1.5f;
	// The decoder's working memory, grown while it reports it too small.
	constexpr size_t InitialArena = 256 * 1024;
	constexpr size_t MaxArena = 64 * 1024 * 1024;

	uint32_t Read32(const std::vector<uint8_t>& bytes, size_t at)
	{
		return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24;
	}

	// True when the comment header (the stream's second packet) is whole and
	// every length in it stays inside it. The decoder sizes its buffers by
	// those lengths without checking them, so a damaged one would make it
	// write outside its memory.
	bool CommentHeaderIsSound(const Array<uint8_t>& data)
	{
		std::vector<uint8_t> packet;
		int index = 0;
		uint64_t position = 0;
		while (position + 27 <= data.Count)
		{
			const uint8_t* page = data.Data + position;
			if (std::memcmp(page, "OggS", 4) != 0)
				return false;
			uint64_t segments = page[26];
			uint64_t body = position + 27 + segments;
			if (body > data.Count)
				return false;
			for (uint64_t i = 0; i < segments; i++)
			{
				uint64_t length = page[27 + i];
				if (body + length > data.Count)
					return false;
				if (index == 1)
					packet.insert(packet.end(), data.Data + body, data.Data + body + length);
				body += length;
				if (length < 255 && index++ == 1)
				{
					// Type 3, "vorbis", the vendor text, then the count of comments and each comment.
					if (packet.size() < 11 || packet[0] != 3 || std::memcmp(packet.data() + 1, "vorbis", 6) != 0)
						return false;
					size_t at = 7;
					uint64_t vendor = Read32(packet, at);
					at += 4;
					if (vendor > packet.size() - at || packet.size() - at - vendor < 4)
						return false;
					at += size_t(vendor);
					uint64_t comments = Read32(packet, at);
					at += 4;
					for (uint64_t c = 0; c < comments; c++)
					{
						if (packet.size() - at < 4)
							return false;
						uint64_t length = Read32(packet, at);
						at += 4;
						if (length > packet.size() - at)
							return false;
						at += size_t(length);
					}
					return true;
				}
			}
			position = body;
		}
		return false;
	}

	class OggAudioSource : public AudioSource
	{
	public:
		OggAudioSource(Array<uint8_t> data, bool loop) : bytes(std::move(data))
		{
			Looping = loop;
			// Without bytes the decoder would read from a file handle it does not have.
			if (bytes.Count == 0 || bytes.Count > uint64_t(INT_MAX) || !CommentHeaderIsSound(bytes))
				ThrowError("Unable to read ogg file");
			Open();
		}

		~OggAudioSource() override
		{
			if (vorbis)
				stb_vorbis_close(vorbis);
		}

		int GetFrequency() override { return rate; }
		int GetChannels() override { return channels; }
		int64_t GetSamples() override { return 0; }

		// Only 0 does anything: it starts again from the beginning.
		void SeekToSample(uint64_t position) override
		{
			if (position == 0)
				Restart();
		}

		int64_t ReadSamples(float* output, int64_t count) override
		{
			int64_t wanted = count > 0 ? count / channels : 0;
			int64_t copied = 0;
			while (copied < wanted)
			{
				if (frameUsed == frameLength)
				{
					if (ended || !DecodeFrame())
						break;
				}
				int64_t n = std::min<int64_t>(wanted - copied, frameLength - frameUsed);
				for (int64_t i = 0; i < n; i++)
				{
					for (int c = 0; c < channels; c++)
					{
						bool silent = c < CheckedChannels && broken[c];
						output[(copied + i) * channels + c] = silent ? 0.0f : frame[c][frameUsed + i];
					}
				}
				frameUsed += int(n);
				copied += n;
			}
			// A looping source starts again after the short read at its end.
			if (ended && frameUsed == frameLength && Looping)
				Restart();
			return copied * channels;
		}

	private:
		// The decoder works inside an arena the source owns, so that nothing it
		// allocates can outlive the source, whatever the data does to it.
		void Open()
		{
			int error = VORBIS__no_error;
			for (size_t size = arena.empty() ? InitialArena : arena.size(); size <= MaxArena; size *= 2)
			{
				if (arena.size() < size)
					arena.assign(size, 0);
				stb_vorbis_alloc alloc = { arena.data(), int(arena.size()) };
				int used = 0;
				vorbis = stb_vorbis_open_pushdata(bytes.Data, int(bytes.Count), &used, &error, &alloc);
				if (vorbis)
				{
					position = used;
					break;
				}
				if (error != VORBIS_outofmem)
					break;
			}
			if (!vorbis)
				ThrowError("Unable to read ogg file");
			stb_vorbis_info info = stb_vorbis_get_info(vorbis);
			if (info.channels < 1 || info.sample_rate < 1 || info.sample_rate > uint32_t(INT_MAX))
			{
				stb_vorbis_close(vorbis);
				vorbis = nullptr;
				ThrowError("Unable to read ogg file");
			}
			channels = info.channels;
			rate = int(info.sample_rate);
		}

		void Restart()
		{
			if (vorbis)
				stb_vorbis_close(vorbis);
			vorbis = nullptr;
			ended = false;
			frame = nullptr;
			frameLength = 0;
			frameUsed = 0;
			std::fill(std::begin(broken), std::end(broken), false);
			Open();
		}

		// Decodes the next frame with samples; false when the data ends first.
		bool DecodeFrame()
		{
			frameLength = 0;
			frameUsed = 0;
			while (!ended)
			{
				int frameChannels = 0;
				float** output = nullptr;
				int samples = 0;
				int left = int(bytes.Count) - position;
				int used = stb_vorbis_decode_frame_pushdata(vorbis, bytes.Data + position, left, &frameChannels, &output, &samples);
				if (used <= 0 || used >= left)
					ended = true;
				if (used > 0)
					position += std::min(used, left);
				if (samples <= 0 || !output)
					continue;
				// The frame that ends the data keeps the previous frame's checks.
				if (!ended)
				{
					for (int c = 0; c < std::min(channels, CheckedChannels); c++)
					{
						broken[c] = false;
						for (int i = 0; i < samples; i++)
						{
							if (std::fabs(output[c][i]) > BrokenMagnitude)
							{
								broken[c] = true;
								break;
							}
						}
					}
				}
				frame = output;
				frameLength = samples;
				return true;
			}
			return false;
		}

		Array<uint8_t> bytes;
		std::vector<char> arena;
		stb_vorbis* vorbis = nullptr;
		int channels = 0;
		int rate = 0;
		// Bytes of the data the decoder has used.
		int position = 0;
		bool ended = false;
		float** frame = nullptr;
		int frameLength = 0;
		int frameUsed = 0;
		bool broken[CheckedChannels] = {};
	};
}

std::unique_ptr<AudioSource> AudioSource::CreateOgg(Array<uint8_t> data, bool loop)
{
	return std::make_unique<OggAudioSource>(std::move(data), loop);
}
