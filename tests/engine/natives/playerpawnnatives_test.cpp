// The natives of script class PlayerPawn without game data: the table by
// engine version, and the natives that only forward to the engine, called the
// way the script machine calls them against a stand-in engine.

#include "core/gc.h"
#include "level/pawn.h"
#include "natives/nativeregistrars.h"
#include "natives/objectservices.h"
#include "vm/expressionvalue.h"
#include "vm/nativefunctions.h"

#include "errorcapture.h"
#include "nativecalls.h"
#include "registrationfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using EV = ExpressionValue;
using nativetest::Values;

namespace
{
	// An engine that records what the natives ask of it.
	class RecordingEngine : public ObjectNativesHost
	{
	public:
		std::string ConsoleCommand(const std::string& command) override
		{
			commands.push_back(command);
			return "answer to " + command;
		}
		void ClientTravel(const std::string& url, uint8_t travelType, bool items) override
		{
			travels.push_back(url + "|" + std::to_string(travelType) + "|" + (items ? "items" : "none"));
		}
		UObject* EntryLevelInfo() override { return entry; }
		std::string GetClipboardText() override { return clipboard; }
		void SetClipboardText(const std::string& text) override { clipboard = text; }

		std::vector<std::string> commands;
		std::vector<std::string> travels;
		UObject* entry = nullptr;
		std::string clipboard;
	};

	class PlayerPawnTable : public natives_test::RegistrationFixture<RegisterPlayerPawnNatives>
	{
	protected:
		void TearDown() override
		{
			ObjectNativesHost::Install(nullptr);
			natives_test::RegistrationFixture<RegisterPlayerPawnNatives>::TearDown();
		}

		static const NativeFunc& Body(int32_t index, const char* name)
		{
			const NativeFunc* body = index > 0 ? NativeFunctions::FindNative(index) : NativeFunctions::FindNative(NameString(name), NameString("PlayerPawn"));
			static const NativeFunc none;
			return body ? *body : none;
		}

		static void Call(int32_t index, const char* name, UObject* self, Values& values)
		{
			const NativeFunc& body = Body(index, name);
			ASSERT_TRUE(body) << name;
			body(self, values.data());
		}

		UPlayerPawn* pawn = GC::New<UPlayerPawn>(NameString("TablePawn"), nullptr, ObjectFlags(0));
	};

	std::string Row(const std::string& name, int32_t index)
	{
		return name + "@" + std::to_string(index);
	}
}

// Every row by engine version: the older engines (219 and lower) have the
// ClientMessage stub, the result-less ConsoleCommand at 537, the answering
// ConsoleCommandResult at 542 and the one-text UpdateURL; IsPressing is
// Unreal 227's alone.
TEST_F(PlayerPawnTable, RowsFollowTheEngineVersion)
{
	const std::vector<std::string> common = { Row("ClientTravel", 0), Row("CopyToClipboard", 0), Row("GetDefaultURL", 0),
		Row("GetEntryLevel", 0), Row("GetPlayerNetworkAddress", 0), Row("PasteFromClipboard", 0), Row("ResetKeyboard", 544),
		Row("UpdateURL", 546) };
	for (const natives_test::LaunchRecord& record : natives_test::LaunchRecords)
	{
		SCOPED_TRACE(record.Label);
		GameLaunchInfo game = natives_test::LaunchOf(record);
		RegisterFor(game);
		std::multiset<std::string> expected(common.begin(), common.end());
		if (game.EngineVersion <= 219)
		{
			expected.insert(Row("ClientMessage", 0));
			expected.insert(Row("ConsoleCommand", 537));
			expected.insert(Row("ConsoleCommandResult", 542));
		}
		else
		{
			expected.insert(Row("ConsoleCommand", 0));
		}
		if (game.IsUnreal227())
			expected.insert(Row("IsPressing", 549));

		std::multiset<std::string> seen;
		for (const auto& r : natives_test::ObservedRegistrations())
		{
			EXPECT_EQ(r.ClassName, "PlayerPawn");
			seen.insert(Row(r.FunctionName, r.Index));
		}
		EXPECT_EQ(seen, expected);
		for (int32_t index : { 537, 542, 549 })
		{
			bool present = bool(Body(index, "by index"));
			EXPECT_EQ(present, expected.count(Row(index == 537 ? "ConsoleCommand" : index == 542 ? "ConsoleCommandResult" : "IsPressing", index)) == 1) << index;
		}
	}
}

// At engine 219, 537 runs the command and answers nothing, 542 answers the
// command's text; both go through the Actor console command, so Self must be
// an actor. ClientMessage only logs, once.
TEST_F(PlayerPawnTable, OldEngineCommandsAndClientMessage)
{
	GameLaunchInfo game = natives_test::LaunchOf(natives_test::LaunchRecords[7]);
	ASSERT_EQ(game.EngineVersion, 219);
	RegisterFor(game);
	RecordingEngine engine;
	ObjectNativesHost::Install(&engine);

	Values noResult{ EV::FromString("summon flak"), EV::FromString("untouched") };
	Call(537, "ConsoleCommand", pawn, noResult);
	EXPECT_EQ(noResult[1].ToString(), "untouched");
	Values withResult{ EV::FromString("get ini:Engine.Engine.GameRenderDevice"), EV::FromString("") };
	Call(542, "ConsoleCommandResult", pawn, withResult);
	EXPECT_EQ(withResult[1].ToString(), "answer to get ini:Engine.Engine.GameRenderDevice");
	EXPECT_EQ(engine.commands, (std::vector<std::string>{ "summon flak", "get ini:Engine.Engine.GameRenderDevice" }));

	UObject* notAnActor = GC::New<UObject>(NameString("NotAnActor"), nullptr, ObjectFlags(0));
	Values other{ EV::FromString("quit") };
	EXPECT_NE(qetest::ErrorMessage([&] { Call(537, "ConsoleCommand", notAnActor, other); }), "");
	EXPECT_EQ(engine.commands.size(), 2u) << "a non-actor runs no command";

	nativetest::LoggedLines log;
	for (int i = 0; i < 2; i++)
	{
		Values message{ EV::FromString("hello") };
		Call(0, "ClientMessage", pawn, message);
	}
	std::vector<std::string> lines = log.Texts();
	EXPECT_EQ(std::count(lines.begin(), lines.end(), "Unimplemented: Playerawn.ClientMessage"), 1);
}

// The newer engines' ConsoleCommand is the Actor one: it answers the text.
TEST_F(PlayerPawnTable, ConsoleCommandAnswersFromTheEngine)
{
	const GameLaunchInfo game = natives_test::LaunchOf(natives_test::LaunchRecords[0]);
	RegisterFor(game);
	RecordingEngine engine;
	ObjectNativesHost::Install(&engine);
	Values values{ EV::FromString("getcurrentres"), EV::FromString("") };
	Call(0, "ConsoleCommand", pawn, values);
	EXPECT_EQ(values[1].ToString(), "answer to getcurrentres");
}

// Travel is queued with the URL, type and items flag as given; the clipboard
// and the entry level come from the engine, and without one the clipboard is
// empty, copying does nothing and there is no entry level.
TEST_F(PlayerPawnTable, TravelClipboardAndEntryLevelForwardToTheEngine)
{
	const GameLaunchInfo game = natives_test::LaunchOf(natives_test::LaunchRecords[0]);
	RegisterFor(game);

	// No engine: nothing raised, nothing answered.
	Values copy{ EV::FromString("lost") };
	EXPECT_EQ(qetest::ErrorMessage([&] { Call(0, "CopyToClipboard", pawn, copy); }), "(no error)");
	Values paste{ EV::FromString("stale") };
	Call(0, "PasteFromClipboard", pawn, paste);
	EXPECT_EQ(paste[0].ToString(), "");
	Values entry{ EV::FromObject(pawn) };
	Call(0, "GetEntryLevel", pawn, entry);
	EXPECT_EQ(entry[0].ToObject(), nullptr);

	RecordingEngine engine;
	UActor* entryInfo = GC::New<UActor>(NameString("EntryInfo"), nullptr, ObjectFlags(0));
	engine.entry = entryInfo;
	ObjectNativesHost::Install(&engine);

	Values travel{ EV::FromString("DM-Deck16?Name=Bob"), EV::FromByte(2), EV::FromBool(true) };
	Call(0, "ClientTravel", pawn, travel);
	EXPECT_EQ(engine.travels, std::vector<std::string>{ "DM-Deck16?Name=Bob|2|items" });

	Values copyText{ EV::FromString("copied text") };
	Call(0, "CopyToClipboard", pawn, copyText);
	EXPECT_EQ(engine.clipboard, "copied text");
	Values pasted{ EV::FromString("") };
	Call(0, "PasteFromClipboard", pawn, pasted);
	EXPECT_EQ(pasted[0].ToString(), "copied text");

	Call(0, "GetEntryLevel", pawn, entry);
	EXPECT_EQ(entry[0].ToObject(), entryInfo);
}

// The stubs log their texts once and answer their defaults.
TEST_F(PlayerPawnTable, StubsLogOnce)
{
	const GameLaunchInfo game = natives_test::LaunchOf(natives_test::LaunchRecords[0]);
	RegisterFor(game);
	nativetest::LoggedLines log;
	for (int i = 0; i < 2; i++)
	{
		Values address{ EV::FromString("") };
		Call(0, "GetPlayerNetworkAddress", pawn, address);
		EXPECT_EQ(address[0].ToString(), "");
		Values reset;
		Call(544, "ResetKeyboard", pawn, reset);
	}
	std::vector<std::string> lines = log.Texts();
	EXPECT_EQ(std::count(lines.begin(), lines.end(), "Unimplemented: PlayerPawn.GetPlayerNetworkAddress"), 1);
	EXPECT_EQ(std::count(lines.begin(), lines.end(), "Unimplemented: PlayerPawn.ResetKeyboard"), 1);
}

// The natives that use Self as a PlayerPawn refuse any other object with the
// cast error; a pawn of a class without the properties they read raises
// "Property offset out of bounds!" rather than reading outside the object.
TEST_F(PlayerPawnTable, SelfMustBeAPlayerPawnWithItsProperties)
{
	UActor* notAPlayer = GC::New<UActor>(NameString("NotAPlayer"), nullptr, ObjectFlags(0));
	struct Case
	{
		const char* label;
		int record;
		int32_t index;
		const char* name;
		std::vector<EV> values;
	};
	const std::vector<Case> cases = {
		{ "UpdateURL", 0, 546, "UpdateURL", { EV::FromString("Name"), EV::FromString("Bob"), EV::FromBool(true) } },
		{ "UpdateURL of engine 219", 7, 546, "UpdateURL", { EV::FromString("Name=Bob") } },
		{ "ClientTravel in HP", 5, 0, "ClientTravel", { EV::FromString("Index"), EV::FromByte(0), EV::FromBool(false) } },
		{ "ClientTravel in Game", 6, 0, "ClientTravel", { EV::FromString("Index"), EV::FromByte(0), EV::FromBool(false) } },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.label);
		const GameLaunchInfo game = natives_test::LaunchOf(natives_test::LaunchRecords[c.record]);
		RegisterFor(game);
		RecordingEngine engine;
		ObjectNativesHost::Install(&engine);
		Values values = c.values;
		const std::string castError = qetest::ErrorMessage([&] { Call(c.index, c.name, notAPlayer, values); });
		EXPECT_NE(castError.find("UPlayerPawn"), std::string::npos) << castError;
		values = c.values;
		EXPECT_EQ(qetest::ErrorMessage([&] { Call(c.index, c.name, pawn, values); }), "Property offset out of bounds!");
		EXPECT_TRUE(engine.travels.empty()) << "nothing queued after an error";
		ObjectNativesHost::Install(nullptr);
	}
}
