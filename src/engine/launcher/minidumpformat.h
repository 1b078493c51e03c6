#pragma once

#include <cstdint>

// The crash-dump layout: the minidump format (little-endian, 32-bit offsets
// from the start of the file) with the streams our crash handler writes and
// our crash-report viewer reads.
namespace minidump
{
	constexpr uint32_t Signature = 0x504D444D; // "MDMP"
	constexpr uint32_t Version = 0xA793;

	// Stream types.
	constexpr uint32_t ThreadListStream = 3;
	constexpr uint32_t ModuleListStream = 4;
	constexpr uint32_t MemoryListStream = 5;
	constexpr uint32_t ExceptionStream = 6;
	constexpr uint32_t SystemInfoStream = 7;
	// The one user stream: the faulting thread's return addresses.
	constexpr uint32_t ReturnAddressStream = 0x10000;

	// Sizes of the fixed records.
	constexpr uint32_t HeaderSize = 32;           // signature, version, stream count, directory offset, checksum, time, flags (64-bit)
	constexpr uint32_t DirectoryEntrySize = 12;   // type, size, offset
	constexpr uint32_t ThreadRecordSize = 48;     // id, suspend, priority class, priority, TEB (64), stack descriptor (16), context location (8)
	constexpr uint32_t ModuleRecordSize = 108;    // base (64), size, checksum, time, name offset, version info (52), two locations, two reserved (64)
	constexpr uint32_t MemoryDescriptorSize = 16; // start (64), size, offset
	constexpr uint32_t ExceptionStreamSize = 168; // thread id, alignment, record (152), context location (8)
	constexpr uint32_t SystemInfoSize = 56;
	constexpr uint32_t ContextSize = 1232;        // the x86-64 thread context
	constexpr uint32_t MaxExceptionParameters = 15;

	// The return-address stream: frame count, 4 bytes of padding, 16 addresses.
	constexpr uint32_t MaxReturnAddresses = 16;
	constexpr uint32_t ReturnAddressStreamSize = 8 + 8 * MaxReturnAddresses; // 136

	// Offsets inside the exception stream.
	constexpr uint32_t ExceptionCodeOffset = 8;
	constexpr uint32_t ExceptionFlagsOffset = 12;
	constexpr uint32_t ExceptionAddressOffset = 24;
	constexpr uint32_t ExceptionParameterCountOffset = 32;
	constexpr uint32_t ExceptionParametersOffset = 40;
	constexpr uint32_t ExceptionContextOffset = 160;

	// Offsets inside the x86-64 thread context.
	constexpr uint32_t ContextFlagsOffset = 48;
	constexpr uint32_t ContextMxCsrOffset = 52;
	constexpr uint32_t ContextSegCsOffset = 56;
	constexpr uint32_t ContextEFlagsOffset = 68;
	constexpr uint32_t ContextRaxOffset = 120; // then rcx, rdx, rbx, rsp, rbp, rsi, rdi, r8 to r15, rip
	constexpr uint32_t ContextRspOffset = 152;
	constexpr uint32_t ContextRipOffset = 248;
	constexpr uint32_t ContextFloatSaveOffset = 256; // the 512-byte FXSAVE image
	constexpr uint32_t ContextAllFlags = 0x0010000B; // control, integer, floating point

	constexpr uint16_t ProcessorArchitectureAmd64 = 9;

	// Exception codes.
	constexpr uint32_t DatatypeMisalignment = 0x80000002;
	constexpr uint32_t Breakpoint = 0x80000003;
	constexpr uint32_t AccessViolation = 0xC0000005;
	constexpr uint32_t InPageError = 0xC0000006;
	constexpr uint32_t IllegalInstruction = 0xC000001D;
	constexpr uint32_t NoncontinuableException = 0xC0000025;
	constexpr uint32_t ArrayBoundsExceeded = 0xC000008C;
	constexpr uint32_t FloatDivideByZero = 0xC000008E;
	constexpr uint32_t FloatInexactResult = 0xC000008F;
	constexpr uint32_t FloatInvalidOperation = 0xC0000090;
	constexpr uint32_t FloatOverflow = 0xC0000091;
	constexpr uint32_t FloatUnderflow = 0xC0000093;
	constexpr uint32_t IntegerDivideByZero = 0xC0000094;
	constexpr uint32_t IntegerOverflow = 0xC0000095;
	constexpr uint32_t PrivilegedInstruction = 0xC0000096;
	constexpr uint32_t StackOverflow = 0xC00000FD;
	// Our own code (the customer bit set): a fault signal that another
	// process sent rather than the processor raised. Its parameters are the
	// signal's number and the sender's process id.
	constexpr uint32_t SignalSent = 0xE0000001;
	// Our own code: the program aborted itself (abort, std::terminate, or
	// SIGABRT that the process sent itself). No parameters.
	constexpr uint32_t Abort = 0xE0000002;

	constexpr uint32_t ExceptionNoncontinuable = 1; // exception flag

	// First parameter of an access violation.
	constexpr uint64_t AccessRead = 0;
	constexpr uint64_t AccessWrite = 1;
	constexpr uint64_t AccessExecute = 8;
}
