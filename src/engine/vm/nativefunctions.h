#pragma once

#include "core/array.h"

#include <cstdint>
#include <map>

// The process-wide registry of native functions. So far it holds the
// latent-action tables: which latent action each poll native waits on, and
// back. Object save and load store a state frame's pending latent action as the
// index of its poll native. Filled at start-up; main thread only.
class NativeFunctions
{
public:
	// Records that the poll native of that index stands for the latent action:
	// the table grows to hold the index (new entries 0), and the id's map entry
	// is set (a later registration of the same id replaces it). A negative index
	// raises an error.
	static void RegisterLatentAction(int32_t nativeIndex, int32_t latentAction);

	// Entry i: the latent-action id of poll native i; 0 when none.
	static Array<int32_t>& LatentActionTable();
	// Latent-action id to the index of its poll native.
	static std::map<int32_t, int32_t>& LatentActionMap();
};
