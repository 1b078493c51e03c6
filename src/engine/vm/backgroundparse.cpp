#include "vm/backgroundparse.h"

#include "core/errors.h"
#include "core/largepages.h"
#include "core/threadstart.h"
#include "package/ufield.h"
#include "vm/bytecode.h"
#include "vm/expressionarena.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace
{
	// A job is plain data that the parsing thread only reads: a line of the
	// ring that it wrote to would have to come back to the main thread's core
	// before the main thread could put the next job there. The owner keeps
	// the Bytecode alive: a struct loaded again or destroyed waits first.
	// What a job of the ring asks: a parse, or the arena's place noted or
	// gone back to (done by the parsing thread, in turn with the parses).
	enum class LaneWork : uint8_t
	{
		Parse,
		TakeArenaMark,
		RewindArena,
		RewindArenaToStart,
	};

	struct ParseJob
	{
		LaneWork Work = LaneWork::Parse;
		ExpressionArena::Mark* ArenaMark = nullptr;
		Bytecode* Code = nullptr;
		UStruct* Owner = nullptr;
		Package* FromPackage = nullptr;
		const uint8_t* Data = nullptr;
		uint32_t Size = 0;
		BytecodeRules Rules;
		const ScriptOperand* Operands = nullptr;
		uint64_t Count = 0;
	};

	// A job whose parse failed: its operands were not those its script reads,
	// or the parse raised the message.
	struct ParseFailure
	{
		ParseJob Task;
		bool Mismatch = false;
		std::string Message;
	};

	// Jobs go to the thread a few at a time: each hand-over is a store that
	// the thread's cache line must take from the main thread's.
	constexpr uint32_t ParseBatchJobs = 8;
	// The jobs that can wait at once; a main thread ahead of the parse by
	// that many waits for it.
	constexpr uint32_t ParseRingSize = 256;
	static_assert((ParseRingSize & (ParseRingSize - 1)) == 0);
	// How long a thread with nothing to do keeps looking before it sleeps:
	// while objects load, scripts come every few microseconds, and between
	// two runs of scripts (a package's tables, objects without script) some
	// hundreds of microseconds pass. Waking a sleeping thread costs the waker
	// a system call, of tens of microseconds on a virtual machine.
	constexpr auto ParseSpinTime = std::chrono::microseconds(1000);

	inline void SpinPause()
	{
		__builtin_ia32_pause();
	}

	// With few cores a thread that looks on takes one from the main thread:
	// then it sleeps at once.
	const bool spinning = std::thread::hardware_concurrency() >= 4;

	// Looks for the condition until it holds or the spin time has passed.
	template<typename Condition>
	bool SpinUntil(Condition condition)
	{
		if (!spinning)
			return condition();
		auto until = std::chrono::steady_clock::now() + ParseSpinTime;
		while (true)
		{
			for (int i = 0; i < 64; i++)
			{
				if (condition())
					return true;
				SpinPause();
			}
			if (std::chrono::steady_clock::now() >= until)
				return condition();
		}
	}

	// Set when the program ends: no script is handed over after that, and
	// none is waited for.
	bool parseLaneGone = false;
	// Set once the parsing thread is started.
	bool parseLaneMade = false;

	// The parsing thread, its arena and the jobs handed to it: a ring that
	// the main thread fills and the parsing thread empties, each counting
	// its own end.
	class ParseLane
	{
	public:
		ParseLane()
		{
			worker = StartThread([this] { Run(); });
			parseLaneMade = true;
		}

		~ParseLane()
		{
			stop.store(true);
			RingBell();
			worker.join();
			parseLaneGone = true;
			BackgroundParse::Pending = false;
		}

		ParseLane(const ParseLane&) = delete;
		ParseLane& operator=(const ParseLane&) = delete;

		void Submit(const ParseJob& job)
		{
			// The count of jobs finished is read again only when the ring
			// looks full by the count last read: the parsing thread writes it
			// after every job, and each read would take its line from there.
			if (submitted - finishedSeen == ParseRingSize) [[unlikely]]
			{
				finishedSeen = finished.load(std::memory_order_acquire);
				if (submitted - finishedSeen == ParseRingSize)
				{
					Publish();
					WaitFinished(submitted - ParseRingSize + 1);
					finishedSeen = finished.load(std::memory_order_acquire);
				}
			}
			ring[submitted % ParseRingSize] = job;
			submitted++;
			if (submitted - published.load(std::memory_order_relaxed) >= ParseBatchJobs)
				Publish();
		}

		// Every job handed over done: the failures among them.
		std::vector<ParseFailure> Drain()
		{
			Publish();
			WaitFinished(submitted);
			std::lock_guard<std::mutex> guard(failureLock);
			return std::exchange(failures, {});
		}

		// While no job is left.
		uint64_t ArenaBytesUsed() const { return arena.BytesUsed(); }

	private:
		void Publish()
		{
			if (published.load(std::memory_order_relaxed) == submitted)
				return;
			published.store(submitted, std::memory_order_seq_cst);
			if (workerSleeping.load(std::memory_order_seq_cst))
				RingBell();
		}

		void RingBell()
		{
			bell.fetch_add(1, std::memory_order_seq_cst);
			bell.notify_one();
		}

		// Until the thread has finished the jobs before count.
		void WaitFinished(uint32_t count)
		{
			auto reached = [&] { return int32_t(finished.load(std::memory_order_acquire) - count) >= 0; };
			if (SpinUntil(reached))
				return;
			mainWaiting.store(true, std::memory_order_seq_cst);
			while (true)
			{
				uint32_t seen = finished.load(std::memory_order_seq_cst);
				if (int32_t(seen - count) >= 0)
					break;
				finished.wait(seen);
			}
			mainWaiting.store(false, std::memory_order_relaxed);
		}

		void Run()
		{
			ExpressionArena::UseOnThisThread(&arena);
			PlainErrorsScope plainErrors;
			uint32_t next = 0;
			while (true)
			{
				uint32_t available = published.load(std::memory_order_acquire);
				if (available == next)
				{
					// The next block of nodes is taken while there is time.
					try
					{
						arena.PrepareNextBlock();
					}
					catch (const std::bad_alloc&)
					{
						// Then the parse that needs the block asks again.
					}
					if (!SpinUntil([&] { return published.load(std::memory_order_acquire) != next || stop.load(std::memory_order_relaxed); }))
					{
						uint32_t rung = bell.load(std::memory_order_seq_cst);
						workerSleeping.store(true, std::memory_order_seq_cst);
						if (published.load(std::memory_order_seq_cst) == next && !stop.load(std::memory_order_seq_cst))
							bell.wait(rung);
						workerSleeping.store(false, std::memory_order_relaxed);
					}
					if (stop.load() && published.load(std::memory_order_acquire) == next)
						return;
					continue;
				}
				for (; next != available; next++)
				{
					const ParseJob job = ring[next % ParseRingSize];
					if (job.Work != LaneWork::Parse)
					{
						if (job.Work == LaneWork::TakeArenaMark)
							*job.ArenaMark = arena.TakeMark();
						else if (job.Work == LaneWork::RewindArena)
							arena.RewindTo(*job.ArenaMark);
						else
							arena.RewindTo(arena.StartMark());
						finished.store(next + 1, std::memory_order_seq_cst);
						if (mainWaiting.load(std::memory_order_seq_cst))
							finished.notify_one();
						continue;
					}
					try
					{
						if (!job.Code->ParseWithOperands(job.Data, job.Size, job.FromPackage, job.Rules, job.Operands, job.Count))
							Fail(ParseFailure{ job, true, {} });
					}
					catch (const std::exception& e)
					{
						Fail(ParseFailure{ job, false, e.what() });
					}
					catch (...)
					{
						Fail(ParseFailure{ job, false, "Bytecode parsing error: an error of no known kind\n" });
					}
					finished.store(next + 1, std::memory_order_seq_cst);
					if (mainWaiting.load(std::memory_order_seq_cst))
						finished.notify_one();
				}
			}
		}

		void Fail(ParseFailure failure)
		{
			std::lock_guard<std::mutex> guard(failureLock);
			failures.push_back(std::move(failure));
		}

		// Main thread only: the jobs put in the ring so far, and the count of
		// those finished when last read.
		uint32_t submitted = 0;
		uint32_t finishedSeen = 0;
		ParseJob ring[ParseRingSize];

		alignas(64) std::atomic<uint32_t> published{ 0 };
		alignas(64) std::atomic<uint32_t> finished{ 0 };
		alignas(64) std::atomic<uint32_t> bell{ 0 };
		std::atomic<bool> workerSleeping{ false };
		std::atomic<bool> mainWaiting{ false };
		std::atomic<bool> stop{ false };

		std::mutex failureLock;
		std::vector<ParseFailure> failures;

		// Its nodes stay until the program ends, after the thread.
		ExpressionArena arena;
		std::thread worker;
	};

	ParseLane& TheParseLane()
	{
		static ParseLane lane;
		return lane;
	}

	// The operands' room: blocks that never move, taken in turn and used again
	// once the scripts are waited for. A block is an area that the threads
	// which make large-page areas ready have brought in already (a load's
	// scripts have some tens of thousands of operands): its pages cost the
	// loading thread no faults.
	constexpr uint64_t OperandBlockSize = LargePageSize / sizeof(ScriptOperand);
	struct OperandBlock
	{
		ScriptOperand* Items = nullptr;
		uint64_t Size = 0;
		// Only for a script with more operands than an area holds.
		std::unique_ptr<ScriptOperand[]> Own;
	};
	std::vector<OperandBlock> operandBlocks;
	size_t currentOperandBlock = 0;
	uint64_t operandsUsed = 0;

	// Scripts whose operands are being looked up: their room must stay.
	int resolvingOperands = 0;

	// The parsing thread keeps pace only while it may look for work on a core
	// of its own (see spinning): with fewer cores every script is parsed on
	// the main thread unless asked otherwise.
	bool backgroundEnabled = spinning;
	uint64_t handedOver = 0;
	// The failure a quiet wait found, for the next wait to give.
	std::optional<ScriptParseFailure> keptFailure;
}

ScriptOperand* BackgroundParse::OperandRoom(uint64_t count)
{
	while (currentOperandBlock < operandBlocks.size())
	{
		OperandBlock& block = operandBlocks[currentOperandBlock];
		if (block.Size - operandsUsed >= count)
		{
			ScriptOperand* room = block.Items + operandsUsed;
			operandsUsed += count;
			return room;
		}
		currentOperandBlock++;
		operandsUsed = 0;
	}
	OperandBlock block;
	if (count <= OperandBlockSize)
	{
		if (uint8_t* area = MapLargePageArea(true))
		{
			block.Items = reinterpret_cast<ScriptOperand*>(area);
			block.Size = OperandBlockSize;
		}
	}
	if (!block.Items)
	{
		block.Size = std::max(count, OperandBlockSize);
		block.Own.reset(new ScriptOperand[block.Size]);
		block.Items = block.Own.get();
	}
	operandBlocks.push_back(std::move(block));
	currentOperandBlock = operandBlocks.size() - 1;
	operandsUsed = count;
	return operandBlocks.back().Items;
}

std::shared_ptr<Bytecode> BackgroundParse::Parse(UStruct* owner, Package* package, ScriptOperand* operands, uint64_t count)
{
	ParseJob job;
	job.Owner = owner;
	job.FromPackage = package;
	job.Data = owner->Code.Data;
	job.Size = uint32_t(std::min<uint64_t>(owner->Code.Count, UINT32_MAX));
	job.Rules = BytecodeRules::Now(package);
	job.Operands = operands;
	job.Count = count;
	{
		// The look-ups may load other objects, whose scripts take room too.
		CountWhile resolving(resolvingOperands);
		Bytecode::ResolveOperands(job.Data, job.Size, package, job.Rules, operands, count);
	}
	// In the program's arena, as every parsed script's Bytecode.
	std::shared_ptr<Bytecode> code = Bytecode::NewShared();
	job.Code = code.get();
	Pending = true;
	handedOver++;
	TheParseLane().Submit(job);
	return code;
}

void BackgroundParse::WaitQuietly()
{
	if (!Pending)
		return;
	std::vector<ParseFailure> failures = TheParseLane().Drain();
	Pending = false;
	if (resolvingOperands == 0)
	{
		currentOperandBlock = 0;
		operandsUsed = 0;
	}
	for (ParseFailure& failure : failures)
	{
		UStruct* owner = failure.Task.Owner;
		if (failure.Mismatch)
		{
			// The operands were not those the script reads: it is read again
			// the plain way, asking the package.
			try
			{
				std::shared_ptr<Bytecode> code = Bytecode::NewShared(owner->Code, failure.Task.FromPackage);
				if (owner->Bytecode.get() == failure.Task.Code)
					owner->Bytecode = std::move(code);
				continue;
			}
			catch (const std::exception& e)
			{
				failure.Message = e.what();
			}
		}
		if (owner->Bytecode.get() == failure.Task.Code)
			owner->Bytecode.reset();
		if (!keptFailure)
			keptFailure = ScriptParseFailure{ owner, std::move(failure.Message) };
	}
}

bool BackgroundParse::Wait(ScriptParseFailure& failure)
{
	WaitQuietly();
	if (!keptFailure)
		return true;
	failure = std::move(*keptFailure);
	keptFailure.reset();
	return false;
}

void BackgroundParse::SetEnabled(bool on)
{
	WaitQuietly();
	backgroundEnabled = on;
}

bool BackgroundParse::Enabled()
{
	return backgroundEnabled && !parseLaneGone;
}

uint64_t BackgroundParse::ScriptsHandedOver()
{
	return handedOver;
}

uint64_t BackgroundParse::ArenaBytesUsed()
{
	WaitQuietly();
	return TheParseLane().ArenaBytesUsed();
}

namespace
{
	// Hands the arena work to the parsing thread after every script handed
	// over, and waits for it.
	void RunArenaWork(LaneWork work, ExpressionArena::Mark& mark)
	{
		BackgroundParse::WaitQuietly();
		ParseJob job;
		job.Work = work;
		job.ArenaMark = &mark;
		ParseLane& lane = TheParseLane();
		lane.Submit(job);
		lane.Drain();
	}
}

std::optional<ExpressionArena::Mark> BackgroundParse::TakeArenaMark()
{
	// Before the thread is started its arena is empty: the start is the place.
	if (!parseLaneMade || parseLaneGone)
		return std::nullopt;
	ExpressionArena::Mark mark;
	RunArenaWork(LaneWork::TakeArenaMark, mark);
	return mark;
}

void BackgroundParse::RewindArena(const std::optional<ExpressionArena::Mark>& mark)
{
	if (!parseLaneMade || parseLaneGone)
		return;
	ExpressionArena::Mark place = mark.value_or(ExpressionArena::Mark{});
	RunArenaWork(mark ? LaneWork::RewindArena : LaneWork::RewindArenaToStart, place);
}
