// Cursor files written in memory: single-image cursor resources and RIFF
// "ACON" animated cursors. The expected bytes are spelled out field by field
// from the file layout, never taken from the writer.

#include "widgets/core/customcursor.h"
#include "widgets/core/image.h"

#include "errorcapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
	// Little-endian fields appended in file order.
	class Bytes
	{
	public:
		Bytes& U8(uint8_t value) { data.push_back(value); return *this; }
		Bytes& U16(uint16_t value) { return U8(value & 0xFF).U8(value >> 8); }
		Bytes& U32(uint32_t value) { return U16(value & 0xFFFF).U16(value >> 16); }
		Bytes& Tag(const char* tag) { data.insert(data.end(), tag, tag + 4); return *this; }
		Bytes& Raw(std::initializer_list<uint8_t> values) { data.insert(data.end(), values); return *this; }
		Bytes& Append(const std::vector<uint8_t>& values) { data.insert(data.end(), values.begin(), values.end()); return *this; }
		Bytes& Zeros(size_t count) { data.insert(data.end(), count, 0); return *this; }
		std::vector<uint8_t> data;
	};

	uint32_t Read32(const std::vector<uint8_t>& bytes, size_t offset)
	{
		return bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) | (static_cast<uint32_t>(bytes[offset + 3]) << 24);
	}

	uint16_t Read16(const std::vector<uint8_t>& bytes, size_t offset)
	{
		return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
	}

	std::shared_ptr<Image> MakeImage(int width, int height, ImageFormat format, const std::vector<uint8_t>& pixelBytes)
	{
		std::shared_ptr<Image> image = Image::Create(width, height, format, nullptr);
		std::memcpy(image->GetData(), pixelBytes.data(), pixelBytes.size());
		return image;
	}

	class TestCursor : public CustomCursor
	{
	public:
		TestCursor(std::vector<CustomCursorFrame> frames, Point hotspot) : frames(std::move(frames)), hotspot(hotspot) {}
		const std::vector<CustomCursorFrame>& GetFrames() const override { return frames; }
		Point GetHotspot() const override { return hotspot; }

	private:
		std::vector<CustomCursorFrame> frames;
		Point hotspot;
	};

	// An image that claims a format the toolkit does not have.
	class OddImage : public Image
	{
	public:
		int GetWidth() const override { return 1; }
		int GetHeight() const override { return 1; }
		ImageFormat GetFormat() const override { return static_cast<ImageFormat>(2); }
		void* GetData() const override { return const_cast<uint32_t*>(&pixel); }

	private:
		uint32_t pixel = 0xFFFFFFFF;
	};

	// The resource of a 1 x 1 image: directory, header and one B, G, R, A
	// pixel (already premultiplied).
	std::vector<uint8_t> OnePixelResource(uint16_t hotX, uint16_t hotY, std::initializer_list<uint8_t> bgra)
	{
		return Bytes()
			.U16(0).U16(2).U16(1)
			.U8(1).U8(1).U8(0).U8(0)
			.U16(hotX).U16(hotY)
			.U32(44).U32(22)
			.U32(40).U32(1).U32(2).U16(1).U16(32).U32(0).U32(4).Zeros(16)
			.Raw(bgra)
			.data;
	}
}

// The same 2 x 2 picture in both image formats: rows are written bottom up,
// red and blue land in B, G, R, A order, colours are premultiplied with
// truncation, and a transparent pixel becomes zeros whatever its colour.
TEST(CursorResource, BothFormatsWriteTheSameBytes)
{
	struct Case
	{
		const char* name;
		ImageFormat format;
		std::vector<uint8_t> pixels;
	};
	const Case cases[] = {
		{ "R8G8B8A8", ImageFormat::R8G8B8A8, {
			255, 128, 0, 255,   200, 100, 50, 128,
			10, 20, 30, 0,      255, 255, 255, 1 } },
		{ "B8G8R8A8", ImageFormat::B8G8R8A8, {
			0, 128, 255, 255,   50, 100, 200, 128,
			30, 20, 10, 0,      255, 255, 255, 1 } },
	};

	std::vector<uint8_t> expected = Bytes()
		.U16(0).U16(2).U16(1)          // reserved, cursor, one image
		.U8(2).U8(2).U8(0).U8(0)       // width, height, colours, reserved
		.U16(1).U16(2)                 // hot spot (1.4, 1.5) rounded
		.U32(2 * 2 * 4 + 40).U32(22)   // image bytes, image offset
		.U32(40).U32(2).U32(4)         // header size, width, doubled height
		.U16(1).U16(32).U32(0)         // planes, bits, no compression
		.U32(16).Zeros(16)             // pixel bytes, the rest zero
		.Raw({ 0, 0, 0, 0,   1, 1, 1, 1 })             // bottom row
		.Raw({ 0, 128, 255, 255,   25, 50, 100, 128 }) // top row
		.data;

	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		std::vector<uint8_t> bytes = WriteCursorResource(MakeImage(2, 2, c.format, c.pixels), Point(1.4, 1.5));
		EXPECT_EQ(bytes, expected);
	}
}

TEST(CursorResource, SizeFieldsAndHotspotLimits)
{
	struct Case
	{
		int width, height;
		Point hotspot;
		uint8_t widthByte, heightByte;
		uint16_t hotX, hotY;
	};
	const double nan = std::numeric_limits<double>::quiet_NaN();
	const Case cases[] = {
		{ 256, 256, Point(255.5, 0.49), 0, 0, 256, 0 },
		{ 257, 3, Point(-0.5, 2.5), 1, 3, 0, 3 },
		{ 1, 300, Point(-7, 70000.2), 1, 44, 0, 65535 },
		{ 4, 4, Point(nan, 65535.4), 4, 4, 0, 65535 },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
		std::vector<uint8_t> bytes = WriteCursorResource(Image::Create(c.width, c.height, ImageFormat::R8G8B8A8, nullptr), c.hotspot);
		uint32_t pixelBytes = static_cast<uint32_t>(c.width * c.height * 4);
		ASSERT_EQ(bytes.size(), 62u + pixelBytes);
		EXPECT_EQ(bytes[6], c.widthByte);
		EXPECT_EQ(bytes[7], c.heightByte);
		EXPECT_EQ(Read16(bytes, 10), c.hotX);
		EXPECT_EQ(Read16(bytes, 12), c.hotY);
		EXPECT_EQ(Read32(bytes, 14), pixelBytes + 40);
		EXPECT_EQ(Read32(bytes, 26), static_cast<uint32_t>(c.width));
		EXPECT_EQ(Read32(bytes, 30), static_cast<uint32_t>(c.height * 2));
		EXPECT_EQ(Read32(bytes, 42), pixelBytes);
	}
}

TEST(CursorResource, UnusableImagesAreErrors)
{
	auto odd = std::make_shared<OddImage>();
	EXPECT_EQ(qetest::ErrorText([&] { WriteCursorResource(odd, Point()); }), "Unsupported image format");
	EXPECT_EQ(qetest::ErrorText([&] { WriteCursorResource(nullptr, Point()); }), "Cursor image is missing");

	TestCursor oddCursor({ { Image::Create(1, 1, ImageFormat::R8G8B8A8, nullptr), 0.1 }, { odd, 0.1 } }, Point());
	EXPECT_EQ(qetest::ErrorText([&] { WriteAnimatedCursor(oddCursor); }), "Unsupported image format");
	TestCursor missing({ { nullptr, 0.1 } }, Point());
	EXPECT_EQ(qetest::ErrorText([&] { WriteAnimatedCursor(missing); }), "Cursor image is missing");
}

TEST(AnimatedCursor, TwoFramesByteForByte)
{
	const uint8_t first[] = { 10, 20, 30, 255 };    // R, G, B, A
	const uint8_t second[] = { 200, 100, 50, 128 };
	TestCursor cursor({
		{ MakeImage(1, 1, ImageFormat::R8G8B8A8, { first, first + 4 }), 0.004 },
		{ MakeImage(1, 1, ImageFormat::R8G8B8A8, { second, second + 4 }), 0.5 },
	}, Point(0.5, 0.2));

	std::vector<uint8_t> frame0 = OnePixelResource(1, 0, { 30, 20, 10, 255 });
	std::vector<uint8_t> frame1 = OnePixelResource(1, 0, { 25, 50, 100, 128 });
	ASSERT_EQ(frame0.size(), 66u);

	std::vector<uint8_t> expected = Bytes()
		.Tag("RIFF").U32(292 - 8).Tag("ACON")
		.Tag("LIST").U32(36).Tag("INFO")
		.Tag("INAM").U32(8).Raw({ 't', 'r', 'e', 'l', 'l', 'i', 'k', 0 })
		.Tag("IART").U32(8).Raw({ 't', 'r', 'e', 'l', 'l', 'i', 'k', 0 })
		.Tag("anih").U32(36)
		.U32(36).U32(2).U32(2)   // header size, frames, steps
		.U32(1).U32(0)           // the rounded hot spot
		.U32(32).U32(1).U32(30).U32(1)
		.Tag("rate").U32(8).U32(1).U32(30)
		.Tag("seq ").U32(8).U32(0).U32(1)
		.Tag("LIST").U32(4 + 2 * (8 + 66)).Tag("fram")
		.Tag("icon").U32(66).Append(frame0)
		.Tag("icon").U32(66).Append(frame1)
		.data;
	ASSERT_EQ(expected.size(), 292u);

	EXPECT_EQ(WriteAnimatedCursor(cursor), expected);
}

// One frame is still an animation of one step; the rate is the duration in
// jiffies, rounded, never below one.
TEST(AnimatedCursor, OneFrameRates)
{
	struct Case
	{
		double duration;
		uint32_t jiffies;
	};
	const Case cases[] = {
		{ 0.004, 1 },  // rounds to 0
		{ 0.5, 30 },
		{ 0.025, 2 },  // 1.5 rounds up
		{ 1.0, 60 },
		{ 0.0, 1 },
		{ -2.0, 1 },
		{ std::numeric_limits<double>::quiet_NaN(), 1 },
		{ 1e12, 0xFFFFFFFFu },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.duration);
		EXPECT_EQ(CursorFrameJiffies(c.duration), c.jiffies);
		TestCursor cursor({ { Image::Create(1, 1, ImageFormat::B8G8R8A8, nullptr), c.duration } }, Point(0, 0));
		std::vector<uint8_t> bytes = WriteAnimatedCursor(cursor);
		ASSERT_EQ(bytes.size(), 128u + 16 + 66);
		EXPECT_EQ(Read32(bytes, 4), bytes.size() - 8);
		EXPECT_EQ(Read32(bytes, 68), 1u);    // frames
		EXPECT_EQ(Read32(bytes, 72), 1u);    // steps
		EXPECT_EQ(Read32(bytes, 104), 4u);   // rate chunk size
		EXPECT_EQ(Read32(bytes, 108), c.jiffies);
		EXPECT_EQ(std::memcmp(&bytes[112], "seq ", 4), 0);
		EXPECT_EQ(Read32(bytes, 120), 0u);   // the one step shows frame 0
		EXPECT_EQ(Read32(bytes, 128), 4u + 8 + 66);
		EXPECT_EQ(std::memcmp(&bytes[136], "icon", 4), 0);
		EXPECT_EQ(Read32(bytes, 140), 66u);
	}
}
