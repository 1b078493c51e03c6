/*
 * Runs each text of one table through both splitters of console text: SplitCommands cuts at '|',
 * trims the pieces and drops empty ones, while SplitWords cuts only at runs of spaces and tabs.
 */
#include "app/engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
	// Gives EXPECT_EQ the same vector type as the expected lists in the table.
	std::vector<std::string> ToVector(const Array<std::string>& items)
	{
		return std::vector<std::string>(items.begin(), items.end());
	}

	struct SplitCase
	{
		const char* text;
		std::vector<std::string> commands;
		std::vector<std::string> words;
	};

	TEST(CommandText, CommandsAndWords)
	{
		// Quotes and '|' are plain characters to SplitWords: "|| a ||b|" holds the commands a and
		// b, but the words ||, a and ||b|.
		const SplitCase cases[] = {
			{ "", {}, {} },
			{ " \t ", {}, {} },
			{ "Jump", { "Jump" }, { "Jump" } },
			{ "Axis aMouseX Speed=6.0", { "Axis aMouseX Speed=6.0" }, { "Axis", "aMouseX", "Speed=6.0" } },
			{ " Count bXAxis |\tAxis aMouseX  Speed=6.0 ", { "Count bXAxis", "Axis aMouseX  Speed=6.0" }, { "Count", "bXAxis", "|", "Axis", "aMouseX", "Speed=6.0" } },
			{ "|| a ||b|", { "a", "b" }, { "||", "a", "||b|" } },
			{ "say \"hello there\"", { "say \"hello there\"" }, { "say", "\"hello", "there\"" } },
			{ "a\t\tb", { "a\t\tb" }, { "a", "b" } },
		};
		for (const SplitCase& c : cases)
		{
			EXPECT_EQ(ToVector(Engine::SplitCommands(c.text)), c.commands) << "text: '" << c.text << "'";
			EXPECT_EQ(ToVector(Engine::SplitWords(c.text)), c.words) << "text: '" << c.text << "'";
		}
	}
}
