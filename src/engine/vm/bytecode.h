#pragma once

#include "core/array.h"
#include "core/namestring.h"

#include <cstdint>
#include <map>

class Package;

// The parsed script of a struct, held by the struct through a shared pointer.
// Statements are not parsed into expression trees yet: it keeps the struct's
// code in the in-memory script form and the package that holds the struct,
// and an ordered map from a statement's code offset (the low 16 bits of its
// position in the code) to the statement's index, -1 for an offset where no
// statement begins. Until statements are parsed the map stays empty unless
// code fills it, so no statement is found and no label resolves.
class Bytecode
{
public:
	Bytecode() = default;
	// Keeps a copy of the code; the package may be null.
	Bytecode(const Array<uint8_t>& code, ::Package* package);

	// The index of the statement that begins at the offset; -1 when none does.
	int64_t StatementIndexAt(uint16_t codeOffset) const;

	// The first offset, in offset order, mapped to the statement index; -1 when
	// none is.
	int32_t StatementOffset(int64_t statementIndex) const;

	// The statement index of a label of the label table that ends state code
	// (the last statement, token 0x0C: entries of a four-byte name index and a
	// four-byte code offset up to the entry named "None"). -1 when there are no
	// statements, the last one is no label table, no entry has the name (names
	// compare case-insensitively), or the entry's offset starts no statement.
	int64_t FindLabel(const NameString& label) const;

	Array<uint8_t> Code;
	::Package* Package = nullptr;
	std::map<uint16_t, int64_t> OffsetMap;
};
