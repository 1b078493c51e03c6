// ctest-labels: gamedata
// The navigation natives against the real Engine.u, with the engine's
// registrars run by the manager's start-up: every native that NavigationPoint
// and Pawn declare finds a body that reads as many values as the function has
// parameters; describeSpec on real path nodes of a small level with reach
// specs of the test's own; and, the game not being "Unreal", no native for
// UPak's path-node iterators.

#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "natives/nativesinstall.h"
#include "package/gamenatives.h"
#include "package/ufield.h"
#include "vm/expressionvalue.h"
#include "vm/nativefunctions.h"

#include "declarednatives.h"
#include "realworld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using EV = ExpressionValue;

namespace
{
	class NavigationNativesReal : public leveltest::RealWorldTest
	{
	protected:
		static void SetUpTestSuite()
		{
			InstallNativesSubsystem();
			InstallGameNatives();
			RealWorldTest::SetUpTestSuite();
		}

		static void TearDownTestSuite()
		{
			RealWorldTest::TearDownTestSuite();
			InstallGameNativeRegistrars(nullptr);
		}
	};
}

TEST_F(NavigationNativesReal, EveryDeclaredNativeResolves)
{
	UClass* navigationPoint = world->Class("NavigationPoint");
	const enginetest::DeclaredNatives natives = enginetest::CheckDeclaredNatives(navigationPoint, "NavigationPoint", {}, true);
	EXPECT_GE(natives.Count, 1);
	EXPECT_TRUE(natives.Missing.empty()) << "natives of NavigationPoint without a body:" << enginetest::ListedLines(natives.Missing);
	EXPECT_TRUE(natives.Mismatched.empty()) << "natives whose parameters differ:" << enginetest::ListedLines(natives.Mismatched);

	// Pawn's own natives, the latent moves and Deus Ex's variants' plain
	// forms among them.
	UClass* pawn = world->Class("Pawn");
	const enginetest::DeclaredNatives pawnNatives = enginetest::CheckDeclaredNatives(pawn, "Pawn", {}, true);
	EXPECT_GE(pawnNatives.Count, 25);
	EXPECT_TRUE(pawnNatives.Missing.empty()) << "natives of Pawn without a body:" << enginetest::ListedLines(pawnNatives.Missing);
	EXPECT_TRUE(pawnNatives.Mismatched.empty()) << "natives whose parameters differ:" << enginetest::ListedLines(pawnNatives.Mismatched);

	// UPak's iterators are the first game's alone.
	for (const char* function : { "BuildPath", "GetFirst", "GetNext" })
	{
		EXPECT_FALSE(NativeFunctions::FindThunk(NameString(function), NameString("PathNodeIterator"))) << function;
		const NativeFunc* body = NativeFunctions::FindNative(NameString(function), NameString("PathNodeIterator"));
		EXPECT_FALSE(body && *body) << function;
	}
}

// Real path nodes joined by specs of the test's own: each index gives its
// spec, both ends of the range give None, None, 0, 0.
TEST_F(NavigationNativesReal, DescribeSpecOnRealPathNodes)
{
	UNavigationPoint* a = world->Spawn<UNavigationPoint>(world->Class("PathNode"), vec3(0.0f, 0.0f, 0.0f));
	UNavigationPoint* b = world->Spawn<UNavigationPoint>(world->Class("PathNode"), vec3(400.0f, 0.0f, 0.0f));
	ReachSpec ab;
	ab.Start = a;
	ab.End = b;
	ab.Distance = 400;
	ab.Flags = 1;
	ReachSpec ba = ab;
	ba.Start = b;
	ba.End = a;
	ba.Flags = 0x41;
	world->Level->PathLinks.Add(ab);
	world->Level->PathLinks.Add(ba);

	const NativeFunc* body = NativeFunctions::FindNative(519);
	ASSERT_TRUE(body && *body);
	struct Case
	{
		int32_t Index;
		UObject* Start;
		UObject* End;
		int32_t Flags;
		int32_t Distance;
	};
	const Case cases[] = {
		{ 0, a, b, 1, 400 },
		{ 1, b, a, 0x41, 400 },
		{ -1, nullptr, nullptr, 0, 0 },
		{ 2, nullptr, nullptr, 0, 0 },
	};
	int checked = 0;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Index);
		std::vector<EV> values = { EV::FromInt(c.Index), EV::FromObject(world->Info), EV::FromObject(world->Info), EV::FromInt(-1), EV::FromInt(-1) };
		(*body)(b, values.data());
		EXPECT_EQ(values[1].ToObject(), c.Start);
		EXPECT_EQ(values[2].ToObject(), c.End);
		EXPECT_EQ(values[3].ToInt(), c.Flags);
		EXPECT_EQ(values[4].ToInt(), c.Distance);
		checked++;
	}
	EXPECT_EQ(checked, 4);
}
