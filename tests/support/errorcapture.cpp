/*
 * Turns an exception thrown by an action into text; one not derived from std::exception passes
 * through to the caller.
 */
#include "errorcapture.h"

#include <exception>

namespace qetest
{
	std::string ErrorText(const std::function<void()>& action)
	{
		try
		{
			action();
		}
		catch (const std::exception& e)
		{
			return e.what();
		}
		return "(no error)";
	}

	std::string ErrorMessage(const std::function<void()>& action)
	{
		std::string text = ErrorText(action);
		// Without a newline, find gives npos and the whole text stays.
		return text.substr(0, text.find('\n'));
	}

	bool StartsWith(const std::string& text, const std::string& prefix)
	{
		return text.compare(0, prefix.size(), prefix) == 0;
	}
}
