/*
 * Covers how program arguments become options and positional entries, how options are looked up,
 * and how their text is read as numbers. Arguments pass through Parse into a CommandLine, whose
 * OptionValues and PositionalArgs are compared with tables of expected results. The two number
 * readers are tried on their own and differ on bad input: LeadingInteger always yields a number,
 * while WholeNumber yields nothing.
 */
#include "core/commandline.h"
#include "core/numbertext.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace
{
	CommandLine Parse(const std::vector<std::string>& args)
	{
		Array<std::string> list;
		for (const std::string& arg : args)
			list.Add(arg);
		return CommandLine(list);
	}

	// Copies into a standard vector so that the result compares directly with the expected table.
	std::vector<std::string> Positional(const CommandLine& line)
	{
		return std::vector<std::string>(line.PositionalArgs.begin(), line.PositionalArgs.end());
	}

	TEST(CommandLine, ArgumentsSplitIntoOptionsAndFolders)
	{
		struct Case
		{
			std::vector<std::string> Args;
			std::map<std::string, std::string> Options;
			std::vector<std::string> Positional;
		};
		// An argument is an option when it starts with a dash and has something after it; a lone
		// "-" is positional. The name ends at the first "=", so "--url=a=b" has the value "a=b",
		// and "-=x" has the name "-". Names keep their case, and a repeated name keeps the last
		// value.
		const Case cases[] = {
			{ { "--url=DM-Deck16?game=X" }, { { "--url", "DM-Deck16?game=X" } }, {} },
			{ { "--url=a=b" }, { { "--url", "a=b" } }, {} },
			{ { "-e=436" }, { { "-e", "436" } }, {} },
			{ { "--autolaunch" }, { { "--autolaunch", "" } }, {} },
			{ { "C:\\Games\\UT" }, {}, { "C:\\Games\\UT" } },
			{ { "/games/ut", "Second Folder" }, {}, { "/games/ut", "Second Folder" } },
			{ { "--" }, { { "--", "" } }, {} },
			{ { "-=x" }, { { "-", "x" } }, {} },
			{ { "-" }, {}, { "-" } },
			{ { "" }, {}, { "" } },
			{ { "-x=1" }, { { "-x", "1" } }, {} },
			{ { "--url=A", "--url=B" }, { { "--url", "B" } }, {} },
			{ { "--URL=A" }, { { "--URL", "A" } }, {} },
			{ { "--url=" }, { { "--url", "" } }, {} },
			// Values are kept exactly: no trimming, no unquoting.
			{ { "--game= \"X\" " }, { { "--game", " \"X\" " } }, {} },
			{ { "a", "--logfile=x.txt", "b" }, { { "--logfile", "x.txt" } }, { "a", "b" } },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Args.empty() ? "" : c.Args[0]);
			CommandLine line = Parse(c.Args);
			EXPECT_EQ(line.OptionValues, c.Options);
			EXPECT_EQ(Positional(line), c.Positional);
		}
	}

	TEST(CommandLine, LookUpTakesTheShortNameFirstAndAPresentOptionOverTheDefault)
	{
		struct Case
		{
			std::vector<std::string> Args;
			bool Has;
			std::string Value;
		};
		// The short name wins wherever it stands: "-u=A" beats "--url=B" in either order. Without
		// its dash, "u=A" is positional, so the lookup falls back to "X".
		const Case cases[] = {
			{ { "--url" }, true, "" }, // present, empty value: not the default
			{ { "-u=A", "--url=B" }, true, "A" },
			{ { "--url=B", "-u=A" }, true, "A" },
			{ { "--url=A", "--url=B" }, true, "B" },
			{ { "--URL=A" }, false, "X" },
			{ { "-U=A" }, false, "X" },
			{ {}, false, "X" },
			{ { "u=A" }, false, "X" },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Args.empty() ? "(none)" : c.Args[0]);
			CommandLine line = Parse(c.Args);
			EXPECT_EQ(line.HasArg("-u", "--url"), c.Has);
			EXPECT_EQ(line.GetArg("-u", "--url", "X"), c.Value);
		}

		// HasArg asks only about presence, so a value of "0" still counts as having the option.
		CommandLine line = Parse({ "--autolaunch=0" });
		EXPECT_TRUE(line.HasArg("", "--autolaunch"));
		// An empty name is never looked up, even when "" could be a key.
		EXPECT_FALSE(Parse({ "--" }).HasArg("", ""));
		EXPECT_EQ(line.GetArg("", "", "d"), "d");
	}

	TEST(CommandLine, LeadingIntegerReadsAsAtoiDoes)
	{
		// Leading blanks and one sign are accepted, then digits up to the first other character.
		// "- 7" gives 0 because a digit must follow the sign directly. Values out of range stop at
		// the nearest 32-bit limit, a case the C standard leaves undefined for atoi.
		const std::pair<const char*, int32_t> cases[] = {
			{ "436", 436 }, { "abc", 0 }, { "", 0 }, { "300x", 300 }, { "  -12", -12 }, { "+7", 7 },
			{ "- 7", 0 }, { "\t42", 42 }, { "99999999999", INT32_MAX }, { "-99999999999", INT32_MIN },
			{ "-2147483648", INT32_MIN }, { "2147483647", INT32_MAX },
		};
		for (const auto& [text, value] : cases)
			EXPECT_EQ(LeadingInteger(text), value) << '"' << text << '"';
	}

	// An option's value is a number only as a whole: nothing before or
	// after the digits, nothing past the 32-bit range.
	TEST(CommandLine, WholeNumberTakesOnlyANumberAsAWhole)
	{
		// "0" gives 0 while "abc" gives no value, so a caller can tell the two apart. One past the
		// maximum, 2147483648, is refused and not clamped as LeadingInteger would do.
		const std::pair<const char*, std::optional<int32_t>> cases[] = {
			{ "436", 436 }, { "0", 0 }, { "-5", -5 }, { "+60", 60 }, { "2147483647", INT32_MAX }, { "-2147483648", INT32_MIN },
			{ "", std::nullopt }, { "abc", std::nullopt }, { "436xyz", std::nullopt }, { " 60", std::nullopt }, { "60 ", std::nullopt },
			{ "+", std::nullopt }, { "-", std::nullopt }, { "+-5", std::nullopt }, { "1.5", std::nullopt }, { "2147483648", std::nullopt },
			{ "99999999999", std::nullopt },
		};
		for (const auto& [text, value] : cases)
			EXPECT_EQ(WholeNumber(text), value) << '"' << text << '"';
	}
}
