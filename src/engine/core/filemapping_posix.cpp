// File mappings and the bus-error handler that keeps a file cut short on disk
// from ending the program. The handler finds the faulting address in a table
// of the live mappings that it reads without a lock: fixed blocks of slots,
// chained, never freed, each slot claimed and let go with atomic stores.

#include "core/filemapping.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

struct MappedRangeSlot
{
	// The range's first address; FreeSlot when the slot is free, ClaimedSlot
	// while it is being filled.
	std::atomic<uintptr_t> Begin{ 0 };
	// One past the range's last page.
	std::atomic<uintptr_t> End{ 0 };
	std::atomic<bool> Damaged{ false };
};

namespace
{
	constexpr uintptr_t FreeSlot = 0;
	constexpr uintptr_t ClaimedSlot = 1;
	constexpr size_t SlotsPerBlock = 256;

	struct SlotBlock
	{
		MappedRangeSlot Slots[SlotsPerBlock];
		std::atomic<SlotBlock*> Next{ nullptr };
	};

	// The first block is static: the handler never meets an empty table.
	SlotBlock firstBlock;
	std::atomic<uintptr_t> pageSize{ 4096 };

	struct sigaction previousBusAction = {};
	std::once_flag handlerInstalled;

	MappedRangeSlot* TryClaimIn(SlotBlock* block)
	{
		for (MappedRangeSlot& slot : block->Slots)
		{
			uintptr_t expected = FreeSlot;
			if (slot.Begin.load(std::memory_order_relaxed) == FreeSlot && slot.Begin.compare_exchange_strong(expected, ClaimedSlot, std::memory_order_acquire))
				return &slot;
		}
		return nullptr;
	}

	// A free slot, marked claimed; a new block is chained on when all are taken.
	MappedRangeSlot* ClaimSlot()
	{
		SlotBlock* block = &firstBlock;
		for (;;)
		{
			if (MappedRangeSlot* slot = TryClaimIn(block))
				return slot;
			SlotBlock* next = block->Next.load(std::memory_order_acquire);
			if (!next)
			{
				SlotBlock* added = new SlotBlock;
				if (block->Next.compare_exchange_strong(next, added, std::memory_order_acq_rel))
					next = added;
				else
					delete added; // another thread chained one on first: next is that one
			}
			block = next;
		}
	}

	void ReleaseSlot(MappedRangeSlot* slot)
	{
		slot->Begin.store(FreeSlot, std::memory_order_release);
	}

	// The mappings OpenShared made last, most recently used first. Mappings are
	// let go on any thread and by static objects at exit: never destroyed.
	struct KeptMappingStore
	{
		std::mutex Lock;
		std::vector<std::shared_ptr<const FileMapping>> Mappings;
	};

	KeptMappingStore& Kept()
	{
		static KeptMappingStore* store = new KeptMappingStore;
		return *store;
	}

	void BusErrorHandler(int signal, siginfo_t* info, void* context)
	{
		int savedErrno = errno;
		// Only a fault of a read has an address; a signal sent by a process has none.
		const bool fault = info && info->si_code > 0;
		if (fault && RecoverMappedFileFault(info->si_addr))
		{
			errno = savedErrno;
			return;
		}
		errno = savedErrno;

		const struct sigaction& previous = previousBusAction;
		if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction)
		{
			previous.sa_sigaction(signal, info, context);
			return;
		}
		if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN && !fault)
			return;
		if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN)
		{
			previous.sa_handler(signal);
			return;
		}
		// The system's own action, taken once this handler returns (a fault
		// can't be ignored).
		struct sigaction fallback = {};
		fallback.sa_handler = SIG_DFL;
		sigemptyset(&fallback.sa_mask);
		sigaction(SIGBUS, &fallback, nullptr);
		raise(signal);
	}

	void InstallBusErrorHandler()
	{
		std::call_once(handlerInstalled, [] {
			long page = sysconf(_SC_PAGESIZE);
			if (page > 0)
				pageSize.store(uintptr_t(page), std::memory_order_relaxed);
			struct sigaction action = {};
			action.sa_sigaction = BusErrorHandler;
			action.sa_flags = SA_SIGINFO | SA_ONSTACK;
			sigemptyset(&action.sa_mask);
			sigaction(SIGBUS, &action, &previousBusAction);
		});
	}
}

bool RecoverMappedFileFault(void* address)
{
	const uintptr_t at = reinterpret_cast<uintptr_t>(address);
	for (SlotBlock* block = &firstBlock; block; block = block->Next.load(std::memory_order_acquire))
	{
		for (MappedRangeSlot& slot : block->Slots)
		{
			uintptr_t begin = slot.Begin.load(std::memory_order_acquire);
			if (begin == FreeSlot || begin == ClaimedSlot || at < begin || at >= slot.End.load(std::memory_order_relaxed))
				continue;
			const uintptr_t page = pageSize.load(std::memory_order_relaxed);
			void* zeros = mmap(reinterpret_cast<void*>(at & ~(page - 1)), page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
			if (zeros == MAP_FAILED)
				return false;
			slot.Damaged.store(true, std::memory_order_relaxed);
			return true;
		}
	}
	return false;
}

int FileMapping::OpenForMapping(const std::string& path, Identity& identity)
{
	int fd;
	do
	{
		fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	} while (fd < 0 && errno == EINTR);
	if (fd < 0)
		return -1;

	struct stat st;
	if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 || uint64_t(st.st_size) > uint64_t(SIZE_MAX / 2))
	{
		close(fd);
		return -1;
	}
	identity.Device = uint64_t(st.st_dev);
	identity.Inode = uint64_t(st.st_ino);
	identity.Size = int64_t(st.st_size);
	identity.ModifiedSeconds = int64_t(st.st_mtim.tv_sec);
	identity.ModifiedNanoseconds = int64_t(st.st_mtim.tv_nsec);
	return fd;
}

std::unique_ptr<FileMapping> FileMapping::Map(const std::string& path, const Identity& identity, int fd)
{
	const size_t size = size_t(identity.Size);
	MappedRangeSlot* slot = nullptr;
	try
	{
		InstallBusErrorHandler();
		slot = ClaimSlot();
	}
	catch (...)
	{
		close(fd);
		throw;
	}
	void* area = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
	close(fd);
	if (area == MAP_FAILED)
	{
		ReleaseSlot(slot);
		return nullptr;
	}

	// The range is in the table before any read of it.
	const uintptr_t page = pageSize.load(std::memory_order_relaxed);
	const uintptr_t begin = reinterpret_cast<uintptr_t>(area);
	slot->Damaged.store(false, std::memory_order_relaxed);
	slot->End.store(begin + (size + page - 1) / page * page, std::memory_order_relaxed);
	slot->Begin.store(begin, std::memory_order_release);

	try
	{
		return std::unique_ptr<FileMapping>(new FileMapping(static_cast<const uint8_t*>(area), size, path, identity, slot));
	}
	catch (...)
	{
		ReleaseSlot(slot);
		munmap(area, size);
		throw;
	}
}

std::unique_ptr<FileMapping> FileMapping::Open(const std::string& path)
{
	Identity identity;
	int fd = OpenForMapping(path, identity);
	if (fd < 0)
		return nullptr;
	return Map(path, identity, fd);
}

std::shared_ptr<const FileMapping> FileMapping::OpenShared(const std::string& path)
{
	Identity identity;
	int fd = OpenForMapping(path, identity);
	if (fd < 0)
		return nullptr;

	KeptMappingStore& store = Kept();
	{
		std::lock_guard<std::mutex> lock(store.Lock);
		std::vector<std::shared_ptr<const FileMapping>>& kept = store.Mappings;
		for (size_t i = 0; i < kept.size(); i++)
		{
			if (kept[i]->identity == identity && !kept[i]->IsDamaged())
			{
				close(fd);
				std::shared_ptr<const FileMapping> found = kept[i];
				// The most recently used first.
				std::rotate(kept.begin(), kept.begin() + std::ptrdiff_t(i), kept.begin() + std::ptrdiff_t(i) + 1);
				return found;
			}
		}
	}

	std::shared_ptr<const FileMapping> mapping = Map(path, identity, fd);
	if (!mapping)
		return nullptr;
	std::vector<std::shared_ptr<const FileMapping>> dropped;
	{
		std::lock_guard<std::mutex> lock(store.Lock);
		std::vector<std::shared_ptr<const FileMapping>>& kept = store.Mappings;
		kept.insert(kept.begin(), mapping);
		// Damaged ones are of no more use; then the oldest go past the limits.
		size_t bytes = 0;
		size_t keep = 0;
		for (size_t i = 0; i < kept.size(); i++)
		{
			bool fits = keep < KeptMappings && bytes + kept[i]->Size() <= KeptBytes;
			if (kept[i]->IsDamaged() || !fits)
			{
				dropped.push_back(std::move(kept[i]));
				continue;
			}
			bytes += kept[i]->Size();
			kept[keep++] = std::move(kept[i]);
		}
		kept.resize(keep);
	}
	// Unmapped, where nobody else holds them, outside the lock.
	dropped.clear();
	return mapping;
}

FileMapping::FileMapping(const uint8_t* data, size_t size, std::string path, const Identity& identity, MappedRangeSlot* slot)
	: data(data), size(size), path(std::move(path)), identity(identity), slot(slot), damaged(&slot->Damaged)
{
}

FileMapping::~FileMapping()
{
	// Out of the table first: once unmapped, the addresses may be mapped again
	// for another file.
	ReleaseSlot(slot);
	munmap(const_cast<uint8_t*>(data), size);
}

size_t FileMapping::LiveCount()
{
	size_t count = 0;
	for (SlotBlock* block = &firstBlock; block; block = block->Next.load(std::memory_order_acquire))
	{
		for (const MappedRangeSlot& slot : block->Slots)
		{
			uintptr_t begin = slot.Begin.load(std::memory_order_acquire);
			if (begin != FreeSlot && begin != ClaimedSlot)
				count++;
		}
	}
	return count;
}
