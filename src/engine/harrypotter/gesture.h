#pragma once

#include "core/vec.h"

#include <cstddef>
#include <vector>

class ScriptArray;
class UObject;

// The story titles' spell gestures: a gesture object (script class
// Engine.Gesture) keeps a shape as its dynamic array Points, of which only x
// and y count; a stroke is scored against the shape, or one point measured
// from it. Distances are capped at 1 everywhere.
namespace Gesture
{
	// Each side of a comparison is cut to its first 1024 points.
	constexpr size_t MaxPoints = 1024;

	// The gesture's Points. The property's offset is found on Engine.Gesture
	// on the first use and kept ("HP1: Engine.Gesture class not found" when
	// the game has no such class, tried again on the next use); a class
	// without an array Points raises "Property offset out of bounds!".
	ScriptArray& Points(UObject* gesture);

	// The template of a shape: its first 1024 points, each followed by seven
	// points spaced evenly towards the next one (8K - 7 points for K).
	std::vector<vec2> BuildTemplate(const std::vector<vec3>& shape);
	std::vector<vec2> BuildTemplate(UObject* gesture);
	// The points of a stroke: its first 1024 elements, without those whose z
	// is -1 (the pauses).
	std::vector<vec2> StrokePoints(const std::vector<vec3>& stroke);

	// The distance from p to the nearest point of the list, and never above 1
	// (1 for an empty list).
	float NearestDistance(const vec2& p, const std::vector<vec2>& list);

	// How well the stroke matches the template, from 0 to 1: template points
	// farther than the tolerance from the stroke cost up to 2, stroke points
	// farther than it from the template up to 3, a stroke of fewer than 10
	// points 500, weighed against the points' total. A tolerance of 0 or
	// less, or one so small that a distance over it leaves the int range,
	// gives every point beyond it the highest cost.
	float Score(const std::vector<vec2>& stroke, const std::vector<vec2>& shape, float tolerance);

	// The natives' bodies: the stroke (an array of vectors) against the
	// gesture's template, and one point's distance from it.
	float CompareGesture(UObject* gesture, const ScriptArray& stroke, float tolerance);
	float CompareGesturePoint(UObject* gesture, const vec3& point);

	// Replaces the natives CompareGesture (426) and CompareGesturePoint (427)
	// of class Gesture.
	void RegisterNatives();
}
