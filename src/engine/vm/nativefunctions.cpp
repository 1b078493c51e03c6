#include "vm/nativefunctions.h"

#include "core/errors.h"
#include "package/ufield.h"

#include <algorithm>
#include <string>

namespace
{
	// Two natives of one game share this index; the one named GetSoundLength
	// gives way.
	constexpr int32_t SharedSoundLengthIndex = 2054;

	Array<NativeFunc>& MutableNativeTable()
	{
		static Array<NativeFunc> table;
		return table;
	}

	using NativeMapType = std::map<std::pair<NameString, NameString>, NativeFunc>;

	NativeMapType& MutableNativeMap()
	{
		static NativeMapType map;
		return map;
	}

	// The direct entries, slot for slot and key for key beside the bodies.
	Array<NativeThunk>& ThunkTable()
	{
		static Array<NativeThunk> table;
		return table;
	}

	std::map<std::pair<NameString, NameString>, NativeThunk>& ThunkMap()
	{
		static std::map<std::pair<NameString, NameString>, NativeThunk> map;
		return map;
	}

	// Keeps the thunk table as long as the native table.
	void SetThunk(uint64_t slot, const NativeThunk& thunk)
	{
		Array<NativeThunk>& thunks = ThunkTable();
		uint64_t count = MutableNativeTable().Count;
		if (thunks.Count < count)
			thunks.Resize(count);
		if (slot < thunks.Count)
			thunks[slot] = thunk;
	}
}

namespace
{
	NativeFunctions::RegistrationObserver& Observer()
	{
		static NativeFunctions::RegistrationObserver observer;
		return observer;
	}
}

void NativeFunctions::SetRegistrationObserver(RegistrationObserver observer)
{
	Observer() = std::move(observer);
}

void NativeFunctions::RegisterNativeFunc(const NameString& className, const NameString& funcName, int32_t index, NativeFunc&& function)
{
	RegisterNativeFunc(className, funcName, index, std::move(function), NativeThunk());
}

void NativeFunctions::RegisterNativeFunc(const NameString& className, const NameString& funcName, int32_t index, NativeFunc&& function, const NativeThunk& thunk)
{
	// Taken over at once, so that it is destroyed on every way out where it is
	// not entered.
	NativeFunc body = std::move(function);
	generation++;

	if (index == 0)
	{
		MutableNativeMap()[{ funcName, className }] = std::move(body);
		if (thunk)
			ThunkMap()[{ funcName, className }] = thunk;
		else
			ThunkMap().erase({ funcName, className });
		if (Observer())
			Observer()(className, funcName, index);
		return;
	}
	if (index == SharedSoundLengthIndex && funcName.EqualsText("GetSoundLength"))
		return;
	if (index < 0)
		ThrowError("Attempted to assign invalid native index " + std::to_string(index) + " to " + className.ToString() + "." + funcName.ToString());

	Array<NativeFunc>& table = MutableNativeTable();
	uint64_t slot = uint64_t(index);
	if (slot >= table.Count)
		table.Resize(slot + 1); // exactly; the new slots are empty
	if (table[slot])
	{
		ThrowError("Attempted to assign native index " + std::to_string(index) + " to " + className.ToString() + "." + funcName.ToString() +
			", which was already assigned to a different native function.");
	}
	table[slot] = std::move(body);
	SetThunk(slot, thunk);
	if (Observer())
		Observer()(className, funcName, index);
}

const NativeFunc* NativeFunctions::FindNative(int32_t index)
{
	const Array<NativeFunc>& table = MutableNativeTable();
	if (index < 0 || uint64_t(index) >= table.Count || !table[uint64_t(index)])
		return nullptr;
	return &table[uint64_t(index)];
}

const NativeFunc* NativeFunctions::FindNative(const NameString& funcName, const NameString& className)
{
	const NativeMapType& map = MutableNativeMap();
	auto it = map.find({ funcName, className });
	if (it == map.end() || !it->second)
		return nullptr;
	return &it->second;
}

const NativeThunk* NativeFunctions::FindThunk(int32_t index)
{
	const Array<NativeThunk>& thunks = ThunkTable();
	if (index < 0 || uint64_t(index) >= thunks.Count || !thunks[uint64_t(index)] || !MutableNativeTable()[uint64_t(index)])
		return nullptr;
	return &thunks[uint64_t(index)];
}

const NativeThunk* NativeFunctions::FindThunk(const NameString& funcName, const NameString& className)
{
	const auto& map = ThunkMap();
	auto it = map.find({ funcName, className });
	if (it == map.end() || !FindNative(funcName, className))
		return nullptr;
	return &it->second;
}

void NativeFunctions::ReplaceNative(int32_t index, const std::function<void()>& registration)
{
	Array<NativeFunc>& table = MutableNativeTable();
	generation++;
	if (index >= 0 && uint64_t(index) < table.Count)
	{
		table[uint64_t(index)] = nullptr;
		SetThunk(uint64_t(index), NativeThunk());
	}
	registration();
}

const Array<NativeFunc>& NativeFunctions::NativeTable()
{
	return MutableNativeTable();
}

const std::map<std::pair<NameString, NameString>, NativeFunc>& NativeFunctions::NativeMap()
{
	return MutableNativeMap();
}

void NativeFunctions::ClearNativeTables()
{
	// Assigning an empty array frees the buffer too, so the next registration
	// grows the table from nothing again.
	generation++;
	MutableNativeTable() = Array<NativeFunc>();
	MutableNativeMap().clear();
	ThunkTable() = Array<NativeThunk>();
	ThunkMap().clear();
}

void NativeFunctions::RegisterFunctionByIndex(UFunction* function)
{
	int32_t nativeIndex = function->NativeIndex;
	generation++;
	if (nativeIndex == 0)
		return;
	if (nativeIndex == SharedSoundLengthIndex && function->Name.EqualsText("GetSoundLength"))
		return;

	// The name is only spelled out for an error.
	auto qualifiedName = [&]() {
		return (function->NativeOwner ? function->NativeOwner->Name.ToString() : std::string("None")) + "." + function->Name.ToString();
	};
	if (nativeIndex < 0)
		ThrowError("Attempted to assign invalid native index " + std::to_string(nativeIndex) + " to " + qualifiedName());

	Array<UFunction*>& table = FunctionTable();
	uint64_t index = uint64_t(nativeIndex);
	if (index >= table.Count)
	{
		// Indices come in no order: the table is made at once with room for
		// every index a script can call (below 4096) and grows by half at a
		// time past that, rather than by the one index each time.
		constexpr uint64_t CallableIndices = 4096;
		if (index >= table.Capacity)
			table.Reserve(std::max({ index + 1, table.Capacity + table.Capacity / 2, CallableIndices }));
		table.Resize(index + 1); // new slots are null
	}
	if (table[index] && table[index] != function)
	{
		ThrowError("Attempted to assign native index " + std::to_string(nativeIndex) + " to " + qualifiedName() +
			", which was already assigned to a different native function.");
	}
	table[index] = function;
}

void NativeFunctions::RegisterLatentAction(int32_t nativeIndex, int32_t latentAction)
{
	if (nativeIndex < 0)
		ThrowError("RegisterLatentAction: invalid native index " + std::to_string(nativeIndex));

	Array<int32_t>& table = LatentActionTable();
	uint64_t index = static_cast<uint64_t>(nativeIndex);
	if (index >= table.Count)
		table.Resize(index + 1); // new entries are 0
	table[index] = latentAction;
	LatentActionMap()[latentAction] = nativeIndex;
}

Array<int32_t>& NativeFunctions::LatentActionTable()
{
	static Array<int32_t> table;
	return table;
}

std::map<int32_t, int32_t>& NativeFunctions::LatentActionMap()
{
	static std::map<int32_t, int32_t> map;
	return map;
}
