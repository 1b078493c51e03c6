#include "vm/bytecode.h"

#include "package/package.h"

#include <cstring>

namespace
{
	constexpr uint8_t LabelTableToken = 0x0C;

	bool ReadInt32At(const Array<uint8_t>& code, uint64_t at, int32_t& value)
	{
		if (at > code.Count || code.Count - at < sizeof(int32_t))
			return false;
		std::memcpy(&value, code.Data + at, sizeof(int32_t));
		return true;
	}
}

Bytecode::Bytecode(const Array<uint8_t>& code, ::Package* package) : Code(code), Package(package)
{
}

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

int64_t Bytecode::FindLabel(const NameString& label) const
{
	// The last statement is the one with the highest index.
	int64_t lastIndex = -1;
	uint64_t lastOffset = 0;
	for (const auto& [offset, index] : OffsetMap)
	{
		if (index > lastIndex)
		{
			lastIndex = index;
			lastOffset = offset;
		}
	}
	if (lastIndex < 0 || !Package || lastOffset >= Code.Count || Code[lastOffset] != LabelTableToken)
		return -1;

	uint64_t at = lastOffset + 1;
	while (true)
	{
		int32_t nameIndex = 0;
		int32_t codeOffset = 0;
		if (!ReadInt32At(Code, at, nameIndex) || !ReadInt32At(Code, at + 4, codeOffset))
			return -1;
		at += 8;
		if (nameIndex < 0 || uint64_t(nameIndex) >= Package->names.Count)
			return -1;
		const NameString& name = Package->GetName(nameIndex);
		if (name.IsNone())
			return -1;
		if (name == label)
			return StatementIndexAt(uint16_t(codeOffset));
	}
}
