// The process-wide resource loader and the default loader over the file
// system: whole files, their errors, font files by name and the system fonts
// fontconfig chooses.

#include "widgets/core/resourceloader.h"
#include "widgets/core/resourceloader_posix.h"

#include "errorcapture.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
	using Bytes = std::vector<uint8_t>;

	void WriteFile(const std::filesystem::path& path, const Bytes& bytes)
	{
		std::ofstream out(path, std::ios::binary);
		out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
	}

	Bytes ReadFile(const std::string& path)
	{
		std::ifstream in(path, std::ios::binary);
		return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

	// Runs the test in a scratch folder as the current folder.
	class InScratchFolder : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Previous = std::filesystem::current_path();
			std::filesystem::current_path(Folder.Path());
		}

		void TearDown() override
		{
			std::filesystem::current_path(Previous);
		}

		qetest::ScratchFolder Folder{ "qe-resources" };
		std::filesystem::path Previous;
	};

	class CountingLoader : public ResourceLoader
	{
	public:
		explicit CountingLoader(int* destroyed) : Destroyed(destroyed) {}
		~CountingLoader() override { (*Destroyed)++; }
		std::vector<FontFileEntry> LoadFont(const std::string&) override { return {}; }
		std::vector<uint8_t> ReadAllBytes(const std::string&) override { return { 42 }; }

	private:
		int* Destroyed;
	};
}

TEST_F(InScratchFolder, ReadAllBytes)
{
	ResourceLoaderPosix loader;
	Bytes content;
	for (int i = 0; i < 100000; i++)
		content.push_back((uint8_t)(i * 7));
	WriteFile(Folder / "data.bin", content);
	WriteFile(Folder / "empty.bin", {});
	std::filesystem::create_directory(Folder / "folder");

	EXPECT_EQ(loader.ReadAllBytes((Folder / "data.bin").string()), content);
	EXPECT_EQ(loader.ReadAllBytes("data.bin"), content); // relative to the current folder
	EXPECT_TRUE(loader.ReadAllBytes("empty.bin").empty());

	EXPECT_EQ(qetest::ErrorText([&] { loader.ReadAllBytes("missing.bin"); }), "Could not open missing.bin");
	EXPECT_EQ(qetest::ErrorText([&] { loader.ReadAllBytes(""); }), "Could not open ");
	EXPECT_EQ(qetest::ErrorText([&] { loader.ReadAllBytes("folder"); }), "Could not open folder");
}

// A font that is neither "system" nor "monospace" is the name + ".ttf" in
// the current folder.
TEST_F(InScratchFolder, FontFilesByName)
{
	ResourceLoaderPosix loader;
	Bytes font = { 0, 1, 0, 0, 'f', 'o', 'n', 't' };
	WriteFile(Folder / "Custom.ttf", font);

	std::vector<FontFileEntry> entries = loader.LoadFont("Custom");
	ASSERT_EQ(entries.size(), 1u);
	EXPECT_EQ(entries[0].data, font);
	EXPECT_EQ(entries[0].language, "");
	EXPECT_EQ(qetest::ErrorText([&] { loader.LoadFont("Missing"); }), "Could not open Missing.ttf");
}

// "system" and "monospace" are the files fontconfig's own fc-match names for
// sans-serif and monospace.
TEST(Resources, SystemFontsFromFontconfig)
{
	ResourceLoaderPosix loader;
	const std::pair<const char*, const char*> fonts[] = { { "system", "sans-serif" }, { "monospace", "monospace" } };
	for (auto [name, pattern] : fonts)
	{
		qetest::CommandResult match = qetest::RunCommand(std::string("fc-match -f '%{file}' ") + pattern, "");
		ASSERT_EQ(match.status, 0) << pattern;
		ASSERT_FALSE(match.output.empty()) << pattern;

		std::vector<FontFileEntry> entries = loader.LoadFont(name);
		ASSERT_EQ(entries.size(), 1u) << name;
		EXPECT_EQ(entries[0].language, "");
		EXPECT_EQ(entries[0].data, ReadFile(match.output)) << name << " should be " << match.output;
	}
}

// One loader at a time: Set deletes the previous one, and null brings the
// default loader back.
TEST(Resources, InstalledLoader)
{
	ASSERT_NE(ResourceLoader::Get(), nullptr);
	EXPECT_NE(dynamic_cast<ResourceLoaderPosix*>(ResourceLoader::Get()), nullptr);

	int destroyed = 0;
	ResourceLoader::Set(std::make_unique<CountingLoader>(&destroyed));
	EXPECT_EQ(ResourceLoader::Get()->ReadAllBytes("anything"), Bytes{ 42 });
	ResourceLoader::Set(std::make_unique<CountingLoader>(&destroyed));
	EXPECT_EQ(destroyed, 1);
	ResourceLoader::Set(nullptr);
	EXPECT_EQ(destroyed, 2);
	EXPECT_NE(dynamic_cast<ResourceLoaderPosix*>(ResourceLoader::Get()), nullptr);
}
