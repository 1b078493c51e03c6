#pragma once

#include "core/scriptruntime.h"
#include "vm/expressionarena.h"

#include <cstdint>
#include <memory>
#include <optional>

class Bytecode;
class Package;
class UStruct;

// The scripts of the structs being loaded, parsed on a thread of their own
// while the main thread goes on loading. The loader looks up each script's
// operands first, in the order the parse reads them, so that the parse asks
// the package for nothing. One script is parsed at a time, here or on the
// main thread: a parse on the main thread waits for those handed over first.
// Everything here but the parse itself runs on the main thread.
namespace BackgroundParse
{
	// Raises a count for a scope and lowers it on every way out.
	class CountWhile
	{
	public:
		explicit CountWhile(int& count) : count(count) { count++; }
		~CountWhile() { count--; }
		CountWhile(const CountWhile&) = delete;
		CountWhile& operator=(const CountWhile&) = delete;

	private:
		int& count;
	};

	// Scripts handed over and not yet waited for.
	inline bool Pending = false;
	// Parses running on the main thread: one that loads objects as it reads
	// (a script read outside a load) has their scripts parsed at once too.
	inline int MainThreadParses = 0;

	// Room for the operands of one script, which stays where it is until the
	// scripts are waited for.
	ScriptOperand* OperandRoom(uint64_t count);

	// A new parsed script of the struct, read from its code in the background
	// with the operands (already looked up, in room from OperandRoom): its
	// nodes may be read only after a wait. The look-ups are made here, first.
	std::shared_ptr<Bytecode> Parse(UStruct* owner, Package* package, ScriptOperand* operands, uint64_t count);

	// Waits until every script handed over is parsed. A script whose parse
	// failed leaves its struct without a parsed script; false gives the first
	// failure since the last wait that gave one. Raises nothing.
	bool Wait(ScriptParseFailure& failure);
	// The same, keeping a failure for the next Wait to give.
	void WaitQuietly();
	inline void WaitIfPending()
	{
		if (Pending) [[unlikely]]
			WaitQuietly();
	}

	// Off, every script is parsed on the main thread as it is loaded (for
	// comparing both ways). On by default on a machine of four cores or more.
	void SetEnabled(bool enabled);
	bool Enabled();
	// Whether a script loaded now can be handed over.
	inline bool CanTakeScripts()
	{
		return Enabled() && MainThreadParses == 0;
	}

	// The background parse's arena: its place now (none before the parsing
	// thread is started, which stands for its start), and the nodes made
	// since a place destroyed and their room used again. Both wait for every
	// script handed over first.
	std::optional<ExpressionArena::Mark> TakeArenaMark();
	void RewindArena(const std::optional<ExpressionArena::Mark>& mark);

	// The bytes the background parse took for nodes so far, and the scripts
	// handed over so far.
	uint64_t ArenaBytesUsed();
	uint64_t ScriptsHandedOver();
}
