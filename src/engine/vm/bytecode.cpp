#include "vm/bytecode.h"

int64_t Bytecode::StatementIndexAt(uint16_t codeOffset) const
{
	auto it = OffsetMap.find(codeOffset);
	return it != OffsetMap.end() ? it->second : -1;
}

int32_t Bytecode::StatementOffset(int64_t statementIndex) const
{
	for (const auto& [offset, index] : OffsetMap)
	{
		if (index == statementIndex)
			return offset;
	}
	return -1;
}
