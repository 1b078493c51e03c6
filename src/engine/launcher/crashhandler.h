#pragma once

#include <functional>
#include <string>

// Writes the log of the run that crashed to the file at the given path (UTF-8).
// It runs on the crash writer thread while the faulting thread waits.
using CrashLogWriter = std::function<void(const std::string& path)>;

// Installs the process-wide crash handler. From then on a fatal signal on any
// thread (SIGSEGV, SIGFPE, SIGILL, SIGBUS, SIGABRT, and so also `abort` and
// `std::terminate`) ends on one road: "<YYYY-MM-DD hh.mm.ss> (n).dmp" and the
// log "<same> (n).log" are written into crashFolder, the running executable is
// started again as `<exe> --showcrashreport <dmp path> <log path>` (each path
// one argument of its own) and the process ends with exit code 255.
//
// crashFolder must exist; a separator is appended unless it is empty or
// already ends in one. When the path of the running executable can't be read
// nothing is installed. Only the first successful call installs; a later call
// only drops its log writer. Nothing is ever undone.
void InstallCrashHandler(const std::string& crashFolder, CrashLogWriter logWriter);

// True once InstallCrashHandler has installed the handler in this process.
bool IsCrashHandlerInstalled();
