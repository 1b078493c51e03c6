#include "package/scriptprescan.h"

#include "core/errors.h"
#include "core/threadstart.h"
#include "package/objectflags.h"
#include "package/objectstream.h"
#include "package/package.h"
#include "package/packageformat.h"
#include "package/packagestream.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <unistd.h>

namespace
{
	// -1: the default, by the machine's cores.
	std::atomic<int> enabledSetting{ -1 };

	// Counted by the loaders, on the main thread.
	uint64_t scriptsTaken = 0;

	// How many scripts the thread walks after one the loader found not
	// walked yet, before it goes back to its place in the table.
	constexpr uint64_t JumpLength = 64;

	// The notes kept a block at a time; a script with more takes a block of its own size.
	constexpr uint64_t SlotBlockSize = 16384;
}

// The thread that walks the scripts, and the prescans handed to it: a list
// that takers push onto without a lock, and a semaphore to wake the thread, so
// that a forked child (which has no such thread, and hands it nothing) never
// waits on a lock the thread held at the fork.
class PrescanLane
{
public:
	// The lane of this process; null in a forked child, or where no thread could start.
	static PrescanLane* Get()
	{
		// Never destroyed: the thread may walk until the process ends.
		static PrescanLane* lane = [] {
			auto* made = new PrescanLane;
			if (!made->Start())
			{
				delete made;
				return static_cast<PrescanLane*>(nullptr);
			}
			return made;
		}();
		if (lane && lane->process != getpid())
			return nullptr;
		return lane;
	}

	void Submit(std::shared_ptr<ScriptPrescan> prescan)
	{
		auto* node = new Node{ std::move(prescan), head.load(std::memory_order_relaxed) };
		while (!head.compare_exchange_weak(node->Next, node, std::memory_order_release, std::memory_order_relaxed))
		{
		}
		sem_post(&wake);
	}

private:
	struct Node
	{
		std::shared_ptr<ScriptPrescan> Prescan;
		Node* Next;
	};

	bool Start()
	{
		if (sem_init(&wake, 0, 0) != 0)
			return false;
		process = getpid();
		try
		{
			StartThread([this] { Run(); }).detach();
		}
		catch (const std::system_error&)
		{
			sem_destroy(&wake);
			return false;
		}
		return true;
	}

	[[noreturn]] void Run()
	{
		pthread_setname_np(pthread_self(), "qe-prescan");
		// Its errors are only looked at to know that a walk failed.
		PlainErrorsScope plainErrors;
		for (;;)
		{
			while (sem_wait(&wake) != 0)
			{
			}
			// The prescans in the order they came.
			Node* list = head.exchange(nullptr, std::memory_order_acquire);
			Node* ordered = nullptr;
			while (list)
			{
				Node* next = list->Next;
				list->Next = ordered;
				ordered = list;
				list = next;
			}
			while (ordered)
			{
				Node* next = ordered->Next;
				ordered->Prescan->WalkAll();
				delete ordered;
				ordered = next;
			}
		}
	}

	std::atomic<Node*> head{ nullptr };
	sem_t wake;
	pid_t process = 0;
};

std::shared_ptr<ScriptPrescan> ScriptPrescan::Start(const Package& package)
{
	if (!Enabled() || !package.fileBytes || !package.fileBytes->Data || package.fileBytes->Size <= 0)
		return nullptr;
	const TokenRules rules = TokenRules::For(package.version);
	if (rules.SecondHarryPotter || rules.Unreal227)
		return nullptr;
	PrescanLane* lane = PrescanLane::Get();
	if (!lane)
		return nullptr;

	// The structs by their class: a class (no class reference), or an import
	// of Function, State or Struct, whose class is Class.
	static const NameString functionName("Function");
	static const NameString stateName("State");
	static const NameString structName("Struct");
	static const NameString className("Class");
	const uint64_t nameCount = package.names.Count;
	auto nameAt = [&](int32_t index) {
		return uint64_t(int64_t(index)) < nameCount ? package.names[uint64_t(index)].Name : NameString();
	};
	std::vector<uint8_t> structImports(package.imports.Count, 0);
	for (uint64_t i = 0; i < package.imports.Count; i++)
	{
		const ImportTableEntry& import = package.imports[i];
		const NameString objectName = nameAt(import.ObjectName);
		if (nameAt(import.ClassName) == className && (objectName == functionName || objectName == stateName || objectName == structName))
			structImports[i] = 1;
	}

	const int64_t fileSize = package.fileBytes->Size;
	std::vector<uint32_t> structExports;
	structExports.reserve(package.exports.Count);
	for (uint64_t i = 0; i < package.exports.Count; i++)
	{
		const ExportTableEntry& entry = package.exports[i];
		const uint64_t import = uint64_t(-int64_t(entry.ClassRef)) - 1;
		const bool structClass = entry.ClassRef == 0 || (import < structImports.size() && structImports[import]);
		if (structClass && entry.SerialSize > 0 && entry.SerialOffset >= 0 && int64_t(entry.SerialOffset) + int64_t(entry.SerialSize) <= fileSize)
			structExports.push_back(uint32_t(i));
	}
	if (structExports.empty())
		return nullptr;

	std::shared_ptr<ScriptPrescan> prescan(new ScriptPrescan);
	prescan->entryCount = structExports.size();
	prescan->entries.reset(new Entry[prescan->entryCount]);
	prescan->entryOfExport.assign(package.exports.Count, -1);
	for (uint64_t at = 0; at < structExports.size(); at++)
	{
		const ExportTableEntry& stored = package.exports[structExports[at]];
		Entry& entry = prescan->entries[at];
		entry.IsClass = stored.ClassRef == 0;
		entry.StateFrame = (ObjectFlags(stored.ObjectFlags) & ObjectFlag::HasStateFrame) != 0;
		entry.Offset = uint32_t(stored.SerialOffset);
		entry.Size = uint32_t(stored.SerialSize);
		prescan->entryOfExport[structExports[at]] = int32_t(at);
	}

	prescan->noneNames.resize(nameCount);
	for (uint64_t i = 0; i < nameCount; i++)
		prescan->noneNames[i] = package.names[i].Name.IsNone() ? 1 : 0;
	prescan->bytes = package.fileBytes;
	prescan->walkedBytes = package.fileBytes;
	prescan->rules = rules;
	prescan->codeBudget = 2 * uint64_t(fileSize);
	lane->Submit(prescan);
	return prescan;
}

ScriptPrescan::~ScriptPrescan()
{
	delete[] walked.load(std::memory_order_acquire);
}

bool ScriptPrescan::Take(
	int32_t exportIndex, const std::shared_ptr<const uint8_t>& streamData, const uint8_t* scriptStart, int32_t scriptSize, PrescannedScript& script)
{
	if (uint64_t(int64_t(exportIndex)) >= entryOfExport.size() || entryOfExport[size_t(exportIndex)] < 0)
		return false;
	const size_t at = size_t(entryOfExport[size_t(exportIndex)]);
	Entry& entry = entries[at];
	uint8_t now = entry.Now.load(std::memory_order_acquire);
	while (now == Free || now == Walking)
	{
		// The thread leaves it, or lets go of what it walks.
		if (entry.Now.compare_exchange_weak(now, Over, std::memory_order_acquire))
		{
			// The thread goes on where the loader goes next.
			if (now == Free)
				jumpTo.store(at + 1, std::memory_order_relaxed);
			return false;
		}
	}
	if (now != Ready)
		return false;
	// Only the loader moves an entry on from Ready.
	entry.Now.store(Over, std::memory_order_relaxed);
	Walked& result = walked.load(std::memory_order_relaxed)[at];
	// The same place in the same bytes: an owner that lived on (the weak
	// reference keeps it from being made again) and the same address.
	const bool sameBytes = !walkedBytes.owner_before(streamData) && !streamData.owner_before(walkedBytes);
	if (!sameBytes || result.ScriptStart != scriptStart || result.ScriptSize != scriptSize)
	{
		result.Script.Code = Array<uint8_t>();
		return false;
	}
	script = std::move(result.Script);
	scriptsTaken++;
	return true;
}

uint64_t ScriptPrescan::ScriptsTaken()
{
	return scriptsTaken;
}

void ScriptPrescan::Cancel()
{
	cancelled.store(true, std::memory_order_relaxed);
}

void ScriptPrescan::SetEnabled(bool on)
{
	enabledSetting.store(on ? 1 : 0, std::memory_order_relaxed);
}

bool ScriptPrescan::Enabled()
{
	const int setting = enabledSetting.load(std::memory_order_relaxed);
	if (setting >= 0)
		return setting != 0;
	static const bool spareCores = std::thread::hardware_concurrency() >= 4;
	return spareCores;
}

void ScriptPrescan::WaitUntilDone() const
{
	while (!done.load(std::memory_order_acquire))
		sched_yield();
}

uint64_t ScriptPrescan::ReadyCount() const
{
	uint64_t count = 0;
	for (uint64_t i = 0; i < entryCount; i++)
	{
		if (entries[i].Now.load(std::memory_order_acquire) == Ready)
			count++;
	}
	return count;
}

void ScriptPrescan::WalkAll()
{
	Walked* results = new (std::nothrow) Walked[entryCount];
	walked.store(results, std::memory_order_release);
	OperandSlots scratch;
	uint64_t codeReserved = 0;
	// The scripts go in table order, the order the package's loads mostly
	// take; where the loader has found one not walked yet (it follows a
	// class's fields wherever they lie), the thread goes on right after it,
	// where the loader goes next, then back to its place in the table.
	uint64_t inOrder = 0;
	uint64_t at = 0;
	uint64_t jumpEnd = 0;
	uint64_t lastJump = 0;
	while (results && !cancelled.load(std::memory_order_relaxed) && codeReserved <= codeBudget)
	{
		const uint64_t jump = jumpTo.load(std::memory_order_relaxed);
		if (jump != lastJump)
		{
			lastJump = jump;
			at = jump;
			jumpEnd = std::min(entryCount, jump + JumpLength);
		}
		if (at >= jumpEnd)
		{
			at = inOrder;
			jumpEnd = 0;
		}
		if (at >= entryCount)
			break;
		const uint64_t index = at++;
		if (jumpEnd == 0)
			inOrder = at;
		Entry& entry = entries[index];
		uint8_t expected = Free;
		if (!entry.Now.compare_exchange_strong(expected, Walking, std::memory_order_relaxed))
			continue;
		Walked& result = results[index];
		bool walkedOne = false;
		try
		{
			walkedOne = WalkOne(entry, result, scratch);
		}
		catch (const std::exception&)
		{
			// The loader walks it again and raises the error itself.
		}
		codeReserved += result.Script.Code.Capacity;
		expected = Walking;
		if (walkedOne && entry.Now.compare_exchange_strong(expected, Ready, std::memory_order_release, std::memory_order_relaxed))
			continue;
		// Failed, or given up by the loader meanwhile, which reads nothing of it.
		result.Script.Code = Array<uint8_t>();
		entry.Now.store(Over, std::memory_order_relaxed);
	}
	// What was walked owns its code: the file's bytes go back to those who
	// hold them still.
	bytes.reset();
	done.store(true, std::memory_order_release);
}

bool ScriptPrescan::WalkOne(const Entry& entry, Walked& result, OperandSlots& scratch)
{
	// A stream over the export's bytes that does not hold them: the thread
	// holds them while it walks.
	ObjectStream stream(nullptr, std::shared_ptr<const uint8_t>(std::shared_ptr<const uint8_t>(), bytes->Data.get() + entry.Offset),
		int32_t(entry.Offset), int32_t(entry.Size), NameString(), nullptr);
	const LabelNames names{ nullptr, noneNames.data(), noneNames.size() };

	// The object's state frame: its function, its state, the events' bits,
	// the latent action and, with a function, the code offset.
	if (entry.StateFrame)
	{
		const int32_t function = stream.ReadIndex();
		stream.ReadIndex();
		stream.ReadUInt64();
		stream.ReadInt32();
		if (function != 0)
			stream.ReadIndex();
	}
	// A class's properties come after its script; any other struct's tagged
	// list is empty.
	if (!entry.IsClass && !names.IsNone(stream.ReadIndex()))
		return false;
	// The field's super field and next field; the struct's script text,
	// children and friendly name; its line and text position; its script's size.
	for (int i = 0; i < 5; i++)
		stream.ReadIndex();
	stream.ReadInt32();
	stream.ReadInt32();
	const int32_t scriptSize = stream.ReadInt32();
	if (scriptSize <= 0)
		return false;

	result.ScriptStart = stream.ReadPointer();
	result.ScriptSize = scriptSize;
	const WalkedScript walkedScript =
		WalkStoredScript(nullptr, result.Script.Code, scratch, names, rules, result.ScriptStart, stream.EndPointer(), scriptSize);
	if (int64_t(result.Script.Code.Count) != int64_t(scriptSize))
		return false;
	result.Script.StoredSize = walkedScript.StoredSize;
	result.Script.Slots = KeepSlots(scratch.Items.get(), walkedScript.OperandCount);
	result.Script.SlotCount = walkedScript.OperandCount;
	return true;
}

const OperandSlot* ScriptPrescan::KeepSlots(const OperandSlot* slots, uint64_t count)
{
	if (count == 0)
		return nullptr;
	if (slotBlocks.empty() || slotBlockSize - slotsUsed < count)
	{
		slotBlockSize = std::max(count, SlotBlockSize);
		slotBlocks.emplace_back(new OperandSlot[slotBlockSize]);
		slotsUsed = 0;
	}
	OperandSlot* kept = slotBlocks.back().get() + slotsUsed;
	std::memcpy(static_cast<void*>(kept), slots, size_t(count) * sizeof(OperandSlot));
	slotsUsed += count;
	return kept;
}
