// ctest-labels: display
// A story title's ".dds" replacement drawn by the Vulkan device: the tile of
// a package texture shows the override's block colour, and the texture as
// the game sees it stays as it was.

#include "pixelsfixture.h"

#include "core/gc.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/propertyoffsets_textures.h"
#include "package/ufield.h"
#include "package/textures.h"
#include "render/renderhost.h"
#include "render/textureoverrides.h"

#include "scratch.h"
#include "textfixtures.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace
{
	using vulkantest::DarkenedTexel;
	using vulkantest::PixelsTestTexture;
	using vulkantest::To8Bit;

	// Turns on the one fix this test needs; any other id is answered with false.
	struct OverrideFixHost : RenderHost
	{
		bool IsFixOn(const char* id) override { return std::strcmp(id, "texture-overrides") == 0; }
	};

	// An 8x8 DXT1 file of solid blocks of the 565 colour, one level.
	std::string SolidDxt1(uint16_t color)
	{
		// A DDS file opens with 4 bytes of magic and a 124-byte header. The offsets below count
		// from the start of the file, magic included, and the fields left out stay zero.
		std::string bytes(128, '\0');
		auto put = [&](size_t at, uint32_t value) {
			// Header fields are little-endian, so the lowest byte goes first whatever the host's
			// order.
			for (int i = 0; i < 4; i++)
				bytes[at + size_t(i)] = char((value >> (8 * i)) & 0xFF);
		};
		std::memcpy(bytes.data(), "DDS ", 4);
		put(4, 124);
		put(12, 8);
		put(16, 8);
		put(28, 1);
		put(76, 32);
		put(80, 4);
		std::memcpy(bytes.data() + 84, "DXT1", 4);
		// 8 x 8 texels are four blocks of 4 x 4. Both end colours are equal and the index bits are
		// all zero, so each texel takes the first colour.
		for (int block = 0; block < 4; block++)
		{
			const char b[8] = { char(color & 0xFF), char(color >> 8), char(color & 0xFF), char(color >> 8), 0, 0, 0, 0 };
			bytes.append(b, 8);
		}
		return bytes;
	}

	class VulkanTextureOverride : public vulkantest::PixelsTest
	{
	};

	TEST_F(VulkanTextureOverride, ATileOfAnOverriddenTextureShowsTheFilesBlocks)
	{
		// Skipping comes before the host and the property offsets are changed, so there is nothing
		// to restore.
		if (!Renderer->IsTextureFormatSupported(int(TextureFormat::BC1)))
			GTEST_SKIP() << "the driver cannot sample BC1 textures";

		qetest::ScratchFolder folder{ "qe-override-pixels" };
		std::filesystem::create_directories(folder / "Game" / "System");
		qetest::WriteFileBytes(folder / "Game" / "System" / "Default.ini", "[Core.System]\nPaths=../System/*.u\n");
		qetest::WriteFileBytes(folder / "Game" / "System" / "DefUser.ini", "");
		// The folders and the file name repeat the package, group and texture names set up below:
		// Menu, Icons, Star.
		std::filesystem::create_directories(folder / "Game" / "Textures" / "Menu" / "Icons");
		// Pure blue: 0x001F.
		qetest::WriteFileBytes(folder / "Game" / "Textures" / "Menu" / "Icons" / "Star.dds", SolidDxt1(0x001F));
		GameLaunchInfo info;
		info.EngineVersion = 61;
		info.GameName = "Harry Potter";
		info.GameExecutableName = "HP";
		info.GameFolder = (folder / "Game").string();
		PackageManager manager(info);
		OverrideFixHost host;
		RenderHost::Install(&host);
		// The index outlives a test, so it is reset here and again at the end, when this scratch
		// folder no longer counts.
		ResetTextureOverrideIndex();
		const PropertyOffsets_Texture savedTexture = PropOffsets_Texture;
		PropOffsets_Texture.bRealtime = { 0, 1 };
		PropOffsets_Texture.bParametric = { 0, 2 };
		PropOffsets_Texture.bMasked = { 0, 4 };

		Package* package = GC::New<Package>(&manager, NameString("Menu"), std::string());
		package->names.Add(NameTableEntry{ NameString("Icons"), 0 });
		package->names.Add(NameTableEntry{ NameString("Star"), 0 });
		package->exports.Add(ExportTableEntry{ 0, 0, 0, 0, 0, 0, -1 });
		package->exports.Add(ExportTableEntry{ 0, 0, 1, 1, 0, 0, -1 });
		package->objects.resize(2, nullptr);
		UClass* textureClass = GC::New<UClass>(NameString("Texture"), nullptr, ObjectFlags(0));
		UTexture* texture = GC::New<UTexture>(NameString("Star"), textureClass, ObjectFlags(0));
		// The block is zeroed, so the flags placed at offset 0 above read as false.
		texture->PropertyData.Data = std::calloc(1, 8);
		texture->PropertyData.Size = 8;
		texture->Package = package;
		texture->ExportIndex = 1;
		texture->Format = 5;
		package->objects[1] = texture;

		// The texture's own data: solid green.
		PixelsTestTexture own = PixelsTestTexture::Solid(0, 255, 0, 255);
		// This links the drawn description to the engine texture, whose names lead to the file.
		own.Info.Texture = texture;

		BeginFrame();
		// With a black background and green texture data, blue can come only from the file.
		Background(vec4(0.0f, 0.0f, 0.0f, 1.0f));
		Tile(&own.Info, 64.0f, 64.0f, 128.0f, 128.0f, vec4(1.0f), PolyFlags::NoSmooth);
		const std::vector<uint32_t> pixels = EndFrame();

		const uint32_t pixel = At(pixels, 128, 128);
		EXPECT_NEAR(Red(pixel), 0, 2);
		EXPECT_NEAR(Green(pixel), 0, 2);
		// The five blue bits of 0x001F are all set and expand to 255, which the drawing then
		// darkens.
		EXPECT_NEAR(Blue(pixel), To8Bit(DarkenedTexel(255)), 2);
		// The texture as the game sees it is untouched.
		EXPECT_EQ(texture->Format, 5);
		EXPECT_TRUE(texture->Mipmaps.IsEmpty());
		EXPECT_EQ(own.Info.Format, TextureFormat::BGRA8);

		// The checks above do not end the test when they fail, so this restoring is reached. The
		// host is a local and must be uninstalled before it goes out of scope.
		texture->PropertyData.FreeBuffer();
		PropOffsets_Texture = savedTexture;
		ResetTextureOverrideIndex();
		RenderHost::Install(nullptr);
	}
}
