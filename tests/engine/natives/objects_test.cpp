// The natives of script class Object for objects, classes, states and dynamic
// arrays, called as the script machine calls them, on classes and objects
// laid out by hand in a package without a file, under Unreal 227 patch 11
// (whose objects carry ObjectIndex).

#include "natives/objectiterators.h"
#include "natives/objectnatives.h"
#include "natives/objectservices.h"

#include "core/eventnames.h"
#include "package/objectproperties.h"
#include "package/properties.h"
#include "package/propertyoffsets_core.h"
#include "package/ufield.h"
#include "level/actor.h"
#include "level/model.h"
#include "vm/frame.h"
#include "vm/iterator.h"
#include "vm/scriptruntime.h"

#include "errorcapture.h"
#include "objectfixture.h"
#include "nativecalls.h"
#include "runninggamescope.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace nativetest;
using qetest::ErrorMessage;
using EV = ExpressionValue;

namespace
{
	// The machine's runtime, recording the events raised and the labels gone to.
	class RecordingRuntime : public MachineScriptRuntime
	{
	public:
		// The event is only written down, not passed on to MachineScriptRuntime. The object's
		// state name is read at the moment of the call, so the text also shows whether an event
		// came before or after the change of state.
		void CallEvent(UObject* object, EventName event) override
		{
			std::string text = GetEventName(event).ToString();
			text += " in " + object->GetStateName().ToString();
			Events.push_back(text);
		}

		// Unlike CallEvent, this one records and then lets the base class do the jump, so the
		// frame really moves to the label. An omitted label is recorded as "None".
		void FrameGotoLabel(Frame& frame, const NameString& label) override
		{
			Labels.push_back(label.ToString());
			MachineScriptRuntime::FrameGotoLabel(frame, label);
		}

		std::vector<std::string> Events;
		std::vector<std::string> Labels;
	};

	class LevelHost : public ObjectNativesHost
	{
	public:
		// Gives null until a test sets Level, which stands for a game without a loaded level.
		ULevelBase* CurrentLevel() override { return Level; }
		ULevelBase* Level = nullptr;
	};

	class ObjectObjects : public ::testing::Test, public objtest::PackageFixture
	{
	protected:
		// savedOffsets copies the global PropOffsets_Object before the body overwrites two of its
		// entries; the destructor puts the copy back, so later tests see the offsets as they were.
		ObjectObjects() : game("Unreal", 227, 11), savedOffsets(PropOffsets_Object)
		{
			game.info.EngineVersion = 227;
			// The runtime is a member of the fixture and only its address is handed over, so the
			// destructor has to install another one before the member goes away.
			ScriptRuntime::Install(&runtime);
			// The tables are global and refuse a second native under an index already taken, so
			// they must be empty before the blocks are registered.
			NativeFunctions::ClearNativeTables();
			for (ObjectNativeBlock block : { ObjectNativeBlock::EveryGame, ObjectNativeBlock::Unreal227, ObjectNativeBlock::DeusEx })
				RegisterObjectObjectNatives(block);

			// Object with the intrinsic properties of 227k: Outer and ObjectIndex.
			objectClass = GC::New<UClass>(NameString("Object"), nullptr, ObjectFlags(0));
			// Init comes before the two lookups below, which need the class's properties to have
			// their offsets. The natives read Outer and ObjectIndex through these global offsets
			// and not by name.
			objectClass->PropertyData.Init(objectClass);
			PropOffsets_Object.Outer = FindPropertyOffset(objectClass, "Outer");
			PropOffsets_Object.ObjectIndex = FindPropertyOffset(objectClass, "ObjectIndex");
			thing = NewClass("Thing", objectClass);
			widget = NewClass("Widget", thing);
		}

		// Undoes each global change of the constructor and of the tests: the offsets, an iterator
		// that no loop took, a host that was a local of its test and is already gone, the runtime
		// and the native tables.
		~ObjectObjects() override
		{
			PropOffsets_Object = savedOffsets;
			delete PendingIterator;
			PendingIterator = nullptr;
			ObjectNativesHost::Install(nullptr);
			InstallScriptRuntime();
			NativeFunctions::ClearNativeTables();
		}

		// A class with its base's layout and nothing of its own.
		UClass* NewClass(const char* name, UClass* base)
		{
			// The base's properties, size and alignment are copied so that an offset found on
			// Object, such as that of Outer, also holds in objects of the new class. Nothing
			// prevents two classes of one name; two tests use that to make twins.
			UClass* cls = GC::New<UClass>(NameString(name), base, ObjectFlags(0));
			cls->Properties = base->Properties;
			cls->StructSize = base->StructSize;
			cls->Alignment = base->Alignment;
			cls->PropertyData.Init(cls);
			return cls;
		}

		// Makes an object with a property block laid out for its class. Tests that need an object
		// without such a block call GC::New directly and leave out the Init.
		UObject* NewObject(UClass* cls, const char* name)
		{
			UObject* object = GC::New<UObject>(NameString(name), cls, ObjectFlags(0));
			object->PropertyData.Init(cls);
			return object;
		}

		static UState* AddState(UClass* cls, const char* name, uint32_t stateFlags = 0)
		{
			UState* state = GC::New<UState>(NameString(name), nullptr, ObjectFlags(0));
			state->StateFlags = stateFlags;
			// All 64 bits are set, and a state made this way starts with Tick not disabled; the
			// test of Disable and Enable depends on that after it changes to Fleeing.
			state->IgnoredEventMask = ~uint64_t(0);
			// The state is entered only in the class given, so finding it from a derived class
			// takes a walk up the chain of base classes.
			cls->States[state->Name] = state;
			return state;
		}

		// Runs the iterator that the native left for a foreach, collecting what
		// it stores into the loop variable at each step.
		template<typename T>
		std::vector<T> RunLoop(const std::function<T()>& read)
		{
			std::vector<T> seen;
			// The loop takes over the iterator and clears the global. Otherwise the destructor
			// would delete it a second time, and a later native would find a pointer to freed
			// memory. T can't be deduced from a lambda, so callers name it.
			Iterator* iterator = PendingIterator;
			PendingIterator = nullptr;
			EXPECT_NE(iterator, nullptr);
			if (!iterator)
				return seen;
			// The limit of 100000 steps turns an iterator that never ends into a failed comparison
			// instead of a hanging test. The value is read only after Next has returned true, when
			// the loop variable has been stored.
			while (iterator->Next() && seen.size() < 100000)
				seen.push_back(read());
			delete iterator;
			return seen;
		}

		// Members are built in this order, so the running game is set up before the offsets are
		// saved and before the runtime exists; they are destroyed in reverse, after the
		// destructor's body.
		qetest::RunningGameScope game;
		PropertyOffsets_Object savedOffsets;
		RecordingRuntime runtime;
		UClass* objectClass = nullptr;
		UClass* thing = nullptr;
		UClass* widget = nullptr;
	};

	TEST_F(ObjectObjects, EachRowIsRegisteredAtItsIndex)
	{
		struct Row
		{
			const char* Name;
			int32_t Index;
		};
		// Index 0 marks a native found by name alone. AllObjects appears twice, under 602 and
		// 1001, because two of the registered blocks each bring a form of their own with different
		// parameters.
		const Row rows[] = {
			{ "ClassIsChildOf", 258 }, { "Disable", 118 }, { "DynamicLoadObject", 0 }, { "Enable", 117 },
			{ "EqualEqual_ObjectObject", 114 }, { "GetEnum", 0 }, { "GetStateName", 284 }, { "GotoState", 113 },
			{ "IsA", 303 }, { "IsInState", 281 }, { "NotEqual_ObjectObject", 119 },
			{ "AllFiles", 603 }, { "AllLinkers", 636 }, { "AllObjects", 602 }, { "Array_Insert", 641 }, { "Array_Remove", 642 },
			{ "Array_Size", 640 }, { "ExecFunctionStr", 390 }, { "FindFunction", 646 }, { "FindObject", 600 },
			{ "FindObjectIndex", 644 }, { "GetClassFlags", 649 }, { "GetParentClass", 601 }, { "SortArray", 240 },
			{ "SortStaticArray", 241 }, { "AllObjects", 1001 }, { "CriticalDelete", 751 },
		};
		for (const Row& row : rows)
			FindNative(row.Index, "Object", row.Name);
		// Two rows above have index 0, DynamicLoadObject and GetEnum, and the map of natives held
		// by name is expected to have just as many entries.
		EXPECT_EQ(NativeFunctions::NativeMap().size(), 2u);

		// A second registration of a block clashes with the first.
		EXPECT_TRUE(qetest::StartsWith(ErrorMessage([] { RegisterObjectObjectNatives(ObjectNativeBlock::DeusEx); }), "Attempted to assign native index 1001 to Object.AllObjects"));
		// Blocks of other groups register nothing here.
		size_t before = NativeFunctions::NativeMap().size();
		for (ObjectNativeBlock block : { ObjectNativeBlock::StringNumbering, ObjectNativeBlock::HarryPotter, ObjectNativeBlock::UnrealTournament, ObjectNativeBlock::Nerf })
			RegisterObjectObjectNatives(block);
		EXPECT_EQ(NativeFunctions::NativeMap().size(), before);
	}

	TEST_F(ObjectObjects, ComparisonsAndClassTests)
	{
		UObject* a = NewObject(widget, "A");
		UObject* b = NewObject(thing, "B");
		struct Case
		{
			const char* Native;
			int32_t Index;
			UObject* First;
			UObject* Second;
			bool Expected;
		};
		// The chain is Widget, then Thing, then Object. A class counts as a child of itself, the
		// test is not symmetric, and None on either side gives false. For the comparisons, two
		// Nones are equal.
		const Case cases[] = {
			{ "EqualEqual_ObjectObject", 114, a, a, true },
			{ "EqualEqual_ObjectObject", 114, a, b, false },
			{ "EqualEqual_ObjectObject", 114, nullptr, nullptr, true },
			{ "NotEqual_ObjectObject", 119, a, nullptr, true },
			{ "NotEqual_ObjectObject", 119, b, b, false },
			{ "ClassIsChildOf", 258, widget, widget, true },
			{ "ClassIsChildOf", 258, widget, thing, true },
			{ "ClassIsChildOf", 258, widget, objectClass, true },
			{ "ClassIsChildOf", 258, thing, widget, false },
			{ "ClassIsChildOf", 258, nullptr, thing, false },
			{ "ClassIsChildOf", 258, widget, nullptr, false },
			// Classes are told apart by object, not by name.
			{ "ClassIsChildOf", 258, widget, NewClass("Thing", objectClass), false },
		};
		for (const Case& c : cases)
		{
			// The result slot starts as the opposite of what is expected, so a native that writes
			// nothing fails. For a against b, equality expects false and the slot starts as true.
			Values values{ EV::FromObject(c.First), EV::FromObject(c.Second), EV::FromBool(!c.Expected) };
			ASSERT_TRUE(CallNative(c.Index, "Object", c.Native, nullptr, values));
			EXPECT_EQ(values[2].ToBool(), c.Expected) << c.Native << " " << (c.First ? c.First->Name.ToString() : "None");
		}

		Values notAClass{ EV::FromObject(a), EV::FromObject(thing), EV::FromBool(true) };
		// A plain object where a class is wanted raises an error, while None in the same place
		// simply gives false.
		EXPECT_EQ(ErrorMessage([&] { CallNative(258, "Object", "ClassIsChildOf", nullptr, notAClass); }), "Could not cast object A (class Widget) to class UClass");

		// IsA compares names without regard to case and goes up the whole chain: an object of
		// class Widget is also a "thing" and an "oBjEcT". The name None matches no class.
		const std::pair<const char*, bool> isA[] = { { "Widget", true }, { "thing", true }, { "oBjEcT", true }, { "Other", false }, { "None", false } };
		for (const auto& [name, expected] : isA)
		{
			Values values{ EV::FromName(NameString(name)), EV::FromBool(!expected) };
			CallNative(303, "Object", "IsA", a, values);
			EXPECT_EQ(values[1].ToBool(), expected) << name;
		}
	}

	TEST_F(ObjectObjects, EnumerationNamesParentClassesAndClassFlags)
	{
		UEnum* mode = GC::New<UEnum>(NameString("EMode"), nullptr, ObjectFlags(0));
		for (const char* name : { "MODE_Off", "MODE_Low", "MODE_High" })
			mode->Names.Add(NameString(name));
		// Three names make 0 to 2 the valid indices. The first index past the end, a negative one
		// and the largest int each give None rather than an error.
		const std::pair<int32_t, const char*> elements[] = { { 0, "MODE_Off" }, { 2, "MODE_High" }, { 3, "None" }, { -1, "None" }, { 2147483647, "None" } };
		for (const auto& [index, expected] : elements)
		{
			Values values{ EV::FromObject(mode), EV::FromInt(index), EV::FromName(NameString("Stale")) };
			CallNative(0, "Object", "GetEnum", nullptr, values);
			EXPECT_EQ(values[2].ToName().ToString(), expected) << index;
		}
		// None instead of an enumeration gives the name None and also overwrites the stale value
		// in the result slot.
		Values none{ EV::FromObject(nullptr), EV::FromInt(0), EV::FromName(NameString("Stale")) };
		CallNative(0, "Object", "GetEnum", nullptr, none);
		EXPECT_TRUE(none[2].ToName().IsNone());
		// An object of another type is an error, unlike None. The message says "class None"
		// because a class made by the fixture has no class of its own.
		Values notEnum{ EV::FromObject(thing), EV::FromInt(0), EV::FromName(NameString()) };
		EXPECT_EQ(ErrorMessage([&] { CallNative(0, "Object", "GetEnum", nullptr, notEnum); }), "Could not cast object Thing (class None) to class UEnum");

		UObject* a = NewObject(widget, "A");
		UObject* b = NewObject(thing, "B");
		// Omitted or None: the class of Self.
		const std::pair<EV, UObject*> parents[] = { { EV::FromObject(b), objectClass }, { EV(), thing }, { EV::FromObject(nullptr), thing }, { EV::FromObject(objectClass), nullptr } };
		// The result slot starts as a, which no row expects. An ordinary object stands for its
		// class: b is a Thing, whose parent is Object. With no argument, Self is a Widget and
		// gives Thing. Object is the root, so its parent is None.
		for (const auto& [argument, expected] : parents)
		{
			Values values{ argument, EV::FromObject(a) };
			CallNative(601, "Object", "GetParentClass", a, values);
			EXPECT_EQ(values[1].ToObject(), expected);
		}

		// 0x4 | 0x1 is 5, the value expected for a, an object of Widget. The flags belong to this
		// one class: b is a Thing and still gives 0, as does None.
		widget->ClassFlags = 0x4 | 0x1;
		const std::pair<UObject*, int32_t> flags[] = { { a, 5 }, { b, 0 }, { nullptr, 0 } };
		for (const auto& [object, expected] : flags)
		{
			Values values{ EV::FromObject(object), EV::FromInt(-1) };
			CallNative(649, "Object", "GetClassFlags", nullptr, values);
			EXPECT_EQ(values[1].ToInt(), expected);
		}
	}

	TEST_F(ObjectObjects, StateNamesChangesAndDisabledEvents)
	{
		// The automatic state sits in the base class and the other in the derived class, so
		// Runner, a Widget, can reach both only if the search covers its class and the classes
		// above it.
		AddState(thing, "Guarding", StateFlag::Auto);
		AddState(widget, "Fleeing");
		UObject* object = NewObject(widget, "Runner");
		auto stateName = [&] {
			Values values{ EV::FromName(NameString("Stale")) };
			CallNative(284, "Object", "GetStateName", object, values);
			return values[0].ToName().ToString();
		};
		auto isInState = [&](const char* name) {
			Values values{ EV::FromName(NameString(name)), EV::FromBool(false) };
			CallNative(281, "Object", "IsInState", object, values);
			return values[1].ToBool();
		};
		// A default EV() stands for a parameter left out of the script call. It differs from an
		// explicit name None, which has a meaning of its own as a state.
		auto gotoState = [&](EV state, EV label) {
			Values values{ state, label };
			CallNative(113, "Object", "GotoState", object, values);
		};

		// No state code at all.
		EXPECT_EQ(stateName(), "None");
		// An object outside state code counts as being in the state None.
		EXPECT_TRUE(isInState("None"));

		// The automatic state is found up the class chain.
		gotoState(EV::FromName(NameString("Auto")), EV());
		EXPECT_EQ(stateName(), "Guarding");
		EXPECT_TRUE(isInState("guarding"));
		EXPECT_FALSE(isInState("Fleeing"));
		// No EndState is raised, since there was no state to leave. The text shows that Guarding
		// was already current when BeginState was raised.
		EXPECT_EQ(runtime.Events, std::vector<std::string>({ "BeginState in Guarding" }));

		// Both omitted: the state code goes back to Begin, no events.
		runtime.Events.clear();
		// Both records are emptied so that the checks below see only what the next calls add.
		runtime.Labels.clear();
		gotoState(EV(), EV());
		EXPECT_EQ(stateName(), "Guarding");
		EXPECT_TRUE(runtime.Events.empty());
		EXPECT_EQ(runtime.Labels, std::vector<std::string>({ "None" }));
		// A label without a state: the same state at that label.
		gotoState(EV(), EV::FromName(NameString("Patrol")));
		EXPECT_EQ(runtime.Labels.back(), "Patrol");
		EXPECT_TRUE(runtime.Events.empty());

		// Disabled in the current state until the next change of state.
		Values disable{ EV::FromName(NameString("Tick")) };
		CallNative(118, "Object", "Disable", object, disable);
		// The event was disabled as "Tick" and is asked for as "tick": event names are compared
		// without regard to case.
		EXPECT_TRUE(object->IsEventDisabled(NameString("tick")));
		Values enable{ EV::FromName(NameString("Tick")) };
		CallNative(117, "Object", "Enable", object, enable);
		EXPECT_FALSE(object->IsEventDisabled(NameString("Tick")));
		// Disabled once more, so that the change of state below, and not the earlier Enable, is
		// what brings the event back.
		CallNative(118, "Object", "Disable", object, disable);
		gotoState(EV::FromName(NameString("Fleeing")), EV());
		// EndState is raised while Guarding is still current and BeginState once Fleeing is. The
		// list has just these two entries because neither Disable nor Enable raised an event since
		// it was cleared.
		EXPECT_EQ(runtime.Events, std::vector<std::string>({ "EndState in Guarding", "BeginState in Fleeing" }));
		EXPECT_FALSE(object->IsEventDisabled(NameString("Tick")));

		// The state None leaves state code.
		gotoState(EV::FromName(NameString()), EV());
		// An explicit None leaves the state, whereas the omitted state further up kept Guarding.
		EXPECT_EQ(stateName(), "None");
	}

	TEST_F(ObjectObjects, ArraysResizeInsertAndRemoveOnlyInsideTheArray)
	{
		UIntProperty* inner = objtest::NewProperty<UIntProperty>("Inner", 0);
		UArrayProperty* numbers = objtest::NewProperty<UArrayProperty>("Numbers", 0);
		numbers->Inner = inner;
		UClass* holder = objtest::NewClass("Holder", { numbers }, 32);
		UObject* object = objtest::NewObjectOf(holder, "Holder0");

		// Reads the array from the object's own storage on each call, so it shows what a native
		// did to the object and not to a copy.
		auto contents = [&] {
			std::vector<int32_t> result;
			ScriptArray& array = objtest::ValueIn<ScriptArray>(object, numbers);
			for (uint64_t i = 0; i < array.Count; i++)
				result.push_back(*static_cast<int32_t*>(array.Element(i)));
			return result;
		};

		struct Case
		{
			const char* Native;
			int32_t Index;
			EV Position;
			EV Count;
			// Holds the new size for Array_Size and serves as true or false for the other two
			// natives.
			int32_t Result;
			std::vector<int32_t> After;
			bool Refused;
		};
		// Array_Size only reports when the size is omitted or -1. Insert accepts positions 0 to 3,
		// the end included, and an omitted count means 1. Remove needs position plus count to stay
		// within 3: 3 + 0 passes, 2 + 2 is refused. In the last row the 32-bit sum would wrap to
		// -2 and seem to fit, so the check must not rely on it.
		const Case cases[] = {
			{ "Array_Size", 640, EV(), EV(), 3, { 1, 2, 3 }, false },
			{ "Array_Size", 640, EV::FromInt(-1), EV(), 3, { 1, 2, 3 }, false },
			{ "Array_Size", 640, EV::FromInt(5), EV(), 5, { 1, 2, 3, 0, 0 }, false },
			{ "Array_Size", 640, EV::FromInt(0), EV(), 0, {}, false },
			{ "Array_Insert", 641, EV::FromInt(1), EV(), true, { 1, 0, 2, 3 }, false },
			{ "Array_Insert", 641, EV::FromInt(3), EV::FromInt(2), true, { 1, 2, 3, 0, 0 }, false },
			{ "Array_Insert", 641, EV::FromInt(0), EV::FromInt(0), true, { 1, 2, 3 }, false },
			{ "Array_Insert", 641, EV::FromInt(4), EV(), false, { 1, 2, 3 }, true },
			{ "Array_Insert", 641, EV::FromInt(-1), EV(), false, { 1, 2, 3 }, true },
			{ "Array_Insert", 641, EV::FromInt(0), EV::FromInt(-2), false, { 1, 2, 3 }, true },
			{ "Array_Remove", 642, EV::FromInt(0), EV(), true, { 2, 3 }, false },
			{ "Array_Remove", 642, EV::FromInt(1), EV::FromInt(2), true, { 1 }, false },
			{ "Array_Remove", 642, EV::FromInt(3), EV::FromInt(0), true, { 1, 2, 3 }, false },
			{ "Array_Remove", 642, EV::FromInt(2), EV::FromInt(2), false, { 1, 2, 3 }, true },
			{ "Array_Remove", 642, EV::FromInt(3), EV(), false, { 1, 2, 3 }, true },
			{ "Array_Remove", 642, EV::FromInt(-1), EV(), false, { 1, 2, 3 }, true },
			{ "Array_Remove", 642, EV::FromInt(0), EV::FromInt(-1), false, { 1, 2, 3 }, true },
			{ "Array_Remove", 642, EV::FromInt(2147483647), EV::FromInt(2147483647), false, { 1, 2, 3 }, true },
		};
		for (const Case& c : cases)
		{
			ScriptArray& array = objtest::ValueIn<ScriptArray>(object, numbers);
			// Each case starts again from 1, 2, 3. The elements are all written anew, because the
			// case before may have left another size or other values.
			array.SetSize(3);
			for (int32_t i = 0; i < 3; i++)
				*static_cast<int32_t*>(array.Element(uint64_t(i))) = i + 1;

			// Array_Size has no count parameter and returns an int, so it gets three values and
			// the others four. The return value is last in both, which is why it is read with
			// back().
			bool returnsInt = c.Index == 640;
			Values values{ EV::PropertyRef(object->PropertyData.Data, numbers), c.Position };
			if (!returnsInt)
				values.push_back(c.Count);
			// The slot starts with a value no case expects: -7 is not a size, and the bool is the
			// reverse of the expected one.
			values.push_back(returnsInt ? EV::FromInt(-7) : EV::FromBool(!c.Result));
			LoggedLines log;
			ASSERT_TRUE(CallNative(c.Index, "Object", c.Native, object, values));
			std::string label = std::string(c.Native) + " " + std::to_string(c.Position.ToInt()) + " " + std::to_string(c.Count.ToInt());
			if (returnsInt)
				EXPECT_EQ(values.back().ToInt(), c.Result) << label;
			else
				EXPECT_EQ(values.back().ToBool(), c.Result != 0) << label;
			EXPECT_EQ(contents(), c.After) << label;
			// Checked in both directions: a refused call must log that the array is unchanged, and
			// an accepted one must not, even when it changed nothing, as with an insert of 0
			// elements.
			EXPECT_EQ(AnyContains(log.Texts(), "the array is unchanged"), c.Refused) << label;
		}
	}

	TEST_F(ObjectObjects, AllObjectsWalksTheLiveObjectsNewestFirst)
	{
		// The walk covers live objects wherever they were made, so the classes have names used
		// nowhere else in this file; objects of other tests then can't enter the expected lists.
		UClass* probe = NewClass("AllObjectsProbe", objectClass);
		UClass* probeChild = NewClass("AllObjectsProbeChild", probe);
		// A class of the same name from elsewhere counts as the same class.
		UClass* twin = NewClass("AllObjectsProbe", objectClass);
		UObject* outer = NewObject(thing, "Outer0");
		UObject* first = NewObject(probe, "First");
		UObject* second = NewObject(probeChild, "Second");
		NewObject(thing, "NotAProbe");
		UObject* third = NewObject(twin, "Third");
		// Only Second and Third get an Outer. First keeps none, so the filtered loop below has to
		// leave it out.
		second->SetObjectPropertyByName("Outer", outer);
		third->SetObjectPropertyByName("Outer", outer);
		// Without a property block: no Outer to compare.
		UObject* bare = GC::New<UObject>(NameString("Bare"), probe, ObjectFlags(0));

		UObject* variable = nullptr;
		Values all{ EV::FromObject(probe), EV::PropertyRef(&variable, objtest::NewProperty<UObjectProperty>("V", 0)), EV() };
		ASSERT_TRUE(CallNative(602, "Object", "AllObjects", nullptr, all));
		// Made while the loop runs: not visited.
		std::vector<UObject*> seen = RunLoop<UObject*>([&] {
			// Each step adds one more object of the wanted class. If the walk included them, they
			// would show up in the list, and it might not end before the step limit.
			NewObject(probe, "Late");
			return variable;
		});
		// Bare has no property block and is still found here, because without an outer filter
		// nothing is read from it.
		EXPECT_EQ(seen, std::vector<UObject*>({ bare, third, second, first }));
		// When the loop runs out, the iterator sets the loop variable to None; it does not keep
		// the last object.
		EXPECT_EQ(variable, nullptr);

		Values within{ EV::FromObject(probe), EV::PropertyRef(&variable, objtest::NewProperty<UObjectProperty>("V", 0)), EV::FromObject(outer) };
		CallNative(602, "Object", "AllObjects", nullptr, within);
		// With the filter, Bare is passed over rather than raising an error, and First drops out
		// because its Outer is not Outer0.
		EXPECT_EQ(RunLoop<UObject*>([&] { return variable; }), std::vector<UObject*>({ third, second }));

		// Deus Ex's form has no outer filter.
		Values deusEx{ EV::FromObject(probeChild), EV::PropertyRef(&variable, objtest::NewProperty<UObjectProperty>("V", 0)) };
		CallNative(1001, "Object", "AllObjects", nullptr, deusEx);
		// Asking for the derived class gives only Second; objects of its base class don't match.
		EXPECT_EQ(RunLoop<UObject*>([&] { return variable; }), std::vector<UObject*>({ second }));

		// No class: an empty loop that leaves None.
		variable = first;
		Values none{ EV::FromObject(nullptr), EV::PropertyRef(&variable, objtest::NewProperty<UObjectProperty>("V", 0)), EV() };
		CallNative(602, "Object", "AllObjects", nullptr, none);
		EXPECT_TRUE(RunLoop<UObject*>([&] { return variable; }).empty());
		EXPECT_EQ(variable, nullptr);

		// A second iterator native before the foreach took the first replaces it.
		CallNative(602, "Object", "AllObjects", nullptr, all);
		CallNative(602, "Object", "AllObjects", nullptr, within);
		// Two objects mean that the filtered iterator ran. The unfiltered one would give at least
		// the four found earlier.
		EXPECT_EQ(RunLoop<UObject*>([&] { return variable; }).size(), 2u);

		// A game that does not bind Outer can't filter by it.
		PropOffsets_Object.Outer = PropertyOffset();
		// Only the global offset is cleared. The native still succeeds and leaves an iterator, and
		// the error comes at the first step, when Outer is read.
		CallNative(602, "Object", "AllObjects", nullptr, within);
		// Taken by hand, because an error thrown inside RunLoop would leave that function before
		// it deletes the iterator.
		Iterator* unbound = PendingIterator;
		PendingIterator = nullptr;
		EXPECT_EQ(ErrorMessage([&] { unbound->Next(); }), "Property offset out of bounds!");
		delete unbound;
	}

	TEST_F(ObjectObjects, AllFilesListsPackageFilesByExtensionAndPrefix)
	{
		const std::pair<const char*, const char*> files[] = {
			{ "Core", "/game/System/Core.u" }, { "Engine", "/game/System/Engine.u" }, { "EngineFonts", "/game/Textures/EngineFonts.utx" },
			{ "Upper", "/game/System/Upper.U" }, { "Entry", "/game/Maps/Entry.unr" },
		};
		for (const auto& [name, path] : files)
			manager.AddPackageFile(NameString(name), path);
		UObject* self = NewObject(thing, "Lister");
		self->Package = package;

		struct Case
		{
			const char* Extension;
			const char* Prefix;
			std::set<std::string> Expected;
		};
		// The extension is compared with regard to case, so "u" misses Upper.U, but the prefix is
		// not: "eNg" finds Engine. An empty text filters nothing, and both conditions must hold:
		// "u" with "en" leaves out EngineFonts, which is a utx file.
		const Case cases[] = {
			{ "u", "", { "Core", "Engine" } },
			{ "U", "", { "Upper" } },
			{ "utx", "", { "EngineFonts" } },
			{ "", "eNg", { "Engine", "EngineFonts" } },
			{ "u", "en", { "Engine" } },
			{ "", "", { "Core", "Engine", "EngineFonts", "Upper", "Entry" } },
			{ "int", "", {} },
		};
		for (const Case& c : cases)
		{
			std::string variable = "stale";
			Values values{ EV::FromString(c.Extension), EV::FromString(c.Prefix), EV::PropertyRef(&variable, objtest::NewProperty<UStrProperty>("V", 0)) };
			ASSERT_TRUE(CallNative(603, "Object", "AllFiles", self, values));
			std::vector<std::string> seen = RunLoop<std::string>([&] { return variable; });
			EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()), c.Expected) << c.Extension << " " << c.Prefix;
			// The set above ignores order but would also hide a file listed twice; comparing the
			// counts reveals that.
			EXPECT_EQ(seen.size(), c.Expected.size());
			EXPECT_EQ(variable, "");
		}
	}

	TEST_F(ObjectObjects, FindObjectIndexNeedsTheBoundIndex)
	{
		int64_t indexOffset = int64_t(PropOffsets_Object.ObjectIndex.DataOffset);
		// The fixture must have found ObjectIndex, or the lookups below would fail for a reason
		// that has nothing to do with the search.
		ASSERT_GE(indexOffset, 0);
		UObject* older = NewObject(thing, "Older");
		UObject* newer = NewObject(widget, "Newer");
		older->SetIntPropertyByName("ObjectIndex", 918273);
		// Two objects share one number on purpose: the later one is expected. Newest, made after
		// both with another number, shows that the number still has to match.
		newer->SetIntPropertyByName("ObjectIndex", 918273);
		NewObject(thing, "Newest")->SetIntPropertyByName("ObjectIndex", 918274);
		// An object without a property block is passed over.
		GC::New<UObject>(NameString("Bare"), thing, ObjectFlags(0));

		// An index that no object carries gives None, replacing the class that the result slot
		// starts with.
		const std::pair<int32_t, UObject*> cases[] = { { 918273, newer }, { 55555501, nullptr } };
		for (const auto& [index, expected] : cases)
		{
			Values values{ EV::FromInt(index), EV::FromObject(thing) };
			CallNative(644, "Object", "FindObjectIndex", nullptr, values);
			EXPECT_EQ(values[1].ToObject(), expected) << index;
		}

		// The other 227 patches do not bind it.
		PropOffsets_Object.ObjectIndex = PropertyOffset();
		Values values{ EV::FromInt(918273), EV::FromObject(nullptr) };
		// Without a bound offset the native raises an error instead of returning None as it does
		// for an unknown index.
		EXPECT_EQ(ErrorMessage([&] { CallNative(644, "Object", "FindObjectIndex", nullptr, values); }), "Property offset out of bounds!");
	}

	TEST_F(ObjectObjects, FindObjectSearchesTheActorsOfTheLevel)
	{
		UClass* pawnClass = NewClass("Pawn", objectClass);
		UClass* botClass = NewClass("Bot", pawnClass);
		ULevelBase* level = GC::New<ULevelBase>(NameString("MyLevel"), nullptr, ObjectFlags(0));
		UActor* light = GC::New<UActor>(NameString("Light3"), thing, ObjectFlags(0));
		UActor* bot = GC::New<UActor>(NameString("Bot0"), botClass, ObjectFlags(0));
		// An empty slot comes first in the list, so the search has to step over null actors to
		// reach the others.
		level->Actors.Add(nullptr);
		level->Actors.Add(light);
		level->Actors.Add(bot);

		// The result slot starts as thing, so a None coming back was written by the native.
		auto find = [&](UObject* cls, const char* name) {
			Values values{ EV::FromObject(cls), EV::FromString(name), EV::FromObject(thing) };
			CallNative(600, "Object", "FindObject", nullptr, values);
			return values[2].ToObject();
		};
		// No level loaded.
		EXPECT_EQ(find(pawnClass, "Bot0"), nullptr);

		LevelHost host;
		host.Level = level;
		// The host is a local and only its address is installed; the fixture's destructor
		// withdraws it before another test can use it.
		ObjectNativesHost::Install(&host);
		EXPECT_EQ(find(pawnClass, "Bot0"), bot);
		// The part before the dot does not hinder the match, and the actor's name is compared
		// without regard to case.
		EXPECT_EQ(find(botClass, "MyLevel.bot0"), bot);
		EXPECT_EQ(find(thing, "Light3"), light);
		// The name alone is not enough: Light3 exists, but its class is Thing, which does not
		// derive from Pawn. A missing class likewise finds nothing, even for a name that exists.
		EXPECT_EQ(find(pawnClass, "Light3"), nullptr);
		EXPECT_EQ(find(nullptr, "Bot0"), nullptr);
		EXPECT_EQ(find(pawnClass, "Bot1"), nullptr);
	}

	TEST_F(ObjectObjects, StubsLogOnceAndLeaveTheirResults)
	{
		struct Stub
		{
			const char* Name;
			int32_t Index;
			const char* Text;
		};
		const Stub stubs[] = {
			{ "SortArray", 240, "Object.SortArray() [U227]" },
			{ "SortStaticArray", 241, "Object.SortStaticArray() [U227]" },
			{ "FindFunction", 646, "Object.FindFunction() [U227]" },
			{ "ExecFunctionStr", 390, "Object.ExecFunctionStr() [U227]" },
		};
		// Each stub is called twice under one log capture, and exactly one line is expected, so
		// the second call must stay silent. The values must come back as they went in.
		for (const Stub& stub : stubs)
		{
			LoggedLines log;
			Values values{ EV::FromString("x"), EV::FromBool(false), EV::FromObject(nullptr) };
			CallNative(stub.Index, "Object", stub.Name, nullptr, values);
			CallNative(stub.Index, "Object", stub.Name, nullptr, values);
			EXPECT_EQ(log.Texts(), std::vector<std::string>({ std::string("Unimplemented: ") + stub.Text })) << stub.Name;
			EXPECT_EQ(values[0].ToString(), "x");
			EXPECT_FALSE(values[1].ToBool());
		}

		// A foreach over AllLinkers runs no step instead of failing.
		LoggedLines log;
		Values linkers{ EV(), EV() };
		CallNative(636, "Object", "AllLinkers", nullptr, linkers);
		// There is no loop variable to read, so the reader returns a fixed 0. RunLoop also
		// requires that the native left an iterator, even though that iterator makes no step.
		EXPECT_TRUE(RunLoop<int>([] { return 0; }).empty());
		EXPECT_TRUE(AnyContains(log.Texts(), "Unimplemented: Object.AllLinkersIterator [U227]"));

		LoggedLines quiet;
		Values deleted{ EV::FromObject(thing) };
		// Unlike the stubs above, CriticalDelete is expected to log nothing.
		CallNative(751, "Object", "CriticalDelete", nullptr, deleted);
		EXPECT_TRUE(quiet.Texts().empty());
	}

	TEST_F(ObjectObjects, DynamicLoadObjectByPackageAndName)
	{
		// Gadget is itself a class, so it is loaded as an object of the class named Class.
		UClass* classClass = GC::New<UClass>(NameString("Class"), nullptr, ObjectFlags(0));
		UClass* gadget = NewClass("Gadget", thing);
		ExportTo(OpenPackage("Toybox"), gadget);
		UObject* self = NewObject(thing, "Loader");
		self->Package = package;

		// The four values are the name, the class to load as, the optional MayFail and the result,
		// which starts as thing so that a failed load must write None.
		auto load = [&](const char* name, UObject* cls, EV mayFail) {
			Values values{ EV::FromString(name), EV::FromObject(cls), mayFail, EV::FromObject(thing) };
			CallNative(0, "Object", "DynamicLoadObject", self, values);
			return values[3].ToObject();
		};

		struct Case
		{
			const char* Name;
			UObject* Class;
			EV MayFail;
			UObject* Expected;
			std::vector<std::string> Logged;
		};
		// The first part of the name is the package and the last the object; a group between them
		// does not matter, and neither does case. Without a package part the load fails at once.
		// MayFail set to true silences the log, while false and omitted both log. Asking for
		// Gadget as a Thing fails because it is a class and not an object of Thing.
		const Case cases[] = {
			{ "Toybox.Gadget", classClass, EV(), gadget, {} },
			{ "toybox.GADGET", classClass, EV(), gadget, {} },
			{ "Toybox.SomeGroup.Gadget", classClass, EV(), gadget, {} },
			{ "Gadget", classClass, EV(), nullptr, { "Object.DynamicLoadObject: could not load 'Gadget'" } },
			{ ".Gadget", classClass, EV(), nullptr, { "Object.DynamicLoadObject: could not load '.Gadget'" } },
			{ "Toybox.Nothing", classClass, EV::FromBool(false), nullptr,
				{ "Object.DynamicLoadObject: could not load 'Toybox.Nothing': package Toybox has no Class named Nothing" } },
			{ "Toybox.Nothing", classClass, EV::FromBool(true), nullptr, {} },
			{ "Toybox.Gadget", thing, EV(), nullptr, { "Object.DynamicLoadObject: could not load 'Toybox.Gadget': package Toybox has no Thing named Gadget" } },
			{ "Toybox.Gadget", nullptr, EV(), nullptr, { "Object.DynamicLoadObject: could not load 'Toybox.Gadget': no class to load it as" } },
		};
		for (const Case& c : cases)
		{
			LoggedLines log;
			EXPECT_EQ(load(c.Name, c.Class, c.MayFail), c.Expected) << c.Name;
			EXPECT_EQ(log.Texts(), c.Logged) << c.Name;
		}

		// A missing package: where it was looked for the first time (here no
		// folder: the fixture's ini lists none), one line afterwards.
		LoggedLines quietLog;
		// A quiet failure must not use up the longer first explanation: the same package is asked
		// for again below and still gets it.
		EXPECT_EQ(load("NoSuchPackage.Thing", classClass, EV::FromBool(true)), nullptr);
		EXPECT_TRUE(quietLog.Texts().empty());
		LoggedLines firstLog;
		EXPECT_EQ(load("NoSuchPackage.Thing", classClass, EV()), nullptr);
		std::vector<std::string> first = firstLog.Texts();
		// An assertion and not an expectation, since the next line reads the first element.
		ASSERT_GE(first.size(), 2u);
		EXPECT_EQ(first[0], "Object.DynamicLoadObject: could not load 'NoSuchPackage.Thing': Could not find package 'NoSuchPackage'.");
		EXPECT_TRUE(AnyContains(first, "The game's ini lists no package folders"));
		EXPECT_FALSE(AnyContains(first, "Check that"));
		EXPECT_FALSE(AnyContains(first, "call stack"));
		LoggedLines secondLog;
		// Another object and another spelling, but the same package: only the short line follows,
		// so the package is remembered without regard to case.
		EXPECT_EQ(load("nosuchpackage.Other", classClass, EV()), nullptr);
		EXPECT_EQ(secondLog.Texts(), std::vector<std::string>({ "Object.DynamicLoadObject: could not load 'nosuchpackage.Other': Could not find package 'nosuchpackage'." }));
	}

	TEST_F(ObjectObjects, DynamicLoadObjectOfOlderEnginesTakesTwoArguments)
	{
		// The version is lowered before the tables are cleared and filled again, so that the
		// native is registered for the older engine. Without the clearing, the new registration
		// would clash with the fixture's.
		game.info.EngineVersion = 219;
		NativeFunctions::ClearNativeTables();
		RegisterObjectObjectNatives(ObjectNativeBlock::EveryGame);
		UClass* classClass = GC::New<UClass>(NameString("Class"), nullptr, ObjectFlags(0));
		UClass* gadget = NewClass("Gadget", thing);
		ExportTo(OpenPackage("Toybox"), gadget);
		UObject* self = NewObject(thing, "Loader");
		self->Package = package;

		// Only three values: the name, the class and the result. The newer form would take the
		// third for MayFail and write its result past the end of the vector.
		Values values{ EV::FromString("Toybox.Gadget"), EV::FromObject(classClass), EV::FromObject(nullptr) };
		CallNative(0, "Object", "DynamicLoadObject", self, values);
		EXPECT_EQ(values[2].ToObject(), gadget);

		LoggedLines log;
		Values missing{ EV::FromString("Toybox.Nothing"), EV::FromObject(classClass), EV::FromObject(nullptr) };
		CallNative(0, "Object", "DynamicLoadObject", self, missing);
		// These engines have no MayFail to silence a failure, so a missing object is logged.
		EXPECT_EQ(log.Texts().size(), 1u);
	}
}
