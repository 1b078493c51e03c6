// The texture uploaders' conversions on a 1024x1024 level: paletted texels,
// and light-map texels four at a step and one at a time. Targets: 250 million
// texels a second or more for each uploader; the four-texel path at least 1.5
// times as fast as the per-texel one.

#include "render/textureconversions.h"
#include "render/textureuploader.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
	constexpr int32_t Size = 1024;

	TextureMip RandomLevel(int32_t bytesPerTexel)
	{
		std::mt19937 random(1024);
		TextureMip mip;
		mip.Width = Size;
		mip.Height = Size;
		for (int64_t i = 0; i < int64_t(Size) * Size * bytesPerTexel; i++)
			mip.Data.Add(static_cast<uint8_t>(random()));
		return mip;
	}

	void BM_UploadP8(benchmark::State& state)
	{
		const TextureMip mip = RandomLevel(1);
		std::vector<uint32_t> palette(256);
		for (uint32_t i = 0; i < 256; i++)
			palette[i] = 0xFF000000u | i * 0x010101u;
		const TextureUploader* uploader = TextureUploader::GetUploader(TextureFormat::P8);
		std::vector<uint8_t> out(size_t(uploader->GetUploadSize(0, 0, Size, Size)));
		const bool masked = state.range(0) != 0;
		for (auto _ : state)
		{
			uploader->UploadRect(out.data(), &mip, 0, 0, Size, Size, palette.data(), masked);
			benchmark::DoNotOptimize(out.data());
			benchmark::ClobberMemory();
		}
		state.SetItemsProcessed(state.iterations() * Size * Size);
	}
	BENCHMARK(BM_UploadP8)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

	// The uploader: a width of 1024 takes the four-texel path.
	void BM_UploadBGRA8_LM(benchmark::State& state)
	{
		const TextureMip mip = RandomLevel(4);
		const TextureUploader* uploader = TextureUploader::GetUploader(TextureFormat::BGRA8_LM);
		std::vector<uint8_t> out(size_t(uploader->GetUploadSize(0, 0, Size, Size)));
		for (auto _ : state)
		{
			uploader->UploadRect(out.data(), &mip, 0, 0, Size, Size, nullptr, false);
			benchmark::DoNotOptimize(out.data());
			benchmark::ClobberMemory();
		}
		state.SetItemsProcessed(state.iterations() * Size * Size);
	}
	BENCHMARK(BM_UploadBGRA8_LM)->Unit(benchmark::kMicrosecond);

	// The two paths of the light-map conversion over the same level, row by row.
	template<void (*Convert)(uint8_t*, const uint8_t*, int32_t)>
	void BM_LightmapPath(benchmark::State& state)
	{
		const TextureMip mip = RandomLevel(4);
		std::vector<uint8_t> out(size_t(Size) * Size * 4);
		for (auto _ : state)
		{
			for (int32_t row = 0; row < Size; row++)
				Convert(out.data() + size_t(row) * Size * 4, mip.Data.Data + size_t(row) * Size * 4, Size);
			benchmark::DoNotOptimize(out.data());
			benchmark::ClobberMemory();
		}
		state.SetItemsProcessed(state.iterations() * Size * Size);
	}
	BENCHMARK(BM_LightmapPath<TextureConversions::LightmapTexelsFourByFour>)->Name("BM_LightmapFourTexelPath")->Unit(benchmark::kMicrosecond);
	BENCHMARK(BM_LightmapPath<TextureConversions::LightmapTexelsOneByOne>)->Name("BM_LightmapPerTexelPath")->Unit(benchmark::kMicrosecond);
}
