// The story titles' ".dds" replacement textures: the index of the game
// folder's Textures, the keys of textures made in memory, the files read
// from headers built byte by byte, and the rules that keep a texture's own
// data.
#include "render/textureoverrides.h"

#include "core/gc.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/propertyoffsets_textures.h"
#include "package/textures.h"
#include "render/renderhost.h"

#include "logcapture.h"
#include "scratch.h"
#include "textfixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
	// Stands in for the host that decides which fixes are on. It gives the same answer for
	// whatever id is asked and keeps the ids, so a test can check both what was asked and how
	// often.
	class ToFixHost : public RenderHost
	{
	public:
		bool IsFixOn(const char* id) override
		{
			Asked.push_back(id);
			return On;
		}
		bool On = true;
		std::vector<std::string> Asked;
	};

	// Writes the value low byte first, as the DDS header stores its numbers: 124 at offset 4
	// becomes 7C 00 00 00. The string must already reach offset + 4, because indexing does not
	// grow it.
	void ToPut32(std::string& bytes, size_t offset, uint32_t value)
	{
		for (int i = 0; i < 4; i++)
			bytes[offset + size_t(i)] = char((value >> (8 * i)) & 0xFF);
	}

	// A ".dds" file: the 128-byte header, then `levels` levels of solid blocks
	// of the fourcc's size (as many as a full chain down from the size holds),
	// or `dataBytes` bytes of blocks when that is given.
	std::string ToDds(const char* fourcc, int32_t width, int32_t height, uint32_t mipCount, int32_t levels, int64_t dataBytes = -1)
	{
		// The 128 bytes are the four of the "DDS " mark and a header of 124, the size written at
		// offset 4. Fields not set below stay zero.
		std::string bytes(128, '\0');
		std::memcpy(bytes.data(), "DDS ", 4);
		ToPut32(bytes, 4, 124);
		ToPut32(bytes, 8, 0x1007 | 0x20000);
		// Height comes before width in this header, the reverse of the parameter order.
		ToPut32(bytes, 12, uint32_t(height));
		ToPut32(bytes, 16, uint32_t(width));
		// The mip count is written as given and is not tied to `levels`, so a test can let the
		// header promise more or fewer levels than the data holds.
		ToPut32(bytes, 28, mipCount);
		ToPut32(bytes, 76, 32);
		ToPut32(bytes, 80, 4);
		std::memcpy(bytes.data() + 84, fourcc, 4);

		const bool bc1 = std::strcmp(fourcc, "DXT1") == 0;
		// Solid blocks: BC1 both colours pure red (565), indices 0; the 16-byte
		// forms an opaque alpha half and the same colour half.
		std::string block = std::string("\x00\xF8\x00\xF8\x00\x00\x00\x00", 8);
		// A fourcc other than DXT1 gets the 16-byte block, "DX10" included; the tests with that
		// one expect the file to be refused.
		if (!bc1)
			block = std::string(8, '\xFF') + block;
		std::string data;
		int32_t w = width;
		int32_t h = height;
		for (int32_t level = 0; level < levels; level++)
		{
			// Sizes round up to whole blocks: 8x8 gives 2 * 2 = 4 blocks, and 2x1 still gives one.
			const int32_t blocks = ((w + 3) / 4) * ((h + 3) / 4);
			for (int32_t b = 0; b < blocks; b++)
				data += block;
			// Each side halves down to 1 and stays there, so 256x64 goes on through 4x1 and 2x1 to
			// 1x1.
			w = std::max(w / 2, 1);
			h = std::max(h / 2, 1);
		}
		// Cuts the blocks short or extends them with zeros. Sizes of zero or less are passed with
		// `levels` 0 and a byte count, so the loop above does not run for them.
		if (dataBytes >= 0)
			data.resize(size_t(dataBytes), '\0');
		return bytes + data;
	}

	class TextureOverrides : public ::testing::Test
	{
	protected:
		// Builds a small game folder with a package manager over it. The override index outlives a
		// single test, so it is reset once the new host is in place; otherwise a test could look
		// into the folder of the one before.
		void SetUp() override
		{
			savedTexture = PropOffsets_Texture;
			// Both flags share offset 0 and differ in their bit, 1 and 2, so setting one leaves
			// the other alone.
			PropOffsets_Texture.bRealtime = { 0, 1 };
			PropOffsets_Texture.bParametric = { 0, 2 };

			std::filesystem::path system = folder / "Game" / "System";
			std::filesystem::create_directories(system);
			// The ini files are written before the manager is constructed over this folder.
			qetest::WriteFileBytes(system / "Default.ini", "[Core.System]\nPaths=../System/*.u\n");
			qetest::WriteFileBytes(system / "DefUser.ini", "");
			GameLaunchInfo info;
			info.EngineVersion = 61;
			info.GameName = "Harry Potter";
			info.GameExecutableName = "HP";
			info.GameFolder = (folder / "Game").string();
			manager = std::make_unique<PackageManager>(info);

			textureClass = GC::New<UClass>(NameString("Texture"), nullptr, ObjectFlags(0));
			// Derived from the plain Texture class, to tell a subclass from the class itself.
			scriptedClass = GC::New<UClass>(NameString("ScriptedTexture"), textureClass, ObjectFlags(0));
			RenderHost::Install(&host);
			ResetTextureOverrideIndex();
		}

		// The index and the host are global and the host is a member of this fixture, so it is
		// uninstalled before the fixture goes away. The property blocks are released here because
		// NewTexture allocated them.
		void TearDown() override
		{
			ResetTextureOverrideIndex();
			RenderHost::Install(nullptr);
			for (UObject* object : objects)
				object->PropertyData.FreeBuffer();
			PropOffsets_Texture = savedTexture;
		}

		std::filesystem::path Textures() const { return folder / "Game" / "Textures"; }

		// Creates the folders on the way. SetUp does not make the Textures folder, so it exists
		// once a test has put a file there.
		void Put(const std::string& relative, const std::string& bytes)
		{
			std::filesystem::create_directories((Textures() / relative).parent_path());
			qetest::WriteFileBytes(Textures() / relative, bytes);
		}

		// A texture of the package in the groups (outermost first), as its
		// export table would give it.
		UTexture* NewTexture(const char* packageName, std::vector<const char*> groups, const char* name, UClass* cls = nullptr)
		{
			// A new Package is made on each call, even for a name used before. Several textures
			// can therefore share the key "menu/icons/star" without sharing an export table.
			Package* package = GC::New<Package>(manager.get(), NameString(packageName), std::string());
			// Outer 0 means no enclosing group; other values are export indices counted from 1.
			int32_t outer = 0;
			for (const char* group : groups)
			{
				package->names.Add(NameTableEntry{ NameString(group), 0 });
				package->exports.Add(ExportTableEntry{ 0, 0, outer, int32_t(package->names.Count - 1), 0, 0, -1 });
				// Count after the Add is the index of the new entry plus one, the form the next
				// entry's outer needs. For { "Icons" } and "Star", Icons is entry 0 with outer 0,
				// and Star is entry 1 with outer 1.
				outer = int32_t(package->exports.Count);
			}
			package->names.Add(NameTableEntry{ NameString(name), 0 });
			package->exports.Add(ExportTableEntry{ 0, 0, outer, int32_t(package->names.Count - 1), 0, 0, -1 });
			package->objects.resize(package->exports.Count, nullptr);

			UTexture* texture = GC::New<UTexture>(NameString(name), cls ? cls : textureClass, ObjectFlags(0));
			// Zeroed, so bRealtime and bParametric start false and a test sets the one it needs.
			texture->PropertyData.Data = std::calloc(1, 8);
			texture->PropertyData.Size = 8;
			texture->Package = package;
			// This index counts from 0, unlike the outer values, and names the entry added last.
			texture->ExportIndex = int32_t(package->exports.Count - 1);
			package->objects.back() = texture;
			// Listed so that TearDown can release its property block.
			objects.push_back(texture);
			return texture;
		}

		// Declared before the manager and so destroyed after it: the folder is still there while
		// the manager is torn down.
		qetest::ScratchFolder folder{ "qe-overrides" };
		std::unique_ptr<PackageManager> manager;
		ToFixHost host;
		UClass* textureClass = nullptr;
		UClass* scriptedClass = nullptr;
		std::vector<UObject*> objects;
		PropertyOffsets_Texture savedTexture;
	};

	TEST_F(TextureOverrides, FilesAreFoundByPackageGroupAndNameInAnyLetterCase)
	{
		Put("menu/ICONS/star.dds", ToDds("DXT1", 8, 8, 1, 1));
		Put("Lone/Flat.dds", ToDds("DXT3", 4, 4, 1, 1));
		Put("Caps/Icons/Star.DDS", ToDds("DXT5", 16, 8, 1, 1));
		// Has the right key but the wrong extension; the logged count of 3 shows that it is left
		// out.
		Put("menu/Icons/star.png", "not a texture");

		// The three files differ in format and width, so a match also shows which file was read.
		struct Case
		{
			const char* Package;
			std::vector<const char*> Groups;
			const char* Name;
			bool Found;
			TextureFormat Format;
			int32_t Width;
		};
		const Case cases[] = {
			{ "Menu", { "Icons" }, "Star", true, TextureFormat::BC1, 8 },
			{ "Lone", {}, "Flat", true, TextureFormat::BC2, 4 },
			{ "Caps", { "Icons" }, "Star", true, TextureFormat::BC3, 16 },
			// Wrong group, or no group where the file has one.
			{ "Menu", { "Other" }, "Star", false, TextureFormat::P8, 0 },
			{ "Menu", {}, "Star", false, TextureFormat::P8, 0 },
		};
		// The whole loop runs under one capture, because the check below is about what five
		// lookups log together.
		std::vector<std::string> logged = qetest::LoggedDuring([&] {
			for (const Case& c : cases)
			{
				UTexture* texture = NewTexture(c.Package, c.Groups, c.Name);
				// P8 is not a format these files can give, so a found texture must have
				// overwritten it.
				TextureFormat format = TextureFormat::P8;
				Array<TextureMip> mips;
				const bool found = GetTextureOverride(texture, format, mips);
				// A failed ASSERT returns from the lambda alone; the checks after the capture
				// still run.
				ASSERT_EQ(found, c.Found) << GetTextureOverrideKey(texture);
				if (!found)
					continue;
				EXPECT_EQ(format, c.Format);
				ASSERT_EQ(mips.Count, 1u);
				EXPECT_EQ(mips[0].Width, c.Width);
				// The texture as the game sees it stays as it was.
				EXPECT_EQ(texture->Format, 0);
				EXPECT_TRUE(texture->Mipmaps.IsEmpty());
			}
		});
		// The key is the package, the groups and the name in lower case, joined with slashes. This
		// is what lets "menu/ICONS/star.dds" match Menu, Icons, Star.
		EXPECT_EQ(GetTextureOverrideKey(NewTexture("Menu", { "Icons" }, "Star")), "menu/icons/star");
		// The index is built once and says so once.
		const std::string countLine = "Texture overrides: 3 .dds files in " + Textures().string();
		EXPECT_EQ(std::count(logged.begin(), logged.end(), countLine), 1) << (logged.empty() ? "" : logged[0]);
		// One line in total, so the two lookups that find no file say nothing.
		EXPECT_EQ(logged.size(), 1u);
	}

	// The four textures share one key and the file for it exists, so a refusal must come from the
	// texture's class or flags and not from a missing file.
	TEST_F(TextureOverrides, SubclassesRealtimeAndParametricTexturesKeepTheirOwnData)
	{
		Put("Menu/Icons/Star.dds", ToDds("DXT1", 8, 8, 1, 1));
		UTexture* plain = NewTexture("Menu", { "Icons" }, "Star");
		UTexture* scripted = NewTexture("Menu", { "Icons" }, "Star", scriptedClass);
		UTexture* realtime = NewTexture("Menu", { "Icons" }, "Star");
		realtime->bRealtime() = true;
		UTexture* parametric = NewTexture("Menu", { "Icons" }, "Star");
		parametric->bParametric() = true;

		TextureFormat format = TextureFormat::P8;
		Array<TextureMip> mips;
		EXPECT_FALSE(GetTextureOverride(scripted, format, mips));
		EXPECT_FALSE(GetTextureOverride(realtime, format, mips));
		EXPECT_FALSE(GetTextureOverride(parametric, format, mips));
		EXPECT_FALSE(GetTextureOverride(nullptr, format, mips));
		// Checked last with the same file, to prove that it can be loaded at all.
		EXPECT_TRUE(GetTextureOverride(plain, format, mips));
	}

	TEST_F(TextureOverrides, WithTheFixOffNoFolderIsRead)
	{
		Put("Menu/Icons/Star.dds", ToDds("DXT1", 8, 8, 1, 1));
		UTexture* texture = NewTexture("Menu", { "Icons" }, "Star");
		host.On = false;
		TextureFormat format = TextureFormat::P8;
		Array<TextureMip> mips;
		// Nothing may be logged, as the count line would show that the folder had been walked.
		std::vector<std::string> logged = qetest::LoggedDuring([&] { EXPECT_FALSE(GetTextureOverride(texture, format, mips)); });
		EXPECT_TRUE(logged.empty());
		// Exactly one question for one lookup, and with this id; a changed id would cut the fix
		// off from its setting.
		ASSERT_EQ(host.Asked, std::vector<std::string>{ "texture-overrides" });

		// A file added now is seen once the fix is on: the walk had not run.
		Put("Menu/Icons/Moon.dds", ToDds("DXT1", 8, 8, 1, 1));
		host.On = true;
		logged = qetest::LoggedDuring([&] { EXPECT_TRUE(GetTextureOverride(texture, format, mips)); });
		// The count of 2 includes Moon.dds, so the walk ran after the switch and not during the
		// refused lookup.
		EXPECT_EQ(logged, std::vector<std::string>{ "Texture overrides: 2 .dds files in " + Textures().string() });
	}

	// A refusal is not remembered: the second lookup tries the file again and logs the same line
	// again.
	TEST_F(TextureOverrides, ARejectedFileIsReportedOnEveryUpload)
	{
		Put("Menu/Icons/Star.dds", ToDds("DX10", 8, 8, 1, 1));
		UTexture* texture = NewTexture("Menu", { "Icons" }, "Star");
		TextureFormat format = TextureFormat::P8;
		Array<TextureMip> mips;
		std::vector<std::string> logged = qetest::LoggedDuring([&] {
			EXPECT_FALSE(GetTextureOverride(texture, format, mips));
			EXPECT_FALSE(GetTextureOverride(texture, format, mips));
		});
		const std::string rejected = "Texture overrides: " + (Textures() / "Menu/Icons/Star.dds").string() + " is not a DXT1/DXT3/DXT5 .dds file, skipped";
		// One line for building the index and two for the refusals.
		ASSERT_EQ(logged.size(), 3u);
		EXPECT_EQ(logged[1], rejected);
		EXPECT_EQ(logged[2], rejected);
	}

	TEST_F(TextureOverrides, DdsFilesGiveTheirLevelsOrNothing)
	{
		struct Case
		{
			const char* Label;
			std::string Bytes;
			bool Loads;
			// Width and height of the levels expected, largest first; empty where the file must
			// not load.
			std::vector<std::pair<int32_t, int32_t>> Levels;
		};
		// The header promises 20 levels and the data holds 9, which is the full chain from 256x64
		// to 1x1.
		const std::string full = ToDds("DXT1", 256, 64, 20, 9);
		// A valid file apart from its size field, so that field alone must cause the refusal.
		std::string shortHeader = ToDds("DXT1", 8, 8, 1, 1);
		ToPut32(shortHeader, 4, 100);
		// In the truncated DXT5 case 16x16 takes 16 blocks of 16 bytes and 8x8 takes 4, 320 bytes
		// together. The 3 left over cannot hold the 4x4 level, so two levels remain. The DXT1 file
		// cut to 31 bytes lacks even its first level, which needs 128.
		const Case cases[] = {
			{ "mip count 0 loads one level", ToDds("DXT1", 8, 8, 0, 2), true, { { 8, 8 } } },
			{ "256x64 with 20 stops after 1x1", full, true, { { 256, 64 }, { 128, 32 }, { 64, 16 }, { 32, 8 }, { 16, 4 }, { 8, 2 }, { 4, 1 }, { 2, 1 }, { 1, 1 } } },
			{ "truncated after the first level keeps what fits", ToDds("DXT5", 16, 16, 5, 1, 16 * 16 + 16 * 4 + 3), true, { { 16, 16 }, { 8, 8 } } },
			{ "truncated before the first level", ToDds("DXT1", 16, 16, 1, 1, 31), false, {} },
			{ "fourcc DX10", ToDds("DX10", 8, 8, 1, 1), false, {} },
			{ "header size not 124", shortHeader, false, {} },
			{ "shorter than a header", std::string("DDS ") + std::string(100, '\0'), false, {} },
			{ "width 0", ToDds("DXT1", 0, 8, 1, 0, 64), false, {} },
			{ "height above 8192", ToDds("DXT1", 4, 8193, 1, 0, 64), false, {} },
			{ "negative width", ToDds("DXT1", -4, 8, 1, 0, 64), false, {} },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Label);
			// The file lies outside the Textures folder and is read by its path, so the index
			// plays no part here.
			const std::filesystem::path path = folder / "case.dds";
			qetest::WriteFileBytes(path, c.Bytes);
			TextureFormat format = TextureFormat::P8;
			Array<TextureMip> mips;
			ASSERT_EQ(LoadDDSMips(path.string(), format, mips), c.Loads);
			if (!c.Loads)
				continue;
			ASSERT_EQ(mips.Count, c.Levels.size());
			for (size_t i = 0; i < c.Levels.size(); i++)
			{
				// Taken from the format the loader reported, so a wrong format also shows up as a
				// wrong byte count.
				const int32_t blockBytes = format == TextureFormat::BC1 ? 8 : 16;
				EXPECT_EQ(mips[i].Width, c.Levels[i].first);
				EXPECT_EQ(mips[i].Height, c.Levels[i].second);
				// The byte count is that of whole blocks: the 2x1 level of the DXT1 chain still
				// holds 8 bytes.
				EXPECT_EQ(mips[i].Data.Count, uint64_t(((c.Levels[i].first + 3) / 4) * ((c.Levels[i].second + 3) / 4) * blockBytes));
				EXPECT_EQ(mips[i].UBits, 0);
			}
		}
		TextureFormat format = TextureFormat::P8;
		Array<TextureMip> mips;
		// A file that cannot be opened is a plain false, like a malformed one.
		EXPECT_FALSE(LoadDDSMips((folder / "missing.dds").string(), format, mips));
	}
}
