// ctest-labels: gamedata
// The story fixture on the real Engine.u: which of the titles' own
// properties this game's Engine.u lacks (the fixture declares those as the
// package loads, and subclasses lay out after them), a class of the titles'
// own made inside the Engine package, and event handlers that destroy the
// actor or change its Physics while the titles' physics runs.
#include "level/hp1actorproperties.h"
#include "level/scriptevents.h"

#include "storyroom.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
	using StoryGameReal = storytest::StoryRoomTest;

	// The last property a class's own list places (the one with the highest
	// offset): where its subclasses' own ones begin after.
	uint64_t EndOfProperty(UClass* cls, const char* name)
	{
		for (UProperty* property : cls->Properties)
		{
			if (property->Name == NameString(name))
				return property->DataOffset + property->ElementSize();
		}
		return 0;
	}
}

TEST_F(StoryGameReal, DeclaresWhatTheRealEngineLacks)
{
	for (const char* cls : { "Actor", "Pawn", "PlayerPawn", "Carcass" })
		world->Class(cls);
	// Of the 37 title-only properties this game's Engine.u has four: Actor's
	// VisibilityRadius and VisibilityHeight, Pawn's Visibility and Carcass's
	// bSlidingCarcass.
	const std::vector<std::string> lacking = {
		"Actor.AuxAnims", "Actor.AnimBone", "Actor.TweenAlpha", "Actor.bAnimTransient", "Actor.bAnimNotReplaceable", "Actor.bAnimMove",
		"Actor.Wideness", "Actor.CollideType", "Actor.bAlignBottom", "Actor.CollisionWidth", "Actor.SpecularGlow", "Actor.SpecularWidth",
		"Actor.LightRadiusInner", "Actor.LightSource", "Actor.bDarkLight", "Actor.Shadow", "Actor.Opacity", "Actor.TransientSoundPitch",
		"Actor.SavedPrePivotZ", "Actor.bPersistent", "Actor.ExcludeGameStates", "Actor.bInCurrentGameState", "Pawn.MaxMountHeight", "Pawn.bNoZoneFriction", "Pawn.WeaponLoc", "Pawn.WeaponRot",
		"Pawn.StepHeight", "Pawn.StepWidth", "PlayerPawn.bAutoJump", "PlayerPawn.bQueuedToSaveGame",
		"PlayerPawn.CurrentGameState", "PlayerPawn.GameStateMasterList", "PlayerPawn.GameStateTokenLen", "Actor.IPSpeed",
		"Actor.bInterpolating_IgnoreRot", "InterpolationPoint.bInstantNextPath", "InterpolationPoint.bFaceMoveDirection",
		"InterpolationPoint.bConstantSpeed", "InterpolationPoint.bTurnChange", "InterpolationPoint.bNewRotationSmoothing", "InterpolationPoint.Pause",
		"InterpolationPoint.ViewTargetTag", "InterpolationPoint.ViewTarget", "InterpolationPoint.StartControlPoint",
		"InterpolationPoint.EndControlPoint", "InterpolationPoint.Smoothing", "InterpolationPoint.DesiredSpeed", "InterpolationPoint.PathDist",
	};
	std::vector<std::string> declared = enginetest::StoryGame::Declared();
	ASSERT_EQ(declared.size(), 48u);
	std::sort(declared.begin(), declared.end());
	std::vector<std::string> expected = lacking;
	std::sort(expected.begin(), expected.end());
	EXPECT_EQ(declared, expected);

	// Every one of them is there now, on its class and below, and starts at 0.
	UClass* player = world->Class("PlayerPawn");
	UObject* defaults = player; // a class's own block holds its defaults
	for (const enginetest::TitleOnlyProperty& p : enginetest::TitleOnlyProperties())
	{
		SCOPED_TRACE(std::string(p.Class) + "." + p.Name);
		EXPECT_TRUE(enginetest::ClassHasProperty(world->Class(p.Class), p.Name));
		if (std::string(p.Class) == "Carcass" || std::string(p.Class) == "InterpolationPoint")
			continue;
		const PropertyOffset offset = FindPropertyOffset(player, p.Name);
		ASSERT_NE(offset.DataOffset, ~uint64_t(0));
		ASSERT_LT(offset.DataOffset, player->StructSize);
		if (std::string(p.Type) == "BoolProperty")
		{
			EXPECT_FALSE(PropertyBool(defaults, offset));
		}
		else if (std::string(p.Type) == "FloatProperty" && std::string(p.Name) != "VisibilityRadius" && std::string(p.Name) != "VisibilityHeight")
		{
			EXPECT_EQ(PropertyRef<float>(defaults, offset), 0.0f);
		}
	}

	// The subclasses lay out after them: Pawn's own first stored property
	// (AvgPhysicsTime) after Actor's last declared one, PlayerPawn's after
	// Pawn's.
	UClass* actor = world->Class("Actor");
	UClass* pawn = world->Class("Pawn");
	ASSERT_GT(pawn->Properties.Count, actor->Properties.Count);
	EXPECT_GE(pawn->Properties[actor->Properties.Count]->DataOffset, actor->StructSize);
	EXPECT_GE(FindPropertyOffset(pawn, "AvgPhysicsTime").DataOffset, EndOfProperty(actor, "bInCurrentGameState"));
	EXPECT_GE(FindPropertyOffset(player, "bAutoJump").DataOffset, EndOfProperty(pawn, "StepWidth"));
	EXPECT_LE(EndOfProperty(actor, "bInCurrentGameState"), actor->StructSize);

	// The Actor table of the titles binds every entry.
	const HP1ActorProperties& table = HP1ActorProperties::Get(world->Manager());
	EXPECT_EQ(table.BoundClass, actor);
	const PropertyOffset* entries = &table.AuxAnims;
	for (int i = 0; i < 21; i++)
	{
		EXPECT_NE(entries[i].DataOffset, ~uint64_t(0)) << i;
	}

	// A plain actor of the world reads them through its accessors.
	UActor* spawned = world->Spawn("Actor", vec3(0.0f));
	EXPECT_EQ(spawned->CollideType(), 0);
	PropertyRef<float>(spawned, table.CollisionWidth) = 12.0f;
	EXPECT_EQ(spawned->CollisionWidth(), 12.0f);
}

TEST_F(StoryGameReal, ATitleClassInsideTheEngineIsLeftAloneByTheTick)
{
	UClass* manager = enginetest::NewTitleClass(world->Manager(), "InterpolationManager", "Actor");
	EXPECT_EQ(manager->GetPathName(), "Engine.InterpolationManager");
	EXPECT_EQ(manager->SuperClass(), world->Class("Actor"));
	UClass* plain = world->Derived("Actor", "QeStoryFaller");
	for (UClass* cls : { manager, plain })
	{
		UActor* actor = Add(cls, vec3(0.0f, cls == plain ? 200.0f : 0.0f, 0.0f));
		actor->Physics() = 2;
		actor->Role() = 4;
		actor->TickPhysics(0.05f);
		if (cls == manager)
		{
			EXPECT_EQ(actor->Location(), vec3(0.0f)) << "the interpolation manager does not fall";
		}
		else
		{
			EXPECT_LT(actor->Location().z, 0.0f);
		}
	}
}

TEST_F(StoryGameReal, EventsThatDestroyOrChangePhysicsEndTheStep)
{
	// A pawn landing: its Landed handler destroys it, sets it flying, or
	// lets it walk on.
	struct Case
	{
		const char* what;
		enginetest::StoryEventEffect effect;
		bool destroyed;
		uint8_t physics;
	};
	const Case cases[] = {
		{ "destroyed", { true, {} }, true, 2 },
		{ "set flying", { false, uint8_t(4) }, false, 4 },
		{ "left alone", {}, false, 1 },
	};
	float lane = -600.0f;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		lane += 300.0f;
		UClass* cls = world->Derived("Pawn", "QeStoryLander");
		auto log = std::make_shared<enginetest::EventLog>();
		auto landed = enginetest::HandleStoryEvent(cls, "Landed", log, c.effect);
		// Walking on after the landing would raise nothing more.
		auto* pawn = Add<UPawn>(cls, vec3(0.0f, lane, -1000.0f + 39.0f + 5.0f));
		pawn->Physics() = 2;
		pawn->Role() = 4;
		pawn->Mass() = 100.0f;
		pawn->Velocity() = vec3(0.0f, 0.0f, -400.0f);
		for (int i = 0; i < 10 && !pawn->bDeleteMe() && pawn->Physics() == 2; i++)
			pawn->TickPhysics(0.05f);
		ASSERT_EQ(log->size(), 1u);
		EXPECT_EQ((*log)[0].Object, pawn);
		EXPECT_EQ((*log)[0].Args.size(), 1u) << "the hit normal";
		EXPECT_EQ(pawn->bDeleteMe(), c.destroyed);
		EXPECT_EQ(pawn->Physics(), c.physics);
	}
}

TEST_F(StoryGameReal, ASlidingCarcassSlidesDownASlopeWithoutLanding)
{
	// The title's own Carcass.bSlidingCarcass, set on a carcass landing on a
	// slope of n.Z 0.8: it slides (Velocity n x 120, Z 70) and Landed is not
	// raised; clear, or on flat ground, it lands.
	const vec3 slope(0.6f, 0.0f, 0.8f);
	struct Case
	{
		const char* what;
		bool sliding;
		vec3 normal;
		bool slides;
	};
	const Case cases[] = {
		{ "sliding on a slope", true, slope, true },
		{ "not sliding", false, slope, false },
		{ "sliding on flat ground", true, vec3(0.0f, 0.0f, 1.0f), false },
	};
	UClass* cls = world->Derived("Carcass", "QeStoryCarcass");
	auto log = std::make_shared<enginetest::EventLog>();
	auto landed = enginetest::HandleStoryEvent(cls, "Landed", log);
	const PropertyOffset sliding = FindPropertyOffset(cls, "bSlidingCarcass");
	ASSERT_NE(sliding.DataOffset, ~uint64_t(0));
	float lane = -600.0f;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		lane += 300.0f;
		log->clear();
		auto* carcass = Add<UDecoration>(cls, vec3(0.0f, lane, -1000.0f + 20.0f + 1.0f), 20.0f, 20.0f);
		carcass->Physics() = 2;
		carcass->numLandings() = 0;
		carcass->Velocity() = vec3(0.0f, 0.0f, -100.0f);
		PropertyBool(carcass, sliding) = c.sliding;
		HPPhysics::ProcessLanded(carcass, c.normal, world->Info, 0.0f, 0);
		if (c.slides)
		{
			EXPECT_NEAR(carcass->Velocity().x, 72.0f, 1e-3f);
			EXPECT_EQ(carcass->Velocity().z, 70.0f);
			EXPECT_TRUE(log->empty());
			EXPECT_EQ(carcass->Physics(), 2);
		}
		else
		{
			EXPECT_EQ(log->size(), 1u);
			EXPECT_EQ(carcass->Physics(), 0);
		}
	}
}
