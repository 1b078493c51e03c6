#include "vm/nativefunctions.h"

#include "core/errors.h"

#include <string>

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
