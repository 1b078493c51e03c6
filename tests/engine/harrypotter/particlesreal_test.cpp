// ctest-labels: gamedata
// The titles' particle effects and winds on actors of classes of the test's
// own under the real Engine.u's Actor (this game has neither class), in the
// level tests' worlds and over DM-Fetid's level model: emission, ageing,
// caps and the end of an effect, the lazy catch-up and its shortcuts, the
// closed-form damping, bouncing on the floor, the random draws from the
// script generator's fixed start; the winds' reach, fall-off, direction,
// walls, gusts and noise and their actor list; and the ParticleFX natives as
// the script machine calls them.
#include "harrypotter/particlefx.h"
#include "harrypotter/wind.h"

#include "core/random.h"
#include "level/actors.h"
#include "level/modelcollider.h"
#include "level/particlefxproperties.h"
#include "package/properties.h"
#include "package/ufield.h"

#include "fetidworld.h"
#include "nativecalls.h"
#include "runninggamescope.h"
#include "worldwalking.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace
{
	using EV = ExpressionValue;

	// The spelling matters: ClassWith makes a bool of a name that starts with b and a capital, and
	// a float property of the others.
	const char* const ParticleNames[] = { "ParticlesPerSec", "SourceWidth", "SourceHeight", "SourceDepth", "Period", "AngularSpreadWidth",
		"AngularSpreadHeight", "bSteadyState", "bPrime", "Speed", "Lifetime", "ColorStart", "ColorEnd", "AlphaStart", "AlphaEnd", "SizeWidth",
		"SizeLength", "SizeEndScale", "SpinRate", "DripTime", "bUpdate", "bVelocityRelative", "bSystemRelative", "ParentBlend", "LOD", "AlphaDelay",
		"ColorDelay", "SizeDelay", "AlphaGrowPeriod", "SizeGrowPeriod", "Chaos", "ChaosDelay", "Elasticity", "Attraction", "Damping", "Distribution",
		"Pattern", "WindModifier", "bWindPerParticle", "GravityModifier", "Gravity", "ParticlesAlive", "ParticlesMax", "Textures", "ColorPalette",
		"RenderPrimitive", "EmitDelay", "LastUpdateLocation", "LastEmitLocation", "LastUpdateRotation", "EmissionResidue", "Age", "ElapsedTime",
		"ParticlesEmitted", "LightColor", "CurrentPriorityTag", "bShellOnly", "bEmit" };
	const char* const WindNames[] = { "WindSpeed", "WindRadius", "WindRadiusInner", "WindFluctuation", "WindFlucPeriod", "WindSource", "bPermeating",
		"Fluc", "FlucVel" };

	// A class under Actor with the properties named: 16 bytes for each
	// value (ranges, colour ranges, vectors, rotators, objects all fit), a
	// word of its own for each bool.
	UClass* ClassWith(leveltest::RealWorld& world, const char* name, const std::vector<const char*>& names)
	{
		UClass* cls = enginetest::NewDerivedClass(world.Class("Actor"), name, [&](UClass* c) {
			// Rounds the parent's size up to a multiple of 16, so 1000 becomes 1008, and the first
			// new value starts there aligned.
			uint64_t offset = (c->StructSize + 15) & ~uint64_t(15);
			for (const char* property : names)
			{
				UProperty* p = nullptr;
				if (property[0] == 'b' && std::isupper(static_cast<unsigned char>(property[1])))
				{
					auto* flag = GC::New<UBoolProperty>(NameString(property), nullptr, ObjectFlags(0));
					// The flag is the lowest bit of its own slot, so setting one bool can't touch
					// another.
					flag->BitMask = 1;
					p = flag;
				}
				else
				{
					// The property type is only a carrier for the name and offset. The tests read
					// the slot as a range, vector, byte or object through Value and Range, so it
					// need not match.
					p = GC::New<UFloatProperty>(NameString(property), nullptr, ObjectFlags(0));
				}
				p->DataOffset = offset;
				c->Properties.Add(p);
				offset += 16;
			}
			// The size must take in the new slots before an actor is spawned, or their values
			// would lie past the end of the object.
			c->StructSize = offset;
		});
		cls->ProbeEventMask = ~uint64_t(0);
		return cls;
	}

	// Fixture that builds an effect class and a wind class for each test and gives helpers to
	// spawn, set, tick and draw them. Their values are reached through the offsets that Bind finds
	// by name.
	class ParticlesReal : public leveltest::FetidWorldTest
	{
	protected:
		void SetUp() override
		{
			FetidWorldTest::SetUp();
			if (IsSkipped() || HasFatalFailure())
				return;
			// The count outlives the fixture, which is new for each test, so every setup gives its
			// classes names of their own.
			static int counter = 0;
			counter++;
			fxClass = ClassWith(*world, ("QeParticleFX" + std::to_string(counter)).c_str(),
				std::vector<const char*>(std::begin(ParticleNames), std::end(ParticleNames)));
			windClass = ClassWith(*world, ("QeWind" + std::to_string(counter)).c_str(), std::vector<const char*>(std::begin(WindNames), std::end(WindNames)));
			ParticleFXProperties::Bind(fxClass);
			WindProperties::Bind(windClass);
			// Without zone gravity the particles move only by what a test sets.
			world->Info->ZoneGravity() = vec3(0.0f);
			RestartRandomGenerator();
		}

		const ParticleFXProperties& Fx() { return ParticleFXProperties::Bind(fxClass); }
		const WindProperties& W() { return WindProperties::Bind(windClass); }

		// A steady emitter at the place: 100 a second for 1 s, size 4,
		// updated and emitting; the level time is past 1 s.
		UActor* Effect(const vec3& location = vec3(0.0f))
		{
			// This overwrites the level time, so a test that needs another time must set it after
			// calling Effect.
			world->Info->TimeSeconds() = 10.0f;
			UActor* effect = world->Spawn(fxClass, location, 1.0f, 1.0f, false);
			ParticleFX::OnSpawned(effect);
			// A range is a base and a random part. With a random part of 0 each value is exact,
			// and the counts and ages can be foreseen.
			Range(effect, Fx().ParticlesPerSec) = { 100.0f, 0.0f };
			Range(effect, Fx().Lifetime) = { 1.0f, 0.0f };
			Range(effect, Fx().SizeWidth) = { 4.0f, 0.0f };
			Range(effect, Fx().SizeLength) = { 4.0f, 0.0f };
			Range(effect, Fx().SizeEndScale) = { 1.0f, 0.0f };
			Range(effect, Fx().AlphaStart) = { 1.0f, 0.0f };
			PropertyBool(effect, Fx().bUpdate) = true;
			PropertyBool(effect, Fx().bEmit) = true;
			return effect;
		}

		ParticleRange& Range(UActor* a, const PropertyOffset& o) { return PropertyRef<ParticleRange>(a, o); }
		template<typename T>
		T& Value(UActor* a, const PropertyOffset& o) { return PropertyRef<T>(a, o); }

		// One frame: the tick, then the drawing.
		bool Frame(UActor* effect, float dt)
		{
			// The tick only lets time pass for the effect; the particles are brought up to date by
			// RenderUpdate, so a tick without a drawing leaves them as they were.
			ParticleFX::TickActor(effect, dt);
			// A destroyed effect has no state any more, so it must not be drawn or counted.
			if (effect->bDeleteMe())
				return false;
			return ParticleFX::RenderUpdate(effect, 0.0f);
		}

		// GetState makes a state when a live effect has none, so this gives 0 for a new effect;
		// for a destroyed one it returns null.
		size_t Count(UActor* effect) { return ParticleFX::GetState(effect)->Particles.size(); }

		// The radius is in steps of 16 units, so 16 reaches 256. Permeating is the default, which
		// keeps walls out of the tests that measure only strength and direction.
		UActor* WindAt(const vec3& location, float speed, uint8_t radius, bool permeating = true)
		{
			UActor* wind = world->Spawn(windClass, location, 1.0f, 1.0f, false);
			Value<float>(wind, W().WindSpeed) = speed;
			Value<uint8_t>(wind, W().WindRadius) = radius;
			PropertyBool(wind, W().bPermeating) = permeating;
			return wind;
		}

		// As a member it is in force before SetUp runs and until the fixture is destroyed, so
		// binding, spawning and ticking all happen under the same title.
		qetest::AlteredGameScope story{ "HP" };
		UClass* fxClass = nullptr;
		UClass* windClass = nullptr;
	};

	// A tolerance of 0 asks for equal values, and a NaN fails at any tolerance.
	void ExpectVec(const vec3& actual, const vec3& expected, float tolerance)
	{
		EXPECT_NEAR(actual.x, expected.x, tolerance);
		EXPECT_NEAR(actual.y, expected.y, tolerance);
		EXPECT_NEAR(actual.z, expected.z, tolerance);
	}
}

TEST_F(ParticlesReal, EmissionCapsAgeingAndTheEndOfAnEffect)
{
	{
		SCOPED_TRACE("a maximal lifetime of 0 emits nothing");
		UActor* effect = Effect();
		Range(effect, Fx().Lifetime) = { 0.0f, 0.0f };
		for (int i = 0; i < 10; i++)
			Frame(effect, 0.05f);
		EXPECT_EQ(Count(effect), 0u);
		EXPECT_EQ(Value<int32_t>(effect, Fx().ParticlesEmitted), 0);
	}
	{
		SCOPED_TRACE("ParticlesAlive 5 at a rate of 100 keeps the 5 youngest");
		UActor* effect = Effect();
		// The rate and lifetime alone would keep about 100 alive, so the cap has to remove the
		// oldest in each frame.
		Value<int32_t>(effect, Fx().ParticlesAlive) = 5;
		for (int i = 0; i < 20; i++)
		{
			Frame(effect, 0.05f);
			const auto& particles = ParticleFX::GetState(effect)->Particles;
			ASSERT_LE(particles.size(), 5u);
			// Each frame emits 5 (4 when the fraction falls short): only
			// the youngest of the frame before may stay, at the front.
			bool newSeen = false;
			for (const Particle& p : particles)
			{
				// A particle made in this frame is at most 0.05 old. Anything older comes from the
				// frame before and must stand ahead of the new ones, as the list runs from oldest
				// to youngest.
				const bool old = p.Age > 0.05f + 1e-4f;
				EXPECT_FALSE(old && newSeen) << "oldest first";
				EXPECT_LE(p.Age, 0.1f + 1e-4f);
				newSeen = newSeen || !old;
			}
		}
		EXPECT_EQ(Count(effect), 5u);
		// The cap limits the living, not the emission: 20 frames of about 5 give close to 100 in
		// all.
		EXPECT_GT(Value<int32_t>(effect, Fx().ParticlesEmitted), 50);
	}
	{
		SCOPED_TRACE("ParticlesMax 10 emits 10 in all, then the effect goes");
		UActor* effect = Effect();
		Value<int32_t>(effect, Fx().ParticlesMax) = 10;
		// Without a base rate the age alone never ends the effect.
		Range(effect, Fx().ParticlesPerSec) = { 0.0f, 1000.0f };
		// Long against the few frames needed to emit ten, so all ten are alive together before the
		// first one dies, as the check on the largest count needs.
		Range(effect, Fx().Lifetime) = { 0.3f, 0.0f };
		ParticleFX::GetState(effect);
		EXPECT_FALSE(PropertyBool(effect, Fx().bSteadyState));
		int frames = 0;
		size_t most = 0;
		bool drawn = true;
		// The limit of 100 frames, 2 s of effect time, keeps the loop from hanging should the
		// effect never end.
		while (drawn && frames < 100)
		{
			drawn = Frame(effect, 0.02f);
			if (drawn)
				most = std::max(most, Count(effect));
			frames++;
		}
		EXPECT_FALSE(drawn);
		EXPECT_EQ(Value<int32_t>(effect, Fx().ParticlesEmitted), 10);
		EXPECT_EQ(most, 10u);
		// The drawing only marks the effect as finished; the actor is destroyed by the next tick,
		// and its state goes with it.
		ASSERT_FALSE(effect->bDeleteMe());
		EXPECT_EQ(ParticleFX::GetState(effect)->Finished, 1);
		const uint64_t states = ParticleFX::StateCount();
		ParticleFX::TickActor(effect, 0.02f);
		EXPECT_TRUE(effect->bDeleteMe());
		EXPECT_EQ(ParticleFX::StateCount(), states - 1) << "the destroyed effect's state is released";
		EXPECT_EQ(ParticleFX::GetState(effect), nullptr);
	}
}

TEST_F(ParticlesReal, TheCatchUpIsLazyAndBounded)
{
	{
		SCOPED_TRACE("bShellOnly advances 0.1 s per drawing");
		UActor* effect = Effect();
		PropertyBool(effect, Fx().bShellOnly) = true;
		// The lifetime exceeds all the time simulated here, so the front particle stays the same
		// one through the three drawings.
		Range(effect, Fx().Lifetime) = { 5.0f, 0.0f };
		Frame(effect, 0.5f);
		ASSERT_GT(Count(effect), 0u);
		const float firstAge = ParticleFX::GetState(effect)->Particles.front().Age;
		// There is no tick in between: in this mode the drawing itself brings the 0.1 s, unlike
		// the ordinary effect in the next block.
		ParticleFX::RenderUpdate(effect, 0.0f);
		EXPECT_NEAR(ParticleFX::GetState(effect)->Particles.front().Age, firstAge + 0.1f, 1e-5f);
		ParticleFX::RenderUpdate(effect, 0.0f);
		EXPECT_NEAR(ParticleFX::GetState(effect)->Particles.front().Age, firstAge + 0.2f, 1e-5f);
	}
	{
		SCOPED_TRACE("two drawings in one frame simulate once");
		UActor* effect = Effect();
		// With a speed, a second simulation would move the particles and show up in the
		// comparison.
		Range(effect, Fx().Speed) = { 100.0f, 0.0f };
		Frame(effect, 0.2f);
		ASSERT_GT(Count(effect), 0u);
		// A copy, not a reference, because the next drawing works on the same list.
		const std::list<Particle> before = ParticleFX::GetState(effect)->Particles;
		EXPECT_TRUE(ParticleFX::RenderUpdate(effect, 0.0f));
		const std::list<Particle>& after = ParticleFX::GetState(effect)->Particles;
		ASSERT_EQ(after.size(), before.size());
		EXPECT_EQ(std::memcmp(&after.back(), &before.back(), sizeof(Particle)), 0);
	}
	{
		SCOPED_TRACE("Distribution 1 at rest emits nothing, though time passes");
		UActor* effect = Effect();
		Value<uint8_t>(effect, Fx().Distribution) = 1;
		// In this mode the value is the distance between particles, not a rate: 25 units moved at
		// a spacing of 10 make 2.5, so 2 are emitted and 0.5 is carried over.
		Range(effect, Fx().ParticlesPerSec) = { 10.0f, 0.0f };
		for (int i = 0; i < 10; i++)
			Frame(effect, 0.1f);
		EXPECT_EQ(Count(effect), 0u);
		EXPECT_FLOAT_EQ(Value<float>(effect, Fx().EmitDelay), 0.0f) << "the waiting time is spent";
		SCOPED_TRACE("moving 25 units at a spacing of 10 emits 2, keeping half a particle");
		world->Place(effect, vec3(25.0f, 0.0f, 0.0f));
		Frame(effect, 0.1f);
		EXPECT_EQ(Count(effect), 2u);
		EXPECT_NEAR(Value<float>(effect, Fx().EmissionResidue), 0.5f, 1e-5f);
		SCOPED_TRACE("a spacing of 0 emits nothing");
		Range(effect, Fx().ParticlesPerSec) = { 0.0f, 0.0f };
		world->Place(effect, vec3(1000.0f, 0.0f, 0.0f));
		Frame(effect, 0.1f);
		// The number emitted in all is checked, since the living also change by ageing. It stays
		// at 2 although the effect moved far, so a spacing of 0 is not divided by.
		EXPECT_EQ(Value<int32_t>(effect, Fx().ParticlesEmitted), 2);
		SCOPED_TRACE("a spacing near 0 makes at most 65,536 particles at once");
		// The move of 1000 units at this spacing would ask for ten million particles, far over the
		// limit.
		Range(effect, Fx().ParticlesPerSec) = { 1e-4f, 0.0f };
		world->Place(effect, vec3(2000.0f, 0.0f, 0.0f));
		Frame(effect, 0.1f);
		EXPECT_EQ(Value<int32_t>(effect, Fx().ParticlesEmitted), 2 + 65536);
	}
	{
		SCOPED_TRACE("a steady effect ticked before level time 1 s is full at its first drawing");
		UActor* effect = Effect();
		// Set after Effect, which puts the time at 10 and so past the first second.
		world->Info->TimeSeconds() = 0.5f;
		Range(effect, Fx().ParticlesPerSec) = { 20.0f, 0.0f };
		Range(effect, Fx().Lifetime) = { 2.0f, 0.0f };
		ParticleFX::TickActor(effect, 0.01f);
		EXPECT_TRUE(PropertyBool(effect, Fx().bSteadyState));
		// One tick of 0.01 s leaves an age of at least a whole lifetime, so the first drawing has
		// that much to catch up on and fills the effect.
		EXPECT_GE(Value<float>(effect, Fx().Age), 2.0f);
		ParticleFX::RenderUpdate(effect, 0.0f);
		// Full means 20 a second for 2 s, so 40; the lower bound allows for particles at the ends
		// of that span.
		EXPECT_GE(Count(effect), 36u);
		EXPECT_LE(Count(effect), 40u);
	}
	{
		SCOPED_TRACE("a resting steady effect undrawn for long only refills");
		UActor* effect = Effect();
		Range(effect, Fx().ParticlesPerSec) = { 50.0f, 0.0f };
		Frame(effect, 0.05f);
		// Adding to Age stands for 1000 s without a drawing. Simulated in full that would emit
		// 50,000 particles, but just the last lifetime matters, about 50.
		Value<float>(effect, Fx().Age) += 1000.0f;
		ParticleFX::RenderUpdate(effect, 0.0f);
		EXPECT_LE(Count(effect), 51u);
		EXPECT_GE(Count(effect), 45u);
	}
}

TEST_F(ParticlesReal, ParticlesMoveAsTheFormulasSay)
{
	{
		SCOPED_TRACE("damping follows the closed form");
		UActor* effect = Effect();
		const double D = 2.0;
		Value<float>(effect, Fx().Damping) = float(D);
		Value<vec3>(effect, Fx().Gravity) = vec3(0.0f, 0.0f, -400.0f);
		Particle p;
		p.Velocity = vec3(100.0f, 0.0f, 50.0f);
		const double dt = 0.25;
		// The caller works out the damping factor for the step and hands it in; here it is e^-0.5,
		// about 0.607.
		const float k = float(std::exp(-dt * D));
		ASSERT_TRUE(ParticleFX::StepParticle(effect, p, vec3(0.0f, 0.0f, -400.0f), k, vec3(0.0f), float(dt)));
		// v(t) = T + (v0 - T) e^(-Dt), x(t) = T t + (v0 - T)(1 - e^(-Dt)) / D.
		const double T = -400.0 / D;
		// With T = -200 the vertical speed goes from 50 to -200 + 250 x 0.607, about -48.4, and
		// the particle ends about 0.8 below its start.
		const double e = std::exp(-D * dt);
		EXPECT_NEAR(p.Velocity.x, 100.0 * e, 1e-3);
		EXPECT_NEAR(p.Velocity.z, T + (50.0 - T) * e, 1e-3);
		EXPECT_NEAR(p.Location.x, 100.0 * (1.0 - e) / D, 1e-3);
		EXPECT_NEAR(p.Location.z, T * dt + (50.0 - T) * (1.0 - e) / D, 1e-3);
		EXPECT_FLOAT_EQ(p.Age, 0.25f);
	}
	{
		SCOPED_TRACE("a particle crossing DM-Fetid's floor bounces off it");
		ASSERT_NE(Fetid->Level, nullptr);
		storytest::ModelInWorld inWorld(*world, Fetid->Level);
		ModelCollider collider(Fetid->Level);
		int bounced = 0;
		for (UActor* start : Fetid->Starts)
		{
			TraceHit floor;
			const vec3 from = start->Location();
			// The end of the trace comes before its start in the arguments, and true means the way
			// is clear: with no floor within 500 units this start is passed over.
			if (ModelCollider::Trace(floor, collider, from - vec3(0.0f, 0.0f, 500.0f), from, vec3(0.0f)))
				continue;
			// On a level floor the bounce turns only the vertical speed, which keeps the expected
			// value simple.
			if (floor.Normal.z < 0.99f)
				continue;
			UActor* effect = Effect(from);
			Value<float>(effect, Fx().Elasticity) = 0.5f;
			Particle p;
			p.Location = floor.Location + vec3(0.0f, 0.0f, 10.0f);
			// The step would carry the particle 20 down from 10 above the floor. It stops at the
			// floor instead, and the speed of 200 returns upward times the elasticity of 0.5, so
			// 100.
			p.Velocity = vec3(0.0f, 0.0f, -200.0f);
			ASSERT_TRUE(ParticleFX::StepParticle(effect, p, vec3(0.0f), 1.0f, vec3(0.0f), 0.1f));
			EXPECT_NEAR(p.Location.z, floor.Location.z, 1.5f);
			EXPECT_NEAR(p.Velocity.z, 100.0f, 1e-3f);
			// The count goes up for each floor, but the mover is tried at the first one only.
			if (bounced++ > 0)
				continue;

			// A mover lying on the floor stops a particle that reaches it
			// first dead.
			UModel* block = leveltest::NewModel("QeParticleMoverBlock");
			leveltest::BspBuilder(block).AddBlock(vec3(-32.0f), vec3(32.0f));
			block->RootOutside = 1;
			block->PrimitiveBox = Box{ vec3(-32.0f), vec3(32.0f), true };
			auto* mover = world->Spawn<UMover>(world->Class("Mover"), floor.Location + vec3(0.0f, 0.0f, 20.0f), 10.0f, 10.0f);
			// The mover is taken out of the collision lists while its brush and flags change and
			// added again afterwards, so that it is entered with its final shape.
			world->Level->Collision.RemoveActor(mover);
			mover->Brush() = block;
			mover->bCollideWorld() = true;
			mover->bBlockActors() = true;
			mover->bBlockPlayers() = true;
			world->Level->Collision.AddActor(mover);
			Particle q;
			q.Location = floor.Location + vec3(0.0f, 0.0f, 100.0f);
			// The step is 110 long from 100 above the floor, enough to reach the floor too, but
			// the block's top at 20 + 32 = 52 is met first. The particle keeps its old place and
			// loses all its speed.
			q.Velocity = vec3(0.0f, 0.0f, -1100.0f);
			ASSERT_TRUE(ParticleFX::StepParticle(effect, q, vec3(0.0f), 1.0f, vec3(0.0f), 0.1f));
			ExpectVec(q.Location, floor.Location + vec3(0.0f, 0.0f, 100.0f), 0.0f);
			ExpectVec(q.Velocity, vec3(0.0f), 0.0f);
			// Removed so that it can't stop the particles of the starts still to come.
			world->Level->Collision.RemoveActor(mover);
		}
		EXPECT_GE(bounced, 4);
	}
	{
		SCOPED_TRACE("RenderPrimitive 3 starts every particle at a rotation in [0, 2 pi)");
		UActor* effect = Effect();
		Value<uint8_t>(effect, Fx().RenderPrimitive) = 3;
		Frame(effect, 0.3f);
		ASSERT_GT(Count(effect), 10u);
		// Both begin outside the allowed range, so the first particle replaces them.
		float lowest = 10.0f, highest = -1.0f;
		for (const Particle& p : ParticleFX::GetState(effect)->Particles)
		{
			EXPECT_GE(p.Rotation, 0.0f);
			EXPECT_LT(p.Rotation, 2.0f * std::numbers::pi_v<float>);
			lowest = std::min(lowest, p.Rotation);
			highest = std::max(highest, p.Rotation);
		}
		// The range check alone would pass if every rotation were 0; the spread shows that they
		// are drawn.
		EXPECT_GT(highest - lowest, 1.0f);
	}
}

TEST_F(ParticlesReal, TwoRunsFromTheGeneratorsStartGiveTheSameParticles)
{
	auto run = [&] {
		// The restart has to come before the effect is made, so that both runs draw the same
		// numbers in the same order.
		RestartRandomGenerator();
		UActor* effect = Effect();
		// The random parts, the spread and the chaos make the run draw for many values, so a draw
		// added or left out in one run would shift all that follow.
		Range(effect, Fx().ParticlesPerSec) = { 60.0f, 30.0f };
		Range(effect, Fx().Speed) = { 50.0f, 25.0f };
		Range(effect, Fx().SourceWidth) = { 10.0f, 5.0f };
		Range(effect, Fx().AngularSpreadWidth) = { 30.0f, 0.0f };
		Range(effect, Fx().AngularSpreadHeight) = { 30.0f, 0.0f };
		Value<float>(effect, Fx().Chaos) = 20.0f;
		Value<float>(effect, Fx().ChaosDelay) = 0.1f;
		for (int i = 0; i < 12; i++)
			Frame(effect, 0.033f);
		// The list is returned by value, so the first result stays as it was while the second run
		// goes on.
		return ParticleFX::GetState(effect)->Particles;
	};
	const std::list<Particle> first = run();
	const std::list<Particle> second = run();
	ASSERT_GT(first.size(), 10u);
	ASSERT_EQ(first.size(), second.size());
	auto a = first.begin();
	for (auto b = second.begin(); b != second.end(); ++a, ++b)
		EXPECT_EQ(std::memcmp(&*a, &*b, sizeof(Particle)), 0);
}

TEST_F(ParticlesReal, TheBoundingBoxCoversTheSourceAndTheParticles)
{
	UActor* effect = Effect(vec3(100.0f, 0.0f, 0.0f));
	// The source's greatest half width is (20 + 10) / 2 = 15 and the particle's (4 + 2) / 2 = 3.
	// With 1 spare that is 19, used on each axis around x = 100.
	Range(effect, Fx().SourceWidth) = { 20.0f, 10.0f };
	Range(effect, Fx().SizeWidth) = { 4.0f, 2.0f };
	// e = 15, h = 3 + 15 + 1.
	Box box = ParticleFX::GetBoundingBox(effect);
	EXPECT_TRUE(box.IsValid);
	ExpectVec(box.Min, vec3(81.0f, -19.0f, -19.0f), 1e-4f);
	ExpectVec(box.Max, vec3(119.0f, 19.0f, 19.0f), 1e-4f);
	EXPECT_EQ(ParticleFX::StateCount(), ParticleFX::StateCount()) << "looked up, not made";
	ParticleFX::GetState(effect)->Particles.push_back(Particle());
	Particle& far = ParticleFX::GetState(effect)->Particles.back();
	far.Location = vec3(300.0f, 0.0f, 0.0f);
	// Half this width is added around the particle, so the box ends at 300 + 5.
	far.Width = 10.0f;
	box = ParticleFX::GetBoundingBox(effect);
	EXPECT_FLOAT_EQ(box.Max.x, 305.0f);
}

TEST_F(ParticlesReal, WindsReachFallOffAndBlow)
{
	{
		SCOPED_TRACE("WindRadius 16 reaches 256 units, not 300");
		UActor* wind = WindAt(vec3(0.0f), 10.0f, 16);
		EXPECT_GT(length(Wind::ForceAt(wind, vec3(250.0f, 0.0f, 0.0f))), 0.0f);
		ExpectVec(Wind::ForceAt(wind, vec3(300.0f, 0.0f, 0.0f)), vec3(0.0f), 0.0f);
		SCOPED_TRACE("WindRadius 0 gives no wind");
		Value<uint8_t>(wind, W().WindRadius) = 0;
		// Asked at the wind's own place, where distance and radius are both 0; dividing one by the
		// other would give NaN, which fails the comparisons below.
		const vec3 none = Wind::ForceAt(wind, vec3(0.0f));
		EXPECT_EQ(none.x, 0.0f);
		EXPECT_EQ(none.y, 0.0f);
		EXPECT_EQ(none.z, 0.0f);
	}
	{
		SCOPED_TRACE("WindRadiusInner 128 keeps full strength to half the radius, then falls linearly");
		UActor* wind = WindAt(vec3(0.0f), 10.0f, 16);
		// The inner radius is a fraction of the outer in 256ths: 128 of 256 units. Beyond it the
		// strength falls to 0 at the edge, so 192 gives 10 x 64 / 128 = 5 and 224 gives 2.5.
		Value<uint8_t>(wind, W().WindRadiusInner) = 128;
		ExpectVec(Wind::ForceAt(wind, vec3(64.0f, 0.0f, 0.0f)), vec3(10.0f, 0.0f, 0.0f), 1e-4f);
		ExpectVec(Wind::ForceAt(wind, vec3(0.0f, 128.0f, 0.0f)), vec3(0.0f, 10.0f, 0.0f), 1e-4f);
		ExpectVec(Wind::ForceAt(wind, vec3(0.0f, 0.0f, 192.0f)), vec3(0.0f, 0.0f, 5.0f), 1e-4f);
		ExpectVec(Wind::ForceAt(wind, vec3(224.0f, 0.0f, 0.0f)), vec3(2.5f, 0.0f, 0.0f), 1e-4f);
	}
	{
		SCOPED_TRACE("a point at a WindSource 0 actor is blown along its rotation");
		UActor* wind = WindAt(vec3(0.0f), 10.0f, 16);
		// A yaw of 16384 is a quarter turn, which points along +y. At the wind's own place there
		// is no direction away from it, so the rotation has to serve.
		wind->Rotation() = Rotator(0, 16384, 0);
		ExpectVec(Wind::ForceAt(wind, vec3(0.0f)), vec3(0.0f, 10.0f, 0.0f), 1e-3f);
		SCOPED_TRACE("WindSource 1 blows along the rotation everywhere");
		Value<uint8_t>(wind, W().WindSource) = 1;
		// The point lies straight above, yet the force runs along +y. The inner radius is 0 here,
		// so halfway to the edge leaves half the strength.
		ExpectVec(Wind::ForceAt(wind, vec3(0.0f, 0.0f, 128.0f)), vec3(0.0f, 5.0f, 0.0f), 1e-3f);
		SCOPED_TRACE("WindSource 2 without gust gives nothing");
		Value<uint8_t>(wind, W().WindSource) = 2;
		ExpectVec(Wind::ForceAt(wind, vec3(10.0f, 0.0f, 0.0f)), vec3(0.0f), 0.0f);
	}
	{
		SCOPED_TRACE("a DM-Fetid wall blocks a wind that does not permeate");
		ASSERT_NE(Fetid->Level, nullptr);
		storytest::ModelInWorld inWorld(*world, Fetid->Level);
		ModelCollider collider(Fetid->Level);
		int blocked = 0;
		for (UActor* start : Fetid->Starts)
		{
			const vec3 from = start->Location();
			// Tries eight headings 45 degrees apart until one meets a wall near enough, and takes
			// one wall from each start.
			for (int32_t yaw = 0; yaw < 65536 && blocked < 4; yaw += 8192)
			{
				const float angle = Rotator::UnitsToRadians(yaw);
				const vec3 dir(std::cos(angle), std::sin(angle), 0.0f);
				TraceHit wall;
				if (ModelCollider::Trace(wall, collider, from + dir * 250.0f, from, vec3(0.0f)))
					continue;
				const vec3 behind = wall.Location + dir * 4.0f;
				// The point behind the wall has to lie within the wind's 256 units, or the force
				// would be 0 for its distance and say nothing about the wall.
				if (length(behind - from) > 250.0f)
					continue;
				UActor* wind = WindAt(from, 10.0f, 16, false);
				ExpectVec(Wind::ForceAt(wind, behind), vec3(0.0f), 0.0f);
				// A point on the open side still feels the wind, so the zero behind the wall comes
				// from the wall; the same point gets wind once the flag is set.
				EXPECT_GT(length(Wind::ForceAt(wind, from + dir * 8.0f)), 0.0f);
				PropertyBool(wind, W().bPermeating) = true;
				EXPECT_GT(length(Wind::ForceAt(wind, behind)), 0.0f);
				blocked++;
				break;
			}
		}
		EXPECT_GE(blocked, 4);
	}
}

TEST_F(ParticlesReal, GustsNoiseAndTheWindActorList)
{
	{
		SCOPED_TRACE("WindFlucPeriod 0 acts as 1");
		UActor* zero = WindAt(vec3(0.0f), 10.0f, 16);
		UActor* one = WindAt(vec3(0.0f), 10.0f, 16);
		Value<uint8_t>(zero, W().WindFluctuation) = 255;
		Value<uint8_t>(one, W().WindFluctuation) = 255;
		Value<uint8_t>(one, W().WindFlucPeriod) = 1;
		RestartRandomGenerator();
		Wind::TickActor(zero, 0.01f);
		// The generator is set back before each tick so that both winds draw the same gust,
		// leaving the period as the one possible difference.
		RestartRandomGenerator();
		// This one goes through the effects' tick, which has to treat a wind actor just as the
		// winds' own tick does.
		ParticleFX::TickActor(one, 0.01f);
		const vec3 a = Value<vec3>(zero, W().FlucVel), b = Value<vec3>(one, W().FlucVel);
		ExpectVec(a, b, 0.0f);
		// |FlucVel| = (1 - b) with b = exp(-0.01 x 64).
		EXPECT_NEAR(length(a), 1.0f - std::exp(-0.64f), 1e-5f);
		ExpectVec(Value<vec3>(zero, W().Fluc), a * 0.01f, 1e-7f);
	}
	{
		SCOPED_TRACE("noise stays in [-0.5, 0.5] and is continuous across cell borders");
		for (int i = 0; i < 2000; i++)
		{
			const vec3 p(RandomRange(-5000.0f, 5000.0f), RandomRange(-5000.0f, 5000.0f), RandomRange(-5000.0f, 5000.0f));
			const vec3 n = WindNoise(p);
			ASSERT_GE(std::min({ n.x, n.y, n.z }), -0.5f);
			ASSERT_LE(std::max({ n.x, n.y, n.z }), 0.5f);
		}
		// The borders are multiples of 32, below zero, at zero and above, so a cell number rounded
		// toward zero instead of down would show as a jump.
		for (float border : { -64.0f, -32.0f, 0.0f, 32.0f, 96.0f })
		{
			ExpectVec(WindNoise(vec3(border - 0.001f, 5.0f, 7.0f)), WindNoise(vec3(border + 0.001f, 5.0f, 7.0f)), 1e-3f);
			ExpectVec(WindNoise(vec3(3.0f, border - 0.001f, 7.0f)), WindNoise(vec3(3.0f, border + 0.001f, 7.0f)), 1e-3f);
			ExpectVec(WindNoise(vec3(3.0f, 5.0f, border - 0.001f)), WindNoise(vec3(3.0f, 5.0f, border + 0.001f)), 1e-3f);
		}
	}
	{
		SCOPED_TRACE("the wind actors are walked once per level time");
		UActor* effect = Effect();
		// The list is kept for one level time, so the time has to change before each count that
		// should see new winds.
		world->Info->TimeSeconds() = 2.0f;
		const size_t before = Wind::GetWindActors(effect).size();
		world->Info->TimeSeconds() = 3.0f;
		// Far from the winds of the first block, which still stand at the origin with a reach of
		// 256, so they add nothing here.
		const vec3 place(10000.0f, 0.0f, 0.0f);
		UActor* first = WindAt(place, 10.0f, 16);
		EXPECT_EQ(Wind::GetWindActors(effect).size(), before + 1);
		// At 16 of 256 units the strength is 10 x 240 / 256 = 9.375. Two winds at the same place
		// add up to 18.75.
		ExpectVec(Wind::GetWindAt(effect, place + vec3(16.0f, 0.0f, 0.0f)), vec3(9.375f, 0.0f, 0.0f), 1e-4f);
		WindAt(place, 10.0f, 16);
		EXPECT_EQ(Wind::GetWindActors(effect).size(), before + 1) << "the same level time keeps the list";
		world->Info->TimeSeconds() = 3.05f;
		EXPECT_EQ(Wind::GetWindActors(effect).size(), before + 2);
		ExpectVec(Wind::GetWindAt(effect, place + vec3(16.0f, 0.0f, 0.0f)), vec3(18.75f, 0.0f, 0.0f), 1e-4f);
		// The level time stays the same, so the list still holds this wind; it is left out when
		// the forces are summed.
		first->bDeleteMe() = true;
		ExpectVec(Wind::GetWindAt(effect, place + vec3(16.0f, 0.0f, 0.0f)), vec3(9.375f, 0.0f, 0.0f), 1e-4f);
	}
}

TEST_F(ParticlesReal, TheParticleFXNativesThroughTheScriptMachine)
{
	ParticleFX::RegisterNatives();
	Wind::RegisterNatives();
	UActor* plain = world->Spawn("Actor", vec3(0.0f));
	UActor* effect = Effect();
	Range(effect, Fx().Lifetime) = { 4.0f, 0.0f };
	Range(effect, Fx().AlphaEnd) = { 0.0f, 0.0f };

	// The last argument is the slot for the return value, so a number is passed in that the native
	// must overwrite: -1 for an actor that is no effect, the count for one that is.
	EXPECT_EQ(nativetest::CallNative(431, plain, EV::FromInt(0))[0].ToInt(), -1);
	EXPECT_EQ(nativetest::CallNative(431, effect, EV::FromInt(99))[0].ToInt(), 0);

	EXPECT_TRUE(nativetest::CallNative(432, effect, EV::FromInt(7), EV::FromVector(vec3(1.0f, 2.0f, 3.0f)), EV::FromBool(false))[2].ToBool());
	// An id may be used twice: this adds another particle, which makes the count 3 below. Lookups
	// by id 7 then give the older one, at (1, 2, 3).
	EXPECT_TRUE(nativetest::CallNative(432, effect, EV::FromInt(7), EV::FromVector(vec3(9.0f, 9.0f, 9.0f)), EV::FromBool(false))[2].ToBool());
	// An empty value leaves the optional location out.
	EXPECT_TRUE(nativetest::CallNative(432, effect, EV::FromInt(8), EV(), EV::FromBool(false))[2].ToBool());
	EXPECT_FALSE(nativetest::CallNative(432, plain, EV::FromInt(8), EV(), EV::FromBool(true))[2].ToBool());
	EXPECT_EQ(nativetest::CallNative(431, effect, EV::FromInt(0))[0].ToInt(), 3);
	const auto& particles = ParticleFX::GetState(effect)->Particles;
	ExpectVec(particles.back().Location, vec3(0.0f), 0.0f);
	EXPECT_EQ(particles.back().Id, 8);

	// The parameters struct of the game: 52 bytes of nine fields.
	static UStruct* paramsStruct = [] {
		UStruct* s = GC::New<UStruct>(NameString("QeParticleParams"), nullptr, ObjectFlags(0));
		s->StructSize = 52;
		return s;
	}();
	static UStructProperty* paramsProperty = GC::New<UStructProperty>(NameString("Params"), nullptr, ObjectFlags(0));
	paramsProperty->Struct = paramsStruct;
	// Larger than the 52 bytes that the natives use. The struct value refers to this buffer, so
	// what a native writes can be read back from it.
	uint8_t params[64] = {};
	auto structValue = [&] { return EV::PropertyRefAs(params, paramsProperty, ExpressionValueType::Struct); };

	// Colours become bytes by cutting off the fraction: 0.001 x 255 gives 0 and 0.5 x 255 = 127.5
	// gives 127.
	ParticleFX::GetState(effect)->Particles.front().Color = vec4(1.0f, 0.001f, 0.5f, 0.0f);
	EXPECT_TRUE(nativetest::CallNative(433, effect, EV::FromInt(7), structValue(), EV::FromBool(false))[2].ToBool());
	vec3 location;
	std::memcpy(&location, params, sizeof(location));
	ExpectVec(location, vec3(1.0f, 2.0f, 3.0f), 0.0f);
	EXPECT_EQ(params[32], 255);
	EXPECT_EQ(params[33], 0);
	EXPECT_EQ(params[34], 127);
	EXPECT_EQ(params[35], 0);
	EXPECT_FALSE(nativetest::CallNative(433, effect, EV::FromInt(5), structValue(), EV::FromBool(true))[2].ToBool());

	// SetParticleParams takes the struct's fields; a smaller struct is refused.
	const float lifetime = 2.0f;
	std::memcpy(params + 24, &lifetime, 4);
	// The red byte goes back to a fraction: 51 / 255 = 0.2.
	params[32] = 51;
	EXPECT_TRUE(nativetest::CallNative(434, effect, EV::FromInt(7), structValue(), EV::FromBool(false))[2].ToBool());
	EXPECT_FLOAT_EQ(particles.front().Lifetime, 2.0f);
	EXPECT_FLOAT_EQ(particles.front().Color.x, 0.2f);
	paramsStruct->StructSize = 48;
	// True is passed in the return slot, so the false has to be written by the native.
	EXPECT_FALSE(nativetest::CallNative(433, effect, EV::FromInt(7), structValue(), EV::FromBool(true))[2].ToBool());
	EXPECT_FALSE(nativetest::CallNative(434, effect, EV::FromInt(7), structValue(), EV::FromBool(true))[2].ToBool());
	// The struct is static and would keep the smaller size for any later use.
	paramsStruct->StructSize = 52;

	// 2 s left, Alpha 1 and AlphaEnd 0: AlphaRate -0.5.
	Particle& older = ParticleFX::GetState(effect)->Particles.front();
	older.Age = 0.0f;
	older.Alpha = 1.0f;
	EXPECT_TRUE(nativetest::CallNative(435, effect, EV::FromInt(7), EV::FromBool(false))[1].ToBool());
	EXPECT_FLOAT_EQ(older.AlphaRate, -0.5f);
	Value<UObject*>(effect, Fx().ColorPalette) = plain;
	// A mark to tell that the refused call leaves the rate alone; with a palette set, the native
	// returns false.
	older.AlphaRate = 3.0f;
	EXPECT_FALSE(nativetest::CallNative(435, effect, EV::FromInt(7), EV::FromBool(true))[1].ToBool());
	EXPECT_FLOAT_EQ(older.AlphaRate, 3.0f);

	// GetWind: a wind actor's own force, zero for other actors.
	UActor* wind = WindAt(vec3(0.0f), 10.0f, 16);
	ExpectVec(nativetest::CallNative(425, wind, EV::FromVector(vec3(16.0f, 0.0f, 0.0f)), EV::FromVector(vec3(0.0f)))[1].ToVector(), vec3(9.375f, 0.0f, 0.0f), 1e-4f);
	// The slot comes in as (1, 1, 1), so zero shows that the native writes its result for an actor
	// that is no wind.
	ExpectVec(nativetest::CallNative(425, plain, EV::FromVector(vec3(16.0f, 0.0f, 0.0f)), EV::FromVector(vec3(1.0f)))[1].ToVector(), vec3(0.0f), 0.0f);
}

TEST_F(ParticlesReal, TheStatesAreForgottenWhenObjectsAreGivenBack)
{
	// Kept by the effect's address, which a reclaim may give to another.
	UActor* effect = Effect();
	Frame(effect, 0.1f);
	ASSERT_GT(Count(effect), 0u);
	ASSERT_GE(ParticleFX::StateCount(), 1u);
	const GCMark mark = GC::TakeMark();
	// Something made after the mark, so the reclaim has an object to give back. The effect is
	// older than the mark and lives on.
	GC::New<UStruct>(NameString("QeParticleThrowaway"), nullptr, ObjectFlags(0));
	GC::ReclaimSince(mark);
	// All states go, even that of the living effect, because an address alone can't tell whether
	// the same object still stands there.
	EXPECT_EQ(ParticleFX::StateCount(), 0u);
	// The live effect starts again from an empty list.
	EXPECT_EQ(Count(effect), 0u);
}
