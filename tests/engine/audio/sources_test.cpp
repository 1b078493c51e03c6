// The audio sources by format against the ffmpeg tool's own decode of the same
// files (made at test time), and the reading rules every caller relies on:
// short reads at the end, loops from WAVE sampler chunks, module sub-songs,
// the resampler's length, and files opened by extension.
#include "audio/audiosource.h"

#include "audiofixtures.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace
{
	using namespace audiotest;
	namespace fs = std::filesystem;

#define REQUIRE_FFMPEG()          \
	if (!HaveFfmpeg())            \
	GTEST_SKIP() << "the ffmpeg tool is not installed; the decoders are not compared with it"

	// Pearson correlation of a and b over their overlap when b is shifted by lag.
	double Correlation(const std::vector<float>& a, const std::vector<float>& b, int lag)
	{
		double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
		int64_t n = 0;
		for (int64_t i = 0; i < int64_t(a.size()); i++)
		{
			int64_t j = i + lag;
			if (j < 0 || j >= int64_t(b.size()))
				continue;
			double x = a[size_t(i)], y = b[size_t(j)];
			sa += x;
			sb += y;
			saa += x * x;
			sbb += y * y;
			sab += x * y;
			n++;
		}
		if (n == 0)
			return 0;
		double cov = sab - sa * sb / double(n);
		double va = saa - sa * sa / double(n);
		double vb = sbb - sb * sb / double(n);
		return va > 0 && vb > 0 ? cov / std::sqrt(va * vb) : 0;
	}

	// The lag of b against a with the best correlation, within +-range.
	int BestLag(const std::vector<float>& a, const std::vector<float>& b, int range)
	{
		int best = 0;
		double bestValue = -2;
		for (int lag = -range; lag <= range; lag++)
		{
			double c = Correlation(a, b, lag);
			if (c > bestValue)
			{
				bestValue = c;
				best = lag;
			}
		}
		return best;
	}

	double SnrDb(const std::vector<float>& reference, const std::vector<float>& test)
	{
		size_t n = std::min(reference.size(), test.size());
		double signal = 0, noise = 0;
		for (size_t i = 0; i < n; i++)
		{
			signal += double(reference[i]) * reference[i];
			double d = double(reference[i]) - test[i];
			noise += d * d;
		}
		return noise == 0 ? 999.0 : 10.0 * std::log10(signal / noise);
	}

	class Sources : public ::testing::Test
	{
	protected:
		qetest::ScratchFolder scratch{ "qe-audio-sources" };
	};

	/////////////////////////////////////////////////////////////////////////
	// Against ffmpeg

	// WAVE, Wave64 and FLAC are lossless: the same values as ffmpeg's decode,
	// mono and stereo, with the rate, channels and length of the file.
	TEST_F(Sources, LosslessFormatsEqualFfmpegSampleForSample)
	{
		REQUIRE_FFMPEG();
		for (const char* extension : { "wav", "w64", "flac" })
		{
			for (int channels : { 1, 2 })
			{
				SCOPED_TRACE(std::string(extension) + ", " + std::to_string(channels) + " channels");
				fs::path path = scratch / ("tone" + std::to_string(channels) + "." + extension);
				ASSERT_TRUE(MakeTone(path, channels));
				std::vector<float> reference = FfmpegDecode(path);
				// ffmpeg's Wave64 data chunk is padded to 8 bytes and its size
				// counts the padding: both decoders play it.
				ASSERT_GE(reference.size(), size_t(22050 * channels));
				ASSERT_LE(reference.size(), size_t(22050 * channels + 4));

				std::unique_ptr<AudioSource> source = std::string(extension) != "flac" ? AudioSource::CreateWav(ReadFileBytes(path)) : AudioSource::CreateFlac(ReadFileBytes(path));
				EXPECT_EQ(source->GetFrequency(), 22050);
				EXPECT_EQ(source->GetChannels(), channels);
				EXPECT_EQ(source->GetSamples(), int64_t(reference.size()) / channels);
				std::vector<float> values = ReadAll(source.get(), 1000 * channels);
				ASSERT_EQ(values.size(), reference.size());
				EXPECT_TRUE(values == reference);
				EXPECT_EQ(source->ReadSamples(values.data(), 2), 0) << "reads after the end give nothing";
			}
		}
	}

	// A seek to a frame continues there, and clears the end of a stream that
	// had ended.
	TEST_F(Sources, LosslessSeekRestartsAnEndedStream)
	{
		REQUIRE_FFMPEG();
		for (const char* extension : { "wav", "flac" })
		{
			SCOPED_TRACE(extension);
			fs::path path = scratch / (std::string("seek.") + extension);
			ASSERT_TRUE(MakeTone(path, 2));
			std::vector<float> reference = FfmpegDecode(path);
			std::unique_ptr<AudioSource> source = std::string(extension) == "wav" ? AudioSource::CreateWav(ReadFileBytes(path)) : AudioSource::CreateFlac(ReadFileBytes(path));
			ReadAll(source.get());
			source->SeekToSample(20000);
			std::vector<float> tail = ReadAll(source.get(), 512);
			ASSERT_EQ(tail.size(), size_t(2050 * 2));
			EXPECT_TRUE(std::equal(tail.begin(), tail.end(), reference.begin() + 40000));
		}
	}

	// MPEG layer 3 and layer 2: the decode follows ffmpeg's once the decoders'
	// different delays are aligned.
	TEST_F(Sources, MpegCorrelatesWithFfmpeg)
	{
		REQUIRE_FFMPEG();
		struct Case
		{
			const char* Name;
			const char* Extra;
			int Channels;
		};
		const Case cases[] = {
			{ "tone.mp3", "-c:a libmp3lame -b:a 128k", 1 },
			{ "tone2.mp3", "-c:a libmp3lame -b:a 192k", 2 },
			{ "tone.mp2", "-c:a mp2 -b:a 128k", 1 },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Name);
			fs::path path = scratch / c.Name;
			ASSERT_TRUE(MakeTone(path, c.Channels, 1.0, 22050, c.Extra));
			std::vector<float> reference = FfmpegDecode(path);
			std::unique_ptr<AudioSource> source = AudioSource::CreateMp3(ReadFileBytes(path));
			EXPECT_EQ(source->GetFrequency(), 22050);
			EXPECT_EQ(source->GetChannels(), c.Channels);
			std::vector<float> values = ReadAll(source.get());
			// Within two MPEG frames of ffmpeg's length and of what the source states.
			EXPECT_NEAR(double(values.size()), double(reference.size()), 2 * 1152.0 * c.Channels);
			EXPECT_EQ(int64_t(values.size()), source->GetSamples() * c.Channels);
			int lag = BestLag(reference, values, 2400);
			EXPECT_GT(Correlation(reference, values, lag), 0.999) << "lag " << lag;

			// A seek after the end plays from the new place again (the decoder's
			// history after a seek may round a value differently by one step).
			source->SeekToSample(0);
			std::vector<float> again = ReadAll(source.get());
			ASSERT_EQ(again.size(), values.size());
			float largest = 0;
			for (size_t i = 0; i < values.size(); i++)
				largest = std::max(largest, std::fabs(again[i] - values[i]));
			EXPECT_LE(largest, 1.0f / 32768.0f);
		}
	}

	// Vorbis: within 60 dB of ffmpeg's decode of the same file.
	TEST_F(Sources, OggVorbisMatchesFfmpegAbove60dB)
	{
		REQUIRE_FFMPEG();
		for (int channels : { 1, 2 })
		{
			SCOPED_TRACE(std::to_string(channels) + " channels");
			fs::path path = scratch / ("tone" + std::to_string(channels) + ".ogg");
			ASSERT_TRUE(MakeTone(path, channels, 1.0, 22050, "-c:a libvorbis -q:a 4"));
			std::vector<float> reference = FfmpegDecode(path, true);
			ASSERT_FALSE(reference.empty());
			std::unique_ptr<AudioSource> source = AudioSource::CreateOgg(ReadFileBytes(path), false);
			EXPECT_EQ(source->GetFrequency(), 22050);
			EXPECT_EQ(source->GetChannels(), channels);
			EXPECT_EQ(source->GetSamples(), 0);
			std::vector<float> values = ReadAll(source.get(), 1000 * channels);
			ASSERT_GE(values.size(), reference.size() - 1024 * channels);
			EXPECT_GT(SnrDb(reference, values), 60.0);
		}
	}

	// A looping Ogg source gives a short read at the end of each pass and then
	// starts again; seeking to 0 restarts a plain one.
	TEST_F(Sources, OggLoopsAfterAShortRead)
	{
		REQUIRE_FFMPEG();
		fs::path path = scratch / "loop.ogg";
		ASSERT_TRUE(MakeTone(path, 1, 0.5, 22050, "-c:a libvorbis"));
		std::unique_ptr<AudioSource> looping = AudioSource::CreateOgg(ReadFileBytes(path), true);
		std::vector<float> first = ReadAll(looping.get(), 1000);
		std::vector<float> second = ReadAll(looping.get(), 1000);
		ASSERT_FALSE(first.empty());
		EXPECT_TRUE(first == second);

		std::unique_ptr<AudioSource> plain = AudioSource::CreateOgg(ReadFileBytes(path), false);
		EXPECT_TRUE(ReadAll(plain.get(), 1000) == first);
		EXPECT_TRUE(ReadAll(plain.get(), 1000).empty());
		plain->SeekToSample(0);
		EXPECT_TRUE(ReadAll(plain.get(), 1000) == first);
	}

	// Ogg files one after another in one file (each its own stream): a later
	// stream with the first one's channels and rate plays on; one with fewer
	// channels (whose decoder has no second channel to read) or another rate
	// ends the source after the first.
	TEST_F(Sources, OggChainedStreamsPlayOnWhileTheirLayoutStays)
	{
		REQUIRE_FFMPEG();
		struct Case
		{
			const char* What;
			int Channels;
			int Rate;
			bool PlaysOn;
		};
		const Case cases[] = {
			{ "the same layout", 2, 22050, true },
			{ "mono after stereo", 1, 22050, false },
			{ "another rate", 2, 44100, false },
		};
		fs::path firstPath = scratch / "first.ogg";
		ASSERT_TRUE(MakeTone(firstPath, 2, 0.5, 22050, "-c:a libvorbis -fflags +bitexact -serial_offset 1"));
		Array<uint8_t> first = ReadFileBytes(firstPath);
		std::vector<float> alone = ReadAll(AudioSource::CreateOgg(first, false).get(), 1000);
		ASSERT_GT(alone.size(), 20000u);
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.What);
			fs::path secondPath = scratch / "second.ogg";
			ASSERT_TRUE(MakeTone(secondPath, c.Channels, 0.5, c.Rate, "-c:a libvorbis -fflags +bitexact -serial_offset 2"));
			Array<uint8_t> second = ReadFileBytes(secondPath);
			Array<uint8_t> chained = first;
			for (uint64_t i = 0; i < second.Count; i++)
				chained.Add(second.Data[i]);
			std::unique_ptr<AudioSource> source = AudioSource::CreateOgg(chained, false);
			EXPECT_EQ(source->GetChannels(), 2);
			EXPECT_EQ(source->GetFrequency(), 22050);
			std::vector<float> values = ReadAll(source.get(), 1000);
			ASSERT_GE(values.size(), alone.size());
			EXPECT_TRUE(std::equal(alone.begin(), alone.end(), values.begin()));
			if (c.PlaysOn)
				EXPECT_EQ(values.size(), 2 * alone.size());
			else
				EXPECT_EQ(values.size(), alone.size());
		}
	}

	/////////////////////////////////////////////////////////////////////////
	// Reading rules

	// Stereo, 1000 frames, read 256 values at a time: seven full reads, then
	// 208 values, then nothing. A count that is not a whole number of frames
	// gives the whole frames in it and does not end the stream.
	TEST_F(Sources, WaveReadsEndOnlyWhenFramesRunOut)
	{
		Bytes wave = MakeWave(2, 22050, Ramp(1000, 2));
		std::unique_ptr<AudioSource> source = AudioSource::CreateWav(ToArray(wave));
		std::vector<float> buffer(256);
		for (int i = 0; i < 7; i++)
			EXPECT_EQ(source->ReadSamples(buffer.data(), 256), 256) << "read " << i;
		EXPECT_EQ(source->ReadSamples(buffer.data(), 256), 208);
		EXPECT_EQ(source->ReadSamples(buffer.data(), 256), 0);

		std::unique_ptr<AudioSource> odd = AudioSource::CreateWav(ToArray(wave));
		EXPECT_EQ(odd->ReadSamples(buffer.data(), 255), 254);
		EXPECT_EQ(odd->ReadSamples(buffer.data(), 256), 256) << "an odd count does not end the stream";
		EXPECT_EQ(odd->ReadSamples(buffer.data(), 1), 0);
		EXPECT_EQ(odd->ReadSamples(buffer.data(), 256), 256) << "nor does a count below one frame";
	}

	// The sampler chunk's loop becomes the source's loop when it lists exactly
	// one; the end is the loop's last frame as stored.
	TEST_F(Sources, WaveSamplerChunkSetsTheLoop)
	{
		struct Case
		{
			const char* What;
			std::vector<WaveLoop> Loops;
			bool Looping;
			int64_t Start;
			int64_t End;
		};
		const Case cases[] = {
			{ "no sampler chunk", {}, false, 0, 0 },
			{ "one loop", { { 100, 899 } }, true, 100, 899 },
			{ "two loops", { { 100, 899 }, { 10, 20 } }, false, 0, 0 },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.What);
			std::unique_ptr<AudioSource> source = AudioSource::CreateWav(ToArray(MakeWave(1, 22050, Ramp(1000, 1), c.Loops)));
			EXPECT_EQ(source->Looping, c.Looping);
			EXPECT_EQ(source->LoopStart, c.Start);
			EXPECT_EQ(source->LoopEnd, c.End);
			EXPECT_EQ(ReadAll(source.get()).size(), 1000u);
		}
	}

	// A sampler chunk added to a file that ffmpeg wrote is found after its data.
	TEST_F(Sources, WaveLoopFromFfmpegFile)
	{
		REQUIRE_FFMPEG();
		fs::path path = scratch / "loop.wav";
		ASSERT_TRUE(MakeTone(path, 1, 1.0));
		Array<uint8_t> file = ReadFileBytes(path);
		Bytes bytes(file.begin(), file.end());
		// Append a sampler chunk with one loop to ffmpeg's file.
		Bytes withLoop = MakeWave(1, 22050, {}, { { 500, 20999 } });
		size_t smpl = 44;
		bytes.insert(bytes.end(), withLoop.begin() + long(smpl), withLoop.end());
		uint32_t riff = uint32_t(bytes.size() - 8);
		std::memcpy(bytes.data() + 4, &riff, 4);
		std::unique_ptr<AudioSource> source = AudioSource::CreateWav(ToArray(bytes));
		EXPECT_TRUE(source->Looping);
		EXPECT_EQ(source->LoopStart, 500);
		EXPECT_EQ(source->LoopEnd, 20999);
		EXPECT_EQ(source->GetSamples(), 22050);
	}

	// 22050 to 44100 Hz: twice the stated length and twice the values, and
	// the tone is still the tone (the resampled signal against ffmpeg's own
	// 44100 Hz version of it).
	TEST_F(Sources, ResamplerDoublesTheLength)
	{
		Bytes wave = MakeWave(2, 22050, Ramp(22050, 2));
		std::unique_ptr<AudioSource> source = AudioSource::CreateResampler(44100, AudioSource::CreateWav(ToArray(wave)));
		EXPECT_EQ(source->GetFrequency(), 44100);
		EXPECT_EQ(source->GetChannels(), 2);
		EXPECT_EQ(source->GetSamples(), 44100);
		std::vector<float> values = ReadAll(source.get(), 1000);
		EXPECT_NEAR(double(values.size()), 88200.0, 4.0);

		if (!HaveFfmpeg())
			return;
		fs::path low = scratch / "low.wav";
		fs::path high = scratch / "high.wav";
		ASSERT_TRUE(MakeTone(low, 1, 1.0, 22050));
		ASSERT_TRUE(MakeTone(high, 1, 1.0, 44100));
		std::vector<float> reference = FfmpegDecode(high);
		std::unique_ptr<AudioSource> tone = AudioSource::CreateResampler(44100, AudioSource::CreateWav(ReadFileBytes(low)));
		std::vector<float> resampled = ReadAll(tone.get());
		EXPECT_NEAR(double(resampled.size()), 44100.0, 2.0);
		// Away from the edges the two agree closely.
		std::vector<float> a(reference.begin() + 2000, reference.end() - 2000);
		std::vector<float> b(resampled.begin() + 2000, resampled.begin() + 2000 + long(a.size()));
		int lag = BestLag(a, b, 8);
		EXPECT_EQ(lag, 0);
		EXPECT_GT(Correlation(a, b, 0), 0.9999);

		// A seek restarts the conversion at the matching place of the source.
		tone->SeekToSample(22050);
		std::vector<float> tail = ReadAll(tone.get());
		EXPECT_NEAR(double(tail.size()), 22050.0, 2.0);
	}

	/////////////////////////////////////////////////////////////////////////
	// Tracker modules

	std::vector<float> RenderSubsong(const Bytes& module, int subsong)
	{
		std::unique_ptr<AudioSource> source = AudioSource::CreateOpenMPT(ToArray(module), true, subsong);
		std::vector<float> values(8192);
		EXPECT_EQ(source->ReadSamples(values.data(), int64_t(values.size())), int64_t(values.size()));
		return values;
	}

	bool Silent(const std::vector<float>& values)
	{
		return std::all_of(values.begin(), values.end(), [](float v) { return v == 0.0f; });
	}

	// A sub-song past the last plays the last; 0 or a negative one plays the first.
	TEST_F(Sources, ModuleSubsongsAreClamped)
	{
		Bytes module = MakeModule();
		std::vector<float> first = RenderSubsong(module, 0);
		std::vector<float> second = RenderSubsong(module, 1);
		std::vector<float> third = RenderSubsong(module, 2);
		EXPECT_TRUE(Silent(first));
		EXPECT_FALSE(Silent(second));
		EXPECT_FALSE(Silent(third));
		EXPECT_FALSE(second == third);
		EXPECT_TRUE(RenderSubsong(module, 5) == third);
		EXPECT_TRUE(RenderSubsong(module, -4) == first);
	}

	// 44100 Hz stereo, of no stated length, and it never ends: every read of
	// 256 values gives 256, far past the song's end.
	TEST_F(Sources, ModuleNeverEnds)
	{
		std::unique_ptr<AudioSource> source = AudioSource::CreateOpenMPT(ToArray(MakeModule()), false, 1);
		EXPECT_EQ(source->GetFrequency(), 44100);
		EXPECT_EQ(source->GetChannels(), 2);
		EXPECT_EQ(source->GetSamples(), -1);
		std::vector<float> values(256);
		// Ten seconds, several times the song's length.
		for (int i = 0; i < 44100 * 10 / 128; i++)
			ASSERT_EQ(source->ReadSamples(values.data(), 256), 256) << "read " << i;
	}

	/////////////////////////////////////////////////////////////////////////
	// Files by extension

	TEST_F(Sources, FilesOpenByExtension)
	{
		Bytes wave = MakeWave(1, 11025, Ramp(300, 1));
		auto write = [&](const std::string& name, const Bytes& bytes) {
			std::ofstream(scratch / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
			return (scratch / name).string();
		};
		std::unique_ptr<AudioSource> upper = AudioSource::CreateFromFile(write("speech.WAV", wave), false);
		ASSERT_NE(upper, nullptr);
		EXPECT_EQ(upper->GetFrequency(), 11025);
		EXPECT_EQ(upper->GetSamples(), 300);

		EXPECT_EQ(AudioSource::CreateFromFile(write("tiny.OGG", { 1, 2, 3 }), false), nullptr) << "the Vorbis decoder refuses it";
		EXPECT_EQ(AudioSource::CreateFromFile(write("song.it", MakeModule()), false), nullptr) << "an extension not in the list";
		EXPECT_EQ(AudioSource::CreateFromFile(write("wave.mp3", wave), false), nullptr) << "a WAVE named as MPEG";
		EXPECT_EQ(AudioSource::CreateFromFile((scratch / "missing.wav").string(), false), nullptr);

		if (!HaveFfmpeg())
			return;
		for (const char* name : { "music.Flac", "music.ogg", "music.mp3" })
		{
			SCOPED_TRACE(name);
			fs::path path = scratch / name;
			std::string extra = std::string(name) == "music.ogg" ? "-c:a libvorbis" : "";
			ASSERT_TRUE(MakeTone(path, 2, 0.25, 22050, extra));
			std::unique_ptr<AudioSource> source = AudioSource::CreateFromFile(path.string(), true);
			ASSERT_NE(source, nullptr);
			EXPECT_EQ(source->GetChannels(), 2);
			EXPECT_EQ(source->GetFrequency(), 22050);
		}
	}
}
