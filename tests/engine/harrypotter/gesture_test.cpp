// The story titles' gestures: a shape's template of 8K - 7 points, the
// stroke's pauses and 1024-point caps left out, the scores of strokes on and
// off the shape and of short strokes, the highest costs for a tolerance of 0
// or less or one too small to divide by, and the natives as the script
// machine calls them on a gesture class of its own in a package named Engine:
// the conversions of their arguments, a gesture without points, a game without
// the class and a class without Points.
#include "harrypotter/gesture.h"
#include "package/objectproperties.h"
#include "package/packagemanager.h"
#include "package/scriptarray.h"

#include "errorcapture.h"
#include "nativecalls.h"
#include "objectfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
	using EV = ExpressionValue;

	// Points evenly along the x axis from 0 to length, at height y.
	std::vector<vec3> Line(int count, float length, float y = 0.0f, float z = 0.0f)
	{
		std::vector<vec3> points;
		for (int i = 0; i < count; i++)
			points.emplace_back(count > 1 ? length * float(i) / float(count - 1) : 0.0f, y, z);
		return points;
	}

	std::vector<vec3> Joined(std::vector<vec3> a, const std::vector<vec3>& b)
	{
		a.insert(a.end(), b.begin(), b.end());
		return a;
	}

	float Compare(const std::vector<vec3>& stroke, const std::vector<vec3>& shape, float tolerance)
	{
		return Gesture::Score(Gesture::StrokePoints(stroke), Gesture::BuildTemplate(shape), tolerance);
	}

	// An Engine package in the fixture's manager with a Gesture class whose
	// Points and Stroke are arrays of vectors, and gestures of that class.
	class GestureNatives : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Gesture::RegisterNatives();
			engine = fixture.OpenPackage("Engine");
			vector = objtest::NewVectorStruct();
			Points = ArrayOfVectors("Points", 0);
			Stroke = ArrayOfVectors("Stroke", sizeof(ScriptArray));
			GestureClass = objtest::NewClass("Gesture", { Points, Stroke }, 2 * sizeof(ScriptArray));
			fixture.ExportTo(engine, GestureClass);
		}

		UArrayProperty* ArrayOfVectors(const char* name, uint64_t offset)
		{
			auto* inner = objtest::NewProperty<UStructProperty>(name);
			inner->Struct = vector;
			auto* array = objtest::NewProperty<UArrayProperty>(name, offset);
			array->Inner = inner;
			return array;
		}

		UObject* NewGesture(const std::vector<vec3>& points)
		{
			UObject* gesture = objtest::NewObjectOf(GestureClass, ("Gesture" + std::to_string(++count)).c_str());
			gesture->Package = engine;
			Fill(objtest::ValueIn<ScriptArray>(gesture, Points), points);
			return gesture;
		}

		static void Fill(ScriptArray& array, const std::vector<vec3>& points)
		{
			array.SetSize(int64_t(points.size()));
			for (size_t i = 0; i < points.size(); i++)
				std::memcpy(array.Element(i), &points[i], sizeof(vec3));
		}

		// CompareGesture through the native table, the stroke held by the gesture.
		float CompareNative(UObject* gesture, const std::vector<vec3>& stroke, float tolerance)
		{
			ScriptArray& held = objtest::ValueIn<ScriptArray>(gesture, Stroke);
			Fill(held, stroke);
			float result = -1.0f;
			nativetest::Values values{ EV::PropertyRef(gesture->PropertyData.Data, Stroke), EV::FromFloat(tolerance), EV::PropertyRefAs(&result, floatResult, ExpressionValueType::Float) };
			nativetest::CallNative(426, "Gesture", "CompareGesture", gesture, values);
			return result;
		}

		float PointNative(UObject* gesture, EV point)
		{
			float result = -1.0f;
			nativetest::Values values{ std::move(point), EV::FromFloat(0.0f), EV::PropertyRefAs(&result, floatResult, ExpressionValueType::Float) };
			nativetest::CallNative(427, "Gesture", "CompareGesturePoint", gesture, values);
			return result;
		}

		objtest::PackageFixture fixture;
		Package* engine = nullptr;
		UStruct* vector = nullptr;
		UArrayProperty* Points = nullptr;
		UArrayProperty* Stroke = nullptr;
		UClass* GestureClass = nullptr;
		UFloatProperty* floatResult = objtest::NewProperty<UFloatProperty>("ReturnValue");
		int count = 0;
	};
}

TEST(Gestures, TheTemplateFillsSevenPointsBetweenNeighbours)
{
	const std::vector<vec2> shape = Gesture::BuildTemplate({ vec3(0.0f, 0.0f, 5.0f), vec3(0.8f, 0.0f, -1.0f), vec3(0.8f, 1.6f, 0.0f) });
	ASSERT_EQ(shape.size(), 17u);
	EXPECT_EQ(shape[1], vec2(0.1f, 0.0f));
	EXPECT_EQ(shape[8], vec2(0.8f, 0.0f)) << "points with z = -1 stay in the template";
	EXPECT_EQ(shape[12], vec2(0.8f, 0.8f));
	EXPECT_EQ(shape[16], vec2(0.8f, 1.6f));
	EXPECT_TRUE(Gesture::BuildTemplate(std::vector<vec3>()).empty());
	EXPECT_EQ(Gesture::BuildTemplate(Line(1, 0.0f)).size(), 1u);
	// Only the first 1024 points: 8 x 1024 - 7.
	EXPECT_EQ(Gesture::BuildTemplate(Line(1100, 10.0f)).size(), 8185u);
	EXPECT_EQ(Gesture::StrokePoints(Line(1100, 10.0f)).size(), 1024u);

	// Distances never exceed 1, and an empty list is 1 away.
	EXPECT_FLOAT_EQ(Gesture::NearestDistance(vec2(0.0f, 0.3f), shape), 0.3f);
	EXPECT_EQ(Gesture::NearestDistance(vec2(50.0f, 0.0f), shape), 1.0f);
	EXPECT_EQ(Gesture::NearestDistance(vec2(0.0f, 0.0f), {}), 1.0f);
}

TEST(Gestures, StrokesScoreByTheirDistanceFromTheShape)
{
	const std::vector<vec3> twoPoints = { vec3(0.0f, 0.0f, 0.0f), vec3(0.8f, 0.0f, 0.0f) };
	const std::vector<vec3> threePoints = { vec3(0.0f, 0.0f, 0.0f), vec3(0.8f, 0.0f, 0.0f), vec3(0.8f, 0.8f, 0.0f) };
	const std::vector<vec3> longer = { vec3(0.0f, 0.0f, 0.0f), vec3(1.6f, 0.0f, 0.0f) };
	const float nan = std::numeric_limits<float>::quiet_NaN();
	std::vector<vec3> exact;
	for (const vec2& p : Gesture::BuildTemplate(threePoints))
		exact.emplace_back(p.x, p.y, 0.0f);
	struct Case
	{
		const char* what;
		std::vector<vec3> stroke;
		std::vector<vec3> shape;
		float tolerance;
		float expected;
	};
	const Case cases[] = {
		// 17 template points 1 away cost 2 each: miss = weight = 34 + 500.
		{ "an empty stroke", {}, threePoints, 0.1f, 0.0f },
		{ "10 points along the shape", Line(10, 0.8f), twoPoints, 0.1f, 1.0f },
		// The template's 9 points weigh 18 against the 500 added to both.
		{ "the same stroke of 9 points", Line(9, 0.8f), twoPoints, 0.1f, float(1.0 - 500.0 / 518.0) },
		{ "pauses are left out", Joined(Line(10, 0.8f), Line(5, 0.8f, 0.7f, -1.0f)), twoPoints, 0.1f, 1.0f },
		{ "a stroke of pauses only is empty", Line(12, 0.8f, 0.0f, -1.0f), threePoints, 0.1f, 0.0f },
		// 10 stray points 0.25 away cost int(2.5) = 2 each: 1 - 20 / (18 + 20).
		{ "half the points astray", Joined(Line(10, 0.8f), Line(10, 0.8f, 0.25f)), twoPoints, 0.1f, float(1.0 - 20.0 / 38.0) },
		// Template points missed cost int(d / 0.5) + 1, at most 2: 0.13 and
		// 0.33 away 1, 0.53 to 1 away 2 (five of them): 1 - 12 / (4 + 12).
		{ "the shape's far end missed", Line(10, 0.27f), longer, 0.1f, 0.25f },
		// Stray points far off cost 3, template points missed 2.
		{ "a stroke far off", Line(10, 0.8f, 0.9f), twoPoints, 0.1f, 0.0f },
		{ "only the first 1024 stroke points count", Joined(Line(1024, 0.8f), Line(50, 0.8f, 0.9f)), twoPoints, 0.1f, 1.0f },
		{ "an exact stroke at tolerance 0", exact, threePoints, 0.0f, 1.0f },
		// No positive tolerance, or one too small to divide by: the highest costs.
		{ "a stroke 0.01 off at tolerance 0", Line(10, 0.8f, 0.01f), twoPoints, 0.0f, 0.0f },
		{ "a stroke 0.01 off at tolerance -1", Line(10, 0.8f, 0.01f), twoPoints, -1.0f, 0.0f },
		{ "a stroke 0.01 off at tolerance 1e-30", Line(10, 0.8f, 0.01f), twoPoints, 1e-30f, 0.0f },
		{ "a stroke 0.01 off at a NaN tolerance", Line(10, 0.8f, 0.01f), twoPoints, nan, 0.0f },
		{ "a shape without points", Line(10, 0.8f), {}, 0.1f, 0.0f },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		EXPECT_FLOAT_EQ(Compare(c.stroke, c.shape, c.tolerance), c.expected);
	}
}

TEST_F(GestureNatives, TheNativesScoreTheGesturesPoints)
{
	const std::vector<vec3> shape = { vec3(0.0f, 0.0f, 0.0f), vec3(0.8f, 0.0f, 0.0f) };
	UObject* gesture = NewGesture(shape);
	EXPECT_FLOAT_EQ(CompareNative(gesture, Line(10, 0.8f), 0.1f), 1.0f);
	EXPECT_FLOAT_EQ(CompareNative(gesture, Line(9, 0.8f), 0.1f), float(1.0 - 500.0 / 518.0));
	EXPECT_FLOAT_EQ(CompareNative(gesture, {}, 0.1f), 0.0f);

	EXPECT_FLOAT_EQ(PointNative(gesture, EV::FromVector(vec3(0.45f, 0.3f, 7.0f))), std::sqrt(0.05f * 0.05f + 0.3f * 0.3f));
	EXPECT_FLOAT_EQ(PointNative(gesture, EV::FromVector(vec3(0.2f, -0.5f, 0.0f))), 0.5f);
	// None is the zero vector, on the shape.
	EXPECT_FLOAT_EQ(PointNative(gesture, EV()), 0.0f);
	EXPECT_EQ(PointNative(NewGesture({}), EV::FromVector(vec3(0.0f))), 1.0f) << "a gesture without points";

	// Only the gesture's first 1024 points: the rest lie far off.
	UObject* longGesture = NewGesture(Joined(Line(1024, 0.8f), Line(6, 0.8f, 5.0f)));
	EXPECT_EQ(PointNative(longGesture, EV::FromVector(vec3(0.4f, 5.0f, 0.0f))), 1.0f);
	EXPECT_FLOAT_EQ(PointNative(longGesture, EV::FromVector(vec3(0.4f, 0.5f, 0.0f))), 0.5f);
}

TEST_F(GestureNatives, ArgumentsClassAndPropertyErrors)
{
	UObject* gesture = NewGesture({ vec3(0.0f), vec3(1.0f, 0.0f, 0.0f) });
	float result = -1.0f;
	auto compare = [&](EV stroke) {
		return qetest::ErrorMessage([&] {
			nativetest::Values values{ std::move(stroke), EV::FromFloat(0.1f), EV::PropertyRefAs(&result, floatResult, ExpressionValueType::Float) };
			nativetest::CallNative(426, "Gesture", "CompareGesture", gesture, values);
		});
	};
	EXPECT_EQ(compare(EV()), "Accessed None");
	EXPECT_EQ(compare(EV::FromInt(3)), "Accessed mismatched value type");
	EXPECT_EQ(result, -1.0f) << "nothing is written when a conversion raises";
	EXPECT_EQ(qetest::ErrorMessage([&] { PointNative(gesture, EV::FromInt(3)); }), "Not a vector value");

	// An object of another class is never read as a gesture.
	UObject* orphan = objtest::NewObjectOf(objtest::NewClass("Other", {}, 8), "Orphan");
	orphan->Package = engine;
	EXPECT_EQ(qetest::ErrorMessage([&] { PointNative(orphan, EV()); }), "Property offset out of bounds!");

	// A game without the class: the object's package manager has no Engine.Gesture.
	objtest::PackageFixture noGesture;
	UObject* lost = objtest::NewObjectOf(objtest::NewClass("Gesture", {}, 8), "Lost");
	lost->Package = noGesture.OpenPackage("Engine");
	EXPECT_EQ(qetest::ErrorMessage([&] { PointNative(lost, EV()); }), "HP1: Engine.Gesture class not found");

	// A class named Gesture without Points: the offset stays unbound.
	objtest::PackageFixture plainGame;
	Package* plainEngine = plainGame.OpenPackage("Engine");
	UClass* plain = objtest::NewClass("Gesture", {}, 8);
	plainGame.ExportTo(plainEngine, plain);
	UObject* pointless = objtest::NewObjectOf(plain, "Pointless");
	pointless->Package = plainEngine;
	EXPECT_EQ(qetest::ErrorMessage([&] { PointNative(pointless, EV()); }), "Property offset out of bounds!");
}
