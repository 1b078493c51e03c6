// Files mapped whole, and a file cut short on disk while mapped: its lost
// pages read as zeros and the mapping counts as damaged, while a bus error
// anywhere else still reaches whatever handled it before.
#include "core/filemapping.h"

#include "scratch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
	namespace fs = std::filesystem;

	std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
	{
		std::vector<uint8_t> bytes(size);
		for (size_t i = 0; i < size; i++)
			bytes[i] = uint8_t(seed + i * 13 + (i >> 12));
		return bytes;
	}

	void Write(const fs::path& path, const std::vector<uint8_t>& bytes)
	{
		std::ofstream out(path, std::ios::binary | std::ios::trunc);
		out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
	}

	size_t PageSize()
	{
		return size_t(sysconf(_SC_PAGESIZE));
	}

	// Reads every byte through a volatile pointer, so that each page is touched.
	std::vector<uint8_t> ReadAll(const uint8_t* data, size_t size)
	{
		std::vector<uint8_t> bytes(size);
		const volatile uint8_t* from = data;
		for (size_t i = 0; i < size; i++)
			bytes[i] = from[i];
		return bytes;
	}

	TEST(FileMapping, MapsAFileWhole)
	{
		qetest::ScratchFolder folder("qe-mapped");
		const size_t sizes[] = { 1, PageSize(), 3 * PageSize() + 100 };
		for (size_t size : sizes)
		{
			SCOPED_TRACE(size);
			std::vector<uint8_t> bytes = Pattern(size, uint8_t(size));
			Write(folder / "file.bin", bytes);
			size_t liveBefore = FileMapping::LiveCount();
			{
				std::unique_ptr<FileMapping> mapped = FileMapping::Open((folder / "file.bin").string());
				ASSERT_NE(mapped, nullptr);
				EXPECT_EQ(mapped->Size(), size);
				EXPECT_EQ(mapped->Path(), (folder / "file.bin").string());
				EXPECT_EQ(ReadAll(mapped->Data(), mapped->Size()), bytes);
				EXPECT_FALSE(mapped->IsDamaged());
				EXPECT_EQ(FileMapping::LiveCount(), liveBefore + 1);
			}
			EXPECT_EQ(FileMapping::LiveCount(), liveBefore);
		}

		// What can't be mapped gives no mapping (the caller reads it instead).
		Write(folder / "empty.bin", {});
		fs::create_directory(folder / "folder");
		for (const char* name : { "missing.bin", "empty.bin", "folder" })
		{
			SCOPED_TRACE(name);
			EXPECT_EQ(FileMapping::Open((folder / name).string()), nullptr);
		}
	}

	// Opened again, a file still whole on disk gets the mapping it had, also
	// after its last user let it go; a file replaced, changed or cut short
	// since gets a new one, and the oldest kept mappings go past the limit.
	TEST(FileMapping, SharedMappingsOfTheSameFile)
	{
		qetest::ScratchFolder folder("qe-mapped");
		const std::string path = (folder / "file.bin").string();
		const std::vector<uint8_t> bytes = Pattern(3 * PageSize(), 5);
		Write(folder / "file.bin", bytes);

		std::shared_ptr<const FileMapping> first = FileMapping::OpenShared(path);
		ASSERT_NE(first, nullptr);
		EXPECT_EQ(FileMapping::OpenShared(path), first);
		std::weak_ptr<const FileMapping> kept = first;
		first.reset();
		ASSERT_FALSE(kept.expired());
		first = FileMapping::OpenShared(path);
		EXPECT_EQ(first, kept.lock());

		// Replaced by another file of the same bytes.
		Write(folder / "new.bin", bytes);
		fs::rename(folder / "new.bin", path);
		std::shared_ptr<const FileMapping> replaced = FileMapping::OpenShared(path);
		ASSERT_NE(replaced, nullptr);
		EXPECT_NE(replaced, first);
		EXPECT_EQ(ReadAll(first->Data(), first->Size()), bytes);

		// Written again in place, a second later as the file system counts.
		std::vector<uint8_t> changed = bytes;
		changed[10] ^= 0xFF;
		Write(folder / "file.bin", changed);
		fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(1));
		std::shared_ptr<const FileMapping> rewritten = FileMapping::OpenShared(path);
		ASSERT_NE(rewritten, nullptr);
		EXPECT_NE(rewritten, replaced);
		EXPECT_EQ(ReadAll(rewritten->Data(), rewritten->Size()), changed);

		// Cut short and read: damaged, so not given again even at the old size.
		fs::resize_file(path, PageSize());
		EXPECT_EQ(ReadAll(rewritten->Data() + PageSize(), 4), std::vector<uint8_t>(4, 0));
		ASSERT_TRUE(rewritten->IsDamaged());
		fs::resize_file(path, changed.size());
		fs::last_write_time(path, fs::last_write_time(path) - std::chrono::seconds(1));
		std::shared_ptr<const FileMapping> afterCut = FileMapping::OpenShared(path);
		ASSERT_NE(afterCut, nullptr);
		EXPECT_NE(afterCut, rewritten);
		EXPECT_FALSE(afterCut->IsDamaged());

		// Past the limit of kept mappings, the oldest let-go ones are unmapped.
		std::vector<std::weak_ptr<const FileMapping>> made;
		for (size_t i = 0; i < FileMapping::KeptMappings + 4; i++)
		{
			std::string name = (folder / ("many" + std::to_string(i))).string();
			Write(name, Pattern(100, uint8_t(i)));
			made.push_back(FileMapping::OpenShared(name));
			ASSERT_FALSE(made.back().expired());
		}
		for (size_t i = 0; i < made.size(); i++)
			EXPECT_EQ(made[i].expired(), i < 4) << i;
	}

	// More mappings live at once than one block of the range table holds: each
	// is found by the fault handler and each goes out of the table again.
	TEST(FileMapping, ManyLiveMappings)
	{
		qetest::ScratchFolder folder("qe-mapped");
		Write(folder / "file.bin", Pattern(2 * PageSize(), 7));
		size_t liveBefore = FileMapping::LiveCount();
		std::vector<std::unique_ptr<FileMapping>> mappings;
		for (int i = 0; i < 600; i++)
		{
			mappings.push_back(FileMapping::Open((folder / "file.bin").string()));
			ASSERT_NE(mappings.back(), nullptr);
		}
		EXPECT_EQ(FileMapping::LiveCount(), liveBefore + 600);
		EXPECT_FALSE(RecoverMappedFileFault(nullptr));

		// Cut short, every mapping of the file reads zeros for its lost page.
		fs::resize_file(folder / "file.bin", PageSize());
		for (const std::unique_ptr<FileMapping>& mapped : mappings)
		{
			const volatile uint8_t* second = mapped->Data() + PageSize();
			EXPECT_EQ(second[5], 0);
			EXPECT_TRUE(mapped->IsDamaged());
		}
		mappings.clear();
		EXPECT_EQ(FileMapping::LiveCount(), liveBefore);
	}

	// A file cut short while mapped: the bytes it kept read as before, the lost
	// ones as zeros, without a crash; the mapping is damaged, another mapping
	// is not.
	TEST(FileMapping, AFileCutShortReadsAsZeros)
	{
		qetest::ScratchFolder folder("qe-mapped");
		const size_t size = 5 * PageSize() + 77;
		const std::vector<uint8_t> bytes = Pattern(size, 3);
		const std::vector<uint8_t> otherBytes = Pattern(size, 99);
		Write(folder / "cut.bin", bytes);
		Write(folder / "other.bin", otherBytes);
		std::unique_ptr<FileMapping> cut = FileMapping::Open((folder / "cut.bin").string());
		std::unique_ptr<FileMapping> other = FileMapping::Open((folder / "other.bin").string());
		ASSERT_NE(cut, nullptr);
		ASSERT_NE(other, nullptr);

		// Read once before the cut: those pages are in place when it happens.
		EXPECT_EQ(ReadAll(cut->Data(), size), bytes);

		const size_t kept = PageSize() + 10;
		fs::resize_file(folder / "cut.bin", kept);
		std::vector<uint8_t> expected(size, 0);
		std::copy(bytes.begin(), bytes.begin() + std::ptrdiff_t(kept), expected.begin());
		EXPECT_EQ(ReadAll(cut->Data(), size), expected);
		EXPECT_TRUE(cut->IsDamaged());

		EXPECT_EQ(ReadAll(other->Data(), size), otherBytes);
		EXPECT_FALSE(other->IsDamaged());

		// The file grown again later changes nothing for the pages given zeros.
		Write(folder / "cut.bin", bytes);
		EXPECT_EQ(ReadAll(cut->Data() + 3 * PageSize(), 16), std::vector<uint8_t>(16, 0));
	}

	volatile uint8_t sink = 0;

	// A file of the bytes under the system's temporary folder, left open for
	// writing and gone from the folder once mapped (cutting it short goes
	// through the descriptor): a process that ends in a fault leaves nothing.
	struct UnlinkedFile
	{
		std::string Path;
		int Fd = -1;

		explicit UnlinkedFile(const std::vector<uint8_t>& bytes)
		{
			std::string pattern = (fs::temp_directory_path() / "qe-mapped-XXXXXX").string();
			Fd = mkstemp(pattern.data());
			if (Fd < 0 || write(Fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
				_exit(2);
			Path = pattern;
		}
		void Unlink() const { unlink(Path.c_str()); }
		void CutTo(size_t size) const
		{
			if (ftruncate(Fd, off_t(size)) != 0)
				_exit(2);
		}
	};

	// A mapping made without this layer: its faults are none of its business.
	const volatile uint8_t* PlainMapping(const UnlinkedFile& file, size_t size)
	{
		void* plain = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.Fd, 0);
		if (plain == MAP_FAILED)
			_exit(3);
		file.Unlink();
		return static_cast<const uint8_t*>(plain);
	}

	// Set just before the read that only the earlier handler may take.
	volatile sig_atomic_t readingOutside = 0;

	void EarlierHandler(int)
	{
		_exit(readingOutside ? 42 : 43);
	}

	// Run in a fresh process: a handler of bus errors installed before the
	// first mapping gets every fault outside the mappings, and none inside.
	void FaultsInAndOutsideMappings()
	{
		struct sigaction action = {};
		action.sa_handler = EarlierHandler;
		sigemptyset(&action.sa_mask);
		sigaction(SIGBUS, &action, nullptr);

		const size_t size = 3 * PageSize();
		UnlinkedFile mappedFile(Pattern(size, 1));
		UnlinkedFile plainFile(Pattern(size, 2));
		std::unique_ptr<FileMapping> mapped = FileMapping::Open(mappedFile.Path);
		mappedFile.Unlink();
		if (!mapped)
			_exit(2);
		const volatile uint8_t* outside = PlainMapping(plainFile, size);

		mappedFile.CutTo(0);
		plainFile.CutTo(0);
		const volatile uint8_t* inside = mapped->Data();
		if (inside[2 * PageSize()] != 0 || !mapped->IsDamaged())
			_exit(4);
		readingOutside = 1;
		sink = outside[PageSize()];
		_exit(5); // not reached: the read above ends in the earlier handler
	}

	TEST(FileMappingDeathTest, FaultsOutsideMappingsReachTheEarlierHandler)
	{
		GTEST_FLAG_SET(death_test_style, "threadsafe");
		EXPECT_EXIT(FaultsInAndOutsideMappings(), ::testing::ExitedWithCode(42), "");
	}

	// A bus error the file layer passes on ends the program: by the signal
	// itself, or, under the address sanitizer, whose own handler comes before
	// ours, through that handler's report.
	void ExpectEndsByBusError(void (*body)())
	{
#if defined(__SANITIZE_ADDRESS__)
		EXPECT_EXIT(body(), ::testing::ExitedWithCode(1), "AddressSanitizer: BUS");
#else
		EXPECT_EXIT(body(), ::testing::KilledBySignal(SIGBUS), "");
#endif
	}

	// With no earlier handler, a fault outside the mappings ends the program as
	// a bus error does.
	void FaultOutsideMappingsWithoutHandler()
	{
		UnlinkedFile mappedFile(Pattern(PageSize(), 1));
		UnlinkedFile plainFile(Pattern(2 * PageSize(), 2));
		std::unique_ptr<FileMapping> mapped = FileMapping::Open(mappedFile.Path);
		mappedFile.Unlink();
		if (!mapped)
			_exit(2);
		const volatile uint8_t* outside = PlainMapping(plainFile, 2 * PageSize());
		plainFile.CutTo(0);
		sink = outside[PageSize()];
		_exit(5);
	}

	TEST(FileMappingDeathTest, FaultsOutsideMappingsStillEndTheProgram)
	{
		GTEST_FLAG_SET(death_test_style, "threadsafe");
		ExpectEndsByBusError(FaultOutsideMappingsWithoutHandler);
	}

	// A bus error sent by a process (no fault, no address) ends the program
	// as before, also once the handler is in place.
	void SentBusError()
	{
		UnlinkedFile mappedFile(Pattern(PageSize(), 1));
		std::unique_ptr<FileMapping> mapped = FileMapping::Open(mappedFile.Path);
		mappedFile.Unlink();
		if (!mapped)
			_exit(2);
		kill(getpid(), SIGBUS);
		_exit(5);
	}

	TEST(FileMappingDeathTest, ASentBusErrorStillEndsTheProgram)
	{
		GTEST_FLAG_SET(death_test_style, "threadsafe");
		ExpectEndsByBusError(SentBusError);
	}
}
