#pragma once

// Texture levels for the uploader tests.

#include "render/textureinfo.h"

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
}
