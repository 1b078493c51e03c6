#pragma once

// Sound files for the audio tests: tones made by the ffmpeg tool at test
// time, its own decode of them as the reference, and small files built byte
// by byte (WAVE with sampler loops, a tracker module with sub-songs).

#include "audio/audiosource.h"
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
}
