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
	// [<module>]".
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
// sender, else the name of the code, else "".
std::string ExceptionTextFor(uint32_t code, const std::vector<uint64_t>& parameters);

// One analysis of a dump: its mapped file, its module list loaded into a symbol
// handler of its own (libdw), its exception record and its return addresses.
class MinidumpReader
{
public:
	struct LoadedModule
	{
		std::string Name; // the module's file path as the dump gives it
		uint64_t Base = 0; // where the symbol handler placed it; 0 when it failed
	};

	MinidumpReader();
	~MinidumpReader();
	MinidumpReader(const MinidumpReader&) = delete;
	MinidumpReader& operator=(const MinidumpReader&) = delete;

	// Maps the dump, loads its modules and reads its exception and
	// return-address streams. Raises as AnalyzeMinidump does.
	void Open(const std::string& dumpPath);
	// The same over dump bytes already in memory (they must outlive the reader).
	void OpenBytes(const uint8_t* data, size_t size);

	void LoadModules();
	std::vector<MinidumpModuleRecord> ReadModuleList() const;

	std::string ExceptionText() const;
	// "Called from <function> at <file>, line <n>\n", "Called from
	// <function>\n" without line information, or "" without a symbol.
	std::string DescribeAddress(uint64_t address) const;
	// The base name of the module that holds address, or "" when none does.
	std::string ModuleNameAt(uint64_t address) const;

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
