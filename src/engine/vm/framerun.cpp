// The statement loop: running a frame's statements, state code, labels,
// switch and foreach, and the limits that stop runaway scripts.

#include "vm/frame.h"

#include "core/errors.h"
#include "core/logger.h"
#include "core/namestring.h"
#include "core/runninggame.h"
#include "package/ufield.h"
#include "package/uproperty.h"
#include "vm/backgroundparse.h"
#include "vm/bytecode.h"
#include "vm/evalresult.h"
#include "vm/evaluatorstate.h"
#include "vm/expression.h"
#include "vm/iterator.h"
#include "vm/scripterrors.h"

#include <memory>

namespace
{
	constexpr int32_t RecursionLimit = 250;
	constexpr int64_t StatementLimit = 500000;
	constexpr int64_t HarryPotterStatementLimit = 100000000;
	// A run that passes the limit this many times over ends with an error.
	constexpr int64_t RunawayFactor = 10;
	constexpr int32_t Halted = 1;

	// Counts a script run in progress and keeps its frame on FrameStack; the
	// break state of a handled error ends with the outermost run.
	class RunScope
	{
	public:
		explicit RunScope(Frame* frame) : entry(frame) { ScriptDepth++; }
		~RunScope()
		{
			ScriptDepth--;
			if (ScriptDepth == 0)
				BreakState = 0;
		}
		RunScope(const RunScope&) = delete;
		RunScope& operator=(const RunScope&) = delete;

	private:
		FrameStackEntry entry;
	};

	std::string WhereText(const Frame& frame)
	{
		return (frame.Object ? frame.Object->Name.ToString() : std::string("None")) + "." + (frame.Func ? frame.Func->Name.ToString() : std::string("None"));
	}

	UState* StateOfClass(UClass* cls, const NameString& name)
	{
		auto it = cls->States.find(name);
		return it != cls->States.end() ? it->second : nullptr;
	}

	// Case-insensitive text comparison with the engine's byte fold.
	bool TextEqualsIgnoringCase(const std::string& a, const std::string& b)
	{
		if (a.size() != b.size())
			return false;
		for (size_t i = 0; i < a.size(); i++)
		{
			if (NameCaseFold[uint8_t(a[i])] != NameCaseFold[uint8_t(b[i])])
				return false;
		}
		return true;
	}
}

namespace
{
	// The statement loop's check of the runaway-loop limit, once the count of
	// statements reaches it: the Harry Potter titles' higher limit is looked up
	// then, the first pass warns and breaks, a run the factor over the limit
	// ends with an error.
	[[gnu::noinline]] void PassedStatementLimit(int64_t counter, int64_t& limit, bool& warned)
	{
		if (limit == StatementLimit && RunningGame().IsHarryPotter())
			limit = HarryPotterStatementLimit;
		if (counter < limit)
			return;
		if (counter >= limit * RunawayFactor)
			RaiseScriptError("Too many VM instructions executed in a single tick");
		if (!warned)
		{
			warned = true;
			LogMessage("Too many VM instructions executed in a single tick");
			ScriptBreak();
		}
	}

	[[noreturn, gnu::noinline, gnu::cold]] void RecursionTooDeep()
	{
		RaiseScriptError("Infinite script recursion (" + std::to_string(RecursionLimit) + " calls) detected");
	}
}

[[gnu::always_inline]] inline bool Frame::ReturnCallAtOnce(Evaluator::Registers& r, Expression* statement, EvalResult& result, int valueEntry)
{
	uint32_t word = 0;
	int32_t type;
	try
	{
		type = Evaluator::TryWordAtOnce(r, static_cast<ReturnExpression*>(statement)->Value, word);
	}
	catch (...)
	{
		if (Evaluator::ValueCount > valueEntry)
			Evaluator::DropValues(Evaluator::ValueCount - valueEntry);
		throw;
	}
	if (type == 0)
		return false;
	CurrentStatement = statement;
	result.Kind = EvalResultKind::Return;
	if (type == Evaluator::ResultPushed)
	{
		result.Value = std::move(Evaluator::TopValue());
		Evaluator::DropValues(Evaluator::ValueCount - valueEntry);
	}
	else
	{
		result.Value.SetWord(type, word);
	}
	// (what the statement loop does after a return)
	if (Func && !Func->Bytecode)
		RaiseScriptError("Unexpected end of code statements");
	return true;
}

template<bool FirstCallAtOnce>
[[gnu::always_inline]] inline void Frame::RunIn(EvalResult& result)
{
	result.Clear();
	if (!Func)
		return;
	// Scripts parsed in the background are read only once they are done.
	BackgroundParse::WaitIfPending();

	RunScope scope(this);
	if (ScriptDepth > RecursionLimit) [[unlikely]]
		RecursionTooDeep();

	if constexpr (FirstCallAtOnce)
	{
		// A first statement that returns what a call gives as a word (or
		// pushes) is made at once, as the statement loop would make it.
		const Bytecode* code = Func->Bytecode.get();
		if (code && code->Statements.Count > 0 && NextStatement == 0 && !IsState)
		{
			Expression* first = code->Statements.Data[0];
			Expression* value = first->Kind == ReturnExpression::KindNumber ? static_cast<ReturnExpression*>(first)->Value : nullptr;
			if (value && (value->Kind == NativeFunctionExpression::KindNumber || value->Kind == FinalFunctionExpression::KindNumber))
			{
				CurrentStatement = first;
				NextStatement = 1;
				Evaluator::Registers r{ &result, Object, Object, Locals, localsSize };
				if (ReturnCallAtOnce(r, first, result, Evaluator::ValueCount))
					return;
				// (not made so: the loop runs the statement)
				NextStatement = 0;
			}
		}
	}
	RunStatements(result);
}

void Frame::Run(EvalResult& result)
{
	RunIn<false>(result);
}

void Frame::RunCall(EvalResult& result)
{
	RunIn<true>(result);
}

void Frame::RunStatements(EvalResult& result)
{
	// The statements of the code that runs, found again after each statement
	// (a statement may change the code owner or its code).
	const Array<Expression*>* list = Func->Bytecode ? &Func->Bytecode->Statements : nullptr;
	if (list && NextStatement >= 0 && uint64_t(NextStatement) < list->Count)
		CurrentStatement = (*list)[uint64_t(NextStatement)];

	int64_t limit = StatementLimit;
	int64_t counter = 0;
	bool warned = false;

	// The registers of the statements made at once, and whether the result is
	// as Clear leaves it but for its kind and jump (then it needs no Clear
	// before the next statement, only those reset).
	Evaluator::Registers r{ &result, Object, Object, Locals, localsSize };
	bool clean = true;
	const int valueEntry = Evaluator::ValueCount;
	// Makes a statement at once when it can be (from a clean result, with the
	// frame's registers as they are now); values it left when it raised go.
	auto prepare = [&]() __attribute__((always_inline)) {
		if (!clean)
			result.Clear();
		r.Self = Object;
		r.Context = Object;
		r.Locals = Locals;
		r.LocalsSize = localsSize;
	};
	auto atOnce = [&](Expression* statement) __attribute__((always_inline)) {
		prepare();
		try
		{
			return Evaluator::StatementAtOnce(r, statement);
		}
		catch (...)
		{
			if (Evaluator::ValueCount > valueEntry)
				Evaluator::DropValues(Evaluator::ValueCount - valueEntry);
			throw;
		}
	};
	// A return of a call that gives its result as a word (or pushes it) made
	// at once, the result's value taken as it comes; false, with nothing done
	// but the arguments taken up, for any other.
	auto returnWord = [&](Expression* statement) __attribute__((always_inline)) {
		prepare();
		return ReturnCallAtOnce(r, statement, result, valueEntry);
	};

	while (true)
	{
		if (!list || uint64_t(NextStatement) >= list->Count)
			RaiseScriptError("Unexpected end of code statements");

		int64_t i = NextStatement;
		NextStatement = i + 1;
		Expression* statement = list->Data[uint64_t(i)];
		CurrentStatement = statement;

		if (counter >= limit) [[unlikely]]
			PassedStatementLimit(counter, limit, warned);

		// Evaluate starts by clearing the result of the statement before (a
		// clean result needs no clearing). A plain jump gives the result its
		// evaluation would, without the machine.
		const uint8_t kind = statement->Kind;
		if (kind == JumpExpression::KindNumber)
		{
			if (!clean)
				result.Clear();
			result.Kind = EvalResultKind::Jump;
			result.JumpOffset = static_cast<JumpExpression*>(statement)->Offset;
			result.JumpTarget = static_cast<JumpExpression*>(statement)->TargetStatement;
			clean = true;
		}
		else if (kind == ReturnExpression::KindNumber || kind == SwitchExpression::KindNumber)
		{
			// Only a return and a switch hand their value on; a return's value
			// made at once is taken from the stack here.
			bool done = false;
			if (kind == ReturnExpression::KindNumber && static_cast<ReturnExpression*>(statement)->Value)
			{
				if (returnWord(statement))
					return;
				done = atOnce(statement);
				if (done && Evaluator::ValueCount > valueEntry)
				{
					result.Value = std::move(Evaluator::TopValue());
					Evaluator::DropValues(Evaluator::ValueCount - valueEntry);
				}
			}
			if (!done)
				Evaluate(result, statement, Object, Object, Locals, localsSize, true);
			clean = false;
		}
		else
		{
			if (atOnce(statement))
			{
				if (Evaluator::ValueCount > valueEntry)
					Evaluator::DropValues(Evaluator::ValueCount - valueEntry);
				// (what is made at once asks for the next statement or a jump,
				// and keeps no value)
				clean = true;
			}
			else
			{
				Evaluator::EvaluateThroughNodes(result, statement, Object, Object, Locals, localsSize, false);
				clean = result.Value.IsNone() && !result.Value.IsReference();
			}
		}

		if (!Func)
			return;
		const Bytecode* codeOwner = Func->Bytecode.get();
		if (result.Kind == EvalResultKind::Next) [[likely]]
		{
			list = codeOwner ? &codeOwner->Statements : nullptr;
			if (IsState && Object && LatentAction != 0)
				return;
			counter++;
			continue;
		}
		if (result.Kind == EvalResultKind::Jump && codeOwner && result.JumpTarget != UnresolvedTarget && &codeOwner->Statements == list) [[likely]]
		{
			// The target found when the code was read holds while the code that
			// ran the statement is still the frame's.
			NextStatement = result.JumpTarget;
			if (IsState && Object && LatentAction != 0)
				return;
			// A statement whose value is dropped and that asks for a jump
			// leaves nothing else in the result.
			if (clean)
			{
				result.Kind = EvalResultKind::Next;
				result.JumpOffset = 0;
				result.JumpTarget = UnresolvedTarget;
				clean = true;
			}
			counter++;
			continue;
		}
		if (!codeOwner)
			RaiseScriptError("Unexpected end of code statements");
		clean = false;

		const Bytecode& code = *codeOwner;
		switch (result.Kind)
		{
		case EvalResultKind::Next:
			break;
		case EvalResultKind::Jump:
			// The target found when the code was read holds while the code that
			// ran the statement is still the frame's.
			if (result.JumpTarget != UnresolvedTarget && &code.Statements == list)
				NextStatement = result.JumpTarget;
			else
				NextStatement = code.StatementIndexAt(result.JumpOffset);
			break;
		case EvalResultKind::Return:
		{
			if (statement->Kind == ReturnExpression::KindNumber && !static_cast<ReturnExpression*>(statement)->Value)
			{
				ExpressionValue value;
				for (UProperty* property : Func->Properties)
				{
					if ((property->PropertyFlags & (PropertyFlag::Parm | PropertyFlag::ReturnParm)) == (PropertyFlag::Parm | PropertyFlag::ReturnParm))
					{
						value = ExpressionValue::PropertyRef(Locals, property);
						break;
					}
				}
				value.Detach();
				result.Value = std::move(value);
			}
			return;
		}
		case EvalResultKind::Stop:
			LatentAction = Halted;
			return;
		case EvalResultKind::GotoLabel:
		{
			if (IsState && RunningGame().IsHP2())
			{
				GotoLabel(result.Label);
				break;
			}
			int64_t target = code.FindLabel(result.Label);
			if (target >= 0)
			{
				NextStatement = target;
				break;
			}
			UStruct* found = nullptr;
			UClass* cls = Object ? Object->Class : nullptr;
			NameString stateName = Func->Name;
			AnyOnBaseChain(cls, [&](UStruct* s) {
				UClass* c = UObject::TryCast<UClass>(s);
				UState* state = c ? StateOfClass(c, stateName) : nullptr;
				if (!state || !state->Bytecode)
					return false;
				int64_t index = state->Bytecode->FindLabel(result.Label);
				if (index < 0)
					return false;
				found = state;
				target = index;
				return true;
			});
			if (found)
			{
				Func = found;
				NextStatement = target;
				break;
			}
			LogMessage((cls ? cls->Name.ToString() : std::string("None")) + "." + Func->Name.ToString() + ": GotoLabel (" + result.Label.ToString() + "): Label not found");
			LatentAction = Halted;
			result.Kind = EvalResultKind::Stop;
			return;
		}
		case EvalResultKind::Switch:
			Switch(result.Value);
			break;
		case EvalResultKind::IteratorPush:
		{
			if (!result.Iterator)
				RaiseScriptError("Iterator statement without an iterator in " + WhereText(*this));
			::Iterator* iterator = result.Iterator;
			result.Iterator = nullptr;
			std::unique_ptr<::Iterator> owned(iterator);
			iterator->LoopStart = i + 1;
			iterator->LoopEnd = code.StatementIndexAt(result.JumpOffset);
			Iterators.push_back(iterator);
			owned.release();
			NextStatement = iterator->Next() ? iterator->LoopStart : iterator->LoopEnd;
			break;
		}
		case EvalResultKind::IteratorNext:
		{
			if (Iterators.empty())
				RaiseScriptError("Iterator next statement without an iterator in " + WhereText(*this));
			::Iterator* iterator = Iterators.back();
			NextStatement = iterator->Next() ? iterator->LoopStart : iterator->LoopEnd;
			break;
		}
		case EvalResultKind::IteratorPop:
		{
			if (Iterators.empty())
				RaiseScriptError("Iterator pop statement without an iterator in " + WhereText(*this));
			delete Iterators.back();
			Iterators.pop_back();
			break;
		}
		case EvalResultKind::AccessedNone:
			LogOnce(statement, "Accessed None");
			break;
		}

		list = Func && Func->Bytecode ? &Func->Bytecode->Statements : nullptr;
		if (IsState && Object && LatentAction != 0)
			return;
		counter++;
	}
}

void Frame::Tick()
{
	if (LatentAction != 0)
		return;
	EvalResult result;
	Run(result);
}

void Frame::Switch(ExpressionValue& value)
{
	while (true)
	{
		const Array<Expression*>* list = Func && Func->Bytecode ? &Func->Bytecode->Statements : nullptr;
		if (!list || uint64_t(NextStatement) >= list->Count)
			RaiseScriptError("Unexpected end of code statements");
		Expression* statement = (*list)[uint64_t(NextStatement)];
		NextStatement++;
		if (statement->Kind != CaseExpression::KindNumber)
			RaiseScriptError("Switch statement without a case label in " + WhereText(*this));
		CaseExpression* label = static_cast<CaseExpression*>(statement);
		if (!label->Value)
			return;

		EvalResult caseResult;
		Evaluate(caseResult, label->Value, Object, Object, Locals, localsSize);
		const ExpressionValue& caseValue = caseResult.Value;

		bool equal = false;
		if (value.GetType() == ExpressionValueType::String)
		{
			ExpressionValueType type = caseValue.GetType();
			if (type != ExpressionValueType::String && type != ExpressionValueType::Name && type != ExpressionValueType::None)
				ThrowError("Not a string value");
			equal = TextEqualsIgnoringCase(value.ToString(), caseValue.ToString());
		}
		else
		{
			equal = value.Equals(caseValue);
		}
		if (equal)
			return;
		NextStatement = Func->Bytecode->StatementIndexAt(label->NextOffset);
	}
}
