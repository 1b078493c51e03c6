#pragma once

#include "core/namestring.h"
#include "vm/expression.h"
#include "vm/expressionvalue.h"
#include "vm/iterator.h"

#include <cstdint>

// What one statement asks of the statement loop.
enum class EvalResultKind : int32_t
{
	Next = 0,
	Jump = 1,
	Return = 2,
	Stop = 3,
	GotoLabel = 4,
	Switch = 5,
	IteratorPush = 6,
	IteratorNext = 7,
	IteratorPop = 8,
	AccessedNone = 9
};

// The outcome of evaluating one statement: the kind, a code offset (jump
// target or the end of a foreach loop), a label, the returned or switched
// value, and the iterator a foreach statement made (owned until taken over).
struct EvalResult
{
	EvalResult() = default;
	~EvalResult() { delete Iterator; }
	EvalResult(const EvalResult&) = delete;
	EvalResult& operator=(const EvalResult&) = delete;

	// Back to Next, offset 0, label None, value None, no iterator.
	void Clear()
	{
		Kind = EvalResultKind::Next;
		JumpOffset = 0;
		JumpTarget = UnresolvedTarget;
		Label = NameString();
		// (a None value that refers to nothing is already what Reset makes)
		if (!Value.IsNone() || Value.IsReference())
			Value.Reset();
		if (Iterator)
		{
			delete Iterator;
			Iterator = nullptr;
		}
	}

	EvalResultKind Kind = EvalResultKind::Next;
	uint16_t JumpOffset = 0;
	// The statement of a jump's offset when the jump found it while its code
	// was read; UnresolvedTarget otherwise.
	int32_t JumpTarget = UnresolvedTarget;
	NameString Label;
	ExpressionValue Value;
	::Iterator* Iterator = nullptr;
};
