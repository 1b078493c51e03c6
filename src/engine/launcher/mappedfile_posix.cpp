#include "launcher/mappedfile.h"

#include <fcntl.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

MappedFile::MappedFile(const std::string& path)
{
	// O_NONBLOCK keeps a FIFO named by mistake from blocking the open; only a
	// regular file is mapped.
	fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
	struct stat info = {};
	if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
	{
		if (fd >= 0)
			close(fd);
		fd = -1;
		throw std::runtime_error("Could not open minidump file");
	}
	size = size_t(info.st_size);
	if (size == 0)
		return;
	void* view = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
	if (view == MAP_FAILED)
	{
		close(fd);
		fd = -1;
		throw std::runtime_error("Could not map minidump file");
	}
	data = static_cast<const uint8_t*>(view);
}

MappedFile::~MappedFile()
{
	if (data)
		munmap(const_cast<uint8_t*>(data), size);
	if (fd >= 0)
		close(fd);
}
