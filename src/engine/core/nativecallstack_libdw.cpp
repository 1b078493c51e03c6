// The native call stack of the calling thread on Linux: the return addresses
// come from libunwind (an error's kept frames) or the unwinder of the C++
// runtime (a stack written at once), the symbol names from the modules'
// symbol tables (demangled) and the source lines from their DWARF line tables,
// read through elfutils' libdwfl over the running process.

#include "core/errors.h"
#include "core/debugsymbols_libdw.h"
#include "core/nativecallstack.h"

#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#ifdef QE_WALK_WITH_LIBUNWIND
#define UNW_LOCAL_ONLY
#include <libunwind.h>
#endif
#include <unwind.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
	// The program's entry function: the walk ends there, as everything beyond it
	// is the C runtime's start-up code.
	constexpr const char* EntryFunctionName = "main";

	// The most frames one capture walks, past its own two.
	constexpr int MaxCapturedFrames = 62;

	// The walk's state: its first Skip frames are passed over, then up to
	// Capacity return addresses are kept, in Frames or, when that is null,
	// added to Grown.
	struct WalkState
	{
		NativeFrameAddress* Frames = nullptr;
		std::vector<NativeFrameAddress>* Grown = nullptr;
		size_t Capacity = 0;
		size_t Count = 0;
		size_t Skip = 0;
	};

	_Unwind_Reason_Code CollectFrame(_Unwind_Context* context, void* arg)
	{
		auto* state = static_cast<WalkState*>(arg);
		if (state->Count >= state->Capacity)
			return _URC_END_OF_STACK;

		int beforeInstruction = 0;
		uintptr_t address = _Unwind_GetIPInfo(context, &beforeInstruction);
		if (address == 0)
			return _URC_END_OF_STACK;

		if (state->Skip > 0)
		{
			state->Skip--;
			return _URC_NO_REASON;
		}
		NativeFrameAddress frame{ address, beforeInstruction != 0 };
		if (state->Frames)
			state->Frames[state->Count] = frame;
		else
			state->Grown->push_back(frame);
		state->Count++;
		return _URC_NO_REASON;
	}

	// The symbol tables of the process's modules. Everything in it is used under
	// Mutex only: libdwfl keeps caches that are not safe for concurrent use.
	// All members are constant-initialised, so an error raised while other
	// files' statics are constructed still finds a usable (empty) table.
	//
	// It is never destroyed: the process's end frees it. A destructor would
	// take Mutex at exit, and the exit may come from inside a look-up that
	// holds it (libdw's own out-of-memory handling ends the process with
	// exit() in the Dwarf handles it made itself), or while another thread
	// holds it; either way the exit would wait for good.
	struct SymbolTable
	{
		std::once_flag Initialised;
		std::mutex Mutex;
		Dwfl* Session = nullptr;
		char* DebugInfoPath = nullptr;
		Dwfl_Callbacks Callbacks = {};
		// Set when libdw ran out of memory in a look-up: the DWARF state of
		// the session may be half-built, so it is never asked for a source
		// line again, nor to report the modules again (that would end modules
		// whose DWARF it may still be building). Symbol names, which libdwfl
		// reads from the ELF symbol tables without libdw, are still looked up.
		bool LinesLost = false;

		constexpr SymbolTable() = default;
		SymbolTable(const SymbolTable&) = delete;
		SymbolTable& operator=(const SymbolTable&) = delete;
	};
	static_assert(std::is_trivially_destructible_v<SymbolTable>, "the symbol table must run no code at exit");

	SymbolTable Symbols;

	// Set while this thread holds Symbols.Mutex. An error text made then is
	// made from inside a look-up: at exit, when libdw ended the process from
	// inside one, or in a crash handler that interrupted one. Its frames are
	// written as addresses; taking the lock again would wait on this thread.
	thread_local bool lookingUp = false;

	struct LookingUp
	{
		LookingUp() { lookingUp = true; }
		~LookingUp() { lookingUp = false; }
		LookingUp(const LookingUp&) = delete;
		LookingUp& operator=(const LookingUp&) = delete;
	};

	// Where libdw's running out of memory returns to on this thread, while a
	// look-up asks the session.
	thread_local std::jmp_buf* outOfMemoryReturn = nullptr;

	// libdw's out-of-memory handler for the Dwarf handles of the session. It
	// must not return into libdw; libdw's own ends the process. Only C frames
	// (libdw's and libdwfl's) lie between it and the look-up it jumps back to.
	[[noreturn]] void LibdwOutOfMemory()
	{
		if (std::jmp_buf* back = outOfMemoryReturn)
		{
			outOfMemoryReturn = nullptr;
			std::longjmp(*back, 1);
		}
		// Only the session's own look-ups reach libdw with these handles.
		std::abort();
	}

	// Reports the modules now mapped into the process. Returns false when
	// /proc could not be read.
	bool ReportModules(Dwfl* session)
	{
		dwfl_report_begin(session);
		int failed = dwfl_linux_proc_report(session, getpid());
		return dwfl_report_end(session, nullptr, nullptr) == 0 && failed == 0;
	}

	void Initialise()
	{
		Symbols.Callbacks.find_elf = dwfl_linux_proc_find_elf;
		Symbols.Callbacks.find_debuginfo = FindLocalDebugInfo;
		Symbols.Callbacks.debuginfo_path = &Symbols.DebugInfoPath;

		std::lock_guard<std::mutex> lock(Symbols.Mutex);
		LookingUp inside;
		Dwfl* session = dwfl_begin(&Symbols.Callbacks);
		if (!session)
			return;
		if (!ReportModules(session))
		{
			dwfl_end(session);
			return;
		}
		Symbols.Session = session;
	}

	// What the session tells of an address: the raw symbol name (owned by the
	// session) or null, and the source line or 0.
	struct FoundSymbol
	{
		const char* Name = nullptr;
		int Line = 0;
	};

	// Asks the session about an address, under the mutex. A module that was
	// not mapped when the modules were last reported (a library loaded later)
	// is found by reporting them again, once per walk (*refreshed). Returns
	// false when libdw ran out of memory on the way: its handler jumps back
	// here, past libdw's and libdwfl's frames only, and what was found before
	// stays in *found. Nothing in this function's own frame is read after the
	// jump back.
	[[gnu::noinline]] bool AskSession(uintptr_t address, bool* refreshed, FoundSymbol* found)
	{
		std::jmp_buf back;
		if (setjmp(back) != 0)
			return false;
		outOfMemoryReturn = &back;

		Dwfl_Module* module = dwfl_addrmodule(Symbols.Session, address);
		if (!module && !*refreshed && !Symbols.LinesLost)
		{
			*refreshed = true;
			if (ReportModules(Symbols.Session))
				module = dwfl_addrmodule(Symbols.Session, address);
		}
		if (module)
			found->Name = dwfl_module_addrname(module, address);
		if (found->Name && *found->Name && !Symbols.LinesLost)
		{
			// libdwfl makes the module's Dwarf handle (and that of its shared
			// alternate debug file) with libdw's own out-of-memory handler,
			// which ends the process.
			Dwarf_Addr bias = 0;
			if (Dwarf* dwarf = dwfl_module_getdwarf(module, &bias))
			{
				dwarf_new_oom_handler(dwarf, LibdwOutOfMemory);
				if (Dwarf* alternate = dwarf_getalt(dwarf))
					dwarf_new_oom_handler(alternate, LibdwOutOfMemory);
			}
			if (Dwfl_Line* line = SourceLineOfAddress(module, address))
			{
				int number = 0;
				if (dwfl_lineinfo(line, nullptr, &number, nullptr, nullptr, nullptr) && number > 0)
					found->Line = number;
			}
		}
		outOfMemoryReturn = nullptr;
		return true;
	}

	struct SymbolInfo
	{
		bool Found = false;
		std::string Name;
		int Line = 0;
	};

	// Looks an address up. An address looked up on a thread that already
	// holds the mutex is not found.
	SymbolInfo LookUp(uintptr_t address, bool& refreshed)
	{
		SymbolInfo info;
		if (lookingUp)
			return info;
		std::lock_guard<std::mutex> lock(Symbols.Mutex);
		LookingUp inside;
		if (!Symbols.Session)
			return info;

		FoundSymbol found;
		if (!AskSession(address, &refreshed, &found))
		{
			Symbols.LinesLost = true;
			found.Line = 0;
		}
		if (!found.Name || !*found.Name)
			return info;
		info.Found = true;
		info.Name = DemangleSymbolName(found.Name);
		info.Line = found.Line;
		return info;
	}
}

namespace
{
	// Writes the lines of the frames up to the program's entry function and
	// returns how many it wrote.
	int NameFrames(std::ostream& out, const NativeFrameAddress* frames, int count)
	{
		// No frames (an error of a PlainErrorsScope): the symbol tables are not
		// set up for them.
		if (count <= 0)
			return 0;
		if (!lookingUp)
			std::call_once(Symbols.Initialised, Initialise);

		bool refreshed = false;
		int named = 0;
		for (; named < count; named++)
		{
			const NativeFrameAddress& frame = frames[named];

			// A return address lies just after its call, which may be the last
			// instruction of the function: one byte back is inside the call, so
			// both the function and the line are the caller's own.
			uintptr_t lookUpAddress = frame.BeforeInstruction ? frame.Address : frame.Address - 1;
			SymbolInfo symbol;
			try
			{
				symbol = LookUp(lookUpAddress, refreshed);
			}
			catch (const std::bad_alloc&)
			{
				// Out of memory for the name: the frame keeps its address.
				symbol = SymbolInfo();
			}

			if (symbol.Found && symbol.Name == EntryFunctionName)
				break;

			// A frame with a symbol but no line information (a library without
			// debug information, compiler-made code) keeps the symbol form and
			// shows " line 0".
			if (symbol.Found)
			{
				out << "at " << symbol.Name << " line " << std::to_string(symbol.Line) << "\n";
			}
			else
			{
				char hex[2 + 16 + 1];
				std::snprintf(hex, sizeof(hex), "0x%" PRIxPTR, frame.Address);
				out << "at " << hex << "\n";
			}
		}
		return named;
	}
}

// Never inlined: the walk's first address lies in this function, the second
// in its caller, frame 0, which is not kept.
//
// Every raised error takes this walk, and a load that fails export by export
// raises thousands: libunwind's walk, with its per-thread cache of the unwind
// tables, takes a tenth of a microsecond for twenty frames, where the C++
// runtime's unwinder reads them afresh for every frame (microseconds). Both
// give return addresses; an error is never raised from a signal handler's
// frames, whose first address would be the faulting instruction itself.
[[gnu::noinline]] int CaptureNativeCallStack(NativeFrameAddress* frames, int maxFrames)
{
	if (maxFrames <= 1)
		return 0;
#ifdef QE_WALK_WITH_LIBUNWIND
	static const bool cached = [] {
		unw_set_caching_policy(unw_local_addr_space, UNW_CACHE_PER_THREAD);
		return true;
	}();
	(void)cached;

	constexpr int skipped = 2;
	void* addresses[MaxCapturedFrames + skipped];
	const int wanted = std::min(maxFrames - 1, MaxCapturedFrames) + skipped;
	const int walked = unw_backtrace(addresses, wanted);
	int count = 0;
	for (int i = skipped; i < walked; i++)
	{
		if (!addresses[i])
			break;
		frames[count++] = NativeFrameAddress{ reinterpret_cast<uintptr_t>(addresses[i]), false };
	}
	return count;
#else
	WalkState state{ frames, nullptr, (size_t)maxFrames - 1, 0, 2 };
	_Unwind_Backtrace(CollectFrame, &state);
	return (int)state.Count;
#endif
}

void AppendNativeFrames(std::ostream& out, const NativeFrameAddress* frames, int count)
{
	NameFrames(out, frames, count);
}

// Never inlined: the walk counts frames from its caller, which is frame 0.
[[gnu::noinline]] int AppendNativeCallStack(std::ostream& out, int maxFrames)
{
	if (maxFrames <= 0)
		return 0;

	// The unwinder's first frame is this function; frame 0, our caller, is
	// walked but not written.
	std::vector<NativeFrameAddress> frames;
	frames.reserve(std::min<size_t>((size_t)maxFrames, 64));
	WalkState state{ nullptr, &frames, (size_t)maxFrames, 0, 1 };
	_Unwind_Backtrace(CollectFrame, &state);
	if (state.Count == 0)
		return 0;
	return 1 + NameFrames(out, frames.data() + 1, (int)state.Count - 1);
}
