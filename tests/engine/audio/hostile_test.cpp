// Damaged sound files of every format: cut short at many lengths, filled with
// noise, or with noise after a good start. Each either raises the format's
// error or gives a source that reads to an end; none crashes or hangs.
#include "audio/audiosource.h"
#include "audio/sounddecode.h"

#include "audiofixtures.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{
	using namespace audiotest;
	namespace fs = std::filesystem;

	struct Format
	{
		const char* Name;
		std::function<std::unique_ptr<AudioSource>(Array<uint8_t>)> Open;
		const char* Message;
		Bytes Good;
	};

	std::string FirstLine(const std::exception& e)
	{
		std::string text = e.what();
		return text.substr(0, text.find('\n'));
	}

	Bytes Noise(size_t size, uint32_t seed)
	{
		std::mt19937 random(seed);
		Bytes bytes(size);
		for (uint8_t& b : bytes)
			b = uint8_t(random());
		return bytes;
	}

	Bytes FfmpegFile(const qetest::ScratchFolder& scratch, const std::string& name, const std::string& extra)
	{
		fs::path path = scratch / name;
		if (!MakeTone(path, 2, 0.5, 22050, extra))
			return {};
		Array<uint8_t> data = ReadFileBytes(path);
		return Bytes(data.begin(), data.end());
	}

	// The outcome of opening and reading damaged bytes: "" when a source
	// opened and read to its end, else the first line of the error.
	std::string Try(const Format& format, const Bytes& bytes)
	{
		try
		{
			std::unique_ptr<AudioSource> source = format.Open(ToArray(bytes));
			EXPECT_GE(source->GetChannels(), 1);
			EXPECT_GE(source->GetFrequency(), 1);
			std::vector<float> buffer(4096);
			// A module never ends: a second of it is enough.
			int reads = std::string(format.Name) == "module" ? 22 : 1000000;
			for (int i = 0; i < reads; i++)
			{
				if (source->ReadSamples(buffer.data(), 4096) < 4096)
					break;
			}
			source->SeekToSample(0);
			source->ReadSamples(buffer.data(), 4096);
			return "";
		}
		catch (const std::exception& e)
		{
			std::string line = FirstLine(e);
			return line.empty() ? std::string("(an error without a message)") : line;
		}
	}

	TEST(HostileSources, DamagedFilesRaiseOrEnd)
	{
		qetest::ScratchFolder scratch("qe-audio-hostile");
		std::vector<Format> formats = {
			{ "wav", [](Array<uint8_t> b) { return AudioSource::CreateWav(std::move(b)); }, "Could not open wav file", MakeWave(2, 22050, Ramp(4000, 2), { { 10, 200 } }) },
			{ "module", [](Array<uint8_t> b) { return AudioSource::CreateOpenMPT(std::move(b), false, 0); }, "Module file unsupported by OpenMPT", {} },
		};
		if (HaveFfmpeg())
		{
			formats.push_back({ "flac", [](Array<uint8_t> b) { return AudioSource::CreateFlac(std::move(b)); }, "Could not open flac file", FfmpegFile(scratch, "t.flac", "") });
			formats.push_back({ "mp3", [](Array<uint8_t> b) { return AudioSource::CreateMp3(std::move(b)); }, "mp3dec_ex_open_buf failed", FfmpegFile(scratch, "t.mp3", "-c:a libmp3lame") });
			formats.push_back({ "mp2", [](Array<uint8_t> b) { return AudioSource::CreateMp3(std::move(b)); }, "mp3dec_ex_open_buf failed", FfmpegFile(scratch, "t.mp2", "-c:a mp2") });
			formats.push_back({ "ogg", [](Array<uint8_t> b) { return AudioSource::CreateOgg(std::move(b), false); }, "Unable to read ogg file", FfmpegFile(scratch, "t.ogg", "-c:a libvorbis") });
			formats.push_back({ "ogg looping", [](Array<uint8_t> b) { return AudioSource::CreateOgg(std::move(b), true); }, "Unable to read ogg file", FfmpegFile(scratch, "t2.ogg", "-c:a libvorbis") });
		}
		else
		{
			std::cout << "the ffmpeg tool is not installed: FLAC, MPEG and Ogg files are not tried\n";
		}
		// The module of the sources test is not shared here: a short S3M
		// header with nothing behind it stands for one.
		formats[1].Good = Bytes(0x60, 0);
		std::memcpy(formats[1].Good.data() + 0x2C, "SCRM", 4);
		formats[1].Good[0x1D] = 16;

		for (const Format& format : formats)
		{
			SCOPED_TRACE(format.Name);
			ASSERT_FALSE(format.Good.empty());
			const Bytes& good = format.Good;

			// Too short to hold any header: always the format's error.
			for (size_t length : { size_t(0), size_t(1), size_t(3), size_t(4), size_t(11) })
				EXPECT_EQ(Try(format, Bytes(good.begin(), good.begin() + long(std::min(length, good.size())))), format.Message) << length << " bytes";

			// Cut anywhere else: the error, or whatever the bytes hold.
			for (size_t length : { size_t(12), size_t(40), size_t(44), size_t(45), size_t(100), good.size() / 3, good.size() / 2, good.size() - 7, good.size() - 1 })
			{
				std::string outcome = Try(format, Bytes(good.begin(), good.begin() + long(std::min(length, good.size()))));
				EXPECT_TRUE(outcome.empty() || outcome == format.Message) << length << " bytes: " << outcome;
			}

			// Noise alone, noise after the start, and noise over the middle.
			for (uint32_t seed : { 1u, 2u, 3u })
			{
				Bytes noise = Noise(good.size(), seed);
				std::string alone = Try(format, noise);
				EXPECT_TRUE(alone.empty() || alone == format.Message) << "noise " << seed << ": " << alone;
				Bytes tail = good;
				std::copy(noise.begin() + long(std::min<size_t>(64, good.size())), noise.end(), tail.begin() + long(std::min<size_t>(64, good.size())));
				std::string after = Try(format, tail);
				EXPECT_TRUE(after.empty() || after == format.Message) << "noise after the start " << seed << ": " << after;
				Bytes middle = good;
				for (size_t i = good.size() / 3; i < good.size() * 2 / 3; i++)
					middle[i] = noise[i];
				std::string damaged = Try(format, middle);
				EXPECT_TRUE(damaged.empty() || damaged == format.Message) << "noise in the middle " << seed << ": " << damaged;
			}
		}
	}

	// WAVE headers that lie: no channels, no rate, a data size past the end of
	// the file, a sampler chunk that claims more loops than it holds.
	TEST(HostileSources, LyingWaveHeaders)
	{
		Bytes good = MakeWave(1, 22050, Ramp(500, 1), { { 1, 2 } });
		struct Case
		{
			const char* What;
			size_t At;
			uint32_t Value;
			int Bytes;
			bool Opens;
		};
		const Case cases[] = {
			{ "no channels", 22, 0, 2, false },
			{ "rate 0", 24, 0, 4, false },
			{ "data past the end", 40, 0x7FFFFFF0, 4, true },
			{ "RIFF size past the end", 4, 0xFFFFFFF0, 4, true },
			{ "sampler loops past the chunk", 44 + 1000 + 8 + 28, 100000, 4, true },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.What);
			Bytes bytes = good;
			for (int i = 0; i < c.Bytes; i++)
				bytes[c.At + size_t(i)] = uint8_t(c.Value >> (8 * i));
			Format wav = { "wav", [](Array<uint8_t> b) { return AudioSource::CreateWav(std::move(b)); }, "Could not open wav file", {} };
			std::string outcome = Try(wav, bytes);
			if (c.Opens)
				EXPECT_TRUE(outcome.empty() || outcome == "Could not open wav file") << outcome;
			else
				EXPECT_EQ(outcome, "Could not open wav file");
		}
	}

	// Lengths in the Vorbis comment header that reach past it (the decoder
	// would size its buffers by them) are refused.
	TEST(HostileSources, OggCommentLengthsPastTheHeader)
	{
		if (!HaveFfmpeg())
			GTEST_SKIP() << "the ffmpeg tool is not installed";
		qetest::ScratchFolder scratch("qe-audio-hostile");
		Bytes good = FfmpegFile(scratch, "c.ogg", "-c:a libvorbis");
		const uint8_t signature[] = { 3, 'v', 'o', 'r', 'b', 'i', 's' };
		auto found = std::search(good.begin(), good.end(), std::begin(signature), std::end(signature));
		ASSERT_NE(found, good.end());
		size_t vendorAt = size_t(found - good.begin()) + 7;
		uint32_t vendor = uint32_t(good[vendorAt]) | uint32_t(good[vendorAt + 1]) << 8 | uint32_t(good[vendorAt + 2]) << 16 | uint32_t(good[vendorAt + 3]) << 24;
		size_t countAt = vendorAt + 4 + vendor;
		struct Case
		{
			const char* What;
			size_t At;
			uint32_t Value;
		};
		const Case cases[] = {
			{ "vendor length -1", vendorAt, 0xFFFFFFFF },
			{ "vendor length past the packet", vendorAt, 0x7FFFFFF0 },
			{ "vendor length of the rest of the file", vendorAt, uint32_t(good.size()) },
			{ "comment count past the packet", countAt, 0x40000000 },
			{ "comment count -1", countAt, 0xFFFFFFFF },
		};
		Format ogg = { "ogg", [](Array<uint8_t> b) { return AudioSource::CreateOgg(std::move(b), false); }, "Unable to read ogg file", {} };
		EXPECT_EQ(Try(ogg, good), "");
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.What);
			Bytes bytes = good;
			for (int i = 0; i < 4; i++)
				bytes[c.At + size_t(i)] = uint8_t(c.Value >> (8 * i));
			EXPECT_EQ(Try(ogg, bytes), "Unable to read ogg file");
		}
	}

	// XA data whose stated sample count is far beyond what the data holds
	// makes only the samples the data holds.
	TEST(HostileSources, XaHintBeyondTheData)
	{
		Bytes data = Noise(15 * 10 + 7, 9);
		Array<uint8_t> wave = ConvertXAToWave(data.data(), data.size(), 0x7FFFFFFF, 1, 22050);
		EXPECT_EQ(wave.Count, 44u + 280u * 2u);
		Array<uint8_t> none = ConvertXAToWave(nullptr, 0, 100, 2, 22050);
		EXPECT_EQ(none.Count, 44u);
	}
}
