#include "core/errors.h"
#include "core/nativecallstack.h"

#include "core/scriptruntime.h"

#include <atomic>
#include <mutex>
#include <sstream>

namespace
{
	thread_local int plainErrors = 0;

	// The most native frames an error keeps: the limit without a script
	// stack, ThrowError's own frame not kept.
	constexpr int MaxKeptFrames = 31;

	// What ThrowError keeps of the stacks when it raises: the script call
	// stack as text (its frames are gone once the error unwinds them) and the
	// native frames as addresses.
	struct KeptStacks
	{
		std::string ScriptStack;
		int FrameCount = 0;
		NativeFrameAddress Frames[MaxKeptFrames];
	};

	// The stacks of an error raised under a PlainErrorsScope: none. Never
	// destroyed: threads that live until the process ends (the script walks
	// ahead of the loads) raise such errors while the exit runs the
	// destructors of statics.
	const std::shared_ptr<const KeptStacks>& NoStacks()
	{
		static const auto* none = new std::shared_ptr<const KeptStacks>(std::make_shared<const KeptStacks>());
		return *none;
	}
}

// One error's text and what it is built from. Stacks is null for an error
// made from a whole text: its text is Message. The built text is written once,
// under Mutex, and read after Built is seen set.
struct RaisedError::State
{
	std::string Message;
	std::shared_ptr<const KeptStacks> Stacks;
	std::mutex Mutex;
	std::atomic<bool> Built{ false };
	std::string Text;
};

RaisedError::RaisedError(const std::string& text) : std::runtime_error(text), state(std::make_shared<State>())
{
	state->Message = text;
}

RaisedError::RaisedError(std::shared_ptr<State> kept) : std::runtime_error(kept->Message), state(std::move(kept))
{
}

const std::string& RaisedError::Message() const noexcept
{
	return state->Message;
}

RaisedError RaisedError::WithMessage(const std::string& message) const
{
	auto other = std::make_shared<State>();
	other->Message = message;
	other->Stacks = state->Stacks;
	return RaisedError(std::move(other));
}

const char* RaisedError::what() const noexcept
{
	State& error = *state;
	if (!error.Stacks)
		return error.Message.c_str();
	if (error.Built.load(std::memory_order_acquire))
		return error.Text.c_str();

	try
	{
		std::lock_guard<std::mutex> lock(error.Mutex);
		if (!error.Built.load(std::memory_order_relaxed))
		{
			const KeptStacks& stacks = *error.Stacks;
			std::ostringstream text;
			text << error.Message << "\n";
			if (!stacks.ScriptStack.empty())
				text << "\nScript call stack:\n" << stacks.ScriptStack << "\n\nNative call stack: \n";
			AppendNativeFrames(text, stacks.Frames, stacks.FrameCount);
			error.Text = text.str();
			error.Built.store(true, std::memory_order_release);
		}
		return error.Text.c_str();
	}
	catch (...)
	{
		// Out of memory: the message is all there is to show.
		return error.Message.c_str();
	}
}

std::string ErrorMessageOf(const std::exception& error)
{
	if (const RaisedError* raised = dynamic_cast<const RaisedError*>(&error))
		return raised->Message();
	return error.what();
}

PlainErrorsScope::PlainErrorsScope()
{
	plainErrors++;
}

PlainErrorsScope::~PlainErrorsScope()
{
	plainErrors--;
}

// Never inlined: the native stack walk skips exactly one frame, this one, and
// the first frame it keeps must be the function that raised the error.
[[gnu::noinline]] void ThrowError(const std::string& message)
{
	auto state = std::make_shared<RaisedError::State>();
	state->Message = message;
	if (plainErrors > 0)
	{
		state->Stacks = NoStacks();
		throw RaisedError(std::move(state));
	}

	auto stacks = std::make_shared<KeptStacks>();
	int maxFrames = MaxKeptFrames + 1;
	stacks->ScriptStack = ScriptRuntime::Get().CallStack();
	if (!stacks->ScriptStack.empty())
		maxFrames = 4;
	stacks->FrameCount = CaptureNativeCallStack(stacks->Frames, maxFrames);
	state->Stacks = std::move(stacks);
	throw RaisedError(std::move(state));
}
