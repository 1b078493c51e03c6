// The natives of script class Pawn without game data: the table by game,
// with the latent moves' poll indices and the stubs' texts; the pawn list
// kept by AddPawn and RemovePawn, looping lists included; StopWaiting; the
// casts of the actor arguments; and the Deus Ex variants with their extra
// arguments. The script properties the natives touch are bound to a small
// block of the test's own while a test runs.

#include "core/gc.h"
#include "core/logger.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/pawn.h"
#include "level/propertyoffsets_actor.h"
#include "level/propertyoffsets_level.h"
#include "natives/nativeregistrars.h"
#include "vm/expressionvalue.h"
#include "vm/frame.h"
#include "vm/nativefunctions.h"

#include "errorcapture.h"
#include "nativecalls.h"
#include "registrationfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

using EV = ExpressionValue;
using nativetest::Values;

namespace
{
	struct LatentRow
	{
		const char* Function;
		int32_t Index;
		int32_t PollIndex;
		int32_t Id;
	};

	const LatentRow LatentRows[] = {
		{ "MoveTo", 500, 501, 5 },
		{ "MoveToward", 502, 503, 6 },
		{ "StrafeTo", 504, 505, 7 },
		{ "StrafeFacing", 506, 507, 8 },
		{ "TurnTo", 508, 509, 9 },
		{ "TurnToward", 510, 511, 10 },
		{ "WaitForLanding", 527, 528, 11 },
	};

	// The kind of a stub's result.
	enum class Result
	{
		None,
		Bool,
		Int,
		Float,
	};

	// The stubs with the text each logs and the slot and kind of their
	// result (slot -1: none).
	struct StubRow
	{
		const char* Function;
		int32_t Index;
		const char* Logged;
		bool DeusExOnly;
		int ResultSlot;
		Result Kind;
	};

	const StubRow Stubs[] = {
		{ "AIPickRandomDestination", 709, "Pawn.AIPickRandomDestination_Deus", true, 9, Result::Bool },
		{ "AICanHear", 706, "Pawn.AICanHear", true, 3, Result::Float },
		{ "AICanSee", 705, "Pawn.AICanSee", true, 6, Result::Float },
		{ "AICanSmell", 707, "Pawn.AICanSmell", true, 2, Result::Float },
		{ "AIDirectionReachable", 708, "Pawn.AIDirectionReachable", true, 6, Result::Bool },
		{ "ComputePathnodeDistances", 1020, "Pawn.ComputePathnodeDistances", true, -1, Result::None },
		{ "ReachablePathnodes", 1004, "Pawn.ReachablePathnodes", true, -1, Result::None },
		{ "CheckValidSkinPackage", 0, "Pawn.CheckValidSkinPackage", false, 2, Result::Bool },
		{ "FindStairRotation", 524, "Pawn.FindStairRotation", false, 1, Result::Int },
	};

	// A result slot holding something else than the stub's answer.
	EV Preset(Result kind)
	{
		switch (kind)
		{
		case Result::Bool: return EV::FromBool(true);
		case Result::Int: return EV::FromInt(5);
		case Result::Float: return EV::FromFloat(5.0f);
		default: return EV();
		}
	}

	bool Answered(Result kind, const EV& value)
	{
		switch (kind)
		{
		case Result::Bool: return !value.ToBool();
		case Result::Int: return value.ToInt() == 0;
		case Result::Float: return value.ToFloat() == 0.0f;
		default: return true;
		}
	}

	std::string Row(const std::string& name, int32_t index)
	{
		return name + "@" + std::to_string(index);
	}

	const NativeFunc* Body(int32_t index, const char* name)
	{
		const NativeFunc* body = index > 0 ? NativeFunctions::FindNative(index) : NativeFunctions::FindNative(NameString(name), NameString("Pawn"));
		return body && *body ? body : nullptr;
	}

	// The number of values the typed body reads; 0 for a body without one
	// (the stubs).
	uint64_t ValueCount(int32_t index)
	{
		const NativeThunk* thunk = NativeFunctions::FindThunk(index);
		return thunk && *thunk ? thunk->ValueCount : 0;
	}

	int32_t LatentIdAt(int32_t pollIndex)
	{
		const Array<int32_t>& table = NativeFunctions::LatentActionTable();
		return uint64_t(pollIndex) < table.Count ? table[uint64_t(pollIndex)] : 0;
	}

	void ForgetLatentMoves()
	{
		for (const LatentRow& row : LatentRows)
		{
			Array<int32_t>& table = NativeFunctions::LatentActionTable();
			if (uint64_t(row.PollIndex) < table.Count)
				table[uint64_t(row.PollIndex)] = 0;
			NativeFunctions::LatentActionMap().erase(row.Id);
		}
	}

	class PawnRegistration : public natives_test::RegistrationFixture<RegisterPawnNatives>
	{
	protected:
		void SetUp() override
		{
			RegistrationFixture::SetUp();
			ForgetLatentMoves();
		}
		void TearDown() override
		{
			ForgetLatentMoves();
			RegistrationFixture::TearDown();
		}
	};

	// The table of one game registered, the properties the natives touch
	// bound to the test's block layout.
	class PawnNatives : public natives_test::RegistrationFixture<RegisterPawnNatives>
	{
	protected:
		static constexpr uint64_t Slot = 16;
		static constexpr uint64_t BlockSize = 64 * Slot;

		void SetUp() override
		{
			RegistrationFixture::SetUp();
			savedActor = PropOffsets_Actor;
			savedPawn = PropOffsets_Pawn;
			savedLevelInfo = PropOffsets_LevelInfo;
			uint64_t next = 0;
			for (PropertyOffset* offset : { &PropOffsets_Actor.Level, &PropOffsets_Actor.XLevel, &PropOffsets_Actor.LatentFloat,
				     &PropOffsets_Actor.Location, &PropOffsets_Actor.CollisionHeight, &PropOffsets_Actor.Physics, &PropOffsets_Pawn.nextPawn,
				     &PropOffsets_Pawn.SightRadius, &PropOffsets_Pawn.BaseEyeHeight, &PropOffsets_Pawn.MoveTarget, &PropOffsets_Pawn.bReducedSpeed,
				     &PropOffsets_Pawn.DesiredSpeed, &PropOffsets_Pawn.bIsPlayer, &PropOffsets_Pawn.MaxDesiredSpeed, &PropOffsets_Pawn.Destination,
				     &PropOffsets_Pawn.Focus, &PropOffsets_Pawn.GroundSpeed, &PropOffsets_Pawn.WaterSpeed, &PropOffsets_Pawn.AirSpeed,
				     &PropOffsets_Pawn.MoveTimer, &PropOffsets_Pawn.FaceTarget, &PropOffsets_LevelInfo.PawnList })
			{
				*offset = { next, 1 };
				next += Slot;
			}
			Use(natives_test::LaunchRecords[0]);
			levelInfo = New<ULevelInfo>("PawnListLevel");
		}

		void TearDown() override
		{
			for (UObject* object : objects)
			{
				object->StateFrame.reset();
				object->PropertyData.FreeBuffer();
			}
			PropOffsets_Actor = savedActor;
			PropOffsets_Pawn = savedPawn;
			PropOffsets_LevelInfo = savedLevelInfo;
			RegistrationFixture::TearDown();
		}

		void Use(const natives_test::LaunchRecord& record)
		{
			game = natives_test::LaunchOf(record);
			RegisterFor(game);
		}

		// A new object of class T with a zeroed block of the test's layout.
		template<typename T>
		T* New(const std::string& name)
		{
			T* object = GC::New<T>(NameString(name), nullptr, ObjectFlags(0));
			object->PropertyData.Data = std::calloc(1, BlockSize);
			object->PropertyData.Size = BlockSize;
			objects.push_back(object);
			return object;
		}

		UPawn* NewPawn(const std::string& name)
		{
			UPawn* pawn = New<UPawn>(name);
			pawn->Level() = levelInfo;
			return pawn;
		}

		static void Call(int32_t index, const char* name, UObject* self, Values& values)
		{
			const NativeFunc* body = Body(index, name);
			ASSERT_TRUE(body) << name;
			(*body)(self, values.data());
		}

		static void CallNoArguments(int32_t index, const char* name, UObject* self)
		{
			Values none;
			Call(index, name, self, none);
		}

		// The list as written: the pawns from PawnList on, at most limit.
		std::vector<UObject*> List(size_t limit = 8)
		{
			std::vector<UObject*> list;
			for (UObject* entry = levelInfo->PawnList(); entry && list.size() < limit; entry = UObject::Cast<UPawn>(entry)->nextPawn())
				list.push_back(entry);
			return list;
		}

		// Links the pawns into the level's list in that order.
		void Link(const std::vector<UPawn*>& pawns)
		{
			levelInfo->PawnList() = pawns.empty() ? nullptr : pawns.front();
			for (size_t i = 0; i < pawns.size(); i++)
				pawns[i]->nextPawn() = i + 1 < pawns.size() ? pawns[i + 1] : nullptr;
		}

		GameLaunchInfo game;
		ULevelInfo* levelInfo = nullptr;
		std::vector<UObject*> objects;
		PropertyOffsets_Actor savedActor;
		PropertyOffsets_Pawn savedPawn;
		PropertyOffsets_LevelInfo savedLevelInfo;
	};
}

// Every row by game: the same table everywhere, except that Deus Ex gets
// its variants of AIPickRandomDestination (a stub), LineOfSightTo, StrafeTo
// and StrafeFacing (one more argument each) and its six AI stubs. Each latent
// move is saved under its poll index.
TEST_F(PawnRegistration, RowsFollowTheGame)
{
	const std::vector<std::string> common = { Row("AddPawn", 529), Row("AIPickRandomDestination", 709), Row("CanSee", 533),
		Row("CheckValidSkinPackage", 0), Row("ClearPaths", 522), Row("ClientHearSound", 0), Row("EAdjustJump", 523),
		Row("FindBestInventoryPath", 540), Row("FindPathTo", 518), Row("FindPathToward", 517), Row("FindRandomDest", 525),
		Row("FindStairRotation", 524), Row("LineOfSightTo", 514), Row("MoveTo", 500), Row("MoveToward", 502), Row("PickAnyTarget", 534),
		Row("PickTarget", 531), Row("PickWallAdjust", 526), Row("RemovePawn", 530), Row("StopWaiting", 0), Row("StrafeFacing", 506),
		Row("StrafeTo", 504), Row("TurnTo", 508), Row("TurnToward", 510), Row("WaitForLanding", 527), Row("actorReachable", 520),
		Row("pointReachable", 521) };
	int checkedGames = 0;
	for (const natives_test::LaunchRecord& record : natives_test::LaunchRecords)
	{
		SCOPED_TRACE(record.Label);
		ForgetLatentMoves();
		GameLaunchInfo game = natives_test::LaunchOf(record);
		RegisterFor(game);
		const bool deusEx = game.IsDeusEx();

		std::multiset<std::string> expected(common.begin(), common.end());
		for (const StubRow& stub : Stubs)
		{
			if (stub.DeusExOnly && deusEx && stub.Index != 709)
				expected.insert(Row(stub.Function, stub.Index));
		}
		std::multiset<std::string> seen;
		for (const auto& r : natives_test::ObservedRegistrations())
		{
			EXPECT_EQ(r.ClassName, "Pawn");
			seen.insert(Row(r.FunctionName, r.Index));
		}
		EXPECT_EQ(seen, expected);

		// The variants by the values they read: Deus Ex's take one more, its
		// AIPickRandomDestination is a stub without a typed body.
		EXPECT_EQ(ValueCount(514), deusEx ? 3u : 2u) << "LineOfSightTo";
		EXPECT_EQ(ValueCount(504), deusEx ? 3u : 2u) << "StrafeTo";
		EXPECT_EQ(ValueCount(506), deusEx ? 3u : 2u) << "StrafeFacing";
		EXPECT_EQ(ValueCount(709), deusEx ? 0u : 9u) << "AIPickRandomDestination";
		EXPECT_TRUE(Body(709, "AIPickRandomDestination"));
		for (int32_t index : { 705, 706, 707, 708, 1004, 1020 })
			EXPECT_EQ(Body(index, "Deus Ex stub") != nullptr, deusEx) << index;

		for (const LatentRow& row : LatentRows)
		{
			EXPECT_TRUE(Body(row.Index, row.Function)) << row.Function;
			EXPECT_EQ(LatentIdAt(row.PollIndex), row.Id) << row.Function;
			auto it = NativeFunctions::LatentActionMap().find(row.Id);
			ASSERT_NE(it, NativeFunctions::LatentActionMap().end()) << row.Function;
			EXPECT_EQ(it->second, row.PollIndex) << row.Function;
		}
		checkedGames++;
	}
	EXPECT_EQ(checkedGames, int(std::size(natives_test::LaunchRecords)));
}

// Each stub logs its own text once, however often it is called, and answers
// false or 0; AIDirectionReachable leaves its out vector alone.
TEST_F(PawnNatives, StubsLogTheirTextsOnce)
{
	Use(natives_test::LaunchRecords[4]);
	ASSERT_TRUE(game.IsDeusEx());
	for (const StubRow& stub : Stubs)
		Logger::Instance().ReportedUnimplemented.erase(stub.Logged);
	UPawn* pawn = NewPawn("StubPawn");

	nativetest::LoggedLines log;
	const vec3 untouched(1.0f, 2.0f, 3.0f);
	for (int pass = 0; pass < 2; pass++)
	{
		for (const StubRow& stub : Stubs)
		{
			SCOPED_TRACE(stub.Function);
			Values values(14);
			if (stub.ResultSlot >= 0)
				values[size_t(stub.ResultSlot)] = Preset(stub.Kind);
			if (std::string(stub.Function) == "AIDirectionReachable")
				values[5] = EV::FromVector(untouched);
			Call(stub.Index, stub.Function, pawn, values);
			if (stub.ResultSlot >= 0)
			{
				EXPECT_TRUE(Answered(stub.Kind, values[size_t(stub.ResultSlot)]));
			}
			if (std::string(stub.Function) == "AIDirectionReachable")
			{
				EXPECT_EQ(values[5].ToVector(), untouched);
			}
		}
	}
	const std::vector<std::string> lines = log.Texts();
	for (const StubRow& stub : Stubs)
		EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("Unimplemented: ") + stub.Logged), 1) << stub.Function;
}

// ClientHearSound casts its actor and sound before it logs "UPawn.ClientHearSound()"
// (once); the other actor arguments are cast as well: another kind of object
// raises the cast error, None stays None.
TEST_F(PawnNatives, ActorAndSoundArgumentsAreCast)
{
	UPawn* pawn = NewPawn("CastingPawn");
	UObject* plain = GC::New<UObject>(NameString("PlainObject"), nullptr, ObjectFlags(0));
	Logger::Instance().ReportedUnimplemented.erase("UPawn.ClientHearSound()");

	struct Case
	{
		const char* Function;
		int32_t Index;
		Values WithPlain;
		const char* Target;
	};
	const std::vector<Case> cases = {
		{ "CanSee", 533, { EV::FromObject(plain), EV::FromBool(false) }, "class UActor" },
		{ "LineOfSightTo", 514, { EV::FromObject(plain), EV::FromBool(false) }, "class UActor" },
		{ "MoveToward", 502, { EV::FromObject(plain), EV() }, "class UActor" },
		{ "StrafeFacing", 506, { EV::FromVector(vec3(0.0f)), EV::FromObject(plain) }, "class UActor" },
		{ "TurnToward", 510, { EV::FromObject(plain) }, "class UActor" },
		{ "actorReachable", 520, { EV::FromObject(plain), EV::FromBool(false) }, "class UActor" },
		{ "ClientHearSound", 0, { EV::FromObject(plain), EV::FromInt(0), EV(), EV::FromVector(vec3(0.0f)), EV::FromVector(vec3(0.0f)) }, "class UActor" },
		{ "ClientHearSound", 0, { EV::FromObject(pawn), EV::FromInt(0), EV::FromObject(plain), EV::FromVector(vec3(0.0f)), EV::FromVector(vec3(0.0f)) }, "class USound" },
	};
	nativetest::LoggedLines log;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Function);
		Values values = c.WithPlain;
		const std::string error = qetest::ErrorMessage([&] { Call(c.Index, c.Function, pawn, values); });
		EXPECT_NE(error.find(c.Target), std::string::npos) << error;
		// Self must be a pawn.
		values = c.WithPlain;
		const std::string selfError = qetest::ErrorMessage([&] { Call(c.Index, c.Function, plain, values); });
		EXPECT_NE(selfError.find("class UPawn"), std::string::npos) << selfError;
	}
	EXPECT_FALSE(nativetest::AnyContains(log.Texts(), "ClientHearSound")) << "nothing is logged after a failed cast";

	for (int i = 0; i < 2; i++)
	{
		Values values = { EV::FromObject(pawn), EV::FromInt(3), EV(), EV::FromVector(vec3(0.0f)), EV::FromVector(vec3(0.0f)) };
		Call(0, "ClientHearSound", pawn, values);
	}
	const std::vector<std::string> lines = log.Texts();
	EXPECT_EQ(std::count(lines.begin(), lines.end(), "Unimplemented: UPawn.ClientHearSound()"), 1);
}

// AddPawn puts Self in front; a pawn already listed, at the head or further
// down, stays where it is (the list would otherwise close into a loop).
TEST_F(PawnNatives, AddPawnPutsSelfInFrontOnce)
{
	UPawn* a = NewPawn("A");
	UPawn* b = NewPawn("B");
	UPawn* c = NewPawn("C");
	struct Case
	{
		const char* Label;
		std::vector<UPawn*> Before;
		UPawn* Added;
		std::vector<UObject*> After;
	};
	const std::vector<Case> cases = {
		{ "empty list", {}, a, { a } },
		{ "in front of two", { b, c }, a, { a, b, c } },
		{ "already the head", { a, b, c }, a, { a, b, c } },
		{ "already in the middle", { a, b, c }, b, { a, b, c } },
		{ "already the last", { a, b, c }, c, { a, b, c } },
	};
	for (const Case& k : cases)
	{
		SCOPED_TRACE(k.Label);
		Link(k.Before);
		k.Added->nextPawn() = k.Before.empty() ? c : k.Added->nextPawn();
		CallNoArguments(529, "AddPawn", k.Added);
		EXPECT_EQ(List(), k.After);
	}
}

// RemovePawn takes Self off the list and clears its nextPawn; a pawn that is
// not listed changes nothing and keeps its nextPawn, even on a list that
// loops back on itself, whose walk ends.
TEST_F(PawnNatives, RemovePawnTakesSelfOffTheList)
{
	UPawn* a = NewPawn("A");
	UPawn* b = NewPawn("B");
	UPawn* c = NewPawn("C");
	UPawn* d = NewPawn("D");
	struct Case
	{
		const char* Label;
		std::vector<UPawn*> Before;
		UPawn* Removed;
		std::vector<UObject*> After;
		UObject* RemovedNext;
	};
	const std::vector<Case> cases = {
		{ "head", { a, b, c }, a, { b, c }, nullptr },
		{ "middle", { a, b, c }, b, { a, c }, nullptr },
		{ "last", { a, b, c }, c, { a, b }, nullptr },
		{ "the only one", { a }, a, {}, nullptr },
		{ "not listed", { a, b }, d, { a, b }, c },
		{ "not listed, empty list", {}, d, {}, c },
	};
	for (const Case& k : cases)
	{
		SCOPED_TRACE(k.Label);
		d->nextPawn() = c;
		Link(k.Before);
		CallNoArguments(530, "RemovePawn", k.Removed);
		EXPECT_EQ(List(), k.After);
		EXPECT_EQ(k.Removed->nextPawn(), k.RemovedNext);
	}

	// A list that loops: a, b, c, b, c, ... The walk for a pawn not on it
	// ends and changes nothing; adding a listed pawn leaves the loop as it is.
	Link({ a, b, c });
	c->nextPawn() = b;
	d->nextPawn() = a;
	CallNoArguments(530, "RemovePawn", d);
	EXPECT_EQ(List(6), (std::vector<UObject*>{ a, b, c, b, c, b }));
	EXPECT_EQ(d->nextPawn(), a);
	CallNoArguments(529, "AddPawn", c);
	EXPECT_EQ(List(6), (std::vector<UObject*>{ a, b, c, b, c, b }));
	// c comes off a looping list too.
	CallNoArguments(530, "RemovePawn", c);
	const std::vector<UObject*> rest = List(6);
	EXPECT_EQ(std::count(rest.begin(), rest.end(), c), 0);
	EXPECT_EQ(rest.front(), a);
	EXPECT_EQ(c->nextPawn(), nullptr);

	// A pawn that names itself as its successor comes off for good.
	Link({ a });
	a->nextPawn() = a;
	CallNoArguments(530, "RemovePawn", a);
	EXPECT_EQ(List(), std::vector<UObject*>{});

	// A pawn in no level has no list to change.
	UPawn* stray = New<UPawn>("Stray");
	stray->nextPawn() = a;
	EXPECT_EQ(qetest::ErrorMessage([&] { CallNoArguments(530, "RemovePawn", stray); }), "Accessed None");
	EXPECT_EQ(qetest::ErrorMessage([&] { CallNoArguments(529, "AddPawn", stray); }), "Accessed None");
	EXPECT_EQ(stray->nextPawn(), a);
}

// StopWaiting ends a Sleep (latent id 2) at the next poll; another wait, or
// a pawn without state code, keeps LatentFloat.
TEST_F(PawnNatives, StopWaitingEndsOnlyASleep)
{
	struct Case
	{
		const char* Label;
		bool HasState;
		int32_t Latent;
		float LatentFloatAfter;
	};
	const Case cases[] = {
		{ "sleeping", true, 2, -1.0f },
		{ "moving", true, 5, 3.5f },
		{ "finishing an animation", true, 3, 3.5f },
		{ "no latent action", true, 0, 3.5f },
		{ "no state code", false, 0, 3.5f },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Label);
		UPawn* pawn = NewPawn(std::string("Waiter") + c.Label);
		if (c.HasState)
		{
			pawn->StateFrame = std::make_shared<Frame>(pawn, nullptr, 0, true, nullptr);
			pawn->StateFrame->LatentAction = c.Latent;
		}
		pawn->LatentFloat() = 3.5f;
		CallNoArguments(0, "StopWaiting", pawn);
		EXPECT_EQ(pawn->LatentFloat(), c.LatentFloatAfter);
		if (c.HasState)
		{
			EXPECT_EQ(pawn->StateFrame->LatentAction, c.Latent) << "the poll ends the sleep, not StopWaiting";
		}
	}
}

// Deus Ex's StrafeTo takes a speed after the two points and does what the
// other games' StrafeTo does with two; its LineOfSightTo may skip the
// sight-radius test (no level here: every line is clear).
TEST_F(PawnNatives, DeusExExtraArguments)
{
	auto strafe = [&](const natives_test::LaunchRecord& record, Values values) {
		Use(record);
		UPawn* pawn = NewPawn(std::string("Strafer") + record.Label);
		pawn->StateFrame = std::make_shared<Frame>(pawn, nullptr, 0, true, nullptr);
		pawn->Physics() = 1;
		pawn->GroundSpeed() = 400.0f;
		pawn->MaxDesiredSpeed() = 1.0f;
		Call(504, "StrafeTo", pawn, values);
		return pawn;
	};
	const vec3 destination(300.0f, 400.0f, 0.0f);
	const vec3 focus(0.0f, 900.0f, 0.0f);
	UPawn* plain = strafe(natives_test::LaunchRecords[0], { EV::FromVector(destination), EV::FromVector(focus) });
	for (EV speed : { EV::FromFloat(0.3f), EV() })
	{
		SCOPED_TRACE(speed.IsNone() ? "speed omitted" : "speed 0.3");
		UPawn* deus = strafe(natives_test::LaunchRecords[4], { EV::FromVector(destination), EV::FromVector(focus), speed });
		EXPECT_EQ(deus->Destination(), destination);
		EXPECT_EQ(deus->Focus(), focus);
		EXPECT_EQ(deus->DesiredSpeed(), plain->DesiredSpeed());
		EXPECT_EQ(deus->MoveTimer(), plain->MoveTimer());
		EXPECT_EQ(deus->StateFrame->LatentAction, 7);
	}
	EXPECT_EQ(plain->StateFrame->LatentAction, 7);
	EXPECT_FLOAT_EQ(plain->DesiredSpeed(), 0.8f);

	// A target 500 units away from a pawn that sees 100.
	Use(natives_test::LaunchRecords[4]);
	UPawn* viewer = NewPawn("Viewer");
	viewer->SightRadius() = 100.0f;
	UPawn* target = NewPawn("Target");
	target->Location() = vec3(500.0f, 0.0f, 0.0f);
	struct Case
	{
		EV IgnoreDistance;
		bool Seen;
	};
	const Case cases[] = { { EV(), false }, { EV::FromBool(false), false }, { EV::FromBool(true), true } };
	for (const Case& c : cases)
	{
		Values values = { EV::FromObject(target), c.IgnoreDistance, EV::FromBool(!c.Seen) };
		Call(514, "LineOfSightTo", viewer, values);
		EXPECT_EQ(values[2].ToBool(), c.Seen) << (c.IgnoreDistance.IsNone() ? "omitted" : c.IgnoreDistance.ToBool() ? "true" : "false");
	}
	Use(natives_test::LaunchRecords[0]);
	Values values = { EV::FromObject(target), EV::FromBool(true) };
	Call(514, "LineOfSightTo", viewer, values);
	EXPECT_FALSE(values[1].ToBool()) << "elsewhere the distance always counts";
}

// The route natives run ClearPaths first unless their last argument is
// false (omitted counts as true): seen on a navigation point that is marked
// as an end point and whose cost differs from its ExtraCost. The point lies
// far from the pawn and from the searched point, so no search marks it again.
TEST_F(PawnNatives, RouteNativesClearPathsUnlessAskedNotTo)
{
	const PropertyOffsets_NavigationPoint savedPoint = PropOffsets_NavigationPoint;
	const PropertyOffset savedList = PropOffsets_LevelInfo.NavigationPointList;
	const PropertyOffset savedCache = PropOffsets_Pawn.RouteCache;
	uint64_t next = 32 * Slot;
	for (PropertyOffset* offset : { &PropOffsets_NavigationPoint.bEndPoint, &PropOffsets_NavigationPoint.nextNavigationPoint,
		     &PropOffsets_NavigationPoint.ExtraCost, &PropOffsets_NavigationPoint.cost, &PropOffsets_NavigationPoint.bSpecialCost,
		     &PropOffsets_NavigationPoint.bPlayerOnly, &PropOffsets_LevelInfo.NavigationPointList })
	{
		*offset = { next, 1 };
		next += Slot;
	}
	PropOffsets_Pawn.RouteCache = { next, 1 };

	UPawn* pawn = NewPawn("Seeker");
	auto* point = New<UNavigationPoint>("FarPoint");
	point->Location() = vec3(50000.0f, 0.0f, 0.0f);
	levelInfo->NavigationPointList() = point;
	const vec3 nowhere(-50000.0f, 0.0f, 0.0f);

	struct Case
	{
		const char* Label;
		int32_t Index;
		const char* Function;
		Values Arguments;
		bool Clears;
	};
	const std::vector<Case> cases = {
		{ "FindPathToward(goal)", 517, "FindPathToward", { EV::FromObject(nullptr), EV(), EV(), EV::FromObject(nullptr) }, true },
		{ "FindPathToward(goal, , true)", 517, "FindPathToward", { EV::FromObject(nullptr), EV(), EV::FromBool(true), EV::FromObject(nullptr) }, true },
		{ "FindPathToward(goal, , false)", 517, "FindPathToward", { EV::FromObject(nullptr), EV::FromBool(true), EV::FromBool(false), EV::FromObject(nullptr) }, false },
		{ "FindPathTo(point)", 518, "FindPathTo", { EV::FromVector(nowhere), EV(), EV(), EV::FromObject(nullptr) }, true },
		{ "FindPathTo(point, , false)", 518, "FindPathTo", { EV::FromVector(nowhere), EV(), EV::FromBool(false), EV::FromObject(nullptr) }, false },
		{ "FindRandomDest()", 525, "FindRandomDest", { EV(), EV::FromObject(nullptr) }, true },
		{ "FindRandomDest(true)", 525, "FindRandomDest", { EV::FromBool(true), EV::FromObject(nullptr) }, true },
		{ "FindRandomDest(false)", 525, "FindRandomDest", { EV::FromBool(false), EV::FromObject(nullptr) }, false },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Label);
		point->bEndPoint() = true;
		point->ExtraCost() = 7;
		point->cost() = 1234;
		Values values = c.Arguments;
		Call(c.Index, c.Function, pawn, values);
		EXPECT_EQ(values.back().ToObject(), nullptr);
		EXPECT_EQ(bool(point->bEndPoint()), !c.Clears);
		EXPECT_EQ(point->cost(), c.Clears ? 7 : 1234);
	}

	PropOffsets_NavigationPoint = savedPoint;
	PropOffsets_LevelInfo.NavigationPointList = savedList;
	PropOffsets_Pawn.RouteCache = savedCache;
}
