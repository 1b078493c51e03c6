/*
 * Pushes written files and folder entries through fsync to the disk and raises an error when that
 * fails. Two process-wide atomics steer it: a switch that turns the real flushing off, and a
 * watcher that is told of each step just before it happens. File code also reports its own
 * creates, renames and unlinks through Step.
 */
#include "core/diskflush.h"
#include "core/errors.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{
	std::atomic<DiskFlush::StepWatcher> Watcher{ nullptr };
	std::atomic<bool> FlushingOn{ true };

	int OpenForFlush(const std::string& path, int flags)
	{
		int fd;
		do
		{
			fd = open(path.c_str(), flags | O_CLOEXEC);
		} while (fd < 0 && errno == EINTR);
		return fd;
	}

	// A signal that interrupts fsync makes it start again.
	bool Sync(int fd)
	{
		int result;
		do
		{
			result = fsync(fd);
		} while (result != 0 && errno == EINTR);
		// A file system that can't flush a folder (some network ones) says
		// EINVAL: its entries are as lasting as it makes them.
		return result == 0 || errno == EINVAL;
	}
}

void DiskFlush::FlushFile(int fd, const std::string& path)
{
	Step("flush", path);
	if (FlushingOn.load(std::memory_order_relaxed) && !Sync(fd))
		ThrowError("Could not flush " + path);
}

void DiskFlush::FlushFile(const std::string& path)
{
	// With flushing off the file is not even opened, so a missing path raises nothing here.
	if (!FlushingOn.load(std::memory_order_relaxed))
	{
		Step("flush", path);
		return;
	}
	const int fd = OpenForFlush(path, O_RDONLY);
	if (fd < 0)
		ThrowError("Could not flush " + path);
	Step("flush", path);
	// The result is held until the descriptor is closed, so that raising the error leaks nothing.
	const bool synced = Sync(fd);
	close(fd);
	if (!synced)
		ThrowError("Could not flush " + path);
}

void DiskFlush::FlushFolder(const std::string& folder)
{
	Step("flushfolder", folder);
	if (!FlushingOn.load(std::memory_order_relaxed))
		return;
	const int fd = OpenForFlush(folder, O_RDONLY | O_DIRECTORY);
	if (fd < 0)
		ThrowError("Could not flush the folder " + folder);
	const bool synced = Sync(fd);
	close(fd);
	if (!synced)
		ThrowError("Could not flush the folder " + folder);
}

std::string DiskFlush::FolderOf(const std::string& path)
{
	const size_t slash = path.find_last_of('/');
	// "a.ini" gives ".", "/a.ini" gives "/" and "/x/a.ini" gives "/x".
	if (slash == std::string::npos)
		return ".";
	if (slash == 0)
		return "/";
	return path.substr(0, slash);
}

void DiskFlush::SetStepWatcher(StepWatcher watcher)
{
	Watcher.store(watcher);
}

void DiskFlush::Step(const char* step, const std::string& path)
{
	// Loaded once into a local: a watcher removed by another thread between test and call can't
	// leave a null to call.
	if (StepWatcher watcher = Watcher.load(std::memory_order_relaxed))
		watcher(step, path);
}

void DiskFlush::SetFlushing(bool on)
{
	FlushingOn.store(on);
}

bool DiskFlush::Flushing()
{
	return FlushingOn.load(std::memory_order_relaxed);
}
