// The natives of class Actor that compute values without a level: the colour
// operators, Deus Ex's biased random rotation, and the stubs, each called the
// way the script machine calls it (the registered body, one value per script
// parameter and the result last).

#include "core/gamelaunchinfo.h"
#include "core/random.h"
#include "core/runninggame.h"
#include "natives/actorarithmetic.h"
#include "natives/nativeregistrars.h"
#include "vm/expressionvalue.h"
#include "vm/nativefunctions.h"

#include "errorcapture.h"
#include "nativecalls.h"
#include "registrationobserver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using EV = ExpressionValue;
using nativetest::Values;

namespace
{
	class ActorValues : public ::testing::Test
	{
	protected:
		void SetUp() override { RegisterFor("UnrealTournament", 469, 469, 4); }
		void TearDown() override
		{
			SetRunningGame(nullptr);
			natives_test::ClearRegistrations();
		}

		void RegisterFor(const char* id, int32_t engine, int32_t major, int32_t minor)
		{
			game.GameExecutableName = id;
			game.EngineVersion = engine;
			game.MajorPatch = major;
			game.MinorPatch = minor;
			natives_test::ClearRegistrations();
			SetRunningGame(&game);
			RegisterActorNatives();
		}

		static void Call(int32_t index, const char* name, Values& values)
		{
			const NativeFunc* body = index > 0 ? NativeFunctions::FindNative(index) : NativeFunctions::FindNative(NameString(name), NameString("Actor"));
			ASSERT_TRUE(body && *body) << name;
			(*body)(nullptr, values.data());
		}

		static Color CallColor(int32_t index, EV a, EV b)
		{
			Values values{ a, b, EV::FromColor(Color()) };
			Call(index, "colour operator", values);
			return values[2].ToColor();
		}

		GameLaunchInfo game;
	};

	void ExpectColor(const Color& c, int r, int g, int b, int a)
	{
		EXPECT_EQ(int(c.R), r);
		EXPECT_EQ(int(c.G), g);
		EXPECT_EQ(int(c.B), b);
		EXPECT_EQ(int(c.A), a);
	}
}

// Unreal Tournament's numbering: Add 551, Subtract 549, Multiply_ColorFloat
// 552, Multiply_FloatColor 550.
TEST_F(ActorValues, ColourOperatorsSaturateAndRound)
{
	const Color c(10, 20, 30, 40);
	ExpectColor(CallColor(552, EV::FromColor(c), EV::FromFloat(1.5f)), 15, 30, 45, 40);
	ExpectColor(CallColor(552, EV::FromColor(c), EV::FromFloat(-1.0f)), 0, 0, 0, 40);
	ExpectColor(CallColor(550, EV::FromFloat(1.5f), EV::FromColor(c)), 15, 30, 45, 40);
	// Halves round away from zero; the product is capped at 255.
	ExpectColor(CallColor(552, EV::FromColor(Color(1, 3, 200, 7)), EV::FromFloat(2.5f)), 3, 8, 255, 7);
	ExpectColor(CallColor(552, EV::FromColor(c), EV::FromFloat(std::nanf(""))), 0, 0, 0, 40);

	ExpectColor(CallColor(551, EV::FromColor(Color(200, 0, 0, 200)), EV::FromColor(Color(100, 0, 0, 100))), 255, 0, 0, 255);
	ExpectColor(CallColor(551, EV::FromColor(Color(1, 2, 3, 4)), EV::FromColor(Color(10, 20, 30, 40))), 11, 22, 33, 44);
	ExpectColor(CallColor(549, EV::FromColor(Color(100, 50, 0, 255)), EV::FromColor(Color(50, 100, 1, 255))), 50, 0, 0, 0);
}

// Under 227 patch 11 the same operators sit one index higher.
TEST_F(ActorValues, ColourOperatorsOfUnreal227Patch11)
{
	RegisterFor("Unreal", 227, 227, 11);
	ExpectColor(CallColor(552, EV::FromColor(Color(200, 0, 0, 200)), EV::FromColor(Color(100, 0, 0, 100))), 255, 0, 0, 255);
	ExpectColor(CallColor(550, EV::FromColor(Color(100, 50, 0, 255)), EV::FromColor(Color(50, 100, 1, 255))), 50, 0, 0, 0);
	ExpectColor(CallColor(553, EV::FromColor(Color(10, 20, 30, 40)), EV::FromFloat(1.5f)), 15, 30, 45, 40);
	ExpectColor(CallColor(551, EV::FromFloat(-1.0f), EV::FromColor(Color(10, 20, 30, 40))), 0, 0, 0, 40);
}

// The biased values cover half a turn either way: the draws at the ends move
// the centre by -32768 and +32768 units; a full bias pushes a middling draw
// outward, none leaves it as drawn.
TEST_F(ActorValues, BiasedRotationSpansHalfATurnEitherWay)
{
	struct Case
	{
		int draw;
		float distribution;
		float biased;
	};
	// The draw 24575 stands for v = 0.5 (to float precision).
	const float half = 24575.0f * (1.0f / 32767.0f) * 2.0f - 1.0f;
	const Case cases[] = {
		{ 0, 0.0f, -1.0f },
		{ 32767, 0.0f, 1.0f },
		{ 0, 1.0f, -1.0f },
		{ 32767, 1.0f, 1.0f },
		{ 24575, 0.0f, half },
		// With the full bias any draw off the centre goes to an end.
		{ 24575, 1.0f, 1.0f },
		{ 8192, 1.0f, -1.0f },
		{ 24575, 0.5f, half / (0.5f * half + 0.5f) },
		// Distributions outside 0..1 count as their nearest end.
		{ 24575, 7.0f, 1.0f },
		{ 24575, -3.0f, half },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.draw) + " / " + std::to_string(c.distribution));
		EXPECT_FLOAT_EQ(BiasedUnitValue(c.draw, c.distribution), c.biased);
	}
	// The biased value never leaves [-1, 1], and a NaN distribution counts as
	// no bias.
	for (int draw = 0; draw <= 32767; draw += 97)
	{
		for (float d : { 0.0f, 0.25f, 0.9f, 1.0f })
		{
			const float biased = BiasedUnitValue(draw, d);
			ASSERT_GE(biased, -1.0f) << draw << " " << d;
			ASSERT_LE(biased, 1.0f) << draw << " " << d;
		}
	}
	EXPECT_FLOAT_EQ(BiasedUnitValue(24575, std::nanf("")), half);

	Rotator r = BiasedRotation(1000, 0.0f, 0, 2000, 0.0f, 32767);
	EXPECT_EQ(r.Yaw, 1000 - 32768);
	EXPECT_EQ(r.Pitch, 2000 + 32768);
	EXPECT_EQ(r.Roll, 0);
	// Rotator sums wrap in 32 bits.
	Rotator wrapped = BiasedRotation(2147483647, 0.0f, 32767, 0, 0.0f, 16384);
	EXPECT_EQ(wrapped.Yaw, int32_t(uint32_t(2147483647) + 32768u));
}

// The native draws the yaw, then the pitch, from the runtime generator.
TEST_F(ActorValues, RandomBiasedRotationDrawsYawThenPitch)
{
	RegisterFor("DeusEx", 500, 1112, 0);
	RuntimeSeed(7);
	const int yawDraw = RuntimeRand();
	const int pitchDraw = RuntimeRand();
	RuntimeSeed(7);
	Values values{ EV::FromInt(100), EV::FromFloat(0.3f), EV::FromInt(-200), EV::FromFloat(0.8f), EV::FromRotator(Rotator(1, 2, 3)) };
	Call(717, "RandomBiasedRotation", values);
	Rotator expected = BiasedRotation(100, 0.3f, yawDraw, -200, 0.8f, pitchDraw);
	EXPECT_EQ(values[4].ToRotator().Yaw, expected.Yaw);
	EXPECT_EQ(values[4].ToRotator().Pitch, expected.Pitch);
	EXPECT_EQ(values[4].ToRotator().Roll, 0);
	EXPECT_NE(expected.Yaw, 100) << "the draw moved the yaw";
}

// Each stub logs "Unimplemented: Actor." and its name once and answers its
// neutral value, whatever its arguments.
TEST_F(ActorValues, StubsLogOnceAndAnswerNeutrally)
{
	RegisterFor("HP", 500, 433, 0);
	struct Case
	{
		const char* name;
		int32_t index;
		// The result's position, and the value it must hold afterwards (None:
		// no result).
		int slot;
		EV after;
	};
	const Case cases[] = {
		{ "GetCacheEntry", 0, 3, EV::FromBool(false) },
		{ "MoveCacheEntry", 0, 2, EV::FromBool(false) },
		{ "LinkSkelAnim", 0, -1, EV() },
		{ "AIGetLightLevel", 700, 1, EV::FromFloat(1.0f) },
		{ "AIVisibility", 701, 1, EV::FromFloat(0.0f) },
		{ "AISetEventCallback", 710, -1, EV() },
		{ "AIClearEventCallback", 711, -1, EV() },
		{ "AISendEvent", 713, -1, EV() },
		{ "AIStartEvent", 714, -1, EV() },
		{ "AIEndEvent", 715, -1, EV() },
		{ "AIClearEvent", 716, -1, EV() },
		{ "CreateTextureFromBMP", 321, 2, EV::FromObject(nullptr) },
		{ "SaveObjectAsFile", 323, 2, EV::FromBool(false) },
		{ "LoadObjectAsFile", 324, 2, EV::FromBool(false) },
		{ "SaveGameSaveInfo", 325, 2, EV::FromBool(false) },
		{ "LoadGameSaveInfo", 326, 2, EV::FromBool(false) },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		nativetest::LoggedLines log;
		for (int i = 0; i < 2; i++)
		{
			Values values(14);
			// A result that starts at the opposite of the neutral answer.
			if (c.slot >= 0)
			{
				values[c.slot] = c.after.GetType() == ExpressionValueType::Bool ? EV::FromBool(true)
					: c.after.GetType() == ExpressionValueType::Float ? EV::FromFloat(0.5f)
					: EV::FromObject(nullptr);
			}
			Call(c.index, c.name, values);
			if (c.slot >= 0)
			{
				EXPECT_TRUE(values[c.slot].Equals(c.after)) << values[c.slot].ToString();
			}
		}
		std::vector<std::string> lines = log.Texts();
		const std::string expected = std::string("Unimplemented: Actor.") + c.name;
		EXPECT_EQ(std::count(lines.begin(), lines.end(), expected), 1) << "logged once per process";
	}

	// The story titles' answers: the screenshot needs a viewport (None is
	// taken), and the operating system is always new enough.
	Values screenshot{ EV::FromObject(nullptr), EV::FromObject(nullptr) };
	Call(322, "CreateTextureFromScreenShot", screenshot);
	EXPECT_EQ(screenshot[1].ToObject(), nullptr);
	Values os{ EV::FromBool(false) };
	Call(327, "IsOSVer2kOrXP", os);
	EXPECT_TRUE(os[0].ToBool());
}
