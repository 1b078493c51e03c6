#pragma once

#include "core/array.h"
#include "core/namestring.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

class ExpressionValue;
class UFunction;
class UObject;

// The engine's body of a native script function: it gets the object the
// function runs on and the native frame's values (one per parameter in
// declaration order, the return value among them), and writes its results
// through those values.
using NativeFunc = std::function<void(UObject*, ExpressionValue*)>;

// The direct entry of a native made by the typed binding: a plain function
// that converts the values and calls the engine function it was registered
// with (Function, cast back to its own type inside), and the number of values
// it reads. The script machine calls it in place of the NativeFunc that
// wraps the same function; an empty entry (Call null) has none.
struct NativeThunk
{
	using Generic = void (*)();
	void (*Call)(Generic function, UObject* self, ExpressionValue* values) = nullptr;
	Generic Function = nullptr;
	uint32_t ValueCount = 0;
	// For a native whose parameters are all plain values (bool, byte, int,
	// float) but a last reference of one of those kinds that takes the result:
	// the same call reading the ValueCount - 1 arguments from args and making
	// result an owned value of type FastResult. Every argument is read before
	// the result is written, so result may be args[0]; the arguments are left
	// as they are. Null for any other native.
	void (*Fast)(Generic function, UObject* self, const ExpressionValue* args, ExpressionValue& result) = nullptr;
	int32_t FastResult = 0;
	// For those natives with at most MaxWordArgs arguments: the same call on
	// arguments already converted to their parameters' types, one word each
	// (an int, a float's bits, a byte, a bool as 0 or 1), returning the
	// result's word the same way. Byte i of WordArgTypes is the value type of
	// argument i. Null when Fast is, or for more arguments.
	static constexpr size_t MaxWordArgs = 4;
	uint32_t (*Words)(Generic function, UObject* self, const uint32_t* args) = nullptr;
	uint32_t WordArgTypes = 0;

	explicit operator bool() const { return Call != nullptr; }
};

// The process-wide registry of native functions: the engine's native bodies
// by native index and, for natives without an index, by function and class
// name; the loaded native functions by native index; and the latent-action
// tables: which latent action each poll native waits on, and back. Object save
// and load store a state frame's pending latent action as the index of its
// poll native. The native bodies and the latent tables are filled at start-up,
// the function table as packages load; main thread only.
class NativeFunctions
{
public:
	// Enters a native body. Index 0 files it under (function name, class name),
	// replacing an earlier entry of that pair silently. Index 2054 under the
	// function name "GetSoundLength" (any letter case) is dropped: two natives
	// of one game share that index and the other one keeps it. Any other index
	// grows the native table to exactly index + 1 slots when needed; an
	// occupied slot raises "Attempted to assign native index " + index + " to "
	// + class + "." + function + ", which was already assigned to a different
	// native function.", and a negative index raises too. The body is consumed
	// in every case (destroyed when it is not entered).
	static void RegisterNativeFunc(const NameString& className, const NameString& funcName, int32_t index, NativeFunc&& function);
	// The same with the direct entry of a typed native, filed beside the body
	// and removed with it.
	static void RegisterNativeFunc(const NameString& className, const NameString& funcName, int32_t index, NativeFunc&& function, const NativeThunk& thunk);

	// Told of every native that RegisterNativeFunc enters (class name, function
	// name, index), after it is entered; for tests and tools that list what the
	// registrars registered. An empty observer removes it.
	using RegistrationObserver = std::function<void(const NameString& className, const NameString& funcName, int32_t index)>;
	static void SetRegistrationObserver(RegistrationObserver observer);

	// The body registered under a native index; null for an empty slot and for
	// an index outside the table (a negative one included).
	static const NativeFunc* FindNative(int32_t index);
	// The body registered with index 0 for the pair; null when there is none.
	// Never adds an entry.
	static const NativeFunc* FindNative(const NameString& funcName, const NameString& className);
	// The direct entries filed with those bodies; null when the body has none
	// (or there is no body).
	static const NativeThunk* FindThunk(int32_t index);
	static const NativeThunk* FindThunk(const NameString& funcName, const NameString& className);

	// For the story titles' own natives: empties the slot of the index (when
	// it lies inside the table; nothing otherwise), then runs the registration,
	// which registers the replacement under the same index without a clash.
	static void ReplaceNative(int32_t index, const std::function<void()>& registration);

	// The native table (slot i: the body of index i, empty when none) and the
	// map of the bodies registered by name, read-only. The map's key is
	// (function name, class name), ordered by the names' folded indices, so a
	// look-up compares interned indices and never text.
	static const Array<NativeFunc>& NativeTable();
	static const std::map<std::pair<NameString, NameString>, NativeFunc>& NativeMap();

	// A number that changes with every change of the native bodies, their
	// direct entries or the loaded functions entered by index, so that what is
	// found in the tables can be kept while it stays the same.
	static uint64_t Generation() { return generation; }

	// Empties the native table (its buffer freed) and the map of bodies by
	// name. For tests, and for start-up before the registrars run; never while
	// a native runs.
	static void ClearNativeTables();

	// Enters a loaded function under its native index. Nothing happens for
	// index 0, or for index 2054 under the name "GetSoundLength" (two natives
	// of one game share that index; the other one keeps it). The table grows
	// to hold the index (new slots null). An index that another function holds
	// raises "Attempted to assign native index " + index + " to " + owner name
	// + "." + function name + ", which was already assigned to a different
	// native function."; a negative index raises too.
	static void RegisterFunctionByIndex(UFunction* function);

	// Slot i: the loaded function of native index i; null when none.
	static Array<UFunction*>& FunctionTable() { return functionTable; }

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

private:
	static inline uint64_t generation = 1;
	static inline Array<UFunction*> functionTable;
};
