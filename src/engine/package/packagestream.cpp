#include "package/packagestream.h"
#include "core/largepages.h"
#include "package/package.h"
#include "core/errors.h"
#include "core/file.h"
#include "package/textlength.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace
{
	// A compact index from bytes known to hold its longest form.
	[[gnu::always_inline]] inline int32_t IndexAt(const uint8_t*& p)
	{
		int32_t value;
		p += DecodeCompactIndexAt(p, value);
		return value;
	}

	[[gnu::always_inline]] inline int32_t Int32At(const uint8_t*& p)
	{
		int32_t value;
		std::memcpy(&value, p, sizeof(value));
		p += sizeof(value);
		return value;
	}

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
	return std::string_view(start, TextLength(start, size_t(length)));
}

void PackageStream::ReadNameTable(Array<NameTableEntry>& table, int32_t count)
{
	// Read in groups and interned a group at a time.
	constexpr int32_t Group = 256;
	std::string_view texts[Group];
	int32_t flags[Group];
	NameString interned[Group];
	const bool sized = package->GetVersion() >= 64;
	for (int32_t start = 0; start < count; start += Group)
	{
		int32_t n = std::min(Group, count - start);
		int64_t at = position;
		for (int32_t i = 0; i < n; i++)
		{
			// A length in one byte, its text and the flags: read as
			// ReadStringView and ReadInt32 do, with one check for them.
			if (sized && at < size && (data[at] & 0xC0) == 0 && at + data[at] + int64_t(sizeof(int32_t)) < size)
			{
				size_t length = data[at];
				const char* text = reinterpret_cast<const char*>(data + at + 1);
				texts[i] = length == 0 ? std::string_view() : std::string_view(text, TextLength(text, length));
				std::memcpy(&flags[i], text + length, sizeof(int32_t));
				at += int64_t(1 + length + sizeof(int32_t));
				continue;
			}
			position = at;
			texts[i] = ReadStringView();
			flags[i] = ReadInt32();
			at = position;
		}
		position = at;
		NameString::InternAll(texts, size_t(n), interned);
		// The group goes straight into the table's room, grown as Add grows it.
		if (table.Capacity - table.Count < uint64_t(n))
			table.Reserve(std::max(table.Count + uint64_t(n), table.Capacity * 2 + 2));
		NameTableEntry* out = table.Data + table.Count;
		for (int32_t i = 0; i < n; i++)
			out[i] = NameTableEntry{ interned[i], flags[i] };
		table.Count += uint64_t(n);
	}
}

namespace
{
	// The two ways a table entry's fields are read: straight from bytes that
	// are known to hold the entry at its longest, or through the stream's
	// checked reads near the file's end.
	struct FieldsAt
	{
		const uint8_t* p;
		[[gnu::always_inline]] int32_t Index() { return IndexAt(p); }
		[[gnu::always_inline]] int32_t Int32() { return Int32At(p); }
	};

	struct FieldsOf
	{
		PackageStream& stream;
		int32_t Index() { return stream.ReadIndex(); }
		int32_t Int32() { return stream.ReadInt32(); }
	};

	// Class, super, name, serial size and offset are compact indices; outer
	// and flags are four bytes each.
	template<typename Fields>
	[[gnu::always_inline]] inline void ReadEntry(Fields& fields, ExportTableEntry& entry)
	{
		entry.ClassRef = fields.Index();
		entry.SuperRef = fields.Index();
		entry.OuterRef = fields.Int32();
		entry.ObjectName = fields.Index();
		entry.ObjectFlags = fields.Int32();
		entry.SerialSize = fields.Index();
		entry.SerialOffset = entry.SerialSize > 0 ? fields.Index() : -1;
	}
	constexpr int64_t LongestEntry(const ExportTableEntry*) { return 5 * 5 + 2 * 4; }

	// Class package, class name and name are compact indices; outer is four bytes.
	template<typename Fields>
	[[gnu::always_inline]] inline void ReadEntry(Fields& fields, ImportTableEntry& entry)
	{
		entry.ClassPackage = fields.Index();
		entry.ClassName = fields.Index();
		entry.OuterRef = fields.Int32();
		entry.ObjectName = fields.Index();
	}
	constexpr int64_t LongestEntry(const ImportTableEntry*) { return 3 * 5 + 4; }

	// Follows the spans of the exports' data as they are read: whether each
	// that lies inside the file (ExportDataInFile) starts at or past the
	// farthest end of those before it.
	struct ExportSpansInOrder
	{
		int64_t fileSize;
		int64_t reach = 0;
		bool apart = true;

		[[gnu::always_inline]] void operator()(const ExportTableEntry& entry)
		{
			int64_t start = 0, end = 0;
			if (!ExportDataInFile(entry, fileSize, start, end))
				return;
			apart &= start >= reach;
			reach = end > reach ? end : reach;
		}
	};

	struct NoWatch
	{
		[[gnu::always_inline]] void operator()(const ImportTableEntry&) {}
	};
}

template<typename Entry, typename Watch>
void PackageStream::ReadEntries(Array<Entry>& table, int32_t count, Watch& watch)
{
	constexpr int64_t longest = LongestEntry(static_cast<const Entry*>(nullptr));
	if (count <= 0)
		return;

	// The entries that the rest of the file holds at their longest are
	// decoded straight into the table's room, the read position kept here
	// meanwhile.
	int64_t at = position;
	const int64_t fastEnd = size - longest;
	// One entry decoded from bytes known to hold it at its longest, and shown.
	auto readAt = [this](int64_t& from, Entry& entry, Watch& shown) __attribute__((always_inline)) {
		FieldsAt fields{ data + from };
		ReadEntry(fields, entry);
		from = fields.p - data;
		shown(entry);
	};
	Entry* out = table.Data + table.Count;
	const int32_t room = int32_t(std::min<uint64_t>(uint64_t(count), table.Capacity - table.Count));
	int32_t done = 0;
	{
		// Shown to a copy, which the loop keeps in registers.
		Watch watching = watch;
		for (; done < room && at <= fastEnd; done++)
			readAt(at, out[done], watching);
		watch = watching;
	}
	table.Count += uint64_t(done);
	position = at;

	// The rest (the last few near the file's end, each read checked).
	for (; done < count; done++)
	{
		Entry entry;
		if (position <= fastEnd)
		{
			readAt(position, entry, watch);
		}
		else
		{
			FieldsOf fields{ *this };
			ReadEntry(fields, entry);
			watch(entry);
		}
		table.Add(entry);
	}
}

bool PackageStream::ReadExportTable(Array<ExportTableEntry>& table, int32_t count)
{
	ExportSpansInOrder spans{ size };
	ReadEntries(table, count, spans);
	return spans.apart;
}

void PackageStream::ReadImportTable(Array<ImportTableEntry>& table, int32_t count)
{
	NoWatch none;
	ReadEntries(table, count, none);
}

void PackageStream::Seek(int64_t newPosition)
{
	if (newPosition < 0)
		ThrowError("SetFilePointerEx failed");
	position = newPosition;
}
