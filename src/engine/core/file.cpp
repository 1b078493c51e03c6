/*
 * Reads whole files and replaces files so that the target name shows either the old content or the
 * complete new one. Writers fill a temporary file in the target's own folder, flush it where
 * asked, and then rename it over the target; a failure before the rename removes the temporary.
 * StagedFileWriter does the same for streamed data, preferring a file without a name until Commit.
 * The steps are reported through DiskFlush, whose flush calls also raise the flush errors.
 */
#include "core/file.h"
#include "core/diskflush.h"
#include "core/errors.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace
{
	// Claims a new, empty file beside the target ("<target>.qe<hex>.tmp"),
	// created exclusively so that no other file is ever overwritten. Returns
	// its path, or an empty text with errno set.
	std::string TemporaryNameBeside(const std::string& target)
	{
		static std::atomic<uint64_t> counter{0};
		uint64_t ticks = (uint64_t)std::chrono::steady_clock::now().time_since_epoch().count();
		// The counter separates two calls of one process that fall in the same clock tick, and the
		// process id separates processes. Uniqueness is only likely, so the exclusive create or
		// link has the last word.
		uint64_t value = ticks ^ ((uint64_t)getpid() << 32) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
		char suffix[32];
		// Always 16 digits, padded with zeros and in lower case; IsTemporaryName relies on this
		// exact form.
		std::snprintf(suffix, sizeof(suffix), ".qe%016llx.tmp", (unsigned long long)value);
		return target + suffix;
	}

	std::string ClaimTemporaryBeside(const std::string& target, mode_t mode = 0666, int* openFd = nullptr)
	{
		for (int attempt = 0; attempt < 100; attempt++)
		{
			std::string temp = TemporaryNameBeside(target);

			DiskFlush::Step("create", temp);
			int fd;
			do
			{
				fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
			} while (fd < 0 && errno == EINTR);
			if (fd >= 0)
			{
				if (openFd)
					*openFd = fd;
				else
					close(fd);
				return temp;
			}
			// Only a name already taken is worth another try; for other errors errno goes back to
			// the caller as open set it.
			if (errno != EEXIST)
				return {};
		}
		errno = EEXIST;
		return {};
	}

	// A replaced file keeps its permission bits.
	void KeepPermissions(const std::string& target, const std::string& temp)
	{
		// Without an old regular file the temporary keeps the mode it was created with. The mask
		// drops the file type: 0100644 becomes 0644.
		struct stat st;
		if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
			chmod(temp.c_str(), st.st_mode & 07777);
	}

	bool WriteWhole(int fd, const uint8_t* data, size_t size)
	{
		while (size > 0)
		{
			// The system may take less than asked: of 10 bytes it takes 4, and the next round
			// writes the remaining 6. A result of 0 counts as failure, or the loop might never
			// end.
			ssize_t result = write(fd, data, size);
			if (result < 0 && errno == EINTR)
				continue;
			if (result <= 0)
				return false;
			data += result;
			size -= (size_t)result;
		}
		return true;
	}

	constexpr size_t StagedBufferSize = 64 * 1024;

	[[noreturn]] void ThrowRenameError(const std::string& from, const std::string& to, int error)
	{
		throw std::filesystem::filesystem_error("rename", from, to, std::error_code(error, std::system_category()));
	}
}

Array<uint8_t> File::ReadAllBytes(const std::string& path)
{
	int64_t size = 0;
	auto file = OpenExisting(path, size);
	Array<uint8_t> data;
	data.Resize((uint64_t)size);
	file->Read(data.Data, data.Count);
	return data;
}

std::string File::ReadAllText(const std::string& path)
{
	int64_t size = 0;
	auto file = OpenExisting(path, size);
	std::string text;
	if (size == 0)
		return text;
	text.resize((size_t)size);
	file->Read(text.data(), text.size());
	return text;
}

Array<std::string> File::ReadAllLines(const std::string& path)
{
	std::string text = ReadAllText(path);
	Array<std::string> lines;
	size_t start = 0;
	// "a\n\nb\n" gives "a", "" and "b": start then equals the size, which ends the loop without an
	// empty last line. An empty text gives no lines.
	while (start < text.size())
	{
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
		{
			lines.Add(text.substr(start));
			break;
		}
		lines.Add(text.substr(start, end - start));
		start = end + 1;
	}
	return lines;
}

namespace
{
	void WriteWholeFile(const std::string& path, const void* data, uint64_t size, bool flushed)
	{
		int fd = -1;
		std::string temp = ClaimTemporaryBeside(path, 0666, &fd);
		if (temp.empty())
			ThrowError("Could not create " + path);
		try
		{
			bool written = WriteWhole(fd, static_cast<const uint8_t*>(data), size_t(size));
			if (written && flushed)
				DiskFlush::FlushFile(fd, temp);
			// Closing can report a write error that was held back, so it must succeed before the
			// rename.
			if (close(fd) != 0)
				written = false;
			// Marks the descriptor as closed, so that the catch block below doesn't close it a
			// second time.
			fd = -1;
			if (!written)
				ThrowError("WriteFile failed");
			KeepPermissions(path, temp);
			DiskFlush::Step("rename", path);
			if (std::rename(temp.c_str(), path.c_str()) != 0)
				ThrowError("Could not create " + path);
		}
		catch (...)
		{
			if (fd >= 0)
				close(fd);
			DiskFlush::Step("unlink", temp);
			unlink(temp.c_str());
			throw;
		}
		// Outside the try block, as the temporary name no longer exists. An error raised here
		// comes after the new file has taken the target's place.
		if (flushed)
			DiskFlush::FlushFolder(DiskFlush::FolderOf(path));
	}
}

void File::WriteAllBytes(const std::string& path, const void* data, uint64_t size)
{
	WriteWholeFile(path, data, size, true);
}

void File::WriteAllText(const std::string& path, const std::string& text)
{
	WriteAllBytes(path, text.data(), text.size());
}

void File::WriteAllTextUnflushed(const std::string& path, const std::string& text)
{
	WriteWholeFile(path, text.data(), text.size(), false);
}

void File::WritePrivateText(const std::string& path, const std::string& text)
{
	int fd = -1;
	std::string temp = ClaimTemporaryBeside(path, 0600, &fd);
	if (temp.empty())
		ThrowError("Could not create " + path);

	const char* data = text.data();
	size_t size = text.size();
	// The process's umask can take bits from the mode given to open; this sets exactly 0600 before
	// any text is written.
	bool written = fchmod(fd, 0600) == 0;
	while (written && size > 0)
	{
		ssize_t result = write(fd, data, size);
		if (result < 0 && errno == EINTR)
			continue;
		if (result <= 0)
		{
			written = false;
			break;
		}
		data += result;
		size -= (size_t)result;
	}
	if (written)
	{
		// The error becomes a flag, so that the descriptor is closed and the temporary removed
		// below before anything is raised.
		try
		{
			DiskFlush::FlushFile(fd, temp);
		}
		catch (...)
		{
			written = false;
		}
	}
	if (close(fd) != 0)
		written = false;
	if (!written)
	{
		unlink(temp.c_str());
		ThrowError("WriteFile failed");
	}
	DiskFlush::Step("rename", path);
	if (std::rename(temp.c_str(), path.c_str()) != 0)
	{
		unlink(temp.c_str());
		ThrowError("Could not create " + path);
	}
	DiskFlush::FlushFolder(DiskFlush::FolderOf(path));
}

std::string File::MakeTemporaryBeside(const std::string& target, int* fd, unsigned mode)
{
	return ClaimTemporaryBeside(target, mode_t(mode), fd);
}

bool File::IsTemporaryName(std::string_view fileName)
{
	// ".qe" + 16 hexadecimal digits + ".tmp"
	constexpr size_t SuffixSize = 3 + 16 + 4;
	// The suffix takes 23 characters, and at least one must come before it: "a.qe" with 16 digits
	// and ".tmp" has 24 and passes, the bare suffix doesn't.
	if (fileName.size() <= SuffixSize)
		return false;
	const std::string_view suffix = fileName.substr(fileName.size() - SuffixSize);
	if (suffix.substr(0, 3) != ".qe" || suffix.substr(19) != ".tmp")
		return false;
	for (char c : suffix.substr(3, 16))
	{
		if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
			return false;
	}
	return true;
}

void File::Rename(const std::string& from, const std::string& to)
{
	DiskFlush::Step("rename", to);
	if (std::rename(from.c_str(), to.c_str()) == 0)
		return;
	if (errno != EXDEV)
		ThrowRenameError(from, to, errno);

	// Another file system: copy beside the target, move the copy into place,
	// then remove the source. The target stays as it was until the copy is
	// complete.
	std::string temp = ClaimTemporaryBeside(to);
	if (temp.empty())
		ThrowRenameError(from, to, errno);
	std::error_code ec;
	// The claimed temporary already exists, empty, so the copy must be allowed to overwrite it.
	std::filesystem::copy_file(from, temp, std::filesystem::copy_options::overwrite_existing, ec);
	if (!ec)
	{
		try
		{
			DiskFlush::FlushFile(temp);
		}
		catch (const std::exception&)
		{
			// The caught exception carries no error number, so a general input/output error stands
			// for it.
			ec = std::error_code(EIO, std::system_category());
		}
	}
	if (!ec && std::rename(temp.c_str(), to.c_str()) != 0)
		ec = std::error_code(errno, std::system_category());
	if (ec)
	{
		unlink(temp.c_str());
		throw std::filesystem::filesystem_error("rename", from, to, ec);
	}
	// Last, so that a whole copy exists under one of the two names throughout.
	if (unlink(from.c_str()) != 0)
		ThrowRenameError(from, to, errno);
}

bool File::Delete(const std::string& path)
{
	DiskFlush::Step("unlink", path);
	return unlink(path.c_str()) == 0;
}

StagedFileWriter::StagedFileWriter(const std::string& path) : path(path)
{
	// A file without a name needs the folder's file system to make one and
	// /proc to name it at the end.
	std::string folder = std::filesystem::path(path).parent_path().string();
	if (folder.empty())
		folder = ".";
	if (access("/proc/self/fd", X_OK) == 0)
	{
		DiskFlush::Step("create", path);
		do
		{
			// O_TMPFILE is given the folder, not a file path. Where it isn't supported, fd stays
			// negative and the named temporary below takes over.
			fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
		} while (fd < 0 && errno == EINTR);
	}
	if (fd < 0)
	{
		namedTemp = ClaimTemporaryBeside(path, 0666, &fd);
		if (namedTemp.empty())
			ThrowError("Could not create " + path);
	}
	buffer.reset(new uint8_t[StagedBufferSize]);
}

StagedFileWriter::~StagedFileWriter()
{
	// Commit leaves fd at -1 and namedTemp empty when it succeeds, so nothing is undone then.
	// Before that, closing a file without a name is enough to make it vanish.
	if (fd >= 0)
		close(fd);
	if (!namedTemp.empty())
		unlink(namedTemp.c_str());
}

void StagedFileWriter::Write(const void* data, size_t size)
{
	const uint8_t* bytes = static_cast<const uint8_t*>(data);
	while (size > 0)
	{
		// Large data skips the buffer, but only while it is empty; otherwise these bytes would
		// overtake the buffered ones.
		if (bufferUsed == 0 && size >= StagedBufferSize)
		{
			if (fd < 0 || !WriteWhole(fd, bytes, size))
				ThrowError("WriteFile failed");
			written += size;
			return;
		}
		// With 65000 bytes buffered and 1000 arriving, 536 fill the buffer to 65536 and flush it,
		// and 464 start the next one.
		size_t piece = std::min(size, StagedBufferSize - bufferUsed);
		std::memcpy(buffer.get() + bufferUsed, bytes, piece);
		bufferUsed += piece;
		bytes += piece;
		size -= piece;
		if (bufferUsed == StagedBufferSize)
			Flush();
	}
}

void StagedFileWriter::Flush()
{
	if (bufferUsed == 0)
		return;
	if (fd < 0 || !WriteWhole(fd, buffer.get(), bufferUsed))
		ThrowError("WriteFile failed");
	written += bufferUsed;
	bufferUsed = 0;
}

void StagedFileWriter::Commit()
{
	Flush();
	DiskFlush::FlushFile(fd, path);
	struct stat st;
	if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
		fchmod(fd, st.st_mode & 07777);
	if (namedTemp.empty())
	{
		// Named straight away when the target is new; else under a name of
		// its own first, which then replaces the target.
		std::string self = "/proc/self/fd/" + std::to_string(fd);
		DiskFlush::Step("link", path);
		// The /proc entry is a symbolic link to the open file, so it has to be followed. A link
		// never replaces an existing name, hence the detour through a temporary one on EEXIST.
		if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0)
		{
			if (errno != EEXIST)
				ThrowError("Could not create " + path);
			for (int attempt = 0; attempt < 100 && namedTemp.empty(); attempt++)
			{
				std::string temp = TemporaryNameBeside(path);
				DiskFlush::Step("link", temp);
				if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0)
					namedTemp = temp;
				else if (errno != EEXIST)
					break;
			}
			if (namedTemp.empty())
				ThrowError("Could not create " + path);
		}
	}
	int closing = fd;
	// Cleared before the close, so that the destructor won't close the number again if this
	// raises.
	fd = -1;
	if (close(closing) != 0)
		ThrowError("WriteFile failed");
	if (!namedTemp.empty())
	{
		DiskFlush::Step("rename", path);
		if (std::rename(namedTemp.c_str(), path.c_str()) != 0)
			ThrowError("Could not create " + path);
		// The temporary name has become the target; the destructor has nothing left to remove.
		namedTemp.clear();
	}
	DiskFlush::FlushFolder(DiskFlush::FolderOf(path));
}
