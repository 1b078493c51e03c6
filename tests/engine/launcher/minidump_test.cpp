// The crash-report viewer's reading of a dump: exception texts, the call stack
// from the return-address stream over the module list, the summary file, and
// dumps that are missing, truncated or overwritten.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <set>
#include <stdexcept>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "launcher/minidumpformat.h"
#include "launcher/minidumpreader.h"
#include "scratch.h"

namespace
{
	namespace fs = std::filesystem;

	std::vector<uint8_t> ReadBytes(const fs::path& path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	}

	void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
	{
		std::ofstream out(path, std::ios::binary | std::ios::trunc);
		out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
	}

	// Builds a dump byte by byte: streams are added in order and the directory
	// is written after the header.
	class DumpBuilder
	{
	public:
		struct Module
		{
			uint64_t Base;
			uint32_t Size;
			std::string Name;
		};

		void Exception(uint32_t code, std::vector<uint64_t> parameters, uint32_t claimedCount = ~0u)
		{
			std::vector<uint8_t> s(minidump::ExceptionStreamSize, 0);
			Put32(s, 0, 1234);
			Put32(s, minidump::ExceptionCodeOffset, code);
			Put64(s, minidump::ExceptionAddressOffset, 0x401000);
			Put32(s, minidump::ExceptionParameterCountOffset, claimedCount == ~0u ? uint32_t(parameters.size()) : claimedCount);
			for (size_t i = 0; i < parameters.size() && i < 15; i++)
				Put64(s, minidump::ExceptionParametersOffset + 8 * uint32_t(i), parameters[i]);
			streams.push_back({ minidump::ExceptionStream, s });
		}

		void ReturnAddresses(std::vector<uint64_t> addresses, uint32_t claimedCount = ~0u, size_t size = minidump::ReturnAddressStreamSize)
		{
			std::vector<uint8_t> s(size, 0);
			if (size >= 8)
				Put32(s, 0, claimedCount == ~0u ? uint32_t(addresses.size()) : claimedCount);
			for (size_t i = 0; i < addresses.size() && 8 + 8 * i + 8 <= size; i++)
				Put64(s, uint32_t(8 + 8 * i), addresses[i]);
			streams.push_back({ minidump::ReturnAddressStream, s });
		}

		// Module names are placed after the streams; their offsets are patched in
		// Build.
		void Modules(std::vector<Module> list)
		{
			modules = std::move(list);
			std::vector<uint8_t> s(4 + modules.size() * minidump::ModuleRecordSize, 0);
			Put32(s, 0, uint32_t(modules.size()));
			for (size_t i = 0; i < modules.size(); i++)
			{
				Put64(s, uint32_t(4 + i * minidump::ModuleRecordSize), modules[i].Base);
				Put32(s, uint32_t(4 + i * minidump::ModuleRecordSize + 8), modules[i].Size);
			}
			moduleStream = streams.size();
			streams.push_back({ minidump::ModuleListStream, s });
		}

		std::vector<uint8_t> Build()
		{
			std::vector<uint8_t> out(minidump::HeaderSize + streams.size() * minidump::DirectoryEntrySize, 0);
			Put32(out, 0, minidump::Signature);
			Put32(out, 4, minidump::Version);
			Put32(out, 8, uint32_t(streams.size()));
			Put32(out, 12, minidump::HeaderSize);
			std::vector<uint32_t> offsets;
			for (size_t i = 0; i < streams.size(); i++)
			{
				offsets.push_back(uint32_t(out.size()));
				uint32_t entry = minidump::HeaderSize + uint32_t(i) * minidump::DirectoryEntrySize;
				Put32(out, entry, streams[i].Type);
				Put32(out, entry + 4, uint32_t(streams[i].Bytes.size()));
				Put32(out, entry + 8, uint32_t(out.size()));
				out.insert(out.end(), streams[i].Bytes.begin(), streams[i].Bytes.end());
			}
			if (moduleStream != size_t(-1))
			{
				for (size_t i = 0; i < modules.size(); i++)
				{
					Put32(out, offsets[moduleStream] + 4 + uint32_t(i) * minidump::ModuleRecordSize + 20, uint32_t(out.size()));
					std::vector<uint8_t> text(4 + 2 * modules[i].Name.size() + 2, 0);
					Put32(text, 0, uint32_t(2 * modules[i].Name.size()));
					for (size_t c = 0; c < modules[i].Name.size(); c++)
						text[4 + 2 * c] = uint8_t(modules[i].Name[c]);
					out.insert(out.end(), text.begin(), text.end());
				}
			}
			return out;
		}

	private:
		struct Stream
		{
			uint32_t Type;
			std::vector<uint8_t> Bytes;
		};

		static void Put32(std::vector<uint8_t>& b, uint32_t at, uint32_t v)
		{
			for (int i = 0; i < 4; i++)
				b[at + i] = uint8_t(v >> (8 * i));
		}
		static void Put64(std::vector<uint8_t>& b, uint32_t at, uint64_t v)
		{
			Put32(b, at, uint32_t(v));
			Put32(b, at + 4, uint32_t(v >> 32));
		}

		std::vector<Stream> streams;
		std::vector<Module> modules;
		size_t moduleStream = size_t(-1);
	};

	MinidumpSummary AnalyzeBytes(const qetest::ScratchFolder& scratch, const std::vector<uint8_t>& bytes)
	{
		fs::path path = scratch / "dump.dmp";
		WriteBytes(path, bytes);
		return AnalyzeMinidump(path.string());
	}

	uint64_t SymbolOffset(const std::string& file, const std::string& symbol)
	{
		auto result = qetest::RunCommand("nm '" + file + "' | awk '$3 == \"" + symbol + "\" { print $1 }'", "");
		return std::stoull(result.output, nullptr, 16);
	}

	// A dump written by the crash handler in a real crash of the helper.
	const std::vector<uint8_t>& RealDump()
	{
		static std::vector<uint8_t> bytes = []
		{
			qetest::ScratchFolder scratch("qe-realdump");
			std::string command = "QE_CRASHHELPER_RECORD='" + (scratch / "record.txt").string() + "' '" QE_CRASHHELPER "' write '" + scratch.Path().string() + "'";
			qetest::RunCommand(command, "");
			for (const auto& entry : fs::directory_iterator(scratch.Path()))
			{
				if (entry.path().extension() == ".dmp")
					return ReadBytes(entry.path());
			}
			return std::vector<uint8_t>();
		}();
		return bytes;
	}
}

TEST(MinidumpExceptionText, NamesAccessAndCodes)
{
	struct Case
	{
		uint32_t Code;
		std::vector<uint64_t> Parameters;
		const char* Text;
	};
	const Case cases[] = {
		{ 0xC0000005, { 0, 0x10 }, "Access violation reading from 0x0000000000000010" },
		{ 0xC0000005, { 1, 0x10 }, "Access violation writing to 0x0000000000000010" },
		{ 0xC0000005, { 1, 0xFEDCBA9876543210 }, "Access violation writing to 0xfedcba9876543210" },
		{ 0xC0000005, { 8, 0x10 }, "Access violation" },
		{ 0xC0000005, { 1 }, "Access violation" },
		{ 0xC0000005, {}, "Access violation" },
		{ 0xE0000001, { 11, 4321 }, "Signal SIGSEGV sent by process 4321" },
		{ 0xE0000001, { 7, 1 }, "Signal SIGBUS sent by process 1" },
		{ 0xE0000001, { 64, 1 }, "Signal 64 sent by process 1" },
		{ 0xE0000001, { 11 }, "Signal sent by another process" },
		{ 0x80000002, {}, "Datatype misalignment" },
		{ 0x80000003, {}, "Breakpoint" },
		{ 0x80000004, {}, "Single step" },
		{ 0xC0000006, { 0, 0x10, 0 }, "In page error" },
		{ 0xC000001D, {}, "Floating point illegal instruction" },
		{ 0xC0000025, {}, "Noncontinuable exception" },
		{ 0xC0000026, {}, "Invalid disposition" },
		{ 0xC000008C, {}, "Array bounds exceeded" },
		{ 0xC000008D, {}, "Floating point denormal operand" },
		{ 0xC000008E, {}, "Floating point divide by zero" },
		{ 0xC000008F, {}, "Floating point inexact result" },
		{ 0xC0000090, {}, "Floating point invalid operation" },
		{ 0xC0000091, {}, "Floating point overflow" },
		{ 0xC0000092, {}, "Floating point stack check" },
		{ 0xC0000093, {}, "Floating point underflow" },
		{ 0xC0000094, {}, "Integer divide by zero" },
		{ 0xC0000095, {}, "Integer overflow" },
		{ 0xC0000096, {}, "Priv instruction" },
		{ 0xC00000FD, {}, "Stack overflow" },
		{ 0xE06D7363, {}, "" },
		{ 0, {}, "" },
	};
	for (const Case& c : cases)
		EXPECT_EQ(ExceptionTextFor(c.Code, c.Parameters), c.Text) << std::hex << c.Code;
}

// Frames without symbols give one "external code" line per run of frames in one
// module; a frame with a symbol between two of the same module makes the
// module print again; a frame outside every module prints nothing. Counts
// beyond what the format allows are clamped.
TEST(MinidumpCallStack, ExternalCodeRunsAndClamps)
{
	qetest::ScratchFolder scratch("qe-minidump");
	// A small library without any symbols (hidden, then stripped) stands in
	// for modules we have no symbols for; two copies of it for two modules.
	std::string strippedA = (scratch / "stripped-a").string();
	std::string strippedB = (scratch / "stripped-b").string();
	auto built = qetest::RunCommand("printf 'int f(int x) { return x * 3 + 1; }\\n' | cc -x c -O0 -fPIC -shared -nostdlib -fvisibility=hidden -o '" +
		strippedA + "' - && nm '" + strippedA + "' | awk '$3 == \"f\" { print $1 }' && strip --strip-all '" + strippedA + "' && cp '" + strippedA + "' '" + strippedB + "'", "");
	ASSERT_EQ(built.status, 0);
	uint64_t f = std::stoull(built.output, nullptr, 16) + 4;
	std::string helper = QE_CRASHHELPER;
	uint64_t main = SymbolOffset(helper, "main") + 4;
	// A module's record spans what the program maps of it, about its file.
	const uint32_t helperSpan = uint32_t(fs::file_size(helper));
	ASSERT_LT(main, helperSpan);

	const uint64_t a = 0x10000000, b = 0x20000000, c = 0x30000000;
	DumpBuilder dump;
	dump.Modules({ { a, 0x100000, strippedA }, { b, 0x100000, strippedB }, { c, helperSpan, helper } });
	dump.Exception(0xC0000005, { 1, 0x10, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7 }, 99);
	// Frame 0 is looked up as it is, the others one byte before (inside their
	// call instruction).
	dump.ReturnAddresses({ a + f, a + f + 1, a + f + 1, b + f + 1, c + main + 1, a + f + 1, 0x10 });
	auto bytes = dump.Build();
	MinidumpSummary summary = AnalyzeBytes(scratch, bytes);
	EXPECT_EQ(summary.ExceptionText, "Access violation writing to 0x0000000000000010");
	std::string mainLine = "Called from main at ";
	std::vector<std::string> lines;
	std::istringstream in(summary.CallStackText);
	for (std::string line; std::getline(in, line);)
		lines.push_back(line);
	ASSERT_EQ(lines.size(), 4u) << summary.CallStackText;
	EXPECT_EQ(lines[0], "Called from external code [stripped-a]");
	EXPECT_EQ(lines[1], "Called from external code [stripped-b]");
	EXPECT_EQ(lines[2].rfind(mainLine, 0), 0u) << lines[2];
	EXPECT_NE(lines[2].find("crashhelper.cpp, line "), std::string::npos) << lines[2];
	EXPECT_EQ(lines[3], "Called from external code [stripped-a]");

	MinidumpReader reader;
	fs::path path = scratch / "dump.dmp";
	reader.Open(path.string());
	EXPECT_EQ(reader.Exception().Parameters.size(), 15u);
	ASSERT_EQ(reader.Modules().size(), 3u);
	EXPECT_EQ(reader.Modules()[2].Name, helper);
	EXPECT_NE(reader.Modules()[2].Base, 0u);

	// A frame count beyond 16 reads 16 frames; a stream of another size than
	// 136 bytes gives no frames at all.
	DumpBuilder many;
	many.Modules({});
	many.Exception(0xC0000094, {});
	many.ReturnAddresses(std::vector<uint64_t>(16, 0x10), 0xFFFFFFFF);
	WriteBytes(path, many.Build());
	reader.Open(path.string());
	EXPECT_EQ(reader.ReturnAddresses().Count, 16u);

	DumpBuilder wrongSize;
	wrongSize.Modules({ { c, helperSpan, helper } });
	wrongSize.Exception(0xC0000094, {});
	wrongSize.ReturnAddresses({ c + main }, 1, 144);
	summary = AnalyzeBytes(scratch, wrongSize.Build());
	EXPECT_EQ(summary.ExceptionText, "Integer divide by zero");
	EXPECT_EQ(summary.CallStackText, "");
}

// Each stream the analysis needs is required; a module named by a path that is
// no regular file is skipped without opening it.
TEST(MinidumpCallStack, RequiredStreamsAndOddModules)
{
	qetest::ScratchFolder scratch("qe-minidump");
	auto expectFailure = [&](DumpBuilder& dump, const char* message)
	{
		try
		{
			AnalyzeBytes(scratch, dump.Build());
			ADD_FAILURE() << "no error, expected " << message;
		}
		catch (const std::runtime_error& error)
		{
			EXPECT_STREQ(error.what(), message);
		}
	};
	DumpBuilder noModules;
	noModules.Exception(0xC0000094, {});
	noModules.ReturnAddresses({});
	expectFailure(noModules, "MiniDumpReadDumpStream failed");
	DumpBuilder noException;
	noException.Modules({});
	noException.ReturnAddresses({});
	expectFailure(noException, "MiniDumpReadDumpStream failed");
	DumpBuilder noFrames;
	noFrames.Modules({});
	noFrames.Exception(0xC0000094, {});
	expectFailure(noFrames, "MiniDumpReadDumpStream failed");

	// A FIFO would block an open for reading; a folder is no ELF file.
	fs::path fifo = scratch / "fifo";
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	DumpBuilder odd;
	odd.Modules({ { 0x1000, 0x1000, fifo.string() }, { 0x100000, 0x1000, scratch.Path().string() }, { 0x200000, 0x1000, "" } });
	odd.Exception(0xC0000005, { 0, 0x20 });
	odd.ReturnAddresses({ 0x1010, 0x100010 });
	MinidumpSummary summary = AnalyzeBytes(scratch, odd.Build());
	EXPECT_EQ(summary.ExceptionText, "Access violation reading from 0x0000000000000020");
	EXPECT_EQ(summary.CallStackText, "");
}

// Only the modules that hold a frame are read, the first record for each
// frame: of a dump that names hundreds of files just those are opened (as
// inotify sees it). A module whose file is larger than the cap is not read;
// its frames name it and say why.
TEST(MinidumpCallStack, OnlyTheModulesOfTheFramesAreRead)
{
	qetest::ScratchFolder scratch("qe-minidump");
	fs::path folder = scratch / "modules";
	fs::create_directories(folder);
	std::string first = (folder / "lib-0").string();
	auto built = qetest::RunCommand("printf 'int f(int x) { return x * 3 + 1; }\\n' | cc -x c -O0 -fPIC -shared -nostdlib -fvisibility=hidden -o '" +
		first + "' - && nm '" + first + "' | awk '$3 == \"f\" { print $1 }' && strip --strip-all '" + first + "'", "");
	ASSERT_EQ(built.status, 0);
	uint64_t f = std::stoull(built.output, nullptr, 16) + 4;

	constexpr int Count = 300;
	const uint64_t span = 0x100000;
	auto baseOf = [&](int i) { return 0x10000000 + uint64_t(i) * span; };
	std::vector<DumpBuilder::Module> list;
	for (int i = 0; i < Count; i++)
	{
		fs::path name = folder / ("lib-" + std::to_string(i));
		if (i > 0)
			fs::create_hard_link(first, name);
		list.push_back({ baseOf(i), uint32_t(span), name.string() });
	}
	// A second record over lib-5's range, and a sparse file one byte over the cap.
	fs::create_hard_link(first, folder / "overlap");
	list.push_back({ baseOf(5), uint32_t(span), (folder / "overlap").string() });
	fs::path huge = folder / "huge";
	std::ofstream(huge).close();
	fs::resize_file(huge, MaxModuleFileSize + 1);
	const uint64_t hugeBase = 0x80000000;
	list.push_back({ hugeBase, uint32_t(span), huge.string() });

	DumpBuilder dump;
	dump.Modules(list);
	dump.Exception(0xC0000094, {});
	dump.ReturnAddresses({ baseOf(5) + f, baseOf(250) + f + 1, hugeBase + 0x1001, hugeBase + 0x2001, baseOf(5) + f + 1 });

	int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
	ASSERT_GE(watch, 0);
	ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_OPEN), 0);
	MinidumpSummary summary = AnalyzeBytes(scratch, dump.Build());
	std::set<std::string> opened;
	alignas(inotify_event) char buffer[4096];
	for (ssize_t got; (got = read(watch, buffer, sizeof(buffer))) > 0;)
	{
		for (ssize_t at = 0; at < got;)
		{
			const inotify_event* event = reinterpret_cast<const inotify_event*>(buffer + at);
			if (event->len > 0)
				opened.insert(event->name);
			at += ssize_t(sizeof(inotify_event) + event->len);
		}
	}
	close(watch);
	EXPECT_EQ(opened, (std::set<std::string>{ "lib-5", "lib-250" }));

	EXPECT_EQ(summary.CallStackText,
		"Called from external code [lib-5]\n"
		"Called from external code [lib-250]\n"
		"Called from external code [huge] (not read: its file is larger than 512 MiB)\n"
		"Called from external code [lib-5]\n");

	MinidumpReader reader;
	reader.Open((scratch / "dump.dmp").string());
	ASSERT_EQ(reader.Modules().size(), size_t(Count + 2));
	for (size_t i = 0; i < reader.Modules().size(); i++)
	{
		const MinidumpReader::LoadedModule& module = reader.Modules()[i];
		SCOPED_TRACE(module.Name);
		EXPECT_EQ(module.Base != 0, i == 5 || i == 250);
		EXPECT_EQ(module.NotRead.empty(), i != size_t(Count + 1));
	}
}

// A dump that isn't there gives an error to the viewer and nothing on the
// console; the quiet form gives no summary.
TEST(MinidumpFiles, MissingOrEmptyDump)
{
	qetest::ScratchFolder scratch("qe-minidump");
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	EXPECT_FALSE(TryAnalyzeMinidump((scratch / "missing.dmp").string()).has_value());
	EXPECT_FALSE(TryAnalyzeMinidump(scratch.Path().string()).has_value());
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

	try
	{
		AnalyzeMinidump((scratch / "missing.dmp").string());
		ADD_FAILURE() << "no error";
	}
	catch (const std::runtime_error& error)
	{
		EXPECT_STREQ(error.what(), "Could not open minidump file");
	}
	WriteBytes(scratch / "empty.dmp", {});
	try
	{
		AnalyzeMinidump((scratch / "empty.dmp").string());
		ADD_FAILURE() << "no error";
	}
	catch (const std::runtime_error& error)
	{
		EXPECT_STREQ(error.what(), "MiniDumpReadDumpStream failed");
	}
}

// The summary file sits beside the dump, its lines end in CR LF, and an empty
// exception text leaves the first line empty.
TEST(MinidumpFiles, SummaryFile)
{
	qetest::ScratchFolder scratch("qe-minidump");
	std::string dump = (scratch / "2024-03-05 21.07.09 (1).dmp").string();
	EXPECT_EQ(MinidumpSummaryPath(dump), dump + ".txt");

	WriteMinidumpSummaryFile(dump, { "Integer divide by zero", "Called from a at b, line 1\nCalled from external code [c]\n" });
	auto bytes = ReadBytes(dump + ".txt");
	EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "Integer divide by zero\r\nCalled from a at b, line 1\r\nCalled from external code [c]\r\n");

	WriteMinidumpSummaryFile(dump, { "", "" });
	bytes = ReadBytes(dump + ".txt");
	EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "\r\n");

	// A folder that isn't there: skipped without notice.
	std::string nowhere = (scratch / "no such folder" / "x.dmp").string();
	WriteMinidumpSummaryFile(nowhere, { "x", "" });
	EXPECT_FALSE(fs::exists(nowhere + ".txt"));
}

// Truncations and overwrites of a real dump never read outside it: each either
// fails with one of the reader's errors or gives a summary within the limits.
TEST(MinidumpCorruption, TruncatedAndOverwrittenRealDump)
{
	const std::vector<uint8_t>& real = RealDump();
	ASSERT_GT(real.size(), 2000u);
	qetest::ScratchFolder scratch("qe-minidump");

	MinidumpSummary original = AnalyzeBytes(scratch, real);
	EXPECT_EQ(original.ExceptionText, "Access violation writing to 0x0000000000000010");

	MinidumpFile file(real.data(), real.size());
	auto offsetOf = [&](uint32_t type) -> uint32_t
	{
		auto stream = file.FindStream(type);
		return stream ? uint32_t(stream->Data - real.data()) : 0;
	};
	uint32_t modules = offsetOf(minidump::ModuleListStream);
	uint32_t exception = offsetOf(minidump::ExceptionStream);
	uint32_t frames = offsetOf(minidump::ReturnAddressStream);
	uint32_t threads = offsetOf(minidump::ThreadListStream);
	uint32_t firstName = ReadU32(real.data() + modules + 4 + 20);
	ASSERT_TRUE(modules && exception && frames && threads && firstName);

	std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
	for (size_t size : { size_t(0), size_t(3), size_t(31), size_t(32), size_t(40), size_t(exception + 10), size_t(frames + 100),
			 size_t(modules + 2), size_t(modules + 50), size_t(firstName + 6), real.size() / 2, real.size() - 1 })
		cases.push_back({ "truncated to " + std::to_string(size), std::vector<uint8_t>(real.begin(), real.begin() + std::min(size, real.size())) });

	const uint32_t values[] = { 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, uint32_t(real.size()), uint32_t(real.size() - 1), 0 };
	const std::pair<const char*, uint32_t> fields[] = {
		{ "stream count", 8 },
		{ "directory offset", 12 },
		{ "first stream size", minidump::HeaderSize + 4 },
		{ "first stream offset", minidump::HeaderSize + 8 },
		{ "module count", modules },
		{ "module name offset", modules + 4 + 20 },
		{ "module name length", firstName },
		{ "parameter count", exception + minidump::ExceptionParameterCountOffset },
		{ "context location", exception + minidump::ExceptionContextOffset + 4 },
		{ "frame count", frames },
		{ "thread count", threads },
		{ "thread stack size", threads + 4 + 32 },
		{ "thread stack offset", threads + 4 + 36 },
	};
	for (const auto& [name, at] : fields)
	{
		for (uint32_t value : values)
		{
			std::vector<uint8_t> bytes = real;
			std::memcpy(bytes.data() + at, &value, 4);
			cases.push_back({ std::string(name) + " = " + std::to_string(value), bytes });
		}
	}
	// Every directory entry's size and offset pointing past the end.
	{
		std::vector<uint8_t> bytes = real;
		uint32_t count = ReadU32(real.data() + 8);
		for (uint32_t i = 0; i < count; i++)
		{
			uint32_t huge = 0xFFFFFFF0;
			std::memcpy(bytes.data() + minidump::HeaderSize + i * minidump::DirectoryEntrySize + 8, &huge, 4);
		}
		cases.push_back({ "every stream past the end", bytes });
	}

	for (const auto& [name, bytes] : cases)
	{
		SCOPED_TRACE(name);
		MinidumpFile parsed(bytes.data(), bytes.size());
		if (auto threadList = parsed.ReadThreadList())
		{
			for (const MinidumpThreadRecord& thread : *threadList)
			{
				if (thread.Stack)
				{
					EXPECT_LE(thread.Stack + thread.StackSize, bytes.data() + bytes.size());
				}
			}
		}
		try
		{
			MinidumpSummary summary = AnalyzeBytes(scratch, bytes);
			size_t lines = std::count(summary.CallStackText.begin(), summary.CallStackText.end(), '\n');
			EXPECT_LE(lines, 16u);
		}
		catch (const std::runtime_error& error)
		{
			EXPECT_STREQ(error.what(), "MiniDumpReadDumpStream failed");
		}
	}
}

// Random overwrites of a real dump, read from memory: none reads outside it.
// Most rounds read the records only; some run the whole analysis, which loads
// the modules' symbols and is slower.
TEST(MinidumpCorruption, RandomOverwrites)
{
	const std::vector<uint8_t>& real = RealDump();
	ASSERT_FALSE(real.empty());
	// The part before the stack memory holds every record.
	size_t head = std::min<size_t>(real.size(), 4096);
	std::mt19937 random(20240305);
	for (int round = 0; round < 3000; round++)
	{
		std::vector<uint8_t> bytes = real;
		int writes = 1 + int(random() % 8);
		for (int i = 0; i < writes; i++)
			bytes[random() % head] = uint8_t(random());
		if (random() % 4 == 0)
			bytes.resize(random() % bytes.size());

		MinidumpFile file(bytes.data(), bytes.size());
		auto record = file.ReadException();
		EXPECT_LE(record ? record->Parameters.size() : 0u, 15u);
		auto frames = file.ReadReturnAddresses();
		EXPECT_LE(frames ? frames->Count : 0u, 16u);
		file.ReadModuleList();
		file.ReadThreadList();
		file.ExceptionContext();

		if (round % 100 != 0)
			continue;
		MinidumpReader reader;
		try
		{
			reader.OpenBytes(bytes.data(), bytes.size());
			reader.ExceptionText();
			for (uint32_t i = 0; i < reader.ReturnAddresses().Count; i++)
				reader.DescribeAddress(reader.ReturnAddresses().Addresses[i]);
		}
		catch (const std::runtime_error&)
		{
		}
	}
}
