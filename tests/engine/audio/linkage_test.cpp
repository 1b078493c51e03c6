// The decoder library as built: it exports its two factories and nothing
// else, and the program needs it at load time and imports both factories.

#include "scratch.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

namespace
{
	std::set<std::string> Symbols(const std::string& command)
	{
		auto result = qetest::RunCommand(command, "");
		EXPECT_EQ(result.status, 0) << command;
		std::set<std::string> names;
		std::istringstream lines(result.output);
		std::string line;
		while (std::getline(lines, line))
		{
			// "<address> <type> <name>", or "<type> <name>" for undefined ones.
			std::istringstream fields(line);
			std::string field, last;
			while (fields >> field)
				last = field;
			if (!last.empty())
				names.insert(last);
		}
		return names;
	}
}

TEST(DecoderLibrary, ExportsExactlyTheTwoFactories)
{
	std::set<std::string> defined = Symbols("nm -D --defined-only '" QE_VIDEO_LIBRARY "'");
	EXPECT_EQ(defined, (std::set<std::string>{ "_Z18CreateAudioDecoderii", "_Z18CreateVideoDecoderv" }));
}

TEST(DecoderLibrary, ProgramNeedsItAtLoadTime)
{
	auto dynamic = qetest::RunCommand("readelf -d '" QE_PROGRAM "'", "");
	ASSERT_EQ(dynamic.status, 0);
	EXPECT_NE(dynamic.output.find("(NEEDED)             Shared library: [libQuorvelVideo.so]"), std::string::npos) << dynamic.output;

	std::set<std::string> imported = Symbols("nm -D --undefined-only '" QE_PROGRAM "'");
	EXPECT_EQ(imported.count("_Z18CreateAudioDecoderii"), 1u);
	EXPECT_EQ(imported.count("_Z18CreateVideoDecoderv"), 1u);
}
