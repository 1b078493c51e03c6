#pragma once

// Levels and actors of the real Engine.u for the tick and spawn tests: a
// level object of class Engine.Level with its LevelInfo, actors of classes of
// the test's own under the real ones, and recording handlers of their events.

#include "level/actors.h"
#include "level/level.h"
#include "level/levelinstall.h"
#include "level/pawn.h"
#include "level/scriptevents.h"
#include "native/propertybinding.h"
#include "package/packagemanager.h"
#include "vm/frame.h"
#include "vm/functionlookup.h"
#include "vm/scriptruntime.h"

#include "eventhandlers.h"
#include "gamedata.h"
#include "realgame.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace leveltest
{
	constexpr uint64_t EventBit(EventName event) { return uint64_t(1) << static_cast<int32_t>(event); }

	class RealActors : public ::testing::Test
	{
	protected:
		static inline std::unique_ptr<enginetest::RealGame> Game;

		static void SetUpTestSuite() { StartGame(InstallLevelSubsystem); }

		// Starts the real game with the subsystems installSubsystems adds (the
		// level's among them), the property binding and then the level's
		// script runtime; no game when the game data is missing.
		static void StartGame(void (*installSubsystems)())
		{
			Game = enginetest::RealGame::FromGameData();
			if (!Game)
				return;
			installSubsystems();
			InstallPropertyOffsetBinding();
			Game->TryStart();
			InstallLevelScriptRuntime();
		}

		static void TearDownTestSuite()
		{
			PackageManager::InstallPropertyOffsetBinder(nullptr);
			PackageManager::InstallNativeClassRegistrar(nullptr);
			Game.reset();
			InstallScriptRuntime();
		}

		void SetUp() override
		{
			QE_REQUIRE_GAMEDATA(game);
			ASSERT_TRUE(Game && Game->Started()) << (Game ? Game->Error() : "");
			actorClass = Find("Engine.Actor");
			ASSERT_NE(actorClass, nullptr);
		}

		PackageManager& Manager() { return Game->Manager(); }
		UClass* Find(const char* name) { return Manager().FindClass(NameString(name)); }

		// A class of the test's own under the real one, not abstract, that
		// probes the events given.
		UClass* NewClass(UClass* base, const std::string& name, uint64_t probe = ~uint64_t(0))
		{
			UClass* cls = enginetest::NewDerivedClass(base, (name + std::to_string(++classCount)).c_str());
			cls->ClassFlags &= ~uint32_t(1);
			cls->ProbeEventMask = probe;
			return cls;
		}

		// Binds a recording handler of the event in the class, with the
		// parameters of Engine.u's function of that name.
		void Handle(UClass* cls, const char* event, enginetest::RecordingHandler::Action action = {})
		{
			UFunction* signature = FindGlobalFunction(actorClass, NameString(event));
			if (!signature)
				signature = FindGlobalFunction(cls, NameString(event));
			handlers.push_back(std::make_unique<enginetest::RecordingHandler>(cls, event, signature, log, std::move(action)));
		}

		// An empty level whose LevelInfo (its first actor) has begun play or not.
		// The LevelInfo is of the class given, else Engine.LevelInfo.
		ULevel* NewLevel(bool begunPlay = true, UClass* infoClass = nullptr)
		{
			auto* level = UObject::Cast<ULevel>(enginetest::NewTransientObject(Manager(), Find("Engine.Level"), "Level" + std::to_string(++objectCount)));
			auto* info = UObject::Cast<ULevelInfo>(enginetest::NewTransientObject(Manager(), infoClass ? infoClass : Find("Engine.LevelInfo"), "LevelInfo" + std::to_string(++objectCount)));
			info->bBegunPlay() = begunPlay;
			info->Level() = info;
			info->XLevel() = level;
			info->LevelIndex = 0;
			level->Actors.Add(info);
			level->SetupRuntimeData(info);
			// Every actor made here starts with bTicked clear: the first pass ticks them.
			level->TickFlag = true;
			return level;
		}

		static ULevelInfo* InfoOf(ULevel* level) { return UObject::Cast<ULevelInfo>(level->Actors[0]); }

		// An actor of the class entered at the end of the level's list.
		template<typename T = UActor>
		T* AddActor(ULevel* level, UClass* cls, const std::string& name = {})
		{
			auto* actor = UObject::Cast<T>(enginetest::NewTransientObject(Manager(), cls, name.empty() ? "Probe" + std::to_string(++objectCount) : name));
			actor->Level() = InfoOf(level);
			actor->XLevel() = level;
			actor->LevelIndex = int32_t(level->Actors.Count);
			level->Actors.Add(actor);
			return actor;
		}

		// Ticks the level in steps of deltaTime, at most `most` times, until the
		// actor's state code waits no more: the tick in which its wait ended
		// (from 1), or 0 when it still waits.
		static int TicksUntilReleased(ULevel* level, UActor* actor, float deltaTime, int most)
		{
			for (int tick = 1; tick <= most; tick++)
			{
				level->TickActors(deltaTime, false);
				if (actor->StateFrame->LatentAction == 0)
					return tick;
			}
			return 0;
		}

		std::vector<std::string> Logged()
		{
			std::vector<std::string> lines;
			for (const enginetest::HandledEvent& call : *log)
			{
				std::string event = call.Handler.substr(call.Handler.find('.') + 1);
				lines.push_back(event + " " + call.Object->Name.ToString());
			}
			return lines;
		}

		static inline int classCount = 0;
		static inline int objectCount = 0;
		UClass* actorClass = nullptr;
		std::shared_ptr<enginetest::EventLog> log = std::make_shared<enginetest::EventLog>();
		std::vector<std::unique_ptr<enginetest::RecordingHandler>> handlers;
	};
}
