#pragma once

// Texture levels for the uploader tests.

#include "render/textureinfo.h"
#include "render/textureuploader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace uploadtest
{
	// A level of the size holding the bytes.
	inline TextureMip MakeMip(int32_t width, int32_t height, const std::vector<uint8_t>& bytes)
	{
		TextureMip mip;
		mip.Width = width;
		mip.Height = height;
		for (uint8_t b : bytes)
			mip.Data.Add(b);
		return mip;
	}

	// Bytes from a seeded generator, the same on every run.
	inline std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed)
	{
		std::mt19937 random(seed);
		std::vector<uint8_t> bytes(count);
		for (uint8_t& b : bytes)
			b = static_cast<uint8_t>(random());
		return bytes;
	}

	// What the uploader writes for the rectangle, written into a buffer with
	// guard bytes after it that must stay untouched.
	template<typename Uploader>
	std::vector<uint8_t> UploadGuarded(const Uploader* uploader, const TextureMip& mip, int32_t x, int32_t y, int32_t width, int32_t height, const uint32_t* palette = nullptr, bool masked = false)
	{
		const int32_t size = uploader->GetUploadSize(x, y, width, height);
		std::vector<uint8_t> out(size_t(size) + 64, 0xCD);
		uploader->UploadRect(out.data(), &mip, x, y, width, height, palette, masked);
		for (size_t i = size_t(size); i < out.size(); i++)
			EXPECT_EQ(out[i], 0xCD) << "guard byte " << i - size << " overwritten";
		out.resize(size_t(size));
		return out;
	}

	// The uploaders that a smaller family (OpenGL, Direct3D 11) gives for the
	// codes it shares with the Vulkan side write the Vulkan side's bytes, for
	// whole levels and for rectangles inside them, masked or not.
	template<typename FamilyUploader>
	void ExpectTheVulkanSidesBytes(FamilyUploader familyUploader)
	{
		uint32_t palette[256];
		for (uint32_t i = 0; i < 256; i++)
			palette[i] = 0x80000000u | i * 0x00010101u;
		struct Case { int32_t Code; int32_t Width, Height; int32_t X, Y, W, H; };
		const Case cases[] = {
			{ 0, 9, 5, 0, 0, 9, 5 }, { 0, 9, 5, 2, 1, 5, 3 },
			{ 1, 13, 3, 0, 0, 13, 3 }, { 1, 13, 3, 1, 1, 8, 2 },
			{ 2, 6, 6, 1, 2, 4, 3 }, { 3, 12, 8, 3, 1, 6, 6 },
			{ 5, 7, 2, 0, 0, 7, 2 }, { 53, 3, 3, 1, 1, 2, 2 },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Code);
			const TextureFormat format = static_cast<TextureFormat>(c.Code);
			TextureMip mip = MakeMip(c.Width, c.Height, RandomBytes(size_t(GetTextureLevelSize(format, c.Width, c.Height)), uint32_t(c.Code)));
			for (bool masked : { false, true })
			{
				EXPECT_EQ(UploadGuarded(familyUploader(format), mip, c.X, c.Y, c.W, c.H, palette, masked),
					UploadGuarded(TextureUploader::GetUploader(format), mip, c.X, c.Y, c.W, c.H, palette, masked));
			}
		}
	}

	// The RGB8 uploader of a family without a three-byte format: from a 3x2
	// level of bytes 10, 11, ..., whose texel (column c, row r) starts at
	// byte (r x 3 + c) x 3, each texel of the rectangle as R, G, B, 255.
	template<typename Uploader>
	void ExpectThreeByteTexelsWidened(const Uploader* rgb8)
	{
		ASSERT_NE(rgb8, nullptr);
		std::vector<uint8_t> bytes(18);
		for (size_t i = 0; i < bytes.size(); i++)
			bytes[i] = uint8_t(10 + i);
		TextureMip mip = MakeMip(3, 2, bytes);
		struct Case { int32_t X, Y, W, H; std::vector<uint8_t> Written; };
		const Case cases[] = {
			// From x = 1 of row 0: the second three-byte texel (bytes 3 to 5).
			{ 1, 0, 1, 1, { 13, 14, 15, 255 } },
			{ 1, 1, 2, 1, { 22, 23, 24, 255, 25, 26, 27, 255 } },
			// Two rows: the second starts a whole level row (9 bytes) later.
			{ 0, 0, 1, 2, { 10, 11, 12, 255, 19, 20, 21, 255 } },
			{ 0, 0, 3, 2, { 10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255, 19, 20, 21, 255, 22, 23, 24, 255, 25, 26, 27, 255 } },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(testing::Message() << c.X << "," << c.Y << " " << c.W << "x" << c.H);
			EXPECT_EQ(rgb8->GetUploadSize(c.X, c.Y, c.W, c.H), c.W * c.H * 4);
			EXPECT_EQ(UploadGuarded(rgb8, mip, c.X, c.Y, c.W, c.H), c.Written);
		}
	}
}
