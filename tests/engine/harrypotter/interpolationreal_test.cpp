// ctest-labels: gamedata
// The story titles' interpolation with actors of the real Engine.u (its
// InterpolationPoint given the titles' properties by the story fixture, the
// titles' InterpolationManager made in memory) in the walled room of the
// physics tests: the walk over the pause slots' view keys, the path frames,
// the rate factor, a segment's time, a pause turned toward its view target,
// the pull back to the wanted speed, the second title's kept rotation, and a
// manager whose Owner is gone.
#include "level/storyinterpolation.h"

#include "core/coords.h"
#include "package/properties.h"

#include "storyroom.h"

#include <cmath>

namespace
{
	constexpr float Height = -500.0f;

	// The titles' InterpolationManager, made once for the story game: the
	// properties the tick uses behind Info's.
	UClass*& ManagerClass()
	{
		static UClass* cls = nullptr;
		return cls;
	}

	UClass* MakeManagerClass(PackageManager& manager)
	{
		UClass* cls = enginetest::NewTitleClass(manager, "InterpolationManager", "Info");
		uint64_t at = (cls->StructSize + 7) & ~uint64_t(7);
		auto add = [&](UProperty* property, uint64_t size) {
			property->DataOffset = at;
			at += size;
			cls->Properties.Add(property);
		};
		auto* dest = GC::New<UObjectProperty>(NameString("Dest"), nullptr, ObjectFlags(0));
		add(dest, 8);
		for (const char* name : { "PhysAlpha", "PhysRate", "RemainingPause", "StartPause" })
			add(GC::New<UFloatProperty>(NameString(name), nullptr, ObjectFlags(0)), 4);
		add(GC::New<UIntProperty>(NameString("PauseNum"), nullptr, ObjectFlags(0)), 4);
		// The vectors as three floats each: only their places are looked up.
		for (const char* name : { "TurnRateX", "TurnRateZ", "OldDesiredX", "OldDesiredZ" })
			add(GC::New<UFloatProperty>(NameString(name), nullptr, ObjectFlags(0)), 12);
		auto* instant = GC::New<UBoolProperty>(NameString("bInstantMove"), nullptr, ObjectFlags(0));
		instant->BitMask = 1;
		add(instant, 4);
		cls->StructSize = (at + 7) & ~uint64_t(7);
		cls->PropertyData.Init(cls);
		return cls;
	}

	class StoryInterpolationReal : public storytest::StoryRoomTest
	{
	protected:
		static void SetUpTestSuite()
		{
			storytest::StartStoryGame();
			if (auto& game = leveltest::SharedGame())
				ManagerClass() = MakeManagerClass(game->Manager());
		}
		static void TearDownTestSuite()
		{
			ManagerClass() = nullptr;
			storytest::StopStoryGame();
		}

		void SetUp() override
		{
			StoryRoomTest::SetUp();
			if (IsSkipped() || HasFatalFailure())
				return;
			ASSERT_NE(ManagerClass(), nullptr);
			t = &InterpolationProperties::Bind(ManagerClass(), world->Class("InterpolationPoint"), world->Class("Actor"));
			PointClass = world->Derived("InterpolationPoint", "QeStoryPoint");
			handlers.push_back(std::make_unique<leveltest::ActingHandler>(PointClass, "InterpolateEnd", nullptr, world->Log));
			handlers.push_back(std::make_unique<leveltest::ActingHandler>(ManagerClass(), "FinishedInterpolation", nullptr, world->Log));
			// UpdateCamera keeps its float: the signature of Tick(float).
			handlers.push_back(std::make_unique<leveltest::ActingHandler>(ManagerClass(), "UpdateCamera",
				FindGlobalFunction(ManagerClass(), NameString("Tick")), world->Log));
			NativeFunctions::RegisterNativeFunc(ManagerClass()->Name, NameString("UpdateCamera"), 0,
				[this](UObject*, ExpressionValue* values) { Cameras.push_back(values[0].ToFloat()); });
			Cameras.clear();
		}

		void TearDown() override
		{
			handlers.clear();
			StoryRoomTest::TearDown();
		}

		UActor* Point(const vec3& location, const Rotator& rotation = Rotator(0, 0, 0))
		{
			UActor* point = world->Spawn(PointClass, location, 10.0f, 10.0f, false);
			point->Rotation() = rotation;
			return point;
		}

		static void Link(UActor* from, UActor* to, const InterpolationProperties& t)
		{
			PropertyRef<UObject*>(from, t.Next) = to;
			PropertyRef<UObject*>(to, t.Prev) = from;
		}

		float& Pause(UActor* point, int slot) { return PropertyRef<float>(point, PropertyOffset{ t->Pause.DataOffset + 4 * uint64_t(slot), 1 }); }
		NameString& ViewTag(UActor* point, int slot)
		{
			return PropertyRef<NameString>(point, PropertyOffset{ t->ViewTargetTag.DataOffset + sizeof(NameString) * uint64_t(slot), 1 });
		}
		float& Float(UObject* object, const PropertyOffset& offset) { return PropertyRef<float>(object, offset); }
		vec3& Vector(UObject* object, const PropertyOffset& offset) { return PropertyRef<vec3>(object, offset); }

		// An Owner that interpolates, and its manager heading for the point.
		UActor* Owner(const vec3& location)
		{
			UActor* owner = world->Spawn("Decoration", location, 10.0f, 10.0f, false);
			owner->bInterpolating() = true;
			owner->Role() = 4;
			owner->Velocity() = vec3(0.0f);
			Float(owner, t->IPSpeed) = 0.0f;
			return owner;
		}

		UActor* Manager(UActor* owner, UActor* dest)
		{
			UActor* manager = world->Spawn(ManagerClass(), owner->Location(), 1.0f, 1.0f, false);
			manager->Owner() = owner;
			manager->Physics() = 8;
			manager->Role() = 4;
			PropertyRef<UObject*>(manager, t->Dest) = dest;
			Float(manager, t->PhysRate) = 1.0f;
			Float(manager, t->PhysAlpha) = 0.0f;
			return manager;
		}

		size_t Count(const std::string& event) const
		{
			size_t n = 0;
			for (const leveltest::EventCall& call : *world->Log)
				n += call.Handler.size() >= event.size() && call.Handler.compare(call.Handler.size() - event.size(), event.size(), event) == 0;
			return n;
		}

		const InterpolationProperties* t = nullptr;
		UClass* PointClass = nullptr;
		std::vector<float> Cameras;

	private:
		std::vector<std::unique_ptr<leveltest::ActingHandler>> handlers;
	};

	void ExpectNear(const vec3& a, const vec3& b, float tolerance)
	{
		EXPECT_NEAR(a.x, b.x, tolerance);
		EXPECT_NEAR(a.y, b.y, tolerance);
		EXPECT_NEAR(a.z, b.z, tolerance);
	}
}

TEST_F(StoryInterpolationReal, TheKeyWalkCountsThePausesAndStopsAtInstantPoints)
{
	UActor* p = Point(vec3(0.0f, 0.0f, Height));
	UActor* n = Point(vec3(300.0f, 0.0f, Height));
	Link(p, n, *t);
	Pause(p, 0) = 2.0f;
	Pause(p, 1) = 3.0f;
	struct Case
	{
		const char* what;
		UActor* from;
		int slot;
		int steps;
		UActor* point;
		int landed;
	};
	const Case cases[] = {
		{ "+1 from slot 0: slot 1", p, 0, 1, p, 1 },
		{ "+1 from slot 1: the next point", p, 1, 1, n, 0 },
		{ "-1 from the next point: slot 2, after the two pauses", n, 0, -1, p, 2 },
		{ "0 stays", p, 1, 0, p, 1 },
		{ "-2 from slot 1 crosses into nothing: slot 0", p, 1, -2, p, 0 },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		const InterpolationViewKey key = ViewKeyStep(c.from, c.steps, c.slot);
		EXPECT_EQ(key.Point, c.point);
		EXPECT_EQ(key.Slot, c.landed);
	}
	// An instant-next point is neither entered nor left.
	PropertyBool(n, t->bInstantNextPath) = true;
	EXPECT_EQ(ViewKeyStep(p, 1, 1).Point, p);
	EXPECT_EQ(ViewKeyStep(n, -1, 0).Point, n);

	// A key's rotation: toward its view target, else the point's own.
	p->Rotation() = Rotator(0, 1000, 0);
	ViewTag(p, 1) = NameString("QeLookHere");
	const vec3 from(0.0f, 0.0f, Height);
	EXPECT_EQ(ViewKeyRotation(p, 1, from).Yaw, 1000);
	UActor* target = world->Spawn("Decoration", vec3(0.0f, 300.0f, Height));
	target->Tag() = NameString("QeLookHere");
	const Rotator look = ViewKeyRotation(p, 1, from);
	EXPECT_EQ(look.Yaw, 16384);
	EXPECT_EQ(look.Pitch, 0);
	EXPECT_EQ(FindInterpolationViewTarget(p, 1), target);
	// The search's result is kept even when the tag no longer matches anybody.
	target->Tag() = NameString("QeElsewhere");
	EXPECT_EQ(FindInterpolationViewTarget(p, 1), target);
}

TEST_F(StoryInterpolationReal, ThePathFrameByThePointsFlags)
{
	UActor* prev = Point(vec3(-300.0f, 0.0f, Height), Rotator(0, 16384, 0));
	UActor* d = Point(vec3(300.0f, 0.0f, Height), Rotator(0, 0, 0));
	Link(prev, d, *t);
	Coords start = Coords::FromRotator(Rotator(0, 32768, 0));
	start.Origin = prev->Location();
	const vec3 control(0.0f, 100.0f, 0.0f);
	Vector(d, t->EndControlPoint) = vec3(0.0f, -100.0f, 0.0f);

	// The ends of the curve.
	ExpectNear(InterpolationPathFrame(d, start, control, 0.0f, 0).Origin, start.Origin, 1e-3f);
	ExpectNear(InterpolationPathFrame(d, start, control, 1.0f, 0).Origin, d->Location(), 1e-3f);
	// Halfway: (P0 + 3 P1 + 3 P2 + P3) / 8.
	ExpectNear(InterpolationPathFrame(d, start, control, 0.5f, 0).Origin, vec3(0.0f, 0.0f, Height), 1e-3f);

	// Facing the way: so early the previous point's rotation.
	PropertyBool(d, t->bFaceMoveDirection) = true;
	const Coords early = InterpolationPathFrame(d, start, control, 0.0005f, 0);
	ExpectNear(early.XAxis, Coords::FromRotator(prev->Rotation()).XAxis, 1e-5f);
	PropertyBool(d, t->bFaceMoveDirection) = false;

	// Turning: at 0.25 the plain blend weighs D's axes 0.25, bTurnChange 0.5.
	for (bool turnChange : { false, true })
	{
		SCOPED_TRACE(turnChange);
		PropertyBool(d, t->bTurnChange) = turnChange;
		const Coords frame = InterpolationPathFrame(d, start, control, 0.25f, 0);
		const float g = turnChange ? 0.5f : 0.25f;
		const vec3 dx = Coords::FromRotator(d->Rotation()).XAxis;
		ExpectNear(frame.XAxis, NormalizeOrKeep(dx * g + start.XAxis * 0.75f), 1e-5f);
	}

	// An instant-next point gives its own frame.
	PropertyBool(d, t->bInstantNextPath) = true;
	ExpectNear(InterpolationPathFrame(d, start, control, 0.3f, 0).Origin, d->Location(), 1e-6f);
}

TEST_F(StoryInterpolationReal, AMissingPropertyIsNamed)
{
	std::string error;
	try
	{
		InterpolationProperties::Bind(world->Class("Info"), world->Class("InterpolationPoint"), world->Class("Actor"));
	}
	catch (const std::exception& e)
	{
		error = e.what();
	}
	EXPECT_NE(error.find("HP1: property Dest not found in Info"), std::string::npos) << error;
	// The table stays as it was bound.
	EXPECT_EQ(InterpolationProperties::Get(Point(vec3(0.0f))).ManagerClass, ManagerClass());
}

TEST_F(StoryInterpolationReal, TheRateFactorAndASegmentsTime)
{
	// Without any speed the control points' lengths (100 at the start, 200
	// at the end) take the factor from 1 to 2.
	UActor* prev = Point(vec3(-300.0f, 0.0f, Height));
	UActor* d = Point(vec3(300.0f, 0.0f, Height));
	Link(prev, d, *t);
	Vector(d, t->StartControlPoint) = vec3(100.0f, 0.0f, 0.0f);
	Vector(d, t->EndControlPoint) = vec3(0.0f, 200.0f, 0.0f);
	UActor* owner = Owner(prev->Location());
	UActor* manager = Manager(owner, d);
	for (float alpha : { 0.0f, 0.5f, 1.0f })
	{
		Float(manager, t->PhysAlpha) = alpha;
		float speed = 0.0f;
		EXPECT_FLOAT_EQ(InterpolationRateFactor(manager, owner, speed), 1.0f + alpha) << alpha;
	}

	// DesiredSpeed 300 over PathDist 600: half the rate, 2 s for the segment.
	Vector(d, t->StartControlPoint) = vec3(0.0f);
	Vector(d, t->EndControlPoint) = vec3(0.0f);
	UActor* next = Point(vec3(300.0f, 600.0f, Height));
	Link(d, next, *t);
	Float(d, t->DesiredSpeed) = 300.0f;
	Float(next, t->DesiredSpeed) = 300.0f;
	Float(d, t->PathDist) = 600.0f;
	Float(manager, t->PhysAlpha) = 0.0f;
	float speed = 0.0f;
	EXPECT_FLOAT_EQ(InterpolationRateFactor(manager, owner, speed), 0.5f);
	EXPECT_FLOAT_EQ(speed, 300.0f);
	world->Log->clear();
	int ticks = 0;
	while (Count("InterpolateEnd") == 0 && ticks < 200)
	{
		manager->TickPhysics(1.0f / 60.0f);
		ticks++;
		if (ticks == 60)
		{
			EXPECT_NEAR(Float(manager, t->PhysAlpha), 0.5f, 1e-3f);
		}
		// Never faster than the wanted speed and 5 %.
		EXPECT_LE(owner->Velocity().Length(), 300.0f * 1.05f + 0.01f) << ticks;
	}
	EXPECT_GE(ticks, 119);
	EXPECT_LE(ticks, 121);
	EXPECT_EQ(Cameras.size(), size_t(ticks));
	EXPECT_NEAR(Cameras[59], 59.0f / 120.0f, 1e-3f);
}

TEST_F(StoryInterpolationReal, AFastPathIsHeldToTheWantedSpeed)
{
	// The ease of the curve runs 1.5 times the mean speed at its middle: the
	// Owner is pulled back to exactly the wanted 300.
	UActor* prev = Point(vec3(-300.0f, 0.0f, Height));
	UActor* d = Point(vec3(300.0f, 0.0f, Height));
	UActor* next = Point(vec3(300.0f, 600.0f, Height));
	Link(prev, d, *t);
	Link(d, next, *t);
	Float(d, t->DesiredSpeed) = 300.0f;
	Float(next, t->DesiredSpeed) = 300.0f;
	Float(d, t->PathDist) = 600.0f;
	UActor* owner = Owner(prev->Location());
	UActor* manager = Manager(owner, d);
	Float(manager, t->PhysAlpha) = 0.45f;
	owner->Velocity() = vec3(300.0f, 0.0f, 0.0f);
	const vec3 before = owner->Location();
	manager->TickPhysics(0.1f);
	EXPECT_NEAR(owner->Velocity().Length(), 300.0f, 0.5f);
	EXPECT_NEAR((owner->Location() - before).Length(), 30.0f, 0.05f);
}

TEST_F(StoryInterpolationReal, APauseTurnsTheStillOwnerToItsViewTarget)
{
	UActor* prev = Point(vec3(-300.0f, 0.0f, Height));
	UActor* d = Point(vec3(0.0f, 0.0f, Height));
	Link(prev, d, *t);
	// Smoothing 0 on the previous point: the turn is not eased.
	Float(prev, t->Smoothing) = 0.0f;
	ViewTag(d, 0) = NameString("QePauseTarget");
	UActor* target = world->Spawn("Decoration", vec3(0.0f, 500.0f, Height));
	target->Tag() = NameString("QePauseTarget");
	UActor* owner = Owner(vec3(0.0f, 0.0f, Height));
	UActor* manager = Manager(owner, d);
	Float(manager, t->StartPause) = 2.0f;
	Float(manager, t->RemainingPause) = 2.0f;
	world->Log->clear();
	manager->TickPhysics(0.5f);
	ASSERT_EQ(Cameras.size(), 1u);
	EXPECT_FLOAT_EQ(Cameras[0], 0.25f);
	EXPECT_EQ(owner->Location(), vec3(0.0f, 0.0f, Height));
	EXPECT_EQ(owner->Rotation().Yaw & 0xFFFF, 16384);
	EXPECT_EQ(Count("InterpolateEnd"), 0u);
	// When it has run out the point hears of it.
	manager->TickPhysics(1.6f);
	EXPECT_EQ(Float(manager, t->RemainingPause), 0.0f);
	EXPECT_EQ(Count("InterpolateEnd"), 1u);
}

TEST_F(StoryInterpolationReal, TheSecondTitleMayKeepTheOwnersRotation)
{
	qetest::AlteredGameScope game{ "Game" };
	t = &InterpolationProperties::Bind(ManagerClass(), world->Class("InterpolationPoint"), world->Class("Actor"));
	UActor* prev = Point(vec3(-300.0f, 0.0f, Height), Rotator(0, 16384, 0));
	UActor* d = Point(vec3(300.0f, 0.0f, Height), Rotator(0, 16384, 0));
	Link(prev, d, *t);
	for (bool ignore : { false, true })
	{
		SCOPED_TRACE(ignore);
		UActor* owner = Owner(prev->Location());
		owner->Rotation() = Rotator(0, 1234, 0);
		PropertyBool(owner, t->bInterpolating_IgnoreRot) = ignore;
		UActor* manager = Manager(owner, d);
		manager->TickPhysics(0.1f);
		EXPECT_GT(owner->Location().x, -300.0f);
		if (ignore)
		{
			EXPECT_EQ(owner->Rotation().Yaw, 1234);
		}
		else
		{
			EXPECT_NE(owner->Rotation().Yaw, 1234);
		}
	}
}

TEST_F(StoryInterpolationReal, AManagerWithoutItsOwnerGoesAndNoTimeLeftMovesNothing)
{
	UActor* d = Point(vec3(300.0f, 0.0f, Height));
	UActor* owner = Owner(vec3(0.0f, 0.0f, Height));
	UActor* manager = Manager(owner, d);
	owner->Destroy();
	manager->TickPhysics(0.1f);
	EXPECT_TRUE(manager->bDeleteMe());

	// A forward pass that starts at the end of its segment has no time base:
	// no smoothing, no correction, nothing that is not a number.
	UActor* prev = Point(vec3(-300.0f, 0.0f, Height));
	Link(prev, d, *t);
	PropertyBool(d, t->bConstantSpeed) = true;
	Float(d, t->DesiredSpeed) = 300.0f;
	UActor* next = Point(vec3(300.0f, 600.0f, Height));
	Link(d, next, *t);
	Float(d, t->PathDist) = 600.0f;
	UActor* mover = Owner(vec3(0.0f, 0.0f, Height));
	UActor* second = Manager(mover, d);
	Float(second, t->PhysAlpha) = 1.0f;
	second->TickPhysics(0.1f);
	const vec3 at = mover->Location();
	EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z));
	const vec3 turn = Vector(second, t->TurnRateX);
	EXPECT_TRUE(std::isfinite(turn.x) && std::isfinite(turn.y) && std::isfinite(turn.z));
	EXPECT_EQ(Count("InterpolateEnd"), 1u);
}

TEST_F(StoryInterpolationReal, AConstantSpeedCorrectsAFrameMoreThanFivePercentFast)
{
	// A straight path of 600 whose control points make its speed even; the
	// path length given short, so that the frame runs 10 % or 4 % faster
	// than the wanted 300.
	struct Case
	{
		float fast;
		float alphaAfter;
	};
	const Case cases[] = { { 1.1f, 0.05f }, { 1.04f, 0.052f } };
	float lane = -600.0f;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.fast);
		lane += 400.0f;
		UActor* prev = Point(vec3(-300.0f, lane, Height));
		UActor* d = Point(vec3(300.0f, lane, Height));
		UActor* next = Point(vec3(300.0f, lane + 300.0f, Height));
		Link(prev, d, *t);
		Link(d, next, *t);
		Vector(prev, t->StartControlPoint) = vec3(200.0f, 0.0f, 0.0f);
		Vector(d, t->EndControlPoint) = vec3(-200.0f, 0.0f, 0.0f);
		PropertyBool(d, t->bConstantSpeed) = true;
		Float(d, t->DesiredSpeed) = 300.0f;
		Float(next, t->DesiredSpeed) = 300.0f;
		Float(d, t->PathDist) = 600.0f / c.fast;
		UActor* owner = Owner(prev->Location());
		UActor* manager = Manager(owner, d);
		manager->TickPhysics(0.1f);
		EXPECT_NEAR(Float(manager, t->PhysAlpha), c.alphaAfter, 1e-4f);
		EXPECT_NEAR(owner->Location().x, -300.0f + 600.0f * c.alphaAfter, 0.05f);
	}
}
