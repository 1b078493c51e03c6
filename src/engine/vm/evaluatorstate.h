#pragma once

// The evaluator's machine, shared by its handler files: three process-wide
// stacks of fixed size that never move, and the registers of one evaluation.
// Internal to the script machine.

#include "package/ufield.h"
#include "package/uobject.h"
#include "package/uproperty.h"
#include "vm/evalresult.h"
#include "vm/expression.h"
#include "vm/expressionvalue.h"
#include "vm/frame.h"
#include "vm/nativefunctions.h"

#include <cstdint>
#include <cstring>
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

	// The stamp a call node's note that it cannot read its arguments as words
	// holds (see FinalFunctionExpression::WordsRefusedAt): the low bits of a
	// number that changes whenever the native tables change or a function is
	// destroyed.
	[[gnu::always_inline]] inline uint16_t WordsStamp()
	{
		return uint16_t(NativeFunctions::Generation() + UFunction::DestroyedCount);
	}

	// Keeps in a variable node the extent and value type of the property it
	// now names; returns the extent. An extent too large to keep is found
	// again next time.
	[[gnu::noinline]] uint64_t LayOutVariable(LocalVariableExpression* node);
	[[gnu::noinline]] uint64_t LayOutVariable(InstanceVariableExpression* node);
	// Raises the error of a variable outside its block.
	[[noreturn, gnu::noinline, gnu::cold]] void PropertyOutOfBounds();

	// The address of a variable node's data in a block of the size, checked
	// to lie inside it (else raising); null when there is no block or no
	// property.
	template<typename T>
	[[gnu::always_inline]] inline void* CheckedAddress(T* node, void* data, uint64_t size)
	{
		UProperty* property = node->Property;
		if (!data || !property)
			return nullptr;
		uint64_t extent = node->PropertyExtent;
		if (node->LaidOutProperty != property) [[unlikely]]
			extent = LayOutVariable(node);
		if (property->DataOffset >= size || extent > size - property->DataOffset) [[unlikely]]
			PropertyOutOfBounds();
		return static_cast<uint8_t*>(data) + property->DataOffset;
	}

	// What ReadWordArguments found: every word read; an argument that can never
	// be read so (of another kind or type); one that cannot be read so now (a
	// variable without its block).
	enum class WordArguments
	{
		Read,
		Refused,
		NotNow
	};

	// The word of a variable node's value when the variable is of the type.
	template<typename V>
	[[gnu::always_inline]] inline WordArguments ReadVariableWord(V* node, void* data, uint64_t size, uint32_t type, uint32_t& word)
	{
		CurrentStatement = node;
		const void* address = CheckedAddress(node, data, size);
		if (!address)
			return WordArguments::NotNow;
		if (node->PropertyValueType != type)
			return WordArguments::Refused;
		if (type == uint32_t(ExpressionValueType::Byte))
			word = *static_cast<const uint8_t*>(address);
		else if (type == uint32_t(ExpressionValueType::Bool))
			word = (*static_cast<const uint32_t*>(address) & node->Property->BitMask) != 0 ? 1 : 0;
		else
			std::memcpy(&word, address, 4);
		return WordArguments::Read;
	}

	// ReadWordArguments for one argument of any kind, the word read into word.
	[[gnu::noinline]] WordArguments ReadAnyWordArgument(Registers& r, Expression* node, uint32_t type, uint32_t& word);

	// The arguments of a call read as words for a native's word entry (see
	// NativeThunk::Words), argument i of the value type in byte i of types:
	// Read when each is a variable or constant of its parameter's type, then
	// taken up as TryPushLeaf would take it (CurrentStatement moved to a
	// variable while it is found, a variable outside its block raising) with
	// its word read in place of its value pushed. Otherwise Refused or NotNow
	// for the first argument that is not; the arguments before it may have
	// been taken up then.
	[[gnu::always_inline]] inline WordArguments ReadWordArguments(Registers& r, Expression* const* nodes, uint64_t count, uint32_t types, uint32_t* words)
	{
		for (uint64_t i = 0; i < count; i++, types >>= 8)
		{
			Expression* node = nodes[i];
			const uint32_t type = types & 255;
			const uint8_t kind = node ? node->Kind : 255;
			// A local number of its parameter's type, laid out and inside the
			// block, and an int constant, the usual arguments, are read here;
			// any other goes the whole way.
			if (kind == LocalVariableExpression::KindNumber)
			{
				auto* variable = static_cast<LocalVariableExpression*>(node);
				UProperty* property = variable->Property;
				if (property && variable->LaidOutProperty == property && variable->PropertyValueType == type && r.Locals &&
					(type == uint32_t(ExpressionValueType::Int) || type == uint32_t(ExpressionValueType::Float)))
				{
					const uint64_t offset = property->DataOffset;
					if (offset < r.LocalsSize && variable->PropertyExtent <= r.LocalsSize - offset) [[likely]]
					{
						CurrentStatement = node;
						std::memcpy(&words[i], static_cast<const uint8_t*>(r.Locals) + offset, 4);
						continue;
					}
				}
			}
			else if (kind == IntConstExpression::KindNumber && type == uint32_t(ExpressionValueType::Int))
			{
				words[i] = uint32_t(static_cast<IntConstExpression*>(node)->Value);
				continue;
			}
			const WordArguments read = ReadAnyWordArgument(r, node, type, words[i]);
			if (read != WordArguments::Read)
				return read;
		}
		return WordArguments::Read;
	}

	// A call node's native of plain values called at once through its word
	// entry on the object, when its plan allows it and ReadWordArguments reads
	// every argument: its result pushed (None when it failed, its error
	// logged), true. False otherwise, with nothing done but the arguments that
	// ReadWordArguments took up.
	// refusedAt is the call node's note that the call cannot be made so (see
	// FinalFunctionExpression::WordsRefusedAt), read and kept here.
	bool CallWordsAtOnce(Registers& r, Expression* node, uint16_t& refusedAt, UFunction* func, UObject* object, Expression* const* args, uint64_t count);

	// The native indices of the boolean and and or, which evaluate their second
	// operand only when it counts.
	constexpr int32_t BooleanAndIndex = 130;
	constexpr int32_t BooleanOrIndex = 132;

	// A native call node made at once as CallWordsAtOnce makes it on the
	// context object, its result given back as a word in place of pushed: the
	// result's value type; -1 when the native failed (its error logged, its
	// result None); 0 for a node it cannot make so (the boolean and and or
	// among them), with nothing done but the arguments ReadWordArguments took
	// up.
	int32_t NativeWordAtOnce(Registers& r, Expression* node, uint32_t& word);

	// The value of a word call's result of the type NativeWordAtOnce gave (not
	// 0): the word as a value of its type, None when the native failed.
	[[gnu::always_inline]] inline ExpressionValue WordValue(int32_t type, uint32_t word)
	{
		return type > 0 ? ExpressionValue(ExpressionValue::WordOf{}, ExpressionValueType(type), word) : ExpressionValue();
	}

	// Pushes that value; the call found room for it before it ran.
	[[gnu::always_inline]] inline void PushWordValue(int32_t type, uint32_t word)
	{
		new (&ValueSlots()[ValueCount]) ExpressionValue(WordValue(type, word));
		ValueCount++;
	}

	// NativeWordAtOnce for any node: 0 at once for a node of another kind or
	// one that noted it cannot be made so.
	[[gnu::always_inline]] inline int32_t TryNativeWordAtOnce(Registers& r, Expression* node, uint32_t& word)
	{
		if (!node || node->Kind != NativeFunctionExpression::KindNumber || static_cast<NativeFunctionExpression*>(node)->WordsRefusedAt == WordsStamp())
			return 0;
		return NativeWordAtOnce(r, node, word);
	}

	// The same for a script function whose arguments ReadWordArguments reads
	// (bytes, ints and floats) and whose other parameters need nothing made:
	// the function runs on them, its result pushed, true. False otherwise,
	// with nothing done but the arguments that ReadWordArguments took up.
	bool CallScriptWordsAtOnce(Registers& r, Expression* node, uint16_t& refusedAt, UFunction* func, UObject* object, Expression* const* args, uint64_t count);

	// The value type the word calls below give for a result that is no word:
	// the result is pushed in its place.
	constexpr int32_t ResultPushed = -2;

	// A final function call node made at once as CallAtOnce makes it through
	// CallWordsAtOnce or CallScriptWordsAtOnce, its result given back as
	// NativeWordAtOnce gives it: a script function's result of byte, int or
	// float as its word, any other result pushed (ResultPushed). 0, with
	// nothing done but the arguments ReadWordArguments took up, for a call it
	// cannot make so. The node calls a function, with at most MaxWordArgs
	// arguments, and has no note that it cannot be made so.
	int32_t FinalWordAtOnce(Registers& r, Expression* node, uint32_t& word);

	// NativeWordAtOnce or FinalWordAtOnce for any node: 0 at once for a node of
	// another kind or one they cannot take.
	[[gnu::always_inline]] inline int32_t TryWordAtOnce(Registers& r, Expression* node, uint32_t& word)
	{
		if (!node)
			return 0;
		if (node->Kind == NativeFunctionExpression::KindNumber)
			return static_cast<NativeFunctionExpression*>(node)->WordsRefusedAt == WordsStamp() ? 0 : NativeWordAtOnce(r, node, word);
		if (node->Kind == FinalFunctionExpression::KindNumber)
		{
			auto* call = static_cast<FinalFunctionExpression*>(node);
			if (!call->CalledFunction || call->Args.Count > NativeThunk::MaxWordArgs || call->WordsRefusedAt == WordsStamp())
				return 0;
			return FinalWordAtOnce(r, node, word);
		}
		return 0;
	}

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
