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

	// Bits in the Vorbis order (least significant first), for headers built
	// field by field.
	class BitWriter
	{
	public:
		BitWriter& Put(uint64_t value, int bits)
		{
			for (int i = 0; i < bits; i++, count++)
			{
				if (count % 8 == 0)
					bytes.push_back(0);
				bytes.back() |= uint8_t((i < 64 ? (value >> i) & 1 : 0) << (count % 8));
			}
			return *this;
		}
		Bytes Packet(const char* type) const
		{
			Bytes packet(type, type + 7);
			packet.insert(packet.end(), bytes.begin(), bytes.end());
			return packet;
		}

	private:
		Bytes bytes;
		int count = 0;
	};

	// One Ogg page holding whole packets, with its checksum.
	Bytes OggPage(const std::vector<Bytes>& packets, uint32_t serial, uint32_t sequence, uint8_t flags)
	{
		Bytes lacing, body;
		for (const Bytes& packet : packets)
		{
			size_t n = packet.size();
			for (; n >= 255; n -= 255)
				lacing.push_back(255);
			lacing.push_back(uint8_t(n));
			body.insert(body.end(), packet.begin(), packet.end());
		}
		Bytes page = { 'O', 'g', 'g', 'S', 0, flags };
		for (int i = 0; i < 8; i++)
			page.push_back(0);
		Put32(page, serial);
		Put32(page, sequence);
		Put32(page, 0);
		page.push_back(uint8_t(lacing.size()));
		page.insert(page.end(), lacing.begin(), lacing.end());
		page.insert(page.end(), body.begin(), body.end());
		uint32_t crc = 0;
		for (uint8_t b : page)
		{
			crc ^= uint32_t(b) << 24;
			for (int bit = 0; bit < 8; bit++)
				crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
		}
		for (int i = 0; i < 4; i++)
			page[22 + size_t(i)] = uint8_t(crc >> (8 * i));
		return page;
	}

	struct CraftedBooks
	{
		int Count;
		uint32_t Dimensions;
		int LengthBits; // every entry's code length: 2^LengthBits entries
		bool Lattice;   // values from a lattice of one value (dimensions past log2 of the entries)
	};

	// A mono 22050 Hz Ogg Vorbis file built field by field: its setup header
	// has the given codebooks, then a small book that a one-partition residue
	// uses, a floor of type 1 without posts, one mapping and one mode; one
	// empty audio packet follows. The decoder accepts every header of it.
	Bytes CraftedVorbis(const CraftedBooks& books)
	{
		BitWriter identification;
		identification.Put(0, 32).Put(1, 8).Put(22050, 32).Put(0, 32).Put(0, 32).Put(0, 32).Put(8, 4).Put(11, 4).Put(1, 1);
		BitWriter comment;
		comment.Put(0, 32).Put(0, 32).Put(1, 1);
		BitWriter setup;
		setup.Put(uint32_t(books.Count), 8);
		for (int b = 0; b < books.Count; b++)
		{
			uint32_t entries = 1u << books.LengthBits;
			setup.Put(0x564342, 24).Put(books.Dimensions, 16).Put(entries, 24);
			// Ordered: one run of every entry at the one length.
			setup.Put(1, 1).Put(uint32_t(books.LengthBits - 1), 5).Put(entries, books.LengthBits + 1);
			if (books.Lattice)
				setup.Put(1, 4).Put(0, 32).Put(0, 32).Put(0, 4).Put(0, 1).Put(0, 1);
			else
				setup.Put(0, 4);
		}
		// The residue's book: 1 dimension, 2 entries of 1 bit.
		setup.Put(0x564342, 24).Put(1, 16).Put(2, 24).Put(0, 1).Put(0, 1).Put(0, 5).Put(0, 5).Put(0, 4);
		// One time entry, a floor of type 1 without posts, a residue over the
		// small book, one mapping, one mode.
		setup.Put(0, 6).Put(0, 16);
		setup.Put(0, 6).Put(1, 16).Put(0, 5).Put(0, 2).Put(8, 4);
		setup.Put(0, 6).Put(0, 16).Put(0, 24).Put(0, 24).Put(0, 24).Put(0, 6).Put(uint32_t(books.Count), 8).Put(0, 4);
		setup.Put(0, 6).Put(0, 16).Put(0, 4).Put(0, 24);
		setup.Put(0, 6).Put(0, 41);
		setup.Put(1, 1);
		Bytes file = OggPage({ identification.Packet("\x01vorbis") }, 7, 0, 2);
		Bytes headers = OggPage({ comment.Packet("\x03vorbis"), setup.Packet("\x05vorbis") }, 7, 1, 0);
		Bytes audio = OggPage({ Bytes{ 0 } }, 7, 2, 4);
		file.insert(file.end(), headers.begin(), headers.end());
		file.insert(file.end(), audio.begin(), audio.end());
		return file;
	}

	// Setup headers of a few kilobytes at most whose codebooks the decoder
	// would build at the first read: one book of 2^23 entries sorts 96 MB on
	// the stack, 255 lattice books of 2^15 entries in 255 dimensions fill
	// 8.5 GB with values. Both are refused; the same file with small books
	// plays.
	TEST(HostileSources, OggCodebooksTooLargeToBuild)
	{
		Format ogg = { "ogg", [](Array<uint8_t> b) { return AudioSource::CreateOgg(std::move(b), false); }, "Unable to read ogg file", {} };
		struct Case
		{
			const char* What;
			CraftedBooks Books;
			const char* Outcome;
		};
		const Case cases[] = {
			{ "one book of 2^23 entries", { 1, 0, 23, false }, "Unable to read ogg file" },
			{ "255 lattice books of 2^15 entries in 255 dimensions", { 255, 255, 15, true }, "Unable to read ogg file" },
			{ "one book of 2^10 entries", { 1, 0, 10, false }, "" },
			{ "16 lattice books of 2^8 entries in 9 dimensions", { 16, 9, 8, true }, "" },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.What);
			Bytes file = CraftedVorbis(c.Books);
			EXPECT_LT(file.size(), 12000u);
			EXPECT_EQ(Try(ogg, file), c.Outcome);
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
