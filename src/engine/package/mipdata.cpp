#include "package/mipdata.h"

#include "core/largepages.h"
#include "core/loadcharge.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include <sys/mman.h>

namespace
{
	// Blocks of loaded levels up to this size are cut from large-page areas;
	// a larger one is a block of the heap of its own.
	constexpr uint64_t MaxCutBytes = LargePageSize / 4;
	// Every cut starts on a cache line.
	constexpr uint64_t CutAlignment = 64;

	// Areas whose blocks were all freed are kept for the next loads, up to this
	// many: the textures of the next level take the pages of the last one
	// without a fault, and without the system clearing them first.
	constexpr size_t MaxSpareAreas = 16;

	std::mutex spareLock;
	uint8_t* spareAreas[MaxSpareAreas] = {};
	size_t spareCount = 0;

	// A spare area, else a new one with its pages brought in at once; null when
	// the system has no memory.
	uint8_t* TakeArea()
	{
		{
			std::lock_guard<std::mutex> guard(spareLock);
			if (spareCount > 0)
				return spareAreas[--spareCount];
		}
		return MapLargePageArea(true);
	}

	void GiveBackArea(uint8_t* base)
	{
		{
			std::lock_guard<std::mutex> guard(spareLock);
			if (spareCount < MaxSpareAreas)
			{
				spareAreas[spareCount++] = base;
				return;
			}
		}
		munmap(base, LargePageSize);
	}

	struct PixelArea
	{
		uint8_t* Base = nullptr;

		explicit PixelArea(uint8_t* base) : Base(base) {}
		PixelArea(const PixelArea&) = delete;
		PixelArea& operator=(const PixelArea&) = delete;
		~PixelArea() { GiveBackArea(Base); }
	};

	// The owner of a cut block: it frees nothing itself but holds the area.
	// Each block has an owner of its own, so that the copies of one block are
	// counted apart from the other blocks of its area.
	struct AreaHold
	{
		std::shared_ptr<PixelArea> Area;
		void operator()(uint8_t*) const noexcept {}
	};

	// Cuts blocks one after the other out of the current area. Each block holds
	// its area, which goes back to the system when its last block is freed and
	// the cutter has moved on to another.
	class PixelAreaCutter
	{
	public:
		std::shared_ptr<uint8_t> Cut(uint64_t n)
		{
			uint64_t size = (n + CutAlignment - 1) & ~(CutAlignment - 1);
			if (!Current || LargePageSize - Used < size)
			{
				uint8_t* base = TakeArea();
				if (!base)
					return nullptr;
				try
				{
					Current = std::make_shared<PixelArea>(base);
				}
				catch (...)
				{
					GiveBackArea(base);
					throw;
				}
				Used = 0;
			}
			uint8_t* block = Current->Base + Used;
			Used += size;
			return std::shared_ptr<uint8_t>(block, AreaHold{ Current });
		}

	private:
		std::shared_ptr<PixelArea> Current;
		uint64_t Used = 0;
	};

	// One cutter per thread: loads on different threads need no lock, and a
	// block freed on any thread gives its area back all the same.
	thread_local PixelAreaCutter cutter;

	std::shared_ptr<uint8_t> HeapBlock(uint64_t n)
	{
		void* block = std::malloc(size_t(n));
		if (!block)
			throw std::bad_alloc();
		// The deleter runs when making the owner fails.
		return std::shared_ptr<uint8_t>(static_cast<uint8_t*>(block), [](uint8_t* p) { std::free(p); });
	}
}

MipData::MipData(std::initializer_list<uint8_t> bytes)
{
	ResizeForOverwrite(bytes.size());
	if (Count)
		std::memcpy(Data, bytes.begin(), size_t(Count));
}

MipData::MipData(const Array<uint8_t>& bytes)
{
	ResizeForOverwrite(bytes.Count);
	if (Count)
		std::memcpy(Data, bytes.Data, size_t(Count));
}

MipData::MipData(MipData&& other) noexcept
	: Data(std::exchange(other.Data, nullptr)), Count(std::exchange(other.Count, 0)), Capacity(std::exchange(other.Capacity, 0)), Block(std::move(other.Block)),
	  fileBytes(std::exchange(other.fileBytes, false))
{
}

MipData& MipData::operator=(MipData&& other) noexcept
{
	if (this != &other)
	{
		Data = std::exchange(other.Data, nullptr);
		Count = std::exchange(other.Count, 0);
		Capacity = std::exchange(other.Capacity, 0);
		Block = std::move(other.Block);
		fileBytes = std::exchange(other.fileBytes, false);
	}
	return *this;
}

MipData& MipData::operator=(const Array<uint8_t>& bytes)
{
	*this = MipData(bytes);
	return *this;
}

MipData::operator Array<uint8_t>() const
{
	Array<uint8_t> bytes;
	bytes.ResizeForOverwrite(Count);
	if (Count)
		std::memcpy(bytes.Data, Data, size_t(Count));
	return bytes;
}

void MipData::Reallocate(uint64_t n)
{
	if (n < Count)
		n = Count;
	if (n == 0)
	{
		Block.reset();
		fileBytes = false;
		Data = nullptr;
		Capacity = 0;
		return;
	}
	std::shared_ptr<uint8_t> block = HeapBlock(n);
	if (Count)
		std::memcpy(block.get(), Data, size_t(Count));
	Block = std::move(block);
	fileBytes = false;
	Data = Block.get();
	Capacity = n;
}

void MipData::ResizeForOverwrite(uint64_t n)
{
	if (n > Capacity || IsShared())
		Reallocate(n > Capacity ? n : Capacity);
	Count = n;
}

void MipData::Resize(uint64_t n)
{
	uint64_t old = Count;
	ResizeForOverwrite(n);
	if (n > old)
		std::memset(Data + old, 0, size_t(n - old));
}

void MipData::Reserve(uint64_t n)
{
	if (n > Capacity)
		Reallocate(n);
}

void MipData::Clear()
{
	if (IsShared())
	{
		Block.reset();
		fileBytes = false;
		Data = nullptr;
		Capacity = 0;
	}
	Count = 0;
}

void MipData::Add(uint8_t value)
{
	if (Count == Capacity || IsShared())
		Reallocate(Count == Capacity ? Capacity * 2 + 2 : Capacity);
	Data[Count++] = value;
}

void MipData::AllocateForLoad(uint64_t n)
{
	// Pixels copied out of a file while its object loads are paid from the
	// file's budget.
	LoadCharge::Take(n, "Mip data");
	std::shared_ptr<uint8_t> block = n == 0 || !OwnPoolsAllowed ? nullptr : n <= MaxCutBytes ? cutter.Cut(n) : nullptr;
	if (!block && n != 0)
		block = HeapBlock(n);
	Block = std::move(block);
	fileBytes = false;
	Data = Block.get();
	Count = n;
	Capacity = n;
}

void MipData::ShareForLoad(const std::shared_ptr<const uint8_t>& owner, const uint8_t* data, uint64_t n)
{
	if (n == 0)
	{
		Block.reset();
		fileBytes = false;
		Data = nullptr;
	}
	else
	{
		// Owned by the owner's count; written only after a copy.
		Block = std::shared_ptr<uint8_t>(owner, const_cast<uint8_t*>(data));
		fileBytes = true;
		Data = Block.get();
	}
	Count = n;
	Capacity = n;
}
