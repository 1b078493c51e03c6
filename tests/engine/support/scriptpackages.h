#pragma once

#include "package/packagemanager.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace enginetest
{
	struct ScriptPackageLoad
	{
		std::string Name;
		Package* Loaded = nullptr;
		// The first line of the error that stopped the load; empty when it loaded.
		std::string Error;
	};

	struct ScriptPackages
	{
		// The packages whose imports all exist, in load order.
		std::vector<ScriptPackageLoad> Loads;
		// Package -> the absent package it needs, directly or through another.
		std::map<std::string, std::string> Skipped;
		// What was logged while they loaded.
		std::vector<std::string> LogLines;
	};

	// Adds every package file of the game folder to the manager, then loads
	// every script package of its System folder (and, when asked, every map)
	// whose imports exist, object by object: Core first, then Engine, then the
	// rest in name order. Prints a line for each package it skips. A failed
	// load is recorded and the next one goes on.
	ScriptPackages LoadScriptPackages(PackageManager& manager, const std::filesystem::path& gameFolder, bool withMaps = false);
}
