// The story titles' gesture score at its largest: a stroke of 1024 points
// against a gesture of 1024 points (a template of 8185), every template point
// against every stroke point and back. Target: 50 ms a comparison.

#include "harrypotter/gesture.h"

#include "benchcheck.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
	// A spiral of the given number of points, turned by the phase.
	std::vector<vec3> Spiral(int count, float phase)
	{
		std::vector<vec3> points;
		for (int i = 0; i < count; i++)
		{
			const float t = float(i) / float(count);
			const float angle = t * 12.0f + phase;
			points.emplace_back(t * std::cos(angle), t * std::sin(angle), 0.0f);
		}
		return points;
	}

	void BM_GestureStrokeAgainstGesture(benchmark::State& state)
	{
		const std::vector<vec3> shape = Spiral(1024, 0.0f);
		const std::vector<vec3> stroke = Spiral(1024, 0.05f);
		for (auto _ : state)
		{
			const float score = Gesture::Score(Gesture::StrokePoints(stroke), Gesture::BuildTemplate(shape), 0.05f);
			benchmark::DoNotOptimize(score);
		}
		qebench::Work(state, "comparisons", double(state.iterations()));
	}
}

BENCHMARK(BM_GestureStrokeAgainstGesture)->Unit(benchmark::kMillisecond);
