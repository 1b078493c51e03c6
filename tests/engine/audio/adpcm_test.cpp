// The decoder library's Microsoft ADPCM decoder against ffmpeg: files encoded
// here with ffmpeg decode block by block to exactly ffmpeg's own samples.

#include "QuorvelVideo/quorvelvideo.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
	struct WaveFile
	{
		int Channels = 0;
		int BlockAlign = 0;
		std::string Data;
	};

	uint32_t Read32(const std::string& bytes, size_t at)
	{
		uint32_t value = 0;
		for (int i = 3; i >= 0; i--)
			value = (value << 8) | (uint8_t)bytes[at + i];
		return value;
	}

	uint16_t Read16(const std::string& bytes, size_t at)
	{
		return (uint16_t)((uint8_t)bytes[at] | ((uint8_t)bytes[at + 1] << 8));
	}

	WaveFile ReadWave(const std::string& path)
	{
		std::ifstream f(path, std::ios::binary);
		std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
		WaveFile wave;
		for (size_t at = 12; at + 8 <= bytes.size();)
		{
			std::string code = bytes.substr(at, 4);
			uint32_t size = Read32(bytes, at + 4);
			if (code == "fmt ")
			{
				wave.Channels = Read16(bytes, at + 10);
				wave.BlockAlign = Read16(bytes, at + 20);
			}
			else if (code == "data")
			{
				wave.Data = bytes.substr(at + 8, size);
			}
			at += 8 + size + (size & 1);
		}
		return wave;
	}

	std::vector<int16_t> ToSamples(const std::string& bytes)
	{
		std::vector<int16_t> samples(bytes.size() / 2);
		std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
		return samples;
	}

	// Encodes the lavfi source with ffmpeg's Microsoft ADPCM encoder and
	// decodes it again with ffmpeg, then with our decoder one block at a time.
	void CheckAgainstFfmpeg(const std::string& source, int channels)
	{
		qetest::ScratchFolder folder("qe-adpcm");
		std::string wav = (folder / "sound.wav").string();
		auto encoded = qetest::RunCommand("ffmpeg -v error -y -f lavfi -i '" + source + "'" + (channels <= 2 ? " -ac " + std::to_string(channels) : std::string()) +
			" -c:a adpcm_ms -block_size 1024 -fflags +bitexact '" + wav + "'", "");
		ASSERT_EQ(encoded.status, 0);
		auto decoded = qetest::RunCommand("ffmpeg -v error -i '" + wav + "' -f s16le -c:a pcm_s16le -", "");
		ASSERT_EQ(decoded.status, 0);
		std::vector<int16_t> expected = ToSamples(decoded.output);
		ASSERT_FALSE(expected.empty());

		WaveFile wave = ReadWave(wav);
		ASSERT_EQ(wave.Channels, channels);
		ASSERT_EQ(wave.BlockAlign, 1024);
		ASSERT_EQ(wave.Data.size() % 1024, 0u);

		std::unique_ptr<IAudioDecoder> decoder(CreateAudioDecoder(wave.Channels, wave.BlockAlign));
		ASSERT_NE(decoder, nullptr);
		std::vector<int16_t> samples;
		for (size_t at = 0; at < wave.Data.size(); at += 1024)
		{
			ASSERT_EQ(decoder->Decode(wave.Data.data() + at, 1024), 1) << "block at " << at;
			// 1024-byte blocks hold 2036 samples per channel in mono, 1012 in stereo.
			int count = decoder->GetSampleCount();
			if (channels <= 2)
			{
				EXPECT_EQ(count, channels == 1 ? 2036 : 1012);
			}
			const int16_t* block = decoder->GetSamples();
			if (channels <= 2)
			{
				samples.insert(samples.end(), block, block + count * channels);
			}
			else
			{
				// Kept channel after channel: interleave them as ffmpeg writes them.
				for (int i = 0; i < count; i++)
					for (int c = 0; c < channels; c++)
						samples.push_back(block[c * count + i]);
			}
		}
		ASSERT_EQ(samples.size(), expected.size());
		EXPECT_TRUE(samples == expected);
	}
}

TEST(AdpcmDecoder, MonoMatchesFfmpeg)
{
	CheckAgainstFfmpeg("aevalsrc=0.8*sin(440*2*PI*t)+0.1*sin(3000*2*PI*t):s=22050:d=1.5", 1);
}

TEST(AdpcmDecoder, StereoMatchesFfmpeg)
{
	// Different signals left and right, so swapped or planar channels show.
	CheckAgainstFfmpeg("aevalsrc=0.7*sin(440*2*PI*t)|0.5*sin(1250*2*PI*t)*(1-t/2):s=22050:d=1.5:c=stereo", 2);
}

TEST(AdpcmDecoder, RefusesWhatItCannotDecode)
{
	// Channel counts outside 1 to 6 give no decoder.
	for (int channels : { 0, -1, 7 })
		EXPECT_EQ(std::unique_ptr<IAudioDecoder>(CreateAudioDecoder(channels, 1024)), nullptr) << channels;
	for (int channels = 1; channels <= 6; channels++)
		EXPECT_NE(std::unique_ptr<IAudioDecoder>(CreateAudioDecoder(channels, 1024)), nullptr) << channels;

	std::unique_ptr<IAudioDecoder> decoder(CreateAudioDecoder(2, 1024));
	ASSERT_NE(decoder, nullptr);
	// A block predictor above 6 makes the block corrupt.
	std::vector<uint8_t> block(1024, 0);
	block[0] = 7;
	EXPECT_EQ(decoder->Decode(block.data(), (int)block.size()), 2);
	EXPECT_EQ(decoder->Decode(block.data(), -5), 2);
	EXPECT_EQ(decoder->Decode(nullptr, 0), 0);
	// The decoder goes on after an error.
	block[0] = 0;
	block[1] = 0;
	EXPECT_EQ(decoder->Decode(block.data(), (int)block.size()), 1);
	EXPECT_EQ(decoder->GetSampleCount(), 1012);
}

TEST(AdpcmDecoder, MoreThanTwoChannelsComeChannelAfterChannel)
{
	// ffmpeg encodes this format in mono and stereo only. With more channels
	// a block holds one part per channel: predictor, delta, the second and the
	// first sample, then the nibbles. Each part here starts with its own pair
	// of samples, which come out first in that channel's run.
	const int channels = 3, part = 11, blockAlign = channels * part;
	std::unique_ptr<IAudioDecoder> decoder(CreateAudioDecoder(channels, blockAlign));
	ASSERT_NE(decoder, nullptr);
	std::vector<uint8_t> block(blockAlign, 0);
	for (int c = 0; c < channels; c++)
	{
		uint8_t* p = &block[c * part];
		int16_t delta = 16, sample1 = (int16_t)(1000 * (c + 1)), sample2 = (int16_t)(-1000 * (c + 1));
		std::memcpy(p + 1, &delta, 2);
		std::memcpy(p + 3, &sample1, 2);
		std::memcpy(p + 5, &sample2, 2);
	}
	ASSERT_EQ(decoder->Decode(block.data(), blockAlign), 1);
	int count = decoder->GetSampleCount();
	ASSERT_EQ(count, 2 + 2 * (part - 7));
	const int16_t* samples = decoder->GetSamples();
	for (int c = 0; c < channels; c++)
	{
		EXPECT_EQ(samples[c * count + 0], -1000 * (c + 1)) << c;
		EXPECT_EQ(samples[c * count + 1], 1000 * (c + 1)) << c;
	}
}
