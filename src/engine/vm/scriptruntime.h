#pragma once

#include "core/scriptruntime.h"

// The script machine's answers to what the object model asks of it. Tests
// derive from it to watch one answer (the events raised, say) and keep the
// machine's behaviour for the rest.
class MachineScriptRuntime : public ScriptRuntime
{
public:
	std::string CallStack() override;
	std::string LogSource() override;

	std::shared_ptr<Frame> NewFrame(UObject* object, UStruct* function, int64_t statementIndex, bool isState, UStruct* state) override;
	UStruct* FrameFunction(const Frame& frame) override;
	UStruct* FrameState(const Frame& frame) override;
	int64_t FrameStatement(const Frame& frame) override;
	int32_t FrameLatentAction(const Frame& frame) override;
	void SetFrameLatentAction(Frame& frame, int32_t latentAction) override;
	void SetFrameState(Frame& frame, UStruct* state) override;
	void FrameGotoLabel(Frame& frame, const NameString& label) override;

	// An event reaches its handler in the object's state or class when the
	// object's masks and disabled events let it (Frame::Call); the level's
	// runtime adds the rules for actors.
	void CallEvent(UObject* object, EventName event) override;
	void CallEventWithFloat(UObject* object, EventName event, float argument) override;
	void CallEventByName(UObject* object, const NameString& event, UObject* argument) override;

	std::shared_ptr<Bytecode> NewBytecode(const Array<uint8_t>& code, Package* package) override;
	// Scripts are parsed in the background (BackgroundParse) unless that is
	// switched off.
	ScriptOperand* ScriptOperandRoom(uint64_t count) override;
	std::shared_ptr<Bytecode> NewBytecodeLater(UStruct* owner, Package* package, ScriptOperand* operands, uint64_t count) override;
	bool WaitForScripts(ScriptParseFailure& failure) override;
	void WaitForScriptsQuietly() override;
	void RegisterFunctionByIndex(UFunction* function) override;
	uint64_t ScriptValueSize() override;

	int64_t StatementIndexAt(const Bytecode& code, uint16_t codeOffset) override;
	int32_t StatementOffset(const Bytecode& code, int64_t statementIndex) override;
	bool LatentActionOfNative(int32_t nativeIndex, int32_t& latentAction) override;
	int32_t NativeOfLatentAction(int32_t latentAction) override;
};

// Installs the machine's runtime (ScriptRuntime in core). It installs itself
// at static initialisation too; programs and tests call this as well, so that
// a static link never leaves the implementation out. Calling it again changes
// nothing.
void InstallScriptRuntime();
