// The video decoder's picture conversion at the movies' largest size: chroma
// upsampling of both planes and the YUV to pixel conversion of a 640 x 480
// picture.

#include "QuorvelVideo/yuvpicture.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
	// Input planes and output buffers for one picture, all allocated and filled before timing
	// starts, so the loops below reuse the same memory on every pass.
	struct Picture
	{
		static constexpr int Width = 640;
		static constexpr int Height = 480;
		// A quarter of Width: each chroma plane is 160 x 120, 19,200 samples, so one sample covers
		// 4 x 4 luma pixels.
		static constexpr int ChromaStride = 160;

		std::vector<uint8_t> luma = std::vector<uint8_t>(Width * Height);
		std::vector<uint8_t> cb = std::vector<uint8_t>(ChromaStride * Height / 4);
		std::vector<uint8_t> cr = std::vector<uint8_t>(ChromaStride * Height / 4);
		std::vector<uint8_t> upCb = std::vector<uint8_t>(Width * Height);
		std::vector<uint8_t> upCr = std::vector<uint8_t>(Width * Height);
		std::vector<uint32_t> pixels = std::vector<uint32_t>(Width * Height);

		Picture()
		{
			// The casts keep the low byte, giving a repeatable pattern that varies along and
			// between rows.
			for (size_t i = 0; i < luma.size(); i++)
				luma[i] = (uint8_t)(i * 7 + (i >> 9));
			for (size_t i = 0; i < cb.size(); i++)
			{
				cb[i] = (uint8_t)(i * 13);
				// The subtraction wraps in size_t and the cast takes the low byte: i = 52 gives
				// 255 - 260, stored as 251.
				cr[i] = (uint8_t)(255 - i * 5);
			}
		}
	};

	void UpsampleBothPlanes(benchmark::State& state)
	{
		Picture p;
		for (auto _ : state)
		{
			UpsampleChroma(p.cb.data(), Picture::ChromaStride, Picture::Width, Picture::Height, p.upCb.data());
			UpsampleChroma(p.cr.data(), Picture::ChromaStride, Picture::Width, Picture::Height, p.upCr.data());
			benchmark::DoNotOptimize(p.upCr.data());
		}
		// Counts output pixels, 307,200 a pass, not the samples of both planes.
		state.SetItemsProcessed(state.iterations() * Picture::Width * Picture::Height);
	}
	BENCHMARK(UpsampleBothPlanes);

	void ConvertToPixels(benchmark::State& state)
	{
		// No upsampling runs here, so upCb and upCr keep their initial zeros and only the
		// conversion is timed.
		Picture p;
		for (auto _ : state)
		{
			ConvertYuvToPixels(p.luma.data(), Picture::Width, p.upCb.data(), p.upCr.data(), Picture::Width, Picture::Height, p.pixels.data());
			benchmark::DoNotOptimize(p.pixels.data());
		}
		state.SetItemsProcessed(state.iterations() * Picture::Width * Picture::Height);
	}
	BENCHMARK(ConvertToPixels);

	void WholePicture(benchmark::State& state)
	{
		Picture p;
		for (auto _ : state)
		{
			// Both planes must be upsampled before the conversion, which reads upCb and upCr.
			UpsampleChroma(p.cb.data(), Picture::ChromaStride, Picture::Width, Picture::Height, p.upCb.data());
			UpsampleChroma(p.cr.data(), Picture::ChromaStride, Picture::Width, Picture::Height, p.upCr.data());
			ConvertYuvToPixels(p.luma.data(), Picture::Width, p.upCb.data(), p.upCr.data(), Picture::Width, Picture::Height, p.pixels.data());
			benchmark::DoNotOptimize(p.pixels.data());
		}
		state.SetItemsProcessed(state.iterations() * Picture::Width * Picture::Height);
	}
	BENCHMARK(WholePicture);
}
