#include "vm/frame.h"

#include "core/gc.h"
#include "core/errors.h"
#include "core/runninggame.h"
#include "package/ufield.h"
#include "package/uproperty.h"
#include "vm/bytecode.h"
#include "vm/debuginfo.h"
#include "vm/expression.h"
#include "vm/expressionprinter.h"
#include "vm/expressionvalue.h"
#include "vm/iterator.h"
#include "vm/scripterrors.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

Array<Frame*> FrameStack;
Expression* CurrentStatement = nullptr;
int32_t ScriptDepth = 0;
Iterator* PendingIterator = nullptr;

namespace
{
	constexpr int32_t Halted = 1;
	// The plain locals of a call up to this many bytes take a block of the
	// call area cleared in place, in whole pieces of ZeroPiece bytes (a call
	// of memset costs as much again as the rest of the call's set-up).
	constexpr uint64_t SmallLocals = 512;
	constexpr uint64_t ZeroPiece = 64;

	// The locals of call frames: one area used as a stack, released in the
	// reverse order of allocation.
	class CallLocalsArea
	{
	public:
		static constexpr uint64_t Size = 1024 * 1024;

		// Null when the area cannot hold the block. The alignment is a power of
		// two. The top before the block is kept in savedTop for Release.
		[[gnu::always_inline]] void* Allocate(uint64_t size, uint64_t alignment, uint64_t& savedTop)
		{
			uintptr_t address = reinterpret_cast<uintptr_t>(memory) + top;
			uint64_t gap = (alignment - (address & (alignment - 1))) & (alignment - 1);
			if (gap > Size - top || size > Size - top - gap)
				return nullptr;
			savedTop = top;
			top += gap + size;
			return reinterpret_cast<void*>(address + gap);
		}

		// Gives back the last block taken (and every one taken after it).
		void Release(uint64_t savedTop) { top = savedTop; }

	private:
		alignas(64) uint8_t memory[Size];
		uint64_t top = 0;
	};

	// Made on first use; its bytes are cleared block by block as they are
	// handed out, so that the whole area is never touched at once.
	CallLocalsArea* CallLocalsInstance = nullptr;

	[[gnu::noinline]] CallLocalsArea& MakeCallLocals()
	{
		CallLocalsInstance = new CallLocalsArea;
		return *CallLocalsInstance;
	}

	[[gnu::always_inline]] inline CallLocalsArea& CallLocals()
	{
		if (!CallLocalsInstance) [[unlikely]]
			return MakeCallLocals();
		return *CallLocalsInstance;
	}

	// The struct whose properties are the frame's locals.
	UStruct* LocalsLayout(const Frame& frame)
	{
		return frame.IsState ? frame.StateFunc : frame.Func;
	}

	// The bytes that all elements of a property cover from its DataOffset.
	uint64_t ValueExtent(UProperty* property)
	{
		if (property->ArrayDimension <= 1)
			return property->Size();
		return uint64_t(property->ArrayDimension - 1) * property->GetElementStride() + property->Size();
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

	// What AllocateLocals found of a struct that lays out a block of script
	// locals: that every property lies inside the block and is of a kind a
	// zeroed block holds already. Kept, in a small cache by struct, while the
	// struct's properties and size stay as they were.
	struct PlainLocals
	{
		UStruct* Layout = nullptr;
		UProperty* const* Properties = nullptr;
		uint64_t PropertyCount = 0;
		uint64_t StructSize = 0;
	};

	PlainLocals& PlainLocalsSlot(UStruct* layout)
	{
		static PlainLocals cache[256];
		// A layout made after objects were given back may live at the
		// address of one that was, with its properties' list where that
		// one's was.
		static GCReclaimWatch reclaims;
		if (reclaims.ObjectsWereGivenBack()) [[unlikely]]
			std::fill(std::begin(cache), std::end(cache), PlainLocals());
		return cache[(reinterpret_cast<uintptr_t>(layout) >> 6) & 255];
	}

	bool KnownPlain(const PlainLocals& entry, UStruct* layout)
	{
		return entry.Layout == layout && entry.Properties == layout->Properties.Data && entry.PropertyCount == layout->Properties.Count &&
			entry.StructSize == layout->StructSize;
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

Frame::Frame(CallFrame, UObject* object, UStruct* func)
	: Object(object), Func(func), localsFromArea(true)
{
	if (!func || !TakeSmallPlainLocals(func)) [[unlikely]]
		AllocateLocals();
}

void Frame::DeleteIterators()
{
	for (size_t i = Iterators.size(); i > 0; i--)
		delete Iterators[i - 1];
	Iterators.clear();
}

bool Frame::ZeroWhenConstructed(const UProperty* property)
{
	return property->ValueKind >= ValueKind::Byte && property->ValueKind <= ValueKind::Object;
}

std::string Frame::GetDisassembly(Expression* expr)
{
	return PrintPrettyExpression::ToString(expr);
}

std::string Frame::GetQualifiedName() const
{
	std::string name;
	uint64_t steps = 0;
	for (UStruct* s = Func; s && steps < 100; s = s->OuterStruct, steps++)
		name = name.empty() ? s->Name.ToString() : s->Name.ToString() + "." + name;
	return name;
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

bool Frame::TakeSmallPlainLocals(UStruct* layout)
{
	// The usual call: plain locals known as such, in a small block of the
	// area.
	if (!localsFromArea || layout->NativeArgs || layout->StructSize > SmallLocals || layout->Alignment > alignof(uint64_t) ||
		!KnownPlain(PlainLocalsSlot(layout), layout)) [[unlikely]]
		return false;
	const uint64_t pieces = std::max<uint64_t>((layout->StructSize + ZeroPiece - 1) / ZeroPiece, 1);
	void* block = CallLocals().Allocate(pieces * ZeroPiece, alignof(uint64_t), areaTop);
	if (!block) [[unlikely]]
		RaiseScriptError("The script call stack is full: no room for the locals of " + layout->Name.ToString());
	uint8_t* bytes = static_cast<uint8_t*>(block);
	for (uint64_t k = 0; k < pieces; k++)
		std::memset(bytes + k * ZeroPiece, 0, ZeroPiece);
	localsPlain = true;
	Locals = block;
	LocalsStruct = layout;
	localsSize = std::max<uint64_t>(layout->StructSize, 1);
	return true;
}

void Frame::AllocateLocals()
{
	UStruct* layout = LocalsLayout(*this);
	if (!layout)
		return;
	if (TakeSmallPlainLocals(layout)) [[likely]]
		return;
	AllocateLocalsOf(layout);
}

void Frame::AllocateLocalsOf(UStruct* layout)
{
	// Script code reads and writes its locals as a block laid out by the
	// properties, parameters and all. A native's values lie on the
	// evaluator's value stack, never in a frame, so a struct whose locals are
	// native values (only a hostile package gives one script code) is
	// refused instead of having its locals written into values.
	if (layout->NativeArgs)
		RaiseScriptError("Script function " + layout->Name.ToString() + " has native values in place of script locals");
	uint64_t size = std::max<uint64_t>(layout->StructSize, 1);
	uint64_t alignment = std::bit_ceil(std::max<uint64_t>(layout->Alignment, sizeof(void*)));
	if (alignment > 4096)
		throw std::bad_alloc();

	void* block = nullptr;
	if (localsFromArea)
	{
		block = CallLocals().Allocate(size, alignment, areaTop);
		if (!block)
			RaiseScriptError("The script call stack is full: no room for the locals of " + layout->Name.ToString());
	}
	else if (posix_memalign(&block, size_t(alignment), size_t(size)) != 0)
	{
		throw std::bad_alloc();
	}
	std::memset(block, 0, size_t(size));

	auto giveBack = [&]() {
		if (localsFromArea)
			CallLocals().Release(areaTop);
		else
			std::free(block);
	};

	if (KnownPlain(PlainLocalsSlot(layout), layout))
	{
		localsPlain = true;
	}
	else
	{
		bool plain = true;
		uint64_t constructed = 0;
		try
		{
			for (; constructed < layout->Properties.Count; constructed++)
			{
				UProperty* property = layout->Properties[constructed];
				uint64_t extent = ValueExtent(property);
				if (property->DataOffset >= layout->StructSize || extent > layout->StructSize - property->DataOffset)
					ThrowError("Property offset out of bounds!");
				if (!Frame::ZeroWhenConstructed(property))
				{
					plain = false;
					property->ConstructValues(static_cast<uint8_t*>(block) + property->DataOffset);
				}
			}
		}
		catch (...)
		{
			for (uint64_t i = constructed; i > 0; i--)
			{
				UProperty* property = layout->Properties[i - 1];
				property->DestroyValues(static_cast<uint8_t*>(block) + property->DataOffset);
			}
			giveBack();
			throw;
		}
		if (plain)
		{
			PlainLocalsSlot(layout) = PlainLocals{ layout, layout->Properties.Data, layout->Properties.Count, layout->StructSize };
			localsPlain = true;
		}
	}
	Locals = block;
	LocalsStruct = layout;
	localsSize = size;
}

void Frame::ReleaseLocals()
{
	if (!Locals)
		return;
	if (!localsPlain)
	{
		for (UProperty* property : LocalsStruct->Properties)
		{
			if (!Frame::ZeroWhenConstructed(property))
				property->DestroyValues(static_cast<uint8_t*>(Locals) + property->DataOffset);
		}
	}
	if (localsFromArea)
		CallLocals().Release(areaTop);
	else
		std::free(Locals);
	Locals = nullptr;
	LocalsStruct = nullptr;
	localsSize = 0;
	localsPlain = false;
}

std::string Frame::GetCallStack()
{
	std::string text;
	for (uint64_t i = FrameStack.Count; i > 0; i--)
	{
		const Frame* frame = FrameStack[i - 1];
		if (!text.empty())
			text += "\r\n";
		text += "at ";
		text += frame->GetQualifiedName();
		UStruct* owner = frame->Func;
		if (!owner)
			continue;
		const Bytecode* code = owner->Bytecode.get();
		if (frame->NextStatement >= 1 && code && uint64_t(frame->NextStatement) <= code->Statements.Count)
		{
			Expression* statement = code->Statements[uint64_t(frame->NextStatement - 1)];
			int32_t line = DebugInfo::StatementLine(owner, statement);
			if (line >= 1)
				text += " line " + std::to_string(line);
			else
				text += " line " + std::to_string(owner->Line) + " [debug info failed]";
			text += ": " + GetDisassembly(statement);
		}
		else
		{
			text += " line " + std::to_string(owner->Line);
		}
	}
	return text;
}
