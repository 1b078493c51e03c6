// ctest-labels: display
// The memory allocator on the software driver: small images share blocks,
// dedicated and mapped buffers get their own memory and stay mapped, no two
// live resources overlap, and freeing everything gives the blocks back.

#include "lavapipe.h"

#include <algorithm>
#include <cstring>

using vulkantest::LavapipeTest;

namespace
{
	// Every pair of live ranges of one device allocation is apart.
	bool Overlaps(std::vector<VulkanMemoryAllocator::LiveRange> ranges)
	{
		// Sorting by memory handle and then offset leaves only neighbours to compare: if a range
		// reaches past a later one in the same memory, it also reaches past the one right after
		// it.
		std::sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) {
			return a.Memory != b.Memory ? a.Memory < b.Memory : a.Offset < b.Offset;
		});
		for (size_t i = 1; i < ranges.size(); i++)
		{
			// Ranges that merely touch pass: offset 0 with size 1024 followed by offset 1024 is no
			// overlap. The result is true only when bytes are shared, so callers expect false.
			if (ranges[i].Memory == ranges[i - 1].Memory && ranges[i - 1].Offset + ranges[i - 1].Size > ranges[i].Offset)
				return true;
		}
		return false;
	}
}

TEST_F(LavapipeTest, AllocatorSharesBlocksAmongSmallImages)
{
	VulkanMemoryAllocator* allocator = Device->allocator;
	// Both counters are read first because the checks below work on differences, so memory the
	// device already holds does not count.
	const uint32_t before = allocator->GetDeviceAllocationCount();
	const VkDeviceSize bytesBefore = allocator->GetDeviceAllocationBytes();

	std::vector<std::unique_ptr<VulkanImage>> images;
	VkDeviceSize total = 0;
	for (int i = 0; i < 5000; i++)
	{
		// Receives the size reported for each image, which may exceed its 64 x 64 x 4 = 16384
		// bytes of texels.
		VkDeviceSize size = 0;
		images.push_back(ImageBuilder()
			.Format(VK_FORMAT_R8G8B8A8_UNORM)
			.Size(64, 64)
			.Usage(VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT, VulkanMemoryUsage::GpuOnly)
			.Create(Device.get(), &size));
		total += size;
	}
	const VkDeviceSize block = 64 * 1024 * 1024;
	uint32_t used = allocator->GetDeviceAllocationCount() - before;
	// The division rounds up to whole blocks. At the bare minimum, 5000 x 16384 = 81920000 bytes
	// need two blocks of 64 MiB, and the 8 leaves slack, so at most 10 would pass.
	EXPECT_LE(used, (total + block - 1) / block + 8);
	EXPECT_GE(total, VkDeviceSize(5000) * 64 * 64 * 4);
	// Holds only while every new device allocation is a whole block, so it has to come before the
	// buffers below, which take memory of other sizes.
	EXPECT_EQ(allocator->GetDeviceAllocationBytes() - bytesBefore, VkDeviceSize(used) * block);

	// Dedicated, and above half a block: memory of their own.
	auto dedicated = BufferBuilder().Size(4096).Usage(VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, VulkanMemoryUsage::CpuOnly, VulkanAllocationFlags::Dedicated).Create(Device.get());
	// Carries no Dedicated flag: 40 MiB is over half of a 64 MiB block, and that alone must give
	// it its own memory.
	auto large = BufferBuilder().Size(40 * 1024 * 1024).Usage(VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VulkanMemoryUsage::CpuOnly).Create(Device.get());
	auto mapped = BufferBuilder().Size(1000).Usage(VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VulkanMemoryUsage::CpuOnly, VulkanAllocationFlags::Mapped).Create(Device.get());
	auto both = BufferBuilder().Size(1000).Usage(VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VulkanMemoryUsage::CpuOnly, VulkanAllocationFlags::Mapped | VulkanAllocationFlags::Dedicated).Create(Device.get());
	for (VulkanBuffer* b : { dedicated.get(), large.get(), both.get() })
	{
		EXPECT_TRUE(b->allocation->Dedicated);
		EXPECT_EQ(b->allocation->Offset, 0u);
	}
	EXPECT_FALSE(mapped->allocation->Dedicated);
	for (VulkanBuffer* b : { mapped.get(), both.get() })
	{
		ASSERT_NE(b->allocation->MappedData, nullptr);
		// Mapping memory that is already mapped must hand back the same pointer, and the matching
		// Unmap must not end the lasting mapping.
		void* again = b->Map(0, b->size);
		EXPECT_EQ(again, b->allocation->MappedData);
		b->Unmap();
		// Still mapped: it was made mapped.
		EXPECT_NE(b->allocation->MappedData, nullptr);
		std::memset(b->allocation->MappedData, 0x5a, b->size);
	}

	EXPECT_FALSE(Overlaps(allocator->GetLiveAllocations()));
	// The 5000 images plus the four buffers, which also means nothing else in the device holds a
	// live range here.
	EXPECT_EQ(allocator->GetLiveAllocations().size(), 5004u);

	// Free every other image, then allocate into the holes.
	for (size_t i = 0; i < images.size(); i += 2)
		images[i].reset();
	// Read after the frees and before the refill, so the comparison shows that 2500 new images fit
	// without any new device memory.
	uint32_t withHoles = allocator->GetDeviceAllocationCount();
	for (size_t i = 0; i < images.size(); i += 2)
		images[i] = ImageBuilder().Format(VK_FORMAT_R8G8B8A8_UNORM).Size(64, 64).Usage(VK_IMAGE_USAGE_SAMPLED_BIT).Create(Device.get());
	EXPECT_EQ(allocator->GetDeviceAllocationCount(), withHoles);
	EXPECT_FALSE(Overlaps(allocator->GetLiveAllocations()));

	images.clear();
	dedicated.reset();
	large.reset();
	mapped.reset();
	both.reset();
	EXPECT_TRUE(allocator->GetLiveAllocations().empty());
	// No range is live any more, yet one device allocation beyond the starting count stays.
	EXPECT_EQ(allocator->GetDeviceAllocationCount(), before + 1);
}

TEST_F(LavapipeTest, AllocatorAlonePacksBySizeAndAlignment)
{
	VulkanMemoryAllocator* allocator = Device->allocator;
	// Filled in by hand, with no Vulkan resource behind it, so sizes and alignment are exact and
	// the offsets below can be predicted.
	VkMemoryRequirements requirements = {};
	requirements.size = 1000;
	requirements.alignment = 256;
	requirements.memoryTypeBits = ~0u;
	VulkanAllocationCreateInfo info;
	info.Usage = VulkanMemoryUsage::CpuOnly;

	std::vector<VulkanAllocation*> allocations(100);
	for (VulkanAllocation*& a : allocations)
	{
		ASSERT_EQ(allocator->Allocate(requirements, info, true, &a), VK_SUCCESS);
		EXPECT_EQ(a->Offset % 256, 0u);
	}
	// 1000 bytes rounded up to the alignment of 256 give 1024, so slot i starts at i x 1024.
	EXPECT_EQ(allocations[1]->Offset, 1024u);
	EXPECT_EQ(allocations[1]->Memory, allocations[0]->Memory);
	EXPECT_FALSE(Overlaps(allocator->GetLiveAllocations()));

	// Freed neighbours merge: a request of three slots fits where three went.
	allocator->Free(allocations[10]);
	allocator->Free(allocations[12]);
	// Slot 11 goes last, when both its neighbours are already free, so this one call has to join
	// on both sides. The hole then runs from 10240 to 13312, 3072 bytes, enough for the 3000 asked
	// for next.
	allocator->Free(allocations[11]);
	VkMemoryRequirements bigger = requirements;
	bigger.size = 3000;
	VulkanAllocation* merged = nullptr;
	ASSERT_EQ(allocator->Allocate(bigger, info, true, &merged), VK_SUCCESS);
	EXPECT_EQ(merged->Offset, 10u * 1024);
	allocations[10] = merged;
	// The merged range now stands in entry 10. Clearing the other two keeps the final loop from
	// freeing stale pointers, and that loop relies on Free accepting null.
	allocations[11] = allocations[12] = nullptr;

	// Zero bytes and memory types nobody has are refused.
	VkMemoryRequirements empty = requirements;
	empty.size = 0;
	VulkanAllocation* none = nullptr;
	EXPECT_EQ(allocator->Allocate(empty, info, true, &none), VK_ERROR_INITIALIZATION_FAILED);
	VkMemoryRequirements noType = requirements;
	noType.memoryTypeBits = 0;
	EXPECT_EQ(allocator->Allocate(noType, info, true, &none), VK_ERROR_FEATURE_NOT_PRESENT);
	// Neither refusal may leave a pointer behind in the output.
	EXPECT_EQ(none, nullptr);

	for (VulkanAllocation* a : allocations)
		allocator->Free(a);
	EXPECT_TRUE(allocator->GetLiveAllocations().empty());
}
