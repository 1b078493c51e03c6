#pragma once

#include <cstdint>

// A running foreach loop. The native that a foreach calls makes one and leaves
// it in PendingIterator; the foreach statement takes it over onto its frame's
// iterator stack, which deletes it when the loop is popped or the frame ends.
class Iterator
{
public:
	virtual ~Iterator() = default;

	// Stores the next item into the loop variable and returns true; false at
	// the end.
	virtual bool Next() = 0;

	// The statement after the foreach statement, and the statement where the
	// loop ends (-1 when its offset starts no statement); set when pushed.
	int64_t LoopStart = 0;
	int64_t LoopEnd = 0;
};

// The iterator a foreach native made, until the foreach statement takes it.
// Main thread only.
extern Iterator* PendingIterator;
