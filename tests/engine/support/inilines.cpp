/*
 * Edits a text file by reading it whole, replacing the first match and writing everything back, so
 * a search without a match never writes.
 */
#include "inilines.h"

#include "textfixtures.h"

#include <gtest/gtest.h>

namespace enginetest
{
	bool ReplaceIniLine(const std::filesystem::path& file, const std::string& from, const std::string& to)
	{
		std::string text = qetest::ReadFileBytes(file);
		size_t at = text.find(from);
		if (at == std::string::npos)
		{
			ADD_FAILURE() << "no " << from << " in " << file.string();
			return false;
		}
		text.replace(at, from.size(), to);
		qetest::WriteFileBytes(file, text);
		return true;
	}
}
