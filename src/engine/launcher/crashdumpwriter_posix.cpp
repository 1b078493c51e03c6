// The crash dump as the crash handler writes it on Linux: a minidump whose
// module list is the executable files mapped into the process, whose thread
// context is the signal's CPU state in the x86-64 context layout, and whose
// memory is the faulting thread's stack. It runs on the crash writer thread
// while the faulting thread waits, so it takes no locks and allocates nothing.

#include "launcher/crashdumpwriter.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <unistd.h>

#include "launcher/minidumpformat.h"

namespace
{
	constexpr uint32_t StreamCount = 6;
	constexpr size_t MaxModules = 1024;
	constexpr size_t MaxPath = 4096;
	// Of the faulting thread's stack, at most this much above the stack pointer
	// goes into the dump, and the red zone below it.
	constexpr uint64_t MaxStackBytes = 512 * 1024;
	constexpr uint64_t RedZone = 128;

	// A mapped file with code in it: its lowest address, the end of its last
	// mapping and its path, kept in the scratch area.
	struct ModuleSpan
	{
		uint64_t Start = 0;
		uint64_t End = 0;
		uint32_t PathOffset = 0; // into the path pool
		uint32_t PathLength = 0;
		bool HasCode = false;
	};

	// Appends little-endian values into a fixed buffer; Failed once it is full.
	class Out
	{
	public:
		Out(uint8_t* data, size_t capacity) : data(data), capacity(capacity) {}

		void U8(uint8_t v) { Bytes(&v, 1); }
		void U16(uint16_t v) { uint8_t b[2] = { uint8_t(v), uint8_t(v >> 8) }; Bytes(b, 2); }
		void U32(uint32_t v) { uint8_t b[4] = { uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24) }; Bytes(b, 4); }
		void U64(uint64_t v) { U32(uint32_t(v)); U32(uint32_t(v >> 32)); }
		void Zeros(size_t count)
		{
			if (!Fits(count))
				return;
			std::memset(data + size, 0, count);
			size += count;
		}
		void Bytes(const void* bytes, size_t count)
		{
			if (!Fits(count))
				return;
			std::memcpy(data + size, bytes, count);
			size += count;
		}
		void Align4() { Zeros((4 - size % 4) % 4); }
		// A stream must start where the directory says it does.
		void ExpectAt(size_t offset)
		{
			if (size != offset)
				failed = true;
		}
		void PutU32At(size_t offset, uint32_t v)
		{
			if (offset + 4 <= size)
			{
				uint8_t b[4] = { uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24) };
				std::memcpy(data + offset, b, 4);
			}
		}

		size_t Size() const { return size; }
		bool Failed() const { return failed; }
		const uint8_t* Data() const { return data; }

	private:
		bool Fits(size_t count)
		{
			if (failed || count > capacity - size)
			{
				failed = true;
				return false;
			}
			return true;
		}

		uint8_t* data;
		size_t capacity;
		size_t size = 0;
		bool failed = false;
	};

	bool WriteAll(int fd, const void* bytes, size_t count)
	{
		const uint8_t* p = static_cast<const uint8_t*>(bytes);
		while (count > 0)
		{
			ssize_t written = write(fd, p, count);
			if (written < 0 && errno == EINTR)
				continue;
			if (written <= 0)
				return false;
			p += written;
			count -= size_t(written);
		}
		return true;
	}

	uint64_t ParseHex(const char*& p, const char* end)
	{
		uint64_t value = 0;
		while (p < end)
		{
			char c = *p;
			int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
			if (digit < 0)
				break;
			value = value * 16 + uint64_t(digit);
			p++;
		}
		return value;
	}

	void SkipField(const char*& p, const char* end)
	{
		while (p < end && *p != ' ')
			p++;
		while (p < end && *p == ' ')
			p++;
	}

	// What /proc/self/maps says: the modules, and the mapping that holds the
	// stack pointer.
	struct MemoryMap
	{
		ModuleSpan* Modules = nullptr;
		size_t ModuleCount = 0;
		char* PathPool = nullptr;
		size_t PathPoolSize = 0;
		size_t PathPoolUsed = 0;
		uint64_t StackPointer = 0;
		uint64_t StackStart = 0;
		uint64_t StackEnd = 0;
		bool StackReadable = false;
	};

	void TakeMapsLine(MemoryMap& map, const char* line, size_t length)
	{
		const char* p = line;
		const char* end = line + length;
		uint64_t start = ParseHex(p, end);
		if (p < end && *p == '-')
			p++;
		uint64_t stop = ParseHex(p, end);
		while (p < end && *p == ' ')
			p++;
		const char* perms = p;
		SkipField(p, end);
		uint64_t offset = ParseHex(p, end);
		SkipField(p, end);
		SkipField(p, end); // device
		SkipField(p, end); // inode
		const char* path = p;
		size_t pathLength = size_t(end - p);

		if (map.StackPointer >= start && map.StackPointer < stop)
		{
			map.StackStart = start;
			map.StackEnd = stop;
			map.StackReadable = (perms < end && perms[0] == 'r');
		}

		if (pathLength == 0 || path[0] != '/')
			return;
		bool code = (perms + 2 < end && perms[2] == 'x');
		ModuleSpan* last = map.ModuleCount ? &map.Modules[map.ModuleCount - 1] : nullptr;
		if (last && last->PathLength == pathLength && std::memcmp(map.PathPool + last->PathOffset, path, pathLength) == 0)
		{
			last->End = stop;
			last->HasCode = last->HasCode || code;
			return;
		}
		if (offset != 0)
			return;
		// A file without code (data, fonts, archives) is dropped when the next
		// one starts.
		if (last && !last->HasCode)
		{
			map.PathPoolUsed = last->PathOffset;
			map.ModuleCount--;
		}
		if (map.ModuleCount >= MaxModules || pathLength > MaxPath || pathLength > map.PathPoolSize - map.PathPoolUsed)
			return;
		ModuleSpan& module = map.Modules[map.ModuleCount++];
		module.Start = start;
		module.End = stop;
		module.PathOffset = uint32_t(map.PathPoolUsed);
		module.PathLength = uint32_t(pathLength);
		module.HasCode = code;
		std::memcpy(map.PathPool + map.PathPoolUsed, path, pathLength);
		map.PathPoolUsed += pathLength;
	}

	void ReadMemoryMap(MemoryMap& map)
	{
		int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
		if (fd < 0)
			return;
		char buffer[8192];
		char line[MaxPath + 256];
		size_t lineLength = 0;
		bool overlong = false;
		for (;;)
		{
			ssize_t got = read(fd, buffer, sizeof(buffer));
			if (got < 0 && errno == EINTR)
				continue;
			if (got <= 0)
				break;
			for (ssize_t i = 0; i < got; i++)
			{
				char c = buffer[i];
				if (c == '\n')
				{
					if (!overlong)
						TakeMapsLine(map, line, lineLength);
					lineLength = 0;
					overlong = false;
				}
				else if (lineLength < sizeof(line))
				{
					line[lineLength++] = c;
				}
				else
				{
					overlong = true;
				}
			}
		}
		if (lineLength > 0 && !overlong)
			TakeMapsLine(map, line, lineLength);
		close(fd);
		if (map.ModuleCount > 0 && !map.Modules[map.ModuleCount - 1].HasCode)
			map.ModuleCount--;
	}

	// Decodes UTF-8 into UTF-16 units written straight into the dump; a byte
	// that starts no valid sequence becomes U+FFFD.
	uint32_t PutUtf16(Out& out, const char* text, size_t length)
	{
		uint32_t units = 0;
		size_t i = 0;
		while (i < length)
		{
			uint8_t c = uint8_t(text[i]);
			uint32_t cp = 0xFFFD;
			size_t extra = 0;
			if (c < 0x80) { cp = c; }
			else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
			else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
			else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; }
			else { extra = 0; }
			bool valid = (c < 0x80) || extra > 0;
			if (extra > 0)
			{
				for (size_t k = 1; valid && k <= extra; k++)
				{
					if (i + k >= length || (uint8_t(text[i + k]) & 0xC0) != 0x80)
						valid = false;
					else
						cp = (cp << 6) | (uint8_t(text[i + k]) & 0x3F);
				}
			}
			if (!valid)
			{
				cp = 0xFFFD;
				extra = 0;
			}
			i += 1 + extra;
			if (cp >= 0x10000 && cp < 0x110000)
			{
				cp -= 0x10000;
				out.U16(uint16_t(0xD800 + (cp >> 10)));
				out.U16(uint16_t(0xDC00 + (cp & 0x3FF)));
				units += 2;
			}
			else
			{
				out.U16(uint16_t(cp > 0xFFFF ? 0xFFFD : cp));
				units++;
			}
		}
		return units;
	}

	void PutContext(Out& out, const ucontext_t* context)
	{
		size_t start = out.Size();
		out.Zeros(minidump::ContextSize);
		if (out.Failed() || !context)
			return;
		uint8_t* c = const_cast<uint8_t*>(out.Data()) + start;
		auto put32 = [&](uint32_t offset, uint32_t v) { std::memcpy(c + offset, &v, 4); };
		auto put16 = [&](uint32_t offset, uint16_t v) { std::memcpy(c + offset, &v, 2); };
		auto put64 = [&](uint32_t offset, uint64_t v) { std::memcpy(c + offset, &v, 8); };
		const greg_t* g = context->uc_mcontext.gregs;

		put32(minidump::ContextFlagsOffset, minidump::ContextAllFlags);
		uint64_t csgsfs = uint64_t(g[REG_CSGSFS]);
		put16(minidump::ContextSegCsOffset, uint16_t(csgsfs));
		put16(minidump::ContextSegCsOffset + 8, uint16_t(csgsfs >> 16)); // gs
		put16(minidump::ContextSegCsOffset + 6, uint16_t(csgsfs >> 32)); // fs
		put16(minidump::ContextSegCsOffset + 10, uint16_t(csgsfs >> 48)); // ss
		put32(minidump::ContextEFlagsOffset, uint32_t(g[REG_EFL]));
		// rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi, r8 to r15, rip in that order.
		const int order[] = { REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP, REG_RSI, REG_RDI,
			REG_R8, REG_R9, REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15, REG_RIP };
		for (size_t i = 0; i < sizeof(order) / sizeof(order[0]); i++)
			put64(uint32_t(minidump::ContextRaxOffset + 8 * i), uint64_t(g[order[i]]));
		if (context->uc_mcontext.fpregs)
		{
			static_assert(sizeof(*context->uc_mcontext.fpregs) == 512, "the FXSAVE image is 512 bytes");
			std::memcpy(c + minidump::ContextFloatSaveOffset, context->uc_mcontext.fpregs, 512);
			put32(minidump::ContextMxCsrOffset, context->uc_mcontext.fpregs->mxcsr);
		}
	}
}

bool WriteCrashDump(int fd, const CrashContext& context, CrashDumpScratch scratch)
{
	// The scratch area: module spans, then their paths, then the dump's
	// leading part (everything but the stack memory).
	size_t spansBytes = MaxModules * sizeof(ModuleSpan);
	size_t poolBytes = MaxModules * 256;
	if (!scratch.Data || scratch.Size < spansBytes + poolBytes + 64 * 1024)
		return false;
	MemoryMap map;
	map.Modules = new (scratch.Data) ModuleSpan[MaxModules];
	map.PathPool = reinterpret_cast<char*>(scratch.Data + spansBytes);
	map.PathPoolSize = poolBytes;
	map.StackPointer = context.Context ? uint64_t(context.Context->uc_mcontext.gregs[REG_RSP]) : 0;
	ReadMemoryMap(map);

	uint64_t stackStart = 0;
	uint64_t stackSize = 0;
	if (map.StackReadable && map.StackPointer != 0)
	{
		stackStart = map.StackPointer >= map.StackStart + RedZone ? map.StackPointer - RedZone : map.StackStart;
		uint64_t end = map.StackEnd;
		if (end - stackStart > MaxStackBytes)
			end = stackStart + MaxStackBytes;
		stackSize = end - stackStart;
	}

	Out out(scratch.Data + spansBytes + poolBytes, scratch.Size - spansBytes - poolBytes);

	// Fixed part: offsets known in advance.
	const uint32_t directory = minidump::HeaderSize;
	const uint32_t systemInfo = directory + StreamCount * minidump::DirectoryEntrySize;
	const uint32_t exception = systemInfo + minidump::SystemInfoSize;
	const uint32_t threadContext = exception + minidump::ExceptionStreamSize;
	const uint32_t returnAddresses = threadContext + minidump::ContextSize;
	const uint32_t threadList = returnAddresses + minidump::ReturnAddressStreamSize;
	const uint32_t threadListSize = 4 + minidump::ThreadRecordSize;
	const uint32_t memoryList = threadList + threadListSize;
	const uint32_t memoryListSize = 4 + minidump::MemoryDescriptorSize;
	const uint32_t moduleList = memoryList + memoryListSize;
	const uint32_t moduleListSize = uint32_t(4 + map.ModuleCount * minidump::ModuleRecordSize);

	// Header.
	out.U32(minidump::Signature);
	out.U32(minidump::Version);
	out.U32(StreamCount);
	out.U32(directory);
	out.U32(0);
	out.U32(uint32_t(time(nullptr)));
	out.U64(0);

	// Directory; the module list's place is known, the stack's is patched in
	// once the names are written.
	auto entry = [&](uint32_t type, uint32_t size, uint32_t offset) { out.U32(type); out.U32(size); out.U32(offset); };
	entry(minidump::SystemInfoStream, minidump::SystemInfoSize, systemInfo);
	entry(minidump::ExceptionStream, minidump::ExceptionStreamSize, exception);
	entry(minidump::ReturnAddressStream, minidump::ReturnAddressStreamSize, returnAddresses);
	entry(minidump::ThreadListStream, threadListSize, threadList);
	entry(minidump::MemoryListStream, memoryListSize, memoryList);
	entry(minidump::ModuleListStream, moduleListSize, moduleList);

	out.ExpectAt(systemInfo);
	// System information: x86-64, processor count, Linux.
	out.U16(minidump::ProcessorArchitectureAmd64);
	out.U16(0);
	out.U16(0);
	long processors = sysconf(_SC_NPROCESSORS_ONLN);
	out.U8(uint8_t(processors > 0 && processors < 256 ? processors : 0));
	out.U8(1);
	out.Zeros(12);
	out.U32(0x8201); // platform: Linux
	out.Zeros(minidump::SystemInfoSize - 24);

	out.ExpectAt(exception);
	// Exception stream.
	out.U32(context.ThreadId);
	out.U32(0);
	out.U32(context.ExceptionCode);
	out.U32(context.ExceptionFlags);
	out.U64(0);
	out.U64(context.ExceptionAddress);
	uint32_t parameters = context.ParameterCount > minidump::MaxExceptionParameters ? minidump::MaxExceptionParameters : context.ParameterCount;
	out.U32(parameters);
	out.U32(0);
	for (uint32_t i = 0; i < minidump::MaxExceptionParameters; i++)
		out.U64(i < parameters ? context.Parameters[i] : 0);
	out.U32(minidump::ContextSize);
	out.U32(threadContext);

	out.ExpectAt(threadContext);
	PutContext(out, context.Context);

	out.ExpectAt(returnAddresses);
	out.Bytes(&context.ReturnAddresses, sizeof(context.ReturnAddresses));

	out.ExpectAt(threadList);
	// The faulting thread with its stack; the stack's offset is patched in.
	out.U32(1);
	out.U32(context.ThreadId);
	out.U32(0);
	out.U32(0);
	out.U32(0);
	out.U64(0);
	out.U64(stackStart);
	out.U32(uint32_t(stackSize));
	size_t threadStackOffset = out.Size();
	out.U32(0);
	out.U32(minidump::ContextSize);
	out.U32(threadContext);

	out.ExpectAt(memoryList);
	out.U32(1);
	out.U64(stackStart);
	out.U32(uint32_t(stackSize));
	size_t memoryStackOffset = out.Size();
	out.U32(0);

	out.ExpectAt(moduleList);
	// Module records, then their names.
	out.U32(uint32_t(map.ModuleCount));
	size_t nameOffsets = out.Size();
	for (size_t i = 0; i < map.ModuleCount; i++)
	{
		const ModuleSpan& module = map.Modules[i];
		uint64_t size = module.End - module.Start;
		out.U64(module.Start);
		out.U32(size > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(size));
		out.U32(0);
		out.U32(0);
		out.U32(0); // name offset, patched below
		out.Zeros(minidump::ModuleRecordSize - 24);
	}
	out.ExpectAt(moduleList + moduleListSize);
	for (size_t i = 0; i < map.ModuleCount; i++)
	{
		out.Align4();
		const ModuleSpan& module = map.Modules[i];
		size_t stringStart = out.Size();
		out.PutU32At(nameOffsets + i * minidump::ModuleRecordSize + 20, uint32_t(stringStart));
		out.U32(0);
		uint32_t units = PutUtf16(out, map.PathPool + module.PathOffset, module.PathLength);
		out.U16(0);
		out.PutU32At(stringStart, units * 2);
	}
	out.Align4();

	uint32_t stackOffset = uint32_t(out.Size());
	out.PutU32At(threadStackOffset, stackOffset);
	out.PutU32At(memoryStackOffset, stackOffset);
	if (out.Failed())
		return false;

	if (!WriteAll(fd, out.Data(), out.Size()))
		return false;

	// The stack straight from memory: a page that can't be read is written as
	// zeros, so the sizes recorded above stay true.
	static const uint8_t zeros[4096] = {};
	uint64_t done = 0;
	while (done < stackSize)
	{
		size_t chunk = size_t(stackSize - done < 4096 ? stackSize - done : 4096);
		const void* from = reinterpret_cast<const void*>(uintptr_t(stackStart + done));
		ssize_t written = write(fd, from, chunk);
		if (written < 0 && errno == EINTR)
			continue;
		if (written <= 0)
		{
			if (!WriteAll(fd, zeros, chunk))
				return false;
			written = ssize_t(chunk);
		}
		done += uint64_t(written);
	}
	return true;
}
