#pragma once

#include <span>
#include <string>

// The optional fixes of the two Harry Potter titles: the fixed table of fixes,
// their states as the command line asks for them, and the "--list-mods"
// listing. Fix ids are compared exactly (case-sensitive).
namespace HP1::Mods
{
	struct ModInfo
	{
		const char* id;
		bool defaultOn;
		// For the listing only ("HP1" or "HP1, HP2").
		const char* games;
		// The fix's own switches, or null.
		const char* onSwitch;
		const char* offSwitch;
		const char* description;
	};

	// The 11 fixes in listing order.
	std::span<const ModInfo> GetModTable();

	// The state the command line asks for, by the first rule that applies: named
	// in "--no-mod" (off), named in "--mod" (on), its off switch, its on switch,
	// "all" in "--no-mod" (off), "--vanilla" (off), "all" in "--mod" (on), its
	// default. Reads the command line on every call; no command line counts as
	// an empty one.
	bool ResolveFromCommandLine(const ModInfo& mod);

	// The state of the fix for this run. The first call resolves every fix once
	// and reports the unknown ids of "--mod" and "--no-mod"; an id that names no
	// fix is logged at every call and answered false.
	bool IsOn(const char* id);

	// The "--list-mods" text: a header line and one line per fix with its
	// default and its state under the current command line, in columns as
	// wide as their longest entry.
	std::string ListMods();

	// Whether the comma-separated list has an element equal to the name (no
	// trimming, no case folding).
	bool ListContains(const std::string& list, const std::string& name);

	// Logs every element of the option's list that is neither "all" nor a fix id.
	void CheckModList(const std::string& option);
}
