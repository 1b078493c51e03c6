#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

// Told the count of bytes written so far, each time more reach the file.
using CrashWriteProgress = std::function<void(uint64_t bytesWritten)>;

// Writes the log of the run that crashed to the file at the given path (UTF-8)
// and tells progress as it goes. It runs on the crash writer thread while the
// faulting thread waits: the wait goes on while progress is told.
using CrashLogWriter = std::function<void(const std::string& path, const CrashWriteProgress& progress)>;

// The default cut-off of the crash writer: the faulting thread ends the
// process when the writer has written nothing for this long.
constexpr std::chrono::milliseconds DefaultCrashWriterCutOff{ 10000 };

// Installs the process-wide crash handler. From then on a fatal signal on any
// thread (SIGSEGV, SIGFPE, SIGILL, SIGBUS, SIGABRT, and so also `abort` and
// `std::terminate`) ends on one road: "<YYYY-MM-DD hh.mm.ss> (n).dmp" and the
// log "<same> (n).log" are written into crashFolder, the running executable is
// started again as `<exe> --showcrashreport <dmp path> <log path>` (each path
// one argument of its own) and the process ends with exit code 255. The
// writing happens on a thread of its own; the faulting thread waits for it as
// long as it makes progress and ends the process (exit code 255) once it has
// made none for the cut-off: it may be stuck on a lock the crashed thread
// holds. Whenever the dump was written the executable is started again, also
// when the log writer was cut off, failed or faulted: the log is then an
// empty one ("[", "]").
//
// crashFolder must exist; a separator is appended unless it is empty or
// already ends in one. When the path of the running executable can't be read
// nothing is installed. Only the first successful call installs; a later call
// only drops its log writer. Nothing is ever undone.
void InstallCrashHandler(const std::string& crashFolder, CrashLogWriter logWriter);

// True once InstallCrashHandler has installed the handler in this process.
bool IsCrashHandlerInstalled();

// Sets the crash writer's cut-off (DefaultCrashWriterCutOff until then); for
// tests, which can't wait that long for each stuck writer.
void SetCrashWriterCutOff(std::chrono::milliseconds cutOff);
