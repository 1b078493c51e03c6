// The expression evaluator: one statement or expression tree walked without
// native recursion, with three process-wide stacks and one handler per node
// kind. This file holds the machine and the handlers of statements and
// control flow; values and calls have files of their own.

#include "vm/evaluatorstate.h"

#include "package/uobject.h"
#include "vm/frame.h"
#include "vm/iterator.h"
#include "vm/scripterrors.h"

#include <array>
#include <string>

namespace Evaluator
{
	// Evaluations can nest, and they share these stacks: each remembers the counts at its start
	// and works above them, so entries below belong to evaluations still under way.
	NodeEntry NodeStack[StackSize];
	int NodeCount = 0;
	UObject* ContextStack[StackSize];
	int ContextCount = 0;
	int ValueCount = 0;
	LeafPusher LeafPushers[256] = {};
	AtOnceEvaluator AtOnce[256] = {};
	AtOnceEvaluator AtOnceAsStatement[256] = {};

	// Raw bytes, so that no slot is constructed before a push. A value lives in a slot from its
	// placement new until PopValue or DropValues destroys it, so lowering ValueCount by hand would
	// skip destructors.
	alignas(ExpressionValue) unsigned char ValueStorage[StackSize * sizeof(ExpressionValue)];

	// The pushes that check for room call this before they write, so the full stack keeps its
	// count and its entries stay valid for the cleanup.
	void StackFull(const char* which)
	{
		RaiseScriptError(std::string("Script evaluation is nested too deeply (the ") + which + " stack is full)");
	}
}

using namespace Evaluator;

namespace
{
	// Evaluates the one child, then the node's value is the child's.
	void PassThrough(Expression* child, int32_t step)
	{
		// The child goes on top of this node and is visited until it pops itself. The node is then
		// visited again with step 1, and the child's value is already where its own should be.
		if (step == 0)
			PushNode(child);
		else
			PopNode();
	}

	void SetKindAndYieldNone(Registers& r, EvalResultKind kind)
	{
		r.Result->Kind = kind;
		PushNone();
		PopNode();
	}

	[[noreturn]] void NotImplemented(const char* text)
	{
		RaiseScriptError(text);
	}

	void Return(Registers& r, Expression* node, int32_t step)
	{
		auto* expr = static_cast<ReturnExpression*>(node);
		if (step == 0)
		{
			// A value made at once lets the return finish in this same visit. Otherwise the child
			// is pushed and the return completes at step 1.
			if (expr->Value && !TryEvaluateAtOnce(r, expr->Value))
			{
				PushNode(expr->Value);
				return;
			}
			if (!expr->Value)
				PushNone();
			// Evaluating the value may have moved CurrentStatement to a child, and no new visit
			// from the loop will set it back here.
			CurrentStatement = node;
		}
		r.Result->Kind = EvalResultKind::Return;
		PopNode();
	}

	// The switched value is not popped: it stays on the stack, from where TakeValues moves it into
	// the result when it is kept.
	void Switch(Registers& r, Expression* node, int32_t step)
	{
		if (step == 0)
		{
			PushNode(static_cast<SwitchExpression*>(node)->Value);
			return;
		}
		r.Result->Kind = EvalResultKind::Switch;
		PopNode();
	}

	void Jump(Registers& r, Expression* node, int32_t)
	{
		auto* expr = static_cast<JumpExpression*>(node);
		r.Result->JumpOffset = expr->Offset;
		r.Result->JumpTarget = expr->TargetStatement;
		SetKindAndYieldNone(r, EvalResultKind::Jump);
	}

	void JumpIfNot(Registers& r, Expression* node, int32_t step)
	{
		auto* expr = static_cast<JumpIfNotExpression*>(node);
		if (step == 0)
		{
			if (!TryEvaluateAtOnce(r, expr->Condition))
			{
				PushNode(expr->Condition);
				return;
			}
			CurrentStatement = node;
		}
		// Popping the condition leaves this node without a value of its own. When the condition is
		// true the result is not touched, so it must have been cleared to Next beforehand.
		if (!PopValue().ToBool())
		{
			r.Result->Kind = EvalResultKind::Jump;
			r.Result->JumpOffset = expr->Offset;
			r.Result->JumpTarget = expr->TargetStatement;
		}
		PopNode();
	}

	void Stop(Registers& r, Expression*, int32_t)
	{
		SetKindAndYieldNone(r, EvalResultKind::Stop);
	}

	void Assert(Registers& r, Expression* node, int32_t step)
	{
		auto* expr = static_cast<AssertExpression*>(node);
		if (step == 0)
		{
			PushNode(expr->Condition);
			return;
		}
		if (!PopValue().ToBool())
			RaiseScriptError("Script assert failed for " + (r.Self ? r.Self->Name.ToString() : std::string("None")) + " line " + std::to_string(expr->SourceLine));
		PushNone();
		PopNode();
	}

	void YieldNone(Registers&, Expression*, int32_t)
	{
		PushNone();
		PopNode();
	}

	void LabelTable(Registers&, Expression*, int32_t)
	{
		NotImplemented("Label table expression is not implemented");
	}

	void GotoLabel(Registers& r, Expression* node, int32_t step)
	{
		if (step == 0)
		{
			PushNode(static_cast<GotoLabelExpression*>(node)->Label);
			return;
		}
		r.Result->Kind = EvalResultKind::GotoLabel;
		// The label travels in the result and its value is popped, so this statement leaves
		// nothing on the stack.
		r.Result->Label = PopValue().ToName();
		PopNode();
	}

	void EatString(Registers&, Expression* node, int32_t step)
	{
		if (step == 0)
		{
			PushNode(static_cast<EatStringExpression*>(node)->Value);
			return;
		}
		// The string is destroyed and None takes its slot, so the node still yields one value.
		DropValues(1);
		PushNone();
		PopNode();
	}

	void IteratorStart(Registers& r, Expression* node, int32_t step)
	{
		auto* expr = static_cast<IteratorExpression*>(node);
		if (step == 0)
		{
			PushNode(expr->Value);
			return;
		}
		r.Result->Kind = EvalResultKind::IteratorPush;
		// Ownership moves from PendingIterator to the result. An iterator already held there is
		// deleted first so it does not leak, and PendingIterator is nulled so that the same object
		// is not owned twice.
		delete r.Result->Iterator;
		r.Result->Iterator = PendingIterator;
		PendingIterator = nullptr;
		// For a foreach this offset is the end of the loop, not a jump to make now: the kind is
		// IteratorPush.
		r.Result->JumpOffset = expr->EndOffset;
		PopNode();
	}

	void IteratorPop(Registers& r, Expression*, int32_t)
	{
		SetKindAndYieldNone(r, EvalResultKind::IteratorPop);
	}

	void IteratorNext(Registers& r, Expression*, int32_t)
	{
		SetKindAndYieldNone(r, EvalResultKind::IteratorNext);
	}

	void Skip(Registers&, Expression* node, int32_t step)
	{
		PassThrough(static_cast<SkipExpression*>(node)->Value, step);
	}

	void Unknown0x2b(Registers&, Expression* node, int32_t step)
	{
		PassThrough(static_cast<Unknown0x2bExpression*>(node)->Value, step);
	}

	void NativeParm(Registers&, Expression*, int32_t)
	{
		NotImplemented("Native parm expression is not implemented");
	}

	void Unknown0x46(Registers&, Expression*, int32_t)
	{
		NotImplemented("Unknown0x46 expression encountered");
	}

	void Construct(Registers&, Expression*, int32_t)
	{
		NotImplemented("Construct expression not implemented");
	}

	// A statement whose parts can all be made at once, run as its handler would
	// without visits through the node stack; false, with nothing done but
	// CurrentStatement moved to it, for any other. Without keepValue the
	// value it leaves is the caller's to drop, whatever it is.
	[[gnu::always_inline]] inline bool StatementAtOnce(Registers& r, Expression* node, bool keepValue)
	{
		CurrentStatement = node;
		switch (node->Kind)
		{
		case JumpIfNotExpression::KindNumber:
		{
			auto* expr = static_cast<JumpIfNotExpression*>(node);
			// A call of plain values as the condition gives its word.
			Expression* test = expr->Condition;
			uint32_t word = 0;
			// The outcome is a positive value type with its word, -1 for a native that failed,
			// ResultPushed (-2) for a value on the stack, or 0 when no call was made.
			const int32_t type = TryWordAtOnce(r, test, word);
			bool condition;
			if (type == int32_t(ExpressionValueType::Bool))
			{
				condition = word != 0;
			}
			else if (type == ResultPushed)
			{
				// This case must come before the general non-zero one, which would read -2 as None
				// and leave the pushed value behind.
				condition = TopValue().ToBool();
				DropValues(1);
			}
			else if (type != 0)
			{
				// Covers byte, int and float words, and also -1, for which WordValue gives None.
				condition = WordValue(type, word).ToBool();
			}
			else
			{
				// Trying again is harmless after a 0, since at most arguments were read and no
				// function has run.
				if (!TryEvaluateAtOnce(r, test))
					return false;
				condition = TopValue().ToBool();
				DropValues(1);
			}
			CurrentStatement = node;
			if (!condition)
			{
				r.Result->Kind = EvalResultKind::Jump;
				r.Result->JumpOffset = expr->Offset;
				r.Result->JumpTarget = expr->TargetStatement;
			}
			return true;
		}
		case ReturnExpression::KindNumber:
		{
			auto* expr = static_cast<ReturnExpression*>(node);
			if (expr->Value)
			{
				if (!TryEvaluateAtOnce(r, expr->Value))
					return false;
			}
			else
			{
				PushNone();
			}
			CurrentStatement = node;
			r.Result->Kind = EvalResultKind::Return;
			return true;
		}
		default:
		{
			// An entry of AtOnceAsStatement may leave a different value than the expression has,
			// so it is passed over when the value is wanted.
			AtOnceEvaluator evaluate = keepValue ? nullptr : AtOnceAsStatement[node->Kind];
			if (!evaluate)
				evaluate = AtOnce[node->Kind];
			return evaluate && evaluate(r, node);
		}
		}
	}

	std::array<Handler, 91> MakeTable()
	{
		// Kinds that are given no handler stay null, which EvaluateNodes reports as unknown. A new
		// kind of 91 or more needs a larger array here and in the other places that name its size.
		std::array<Handler, 91> table{};
		table[ReturnExpression::KindNumber] = Return;
		table[SwitchExpression::KindNumber] = Switch;
		table[JumpExpression::KindNumber] = Jump;
		table[JumpIfNotExpression::KindNumber] = JumpIfNot;
		table[StopExpression::KindNumber] = Stop;
		table[Unknown0x15Expression::KindNumber] = Stop;
		table[AssertExpression::KindNumber] = Assert;
		table[CaseExpression::KindNumber] = YieldNone;
		table[NothingExpression::KindNumber] = YieldNone;
		table[FunctionArgumentsExpression::KindNumber] = YieldNone;
		table[LabelTableExpression::KindNumber] = LabelTable;
		table[GotoLabelExpression::KindNumber] = GotoLabel;
		table[EatStringExpression::KindNumber] = EatString;
		table[IteratorExpression::KindNumber] = IteratorStart;
		table[IteratorPopExpression::KindNumber] = IteratorPop;
		table[IteratorNextExpression::KindNumber] = IteratorNext;
		table[SkipExpression::KindNumber] = Skip;
		table[Unknown0x2bExpression::KindNumber] = Unknown0x2b;
		table[NativeParmExpression::KindNumber] = NativeParm;
		table[Unknown0x46Expression::KindNumber] = Unknown0x46;
		table[ConstructExpression::KindNumber] = Construct;
		// AddCallHandlers also fills AtOnce, a global table. That works during startup because
		// those tables are zeroed before any dynamic initialization runs.
		AddValueHandlers(table.data());
		AddCallHandlers(table.data());
		return table;
	}

	// Made when the program starts, with the tables of what is made at once.
	const std::array<Handler, 91> HandlerTable = MakeTable();

	const std::array<Handler, 91>& Handlers()
	{
		return HandlerTable;
	}
}

namespace
{
	// The end of an evaluation: the value left above valueEntry is the
	// result's when it is kept, and the stack goes back to valueEntry.
	inline void TakeValues(EvalResult& result, int valueEntry, bool keepValue)
	{
		// A conditional jump or a goto leaves no value; the result then keeps the None that Clear
		// gave it.
		if (ValueCount > valueEntry)
		{
			if (keepValue)
				result.Value = std::move(TopValue());
			// The moved-from top is destroyed too. With valueEntry 4 and ValueCount 6, slot 5 is
			// moved out, slots 5 and 4 are destroyed and the count is 4 again.
			DropValues(ValueCount - valueEntry);
		}
	}

	// Evaluate through the node stack from the root (or a None root).
	[[gnu::noinline]] void EvaluateNodes(Registers& r, Expression* root, bool keepValue)
	{
		const std::array<Handler, 91>& handlers = Handlers();
		const int nodeEntry = NodeCount;
		const int valueEntry = ValueCount;
		const int contextEntry = ContextCount;
		try
		{
			PushNode(root);
			// The bound is the count at entry, not zero, so a nested evaluation stops before it
			// reaches the nodes of the outer one.
			while (NodeCount > nodeEntry)
			{
				NodeEntry& entry = NodeStack[NodeCount - 1];
				// The step is advanced before the handler runs, because the handler may pop this
				// entry and its slot may be reused. A switch sees step 0, pushes its operand, and
				// sees step 1 once the operand has popped itself.
				int32_t step = entry.Step++;
				Expression* node = entry.Node;
				if (!node)
				{
					// A missing operand of a damaged script reads as None.
					PopNode();
					PushNone();
					continue;
				}
				CurrentStatement = node;
				// The bound is tested before the table is indexed, as a kind can exceed its 91
				// entries.
				if (node->Kind >= handlers.size() || !handlers[node->Kind])
					RaiseScriptError("Unknown expression kind " + std::to_string(node->Kind));
				handlers[node->Kind](r, node, step);
			}
			TakeValues(*r.Result, valueEntry, keepValue);
		}
		catch (...)
		{
			// Node and context entries are plain data, so resetting the counts is enough; values
			// have destructors and must be dropped one by one.
			NodeCount = nodeEntry;
			ContextCount = contextEntry;
			if (ValueCount > valueEntry)
				DropValues(ValueCount - valueEntry);
			throw;
		}
	}
}

bool Evaluator::StatementAtOnce(Registers& r, Expression* statement)
{
	// The qualifier and third argument select the local function, which this function's own name
	// would otherwise hide. No cleanup happens here: the caller drops the value, also after an
	// error.
	return ::StatementAtOnce(r, statement, false);
}

void Evaluator::EvaluateThroughNodes(EvalResult& result, Expression* root, UObject* self, UObject* context, void* locals, uint64_t localsSize, bool keepValue)
{
	result.Clear();
	Registers r{ &result, self, context, locals, localsSize };
	EvaluateNodes(r, root, keepValue);
}

void Frame::Evaluate(EvalResult& result, Expression* root, UObject* self, UObject* context, void* locals, uint64_t localsSize, bool keepValue)
{
	const int valueEntry = ValueCount;

	// Must precede the attempt, since handlers write only the fields they need. It also deletes an
	// iterator nobody took over.
	result.Clear();
	Registers r{ &result, self, context, locals, localsSize };
	if (root)
	{
		// Made at once, nothing but values is pushed: no node or context entry
		// is left to take back after an error.
		bool done;
		try
		{
			done = StatementAtOnce(r, root, keepValue);
		}
		catch (...)
		{
			if (ValueCount > valueEntry)
				DropValues(ValueCount - valueEntry);
			throw;
		}
		if (done)
		{
			TakeValues(result, valueEntry, keepValue);
			return;
		}
	}
	// Reached for a null root, which yields None, and for a root that could not be made at once,
	// which starts over from step 0.
	EvaluateNodes(r, root, keepValue);
}
