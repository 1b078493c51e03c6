#pragma once

#include "core/array.h"
#include "core/namestring.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class UObject;
class UStruct;
class UFunction;
class UProperty;
class Iterator;
class Expression;
class ExpressionValue;
struct EvalResult;
namespace Evaluator
{
	struct Registers;
}

// One running piece of script code: a script function call, a native function
// call, or an object's state code. State frames are held by their object;
// call frames live on the native stack of the call that runs them.
class Frame
{
public:
	// The frame of an object's code: its state is the given state, else the
	// code owner when it runs state code. Latent action 0; the locals are
	// allocated (a state frame's on the heap, a call frame's from the
	// process-wide call-locals area).
	Frame(UObject* object, UStruct* func, int64_t statementIndex, bool isState, UStruct* state);
	// A call frame of a function on an object, at statement 0, its locals from
	// the call-locals area.
	struct CallFrame
	{
	};
	Frame(CallFrame, UObject* object, UStruct* func);
	// The frame of a running native, on the call stack only: it has no locals,
	// since the native's values lie on the evaluator's value stack.
	struct NativeFrame
	{
	};
	[[gnu::always_inline]] Frame(NativeFrame, UObject* object, UStruct* func) : Object(object), Func(func) {}
	// A native's value array has at least this many values, so that a
	// hand-written native never reads past it.
	static constexpr uint64_t MinNativeValues = 14;
	// Releases the locals, then deletes the iterators, topmost first.
	[[gnu::always_inline]] ~Frame()
	{
		if (Locals)
			ReleaseLocals();
		if (!Iterators.empty())
			DeleteIterators();
	}
	Frame(const Frame&) = delete;
	Frame& operator=(const Frame&) = delete;

	// Calls a function on an object with the argument values (one per
	// parameter, in declaration order; out parameters are references that the
	// call writes back through). The result is owned: the function's return
	// value, its type's default when a script function returns nothing, or None.
	static ExpressionValue Call(UFunction* func, UObject* object, ExpressionValue* args, size_t argCount);
	// The native path of Call: the native runs on copies of the arguments
	// (references stay references) on the evaluator's value stack; an error it
	// raises is logged as "Script error: ..." and gives None.
	static ExpressionValue CallNative(UFunction* func, UObject* object, ExpressionValue* args, size_t argCount);
	// Call with the argCount values at the top of the evaluator's value stack
	// as the arguments, which the result then replaces there: a native runs on
	// them in place, without copies, and leaves its result where they began.
	static void CallWithStackArguments(UFunction* func, UObject* object, size_t argCount);

	// Runs the statements from NextStatement until the code returns, stops,
	// or (state code) waits on a latent action; the result tells how it ended.
	void Run(EvalResult& result);
	// Run for a call frame at its first statement, a first statement that
	// returns the result of a call of plain values made without the statement
	// loop.
	void RunCall(EvalResult& result);
	// Resumes state code for one tick when no latent action is pending.
	void Tick();
	// Scans the case labels that follow a switch statement for the value.
	void Switch(ExpressionValue& value);

	// Evaluates one statement or expression tree for self, in the context
	// object, with the running frame's locals (localsSize bytes, checked by
	// local variables), filling the result. Without keepValue the value the
	// tree leaves is dropped and the result's value stays None.
	static void Evaluate(EvalResult& result, Expression* root, UObject* self, UObject* context, void* locals, uint64_t localsSize = UINT64_MAX, bool keepValue = true);

	// The script call stack: one line per running frame, innermost first, each
	// beginning with "at ", separated by "\r\n"; empty when no frame runs.
	static std::string GetCallStack();

	// The statement as one line of source-like text.
	static std::string GetDisassembly(Expression* expr);

	// The names of the code owner and the structs it belongs to, outermost
	// first, joined with "."; empty without a code owner.
	std::string GetQualifiedName() const;

	// Sets the latent-action id (0 none, 1 state code halted). In the two
	// Harry Potter titles (game ids "HP" and "Game") a halted frame stays halted
	// unless the new id is 1 as well.
	void SetLatentAction(int32_t latentAction);

	// Makes the state (or null) both the code owner and the frame's state,
	// laying the locals out again for it.
	void SetState(UStruct* state);

	// Moves the frame to the statement of a label ("None" means "Begin") in the
	// code of the state named like the code owner in the object's class or the
	// first base class that has the label there; in the second Harry Potter
	// title the base states of each such state are searched too. The state
	// found becomes the code owner and the latent action 0. A label that no
	// state has leaves the frame halted at statement 0 (latent action 1).
	// Labels are found through the label table that ends the state's code.
	void GotoLabel(const NameString& label);

	// The locals of the struct that lays them out: the state for state code,
	// else the code owner. Every property is constructed, each checked to lie
	// inside the block. None without a struct. A struct whose locals are a
	// native's values raises a script error (script code has none such), as
	// does a call frame whose locals do not fit in what is left of the
	// call-locals area.
	void AllocateLocals();
	void ReleaseLocals();

	// True for a property whose values are all zero bits when constructed and
	// need nothing when destroyed (bytes, ints, bools, floats and object
	// references): a zeroed block of locals already holds them.
	static bool ZeroWhenConstructed(const UProperty* property);

	// The bytes of the locals; 0 without.
	uint64_t LocalsSize() const { return localsSize; }

	uint8_t IsState = 0;
	void* Locals = nullptr;
	UObject* Object = nullptr;
	UStruct* Func = nullptr;
	UStruct* StateFunc = nullptr;
	int64_t NextStatement = 0;
	int32_t LatentAction = 0;
	// (a vector, which frees nothing while it has never held an iterator)
	std::vector<Iterator*> Iterators;

private:
	// Run and RunCall: the run's scope and recursion check, then, with
	// FirstCallAtOnce, the first statement made at once where it can be, then
	// the statement loop.
	template<bool FirstCallAtOnce>
	void RunIn(EvalResult& result);
	// The statement loop of Run, in its run's scope.
	void RunStatements(EvalResult& result);
	// A return statement whose value is a call that gives its result as a
	// word (or pushes it), made at once: the result's value taken as it comes,
	// the statement made the current one, and the run ended as the statement
	// loop ends it after a return. False, with nothing done but the arguments
	// taken up, for any other; values left by a raising call go.
	bool ReturnCallAtOnce(Evaluator::Registers& r, Expression* statement, EvalResult& result, int valueEntry);
	// Deletes the iterators, topmost first.
	void DeleteIterators();
	// AllocateLocals for the usual call's: plain locals known as such, of a
	// few bytes, taken from the call-locals area; false, with nothing done,
	// for any other.
	[[gnu::always_inline]] inline bool TakeSmallPlainLocals(UStruct* layout);
	// AllocateLocals for every other case than the usual call's.
	[[gnu::noinline]] void AllocateLocalsOf(UStruct* layout);

	// The struct that laid out Locals, so that they are destroyed by the same
	// properties even when the code owner changed since.
	UStruct* LocalsStruct = nullptr;
	uint64_t localsSize = 0;
	bool localsFromArea = false;
	// The call-locals area's top before the locals were taken from it.
	uint64_t areaTop = 0;
	// Every local lies inside the block and needs nothing to be destroyed.
	bool localsPlain = false;
};

// The running frames, innermost last. Main thread only.
extern Array<Frame*> FrameStack;

// The statement (or expression node) the evaluator was last at; the key of
// once-per-statement warnings.
extern Expression* CurrentStatement;

// The number of script runs in progress (natives do not count).
extern int32_t ScriptDepth;

// Pushes a frame on FrameStack for its lifetime, popping it on every way out.
class FrameStackEntry
{
public:
	[[gnu::always_inline]] explicit FrameStackEntry(Frame* frame)
	{
		// (the room there is taken inline; only growing calls Add)
		if (FrameStack.Count < FrameStack.Capacity) [[likely]]
			FrameStack.Data[FrameStack.Count++] = frame;
		else
			FrameStack.Add(frame);
	}
	[[gnu::always_inline]] ~FrameStackEntry() { FrameStack.Count--; }
	FrameStackEntry(const FrameStackEntry&) = delete;
	FrameStackEntry& operator=(const FrameStackEntry&) = delete;
};
