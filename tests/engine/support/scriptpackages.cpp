/*
 * Loads the script packages of a game folder and reports which loaded, which failed and which were
 * left out. It registers the package files first, then follows the imports of each wanted package
 * to find an absent dependency, and only then loads the remaining ones. Errors raised while
 * following imports pass to the caller, whereas standard exceptions from a load are recorded with
 * that package.
 */
#include "scriptpackages.h"

#include "gamepackagefiles.h"

#include "core/logger.h"
#include "package/package.h"

#include <algorithm>
#include <functional>
#include <iostream>
#include <list>
#include <set>

namespace enginetest
{
	namespace
	{
		// The packages that a package's imports name (the imports without an outer).
		std::set<std::string> ImportedPackages(Package* package)
		{
			std::set<std::string> names;
			for (uint64_t i = 0; i < package->imports.Count; i++)
			{
				const ImportTableEntry& entry = package->imports[i];
				if (entry.OuterRef == 0)
					names.insert(package->GetName(entry.ObjectName).ToString());
			}
			return names;
		}

		std::string FirstLine(const std::string& text)
		{
			// Without a newline, find gives npos and substr returns the whole text.
			return text.substr(0, text.find('\n'));
		}
	}

	ScriptPackages LoadScriptPackages(PackageManager& manager, const std::filesystem::path& gameFolder, bool withMaps)
	{
		ScriptPackages result;
		std::map<std::string, std::filesystem::path> files = GamePackageFiles(gameFolder);
		for (const auto& [name, path] : files)
			manager.AddPackageFile(NameString(name), path.string());

		std::vector<std::string> wanted;
		for (const auto& [name, path] : files)
		{
			std::string folder = path.parent_path().filename().string();
			std::string extension = path.extension().string();
			std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
			if ((folder == "System" && extension == ".u") || (withMaps && extension == ".unr"))
				wanted.push_back(name);
		}

		// A depth-first search that returns the first absent package it meets, or an empty string.
		// If A imports B and B imports C, which the manager does not have, the answer for A is C.
		// The seen set stops packages that import each other from recursing forever.
		std::function<std::string(const std::string&, std::set<std::string>&)> absentImport =
			[&](const std::string& name, std::set<std::string>& seen) -> std::string {
			if (!seen.insert(name).second)
				return {};
			if (!manager.HasPackage(NameString(name)))
				return name;
			for (const std::string& imported : ImportedPackages(manager.GetPackage(NameString(name), NameString())))
			{
				std::string absent = absentImport(imported, seen);
				if (!absent.empty())
					return absent;
			}
			return {};
		};
		for (const std::string& name : wanted)
		{
			// Each package needs a fresh set: a name already seen returns empty, so a shared set
			// would hide an absent package that an earlier search had met.
			std::set<std::string> seen;
			std::string absent = absentImport(name, seen);
			if (!absent.empty())
				result.Skipped[name] = absent;
		}
		for (const auto& [name, absent] : result.Skipped)
			std::cout << "skipped " << name << ": it needs package " << absent << ", which the game data lacks\n";

		size_t mark = Logger::Instance().GetLines().size();
		// The names come out of a map and are already sorted; the stable sort keeps that order
		// among packages of equal rank.
		std::stable_sort(wanted.begin(), wanted.end(), [](const std::string& a, const std::string& b) {
			auto rank = [](const std::string& n) { return n == "Core" ? 0 : n == "Engine" ? 1 : 2; };
			return rank(a) < rank(b);
		});
		for (const std::string& name : wanted)
		{
			if (result.Skipped.count(name))
				continue;
			ScriptPackageLoad load{ name, nullptr, {} };
			try
			{
				Package* package = manager.GetPackage(NameString(name), NameString());
				package->LoadAllObjects();
				load.Loaded = package;
			}
			catch (const std::exception& e)
			{
				load.Error = FirstLine(e.what());
				// What the failed load left queued would otherwise load under the
				// next package's name.
				manager.pendingLoads = Array<UObject*>();
			}
			result.Loads.push_back(load);
		}
		std::list<LogMessageLine> lines = Logger::Instance().GetLines();
		auto it = lines.begin();
		std::advance(it, std::min(mark, lines.size()));
		for (; it != lines.end(); ++it)
			result.LogLines.push_back(it->Text);
		return result;
	}
}
