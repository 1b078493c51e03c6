// ctest-labels: gamedata
// Script events raised on actors of the real Engine.u: which events reach a
// handler (the state and class masks, the events disabled in a state, the
// begun play of the actor's LevelInfo, the actor's deletion, by id and by
// name), what the handler gets, and that the argument values are released on
// every path. The handlers are natives bound by name in a class of the test's
// own under Engine.Actor, with the parameters of Engine.u's own events.
#include "level/actors.h"
#include "level/levelinstall.h"
#include "level/pawn.h"
#include "level/scriptevents.h"
#include "native/propertybinding.h"
#include "package/packagemanager.h"
#include "vm/functionlookup.h"
#include "vm/scriptruntime.h"

#include "realactorfixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using enginetest::EventLog;
using enginetest::RecordingHandler;

namespace
{
	constexpr uint64_t Bit(EventName event) { return uint64_t(1) << static_cast<int32_t>(event); }
	constexpr uint64_t AllEvents = ~uint64_t(0);

	class EventsReal : public leveltest::RealActors
	{
	protected:
		void SetUp() override
		{
			RealActors::SetUp();
			if (IsSkipped() || HasFatalFailure())
				return;
			levelInfoClass = Manager().FindClass(NameString("Engine.LevelInfo"));
			ASSERT_NE(levelInfoClass, nullptr);
			// One class of its own per test: the bindings of one test never meet
			// another's.
			probeClass = enginetest::NewDerivedClass(actorClass, ("EventProbe" + std::to_string(++classCount)).c_str());
			watching = enginetest::AddState(probeClass, "Watching", 0, 0);
		}

		// Binds a recording handler of the event in the class or the state, with
		// the parameters of Engine.u's function of that name (none when Engine.u
		// has none).
		void Handle(UState* owner, const char* event)
		{
			UFunction* signature = FindGlobalFunction(actorClass, NameString(event));
			handlers.push_back(std::make_unique<RecordingHandler>(owner, event, signature, log));
		}

		ULevelInfo* NewLevelInfo(bool begunPlay)
		{
			auto* info = UObject::Cast<ULevelInfo>(enginetest::NewTransientObject(Manager(), levelInfoClass, "LevelInfo" + std::to_string(++objectCount)));
			info->bBegunPlay() = begunPlay;
			return info;
		}

		// An actor of the class in a level that has begun play.
		UActor* NewActor(UClass* cls)
		{
			auto* actor = UObject::Cast<UActor>(enginetest::NewTransientObject(Manager(), cls, "Probe" + std::to_string(++objectCount)));
			actor->Level() = NewLevelInfo(true);
			return actor;
		}

		UClass* levelInfoClass = nullptr;
		UClass* probeClass = nullptr;
		UState* watching = nullptr;
	};

	std::vector<std::string> Handlers(const EventLog& log)
	{
		std::vector<std::string> names;
		for (const enginetest::HandledEvent& call : log)
			names.push_back(call.Handler);
		return names;
	}
}

TEST_F(EventsReal, DeliveryRules)
{
	for (const char* event : { "Tick", "Touch", "Destroyed", "Spawned", "PreBeginPlay", "PostPostBeginPlay" })
		Handle(probeClass, event);
	for (const char* event : { "Tick", "PostPostBeginPlay" })
		Handle(watching, event);

	enum class Level
	{
		Begun,
		NotBegun,
		// The actor's Level is None.
		Missing,
	};
	struct Case
	{
		const char* what;
		uint64_t classProbe;
		// The actor's state (null: none) and that state's masks.
		const char* state;
		uint64_t stateProbe;
		uint64_t stateIgnore;
		// The state (empty: None) whose disabled events hold the event; null:
		// nothing is disabled.
		const char* disabledIn;
		Level level;
		bool deleteMe;
		// Raised by this name, or by id when null.
		const char* byName;
		EventName id;
		// The handler that got it; null: none.
		const char* expected;
	};
	const uint64_t tick = Bit(EventName::Tick);
	const uint64_t touch = Bit(EventName::Touch);
	const Case cases[] = {
		{ "the class probes Tick", tick, nullptr, 0, 0, nullptr, Level::Begun, false, nullptr, EventName::Tick, "Tick" },
		{ "the class does not probe Tick", AllEvents & ~tick, nullptr, 0, 0, nullptr, Level::Begun, false, nullptr, EventName::Tick, nullptr },
		{ "\"tick\" is the fixed event 36", tick, nullptr, 0, 0, nullptr, Level::Begun, false, "tick", EventName::Tick, "Tick" },
		{ "by name the class mask applies too", AllEvents & ~tick, nullptr, 0, 0, nullptr, Level::Begun, false, "tick", EventName::Tick, nullptr },
		{ "a state that ignores Tick blocks the class's", tick, "Watching", tick, AllEvents & ~tick, nullptr, Level::Begun, false, nullptr, EventName::Tick, nullptr },
		{ "a state that probes Tick needs no class bit, and its handler wins", 0, "Watching", tick, AllEvents, nullptr, Level::Begun, false, nullptr, EventName::Tick, "Watching.Tick" },
		{ "a state that lets Touch through leaves it to the class", touch, "Watching", 0, AllEvents, nullptr, Level::Begun, false, nullptr, EventName::Touch, "Touch" },
		{ "... which must probe it", 0, "Watching", 0, AllEvents, nullptr, Level::Begun, false, nullptr, EventName::Touch, nullptr },
		{ "disabled in the current state", tick, "Watching", AllEvents, AllEvents, "Watching", Level::Begun, false, nullptr, EventName::Tick, nullptr },
		{ "disabled by name in the current state", tick, "Watching", AllEvents, AllEvents, "Watching", Level::Begun, false, "Tick", EventName::Tick, nullptr },
		{ "disabled in another state", tick, nullptr, 0, 0, "Watching", Level::Begun, false, nullptr, EventName::Tick, "Tick" },
		{ "disabled outside any state", tick, nullptr, 0, 0, "", Level::Begun, false, nullptr, EventName::Tick, nullptr },
		{ "disabled outside any state, raised in one", tick, "Watching", AllEvents, AllEvents, "", Level::Begun, false, nullptr, EventName::Tick, "Watching.Tick" },
		{ "play not begun: not even Spawned", AllEvents, nullptr, 0, 0, nullptr, Level::NotBegun, false, nullptr, EventName::Spawned, nullptr },
		{ "play not begun, by name", AllEvents, nullptr, 0, 0, nullptr, Level::NotBegun, false, "PostPostBeginPlay", EventName::Tick, nullptr },
		{ "an actor whose Level is None", AllEvents, nullptr, 0, 0, nullptr, Level::Missing, false, nullptr, EventName::Tick, nullptr },
		{ "an actor whose Level is None, by name", AllEvents, nullptr, 0, 0, nullptr, Level::Missing, false, "PostPostBeginPlay", EventName::Tick, nullptr },
		{ "Destroyed reaches an actor being deleted", AllEvents, nullptr, 0, 0, nullptr, Level::Begun, true, nullptr, EventName::Destroyed, "Destroyed" },
		{ "... but not by name", AllEvents, nullptr, 0, 0, nullptr, Level::Begun, true, "Destroyed", EventName::Destroyed, nullptr },
		{ "no other event reaches it", AllEvents, nullptr, 0, 0, nullptr, Level::Begun, true, nullptr, EventName::Tick, nullptr },
		{ "no named event reaches it", AllEvents, nullptr, 0, 0, nullptr, Level::Begun, true, "PostPostBeginPlay", EventName::Tick, nullptr },
		{ "events from 64 up pass every mask", 0, "Watching", 0, 0, nullptr, Level::Begun, false, nullptr, EventName::PreBeginPlay, "PreBeginPlay" },
		{ "... but not the disabled events", 0, nullptr, 0, 0, "", Level::Begun, false, nullptr, EventName::PreBeginPlay, nullptr },
		{ "a name outside the table passes every mask", 0, "Watching", 0, 0, nullptr, Level::Begun, false, "PostPostBeginPlay", EventName::Tick, "Watching.PostPostBeginPlay" },
		{ "... but not the disabled events", 0, "Watching", 0, 0, "Watching", Level::Begun, false, "postpostbeginplay", EventName::Tick, nullptr },
		{ "a fixed event without a handler", AllEvents, nullptr, 0, 0, nullptr, Level::Begun, false, nullptr, EventName::KeyType, nullptr },
		{ "a name without a handler", AllEvents, nullptr, 0, 0, nullptr, Level::Begun, false, "NoSuchEvent", EventName::Tick, nullptr },
	};

	int delivered = 0;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		probeClass->ProbeEventMask = c.classProbe;
		watching->ProbeEventMask = c.stateProbe;
		watching->IgnoredEventMask = c.stateIgnore;

		UActor* actor = NewActor(probeClass);
		if (c.level == Level::NotBegun)
			actor->Level() = NewLevelInfo(false);
		else if (c.level == Level::Missing)
			actor->Level() = nullptr;
		if (c.state)
		{
			actor->GotoState(NameString(c.state), NameString());
			ASSERT_EQ(actor->GetStateName(), NameString(c.state));
		}
		NameString eventName = c.byName ? NameString(c.byName) : GetEventName(c.id);
		if (c.disabledIn)
			actor->DisabledEvents[*c.disabledIn ? NameString(c.disabledIn) : NameString()].insert(eventName);
		actor->bDeleteMe() = c.deleteMe;
		log->clear();

		Array<ExpressionValue> args;
		if (eventName == GetEventName(EventName::Tick))
			args.Add(ExpressionValue::FromFloat(0.25f));
		ExpressionValue result = c.byName ? CallEventByName(actor, eventName, std::move(args)) : CallEvent(actor, c.id, std::move(args));
		EXPECT_TRUE(result.IsNone());

		std::string expected;
		if (c.expected)
			expected = std::string(c.expected).find('.') == std::string::npos ? probeClass->Name.ToString() + "." + c.expected : c.expected;
		EXPECT_EQ(Handlers(*log), c.expected ? std::vector<std::string>{ expected } : std::vector<std::string>{});
		if (log->size() != 1)
			continue;
		delivered++;
		EXPECT_EQ((*log)[0].Object, actor);
		// Tick's one parameter (Engine.Actor's DeltaTime) gets the frame time.
		if (eventName == GetEventName(EventName::Tick))
		{
			ASSERT_EQ((*log)[0].Args.size(), 1u);
			EXPECT_EQ((*log)[0].Args[0].ToFloat(), 0.25f);
		}
	}
	EXPECT_EQ(delivered, 9);
}

TEST_F(EventsReal, ObjectsThatAreNotActorsTakeEventsWithoutALevel)
{
	UClass* objectClass = Manager().FindClass(NameString("Core.Object"));
	ASSERT_NE(objectClass, nullptr);
	UClass* listener = enginetest::NewDerivedClass(objectClass, ("EventListener" + std::to_string(classCount)).c_str());
	listener->ProbeEventMask = Bit(EventName::Tick);
	Handle(listener, "Tick");
	Handle(listener, "PostPostBeginPlay");
	UObject* object = enginetest::NewTransientObject(Manager(), listener, "Listener" + std::to_string(++objectCount));
	ASSERT_EQ(UObject::TryCast<UActor>(object), nullptr);

	CallEvent(object, EventName::Tick, { ExpressionValue::FromFloat(0.5f) });
	CallEventByName(object, NameString("PostPostBeginPlay"));
	// The masks still hold.
	listener->ProbeEventMask = 0;
	CallEvent(object, EventName::Tick, { ExpressionValue::FromFloat(0.5f) });
	std::string prefix = listener->Name.ToString() + ".";
	EXPECT_EQ(Handlers(*log), (std::vector<std::string>{ prefix + "Tick", prefix + "PostPostBeginPlay" }));
}

// Both calls take the argument array over and free what its values own,
// whichever way the event goes; the sanitizer build finds a value left behind.
TEST_F(EventsReal, TheArgumentsAreFreedOnEveryPath)
{
	Handle(probeClass, "Tick");
	Handle(probeClass, "PostPostBeginPlay");
	probeClass->ProbeEventMask = Bit(EventName::Tick);

	struct Case
	{
		const char* what;
		bool begunPlay;
		const char* byName;
		EventName id;
		bool delivered;
	};
	const Case cases[] = {
		{ "delivered", true, nullptr, EventName::Tick, true },
		{ "delivered by name", true, "PostPostBeginPlay", EventName::Tick, true },
		{ "unhandled", true, nullptr, EventName::KeyType, false },
		{ "unhandled by name", true, "NoSuchEvent", EventName::Tick, false },
		{ "masked", true, nullptr, EventName::Touch, false },
		{ "play not begun", false, nullptr, EventName::Tick, false },
		{ "play not begun, by name", false, "PostPostBeginPlay", EventName::Tick, false },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		UActor* actor = NewActor(probeClass);
		UObject::Cast<ULevelInfo>(actor->Level())->bBegunPlay() = c.begunPlay;
		log->clear();

		// Texts beyond the short-string buffer, and a vector.
		Array<ExpressionValue> args{ ExpressionValue::FromString(std::string(300, 'a')), ExpressionValue::FromVector(vec3(1.0f, 2.0f, 3.0f)), ExpressionValue::FromString(std::string(500, 'b')) };
		if (c.byName)
			CallEventByName(actor, NameString(c.byName), std::move(args));
		else
			CallEvent(actor, c.id, std::move(args));
		EXPECT_EQ(args.Count, 0u);
		EXPECT_EQ(args.Data, nullptr);
		EXPECT_EQ(log->size(), c.delivered ? 1u : 0u);
	}
}

// The events that the object model and the resources raise through the script
// runtime (state changes; the scripted texture's and the owner events by name
// with an object; the float events) take the same rules once the level's
// runtime is installed.
TEST_F(EventsReal, EventsRaisedThroughTheRuntimeFollowTheRules)
{
	probeClass->ProbeEventMask = AllEvents;
	watching->ProbeEventMask = AllEvents;
	watching->IgnoredEventMask = AllEvents;
	Handle(watching, "BeginState");
	Handle(watching, "EndState");
	Handle(probeClass, "GainedChild");
	Handle(probeClass, "Tick");
	ScriptRuntime& runtime = ScriptRuntime::Get();
	ASSERT_NE(dynamic_cast<LevelScriptRuntime*>(&runtime), nullptr);

	enum class Actor
	{
		Playing,
		NotBegun,
		Deleted,
	};
	for (Actor kind : { Actor::Playing, Actor::NotBegun, Actor::Deleted })
	{
		SCOPED_TRACE(kind == Actor::Playing ? "playing" : kind == Actor::NotBegun ? "play not begun" : "being deleted");
		UActor* actor = NewActor(probeClass);
		UActor* child = NewActor(probeClass);
		if (kind == Actor::NotBegun)
			UObject::Cast<ULevelInfo>(actor->Level())->bBegunPlay() = false;
		actor->bDeleteMe() = kind == Actor::Deleted;
		log->clear();

		actor->GotoState(NameString("Watching"), NameString());
		actor->GotoState(NameString(), NameString());
		runtime.CallEventByName(actor, NameString("GainedChild"), child);
		runtime.CallEventWithFloat(actor, EventName::Tick, 0.5f);

		if (kind != Actor::Playing)
		{
			EXPECT_EQ(Handlers(*log), std::vector<std::string>{});
			continue;
		}
		std::string cls = probeClass->Name.ToString();
		ASSERT_EQ(Handlers(*log), (std::vector<std::string>{ "Watching.BeginState", "Watching.EndState", cls + ".GainedChild", cls + ".Tick" }));
		ASSERT_EQ((*log)[2].Args.size(), 1u);
		EXPECT_EQ((*log)[2].Args[0].ToObject(), child);
		ASSERT_EQ((*log)[3].Args.size(), 1u);
		EXPECT_EQ((*log)[3].Args[0].ToFloat(), 0.5f);
	}
}

// The player pawn's tick raises PlayerInput and PlayerTick with the frame time
// under the same rules.
TEST_F(EventsReal, PlayerEventsFollowTheRules)
{
	UClass* playerClass = Manager().FindClass(NameString("Engine.PlayerPawn"));
	ASSERT_NE(playerClass, nullptr);
	UClass* cls = enginetest::NewDerivedClass(playerClass, ("PlayerProbe" + std::to_string(classCount)).c_str());
	for (const char* event : { "PlayerInput", "PlayerTick" })
		handlers.push_back(std::make_unique<RecordingHandler>(cls, event, FindGlobalFunction(playerClass, NameString(event)), log));
	std::string prefix = cls->Name.ToString() + ".";

	struct Case
	{
		const char* what;
		uint64_t classProbe;
		bool begunPlay;
		std::vector<std::string> expected;
	};
	const std::vector<Case> cases = {
		{ "playing", AllEvents, true, { prefix + "PlayerInput", prefix + "PlayerTick" } },
		// PlayerInput (75) has no mask bit.
		{ "PlayerTick not probed", AllEvents & ~Bit(EventName::PlayerTick), true, { prefix + "PlayerInput" } },
		{ "play not begun", AllEvents, false, {} },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		cls->ProbeEventMask = c.classProbe;
		auto* pawn = UObject::Cast<UPlayerPawn>(NewActor(cls));
		UObject::Cast<ULevelInfo>(pawn->Level())->bBegunPlay() = c.begunPlay;
		pawn->Role() = 4;
		pawn->Player() = pawn;
		log->clear();
		pawn->Tick(0.05f);
		EXPECT_EQ(Handlers(*log), c.expected);
		for (const enginetest::HandledEvent& call : *log)
		{
			ASSERT_EQ(call.Args.size(), 1u);
			EXPECT_EQ(call.Args[0].ToFloat(), 0.05f);
		}
	}
}

// The masks as Engine.u stores them: a class or state probes only the events
// whose function there does something (PlayerPawn's own PlayerTick is empty,
// its states' are not), and a state's ignore mask blocks what the class
// probes (Dying ignores Falling). Handlers bound in the real class and states.
TEST_F(EventsReal, TheMasksOfEngineClassesAndStates)
{
	UClass* playerClass = Manager().FindClass(NameString("Engine.PlayerPawn"));
	ASSERT_NE(playerClass, nullptr);
	auto state = [&](const char* name) {
		auto it = playerClass->States.find(NameString(name));
		return it != playerClass->States.end() ? it->second : nullptr;
	};
	UState* walking = state("PlayerWalking");
	UState* dying = state("Dying");
	ASSERT_NE(walking, nullptr);
	ASSERT_NE(dying, nullptr);
	auto bind = [&](UState* owner, const char* event) {
		handlers.push_back(std::make_unique<RecordingHandler>(owner, event, FindGlobalFunction(playerClass, NameString(event)), log));
	};
	for (const char* event : { "PlayerTick", "Falling" })
		bind(playerClass, event);
	bind(walking, "PlayerTick");
	bind(dying, "PlayerTick");

	struct Case
	{
		UState* state;
		EventName event;
		const char* expected;
	};
	const Case cases[] = {
		{ nullptr, EventName::PlayerTick, nullptr },
		{ nullptr, EventName::Falling, "PlayerPawn.Falling" },
		{ walking, EventName::PlayerTick, "PlayerWalking.PlayerTick" },
		{ walking, EventName::Falling, "PlayerPawn.Falling" },
		{ dying, EventName::PlayerTick, "Dying.PlayerTick" },
		{ dying, EventName::Falling, nullptr },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE((c.state ? c.state->Name.ToString() : std::string("no state")) + ", " + GetEventName(c.event).ToString());
		UActor* pawn = NewActor(playerClass);
		// In the state without running its BeginState.
		if (c.state)
			pawn->StateFrame = ScriptRuntime::Get().NewFrame(pawn, c.state, 0, true, c.state);
		log->clear();
		CallEvent(pawn, c.event, { ExpressionValue::FromFloat(0.1f) });
		EXPECT_EQ(Handlers(*log), c.expected ? std::vector<std::string>{ c.expected } : std::vector<std::string>{});
	}
}
