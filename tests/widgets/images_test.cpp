// Images in memory and images loaded by name through the resource loader:
// the extension rules, PNG and SVG decoding, the sizes an SVG gets at a DPI
// scale, and the allocation limits of Image::Create.

#include "widgets/core/image.h"
#include "widgets/core/resourceloader.h"
#include "widgets/core/resourceloader_posix.h"

#include "errorcapture.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>

namespace
{
	using Bytes = std::vector<uint8_t>;

	void PutBE32(Bytes& out, uint32_t value)
	{
		for (int shift = 24; shift >= 0; shift -= 8)
			out.push_back((uint8_t)(value >> shift));
	}

	void Chunk(Bytes& file, const char* type, const Bytes& data)
	{
		PutBE32(file, (uint32_t)data.size());
		file.insert(file.end(), type, type + 4);
		file.insert(file.end(), data.begin(), data.end());
		PutBE32(file, 0); // the decoder checks no CRC
	}

	// A width x 1 RGBA PNG of the given pixels, in one stored DEFLATE block.
	Bytes TinyPng(const Bytes& rgba)
	{
		uint32_t width = (uint32_t)(rgba.size() / 4);
		Bytes file = { 137, 80, 78, 71, 13, 10, 26, 10 };
		Bytes ihdr;
		PutBE32(ihdr, width);
		PutBE32(ihdr, 1);
		ihdr.insert(ihdr.end(), { 8, 6, 0, 0, 0 });
		Chunk(file, "IHDR", ihdr);

		Bytes scanline = { 0 };
		scanline.insert(scanline.end(), rgba.begin(), rgba.end());
		uint16_t len = (uint16_t)scanline.size();
		Bytes zlib = { 0x78, 0x01, 0x01, (uint8_t)len, (uint8_t)(len >> 8), (uint8_t)~len, (uint8_t)(~len >> 8) };
		zlib.insert(zlib.end(), scanline.begin(), scanline.end());
		zlib.insert(zlib.end(), { 0, 0, 0, 0 }); // Adler-32, not checked
		Chunk(file, "IDAT", zlib);
		Chunk(file, "IEND", {});
		return file;
	}

	void WriteFile(const std::filesystem::path& path, const std::string& text)
	{
		std::filesystem::create_directories(path.parent_path());
		std::ofstream out(path, std::ios::binary);
		out.write(text.data(), (std::streamsize)text.size());
	}

	void WriteFile(const std::filesystem::path& path, const Bytes& bytes)
	{
		WriteFile(path, std::string(bytes.begin(), bytes.end()));
	}

	// Reads names relative to one folder and remembers what was asked for.
	class FolderLoader : public ResourceLoader
	{
	public:
		FolderLoader(std::filesystem::path folder, std::vector<std::string>* requests) : Folder(std::move(folder)), Requests(requests) {}

		std::vector<FontFileEntry> LoadFont(const std::string&) override { return {}; }

		std::vector<uint8_t> ReadAllBytes(const std::string& name) override
		{
			Requests->push_back(name);
			return ResourceLoaderPosix().ReadAllBytes((Folder / name).string());
		}

	private:
		std::filesystem::path Folder;
		std::vector<std::string>* Requests;
	};

	// Each test installs its own loader; the default one comes back after.
	class ImageLoading : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			ResourceLoader::Set(std::make_unique<FolderLoader>(Folder.Path(), &Requests));
		}

		void TearDown() override
		{
			ResourceLoader::Set(nullptr);
		}

		std::string Svg(const std::string& attributes, const std::string& body = "")
		{
			return "<svg xmlns=\"http://www.w3.org/2000/svg\" " + attributes + ">" + body + "</svg>";
		}

		qetest::ScratchFolder Folder{ "qe-images" };
		std::vector<std::string> Requests;
	};

	Bytes Pixel(const std::shared_ptr<Image>& image, int x, int y)
	{
		const uint8_t* p = static_cast<const uint8_t*>(image->GetData()) + ((size_t)y * image->GetWidth() + x) * 4;
		return Bytes(p, p + 4);
	}
}

TEST(Images, CreateCopiesOrZeroes)
{
	std::shared_ptr<Image> image = Image::Create(2, 2, ImageFormat::B8G8R8A8, nullptr);
	EXPECT_EQ(image->GetWidth(), 2);
	EXPECT_EQ(image->GetHeight(), 2);
	EXPECT_EQ(image->GetFormat(), ImageFormat::B8G8R8A8);
	EXPECT_EQ(std::memcmp(image->GetData(), Bytes(16, 0).data(), 16), 0);

	uint32_t pixels[4] = { 0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00 };
	image = Image::Create(2, 2, ImageFormat::R8G8B8A8, pixels);
	EXPECT_EQ(std::memcmp(image->GetData(), pixels, 16), 0);

	image = Image::Create(0, 7, ImageFormat::R8G8B8A8, nullptr);
	EXPECT_EQ(image->GetWidth(), 0);
	EXPECT_EQ(image->GetHeight(), 7);
}

// The pixel count is taken in 64 bits: a negative size, or one whose 32-bit
// product would wrap to something small, can't be allocated.
TEST(Images, CreateRefusesSizesItCannotHold)
{
	const std::pair<int, int> sizes[] = { { -1, 5 }, { 5, -1 }, { -2, -2 }, { 65536, 65537 }, { INT_MAX, 2 }, { INT_MAX, INT_MAX } };
	for (auto [width, height] : sizes)
		EXPECT_THROW(Image::Create(width, height, ImageFormat::R8G8B8A8, nullptr), std::bad_alloc) << width << " x " << height;
}

// The extension is what follows the last dot, slash or backslash when that is
// a dot, compared after lower-casing A-Z; no file is read for a name that
// fails the rule.
TEST_F(ImageLoading, ExtensionRules)
{
	Bytes png = TinyPng({ 1, 2, 3, 4 });
	std::string svg = Svg("width=\"3\" height=\"2\"");
	WriteFile(Folder / "Icons/Close.PNG", png);
	WriteFile(Folder / "theme/arrow.Svg", svg);
	for (const char* name : { "skins.dark/readme", "image.", "noextension", "picture.bmp", "picture.png.bak", "dir.png\\file" })
		WriteFile(Folder / name, png);

	std::shared_ptr<Image> image = Image::LoadResource("Icons/Close.PNG");
	EXPECT_EQ(image->GetWidth(), 1);
	EXPECT_EQ(image->GetFormat(), ImageFormat::R8G8B8A8);
	EXPECT_EQ(Pixel(image, 0, 0), (Bytes{ 1, 2, 3, 4 }));

	image = Image::LoadResource("theme/arrow.Svg");
	EXPECT_EQ(image->GetWidth(), 3);
	EXPECT_EQ(image->GetHeight(), 2);
	EXPECT_EQ(Requests, (std::vector<std::string>{ "Icons/Close.PNG", "theme/arrow.Svg" }));

	Requests.clear();
	for (const char* name : { "skins.dark/readme", "image.", "noextension", "picture.bmp", "picture.png.bak", "dir.png\\file" })
		EXPECT_EQ(qetest::ErrorText([&] { Image::LoadResource(name); }), "Unsupported image format") << name;
	EXPECT_TRUE(Requests.empty());
}

TEST_F(ImageLoading, Errors)
{
	WriteFile(Folder / "broken.png", "not a png file at all, just some text");
	WriteFile(Folder / "broken.svg", "<svg><unclosed");
	EXPECT_EQ(qetest::ErrorText([] { Image::LoadResource("broken.png"); }), "Could not decode PNG file");
	EXPECT_EQ(qetest::ErrorText([] { Image::LoadResource("broken.svg"); }), "Could not parse SVG file");
	// Wider than the rasteriser can draw into.
	WriteFile(Folder / "wide.svg", Svg("width=\"40000\" height=\"1\""));
	EXPECT_EQ(qetest::ErrorText([] { Image::LoadResource("wide.svg"); }), "Could not create SVG rasterizer");
	std::string missing = (Folder / "missing.png").string();
	EXPECT_EQ(qetest::ErrorText([] { Image::LoadResource("missing.png"); }), "Could not open " + missing);
}

// Nothing is cached: a changed file loads with its new pixels.
TEST_F(ImageLoading, EveryLoadReadsTheFile)
{
	WriteFile(Folder / "a.png", TinyPng({ 1, 2, 3, 4 }));
	EXPECT_EQ(Pixel(Image::LoadResource("a.png"), 0, 0), (Bytes{ 1, 2, 3, 4 }));
	WriteFile(Folder / "a.png", TinyPng({ 5, 6, 7, 8, 9, 9, 9, 9 }));
	std::shared_ptr<Image> image = Image::LoadResource("a.png");
	EXPECT_EQ(image->GetWidth(), 2);
	EXPECT_EQ(Pixel(image, 0, 0), (Bytes{ 5, 6, 7, 8 }));
}

// Document sizes in px at DPI 96 x scale, times the scale, truncated.
TEST_F(ImageLoading, SvgSizes)
{
	struct Case
	{
		const char* attributes;
		double scale;
		int width, height;
	};
	const Case cases[] = {
		{ "width=\"16\" height=\"16\"", 1.5, 24, 24 },
		{ "width=\"16px\" height=\"8px\"", 1.0, 16, 8 },
		{ "width=\"10.9\" height=\"5.99\"", 1.0, 10, 5 },
		{ "width=\"1in\" height=\"0.5in\"", 1.0, 96, 48 },
		{ "viewBox=\"0 0 20 30\"", 1.0, 20, 30 },
		{ "viewBox=\"0 0 20 30\"", 2.0, 40, 60 },
	};
	for (const Case& c : cases)
	{
		WriteFile(Folder / "size.svg", Svg(c.attributes));
		std::shared_ptr<Image> image = Image::LoadResource("size.svg", c.scale);
		EXPECT_EQ(image->GetWidth(), c.width) << c.attributes << " at " << c.scale;
		EXPECT_EQ(image->GetHeight(), c.height) << c.attributes << " at " << c.scale;
		EXPECT_EQ(image->GetFormat(), ImageFormat::R8G8B8A8);
	}
}

// The drawing is scaled with the image, and its pixels come out as R, G, B, A
// bytes with straight alpha: half-transparent blue keeps blue 255.
TEST_F(ImageLoading, SvgPixels)
{
	WriteFile(Folder / "two.svg", Svg("width=\"4\" height=\"2\"",
		"<rect x=\"0\" y=\"0\" width=\"2\" height=\"2\" fill=\"#ff0000\"/>"
		"<rect x=\"2\" y=\"0\" width=\"2\" height=\"2\" fill=\"#0000ff\" fill-opacity=\"0.5\"/>"));
	for (double scale : { 1.0, 2.0 })
	{
		std::shared_ptr<Image> image = Image::LoadResource("two.svg", scale);
		int w = image->GetWidth(), h = image->GetHeight();
		ASSERT_EQ(w, (int)(4 * scale));
		ASSERT_EQ(h, (int)(2 * scale));
		EXPECT_EQ(Pixel(image, 0, 0), (Bytes{ 255, 0, 0, 255 }));
		EXPECT_EQ(Pixel(image, w / 2 - 1, h - 1), (Bytes{ 255, 0, 0, 255 }));
		Bytes blue = Pixel(image, w - 1, h - 1);
		EXPECT_EQ(blue[0], 0);
		EXPECT_EQ(blue[1], 0);
		EXPECT_EQ(blue[2], 255);
		EXPECT_NEAR(blue[3], 128, 1);
	}
}

// The default loader takes the path as given; absolute paths in a scratch
// folder load both kinds.
TEST(Images, DefaultLoaderReadsPaths)
{
	qetest::ScratchFolder folder("qe-images");
	WriteFile(folder / "dot.png", TinyPng({ 9, 8, 7, 6 }));
	WriteFile(folder / "box.svg", std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"5\" height=\"3\"/>"));
	ResourceLoader::Set(nullptr);
	EXPECT_EQ(Pixel(Image::LoadResource((folder / "dot.png").string()), 0, 0), (Bytes{ 9, 8, 7, 6 }));
	std::shared_ptr<Image> box = Image::LoadResource((folder / "box.svg").string());
	EXPECT_EQ(box->GetWidth(), 5);
	EXPECT_EQ(box->GetHeight(), 3);
	EXPECT_EQ(Pixel(box, 4, 2), (Bytes{ 0, 0, 0, 0 }));
}
