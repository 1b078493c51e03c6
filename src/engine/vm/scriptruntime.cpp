/*
 * Adapts the script machine to the interface through which the object model calls it. Requests
 * about frames, bytecode, background parsing and native tables are passed on to the class that
 * does the work, while events are first looked up by name on the object and then run through
 * Frame::Call. The adapter has no state of its own: it reads the shared FrameStack and the tables
 * of NativeFunctions. One static instance serves the program, and it must be installed before the
 * object model asks for anything.
 */
#include "vm/scriptruntime.h"

#include "package/uobject.h"
#include "vm/backgroundparse.h"
#include "vm/bytecode.h"
#include "vm/expressionvalue.h"
#include "vm/frame.h"
#include "vm/functionlookup.h"
#include "vm/nativefunctions.h"

namespace
{
	// The size of one script value: a native's parameter block holds one per
	// parameter.
	constexpr uint64_t ScriptValueBytes = sizeof(ExpressionValue);
	// Stops the build when the layout of ExpressionValue changes; beyond the 48 bytes of storage,
	// the tag and the fields take 40.
	static_assert(ScriptValueBytes == 88, "a script value is 48 bytes of storage, the tag and four fields");

	struct InstallAtStart
	{
		InstallAtStart() { InstallScriptRuntime(); }
	} installAtStart;
}

std::string MachineScriptRuntime::CallStack()
{
	return Frame::GetCallStack();
}

std::string MachineScriptRuntime::LogSource()
{
	// The empty stack is tested first, because Count - 1 would otherwise index outside it. A top
	// frame without a function gives an empty source.
	if (FrameStack.Count == 0 || !FrameStack[FrameStack.Count - 1]->Func)
		return {};
	// A lone frame has no caller to name, so the class of its object stands in. With three frames,
	// the line at the end names frame 1.
	if (FrameStack.Count == 1)
	{
		UObject* object = FrameStack[0]->Object;
		return object ? object->GetQualifiedClassName().ToString() : std::string();
	}
	// The caller of the native that logs.
	return FrameStack[FrameStack.Count - 2]->GetQualifiedName();
}

std::shared_ptr<Frame> MachineScriptRuntime::NewFrame(UObject* object, UStruct* function, int64_t statementIndex, bool isState, UStruct* state)
{
	return std::make_shared<Frame>(object, function, statementIndex, isState, state);
}

UStruct* MachineScriptRuntime::FrameFunction(const Frame& frame) { return frame.Func; }
UStruct* MachineScriptRuntime::FrameState(const Frame& frame) { return frame.StateFunc; }
int64_t MachineScriptRuntime::FrameStatement(const Frame& frame) { return frame.NextStatement; }
int32_t MachineScriptRuntime::FrameLatentAction(const Frame& frame) { return frame.LatentAction; }
void MachineScriptRuntime::SetFrameLatentAction(Frame& frame, int32_t latentAction) { frame.SetLatentAction(latentAction); }
void MachineScriptRuntime::SetFrameState(Frame& frame, UStruct* state) { frame.SetState(state); }
void MachineScriptRuntime::FrameGotoLabel(Frame& frame, const NameString& label) { frame.GotoLabel(label); }

void MachineScriptRuntime::CallEvent(UObject* object, EventName event)
{
	// An event without a handler is dropped silently.
	if (UFunction* function = FindVirtualFunction(object, GetEventName(event)))
		Frame::Call(function, object, nullptr, 0);
}

void MachineScriptRuntime::CallEventWithFloat(UObject* object, EventName event, float argument)
{
	if (UFunction* function = FindVirtualFunction(object, GetEventName(event)))
	{
		// The single argument lives in this local, so the block passed on is valid only until
		// Frame::Call returns.
		ExpressionValue value = ExpressionValue::FromFloat(argument);
		Frame::Call(function, object, &value, 1);
	}
}

void MachineScriptRuntime::CallEventByName(UObject* object, const NameString& event, UObject* argument)
{
	if (UFunction* function = FindVirtualFunction(object, event))
	{
		ExpressionValue value = ExpressionValue::FromObject(argument);
		Frame::Call(function, object, &value, 1);
	}
}

std::shared_ptr<Bytecode> MachineScriptRuntime::NewBytecode(const Array<uint8_t>& code, Package* package)
{
	return Bytecode::NewShared(code, package);
}

ScriptOperand* MachineScriptRuntime::ScriptOperandRoom(uint64_t count)
{
	// Null means that no background parse is possible now; operand room is requested only after
	// that check.
	return BackgroundParse::CanTakeScripts() ? BackgroundParse::OperandRoom(count) : nullptr;
}

std::shared_ptr<Bytecode> MachineScriptRuntime::NewBytecodeLater(UStruct* owner, Package* package, ScriptOperand* operands, uint64_t count)
{
	return BackgroundParse::Parse(owner, package, operands, count);
}

bool MachineScriptRuntime::WaitForScripts(ScriptParseFailure& failure)
{
	return BackgroundParse::Wait(failure);
}

void MachineScriptRuntime::WaitForScriptsQuietly()
{
	BackgroundParse::WaitQuietly();
}

void MachineScriptRuntime::RegisterFunctionByIndex(UFunction* function)
{
	NativeFunctions::RegisterFunctionByIndex(function);
}

uint64_t MachineScriptRuntime::ScriptValueSize()
{
	return ScriptValueBytes;
}

int64_t MachineScriptRuntime::StatementIndexAt(const Bytecode& code, uint16_t codeOffset) { return code.StatementIndexAt(codeOffset); }
int32_t MachineScriptRuntime::StatementOffset(const Bytecode& code, int64_t statementIndex) { return code.StatementOffset(statementIndex); }

bool MachineScriptRuntime::LatentActionOfNative(int32_t nativeIndex, int32_t& latentAction)
{
	const Array<int32_t>& table = NativeFunctions::LatentActionTable();
	// Both ends are checked before the cast index is used: a table of 300 entries accepts 0 to
	// 299. On false, latentAction keeps the caller's value.
	if (nativeIndex < 0 || static_cast<uint64_t>(nativeIndex) >= table.Count)
		return false;
	latentAction = table[static_cast<uint64_t>(nativeIndex)];
	return true;
}

int32_t MachineScriptRuntime::NativeOfLatentAction(int32_t latentAction)
{
	const std::map<int32_t, int32_t>& map = NativeFunctions::LatentActionMap();
	auto it = map.find(latentAction);
	// An action that is not in the map gives 0, and the lookup adds no entry.
	return it != map.end() ? it->second : 0;
}

void InstallScriptRuntime()
{
	// Built on the first call, so a static initialiser elsewhere can install it too; later calls
	// pass the same address.
	static MachineScriptRuntime runtime;
	ScriptRuntime::Install(&runtime);
}
