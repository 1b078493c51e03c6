#pragma once

#include "core/array.h"
#include "core/namestring.h"

#include <cstdint>
#include <string>

class UObject;
class UStruct;
class Iterator;
class Expression;

// One running piece of script code: a script function call, a native function
// call, or an object's state code.
class Frame
{
public:
	// The frame of an object's code: its state is the given state, else the
	// code owner when it runs state code. Latent action 0; the locals are
	// allocated.
	Frame(UObject* object, UStruct* func, int64_t statementIndex, bool isState, UStruct* state);
	~Frame();
	Frame(const Frame&) = delete;
	Frame& operator=(const Frame&) = delete;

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
	// else the code owner. A heap block of the struct's size and alignment with
	// every property constructed; none without a struct. A native function's
	// block (one script value per parameter) is not made yet: such a frame has
	// no locals.
	void AllocateLocals();
	void ReleaseLocals();

	uint8_t IsState = 0;
	void* Locals = nullptr;
	UObject* Object = nullptr;
	UStruct* Func = nullptr;
	UStruct* StateFunc = nullptr;
	int64_t NextStatement = 0;
	int32_t LatentAction = 0;
	Array<Iterator*> Iterators;

private:
	// The struct that laid out Locals, so that they are destroyed by the same
	// properties even when the code owner changed since.
	UStruct* LocalsStruct = nullptr;
};

// The running frames, innermost last. Main thread only.
extern Array<Frame*> FrameStack;

// Pushes a frame on FrameStack for its lifetime, popping it on every way out.
class FrameStackEntry
{
public:
	explicit FrameStackEntry(Frame* frame) { FrameStack.Add(frame); }
	~FrameStackEntry() { FrameStack.Pop(); }
	FrameStackEntry(const FrameStackEntry&) = delete;
	FrameStackEntry& operator=(const FrameStackEntry&) = delete;
};
