/*
 * Answers two questions about a folder by trying them on the file system. The write test builds a
 * fresh name for each attempt, creates that file, writes one byte, closes it and unlinks it. The
 * case test creates nothing: it compares the file identity found under two spellings of one name.
 */
#include "core/userfolder.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
	std::string UniqueWriteTestName()
	{
		static std::atomic<uint64_t> counter{0};
		uint64_t ticks = (uint64_t)std::chrono::steady_clock::now().time_since_epoch().count();
		// The counter grows on each call and its multiplier is odd, so two calls in one process on
		// the same clock tick still get different names.
		uint64_t value = ticks ^ ((uint64_t)getpid() << 40) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
		char name[64];
		std::snprintf(name, sizeof(name), "Tarnwick-write-test-%016llx.tmp", (unsigned long long)value);
		return name;
	}

	bool WriteAll(int fd, const char* data, size_t size)
	{
		while (size > 0)
		{
			ssize_t written = write(fd, data, size);
			if (written < 0 && errno == EINTR)
				continue;
			if (written <= 0)
				return false;
			data += written;
			size -= (size_t)written;
		}
		return true;
	}

	char SwapCase(char c)
	{
		if (c >= 'a' && c <= 'z')
			return (char)(c - 'a' + 'A');
		if (c >= 'A' && c <= 'Z')
			return (char)(c - 'A' + 'a');
		return c;
	}
}

// The file is created exclusively and without following links, under a name
// nobody can guess in advance: whatever was planted in the folder is never
// opened, truncated or removed.
bool CanWriteIntoFolder(const std::filesystem::path& folder)
{
	for (int attempt = 0; attempt < 16; attempt++)
	{
		std::string path = (folder / UniqueWriteTestName()).string();
		int fd;
		do
		{
			fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
		} while (fd < 0 && errno == EINTR);
		if (fd < 0)
		{
			// A name already taken costs one of the 16 attempts; another error, such as a missing
			// folder, settles the answer at once.
			if (errno == EEXIST)
				continue;
			return false;
		}
		bool passed = WriteAll(fd, "x", 1);
		// Some file systems report a failed write only at close, so its result counts too.
		if (close(fd) != 0)
			passed = false;
		unlink(path.c_str());
		return passed;
	}
	return false;
}

// The name must already exist in the folder. "Save1" is looked up again as "sAVE1", and both must
// give the same device and inode. A name without ASCII letters has no second spelling, so the
// answer is false.
bool LooksUpWithoutCase(const std::filesystem::path& folder, const std::string& name)
{
	std::string swapped = name;
	bool hasLetter = false;
	for (char& c : swapped)
	{
		char other = SwapCase(c);
		hasLetter |= other != c;
		c = other;
	}
	if (!hasLetter)
		return false;

	std::filesystem::path base = folder.empty() ? std::filesystem::path(".") : folder;
	struct stat given, other;
	if (lstat((base / name).c_str(), &given) != 0 || lstat((base / swapped).c_str(), &other) != 0)
		return false;
	return given.st_dev == other.st_dev && given.st_ino == other.st_ino;
}
