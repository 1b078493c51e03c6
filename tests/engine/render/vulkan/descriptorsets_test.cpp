// ctest-labels: display
// The descriptor sets of the device: bindless slots per texture and sampler
// variant, the full array, the GPU's update-after-bind limits, and the
// present and bloom sets written from the scene buffers.

#include "renderdevicefixture.h"

#include "render/vulkan/vulkanbuffers.h"
#include "render/vulkan/vulkanbuilders.h"
#include "render/vulkan/vulkandescriptorsets.h"
#include "render/vulkan/vulkansamplers.h"
#include "render/vulkan/vulkantextures.h"

#include <set>
#include <vector>

namespace
{
	// Runs against a real render device and looks into its descriptor set manager. Tests ask for
	// slots with textures from MakeTexture, then read the queued writes through Queued and
	// QueuedCount before UpdateBindlessSet empties the queue. What actually reaches Vulkan is
	// caught separately by RecordedDescriptorWrites. The helpers go through Renderer on each call,
	// so they stay right after a test replaces the device, but they see only the renderer's own
	// manager.
	class VulkanDescriptorSetsTest : public vulkantest::RenderDeviceTest
	{
	protected:
		// A cached texture with a 4 x 4 image of its own and no slots yet.
		CachedTexture* MakeTexture()
		{
			auto texture = std::make_unique<CachedTexture>();
			VulkanDevice* device = Renderer->Device.get();
			texture->Image = ImageBuilder()
				.Format(VK_FORMAT_R8G8B8A8_UNORM)
				.Size(4, 4)
				.Usage(VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT)
				.DebugName("DescriptorTestImage")
				.Create(device);
			texture->View = ImageViewBuilder().Image(texture->Image.get(), VK_FORMAT_R8G8B8A8_UNORM).DebugName("DescriptorTestView").Create(device);
			// The fixture owns the texture. The returned pointer survives later calls because the
			// vector moves only the unique_ptr, not the texture itself.
			Textures.push_back(std::move(texture));
			return Textures.back().get();
		}

		// The images and views belong to the device, so they have to go before it does.
		void BeforeDeviceDestroyed() override { Textures.clear(); }

		// The queued bindless write i: its slot, view and sampler.
		struct QueuedWrite
		{
			uint32_t Slot;
			VkImageView View;
			VkSampler Sampler;
		};
		QueuedWrite Queued(size_t i)
		{
			// at() throws for an index past the queue, so a missing write fails the test instead
			// of reading stray memory. The expectations below hold for every bindless write: same
			// set, binding 0, one descriptor, shader-read layout.
			const VkWriteDescriptorSet& write = Renderer->DescriptorSets->BindlessWrites.writes.at(i);
			EXPECT_EQ(write.dstSet, Renderer->DescriptorSets->BindlessSet->set);
			EXPECT_EQ(write.dstBinding, 0u);
			EXPECT_EQ(write.descriptorCount, 1u);
			EXPECT_EQ(write.pImageInfo->imageLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
			return { write.dstArrayElement, write.pImageInfo->imageView, write.pImageInfo->sampler };
		}
		size_t QueuedCount() { return Renderer->DescriptorSets->BindlessWrites.writes.size(); }
		VkSampler SceneSampler(int variant) { return Renderer->Samplers->Samplers[variant]->sampler; }
		VkImageView NullView() { return Renderer->Textures->NullTextureView->view; }

		std::vector<std::unique_ptr<CachedTexture>> Textures;
	};

	// The descriptor writes of vkUpdateDescriptorSets while installed.
	struct RecordedWrite
	{
		VkDescriptorSet Set;
		uint32_t Binding;
		// The array element of this one descriptor, already advanced within a write that covers
		// several.
		uint32_t Element;
		VkImageView View;
		VkSampler Sampler;
		VkImageLayout Layout;
	};

	// Puts Record in place of the global vkUpdateDescriptorSets pointer. The state is static
	// because a Vulkan entry point has no room for a user pointer, so all instances share one list
	// and one counter.
	class RecordedDescriptorWrites
	{
	public:
		void Install()
		{
			// Clears the writes but not Calls, which tests set to 0 themselves. Each Install needs
			// a Remove before the next one; otherwise Record would be saved as its own forward
			// target and call itself without end.
			Writes().clear();
			Forward() = vkUpdateDescriptorSets;
			vkUpdateDescriptorSets = &Record;
		}
		void Remove() { vkUpdateDescriptorSets = Forward(); }

		static std::vector<RecordedWrite>& Writes()
		{
			static std::vector<RecordedWrite> writes;
			return writes;
		}
		static int& Calls()
		{
			static int calls = 0;
			return calls;
		}

	private:
		static PFN_vkUpdateDescriptorSets& Forward()
		{
			static PFN_vkUpdateDescriptorSets forward = nullptr;
			return forward;
		}
		static VKAPI_ATTR void VKAPI_CALL Record(VkDevice device, uint32_t writeCount, const VkWriteDescriptorSet* writes, uint32_t copyCount, const VkCopyDescriptorSet* copies)
		{
			Calls()++;
			for (uint32_t i = 0; i < writeCount; i++)
			{
				// A write covering several descriptors is split into one record each. It reads
				// pImageInfo without a check, so only image and sampler writes may arrive while
				// this is installed.
				for (uint32_t j = 0; j < writes[i].descriptorCount; j++)
				{
					const VkDescriptorImageInfo& image = writes[i].pImageInfo[j];
					Writes().push_back({ writes[i].dstSet, writes[i].dstBinding, writes[i].dstArrayElement + j, image.imageView, image.sampler, image.imageLayout });
				}
			}
			// Passes the call on, so the sets really are updated and can be used afterwards.
			Forward()(device, writeCount, writes, copyCount, copies);
		}
	};

	// The number in the text is the full array size, even when a test has lowered the slot limit.
	const std::string FullArrayLine = "Pelloran encountered more than 16536 textures";
	const std::string FullArrayRule(76, '=');
}

TEST_F(VulkanDescriptorSetsTest, SlotsPerTextureAndSamplerVariant)
{
	VulkanDescriptorSetManager* sets = Renderer->DescriptorSets.get();
	// The slot numbers below assume a manager that has handed out nothing, not even slot 0.
	ASSERT_EQ(sets->BindlessUsed, 0);
	CachedTexture* a = MakeTexture();
	CachedTexture* b = MakeTexture();

	// The first request writes the null texture at slot 0; the first texture gets 1.
	EXPECT_EQ(sets->GetTextureArrayIndex(0, a, false), 1u);
	ASSERT_EQ(QueuedCount(), 2u);
	QueuedWrite nullSlot = Queued(0);
	EXPECT_EQ(nullSlot.Slot, 0u);
	EXPECT_EQ(nullSlot.View, NullView());
	EXPECT_EQ(nullSlot.Sampler, Renderer->Samplers->PPNearestRepeat->sampler) << "the null texture is sampled without anisotropy";
	QueuedWrite first = Queued(1);
	EXPECT_EQ(first.Slot, 1u);
	EXPECT_EQ(first.View, a->View->view);
	EXPECT_EQ(first.Sampler, SceneSampler(0));

	// Each variant of the same texture gets a slot of its own, once.
	struct Case
	{
		uint32_t polyFlags;
		bool clamp;
		int variant;
		uint32_t slot;
	};
	// The variant is 1 for NoSmooth plus 2 for clamp, so both give 3. Slots follow the order of
	// first request, not the variant: the first three rows take 2, 3 and 4, and the last two get
	// back 1 and 2.
	const Case cases[] = {
		{ PolyFlags::NoSmooth, true, 3, 2 },
		{ PolyFlags::NoSmooth, false, 1, 3 },
		{ 0, true, 2, 4 },
		{ 0x6, false, 0, 1 },                       // other flag bits choose no sampler
		{ PolyFlags::NoSmooth | 0x44, true, 3, 2 }, // asked again
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(testing::Message() << "flags " << c.polyFlags << " clamp " << c.clamp);
		size_t queuedBefore = QueuedCount();
		EXPECT_EQ(sets->GetTextureArrayIndex(c.polyFlags, a, c.clamp), c.slot);
		EXPECT_EQ(a->Slots[c.variant], static_cast<int32_t>(c.slot));
		// Rows that reuse a slot queue nothing, so there is no new write to look at.
		if (QueuedCount() > queuedBefore)
		{
			QueuedWrite write = Queued(QueuedCount() - 1);
			EXPECT_EQ(write.Slot, c.slot);
			EXPECT_EQ(write.Sampler, SceneSampler(c.variant));
		}
	}
	// The null texture and the four variants of the first texture.
	EXPECT_EQ(QueuedCount(), 5u);
	EXPECT_EQ(sets->BindlessUsed, 5);

	// A null texture takes no slot.
	EXPECT_EQ(sets->GetTextureArrayIndex(0, nullptr, false), 0u);
	EXPECT_EQ(sets->GetTextureArrayIndex(PolyFlags::NoSmooth, nullptr, true), 0u);
	EXPECT_EQ(sets->BindlessUsed, 5);
	// The second texture takes the next free slot, which makes six queued writes in all.
	EXPECT_EQ(sets->GetTextureArrayIndex(0, b, false), 5u);

	// The writes reach the set in one update, and the queue empties.
	RecordedDescriptorWrites recorded;
	RecordedDescriptorWrites::Calls() = 0;
	recorded.Install();
	// The second call finds the queue empty and must not reach Vulkan, hence the single recorded
	// call.
	sets->UpdateBindlessSet();
	sets->UpdateBindlessSet();
	recorded.Remove();
	EXPECT_EQ(RecordedDescriptorWrites::Calls(), 1);
	ASSERT_EQ(RecordedDescriptorWrites::Writes().size(), 6u);
	for (uint32_t i = 0; i < 6; i++)
		EXPECT_EQ(RecordedDescriptorWrites::Writes()[i].Element, i);
	EXPECT_EQ(QueuedCount(), 0u);

	// After a reset (the texture manager forgets the slots with it) slot 0 is
	// written again and slot 1 handed out afresh.
	sets->GetTextureArrayIndex(PolyFlags::NoSmooth, a, false);
	sets->ResetBindlessSet();
	EXPECT_EQ(QueuedCount(), 0u);
	EXPECT_EQ(sets->BindlessUsed, 0);
	// Slot numbers are kept in the textures, so the test clears them by hand. A leftover number
	// would point at a slot that now belongs to another texture.
	a->Slots = { -1, -1, -1, -1 };
	b->Slots = { -1, -1, -1, -1 };
	EXPECT_EQ(sets->GetTextureArrayIndex(0, b, true), 1u);
	ASSERT_EQ(QueuedCount(), 2u);
	EXPECT_EQ(Queued(0).Slot, 0u);
	EXPECT_EQ(Queued(0).View, NullView());
	EXPECT_EQ(Queued(1).Slot, 1u);
	EXPECT_EQ(Queued(1).View, b->View->view);
	EXPECT_EQ(Queued(1).Sampler, SceneSampler(2));
	sets->UpdateBindlessSet();
	Renderer->Commands->WaitForTransfer();
}

TEST_F(VulkanDescriptorSetsTest, NullTextureFirstWritesSlotZeroOnly)
{
	VulkanDescriptorSetManager* sets = Renderer->DescriptorSets.get();
	EXPECT_EQ(sets->GetTextureArrayIndex(0, nullptr, false), 0u);
	// Slot 0 counts as used even when only the null texture has been asked for.
	EXPECT_EQ(sets->BindlessUsed, 1);
	ASSERT_EQ(QueuedCount(), 1u);
	EXPECT_EQ(Queued(0).View, NullView());
	EXPECT_EQ(sets->GetTextureArrayIndex(0, nullptr, false), 0u);
	EXPECT_EQ(QueuedCount(), 1u);
	// Nor does a texture with nothing to sample.
	CachedTexture empty;
	// A texture without a view gets slot 0 and keeps -1, so no slot is recorded for it.
	EXPECT_EQ(sets->GetTextureArrayIndex(0, &empty, false), 0u);
	EXPECT_EQ(empty.Slots[0], -1);
	EXPECT_EQ(QueuedCount(), 1u);
	EXPECT_EQ(sets->GetTextureArrayIndex(0, MakeTexture(), false), 1u);
	sets->UpdateBindlessSet();
	Renderer->Commands->WaitForTransfer();
}

TEST_F(VulkanDescriptorSetsTest, FullArrayGivesTheNullTextureAndReportsOncePerProcess)
{
	// On this GPU the array has its full size.
	EXPECT_EQ(Renderer->DescriptorSets->BindlessArraySize, VulkanDescriptorSetManager::MaxBindlessTextures);
	// The report appears once in a process, and an earlier test may already have caused it. The
	// counts taken here let the test pass in either case.
	const bool reportedBefore = CountLogLines(FullArrayLine) > 0;
	const int rulesBefore = CountLogLines(FullArrayRule);

	for (int round = 0; round < 2; round++)
	{
		SCOPED_TRACE(round == 0 ? "first device" : "device made again");
		VulkanDescriptorSetManager* sets = Renderer->DescriptorSets.get();
		// A limit of 3 leaves room for the null texture and two others, so the array fills up
		// without creating thousands of textures.
		sets->BindlessSlotLimit = 3;
		CachedTexture* a = MakeTexture();
		CachedTexture* b = MakeTexture();
		CachedTexture* c = MakeTexture();
		EXPECT_EQ(sets->GetTextureArrayIndex(0, a, false), 1u);
		EXPECT_EQ(sets->GetTextureArrayIndex(0, b, false), 2u);
		EXPECT_EQ(sets->BindlessUsed, 3);

		// Full: every request falls back to slot 0, even for a texture that has a slot.
		EXPECT_EQ(sets->GetTextureArrayIndex(0, c, false), 0u);
		EXPECT_EQ(c->Slots[0], -1);
		// A new variant of a texture that already has a slot is turned away like a new texture.
		EXPECT_EQ(sets->GetTextureArrayIndex(PolyFlags::NoSmooth, a, true), 0u);
		EXPECT_EQ(sets->GetTextureArrayIndex(0, a, false), 0u);
		EXPECT_EQ(sets->BindlessUsed, 3);
		// The null texture, a and b: refused requests queue nothing.
		EXPECT_EQ(QueuedCount(), 3u);

		// The three lines, once in the whole process.
		EXPECT_EQ(CountLogLines(FullArrayLine), 1);
		// A report prints the rule twice. The baseline comes from before the loop, so the second
		// round expects the same total and shows that a new device does not report again.
		EXPECT_EQ(CountLogLines(FullArrayRule), rulesBefore + (reportedBefore ? 0 : 2));

		// A reset makes room again.
		sets->ResetBindlessSet();
		c->Slots = { -1, -1, -1, -1 };
		EXPECT_EQ(sets->GetTextureArrayIndex(0, c, false), 1u);
		sets->UpdateBindlessSet();
		Renderer->Commands->WaitForTransfer();

		if (round == 0)
		{
			// The textures hold objects of the old device and go first. The explicit reset matters
			// too: assigning directly would build the new device on the window while the old one
			// still existed.
			Textures.clear();
			Renderer.reset();
			Renderer = std::make_unique<VulkanRenderDevice>(Window.get());
		}
	}

	// An array of one slot holds the null texture alone.
	VulkanDescriptorSetManager* sets = Renderer->DescriptorSets.get();
	// The manager is fetched again because the loop replaced the renderer, and reset because its
	// second round left slots in use.
	sets->ResetBindlessSet();
	sets->BindlessSlotLimit = 1;
	// Writing the null texture already reaches the limit of 1, so the texture gets slot 0, and the
	// report still stands at one.
	EXPECT_EQ(sets->GetTextureArrayIndex(0, MakeTexture(), false), 0u);
	EXPECT_EQ(sets->BindlessUsed, 1);
	EXPECT_EQ(QueuedCount(), 1u);
	EXPECT_EQ(CountLogLines(FullArrayLine), 1);
	sets->UpdateBindlessSet();
}

TEST(VulkanDescriptorSetLimits, ArrayTakesTheLowestUpdateAfterBindLimit)
{
	// Limits of zero are taken as not reported, not as room for nothing, so the full size results.
	VkPhysicalDeviceDescriptorIndexingProperties limits = {};
	EXPECT_EQ(VulkanDescriptorSetManager::GetBindlessArraySize(limits), 16536) << "no limits reported";

	// Pointers to members let one loop lower each limit in turn.
	uint32_t VkPhysicalDeviceDescriptorIndexingProperties::* const fields[] = {
		&VkPhysicalDeviceDescriptorIndexingProperties::maxUpdateAfterBindDescriptorsInAllPools,
		&VkPhysicalDeviceDescriptorIndexingProperties::maxPerStageDescriptorUpdateAfterBindSamplers,
		&VkPhysicalDeviceDescriptorIndexingProperties::maxPerStageDescriptorUpdateAfterBindSampledImages,
		&VkPhysicalDeviceDescriptorIndexingProperties::maxPerStageUpdateAfterBindResources,
		&VkPhysicalDeviceDescriptorIndexingProperties::maxDescriptorSetUpdateAfterBindSamplers,
		&VkPhysicalDeviceDescriptorIndexingProperties::maxDescriptorSetUpdateAfterBindSampledImages,
	};
	for (auto field : fields)
		limits.*field = 1000000;
	EXPECT_EQ(VulkanDescriptorSetManager::GetBindlessArraySize(limits), 16536) << "larger limits";
	for (size_t i = 0; i < std::size(fields); i++)
	{
		// Starts from a fresh copy with a single limit lowered, so a limit the function ignored
		// would show up by its index.
		VkPhysicalDeviceDescriptorIndexingProperties lowered = limits;
		lowered.*fields[i] = 8192;
		EXPECT_EQ(VulkanDescriptorSetManager::GetBindlessArraySize(lowered), 8192) << "field " << i;
	}
}

TEST_F(VulkanDescriptorSetsTest, GpuWithLowerLimitsGetsASmallerArray)
{
	// A reference into the live device, because the manager's constructor reads the limits from
	// there. The saved copy goes back right after construction.
	VkPhysicalDeviceDescriptorIndexingProperties& limits = Renderer->Device->PhysicalDevice.DescriptorIndexingProperties;
	const VkPhysicalDeviceDescriptorIndexingProperties saved = limits;
	// Two limits are lowered to different values; the lower one, 1000, must decide.
	limits.maxDescriptorSetUpdateAfterBindSampledImages = 1000;
	limits.maxPerStageDescriptorUpdateAfterBindSamplers = 1200;
	vulkantest::RecordedNames names;
	names.Install();
	// A second manager beside the renderer's own, whose size was settled before the limits
	// changed. Queued and QueuedCount do not see this one.
	auto sets = std::make_unique<VulkanDescriptorSetManager>(Renderer.get());
	names.Remove();
	limits = saved;
	EXPECT_EQ(names.NameOf(sets->BindlessLayout->layout), "TextureBindlessLayout");
	EXPECT_EQ(names.NameOf(sets->BindlessPool->pool), "TextureBindlessPool");
	EXPECT_EQ(names.NameOf(sets->PresentLayout->layout), "PresentLayout");
	EXPECT_EQ(names.NameOf(sets->PresentPool->pool), "PresentPool");
	EXPECT_EQ(names.NameOf(sets->BloomLayout->layout), "BloomLayout");
	EXPECT_EQ(names.NameOf(sets->BloomPool->pool), "BloomPool");
	EXPECT_EQ(sets->BindlessArraySize, 1000);
	EXPECT_EQ(sets->BindlessSlotLimit, 1000);
	ASSERT_TRUE(sets->BindlessSet);
	EXPECT_EQ(sets->GetTextureArrayIndex(0, MakeTexture(), false), 1u);
	sets->UpdateBindlessSet();
	sets.reset();
}

TEST_F(VulkanDescriptorSetsTest, FrameSetsFollowTheSceneBuffers)
{
	Renderer->Textures->SceneBuffers = std::make_unique<VulkanSceneBuffers>(Renderer.get(), 320, 240, 0);
	VulkanSceneBuffers* buffers = Renderer->Textures->SceneBuffers.get();
	VulkanDescriptorSetManager* sets = Renderer->DescriptorSets.get();
	VkSampler linearClamp = Renderer->Samplers->PPLinearClamp->sampler;

	RecordedDescriptorWrites recorded;
	RecordedDescriptorWrites::Calls() = 0;
	recorded.Install();
	sets->UpdateFrameDescriptorSets();
	recorded.Remove();
	EXPECT_EQ(RecordedDescriptorWrites::Calls(), 1);

	// The order is part of the expectation: two present writes, then the H and V sets of each of
	// the four bloom levels, then the PPImage set, 2 + 8 + 1 = 11 in one call.
	std::vector<RecordedWrite> expected = {
		{ sets->PresentSet->set, 0, 0, buffers->PPImageView[0]->view, linearClamp, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL },
		{ sets->PresentSet->set, 1, 0, Renderer->Textures->DitherImageView->view, Renderer->Samplers->PPNearestRepeat->sampler, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL },
	};
	for (int level = 0; level < 4; level++)
	{
		expected.push_back({ sets->HTextureSets[level]->set, 0, 0, buffers->BloomLevels[level].HTextureView->view, linearClamp, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL });
		expected.push_back({ sets->VTextureSets[level]->set, 0, 0, buffers->BloomLevels[level].VTextureView->view, linearClamp, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL });
	}
	expected.push_back({ sets->PPImageSet->set, 0, 0, buffers->PPImageView[0]->view, linearClamp, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL });

	const std::vector<RecordedWrite>& writes = RecordedDescriptorWrites::Writes();
	// Stops here on a mismatch, since the loop uses one index for both lists.
	ASSERT_EQ(writes.size(), expected.size());
	for (size_t i = 0; i < writes.size(); i++)
	{
		SCOPED_TRACE(testing::Message() << "write " << i);
		EXPECT_EQ(writes[i].Set, expected[i].Set);
		EXPECT_EQ(writes[i].Binding, expected[i].Binding);
		EXPECT_EQ(writes[i].Element, 0u);
		EXPECT_EQ(writes[i].View, expected[i].View);
		EXPECT_EQ(writes[i].Sampler, expected[i].Sampler);
		EXPECT_EQ(writes[i].Layout, expected[i].Layout);
	}

	// The nine bloom sets are distinct.
	std::set<VkDescriptorSet> bloomSets = { sets->PPImageSet->set };
	for (int level = 0; level < 4; level++)
		bloomSets.insert({ sets->HTextureSets[level]->set, sets->VTextureSets[level]->set });
	EXPECT_EQ(bloomSets.size(), 9u);

	// New scene buffers: the sets follow them.
	Renderer->Commands->SubmitCommands(false, 0, 0);
	// The assignment destroys the old scene buffers, so the sets must be written again before they
	// are next used.
	Renderer->Textures->SceneBuffers = std::make_unique<VulkanSceneBuffers>(Renderer.get(), 7, 5, 0);
	recorded.Install();
	sets->UpdateFrameDescriptorSets();
	recorded.Remove();
	ASSERT_EQ(RecordedDescriptorWrites::Writes().size(), 11u);
	EXPECT_EQ(RecordedDescriptorWrites::Writes()[0].View, Renderer->Textures->SceneBuffers->PPImageView[0]->view);
	// Index 8 is the H write of level 3: two present writes plus two for each of the three levels
	// before it.
	EXPECT_EQ(RecordedDescriptorWrites::Writes()[8].View, Renderer->Textures->SceneBuffers->BloomLevels[3].HTextureView->view);
	Renderer->Commands->SubmitCommands(false, 0, 0);
}

namespace
{
	// A pool that has run out: every allocation fails.
	PFN_vkAllocateDescriptorSets forwardAllocateSets = nullptr;

	// Must match the signature of vkAllocateDescriptorSets exactly, as it takes that pointer's
	// place. It leaves the output handles untouched.
	VKAPI_ATTR VkResult VKAPI_CALL ExhaustedPoolAllocate(VkDevice, const VkDescriptorSetAllocateInfo*, VkDescriptorSet*)
	{
		return VK_ERROR_OUT_OF_POOL_MEMORY;
	}
}

TEST_F(VulkanDescriptorSetsTest, FailedAllocationRaisesItsPhrase)
{
	forwardAllocateSets = vkAllocateDescriptorSets;
	vkAllocateDescriptorSets = &ExhaustedPoolAllocate;
	std::string message;
	try
	{
		// A separate manager, so the failing constructor leaves the renderer's own sets as they
		// were.
		VulkanDescriptorSetManager sets(Renderer.get());
	}
	catch (const std::exception& e)
	{
		message = e.what();
	}
	// The pointer is global, so it is put back before anything else can allocate sets, whether or
	// not the constructor threw.
	vkAllocateDescriptorSets = forwardAllocateSets;
	// The message stays empty when nothing was thrown, so a missing exception fails here too.
	EXPECT_EQ(message, "Could not allocate descriptor sets: " + VkResultToString(VK_ERROR_OUT_OF_POOL_MEMORY));
}
