// The evaluator's handlers of script calls: by name honouring states, of a
// known function, by name ignoring states, and of natives by index, with the
// two short-circuit boolean operators handled in place.

#include "vm/evaluatorstate.h"

#include "package/ufield.h"
#include "vm/frame.h"
#include "vm/functionlookup.h"
#include "vm/nativefunctions.h"
#include "vm/scripterrors.h"

#include <type_traits>

using namespace Evaluator;

// The notes of the calls that cannot read their arguments as words lie in
// bytes the nodes had spare.
static_assert(sizeof(FinalFunctionExpression) == 40 && sizeof(NativeFunctionExpression) == 40);

namespace
{
	// Step 0 of a call: the arguments are evaluated in the caller's own context,
	// the leading ones that are leaves at once, the rest through the node
	// stack. True when all were leaves: the call can then be made at once, with
	// CurrentStatement made the call node again.
	bool EvaluateArguments(Registers& r, Expression* node, const Array<Expression*>& args)
	{
		PushContext(r.Context);
		r.Context = r.Self;
		uint64_t done = 0;
		while (done < args.Count && TryPushLeaf(r, args[done]))
			done++;
		for (uint64_t i = args.Count; i > done; i--)
			PushNode(args[i - 1]);
		if (done < args.Count)
			return false;
		CurrentStatement = node;
		return true;
	}

	// Step 1: the call on the saved context with the argument values where they
	// lie, then the result in their place.
	template<typename T, UFunction* (*Find)(T*, UObject*)>
	void Call(Registers& r, T* expr)
	{
		UObject* target = PopContext();
		r.Context = target;
		UFunction* function = Find(expr, target);
		Frame::CallWithStackArguments(function, target, expr->Args.Count);
	}

	// The handler of a call node.
	template<typename T, UFunction* (*Find)(T*, UObject*)>
	void CallHandler(Registers& r, Expression* node, int32_t step)
	{
		auto* expr = static_cast<T*>(node);
		if (step == 0 && !EvaluateArguments(r, node, expr->Args))
			return;
		Call<T, Find>(r, expr);
		PopNode();
	}

	// A call whose arguments are all leaves, made at once without a visit
	// through the node stack; false, with nothing done, for any other. The
	// caller's context is kept here while the arguments are pushed in self's.
	template<typename T, UFunction* (*Find)(T*, UObject*)>
	bool CallAtOnce(Registers& r, Expression* node)
	{
		auto* expr = static_cast<T*>(node);
		Expression* const* args = expr->Args.Data;
		const uint64_t count = expr->Args.Count;
		if constexpr (std::is_same_v<T, FinalFunctionExpression>)
		{
			// A function of plain parameters reads its arguments where they lie.
			UFunction* called = expr->CalledFunction;
			if (called && count <= NativeThunk::MaxWordArgs && expr->WordsRefusedAt != WordsStamp())
			{
				CurrentStatement = node;
				const bool done = (called->FunctionFlags & FunctionFlag::Native) ? CallWordsAtOnce(r, node, expr->WordsRefusedAt, called, r.Context, args, count) :
					CallScriptWordsAtOnce(r, node, expr->WordsRefusedAt, called, r.Context, args, count);
				if (done)
					return true;
			}
		}
		for (uint64_t i = 0; i < count; i++)
		{
			if (!args[i] || !LeafPushers[args[i]->Kind])
				return false;
		}
		CurrentStatement = node;
		UObject* target = r.Context;
		r.Context = r.Self;
		for (uint64_t i = 0; i < count; i++)
		{
			CurrentStatement = args[i];
			LeafPushers[args[i]->Kind](r, args[i]);
		}
		CurrentStatement = node;
		r.Context = target;
		UFunction* function = Find(expr, target);
		Frame::CallWithStackArguments(function, target, count);
		return true;
	}

	UFunction* FindVirtual(VirtualFunctionExpression* expr, UObject* target)
	{
		UFunction* function = FindVirtualFunction(target, expr->FunctionName);
		if (!function)
			RaiseScriptError("Script virtual function " + expr->FunctionName.ToString() + " not found!");
		return function;
	}

	UFunction* FindFinal(FinalFunctionExpression* expr, UObject*)
	{
		if (!expr->CalledFunction)
			RaiseScriptError("Call of a function that no package has loaded");
		return expr->CalledFunction;
	}

	UFunction* FindGlobal(GlobalFunctionExpression* expr, UObject* target)
	{
		UFunction* function = FindGlobalFunction(target, expr->FunctionName);
		if (!function)
			RaiseScriptError("Script global function " + expr->FunctionName.ToString() + " not found!");
		return function;
	}

	UFunction* FindNativeByIndex(NativeFunctionExpression* expr, UObject*)
	{
		const Array<UFunction*>& table = NativeFunctions::FunctionTable();
		UFunction* function = nullptr;
		if (expr->NativeIndex >= 0 && uint64_t(expr->NativeIndex) < table.Count)
			function = table[uint64_t(expr->NativeIndex)];
		if (!function)
			RaiseScriptError("Native function " + std::to_string(expr->NativeIndex) + " is not loaded");
		return function;
	}

	void ShortCircuit(Registers& r, NativeFunctionExpression* expr, int32_t step)
	{
		bool isAnd = expr->NativeIndex == BooleanAndIndex;
		if (expr->Args.Count < 2)
			RaiseScriptError(std::string("The boolean ") + (isAnd ? "and" : "or") + " needs two operands");
		if (step == 0)
		{
			PushContext(r.Context);
			r.Context = r.Self;
			PushNode(expr->Args[0]);
			return;
		}
		if (step == 1)
		{
			bool first = PopValue().ToBool();
			if (first == isAnd)
			{
				PushNode(expr->Args[1]);
				return;
			}
			r.Context = PopContext();
			PushValue(ExpressionValue::FromBool(first));
			PopNode();
			return;
		}
		r.Context = PopContext();
		bool second = PopValue().ToBool();
		PushValue(ExpressionValue::FromBool(second));
		PopNode();
	}

	void NativeCall(Registers& r, Expression* node, int32_t step)
	{
		auto* expr = static_cast<NativeFunctionExpression*>(node);
		if (expr->NativeIndex == BooleanAndIndex || expr->NativeIndex == BooleanOrIndex)
		{
			ShortCircuit(r, expr, step);
			return;
		}
		CallHandler<NativeFunctionExpression, FindNativeByIndex>(r, node, step);
	}

	bool NativeCallAtOnce(Registers& r, Expression* node)
	{
		auto* expr = static_cast<NativeFunctionExpression*>(node);
		if (expr->NativeIndex == BooleanAndIndex || expr->NativeIndex == BooleanOrIndex)
			return false;
		// A native of plain values reads its arguments where they lie.
		const Array<UFunction*>& table = NativeFunctions::FunctionTable();
		const uint64_t count = expr->Args.Count;
		if (expr->WordsRefusedAt != WordsStamp() && count <= NativeThunk::MaxWordArgs && uint64_t(uint32_t(expr->NativeIndex)) < table.Count)
		{
			CurrentStatement = node;
			if (CallWordsAtOnce(r, node, expr->WordsRefusedAt, table.Data[uint32_t(expr->NativeIndex)], r.Context, expr->Args.Data, count))
				return true;
		}
		return CallAtOnce<NativeFunctionExpression, FindNativeByIndex>(r, node);
	}
}

void Evaluator::AddCallHandlers(Handler* table)
{
	table[VirtualFunctionExpression::KindNumber] = CallHandler<VirtualFunctionExpression, FindVirtual>;
	table[FinalFunctionExpression::KindNumber] = CallHandler<FinalFunctionExpression, FindFinal>;
	table[GlobalFunctionExpression::KindNumber] = CallHandler<GlobalFunctionExpression, FindGlobal>;
	table[NativeFunctionExpression::KindNumber] = NativeCall;
	AtOnce[VirtualFunctionExpression::KindNumber] = CallAtOnce<VirtualFunctionExpression, FindVirtual>;
	AtOnce[FinalFunctionExpression::KindNumber] = CallAtOnce<FinalFunctionExpression, FindFinal>;
	AtOnce[GlobalFunctionExpression::KindNumber] = CallAtOnce<GlobalFunctionExpression, FindGlobal>;
	AtOnce[NativeFunctionExpression::KindNumber] = NativeCallAtOnce;
}
