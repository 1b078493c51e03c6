// The natives of Deus Ex's scripted pawns through the native table, over the
// stand-in classes in memory: alliance types from the alliance table, the
// view of another pawn, the enemy test, and the carcasses remembered, with
// counts and tables that scripts or a class's layout make short.
#include "deusex/deusexclasses.h"
#include "core/gc.h"
#include "deusex/propertyoffsets_deusex.h"
#include "level/propertyoffsets_actor.h"
#include "package/gamenatives.h"
#include "package/objectproperties.h"
#include "package/ufield.h"

#include "nativecalls.h"
#include "windowfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace
{
	using nativetest::CallNative;
	using qetest::ErrorMessage;
	using EV = ExpressionValue;

	EV Name(const char* text) { return EV::FromName(NameString(text)); }

	class ScriptedPawnNatives : public dxtest::WindowFixture
	{
	protected:
		static void SetUpTestSuite()
		{
			dxtest::WindowFixture::SetUpTestSuite();
			InstallGameNatives();
		}

		void SetUp() override
		{
			dxtest::WindowFixture::SetUp();
			// The Actor and Pawn properties the natives read, which the
			// stand-in ScriptedPawn declares itself in memory.
			savedActor = PropOffsets_Actor;
			savedPawn = PropOffsets_Pawn;
			UClass* cls = classes.at("ScriptedPawn");
			PropOffsets_Actor.bBlockSight = FindPropertyOffset(cls, "bBlockSight");
			PropOffsets_Actor.bDeleteMe = FindPropertyOffset(cls, "bDeleteMe");
			PropOffsets_Pawn.KillCount = FindPropertyOffset(cls, "KillCount");
			PropOffsets_Pawn.Alliance = FindPropertyOffset(cls, "Alliance");
			transient = manager->GetPackage(NameString("Transient"));
		}

		void TearDown() override
		{
			PropOffsets_Actor = savedActor;
			PropOffsets_Pawn = savedPawn;
			enginetest::BindDeusExTables(classes);
			dxtest::WindowFixture::TearDown();
		}

		UScriptedPawn* NewPawn(const char* name, const char* alliance, UClass* cls = nullptr)
		{
			auto* pawn = UObject::Cast<UScriptedPawn>(transient->NewObject(NameString(name), cls ? cls : classes.at("ScriptedPawn"), ObjectFlags(0), true));
			if (!cls)
			{
				pawn->Alliance<NameString>() = NameString(alliance);
				pawn->bBlockSight() = true;
				pawn->KillCount() = 1;
			}
			return pawn;
		}

		static void SetEntry(UObject* pawn, int index, const char* alliance, float level, float agitation = 0.0f)
		{
			uint8_t* entry = &PropertyRef<uint8_t>(pawn, PropOffsets_ScriptedPawn.AlliancesEx) + index * 20;
			NameString name(alliance);
			std::memcpy(entry, &name, sizeof(name));
			std::memcpy(entry + 8, &level, sizeof(level));
			std::memcpy(entry + 12, &agitation, sizeof(agitation));
		}

		static void Flags(UObject* pawn, bool likesNeutral, bool reverse)
		{
			PropertyBool(pawn, PropOffsets_ScriptedPawn.bLikesNeutral) = likesNeutral;
			PropertyBool(pawn, PropOffsets_ScriptedPawn.bReverseAlliances) = reverse;
		}

		static int AllianceType(UObject* pawn, const char* alliance) { return CallNative(2106, pawn, Name(alliance), EV::FromByte(9))[1].ToByte(); }
		static int PawnAllianceType(UObject* pawn, UObject* other) { return CallNative(2107, pawn, EV::FromObject(other), EV::FromByte(9))[1].ToByte(); }
		static bool HaveSeen(UObject* pawn, const char* carcass) { return CallNative(2108, pawn, Name(carcass), EV::FromBool(false))[1].ToBool(); }
		static void AddCarcass(UObject* pawn, const char* carcass) { CallNative(2109, pawn, Name(carcass)); }
		static int32_t& NumCarcasses(UObject* pawn) { return PropertyRef<int32_t>(pawn, PropOffsets_ScriptedPawn.NumCarcasses); }

		// IsValidEnemy with the flag (True, False) or without it (None).
		static bool IsValidEnemy(UObject* pawn, UObject* candidate, EV flag)
		{
			return CallNative(2105, pawn, EV::FromObject(candidate), flag, EV::FromBool(false))[2].ToBool();
		}

		// A pawn class on the root of the real ScriptedPawn's chain whose own
		// members are these properties with their dimensions, laid out after
		// the root's block, and the natives' tables bound to it.
		UClass* PawnClassWith(std::initializer_list<std::pair<UProperty*, int32_t>> members)
		{
			UClass* root = classes.at("ScriptedPawn");
			while (root->SuperField)
				root = static_cast<UClass*>(root->SuperField);
			UClass* cls = GC::New<UClass>(NameString("ScriptedPawn"), nullptr, ObjectFlags(0));
			cls->Package = transient;
			cls->SuperField = root;
			cls->BaseStruct = root;
			cls->Properties = root->Properties;
			uint64_t offset = (root->StructSize + 7) / 8 * 8;
			for (const auto& [property, dimension] : members)
			{
				property->ArrayDimension = dimension;
				property->DataOffset = offset;
				property->BitMask = 1;
				offset += uint64_t(dimension) * property->GetElementStride();
				cls->Properties.Add(property);
			}
			cls->StructSize = offset;
			cls->Alignment = 8;
			cls->PropertyData.Init(cls);
			enginetest::BindDeusExTables({ { "ScriptedPawn", cls } });
			return cls;
		}

		PropertyOffsets_Actor savedActor;
		PropertyOffsets_Pawn savedPawn;
		Package* transient = nullptr;
	};
}

TEST_F(ScriptedPawnNatives, AllianceTypesFromTheTable)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	struct Case
	{
		float Level, Agitation;
		bool LikesNeutral, Reverse;
		int Type;
	};
	const Case cases[] = {
		{ -1.0f, 0.0f, false, false, 2 },
		{ 0.5f, 1.0f, false, false, 2 },
		{ 0.5f, 0.2f, false, false, 0 },
		{ 0.0f, 0.0f, false, false, 1 },
		{ 0.0f, 0.99f, false, false, 1 },
		{ 0.0f, 0.0f, true, false, 0 },
		{ -1.0f, 0.0f, true, false, 2 },
		{ -1.0f, 0.0f, false, true, 0 },
		{ 0.5f, 0.0f, false, true, 2 },
		{ 0.0f, 0.0f, false, true, 1 },
		{ 0.0f, 0.0f, true, true, 2 },
		{ nan, 0.0f, false, false, 1 },
		{ nan, 1.0f, false, false, 2 },
	};
	UScriptedPawn* pawn = NewPawn("Guard", "UNATCO");
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.Level) + " " + std::to_string(c.Agitation) + (c.LikesNeutral ? " likes neutral" : "") + (c.Reverse ? " reversed" : ""));
		SetEntry(pawn, 3, "Player", c.Level, c.Agitation);
		Flags(pawn, c.LikesNeutral, c.Reverse);
		EXPECT_EQ(AllianceType(pawn, "Player"), c.Type);
		// Names ignore letter case.
		EXPECT_EQ(AllianceType(pawn, "PLAYER"), c.Type);
	}
	Flags(pawn, false, false);
	EXPECT_EQ(AllianceType(pawn, "NSF"), 1) << "not in the table";
	EXPECT_EQ(AllianceType(pawn, "None"), 1) << "the empty entries hold None, and count as neutral";

	// Only the first of two entries of one name counts; the last entry of the
	// table counts too.
	SetEntry(pawn, 1, "Thugs", 0.5f);
	SetEntry(pawn, 2, "Thugs", -1.0f);
	EXPECT_EQ(AllianceType(pawn, "Thugs"), 0);
	SetEntry(pawn, 15, "Rats", -0.1f);
	EXPECT_EQ(AllianceType(pawn, "Rats"), 2);

	// Another class is no scripted pawn.
	UObject* other = transient->NewObject(NameString("Directory"), classes.at("GameDirectory"), ObjectFlags(0), true);
	EXPECT_TRUE(ErrorMessage([&] { AllianceType(other, "Player"); }).starts_with("Could not cast object Directory"));
}

TEST_F(ScriptedPawnNatives, PawnAllianceTypeAndEnemies)
{
	UScriptedPawn* guard = NewPawn("Guard", "UNATCO");
	UScriptedPawn* thug = NewPawn("Thug", "Thugs");
	SetEntry(guard, 0, "Thugs", 0.5f);
	EXPECT_EQ(PawnAllianceType(guard, thug), 0) << "the guard's own view";
	EXPECT_EQ(PawnAllianceType(guard, nullptr), 1) << "no pawn is neutral";
	SetEntry(thug, 0, "unatco", -1.0f);
	EXPECT_EQ(PawnAllianceType(guard, thug), 2) << "the other side's hostility wins";
	EXPECT_EQ(PawnAllianceType(thug, guard), 2);
	UObject* other = transient->NewObject(NameString("Directory"), classes.at("GameDirectory"), ObjectFlags(0), true);
	EXPECT_TRUE(ErrorMessage([&] { PawnAllianceType(guard, other); }).starts_with("Could not cast object Directory"));

	// Hostile on the thug's side only: a valid enemy, but only when the
	// flag is given, whatever its value.
	EXPECT_FALSE(IsValidEnemy(guard, thug, EV()));
	EXPECT_TRUE(IsValidEnemy(guard, thug, EV::FromBool(true)));
	EXPECT_TRUE(IsValidEnemy(guard, thug, EV::FromBool(false)));
	// Hostile on the guard's side only.
	SetEntry(thug, 0, "UNATCO", 0.0f);
	EXPECT_FALSE(IsValidEnemy(guard, thug, EV::FromBool(true))) << "neither side hostile";
	SetEntry(guard, 0, "Thugs", -0.5f);
	EXPECT_TRUE(IsValidEnemy(guard, thug, EV::FromBool(true)));

	// Each test that fails makes it false.
	EXPECT_FALSE(IsValidEnemy(guard, nullptr, EV::FromBool(true)));
	EXPECT_FALSE(IsValidEnemy(guard, guard, EV::FromBool(true)));
	UObject* player = transient->NewObject(NameString("JCDenton"), classes.at("DeusExPlayer"), ObjectFlags(0), true);
	EXPECT_FALSE(IsValidEnemy(guard, player, EV::FromBool(true))) << "the player is no scripted pawn";
	thug->KillCount() = 0;
	EXPECT_FALSE(IsValidEnemy(guard, thug, EV::FromBool(true)));
	thug->KillCount() = 1;
	guard->bBlockSight() = false;
	EXPECT_FALSE(IsValidEnemy(guard, thug, EV::FromBool(true)));
	guard->bBlockSight() = true;
	guard->bDeleteMe() = true;
	EXPECT_FALSE(IsValidEnemy(guard, thug, EV::FromBool(true)));
	guard->bDeleteMe() = false;
	EXPECT_TRUE(IsValidEnemy(guard, thug, EV::FromBool(true)));
	EXPECT_TRUE(ErrorMessage([&] { IsValidEnemy(guard, other, EV::FromBool(true)); }).starts_with("Could not cast object Directory"));
}

TEST_F(ScriptedPawnNatives, CarcassesRememberedUpToFour)
{
	UScriptedPawn* pawn = NewPawn("Guard", "UNATCO");
	EXPECT_FALSE(HaveSeen(pawn, "None"));
	for (const char* carcass : { "Body1", "Body2", "body1", "Body3", "Body4", "Body5" })
		AddCarcass(pawn, carcass);
	EXPECT_EQ(NumCarcasses(pawn), 4);
	for (const char* carcass : { "Body1", "BODY2", "Body3", "Body4" })
		EXPECT_TRUE(HaveSeen(pawn, carcass)) << carcass;
	EXPECT_FALSE(HaveSeen(pawn, "Body5"));
	EXPECT_EQ(PropertyRef<NameString>(pawn, PropOffsets_ScriptedPawn.Carcasses).ToString(), "Body1");

	// Counts that scripts set outside the array stay inside it.
	NumCarcasses(pawn) = 7;
	EXPECT_TRUE(HaveSeen(pawn, "Body4"));
	AddCarcass(pawn, "Body6");
	EXPECT_EQ(NumCarcasses(pawn), 7);
	EXPECT_FALSE(HaveSeen(pawn, "Body6"));
	NumCarcasses(pawn) = -1;
	EXPECT_FALSE(HaveSeen(pawn, "Body1"));
	AddCarcass(pawn, "Body6");
	EXPECT_EQ(NumCarcasses(pawn), 1);
	EXPECT_TRUE(HaveSeen(pawn, "Body6"));
}

// A class whose alliance table and carcass list are shorter than the
// natives' limits and end its block: the natives keep to the arrays, which
// the sanitizer build checks.
TEST_F(ScriptedPawnNatives, ShortArraysAreWalkedWithinTheirDimension)
{
	auto* allianceProperty = dynamic_cast<UStructProperty*>(classes.at("ScriptedPawn")->GetProperty(NameString("AlliancesEx")));
	ASSERT_TRUE(allianceProperty);
	auto* alliances = GC::New<UStructProperty>(NameString("AlliancesEx"), nullptr, ObjectFlags(0));
	alliances->Struct = allianceProperty->Struct;
	UClass* cls = PawnClassWith({
		{ alliances, 2 },
		{ GC::New<UBoolProperty>(NameString("bLikesNeutral"), nullptr, ObjectFlags(0)), 1 },
		{ GC::New<UBoolProperty>(NameString("bReverseAlliances"), nullptr, ObjectFlags(0)), 1 },
		{ GC::New<UIntProperty>(NameString("NumCarcasses"), nullptr, ObjectFlags(0)), 1 },
		{ GC::New<UNameProperty>(NameString("Carcasses"), nullptr, ObjectFlags(0)), 2 },
	});

	UScriptedPawn* pawn = NewPawn("Short", "", cls);
	SetEntry(pawn, 1, "Player", -1.0f);
	EXPECT_EQ(AllianceType(pawn, "Player"), 2);
	EXPECT_EQ(AllianceType(pawn, "Nobody"), 1);
	for (const char* carcass : { "Body1", "Body2", "Body3" })
		AddCarcass(pawn, carcass);
	EXPECT_EQ(NumCarcasses(pawn), 2);
	EXPECT_FALSE(HaveSeen(pawn, "Body3"));
	NumCarcasses(pawn) = 7;
	EXPECT_FALSE(HaveSeen(pawn, "Body3"));
	EXPECT_TRUE(HaveSeen(pawn, "Body2"));

	// Elements too small for an alliance raise.
	UClass* narrow = PawnClassWith({
		{ GC::New<UIntProperty>(NameString("AlliancesEx"), nullptr, ObjectFlags(0)), 16 },
		{ GC::New<UBoolProperty>(NameString("bLikesNeutral"), nullptr, ObjectFlags(0)), 1 },
		{ GC::New<UBoolProperty>(NameString("bReverseAlliances"), nullptr, ObjectFlags(0)), 1 },
	});
	UScriptedPawn* narrowPawn = NewPawn("Narrow", "", narrow);
	std::string error = ErrorMessage([&] { AllianceType(narrowPawn, "Player"); });
	EXPECT_NE(error.find("AlliancesEx"), std::string::npos) << error;
	// Without the carcass properties at all.
	error = ErrorMessage([&] { HaveSeen(narrowPawn, "Body1"); });
	EXPECT_TRUE(error.starts_with("Property offset out of bounds!")) << error;
}

// The layouts the natives find are kept by class only until objects are
// given back (a level left, an Engine ended): a class made afterwards may
// live at the address of one given back (the object heap hands the space
// out again from the mark on) and have other counts.
TEST_F(ScriptedPawnNatives, ALayoutFoundGoesWithItsClass)
{
	// A pawn class whose carcass list holds that many names.
	auto pawnClass = [&](int32_t carcasses) {
		return PawnClassWith({
			{ GC::New<UIntProperty>(NameString("NumCarcasses"), nullptr, ObjectFlags(0)), 1 },
			{ GC::New<UNameProperty>(NameString("Carcasses"), nullptr, ObjectFlags(0)), carcasses },
		});
	};
	auto remembered = [&](UClass* cls) {
		UScriptedPawn* pawn = NewPawn("Witness", "", cls);
		for (const char* carcass : { "Body1", "Body2", "Body3" })
			AddCarcass(pawn, carcass);
		return NumCarcasses(pawn);
	};

	const GCMark mark = GC::TakeMark();
	UClass* first = pawnClass(2);
	const uintptr_t firstAddress = reinterpret_cast<uintptr_t>(first);
	EXPECT_EQ(remembered(first), 2);
	GC::ReclaimSince(mark);
	UClass* second = pawnClass(4);
	const bool sameAddress = reinterpret_cast<uintptr_t>(second) == firstAddress;
	EXPECT_EQ(remembered(second), 3) << (sameAddress ? "a class at the address of one given back" : "a class at another address");
}
