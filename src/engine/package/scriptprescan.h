#pragma once

// The scripts of a package's structs (functions, states, structs, classes),
// walked ahead on a thread of its own while the main thread loads the
// package's objects. A struct's loader that finds its script walked takes it
// instead of walking it itself: the walk is a tenth of a whole load's work,
// and it reads nothing but the file's bytes.
//
// The thread finds a script the way the loader does (the object's state frame
// and tagged list, the field's and the struct's members, then the script), from
// the export table and the bytes alone. What it walked is taken only where the
// loader reads the same script: from the same bytes in memory, with the same
// declared size. Anything else (a struct whose members do not read as
// expected, a walk that failed, one not yet done) the loader walks itself, as
// it always did, raising what it always raised.

#include "package/tokenwalk.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class Package;
struct PackageFileBytes;

// A script walked ahead, as the struct's loader takes it.
struct PrescannedScript
{
	// The code, with the stored bytes right behind its count.
	Array<uint8_t> Code;
	uint64_t StoredSize = 0;
	// The operands' notes; they stay valid as long as the prescan.
	const OperandSlot* Slots = nullptr;
	uint64_t SlotCount = 0;
};

class ScriptPrescan
{
public:
	// Starts walking the scripts of the package's structs on the prescan
	// thread, once its tables are read (main thread). Null where nothing is
	// walked ahead: turned off, a package without file bytes or without
	// structs, a game whose scripts are not parsed in the background (the
	// second Harry Potter title, Unreal 227), or a forked child, which has no
	// such thread.
	static std::shared_ptr<ScriptPrescan> Start(const Package& package);

	// Takes the script of the export walked ahead from scriptStart with
	// scriptSize bytes of code, in the bytes that streamData shares (a
	// stream's data, ObjectStream::GetDataOwner). False when it was not, not yet,
	// or from other bytes: the loader then walks it itself, and the thread
	// leaves it (or lets go of what it walked).
	bool Take(int32_t exportIndex, const std::shared_ptr<const uint8_t>& streamData, const uint8_t* scriptStart, int32_t scriptSize,
		PrescannedScript& script);

	// Leaves the scripts not walked yet: the package's loads are over.
	void Cancel();

	// Whether packages opened from here on have their scripts walked ahead. On
	// by default where the machine has cores to spare (four or more).
	static void SetEnabled(bool on);
	static bool Enabled();

	// Asks for what Take reads of the export, ahead of its struct's load
	// reaching the script: the thread wrote it on another core.
	void Prefetch(int32_t exportIndex) const
	{
		if (uint64_t(int64_t(exportIndex)) >= entryOfExport.size())
			return;
		const int32_t at = entryOfExport[size_t(exportIndex)];
		if (at < 0)
			return;
		__builtin_prefetch(&entries[size_t(at)]);
		if (const Walked* results = walked.load(std::memory_order_relaxed))
			__builtin_prefetch(&results[size_t(at)]);
	}

	// Waits until the thread is done with this prescan: every script walked,
	// taken, left or failed (for tests).
	void WaitUntilDone() const;
	// The scripts walked ahead and not taken (for tests).
	uint64_t ReadyCount() const;
	// The scripts the process's loaders took walked ahead (main thread).
	static uint64_t ScriptsTaken();

	ScriptPrescan(const ScriptPrescan&) = delete;
	ScriptPrescan& operator=(const ScriptPrescan&) = delete;
	~ScriptPrescan();

private:
	ScriptPrescan() = default;
	friend class PrescanLane;

	enum State : uint8_t
	{
		Free, // not walked yet
		Walking, // being walked by the thread
		Ready, // walked, for the loader to take
		Over, // taken, failed, or given up by the loader
	};

	// A struct's export, as the loader and the thread share it.
	struct Entry
	{
		std::atomic<uint8_t> Now{ Free };
		bool IsClass = false;
		bool StateFrame = false;
		uint32_t Offset = 0;
		uint32_t Size = 0;
	};

	// What the thread found and walked, for the loader once Ready. Made by
	// the thread, in memory of its own.
	struct alignas(64) Walked
	{
		const uint8_t* ScriptStart = nullptr;
		int32_t ScriptSize = 0;
		PrescannedScript Script;
	};

	// Walks every script not taken meanwhile (the prescan thread).
	void WalkAll();
	bool WalkOne(const Entry& entry, Walked& walked, OperandSlots& scratch);
	// A lasting copy of the walk's notes.
	const OperandSlot* KeepSlots(const OperandSlot* slots, uint64_t count);

	// The file's bytes, held by the thread while it walks them; the bytes
	// walked, known without being held (a stream of the same bytes shares
	// their owner).
	std::shared_ptr<const PackageFileBytes> bytes;
	std::weak_ptr<const PackageFileBytes> walkedBytes;
	TokenRules rules;
	std::unique_ptr<Entry[]> entries;
	uint64_t entryCount = 0;
	// The thread's results, an entry each; null until it begins.
	std::atomic<Walked*> walked{ nullptr };
	// The entry of each export (-1: none).
	std::vector<int32_t> entryOfExport;
	// Which of the package's names are None, a byte each.
	std::vector<uint8_t> noneNames;
	// The notes kept, in blocks that never move.
	std::vector<std::unique_ptr<OperandSlot[]>> slotBlocks;
	uint64_t slotsUsed = 0;
	uint64_t slotBlockSize = 0;
	// The most code the thread reserves for the package: twice its file's size.
	uint64_t codeBudget = 0;
	std::atomic<bool> cancelled{ false };
	std::atomic<bool> done{ false };
	// Where the loader found a script not walked yet, plus one (0: nowhere yet).
	std::atomic<uint64_t> jumpTo{ 0 };
};
