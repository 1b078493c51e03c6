// ctest-labels: display
// The Vulkan device's texture cache and uploads on the software driver: the
// two caches, conversion and re-upload, the upload buffer's limits, the white
// texel of textures that cannot be drawn, and the pixels of uploaded images
// read back from the GPU.

#include "lavapipe.h"

#include "core/gc.h"
#include "launcher/launchersettings.h"
#include "package/propertyoffsets_textures.h"
#include "package/textures.h"
#include "render/textureuploader.h"
#include "render/vulkan/vulkanbuffers.h"
#include "render/vulkan/vulkanrenderdevice.h"
#include "render/vulkan/vulkantextures.h"
#include "widgets/core/widget.h"

#include <array>
#include <cstring>
#include <optional>

namespace
{
	// A texture description with its own levels and palette.
	struct TexturesTestTexture
	{
		// Each level halves the one before and stops at 1: 16 x 8 with five levels gives 16 x 8, 8
		// x 4, 4 x 2, 2 x 1 and 1 x 1. The seed grows by one per level, so levels differ in
		// content.
		TexturesTestTexture(TextureFormat format, int width, int height, int levels, uint8_t seed = 1)
		{
			Mips.resize(levels);
			for (int i = 0; i < levels; i++)
				FillLevel(i, format, std::max(width >> i, 1), std::max(height >> i, 1), static_cast<uint8_t>(seed + i));
			// All 256 entries are opaque and distinct. Entry 200 is 0xFFC83778: 200 is 0xC8, 255 -
			// 200 is 0x37, and 1400 keeps 0x78 in its low byte.
			for (int i = 0; i < 256; i++)
				Palette[i] = 0xFF000000u | (uint32_t(i) << 16) | (uint32_t(255 - i) << 8) | uint32_t(i * 7 & 0xFF);
			// Distinct from every earlier texture's, also one at the same address.
			static uintptr_t lastKey = 0;
			Info.CacheKey = reinterpret_cast<const void*>(++lastKey);
			Info.Format = format;
			Info.USize = width;
			Info.VSize = height;
			Update();
			// Only P8 gets a palette.
			Info.Palette = format == TextureFormat::P8 ? Palette.data() : nullptr;
		}

		// Rewrites the level's data but not Info, and does not raise bRealtimeChanged; a test
		// decides for itself whether the cache is told.
		void FillLevel(int level, TextureFormat format, int width, int height, uint8_t seed)
		{
			TextureMip& mip = Mips[level];
			mip.Width = width;
			mip.Height = height;
			mip.Data.Resize(static_cast<uint64_t>(GetTextureLevelSize(format, width, height)));
			// The product i * 31 alone would repeat after 256 bytes; adding i >> 8 shifts each
			// further run. With seed 1, byte 0 is 17 and byte 256 is 18. Two different seeds
			// differ in each byte, so a stale upload cannot match by chance.
			for (uint64_t i = 0; i < mip.Data.Size(); i++)
				mip.Data[i] = static_cast<uint8_t>(i * 31 + seed * 17 + (i >> 8));
		}

		// After the levels changed.
		void Update()
		{
			// Replacing or clearing the vector can move its storage, which would leave Info
			// pointing at the old levels.
			Info.Mips = Mips.data();
			Info.NumMips = static_cast<int32_t>(Mips.size());
		}

		// Info points into Mips and Palette of the same object, so a copied or moved texture would
		// still describe the old one's data.
		std::vector<TextureMip> Mips;
		std::array<uint32_t, 256> Palette = {};
		TextureInfo Info;
	};

	// Runs the device's texture cache and uploader on the software driver. Tests ask the cache for
	// textures, read the images back and compare them with what the format's uploader makes of the
	// same data. Validation lines added during a test fail it.
	class VulkanTexturesTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// Lines of earlier tests stay in the list, so only those past this count belong to
			// this test.
			ValidationBefore = vulkantest::ValidationLines().size();
			ASSERT_TRUE(vulkantest::UseLavapipe()) << "Mesa's lavapipe driver is not installed";
			LauncherSettings::Get().RenderDevice.UseDebugLayer = true;
			Window = vulkantest::OpenVulkanWindow();
			Device = std::make_unique<VulkanRenderDevice>(Window.get());
		}

		void TearDown() override
		{
			// There is no device when SetUp stopped early. Otherwise copies still queued are
			// submitted and finished first, so that the validation layer sees them as well.
			if (Device)
				Device->Commands->WaitForTransfer();
			Device.reset();
			Window.reset();
			LauncherSettings::Get().RenderDevice.UseDebugLayer = false;
			std::vector<std::string> lines = vulkantest::ValidationLines();
			for (size_t i = ValidationBefore; i < lines.size(); i++)
				ADD_FAILURE() << lines[i];
		}

		VulkanTextureManager* Textures() { return Device->Textures.get(); }
		VulkanUploadManager* Uploads() { return Device->Uploads.get(); }

		// Waits for the uploads, then copies a rectangle of a level of the
		// texture's image into a host-visible buffer and returns its bytes.
		std::vector<uint8_t> ReadBack(CachedTexture* texture, int level, int x, int y, int width, int height, int bytesPerTexel)
		{
			// Queued uploads must reach the image before it is copied. As a side effect the upload
			// buffer starts again at zero, which tests that check its position have to allow for.
			Device->Commands->WaitForTransfer();
			EXPECT_EQ(texture->Layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
			const size_t size = size_t(width) * height * bytesPerTexel;
			std::unique_ptr<VulkanBuffer> buffer = BufferBuilder()
				.Size(size)
				.Usage(VK_BUFFER_USAGE_TRANSFER_DST_BIT, VulkanMemoryUsage::GpuToCpu)
				.DebugName("TexturesTestReadBack")
				.Create(Device->Device.get());
			VulkanCommandBuffer* commands = Device->Commands->GetTransferCommands();
			VulkanImage* image = texture->Image.get();
			// Only the level being read changes its layout; the others stay readable by shaders.
			PipelineBarrier()
				.AddImage(image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_SHADER_READ_BIT, VK_ACCESS_TRANSFER_READ_BIT,
					VK_IMAGE_ASPECT_COLOR_BIT, level, 1)
				.Execute(commands, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
			// The row length and image height stay zero, which means tightly packed rows, the same
			// arrangement as Converted returns.
			VkBufferImageCopy region = {};
			region.imageSubresource.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
			region.imageSubresource.mipLevel = level;
			region.imageSubresource.layerCount = 1;
			region.imageOffset = { x, y, 0 };
			region.imageExtent = { uint32_t(width), uint32_t(height), 1 };
			vkCmdCopyImageToBuffer(commands->buffer, image->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer->buffer, 1, &region);
			// The barriers here go past texture->Layout, so the level has to return to the layout
			// recorded there before the next use.
			PipelineBarrier()
				.AddImage(image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_SHADER_READ_BIT,
					VK_IMAGE_ASPECT_COLOR_BIT, level, 1)
				.Execute(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
			// The copy has to be finished before the buffer is mapped, and before it is destroyed
			// on return.
			Device->Commands->WaitForTransfer();

			std::vector<uint8_t> bytes(size);
			void* mapped = buffer->Map(0, size);
			// An ASSERT cannot be used in a function that returns a value. If mapping fails, the
			// caller gets zeros.
			EXPECT_TRUE(mapped);
			if (mapped)
			{
				std::memcpy(bytes.data(), mapped, size);
				buffer->Unmap();
			}
			return bytes;
		}

		// The bytes the format's uploader makes of a rectangle of a level.
		static std::vector<uint8_t> Converted(const TexturesTestTexture& texture, int level, int x, int y, int width, int height, bool masked)
		{
			// The result is not checked for null, so the format must be one that has an uploader.
			const TextureUploader* uploader = TextureUploader::GetUploader(texture.Info.Format);
			std::vector<uint8_t> bytes(size_t(uploader->GetUploadSize(x, y, width, height)));
			uploader->UploadRect(bytes.data(), &texture.Mips[level], x, y, width, height, texture.Info.Palette, masked);
			return bytes;
		}

		// The replacement for a texture that cannot be drawn is one opaque white texel with a
		// single level, whatever size or format the description asks for.
		void ExpectWhiteTexel(CachedTexture* texture)
		{
			ASSERT_TRUE(texture && texture->Image && texture->View);
			EXPECT_EQ(texture->Image->width, 1);
			EXPECT_EQ(texture->Image->height, 1);
			EXPECT_EQ(texture->Image->mipLevels, 1);
			EXPECT_EQ(texture->Format, VK_FORMAT_R8G8B8A8_UNORM);
			EXPECT_EQ(ReadBack(texture, 0, 0, 0, 1, 1, 4), std::vector<uint8_t>(4, 0xFF));
		}

		// A format code whose uploader's Vulkan format the GPU cannot sample,
		// other than RGB8; none when it samples them all.
		std::optional<TextureFormat> FindUnsampleableFormat()
		{
			for (int code = 0; code < 256; code++)
			{
				// P8 is passed over as well as RGB8, and so are codes without an uploader. The
				// first code that fits is returned.
				const TextureUploader* uploader = TextureUploader::GetUploader(TextureFormat(code));
				if (!uploader || code == int(TextureFormat::RGB8) || code == int(TextureFormat::P8))
					continue;
				VkFormatProperties properties = {};
				vkGetPhysicalDeviceFormatProperties(Device->Device->PhysicalDevice.Device, uploader->Format, &properties);
				if (!(properties.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT))
					return TextureFormat(code);
			}
			return std::nullopt;
		}

		// Declared before the device, so that the device is destroyed first.
		std::unique_ptr<Widget> Window;
		std::unique_ptr<VulkanRenderDevice> Device;
		size_t ValidationBefore = 0;
	};
}

TEST_F(VulkanTexturesTest, MaskedP8HasItsOwnImageAndOtherFormatsShareTheNormalEntry)
{
	TexturesTestTexture p8(TextureFormat::P8, 8, 8, 1);
	// The first two lookups create the entries; the repeated ones must find them again and not
	// build more.
	CachedTexture* normal = Textures()->GetTexture(&p8.Info, false);
	CachedTexture* masked = Textures()->GetTexture(&p8.Info, true);
	ASSERT_TRUE(normal && masked);
	EXPECT_NE(normal, masked);
	EXPECT_NE(normal->Image->image, masked->Image->image);
	EXPECT_EQ(Textures()->GetTexture(&p8.Info, false), normal);
	EXPECT_EQ(Textures()->GetTexture(&p8.Info, true), masked);

	// Index 0 is transparent in the masked copy only.
	p8.Mips[0].Data[0] = 0;
	p8.Info.bRealtimeChanged = true;
	Textures()->GetTexture(&p8.Info, false);
	// A lookup clears the flag, so it is raised again for the masked entry; otherwise that image
	// would keep its old texels.
	p8.Info.bRealtimeChanged = true;
	Textures()->GetTexture(&p8.Info, true);
	// Byte 3 of a texel is its alpha. The palette is opaque throughout, so the zero below comes
	// from the masking and not from the palette.
	EXPECT_EQ(ReadBack(normal, 0, 0, 0, 1, 1, 4)[3], 0xFF);
	EXPECT_EQ(ReadBack(masked, 0, 0, 0, 1, 1, 4)[3], 0x00);

	TexturesTestTexture bgra(TextureFormat::BGRA8, 8, 8, 1);
	CachedTexture* plain = Textures()->GetTexture(&bgra.Info, false);
	EXPECT_EQ(Textures()->GetTexture(&bgra.Info, true), plain);

	EXPECT_EQ(Textures()->GetTexture(nullptr, false), nullptr);
}

TEST_F(VulkanTexturesTest, UploadedPixelsEqualTheConvertedData)
{
	struct Case
	{
		TextureFormat Format;
		int BytesPerTexel;
		bool Masked;
	};
	// P8 reads back at four bytes a texel because its indexes are turned into palette colours on
	// upload.
	const Case cases[] = {
		{ TextureFormat::P8, 4, false },
		{ TextureFormat::P8, 4, true },
		{ TextureFormat::BGRA8, 4, false },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(int(c.Format));
		TexturesTestTexture texture(c.Format, 16, 8, 5, uint8_t(c.Masked ? 9 : 3));
		CachedTexture* cached = Textures()->GetTexture(&texture.Info, c.Masked);
		ASSERT_TRUE(cached && cached->Image);
		EXPECT_EQ(cached->Image->width, 16);
		EXPECT_EQ(cached->Image->height, 8);
		EXPECT_EQ(cached->Image->mipLevels, 5);
		for (int level = 0; level < 5; level++)
		{
			const int w = texture.Mips[level].Width;
			const int h = texture.Mips[level].Height;
			// Reading each level in full also covers levels narrower than a 4-texel row, down to 1
			// x 1.
			EXPECT_EQ(ReadBack(cached, level, 0, 0, w, h, c.BytesPerTexel), Converted(texture, level, 0, 0, w, h, c.Masked)) << "level " << level;
		}
	}

	// Independently of the uploader: a P8 texel shows its palette colour.
	TexturesTestTexture p8(TextureFormat::P8, 4, 4, 1);
	// In a level 4 wide, byte 5 is the texel at x = 1, y = 1, since 1 * 4 + 1 = 5. It is set
	// before the first lookup, so no changed flag is needed.
	p8.Mips[0].Data[5] = 200;
	CachedTexture* cached = Textures()->GetTexture(&p8.Info, false);
	std::vector<uint8_t> texel = ReadBack(cached, 0, 1, 1, 1, 1, 4);
	uint32_t value = 0;
	std::memcpy(&value, texel.data(), 4);
	EXPECT_EQ(value, p8.Palette[200]);
}

TEST_F(VulkanTexturesTest, ChangedTextureConvertsAgainIntoTheSameImage)
{
	TexturesTestTexture texture(TextureFormat::BGRA8, 8, 8, 4);
	CachedTexture* cached = Textures()->GetTexture(&texture.Info, false);
	const VkImage image = cached->Image->image;
	// Finishes the first upload, so that what is read later can only differ through a new one.
	ReadBack(cached, 0, 0, 0, 8, 8, 4);

	// Without the flag, a changed description is not uploaded again.
	texture.FillLevel(0, TextureFormat::BGRA8, 8, 8, 77);
	EXPECT_EQ(Textures()->GetTexture(&texture.Info, false), cached);
	EXPECT_NE(ReadBack(cached, 0, 0, 0, 8, 8, 4), Converted(texture, 0, 0, 0, 8, 8, false));

	texture.Info.bRealtimeChanged = true;
	EXPECT_EQ(Textures()->GetTexture(&texture.Info, false), cached);
	// The lookup consumes the flag; a caller has to raise it again for each later change.
	EXPECT_FALSE(texture.Info.bRealtimeChanged);
	// An unchanged size, format and level count keeps the Vulkan image, and with it the view that
	// is already in use.
	EXPECT_EQ(cached->Image->image, image);
	EXPECT_EQ(ReadBack(cached, 0, 0, 0, 8, 8, 4), Converted(texture, 0, 0, 0, 8, 8, false));
}

TEST_F(VulkanTexturesTest, ChangedSizeFormatOrLevelsMakesANewImage)
{
	TexturesTestTexture texture(TextureFormat::P8, 8, 8, 1);
	CachedTexture* cached = Textures()->GetTexture(&texture.Info, false);
	// Made-up slot numbers, so that the first replacement below has something to clear.
	cached->Slots = { 3, -1, 5, -1 };

	struct Change
	{
		TextureFormat Format;
		int Width, Height, Levels;
	};
	// Each row differs from the state before it in one property: from 8 x 8 P8 with one level
	// first the width changes, then the level count, then the format.
	const Change changes[] = {
		{ TextureFormat::P8, 16, 8, 1 },
		{ TextureFormat::P8, 16, 8, 3 },
		{ TextureFormat::R8, 16, 8, 3 },
	};
	for (const Change& change : changes)
	{
		SCOPED_TRACE(change.Width * 10 + change.Levels);
		const VkImage before = cached->Image->image;
		// Counted anew in each pass, as the read-back at the end of a pass submits work and so can
		// empty the list.
		const size_t deletedBefore = Device->Commands->GetFrameDeleteList()->Image.size();
		TexturesTestTexture changed(change.Format, change.Width, change.Height, change.Levels, 42);
		// The levels are copied and Update points Info at the copies, because "changed" ends with
		// this pass.
		texture.Mips = changed.Mips;
		texture.Info.Format = change.Format;
		texture.Info.Palette = change.Format == TextureFormat::P8 ? texture.Palette.data() : nullptr;
		texture.Update();
		texture.Info.bRealtimeChanged = true;
		// The entry keeps its address while its image is replaced, so pointers to it stay good.
		ASSERT_EQ(Textures()->GetTexture(&texture.Info, false), cached);
		EXPECT_NE(cached->Image->image, before);
		// The old image waits in the frame's delete list, as recorded commands may still use it.
		EXPECT_EQ(Device->Commands->GetFrameDeleteList()->Image.size(), deletedBefore + 1);
		EXPECT_EQ(cached->Image->width, change.Width);
		EXPECT_EQ(cached->Image->mipLevels, change.Levels);
		// The bindless slots showed the old view.
		EXPECT_EQ(cached->Slots, (std::array<int32_t, 4> { -1, -1, -1, -1 }));
		const int last = change.Levels - 1;
		const int w = texture.Mips[last].Width;
		const int h = texture.Mips[last].Height;
		const int bytes = change.Format == TextureFormat::P8 ? 4 : 1;
		EXPECT_EQ(ReadBack(cached, last, 0, 0, w, h, bytes), Converted(texture, last, 0, 0, w, h, false));
	}
}

TEST_F(VulkanTexturesTest, TexturesThatCannotBeDrawnShowAWhiteTexel)
{
	const uint32_t maxSize = Device->Device->PhysicalDevice.Properties.limits.maxImageDimension2D;
	// Keeps the level data of the two oversized textures below small, at most 65537 bytes each.
	ASSERT_LE(maxSize, 65536u);

	TexturesTestTexture tooWide(TextureFormat::P8, int(maxSize) + 1, 1, 1);
	TexturesTestTexture tooHigh(TextureFormat::P8, 1, int(maxSize) + 1, 1);
	TexturesTestTexture shortLevel(TextureFormat::BGRA8, 8, 8, 1);
	// One byte less than the 256 that 8 x 8 texels of four bytes need.
	shortLevel.Mips[0].Data.Resize(8 * 8 * 4 - 1);
	TexturesTestTexture noLevel(TextureFormat::BGRA8, 8, 8, 1);
	noLevel.Mips.clear();
	noLevel.Update();
	TexturesTestTexture noPalette(TextureFormat::P8, 8, 8, 1);
	noPalette.Info.Palette = nullptr;
	TexturesTestTexture unknownCode(TextureFormat::BGRA8, 8, 8, 1);
	// The code is changed after construction, so the level data is that of a proper BGRA8 texture
	// and only the code is at fault.
	unknownCode.Info.Format = TextureFormat(200);

	struct Case
	{
		const char* Name;
		TexturesTestTexture* Texture;
	};
	const Case cases[] = {
		{ "one texel wider than the 2D image limit", &tooWide },
		{ "one texel higher than the 2D image limit", &tooHigh },
		{ "level 0 short of data", &shortLevel },
		{ "no level", &noLevel },
		{ "P8 without palette", &noPalette },
		{ "a code without uploader", &unknownCode },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Name);
		ExpectWhiteTexel(Textures()->GetTexture(&c.Texture->Info, false));
	}

	std::optional<TextureFormat> unsampleable = FindUnsampleableFormat();
	// This part runs only where the driver leaves some uploader's format unsampled; otherwise
	// there is no such texture to try.
	if (unsampleable)
	{
		TexturesTestTexture texture(*unsampleable, 8, 8, 1);
		SCOPED_TRACE(int(*unsampleable));
		ExpectWhiteTexel(Textures()->GetTexture(&texture.Info, false));
	}

	// Whether a code has an uploader is what the device answers for it.
	EXPECT_TRUE(Uploads()->SupportsTextureFormat(int(TextureFormat::BGRA8)));
	EXPECT_FALSE(Uploads()->SupportsTextureFormat(200));
}

TEST_F(VulkanTexturesTest, RGB8IsWidenedWhereTheGPUCannotSampleThreeBytes)
{
	// A row of five RGB8 texels is 15 bytes, no multiple of four, so wrong row padding would shift
	// the second row.
	TexturesTestTexture texture(TextureFormat::RGB8, 5, 3, 1);
	CachedTexture* cached = Textures()->GetTexture(&texture.Info, false);
	ASSERT_TRUE(cached && cached->Image);
	EXPECT_EQ(cached->Image->width, 5);
	VkFormatProperties properties = {};
	vkGetPhysicalDeviceFormatProperties(Device->Device->PhysicalDevice.Device, VK_FORMAT_R8G8B8_UNORM, &properties);
	// The image is both sampled and copied into, so both features are needed before three-byte
	// texels can be kept.
	const bool threeBytes = (properties.optimalTilingFeatures & (VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_TRANSFER_DST_BIT))
		== (VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_TRANSFER_DST_BIT);
	if (threeBytes)
	{
		EXPECT_EQ(cached->Format, VK_FORMAT_R8G8B8_UNORM);
		EXPECT_EQ(ReadBack(cached, 0, 0, 0, 5, 3, 3), Converted(texture, 0, 0, 0, 5, 3, false));
		// The rest of the test expects widened texels, which do not exist on this path.
		return;
	}
	EXPECT_EQ(cached->Format, VK_FORMAT_R8G8B8A8_UNORM);
	std::vector<uint8_t> expected;
	const TextureMip& mip = texture.Mips[0];
	// Each three source bytes become four with an opaque alpha: 45 bytes of level data turn into
	// 60.
	for (uint64_t i = 0; i < mip.Data.Size(); i += 3)
		expected.insert(expected.end(), { mip.Data[i], mip.Data[i + 1], mip.Data[i + 2], 0xFF });
	EXPECT_EQ(ReadBack(cached, 0, 0, 0, 5, 3, 4), expected);

	// A rectangle update goes through the same widening.
	texture.FillLevel(0, TextureFormat::RGB8, 5, 3, 99);
	Textures()->UpdateTextureRect(&texture.Info, 1, 1, 2, 1);
	std::vector<uint8_t> rect = ReadBack(cached, 0, 1, 1, 2, 1, 4);
	// The rectangle starts at texel (1, 1), which is byte (1 * 5 + 1) * 3 = 18. The pointer is
	// taken after FillLevel, which resizes the data.
	const uint8_t* row = mip.Data.begin() + (1 * 5 + 1) * 3;
	EXPECT_EQ(rect, (std::vector<uint8_t> { row[0], row[1], row[2], 0xFF, row[3], row[4], row[5], 0xFF }));
}

TEST(VulkanTextureLevels, OnlyAProperChainOfLevelsWithDataIsTaken)
{
	struct Case
	{
		const char* Name;
		std::vector<std::array<int, 3>> Levels; // width, height, bytes
		int Expected;
	};
	// P8 needs one byte a texel, so the byte counts are width times height. Counting stops at the
	// first level that is not half the one before, rounded down but at least 1, or lacks data:
	// after 8 x 8 and 4 x 4, a 3 x 3 level gives 2. A level after 1 x 1 is not counted, and a bad
	// level 0 gives 0.
	const Case cases[] = {
		{ "full chain", { { 8, 4, 32 }, { 4, 2, 8 }, { 2, 1, 2 }, { 1, 1, 1 } }, 4 },
		{ "levels past 1 x 1", { { 2, 2, 4 }, { 1, 1, 1 }, { 1, 1, 1 } }, 2 },
		{ "a single texel", { { 1, 1, 1 }, { 1, 1, 1 } }, 1 },
		{ "a level of the wrong size", { { 8, 8, 64 }, { 4, 4, 16 }, { 3, 3, 9 }, { 1, 1, 1 } }, 2 },
		{ "a level short of data", { { 8, 8, 64 }, { 4, 4, 15 }, { 2, 2, 4 } }, 1 },
		{ "an empty level", { { 8, 8, 64 }, { 4, 4, 0 }, { 2, 2, 4 } }, 1 },
		{ "level 0 short of data", { { 8, 8, 63 }, { 4, 4, 16 } }, 0 },
		{ "a zero-sized level 0", { { 0, 8, 0 } }, 0 },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Name);
		std::vector<TextureMip> mips(c.Levels.size());
		for (size_t i = 0; i < mips.size(); i++)
		{
			mips[i].Width = c.Levels[i][0];
			mips[i].Height = c.Levels[i][1];
			mips[i].Data.Resize(uint64_t(c.Levels[i][2]));
		}
		TextureInfo info;
		info.Format = TextureFormat::P8;
		info.Mips = mips.data();
		info.NumMips = int32_t(mips.size());
		EXPECT_EQ(VulkanUploadManager::CountUsableLevels(info), c.Expected);
	}
}

TEST_F(VulkanTexturesTest, ImageTakesOnlyTheUsableLevels)
{
	TexturesTestTexture texture(TextureFormat::P8, 8, 8, 4);
	// Level 2 should be 2 wide. It ends the chain, so level 3 is dropped too, although its own
	// size is right.
	texture.Mips[2].Width = 3;
	CachedTexture* cached = Textures()->GetTexture(&texture.Info, false);
	ASSERT_TRUE(cached && cached->Image);
	EXPECT_EQ(cached->Image->mipLevels, 2);
	EXPECT_EQ(ReadBack(cached, 1, 0, 0, 4, 4, 4), Converted(texture, 1, 0, 0, 4, 4, false));
}

TEST_F(VulkanTexturesTest, FullUploadBufferWaitsForTheTransferAndStartsAgainAtZero)
{
	// Fifteen 1024 x 1024 palette textures fill 60 MiB of the buffer.
	std::vector<std::unique_ptr<TexturesTestTexture>> textures;
	std::vector<CachedTexture*> cached;
	for (int i = 0; i < 15; i++)
	{
		// Held by pointer, so that the growing vector does not move textures whose Info points
		// into themselves.
		textures.push_back(std::make_unique<TexturesTestTexture>(TextureFormat::P8, 1024, 1024, 1, uint8_t(i)));
		cached.push_back(Textures()->GetTexture(&textures.back()->Info, false));
		// Four bytes a texel make 4 MiB for each texture, placed one after another.
		EXPECT_EQ(Uploads()->GetUploadPosition(), (i + 1) * 4 * 1024 * 1024);
	}
	for (CachedTexture* texture : cached)
		EXPECT_TRUE(texture->Queued);

	// This one needs 1280 * 1024 * 4 bytes, or 5 MiB. On top of 60 MiB that exceeds the buffer's
	// 64 MiB, so the queued copies have to run before the space is used again.
	TexturesTestTexture large(TextureFormat::P8, 1280, 1024, 1, 200);
	CachedTexture* last = Textures()->GetTexture(&large.Info, false);
	EXPECT_EQ(Uploads()->GetUploadPosition(), 5 * 1024 * 1024);
	EXPECT_EQ(last->CopyRegions[0].size(), 1u);
	EXPECT_EQ(last->CopyRegions[0][0].bufferOffset, 0u);
	for (CachedTexture* texture : cached)
	{
		// The earlier textures were copied to their images by that wait, while the new one is
		// still queued.
		EXPECT_FALSE(texture->Queued);
		EXPECT_EQ(texture->Layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
	}

	// The last corner of the fifteenth texture: had the buffer been written again before its copy
	// ran, or the copy been cut short, texels would be wrong.
	EXPECT_EQ(ReadBack(cached[14], 0, 1000, 1000, 24, 24, 4), Converted(*textures[14], 0, 1000, 1000, 24, 24, false));
	EXPECT_EQ(ReadBack(last, 0, 1256, 1000, 24, 24, 4), Converted(large, 0, 1256, 1000, 24, 24, false));
	EXPECT_EQ(Uploads()->GetUploadPosition(), 0);
}

TEST_F(VulkanTexturesTest, UploadLargerThanTheBufferGoesThroughItsOwnStagingBuffer)
{
	// 4097 x 4096 texels of four bytes are 16 KiB more than the upload buffer.
	TexturesTestTexture huge(TextureFormat::P8, 4097, 4096, 1, 5);
	const size_t buffersBefore = Device->Commands->GetFrameDeleteList()->Buffer.size();
	CachedTexture* cached = Textures()->GetTexture(&huge.Info, false);
	ASSERT_TRUE(cached && cached->Image);
	EXPECT_EQ(cached->Image->width, 4097);
	// The shared buffer is not touched, and the copy is recorded at once, so the texture is not
	// queued either.
	EXPECT_EQ(Uploads()->GetUploadPosition(), 0);
	EXPECT_FALSE(cached->Queued);
	// The staging buffer has to outlive the recorded copy, so it is handed to the frame's delete
	// list.
	EXPECT_EQ(Device->Commands->GetFrameDeleteList()->Buffer.size(), buffersBefore + 1);
	// Two small corners stand in for the whole image. The first is its last 33 x 17 texels,
	// starting at (4064, 4079), which a copy that stopped early would miss.
	EXPECT_EQ(ReadBack(cached, 0, 4097 - 33, 4096 - 17, 33, 17, 4), Converted(huge, 0, 4097 - 33, 4096 - 17, 33, 17, false));
	EXPECT_EQ(ReadBack(cached, 0, 0, 0, 16, 2, 4), Converted(huge, 0, 0, 0, 16, 2, false));
}

TEST_F(VulkanTexturesTest, RectangleUpdatesWriteInsideLevelZeroOnly)
{
	TexturesTestTexture texture(TextureFormat::BGRA8, 16, 16, 2);
	CachedTexture* cached = Textures()->GetTexture(&texture.Info, false);
	// Completes the full upload of both levels, so that the regions counted next come from the
	// rectangle alone.
	ReadBack(cached, 0, 0, 0, 16, 16, 4);

	texture.FillLevel(0, TextureFormat::BGRA8, 16, 16, 123);
	texture.Info.bRealtimeChanged = true;
	Textures()->UpdateTextureRect(&texture.Info, 4, 2, 8, 3);
	EXPECT_FALSE(texture.Info.bRealtimeChanged);
	// Index 1 holds the regions of rectangle updates and index 0 those of full uploads.
	EXPECT_EQ(cached->CopyRegions[1].size(), 1u);
	EXPECT_EQ(ReadBack(cached, 0, 4, 2, 8, 3, 4), Converted(texture, 0, 4, 2, 8, 3, false));
	// These texels lie outside the rectangle. The new fill differs from the old in each byte, so
	// being unequal means they kept their former content.
	EXPECT_NE(ReadBack(cached, 0, 0, 0, 4, 1, 4), Converted(texture, 0, 0, 0, 4, 1, false));

	const struct
	{
		// In order: the right edge at 9 + 8 = 17 passes 16, row 16 is one past the last, x is
		// negative, the width is zero, the height is negative.
		int X, Y, Width, Height;
	} outside[] = { { 9, 0, 8, 1 }, { 0, 16, 1, 1 }, { -1, 0, 2, 2 }, { 0, 0, 0, 4 }, { 0, 0, 4, -1 } };
	for (const auto& r : outside)
	{
		Textures()->UpdateTextureRect(&texture.Info, r.X, r.Y, r.Width, r.Height);
		// A rectangle that does not fit is dropped whole and not clipped to the level.
		EXPECT_FALSE(cached->Queued) << r.X << "," << r.Y << " " << r.Width << "x" << r.Height;
	}
	EXPECT_EQ(Uploads()->GetUploadPosition(), 0);

	// A full upload drops the pending rectangle.
	Textures()->UpdateTextureRect(&texture.Info, 0, 0, 2, 2);
	EXPECT_EQ(cached->CopyRegions[1].size(), 1u);
	texture.Info.bRealtimeChanged = true;
	Textures()->GetTexture(&texture.Info, false);
	// The full data already contains the rectangle's texels, so only one region for each of the
	// two levels is left.
	EXPECT_TRUE(cached->CopyRegions[1].empty());
	EXPECT_EQ(cached->CopyRegions[0].size(), 2u);

	// Only textures of the normal cache take rectangles.
	TexturesTestTexture unknown(TextureFormat::BGRA8, 16, 16, 1);
	// The update makes no entry for an unknown texture; the lookup below creates it with a plain
	// full upload.
	Textures()->UpdateTextureRect(&unknown.Info, 0, 0, 2, 2);
	EXPECT_EQ(Textures()->GetTexture(&unknown.Info, false)->CopyRegions[1].size(), 0u);
}

TEST_F(VulkanTexturesTest, SlotsResetAndCachesClear)
{
	TexturesTestTexture a(TextureFormat::P8, 4, 4, 1);
	TexturesTestTexture b(TextureFormat::P8, 4, 4, 1);
	CachedTexture* normal = Textures()->GetTexture(&a.Info, false);
	// The second texture is asked for masked only, so the reset below has to reach an entry in
	// each of the two caches.
	CachedTexture* masked = Textures()->GetTexture(&b.Info, true);
	normal->Slots = { 1, 2, 3, 4 };
	masked->Slots = { 5, -1, -1, 6 };
	Textures()->ResetTextureSlots();
	EXPECT_EQ(normal->Slots, (std::array<int32_t, 4> { -1, -1, -1, -1 }));
	EXPECT_EQ(masked->Slots, (std::array<int32_t, 4> { -1, -1, -1, -1 }));

	// Cleared while their copies are still queued: nothing is recorded for them.
	Textures()->ClearTextures();
	EXPECT_EQ(Uploads()->GetUploadPosition(), 0);
	// The wait must not come upon the removed textures; a use of their images would show as a
	// validation line.
	Device->Commands->WaitForTransfer();
	// The pointers from before the clearing are not used again. The texture uploads anew without
	// its changed flag, because the cache no longer knows it.
	CachedTexture* again = Textures()->GetTexture(&a.Info, false);
	ASSERT_TRUE(again && again->Image);
	EXPECT_TRUE(again->Queued);
	EXPECT_EQ(ReadBack(again, 0, 0, 0, 4, 4, 4), Converted(a, 0, 0, 0, 4, 4, false));
}

TEST_F(VulkanTexturesTest, EngineTextureFlaggedMaskedTakesTheMaskedEntry)
{
	const PropertyOffsets_Texture saved = PropOffsets_Texture;
	// The offsets are shared by the whole process, so the saved ones are put back at the end.
	PropOffsets_Texture.bMasked = { 0, 2 };
	UTexture* engineTexture = GC::New<UTexture>(NameString("QeVulkanMaskedTexture"), nullptr, ObjectFlags(0));
	// Zeroed memory for the flag to live in; it has to exist before bMasked() is used, and it
	// starts as not masked.
	engineTexture->PropertyData.Data = std::calloc(1, 16);
	engineTexture->PropertyData.Size = 16;

	TexturesTestTexture texture(TextureFormat::P8, 4, 4, 1);
	// Both entries are made before the engine texture is attached, so the comparisons below show
	// only which one is chosen.
	CachedTexture* masked = Textures()->GetTexture(&texture.Info, true);
	CachedTexture* normal = Textures()->GetTexture(&texture.Info, false);
	texture.Info.Texture = engineTexture;
	EXPECT_EQ(Textures()->GetTexture(&texture.Info, false), normal);
	engineTexture->bMasked() = true;
	// The engine texture's flag wins over the false passed here.
	EXPECT_EQ(Textures()->GetTexture(&texture.Info, false), masked);

	// Detached before its property data is freed, so that nothing reads the flag through the
	// description afterwards.
	texture.Info.Texture = nullptr;
	engineTexture->PropertyData.FreeBuffer();
	PropOffsets_Texture = saved;
}
