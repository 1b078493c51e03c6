#pragma once

// A struct's stored script, read token by token into its in-memory code: the
// walk that finds where the script ends in the export's bytes, widens every
// compact index to four bytes and notes the operands that name something of
// the package. The struct's loader walks a script itself, or takes one that
// the package's scripts walked ahead on a thread of their own
// (package/scriptprescan.h): the walk reads nothing but the bytes, the rules
// and which of the package's names are None.

#include "core/array.h"
#include "core/scriptruntime.h"

#include <cstdint>
#include <memory>

class Package;
class UStruct;

// What the running game and the package's version make of the tokens,
// decided once for a struct's whole script.
struct TokenRules
{
	bool SecondHarryPotter = false;
	bool HarryPotter = false;
	bool Unreal227 = false;
	bool ReturnValue = false;
	bool LetBoolExpressions = false;

	// The running game's rules for a package of the version.
	static TokenRules For(int32_t packageVersion);
};

// An operand of the script that names something of the package: where its
// four bytes lie in the code, what the token reads there and the reference
// they hold. The walk notes them in the order the parse reads them, for the
// machine to look up before it parses the script in the background.
struct OperandSlot
{
	uint32_t Offset;
	ScriptOperand::Kind What;
	int32_t Ref;
};

// The walk's notes. Each operand takes at least two stored bytes (a token or a
// label's offset, and its index), which bounds their number. Their memory is
// left as it comes: only the notes written touch it.
struct OperandSlots
{
	std::unique_ptr<OperandSlot[]> Items;
	uint64_t Size = 0;

	void Reserve(uint64_t count);
};

// Whether a label's name is None: asked of the package's name table, or of a
// copy of which of its names are None (one byte each, Count of them), made
// for a walk on another thread. An index outside either fails as a name
// look-up does.
struct LabelNames
{
	const Package* FromPackage = nullptr;
	const uint8_t* NoneFlags = nullptr;
	uint64_t Count = 0;

	bool IsNone(int32_t index) const;
};

// What a script's walk left: its stored bytes' count (they lie right behind
// the code's count in its block) and the count of operands noted.
struct WalkedScript
{
	uint64_t StoredSize = 0;
	uint64_t OperandCount = 0;
};

// Reads the stored script that begins at in, in an export whose bytes end at
// end, into code: tokens until the code holds at least scriptSize bytes, then
// the stored bytes again, exactly as they are, behind the code (for saving).
// Code already in the block stays; room is made for the whole script at once
// (never more than four times the bytes left to read: a stored byte widens to
// at most four). The operands are noted in slots from their start. Reading
// never passes end: a token cut short there fails as a stream read past it
// does. An unknown token and tokens nested too deep fail with the owner's
// path; owner may be null where no one reads the message.
WalkedScript WalkStoredScript(
	const UStruct* owner, Array<uint8_t>& code, OperandSlots& slots, const LabelNames& names, const TokenRules& rules, const uint8_t* in,
	const uint8_t* end, int32_t scriptSize);
