#pragma once

#include <csignal>
#include <cstdint>
#include <ucontext.h>

// The return-address block of a crash: written into the dump byte for byte as
// its return-address stream (136 bytes).
struct CrashReturnAddresses
{
	uint32_t Count = 0;
	uint32_t Padding = 0;
	uint64_t Addresses[16] = {};
};
static_assert(sizeof(CrashReturnAddresses) == 136, "the return-address stream is 136 bytes");

// What the faulting thread hands to the crash writer thread: built on the
// faulting thread's stack, read by the writer while that thread waits.
struct CrashContext
{
	uint32_t ThreadId = 0;
	// The fault as an exception record: code, flags, address and parameters.
	uint32_t ExceptionCode = 0;
	uint32_t ExceptionFlags = 0;
	uint64_t ExceptionAddress = 0;
	uint32_t ParameterCount = 0;
	uint64_t Parameters[15] = {};
	// The CPU state of the fault (the signal's context).
	const ucontext_t* Context = nullptr;
	CrashReturnAddresses ReturnAddresses;
};

// Fills the exception record of context from a fatal signal:
//   SIGSEGV: access violation 0xC0000005 with the access (0 read, 1 write,
//     8 execute, from the page-fault error code) and the address; a fault
//     within 64 KiB of the stack pointer is a stack overflow 0xC00000FD.
//   SIGBUS: in-page error 0xC0000006 for a mapping without backing, datatype
//     misalignment 0x80000002 for an unaligned access, else access violation.
//   SIGFPE: integer divide by zero 0xC0000094, integer overflow 0xC0000095 or
//     the floating-point codes 0xC000008C to 0xC0000093.
//   SIGILL: illegal instruction 0xC000001D, or 0xC0000096 for a privileged one.
//   SIGABRT: abort 0xE0000002 when this process raised it (abort,
//     std::terminate, raise).
//   Anything else: noncontinuable exception 0xC0000025.
// A SIGSEGV, SIGBUS, SIGFPE or SIGILL that a process sent (si_code 0 or
// below), and a SIGABRT that another process sent, is the signal sent,
// 0xE0000001, with the signal's number and the sender's process id and no
// address.
// Async-signal-safe.
void DescribeSignal(int signal, const siginfo_t* info, const ucontext_t* context, CrashContext& out);

// Stores the context's instruction pointer, then the return addresses of the
// interrupted thread outward, at most maxCount (up to 16) of them, into out.
// Returns the count. Async-signal-safe.
uint32_t CaptureReturnAddresses(const ucontext_t* context, uint32_t maxCount, CrashReturnAddresses& out);
