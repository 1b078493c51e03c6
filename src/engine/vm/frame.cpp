#include "vm/frame.h"

#include "core/errors.h"
#include "core/runninggame.h"
#include "core/ufield.h"
#include "core/uproperty.h"
#include "vm/bytecode.h"
#include "vm/expressionprinter.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

Array<Frame*> FrameStack;

namespace
{
	constexpr int32_t Halted = 1;

	// The struct whose properties are the frame's locals.
	UStruct* LocalsLayout(const Frame& frame)
	{
		return frame.IsState ? frame.StateFunc : frame.Func;
	}

	// The bytes that all elements of a property cover from its DataOffset.
	uint64_t ValueExtent(UProperty* property)
	{
		uint64_t count = property->ArrayDimension > 1 ? uint64_t(property->ArrayDimension) : 1;
		return (count - 1) * property->GetElementStride() + property->Size();
	}

	// Calls visit on each class from cls up its BaseStruct chain until it
	// returns true; a chain that loops ends at the first struct met again.
	template<typename Visit>
	bool AnyClassUp(UClass* cls, Visit&& visit)
	{
		return AnyOnBaseChain(cls, [&](UStruct* s) {
			UClass* c = UObject::TryCast<UClass>(s);
			return c && visit(c);
		});
	}

	UState* StateOfClass(UClass* cls, const NameString& name)
	{
		auto it = cls->States.find(name);
		return it != cls->States.end() ? it->second : nullptr;
	}

	int64_t LabelIn(UStruct* state, const NameString& label)
	{
		return state && state->Bytecode ? state->Bytecode->FindLabel(label) : -1;
	}
}

Frame::Frame(UObject* object, UStruct* func, int64_t statementIndex, bool isState, UStruct* state)
	: IsState(isState ? 1 : 0), Object(object), Func(func), StateFunc(state ? state : (isState ? func : nullptr)), NextStatement(statementIndex)
{
	AllocateLocals();
}

Frame::~Frame()
{
	ReleaseLocals();
}

std::string Frame::GetDisassembly(Expression* expr)
{
	return PrintPrettyExpression::ToString(expr);
}

std::string Frame::GetQualifiedName() const
{
	// Structs carry no names yet; a frame without a code owner has none either.
	return {};
}

void Frame::SetLatentAction(int32_t latentAction)
{
	if (LatentAction == Halted && latentAction != Halted && RunningGame().IsHarryPotter())
		return;
	LatentAction = latentAction;
}

void Frame::SetState(UStruct* state)
{
	ReleaseLocals();
	Func = state;
	StateFunc = state;
	AllocateLocals();
}

void Frame::GotoLabel(const NameString& label)
{
	static const NameString begin("Begin");
	NameString target = label.IsNone() ? begin : label;
	UClass* cls = Object ? Object->Class : nullptr;

	UState* found = nullptr;
	int64_t statement = -1;
	auto tryState = [&](UState* state) {
		statement = LabelIn(state, target);
		if (statement < 0)
			return false;
		found = state;
		return true;
	};

	if (RunningGame().GameExecutableName == "Game" && StateFunc)
	{
		NameString stateName = StateFunc->Name;
		AnyClassUp(cls, [&](UClass* c) {
			// The state and then its base states; bounded against a chain that loops.
			UState* state = StateOfClass(c, stateName);
			for (uint64_t steps = 0; state && steps < 1000; steps++)
			{
				if (tryState(state))
					return true;
				state = UObject::TryCast<UState>(state->BaseStruct);
			}
			return false;
		});
	}
	else if (Func)
	{
		NameString stateName = Func->Name;
		AnyClassUp(cls, [&](UClass* c) { return tryState(StateOfClass(c, stateName)); });
	}

	if (!found)
	{
		NextStatement = 0;
		LatentAction = Halted;
		return;
	}
	NextStatement = statement;
	LatentAction = 0;
	Func = found;
}

void Frame::AllocateLocals()
{
	UStruct* layout = LocalsLayout(*this);
	if (!layout || layout->NativeArgs)
		return;

	// posix_memalign wants a power of two no smaller than a pointer.
	if (layout->Alignment > 4096)
		throw std::bad_alloc();
	size_t alignment = std::bit_ceil(std::max<size_t>(size_t(layout->Alignment), sizeof(void*)));
	size_t size = std::max<size_t>(size_t(layout->StructSize), 1);
	void* block = nullptr;
	if (posix_memalign(&block, alignment, size) != 0)
		throw std::bad_alloc();
	std::memset(block, 0, size);

	uint64_t constructed = 0;
	try
	{
		for (; constructed < layout->Properties.Count; constructed++)
		{
			UProperty* property = layout->Properties[constructed];
			uint64_t extent = ValueExtent(property);
			if (property->DataOffset >= layout->StructSize || extent > layout->StructSize - property->DataOffset)
				ThrowError("Property offset out of bounds!");
			property->ConstructValues(static_cast<uint8_t*>(block) + property->DataOffset);
		}
	}
	catch (...)
	{
		for (uint64_t i = constructed; i > 0; i--)
		{
			UProperty* property = layout->Properties[i - 1];
			property->DestroyValues(static_cast<uint8_t*>(block) + property->DataOffset);
		}
		std::free(block);
		throw;
	}
	Locals = block;
	LocalsStruct = layout;
}

void Frame::ReleaseLocals()
{
	if (!Locals)
		return;
	for (UProperty* property : LocalsStruct->Properties)
		property->DestroyValues(static_cast<uint8_t*>(Locals) + property->DataOffset);
	std::free(Locals);
	Locals = nullptr;
	LocalsStruct = nullptr;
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
