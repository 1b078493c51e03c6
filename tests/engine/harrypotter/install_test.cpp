// What the titles' install puts in place for the lower libraries: its physics
// and actor hooks, the same objects however often it runs, and the animation,
// sound, bone, view and music natives that the native overrides of the two
// titles register.
#include "harrypotter/harrypotterinstall.h"
#include "harrypotter/storyactorhooks.h"
#include "harrypotter/storyphysicshooks.h"

#include "level/storyhooks.h"
#include "package/meshes.h"
#include "vm/nativefunctions.h"
#include "vm/nativeoverrides.h"

#include "runninggamescope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(HarryPotterInstall, InstallsTheStoryPhysicsHooks)
{
	StoryPhysicsHooks* before = GetStoryPhysicsHooks();
	InstallHarryPotterSubsystem();
	StoryPhysicsHooks* installed = GetStoryPhysicsHooks();
	EXPECT_EQ(installed, &TheStoryPhysicsHooks());
	InstallHarryPotterSubsystem();
	EXPECT_EQ(GetStoryPhysicsHooks(), installed);
	InstallStoryPhysicsHooks(before);
}

TEST(HarryPotterInstall, InstallsTheActorHooksAndTheAnimationNatives)
{
	StoryActorHooks* before = GetStoryActorHooks();
	StoryPhysicsHooks* physicsBefore = GetStoryPhysicsHooks();
	InstallHarryPotterSubsystem();
	EXPECT_EQ(GetStoryActorHooks(), &TheStoryActorHooks());

	// The first override step registers the animation natives at their
	// indices, for both titles, and LinkSkelAnim by name; the bone and view
	// steps follow.
	for (const char* game : { "HP", "Game" })
	{
		SCOPED_TRACE(game);
		qetest::RunningGameScope scope(game);
		std::vector<std::string> registered;
		NativeFunctions::SetRegistrationObserver([&](const NameString& cls, const NameString& function, int32_t index) {
			registered.push_back(cls.ToString() + "." + function.ToString() + " " + std::to_string(index));
		});
		NativeFunctions::RegisterOverrides();
		NativeFunctions::SetRegistrationObserver({});
		std::vector<std::string> expected = { "Actor.PlayAnim 259", "Actor.LoopAnim 260", "Actor.TweenAnim 294", "Actor.IsAnimating 282",
			"Actor.FinishAnim 261", "Actor.CreateAnimChannel 265", "Actor.HasAnim 263", "Actor.GetAnimGroup 293", "Actor.BoneNumber 268",
			"Actor.BoneName 269", "Actor.LinkSkelAnim 0", "Actor.PlaySound 264", "Actor.PlayOwnedSound 0", "Pawn.ClientHearSound 0",
			"Actor.ModifySound 567", "Actor.StopSound 568", "Actor.BonePos 257", "Actor.CreateTextureFromBMP 321",
			"Actor.SaveGameSaveInfo 325", "Actor.LoadGameSaveInfo 326", "Actor.SaveGameExists 3972", "Pawn.FindStairRotation 524", "PlayerPawn.ScreenToWorld 542",
			"Console.CreateNativeFont 0" };
		// The second title's music natives come last.
		if (std::string(game) == "Game")
			expected.insert(expected.end(), { "Actor.PlayMusic 0", "Actor.StopMusic 0", "Actor.StopAllMusic 0" });
		EXPECT_EQ(registered, expected);
		// The save step binds the latent polls of Sleep and FinishAnim.
		ASSERT_GT(NativeFunctions::LatentActionTable().Count, 385u);
		EXPECT_EQ(NativeFunctions::LatentActionTable()[384], 2);
		EXPECT_EQ(NativeFunctions::LatentActionTable()[385], 3);
	}
	NativeOverrideSets::Install(NativeOverrideSets::HP1Anim, {});
	NativeOverrideSets::Install(NativeOverrideSets::HPBones, {});
	NativeOverrideSets::Install(NativeOverrideSets::HPView, {});
	NativeOverrideSets::Install(NativeOverrideSets::OwnedSound, {});
	NativeOverrideSets::Install(NativeOverrideSets::HP2Sound, {});
	HP1Anim::InstallLoader({});
	InstallStoryActorHooks(before);
	InstallStoryPhysicsHooks(physicsBefore);
}
