#include "vm/nativefunctions.h"

#include "core/errors.h"
#include "core/ufield.h"

#include <string>

namespace
{
	// Two natives of one game share this index; the one named GetSoundLength
	// gives way.
	constexpr int32_t SharedSoundLengthIndex = 2054;
}

void NativeFunctions::RegisterFunctionByIndex(UFunction* function)
{
	int32_t nativeIndex = function->NativeIndex;
	if (nativeIndex == 0)
		return;
	if (nativeIndex == SharedSoundLengthIndex && function->Name.EqualsText("GetSoundLength"))
		return;

	std::string qualifiedName = (function->NativeOwner ? function->NativeOwner->Name.ToString() : std::string("None")) + "." + function->Name.ToString();
	if (nativeIndex < 0)
		ThrowError("Attempted to assign invalid native index " + std::to_string(nativeIndex) + " to " + qualifiedName);

	Array<UFunction*>& table = FunctionTable();
	uint64_t index = uint64_t(nativeIndex);
	if (index >= table.Count)
		table.Resize(index + 1); // new slots are null
	if (table[index] && table[index] != function)
	{
		ThrowError("Attempted to assign native index " + std::to_string(nativeIndex) + " to " + qualifiedName +
			", which was already assigned to a different native function.");
	}
	table[index] = function;
}

Array<UFunction*>& NativeFunctions::FunctionTable()
{
	static Array<UFunction*> table;
	return table;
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
