#pragma once

#include <functional>
#include <string>

namespace qetest
{
	// The whole text of the exception the action throws, or "(no error)".
	std::string ErrorText(const std::function<void()>& action);

	// The message of the error the action raises: the first line of its text,
	// without the call stacks that ThrowError appends; "(no error)" when none.
	std::string ErrorMessage(const std::function<void()>& action);

	bool StartsWith(const std::string& text, const std::string& prefix);
}
