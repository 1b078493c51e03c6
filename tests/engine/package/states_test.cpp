// Object states: changing state with the EndState and BeginState events, the
// events an object accepts in its state, label jumps of state code, and the
// latent-action rule of the Harry Potter titles.

#include "core/eventnames.h"
#include "core/runninggame.h"
#include "package/ufield.h"
#include "package/uobject.h"
#include "vm/bytecode.h"
#include "vm/frame.h"
#include "vm/scriptruntime.h"

#include "errorcapture.h"
#include "objectfixture.h"

#include "runninggamescope.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace objtest;

using qetest::RunningGameScope;

namespace
{
	// The machine's runtime, except that raised events are recorded (with the
	// state the object was in) and handed to a hook instead of script code.
	class RecordingRuntime : public MachineScriptRuntime
	{
	public:
		void CallEvent(UObject* object, EventName event) override
		{
			// Separate statements: a name's text is valid only until the next name is made.
			std::string text = GetEventName(event).ToString();
			text += " in " + object->GetStateName().ToString();
			Events.push_back(text);
			if (Hook)
				Hook(object, event);
		}

		void FrameGotoLabel(Frame& frame, const NameString& label) override
		{
			Labels.push_back(label.ToString());
			MachineScriptRuntime::FrameGotoLabel(frame, label);
		}

		std::vector<std::string> Events;
		std::vector<std::string> Labels;
		std::function<void(UObject*, EventName)> Hook;
	};

	using Events = std::vector<std::string>;

	uint64_t Bit(EventName event)
	{
		return uint64_t(1) << int32_t(event);
	}

	class States : public ::testing::Test, public PackageFixture
	{
	protected:
		States()
		{
			ScriptRuntime::Install(&runtime);
			pawn = GC::New<UClass>(NameString("Pawn"), nullptr, ObjectFlags(0));
			pawn->ProbeEventMask = Bit(EventName::Tick) | Bit(EventName::Touch);
			guard = AddState(pawn, "Guard", StateFlag::Auto);
			walking = AddState(pawn, "Walking");
			brute = GC::New<UClass>(NameString("Brute"), pawn, ObjectFlags(0));
			brute->ProbeEventMask = pawn->ProbeEventMask;
			attacking = AddState(brute, "Attacking");
			fleeing = AddState(brute, "Fleeing");
			object = GC::New<UObject>(NameString("Brute0"), brute, ObjectFlags(0));
		}

		~States() override { InstallScriptRuntime(); }

		static UState* AddState(UClass* cls, const char* name, uint32_t stateFlags = 0)
		{
			UState* state = GC::New<UState>(NameString(name), nullptr, ObjectFlags(0));
			state->StateFlags = stateFlags;
			state->IgnoredEventMask = ~uint64_t(0);
			cls->States[state->Name] = state;
			return state;
		}

		Frame& StateFrame() { return *object->StateFrame; }

		RecordingRuntime runtime;
		UClass* pawn = nullptr;
		UClass* brute = nullptr;
		UState* guard = nullptr;
		UState* walking = nullptr;
		UState* attacking = nullptr;
		UState* fleeing = nullptr;
		UObject* object = nullptr;
	};

	TEST_F(States, ChangingStateRaisesEndAndBeginOnce)
	{
		EXPECT_TRUE(object->GetStateName().IsNone());

		object->GotoState(NameString("Attacking"), NameString());
		EXPECT_EQ(runtime.Events, Events({ "BeginState in Attacking" }));
		EXPECT_EQ(object->GetStateName(), NameString("Attacking"));
		EXPECT_EQ(object->Flags & (ObjectFlag::StateChanged | ObjectFlag::HasStateFrame), ObjectFlag::StateChanged | ObjectFlag::HasStateFrame);

		runtime.Events.clear();
		object->GotoState(NameString("walking"), NameString("Ready"));
		// A state of the base class is found too.
		EXPECT_EQ(runtime.Events, Events({ "EndState in Attacking", "BeginState in Walking" }));
		EXPECT_EQ(object->GetStateName(), NameString("Walking"));
		EXPECT_EQ(StateFrame().Func, walking);
		EXPECT_EQ(StateFrame().StateFunc, walking);
		EXPECT_EQ(runtime.Labels, Events({ "None", "Ready" }));
		EXPECT_EQ(object->Flags & ObjectFlag::InEndState, 0u);
	}

	TEST_F(States, ReenteringTheStateRaisesNothingButClearsDisabledEvents)
	{
		object->GotoState(NameString("Fleeing"), NameString());
		object->DisableEvent(NameString("Tick"));
		object->DisableEvent(NameString("Bump"));
		runtime.Events.clear();

		object->GotoState(NameString("Fleeing"), NameString("Hide"));
		EXPECT_TRUE(runtime.Events.empty());
		EXPECT_TRUE(object->DisabledEvents.empty());
		EXPECT_EQ(runtime.Labels.back(), "Hide");
	}

	TEST_F(States, ChangeInsideEndStateStands)
	{
		object->GotoState(NameString("Attacking"), NameString());
		runtime.Events.clear();
		runtime.Hook = [&](UObject* self, EventName event) {
			if (event == EventName::EndState && self->GetStateName() == "Attacking")
				self->GotoState(NameString("Fleeing"), NameString());
		};

		object->GotoState(NameString("Walking"), NameString());
		EXPECT_EQ(runtime.Events, Events({ "EndState in Attacking", "BeginState in Fleeing" }));
		EXPECT_EQ(object->GetStateName(), NameString("Fleeing"));
	}

	TEST_F(States, ErrorInEndStateLeavesTheGuardSet)
	{
		object->GotoState(NameString("Attacking"), NameString());
		runtime.Hook = [&](UObject*, EventName event) {
			if (event == EventName::EndState)
				throw std::runtime_error("script failed");
		};
		EXPECT_EQ(qetest::ErrorMessage([&] { object->GotoState(NameString("Walking"), NameString()); }), "script failed");
		EXPECT_NE(object->Flags & ObjectFlag::InEndState, 0u);
		EXPECT_EQ(object->GetStateName(), NameString("Attacking"));

		// With the guard still set, the next change does not raise EndState.
		runtime.Events.clear();
		object->GotoState(NameString("Walking"), NameString());
		EXPECT_EQ(runtime.Events, Events({ "BeginState in Walking" }));
	}

	TEST_F(States, AutoAndNoState)
	{
		// Brute has no automatic state; its base class's one is taken.
		object->GotoState(NameString("Auto"), NameString());
		EXPECT_EQ(object->GetStateName(), NameString("Guard"));

		runtime.Events.clear();
		object->GotoState(NameString(), NameString());
		EXPECT_EQ(runtime.Events, Events({ "EndState in Guard" }));
		EXPECT_TRUE(object->GetStateName().IsNone());
		EXPECT_EQ(StateFrame().Func, nullptr);

		// A name that no class on the chain has is no state either; no class with
		// an automatic state leaves "Auto" unresolved.
		UObject* plain = GC::New<UObject>(NameString("Plain"), GC::New<UClass>(NameString("Plain"), nullptr, ObjectFlags(0)), ObjectFlags(0));
		plain->GotoState(NameString("Auto"), NameString());
		EXPECT_TRUE(plain->GetStateName().IsNone());
		object->GotoState(NameString("Walking"), NameString());
		object->GotoState(NameString("Dancing"), NameString());
		EXPECT_TRUE(object->GetStateName().IsNone());
	}

	TEST_F(States, EventGating)
	{
		const int32_t tick = int32_t(EventName::Tick);
		const int32_t bump = int32_t(EventName::Bump);
		const int32_t touch = int32_t(EventName::Touch);
		const int32_t preRender = int32_t(EventName::PreRender);

		// Without a state the class decides.
		EXPECT_TRUE(object->IsEventEnabled(tick));
		EXPECT_FALSE(object->IsEventEnabled(bump));

		object->GotoState(NameString("Attacking"), NameString());
		attacking->ProbeEventMask = Bit(EventName::Bump);
		attacking->IgnoredEventMask = ~Bit(EventName::Touch);
		// The state handles Bump although the class does not.
		EXPECT_TRUE(object->IsEventEnabled(bump));
		EXPECT_TRUE(object->IsEventEnabledByName(NameString("bump")));
		// The state ignores Touch although the class handles it.
		EXPECT_FALSE(object->IsEventEnabled(touch));
		EXPECT_TRUE(object->IsEventEnabled(tick));

		// Disabled in this state only.
		object->DisableEvent(NameString("Tick"));
		EXPECT_FALSE(object->IsEventEnabled(tick));
		EXPECT_FALSE(object->IsEventEnabledByName(NameString("Tick")));
		object->GotoState(NameString("Fleeing"), NameString());
		EXPECT_TRUE(object->IsEventEnabledByName(NameString("Tick")));

		// Ids from 64 on have no mask bit: only the disabled set counts.
		EXPECT_TRUE(object->IsEventEnabled(preRender));
		object->DisableEvent(NameString("PreRender"));
		EXPECT_FALSE(object->IsEventEnabled(preRender));
		object->EnableEvent(NameString("PreRender"));
		EXPECT_TRUE(object->IsEventEnabled(preRender));

		// Any other name: only the disabled set.
		EXPECT_TRUE(object->IsEventEnabledByName(NameString("OnCustom")));
		object->DisableEvent(NameString("OnCustom"));
		EXPECT_FALSE(object->IsEventEnabledByName(NameString("oncustom")));
	}

	/////////////////////////////////////////////////////////////////////////

	// State code whose last statement is a label table: statements begin at
	// offsets 0 (an int constant), 5 (a string constant) and 20; the table
	// lists Begin at 0, the given label at 5 and a label at 13, inside the
	// string, where no statement begins.
	std::shared_ptr<Bytecode> LabelledCode(PackageFixture& fixture, const char* label)
	{
		Array<uint8_t> code;
		for (uint8_t byte : { 0x1D, 7, 0, 0, 0 })
			code.Add(byte);
		code.Add(0x1F);
		for (int i = 0; i < 13; i++)
			code.Add('a');
		code.Add(0);
		auto entry = [&](int32_t name, int32_t offset) {
			for (int i = 0; i < 4; i++)
				code.Add(uint8_t(uint32_t(name) >> (8 * i)));
			for (int i = 0; i < 4; i++)
				code.Add(uint8_t(uint32_t(offset) >> (8 * i)));
		};
		code.Add(0x0C);
		entry(fixture.Name("Begin"), 0);
		entry(fixture.Name(label), 5);
		entry(fixture.Name("Between"), 13);
		entry(fixture.Name("None"), 0);
		auto bytecode = std::make_shared<Bytecode>(code, fixture.package);
		EXPECT_EQ(bytecode->Statements.Count, 3u);
		return bytecode;
	}

	TEST_F(States, LabelsOfStateCode)
	{
		attacking->Bytecode = LabelledCode(*this, "Charge");
		EXPECT_EQ(attacking->Bytecode->FindLabel(NameString("charge")), 1);
		EXPECT_EQ(attacking->Bytecode->FindLabel(NameString("Between")), -1);
		EXPECT_EQ(attacking->Bytecode->FindLabel(NameString("Missing")), -1);

		object->GotoState(NameString("Attacking"), NameString("Charge"));
		EXPECT_EQ(StateFrame().NextStatement, 1);
		EXPECT_EQ(StateFrame().LatentAction, 0);
		StateFrame().GotoLabel(NameString());
		EXPECT_EQ(StateFrame().NextStatement, 0);

		// A label that no state has halts the frame at its start.
		StateFrame().GotoLabel(NameString("Missing"));
		EXPECT_EQ(StateFrame().NextStatement, 0);
		EXPECT_EQ(StateFrame().LatentAction, 1);
		StateFrame().GotoLabel(NameString("Charge"));
		EXPECT_EQ(StateFrame().LatentAction, 0);

		// A label that only the base class's state of the same name has: that
		// state's code runs.
		UState* baseAttacking = AddState(pawn, "Attacking");
		baseAttacking->Bytecode = LabelledCode(*this, "Retreat");
		StateFrame().GotoLabel(NameString("Retreat"));
		EXPECT_EQ(StateFrame().Func, baseAttacking);
		EXPECT_EQ(StateFrame().StateFunc, attacking);
		EXPECT_EQ(StateFrame().NextStatement, 1);
	}

	TEST_F(States, BaseStatesLabelsOnlyInTheSecondHarryPotterTitle)
	{
		// Fleeing extends Walking, which alone has the label.
		fleeing->BaseStruct = walking;
		walking->Bytecode = LabelledCode(*this, "Run");
		object->GotoState(NameString("Fleeing"), NameString());
		for (const char* id : { "UnrealTournament", "Game" })
		{
			RunningGameScope game(id);
			StateFrame().GotoLabel(NameString("Run"));
			bool game2 = std::string(id) == "Game";
			EXPECT_EQ(StateFrame().LatentAction, game2 ? 0 : 1) << id;
			EXPECT_EQ(StateFrame().NextStatement, game2 ? 1 : 0) << id;
			EXPECT_EQ(StateFrame().Func, game2 ? static_cast<UStruct*>(walking) : fleeing) << id;
			StateFrame().SetState(fleeing);
		}
	}

	TEST_F(States, HaltedFramesOfTheHarryPotterTitles)
	{
		for (const char* id : { "HP", "Game", "UnrealTournament", "DeusEx" })
		{
			RunningGameScope game(id);
			bool harryPotter = std::string(id) == "HP" || std::string(id) == "Game";
			Frame frame(object, walking, 0, true, nullptr);
			frame.SetLatentAction(1);
			frame.SetLatentAction(5);
			EXPECT_EQ(frame.LatentAction, harryPotter ? 1 : 5) << id;
			frame.SetLatentAction(1);
			EXPECT_EQ(frame.LatentAction, 1) << id;
			frame.LatentAction = 0;
			frame.SetLatentAction(5);
			EXPECT_EQ(frame.LatentAction, 5) << id;
		}
	}
}
