// ctest-labels: gamedata
// The URL option functions of the real Engine.GameInfo (ParseOption,
// HasOption, GetIntOption, GrabOption, GetKeyValue), run as bytecode through
// Frame::Call on the engine's own Object natives, as the manager's start-up
// registers them for Unreal Tournament 469.

#include "natives/objectnatives.h"
#include "app/engineinstall.h"

#include "core/logger.h"
#include "package/ufield.h"
#include "package/gamenatives.h"
#include "package/package.h"
#include "vm/expressionvalue.h"
#include "vm/frame.h"
#include "vm/nativebinding.h"
#include "vm/nativefunctions.h"

#include "gamedata.h"
#include "realgame.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
	// Stand-ins for the few natives of other Object groups that these
	// functions call, for a tree where the Object registrar does not yet
	// register those groups.
	void GreaterEqualIntInt(int32_t a, int32_t b, BitfieldBool& result) { result = a >= b; }
	// The sum is taken on unsigned values, where overflow wraps by definition: 2147483647 + 1
	// gives -2147483648. Signed addition would be undefined there.
	void AddIntInt(int32_t a, int32_t b, int32_t& result) { result = int32_t(uint32_t(a) + uint32_t(b)); }
	// The optional name is accepted because the script call may pass one, but it is dropped: only
	// the text is logged, which is what Logged() later compares.
	void LogText(const std::string& text, std::optional<NameString>) { LogMessage(text); }

	// Registers what the Object registrar would register for this game, when
	// the start-up did not: the string and math groups of every block the
	// record needs, and the stand-ins.
	void RegisterObjectNativesWhereMissing()
	{
		// Concat_StrStr: registered by the string group whenever the Object
		// registrar runs it.
		if (NativeFunctions::FindNative(112))
			return;
		// The tables are emptied first, so the groups below are not registered on top of a partial
		// set. What start-up had put in these tables must therefore be registered again here.
		NativeFunctions::ClearNativeTables();
		for (ObjectNativeBlock block : { ObjectNativeBlock::EveryGame, ObjectNativeBlock::StringNumbering, ObjectNativeBlock::UnrealTournament })
		{
			RegisterObjectMathNatives(block);
			RegisterObjectStringNatives(block);
		}
		// The last argument is the native index that calls are looked up by, so it must equal the
		// index in the script declaration. The suffix matches the parameter count of the C++
		// function, with the result reference included: a, b and result make 3, while Log has no
		// result and makes 2.
		RegisterVMNativeFunc_3("Object", "GreaterEqual_IntInt", &GreaterEqualIntInt, 153);
		RegisterVMNativeFunc_3("Object", "Add_IntInt", &AddIntInt, 146);
		RegisterVMNativeFunc_2("Object", "Log", &LogText, 231);
	}

	// The two class pointers are borrowed from packages of the manager that Real started, so they
	// are of use only while Real lives.
	struct LoadedEngine
	{
		std::unique_ptr<enginetest::RealGame> Real;
		UClass* Object = nullptr;
		UClass* GameInfo = nullptr;
	};
	// Null until SetUpTestSuite finds game data. The tests share this one instance, so a change to
	// a class's default block in one test is still there in the next.
	LoadedEngine* Engine = nullptr;

	ExpressionValue Text(const std::string& text) { return ExpressionValue::FromString(std::string(text)); }

	class GameInfoOptionsReal : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			std::unique_ptr<enginetest::RealGame> real = enginetest::RealGame::FromGameData();
			// Returning with Engine still null is how the suite passes on that there is no game
			// data; SetUp then handles it for each test.
			if (!real)
				return;
			Engine = new LoadedEngine;
			Engine->Real = std::move(real);
			InstallEngineSubsystems();
			InstallGameNatives();
			PackageManager& manager = Engine->Real->Start();
			// This must come after Start(): it looks at what start-up registered to decide whether
			// anything is missing.
			RegisterObjectNativesWhereMissing();
			Engine->Object = manager.GetPackage(NameString("Core"), NameString())->GetUClass("Object");
			Engine->GameInfo = manager.GetPackage(NameString("Engine"), NameString())->GetUClass("GameInfo");
		}

		void SetUp() override
		{
			// The test bodies dereference Engine without checking it, so the null case has to be
			// dealt with before a body runs.
			if (!Engine)
				QE_GAMEDATA_UNAVAILABLE();
		}

		// Runs the function on the values; out parameters are written back into them.
		static ExpressionValue Call(const char* name, std::vector<ExpressionValue>& args)
		{
			UFunction* function = Engine->GameInfo->ClassFunctions[NameString(name)];
			if (!function)
			{
				// A non-fatal failure with an empty value as the result lets the remaining cases
				// run, and a null function does not reach Frame::Call.
				ADD_FAILURE() << "GameInfo." << name << " not found";
				return ExpressionValue();
			}
			// The class object itself is passed as the object the function runs on; no game actor
			// is created. The values go in by pointer, which is what lets out parameters change
			// the caller's vector.
			return Frame::Call(function, Engine->GameInfo, args.data(), args.size());
		}

		// Inside this overload args is a named lvalue, so the call picks the overload above and
		// does not recurse. Written-back out values die with the temporary; a test that checks
		// them must pass a named vector.
		static ExpressionValue Call(const char* name, std::vector<ExpressionValue>&& args) { return Call(name, args); }

		static bool Logged(const std::string& text)
		{
			for (const LogMessageLine& line : Logger::Instance().GetLines())
			{
				if (line.Text == text)
					return true;
			}
			return false;
		}

		// The search covers all lines the logger holds, not just those of the current test, so an
		// error line left by an earlier test would count as well.
		static bool ScriptErrorLogged()
		{
			for (const LogMessageLine& line : Logger::Instance().GetLines())
			{
				if (line.Text.find("Script error") != std::string::npos)
					return true;
			}
			return false;
		}
	};

	TEST_F(GameInfoOptionsReal, TheStringNativesOfCoreResolveAtTheirDeclaredIndices)
	{
		const char* names[] = {
			"Asc", "Caps", "Chr", "ComplementEqual_StrStr", "Concat_StrStr", "EqualEqual_NameName", "EqualEqual_StrStr", "Greater_StrStr",
			"GreaterEqual_StrStr", "InStr", "Left", "Len", "Less_StrStr", "LessEqual_StrStr", "Mid", "NotEqual_NameName", "NotEqual_StrStr",
			"Right", "At_StrStr", "ConcatEqual_StrStr", "Abs", "Atan", "Clamp", "Cos", "Exp", "FClamp", "FMax", "FMin", "FRand", "GetAxes",
			"GetUnAxes", "Invert", "Lerp", "Loge", "Max", "Min", "MirrorVectorByNormal", "Normal", "Normalize", "OrthoRotation", "Rand",
			"RandRange", "RotRand", "Sin", "Smerp", "Sqrt", "Square", "Tan", "VRand", "VSize",
		};
		for (const char* name : names)
		{
			UFunction* function = Engine->Object->ClassFunctions[NameString(name)];
			if (!function)
			{
				ADD_FAILURE() << "Core.Object declares no " << name;
				continue;
			}
			// A non-zero index is looked up by number, zero means the native is bound by its name
			// and class. Greater_StrStr, declared with 116, takes the first way.
			const NativeFunc* body = function->NativeIndex ? NativeFunctions::FindNative(function->NativeIndex) : NativeFunctions::FindNative(function->Name, NameString("Object"));
			EXPECT_NE(body, nullptr) << "Object." << name << " at native index " << function->NativeIndex;
		}
		UFunction* greater = Engine->Object->ClassFunctions[NameString("Greater_StrStr")];
		ASSERT_NE(greater, nullptr);
		// The loop above trusts whatever index the declaration gives and only proves that
		// something is registered there; this pins one index to a known number.
		EXPECT_EQ(greater->NativeIndex, 116);
	}

	// Each native called through its real declaration in Core.Object: the
	// parameters the script function declares (optional ones omitted, out
	// ones written back) reach the engine function in the right places.
	TEST_F(GameInfoOptionsReal, CoreDeclarationsMatchTheBindings)
	{
		auto call = [](const char* name, std::vector<ExpressionValue>& args) {
			UFunction* function = Engine->Object->ClassFunctions[NameString(name)];
			if (!function)
			{
				ADD_FAILURE() << "Object." << name << " not found";
				return ExpressionValue();
			}
			return Frame::Call(function, Engine->Object, args.data(), args.size());
		};
		// The arguments are taken by value, so changes to plain values are lost here. Property
		// references still work, since a copy refers to the same variable.
		auto result = [&](const char* name, std::vector<ExpressionValue> args) { return call(name, args); };
		ExpressionValue none;

		EXPECT_EQ(result("Len", { Text("abcd") }).ToInt(), 4);
		EXPECT_EQ(result("InStr", { Text("abcabc"), Text("ca") }).ToInt(), 2);
		EXPECT_EQ(result("Mid", { Text("abcdef"), ExpressionValue::FromInt(2) }).ToString(), "cdef");
		EXPECT_EQ(result("Mid", { Text("abcdef"), ExpressionValue::FromInt(2), ExpressionValue::FromInt(1) }).ToString(), "c");
		EXPECT_EQ(result("Left", { Text("abcdef"), ExpressionValue::FromInt(2) }).ToString(), "ab");
		EXPECT_EQ(result("Right", { Text("abcdef"), ExpressionValue::FromInt(2) }).ToString(), "ef");
		EXPECT_EQ(result("Caps", { Text("abc") }).ToString(), "ABC");
		EXPECT_EQ(result("Asc", { Text("A") }).ToInt(), 65);
		EXPECT_EQ(result("Chr", { ExpressionValue::FromInt(66) }).ToString(), "B");
		EXPECT_EQ(result("At_StrStr", { Text("a"), Text("b") }).ToString(), "a b");
		EXPECT_TRUE(result("Greater_StrStr", { Text("b"), Text("a") }).ToBool());
		EXPECT_TRUE(result("ComplementEqual_StrStr", { Text("abc"), Text("ABC") }).ToBool());
		EXPECT_TRUE(result("EqualEqual_NameName", { ExpressionValue::FromName(NameString("Door")), ExpressionValue::FromName(NameString("DOOR")) }).ToBool());

		EXPECT_EQ(result("ConcatEqual_StrStr", { Text("ab"), Text("cd") }).ToString(), "abcd");

		EXPECT_EQ(result("VSize", { ExpressionValue::FromVector(vec3(3, 0, 4)) }).ToFloat(), 5.0f);
		// The bounds are reversed on purpose, low 10 and high 0. Expecting 10 fixes the order of
		// the tests: applying the high bound last would give 0.
		EXPECT_EQ(result("Clamp", { ExpressionValue::FromInt(5), ExpressionValue::FromInt(10), ExpressionValue::FromInt(0) }).ToInt(), 10);
		// The factor 2 is not limited to 0..1: 0 + 2 * (10 - 0) = 20.
		EXPECT_EQ(result("Lerp", { ExpressionValue::FromFloat(2), ExpressionValue::FromFloat(0), ExpressionValue::FromFloat(10) }).ToFloat(), 20.0f);
		// With the ends reversed the result runs from 2 down towards 1. The start can be reached
		// and the far end cannot, hence the strict test on 1 only.
		float r = result("RandRange", { ExpressionValue::FromFloat(2), ExpressionValue::FromFloat(1) }).ToFloat();
		EXPECT_GT(r, 1.0f);
		EXPECT_LE(r, 2.0f);
		EXPECT_EQ(result("Rand", { ExpressionValue::FromInt(1) }).ToInt(), 0);
		EXPECT_EQ(result("RotRand", {}).ToRotator().Roll, 0);
		// Angles wrap at 65536 to a signed half turn either way: 65535 - 65536 = -1 and 70000 -
		// 65536 = 4464.
		Rotator normalized = result("Normalize", { ExpressionValue::FromRotator(Rotator(65535, 70000, 0)) }).ToRotator();
		EXPECT_EQ(normalized.Pitch, -1);
		EXPECT_EQ(normalized.Yaw, 4464);

		// Out parameters of a native are written through references: three
		// vector variables of the class's default block serve.
		UClass* holder = Engine->GameInfo;
		auto variable = [&](const char* name) { return ExpressionValue::PropertyRef(holder->PropertyData.Data, holder->GetProperty(NameString(name))); };
		auto vectors = [&](vec3 x, vec3 y, vec3 z) {
			std::vector<ExpressionValue> refs{ variable("Location"), variable("Velocity"), variable("Acceleration") };
			refs[0].Store(ExpressionValue::FromVector(x));
			refs[1].Store(ExpressionValue::FromVector(y));
			refs[2].Store(ExpressionValue::FromVector(z));
			return refs;
		};

		std::vector<ExpressionValue> refs = vectors(vec3(), vec3(), vec3());
		// A yaw of 16384 is a quarter of 65536, so X turns to (0, 1, 0), Y to (-1, 0, 0) and Z
		// stays. The copies in axes refer to the same variables as refs, so the results are read
		// from refs.
		std::vector<ExpressionValue> axes{ ExpressionValue::FromRotator(Rotator(0, 16384, 0)), refs[0], refs[1], refs[2] };
		call("GetAxes", axes);
		EXPECT_NEAR(refs[0].ToVector().y, 1.0f, 1e-6f);
		EXPECT_NEAR(refs[1].ToVector().x, -1.0f, 1e-6f);
		EXPECT_NEAR(refs[2].ToVector().z, 1.0f, 1e-6f);
		// The way back from the axes must give the rotation they were made from; a yaw off by one
		// unit is allowed for rounding.
		Rotator ortho = result("OrthoRotation", { refs[0], refs[1], refs[2] }).ToRotator();
		EXPECT_NEAR(ortho.Yaw, 16384, 1);
		EXPECT_EQ(ortho.Pitch, 0);
		EXPECT_EQ(ortho.Roll, 0);

		// A diagonal matrix inverts to its reciprocals, and 1/2, 1/4 and 1/8 are exact in binary,
		// so the results are compared without a tolerance.
		refs = vectors(vec3(2, 0, 0), vec3(0, 4, 0), vec3(0, 0, 8));
		call("Invert", refs);
		EXPECT_EQ(refs[0].ToVector().x, 0.5f);
		EXPECT_EQ(refs[1].ToVector().y, 0.25f);
		EXPECT_EQ(refs[2].ToVector().z, 0.125f);
		EXPECT_FALSE(ScriptErrorLogged());
	}

	TEST_F(GameInfoOptionsReal, ParseOptionAndHasOption)
	{
		struct Case
		{
			std::string Url;
			std::string Key;
			std::string Value;
			// An option without a value and a missing option both parse to an empty string, as
			// "Listen" and "Missing" do; only HasOption tells them apart.
			bool Has;
		};
		const Case cases[] = {
			{ "?Name=Player?Class=Botpack.TMale1?team=1?Listen?Skin=", "Name", "Player", true },
			{ "?Name=Player?Class=Botpack.TMale1?team=1?Listen?Skin=", "class", "Botpack.TMale1", true },
			{ "?Name=Player?Class=Botpack.TMale1?team=1?Listen?Skin=", "TEAM", "1", true },
			{ "?Name=Player?Class=Botpack.TMale1?team=1?Listen?Skin=", "Listen", "", true },
			{ "?Name=Player?Class=Botpack.TMale1?team=1?Listen?Skin=", "Skin", "", true },
			{ "?Name=Player?Class=Botpack.TMale1?team=1?Listen?Skin=", "Missing", "", false },
			{ "?Name=Player?Class=Botpack.TMale1?team=1?Listen?Skin=", "Nam", "", false },
			{ "", "Name", "", false },
			// An option begins with "?".
			{ "Name=NoQuestionMark", "Name", "", false },
			// The first of two wins; the value runs to the next "?".
			{ "?Name=A?Name=B", "Name", "A", true },
			{ "?Key=a=b", "Key", "a=b", true },
			{ "??Name=A", "Name", "A", true },
			{ "?=value", "", "value", true },
			{ "?Name=Pl\xC3\xA4yer", "name", "Pl\xC3\xA4yer", true },
			{ "?A=1", "a=1", "", false },
			{ "?Listenx", "Listen", "", false },
		};
		for (const Case& c : cases)
		{
			ExpressionValue value = Call("ParseOption", { Text(c.Url), Text(c.Key) });
			EXPECT_EQ(value.GetType(), ExpressionValueType::String) << c.Url << " / " << c.Key;
			EXPECT_EQ(value.ToString(), c.Value) << c.Url << " / " << c.Key;
			ExpressionValue has = Call("HasOption", { Text(c.Url), Text(c.Key) });
			EXPECT_EQ(has.GetType(), ExpressionValueType::Bool) << c.Url << " / " << c.Key;
			EXPECT_EQ(has.ToBool(), c.Has) << c.Url << " / " << c.Key;
		}
		EXPECT_FALSE(ScriptErrorLogged());
	}

	TEST_F(GameInfoOptionsReal, GetIntOption)
	{
		struct Case
		{
			const char* Url;
			// The fallback, returned when the option is missing or its value is empty. Text that
			// is no number does not fall back: "abc" gives 0, not 5. Too large a number is held at
			// 2147483647.
			int32_t Current;
			int32_t Expected;
		};
		const Case cases[] = {
			{ "?Team=3?Name=A", 255, 3 },
			{ "?Name=A", 255, 255 },
			{ "?Team=", 7, 7 },
			{ "?Team=abc", 5, 0 },
			{ "?Team=-7", 5, -7 },
			{ "?Team= 12x", 5, 12 },
			{ "?Team=99999999999", 0, 2147483647 },
		};
		for (const Case& c : cases)
		{
			ExpressionValue result = Call("GetIntOption", { Text(c.Url), Text("Team"), ExpressionValue::FromInt(c.Current) });
			EXPECT_EQ(result.GetType(), ExpressionValueType::Int) << c.Url;
			EXPECT_EQ(result.ToInt(), c.Expected) << c.Url;
		}
		// It logs the key and the value it found, joined by "@".
		EXPECT_TRUE(Logged("Team 3"));
		EXPECT_TRUE(Logged("Team -7"));
		EXPECT_FALSE(ScriptErrorLogged());
	}

	TEST_F(GameInfoOptionsReal, GrabOptionTakesTheFirstOptionOff)
	{
		struct Case
		{
			std::string Options;
			bool Taken;
			std::string Rest, Option;
		};
		const Case cases[] = {
			{ "?A=1?B=2", true, "?B=2", "A=1" },
			{ "?A=1", true, "", "A=1" },
			{ "??B", true, "?B", "" },
			{ "?", true, "", "" },
			{ "A=1?B=2", false, "A=1?B=2", "unchanged" },
			{ "", false, "", "unchanged" },
		};
		for (const Case& c : cases)
		{
			// The second value is a marker. When the options do not begin with "?", the function
			// must return false and leave both arguments alone; a lone "?" counts as taken and
			// overwrites the marker with an empty string.
			std::vector<ExpressionValue> args{ Text(c.Options), Text("unchanged") };
			EXPECT_EQ(Call("GrabOption", args).ToBool(), c.Taken) << c.Options;
			EXPECT_EQ(args[0].ToString(), c.Rest) << c.Options;
			EXPECT_EQ(args[1].ToString(), c.Option) << c.Options;
		}
	}

	TEST_F(GameInfoOptionsReal, GetKeyValueSplitsAtTheFirstEqualsSign)
	{
		struct Case
		{
			std::string Pair, Key, Value;
		};
		const Case cases[] = {
			{ "Name=Player", "Name", "Player" },
			{ "Listen", "Listen", "" },
			{ "=x", "", "x" },
			{ "a=b=c", "a", "b=c" },
			{ "Skin=", "Skin", "" },
			{ "", "", "" },
		};
		for (const Case& c : cases)
		{
			// Both outputs start as "old" so that an empty result proves a write: "Listen" must
			// clear the value, "=x" the key, and an empty pair both.
			std::vector<ExpressionValue> args{ Text(c.Pair), Text("old"), Text("old") };
			Call("GetKeyValue", args);
			EXPECT_EQ(args[1].ToString(), c.Key) << c.Pair;
			EXPECT_EQ(args[2].ToString(), c.Value) << c.Pair;
		}
		EXPECT_FALSE(ScriptErrorLogged());
	}
}
