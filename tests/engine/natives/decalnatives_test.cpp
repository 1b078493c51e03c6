// The natives of script class Decal without game data: both are registered
// by name in every game, AttachDecal answering with a bool in Deus Ex and
// with the LevelInfo (None on failure) elsewhere; called the way the script
// machine calls them, on a decal above a floor of the level fixture.

#include "core/gc.h"
#include "natives/nativeregistrars.h"
#include "vm/expressionvalue.h"
#include "vm/nativefunctions.h"

#include "decalfixture.h"
#include "errorcapture.h"
#include "nativecalls.h"
#include "registrationfixture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using EV = ExpressionValue;
using nativetest::Values;

namespace
{
	class DecalNatives : public leveltest::DecalFixture
	{
	protected:
		void SetUp() override
		{
			DecalFixture::SetUp();
			natives_test::ClearRegistrations();
		}

		void TearDown() override
		{
			SetRunningGame(nullptr);
			natives_test::ClearRegistrations();
			DecalFixture::TearDown();
		}

		void RegisterFor(const natives_test::LaunchRecord& record)
		{
			natives_test::ClearRegistrations();
			game = natives_test::LaunchOf(record);
			SetRunningGame(&game);
			RegisterDecalNatives();
		}

		static void Call(const char* function, UObject* self, Values& values)
		{
			const NativeFunc* body = NativeFunctions::FindNative(NameString(function), NameString("Decal"));
			ASSERT_TRUE(body && *body) << function;
			(*body)(self, values.data());
		}

		GameLaunchInfo game;
	};

	const natives_test::LaunchRecord& DeusEx()
	{
		for (const natives_test::LaunchRecord& record : natives_test::LaunchRecords)
		{
			if (std::string(record.GameId) == "DeusEx")
				return record;
		}
		throw std::runtime_error("no Deus Ex record");
	}
}

// Two rows in every game, both bound by name under class Decal.
TEST_F(DecalNatives, BothRowsInEveryGame)
{
	for (const natives_test::LaunchRecord& record : natives_test::LaunchRecords)
	{
		SCOPED_TRACE(record.Label);
		RegisterFor(record);
		std::vector<std::string> seen;
		for (const auto& r : natives_test::ObservedRegistrations())
			seen.push_back(r.ClassName + "." + r.FunctionName + "@" + std::to_string(r.Index));
		EXPECT_EQ(seen, (std::vector<std::string>{ "Decal.AttachDecal@0", "Decal.DetachDecal@0" }));
		EXPECT_TRUE(NativeFunctions::FindThunk(NameString("AttachDecal"), NameString("Decal")));
		EXPECT_TRUE(NativeFunctions::FindThunk(NameString("DetachDecal"), NameString("Decal")));
	}
}

// A decal that attaches answers its LevelInfo, one that cannot (no texture)
// None; in Deus Ex true and false. An omitted direction (None) is drawn at
// random in the native's copy: the script's value stays None. DetachDecal
// takes the pieces off again.
TEST_F(DecalNatives, AttachAnswersByGame)
{
	leveltest::BspBuilder builder(Model);
	const int32_t floor = AddFloor(builder, 0.0f, -200.0f, 200.0f, builder.AddSurface());
	UTexture* texture = NewTexture(32, 32);
	for (const natives_test::LaunchRecord* record : { &natives_test::LaunchRecords[0], &DeusEx() })
	{
		SCOPED_TRACE(record->Label);
		RegisterFor(*record);
		const bool deusEx = game.IsDeusEx();
		UDecal* decal = NewDecal(vec3(0.0f, 0.0f, 16.0f), texture);
		UDecal* bare = NewDecal(vec3(0.0f, 0.0f, 16.0f), nullptr);

		Values attach{ EV::FromFloat(100.0f), EV(), deusEx ? EV::FromBool(false) : EV::FromObject(nullptr) };
		Call("AttachDecal", decal, attach);
		EXPECT_TRUE(attach[1].IsNone());
		if (deusEx)
		{
			EXPECT_TRUE(attach[2].ToBool());
		}
		else
		{
			EXPECT_EQ(attach[2].ToObject(), Info);
		}
		EXPECT_EQ(Model->Nodes[uint64_t(floor)].Decals.Count, 1u);

		Values refused{ EV::FromFloat(100.0f), EV::FromVector(vec3(1.0f, 0.0f, 0.0f)), deusEx ? EV::FromBool(true) : EV::FromObject(Info) };
		Call("AttachDecal", bare, refused);
		if (deusEx)
		{
			EXPECT_FALSE(refused[2].ToBool());
		}
		else
		{
			EXPECT_EQ(refused[2].ToObject(), nullptr);
		}
		EXPECT_EQ(bare->AttachedNodes.Count, 0u);

		Values none;
		Call("DetachDecal", decal, none);
		EXPECT_EQ(Model->Nodes[uint64_t(floor)].Decals.Count, 0u);
		EXPECT_EQ(decal->AttachedNodes.Count, 0u);
	}
}

// Self must be a decal: any other object raises the cast error, and nothing
// is attached.
TEST_F(DecalNatives, SelfMustBeADecal)
{
	RegisterFor(natives_test::LaunchRecords[0]);
	UActor* notADecal = GC::New<UActor>(NameString("QeNotADecal"), nullptr, ObjectFlags(0));
	Values attach{ EV::FromFloat(100.0f), EV(), EV::FromObject(nullptr) };
	const std::string attachError = qetest::ErrorMessage([&] { Call("AttachDecal", notADecal, attach); });
	EXPECT_TRUE(attachError.ends_with(") to class UDecal")) << attachError;
	Values none;
	const std::string detachError = qetest::ErrorMessage([&] { Call("DetachDecal", notADecal, none); });
	EXPECT_TRUE(detachError.ends_with(") to class UDecal")) << detachError;
}
