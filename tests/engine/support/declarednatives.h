#pragma once

#include <set>
#include <string>
#include <vector>

class UClass;

namespace enginetest
{
	// What a class's declared natives found: how many there are, those with
	// no body, and those whose typed body reads another number of values
	// than the function has parameters (with its result). Each entry names
	// the function and its index.
	struct DeclaredNatives
	{
		int Count = 0;
		std::vector<std::string> Missing;
		std::vector<std::string> Mismatched;
	};

	// Looks up every native the class declares, by its index or, without one,
	// by its name under className; the names in knownDifferences may read
	// another number of values on purpose. ownOnly keeps the natives whose
	// owner is the class itself.
	DeclaredNatives CheckDeclaredNatives(UClass* cls, const char* className, const std::set<std::string>& knownDifferences = {}, bool ownOnly = false);

	// The entries one to a line, each indented, for a failure message.
	std::string ListedLines(const std::vector<std::string>& entries);
}
