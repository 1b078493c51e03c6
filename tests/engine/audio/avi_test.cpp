// The AVI cut-scene player: file structure, the sound track decoded at open,
// the frame queue with its spare pool, frame numbers and the movie's audio
// source. Fixtures are built byte by byte; one file comes from ffmpeg.

#include "audio/audiosource.h"
#include "audio/videoaudiosource.h"
#include "audio/videoplayer.h"
#include "errorcapture.h"
#include "QuorvelVideo/quorvelvideo.h"
#include "audiofixtures.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
	using audiotest::DecoderLog;
	using audiotest::Fakes;
	using audiotest::MarkAsIndeo5;

	// Byte-by-byte builders for RIFF chunks and the AVI headers.

	std::string U16(uint16_t value)
	{
		// The low byte goes first, the order RIFF files use: 0x07F4 is written as F4 07. U32
		// builds on this, putting the low half first.
		return std::string{ (char)(value & 0xFF), (char)(value >> 8) };
	}

	std::string U32(uint32_t value)
	{
		return U16((uint16_t)(value & 0xFFFF)) + U16((uint16_t)(value >> 16));
	}

	std::string Chunk(const std::string& code, const std::string& payload)
	{
		// The size field counts the payload alone, without the 8 bytes of code and size and
		// without the pad byte below.
		std::string chunk = code + U32((uint32_t)payload.size()) + payload;
		// RIFF chunks start at even offsets, so an odd payload gets one extra byte: a payload of 3
		// has the size field 3 but takes 8 + 3 + 1 = 12 bytes.
		if (payload.size() & 1)
			chunk += '\0';
		return chunk;
	}

	std::string List(const std::string& form, const std::string& content)
	{
		// The form is part of the payload, so a list's size is 4 more than its content.
		return Chunk("LIST", form + content);
	}

	std::string Junk(size_t size)
	{
		return Chunk("JUNK", std::string(size, 'j'));
	}

	std::string MainHeader(size_t size = 56)
	{
		std::string header;
		// 14 values of 4 bytes make the 56 of the default size.
		for (uint32_t value : { 66666u, 0u, 0u, 0x10u, 4u, 0u, 2u, 0u, 64u, 48u, 0u, 0u, 0u, 0u })
			header += U32(value);
		// The header is cut before Chunk measures it. MainHeader(52) is therefore a well-formed
		// chunk that is too small, and not a chunk that runs past its end.
		return Chunk("avih", header.substr(0, size));
	}

	std::string StreamHeader(const std::string& type, uint32_t scale, uint32_t rate, size_t size = 56)
	{
		// The fields add up to 56 bytes, with the scale at offset 20 and the rate at 24. Their
		// order is the file format's, so a field put in or left out would shift everything behind
		// it.
		std::string header = type + (type == "vids" ? "IV50" : std::string(4, '\0')) + U32(0) + U16(0) + U16(0) + U32(0) +
			U32(scale) + U32(rate) + U32(0) + U32(100) + U32(0) + U32(0xFFFFFFFF) + U32(0) + U16(0) + U16(0) + U16(64) + U16(48);
		return Chunk("strh", header.substr(0, size));
	}

	std::string VideoFormat(size_t size = 40, uint32_t headerSize = 40)
	{
		// The two parameters break different things: size cuts the chunk itself, while headerSize
		// is the value written into its first field. VideoFormat(36) is a short chunk that still
		// claims 40, VideoFormat(40, 36) a full chunk that claims 36.
		std::string format = U32(headerSize) + U32(64) + U32(48) + U16(1) + U16(24) + "IV50" + U32(64 * 48 * 3) + U32(0) + U32(0) + U32(0) + U32(0);
		return Chunk("strf", format.substr(0, size));
	}

	std::string AudioFormat(uint16_t channels, uint32_t rate, uint16_t blockAlign, size_t size = 20)
	{
		// The fields add up to 20 bytes; a size of 16 drops the last two.
		std::string format = U16(2) + U16(channels) + U32(rate) + U32(rate) + U16(blockAlign) + U16(4) + U16(2) + U16(0x07F4);
		return Chunk("strf", format.substr(0, size));
	}

	std::string VideoStream(uint32_t scale = 1, uint32_t rate = 15)
	{
		// A stream has no number of its own: its place among the strl lists gives it, and the
		// digits of codes such as 00dc refer to that place.
		return List("strl", StreamHeader("vids", scale, rate) + VideoFormat());
	}

	std::string AudioStream(uint16_t channels = 1, uint32_t rate = 22050, uint16_t blockAlign = 4)
	{
		return List("strl", StreamHeader("auds", 1, rate) + AudioFormat(channels, rate, blockAlign));
	}

	std::string Avi(const std::string& headerContent, const std::string& movi, const std::string& betweenHeaderAndMovi = "")
	{
		// The index holds 16 filler letters, so the chunks of a movie built here have to be found
		// by walking the movi list.
		return Chunk("RIFF", "AVI " + List("hdrl", MainHeader() + headerContent) + betweenHeaderAndMovi + List("movi", movi) + Chunk("idx1", std::string(16, 'x')));
	}

	// The usual movie: a video stream 0 and an audio stream 1.
	std::string Movie(const std::string& movi)
	{
		return Avi(VideoStream() + AudioStream(), movi);
	}

	// Packet contents of the fake video decoder: n pixels as blue, green, red.
	std::string Pixels(std::initializer_list<uint32_t> pixels)
	{
		std::string bytes;
		// 0x112233 becomes the bytes 33 22 11. The top byte of a value is dropped, and the tests
		// expect 0xFF there in the finished frame.
		for (uint32_t p : pixels)
			bytes += std::string{ (char)(p & 0xFF), (char)((p >> 8) & 0xFF), (char)((p >> 16) & 0xFF) };
		return bytes;
	}

	// A movie written to a scratch file, opened with the fake decoders.
	class AviFixture : public ::testing::Test
	{
	protected:
		std::string Write(const std::string& bytes)
		{
			// The counter gives each file its own name, so a later Write leaves the file of a
			// player that is still open alone.
			std::string path = (folder / ("movie" + std::to_string(files++) + ".avi")).string();
			std::ofstream f(path, std::ios::binary);
			f.write(bytes.data(), (std::streamsize)bytes.size());
			return path;
		}

		std::unique_ptr<VideoPlayer> Open(const std::string& bytes, int width = 1)
		{
			// The width is the fake video decoder's picture width; the height follows from the
			// packet, so two pixels at width 2 are one row.
			return VideoPlayer::Create(Write(bytes), Fakes(log, width));
		}

		std::string OpenError(const std::string& bytes)
		{
			std::string path = Write(bytes);
			// When nothing is thrown the text is "(no error)", so a broken file that opens after
			// all fails the comparison with the expected message.
			return qetest::ErrorMessage([&] { VideoPlayer::Create(path, Fakes(log)); });
		}

		static std::vector<float> ReadAll(AudioSource& source)
		{
			// ReadSamples counts single values, not frames, and 0 means the end. A stereo track
			// therefore gives two entries for each frame here.
			std::vector<float> values;
			float buffer[1000];
			while (int64_t n = source.ReadSamples(buffer, 1000))
				values.insert(values.end(), buffer, buffer + n);
			return values;
		}

		qetest::ScratchFolder folder{ "qe-avi" };
		int files = 0;
		// Shared by all players a test opens; it is a member, so it outlives the players held in
		// the test body.
		DecoderLog log;
	};

	// Reads one 4-byte pixel as a number, 0xFFRRGGBB on a little-endian machine. The copy avoids
	// reading the byte buffer through a pointer of another type. The index is not checked against
	// the frame's size.
	uint32_t Pixel(const VideoFrame* frame, int index)
	{
		uint32_t value;
		std::memcpy(&value, frame->Pixels.Data + 4 * index, 4);
		return value;
	}
}

TEST_F(AviFixture, StructureErrorsGiveTheirMessages)
{
	// One good picture and one good audio block, so that an error comes from the structure around
	// them.
	const std::string movi = Chunk("00dc", Pixels({ 1 })) + Chunk("01wb", "abcd");
	struct Case
	{
		const char* name;
		std::string file;
		std::string message;
	};
	// Each case breaks one thing in an otherwise good file. substr(4) takes off the RIFF code and
	// keeps the old size; substr(12) takes off code, size and form, and Chunk then writes a new
	// size. An empty file has no code to show, which the message gives as four question marks.
	const Case cases[] = {
		{ "not RIFF", "RIFX" + Movie(movi).substr(4), "Expected RIFF, got RIFX" },
		{ "not AVI", Chunk("RIFF", "WAVE" + Movie(movi).substr(12)), "Expected AVI , got WAVE" },
		{ "junk between strh and strf", Avi(List("strl", StreamHeader("vids", 1, 15) + Junk(4) + VideoFormat()) + AudioStream(), movi), "Expected strf, got JUNK" },
		{ "INFO list before movi", Avi(VideoStream() + AudioStream(), movi, List("INFO", Chunk("ISFT", "tool"))), "Expected movi, got INFO" },
		{ "short main header", Chunk("RIFF", "AVI " + List("hdrl", MainHeader(52) + VideoStream() + AudioStream()) + List("movi", movi)), "Unsupported AVI header size" },
		{ "junk before avih", Chunk("RIFF", "AVI " + List("hdrl", Junk(8) + MainHeader() + VideoStream() + AudioStream()) + List("movi", movi)), "Expected avih, got JUNK" },
		{ "short stream header", Avi(List("strl", StreamHeader("vids", 1, 15, 52) + VideoFormat()) + AudioStream(), movi), "Unsupported AVI stream header size" },
		{ "short bitmap header", Avi(List("strl", StreamHeader("vids", 1, 15) + VideoFormat(36)) + AudioStream(), movi), "Unsupported AVI video stream header size" },
		{ "bitmap header size below 40", Avi(List("strl", StreamHeader("vids", 1, 15) + VideoFormat(40, 36)) + AudioStream(), movi), "Unsupported AVI video stream header size" },
		{ "short wave format", Avi(VideoStream() + List("strl", StreamHeader("auds", 1, 22050) + AudioFormat(1, 22050, 4, 16)), movi), "Unsupported AVI audio stream header size" },
		{ "chunk in hdrl that is no list", Avi(VideoStream() + StreamHeader("auds", 1, 22050) + AudioStream(), movi), "Expected LIST, got strh" },
		{ "list in hdrl that is no stream", Avi(VideoStream() + List("odml", Chunk("dmlh", U32(4))) + AudioStream(), movi), "Expected strl, got odml" },
		{ "no video stream", Avi(AudioStream(), movi), "AVI file has no video stream" },
		{ "no audio stream", Avi(VideoStream(), movi), "AVI file has no audio stream" },
		{ "movi list of another form", Movie(List("abcd", Chunk("01wb", "abcd"))), "Expected rec , got abcd" },
		{ "audio block align 0", Avi(VideoStream() + AudioStream(1, 22050, 0), movi), "AVI audio stream has a block align of 0" },
		{ "three audio channels", Avi(VideoStream() + AudioStream(3, 22050, 12), movi), "Unsupported AVI audio channel count 3" },
		{ "no bytes", "", "Expected RIFF, got ????" },
	};
	for (const Case& c : cases)
		EXPECT_EQ(OpenError(c.file), c.message) << c.name;
}

TEST_F(AviFixture, FailedDecoderCreationIsAnError)
{
	// The movi list is empty, so no chunk can fail before the decoders are made.
	std::string path = Write(Movie(""));
	VideoDecoderFactories factories = Fakes(log);
	factories.CreateAudio = [](int, int) -> IAudioDecoder* { return nullptr; };
	EXPECT_EQ(qetest::ErrorMessage([&] { VideoPlayer::Create(path, factories); }), "Could not create the audio decoder");
	// The working audio factory has to come back first, or its missing decoder could be reported
	// in place of the video one.
	factories = Fakes(log);
	factories.CreateVideo = []() -> IVideoDecoder* { return nullptr; };
	EXPECT_EQ(qetest::ErrorMessage([&] { VideoPlayer::Create(path, factories); }), "Could not create the video decoder");
}

TEST_F(AviFixture, JunkIsPassedOverWhereverItMayBe)
{
	// The sizes are odd and even on purpose: after an odd one a reader that forgets the pad byte
	// lands one byte off and finds no valid code. Junk(0) is a bare 8-byte header.
	std::string file = Chunk("RIFF", "AVI " + Junk(3) +
		List("hdrl", MainHeader() + Junk(10) + VideoStream() + Junk(2) + AudioStream() + Junk(0)) + Junk(6) +
		List("movi", Junk(1) + Chunk("00dc", Pixels({ 0x112233 })) + Junk(4) +
			List("rec ", Junk(2) + Chunk("00dc", Pixels({ 0x445566 })) + Junk(5) + Chunk("01wb", "wxyz")) + Junk(7)));
	auto player = Open(file);
	std::vector<uint32_t> seen;
	// The queue is emptied after every chunk, so the pictures are collected in file order, those
	// inside the rec list included.
	while (player->DecodeNextChunk())
	{
		while (VideoFrame* frame = player->NextFrame())
			seen.push_back(Pixel(frame, 0));
	}
	EXPECT_EQ(seen, (std::vector<uint32_t>{ 0xFF112233, 0xFF445566 }));
	EXPECT_EQ(log.AudioBlocks, (std::vector<size_t>{ 4 }));
}

TEST_F(AviFixture, FramesQueueAndReturnThroughTheSparePool)
{
	// Every packet holds two pixels and makes one 2 x 1 picture. The second has the code 00db,
	// which is to be treated like 00dc.
	auto player = Open(Movie(Chunk("00dc", Pixels({ 0xA, 0xB })) + Chunk("00db", Pixels({ 0xC, 0xD })) +
		Chunk("00dc", Pixels({ 0xE, 0xF })) + Chunk("00dc", Pixels({ 0x10, 0x11 }))), 2);
	EXPECT_EQ(player->NextFrame(), nullptr);

	// Two chunks are decoded before a frame is taken, so both pictures wait in the queue and need
	// separate frames.
	ASSERT_TRUE(player->DecodeNextChunk());
	ASSERT_TRUE(player->DecodeNextChunk());
	VideoFrame* first = player->NextFrame();
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(first->Width, 2);
	EXPECT_EQ(first->Height, 1);
	// 2 pixels of 4 bytes, though the packet had 3 bytes a pixel.
	EXPECT_EQ(first->Pixels.Count, 8u);
	EXPECT_EQ(Pixel(first, 0), 0xFF00000Au);
	EXPECT_EQ(Pixel(first, 1), 0xFF00000Bu);

	VideoFrame* second = player->NextFrame();
	ASSERT_NE(second, nullptr);
	EXPECT_NE(second, first);
	EXPECT_EQ(Pixel(second, 0), 0xFF00000Cu);

	// The queue is empty: no frame, and the current one stays as it is.
	EXPECT_EQ(player->NextFrame(), nullptr);
	EXPECT_EQ(Pixel(second, 1), 0xFF00000Du);

	// The first frame went to the spare pool and carries the third picture.
	ASSERT_TRUE(player->DecodeNextChunk());
	// The pointer is the old one but the pixels are new: a frame's contents may be relied on only
	// until the next one has been taken and decoding goes on.
	VideoFrame* third = player->NextFrame();
	EXPECT_EQ(third, first);
	EXPECT_EQ(Pixel(third, 0), 0xFF00000Eu);

	ASSERT_TRUE(player->DecodeNextChunk());
	// Two frames now take turns, so a player whose queue is emptied after each chunk needs no
	// further ones.
	VideoFrame* fourth = player->NextFrame();
	EXPECT_EQ(fourth, second);
	EXPECT_EQ(Pixel(fourth, 1), 0xFF000011u);

	// Asked twice, because the end has to stay the end when a caller goes on calling.
	EXPECT_FALSE(player->DecodeNextChunk());
	EXPECT_FALSE(player->DecodeNextChunk());
}

TEST_F(AviFixture, OnlyTheFirstVideoStreamIsDecoded)
{
	// Streams: 0 video, 1 video (passed over), 2 text (no format), 3 audio.
	std::string text = List("strl", StreamHeader("txts", 1, 1) + Chunk("strf", ""));
	// Only 00dc and 03wb name a stream of the matching kind. 01dc and 01wb mean the second video
	// stream, 00wb asks for sound from a video stream, 03dc for pictures from the audio stream,
	// and the x in 0xdc is no digit. "ab" is one whole block at a block align of 2.
	std::string file = Avi(VideoStream() + VideoStream() + text + AudioStream(1, 22050, 2), Chunk("01dc", Pixels({ 1 })) + Chunk("00dc", Pixels({ 2 })) +
		Chunk("00wb", Pixels({ 3 })) + Chunk("03dc", Pixels({ 4 })) + Chunk("0xdc", Pixels({ 5 })) + Chunk("03wb", "ab") + Chunk("01wb", "cd"));
	auto player = Open(file);
	while (player->DecodeNextChunk())
	{
	}
	EXPECT_EQ(log.VideoPackets, (std::vector<std::string>{ Pixels({ 2 }) }));
	EXPECT_EQ(log.AudioBlocks, (std::vector<size_t>{ 2 }));
	VideoFrame* frame = player->NextFrame();
	ASSERT_NE(frame, nullptr);
	EXPECT_EQ(Pixel(frame, 0), 0xFF000002u);
	EXPECT_EQ(player->NextFrame(), nullptr);
}

TEST_F(AviFixture, VideoPacketsWithoutAPictureAndCorruptOnes)
{
	// An empty packet is still a chunk taken, so DecodeNextChunk answers true while the queue
	// stays empty: true does not promise a picture. The fake decoder refuses the packet that
	// starts with 0xEE.
	auto player = Open(Movie(Chunk("00dc", "") + Chunk("00dc", "\xEE\x01\x02") + Chunk("00dc", Pixels({ 7 }))));
	EXPECT_TRUE(player->DecodeNextChunk());
	EXPECT_EQ(player->NextFrame(), nullptr);
	// A refused video packet ends in an error, unlike a refused audio block, which is skipped.
	EXPECT_EQ(qetest::ErrorMessage([&] { player->DecodeNextChunk(); }), "Video decode failed");
}

TEST_F(AviFixture, AudioChunksAreCutIntoWholeBlocks)
{
	// Block align 1024: a chunk of 2100 bytes gives two blocks, the last 52
	// bytes are dropped; a block the decoder refuses is skipped.
	std::string big(2100, '\0');
	// Neighbouring bytes differ, so a shifted read shows. Both blocks start with 1 (1024 x 7 is a
	// multiple of 256), which keeps them clear of the 0xEE that marks a refused block.
	for (size_t i = 0; i < big.size(); i++)
		big[i] = (char)(i * 7 + 1);
	std::string refused = "\xEE" + std::string(1023, '\x01');
	std::string small(1024, '\x02');
	std::string file = Avi(VideoStream() + AudioStream(2, 11025, 1024), Chunk("01wb", big) + Chunk("00dc", Pixels({ 1 })) +
		List("rec ", Chunk("01wb", refused) + Chunk("01wb", small)) + Chunk("01wb", std::string(1000, '\x03')));
	auto player = Open(file);
	EXPECT_EQ(log.Channels, 2);
	EXPECT_EQ(log.BlockAlign, 1024);
	// 2100 bytes give two blocks, the refused and the small chunk one each, and the last 1000
	// bytes none. The refused block counts here because the decoder was handed it.
	EXPECT_EQ(log.AudioBlocks, (std::vector<size_t>{ 1024, 1024, 1024, 1024 }));
	// Opening runs through the whole sound track but leaves the pictures for DecodeNextChunk.
	EXPECT_TRUE(log.VideoPackets.empty());

	auto source = player->CreateAudioSource();
	EXPECT_EQ(source->GetFrequency(), 11025);
	EXPECT_EQ(source->GetChannels(), 2);
	// Three accepted blocks of 1024 bytes, 2 bytes a value and 2 channels: 768 frames.
	EXPECT_EQ(source->GetSamples(), 3 * 1024 / 2 / 2);
	std::vector<float> values = ReadAll(*source);
	// The fake decoder passes bytes through as 16-bit values, so the expected sound is the
	// accepted blocks joined: 2048 + 1024 bytes, or 1536 values.
	std::string expected = big.substr(0, 2048) + small;
	ASSERT_EQ(values.size(), expected.size() / 2);
	for (size_t i = 0; i < values.size(); i++)
	{
		int16_t sample;
		std::memcpy(&sample, expected.data() + 2 * i, 2);
		// Exact comparison is right here: a 16-bit value divided by a power of two has no rounding
		// in a float.
		ASSERT_EQ(values[i], sample / 32768.0f) << i;
	}

	// The sound track was handed over; the movie still plays from the start.
	EXPECT_EQ(player->CreateAudioSource()->GetSamples(), 0);
	// The first chunk is sound that was decoded at the opening, so it gives true and no frame; the
	// picture comes with the second.
	EXPECT_TRUE(player->DecodeNextChunk());
	EXPECT_EQ(player->NextFrame(), nullptr);
	EXPECT_TRUE(player->DecodeNextChunk());
	EXPECT_NE(player->NextFrame(), nullptr);
}

TEST_F(AviFixture, FrameNumbersFollowTheVideoStreamsRate)
{
	struct Case
	{
		uint32_t scale, rate;
		float seconds;
		int frame;
	};
	// The number is seconds x rate / scale, cut towards zero: 0.5 x 1498 / 100 = 7.49 gives 7.
	// Results beyond an int are held to its limits, as converting such a float directly is
	// undefined. The last case is exactly 2 only if both fields are read as unsigned.
	const Case cases[] = {
		{ 1, 15, 1.0f, 15 },
		{ 100, 1498, 0.5f, 7 },
		{ 1, 15, 0.0f, 0 },
		{ 1, 15, 0.999f, 14 },
		{ 1, 240, 1e30f, INT_MAX },
		{ 1, 15, -1e30f, INT_MIN },
		{ 1, 1, 2.5f, 2 },
		{ 0x7FFFFFFF, 0xFFFFFFFE, 1.0f, 2 },
	};
	for (const Case& c : cases)
	{
		auto player = Open(Avi(VideoStream(c.scale, c.rate) + AudioStream(), ""));
		EXPECT_EQ(player->GetFrameNumber(c.seconds), c.frame) << c.scale << " " << c.rate << " " << c.seconds;
	}
}

// A video stream whose Scale or Rate is 0 would keep its first picture for
// ever, and one far slower or faster than a movie is as broken: each is
// refused at the opening, with the file named.
TEST_F(AviFixture, FrameRatesOutsideOneTo240AreRefused)
{
	struct Case
	{
		uint32_t scale, rate;
		bool opens;
	};
	// Both limits are included: 24000 / 100 is exactly 240 and opens, 24001 / 100 = 240.01 does
	// not, which a whole-number division would miss. 1 / 2 is half a frame a second, below the
	// lower limit.
	const Case cases[] = {
		{ 0, 15, false },
		{ 1, 0, false },
		{ 0, 0, false },
		{ 2, 1, false },
		{ 1, 241, false },
		{ 100, 24001, false },
		{ 1, 0xFFFFFFFF, false },
		{ 0xFFFFFFFF, 1, false },
		{ 1, 1, true },
		{ 1, 240, true },
		{ 100, 24000, true },
		{ 100, 1498, true },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE("scale " + std::to_string(c.scale) + ", rate " + std::to_string(c.rate));
		// The path is kept because the message has to name the file.
		std::string path = Write(Avi(VideoStream(c.scale, c.rate) + AudioStream(), Chunk("00dc", Pixels({ 1 })) + Chunk("01wb", "abcd")));
		std::string error = qetest::ErrorMessage([&] { VideoPlayer::Create(path, Fakes(log)); });
		if (c.opens)
		{
			EXPECT_EQ(error, "(no error)");
			continue;
		}
		EXPECT_EQ(error, "AVI video stream of " + path + " has an unsupported frame rate (rate " + std::to_string(c.rate) + ", scale " +
			std::to_string(c.scale) + "; 1 to 240 frames a second are played)");
	}
	// Only the video stream's rate counts: the sound track's header is not read
	// for timing.
	EXPECT_NO_THROW(Open(Avi(VideoStream() + List("strl", StreamHeader("auds", 0, 0) + AudioFormat(1, 22050, 4)), "")));
}

TEST_F(AviFixture, TruncatedAndHostileFilesFailCleanly)
{
	// The sample mixes what the reader has to handle: pictures and sound, a nested rec list, junk,
	// and odd sizes with their pad bytes. It is 450 bytes long.
	std::string file = Avi(VideoStream() + AudioStream(1, 22050, 4), Chunk("00dc", Pixels({ 1, 2 })) + Chunk("01wb", "abcdefgh") +
		List("rec ", Chunk("00dc", Pixels({ 3 })) + Chunk("01wb", "ijklm")) + Junk(3) + Chunk("00dc", Pixels({ 4, 5, 6 })));

	// Every prefix of the file, then every 32-bit field set to a huge size:
	// opening either works or gives an error, and playing always ends.
	std::vector<std::string> variants;
	for (size_t length = 0; length < file.size(); length++)
		variants.push_back(file.substr(0, length));
	// The position moves by one byte, not four, so fields at any offset are hit, as are values
	// that straddle two fields. With 450 prefixes and 447 positions of four values each, this
	// makes 2238 variants.
	for (size_t at = 0; at + 4 <= file.size(); at++)
	{
		// 0xFFFFFFFF is odd, so adding its pad byte in 32 bits wraps to 0; 0x80000001 turns
		// negative if read as signed; 0 and 1 test whether a reader still moves on after a tiny
		// chunk.
		for (uint32_t value : { 0xFFFFFFFFu, 0x80000001u, 0u, 1u })
		{
			std::string changed = file;
			std::memcpy(&changed[at], &value, 4);
			variants.push_back(changed);
		}
	}
	for (const std::string& variant : variants)
	{
		std::string path = Write(variant);
		std::unique_ptr<VideoPlayer> player;
		try
		{
			// Only std::runtime_error counts as a proper refusal. Something like std::bad_alloc
			// from a huge size is not caught and fails the test.
			player = VideoPlayer::Create(path, Fakes(log));
		}
		catch (const std::runtime_error&)
		{
			continue;
		}
		int entries = 0;
		try
		{
			while (player->DecodeNextChunk())
			{
				// A chunk header takes 8 bytes, so 450 bytes hold at most 56 of them. Reaching
				// 1000 means the reader is going round in place.
				ASSERT_LT(++entries, 1000) << "never ends";
				while (player->NextFrame())
				{
				}
			}
		}
		catch (const std::runtime_error&)
		{
		}
		// The sound was decoded at the opening, so it must still be readable after the pictures
		// have failed.
		auto source = player->CreateAudioSource();
		ReadAll(*source);
	}
}

TEST(VideoAudioSource, HandsOutFloatValuesAndCountsFrames)
{
	// Six values in two channels are three frames.
	Array<int16_t> samples = { -32768, 16384, 0, 32767, -1, 2 };
	VideoAudioSource source(std::move(samples), 22050, 2);
	EXPECT_EQ(source.GetFrequency(), 22050);
	EXPECT_EQ(source.GetChannels(), 2);
	EXPECT_EQ(source.GetSamples(), 3);

	float values[8] = {};
	// The count asked for and returned is in values, so 4 is two frames.
	EXPECT_EQ(source.ReadSamples(values, 4), 4);
	EXPECT_EQ(values[0], -1.0f);
	EXPECT_EQ(values[1], 0.5f);
	EXPECT_EQ(values[2], 0.0f);
	// The divisor is 32768 for both signs: the lowest value gives exactly -1, the highest stays
	// just below 1.
	EXPECT_EQ(values[3], 32767.0f / 32768.0f);
	// A request larger than the rest gives what is left, here 2 of 8.
	EXPECT_EQ(source.ReadSamples(values, 8), 2);
	EXPECT_EQ(values[0], -1.0f / 32768.0f);
	EXPECT_EQ(source.ReadSamples(values, 8), 0);

	// Positions are frames; past the end is the end.
	source.SeekToSample(1);
	// Frame 1 starts at value 1 x 2 = 2, the 0 in the list; a seek counted in values would give
	// 0.5.
	EXPECT_EQ(source.ReadSamples(values, 1), 1);
	EXPECT_EQ(values[0], 0.0f);
	source.SeekToSample(100);
	EXPECT_EQ(source.ReadSamples(values, 8), 0);
	source.SeekToSample(0);
	// Seeking back works after the end was reached, and all six values come again.
	EXPECT_EQ(source.ReadSamples(values, 8), 6);
}


// A one-second movie made by ffmpeg, together with ffmpeg's own reading of it as the reference. It
// needs ffmpeg as a command; a failed ASSERT in SetUp keeps the test body from running.
class FfmpegMovie : public AviFixture
{
protected:
	void SetUp() override
	{
		std::string raw = (folder / "raw.avi").string();
		// The two expressions split by | are the two channels. The bitexact flag and the dropped
		// metadata keep out the INFO list with the encoder's name, which the player refuses before
		// movi.
		auto made = qetest::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=15 "
			"-f lavfi -i 'aevalsrc=0.6*sin(440*2*PI*t)|0.4*sin(700*2*PI*t):s=22050' -t 1 "
			"-c:v rawvideo -pix_fmt bgr24 -c:a adpcm_ms -block_size 1024 -fflags +bitexact -map_metadata -1 '" + raw + "'", "");
		ASSERT_EQ(made.status, 0);
		std::ifstream f(raw, std::ios::binary);
		std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
		MarkAsIndeo5(bytes);
		path = Write(bytes);

		// The reference is taken from the file the player will open, so both decode the same
		// bytes.
		auto sound = qetest::RunCommand("ffmpeg -v error -i '" + path + "' -map 0:a -f s16le -c:a pcm_s16le -", "");
		ASSERT_EQ(sound.status, 0);
		expectedSound.resize(sound.output.size() / 2);
		// The output is little-endian 16-bit samples, which the plain copy takes over as they are
		// on a little-endian machine.
		std::memcpy(expectedSound.data(), sound.output.data(), expectedSound.size() * 2);

		// Copied without decoding, so the output is the stored packets one after the other:
		// picture k starts at k x 9216 bytes.
		auto video = qetest::RunCommand("ffmpeg -v error -i '" + path + "' -map 0:v -c:v copy -f rawvideo -", "");
		ASSERT_EQ(video.status, 0);
		videoPayloads = video.output;
	}

	std::string path;
	std::vector<int16_t> expectedSound;
	std::string videoPayloads;
};

TEST_F(FfmpegMovie, SoundTrackMatchesFfmpegsDecode)
{
	// No factories are passed, so this runs the real decoders.
	auto player = VideoPlayer::Create(path);
	EXPECT_EQ(player->GetFrameNumber(1.0f), 15);
	auto source = player->CreateAudioSource();
	EXPECT_EQ(source->GetFrequency(), 22050);
	EXPECT_EQ(source->GetChannels(), 2);
	std::vector<float> values = ReadAll(*source);
	// Without this, two empty sound tracks would count as equal.
	ASSERT_FALSE(expectedSound.empty());
	ASSERT_EQ(values.size(), expectedSound.size());
	EXPECT_EQ(source->GetSamples(), (int64_t)expectedSound.size() / 2);
	for (size_t i = 0; i < values.size(); i++)
		ASSERT_EQ(values[i], expectedSound[i] / 32768.0f) << i;

	// Raw pictures are no Indeo 5 data: the real decoder fails cleanly or
	// gives nothing.
	try
	{
		while (player->DecodeNextChunk())
			player->NextFrame();
	}
	catch (const std::runtime_error& e)
	{
		EXPECT_TRUE(qetest::StartsWith(e.what(), "Video decode failed"));
	}
}

TEST_F(FfmpegMovie, PicturesComeInStreamOrder)
{
	// The pictures are raw pixels, which suits the fake video decoder at width 64, while the sound
	// is real ADPCM and gets the real decoder.
	VideoDecoderFactories factories = Fakes(log, 64);
	factories.CreateAudio = [](int channels, int blockAlign) { return CreateAudioDecoder(channels, blockAlign); };
	auto player = VideoPlayer::Create(path, factories);
	const size_t frameBytes = 64 * 48 * 3;
	// A row is 64 x 3 = 192 bytes, already a multiple of 4, so no row padding comes in and 15
	// pictures are exactly 138240 bytes.
	ASSERT_EQ(videoPayloads.size(), 15 * frameBytes);

	int frames = 0;
	while (player->DecodeNextChunk())
	{
		while (VideoFrame* frame = player->NextFrame())
		{
			ASSERT_EQ(frame->Width, 64);
			ASSERT_EQ(frame->Height, 48);
			// The reference picture is chosen by the count of frames received, so a lost or
			// swapped picture shows up as wrong pixels.
			std::string payload = videoPayloads.substr(frames * frameBytes, frameBytes);
			for (int i = 0; i < 64 * 48; i++)
			{
				// The stored order is blue, green, red. The casts to uint8_t matter: where char is
				// signed, a byte of 0x80 or more would turn negative and set all the higher bits.
				uint32_t expected = 0xFF000000u | (uint8_t)payload[3 * i + 2] << 16 | (uint8_t)payload[3 * i + 1] << 8 | (uint8_t)payload[3 * i];
				ASSERT_EQ(Pixel(frame, i), expected) << "frame " << frames << " pixel " << i;
			}
			frames++;
		}
	}
	// If no frame came at all the loops would compare nothing, so the count is checked as well.
	EXPECT_EQ(frames, 15);
}
