/*
 * Hands out the current script runtime and gives the base class's answers for a program without a
 * script machine. Get returns what Install last stored, or a plain base object, so its callers
 * need no null check. The base answers fall into two groups: questions about frames, statements
 * and latent actions raise through ThrowNoMachine, while events, parsing and native registration
 * quietly do nothing or return an empty result.
 */
#include "core/scriptruntime.h"

#include "core/errors.h"

namespace
{
	// Constant-initialised, so an installation from another library's static
	// initialisation is never overwritten.
	ScriptRuntime* installed = nullptr;
}

ScriptRuntime& ScriptRuntime::Get()
{
	// Built at the first call, so Get also works during another library's static initialisation.
	static ScriptRuntime none;
	return installed ? *installed : none;
}

void ScriptRuntime::Install(ScriptRuntime* runtime)
{
	// Only the pointer is kept, so the runtime must outlive its installation.
	installed = runtime;
}

void ScriptRuntime::ThrowNoMachine()
{
	ThrowError("No script virtual machine is installed");
}

// ThrowNoMachine is declared [[noreturn]], which is why these bodies need no return value.
std::shared_ptr<Frame> ScriptRuntime::NewFrame(UObject*, UStruct*, int64_t, bool, UStruct*) { ThrowNoMachine(); }
UStruct* ScriptRuntime::FrameFunction(const Frame&) { ThrowNoMachine(); }
UStruct* ScriptRuntime::FrameState(const Frame&) { ThrowNoMachine(); }
int64_t ScriptRuntime::FrameStatement(const Frame&) { ThrowNoMachine(); }
int32_t ScriptRuntime::FrameLatentAction(const Frame&) { ThrowNoMachine(); }
void ScriptRuntime::SetFrameLatentAction(Frame&, int32_t) { ThrowNoMachine(); }
int64_t ScriptRuntime::StatementIndexAt(const Bytecode&, uint16_t) { ThrowNoMachine(); }
int32_t ScriptRuntime::StatementOffset(const Bytecode&, int64_t) { ThrowNoMachine(); }
bool ScriptRuntime::LatentActionOfNative(int32_t, int32_t&) { ThrowNoMachine(); }
int32_t ScriptRuntime::NativeOfLatentAction(int32_t) { ThrowNoMachine(); }
void ScriptRuntime::SetFrameState(Frame&, UStruct*) { ThrowNoMachine(); }
void ScriptRuntime::FrameGotoLabel(Frame&, const NameString&) { ThrowNoMachine(); }
void ScriptRuntime::CallEvent(UObject*, EventName) {}
std::shared_ptr<Bytecode> ScriptRuntime::NewBytecode(const Array<uint8_t>&, Package*) { return {}; }
std::shared_ptr<Bytecode> ScriptRuntime::NewBytecodeLater(UStruct*, Package*, ScriptOperand*, uint64_t) { return {}; }
void ScriptRuntime::RegisterFunctionByIndex(UFunction*) {}
uint64_t ScriptRuntime::ScriptValueSize() { return 0; }
