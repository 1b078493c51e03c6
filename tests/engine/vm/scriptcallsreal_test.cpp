// ctest-labels: gamedata
// Real script code of Engine.u run through the machine many times over: the
// URL option functions of Engine.GameInfo (GetIntOption, ParseOption,
// HasOption, GrabOption and GetKeyValue), which loop, call each other with out
// parameters and call natives with optional parameters. The expected results
// are those the machine gave before its calls were made faster, checked by
// hand against the script text.

#include "core/logger.h"
#include "package/ufield.h"
#include "package/package.h"
#include "vm/evaluatorstate.h"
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
#include <utility>
#include <vector>

namespace
{
	enginetest::OptionFunctions* Engine = nullptr;

	ExpressionValue Text(const std::string& text) { return ExpressionValue::FromString(std::string(text)); }

	class ScriptCallsReal : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			Engine = enginetest::StartOptionFunctions().release();
		}

		void SetUp() override
		{
			if (!Engine)
				QE_GAMEDATA_UNAVAILABLE();
			ASSERT_NE(Engine->GameInfo, nullptr);
		}

		// Runs the function on the values; out parameters are written back into them.
		static ExpressionValue Call(const char* name, std::vector<ExpressionValue>& args)
		{
			UFunction* function = Engine->GameInfo->ClassFunctions[NameString(name)];
			if (!function)
			{
				ADD_FAILURE() << "GameInfo." << name << " not found";
				return ExpressionValue();
			}
			return Frame::Call(function, Engine->GameInfo, args.data(), args.size());
		}

		static ExpressionValue Call(const char* name, std::vector<ExpressionValue>&& args) { return Call(name, args); }

		// The machine is back where it started, and no call ran into an error.
		static void ExpectCleanMachine()
		{
			for (const LogMessageLine& line : Logger::Instance().GetLines())
				EXPECT_EQ(line.Text.find("Script error"), std::string::npos) << line.Text;
			EXPECT_EQ(FrameStack.Count, 0u);
			EXPECT_EQ(Evaluator::NodeCount, 0);
			EXPECT_EQ(Evaluator::ValueCount, 0);
			EXPECT_EQ(Evaluator::ContextCount, 0);
			EXPECT_EQ(ScriptDepth, 0);
		}
	};

	const char* const LongUrl = "?Name=Player?Class=Botpack.TMale1?team=1?Skin=Soldier.Blkt?Face=?Voice=Botpack.Male1?OverrideClass=?Listen?Skill=3";

	// Every option of the long URL through GetIntOption, ParseOption and
	// HasOption, repeated so that the calls run many times over in one go.
	TEST_F(ScriptCallsReal, OptionFunctionsGiveTheSameResultsEveryTime)
	{
		struct Case
		{
			const char* Key;
			const char* Parsed; // ParseOption
			bool Has;			// HasOption
			int32_t Int;		// GetIntOption with 77 as the current value (kept for an empty value)
		};
		const Case cases[] = {
			{ "Name", "Player", true, 0 },
			{ "CLASS", "Botpack.TMale1", true, 0 },
			{ "Team", "1", true, 1 },
			{ "skin", "Soldier.Blkt", true, 0 },
			{ "Face", "", true, 77 },
			{ "Voice", "Botpack.Male1", true, 0 },
			{ "OverrideClass", "", true, 77 },
			{ "Listen", "", true, 77 },
			{ "Skill", "3", true, 3 },
			{ "Missing", "", false, 77 },
			{ "", "", false, 77 },
		};
		int checked = 0;
		{
			for (int round = 0; round < 20; round++)
			{
				for (const Case& c : cases)
				{
					SCOPED_TRACE(c.Key);
					ExpressionValue parsed = Call("ParseOption", { Text(LongUrl), Text(c.Key) });
					ASSERT_EQ(parsed.GetType(), ExpressionValueType::String);
					EXPECT_EQ(parsed.ToString(), c.Parsed);
					EXPECT_EQ(Call("HasOption", { Text(LongUrl), Text(c.Key) }).ToBool(), c.Has);
					ExpressionValue number = Call("GetIntOption", { Text(LongUrl), Text(c.Key), ExpressionValue::FromInt(77) });
					ASSERT_EQ(number.GetType(), ExpressionValueType::Int);
					EXPECT_EQ(number.ToInt(), c.Int);
					checked += 3;
				}
			}
		}
		EXPECT_EQ(checked, 20 * 11 * 3);
		ExpectCleanMachine();
	}

	// GrabOption takes the options off a URL one by one through its two out
	// parameters, and GetKeyValue splits each: the options come out in order
	// and the URL ends empty.
	TEST_F(ScriptCallsReal, OutParametersWalkAUrlToItsEnd)
	{
		const std::pair<std::string, std::string> expected[] = {
			{ "Name", "Player" },
			{ "Class", "Botpack.TMale1" },
			{ "team", "1" },
			{ "Skin", "Soldier.Blkt" },
			{ "Face", "" },
			{ "Voice", "Botpack.Male1" },
			{ "OverrideClass", "" },
			{ "Listen", "" },
			{ "Skill", "3" },
		};
		std::vector<std::pair<std::string, std::string>> found;
		{
			std::vector<ExpressionValue> grab = { Text(LongUrl), Text("") };
			for (int guard = 0; guard < 20 && Call("GrabOption", grab).ToBool(); guard++)
			{
				std::vector<ExpressionValue> split = { grab[1], Text("stale"), Text("stale") };
				Call("GetKeyValue", split);
				found.emplace_back(split[1].ToString(), split[2].ToString());
			}
			EXPECT_EQ(grab[0].ToString(), "");
		}
		ASSERT_EQ(found.size(), std::size(expected));
		for (size_t i = 0; i < found.size(); i++)
		{
			EXPECT_EQ(found[i].first, expected[i].first) << i;
			EXPECT_EQ(found[i].second, expected[i].second) << i;
		}
		ExpectCleanMachine();
	}
}
