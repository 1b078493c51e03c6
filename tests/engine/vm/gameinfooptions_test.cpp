// ctest-labels: gamedata
// Real script code run through the machine: the URL option functions of the
// real Engine.GameInfo (ParseOption, HasOption, GetIntOption and the
// GrabOption and GetKeyValue they call), with the few string and int natives
// of Object they need bound by name here.

#include "core/logger.h"
#include "package/ufield.h"
#include "package/package.h"
#include "vm/expressionvalue.h"
#include "vm/frame.h"
#include "vm/nativebinding.h"

#include "gamedata.h"
#include "optionnatives.h"
#include "realgame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

namespace
{
	// Runs the option functions of GameInfo on sample URLs and checks what they return and what
	// they write back. The suite setup fills this shared pointer once, and the tests then look
	// functions up by name in the class it holds and run them through Frame::Call. It stays null
	// when the setup yields nothing, which is why SetUp checks it before a test body uses it.
	enginetest::OptionFunctions* Engine = nullptr;

	class GameInfoOptions : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			// release() gives up ownership and nothing here deletes the object, so it lives until
			// the process ends.
			Engine = enginetest::StartOptionFunctions().release();
		}

		void SetUp() override
		{
			if (!Engine)
				QE_GAMEDATA_UNAVAILABLE();
		}

		// The arguments are a copy, so values written to out parameters are lost when this
		// returns. A test that needs them has to call Frame::Call with storage of its own.
		ExpressionValue Call(const char* name, std::vector<ExpressionValue> args)
		{
			UFunction* function = Engine->GameInfo->ClassFunctions[NameString(name)];
			EXPECT_NE(function, nullptr) << name;
			return Frame::Call(function, Engine->GameInfo, args.data(), args.size());
		}

		static ExpressionValue Text(const char* text) { return ExpressionValue::FromString(text); }
	};

	TEST_F(GameInfoOptions, ParseOption)
	{
		const char* url = "?Name=Player?Class=Botpack.TMale1?team=1?Listen?Skin=";
		// Keys match whatever their case. A key without "=", one with an empty value and a missing
		// one give the same empty text, so ParseOption can't tell them apart.
		const std::pair<const char*, const char*> cases[] = {
			{ "Name", "Player" },
			{ "class", "Botpack.TMale1" },
			{ "TEAM", "1" },
			{ "Listen", "" },
			{ "Skin", "" },
			{ "Missing", "" },
		};
		for (const auto& [key, expected] : cases)
		{
			ExpressionValue result = Call("ParseOption", { Text(url), Text(key) });
			EXPECT_EQ(result.GetType(), ExpressionValueType::String) << key;
			EXPECT_EQ(result.ToString(), expected) << key;
		}
		EXPECT_EQ(Call("ParseOption", { Text(""), Text("Name") }).ToString(), "");
		EXPECT_EQ(Call("ParseOption", { Text("Name=NoQuestionMark"), Text("Name") }).ToString(), "") << "an option begins with ?";
	}

	TEST_F(GameInfoOptions, HasOptionAndGetIntOption)
	{
		const std::pair<const char*, bool> has[] = { { "listen", true }, { "Game", true }, { "Foo", false } };
		for (const auto& [key, expected] : has)
			EXPECT_EQ(Call("HasOption", { Text("?Listen?Game=Botpack.DeathMatchPlus"), Text(key) }).ToBool(), expected) << key;

		struct IntCase
		{
			const char* Url;
			int32_t Current;
			int32_t Expected;
		};
		// The current value comes back just when the key is absent. Text that is no number gives
		// 0, not the current 5, and a number too large stops at the int32 maximum.
		const IntCase ints[] = {
			{ "?Team=3?Name=A", 255, 3 },
			{ "?Name=A", 255, 255 },
			{ "?Team=abc", 5, 0 },
			{ "?Team=-7", 5, -7 },
			{ "?Team=99999999999", 0, 2147483647 },
		};
		for (const IntCase& c : ints)
		{
			ExpressionValue result = Call("GetIntOption", { Text(c.Url), Text("Team"), ExpressionValue::FromInt(c.Current) });
			EXPECT_EQ(result.GetType(), ExpressionValueType::Int) << c.Url;
			EXPECT_EQ(result.ToInt(), c.Expected) << c.Url;
		}
	}

	TEST_F(GameInfoOptions, OutParametersWriteBackThroughRealCode)
	{
		// GrabOption(out Options, out Result): takes the first option off the URL.
		ExpressionValue options = Text("?A=1?B=2");
		ExpressionValue result = Text("");
		std::vector<ExpressionValue> args;
		UFunction* grab = Engine->GameInfo->ClassFunctions[NameString("GrabOption")];
		ASSERT_NE(grab, nullptr);
		// The call writes into this array, which holds copies, so the results must be read from
		// values and not from options or result. The option taken off loses its "?".
		ExpressionValue values[2] = { options, result };
		EXPECT_TRUE(Frame::Call(grab, Engine->GameInfo, values, 2).ToBool());
		EXPECT_EQ(values[0].ToString(), "?B=2");
		EXPECT_EQ(values[1].ToString(), "A=1");
	}
}
