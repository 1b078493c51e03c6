#pragma once

// Calls of natives the way the script machine makes them: the body in the
// native table, found by native index or (index 0) by class and function
// name, gets Self and one value per script parameter (the return value
// last), converts them through its typed binding and writes its results
// through those values. And the log lines written meanwhile.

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
#include <utility>
#include <vector>

namespace nativetest
{
	using Values = std::vector<ExpressionValue>;

	// The body registered under the index, or with index 0 under the class
	// and function name; fails the test when there is none.
	inline const NativeFunc* FindNative(int32_t index, const char* className, const char* name)
	{
		const NativeFunc* body = index != 0 ? NativeFunctions::FindNative(index) : NativeFunctions::FindNative(NameString(name), NameString(className));
		EXPECT_TRUE(body && *body) << className << "." << name << " (" << index << ") is not registered";
		return body && *body ? body : nullptr;
	}

	// Runs the native on the values; false when it is not registered. A
	// typed native given fewer values than it reads fails the test instead
	// of reading past them.
	inline bool CallNative(int32_t index, const char* className, const char* name, UObject* self, Values& values)
	{
		const NativeFunc* body = FindNative(index, className, name);
		if (!body)
			return false;
		const NativeThunk* thunk = index != 0 ? NativeFunctions::FindThunk(index) : NativeFunctions::FindThunk(NameString(name), NameString(className));
		if (thunk && values.size() < thunk->ValueCount)
		{
			ADD_FAILURE() << className << "." << name << " (" << index << ") reads " << thunk->ValueCount << " values, given " << values.size();
			return false;
		}
		(*body)(self, values.data());
		return true;
	}

	inline bool CallNative(int32_t index, UObject* self, Values& values)
	{
		return CallNative(index, "", "", self, values);
	}

	// The native by index on Self and the arguments given; the values missing
	// up to the number the typed binding reads are None (omitted optional
	// arguments). The values after the call, one per argument given: out
	// variables and the result hold what the native wrote.
	template<typename... Args>
	Values CallNative(int32_t index, UObject* self, Args&&... args)
	{
		Values values;
		(values.push_back(ExpressionValue(std::forward<Args>(args))), ...);
		const size_t given = values.size();
		if (const NativeThunk* thunk = NativeFunctions::FindThunk(index))
		{
			while (values.size() < thunk->ValueCount)
				values.push_back(ExpressionValue());
		}
		CallNative(index, self, values);
		values.resize(given);
		return values;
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
