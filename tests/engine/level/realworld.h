#pragma once

// A small level for the movement tests, peopled with actors of the real
// Engine.u classes: a ULevel with a BSP model of the test's own, a LevelInfo
// that has begun play, the collision hash over both, and script event
// handlers (natives bound by name) that record or act.

#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/levelinstall.h"
#include "level/pawn.h"
#include "level/scriptevents.h"
#include "core/runninggame.h"
#include "native/propertybinding.h"
#include "package/packagemanager.h"
#include "vm/functionlookup.h"
#include "vm/nativefunctions.h"
#include "vm/scriptruntime.h"

#include "bspfixture.h"
#include "eventhandlers.h"
#include "gamedata.h"
#include "realgame.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace leveltest
{
	// One started real game per test program.
	inline std::unique_ptr<enginetest::RealGame>& SharedGame()
	{
		static std::unique_ptr<enginetest::RealGame> game;
		return game;
	}

	inline void StartSharedGame()
	{
		auto& game = SharedGame();
		if (game)
			return;
		game = enginetest::RealGame::FromGameData();
		if (!game)
			return;
		InstallLevelSubsystem();
		InstallPropertyOffsetBinding();
		game->TryStart();
		InstallLevelScriptRuntime();
	}

	inline void StopSharedGame()
	{
		PackageManager::InstallPropertyOffsetBinder(nullptr);
		PackageManager::InstallNativeClassRegistrar(nullptr);
		SharedGame().reset();
		InstallScriptRuntime();
	}

	// One call of an event handler: the object, the handler's label
	// ("Class.Event") and the first argument when it is an object.
	struct EventCall
	{
		UObject* Object = nullptr;
		std::string Handler;
		UObject* Argument = nullptr;
	};

	// For as long as it lives, the class handles the event through a native
	// that logs the call, then runs the action; the action's result (when it
	// gives one other than None) is the event's return value.
	class ActingHandler
	{
	public:
		using Action = std::function<ExpressionValue(UObject* self, UObject* argument)>;

		ActingHandler(UClass* owner, const char* event, UFunction* signature, std::shared_ptr<std::vector<EventCall>> log, Action action = {}) : owner(owner), name(event)
		{
			UFunction* handler = GC::New<UFunction>(name, nullptr, ObjectFlags(0));
			handler->FunctionFlags = FunctionFlag::Native;
			handler->NativeIndex = 0;
			handler->NativeArgs = true;
			handler->NativeOwner = owner;
			handler->OuterStruct = owner;
			int64_t returnSlot = -1;
			size_t parameters = 0;
			if (signature)
			{
				handler->Properties = signature->Properties;
				for (UProperty* property : signature->Properties)
				{
					if (!(property->PropertyFlags & PropertyFlag::Parm))
						continue;
					if (property->PropertyFlags & PropertyFlag::ReturnParm)
						returnSlot = int64_t(parameters);
					parameters++;
				}
			}
			std::string label = owner->Name.ToString() + "." + name.ToString();
			NativeFunctions::RegisterNativeFunc(owner->Name, name, 0, [log, label, returnSlot, action](UObject* object, ExpressionValue* values) {
				UObject* argument = nullptr;
				if (returnSlot != 0 && values[0].GetType() == ExpressionValueType::Object)
					argument = values[0].ToObject();
				log->push_back({ object, label, argument });
				if (action)
				{
					ExpressionValue result = action(object, argument);
					if (returnSlot >= 0 && !result.IsNone())
						values[returnSlot] = result;
				}
			});
			auto it = owner->ClassFunctions.find(name);
			hadPrevious = it != owner->ClassFunctions.end();
			previous = hadPrevious ? it->second : nullptr;
			owner->ClassFunctions[name] = handler;
		}

		~ActingHandler()
		{
			if (hadPrevious)
				owner->ClassFunctions[name] = previous;
			else
				owner->ClassFunctions.erase(name);
		}

		ActingHandler(const ActingHandler&) = delete;
		ActingHandler& operator=(const ActingHandler&) = delete;

	private:
		UClass* owner;
		NameString name;
		bool hadPrevious = false;
		UFunction* previous = nullptr;
	};

	class RealWorld
	{
	public:
		RealWorld()
		{
			Level = GC::New<ULevel>(NameString("QeMoveLevel" + std::to_string(++Counter())), nullptr, ObjectFlags(0));
			Model = NewModel(("QeMoveModel" + std::to_string(Counter())).c_str());
			Info = UObject::Cast<ULevelInfo>(Raw(Class("LevelInfo"), "LevelInfo"));
			Info->bBegunPlay() = true;
			Info->Level() = Info;
			Info->XLevel() = Level;
			Level->Actors.Add(Info);
			Info->LevelIndex = 0;
			Level->Collision.Init(Info, Level, Model);
		}

		PackageManager& Manager() { return SharedGame()->Manager(); }

		// An Engine.u class by its name in Engine.
		UClass* Class(const char* name)
		{
			UClass* cls = Manager().FindClass(NameString(std::string("Engine.") + name));
			if (!cls)
				throw std::runtime_error(std::string("no class Engine.") + name);
			return cls;
		}

		// A class of the test's own under an Engine.u class that lets every
		// event through its masks.
		UClass* Derived(const char* base, const char* name)
		{
			UClass* cls = enginetest::NewDerivedClass(Class(base), (name + std::to_string(++Counter())).c_str());
			cls->ProbeEventMask = ~uint64_t(0);
			return cls;
		}

		// Handles the event in the class, logging to Log (and acting).
		void Handle(UClass* cls, const char* event, ActingHandler::Action action = {})
		{
			UFunction* signature = FindGlobalFunction(cls, NameString(event));
			handlers.push_back(std::make_unique<ActingHandler>(cls, event, signature, Log, std::move(action)));
		}

		// An actor of the class in this level, at the place and of the size
		// given, colliding with actors when asked, entered in the hash. Actors
		// of Unreal Tournament 469 get four touch slots.
		template<typename T = UActor>
		T* Spawn(UClass* cls, const vec3& location, float radius = 10.0f, float height = 10.0f, bool collideActors = true)
		{
			auto* actor = UObject::Cast<T>(Raw(cls, "Actor"));
			actor->Level() = Info;
			actor->XLevel() = Level;
			actor->Location() = location;
			actor->CollisionRadius() = radius;
			actor->CollisionHeight() = height;
			actor->bCollideActors() = collideActors;
			actor->bCollideWorld() = false;
			actor->bBlockActors() = false;
			actor->bBlockPlayers() = false;
			actor->bStatic() = false;
			actor->bMovable() = true;
			if (RunningGame().IsUnrealTournament469() && actor->Touching().Count < 4)
				actor->Touching().SetSize(4);
			actor->LevelIndex = int32_t(Level->Actors.Count);
			Level->Actors.Add(actor);
			Level->Collision.AddActor(actor);
			return actor;
		}
		UActor* Spawn(const char* cls, const vec3& location, float radius = 10.0f, float height = 10.0f, bool collideActors = true)
		{
			return Spawn(Class(cls), location, radius, height, collideActors);
		}

		// The handlers' names in the order they ran.
		std::vector<std::string> Handlers() const
		{
			std::vector<std::string> names;
			for (const EventCall& call : *Log)
				names.push_back(call.Handler);
			return names;
		}

		// Moves an actor as the engine does: out of the hash and back.
		void Place(UActor* actor, const vec3& location)
		{
			Level->Collision.RemoveActor(actor);
			actor->Location() = location;
			Level->Collision.AddActor(actor);
		}

		ULevel* Level = nullptr;
		UModel* Model = nullptr;
		ULevelInfo* Info = nullptr;
		std::shared_ptr<std::vector<EventCall>> Log = std::make_shared<std::vector<EventCall>>();

	private:
		static int& Counter()
		{
			static int counter = 0;
			return counter;
		}

		UObject* Raw(UClass* cls, const char* prefix)
		{
			return enginetest::NewTransientObject(Manager(), cls, prefix + std::to_string(++Counter()));
		}

		std::vector<std::unique_ptr<ActingHandler>> handlers;
	};

	// The fixture of the tests over a RealWorld: the shared game started once
	// for the suite, a fresh world for each test (SetUp() first in an
	// override that adds to the world).
	class RealWorldTest : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite() { StartSharedGame(); }
		static void TearDownTestSuite() { StopSharedGame(); }

		void SetUp() override
		{
			QE_REQUIRE_GAMEDATA(game);
			auto& started = SharedGame();
			ASSERT_TRUE(started && started->Started()) << (started ? started->Error() : "");
			world = std::make_unique<RealWorld>();
		}

		std::unique_ptr<RealWorld> world;
	};

	// A shared-game world whose model is a closed room from -1000 to 1000 on
	// every axis, walls facing in.
	class RealRoomTest : public RealWorldTest
	{
	protected:
		void SetUp() override
		{
			RealWorldTest::SetUp();
			if (IsSkipped() || HasFatalFailure())
				return;
			BspBuilder(world->Model).AddRoom(vec3(-1000.0f), vec3(1000.0f), true);
		}
	};
}
