// The tables of script classes Console, Commandlet, ScriptedTexture, StatLog
// and StatLogFile without game data: every game registers the same rows
// (the console's ConsoleCommand in the form of its engine version), each
// reading as many values as its parameters; and the fixed answers of the
// statistics logs, which never look at Self.

#include "core/gc.h"
#include "core/logger.h"
#include "natives/nativeregistrars.h"
#include "vm/expressionvalue.h"
#include "vm/nativefunctions.h"

#include "nativecalls.h"
#include "registrationfixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using EV = ExpressionValue;
using nativetest::Values;

namespace
{
	void RegisterConsoleTables()
	{
		RegisterCommandletNatives();
		RegisterConsoleNatives();
		RegisterScriptedTextureNatives();
		RegisterStatLogNatives();
		RegisterStatLogFileNatives();
	}

	class ConsoleTables : public natives_test::RegistrationFixture<RegisterConsoleTables>
	{
	};

	// Class.Function@index -> values read, the same for every game.
	const std::map<std::string, uint32_t> Rows = {
		{ "Console.ConsoleCommand@0", 2 },
		{ "Console.SaveTimeDemo@0", 1 },
		{ "Commandlet.Main@0", 2 },
		{ "ScriptedTexture.DrawColoredText@474", 5 },
		{ "ScriptedTexture.DrawText@472", 4 },
		{ "ScriptedTexture.DrawTile@473", 10 },
		{ "ScriptedTexture.ReplaceTexture@475", 1 },
		{ "ScriptedTexture.TextSize@476", 4 },
		{ "StatLog.BatchLocal@0", 0 },
		{ "StatLog.BrowseRelativeLocalURL@0", 1 },
		{ "StatLog.ExecuteLocalLogBatcher@0", 0 },
		{ "StatLog.ExecuteSilentLogBatcher@0", 0 },
		{ "StatLog.ExecuteWorldLogBatcher@0", 0 },
		{ "StatLog.GetGMTRef@0", 1 },
		{ "StatLog.GetMapFileName@0", 1 },
		{ "StatLog.GetPlayerChecksum@0", 2 },
		{ "StatLog.InitialCheck@0", 1 },
		{ "StatLog.LogMutator@0", 1 },
		{ "StatLogFile.CloseLog@0", 0 },
		{ "StatLogFile.FileFlush@0", 0 },
		{ "StatLogFile.FileLog@0", 1 },
		{ "StatLogFile.GetChecksum@0", 1 },
		{ "StatLogFile.OpenLog@0", 0 },
		{ "StatLogFile.Watermark@0", 1 },
	};

	const NativeThunk* Thunk(const std::string& row)
	{
		const size_t dot = row.find('.');
		const size_t at = row.find('@');
		const int32_t index = std::stoi(row.substr(at + 1));
		if (index != 0)
			return NativeFunctions::FindThunk(index);
		return NativeFunctions::FindThunk(NameString(row.substr(dot + 1, at - dot - 1)), NameString(row.substr(0, dot)));
	}
}

TEST_F(ConsoleTables, EveryGameHasTheSameRows)
{
	for (const natives_test::LaunchRecord& record : natives_test::LaunchRecords)
	{
		SCOPED_TRACE(record.Label);
		GameLaunchInfo game = natives_test::LaunchOf(record);
		RegisterFor(game);
		std::map<std::string, uint32_t> seen;
		for (const auto& r : natives_test::ObservedRegistrations())
		{
			const std::string row = r.ClassName + "." + r.FunctionName + "@" + std::to_string(r.Index);
			EXPECT_EQ(seen.count(row), 0u) << row << " registered twice";
			const NativeThunk* thunk = Thunk(row);
			ASSERT_TRUE(thunk && *thunk) << row;
			seen[row] = thunk->ValueCount;
		}
		EXPECT_EQ(seen, Rows);
	}
}

// The fixed texts, with a None player, an object player or no Self at all;
// nothing is logged.
TEST_F(ConsoleTables, StatisticsLogAnswers)
{
	RegisterFor(natives_test::LaunchOf(natives_test::LaunchRecords[0]));
	UObject* someone = GC::New<UObject>(NameString("SomePlayer"), nullptr, ObjectFlags(0));
	struct Case
	{
		const char* Class;
		const char* Function;
		UObject* Self;
		UObject* Argument;
		bool TakesArgument;
		const char* Answer;
	};
	const Case cases[] = {
		{ "StatLog", "GetGMTRef", someone, nullptr, false, "GMTRef dummy value" },
		{ "StatLog", "GetMapFileName", nullptr, nullptr, false, "StatLog.GetMapFileName dummy value" },
		{ "StatLog", "GetPlayerChecksum", nullptr, someone, true, "GetPlayerChecksum dummy value" },
		{ "StatLog", "GetPlayerChecksum", someone, nullptr, true, "GetPlayerChecksum dummy value" },
		{ "StatLogFile", "GetChecksum", someone, nullptr, false, "0" },
	};
	nativetest::LoggedLines log;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Function);
		Values values;
		if (c.TakesArgument)
			values.push_back(EV::FromObject(c.Argument));
		values.push_back(EV::FromString("previous"));
		const NativeFunc* body = NativeFunctions::FindNative(NameString(c.Function), NameString(c.Class));
		ASSERT_TRUE(body && *body);
		(*body)(c.Self, values.data());
		EXPECT_EQ(values.back().ToString(), c.Answer);
	}
	// The text must be a variable of the caller.
	Values none = { EV() };
	const NativeFunc* checksum = NativeFunctions::FindNative(NameString("GetChecksum"), NameString("StatLogFile"));
	EXPECT_THROW((*checksum)(someone, none.data()), std::exception);
	EXPECT_TRUE(log.Texts().empty());
}
