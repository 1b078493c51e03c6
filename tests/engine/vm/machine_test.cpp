// The script machine running code built by hand: calls and their arguments,
// natives and their failures, the statement loop with state code, labels,
// switch and foreach, the evaluation order and the limits.

#include "core/logger.h"
#include "package/objectproperties.h"
#include "vm/evaluatorstate.h"
#include "vm/expressionarena.h"
#include "vm/iterator.h"
#include "vm/scripterrors.h"
#include "vm/scriptruntime.h"

#include "errorcapture.h"
#include "scriptfixture.h"

#include "logcapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

using namespace scripttest;
using objtest::ValueIn;

using qetest::LoggedDuring;

namespace
{
	// Counts lines, not occurrences: a line that holds the text twice adds one. Matching is by
	// substring, so the tests need not spell out what surrounds a message.
	size_t CountContaining(const std::vector<std::string>& lines, const std::string& text)
	{
		return size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
	}

	// Counts 0 to n - 1 into a script variable.
	class CountIterator : public Iterator
	{
	public:
		// The value kept here has to refer to the script's variable, since Next stores through it
		// long after the native that made the iterator has returned.
		CountIterator(const ExpressionValue& variable, int32_t count) : variable(variable), count(count) {}
		bool Next() override
		{
			// A count of zero or less ends the loop before the variable is touched. With a count
			// of 2, the calls store 0 and 1, and the third returns false and leaves the variable
			// at 1.
			if (next >= count)
				return false;
			variable.Store(ExpressionValue::FromInt(next++));
			return true;
		}

	private:
		ExpressionValue variable;
		int32_t count;
		int32_t next = 0;
	};

	// Googletest builds a new fixture for each test, so the class, its properties and Recorded
	// start afresh. The native tables are static and outlive a test, which is why the constructor
	// empties them.
	class Machine : public ::testing::Test, public ScriptFixture
	{
	protected:
		Machine()
		{
			InstallScriptRuntime();
			// Several tests register the same indices (3601 to 3604, 3640), and some bodies
			// capture the fixture or a test's locals. A body left from an earlier test would refer
			// to objects that are gone.
			NativeFunctions::ClearNativeTables();
			// This table maps to UFunction objects, not to bodies. Replacing it with an empty
			// array keeps an index from leading to a function that an earlier test made.
			NativeFunctions::FunctionTable() = Array<UFunction*>();
			x = AddProperty<UIntProperty>(cls, "X");
			y = AddProperty<UIntProperty>(cls, "Y");
			text = AddProperty<UStrProperty>(cls, "Text");
		}

		// A native of int parameters and an int result.
		UFunction* IntNative(const char* name, int32_t index, int params, NativeFunc body)
		{
			// Parameters and result are added to the native in the order of the value slots its
			// body gets: P0 is v[0], P1 is v[1], and so on.
			UFunction* native = NewNative(name, index, std::move(body));
			for (int i = 0; i < params; i++)
				AddProperty<UIntProperty>(native, ("P" + std::to_string(i)).c_str(), PropertyFlag::Parm);
			// The result comes after the parameters, so its slot is v[params]: v[1] for a native
			// of one parameter, v[0] for one of none. Adding it earlier would shift the slots the
			// bodies use.
			AddProperty<UIntProperty>(native, "ReturnValue", PropertyFlag::Parm | PropertyFlag::ReturnParm);
			return native;
		}

		// Natives the tests share: Sub1 (a - 1), IsZero (a == 0), Record (notes
		// its argument), Boom (raises).
		void AddCommonNatives()
		{
			IntNative("Sub1", 3601, 1, [](UObject*, ExpressionValue* v) { v[1].Store(ExpressionValue::FromInt(v[0].ToInt() - 1)); });
			// Built without IntNative because its result is a bool, which the recursion test uses
			// as the condition of a JumpIfNot.
			UFunction* isZero = NewNative("IsZero", 3602, [](UObject*, ExpressionValue* v) { v[1].Store(ExpressionValue::FromBool(v[0].ToInt() == 0)); });
			AddProperty<UIntProperty>(isZero, "A", PropertyFlag::Parm);
			AddProperty<UBoolProperty>(isZero, "ReturnValue", PropertyFlag::Parm | PropertyFlag::ReturnParm);
			// Handing the argument back as the result lets a test put Record inside a larger
			// expression and see from Recorded whether, and in which order, that operand was
			// evaluated.
			IntNative("Record", 3603, 1, [this](UObject*, ExpressionValue* v) {
				Recorded.push_back(std::to_string(v[0].ToInt()));
				v[1].Store(v[0]);
			});
			// The exception leaves the body before anything is stored in v[0], so what the caller
			// receives is decided by the machine and not by this native.
			IntNative("Boom", 3604, 0, [](UObject*, ExpressionValue*) { throw std::runtime_error("boom"); });
		}

		// A reference into the object's own property storage: tests use it both to preset a
		// variable and to read what the script left there.
		int32_t& X(UObject* object) { return ValueIn<int32_t>(object, x); }
		int32_t& Y(UObject* object) { return ValueIn<int32_t>(object, y); }

		UIntProperty* x = nullptr;
		UIntProperty* y = nullptr;
		UStrProperty* text = nullptr;
		// Filled by the natives in the order they run, so comparing the whole vector checks order
		// and number of calls at once.
		std::vector<std::string> Recorded;
	};

	/////////////////////////////////////////////////////////////////////////
	// Calls

	TEST_F(Machine, ArgumentsDefaultsOutParametersAndResults)
	{
		// int F(int A, int B, out int C, int D): C = B; D = 99; return A.
		UFunction* f = NewFunction("F");
		UIntProperty* a = AddProperty<UIntProperty>(f, "A", PropertyFlag::Parm);
		UIntProperty* b = AddProperty<UIntProperty>(f, "B", PropertyFlag::Parm | PropertyFlag::OptionalParm);
		UIntProperty* c = AddProperty<UIntProperty>(f, "C", PropertyFlag::Parm | PropertyFlag::OutParm);
		// D is no out parameter, yet the body assigns 99 to it. The caller passes a reference to Y
		// for it, which shows whether the callee's write leaks out.
		UIntProperty* d = AddProperty<UIntProperty>(f, "D", PropertyFlag::Parm);
		AddProperty<UIntProperty>(f, "ReturnValue", PropertyFlag::Parm | PropertyFlag::ReturnParm);
		SetCode(f, Let(Local(Ref(c)), Local(Ref(b))) + Let(Local(Ref(d)), Int(99)) + Return(Local(Ref(a))));
		UObject* object = NewObject("Tester");

		// Neither start value is one the function writes, so a changed or an untouched variable
		// can be told apart.
		X(object) = 1234;
		Y(object) = 1;
		// The values match the parameters by position: A = 5, B = 6.9, C refers to X and D refers
		// to Y. B is an int, so 6.9 is cut to 6, and C = B then carries 6 back into X.
		ExpressionValue result = CallWith(f, object, { ExpressionValue::FromInt(5), ExpressionValue::FromFloat(6.9f),
			ExpressionValue::PropertyRef(object->PropertyData.Data, x), ExpressionValue::PropertyRef(object->PropertyData.Data, y) });
		EXPECT_EQ(result.GetType(), ExpressionValueType::Int);
		EXPECT_EQ(result.ToInt(), 5);
		EXPECT_EQ(X(object), 6) << "the out parameter is written back (6.9 stored into an int)";
		EXPECT_EQ(Y(object), 1) << "a by-value parameter is never written back";
		// The callee's locals end with its frame. A result that still referred to A would point at
		// storage that is no longer the function's.
		EXPECT_FALSE(result.IsReference()) << "the result does not refer into the callee's locals";

		// Missing parameters get their type's default.
		X(object) = 1234;
		// With only A given, B, C and D are missing. C = B then works on defaults, and with no
		// variable passed for C there is nothing to write back, so X keeps 1234.
		EXPECT_EQ(CallWith(f, object, { ExpressionValue::FromInt(8) }).ToInt(), 8);
		EXPECT_EQ(X(object), 1234);

		// A function that returns nothing gives its return type's default.
		UFunction* g = NewFunction("G");
		AddProperty<UStrProperty>(g, "ReturnValue", PropertyFlag::Parm | PropertyFlag::ReturnParm);
		SetCode(g, Return(Nothing()));
		// The result has the declared type even though the return carries no value: a String that
		// is empty, not None.
		ExpressionValue empty = CallWith(g, object, {});
		EXPECT_EQ(empty.GetType(), ExpressionValueType::String);
		EXPECT_EQ(empty.ToString(), "");
	}

	TEST_F(Machine, SingularReentryYieldsTheDefault)
	{
		AddCommonNatives();
		// int S(): Record(1); inner = S(); return inner + 10 (through Record of the sum).
		UFunction* s = NewFunction("S", FunctionFlag::Singular);
		// Without the Parm flag this is a plain local, not something a caller passes.
		UIntProperty* inner = AddProperty<UIntProperty>(s, "Inner");
		AddProperty<UIntProperty>(s, "ReturnValue", PropertyFlag::Parm | PropertyFlag::ReturnParm);
		// Record's 1 goes into Inner first, so the 0 returned at the end must come from the second
		// assignment: the refused inner call gave the int default and that was stored over the 1.
		SetCode(s, Let(Local(Ref(inner)), Native(3603, { Int(1) })) + Let(Local(Ref(inner)), Final(Ref(s), {})) + Return(Local(Ref(inner))));
		UObject* object = NewObject("Tester");
		EXPECT_EQ(CallWith(s, object, {}).ToInt(), 0) << "the inner call did not run and gave the default";
		EXPECT_EQ(Recorded, (std::vector<std::string>{ "1" }));
		// A second call from outside must run the body again. Were the object still marked as
		// inside S, Recorded would stay at one entry.
		CallWith(s, object, {});
		EXPECT_EQ(Recorded.size(), 2u) << "the object left the singular set after the call";
	}

	TEST_F(Machine, AThrowingNativeLogsAndTheCallerGoesOn)
	{
		AddCommonNatives();
		UFunction* t = NewFunction("T");
		// X takes the result of the failing native and Y is set by the next statement, so X shows
		// what the failure yields and Y shows that the function went on.
		SetCode(t, Let(Instance(Ref(x)), Native(3604, {})) + Let(Instance(Ref(y)), Int(5)) + Return(Nothing()));
		UObject* object = NewObject("Tester");
		// A start value other than 0 proves that the assignment took place and stored the None as
		// 0, rather than being skipped.
		X(object) = 77;
		std::vector<std::string> lines = LoggedDuring([&] { CallWith(t, object, {}); });
		EXPECT_EQ(Y(object), 5);
		EXPECT_EQ(X(object), 0) << "the failed native gave None";
		EXPECT_EQ(CountContaining(lines, "Script error: boom"), 1u);
		EXPECT_EQ(BreakState, 0);
	}

	TEST_F(Machine, ANativeWithoutABodyRaisesUnknownNativeFunction)
	{
		// Neither has a registered body: one is called by its native index,
		// the other, bound by name (index 0), as a final function.
		UFunction* byIndex = NewFunction("Missing", FunctionFlag::Native);
		// The index is set by hand because the function is made with NewFunction, which is given
		// no body. The native call in the script below finds it by this number.
		byIndex->NativeIndex = 3650;
		UFunction* byName = NewFunction("Unbound", FunctionFlag::Native);
		for (UFunction* native : { byIndex, byName })
		{
			native->NativeArgs = true;
			native->NativeOwner = cls;
			AddProperty<UIntProperty>(native, "ReturnValue", PropertyFlag::Parm | PropertyFlag::ReturnParm);
		}
		// The index call carries just the number 3650, so it needs this entry to reach the
		// function. The final call carries the UFunction itself and needs no entry.
		NativeFunctions::RegisterFunctionByIndex(byIndex);
		UFunction* t = NewFunction("T");
		SetCode(t, Let(Instance(Ref(x)), Native(3650, {})) + Let(Instance(Ref(y)), Final(Ref(byName), {})) + Return(Nothing()));
		UObject* object = NewObject("Tester");
		X(object) = 77;
		Y(object) = 77;
		std::vector<std::string> lines = LoggedDuring([&] { CallWith(t, object, {}); });
		EXPECT_EQ(X(object), 0) << "the call gave None";
		EXPECT_EQ(Y(object), 0) << "the call gave None";
		// Two errors, one for each call: the first failure does not keep the second statement from
		// running.
		EXPECT_EQ(CountContaining(lines, "Script error: "), 2u);
		// The error's text: the declaring class, a dot and the function.
		EXPECT_EQ(std::count(lines.begin(), lines.end(), "Unknown native function ScriptTest.Missing"), 1);
		// std::count compares whole lines, unlike CountContaining, so the message has to be a line
		// of its own with nothing before or after it.
		EXPECT_EQ(std::count(lines.begin(), lines.end(), "Unknown native function ScriptTest.Unbound"), 1);
	}

	TEST_F(Machine, ACallOnNoneLogsOncePerStatement)
	{
		UFunction* f = NewFunction("Touch");
		SetCode(f, Return(Nothing()));
		// A single node stands for the line of script that makes the call. The machine is called
		// directly here, with no statement loop that would name a current statement.
		Expression* statement = ExpressionArena::Get().New<NothingExpression>();
		std::vector<std::string> lines = LoggedDuring([&] {
			for (int i = 0; i < 3; i++)
			{
				// Set again in each round so that the three calls are charged to the same
				// statement, whatever a call leaves in this global.
				CurrentStatement = statement;
				EXPECT_TRUE(Frame::Call(f, nullptr, nullptr, 0).IsNone());
			}
		});
		ASSERT_FALSE(lines.empty());
		EXPECT_EQ(lines[0], "Accessed None when calling Touch (logged once for this line)");
		EXPECT_EQ(CountContaining(lines, "Accessed None"), 1u);

		// A member of None through a context: "Accessed None" once for the
		// statement, however often it runs; nothing is written.
		UFunction* g = NewFunction("G");
		// The target is X of None. The function runs on a real object that has an X too, so the
		// check of X below also shows that the write does not fall back to the caller's own
		// variable.
		SetCode(g, Let(Context(NoObject(), Instance(Ref(x))), Int(3)) + Return(Nothing()));
		UObject* object = NewObject("Tester");
		lines = LoggedDuring([&] {
			for (int i = 0; i < 3; i++)
				CallWith(g, object, {});
		});
		EXPECT_EQ(CountContaining(lines, "Accessed None (logged once for this line)"), 1u);
		EXPECT_EQ(X(object), 0);
	}

	/////////////////////////////////////////////////////////////////////////
	// The statement loop

	TEST_F(Machine, RecursionStopsAt250Runs)
	{
		AddCommonNatives();
		// Rec(n): if (n == 0) return; Rec(n - 1); return.
		UFunction* rec = NewFunction("Rec");
		UIntProperty* n = AddProperty<UIntProperty>(rec, "N", PropertyFlag::Parm);
		Program p;
		// Statement 2 is the recursive call and statement 0 the test that jumps to it. Both start
		// as placeholders, as a jump target is an offset in the code and needs the length of what
		// comes before it.
		p.Statements = { Code(), Return(Nothing()), Final(0, {}), Return(Nothing()) };
		p.Statements[2] = Final(Ref(rec), { Native(3601, { Local(Ref(n)) }) });
		// Written first with target 0 just to give statement 0 its length. Offset(2) can then be
		// read, and the next line writes the statement again with the real target. This works
		// because the target's value does not change the statement's length.
		p.Statements[0] = JumpIfNot(0, Native(3602, { Local(Ref(n)) }));
		p.Statements[0] = JumpIfNot(p.Offset(2), Native(3602, { Local(Ref(n)) }));
		SetCode(rec, p.Joined());
		UObject* object = NewObject("Tester");

		// Rec(249) runs for n = 249 down to 0, which is 250 runs and still allowed. Rec(250) below
		// needs one more and raises.
		EXPECT_EQ(qetest::ErrorMessage([&] { CallWith(rec, object, { ExpressionValue::FromInt(249) }); }), "(no error)");
		std::string error = qetest::ErrorText([&] { CallWith(rec, object, { ExpressionValue::FromInt(250) }); });
		EXPECT_NE(error.find("Infinite script recursion (250 calls) detected"), std::string::npos) << error;
		// The error passed through a full stack of nested runs. Depth and frames must be back at
		// zero, or later calls would start with part of the limit used up.
		EXPECT_EQ(ScriptDepth, 0);
		EXPECT_EQ(FrameStack.Count, 0u);
	}

	TEST_F(Machine, ARunawayLoopWarnsOnceThenEndsWithAnError)
	{
		UFunction* loop = NewFunction("Loop");
		// The jump leads to offset 0, which is the jump itself, so nothing but the instruction
		// limit can end this function.
		SetCode(loop, Jump(0));
		UObject* object = NewObject("Tester");
		std::string error;
		// The error is caught inside the log capture, so the lines logged before it was raised are
		// kept and both can be checked: one warning in the log, then the same text in the error.
		std::vector<std::string> lines = LoggedDuring([&] { error = qetest::ErrorText([&] { CallWith(loop, object, {}); }); });
		EXPECT_EQ(CountContaining(lines, "Too many VM instructions executed in a single tick"), 1u);
		EXPECT_NE(error.find("Script execution error:"), std::string::npos);
		EXPECT_NE(error.find("Too many VM instructions executed in a single tick"), std::string::npos);
		EXPECT_EQ(BreakState, 0);
	}

	TEST_F(Machine, LatentStateCodeWaitsAndResumes)
	{
		UState* state = GC::New<UState>(NameString("Waiting"), nullptr, ObjectFlags(0));
		state->OuterStruct = cls;
		cls->States[state->Name] = state;
		UObject* object = NewObject("Tester");
		// The native works on self->StateFrame, so the object must have its frame before the state
		// code runs. Setting a latent action there is what makes the loop pause after this
		// statement.
		NewNative("Wait", 3610, [](UObject* self, ExpressionValue*) { self->StateFrame->SetLatentAction(5); });
		// Four statements, counted from 0: X = 1, Wait, X = 2, stop. The frame's NextStatement
		// below is an index into these, not an offset in bytes.
		SetCode(state, Let(Instance(Ref(x)), Int(1)) + Native(3610, {}) + Let(Instance(Ref(x)), Int(2)) + Stop());
		object->StateFrame = std::make_shared<Frame>(object, state, 0, true, nullptr);
		Frame& frame = *object->StateFrame;

		// Runs statements 0 and 1. The wait set by the native ends the tick, with NextStatement
		// already on 2 so that the resumed run does not call Wait again.
		frame.Tick();
		EXPECT_EQ(X(object), 1);
		EXPECT_EQ(frame.LatentAction, 5);
		EXPECT_EQ(frame.NextStatement, 2);
		frame.Tick();
		EXPECT_EQ(X(object), 1) << "no run while the latent action is pending";
		// Clearing the action is what ends the wait; the tick after it picks up at statement 2. In
		// the engine's absence the test does this by hand.
		frame.SetLatentAction(0);
		frame.Tick();
		EXPECT_EQ(X(object), 2);
		EXPECT_EQ(frame.LatentAction, 1) << "stop halts the state code";
	}

	TEST_F(Machine, ALabelOnlyTheParentStateHasIsFollowed)
	{
		int32_t deep = Name("Deep");
		int32_t begin = Name("Begin");
		int32_t none = Name("None");
		UState* parentWalk = GC::New<UState>(NameString("Walk"), nullptr, ObjectFlags(0));
		cls->States[parentWalk->Name] = parentWalk;
		// Parent: X = 7; stop; label table (Deep at 0).
		Code parentBody = Let(Instance(Ref(x)), Int(7)) + Stop();
		// The table is a list of pairs, name and code offset, closed by the name None. Deep at
		// offset 0 is the start of the parent's body, X = 7.
		SetCode(parentWalk, parentBody + Code{ 12 } + I32(deep) + I32(0) + I32(none) + I32(0));

		UClass* child = GC::New<UClass>(NameString("ChildTest"), cls, ObjectFlags(0));
		// The child class adds no properties, so it takes the parent's size, and the object's data
		// can be laid out with cls below.
		child->StructSize = cls->StructSize;
		UState* childWalk = GC::New<UState>(NameString("Walk"), nullptr, ObjectFlags(0));
		// Both states are called Walk. That shared name, with cls as the child's base class, is
		// what leads from the child's state to the parent's.
		child->States[childWalk->Name] = childWalk;
		Code childBody = Goto(deep);
		// The child's own table knows Begin but not Deep, so the search for Deep has to go on to
		// the parent's state.
		SetCode(childWalk, childBody + Code{ 12 } + I32(begin) + I32(0) + I32(none) + I32(0));

		NewObject("Unused");
		UObject* object = GC::New<UObject>(NameString("Kid"), child, ObjectFlags(0));
		object->PropertyData.Init(cls);
		object->StateFrame = std::make_shared<Frame>(object, childWalk, 0, true, nullptr);
		// A single tick does the whole way: the goto in the child's code, the move to the parent's
		// state, X = 7 and the stop.
		object->StateFrame->Tick();
		EXPECT_EQ(X(object), 7);
		// The frame now runs the parent's state. Offsets of the label count in the parent's code,
		// so following it in the child's would land in the wrong place.
		EXPECT_EQ(object->StateFrame->Func, parentWalk);

		// A label nobody has: logged, the frame halted.
		object->StateFrame = std::make_shared<Frame>(object, childWalk, 0, true, nullptr);
		// The frame's state gets new code before its first tick. Its table holds just the closing
		// entry, and the parent's has no Nowhere either.
		SetCode(childWalk, Goto(Name("Nowhere")) + Code{ 12 } + I32(none) + I32(0));
		std::vector<std::string> lines = LoggedDuring([&] { object->StateFrame->Tick(); });
		EXPECT_EQ(CountContaining(lines, "ChildTest.Walk: GotoLabel (Nowhere): Label not found"), 1u);
		// The same value that a stop leaves, as in the latent test above: the frame does not run
		// on past the failed goto.
		EXPECT_EQ(object->StateFrame->LatentAction, 1);
	}

	TEST_F(Machine, StringSwitchIgnoresCase)
	{
		UFunction* sw = NewFunction("Sw");
		UStrProperty* s = AddProperty<UStrProperty>(sw, "S", PropertyFlag::Parm);
		AddProperty<UIntProperty>(sw, "ReturnValue", PropertyFlag::Parm | PropertyFlag::ReturnParm);
		Program p;
		p.Statements = { Switch(Local(Ref(s))), Case(0, Str("alpha")), Return(Int(1)), Case(0, Str("BETA")), Return(Int(2)), Default(), Return(Int(3)) };
		// Each case holds the offset of the case to try when it does not match: alpha leads to
		// statement 3 and BETA to statement 5, the default. The zeros above only reserve the
		// space.
		p.Statements[1] = Case(p.Offset(3), Str("alpha"));
		p.Statements[3] = Case(p.Offset(5), Str("BETA"));
		SetCode(sw, p.Joined());
		UObject* object = NewObject("Tester");
		// The case differs from the label in both directions, upper against "alpha" and lower
		// against "BETA". The empty string matches no label and takes the default like any other
		// text.
		const std::pair<const char*, int> cases[] = { { "ALPHA", 1 }, { "beta", 2 }, { "gamma", 3 }, { "", 3 } };
		for (const auto& [input, expected] : cases)
			EXPECT_EQ(CallWith(sw, object, { ExpressionValue::FromString(input) }).ToInt(), expected) << input;
	}

	TEST_F(Machine, NestedForeachLoopsKeepTheirOwnIterators)
	{
		AddCommonNatives();
		UFunction* count = NewNative("Count", 3620, [](UObject*, ExpressionValue* v) {
			// An iterator that no loop has taken would be lost when the pointer is overwritten.
			// Deleting null does nothing, so the usual case needs no test.
			delete PendingIterator;
			PendingIterator = new CountIterator(v[0], v[1].ToInt());
		});
		// The out flag makes v[0] a reference to the loop's variable. By value, the iterator would
		// store its numbers into a copy and the script would never see them.
		AddProperty<UIntProperty>(count, "I", PropertyFlag::Parm | PropertyFlag::OutParm);
		AddProperty<UIntProperty>(count, "N", PropertyFlag::Parm);
		UFunction* pairs = NewNative("Pair", 3621, [this](UObject*, ExpressionValue* v) { Recorded.push_back(std::to_string(v[0].ToInt()) + std::to_string(v[1].ToInt())); });
		AddProperty<UIntProperty>(pairs, "A", PropertyFlag::Parm);
		AddProperty<UIntProperty>(pairs, "B", PropertyFlag::Parm);

		UFunction* f = NewFunction("Loops");
		UIntProperty* i = AddProperty<UIntProperty>(f, "I");
		UIntProperty* j = AddProperty<UIntProperty>(f, "J");
		auto iterate = [](const Code& call, int end) { return Code{ 47 } + call + I16(end); };
		Program p;
		// Statements 0 and 1 open the outer and the inner loop, 2 is the body, 3 and 4 close the
		// inner loop, 5 and 6 the outer one.
		p.Statements = { Code(), Code(), Native(3621, { Local(Ref(i)), Local(Ref(j)) }), Code{ 49 }, Code{ 48 }, Code{ 49 }, Code{ 48 }, Return(Nothing()) };
		p.Statements[0] = iterate(Native(3620, { Local(Ref(i)), Int(2) }), 0);
		p.Statements[1] = iterate(Native(3620, { Local(Ref(j)), Int(3) }), 0);
		p.Statements[0] = iterate(Native(3620, { Local(Ref(i)), Int(2) }), p.Offset(6));
		p.Statements[1] = iterate(Native(3620, { Local(Ref(j)), Int(3) }), p.Offset(4));
		SetCode(f, p.Joined());
		CallWith(f, NewObject("Tester"), {});
		// J starts at 0 again for the second I, as the inner head calls Count anew. A single
		// shared iterator would lose the outer loop's place after the first inner round.
		EXPECT_EQ(Recorded, (std::vector<std::string>{ "00", "01", "02", "10", "11", "12" }));
	}

	/////////////////////////////////////////////////////////////////////////
	// The evaluator

	TEST_F(Machine, EvaluationOrder)
	{
		// Makes a native without parameters that notes its name and gives a fixed value, so each
		// operand of an expression leaves a mark when it is evaluated.
		auto recorder = [this](const char* name, int32_t index, ExpressionValue value) {
			UFunction* native = NewNative(name, index, [this, name, value](UObject*, ExpressionValue* v) {
				Recorded.push_back(name);
				v[0] = value;
			});
			// The result property must fit the type of the value. The casts give the branches of
			// the conditional one common type, which three different property pointers do not
			// have.
			UProperty* result = value.GetType() == ExpressionValueType::Object ? static_cast<UProperty*>(AddProperty<UObjectProperty>(native, "ReturnValue", 0))
				: value.GetType() == ExpressionValueType::Name ? static_cast<UProperty*>(AddProperty<UNameProperty>(native, "ReturnValue", 0))
				: static_cast<UProperty*>(AddProperty<UIntProperty>(native, "ReturnValue", 0));
			result->PropertyFlags = PropertyFlag::Parm | PropertyFlag::ReturnParm;
		};
		UObject* object = NewObject("Tester");
		recorder("right", 3630, ExpressionValue::FromInt(4));
		recorder("left", 3631, ExpressionValue::FromObject(object));
		// No class: the object is not made, after all four operands ran.
		recorder("class", 3632, ExpressionValue::FromObject(nullptr));
		recorder("flags", 3633, ExpressionValue::FromInt(0));
		recorder("name", 3634, ExpressionValue::FromName(NameString("Made")));
		recorder("parent", 3635, ExpressionValue::FromObject(nullptr));
		OpenPackage("Engine");

		UFunction* f = NewFunction("Order");
		// In the assignment the right side runs before the object on the left is found. The
		// operands of the second statement stand in the code as parent, name, flags, class, and
		// the expected order below is the reverse.
		SetCode(f, Let(Context(Native(3631, {}), Instance(Ref(x))), Native(3630, {})) +
			Code{ 14 } + Code{ 86 } + (Code{ 17 } + Native(3635, {}) + Native(3634, {}) + Native(3633, {}) + Native(3632, {})) + Return(Nothing()));
		std::string error = qetest::ErrorText([&] { CallWith(f, object, {}); });
		EXPECT_NE(error.find("Package.NewObject called with a null objclass!"), std::string::npos) << error;
		EXPECT_EQ(Recorded, (std::vector<std::string>{ "right", "left", "class", "flags", "name", "parent" }));
		EXPECT_EQ(X(object), 4);
	}

	TEST_F(Machine, BooleanOperatorsShortCircuit)
	{
		AddCommonNatives();
		UFunction* f = NewFunction("Logic");
		UBoolProperty* r = AddProperty<UBoolProperty>(f, "R");
		// The second operands record (and give a nonzero int, read as a bool
		// through the conversion).
		Code second = Code{ 62 } + Native(3603, { Int(9) });
		// Four cases: false and second, true or second (both settled by the first operand), true
		// and second, false or false. The last two go through a conversion into the ints X and Y.
		SetCode(f, Let(Local(Ref(r)), Native(130, { False(), second })) + Let(Local(Ref(r)), Native(132, { True(), second })) +
			Let(Instance(Ref(x)), Code{ 65 } + Native(130, { True(), second })) + Let(Instance(Ref(y)), Code{ 65 } + Native(132, { False(), False() })) +
			Return(Nothing()));
		UObject* object = NewObject("Tester");
		// The result of false or false is 0, so Y must start at something else for the write to
		// show.
		Y(object) = 5;
		CallWith(f, object, {});
		EXPECT_EQ(Recorded, (std::vector<std::string>{ "9" })) << "only the and with a true first operand evaluates its second";
		// The operand gave 9, but as a bool it is just true, and true converts to 1.
		EXPECT_EQ(X(object), 1);
		EXPECT_EQ(Y(object), 0);
	}

	TEST_F(Machine, AStatesOverrideWinsForAVirtualCall)
	{
		UFunction* speak = NewFunction("Speak");
		AddProperty<UIntProperty>(speak, "ReturnValue", PropertyFlag::Parm | PropertyFlag::ReturnParm);
		SetCode(speak, Return(Int(1)));
		UState* angry = GC::New<UState>(NameString("Angry"), nullptr, ObjectFlags(0));
		cls->States[angry->Name] = angry;
		// Made apart from the class's functions and filed in the state alone, under the same name
		// as the class's Speak.
		UFunction* angrySpeak = GC::New<UFunction>(NameString("Speak"), nullptr, ObjectFlags(0));
		AddProperty<UIntProperty>(angrySpeak, "ReturnValue", PropertyFlag::Parm | PropertyFlag::ReturnParm);
		SetCode(angrySpeak, Return(Int(2)));
		angry->Functions[angrySpeak->Name] = angrySpeak;

		int32_t name = Name("Speak");
		UFunction* f = NewFunction("Ask");
		SetCode(f, Let(Instance(Ref(x)), Virtual(name, {})) + Let(Instance(Ref(y)), Global(name, {})) + Return(Nothing()));
		UObject* object = NewObject("Tester");
		CallWith(f, object, {});
		EXPECT_EQ(X(object), 1);
		// The frame is never ticked. That the object stands in the state is enough to change which
		// Speak a virtual call finds.
		object->StateFrame = std::make_shared<Frame>(object, angry, 0, true, nullptr);
		CallWith(f, object, {});
		EXPECT_EQ(X(object), 2) << "the state's version";
		EXPECT_EQ(Y(object), 1) << "a global call ignores states";
	}

	TEST_F(Machine, StacksAreRestoredAfterAnErrorInANestedCall)
	{
		AddCommonNatives();
		UFunction* inner = NewFunction("Inner");
		AddProperty<UIntProperty>(inner, "ReturnValue", PropertyFlag::Parm | PropertyFlag::ReturnParm);
		SetCode(inner, Code{ 9, 12, 0 } + False() + Return(Int(1)));
		UFunction* outer = NewFunction("Outer");
		// The assert fails while Record's argument is still being evaluated, inside a context and
		// a nested call, so the evaluator's stacks and the frame stack are in use when the error
		// passes.
		SetCode(outer, Let(Instance(Ref(x)), Native(3603, { Context(Self(), Final(Ref(inner), { Int(1), Int(2) })) })) + Return(Nothing()));
		UObject* object = NewObject("Pawn0");
		std::string error = qetest::ErrorText([&] { CallWith(outer, object, {}); });
		EXPECT_NE(error.find("Script assert failed for Pawn0 line 12"), std::string::npos) << error;
		EXPECT_NE(error.find("at ScriptTest.Inner line 0 [debug info failed]: assert(false)"), std::string::npos) << error;
		// These counters are static. Anything left on them would carry over into the next script
		// call, so an error has to bring each back to where it was.
		EXPECT_EQ(Evaluator::NodeCount, 0);
		EXPECT_EQ(Evaluator::ValueCount, 0);
		EXPECT_EQ(Evaluator::ContextCount, 0);
		EXPECT_EQ(FrameStack.Count, 0u);
		EXPECT_EQ(ScriptDepth, 0);
	}

	TEST_F(Machine, CallStacksNameEachFrame)
	{
		std::string stack;
		NewNative("Where", 3640, [&](UObject*, ExpressionValue*) { stack = Frame::GetCallStack(); });
		UFunction* f = NewFunction("Outer");
		SetCode(f, Native(3640, {}) + Return(Nothing()));
		// The function's own line serves as the line in the stack when no line can be had from
		// script text, together with the note in brackets.
		f->Line = 40;
		CallWith(f, NewObject("Tester"), {});
		// A function without script text has no source lines.
		EXPECT_EQ(stack, "at ScriptTest.Where line 0\r\nat ScriptTest.Outer line 40 [debug info failed]: Where()");
		// The frames left with the call, so a stack asked for outside a script is empty.
		EXPECT_EQ(Frame::GetCallStack(), "");
	}

	// The lines of a call stack come from the class's script text, compiled on
	// the first stack that needs it: a text that does not compile is reported
	// once, a function the text lacks on every stack.
	TEST_F(Machine, CallStacksTakeTheirLinesFromTheScriptText)
	{
		struct Case
		{
			const char* Text;
			const char* Outer; // the line of Outer in the stack
			// The debug lines expected from the first stack of a text and from the second. They
			// differ where a compile error is reported once.
			std::vector<std::string> FirstLog;
			std::vector<std::string> SecondLog;
		};
		const Case cases[] = {
			{ "class ScriptTest;\nfunction Outer()\n{\n\tWhere();\n}\n", "at ScriptTest.Outer line 4: Where()", {}, {} },
			{ "class ScriptTest;\nfunction Outer()\n{\n\tWhere() Where();\n}\n", "at ScriptTest.Outer line 40 [debug info failed]: Where()",
				{ "Could not generate debug info due to compile errors:", "ScriptText(4): error: ; expected", "Could not find debug info for function: Outer" },
				{ "Could not find debug info for function: Outer" } },
			{ "class ScriptTest;\nfunction Other()\n{\n}\n", "at ScriptTest.Outer line 40 [debug info failed]: Where()",
				{ "Could not find debug info for function: Outer" }, { "Could not find debug info for function: Outer" } },
		};
		std::string stack;
		NewNative("Where", 3640, [&](UObject*, ExpressionValue*) { stack = Frame::GetCallStack(); });
		UFunction* f = NewFunction("Outer");
		SetCode(f, Native(3640, {}) + Return(Nothing()));
		f->Line = 40;
		UObject* object = NewObject("Tester");
		// What the driver logs of the text, without the stack's own lines.
		auto debugInfoLines = [](const std::vector<std::string>& lines) {
			std::vector<std::string> found;
			for (const std::string& line : lines)
			{
				if (line.find("debug info") != std::string::npos || line.find("ScriptText(") != std::string::npos)
					found.push_back(line);
			}
			return found;
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Text);
			// Both rounds below use this one buffer, so the second shows what is remembered from
			// the first, while the next text begins with a buffer of its own.
			cls->ScriptText = GC::New<UTextBuffer>(NameString("ScriptText"), nullptr, ObjectFlags(0));
			cls->ScriptText->Text = c.Text;
			for (const std::vector<std::string>* expected : { &c.FirstLog, &c.SecondLog })
			{
				// Emptied so that a stack left by the round before cannot pass for this one's.
				stack.clear();
				std::vector<std::string> lines = LoggedDuring([&] { CallWith(f, object, {}); });
				EXPECT_EQ(stack, std::string("at ScriptTest.Where line 0\r\n") + c.Outer);
				EXPECT_EQ(debugInfoLines(lines), *expected);
			}
		}
	}
}
