#pragma once

#include <functional>
#include <string>

// The replacement sets of the two Harry Potter titles: after the standard
// registrars, each set replaces single natives by index (through
// NativeFunctions::ReplaceNative) or registers natives by name again. The sets
// live with the titles' own code, which installs them here; a set that is not
// installed does nothing. NativeFunctions::RegisterOverrides runs them in their
// fixed order.
namespace NativeOverrideSets
{
	// The steps, in the order they run. The last runs for the second title only.
	enum Step
	{
		HP1Anim = 1,
		HPTraceTexture,
		Gesture,
		ParticleFX,
		Wind,
		HPPhysics,
		HPCollision,
		HPPath,
		OwnedSound,
		HPBones,
		StorySave,
		HPView,
		HP2Sound,
		StepCount = HP2Sound
	};

	// The name the step's set goes by ("HP1Anim::RegisterNatives", ...).
	std::string StepName(int step);

	// Installs the set of a step (an empty function removes it).
	void Install(int step, std::function<void()> set);
}
