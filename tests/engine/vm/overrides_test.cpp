// The story titles' replacement sets: which run for which game, in which
// order, and how a replacement takes over a native's index.

#include "vm/expressionvalue.h"
#include "vm/nativefunctions.h"
#include "vm/nativeoverrides.h"

#include "errorcapture.h"
#include "runninggamescope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using qetest::RunningGameScope;

namespace
{
	class Overrides : public ::testing::Test
	{
	protected:
		// Puts a recorder in place of each step's set, so a test sees which steps ran and in what
		// order without the real natives being registered.
		Overrides()
		{
			NativeFunctions::ClearNativeTables();
			for (int step = 1; step <= NativeOverrideSets::StepCount; step++)
				NativeOverrideSets::Install(step, [this, step] { Ran.push_back(step); });
		}
		~Overrides() override
		{
			// The recorders hold a pointer to this fixture, so they are replaced by empty
			// functions before it goes away.
			for (int step = 1; step <= NativeOverrideSets::StepCount; step++)
				NativeOverrideSets::Install(step, {});
		}

		std::vector<int> Ran;
	};

	TEST_F(Overrides, TheSetsRunInOrderForTheStoryTitlesOnly)
	{
		struct Case
		{
			const char* GameId;
			int Last;
		};
		// Last is the highest step expected: 12 leaves out the final set, 13 runs them all and 0
		// runs none. The lower-case ids show that the match is case-sensitive.
		for (Case c : { Case{ "HP", 12 }, { "Game", 13 }, { "game", 0 }, { "hp", 0 }, { "UnrealTournament", 0 }, { "DeusEx", 0 } })
		{
			SCOPED_TRACE(c.GameId);
			// The fixture is shared by the rows, so the steps recorded for the previous id must go
			// first.
			Ran.clear();
			RunningGameScope game(c.GameId);
			NativeFunctions::RegisterOverrides();
			std::vector<int> expected;
			for (int step = 1; step <= c.Last; step++)
				expected.push_back(step);
			EXPECT_EQ(Ran, expected);
		}
		EXPECT_EQ(NativeOverrideSets::StepName(1), "HP1Anim::RegisterNatives");
		EXPECT_EQ(NativeOverrideSets::StepName(13), "HP2Sound::RegisterNatives");
	}

	TEST_F(Overrides, AReplacementTakesOverTheIndexAndALaterStepWins)
	{
		std::vector<std::string> called;
		auto body = [&](const char* name) { return NativeFunc([&called, name](UObject*, ExpressionValue*) { called.push_back(name); }); };
		NativeFunctions::RegisterNativeFunc(NameString("Actor"), NameString("PlaySound"), 264, body("standard"));
		// Without the replacement the index is taken.
		EXPECT_NE(qetest::ErrorMessage([&] { NativeFunctions::RegisterNativeFunc(NameString("Actor"), NameString("Other"), 264, body("clash")); }).find("Attempted to assign native index 264"), std::string::npos);

		// These two installs displace the fixture's recorders for their steps; the other steps
		// still just record.
		NativeOverrideSets::Install(NativeOverrideSets::OwnedSound, [&] {
			NativeFunctions::ReplaceNative(264, [&] { NativeFunctions::RegisterNativeFunc(NameString("Actor"), NameString("PlaySound"), 264, body("step 9")); });
		});
		NativeOverrideSets::Install(NativeOverrideSets::HP2Sound, [&] {
			NativeFunctions::ReplaceNative(264, [&] { NativeFunctions::RegisterNativeFunc(NameString("Actor"), NameString("PlaySound"), 264, body("step 13")); });
			// An index past the table's end frees nothing and grows it.
			NativeFunctions::ReplaceNative(5000, [&] { NativeFunctions::RegisterNativeFunc(NameString("Actor"), NameString("Far"), 5000, body("far")); });
		});
		// Under this id step 13 runs after step 9; under "HP" it would not run, and the body from
		// step 9 would stay.
		RunningGameScope game("Game");
		NativeFunctions::RegisterOverrides();
		const NativeFunc* native = NativeFunctions::FindNative(264);
		ASSERT_NE(native, nullptr);
		(*native)(nullptr, nullptr);
		ASSERT_NE(NativeFunctions::FindNative(5000), nullptr);
		// One entry proves that neither the standard body nor step 9's was called; the body at
		// 5000 is looked up but not run.
		EXPECT_EQ(called, (std::vector<std::string>{ "step 13" }));
	}
}
