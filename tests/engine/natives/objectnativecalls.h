#pragma once

// Calls of the natives of script class Object the way the script machine
// makes them: the registered body, found by native index or by name, gets
// Self and one value per script parameter (the return value last), and
// writes its results through those values. And the log lines written
// meanwhile.

#include "core/logger.h"
#include "core/namestring.h"
#include "vm/expressionvalue.h"
#include "vm/nativefunctions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <list>
#include <string>
#include <vector>

namespace nativetest
{
	using Values = std::vector<ExpressionValue>;

	// The body registered under the index, or by name for class Object; fails
	// the test when there is none.
	inline const NativeFunc* FindObjectNative(int32_t index, const char* name)
	{
		const NativeFunc* body = index != 0 ? NativeFunctions::FindNative(index) : NativeFunctions::FindNative(NameString(name), NameString("Object"));
		EXPECT_TRUE(body && *body) << name << " (" << index << ") is not registered";
		return body && *body ? body : nullptr;
	}

	// Runs the native on the values; false when it is not registered.
	inline bool CallObjectNative(int32_t index, const char* name, UObject* self, Values& values)
	{
		const NativeFunc* body = FindObjectNative(index, name);
		if (!body)
			return false;
		(*body)(self, values.data());
		return true;
	}

	// The lines logged from construction on.
	class LoggedLines
	{
	public:
		LoggedLines() : start(Logger::Instance().GetLines().size()) {}

		std::vector<std::string> Texts() const
		{
			std::vector<std::string> texts;
			std::list<LogMessageLine> lines = Logger::Instance().GetLines();
			auto it = lines.begin();
			std::advance(it, std::min(start, lines.size()));
			for (; it != lines.end(); ++it)
				texts.push_back(it->Text);
			return texts;
		}

	private:
		size_t start;
	};

	inline bool AnyContains(const std::vector<std::string>& lines, const std::string& text)
	{
		for (const std::string& line : lines)
		{
			if (line.find(text) != std::string::npos)
				return true;
		}
		return false;
	}
}
