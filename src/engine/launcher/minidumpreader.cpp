// The crash-report viewer's analysis of a crash dump: the modules that hold
// the dump's frames are loaded into a libdwfl session of its own (files and
// load bases as the dump gives them), and its return addresses are named with
// the modules' symbol tables (demangled) and DWARF line tables.

#include "launcher/minidumpreader.h"
#include "core/debugsymbols_libdw.h"

#include <elfutils/libdwfl.h>
#include <sys/stat.h>

#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "launcher/mappedfile.h"
#include "launcher/minidumpformat.h"

namespace
{
	// Symbol names are cut to this many bytes in a frame's line.
	constexpr size_t MaxSymbolName = 128;

	// Modules are reported by file name, so no callback has to find their files.
	int FindNoElf(Dwfl_Module*, void**, const char*, Dwarf_Addr, char**, Elf**)
	{
		// LoadModules hands each path to dwfl_report_elf itself, so a search for a file is simply
		// refused.
		return -1;
	}

	std::string BaseName(const std::string& path)
	{
		size_t slash = path.find_last_of('/');
		return slash == std::string::npos ? path : path.substr(slash + 1);
	}

	struct ExceptionName
	{
		uint32_t Code;
		const char* Text;
	};

	// Searched last, after the texts built from parameters. The codes are distinct, so the order
	// of the rows has no effect.
	constexpr ExceptionName ExceptionNames[] = {
		{ 0x80000002, "Datatype misalignment" },
		{ 0x80000003, "Breakpoint" },
		{ 0x80000004, "Single step" },
		{ 0xC0000005, "Access violation" },
		{ 0xC0000006, "In page error" },
		{ 0xC000001D, "Floating point illegal instruction" },
		{ 0xC0000025, "Noncontinuable exception" },
		{ 0xC0000026, "Invalid disposition" },
		{ 0xC000008C, "Array bounds exceeded" },
		{ 0xC000008D, "Floating point denormal operand" },
		{ 0xC000008E, "Floating point divide by zero" },
		{ 0xC000008F, "Floating point inexact result" },
		{ 0xC0000090, "Floating point invalid operation" },
		{ 0xC0000091, "Floating point overflow" },
		{ 0xC0000092, "Floating point stack check" },
		{ 0xC0000093, "Floating point underflow" },
		{ 0xC0000094, "Integer divide by zero" },
		{ 0xC0000095, "Integer overflow" },
		{ 0xC0000096, "Priv instruction" },
		{ 0xC00000FD, "Stack overflow" },
		{ 0xE0000001, "Signal sent by another process" },
		{ 0xE0000002, "Abort" },
	};

	// The fatal signals a process may send, by number.
	struct SignalName
	{
		uint64_t Number;
		const char* Text;
	};

	// A signal without a row here is shown by its number, as in "Signal 15 sent by process 321".
	constexpr SignalName SignalNames[] = {
		{ SIGILL, "SIGILL" },
		{ SIGBUS, "SIGBUS" },
		{ SIGFPE, "SIGFPE" },
		{ SIGSEGV, "SIGSEGV" },
		{ SIGABRT, "SIGABRT" },
	};
}

// Callbacks points at DebugInfoPath in the same object, and libdwfl keeps the address of Callbacks
// while the session lives. The object must therefore stay in place until dwfl_end has run.
struct MinidumpReader::Symbols
{
	Dwfl_Callbacks Callbacks = {};
	char* DebugInfoPath = nullptr;
	// Null when dwfl_begin fails; the reader then still lists its modules but names no symbol.
	Dwfl* Session = nullptr;

	Symbols()
	{
		Callbacks.find_elf = FindNoElf;
		Callbacks.find_debuginfo = FindLocalDebugInfo;
		Callbacks.debuginfo_path = &DebugInfoPath;
		Session = dwfl_begin(&Callbacks);
	}

	~Symbols()
	{
		if (Session)
			dwfl_end(Session);
	}

	Symbols(const Symbols&) = delete;
	Symbols& operator=(const Symbols&) = delete;
};

std::string ExceptionTextFor(uint32_t code, const std::vector<uint64_t>& parameters)
{
	// The first parameter tells the kind of access, the second the address. With fewer than two
	// parameters, or a kind that is neither read nor write, control goes on to the table below.
	if (code == minidump::AccessViolation && parameters.size() >= 2)
	{
		uint64_t address = parameters[1];
		char text[1024];
		// Four groups of 16 bits make 16 hex digits with leading zeros: 0x7f1234567890 becomes
		// "0x00007f1234567890".
		int length = std::snprintf(text, sizeof(text), "0x%04x%04x%04x%04x",
			unsigned((address >> 48) & 0xFFFF), unsigned((address >> 32) & 0xFFFF), unsigned((address >> 16) & 0xFFFF), unsigned(address & 0xFFFF));
		std::string addressText(text, length > 0 ? size_t(length) : 0);
		if (parameters[0] == minidump::AccessRead)
			return "Access violation reading from " + addressText;
		if (parameters[0] == minidump::AccessWrite)
			return "Access violation writing to " + addressText;
	}
	if (code == minidump::SignalSent && parameters.size() >= 2)
	{
		std::string signal = std::to_string(parameters[0]);
		for (const SignalName& name : SignalNames)
		{
			if (name.Number == parameters[0])
				signal = name.Text;
		}
		return "Signal " + signal + " sent by process " + std::to_string(parameters[1]);
	}
	for (const ExceptionName& name : ExceptionNames)
	{
		if (name.Code == code)
			return name.Text;
	}
	return {};
}

// The constructor and destructor are defined here because the unique_ptr members need Symbols and
// MappedFile as complete types.
MinidumpReader::MinidumpReader() = default;

MinidumpReader::~MinidumpReader()
{
	Release();
}

void MinidumpReader::Release()
{
	symbols.reset();
	modules.clear();
	// The view of the dump is dropped before the mapping, so file never refers to unmapped bytes.
	file = MinidumpFile();
	mappedFile.reset();
}

void MinidumpReader::Open(const std::string& dumpPath)
{
	// Mapped before Release, so if this raises, the dump that was open stays open with its
	// results.
	auto mapped = std::make_unique<MappedFile>(dumpPath);
	Release();
	mappedFile = std::move(mapped);
	file = MinidumpFile(mappedFile->Data(), mappedFile->Size());
	ReadStreams();
}

void MinidumpReader::OpenBytes(const uint8_t* data, size_t size)
{
	Release();
	file = MinidumpFile(data, size);
	ReadStreams();
}

void MinidumpReader::ReadStreams()
{
	auto record = file.ReadException();
	if (!record)
		throw std::runtime_error("MiniDumpReadDumpStream failed");
	exception = *record;

	auto addresses = file.ReadReturnAddresses();
	if (!addresses)
		throw std::runtime_error("MiniDumpReadDumpStream failed");
	returnAddresses = *addresses;

	// Has to come last: it picks the files to load by the return addresses just read.
	LoadModules();
}

// A return address of 0x401005 in frame 1 is looked up at 0x401004, still inside the call. Zero
// stays zero, so the step back can't wrap. The caller keeps index within Addresses.
uint64_t MinidumpReader::LookupAddress(const MinidumpReturnAddresses& frames, uint32_t index)
{
	uint64_t address = frames.Addresses[index];
	// A call that never returns may be the last instruction of its function.
	return (index > 0 && address > 0) ? address - 1 : address;
}

std::vector<MinidumpModuleRecord> MinidumpReader::ReadModuleList() const
{
	auto list = file.ReadModuleList();
	if (!list)
		throw std::runtime_error("MiniDumpReadDumpStream failed");
	return *list;
}

// Copies the records, marks those that hold a frame, then reports the files of the marked ones to
// libdwfl. A file that can't be used is passed over and its record stays in modules, so one bad
// module doesn't stop the analysis.
void MinidumpReader::LoadModules()
{
	std::vector<MinidumpModuleRecord> records = ReadModuleList();

	symbols = std::make_unique<Symbols>();
	modules.clear();
	for (const MinidumpModuleRecord& record : records)
	{
		LoadedModule module;
		module.Name = record.Name;
		module.Start = record.Base;
		module.Size = record.Size;
		modules.push_back(std::move(module));
	}

	// The modules the call stack shows: for each frame the first that holds it.
	std::vector<bool> shown(modules.size(), false);
	for (uint32_t i = 0; i < returnAddresses.Count && i < minidump::MaxReturnAddresses; i++)
	{
		uint64_t address = LookupAddress(returnAddresses, i);
		for (size_t m = 0; m < modules.size(); m++)
		{
			// Subtracting, instead of adding Start and Size, keeps a range near the top of the
			// address space from wrapping. With Start 0x1000 and Size 0x500, 0x14ff is inside
			// (0x4ff < 0x500) and 0x1500 is not.
			if (address >= modules[m].Start && address - modules[m].Start < modules[m].Size)
			{
				shown[m] = true;
				break;
			}
		}
	}

	if (symbols->Session)
		dwfl_report_begin(symbols->Session);
	for (size_t m = 0; m < modules.size(); m++)
	{
		LoadedModule& module = modules[m];
		if (!shown[m])
			continue;
		// The dump names files on this machine; only regular files are opened,
		// so a name that leads to a device or a pipe can't block the viewer.
		struct stat info = {};
		// A name with a zero byte inside is refused because c_str() would end there and stat would
		// look at another, shorter path.
		if (!symbols->Session || module.Name.empty() || module.Name.find('\0') != std::string::npos ||
			stat(module.Name.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
			continue;
		// A file of exactly the limit is still read. A larger one only gets the reason "its file
		// is larger than 512 MiB", which Summarise adds to the line of its frames.
		if (uint64_t(info.st_size) > MaxModuleFileSize)
		{
			module.NotRead = "its file is larger than " + std::to_string(MaxModuleFileSize / (1024 * 1024)) + " MiB";
			continue;
		}
		// The file is placed at the Start of its record, so addresses from the crashed process can
		// be looked up unchanged. The -1 makes libdwfl open the path itself.
		Dwfl_Module* loaded = dwfl_report_elf(symbols->Session, BaseName(module.Name).c_str(), module.Name.c_str(), -1, module.Start, false);
		if (loaded)
		{
			Dwarf_Addr start = 0;
			dwfl_module_info(loaded, nullptr, &start, nullptr, nullptr, nullptr, nullptr, nullptr);
			module.Base = start;
		}
	}
	if (symbols->Session)
		dwfl_report_end(symbols->Session, nullptr, nullptr);
}

std::string MinidumpReader::ExceptionText() const
{
	return ExceptionTextFor(exception.Code, exception.Parameters);
}

// Uses address as it stands; the step back from a return address is the caller's task, done in
// Summarise through LookupAddress.
std::string MinidumpReader::DescribeAddress(uint64_t address) const
{
	if (!symbols || !symbols->Session)
		return {};
	Dwfl_Module* module = dwfl_addrmodule(symbols->Session, address);
	if (!module)
		return {};
	const char* name = dwfl_module_addrname(module, address);
	if (!name || !*name)
		return {};
	// A versioned name of a shared library ("memcpy@@GLIBC_2.14") reads as
	// its plain name.
	std::string linkName = name;
	linkName = linkName.substr(0, linkName.find('@'));
	if (linkName.empty())
		return {};
	std::string symbol = DemangleSymbolName(linkName.c_str());
	// Cut after demangling, so the limit counts bytes of the readable name.
	if (symbol.size() > MaxSymbolName)
		symbol.resize(MaxSymbolName);

	if (Dwfl_Line* line = SourceLineOfAddress(module, address))
	{
		int lineNumber = 0;
		const char* fileName = dwfl_lineinfo(line, nullptr, &lineNumber, nullptr, nullptr, nullptr);
		if (fileName && *fileName)
		{
			// A file named relative to its compilation folder reads as a full path.
			std::string file = fileName;
			const char* folder = dwfl_line_comp_dir(line);
			// Folder "/work/build" and file "../a.cpp" give "/work/build/../a.cpp"; the ".." is
			// left in.
			if (file[0] != '/' && folder && *folder)
				file = std::string(folder) + "/" + file;
			return "Called from " + symbol + " at " + file + ", line " + std::to_string(lineNumber) + "\n";
		}
	}
	return "Called from " + symbol + "\n";
}

// Finds only modules loaded into the session, under the base name LoadModules reported them with.
std::string MinidumpReader::ModuleNameAt(uint64_t address) const
{
	if (!symbols || !symbols->Session)
		return {};
	Dwfl_Module* module = dwfl_addrmodule(symbols->Session, address);
	if (!module)
		return {};
	const char* name = dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
	return name ? name : "";
}

// The first record whose range holds address settles the answer: if it has no NotRead text, later
// overlapping records aren't tried. The pointer leads into modules, so the next Open or
// LoadModules ends its life.
const MinidumpReader::LoadedModule* MinidumpReader::NotReadModuleAt(uint64_t address) const
{
	for (const LoadedModule& module : modules)
	{
		if (address >= module.Start && address - module.Start < module.Size)
			return module.NotRead.empty() ? nullptr : &module;
	}
	return nullptr;
}

namespace
{
	// A frame with a symbol gets its own line. Otherwise its module names it, and neighbouring
	// frames of one module share a line: frames in main, libx.so, libx.so, run, libx.so give four
	// lines, two of them for libx.so. A frame in no known module adds nothing but also ends such a
	// run.
	MinidumpSummary Summarise(MinidumpReader& reader)
	{
		MinidumpSummary summary;
		summary.ExceptionText = reader.ExceptionText();

		std::string lastModule;
		const MinidumpReturnAddresses& frames = reader.ReturnAddresses();
		for (uint32_t i = 0; i < frames.Count && i < minidump::MaxReturnAddresses; i++)
		{
			uint64_t lookup = MinidumpReader::LookupAddress(frames, i);
			std::string line = reader.DescribeAddress(lookup);
			if (!line.empty())
			{
				summary.CallStackText += line;
				lastModule.clear();
				continue;
			}
			std::string module = reader.ModuleNameAt(lookup);
			std::string why;
			if (module.empty())
			{
				// A module whose file was not read still names its frames.
				if (const MinidumpReader::LoadedModule* notRead = reader.NotReadModuleAt(lookup))
				{
					module = BaseName(notRead->Name);
					why = " (not read: " + notRead->NotRead + ")";
				}
			}
			if (!module.empty() && module != lastModule)
				summary.CallStackText += "Called from external code [" + module + "]" + why + "\n";
			lastModule = module;
		}
		return summary;
	}
}

MinidumpSummary AnalyzeMinidump(const std::string& dumpPath)
{
	MinidumpReader reader;
	reader.Open(dumpPath);
	return Summarise(reader);
}

std::optional<MinidumpSummary> TryAnalyzeMinidump(const std::string& dumpPath)
{
	try
	{
		return AnalyzeMinidump(dumpPath);
	}
	catch (...)
	{
		return std::nullopt;
	}
}

std::string MinidumpSummaryPath(const std::string& dumpPath)
{
	return dumpPath + ".txt";
}

void WriteMinidumpSummaryFile(const std::string& dumpPath, const MinidumpSummary& summary)
{
	// Written even when the exception text is empty, so the call stack starts on the second line.
	// "Abort" with "a\nb\n" gives "Abort\r\na\r\nb\r\n".
	std::string text = summary.ExceptionText + "\r\n";
	for (char c : summary.CallStackText)
	{
		if (c == '\n')
			text += "\r\n";
		else
			text += c;
	}
	FILE* out = std::fopen(MinidumpSummaryPath(dumpPath).c_str(), "wb");
	if (!out)
		return;
	std::fwrite(text.data(), 1, text.size(), out);
	std::fclose(out);
}
