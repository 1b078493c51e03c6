#pragma once

// The evaluator's machine, shared by its handler files: three process-wide
// stacks of fixed size that never move, and the registers of one evaluation.
// Internal to the script machine.

#include "vm/evalresult.h"
#include "vm/expression.h"
#include "vm/expressionvalue.h"
#include "vm/frame.h"

#include <cstdint>
#include <new>
#include <utility>

class UObject;

namespace Evaluator
{
	constexpr int StackSize = 1000;

	struct NodeEntry
	{
		Expression* Node;
		int32_t Step;
	};

	// The registers of one evaluation.
	struct Registers
	{
		EvalResult* Result;
		UObject* Self;
		UObject* Context;
		void* Locals;
		uint64_t LocalsSize;
	};

	extern NodeEntry NodeStack[StackSize];
	extern int NodeCount;
	extern UObject* ContextStack[StackSize];
	extern int ContextCount;
	extern int ValueCount;
	// The storage of the value slots.
	alignas(ExpressionValue) extern unsigned char ValueStorage[StackSize * sizeof(ExpressionValue)];
	// The value slots; a slot above the top owns nothing.
	inline ExpressionValue* ValueSlots() { return reinterpret_cast<ExpressionValue*>(ValueStorage); }

	// Raises the script error for a full stack.
	[[noreturn]] void StackFull(const char* which);

	inline void PushNode(Expression* node)
	{
		if (NodeCount >= StackSize)
			StackFull("node");
		NodeStack[NodeCount++] = { node, 0 };
	}

	// Removes the top entry (the handler's own, once its children are done).
	inline void PopNode() { NodeCount--; }

	inline void PushValue(ExpressionValue&& value)
	{
		if (ValueCount >= StackSize)
			StackFull("value");
		new (&ValueSlots()[ValueCount]) ExpressionValue(std::move(value));
		ValueCount++;
	}

	inline void PushNone() { PushValue(ExpressionValue()); }

	// Pushes a copy of the value (a reference stays a reference).
	inline void PushCopy(const ExpressionValue& value)
	{
		if (ValueCount >= StackSize)
			StackFull("value");
		new (&ValueSlots()[ValueCount]) ExpressionValue(value);
		ValueCount++;
	}

	inline ExpressionValue PopValue()
	{
		ExpressionValue* slot = &ValueSlots()[--ValueCount];
		ExpressionValue value(std::move(*slot));
		slot->~ExpressionValue();
		return value;
	}

	// (The count is kept in a local, so that it is not written back for each
	// value.)
	inline void DropValues(int count)
	{
		ExpressionValue* slots = ValueSlots();
		int top = ValueCount;
		for (int i = 0; i < count; i++)
			slots[--top].~ExpressionValue();
		ValueCount = top;
	}

	inline ExpressionValue& TopValue() { return ValueSlots()[ValueCount - 1]; }

	inline void PushContext(UObject* context)
	{
		if (ContextCount >= StackSize)
			StackFull("context");
		ContextStack[ContextCount++] = context;
	}

	inline UObject* PopContext() { return ContextStack[--ContextCount]; }

	using Handler = void (*)(Registers& r, Expression* node, int32_t step);

	// Pushes a reference to the variable at the address (see
	// ExpressionValue::ReferenceTo).
	inline void PushReference(void* address, UProperty* owner, ExpressionValueType type, uint32_t boolMask)
	{
		if (ValueCount >= StackSize)
			StackFull("value");
		new (&ValueSlots()[ValueCount]) ExpressionValue(ExpressionValue::ReferenceTo{}, address, owner, type, boolMask);
		ValueCount++;
	}

	// Pushes the value of a node that has no children to evaluate (a variable
	// or a constant); by kind, null for the other kinds. Filled with the
	// handler table.
	using LeafPusher = void (*)(Registers& r, Expression* node);
	extern LeafPusher LeafPushers[256];

	// Takes up a leaf node as the machine would (CurrentStatement becomes the
	// node, its value is pushed) without a visit through the node stack; false,
	// with nothing done, for any other node.
	inline bool TryPushLeaf(Registers& r, Expression* node)
	{
		LeafPusher push = node ? LeafPushers[node->Kind] : nullptr;
		if (!push)
			return false;
		CurrentStatement = node;
		push(r, node);
		return true;
	}

	// The arguments of a call read as words for a native's word entry (see
	// NativeThunk::Words), argument i of the value type in byte i of types:
	// true when each is a variable or constant of its parameter's type, then
	// taken up as TryPushLeaf would take it (CurrentStatement moved to a
	// variable while it is found, a variable outside its block raising) with
	// its word read in place of its value pushed. False for any other
	// argument; the arguments before it may have been taken up then.
	bool ReadWordArguments(Registers& r, Expression* const* nodes, uint64_t count, uint32_t types, uint32_t* words);

	// A call node's native of plain values called at once through its word
	// entry on the object, when its plan allows it and ReadWordArguments reads
	// every argument: its result pushed (None when it failed, its error
	// logged), true. False otherwise, with nothing done but the arguments that
	// ReadWordArguments took up.
	bool CallWordsAtOnce(Registers& r, Expression* node, UFunction* func, UObject* object, Expression* const* args, uint64_t count);

	// The same for a script function whose arguments ReadWordArguments reads
	// (bytes, ints and floats) and whose other parameters need nothing made:
	// the function runs on them, its result pushed, true. False otherwise,
	// with nothing done but the arguments that ReadWordArguments took up.
	bool CallScriptWordsAtOnce(Registers& r, Expression* node, UFunction* func, UObject* object, Expression* const* args, uint64_t count);

	// The nodes whose value can be made at once: the leaves, and calls whose
	// arguments are all leaves. By kind; an entry returns false, with nothing
	// done, for a node it cannot take.
	using AtOnceEvaluator = bool (*)(Registers& r, Expression* node);
	extern AtOnceEvaluator AtOnce[256];

	// The same for a statement whose value nobody takes (it may leave another
	// value than AtOnce would); null entries fall back to AtOnce.
	extern AtOnceEvaluator AtOnceAsStatement[256];

	// Takes up such a node as the machine would (CurrentStatement set to each
	// node taken up, the node's one value pushed) without visits through the
	// node stack; false, with nothing done, for any other node.
	inline bool TryEvaluateAtOnce(Registers& r, Expression* node)
	{
		AtOnceEvaluator evaluate = node ? AtOnce[node->Kind] : nullptr;
		return evaluate && evaluate(r, node);
	}

	// A statement of a frame's code whose value nobody takes, run at once when
	// all of it can be: its value (whatever it is) is left on the stack, and
	// the result (clean before) tells what the statement asks; false, with
	// nothing done but CurrentStatement moved to it, for any other statement.
	// An error may leave values above the stack's count at the start.
	bool StatementAtOnce(Registers& r, Expression* statement);
	// Frame::Evaluate without the attempt to make the root at once.
	void EvaluateThroughNodes(EvalResult& result, Expression* root, UObject* self, UObject* context, void* locals, uint64_t localsSize, bool keepValue);

	// The handlers of values, variables, contexts, arrays, assignment, object
	// creation, casts and conversions, and of calls, by kind; null for the
	// kinds they do not serve.
	void AddValueHandlers(Handler* table);
	void AddCallHandlers(Handler* table);
}
