// The Direct3D 11 device's texture uploaders: the seven codes its selection
// takes with their DXGI formats, the widening of three-byte texels, and the
// conversions it shares with the Vulkan side.

#include "render/d3d11textureuploader.h"

#include "uploadfixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <typeinfo>

namespace
{
	const D3D11TextureUploader* D3D11Uploader(int32_t code)
	{
		return D3D11TextureUploader::GetUploader(static_cast<TextureFormat>(code));
	}
}

TEST(D3D11TextureUploaders, SelectionHoldsTheSevenCodesWithTheirDXGIFormats)
{
	// DXGI numbers as Direct3D publishes them: R8G8B8A8_UNORM 28,
	// B5G6R5_UNORM 85, BC1_UNORM 71, B8G8R8A8_UNORM 87, R32G32B32A32_FLOAT 2.
	// Bytes: of a 1x1 rectangle, so one texel or one whole block.
	struct Row { int32_t Code; const std::type_info* Kind; uint32_t Dxgi; int32_t Bytes; };
	const Row table[] = {
		{ 0, &typeid(D3D11TextureUploader_P8), 28, 4 },
		{ 1, &typeid(D3D11TextureUploader_BGRA8_LM), 28, 4 },
		{ 2, &typeid(D3D11TextureUploader_Simple), 85, 2 },
		{ 3, &typeid(D3D11TextureUploader_4x4Block), 71, 8 },
		{ 4, &typeid(D3D11TextureUploader_RGB8), 28, 4 },
		{ 5, &typeid(D3D11TextureUploader_Simple), 87, 4 },
		{ 53, &typeid(D3D11TextureUploader_Simple), 2, 16 },
	};
	std::set<int32_t> listed;
	for (const Row& row : table)
	{
		SCOPED_TRACE(row.Code);
		listed.insert(row.Code);
		const D3D11TextureUploader* uploader = D3D11Uploader(row.Code);
		ASSERT_NE(uploader, nullptr);
		const D3D11TextureUploader& object = *uploader;
		EXPECT_EQ(typeid(object), *row.Kind);
		EXPECT_EQ(static_cast<uint32_t>(uploader->Format), row.Dxgi);
		EXPECT_EQ(uploader->GetUploadSize(0, 0, 1, 1), row.Bytes);
		EXPECT_EQ(D3D11Uploader(row.Code), uploader) << "the same uploader on every call";
	}
	EXPECT_EQ(listed.size(), 7u);

	// Every other code has none: the Vulkan side's codes 6, 7, 15, 26 and 137
	// among them, and codes outside the format table.
	int nulls = 0;
	for (int32_t code = -1; code <= 200; code++)
	{
		if (listed.count(code))
			continue;
		EXPECT_EQ(D3D11Uploader(code), nullptr) << code;
		nulls++;
	}
	for (int32_t code : { INT_MIN, 255, 256, 0x10000, INT_MAX })
		EXPECT_EQ(D3D11Uploader(code), nullptr) << code;
	EXPECT_EQ(nulls, 195);
}

TEST(D3D11TextureUploaders, ThreeByteTexelsWidenToFourWithOpaqueAlpha)
{
	uploadtest::ExpectThreeByteTexelsWidened(D3D11Uploader(4));
}

TEST(D3D11TextureUploaders, SharedConversionsGiveTheVulkanSidesBytes)
{
	uploadtest::ExpectTheVulkanSidesBytes([](TextureFormat format) { return D3D11TextureUploader::GetUploader(format); });
}
