// Decoding a 2048 x 2048 RGBA PNG: our decoder against libpng reading the
// same file into the same RGBA layout.

#include "widgets/core/png.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

namespace
{
	constexpr uint32_t Size = 2048;

	// Gradients, hard-edged shapes and some noise, written by libpng with its
	// default compression and filter choice.
	const std::vector<uint8_t>& TestFile()
	{
		// Built on the first call and kept for the program. Each benchmark calls TestFile before
		// its loop, so making the file is not timed and all of them decode the same bytes.
		static const std::vector<uint8_t> file = [] {
			// The fixed seed gives the same noise, and so the same picture, in each run.
			std::mt19937 random(17);
			std::vector<uint8_t> rgba((size_t)Size * Size * 4);
			for (uint32_t y = 0; y < Size; y++)
			{
				for (uint32_t x = 0; x < Size; x++)
				{
					uint8_t* p = rgba.data() + ((size_t)y * Size + x) * 4;
					// Boxes of 200 x 150 pixels, one in three along each row and column of boxes:
					// x = 450, y = 200 gives 2 + 1 = 3, inside; x = 200, y = 0 gives 1, outside.
					bool inBox = ((x / 200) + (y / 150)) % 3 == 0;
					p[0] = (uint8_t)(inBox ? 200 : x / 8);
					p[1] = (uint8_t)(inBox ? 40 : y / 8);
					// The gradient reaches 4094 / 16 = 255, so noise of up to 31 can pass the
					// byte's range, and the cast wraps it: 255 + 31 becomes 30.
					p[2] = (uint8_t)((x + y) / 16 + (random() % 16 == 0 ? random() % 32 : 0));
					p[3] = (uint8_t)(inBox ? 255 : 128 + (x ^ y) % 128);
				}
			}
			png_image image = {};
			image.version = PNG_IMAGE_VERSION;
			image.width = Size;
			image.height = Size;
			image.format = PNG_FORMAT_RGBA;
			png_alloc_size_t bytes = 0;
			// With a null buffer libpng writes no file and only stores the size needed in bytes.
			// The row stride of 0 means tightly packed rows.
			if (!png_image_write_to_memory(&image, nullptr, &bytes, 0, rgba.data(), 0, nullptr))
				throw std::runtime_error("libpng could not size the file");
			std::vector<uint8_t> out(bytes);
			// Here bytes goes in as the buffer's capacity and comes back as the length written, to
			// which the vector is then cut.
			if (!png_image_write_to_memory(&image, out.data(), &bytes, 0, rgba.data(), 0, nullptr))
				throw std::runtime_error("libpng could not write the file");
			out.resize(bytes);
			return out;
		}();
		return file;
	}

	void DecodeOurs(benchmark::State& state)
	{
		const std::vector<uint8_t>& file = TestFile();
		std::vector<uint8_t> pixels;
		for (auto _ : state)
		{
			uint32_t width = 0, height = 0;
			if (DecodePng(pixels, width, height, file.data(), file.size()) != 0)
				state.SkipWithError("decode failed");
			benchmark::DoNotOptimize(pixels.data());
		}
		// Counts decoded pixels, 16 MiB per iteration, not compressed input, so the rates of the
		// decoders compare directly. The cast comes first to keep the product in 64 bits.
		state.SetBytesProcessed((int64_t)state.iterations() * Size * Size * 4);
		state.counters["file_bytes"] = (double)file.size();
	}

	// One decoder and one pixel vector for every decode, as libpng below writes
	// into one buffer.
	void DecodeOursReused(benchmark::State& state)
	{
		const std::vector<uint8_t>& file = TestFile();
		std::vector<uint8_t> pixels;
		PngDecoder decoder;
		for (auto _ : state)
		{
			uint32_t width = 0, height = 0;
			if (decoder.Decode(pixels, width, height, file.data(), file.size()) != 0)
				state.SkipWithError("decode failed");
			benchmark::DoNotOptimize(pixels.data());
		}
		state.SetBytesProcessed((int64_t)state.iterations() * Size * Size * 4);
	}

	void DecodeLibpng(benchmark::State& state)
	{
		const std::vector<uint8_t>& file = TestFile();
		std::vector<uint8_t> pixels((size_t)Size * Size * 4);
		for (auto _ : state)
		{
			png_image image = {};
			image.version = PNG_IMAGE_VERSION;
			if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
				state.SkipWithError("libpng could not read the header");
			// Must stand between the two calls: begin_read fills in the file's own format, and
			// replacing it asks finish_read for RGBA output.
			image.format = PNG_FORMAT_RGBA;
			if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
				state.SkipWithError("libpng could not decode");
			benchmark::DoNotOptimize(pixels.data());
		}
		state.SetBytesProcessed((int64_t)state.iterations() * Size * Size * 4);
	}
}

BENCHMARK(DecodeOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeOursReused)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeLibpng)->Unit(benchmark::kMillisecond);
