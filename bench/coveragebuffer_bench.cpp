// A reset of the scene coverage buffer at the start of a view, after a frame
// of drawing has fragmented its rows. Target: 50 us a reset, and no
// allocation after the first frame (neither through operator new nor a row
// block that moves).
#include "render/coveragebuffer.h"
#include "render/renderdevice.h"

#include "allocationcount.h"

#include "benchcheck.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
	// Covers a comb of short runs on every row, the worst case a frame of
	// small polygons leaves behind.
	void FragmentCoverageRows(CoverageBuffer& buffer)
	{
		for (int row = 0; row < buffer.Height; row++)
		{
			for (int x = row % 7; x + 6 < buffer.Width; x += 16)
				buffer.UpdateRow(row, x, x + 6, true);
		}
	}

	void BM_CoverageBufferReset(benchmark::State& state)
	{
		const bool portal = state.range(0) != 0;
		const mat4 projection = GetSceneFrameProjection(90.0f, 1024.0f, 768.0f);
		const vec4 nearClip(0.0f, 0.0f, 1.0f, -1.0f);
		Array<CoverageSpan> spans;
		if (portal)
		{
			for (int row = 300; row < 780; row++)
				spans.Add({ row, 700, 1300 });
		}
		CoverageBuffer buffer;
		// The first frame grows the rows to what they need.
		buffer.Reset(projection, spans, nearClip);
		FragmentCoverageRows(buffer);
		std::vector<const CoveredInterval*> blocks;
		for (const Array<CoveredInterval>& row : buffer.Rows)
			blocks.push_back(row.Data);

		const uint64_t before = AllocationCount();
		for (auto _ : state)
		{
			buffer.Reset(projection, spans, nearClip);
			benchmark::DoNotOptimize(buffer.Rows.Data);
		}
		const uint64_t allocations = AllocationCount() - before;

		int64_t moved = 0;
		for (uint64_t i = 0; i < buffer.Rows.Size(); i++)
			moved += buffer.Rows[i].Data != blocks[i];
		state.counters["allocations"] = static_cast<double>(allocations);
		state.counters["moved_rows"] = static_cast<double>(moved);
		if (allocations != 0 || moved != 0)
			state.SkipWithError("the reset allocated after the first frame");
		qebench::Work(state, "rows", double(state.iterations()) * double(buffer.Rows.Size()));
	}
	BENCHMARK(BM_CoverageBufferReset)->Arg(0)->Arg(1)->ArgNames({ "portal" })->Unit(benchmark::kMicrosecond);
}
