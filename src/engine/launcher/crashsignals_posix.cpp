// Fatal signals as exception records, and the return addresses of the thread a
// signal interrupted (libunwind, from the signal's context).

#include "launcher/crashcontext.h"

#define UNW_LOCAL_ONLY
#include <libunwind.h>
#include <unistd.h>

#include "launcher/minidumpformat.h"

namespace
{
	// Page-fault error code bits (x86-64).
	constexpr uint64_t PageFaultWrite = 0x2;
	constexpr uint64_t PageFaultInstructionFetch = 0x10;

	// A fault this close to the stack pointer is taken as running off the
	// stack's end.
	constexpr uint64_t StackOverflowReach = 64 * 1024;

	void SetAccess(CrashContext& out, uint32_t code, uint64_t access, uint64_t address)
	{
		out.ExceptionCode = code;
		out.ParameterCount = 2;
		out.Parameters[0] = access;
		out.Parameters[1] = address;
	}
}

void DescribeSignal(int signal, const siginfo_t* info, const ucontext_t* context, CrashContext& out)
{
	out.ExceptionFlags = minidump::ExceptionNoncontinuable;
	out.ParameterCount = 0;
	for (uint64_t& parameter : out.Parameters)
		parameter = 0;

	uint64_t ip = 0;
	uint64_t sp = 0;
	uint64_t error = 0;
	if (context)
	{
		ip = uint64_t(context->uc_mcontext.gregs[REG_RIP]);
		sp = uint64_t(context->uc_mcontext.gregs[REG_RSP]);
		error = uint64_t(context->uc_mcontext.gregs[REG_ERR]);
	}
	out.ExceptionAddress = ip;

	int code = info ? info->si_code : 0;
	uint64_t address = info ? uint64_t(reinterpret_cast<uintptr_t>(info->si_addr)) : 0;
	uint64_t access = (error & PageFaultInstructionFetch) ? minidump::AccessExecute : (error & PageFaultWrite) ? minidump::AccessWrite : minidump::AccessRead;

	// A fault signal with no fault behind it: kill, sigqueue or tgkill sent
	// it (si_code 0 or below), and it carries the sender instead of an
	// address.
	bool faultSignal = signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL;
	bool sentByOther = signal == SIGABRT && code <= 0 && info && info->si_pid != getpid();
	if (info && ((faultSignal && code <= 0) || sentByOther))
	{
		out.ExceptionCode = minidump::SignalSent;
		out.ParameterCount = 2;
		out.Parameters[0] = uint64_t(signal);
		out.Parameters[1] = uint64_t(uint32_t(info->si_pid));
		return;
	}

	switch (signal)
	{
	case SIGSEGV:
		if (code == SI_KERNEL)
		{
			// A general-protection fault (a non-canonical address, for one)
			// carries no address.
			SetAccess(out, minidump::AccessViolation, minidump::AccessRead, ~uint64_t(0));
		}
		else if (sp != 0 && address < sp + StackOverflowReach && address + StackOverflowReach > sp && (code == SEGV_MAPERR || code == SEGV_ACCERR))
		{
			SetAccess(out, minidump::StackOverflow, access, address);
		}
		else
		{
			SetAccess(out, minidump::AccessViolation, access, address);
		}
		break;
	case SIGBUS:
		if (code == BUS_ADRALN)
			out.ExceptionCode = minidump::DatatypeMisalignment;
		else if (code == BUS_ADRERR || code == BUS_OBJERR)
			SetAccess(out, minidump::InPageError, access, address);
		else
			SetAccess(out, minidump::AccessViolation, access, address);
		break;
	case SIGFPE:
		switch (code)
		{
		case FPE_INTOVF: out.ExceptionCode = minidump::IntegerOverflow; break;
		case FPE_FLTDIV: out.ExceptionCode = minidump::FloatDivideByZero; break;
		case FPE_FLTOVF: out.ExceptionCode = minidump::FloatOverflow; break;
		case FPE_FLTUND: out.ExceptionCode = minidump::FloatUnderflow; break;
		case FPE_FLTRES: out.ExceptionCode = minidump::FloatInexactResult; break;
		case FPE_FLTINV: out.ExceptionCode = minidump::FloatInvalidOperation; break;
		case FPE_FLTSUB: out.ExceptionCode = minidump::ArrayBoundsExceeded; break;
		default: out.ExceptionCode = minidump::IntegerDivideByZero; break;
		}
		break;
	case SIGILL:
		out.ExceptionCode = (code == ILL_PRVOPC || code == ILL_PRVREG) ? minidump::PrivilegedInstruction : minidump::IllegalInstruction;
		break;
	case SIGABRT:
		out.ExceptionCode = minidump::Abort;
		break;
	default:
		out.ExceptionCode = minidump::NoncontinuableException;
		break;
	}
}

uint32_t CaptureReturnAddresses(const ucontext_t* context, uint32_t maxCount, CrashReturnAddresses& out)
{
	if (maxCount > 16)
		maxCount = 16;
	out.Count = 0;
	out.Padding = 0;
	for (uint64_t& address : out.Addresses)
		address = 0;
	if (!context || maxCount == 0)
		return 0;

	out.Addresses[0] = uint64_t(context->uc_mcontext.gregs[REG_RIP]);
	uint32_t count = 1;

	// libunwind walks a copy: the walk must not change the context the dump
	// records.
	ucontext_t copy = *context;
	unw_cursor_t cursor;
	if (unw_init_local2(&cursor, &copy, UNW_INIT_SIGNAL_FRAME) == 0)
	{
		while (count < maxCount && unw_step(&cursor) > 0)
		{
			unw_word_t ip = 0;
			if (unw_get_reg(&cursor, UNW_REG_IP, &ip) != 0 || ip == 0)
				break;
			out.Addresses[count++] = ip;
		}
	}
	out.Count = count;
	return count;
}
