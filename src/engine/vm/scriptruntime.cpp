#include "vm/scriptruntime.h"

#include "core/scriptruntime.h"
#include "vm/bytecode.h"
#include "vm/frame.h"
#include "vm/nativefunctions.h"

namespace
{
	class MachineRuntime final : public ScriptRuntime
	{
	public:
		std::string CallStack() override { return Frame::GetCallStack(); }

		// Script functions do not run yet, so no frame names a script context.
		std::string LogSource() override { return {}; }

		std::shared_ptr<Frame> NewFrame(UObject* object, UStruct* function, int64_t statementIndex, bool isState, UStruct* state) override
		{
			return std::make_shared<Frame>(object, function, statementIndex, isState, state);
		}

		UStruct* FrameFunction(const Frame& frame) override { return frame.Func; }
		UStruct* FrameState(const Frame& frame) override { return frame.StateFunc; }
		int64_t FrameStatement(const Frame& frame) override { return frame.NextStatement; }
		int32_t FrameLatentAction(const Frame& frame) override { return frame.LatentAction; }
		void SetFrameLatentAction(Frame& frame, int32_t latentAction) override { frame.SetLatentAction(latentAction); }

		int64_t StatementIndexAt(const Bytecode& code, uint16_t codeOffset) override { return code.StatementIndexAt(codeOffset); }
		int32_t StatementOffset(const Bytecode& code, int64_t statementIndex) override { return code.StatementOffset(statementIndex); }

		bool LatentActionOfNative(int32_t nativeIndex, int32_t& latentAction) override
		{
			const Array<int32_t>& table = NativeFunctions::LatentActionTable();
			if (nativeIndex < 0 || static_cast<uint64_t>(nativeIndex) >= table.Count)
				return false;
			latentAction = table[static_cast<uint64_t>(nativeIndex)];
			return true;
		}

		int32_t NativeOfLatentAction(int32_t latentAction) override
		{
			const std::map<int32_t, int32_t>& map = NativeFunctions::LatentActionMap();
			auto it = map.find(latentAction);
			return it != map.end() ? it->second : 0;
		}
	};

	struct InstallAtStart
	{
		InstallAtStart() { InstallScriptRuntime(); }
	} installAtStart;
}

void InstallScriptRuntime()
{
	static MachineRuntime runtime;
	ScriptRuntime::Install(&runtime);
}
