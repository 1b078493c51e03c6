#pragma once

#include "core/array.h"

#include <cstdint>
#include <string>

class UObject;
class UStruct;
class Iterator;

// One running piece of script code: a script function call, a native function
// call, or an object's state code.
class Frame
{
public:
	Frame(UObject* object, UStruct* func, int64_t statementIndex, bool isState, UStruct* state);
	~Frame();
	Frame(const Frame&) = delete;
	Frame& operator=(const Frame&) = delete;

	// The script call stack: one line per running frame, innermost first, each
	// beginning with "at ", separated by "\r\n"; empty when no frame runs.
	static std::string GetCallStack();

	// The names of the code owner and the structs it belongs to, outermost
	// first, joined with "."; empty without a code owner.
	std::string GetQualifiedName() const;

	// Sets the latent-action id (0 none, 1 state code halted). In the two
	// Harry Potter titles (game ids "HP" and "Game") a halted frame stays halted
	// unless the new id is 1 as well.
	void SetLatentAction(int32_t latentAction);

	uint8_t IsState = 0;
	void* Locals = nullptr;
	UObject* Object = nullptr;
	UStruct* Func = nullptr;
	UStruct* StateFunc = nullptr;
	int64_t NextStatement = 0;
	int32_t LatentAction = 0;
	Array<Iterator*> Iterators;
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
