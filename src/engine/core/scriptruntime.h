#pragma once

#include "core/array.h"
#include "core/eventnames.h"
#include "core/namestring.h"

#include <cstdint>
#include <memory>
#include <string>

class Bytecode;
class Frame;
class Package;
class UFunction;
class UObject;
class UStruct;

// An operand of a struct's script that names something of its package, which
// the loader notes while it reads the script and which is looked up before the
// parse: where its four bytes lie in the code, what the token reads there,
// the reference stored there and, once looked up, what it names.
struct ScriptOperand
{
	enum class Kind : uint8_t
	{
		Name,
		Object, // any object, or null
		Property, // a property, or null (another object is an error)
		Class, // a class, or null (another object is an error)
		Function, // a function, or null (another object is an error)
		AnyStruct, // a struct, or null for anything else
	};
	uint32_t Offset = 0;
	Kind What = Kind::Name;
	// The reference as the code holds it, until the look-up puts there what
	// it names: the object, already of the kind asked for, or the name.
	union
	{
		int32_t Ref;
		UObject* Object;
		NameString Name;
	};

	ScriptOperand() : Object(nullptr) {}
};
static_assert(sizeof(ScriptOperand) == 16, "an operand is its place, its kind and what it names");

// A script parsed in the background that failed: the struct whose script it
// is, and the error's message.
struct ScriptParseFailure
{
	UStruct* Owner = nullptr;
	std::string Message;
};

// What the core runtime and the object model need of the script virtual
// machine and of the subsystems above it: the script call stack and log
// source of the running code, an object's state frame, the parsed form of a
// struct's script, the native-function table, the latent-action tables and
// the raising of script events. The machine installs its implementation at
// start-up (InstallScriptRuntime in the vm library). This base class answers
// for a program without it: no script runs, so the call stack and log source
// are empty, events reach no script, a struct's script stays unparsed (no
// Bytecode), native functions are not entered anywhere, and asking for or
// acting on a frame raises "No script virtual machine is installed".
class ScriptRuntime
{
public:
	virtual ~ScriptRuntime() = default;

	// The script call stack of the running script code, one "at ..." line per
	// frame, innermost first, separated by "\r\n"; empty while no script runs.
	virtual std::string CallStack() { return {}; }
	// The source of a log line logged now on the main thread: empty outside
	// script code, otherwise the name of the script context that logs.
	virtual std::string LogSource() { return {}; }

	// A new state frame: the object, the code owner whose statements run, the
	// statement index, the runs-state-code flag and the state (or null, which
	// makes the code owner the state when the flag is set). Latent action 0.
	virtual std::shared_ptr<Frame> NewFrame(UObject* object, UStruct* function, int64_t statementIndex, bool isState, UStruct* state);

	virtual UStruct* FrameFunction(const Frame& frame);
	virtual UStruct* FrameState(const Frame& frame);
	virtual int64_t FrameStatement(const Frame& frame);
	virtual int32_t FrameLatentAction(const Frame& frame);
	// The frame's latent-action rules apply (a halted frame of the two
	// Harry Potter titles stays halted unless the new id is 1 too).
	virtual void SetFrameLatentAction(Frame& frame, int32_t latentAction);

	// Makes the frame run the state (or no state, with null): its locals are
	// laid out again for it.
	virtual void SetFrameState(Frame& frame, UStruct* state);
	// Moves the frame to a label of its state's code ("None" means "Begin");
	// a label that no state has leaves the frame halted at its start.
	virtual void FrameGotoLabel(Frame& frame, const NameString& label);

	// Raises a script event without arguments on the object; the result is
	// discarded. Errors of the script code pass through. Without a machine no
	// script runs, so nothing happens.
	virtual void CallEvent(UObject* object, EventName event);
	// Raises a script event with one float value as its argument (the frame
	// time of the player events); the result is discarded. Without a machine
	// nothing happens.
	virtual void CallEventWithFloat(UObject* object, EventName event, float argument)
	{
		(void)object;
		(void)event;
		(void)argument;
	}
	// Raises the named script event on the object, when its script defines one,
	// with one object value as its argument; the result is discarded. Without a
	// machine no script runs, so nothing happens.
	virtual void CallEventByName(UObject* object, const NameString& event, UObject* argument)
	{
		(void)object;
		(void)event;
		(void)argument;
	}

	// The parsed script of a struct, from its code in the in-memory script form
	// and the package that holds it. Parsing errors are raised. Without a
	// machine there is nothing to parse it for: the result is empty.
	virtual std::shared_ptr<Bytecode> NewBytecode(const Array<uint8_t>& code, Package* package);

	// Room for the count operands of one script, which the loader fills (in
	// the order the script reads them) and hands to NewBytecodeLater; it stays
	// where it is until the scripts are waited for. Null when the machine
	// parses every script at once: the loader then calls NewBytecode.
	virtual ScriptOperand* ScriptOperandRoom(uint64_t count)
	{
		(void)count;
		return nullptr;
	}
	// The parsed script of the struct, read in the background from its code
	// (which stays as it is until the scripts are waited for). The operands,
	// whose places and kinds the loader noted in room from ScriptOperandRoom,
	// are looked up here first, in their order, raising what the parse would.
	// The script may be read only after WaitForScripts, which every reader of
	// a parsed script of the machine makes sure of.
	virtual std::shared_ptr<Bytecode> NewBytecodeLater(UStruct* owner, Package* package, ScriptOperand* operands, uint64_t count);
	// Waits until every script handed to NewBytecodeLater is parsed. False,
	// with the first failure, when one could not be: its struct is left
	// without a parsed script. The machine's own readers wait quietly.
	virtual bool WaitForScripts(ScriptParseFailure& failure)
	{
		(void)failure;
		return true;
	}
	// The same, keeping a failure for the next WaitForScripts to give.
	virtual void WaitForScriptsQuietly() {}

	// Enters a loaded native function into the table of functions by native
	// index (raising when another function holds the index). Without a machine
	// nothing can call natives, so nothing is entered.
	virtual void RegisterFunctionByIndex(UFunction* function);

	// The size of one script value: a native function's parameter block holds
	// one per property. Without a machine no such block is ever made: 0.
	virtual uint64_t ScriptValueSize();

	// The index of the statement that begins at the code offset; -1 when no
	// statement begins there.
	virtual int64_t StatementIndexAt(const Bytecode& code, uint16_t codeOffset);
	// The first code offset, in offset order, whose statement has the index;
	// -1 when there is none.
	virtual int32_t StatementOffset(const Bytecode& code, int64_t statementIndex);

	// The latent-action id that the poll native of that index stands for: false
	// when the index lies outside the latent-action table.
	virtual bool LatentActionOfNative(int32_t nativeIndex, int32_t& latentAction);
	// The poll native index registered for a latent-action id; 0 when none.
	virtual int32_t NativeOfLatentAction(int32_t latentAction);

	// The installed runtime, or the base one when none is installed.
	static ScriptRuntime& Get();
	// Installs a runtime (kept by pointer; null removes it).
	static void Install(ScriptRuntime* runtime);

protected:
	[[noreturn]] static void ThrowNoMachine();
};
