/*
 * Notes how many lines the log holds, runs the action, then returns the later ones: with 5 before
 * and 7 after, the last two.
 */
#pragma once

#include "core/logger.h"

#include <functional>
#include <string>
#include <vector>

namespace qetest
{
	// The log lines written while the action ran.
	inline std::vector<std::string> LoggedDuring(const std::function<void()>& action)
	{
		size_t before = Logger::Instance().GetLines().size();
		action();
		std::vector<std::string> lines;
		size_t i = 0;
		for (const LogMessageLine& line : Logger::Instance().GetLines())
		{
			if (i++ >= before)
				lines.push_back(line.Text);
		}
		return lines;
	}
}
