// The software canvas: a full-HD frame begun and presented, and translucent
// fills, in pixels a second.
#include "widgets/core/bitmapcanvas.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace
{
	// A window that shows nothing.
	class NullTarget : public CanvasTarget
	{
	public:
		int GetPixelWidth() const override { return 1920; }
		int GetPixelHeight() const override { return 1080; }
		double GetDpiScale() const override { return 1.0; }
		void PresentBitmap(int, int, const uint32_t* pixels) override { benchmark::DoNotOptimize(pixels); }
	};

	void BM_BeginPresentFrame(benchmark::State& state)
	{
		NullTarget target;
		BitmapCanvas canvas;
		canvas.Attach(&target);
		for (auto _ : state)
		{
			canvas.Begin(Colorf(0.94f, 0.94f, 0.94f, 1.0f));
			canvas.End();
		}
		state.SetItemsProcessed(state.iterations() * 1920 * 1080);
	}
	BENCHMARK(BM_BeginPresentFrame);

	// 1,000 translucent 100 x 100 fills spread over the frame.
	void BM_TranslucentFills(benchmark::State& state)
	{
		NullTarget target;
		BitmapCanvas canvas;
		canvas.Attach(&target);
		canvas.Begin(Colorf(0.0f, 0.0f, 0.0f, 1.0f));
		for (auto _ : state)
		{
			for (int i = 0; i < 1000; i++)
			{
				float x = (float)((i * 37) % 1820);
				float y = (float)((i * 53) % 980);
				canvas.FillRect(Rect(x, y, 100.0, 100.0), Colorf(0.2f, 0.4f, 0.8f, 0.5f));
			}
			benchmark::DoNotOptimize(canvas.GetPixels());
		}
		state.SetItemsProcessed(state.iterations() * 1000 * 100 * 100);
	}
	BENCHMARK(BM_TranslucentFills);
}
