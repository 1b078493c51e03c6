#pragma once

#include <volk.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// What the memory is used for; the usage adds its wishes to the property
// flags of a request.
enum class VulkanMemoryUsage : uint32_t
{
	Unknown = 0, // only the property flags decide
	GpuOnly = 1, // prefers device-local memory
	CpuOnly = 2, // requires host-visible, host-coherent memory
	CpuToGpu = 3, // requires host-visible memory, prefers device-local
	GpuToCpu = 4 // requires host-visible memory, prefers host-cached
};

// Flags of one allocation.
namespace VulkanAllocationFlags
{
	// A device allocation of its own.
	inline constexpr uint32_t Dedicated = 0x1;
	// Mapped at creation and for its whole life.
	inline constexpr uint32_t Mapped = 0x4;
}

// Flags of the allocator, from the device's extensions. Only dedicated
// allocations change what it does.
namespace VulkanAllocatorFlags
{
	inline constexpr uint32_t DedicatedAllocation = 0x2;
	inline constexpr uint32_t BindMemory2 = 0x4;
	inline constexpr uint32_t MemoryBudget = 0x8;
	inline constexpr uint32_t AmdDeviceCoherentMemory = 0x10;
	inline constexpr uint32_t BufferDeviceAddress = 0x20;
	inline constexpr uint32_t MemoryPriority = 0x40;
}

struct VulkanAllocationCreateInfo
{
	uint32_t Flags = 0;
	VulkanMemoryUsage Usage = VulkanMemoryUsage::Unknown;
	VkMemoryPropertyFlags RequiredFlags = 0;
	VkMemoryPropertyFlags PreferredFlags = 0;
	// Memory types allowed; 0 allows all.
	uint32_t MemoryTypeBits = 0;
};

struct VulkanMemoryBlock;

// One piece of device memory given to a buffer or an image.
struct VulkanAllocation
{
	VkDeviceMemory Memory = VK_NULL_HANDLE;
	VkDeviceSize Offset = 0;
	VkDeviceSize Size = 0;
	uint32_t MemoryType = 0;
	// Set while mapped; allocations made mapped keep it for their life.
	void* MappedData = nullptr;
	bool Dedicated = false;
	bool PersistentlyMapped = false;
	int MapCount = 0;
	VulkanMemoryBlock* Block = nullptr;
};

// The device memory of one logical device: small resources share 64 MiB
// blocks per memory type, large and dedicated ones get device allocations of
// their own. Main thread only.
class VulkanMemoryAllocator
{
public:
	VulkanMemoryAllocator(VkPhysicalDevice physicalDevice, VkDevice device, uint32_t flags, VkDeviceSize preferredLargeHeapBlockSize = 0x4000000);
	~VulkanMemoryAllocator();
	VulkanMemoryAllocator(const VulkanMemoryAllocator&) = delete;
	VulkanMemoryAllocator& operator=(const VulkanMemoryAllocator&) = delete;

	VkResult CreateBuffer(const VkBufferCreateInfo& bufferInfo, const VulkanAllocationCreateInfo& allocInfo, VkBuffer* buffer, VulkanAllocation** allocation);
	void DestroyBuffer(VkBuffer buffer, VulkanAllocation* allocation);
	// Images with a zero extent are refused with VK_ERROR_INITIALIZATION_FAILED.
	VkResult CreateImage(const VkImageCreateInfo& imageInfo, const VulkanAllocationCreateInfo& allocInfo, VkImage* image, VulkanAllocation** allocation);
	void DestroyImage(VkImage image, VulkanAllocation* allocation);

	VkResult MapMemory(VulkanAllocation* allocation, void** data);
	void UnmapMemory(VulkanAllocation* allocation);

	// Memory for given requirements, without a resource. linear tells buffers
	// (and linear images) from optimal images, which never share a block.
	VkResult Allocate(const VkMemoryRequirements& requirements, const VulkanAllocationCreateInfo& allocInfo, bool linear, VulkanAllocation** allocation);
	void Free(VulkanAllocation* allocation);

	// The memory type for a request: among the allowed types that have every
	// required flag, the one with most preferred flags; -1 when none fits.
	static int FindMemoryType(const VkPhysicalDeviceMemoryProperties& properties, uint32_t memoryTypeBits, const VulkanAllocationCreateInfo& allocInfo);

	uint32_t GetFlags() const { return Flags; }
	VkDeviceSize GetBlockSize(uint32_t memoryType) const;
	uint32_t GetDeviceAllocationCount() const { return DeviceAllocationCount; }
	VkDeviceSize GetDeviceAllocationBytes() const { return DeviceAllocationBytes; }

	struct LiveRange
	{
		VkDeviceMemory Memory;
		VkDeviceSize Offset;
		VkDeviceSize Size;
	};
	// Every live allocation's range, for checks.
	std::vector<LiveRange> GetLiveAllocations() const;

private:
	VkResult AllocateMemory(const VkMemoryRequirements& requirements, const VulkanAllocationCreateInfo& allocInfo, bool linear, bool dedicated, VkBuffer dedicatedBuffer, VkImage dedicatedImage, VulkanAllocation** allocation);
	// Memory for a buffer or image just created (the other handle is null),
	// bound to it. On failure the memory is freed and the handle destroyed.
	VkResult AllocateAndBind(const VkMemoryRequirements& requirements, const VulkanAllocationCreateInfo& allocInfo, bool linear, bool dedicated, VkBuffer buffer, VkImage image, VulkanAllocation** allocation);
	VkResult AllocateDedicated(VkDeviceSize size, uint32_t memoryType, bool mapped, VkBuffer dedicatedBuffer, VkImage dedicatedImage, VulkanAllocation** allocation);
	VkResult AllocateFromBlocks(const VkMemoryRequirements& requirements, uint32_t memoryType, bool linear, bool mapped, VulkanAllocation** allocation);
	VkResult AllocateDeviceMemory(VkDeviceSize size, uint32_t memoryType, const void* next, VkDeviceMemory* memory);
	void FreeDeviceMemory(VkDeviceMemory memory, VkDeviceSize size);
	void FreeBlock(VulkanMemoryBlock* block);
	void GetBufferRequirements(VkBuffer buffer, VkMemoryRequirements& requirements, bool& dedicated);
	void GetImageRequirements(VkImage image, VkMemoryRequirements& requirements, bool& dedicated);

	VkPhysicalDevice PhysicalDevice = VK_NULL_HANDLE;
	VkDevice Device = VK_NULL_HANDLE;
	uint32_t Flags = 0;
	VkDeviceSize PreferredLargeHeapBlockSize = 0;
	VkPhysicalDeviceMemoryProperties MemoryProperties = {};
	VkPhysicalDeviceLimits Limits = {};

	std::vector<std::unique_ptr<VulkanMemoryBlock>> Blocks;
	std::vector<VulkanAllocation*> DedicatedAllocations;
	uint32_t DeviceAllocationCount = 0;
	VkDeviceSize DeviceAllocationBytes = 0;
};
