// The second story title's save words ("savepactors", "loadgame N") and the
// save its scripts queue through the player's bQueuedToSaveGame, on hosts of
// the test's own and a player class laid out by hand.
#include "harrypotter/storyenginehost.h"
#include "harrypotter/storysave.h"

#include "audio/audioclasses.h"
#include "level/actor.h"
#include "level/persistentactors.h"
#include "render/renderhost.h"

#include "logcapture.h"
#include "objectfixture.h"
#include "scratch.h"
#include "textfixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
	namespace fs = std::filesystem;

	Array<std::string> Words(std::initializer_list<const char*> words)
	{
		Array<std::string> list;
		for (const char* word : words)
			list.Add(word);
		return list;
	}

	// The engine's side: its package manager on a scratch save folder, the
	// travels and saves asked of it, and the viewport's player.
	struct SaveHosts : StoryEngineHost, RenderHost
	{
		SaveHosts()
		{
			packages.MapExt = "unr";
			packages.SaveExt = "usa";
			packages.saveFolder = scratch.Path() / "Slot2";
			fs::create_directories(packages.saveFolder);
			StoryEngineHost::Install(this);
			RenderHost::Install(this);
		}
		~SaveHosts() override
		{
			StoryEngineHost::Install(nullptr);
			RenderHost::Install(nullptr);
		}

		bool HasViewport() override { return viewport; }
		PackageManager* Packages() override { return &packages; }
		void SaveGame(int32_t slot, const std::string& description) override
		{
			saves.push_back(std::to_string(slot) + ":" + description + ":" + (player && player->GetBoolPropertyByName(NameString("bQueuedToSaveGame")) ? "queued" : "clear"));
		}
		void ClientTravel(const std::string& url) override { travels.push_back(url); }
		void DrawGame(float) override {}
		UActor* ViewportActor() override { return player; }

		qetest::ScratchFolder scratch{ "qe-save-words" };
		objtest::PackageFixture fixture;
		PackageManager& packages = fixture.manager;
		bool viewport = true;
		UActor* player = nullptr;
		std::vector<std::string> saves;
		std::vector<std::string> travels;
	};

	// Pkg.Player: bQueuedToSaveGame (the second bit of its word) when asked.
	UActor* NewPlayer(objtest::PackageFixture& fixture, bool withFlag)
	{
		fixture.manager.RegisterNativeClass<UObject>(NameString("Core"), NameString("Object"), NameString());
		UClass* base = GC::New<UClass>(NameString("Object"), nullptr, ObjectFlags(0));
		UClass* cls = GC::New<UClass>(NameString(withFlag ? "Player" : "OtherPlayer"), base, ObjectFlags(0));
		auto* other = GC::New<UBoolProperty>(NameString("bOther"), nullptr, ObjectFlags(0));
		cls->Properties.Add(other);
		if (withFlag)
		{
			auto* flag = GC::New<UBoolProperty>(NameString("bQueuedToSaveGame"), nullptr, ObjectFlags(0));
			flag->BitMask = 2;
			cls->Properties.Add(flag);
		}
		cls->StructSize = 8;
		cls->Alignment = 8;
		cls->PropertyData.Init(cls);
		UActor* player = GC::New<UActor>(NameString("Player0"), cls, ObjectFlags(0));
		player->PropertyData.Init(cls);
		player->SetBoolPropertyByName(NameString("bOther"), true);
		return player;
	}
}

TEST(SaveWords, LoadGameTakesTheLeadingDigits)
{
	SaveHosts hosts;
	const fs::path saves = hosts.packages.saveFolder;
	struct Case
	{
		std::vector<const char*> words;
		bool handled;
		const char* travel; // null: nothing done
	};
	const Case cases[] = {
		{ { "LoadGame", "3" }, true, "?load=3" },
		{ { "loadgame", "03" }, true, "?load=3" },
		{ { "LOADGAME", "3abc", "more" }, true, "?load=3" },
		{ { "loadgame" }, false, nullptr },
		{ { "loadgame", "x" }, true, nullptr },
		{ { "loadgame", "-1" }, true, nullptr },
		{ { "loadgame", "" }, true, nullptr },
		// A number past 32 bits is taken like a word without digits.
		{ { "loadgame", "99999999999" }, true, nullptr },
		{ { "loadgame", "2147483647" }, true, "?load=2147483647" },
		{ { "savegame", "3" }, false, nullptr },
	};
	for (const Case& c : cases)
	{
		std::string text;
		Array<std::string> words;
		for (const char* word : c.words)
		{
			words.Add(word);
			text += std::string(text.empty() ? "" : " ") + word;
		}
		SCOPED_TRACE(text);
		// The working set becomes the committed one before the travel.
		qetest::WriteFileBytes(saves / "Fetid_pa.usa", "committed");
		fs::create_directories(saves / "cache");
		qetest::WriteFileBytes(saves / "cache" / "Stale_pa.usa", "stale");
		hosts.travels.clear();
		bool handled = false;
		const std::vector<std::string> lines = qetest::LoggedDuring([&] { handled = StorySave::ExecSaveCommand(words); });
		EXPECT_EQ(handled, c.handled);
		if (c.travel)
		{
			const std::string slot = std::string(c.travel).substr(6);
			EXPECT_EQ(lines, std::vector<std::string>{ "Loading game... filename: " + (saves / ("Save" + slot + ".usa")).string() });
			EXPECT_EQ(hosts.travels, std::vector<std::string>{ c.travel });
			EXPECT_FALSE(fs::exists(saves / "cache" / "Stale_pa.usa"));
			EXPECT_EQ(qetest::ReadFileBytes(saves / "cache" / "Fetid_pa.usa"), "committed");
		}
		else
		{
			EXPECT_TRUE(lines.empty());
			EXPECT_TRUE(hosts.travels.empty());
			EXPECT_TRUE(fs::exists(saves / "cache" / "Stale_pa.usa"));
		}
		fs::remove_all(saves / "cache");
	}

	// Without a LevelInfo "savepactors" is taken and writes nothing.
	EXPECT_TRUE(StorySave::ExecSaveCommand(Words({ "SavePActors", "extra" })));
	EXPECT_FALSE(fs::exists(saves / "cache"));
}

TEST(SaveWords, QueuedSaveClearsTheFlagFirst)
{
	SaveHosts hosts;
	hosts.player = NewPlayer(hosts.fixture, true);
	const std::string save0 = (hosts.packages.saveFolder / "Save0.usa").string();

	// Not queued: nothing, frame after frame.
	UQuorvelAudioDevice::RestartSoundsRequested = false;
	for (int frame = 0; frame < 3; frame++)
		EXPECT_FALSE(StorySave::PerformQueuedSave());
	EXPECT_TRUE(hosts.saves.empty());

	hosts.player->SetBoolPropertyByName(NameString("bQueuedToSaveGame"), true);
	std::vector<std::string> lines;
	bool saved = false;
	lines = qetest::LoggedDuring([&] { saved = StorySave::PerformQueuedSave(); });
	EXPECT_TRUE(saved);
	EXPECT_EQ(lines.front(), "Saving game...(before call) Filename: " + save0);
	// Slot 0, no description, the flag already clear while it saves; its
	// neighbour bit untouched.
	EXPECT_EQ(hosts.saves, std::vector<std::string>{ "0::clear" });
	EXPECT_FALSE(hosts.player->GetBoolPropertyByName(NameString("bQueuedToSaveGame")));
	EXPECT_TRUE(hosts.player->GetBoolPropertyByName(NameString("bOther")));
	EXPECT_TRUE(UQuorvelAudioDevice::RestartSoundsRequested);
	// The next frame runs normally.
	EXPECT_FALSE(StorySave::PerformQueuedSave());
	EXPECT_EQ(hosts.saves.size(), 1u);

	// No viewport, or no player: nothing.
	hosts.player->SetBoolPropertyByName(NameString("bQueuedToSaveGame"), true);
	hosts.viewport = false;
	EXPECT_FALSE(StorySave::PerformQueuedSave());
	hosts.viewport = true;
	UActor* player = hosts.player;
	hosts.player = nullptr;
	EXPECT_FALSE(StorySave::PerformQueuedSave());
	hosts.player = player;
	EXPECT_EQ(hosts.saves.size(), 1u);

	// A player without the property never saves.
	objtest::PackageFixture other;
	hosts.player = NewPlayer(other, false);
	for (int frame = 0; frame < 3; frame++)
		EXPECT_FALSE(StorySave::PerformQueuedSave());
	EXPECT_EQ(hosts.saves.size(), 1u);
}
