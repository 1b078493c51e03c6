#pragma once

#include "vm/scripterrors.h"

// The window links are script properties: a script can make them loop. Every
// walk along them counts its steps and raises a script error past a bound no
// real tree reaches.
class WindowWalk
{
public:
	static constexpr int MaxSteps = 100000;

	void Step()
	{
		if (++steps > MaxSteps) [[unlikely]]
			RaiseScriptError("The window links form a cycle");
	}

private:
	int steps = 0;
};
