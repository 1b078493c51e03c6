#pragma once

#include "deusexpackages.h"

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class PackageManager;
class UClass;

namespace enginetest
{
	// The Deus Ex stand-in classes of DeusExStandInPackages laid out in
	// memory, keyed by class name, for tests that need no package file: each
	// under its base (the bases outside the four packages are one class
	// "Object" with the running game's intrinsic properties), with its own
	// properties of their types behind the base's, runs of bools sharing a
	// word. The manager must exist (its game fixes the intrinsic properties).
	std::map<std::string, UClass*> LayOutDeusExClasses(PackageManager& manager);

	// Binds every Deus Ex property table to the class of its name, as the
	// binding pass would; a class not in the map fills its table with 0xFF.
	void BindDeusExTables(const std::map<std::string, UClass*>& classes);

	// A Deus Ex manager over an empty game folder (it gets only the two ini
	// files a manager opens; no package is read), with the stand-in classes
	// laid out in memory and the tables bound to them. The binding pass is
	// switched off first, as it would look for the packages.
	struct InMemoryDeusEx
	{
		std::unique_ptr<PackageManager> Manager;
		std::map<std::string, UClass*> Classes;
	};
	InMemoryDeusEx StartInMemoryDeusEx(const std::filesystem::path& folder);

	// The natives of these classes that a manager of Unreal Tournament 469d,
	// over an empty game folder, registers, as "Class.Function index": the
	// Deus Ex classes' natives must be none of them.
	std::vector<std::string> NativesAnotherGameRegisters(const std::set<std::string>& classNames);
}
