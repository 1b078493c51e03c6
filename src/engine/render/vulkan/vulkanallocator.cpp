/*
 * Hands out Vulkan device memory for buffers and images, carving small requests from large shared
 * blocks and giving big or dedicated ones a device allocation of their own. CreateBuffer and
 * CreateImage make the object, ask for its requirements, then go through AllocateAndBind to
 * AllocateMemory, which picks a memory type and one of the two routes. Free takes either kind
 * back, and the destroy methods call it after destroying the object. Device memory is obtained and
 * released through one pair of methods, which keeps the count and byte total right. Nothing here
 * locks, so calls from several threads must be serialised by the caller.
 */
#include "render/vulkan/vulkanallocator.h"

#include <algorithm>
#include <bit>

// One device allocation shared by many suballocations. FreeRanges and Used together cover the
// block from 0 to Size without overlap, and every change to one must be matched in the other.
struct VulkanMemoryBlock
{
	VkDeviceMemory Memory = VK_NULL_HANDLE;
	VkDeviceSize Size = 0;
	uint32_t MemoryType = 0;
	// True for buffers and linear images, false for optimal images; a block never holds both.
	bool Linear = false;
	// Start of the whole block's mapping, shared by its allocations because Vulkan lets a memory
	// object be mapped only once at a time.
	void* Mapped = nullptr;
	// Free ranges, offset to size; neighbours are always merged.
	std::map<VkDeviceSize, VkDeviceSize> FreeRanges;
	// Live allocations by offset.
	std::map<VkDeviceSize, VulkanAllocation*> Used;
};

namespace
{
	// Rounds up to a multiple of the alignment, which need not be a power of two: 100 aligned to
	// 64 gives 163 / 64 * 64 = 128. An alignment of 0 returns the value as it is and so avoids a
	// division by zero.
	VkDeviceSize AlignUp(VkDeviceSize value, VkDeviceSize alignment)
	{
		if (alignment <= 1)
			return value;
		return (value + alignment - 1) / alignment * alignment;
	}

	// The requirements-2 query of a buffer or an image, with the record of
	// whether the driver requires or prefers an allocation of its own.
	template<typename Query>
	void QueryRequirements2(Query query, VkMemoryRequirements& requirements, bool& dedicated)
	{
		// Chained through pNext, so that the one query fills in both the plain requirements and
		// the dedicated answer.
		VkMemoryDedicatedRequirements dedicatedRequirements = {};
		dedicatedRequirements.sType = VK_STRUCTURE_TYPE_MEMORY_DEDICATED_REQUIREMENTS;
		VkMemoryRequirements2 requirements2 = {};
		requirements2.sType = VK_STRUCTURE_TYPE_MEMORY_REQUIREMENTS_2;
		requirements2.pNext = &dedicatedRequirements;
		query(&requirements2);
		requirements = requirements2.memoryRequirements;
		dedicated = dedicatedRequirements.requiresDedicatedAllocation || dedicatedRequirements.prefersDedicatedAllocation;
	}
}

// The memory properties and limits do not change for a physical device, so they are read once and
// kept for the later choices.
VulkanMemoryAllocator::VulkanMemoryAllocator(VkPhysicalDevice physicalDevice, VkDevice device, uint32_t flags, VkDeviceSize preferredLargeHeapBlockSize)
	: PhysicalDevice(physicalDevice), Device(device), Flags(flags), PreferredLargeHeapBlockSize(preferredLargeHeapBlockSize)
{
	vkGetPhysicalDeviceMemoryProperties(physicalDevice, &MemoryProperties);
	VkPhysicalDeviceProperties properties = {};
	vkGetPhysicalDeviceProperties(physicalDevice, &properties);
	Limits = properties.limits;
}

// Deletes the allocation records too, so pointers handed out earlier are dead afterwards. The
// device must still exist at this point.
VulkanMemoryAllocator::~VulkanMemoryAllocator()
{
	// Whatever the owner left behind still goes back to the driver.
	for (VulkanAllocation* allocation : DedicatedAllocations)
	{
		// A dedicated mapping needs no unmap of its own, since freeing memory unmaps it.
		FreeDeviceMemory(allocation->Memory, allocation->Size);
		delete allocation;
	}
	DedicatedAllocations.clear();
	for (auto& block : Blocks)
	{
		for (auto& used : block->Used)
			delete used.second;
		if (block->Mapped)
			vkUnmapMemory(Device, block->Memory);
		FreeDeviceMemory(block->Memory, block->Size);
	}
	Blocks.clear();
}

// Picks the type that has all required flags and the most preferred ones, or -1 when none
// qualifies. With device-local preferred, a host-visible type that is also device-local scores 1
// and beats a plain one with 0. On a tie the lower index wins, which follows the driver's own
// ordering of types.
int VulkanMemoryAllocator::FindMemoryType(const VkPhysicalDeviceMemoryProperties& properties, uint32_t memoryTypeBits, const VulkanAllocationCreateInfo& allocInfo)
{
	VkMemoryPropertyFlags required = allocInfo.RequiredFlags;
	VkMemoryPropertyFlags preferred = allocInfo.PreferredFlags;
	switch (allocInfo.Usage)
	{
	case VulkanMemoryUsage::GpuOnly:
		preferred |= VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
		break;
	// Coherence is required here, so CPU writes need no explicit flush. The two mixed usages below
	// ask only for host visibility, and the type they get may be non-coherent.
	case VulkanMemoryUsage::CpuOnly:
		required |= VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
		break;
	case VulkanMemoryUsage::CpuToGpu:
		required |= VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
		preferred |= VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
		break;
	case VulkanMemoryUsage::GpuToCpu:
		required |= VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
		preferred |= VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
		break;
	case VulkanMemoryUsage::Unknown:
		break;
	}
	uint32_t allowed = memoryTypeBits;
	// Zero in the create info means no further restriction, not that no type is allowed.
	if (allocInfo.MemoryTypeBits != 0)
		allowed &= allocInfo.MemoryTypeBits;

	int best = -1;
	// Starts below zero so that a type with no preferred flag at all can still be chosen.
	int bestCount = -1;
	for (uint32_t i = 0; i < properties.memoryTypeCount && i < 32; i++)
	{
		if ((allowed & (1u << i)) == 0)
			continue;
		VkMemoryPropertyFlags flags = properties.memoryTypes[i].propertyFlags;
		if ((flags & required) != required)
			continue;
		int count = std::popcount(static_cast<uint32_t>(flags & preferred));
		if (count > bestCount)
		{
			best = static_cast<int>(i);
			bestCount = count;
		}
	}
	return best;
}

VkDeviceSize VulkanMemoryAllocator::GetBlockSize(uint32_t memoryType) const
{
	// Small heaps (1 GiB or less) get blocks of an eighth of the heap.
	VkDeviceSize heapSize = MemoryProperties.memoryHeaps[MemoryProperties.memoryTypes[memoryType].heapIndex].size;
	// For a 256 MiB heap this gives blocks of 32 MiB, or the preferred size if that is smaller, so
	// a few blocks cannot use up a small heap.
	if (heapSize <= (VkDeviceSize(1) << 30))
		return std::min(PreferredLargeHeapBlockSize, AlignUp(heapSize / 8, 32));
	return PreferredLargeHeapBlockSize;
}

VkResult VulkanMemoryAllocator::AllocateDeviceMemory(VkDeviceSize size, uint32_t memoryType, const void* next, VkDeviceMemory* memory)
{
	// The driver limits how many memory objects may exist at once; refusing here keeps this
	// allocator's own count within that limit. Sharing blocks is what keeps the count low.
	if (DeviceAllocationCount >= Limits.maxMemoryAllocationCount)
		return VK_ERROR_TOO_MANY_OBJECTS;
	VkMemoryAllocateInfo info = {};
	info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
	info.pNext = next;
	info.allocationSize = size;
	info.memoryTypeIndex = memoryType;
	VkResult result = vkAllocateMemory(Device, &info, nullptr, memory);
	if (result != VK_SUCCESS)
	{
		*memory = VK_NULL_HANDLE;
		return result;
	}
	DeviceAllocationCount++;
	DeviceAllocationBytes += size;
	return VK_SUCCESS;
}

// The size must be the one given to AllocateDeviceMemory, or the byte total drifts.
void VulkanMemoryAllocator::FreeDeviceMemory(VkDeviceMemory memory, VkDeviceSize size)
{
	vkFreeMemory(Device, memory, nullptr);
	DeviceAllocationCount--;
	DeviceAllocationBytes -= size;
}

// For memory that the caller binds itself: with no buffer or image to name, no dedicated info can
// be chained.
VkResult VulkanMemoryAllocator::Allocate(const VkMemoryRequirements& requirements, const VulkanAllocationCreateInfo& allocInfo, bool linear, VulkanAllocation** allocation)
{
	return AllocateMemory(requirements, allocInfo, linear, false, VK_NULL_HANDLE, VK_NULL_HANDLE, allocation);
}

VkResult VulkanMemoryAllocator::AllocateMemory(const VkMemoryRequirements& requirements, const VulkanAllocationCreateInfo& allocInfo, bool linear, bool dedicated, VkBuffer dedicatedBuffer, VkImage dedicatedImage, VulkanAllocation** allocation)
{
	*allocation = nullptr;
	if (requirements.size == 0)
		return VK_ERROR_INITIALIZATION_FAILED;
	int memoryType = FindMemoryType(MemoryProperties, requirements.memoryTypeBits, allocInfo);
	if (memoryType < 0)
		return VK_ERROR_FEATURE_NOT_PRESENT;

	// A request for mapping on a type the CPU cannot see is dropped without an error. The
	// allocation succeeds with MappedData null, so callers must check the pointer before writing.
	bool mapped = (allocInfo.Flags & VulkanAllocationFlags::Mapped) != 0;
	if (mapped && (MemoryProperties.memoryTypes[memoryType].propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) == 0)
		mapped = false;

	VkDeviceSize blockSize = GetBlockSize(memoryType);
	// More than half a block gets its own memory, since it would leave much of a block hard to
	// use. With 64 MiB blocks, 33 MiB goes dedicated and exactly 32 MiB still goes to a block.
	if (dedicated || (allocInfo.Flags & VulkanAllocationFlags::Dedicated) || requirements.size > blockSize / 2)
		return AllocateDedicated(requirements.size, memoryType, mapped, dedicatedBuffer, dedicatedImage, allocation);
	return AllocateFromBlocks(requirements, memoryType, linear, mapped, allocation);
}

VkResult VulkanMemoryAllocator::AllocateDedicated(VkDeviceSize size, uint32_t memoryType, bool mapped, VkBuffer dedicatedBuffer, VkImage dedicatedImage, VulkanAllocation** allocation)
{
	VkMemoryDedicatedAllocateInfo dedicatedInfo = {};
	dedicatedInfo.sType = VK_STRUCTURE_TYPE_MEMORY_DEDICATED_ALLOCATE_INFO;
	dedicatedInfo.buffer = dedicatedBuffer;
	dedicatedInfo.image = dedicatedImage;
	// The dedicated info may be chained only when the feature was enabled and there is an object
	// to name; otherwise this is a plain allocation that just isn't shared.
	bool useDedicatedInfo = (Flags & VulkanAllocatorFlags::DedicatedAllocation) && (dedicatedBuffer || dedicatedImage);

	VkDeviceMemory memory = VK_NULL_HANDLE;
	VkResult result = AllocateDeviceMemory(size, memoryType, useDedicatedInfo ? &dedicatedInfo : nullptr, &memory);
	if (result != VK_SUCCESS)
		return result;

	auto a = new VulkanAllocation();
	a->Memory = memory;
	a->Offset = 0;
	a->Size = size;
	a->MemoryType = memoryType;
	a->Dedicated = true;
	if (mapped)
	{
		// On failure the memory and the record are both undone before the record enters
		// DedicatedAllocations, so nothing is left for the destructor to find.
		result = vkMapMemory(Device, memory, 0, VK_WHOLE_SIZE, 0, &a->MappedData);
		if (result != VK_SUCCESS)
		{
			FreeDeviceMemory(memory, size);
			delete a;
			return result;
		}
		a->PersistentlyMapped = true;
	}
	DedicatedAllocations.push_back(a);
	*allocation = a;
	return VK_SUCCESS;
}

VkResult VulkanMemoryAllocator::AllocateFromBlocks(const VkMemoryRequirements& requirements, uint32_t memoryType, bool linear, bool mapped, VulkanAllocation** allocation)
{
	// Buffers and optimal images keep to blocks of their own kind, which
	// keeps every pair of neighbours within one block apart by more than the
	// buffer-image granularity asks.
	VkDeviceSize alignment = std::max<VkDeviceSize>(requirements.alignment, 1);
	VkDeviceSize size = requirements.size;

	// Takes the first free range that still fits the request once its start is aligned. For a
	// range at 100 of 900 bytes, 300 bytes aligned to 256 land at 256; what remains is 156 bytes
	// at 100 and 444 bytes at 556.
	auto tryBlock = [&](VulkanMemoryBlock* block) -> bool {
		for (auto it = block->FreeRanges.begin(); it != block->FreeRanges.end(); ++it)
		{
			VkDeviceSize start = it->first;
			VkDeviceSize end = it->first + it->second;
			VkDeviceSize offset = AlignUp(start, alignment);
			if (offset + size > end)
				continue;
			// Must come before the insertions: the front remainder has the same key as the old
			// range, and a later erase would remove it. Start and end were copied because the
			// iterator is invalid from here on.
			block->FreeRanges.erase(it);
			if (offset > start)
				block->FreeRanges[start] = offset - start;
			if (offset + size < end)
				block->FreeRanges[offset + size] = end - (offset + size);

			auto a = new VulkanAllocation();
			a->Memory = block->Memory;
			a->Offset = offset;
			a->Size = size;
			a->MemoryType = memoryType;
			a->Block = block;
			block->Used[offset] = a;
			*allocation = a;
			return true;
		}
		return false;
	};

	VulkanMemoryBlock* found = nullptr;
	for (auto& block : Blocks)
	{
		// tryBlock comes last because it changes the block and sets the result as soon as it
		// succeeds.
		if (block->MemoryType == memoryType && block->Linear == linear && tryBlock(block.get()))
		{
			found = block.get();
			break;
		}
	}

	if (!found)
	{
		auto block = std::make_unique<VulkanMemoryBlock>();
		block->Size = GetBlockSize(memoryType);
		block->MemoryType = memoryType;
		block->Linear = linear;
		// On failure the block is not yet in Blocks, so its record simply goes away with the
		// unique_ptr.
		VkResult result = AllocateDeviceMemory(block->Size, memoryType, nullptr, &block->Memory);
		if (result != VK_SUCCESS)
			return result;
		block->FreeRanges[0] = block->Size;
		found = block.get();
		Blocks.push_back(std::move(block));
		// Cannot fail: AllocateMemory sends only sizes of up to half a block here, and offset 0 of
		// an empty block suits any alignment.
		tryBlock(found);
	}

	if (mapped)
	{
		void* data = nullptr;
		VkResult result = MapMemory(*allocation, &data);
		if (result != VK_SUCCESS)
		{
			// Returns the range just taken, and with it perhaps the new block, so a failed mapping
			// leaves no allocation behind.
			Free(*allocation);
			*allocation = nullptr;
			return result;
		}
		(*allocation)->PersistentlyMapped = true;
	}
	return VK_SUCCESS;
}

// Accepts null. The record is deleted on both routes, so the caller's pointer is invalid
// afterwards.
void VulkanMemoryAllocator::Free(VulkanAllocation* allocation)
{
	if (!allocation)
		return;

	if (allocation->Dedicated)
	{
		auto it = std::find(DedicatedAllocations.begin(), DedicatedAllocations.end(), allocation);
		if (it != DedicatedAllocations.end())
			DedicatedAllocations.erase(it);
		// A non-null pointer means that the memory is still mapped, whether persistently or by a
		// MapMemory call without its unmap.
		if (allocation->MappedData)
			vkUnmapMemory(Device, allocation->Memory);
		FreeDeviceMemory(allocation->Memory, allocation->Size);
		delete allocation;
		return;
	}

	VulkanMemoryBlock* block = allocation->Block;
	// Offset and size are needed for the merging below, so they are copied out before the record
	// is deleted.
	block->Used.erase(allocation->Offset);
	VkDeviceSize offset = allocation->Offset;
	VkDeviceSize size = allocation->Size;
	delete allocation;

	// No free range can start at an offset that was in use, so lower_bound gives the nearest free
	// range behind it. With free ranges 0 to 100 and 150 to 200, freeing 100 to 150 first joins
	// the later one, giving 100 bytes at 100, then the earlier one, giving 200 bytes at 0.
	auto next = block->FreeRanges.lower_bound(offset);
	if (next != block->FreeRanges.end() && next->first == offset + size)
	{
		size += next->second;
		// erase returns the following range, so the one before it is still the left neighbour to
		// test.
		next = block->FreeRanges.erase(next);
	}
	if (next != block->FreeRanges.begin())
	{
		auto prev = std::prev(next);
		if (prev->first + prev->second == offset)
		{
			prev->second += size;
			offset = prev->first;
			size = prev->second;
		}
		else
		{
			block->FreeRanges[offset] = size;
		}
	}
	else
	{
		block->FreeRanges[offset] = size;
	}

	if (block->Used.empty())
	{
		// One empty block may stay for the next allocation; more go back.
		bool otherEmpty = false;
		for (auto& b : Blocks)
		{
			if (b.get() != block && b->Used.empty())
				otherEmpty = true;
		}
		// Keeping one spare stops a single allocation made and freed in turn from going to the
		// driver each time. FreeBlock deletes the block, so nothing may touch it after this call.
		if (otherEmpty)
			FreeBlock(block);
	}
}

void VulkanMemoryAllocator::FreeBlock(VulkanMemoryBlock* block)
{
	for (auto it = Blocks.begin(); it != Blocks.end(); ++it)
	{
		if (it->get() == block)
		{
			if (block->Mapped)
				vkUnmapMemory(Device, block->Memory);
			FreeDeviceMemory(block->Memory, block->Size);
			// Destroys the block record, so its memory handle and size have to be used before
			// this.
			Blocks.erase(it);
			return;
		}
	}
}

// Maps on first use and counts the users; each successful call needs one UnmapMemory. The pointer
// is to the start of the allocation, not of the device memory.
VkResult VulkanMemoryAllocator::MapMemory(VulkanAllocation* allocation, void** data)
{
	*data = nullptr;
	if ((MemoryProperties.memoryTypes[allocation->MemoryType].propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) == 0)
		return VK_ERROR_MEMORY_MAP_FAILED;

	if (allocation->Dedicated)
	{
		if (!allocation->MappedData)
		{
			VkResult result = vkMapMemory(Device, allocation->Memory, 0, VK_WHOLE_SIZE, 0, &allocation->MappedData);
			if (result != VK_SUCCESS)
			{
				allocation->MappedData = nullptr;
				return result;
			}
		}
	}
	else
	{
		// A block, once mapped, stays mapped until it goes back.
		VulkanMemoryBlock* block = allocation->Block;
		if (!block->Mapped)
		{
			VkResult result = vkMapMemory(Device, block->Memory, 0, VK_WHOLE_SIZE, 0, &block->Mapped);
			if (result != VK_SUCCESS)
			{
				block->Mapped = nullptr;
				return result;
			}
		}
		// Every allocation in the block derives its pointer from the one shared mapping.
		allocation->MappedData = static_cast<uint8_t*>(block->Mapped) + allocation->Offset;
	}
	allocation->MapCount++;
	*data = allocation->MappedData;
	return VK_SUCCESS;
}

// The pointer stays valid until the last user is done, and for a persistently mapped allocation
// until it is freed. Calls beyond the count are ignored.
void VulkanMemoryAllocator::UnmapMemory(VulkanAllocation* allocation)
{
	if (allocation->MapCount == 0)
		return;
	allocation->MapCount--;
	if (allocation->MapCount > 0 || allocation->PersistentlyMapped)
		return;
	// Only dedicated memory is unmapped; a block's mapping may still be in use by its other
	// allocations.
	if (allocation->Dedicated)
		vkUnmapMemory(Device, allocation->Memory);
	allocation->MappedData = nullptr;
}

void VulkanMemoryAllocator::GetBufferRequirements(VkBuffer buffer, VkMemoryRequirements& requirements, bool& dedicated)
{
	dedicated = false;
	// The query is core since Vulkan 1.1 and an extension before that, so either pointer may be
	// null. Without both, or without the allocator flag, the plain query is used and dedicated
	// stays false.
	auto getRequirements2 = vkGetBufferMemoryRequirements2 ? vkGetBufferMemoryRequirements2 : vkGetBufferMemoryRequirements2KHR;
	if ((Flags & VulkanAllocatorFlags::DedicatedAllocation) && getRequirements2)
	{
		VkBufferMemoryRequirementsInfo2 info = {};
		info.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_REQUIREMENTS_INFO_2;
		info.buffer = buffer;
		QueryRequirements2([&](VkMemoryRequirements2* out) { getRequirements2(Device, &info, out); }, requirements, dedicated);
	}
	else
	{
		vkGetBufferMemoryRequirements(Device, buffer, &requirements);
	}
}

void VulkanMemoryAllocator::GetImageRequirements(VkImage image, VkMemoryRequirements& requirements, bool& dedicated)
{
	dedicated = false;
	auto getRequirements2 = vkGetImageMemoryRequirements2 ? vkGetImageMemoryRequirements2 : vkGetImageMemoryRequirements2KHR;
	if ((Flags & VulkanAllocatorFlags::DedicatedAllocation) && getRequirements2)
	{
		VkImageMemoryRequirementsInfo2 info = {};
		info.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_REQUIREMENTS_INFO_2;
		info.image = image;
		QueryRequirements2([&](VkMemoryRequirements2* out) { getRequirements2(Device, &info, out); }, requirements, dedicated);
	}
	else
	{
		vkGetImageMemoryRequirements(Device, image, &requirements);
	}
}

// Takes charge of the new object: if allocating or binding fails, it destroys the object and frees
// the memory, and the callers only clear their handle. Exactly one of buffer and image must be
// set, as the buffer is tested first and the image assumed otherwise.
VkResult VulkanMemoryAllocator::AllocateAndBind(const VkMemoryRequirements& requirements, const VulkanAllocationCreateInfo& allocInfo, bool linear, bool dedicated, VkBuffer buffer, VkImage image, VulkanAllocation** allocation)
{
	VkResult result = AllocateMemory(requirements, allocInfo, linear, dedicated, buffer, image, allocation);
	if (result == VK_SUCCESS)
	{
		if (buffer)
			result = vkBindBufferMemory(Device, buffer, (*allocation)->Memory, (*allocation)->Offset);
		else
			result = vkBindImageMemory(Device, image, (*allocation)->Memory, (*allocation)->Offset);
		if (result != VK_SUCCESS)
		{
			Free(*allocation);
			*allocation = nullptr;
		}
	}
	if (result != VK_SUCCESS)
	{
		if (buffer)
			vkDestroyBuffer(Device, buffer, nullptr);
		else
			vkDestroyImage(Device, image, nullptr);
	}
	return result;
}

VkResult VulkanMemoryAllocator::CreateBuffer(const VkBufferCreateInfo& bufferInfo, const VulkanAllocationCreateInfo& allocInfo, VkBuffer* buffer, VulkanAllocation** allocation)
{
	*buffer = VK_NULL_HANDLE;
	*allocation = nullptr;
	VkResult result = vkCreateBuffer(Device, &bufferInfo, nullptr, buffer);
	if (result != VK_SUCCESS)
	{
		*buffer = VK_NULL_HANDLE;
		return result;
	}

	VkMemoryRequirements requirements = {};
	bool dedicated = false;
	GetBufferRequirements(*buffer, requirements, dedicated);
	// Buffers count as linear resources, so they share blocks with linear images.
	result = AllocateAndBind(requirements, allocInfo, true, dedicated, *buffer, VK_NULL_HANDLE, allocation);
	if (result != VK_SUCCESS)
		*buffer = VK_NULL_HANDLE;
	return result;
}

// The object goes before its memory, so it is never left bound to freed memory. Either argument
// may be null.
void VulkanMemoryAllocator::DestroyBuffer(VkBuffer buffer, VulkanAllocation* allocation)
{
	if (buffer)
		vkDestroyBuffer(Device, buffer, nullptr);
	Free(allocation);
}

VkResult VulkanMemoryAllocator::CreateImage(const VkImageCreateInfo& imageInfo, const VulkanAllocationCreateInfo& allocInfo, VkImage* image, VulkanAllocation** allocation)
{
	*image = VK_NULL_HANDLE;
	*allocation = nullptr;
	// Vulkan forbids images with a zero extent, level or layer count, so these are refused before
	// the driver sees them.
	if (imageInfo.extent.width == 0 || imageInfo.extent.height == 0 || imageInfo.extent.depth == 0 || imageInfo.mipLevels == 0 || imageInfo.arrayLayers == 0)
		return VK_ERROR_INITIALIZATION_FAILED;

	VkResult result = vkCreateImage(Device, &imageInfo, nullptr, image);
	if (result != VK_SUCCESS)
	{
		*image = VK_NULL_HANDLE;
		return result;
	}

	VkMemoryRequirements requirements = {};
	bool dedicated = false;
	GetImageRequirements(*image, requirements, dedicated);
	// The granularity rule concerns linear next to optimal resources, so the tiling decides which
	// blocks the image may use.
	bool linear = imageInfo.tiling == VK_IMAGE_TILING_LINEAR;
	result = AllocateAndBind(requirements, allocInfo, linear, dedicated, VK_NULL_HANDLE, *image, allocation);
	if (result != VK_SUCCESS)
		*image = VK_NULL_HANDLE;
	return result;
}

void VulkanMemoryAllocator::DestroyImage(VkImage image, VulkanAllocation* allocation)
{
	if (image)
		vkDestroyImage(Device, image, nullptr);
	Free(allocation);
}

// A snapshot with the dedicated allocations first, then each block's in order of offset. Offsets
// are relative to the memory handle beside them, so ranges can be compared only where the handles
// are equal.
std::vector<VulkanMemoryAllocator::LiveRange> VulkanMemoryAllocator::GetLiveAllocations() const
{
	std::vector<LiveRange> ranges;
	for (VulkanAllocation* allocation : DedicatedAllocations)
		ranges.push_back({ allocation->Memory, allocation->Offset, allocation->Size });
	for (auto& block : Blocks)
	{
		for (auto& used : block->Used)
			ranges.push_back({ block->Memory, used.second->Offset, used.second->Size });
	}
	return ranges;
}
