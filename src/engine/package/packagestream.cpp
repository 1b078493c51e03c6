#include "package/packagestream.h"
#include "core/largepages.h"
#include "package/package.h"
#include "core/errors.h"
#include "core/file.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace
{
	constexpr bool KeepBuffers = OwnPoolsAllowed;

	// Buffers of files from this size on are mapped with their pages brought
	// in by one call, and kept when given back; smaller ones come from the
	// general allocator.
	constexpr size_t MappedBufferSize = 64 * 1024;
	// What the store keeps at most: a few packages' worth.
	constexpr size_t MaxKeptBuffers = 8;
	constexpr size_t MaxKeptBytes = size_t(64) << 20;

	struct KeptBuffer
	{
		uint8_t* Data;
		size_t Capacity;
	};

	// Object streams may be released on any thread, and by static objects
	// at exit: the store is never destroyed.
	struct BufferStore
	{
		std::mutex Lock;
		std::vector<KeptBuffer> Buffers;
		size_t Bytes = 0;
	};

	BufferStore& Store()
	{
		static BufferStore* store = new BufferStore;
		return *store;
	}

	size_t PageRounded(size_t size)
	{
		size_t page = size_t(sysconf(_SC_PAGESIZE));
		return (size + page - 1) / page * page;
	}

	// A buffer of at least size bytes: the smallest kept one that fits, or a
	// new one. Null when the system has no memory.
	uint8_t* TakeBuffer(size_t size, size_t& capacity)
	{
		if (!KeepBuffers || size < MappedBufferSize)
		{
			capacity = 0;
			return static_cast<uint8_t*>(std::malloc(size));
		}
		{
			BufferStore& store = Store();
			std::lock_guard<std::mutex> lock(store.Lock);
			std::vector<KeptBuffer>& kept = store.Buffers;
			size_t best = kept.size();
			for (size_t i = 0; i < kept.size(); i++)
			{
				// A buffer far larger than the file is left for a larger file.
				bool fits = kept[i].Capacity >= size && kept[i].Capacity <= 2 * size + MappedBufferSize;
				if (fits && (best == kept.size() || kept[i].Capacity < kept[best].Capacity))
					best = i;
			}
			if (best < kept.size())
			{
				KeptBuffer buffer = kept[best];
				kept.erase(kept.begin() + std::ptrdiff_t(best));
				store.Bytes -= buffer.Capacity;
				capacity = buffer.Capacity;
				return buffer.Data;
			}
		}
		capacity = PageRounded(size);
		void* area = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
		if (area == MAP_FAILED)
			return nullptr;
		return static_cast<uint8_t*>(area);
	}
}

void FileBufferRelease::operator()(uint8_t* buffer) const
{
	if (Mapped)
		return;
	if (Capacity == 0)
	{
		std::free(buffer);
		return;
	}
	{
		BufferStore& store = Store();
		std::lock_guard<std::mutex> lock(store.Lock);
		if (store.Buffers.size() < MaxKeptBuffers && store.Bytes + Capacity <= MaxKeptBytes)
		{
			try
			{
				store.Buffers.push_back(KeptBuffer{ buffer, Capacity });
				store.Bytes += Capacity;
				return;
			}
			catch (const std::bad_alloc&)
			{
				// No room to note it: it goes back to the system.
			}
		}
	}
	munmap(buffer, Capacity);
}

bool PackageFileBytes::KeepsBuffers()
{
	return KeepBuffers;
}

size_t PackageFileBytes::KeptBufferBytes()
{
	BufferStore& store = Store();
	std::lock_guard<std::mutex> lock(store.Lock);
	return store.Bytes;
}

bool PackageFileBytes::MapsFiles()
{
	return OwnPoolsAllowed;
}

std::shared_ptr<const PackageFileBytes> PackageFileBytes::Open(const std::string& path)
{
	if (MapsFiles())
	{
		if (std::shared_ptr<const FileMapping> mapping = FileMapping::OpenShared(path))
		{
			auto bytes = std::make_shared<PackageFileBytes>();
			bytes->Size = int64_t(mapping->Size());
			bytes->Data = std::unique_ptr<uint8_t[], FileBufferRelease>(const_cast<uint8_t*>(mapping->Data()), FileBufferRelease{ 0, true });
			bytes->Mapping = std::move(mapping);
			return bytes;
		}
	}
	// Not mapped (an empty file among the reasons): read, with the reader's errors.
	return Read(*File::OpenExisting(path));
}

std::shared_ptr<const PackageFileBytes> PackageFileBytes::Read(File& file)
{
	auto bytes = std::make_shared<PackageFileBytes>();
	bytes->Size = file.Size();
	if (bytes->Size > 0)
	{
		size_t capacity = 0;
		uint8_t* buffer = TakeBuffer(size_t(bytes->Size), capacity);
		if (!buffer)
			throw std::bad_alloc();
		bytes->Data = std::unique_ptr<uint8_t[], FileBufferRelease>(buffer, FileBufferRelease{ capacity });
		file.Seek(0, 0);
		file.Read(bytes->Data.get(), uint64_t(bytes->Size));
	}
	return bytes;
}

PackageStream::PackageStream(Package* package, const std::shared_ptr<File>& file) : PackageStream(package, PackageFileBytes::Read(*file))
{
}

PackageStream::PackageStream(Package* package, const std::string& path) : PackageStream(package, PackageFileBytes::Open(path))
{
}

PackageStream::PackageStream(Package* package, std::shared_ptr<const PackageFileBytes> bytes) : package(package), bytes(std::move(bytes))
{
	data = this->bytes->Data.get();
	size = this->bytes->Size;
}

void PackageStream::ThrowPastEnd()
{
	ThrowError("ReadFile failed");
}

void PackageStream::ThrowDamaged() const
{
	ThrowError("Package file cut short on disk while in use: " + bytes->Mapping->Path());
}

const std::string& PackageStream::PackageName() const
{
	static const std::string none = "None";
	return package ? package->GetPackageName().ToString() : none;
}

void PackageStream::ReadBytes(void* dest, uint64_t count)
{
	if (count > uint64_t(Remaining()))
		ThrowPastEnd();
	if (count)
		std::memcpy(dest, data + position, size_t(count));
	position += int64_t(count);
}

int32_t PackageStream::ReadLongIndex()
{
	return DecodeCompactIndex([this]() { return ReadByte(); });
}

int16_t PackageStream::ReadInt16()
{
	int16_t value;
	ReadBytes(&value, sizeof(value));
	return value;
}

std::string PackageStream::ReadString()
{
	return std::string(ReadStringView());
}

std::string_view PackageStream::ReadStringView()
{
	if (package->GetVersion() < 64)
	{
		// Zero-terminated: the end of the file ends the read with an error.
		int64_t available = Remaining();
		if (available == 0)
			ThrowPastEnd();
		const uint8_t* start = data + position;
		const void* end = std::memchr(start, 0, size_t(available));
		if (!end)
			ThrowPastEnd();
		size_t length = size_t(static_cast<const uint8_t*>(end) - start);
		position += int64_t(length) + 1;
		return std::string_view(reinterpret_cast<const char*>(start), length);
	}

	int32_t length = ReadIndex();
	if (length < 0)
		ThrowError("Negative name length in package file: " + PackageName());
	if (length > Remaining())
		ThrowError("Name length past the end of the file in package file: " + PackageName());
	if (length == 0)
		return std::string_view();
	const char* start = reinterpret_cast<const char*>(data + position);
	position += length;
	// The text ends at its first zero byte.
	return std::string_view(start, strnlen(start, size_t(length)));
}

void PackageStream::Seek(int64_t newPosition)
{
	if (newPosition < 0)
		ThrowError("SetFilePointerEx failed");
	position = newPosition;
}
