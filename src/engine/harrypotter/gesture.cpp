// The story titles' gesture natives: a stroke scored against a gesture's
// shape, and one point's distance from it.
#include "harrypotter/gesture.h"

#include "core/gc.h"
#include "core/errors.h"
#include "package/lazypropertytable.h"
#include "package/objectproperties.h"
#include "package/propertyoffset.h"
#include "package/scriptarray.h"
#include "package/ufield.h"
#include "vm/nativebinding.h"
#include "vm/nativefunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
	const char* const GestureClass = "Gesture";

	// Between the points of the shape, seven more spaced evenly.
	constexpr int TemplateSteps = 8;
	constexpr float PauseZ = -1.0f;
	constexpr int TemplatePointWeight = 2;
	constexpr int StrayPointCost = 3;
	constexpr int ShortStroke = 10;
	constexpr int ShortStrokeCost = 500;

	// Where Points lies in the gesture class it was found on.
	struct PointsBinding
	{
		UClass* Class = nullptr;
		PropertyOffset Offset;
	};

	// Kept by the class's address: emptied when objects are given back, as
	// another class may come to live there.
	PointsBinding& Binding()
	{
		static PointsBinding binding;
		static GCReclaimWatch reclaims;
		if (reclaims.ObjectsWereGivenBack())
			binding = PointsBinding();
		return binding;
	}

	// Points of the class, or the unbound offset when the class has none
	// that is a dynamic array.
	PropertyOffset FindPoints(UClass* cls)
	{
		const NameString name("Points");
		for (UProperty* property : cls->Properties)
		{
			if (property && property->Name == name)
				return UObject::TryCast<UArrayProperty>(property) ? FindPropertyOffset(cls, "Points") : PropertyOffset();
		}
		return PropertyOffset();
	}

	// The first elements of an array of vectors (or of structs that begin
	// with one); an array of anything smaller raises.
	std::vector<vec3> VectorsOf(const ScriptArray& array, size_t limit)
	{
		std::vector<vec3> points;
		const uint64_t count = std::min<uint64_t>(array.Count, limit);
		if (count == 0 || !array.Data)
			return points;
		const size_t stride = array.ElementProperty ? array.ElementProperty->GetElementStride() : 0;
		if (stride < sizeof(vec3))
			ThrowError("Accessed mismatched value type");
		points.resize(size_t(count));
		const auto* data = static_cast<const uint8_t*>(array.Data);
		for (size_t i = 0; i < points.size(); i++)
			std::memcpy(&points[i], data + i * stride, sizeof(vec3));
		return points;
	}

	// The cost of a point beyond the tolerance: the integer part of the
	// distance over the scale, plus extra, up to the cap; the cap itself when
	// there is no positive tolerance or the quotient leaves the int range.
	int Penalty(float distance, float scale, float tolerance, int extra, int cap)
	{
		if (!(tolerance > 0.0f))
			return cap;
		const float quotient = distance / scale;
		if (!(quotient >= 0.0f && quotient < 2147483648.0f))
			return cap;
		return int(std::min<int64_t>(cap, int64_t(quotient) + extra));
	}

	void CompareGestureNative(UObject* self, ScriptArray& stroke, float tolerance, float& result)
	{
		result = Gesture::CompareGesture(self, stroke, tolerance);
	}

	void CompareGesturePointNative(UObject* self, vec3 point, float /*unused*/, float& result)
	{
		result = Gesture::CompareGesturePoint(self, point);
	}
}

ScriptArray& Gesture::Points(UObject* gesture)
{
	// Found once; found again only for an object of another game's class,
	// and never read from an object of no gesture class.
	PointsBinding& binding = Binding();
	if (!IsOfClass(gesture, binding.Class))
	{
		UClass* cls = FindClassFor(gesture, "Engine.Gesture");
		if (!cls)
			ThrowError("HP1: Engine.Gesture class not found");
		if (cls != binding.Class)
		{
			binding.Offset = FindPoints(cls);
			binding.Class = cls;
		}
		if (!IsOfClass(gesture, cls))
			ThrowPropertyOffsetOutOfBounds();
	}
	return PropertyRef<ScriptArray>(gesture, binding.Offset);
}

std::vector<vec2> Gesture::BuildTemplate(const std::vector<vec3>& shape)
{
	const size_t count = std::min(shape.size(), MaxPoints);
	std::vector<vec2> points;
	points.reserve(count * TemplateSteps);
	for (size_t i = 0; i < count; i++)
	{
		const vec2 from(shape[i].x, shape[i].y);
		points.push_back(from);
		if (i + 1 == count)
			break;
		const vec2 step = vec2(shape[i + 1].x, shape[i + 1].y) - from;
		for (int j = 1; j < TemplateSteps; j++)
			points.push_back(from + step * float(j) / float(TemplateSteps));
	}
	return points;
}

std::vector<vec2> Gesture::BuildTemplate(UObject* gesture)
{
	return BuildTemplate(VectorsOf(Points(gesture), MaxPoints));
}

std::vector<vec2> Gesture::StrokePoints(const std::vector<vec3>& stroke)
{
	const size_t count = std::min(stroke.size(), MaxPoints);
	std::vector<vec2> points;
	points.reserve(count);
	for (size_t i = 0; i < count; i++)
	{
		if (stroke[i].z != PauseZ)
			points.emplace_back(stroke[i].x, stroke[i].y);
	}
	return points;
}

float Gesture::NearestDistance(const vec2& p, const std::vector<vec2>& list)
{
	// The square root grows with its argument, so the nearest squared
	// distance gives the nearest distance.
	float best = 1.0f;
	for (const vec2& q : list)
	{
		const float dx = p.x - q.x;
		const float dy = p.y - q.y;
		const float squared = dx * dx + dy * dy;
		if (squared < best)
			best = squared;
	}
	return std::sqrt(best);
}

float Gesture::Score(const std::vector<vec2>& stroke, const std::vector<vec2>& shape, float tolerance)
{
	int64_t miss = 0;
	int64_t weight = 0;
	for (const vec2& t : shape)
	{
		const float d = NearestDistance(t, stroke);
		if (d <= tolerance)
		{
			weight += TemplatePointWeight;
			continue;
		}
		const int p = Penalty(d, 5.0f * tolerance, tolerance, 1, TemplatePointWeight);
		miss += p;
		weight += p;
	}
	for (const vec2& s : stroke)
	{
		const float d = NearestDistance(s, shape);
		if (d <= tolerance)
			continue;
		const int p = Penalty(d, tolerance, tolerance, 0, StrayPointCost);
		miss += p;
		weight += p;
	}
	if (stroke.size() < size_t(ShortStroke))
	{
		miss += ShortStrokeCost;
		weight += ShortStrokeCost;
	}
	if (weight == 0)
		return 0.0f;
	const float score = float(1.0 - double(miss) / double(weight));
	return std::clamp(score, 0.0f, 1.0f);
}

float Gesture::CompareGesture(UObject* gesture, const ScriptArray& stroke, float tolerance)
{
	// The stroke's own count first: a stroke of a kind that is no vector
	// array raises before the gesture is asked.
	const std::vector<vec2> points = StrokePoints(VectorsOf(stroke, MaxPoints));
	return Score(points, BuildTemplate(gesture), tolerance);
}

float Gesture::CompareGesturePoint(UObject* gesture, const vec3& point)
{
	return NearestDistance(vec2(point.x, point.y), BuildTemplate(gesture));
}

void Gesture::RegisterNatives()
{
	NativeFunctions::ReplaceNative(426, [] { RegisterVMNativeFunc_3(GestureClass, "CompareGesture", &CompareGestureNative, 426); });
	NativeFunctions::ReplaceNative(427, [] { RegisterVMNativeFunc_3(GestureClass, "CompareGesturePoint", &CompareGesturePointNative, 427); });
}
