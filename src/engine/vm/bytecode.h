#pragma once

#include <cstdint>
#include <map>

// The parsed script of a struct, held by the struct through a shared pointer.
// For now it keeps only where the statements begin: an ordered map from a
// statement's code offset (the low 16 bits of its position in the struct's
// code) to the statement's index, -1 for an offset where no statement begins.
class Bytecode
{
public:
	// The index of the statement that begins at the offset; -1 when none does.
	int64_t StatementIndexAt(uint16_t codeOffset) const;

	// The first offset, in offset order, mapped to the statement index; -1 when
	// none is.
	int32_t StatementOffset(int64_t statementIndex) const;

	std::map<uint16_t, int64_t> OffsetMap;
};
