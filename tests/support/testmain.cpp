// The entry of every test program. Runs the tests as GoogleTest's own entry
// does, but tells a run in which tests were skipped apart from one in which
// all of them ran: the status is then SkippedStatus, which CTest reports as
// "Skipped" instead of "Passed". A failure still gives status 1.
//
// Each test area builds one program from all of its test files. With
// --qe_test_file=NAME_test.cpp the program runs only the tests defined in
// that file (each CTest test does so); an explicit --gtest_filter still
// narrows them further.

#include "testmain.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace
{
	constexpr std::string_view FileOption = "--qe_test_file=";

	bool IsFile(const char* path, const std::string& name)
	{
		std::string_view full = path ? path : "";
		if (full == name)
			return true;
		return full.size() > name.size() && full.ends_with(name) && full[full.size() - name.size() - 1] == '/';
	}

	// The GoogleTest filter that selects the tests of one source file: a whole
	// suite where all of its tests are in that file, single tests elsewhere.
	// Empty when the file has no tests.
	std::string FilterOfFile(const std::string& name)
	{
		const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
		std::vector<std::string> patterns;
		for (int s = 0; s < unit.total_test_suite_count(); s++)
		{
			const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
			std::vector<std::string> names;
			for (int t = 0; t < suite.total_test_count(); t++)
			{
				const ::testing::TestInfo& info = *suite.GetTestInfo(t);
				if (IsFile(info.file(), name))
					names.push_back(std::string(suite.name()) + "." + info.name());
			}
			if (names.empty())
				continue;
			if (static_cast<int>(names.size()) == suite.total_test_count())
				patterns.push_back(std::string(suite.name()) + ".*");
			else
				patterns.insert(patterns.end(), names.begin(), names.end());
		}
		std::string filter;
		for (const std::string& pattern : patterns)
			filter += (filter.empty() ? "" : ":") + pattern;
		return filter;
	}

	// Whether a name matches one GoogleTest pattern ('*' any run, '?' any one).
	bool MatchesPattern(const char* pattern, const char* name)
	{
		if (*pattern == '\0')
			return *name == '\0';
		if (*pattern == '*')
			return MatchesPattern(pattern + 1, name) || (*name != '\0' && MatchesPattern(pattern, name + 1));
		if (*name == '\0' || (*pattern != '?' && *pattern != *name))
			return false;
		return MatchesPattern(pattern + 1, name + 1);
	}

	bool MatchesAny(const std::string& patterns, const std::string& name)
	{
		size_t start = 0;
		while (start <= patterns.size())
		{
			size_t end = patterns.find(':', start);
			if (end == std::string::npos)
				end = patterns.size();
			if (MatchesPattern(patterns.substr(start, end - start).c_str(), name.c_str()))
				return true;
			start = end + 1;
		}
		return false;
	}

	// Whether a test's full name passes a GoogleTest filter ("positive-negative").
	bool MatchesFilter(const std::string& filter, const std::string& name)
	{
		size_t dash = filter.find('-');
		std::string positive = filter.substr(0, dash);
		if (positive.empty())
			positive = "*";
		if (!MatchesAny(positive, name))
			return false;
		return dash == std::string::npos || !MatchesAny(filter.substr(dash + 1), name);
	}

	// The tests that pass both filters, as a filter of their full names.
	std::string Intersect(const std::string& fileFilter, const std::string& userFilter)
	{
		std::string names;
		const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
		for (int s = 0; s < unit.total_test_suite_count(); s++)
		{
			const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
			for (int t = 0; t < suite.total_test_count(); t++)
			{
				std::string full = std::string(suite.name()) + "." + suite.GetTestInfo(t)->name();
				if (MatchesFilter(fileFilter, full) && MatchesFilter(userFilter, full))
					names += (names.empty() ? "" : ":") + full;
			}
		}
		return names.empty() ? "-*" : names;
	}
}

int main(int argc, char** argv)
{
	::testing::InitGoogleTest(&argc, argv);

	std::string file;
	for (int i = 1; i < argc; i++)
	{
		std::string_view arg = argv[i];
		if (arg.starts_with(FileOption))
			file = arg.substr(FileOption.size());
		else
		{
			std::fprintf(stderr, "unknown argument: %s\n", argv[i]);
			return 1;
		}
	}
	if (!file.empty())
	{
		std::string fileFilter = FilterOfFile(file);
		if (fileFilter.empty())
		{
			std::fprintf(stderr, "no tests are defined in %s\n", file.c_str());
			return 1;
		}
		std::string userFilter = GTEST_FLAG_GET(filter);
		if (userFilter == "*")
			GTEST_FLAG_SET(filter, fileFilter);
		else
			GTEST_FLAG_SET(filter, Intersect(fileFilter, userFilter));
	}

	int status = RUN_ALL_TESTS();
	const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
	if (status == 0 && unit.skipped_test_count() > 0)
	{
		std::printf("%d test(s) skipped: the run did not check everything\n", unit.skipped_test_count());
		return qetest::SkippedStatus;
	}
	return status;
}
