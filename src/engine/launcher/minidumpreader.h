#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "launcher/minidumpfile.h"

class MappedFile;

// What the crash-report viewer shows of a crash dump.
struct MinidumpSummary
{
	// One line without a line break; empty for an unknown exception code.
	std::string ExceptionText;
	// Zero or more lines, each ending in "\n": "Called from <function> at
	// <file>, line <n>", "Called from <function>" or "Called from external code
	// [<module>]", the last followed by " (not read: <why>)" when the module's
	// file was not read.
	std::string CallStackText;
};

// Reads the dump at dumpPath (UTF-8) and names its exception and the frames of
// its return-address stream. Raises std::runtime_error ("Could not open
// minidump file", "Could not map minidump file", "MiniDumpReadDumpStream
// failed") when the file can't be read or lacks a stream it needs. Malformed
// contents never read outside the file.
MinidumpSummary AnalyzeMinidump(const std::string& dumpPath);

// As AnalyzeMinidump, but any failure gives no summary and no message.
std::optional<MinidumpSummary> TryAnalyzeMinidump(const std::string& dumpPath);

// The summary file beside a dump: the dump's path with ".txt" appended.
std::string MinidumpSummaryPath(const std::string& dumpPath);

// Writes the summary file of dumpPath: the exception text, a line end, then the
// call-stack text, with every line ending in CR LF. A file that can't be
// created is skipped without notice.
void WriteMinidumpSummaryFile(const std::string& dumpPath, const MinidumpSummary& summary);

// The text of an exception record: "Access violation reading from 0x..." or
// "... writing to 0x..." for an access violation with its two parameters,
// "Signal SIGSEGV sent by process <id>" for a signal sent with its number and
// sender ("Signal SIGABRT ..." for kill -ABRT), else the name of the code
// ("Abort" for an abort inside the program), else "".
std::string ExceptionTextFor(uint32_t code, const std::vector<uint64_t>& parameters);

// A module's file larger than this is not read: its frames show the module's
// name and why.
constexpr uint64_t MaxModuleFileSize = 512ull * 1024 * 1024;

// One analysis of a dump: its mapped file, the modules that hold its frames
// loaded into a symbol handler of its own (libdw), its exception record and
// its return addresses.
class MinidumpReader
{
public:
	// One per record of the module list, in its order.
	struct LoadedModule
	{
		std::string Name; // the module's file path as the dump gives it
		uint64_t Start = 0; // the range the record gives
		uint64_t Size = 0;
		uint64_t Base = 0; // where the symbol handler placed it; 0 when it failed or was not read
		// Why the file of a module that holds a frame was not read; "" when
		// it was (or no frame lies in the module, whose file is never read).
		std::string NotRead;
	};

	MinidumpReader();
	~MinidumpReader();
	MinidumpReader(const MinidumpReader&) = delete;
	MinidumpReader& operator=(const MinidumpReader&) = delete;

	// Maps the dump, reads its exception and return-address streams and
	// loads its modules. Raises as AnalyzeMinidump does.
	void Open(const std::string& dumpPath);
	// The same over dump bytes already in memory (they must outlive the reader).
	void OpenBytes(const uint8_t* data, size_t size);

	// Loads the files of the modules that hold a frame of the return
	// addresses: for each frame the first record whose range holds it, so at
	// most one file per frame, and only regular files of at most
	// MaxModuleFileSize bytes.
	void LoadModules();
	std::vector<MinidumpModuleRecord> ReadModuleList() const;

	std::string ExceptionText() const;
	// "Called from <function> at <file>, line <n>\n", "Called from
	// <function>\n" without line information, or "" without a symbol.
	std::string DescribeAddress(uint64_t address) const;
	// The base name of the module that holds address, or "" when none does.
	std::string ModuleNameAt(uint64_t address) const;
	// The module record whose file was not read that holds address (the
	// first one), or null.
	const LoadedModule* NotReadModuleAt(uint64_t address) const;
	// The address a frame's symbol is looked up at: entry 0 is the faulting
	// instruction itself, the others are return addresses, named by the call
	// instruction just before them.
	static uint64_t LookupAddress(const MinidumpReturnAddresses& frames, uint32_t index);

	const std::vector<LoadedModule>& Modules() const { return modules; }
	const MinidumpExceptionRecord& Exception() const { return exception; }
	const MinidumpReturnAddresses& ReturnAddresses() const { return returnAddresses; }

private:
	void ReadStreams();
	void Release();

	std::vector<LoadedModule> modules;
	MinidumpExceptionRecord exception;
	MinidumpReturnAddresses returnAddresses;
	std::unique_ptr<MappedFile> mappedFile;
	MinidumpFile file;
	struct Symbols;
	std::unique_ptr<Symbols> symbols;
};
