// What the titles' install puts in place for the lower libraries: its physics,
// pawn and actor hooks, the same objects however often it runs, and the
// animation, texture trace, gesture, collision, path, sound, bone, save,
// view, second-title and music natives that the native overrides of the two
// titles register.
#include "harrypotter/harrypotterinstall.h"
#include "harrypotter/storyactorhooks.h"
#include "harrypotter/storypawnmoves.h"
#include "harrypotter/storyphysicshooks.h"

#include "level/hpphysics.h"
#include "level/storyhooks.h"
#include "level/storypawnhooks.h"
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
	StoryPawnHooks* pawnBefore = GetStoryPawnHooks();
	InstallHarryPotterSubsystem();
	StoryPhysicsHooks* installed = GetStoryPhysicsHooks();
	EXPECT_EQ(installed, &TheStoryPhysicsHooks());
	EXPECT_EQ(GetStoryPawnHooks(), &TheStoryPawnHooks());
	InstallHarryPotterSubsystem();
	EXPECT_EQ(GetStoryPhysicsHooks(), installed);
	EXPECT_EQ(GetStoryPawnHooks(), &TheStoryPawnHooks());
	InstallStoryPhysicsHooks(before);
	InstallStoryPawnHooks(pawnBefore);
}

TEST(HarryPotterInstall, InstallsTheActorHooksAndTheAnimationNatives)
{
	StoryActorHooks* before = GetStoryActorHooks();
	StoryPhysicsHooks* physicsBefore = GetStoryPhysicsHooks();
	StoryPawnHooks* pawnBefore = GetStoryPawnHooks();
	InstallHarryPotterSubsystem();
	EXPECT_EQ(GetStoryActorHooks(), &TheStoryActorHooks());

	// The first override step registers the animation natives at their
	// indices, for both titles, and LinkSkelAnim by name; the particle and
	// wind natives follow at theirs; the collision steps (the movement rows
	// while the titles' physics runs, SetPhysics twice then), the path, bone
	// and view steps follow.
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
			"Actor.BoneName 269", "Actor.LinkSkelAnim 0", "Actor.TraceTexture 285", "Gesture.CompareGesture 426",
			"Gesture.CompareGesturePoint 427",
			"ParticleFX.NumParticles 431", "ParticleFX.AddParticle 432", "ParticleFX.GetParticleParams 433", "ParticleFX.SetParticleParams 434",
			"ParticleFX.RecomputeDeltas 435", "Wind.GetWind 425",
			"Actor.SetCollisionSize 283", "Actor.GetWorldCollisionBox 286",
			"Actor.GetRenderExtent 274", "Actor.SetPhysics 3970", "Actor.TraceActors 309", "Pawn.LineOfSightTo 514", "Pawn.CanSee 533",
			"Actor.Move 266", "Actor.MoveSmooth 3969", "Actor.SetLocation 267", "Actor.SetRotation 299", "Actor.Trace 277", "Actor.FastTrace 548",
			"Actor.AutonomousPhysics 3971", "Actor.SetBase 298", "Actor.IsOverlapping 718", "Actor.SetPhysics 3970", "Pawn.FindPath 553",
			"Actor.PlaySound 264", "Actor.PlayOwnedSound 0", "Pawn.ClientHearSound 0",
			"Actor.ModifySound 567", "Actor.StopSound 568", "Actor.BonePos 257", "Actor.CreateTextureFromBMP 321",
			"Actor.SaveGameSaveInfo 325", "Actor.LoadGameSaveInfo 326", "Actor.SaveGameExists 3972", "Pawn.FindStairRotation 524", "PlayerPawn.ScreenToWorld 542",
			"Console.CreateNativeFont 0" };
		// The second title's own natives come last, its music natives at the end.
		if (std::string(game) == "Game")
			expected.insert(expected.end(), { "Actor.BoneRot 328", "Actor.IsSoftwareRendering 329", "Actor.GetCurrentKeyState 330",
				"Actor.CreateAnimChannel 265", "Actor.StopSound 568", "Actor.PlaySound 264", "Actor.PlayOwnedSound 0", "Canvas.DrawText 465",
				"Actor.PlayMusic 0", "Actor.StopMusic 0", "Actor.StopAllMusic 0" });
		ASSERT_TRUE(HPPhysics::IsEnabled());
		EXPECT_EQ(registered, expected);
		// The save step binds the latent polls of Sleep and FinishAnim.
		ASSERT_GT(NativeFunctions::LatentActionTable().Count, 385u);
		EXPECT_EQ(NativeFunctions::LatentActionTable()[384], 2);
		EXPECT_EQ(NativeFunctions::LatentActionTable()[385], 3);
	}
	NativeOverrideSets::Install(NativeOverrideSets::HP1Anim, {});
	NativeOverrideSets::Install(NativeOverrideSets::HPTraceTexture, {});
	NativeOverrideSets::Install(NativeOverrideSets::Gesture, {});
	NativeOverrideSets::Install(NativeOverrideSets::ParticleFX, {});
	NativeOverrideSets::Install(NativeOverrideSets::Wind, {});
	NativeOverrideSets::Install(NativeOverrideSets::HPPhysics, {});
	NativeOverrideSets::Install(NativeOverrideSets::HPCollision, {});
	NativeOverrideSets::Install(NativeOverrideSets::HPPath, {});
	NativeOverrideSets::Install(NativeOverrideSets::HPBones, {});
	NativeOverrideSets::Install(NativeOverrideSets::HPView, {});
	NativeOverrideSets::Install(NativeOverrideSets::OwnedSound, {});
	NativeOverrideSets::Install(NativeOverrideSets::HP2Sound, {});
	HP1Anim::InstallLoader({});
	InstallStoryActorHooks(before);
	InstallStoryPhysicsHooks(physicsBefore);
	InstallStoryPawnHooks(pawnBefore);
}
