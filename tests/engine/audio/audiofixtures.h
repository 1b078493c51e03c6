#pragma once

// Sound files for the audio tests: tones made by the ffmpeg tool at test
// time, its own decode of them as the reference, and small files built byte
// by byte (WAVE with sampler loops, a tracker module with sub-songs); fake
// movie decoders.

#include "audio/audiosource.h"
#include "audio/videoplayer.h"
#include "QuorvelVideo/quorvelvideo.h"
#include "core/array.h"
#include "core/file.h"

#include "scratch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace audiotest
{
	using Bytes = std::vector<uint8_t>;

	inline bool HaveFfmpeg()
	{
		static const bool have = qetest::RunCommand("command -v ffmpeg >/dev/null 2>&1 && echo yes", "").output.find("yes") != std::string::npos;
		return have;
	}

	// The ffmpeg command line arguments that make a 1000 Hz tone of the given
	// length at 22050 Hz; the file's extension picks the format.
	inline bool MakeTone(const std::filesystem::path& path, int channels = 1, double seconds = 1.0, int rate = 22050, const std::string& extra = "")
	{
		std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i sine=f=1000:d=" + std::to_string(seconds) + " -ar " + std::to_string(rate) +
			" -ac " + std::to_string(channels) + " " + extra + " '" + path.string() + "'";
		return qetest::RunCommand(command, "").status == 0 && std::filesystem::exists(path);
	}

	// ffmpeg's own decode of a file, as floats: 16-bit values / 32768 or its
	// float output.
	inline std::vector<float> FfmpegDecode(const std::filesystem::path& path, bool asFloat = false)
	{
		std::string format = asFloat ? "-f f32le -acodec pcm_f32le" : "-f s16le -acodec pcm_s16le";
		qetest::CommandResult result = qetest::RunCommand("ffmpeg -nostdin -v error -i '" + path.string() + "' " + format + " -", "");
		std::vector<float> values;
		if (result.status != 0)
			return values;
		if (asFloat)
		{
			values.resize(result.output.size() / 4);
			std::memcpy(values.data(), result.output.data(), values.size() * 4);
		}
		else
		{
			for (size_t i = 0; i + 1 < result.output.size(); i += 2)
			{
				int16_t v = int16_t(uint16_t(uint8_t(result.output[i])) | uint16_t(uint8_t(result.output[i + 1])) << 8);
				values.push_back(float(v) / 32768.0f);
			}
		}
		return values;
	}

	inline Array<uint8_t> ToArray(const Bytes& bytes)
	{
		Array<uint8_t> out;
		out.Resize(bytes.size());
		if (!bytes.empty())
			std::memcpy(out.Data, bytes.data(), bytes.size());
		return out;
	}

	inline Array<uint8_t> ReadFileBytes(const std::filesystem::path& path)
	{
		return File::ReadAllBytes(path.string());
	}

	// Every value the source gives, read in blocks of the given size until a
	// short read.
	inline std::vector<float> ReadAll(AudioSource* source, int64_t block = 4096)
	{
		std::vector<float> all;
		std::vector<float> buffer(static_cast<size_t>(block));
		for (int guard = 0; guard < 100000; guard++)
		{
			int64_t n = source->ReadSamples(buffer.data(), block);
			all.insert(all.end(), buffer.begin(), buffer.begin() + n);
			if (n < block)
				break;
		}
		return all;
	}

	inline void Put16(Bytes& out, uint32_t v)
	{
		out.push_back(uint8_t(v));
		out.push_back(uint8_t(v >> 8));
	}

	inline void Put32(Bytes& out, uint32_t v)
	{
		Put16(out, v & 0xFFFF);
		Put16(out, v >> 16);
	}

	inline void PutTag(Bytes& out, const char* tag)
	{
		for (int i = 0; i < 4; i++)
			out.push_back(uint8_t(tag[i]));
	}

	struct WaveLoop
	{
		uint32_t Start;
		uint32_t End;
	};

	// A 16-bit PCM WAVE file; with loops, a sampler chunk that lists them
	// after the data.
	inline Bytes MakeWave(int channels, int rate, const std::vector<int16_t>& values, const std::vector<WaveLoop>& loops = {})
	{
		Bytes out;
		PutTag(out, "RIFF");
		Put32(out, 0);
		PutTag(out, "WAVE");
		PutTag(out, "fmt ");
		Put32(out, 16);
		Put16(out, 1);
		Put16(out, uint32_t(channels));
		Put32(out, uint32_t(rate));
		Put32(out, uint32_t(rate * channels * 2));
		Put16(out, uint32_t(channels * 2));
		Put16(out, 16);
		PutTag(out, "data");
		Put32(out, uint32_t(values.size() * 2));
		for (int16_t v : values)
			Put16(out, uint16_t(v));
		if (!loops.empty())
		{
			PutTag(out, "smpl");
			Put32(out, uint32_t(36 + 24 * loops.size()));
			for (int i = 0; i < 7; i++)
				Put32(out, i == 2 ? uint32_t(1000000000u / uint32_t(rate)) : (i == 3 ? 60u : 0u));
			Put32(out, uint32_t(loops.size()));
			Put32(out, 0);
			for (size_t i = 0; i < loops.size(); i++)
			{
				Put32(out, uint32_t(i));
				Put32(out, 0);
				Put32(out, loops[i].Start);
				Put32(out, loops[i].End);
				Put32(out, 0);
				Put32(out, 0);
			}
		}
		uint32_t riff = uint32_t(out.size() - 8);
		std::memcpy(out.data() + 4, &riff, 4);
		return out;
	}

	// A ramp of frames x channels values.
	inline std::vector<int16_t> Ramp(int frames, int channels)
	{
		std::vector<int16_t> values;
		for (int i = 0; i < frames * channels; i++)
			values.push_back(int16_t((i * 37) % 20000 - 10000));
		return values;
	}

	// A Scream Tracker 3 module built byte by byte: one looping square-wave
	// sample and three sub-songs split by end-of-song orders: silence, a low
	// note, a high note.
	inline Bytes MakeModule()
	{
		const int orders = 6;
		const int patterns = 3;
		Bytes out(0x60, 0);
		std::memcpy(out.data(), "QeSubsongs", 10);
		out[0x1C] = 0x1A;
		out[0x1D] = 16;
		auto set16 = [&](size_t at, uint32_t v) {
			out[at] = uint8_t(v);
			out[at + 1] = uint8_t(v >> 8);
		};
		set16(0x20, orders);
		set16(0x22, 1);
		set16(0x24, patterns);
		set16(0x28, 0x1320);
		set16(0x2A, 2);
		std::memcpy(out.data() + 0x2C, "SCRM", 4);
		out[0x30] = 64;
		out[0x31] = 6;
		out[0x32] = 125;
		out[0x33] = 0xB0;
		for (int c = 0; c < 32; c++)
			out[0x40 + size_t(c)] = c == 0 ? 0 : 255;
		for (uint8_t order : { 0, 255, 1, 255, 2, 255 })
			out.push_back(order);
		size_t pointers = out.size();
		out.resize(out.size() + 2 * (1 + patterns), 0);
		auto align = [&]() {
			while (out.size() % 16)
				out.push_back(0);
			return uint32_t(out.size() / 16);
		};

		// The instrument, then its sample data.
		uint32_t instrument = align();
		set16(pointers, instrument);
		size_t at = out.size();
		out.resize(out.size() + 80, 0);
		out[at] = 1;
		const uint32_t length = 64;
		Bytes header;
		Put32(header, length);
		Put32(header, 0);
		Put32(header, length);
		std::memcpy(out.data() + at + 0x10, header.data(), 12);
		out[at + 0x1C] = 64;
		out[at + 0x1F] = 1;
		Bytes speed;
		Put32(speed, 8363);
		std::memcpy(out.data() + at + 0x20, speed.data(), 4);
		std::memcpy(out.data() + at + 0x4C, "SCRS", 4);
		uint32_t sample = align();
		out[at + 0x0D] = uint8_t(sample >> 16);
		out[at + 0x0E] = uint8_t(sample);
		out[at + 0x0F] = uint8_t(sample >> 8);
		for (uint32_t i = 0; i < length; i++)
			out.push_back(i < length / 2 ? 0xE0 : 0x20);

		// Pattern 0 is silent; patterns 1 and 2 start a note on row 0.
		const uint8_t notes[patterns] = { 0, 0x40, 0x60 };
		for (int p = 0; p < patterns; p++)
		{
			uint32_t pointer = align();
			set16(pointers + 2 + 2 * size_t(p), pointer);
			Bytes packed;
			if (notes[p])
			{
				packed.push_back(0x20);
				packed.push_back(notes[p]);
				packed.push_back(1);
			}
			packed.insert(packed.end(), 64, 0);
			Put16(out, uint32_t(packed.size() + 2));
			out.insert(out.end(), packed.begin(), packed.end());
		}
		return out;
	}

	// Fake movie decoders for the movie player and its users.

	// What the fake decoders saw.
	struct DecoderLog
	{
		std::vector<std::string> VideoPackets;
		std::vector<size_t> AudioBlocks;
		int Channels = -1;
		int BlockAlign = -1;
	};

	// Each packet is a picture `width` pixels wide whose pixels are the
	// packet's bytes three at a time (blue, green, red). An empty packet holds
	// no picture; one that starts with 0xEE is corrupt.
	class FakeVideoDecoder : public IVideoDecoder
	{
	public:
		FakeVideoDecoder(DecoderLog& log, int width) : log(log), width(width) {}

		int Decode(const void* data, int size) override
		{
			std::string packet = size > 0 ? std::string((const char*)data, size) : std::string();
			log.VideoPackets.push_back(packet);
			if (packet.empty())
				return 0;
			if ((uint8_t)packet[0] == 0xEE)
				return 2;
			height = (int)(packet.size() / 3 / width);
			pixels.assign((size_t)width * height, 0);
			for (size_t i = 0; i < pixels.size(); i++)
				pixels[i] = 0xFF000000u | (uint8_t)packet[3 * i + 2] << 16 | (uint8_t)packet[3 * i + 1] << 8 | (uint8_t)packet[3 * i];
			return 1;
		}
		int GetWidth() override { return width; }
		int GetHeight() override { return height; }
		const uint32_t* GetPixels() override { return pixels.data(); }

	private:
		DecoderLog& log;
		int width;
		int height = 0;
		std::vector<uint32_t> pixels;
	};

	// Each block's bytes are its 16-bit samples; a block that starts with
	// 0xEE is corrupt.
	class FakeAudioDecoder : public IAudioDecoder
	{
	public:
		FakeAudioDecoder(DecoderLog& log, int channels) : log(log), channels(channels) {}

		int Decode(const void* data, int size) override
		{
			log.AudioBlocks.push_back((size_t)size);
			if (size > 0 && *(const uint8_t*)data == 0xEE)
				return 2;
			samples.assign(size / 2, 0);
			if (!samples.empty())
				std::memcpy(samples.data(), data, samples.size() * 2);
			return 1;
		}
		const int16_t* GetSamples() override { return samples.data(); }
		int GetSampleCount() override { return (int)samples.size() / channels; }

	private:
		DecoderLog& log;
		int channels;
		std::vector<int16_t> samples;
	};

	inline VideoDecoderFactories Fakes(DecoderLog& log, int width = 1)
	{
		VideoDecoderFactories factories;
		factories.CreateVideo = [&log, width]() -> IVideoDecoder* { return new FakeVideoDecoder(log, width); };
		factories.CreateAudio = [&log](int channels, int blockAlign) -> IAudioDecoder*
		{
			log.Channels = channels;
			log.BlockAlign = blockAlign;
			return new FakeAudioDecoder(log, channels);
		};
		return factories;
	}

	// Writes "IV50" as the video stream's handler and compression, the way the
	// games' movies carry them.
	inline void MarkAsIndeo5(std::string& file)
	{
		size_t header = file.find("strh");
		while (header != std::string::npos && file.compare(header + 8, 4, "vids") != 0)
			header = file.find("strh", header + 4);
		ASSERT_NE(header, std::string::npos);
		file.replace(header + 12, 4, "IV50");
		size_t format = file.find("strf", header);
		ASSERT_NE(format, std::string::npos);
		file.replace(format + 8 + 16, 4, "IV50");
	}
}
