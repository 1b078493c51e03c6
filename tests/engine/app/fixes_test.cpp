// The optional fixes' registry: resolution from the command line, list
// membership, reports of unknown ids, and the run's fixed states.

#include "core/commandline.h"
#include "app/mods/modregistry.h"
#include "app/staticdata.h"

#include "logcapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
	using namespace HP1::Mods;

	CommandLine Parse(std::initializer_list<const char*> args)
	{
		Array<std::string> list;
		for (const char* arg : args)
			list.Add(arg);
		return CommandLine(list);
	}

	// The states as a string of 0 and 1 in table order.
	std::string ResolvedStates()
	{
		std::string states;
		for (const ModInfo& mod : GetModTable())
			states += ResolveFromCommandLine(mod) ? '1' : '0';
		return states;
	}

	// Publishes a command line for the scope.
	struct CommandLineScope
	{
		explicit CommandLineScope(const CommandLine& commandLine) { CommandLine::Set(&commandLine); }
		~CommandLineScope() { CommandLine::Set(nullptr); }
	};
}

TEST(Fixes, TableHoldsTheElevenFixesInOrder)
{
	std::vector<std::string> ids;
	for (const ModInfo& mod : GetModTable())
		ids.push_back(mod.id);
	EXPECT_EQ(ids, (std::vector<std::string>{ "cutscene-skip", "storybook-skip", "discord", "fast-forward", "frame-limit", "texture-overrides", "free-cam",
					   "improved-movement", "splash-skip", "intro-skip", "loading-screen-hold" }));
}

TEST(Fixes, ResolutionTakesTheFirstRuleThatApplies)
{
	// Table order: cutscene-skip storybook-skip discord fast-forward frame-limit
	// texture-overrides free-cam improved-movement splash-skip intro-skip loading-screen-hold.
	struct Case
	{
		std::initializer_list<const char*> args;
		const char* states;
	};
	const Case cases[] = {
		{ {}, "11111101101" },
		{ { "--vanilla" }, "00000000000" },
		{ { "--vanilla", "--mod=free-cam" }, "00000010000" },
		{ { "--vanilla", "--skip-intro" }, "00000000010" },
		{ { "--mod=all", "--no-mod=discord" }, "11011111111" },
		{ { "--mod=all", "--vanilla" }, "00000000000" },
		{ { "--no-mod=all", "--skip-splash" }, "00000000100" },
		{ { "--mod=improved-movement", "--classic-movement" }, "11111101101" },
		{ { "--classic-movement", "--no-discord" }, "11011100101" },
		// Named in both lists: off. Ids match exactly.
		{ { "--mod=free-cam,discord", "--no-mod=free-cam" }, "11111101101" },
		{ { "--mod=Free-Cam" }, "11111101101" },
		{ { "--mod=free-cam," }, "11111111101" },
		// A blank after the comma is part of the element.
		{ { "--mod=discord, free-cam" }, "11111101101" },
		// Switches count only with their exact text.
		{ { "--skip-intro=0" }, "11111101111" },
		{ { "-skip-intro", "--Vanilla" }, "11111101101" },
	};
	for (const Case& c : cases)
	{
		CommandLine commandLine = Parse(c.args);
		CommandLineScope scope(commandLine);
		std::string trace;
		for (const char* arg : c.args)
			trace += std::string(arg) + " ";
		SCOPED_TRACE(trace);
		EXPECT_EQ(ResolvedStates(), c.states);
	}

	// Without a command line every fix takes its default.
	EXPECT_EQ(ResolvedStates(), "11111101101");
}

TEST(Fixes, ListContainsWholeElementsOnly)
{
	EXPECT_TRUE(ListContains("a,b", "a"));
	EXPECT_TRUE(ListContains("a,b", "b"));
	EXPECT_FALSE(ListContains("a, b", "b"));
	EXPECT_TRUE(ListContains("a, b", " b"));
	EXPECT_FALSE(ListContains("ab", "a"));
	EXPECT_FALSE(ListContains("", "a"));
	EXPECT_TRUE(ListContains("", ""));
	EXPECT_TRUE(ListContains("a,", ""));
	EXPECT_FALSE(ListContains("A", "a"));
}

TEST(Fixes, UnknownIdsInTheListsAreReportedInOrder)
{
	CommandLine commandLine = Parse({ "--mod=Free-Cam,all,free-cam,,freecam", "--no-mod=" });
	CommandLineScope scope(commandLine);
	std::vector<std::string> lines = qetest::LoggedDuring([] {
		CheckModList("--mod");
		CheckModList("--no-mod");
	});
	EXPECT_EQ(lines, (std::vector<std::string>{ "--mod: no mod named 'Free-Cam' (--list-mods lists them)", "--mod: no mod named '' (--list-mods lists them)",
						 "--mod: no mod named 'freecam' (--list-mods lists them)" }));
}

// The store is filled once per process, so this is the only test that asks IsOn.
TEST(Fixes, StatesAreFixedByTheFirstQuestion)
{
	CommandLine first = Parse({ "--mod=free-cam,bogus", "--no-mod=discord" });
	std::vector<std::string> lines;
	{
		CommandLineScope scope(first);
		lines = qetest::LoggedDuring([] {
			EXPECT_TRUE(IsOn("free-cam"));
			EXPECT_FALSE(IsOn("discord"));
			EXPECT_TRUE(IsOn("cutscene-skip"));
		});
	}
	EXPECT_EQ(lines, (std::vector<std::string>{ "--mod: no mod named 'bogus' (--list-mods lists them)" }));

	// Another command line changes nothing, and reports nothing again.
	CommandLine second = Parse({ "--vanilla", "--mod=bogus" });
	CommandLineScope scope(second);
	lines = qetest::LoggedDuring([] {
		EXPECT_TRUE(IsOn("free-cam"));
		EXPECT_FALSE(IsOn("discord"));
		EXPECT_TRUE(IsOn("splash-skip"));
	});
	EXPECT_TRUE(lines.empty());

	// An id that names no fix is logged at every question and answered false.
	lines = qetest::LoggedDuring([] {
		EXPECT_FALSE(IsOn("fastforward"));
		EXPECT_FALSE(IsOn("fastforward"));
	});
	EXPECT_EQ(lines, (std::vector<std::string>{ "Mods::IsOn: no mod named 'fastforward'", "Mods::IsOn: no mod named 'fastforward'" }));
}

TEST(StoryLevels, FixedValues)
{
	EXPECT_EQ(OpaqueWhite, (std::array<float, 4>{ 1.0f, 1.0f, 1.0f, 1.0f }));
	EXPECT_EQ(MoveSequenceName(), NameString("move"));
	EXPECT_EQ(MoveSequenceName().ToString(), "Move");
}
