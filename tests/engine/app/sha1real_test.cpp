// ctest-labels: gamedata
#include "app/sha1.h"

#include "gamedata.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <sstream>

namespace fs = std::filesystem;

namespace
{
	// Every package of the real game, digested by us and by the system's sha1sum.
	TEST(SHA1FileReal, EveryGamePackageEqualsSha1sum)
	{
		QE_REQUIRE_GAMEDATA(game);
		qetest::CommandResult listed = qetest::RunCommand("cd '" + game.string() + "' && find . -type f -print0 | sort -z | xargs -0 sha1sum", "");
		ASSERT_EQ(listed.status, 0);

		std::istringstream lines(listed.output);
		std::string line;
		int files = 0;
		while (std::getline(lines, line))
		{
			ASSERT_GT(line.size(), 42u) << line;
			std::string expected = line.substr(0, 40);
			fs::path file = game / line.substr(42);
			EXPECT_EQ(SHA1File(file.string()), expected) << file;
			files++;
		}
		EXPECT_GT(files, 0);
	}
}
