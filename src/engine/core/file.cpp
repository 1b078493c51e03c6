#include "core/file.h"
#include "core/errors.h"

#include <atomic>
#include <cerrno>
#include <chrono>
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
	std::string ClaimTemporaryBeside(const std::string& target, mode_t mode = 0666, int* openFd = nullptr)
	{
		static std::atomic<uint64_t> counter{0};
		for (int attempt = 0; attempt < 100; attempt++)
		{
			uint64_t ticks = (uint64_t)std::chrono::steady_clock::now().time_since_epoch().count();
			uint64_t value = ticks ^ ((uint64_t)getpid() << 32) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
			char suffix[32];
			std::snprintf(suffix, sizeof(suffix), ".qe%016llx.tmp", (unsigned long long)value);
			std::string temp = target + suffix;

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
			if (errno != EEXIST)
				return {};
		}
		errno = EEXIST;
		return {};
	}

	// A replaced file keeps its permission bits.
	void KeepPermissions(const std::string& target, const std::string& temp)
	{
		struct stat st;
		if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
			chmod(temp.c_str(), st.st_mode & 07777);
	}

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

void File::WriteAllBytes(const std::string& path, const void* data, uint64_t size)
{
	std::string temp = ClaimTemporaryBeside(path);
	if (temp.empty())
		ThrowError("Could not create " + path);
	try
	{
		{
			auto file = CreateAlways(temp);
			file->Write(data, size);
		}
		KeepPermissions(path, temp);
		if (std::rename(temp.c_str(), path.c_str()) != 0)
			ThrowError("Could not create " + path);
	}
	catch (...)
	{
		unlink(temp.c_str());
		throw;
	}
}

void File::WriteAllText(const std::string& path, const std::string& text)
{
	WriteAllBytes(path, text.data(), text.size());
}

void File::WritePrivateText(const std::string& path, const std::string& text)
{
	int fd = -1;
	std::string temp = ClaimTemporaryBeside(path, 0600, &fd);
	if (temp.empty())
		ThrowError("Could not create " + path);

	const char* data = text.data();
	size_t size = text.size();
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
	if (written && fsync(fd) != 0)
		written = false;
	if (close(fd) != 0)
		written = false;
	if (!written)
	{
		unlink(temp.c_str());
		ThrowError("WriteFile failed");
	}
	if (std::rename(temp.c_str(), path.c_str()) != 0)
	{
		unlink(temp.c_str());
		ThrowError("Could not create " + path);
	}
}

void File::Rename(const std::string& from, const std::string& to)
{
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
	std::filesystem::copy_file(from, temp, std::filesystem::copy_options::overwrite_existing, ec);
	if (!ec && std::rename(temp.c_str(), to.c_str()) != 0)
		ec = std::error_code(errno, std::system_category());
	if (ec)
	{
		unlink(temp.c_str());
		throw std::filesystem::filesystem_error("rename", from, to, ec);
	}
	if (unlink(from.c_str()) != 0)
		ThrowRenameError(from, to, errno);
}

bool File::Delete(const std::string& path)
{
	return unlink(path.c_str()) == 0;
}
