// The program's resource archive: what the build puts in it (checked against
// the source files, the system's fonts and libpng), look-ups by name, fonts
// with a missing file, damaged and missing archives, and the toolkit set-up
// over it.

#include "launcher/resourceloaderpk3.h"
#include "launcher/widgettoolkit.h"

#include "widgets/core/canvasfont.h"
#include "widgets/core/widgettheme.h"

#include "scratch.h"
#include "textfixtures.h"

#include "errorcapture.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
	namespace fs = std::filesystem;

	std::vector<uint8_t> FileBytes(const fs::path& path)
	{
		std::string text = qetest::ReadFileBytes(path);
		return std::vector<uint8_t>(text.begin(), text.end());
	}

	std::vector<uint8_t> Bytes(const std::string& text)
	{
		return std::vector<uint8_t>(text.begin(), text.end());
	}

	fs::path SourceDir()
	{
		const char* source = std::getenv("QE_SOURCE_DIR");
		return source ? fs::path(source) : fs::path(".");
	}

	// A zip written by minizip: entries stored (method 0) or deflated.
	void WriteZip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries, bool deflate = true)
	{
		zipFile zip = zipOpen64(path.string().c_str(), APPEND_STATUS_CREATE);
		ASSERT_NE(zip, nullptr);
		for (const auto& [name, data] : entries)
		{
			zip_fileinfo info = {};
			ASSERT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, deflate ? Z_DEFLATED : 0, deflate ? 6 : 0, 0), ZIP_OK);
			if (!data.empty())
			{
				ASSERT_EQ(zipWriteInFileInZip(zip, data.data(), unsigned(data.size())), ZIP_OK);
			}
			ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
		}
		ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
	}

	// The size of a PNG as libpng reads it; false when libpng rejects it.
	bool ReadPngSize(const std::vector<uint8_t>& data, uint32_t& width, uint32_t& height)
	{
		png_image image = {};
		image.version = PNG_IMAGE_VERSION;
		if (!png_image_begin_read_from_memory(&image, data.data(), data.size()))
			return false;
		image.format = PNG_FORMAT_RGBA;
		std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
		bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
		width = image.width;
		height = image.height;
		return ok;
	}

	const char* const FontEntries[] = { "noto/notosans-regular.ttf", "noto/notosansarmenian-regular.ttf", "noto/notosansgeorgian-regular.ttf" };
	const char* const FontFiles[] = { "NotoSans-Regular.ttf", "NotoSansArmenian-Regular.ttf", "NotoSansGeorgian-Regular.ttf" };

	fs::path SystemFont(const char* file)
	{
		for (const char* folder : { "/usr/share/fonts/truetype/noto", "/usr/share/fonts/opentype/noto", "/usr/share/fonts/noto" })
		{
			if (fs::exists(fs::path(folder) / file))
				return fs::path(folder) / file;
		}
		return {};
	}
}

TEST(Archive, BuiltArchiveHoldsTheProgramsResources)
{
	// The archive beside the program is beside the tests too.
	ResourceLoaderPK3 loader;

	EXPECT_EQ(loader.ReadAllBytes("theme/Theme.css"), FileBytes(SourceDir() / "src/widgets/theme/Theme.css"));

	std::vector<FontFileEntry> fonts = loader.LoadFont("Poppins");
	ASSERT_EQ(fonts.size(), 3u);
	for (size_t i = 0; i < 3; i++)
	{
		fs::path system = SystemFont(FontFiles[i]);
		ASSERT_FALSE(system.empty()) << FontFiles[i];
		EXPECT_EQ(fonts[i].data, FileBytes(system)) << FontEntries[i];
		EXPECT_EQ(fonts[i].language, "");
	}
	// Every family gets the same files.
	EXPECT_EQ(loader.LoadFont("system")[2].data, fonts[2].data);

	for (int size : { 16, 24, 32, 48, 64, 128, 256 })
	{
		std::string name = "quorvel-engine-icon-" + std::to_string(size) + ".png";
		uint32_t width = 0, height = 0;
		EXPECT_TRUE(ReadPngSize(loader.ReadAllBytes(name), width, height)) << name;
		EXPECT_EQ(width, uint32_t(size));
		EXPECT_EQ(height, uint32_t(size));
	}
	uint32_t width = 0, height = 0;
	EXPECT_TRUE(ReadPngSize(loader.ReadAllBytes("banner.png"), width, height));
	EXPECT_GT(width, height);
}

TEST(Archive, EntriesAreFoundByTheirWholePathInAnyCase)
{
	ResourceLoaderPK3 loader;
	std::vector<uint8_t> data;
	EXPECT_TRUE(loader.TryReadFile("THEME/THEME.CSS", data));
	EXPECT_FALSE(data.empty());
	EXPECT_FALSE(loader.TryReadFile("Theme.css", data));
	EXPECT_TRUE(data.empty());
	EXPECT_FALSE(loader.TryReadFile("theme", data));
	EXPECT_EQ(qetest::ErrorMessage([&] { loader.ReadAllBytes("missing.png"); }), "Could not load missing.png");
}

TEST(Archive, SmallArchivesEdgeCases)
{
	qetest::ScratchFolder scratch("qe-archive");
	fs::path path = scratch / "small.pk3";
	WriteZip(path, { { "empty.txt", "" }, { "noto/NotoSans-Regular.ttf", "regular" }, { "noto/notosansarmenian-regular.ttf", "armenian" },
					   { "dir/stored.bin", std::string(1000, 'x') } });
	ResourceLoaderPK3 loader(path.string());

	std::vector<uint8_t> data = { 1, 2, 3 };
	EXPECT_TRUE(loader.TryReadFile("empty.txt", data));
	EXPECT_TRUE(data.empty());
	EXPECT_EQ(loader.ReadAllBytes("DIR/Stored.bin"), Bytes(std::string(1000, 'x')));

	// A missing font file gives an entry without bytes, in its place.
	std::vector<FontFileEntry> fonts = loader.LoadFont("any");
	ASSERT_EQ(fonts.size(), 3u);
	EXPECT_EQ(fonts[0].data, Bytes("regular"));
	EXPECT_EQ(fonts[1].data, Bytes("armenian"));
	EXPECT_TRUE(fonts[2].data.empty());
}

TEST(Archive, DamagedEntriesAndArchivesAreErrors)
{
	qetest::ScratchFolder scratch("qe-archive");
	fs::path path = scratch / "damaged.pk3";
	const std::string payload = "payload-payload-payload";
	WriteZip(path, { { "good.txt", "fine" }, { "bad.txt", payload } }, false);

	// Change one byte of the stored entry's data: its CRC no longer matches.
	std::string bytes = qetest::ReadFileBytes(path);
	size_t at = bytes.find(payload);
	ASSERT_NE(at, std::string::npos);
	bytes[at + 3] ^= 0x20;
	qetest::WriteFileBytes(path, bytes);

	ResourceLoaderPK3 loader(path.string());
	EXPECT_EQ(loader.ReadAllBytes("good.txt"), Bytes("fine"));
	std::vector<uint8_t> data;
	EXPECT_FALSE(loader.TryReadFile("bad.txt", data));
	EXPECT_TRUE(data.empty());
	EXPECT_EQ(qetest::ErrorMessage([&] { loader.ReadAllBytes("bad.txt"); }), "Could not load bad.txt");
	// The loader still works afterwards.
	EXPECT_EQ(loader.ReadAllBytes("good.txt"), Bytes("fine"));

	// A directory record that claims more bytes than the entry holds (under
	// the entry cap, and beyond it): nothing is read.
	for (uint32_t claim : { 200u * 1024 * 1024, 0x7FFFFFFFu })
	{
		SCOPED_TRACE(claim);
		std::string lying = bytes;
		size_t record = lying.find("PK\x01\x02");
		ASSERT_NE(record, std::string::npos);
		for (int i = 0; i < 4; i++)
			lying[record + 24 + i] = char((claim >> (8 * i)) & 0xFF);
		qetest::WriteFileBytes(scratch / "lying.pk3", lying);
		ResourceLoaderPK3 liar((scratch / "lying.pk3").string());
		data = { 1 };
		EXPECT_FALSE(liar.TryReadFile("good.txt", data));
		EXPECT_TRUE(data.empty());
	}

	// Not a zip, cut short, or missing.
	qetest::WriteFileBytes(scratch / "text.pk3", "not a zip file at all");
	qetest::WriteFileBytes(scratch / "cut.pk3", bytes.substr(0, bytes.size() / 2));
	for (const char* name : { "text.pk3", "cut.pk3", "missing.pk3" })
		EXPECT_EQ(qetest::ErrorMessage([&] { ResourceLoaderPK3 broken((scratch / name).string()); }), "Could not open QuorvelEngine.pk3") << name;
}

TEST(Archive, ToolkitSetUpInstallsTheArchiveTheThemeAndTheFonts)
{
	InitWidgetToolkit("dark");
	EXPECT_NE(dynamic_cast<ResourceLoaderPK3*>(ResourceLoader::Get()), nullptr);
	EXPECT_NE(WidgetTheme::GetTheme(), nullptr);
	// Any family the windows ask for is drawn with the archive's fonts: text
	// has glyphs (a window without them shows blank captions).
	ASSERT_NE(CanvasFontSource::Get(), nullptr);
	auto files = CanvasFontSource::Get()->OpenFamily("Poppins");
	ASSERT_FALSE(files.empty());
	EXPECT_NE(files[0]->GetGlyphIndex('A'), 0u);
	ShutdownWidgetToolkit();
	EXPECT_EQ(dynamic_cast<ResourceLoaderPK3*>(ResourceLoader::Get()), nullptr);
	EXPECT_NE(WidgetTheme::GetTheme(), nullptr);
}
