#pragma once

// The commands of the exec script that dump the level's collision data to the
// log ("@polys", "@surfs", "@sweep", "@hull"), and what they share with the
// script. Map data is untrusted: an index that leads outside its list ends
// the dump with a line that names it.

#include <string>
#include <vector>

class UActor;

namespace HP1::EnvHooks
{
	// Whether the text begins with the prefix (letter case counts); an empty
	// prefix begins every text.
	inline bool BeginsWith(const std::string& text, const std::string& prefix)
	{
		return text.compare(0, prefix.size(), prefix) == 0;
	}

	// The actors of the current level, in list order, empty slots skipped.
	std::vector<UActor*> ExecActors();

	// Each takes the text after the command's beginning.
	void DumpPolys(const std::string& prefix);
	void DumpSurfaces(const std::string& filter);
	void DumpSweep(const std::string& numbers);
	void DumpHull(const std::string& name);

	// The parsed forms of the exec script and of the dumps are forgotten.
	void ResetExecScript();
	void ResetDumps();
}
