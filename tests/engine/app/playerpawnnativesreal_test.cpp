// ctest-labels: gamedata
// The PlayerPawn natives on an Engine over a scratch copy of the real game:
// the saved player defaults of the user ini, the player options of the
// level's URL, the entry level, travel in the games that tell the pawn first,
// and the older engines' console commands.

#include "app/engine.h"
#include "level/actors.h"
#include "level/pawn.h"
#include "natives/nativeregistrars.h"
#include "natives/objectservices.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/ufield.h"
#include "vm/expressionvalue.h"
#include "vm/nativefunctions.h"

#include "engineonscratchgame.h"
#include "eventhandlers.h"
#include "errorcapture.h"
#include "declarednatives.h"
#include "gamedata.h"
#include "logcapture.h"
#include "runninggamescope.h"
#include "scratchgame.h"
#include "textfixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using EV = ExpressionValue;

namespace
{
	namespace fs = std::filesystem;

	// Calls a PlayerPawn native the way the script machine does: one value per
	// parameter, the result last.
	void CallNative(int32_t index, const char* name, UObject* self, std::vector<EV>& values)
	{
		// An index above zero selects the body by its slot, and zero selects it by name within
		// PlayerPawn. With an index, the name serves just to label the failure below.
		const NativeFunc* body = index > 0 ? NativeFunctions::FindNative(index) : NativeFunctions::FindNative(NameString(name), NameString("PlayerPawn"));
		// The pointer and the function behind it are both checked, since a slot may exist but be
		// empty. A failed assertion returns from this helper alone, so the caller goes on with its
		// values as it set them.
		ASSERT_TRUE(body && *body) << name;
		(*body)(self, values.data());
	}

	std::string CallString(const char* name, UObject* self, EV argument)
	{
		// GetDefaultURL takes one parameter, so the argument is value 0 and the result slot is
		// value 1.
		std::vector<EV> values{ std::move(argument), EV::FromString("") };
		CallNative(0, name, self, values);
		return values[1].ToString();
	}

	std::string FileText(const fs::path& path)
	{
		// A missing file reads as empty text, so a caller that compares two readings must first
		// make sure that the file had content.
		return fs::exists(path) ? qetest::ReadFileBytes(path) : std::string();
	}

	// The indexed slots of PlayerPawn's rows at engine 219 (the registrar
	// fills them again there; an occupied slot would refuse it).
	constexpr int32_t OldEngineSlots[] = { 537, 542, 544, 546 };

	// Counts the raw option strings, because GetOption returns one value and would hide a
	// duplicate. With "Name=Al" and "name=Bob" both present the count is 2, where a correct update
	// leaves 1.
	int CountNameOptions(const URL& url)
	{
		int count = 0;
		for (size_t i = 0; i < url.Options.Count; i++)
		{
			// Five characters cover "name=" with its equals sign, so "Named=x" does not match. An
			// option shorter than that yields a shorter key, which never compares equal.
			std::string key = url.Options[i].substr(0, 5);
			// The parameter is unsigned char because tolower is undefined for negative values
			// other than EOF, which a plain char can hold.
			std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
			if (key == "name=")
				count++;
		}
		return count;
	}
}

// One Engine for the whole run: the natives register process-wide.
TEST(PlayerPawnNatives, OptionsDefaultsEntryTravelAndCommands)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	enginetest::EngineOnScratchGame game(realFolder, enginetest::EntryGameOptions());
	Engine& engine = *game.engine;
	PackageManager& packages = *engine.Packages;
	const fs::path defUser = game.scratch.SystemFolder() / "DefUser.ini";
	const std::string defUserBefore = FileText(defUser);
	// Without this check a missing or empty DefUser.ini would equal itself later, and the
	// comparison after saving would prove nothing.
	ASSERT_FALSE(defUserBefore.empty());
	const fs::path userIni = packages.userFolder / "QE-User.ini";

	Package* transient = packages.GetPackage("Transient");
	UClass* playerClass = packages.FindClass("Engine.PlayerPawn");
	ASSERT_NE(playerClass, nullptr);
	auto newPlayer = [&](const char* name) { return UObject::Cast<UPlayerPawn>(transient->NewObject(name, playerClass, ObjectFlags(0), true)); };
	UPlayerPawn* pawn = newPlayer("NativesPawn");
	ASSERT_NE(pawn, nullptr);

	{
		SCOPED_TRACE("saved defaults");
		EXPECT_EQ(CallString("GetDefaultURL", pawn, EV::FromString("Name")), "Player");
		EXPECT_EQ(CallString("GetDefaultURL", pawn, EV::FromString("NoSuchOption")), "");
	}

	{
		SCOPED_TRACE("no entry level before the entry map");
		// GetEntryLevel has no parameters, so the single value is its result. It starts as the
		// pawn, so a null afterwards shows that the native wrote it.
		std::vector<EV> values{ EV::FromObject(pawn) };
		CallNative(0, "GetEntryLevel", pawn, values);
		EXPECT_EQ(values[0].ToObject(), nullptr);
	}

	// The three-value form of UpdateURL: option, value and whether to save it as the default. The
	// engine 219 block below calls the same slot with one text instead.
	auto updateURL = [&](const char* option, const char* value, bool save) {
		std::vector<EV> values{ EV::FromString(option), EV::FromString(value), EV::FromBool(save) };
		CallNative(546, "UpdateURL", pawn, values);
	};

	{
		SCOPED_TRACE("a pawn in no level changes nothing");
		// Saving is requested here, so a native that carried on without a level would show up as a
		// changed Name in the user ini.
		pawn->Level() = nullptr;
		EXPECT_EQ(qetest::ErrorMessage([&] { updateURL("Name", "Nobody", true); }), "(no error)");
		EXPECT_EQ(packages.GetIniValue("User", "DefaultPlayer", "Name"), "Player");
	}

	// The URL already carries a Name option, so the later counts can tell replacing it from
	// appending a second one.
	engine.LoadMap(URL("Entry?game=Engine.GameInfo?Name=Player"), {});
	ASSERT_NE(engine.LevelInfo, nullptr);
	// A reference, not a copy: the checks below see each change that the natives make to the
	// level's own URL.
	URL& levelURL = engine.LevelInfo->LevelURL;
	ASSERT_EQ(levelURL.GetOption("Name"), "Player");
	pawn->Level() = engine.LevelInfo;

	{
		SCOPED_TRACE("UpdateURL without saving");
		updateURL("Name", "Al", false);
		EXPECT_EQ(CountNameOptions(levelURL), 1) << levelURL.ToString();
		EXPECT_EQ(levelURL.GetOption("Name"), "Al");
		EXPECT_EQ(packages.GetIniValue("User", "DefaultPlayer", "Name"), "Player");
	}

	{
		SCOPED_TRACE("UpdateURL saved as the default, key in another case");
		updateURL("name", "Bob", true);
		EXPECT_EQ(CountNameOptions(levelURL), 1) << levelURL.ToString();
		EXPECT_EQ(levelURL.GetOption("Name"), "Bob");
		EXPECT_EQ(CallString("GetDefaultURL", pawn, EV::FromString("Name")), "Bob");
		// The new value has so far been checked in memory; the ini files have to be written out
		// before the text on disk can be compared.
		packages.SaveIniFiles();
		const std::string saved = FileText(userIni);
		const size_t section = saved.find("[DefaultPlayer]");
		ASSERT_NE(section, std::string::npos) << saved;
		// The section runs up to the next line that starts with a bracket, or to the end of the
		// file when it is the last one. Cutting there keeps a Name key of another section from
		// satisfying the check.
		const size_t next = saved.find("\n[", section + 1);
		const std::string body = saved.substr(section, next == std::string::npos ? std::string::npos : next - section);
		// The leading newline ties the match to the start of a line, so a longer key that ends in
		// Name does not count. The search is case-sensitive, which lets the next check reject a
		// second key spelled "name".
		EXPECT_NE(body.find("\nName=Bob"), std::string::npos) << body;
		EXPECT_EQ(body.find("name=Bob"), std::string::npos) << "one key, spelled as it was";
		EXPECT_EQ(FileText(defUser), defUserBefore) << "DefUser.ini is never written";
	}

	{
		SCOPED_TRACE("UpdateURL without saving leaves the saved user ini");
		const std::string before = FileText(userIni);
		updateURL("Name", "Cy", false);
		EXPECT_EQ(levelURL.GetOption("Name"), "Cy");
		EXPECT_EQ(packages.GetIniValue("User", "DefaultPlayer", "Name"), "Bob");
		packages.SaveIniFiles();
		// Memory still holds Bob for the default, so writing the files again must give the same
		// bytes even though the level's URL now says Cy.
		EXPECT_EQ(FileText(userIni), before);
	}

	// A PlayerPawn class of the test's own that records PreTravel and
	// PreClientTravel together with the travel pending at that moment.
	UClass* probeClass = enginetest::NewDerivedClass(playerClass, "TravelProbe");
	// Both handlers write to this one log, so it would also show an unexpected second event and
	// the order of the two.
	auto events = std::make_shared<enginetest::EventLog>();
	std::vector<std::string> pendingAtEvent;
	// Notes the pending map at the moment an event arrives. The travel helper clears it first, so
	// an empty entry means that the event came before the travel was queued.
	auto recordPending = [&](UObject*, ExpressionValue*) { pendingAtEvent.push_back(engine.PendingTravelURL.Map); };
	enginetest::RecordingHandler preTravel(probeClass, "PreTravel", nullptr, events, recordPending);
	enginetest::RecordingHandler preClientTravel(probeClass, "PreClientTravel", nullptr, events, recordPending);
	UPlayerPawn* traveller = UObject::Cast<UPlayerPawn>(transient->NewObject("Traveller", probeClass, ObjectFlags(0), true));
	ASSERT_NE(traveller, nullptr);
	traveller->Level() = engine.LevelInfo;
	auto travel = [&](UObject* self, const char* map) {
		// The pending travel, the event log and the noted maps are all reset, so nothing from an
		// earlier case can satisfy the checks of this one.
		engine.PendingTravelURL.Clear();
		events->clear();
		pendingAtEvent.clear();
		std::vector<EV> values{ EV::FromString(map), EV::FromByte(0), EV::FromBool(false) };
		CallNative(0, "ClientTravel", self, values);
		EXPECT_EQ(engine.PendingTravelURL.Map, map);
	};
	auto handled = [&] {
		std::vector<std::string> names;
		for (const enginetest::HandledEvent& call : *events)
			names.push_back(call.Handler);
		return names;
	};

	{
		SCOPED_TRACE("the events before the travel is queued");
		struct Case
		{
			const char* game;
			bool withPlayer;
			std::vector<std::string> expected;
		};
		// The DeusEx row raises PreTravel even without a player, while HP and Game need one for
		// PreClientTravel. The last two rows expect silence: HP without a player, and Unreal
		// Tournament even with one.
		const Case cases[] = {
			{ "DeusEx", false, { "TravelProbe.PreTravel" } },
			{ "HP", true, { "TravelProbe.PreClientTravel" } },
			{ "Game", true, { "TravelProbe.PreClientTravel" } },
			{ "HP", false, {} },
			{ "UnrealTournament", true, {} },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(std::string(c.game) + (c.withPlayer ? " with a player" : " without a player"));
			qetest::AlteredGameScope scope(c.game);
			traveller->Player() = c.withPlayer ? (UObject*)engine.Client : nullptr;
			travel(traveller, "DM-Deck16");
			EXPECT_EQ(handled(), c.expected);
			// An empty list passes here, so the comparison of handled events above is what proves
			// that an event arrived at all.
			for (const std::string& pending : pendingAtEvent)
				EXPECT_EQ(pending, "") << "the event came after the travel was queued";
		}
		traveller->Player() = nullptr;
	}

	{
		SCOPED_TRACE("story titles: a pawn without a player still travels");
		qetest::AlteredGameScope hp("HP");
		ASSERT_EQ(pawn->Player(), nullptr);
		engine.PendingTravelURL.Clear();
		std::vector<EV> values{ EV::FromString("DM-Deck16"), EV::FromByte(0), EV::FromBool(false) };
		CallNative(0, "ClientTravel", pawn, values);
		EXPECT_EQ(engine.PendingTravelURL.Map, "DM-Deck16");
		// Self must be a PlayerPawn there.
		UActor* other = engine.LevelInfo;
		EXPECT_NE(qetest::ErrorMessage([&] { CallNative(0, "ClientTravel", other, values); }), "");
	}

	{
		SCOPED_TRACE("Deus Ex: any actor travels, PreTravel asked first");
		qetest::AlteredGameScope deusEx("DeusEx");
		engine.PendingTravelURL.Clear();
		std::vector<EV> values{ EV::FromString("DM-Fetid"), EV::FromByte(0), EV::FromBool(true) };
		// Self is the LevelInfo, the kind of actor that the HP block just rejected, so this shows
		// that the PlayerPawn requirement does not apply here.
		CallNative(0, "ClientTravel", engine.LevelInfo, values);
		EXPECT_EQ(engine.PendingTravelURL.Map, "DM-Fetid");
		// The third value is true in this call alone, which shows that the items flag reaches the
		// engine and is not a fixed result.
		EXPECT_TRUE(engine.PendingTravelItems);
	}

	{
		SCOPED_TRACE("engine 219");
		// The registrar runs again as an older engine's: the indexed slots are
		// emptied for it and given back at the end.
		std::vector<NativeFunc> kept;
		// The bodies are copied before the slots are emptied. An empty slot still adds an empty
		// entry, so kept[i] always belongs to OldEngineSlots[i] when they are put back.
		for (int32_t index : OldEngineSlots)
		{
			const NativeFunc* body = NativeFunctions::FindNative(index);
			kept.push_back(body ? *body : NativeFunc());
		}
		qetest::AlteredGameScope old(nullptr, 219);
		for (int32_t index : OldEngineSlots)
			NativeFunctions::ReplaceNative(index, [] {});
		// Runs after the engine version is set to 219 and the slots are emptied; in any other
		// order it would not register the older rows or would meet occupied slots.
		RegisterPlayerPawnNatives();
		// The second value lies beyond what this form of the command should write. Its marker text
		// must survive the call, while slot 542 below returns the answer in that same position.
		std::vector<EV> noResult{ EV::FromString("getcurrentcolordepth"), EV::FromString("untouched") };
		CallNative(537, "ConsoleCommand", pawn, noResult);
		EXPECT_EQ(noResult[1].ToString(), "untouched");
		std::vector<EV> withResult{ EV::FromString("getcurrentcolordepth"), EV::FromString("") };
		CallNative(542, "ConsoleCommandResult", pawn, withResult);
		EXPECT_EQ(withResult[1].ToString(), "32");

		// The one-text UpdateURL of the older engines.
		std::vector<EV> option{ EV::FromString("NAME=Dee") };
		// Key and value arrive as one text, "NAME=Dee". The upper-case key must still replace the
		// Name option, so Cy becomes Dee and the count stays 1.
		CallNative(546, "UpdateURL", pawn, option);
		EXPECT_EQ(CountNameOptions(levelURL), 1) << levelURL.ToString();
		EXPECT_EQ(levelURL.GetOption("Name"), "Dee");

		// Two identical calls are logged together and one line is expected, so the notice must not
		// repeat with each call.
		std::vector<std::string> lines = qetest::LoggedDuring([&] {
			for (int i = 0; i < 2; i++)
			{
				std::vector<EV> message{ EV::FromString("hello") };
				CallNative(0, "ClientMessage", pawn, message);
			}
		});
		EXPECT_EQ(std::count(lines.begin(), lines.end(), "Unimplemented: Playerawn.ClientMessage"), 1);

		for (size_t i = 0; i < std::size(OldEngineSlots); i++)
		{
			// The callback refills the slot that ReplaceNative is exchanging. An empty kept body
			// registers nothing, which leaves a slot that began empty in that state.
			NativeFunctions::ReplaceNative(OldEngineSlots[i], [&] {
				NativeFunc body = kept[i];
				if (body)
					NativeFunctions::RegisterNativeFunc(NameString("PlayerPawn"), NameString("Kept"), OldEngineSlots[i], std::move(body));
			});
		}
	}
}

// Every native that the real Engine.u's PlayerPawn declares has a body under
// its index or its name, and a typed body reads as many values as the
// function has parameters (its result included).
TEST(PlayerPawnNatives, EveryDeclaredNativeResolves)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	enginetest::EngineOnScratchGame game(realFolder, enginetest::EntryGameOptions());
	UClass* playerClass = game.engine->Packages->FindClass("Engine.PlayerPawn");
	ASSERT_NE(playerClass, nullptr);
	// The expected count also guards the two lists below: if no declared native were found, both
	// would be empty and would pass without having checked anything.
	const enginetest::DeclaredNatives natives = enginetest::CheckDeclaredNatives(playerClass, "PlayerPawn");
	// Unreal Tournament's PlayerPawn declares nine: ClientTravel,
	// ConsoleCommand, CopyToClipboard, GetDefaultURL, GetEntryLevel,
	// GetPlayerNetworkAddress, PasteFromClipboard, ResetKeyboard, UpdateURL.
	EXPECT_EQ(natives.Count, 9);
	EXPECT_TRUE(natives.Missing.empty()) << "natives of PlayerPawn without a body:" << enginetest::ListedLines(natives.Missing);
	EXPECT_TRUE(natives.Mismatched.empty()) << "natives whose parameters differ:" << enginetest::ListedLines(natives.Mismatched);
}
