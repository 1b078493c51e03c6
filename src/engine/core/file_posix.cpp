/*
 * Implements File on POSIX descriptors. The open functions get a descriptor and hand it to Wrap,
 * whose FileImpl owns it and closes it on destruction. Read, Write, Seek and Tell share the
 * descriptor's one kernel offset, so the order of calls decides which bytes are touched.
 */
#include "core/file.h"
#include "core/diskflush.h"
#include "core/errors.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
	// One call moves at most this many bytes; the kernel caps a transfer a
	// little below 2 GiB anyway.
	constexpr uint64_t MaxTransfer = 0x7FFFF000;

	class FileImpl : public File
	{
	public:
		explicit FileImpl(int fd) : Fd(fd) {}

		~FileImpl() override
		{
			close(Fd);
		}

		// A copy would close the same descriptor a second time.
		FileImpl(const FileImpl&) = delete;
		FileImpl& operator=(const FileImpl&) = delete;

		int64_t Size() override
		{
			struct stat st;
			if (fstat(Fd, &st) != 0)
				ThrowError("GetFileSizeEx failed");
			return (int64_t)st.st_size;
		}

		void Read(void* data, uint64_t size) override
		{
			uint8_t* dest = static_cast<uint8_t*>(data);
			// A read may return fewer bytes than asked, so the loop runs until size reaches 0. A 3
			// GiB request asks for 0x7FFFF000 bytes first; if all arrive, 0x40001000 remain.
			while (size > 0)
			{
				ssize_t result = read(Fd, dest, (size_t)(size < MaxTransfer ? size : MaxTransfer));
				if (result < 0 && errno == EINTR)
					continue;
				if (result <= 0)
					ThrowError("ReadFile failed"); // an error, or the end of the file
				dest += result;
				size -= (uint64_t)result;
			}
		}

		void Write(const void* data, uint64_t size) override
		{
			const uint8_t* src = static_cast<const uint8_t*>(data);
			while (size > 0)
			{
				// Bytes written before a failure stay in the file.
				ssize_t result = write(Fd, src, (size_t)(size < MaxTransfer ? size : MaxTransfer));
				if (result < 0 && errno == EINTR)
					continue;
				if (result <= 0)
					ThrowError("WriteFile failed");
				src += result;
				size -= (uint64_t)result;
			}
		}

		void FlushToDisk(const std::string& path) override
		{
			DiskFlush::FlushFile(Fd, path);
		}

		void Seek(int64_t offset, int origin) override
		{
			// Any origin other than 1 or 2 counts from the start.
			int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
			if (lseek(Fd, (off_t)offset, whence) < 0)
				ThrowError("SetFilePointerEx failed");
		}

		int64_t Tell() override
		{
			// Moving by 0 reports the offset without changing it.
			off_t position = lseek(Fd, 0, SEEK_CUR);
			if (position < 0)
				ThrowError("SetFilePointerEx failed");
			return (int64_t)position;
		}

	private:
		int Fd;
	};

	int OpenRetrying(const std::string& path, int flags, mode_t mode)
	{
		int fd;
		do
		{
			fd = open(path.c_str(), flags | O_CLOEXEC, mode);
		} while (fd < 0 && errno == EINTR);
		return fd;
	}

	std::shared_ptr<File> Wrap(int fd)
	{
		try
		{
			return std::make_shared<FileImpl>(fd);
		}
		catch (...)
		{
			// No FileImpl owns the descriptor if make_shared throws, so it would leak here.
			close(fd);
			throw;
		}
	}
}

std::shared_ptr<File> File::OpenExisting(const std::string& path)
{
	int64_t size = 0;
	return OpenExisting(path, size);
}

std::shared_ptr<File> File::OpenExisting(const std::string& path, int64_t& size)
{
	int fd = OpenRetrying(path, O_RDONLY, 0);
	if (fd < 0)
		ThrowError("Could not open " + path);

	// A folder opens for reading here but is no file to read.
	struct stat st;
	if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))
	{
		close(fd);
		ThrowError("Could not open " + path);
	}
	// Set only on success; a failed open leaves the caller's value alone.
	size = int64_t(st.st_size);
	return Wrap(fd);
}

std::shared_ptr<File> File::CreateAlways(const std::string& path)
{
	// An existing file is emptied at once; the umask narrows 0666 for a new one.
	int fd = OpenRetrying(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
	if (fd < 0)
		ThrowError("Could not create " + path);
	return Wrap(fd);
}
