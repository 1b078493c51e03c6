#include "vm/frame.h"

#include "core/runninggame.h"

Array<Frame*> FrameStack;

Frame::Frame(UObject* object, UStruct* func, int64_t statementIndex, bool isState, UStruct* state)
	: IsState(isState ? 1 : 0), Object(object), Func(func), StateFunc(state ? state : (isState ? func : nullptr)), NextStatement(statementIndex)
{
}

Frame::~Frame() = default;

std::string Frame::GetQualifiedName() const
{
	// Structs carry no names yet; a frame without a code owner has none either.
	return {};
}

void Frame::SetLatentAction(int32_t latentAction)
{
	if (LatentAction == 1 && latentAction != 1 && RunningGame().IsHarryPotter())
		return;
	LatentAction = latentAction;
}

std::string Frame::GetCallStack()
{
	std::string text;
	for (uint64_t i = FrameStack.Count; i > 0; i--)
	{
		if (!text.empty())
			text += "\r\n";
		text += "at ";
		text += FrameStack[i - 1]->GetQualifiedName();
	}
	return text;
}
