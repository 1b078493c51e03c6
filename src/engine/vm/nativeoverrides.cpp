/*
 * Holds one replaceable callback per override step and runs the installed ones in step order.
 * Install fills the slots, and RegisterOverrides later walks them, so a set has to be installed
 * before that walk to take part in it.
 */
#include "vm/nativeoverrides.h"

#include "core/runninggame.h"
#include "vm/nativefunctions.h"

#include <array>

namespace
{
	// One slot more than StepCount lets a step number index directly; slot 0 stays unused because
	// steps start at 1.
	std::array<std::function<void()>, NativeOverrideSets::StepCount + 1>& Sets()
	{
		static std::array<std::function<void()>, NativeOverrideSets::StepCount + 1> sets;
		return sets;
	}
}

std::string NativeOverrideSets::StepName(int step)
{
	static const char* const names[] = { "", "HP1Anim::RegisterNatives", "HPTraceTextureNatives::RegisterNatives", "Gesture::RegisterNatives",
		"ParticleFX::RegisterNatives", "Wind::RegisterNatives", "HPPhysics::RegisterNatives", "HPCollisionNatives::RegisterNatives",
		"HPPathNatives::RegisterNatives", "RegisterOwnedSoundNatives", "HPBoneNatives::RegisterNatives", "StorySave::RegisterNatives",
		"HPViewNatives::RegisterNatives", "HP2Sound::RegisterNatives" };
	return step >= 1 && step <= StepCount ? names[step] : std::string();
}

void NativeOverrideSets::Install(int step, std::function<void()> set)
{
	if (step >= 1 && step <= StepCount)
		Sets()[size_t(step)] = std::move(set);
}

void NativeFunctions::RegisterOverrides()
{
	const GameLaunchInfo& game = RunningGame();
	if (!game.IsHarryPotter())
		return;
	// Only the upper bound differs between the titles: the first stops at HPView, the second also
	// runs HP2Sound.
	int last = game.IsHP2() ? NativeOverrideSets::HP2Sound : NativeOverrideSets::HPView;
	for (int step = NativeOverrideSets::HP1Anim; step <= last; step++)
	{
		if (const std::function<void()>& set = Sets()[size_t(step)])
			set();
	}
}
