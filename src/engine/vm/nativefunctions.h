#pragma once

#include "core/array.h"

#include <cstdint>
#include <map>

class UFunction;

// The process-wide registry of native functions. So far it holds the loaded
// native functions by native index, and the latent-action tables: which
// latent action each poll native waits on, and back. Object save and load
// store a state frame's pending latent action as the index of its poll native.
// The latent tables are filled at start-up, the function table as packages
// load; main thread only.
class NativeFunctions
{
public:
	// Enters a loaded function under its native index. Nothing happens for
	// index 0, or for index 2054 under the name "GetSoundLength" (two natives
	// of one game share that index; the other one keeps it). The table grows
	// to hold the index (new slots null). An index that another function holds
	// raises "Attempted to assign native index " + index + " to " + owner name
	// + "." + function name + ", which was already assigned to a different
	// native function."; a negative index raises too.
	static void RegisterFunctionByIndex(UFunction* function);

	// Slot i: the loaded function of native index i; null when none.
	static Array<UFunction*>& FunctionTable();

	// Records that the poll native of that index stands for the latent action:
	// the table grows to hold the index (new entries 0), and the id's map entry
	// is set (a later registration of the same id replaces it). A negative index
	// raises an error.
	static void RegisterLatentAction(int32_t nativeIndex, int32_t latentAction);

	// Entry i: the latent-action id of poll native i; 0 when none.
	static Array<int32_t>& LatentActionTable();
	// Latent-action id to the index of its poll native.
	static std::map<int32_t, int32_t>& LatentActionMap();

	// Replaces natives registered by the standard registrars with the two Harry
	// Potter titles' own; run only for those titles, after every other registrar.
	static void RegisterOverrides();
};
