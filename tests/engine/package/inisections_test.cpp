// The keys of an ini section are made when the section is first looked at:
// whichever way a file is first used (a look-up of one section, a value set,
// a copy, a move, a save), every section reads as when all were made at once.
#include "package/inifile.h"

#include "scratch.h"
#include "textfixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace std::string_literals;
using qetest::ReadFileBytes;
using qetest::WriteFileBytes;

namespace
{
	// Every section, "+" after the header of one whose keys count as added.
	std::string Dump(const IniFile& ini, bool withAdded = true)
	{
		std::string out;
		for (const IniSection& section : ini.Sections())
		{
			out += "[" + section.name + "]" + (withAdded && section.keysAdded ? "+" : "") + "\n";
			for (const IniKey& key : section.keys)
			{
				for (const std::string& value : key.values)
					out += key.name + "=" + value + "\n";
			}
		}
		return out;
	}

	// One section as a look-up sees it, made when it was first asked for.
	std::string DumpSection(const IniFile& ini, const std::string& name)
	{
		const IniSection* section = ini.FindSection(IniNameHash(name));
		if (!section)
			return "missing";
		std::string out = section->name + ":";
		for (const IniKey& key : section->keys)
		{
			out += " " + key.name + "=";
			for (const std::string& value : key.values)
				out += "(" + value + ")";
		}
		return out;
	}

	class IniSectionsTest : public ::testing::Test
	{
	protected:
		qetest::ScratchFolder folder{ "qe-inisections" };

		std::string PathOf(const std::string& name) { return (folder / name).string(); }

		IniFile Load(const std::string& bytes, const std::string& name = "test.ini")
		{
			WriteFileBytes(folder / name, bytes);
			return IniFile(PathOf(name));
		}
	};

	struct ShapeCase
	{
		const char* what;
		std::string text;
		std::string model;
	};

	const ShapeCase ShapeCases[] = {
		{ "one header and nothing else", "[Only]", "" },
		{ "one header and a CR", "[Only]\r", "" },
		{ "a last line without its end", "[S]\nA=1\nB=2", "[S]+\nA=1\nB=2\n" },
		{ "a CR at the very end", "[S]\nA=1\r", "[S]+\nA=1\n" },
		{ "CR alone between lines", "[S]\rA=1\rB=2\r[T]\rC=3", "[S]+\nA=1\nB=2\n[T]+\nC=3\n" },
		{ "CR LF between lines", "[S]\r\nA=1\r\n\r\nB=2\r\n", "[S]+\nA=1\nB=2\n" },
		{ "empty sections between full ones", "[A]\n[B]\n\n[C]\nK=1\n[D]\n[E]\nL=2\n[F]\n", "[C]+\nK=1\n[E]+\nL=2\n" },
		{ "a repeated key keeps each value", "[S]\nK=1\nk=2\nK=3\n", "[S]+\nK=1\nK=2\nK=3\n" },
		{ "a section repeated around others", "[A]\nX=1\n[B]\nY=1\n[a]\nX=2\nZ=1\n[B]\nY=2\n", "[A]+\nX=1\nX=2\nZ=1\n[B]+\nY=1\nY=2\n" },
		{ "keys with array brackets", "[S]\nPaths[0]=a\nPaths[1]=b\npaths[0]=c\n", "[S]+\nPaths[0]=a\nPaths[0]=c\nPaths[1]=b\n" },
		{ "= in the value and blanks around it", "[S]\n K \t=\t a = b \n", "[S]+\nK=a = b\n" },
		{ "an = right at the end", "[S]\nK=", "[S]+\nK=\n" },
		{ "an = at the end of a long run", "[S]\n" + std::string(61, 'k') + "=", "[S]+\n" + std::string(61, 'k') + "=\n" },
		{ "a header right after a key line without blanks", "K=1\n[S]\nL=2", "[]+\nK=1\n[S]+\nL=2\n" },
	};

	TEST_F(IniSectionsTest, FileShapesReadAsTheirModel)
	{
		for (const ShapeCase& c : ShapeCases)
		{
			SCOPED_TRACE(c.what);
			EXPECT_EQ(Dump(Load(c.text)), c.model);
		}
	}

	// A line longer than any block the scan reads at once, with the "=" and the
	// line end at every position within the last block.
	TEST_F(IniSectionsTest, LongLinesSplitAtTheirFirstEquals)
	{
		for (size_t length : { size_t(7), size_t(8), size_t(9), size_t(63), size_t(64), size_t(65), size_t(100000) })
		{
			for (const char* end : { "", "\n", "\r\n", "\r" })
			{
				SCOPED_TRACE(std::to_string(length) + " " + std::to_string(std::string(end).size()));
				std::string name(length, 'n');
				std::string value(length + 3, 'v');
				value[length / 2] = '=';
				// Without a line end the line is the file's last.
				const bool last = std::string(end).empty();
				IniFile ini = Load("[S]\n" + name + "=" + value + end + (last ? "" : "Next=1"));
				EXPECT_EQ(ini.GetValue("S", name), value);
				EXPECT_EQ(ini.GetValue("S", "Next"), last ? "" : "1");
			}
		}
	}

	// The first "=" and the line end at every position of the blocks the
	// scan reads, with bytes that are neither beside them: one file of many
	// sections, one line each, lines ending in every way.
	TEST_F(IniSectionsTest, EqualsAndLineEndsFoundWhereverTheyFall)
	{
		const char* filler = "a\x0B\x0C#\x1A<>\x7F\x0E~!=b"; // ASCII: read as it is
		const char* ends[] = { "\n", "\r", "\r\n" };
		std::string text;
		struct Expected
		{
			std::string section;
			std::string name;
			std::string value;
		};
		std::vector<Expected> expected;
		for (size_t nameLength = 1; nameLength <= 40; nameLength++)
		{
			for (size_t valueLength = 0; valueLength <= 40; valueLength++)
			{
				std::string name, value;
				for (size_t i = 0; i < nameLength; i++)
					name += filler[i % 11]; // no "=" among them
				for (size_t i = 0; i < valueLength; i++)
					value += filler[(i + nameLength) % 13];
				if (!value.empty())
					value.back() = 'z'; // a blank at the end would be cut
				std::string section = "S" + std::to_string(nameLength) + "_" + std::to_string(valueLength);
				text += "[" + section + "]\n" + name + "=" + value + ends[(nameLength + valueLength) % 3];
				expected.push_back({ section, name, value });
			}
		}
		IniFile ini = Load(text);
		for (const Expected& e : expected)
		{
			const IniSection* section = ini.FindSection(IniNameHash(e.section));
			ASSERT_NE(section, nullptr) << e.section;
			ASSERT_EQ(section->keys.Count, 1u) << e.section;
			EXPECT_EQ(section->keys[0].name, e.name) << e.section;
			ASSERT_EQ(section->keys[0].values.Count, 1u) << e.section;
			EXPECT_EQ(section->keys[0].values[0], e.value) << e.section;
		}
		EXPECT_EQ(ini.Sections().Count, expected.size());
	}

	// Random files used first through one of the entry points, then read as a
	// whole: each must match the same file with every section made at once.
	TEST_F(IniSectionsTest, EveryFirstUseGivesTheSameFile)
	{
		const char* ends[] = { "\n", "\r\n", "\r" };
		std::mt19937 random(2026);
		for (int round = 0; round < 60; round++)
		{
			std::string text;
			int lines = 20 + int(random() % 300);
			for (int i = 0; i < lines; i++)
			{
				int kind = int(random() % 12);
				if (kind == 0)
					text += "[Sect" + std::to_string(random() % 5) + "]";
				else if (kind == 1)
					text += "; comment=" + std::to_string(i);
				else
				{
					// Sect0's few names are repeated into a long section.
					std::string name = "Key" + std::to_string(random() % 40);
					text += name + "=" + std::to_string(random() % 1000) + std::string(random() % 24, 'x');
				}
				if (i + 1 < lines || random() % 2)
					text += ends[random() % std::size(ends)];
			}
			const std::string expected = Dump(Load(text));
			SCOPED_TRACE("round " + std::to_string(round) + " use " + std::to_string(round % 6));

			IniFile ini = Load(text);
			// Sections looked at in a random order, one at a time.
			std::vector<std::string> order = { "sect3", "SECT1", "", "Sect4", "sect0", "Sect2", "Missing" };
			std::shuffle(order.begin(), order.end(), random);
			std::vector<std::string> looked;
			switch (round % 6)
			{
			case 0:
				for (const std::string& name : order)
					looked.push_back(DumpSection(ini, name));
				break;
			case 1:
				// A value set in a section not looked at yet joins its keys.
				ini.SetValue(order[0], "Key1", "set", -1);
				break;
			case 2:
			{
				// A copy and a move taken before anything was looked at; a copy
				// counts no key as added.
				IniFile copy(ini);
				IniFile moved(std::move(ini));
				ASSERT_EQ(Dump(copy), Dump(Load(text, "whole.ini"), false));
				ini = std::move(moved);
				break;
			}
			case 3:
				looked.push_back(DumpSection(ini, order[0]));
				ini.SetValues(order[1], "Key2", { "a", "b" });
				break;
			case 4:
				looked.push_back(ini.GetValue(order[0], "Key3") + "|" + ini.GetValue(order[1], "Key3", "", 1));
				break;
			default:
				ini.SetValue("Sect0", "Key39", "merged", 0);
				ini.Save();
				break;
			}

			IniFile whole = Load(text, "whole.ini");
			(void)whole.Sections();
			switch (round % 6)
			{
			case 0:
				for (size_t i = 0; i < order.size(); i++)
					EXPECT_EQ(looked[i], DumpSection(whole, order[i])) << order[i];
				EXPECT_EQ(Dump(ini), expected);
				break;
			case 1:
				whole.SetValue(order[0], "Key1", "set", -1);
				EXPECT_EQ(Dump(ini), Dump(whole));
				break;
			case 2:
				EXPECT_EQ(Dump(ini), expected);
				break;
			case 3:
				EXPECT_EQ(looked[0], DumpSection(whole, order[0]));
				whole.SetValues(order[1], "Key2", { "a", "b" });
				EXPECT_EQ(Dump(ini), Dump(whole));
				break;
			case 4:
				EXPECT_EQ(looked[0], whole.GetValue(order[0], "Key3") + "|" + whole.GetValue(order[1], "Key3", "", 1));
				EXPECT_EQ(Dump(ini), expected);
				break;
			default:
				whole.SetValue("Sect0", "Key39", "merged", 0);
				whole.MergeInto(PathOf("whole.ini"));
				EXPECT_EQ(ReadFileBytes(folder / "test.ini"), ReadFileBytes(folder / "whole.ini"));
				EXPECT_EQ(Dump(ini), Dump(whole));
				break;
			}
		}
	}

	// A file written anew before any section was looked at keeps every key.
	TEST_F(IniSectionsTest, WritingAnewBeforeAnyLookUpKeepsEverything)
	{
		IniFile ini = Load("[B]\nK=1\n[A]\nL=2\nL=3\n");
		ini.WriteAnew(PathOf("anew.ini"));
		EXPECT_EQ(ReadFileBytes(folder / "anew.ini"), "[B]\nK=1\n\n[A]\nL=2\nL=3\n\n");
	}
}
