// ctest-labels: gamedata
// The ini model on the game's own ini and localisation files: they load,
// survive being written anew and merged, and answer known values. The files
// are copied into a scratch folder first; the data folder is never written.
#include "package/inifile.h"

#include "gamedata.h"
#include "scratch.h"
#include "textfixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

using qetest::ReadFileBytes;

namespace
{
	// Flattens the model to text so that two files can be compared with one string compare. The
	// order of sections, keys and values counts, and a key with three values gives three lines. A
	// key without values leaves no trace.
	std::string Dump(const IniFile& ini)
	{
		std::string out;
		for (const IniSection& section : ini.Sections())
		{
			out += "[" + section.name + "]\n";
			for (const IniKey& key : section.keys)
			{
				for (const std::string& value : key.values)
					out += key.name + "=" + value + "\n";
			}
		}
		return out;
	}

	// Cuts at line feeds only, so a CR stays at the end of its line and losing one shows as a
	// difference. A line feed at the very end adds no empty line: "a\r\nb\n" gives "a\r" and "b",
	// and empty text gives no lines.
	std::vector<std::string> SplitAtLineFeeds(const std::string& text)
	{
		std::vector<std::string> lines;
		size_t start = 0;
		while (start < text.size())
		{
			size_t end = text.find('\n', start);
			if (end == std::string::npos)
				end = text.size();
			lines.push_back(text.substr(start, end - start));
			start = end + 1;
		}
		return lines;
	}

	// Every *.ini and *.int file of the System folder, copied into the scratch folder.
	std::vector<std::filesystem::path> CopyIniFiles(const std::filesystem::path& game, const qetest::ScratchFolder& folder)
	{
		std::vector<std::filesystem::path> copies;
		for (const auto& item : std::filesystem::directory_iterator(game / "System"))
		{
			std::string ext = item.path().extension().string();
			// Lower case lets ".INI" pass too. The parameter is unsigned because tolower is
			// undefined for negative char values.
			std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
			if (!item.is_regular_file() || (ext != ".ini" && ext != ".int"))
				continue;
			std::filesystem::path copy = folder / item.path().filename().string();
			std::filesystem::copy_file(item.path(), copy);
			// copy_file can carry over a read-only mode, which would make a later save over the
			// copy fail.
			std::filesystem::permissions(copy, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
			copies.push_back(copy);
		}
		// Directory order is unspecified; sorting gives the same order on every run.
		std::sort(copies.begin(), copies.end());
		return copies;
	}

	TEST(IniRealFiles, SurviveWritingAnew)
	{
		QE_REQUIRE_GAMEDATA(game);
		qetest::ScratchFolder folder("qe-inireal");
		auto files = CopyIniFiles(game, folder);
		// With no files found, the loop below would pass without testing anything.
		ASSERT_GE(files.size(), 2u);
		for (const auto& file : files)
		{
			SCOPED_TRACE(file.filename().string());
			IniFile ini(file.string());
			ASSERT_FALSE(ini.Sections().IsEmpty());
			std::string loaded = Dump(ini);

			// The prefix keeps the new file apart from its source in the same folder. The list of
			// files is already complete, so the loop does not visit it.
			std::string anew = (folder / ("anew-" + file.filename().string())).string();
			ini.SaveAs(anew);
			IniFile reread(anew);
			EXPECT_EQ(Dump(reread), loaded);

			// Written anew a second time, the text does not change.
			IniFile again(reread);
			std::string second = (folder / ("second-" + file.filename().string())).string();
			again.WriteAnew(second);
			EXPECT_EQ(ReadFileBytes(second), ReadFileBytes(anew));
		}
	}

	// A merge of one changed value rewrites one line: every other byte stays,
	// CR LF line ends included.
	TEST(IniRealFiles, MergeChangesOnlyTheChangedLine)
	{
		QE_REQUIRE_GAMEDATA(game);
		qetest::ScratchFolder folder("qe-inireal");
		for (const auto& file : CopyIniFiles(game, folder))
		{
			SCOPED_TRACE(file.filename().string());
			// Read before SaveAs below, which writes over this same file.
			std::string before = ReadFileBytes(file);
			IniFile loaded(file.string());
			IniFile ini(loaded);
			std::string sectionName = ini.Sections().Last().name;
			const IniKey& key = ini.Sections().Last().keys.Last();
			// The name and the value count are taken before SetValue, as key refers into the model
			// that the call changes.
			std::string keyName = key.name;
			// The index of the last value: a key given three times yields 2, so the last of its
			// lines is replaced and none is added.
			int lastValue = (int)key.values.Count - 1;
			ini.SetValue(sectionName, keyName, "merged value", lastValue);
			ini.SaveAs(file.string());

			std::vector<std::string> oldLines = SplitAtLineFeeds(before);
			std::vector<std::string> newLines = SplitAtLineFeeds(ReadFileBytes(file));
			// The loop indexes both lists with one counter, so unequal lengths must stop the test
			// here.
			ASSERT_EQ(oldLines.size(), newLines.size());
			int changed = 0;
			for (size_t i = 0; i < oldLines.size(); i++)
			{
				if (oldLines[i] == newLines[i])
					continue;
				changed++;
				EXPECT_EQ(newLines[i], keyName + "=merged value");
			}
			// Zero would mean the new value never reached the file, more than one that other lines
			// were disturbed.
			EXPECT_EQ(changed, 1);
			EXPECT_EQ(Dump(IniFile(file.string())), Dump(ini));
		}
	}

	TEST(IniRealFiles, KnownValues)
	{
		QE_REQUIRE_GAMEDATA(game);
		qetest::ScratchFolder folder("qe-inireal");
		std::filesystem::copy_file(game / "System" / "Default.ini", folder / "Default.ini");
		std::filesystem::copy_file(game / "System" / "UMenu.int", folder / "UMenu.int");

		IniFile system((folder / "Default.ini").string());
		EXPECT_EQ(system.GetValue("URL", "MapExt"), "unr");
		// The fallback 0 differs from the expected port, so a missing key cannot pass.
		EXPECT_EQ(system.GetInt("URL", "Port", 0), 7777);
		EXPECT_EQ(system.GetValue("Engine.Engine", "Language"), "int");
		Array<std::string> paths = system.GetValues("Core.System", "Paths");
		// Stops the test before paths[4] could read past the end.
		ASSERT_EQ(paths.Count, 5u);
		EXPECT_EQ(paths[0], "../System/*.u");
		EXPECT_EQ(paths[4], "../Music/*.umx");
		// Index 1 asks for the second value of the repeated key.
		EXPECT_EQ(system.GetValue("Core.System", "LangPaths", "", 1), "../System/*.<lang>");
		EXPECT_EQ(system.GetValue("URL", "Host", "default"), "default");

		// Section names meet in any case: the file spells it "[public]".
		IniFile menu((folder / "UMenu.int").string());
		Array<std::string> objects = menu.GetValues("Public", "Object");
		ASSERT_EQ(objects.Count, 3u);
		// Only the first "=" of the line parts key from value; the later ones stay in the value.
		EXPECT_EQ(objects[1], "(Name=UMenu.UMenuBlueLookAndFeel,Class=Class,MetaClass=UWindow.UWindowLookAndFeel,Description=Ice)");
	}
}
