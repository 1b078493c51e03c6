// Script function hooks on classes built by hand: a hooked function runs the
// engine's callback wherever it is found by name, the replaced script code
// stays callable with the hook's arguments, and the failed look-ups change
// nothing. Also the by-name bool and object accessors that tolerate missing
// objects and properties.

#include "package/objectproperties.h"
#include "vm/functionlookup.h"
#include "vm/scripthooks.h"
#include "vm/scriptruntime.h"

#include "errorcapture.h"
#include "scriptfixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace scripttest;
using objtest::ValueIn;

namespace
{
	// Each test files script functions in a class or state map, hooks some of them and calls them
	// by name. Recorded then tells which code ran, in what order and with which arguments, as both
	// the script bodies and some callbacks write to it.
	class ScriptHooks : public ::testing::Test, public ScriptFixture
	{
	protected:
		ScriptHooks()
		{
			InstallScriptRuntime();
			// The native tables are shared by the whole process, so entries from earlier tests are
			// dropped first. Record has to be registered after this, or its entry would be lost
			// too.
			NativeFunctions::ClearNativeTables();
			NativeFunctions::FunctionTable() = Array<UFunction*>();
			// Properties must be added before NewObject, which sizes the object's block by their
			// count: bFlag takes the slot at 0 and Other the one at 48.
			flag = AddProperty<UBoolProperty>(cls, "bFlag");
			other = AddProperty<UObjectProperty>(cls, "Other");
			// Record(int A, int B): notes "tag:A,B" for the script code below.
			UFunction* record = NewNative("Record", 3700, [this](UObject*, ExpressionValue* v) {
				Recorded.push_back(std::to_string(v[0].ToInt()) + "," + std::to_string(v[1].ToInt()));
			});
			AddProperty<UIntProperty>(record, "A", PropertyFlag::Parm);
			AddProperty<UIntProperty>(record, "B", PropertyFlag::Parm);
		}

		// int <name>(int A, int B): Record(A, B); return A. Filed in the given
		// function map only.
		UFunction* ScriptFunction(FieldsByName<UFunction>& into, const char* name)
		{
			// NewFunction files its function in the class map and overwrites an entry of the same
			// name. The old entry is remembered here and put back below, so that making a state's
			// Greet leaves the class's Greet in place.
			auto before = cls->ClassFunctions.find(NameString(name));
			UFunction* kept = before == cls->ClassFunctions.end() ? nullptr : before->second;
			UFunction* f = NewFunction(name);
			if (kept)
				cls->ClassFunctions[f->Name] = kept;
			else
				cls->ClassFunctions.erase(f->Name);
			// This must follow the restoring step: when the target is the class map itself, that
			// step has just removed or replaced the new function's entry.
			into[f->Name] = f;
			UIntProperty* a = AddProperty<UIntProperty>(f, "A", PropertyFlag::Parm);
			UIntProperty* b = AddProperty<UIntProperty>(f, "B", PropertyFlag::Parm);
			AddProperty<UIntProperty>(f, "ReturnValue", PropertyFlag::Parm | PropertyFlag::ReturnParm);
			// For the arguments 2 and 3 the body records "2,3" and returns 2, so a test can tell
			// the script's result from one that a callback writes.
			SetCode(f, Native(3700, { Local(Ref(a)), Local(Ref(b)) }) + Return(Local(Ref(a))));
			return f;
		}

		UState* NewState(const char* name)
		{
			UState* state = GC::New<UState>(NameString(name), nullptr, ObjectFlags(0));
			state->OuterStruct = cls;
			// Hooks name a state by its string, so it has to be filed in the class's States to be
			// found.
			cls->States[state->Name] = state;
			return state;
		}

		// Sets the state frame directly, with no state change through script. Look-ups by name
		// then see the object in this state until the frame is replaced or reset.
		void EnterState(UObject* object, UState* state)
		{
			object->StateFrame = std::make_shared<Frame>(object, state, 0, true, nullptr);
		}

		// Calls the function found by name for the object's class and state, as
		// a script call by name does.
		ExpressionValue CallByName(UObject* object, const char* name, std::vector<ExpressionValue> args)
		{
			// EXPECT_NE does not end the test, so a function that is not found must still be kept
			// from the call below; the result is then None.
			UFunction* f = FindVirtualFunction(object, NameString(name));
			EXPECT_NE(f, nullptr);
			return f ? CallWith(f, object, std::move(args)) : ExpressionValue();
		}

		UBoolProperty* flag = nullptr;
		UObjectProperty* other = nullptr;
		std::vector<std::string> Recorded;
	};

	TEST_F(ScriptHooks, AHookedFunctionRunsTheCallbackAndTheReplacedCodeStaysCallable)
	{
		UFunction* greet = ScriptFunction(cls->ClassFunctions, "Greet");
		UObject* object = NewObject("Tester");

		UObject* seenSelf = nullptr;
		UFunction* replaced = nullptr;
		// The callback captures replaced by reference because the variable gets its value only
		// when this call returns. Captured by value it would stay null, and CallReplacedFunction
		// would run nothing.
		replaced = HookScriptFunction(cls, nullptr, "Greet", [&](UObject* self, ExpressionValue* args) {
			seenSelf = self;
			Recorded.push_back("hook " + std::to_string(args[0].ToInt()) + "," + std::to_string(args[1].ToInt()));
			// The argument is changed before the script code runs with it.
			args[0].Store(ExpressionValue::FromInt(args[0].ToInt() + 1));
			// The script code sees the changed argument: 4 became 5, so it records "5,9" after the
			// callback's "hook 4,9".
			CallReplacedFunction(replaced, self, args);
			// The values follow the parameters in order, A, B and ReturnValue, so index 2 is the
			// return slot. Written last, 77 is what the caller gets and not the 5 that the script
			// code returns.
			args[2].Store(ExpressionValue::FromInt(77));
		});
		ASSERT_EQ(replaced, greet);

		// Hooking puts a new function under the same name in the map and leaves the old object
		// alone. The new one is native with index 0, so its callback is found by name and owner
		// instead of by index.
		UFunction* replacement = cls->ClassFunctions[NameString("Greet")];
		ASSERT_NE(replacement, greet);
		EXPECT_EQ(replacement->Name, greet->Name);
		EXPECT_EQ(replacement->FunctionFlags, greet->FunctionFlags | FunctionFlag::Native);
		EXPECT_EQ(replacement->NativeIndex, 0);
		EXPECT_EQ(replacement->NativeOwner, cls);
		EXPECT_TRUE(replacement->NativeArgs);
		EXPECT_EQ(replacement->Properties.Count, greet->Properties.Count);
		EXPECT_EQ(greet->FunctionFlags & FunctionFlag::Native, 0u) << "the replaced function is unchanged";
		EXPECT_NE(NativeFunctions::FindNative(NameString("Greet"), cls->Name), nullptr);

		ExpressionValue result = CallByName(object, "Greet", { ExpressionValue::FromInt(4), ExpressionValue::FromInt(9) });
		EXPECT_EQ(seenSelf, object);
		EXPECT_EQ(Recorded, (std::vector<std::string>{ "hook 4,9", "5,9" }));
		EXPECT_EQ(result.ToInt(), 77) << "the callback writes the result into the return slot";

		// The replaced function, called directly, runs its script code only.
		Recorded.clear();
		EXPECT_EQ(CallWith(greet, object, { ExpressionValue::FromInt(2), ExpressionValue::FromInt(3) }).ToInt(), 2);
		EXPECT_EQ(Recorded, (std::vector<std::string>{ "2,3" }));
	}

	// After the first hook the entry is a native function, and native functions are not hooked, so
	// the second call returns null and its callback is dropped.
	TEST_F(ScriptHooks, ASecondHookOfTheSameEntryFailsAndTheFirstStaysInForce)
	{
		ScriptFunction(cls->ClassFunctions, "Greet");
		UObject* object = NewObject("Tester");
		int first = 0;
		int second = 0;
		EXPECT_NE(HookScriptFunction(cls, nullptr, "Greet", [&](UObject*, ExpressionValue*) { first++; }), nullptr);
		EXPECT_EQ(HookScriptFunction(cls, nullptr, "Greet", [&](UObject*, ExpressionValue*) { second++; }), nullptr);
		CallByName(object, "Greet", { ExpressionValue::FromInt(1), ExpressionValue::FromInt(1) });
		EXPECT_EQ(first, 1);
		EXPECT_EQ(second, 0);
	}

	TEST_F(ScriptHooks, FailedLookupsReturnNullAndChangeNothing)
	{
		UFunction* greet = ScriptFunction(cls->ClassFunctions, "Greet");
		UState* walking = NewState("Walking");
		auto never = [](UObject*, ExpressionValue*) { ADD_FAILURE() << "no callback is installed"; };

		// The child class only inherits Greet and the state.
		UClass* child = GC::New<UClass>(NameString("ChildTest"), cls, ObjectFlags(0));
		struct Case
		{
			UClass* Class;
			const char* State;
			const char* Function;
		};
		// Each row fails for one reason: no class, an unknown function, an unknown state, a state
		// without its own Greet, or a child that merely inherits the function or the state. Naming
		// a state never falls back to the class's version.
		for (const Case& c : { Case{ nullptr, nullptr, "Greet" }, Case{ cls, nullptr, "Missing" }, Case{ cls, "Nowhere", "Greet" },
				 Case{ cls, "Walking", "Greet" }, Case{ child, nullptr, "Greet" }, Case{ child, "Walking", "Greet" } })
		{
			EXPECT_EQ(HookScriptFunction(c.Class, c.State, c.Function, never), nullptr)
				<< (c.Class ? c.Class->Name.ToString() : "null") << " " << (c.State ? c.State : "-") << " " << c.Function;
		}
		EXPECT_EQ(cls->ClassFunctions[NameString("Greet")], greet);
		// Searching the maps must not leave empty entries behind, which a look-up with operator[]
		// would do.
		EXPECT_TRUE(walking->Functions.empty());
		EXPECT_TRUE(child->ClassFunctions.empty());
		// Record is registered by index and does not show up in this map, so it is empty unless a
		// hook was installed.
		EXPECT_TRUE(NativeFunctions::NativeMap().empty());

		// A null entry and a native function are not hooked either.
		cls->ClassFunctions[NameString("Empty")] = nullptr;
		EXPECT_EQ(HookScriptFunction(cls, nullptr, "Empty", never), nullptr);
		EXPECT_EQ(HookScriptFunction(cls, nullptr, "Record", never), nullptr);
		UObject* object = NewObject("Tester");
		// Greet still runs its script code and records "6,1", so none of the failed attempts has
		// touched it.
		CallByName(object, "Greet", { ExpressionValue::FromInt(6), ExpressionValue::FromInt(1) });
		EXPECT_EQ(Recorded, (std::vector<std::string>{ "6,1" }));
	}

	// Three functions named Greet live in three maps: the class's and those of two states. Just
	// the one in Walking is replaced.
	TEST_F(ScriptHooks, AStateHookReplacesOnlyThatStatesVersion)
	{
		ScriptFunction(cls->ClassFunctions, "Greet");
		UState* walking = NewState("Walking");
		UState* flying = NewState("Flying");
		UFunction* walkingGreet = ScriptFunction(walking->Functions, "Greet");
		ScriptFunction(flying->Functions, "Greet");
		std::vector<UObject*> hooked;
		EXPECT_EQ(HookScriptFunction(cls, "Walking", "Greet", [&](UObject* self, ExpressionValue*) { hooked.push_back(self); }), walkingGreet);
		EXPECT_EQ(walking->Functions[NameString("Greet")]->NativeOwner, walking) << "the state owns the hook";
		// The callback is registered under the state's name, not the class's, which keeps it apart
		// from a hook on the class's function of the same name.
		EXPECT_NE(NativeFunctions::FindNative(NameString("Greet"), NameString("Walking")), nullptr);

		UObject* object = NewObject("Tester");
		EnterState(object, walking);
		CallByName(object, "Greet", { ExpressionValue::FromInt(1), ExpressionValue::FromInt(0) });
		EXPECT_EQ(hooked.size(), 1u);
		// The callback does not call the replaced function, so nothing is recorded.
		EXPECT_TRUE(Recorded.empty());

		EnterState(object, flying);
		CallByName(object, "Greet", { ExpressionValue::FromInt(2), ExpressionValue::FromInt(0) });
		// Without a state frame the object is in no state, and the look-up reaches the class's own
		// Greet.
		object->StateFrame.reset();
		CallByName(object, "Greet", { ExpressionValue::FromInt(3), ExpressionValue::FromInt(0) });
		EXPECT_EQ(hooked.size(), 1u);
		EXPECT_EQ(Recorded, (std::vector<std::string>{ "2,0", "3,0" })) << "other states and the class reach their own versions";
	}

	TEST_F(ScriptHooks, CallReplacedFunctionPassesTheArgumentsUpToTheFirstEmptyOne)
	{
		UFunction* greet = ScriptFunction(cls->ClassFunctions, "Greet");
		UObject* object = NewObject("Tester");
		struct Case
		{
			std::vector<ExpressionValue> Args;
			const char* Recorded;
		};
		// The third value stands for the return slot. Passing stops at the first None: { 5, None }
		// leaves B omitted and records "5,0", and { None, 7 } drops the 7 as well and records
		// "0,0".
		std::vector<Case> cases;
		cases.push_back({ { ExpressionValue::FromInt(5), ExpressionValue::FromInt(7), ExpressionValue() }, "5,7" });
		cases.push_back({ { ExpressionValue::FromInt(5), ExpressionValue(), ExpressionValue() }, "5,0" });
		cases.push_back({ { ExpressionValue(), ExpressionValue::FromInt(7), ExpressionValue() }, "0,0" });
		for (Case& c : cases)
		{
			Recorded.clear();
			CallReplacedFunction(greet, object, c.Args.data(), c.Args.size());
			EXPECT_EQ(Recorded, (std::vector<std::string>{ c.Recorded }));
		}
		// A short array is read no further than its count.
		Recorded.clear();
		// There is a single value and no None after it, so the count alone must stop the reading.
		ExpressionValue one = ExpressionValue::FromInt(8);
		CallReplacedFunction(greet, object, &one, 1);
		EXPECT_EQ(Recorded, (std::vector<std::string>{ "8,0" }));
		// A hook that failed to install leaves a null function: nothing runs.
		CallReplacedFunction(nullptr, object, &one, 1);
		// Recorded was not cleared, so a size of 1 means that just the earlier "8,0" is there.
		EXPECT_EQ(Recorded.size(), 1u);
	}

	TEST_F(ScriptHooks, PropertiesByNameTolerateMissingObjectsAndProperties)
	{
		UObject* object = NewObject("Tester");
		UObject* target = NewObject("Target");
		EXPECT_FALSE(GetBoolPropertyByName(nullptr, NameString("bFlag")));
		EXPECT_FALSE(GetBoolPropertyByName(object, NameString("bMissing")));
		// The setters have nothing to write to here; it is enough that they return without an
		// error.
		SetBoolPropertyByName(nullptr, NameString("bFlag"), true);
		SetBoolPropertyByName(object, NameString("bMissing"), true);
		EXPECT_EQ(GetObjectPropertyByName(nullptr, NameString("Other")), nullptr);
		EXPECT_EQ(GetObjectPropertyByName(object, NameString("Missing")), nullptr);

		// The bool's own bit only.
		flag->BitMask = 4;
		ValueIn<uint32_t>(object, flag) = 0x11;
		EXPECT_FALSE(GetBoolPropertyByName(object, NameString("bFlag")));
		// The name is spelled in another case on purpose: names match regardless of case.
		SetBoolPropertyByName(object, NameString("bflag"), true);
		EXPECT_EQ(ValueIn<uint32_t>(object, flag), 0x15u);
		EXPECT_TRUE(GetBoolPropertyByName(object, NameString("bFlag")));
		SetBoolPropertyByName(object, NameString("bFlag"), false);
		EXPECT_EQ(ValueIn<uint32_t>(object, flag), 0x11u);

		ValueIn<UObject*>(object, other) = target;
		EXPECT_EQ(GetObjectPropertyByName(object, NameString("Other")), target);

		// An offset past the object's block is an error, not a read.
		flag->DataOffset = object->PropertyData.Size;
		EXPECT_NE(qetest::ErrorText([&] { GetBoolPropertyByName(object, NameString("bFlag")); }).find("Property offset out of bounds!"), std::string::npos);
		EXPECT_NE(qetest::ErrorText([&] { SetBoolPropertyByName(object, NameString("bFlag"), true); }).find("Property offset out of bounds!"),
			std::string::npos);
	}
}
