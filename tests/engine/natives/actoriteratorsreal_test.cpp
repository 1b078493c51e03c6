// ctest-labels: gamedata
// The foreach natives of script class Actor over actors of the real Engine.u
// classes in a small walled level: what each loop yields, in which order, what
// it writes into the loop variables and when it stops; the variants of the
// newest Unreal patch; and loops run by the script machine in real Engine.u
// functions.

#include "core/runninggame.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/pawn.h"
#include "natives/actoriterators.h"
#include "natives/actornatives.h"
#include "natives/nativesinstall.h"
#include "natives/objectservices.h"
#include "package/gamenatives.h"
#include "package/package.h"
#include "package/propertyoffsets_core.h"
#include "package/textures.h"
#include "vm/expressionvalue.h"
#include "vm/frame.h"
#include "vm/functionlookup.h"
#include "vm/nativefunctions.h"

#include "errorcapture.h"
#include "realworld.h"
#include "runninggamescope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
	using EV = ExpressionValue;
	using Values = std::vector<EV>;
	using Actors = std::vector<UObject*>;

	// The indices the iterator group owns in some game.
	const int32_t IteratorIndices[] = { 304, 305, 306, 307, 309, 310, 311, 312, 313, 1000, 1002, 1003 };

	// Registers the iterator rows again as the running game's record chooses.
	void ReregisterIteratorRows()
	{
		for (int32_t index : IteratorIndices)
			NativeFunctions::ReplaceNative(index, [] {});
		RegisterActorIteratorNatives();
	}

	class ActorIterators : public leveltest::RealWorldTest
	{
	protected:
		// The game starts with every registrar of the natives library.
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

		void SetUp() override
		{
			RealWorldTest::SetUp();
			if (IsSkipped() || HasFatalFailure())
				return;
			// Walls from -1000 to 1000 on every axis, of one textured surface.
			UModel* model = world->Model;
			leveltest::BspBuilder builder(model);
			int32_t surface = builder.AddSurface();
			builder.AddRoom(vec3(-1000.0f), vec3(1000.0f), true, surface);
			WallTexture = UObject::Cast<UTexture>(enginetest::NewTransientObject(world->Manager(), world->Class("Texture"), "QeWallTexture"));
			WallGroup = enginetest::NewTransientObject(world->Manager(), world->Class("Texture"), "QeWallGroup");
			PropertyRef<UObject*>(WallTexture, PropOffsets_Object.Outer) = WallGroup;
			WallTexture->bInvisible() = true;
			model->Surfaces[uint64_t(surface)].Texture = WallTexture;
		}

		void TearDown() override
		{
			delete PendingIterator;
			PendingIterator = nullptr;
		}

		// Calls the native by index on Self with the values (None for an
		// omitted optional argument) and takes the iterator it left.
		static std::unique_ptr<Iterator> Start(int32_t index, UObject* self, Values& values)
		{
			const NativeFunc* body = NativeFunctions::FindNative(index);
			EXPECT_TRUE(body && *body) << "native " << index << " is not registered";
			if (!body || !*body)
				return nullptr;
			(*body)(self, values.data());
			std::unique_ptr<Iterator> iterator(PendingIterator);
			PendingIterator = nullptr;
			EXPECT_NE(iterator, nullptr) << "native " << index << " left no iterator";
			return iterator;
		}

		// Runs the loop to its end, collecting the loop variable at each step;
		// step runs after each one, as a loop body would.
		static Actors Run(Iterator* iterator, const EV& variable, const std::function<void(size_t)>& step = {})
		{
			Actors seen;
			while (iterator && seen.size() < 10000 && iterator->Next())
			{
				seen.push_back(variable.ToObject());
				if (step)
					step(seen.size() - 1);
			}
			return seen;
		}

		Actors Loop(int32_t index, UObject* self, Values values)
		{
			std::unique_ptr<Iterator> iterator = Start(index, self, values);
			return Run(iterator.get(), values[1]);
		}

		UActor* Pawn(const vec3& location, float radius = 10.0f, float height = 10.0f) { return world->Spawn("Pawn", location, radius, height); }

		UTexture* WallTexture = nullptr;
		UObject* WallGroup = nullptr;
	};

	TEST_F(ActorIterators, AllActorsWalksTheListLiveByClassAndTag)
	{
		UActor* a = Pawn(vec3(0.0f, 0.0f, 0.0f));
		UActor* light = world->Spawn("Light", vec3(100.0f, 0.0f, 0.0f));
		UActor* b = Pawn(vec3(200.0f, 0.0f, 0.0f));
		a->Tag() = NameString("Door");
		light->Tag() = NameString("Door");
		b->Tag() = NameString("Window");
		UClass* pawn = world->Class("Pawn");

		// No tag filter: every pawn, in list order; at the end None.
		Values all{ EV::FromObject(pawn), EV::FromObject(a), EV() };
		std::unique_ptr<Iterator> loop = Start(304, a, all);
		UActor* late = nullptr;
		Actors seen = Run(loop.get(), all[1], [&](size_t step) {
			if (step == 0)
				late = Pawn(vec3(300.0f, 0.0f, 0.0f));
		});
		EXPECT_EQ(seen, Actors({ a, b, late })) << "an actor spawned in the loop is reached";
		EXPECT_EQ(all[1].ToObject(), nullptr);

		// A tag compares without regard to letter case.
		EXPECT_EQ(Loop(304, a, { EV::FromObject(pawn), EV::FromObject(nullptr), EV::FromName(NameString("dOOR")) }), Actors({ a }));
		EXPECT_EQ(Loop(304, a, { EV::FromObject(world->Class("Actor")), EV::FromObject(nullptr), EV::FromName(NameString("Door")) }), Actors({ a, light }));
		// Class Actor takes the LevelInfo too.
		EXPECT_EQ(Loop(304, a, { EV::FromObject(world->Class("Actor")), EV::FromObject(nullptr), EV() }), Actors({ world->Info, a, light, b, late }));
		// A None class gives an empty loop that leaves None.
		Values none{ EV::FromObject(nullptr), EV::FromObject(a), EV() };
		EXPECT_TRUE(Loop(304, a, none).empty());
	}

	// Every actor loop over a None class runs zero times.
	TEST_F(ActorIterators, ANoneClassGivesAnEmptyLoop)
	{
		UActor* self = Pawn(vec3(0.0f), 50.0f, 50.0f);
		UActor* other = Pawn(vec3(20.0f, 0.0f, 0.0f));
		other->SetOwner(self);
		other->SetBase(self, false);
		const EV none = EV::FromObject(nullptr);
		const EV end = EV::FromVector(vec3(2000.0f, 0.0f, 0.0f));
		const EV v = EV::FromVector(vec3());
		const std::pair<int32_t, Values> cases[] = {
			{ 304, { none, EV::FromObject(self), EV() } },
			{ 305, { none, EV::FromObject(self) } },
			{ 306, { none, EV::FromObject(self) } },
			{ 307, { none, EV::FromObject(self) } },
			{ 309, { none, EV::FromObject(self), v, v, end, EV(), EV() } },
			{ 310, { none, EV::FromObject(self), EV::FromFloat(1000.0f), EV() } },
			{ 311, { none, EV::FromObject(self), EV(), EV() } },
			{ 312, { none, EV::FromObject(self), EV::FromFloat(1000.0f), EV(), EV() } },
			{ 1000, { none, EV::FromObject(self), EV::FromName(NameString()), EV::FromName(NameString()), EV::FromInt(0), v, v, end, EV(), EV() } },
			{ 1002, { none, EV::FromObject(self), EV::FromInt(0) } },
			{ 1003, { none, EV::FromObject(self), v, v, end, EV(), EV() } },
		};
		for (const auto& [index, values] : cases)
			EXPECT_TRUE(Loop(index, self, values).empty()) << "native " << index;
	}

	TEST_F(ActorIterators, TheLevelBeingPlayedComesBeforeSelfsLevel)
	{
		UActor* a = Pawn(vec3(0.0f));
		leveltest::RealWorld other;
		UActor* elsewhere = other.Spawn("Pawn", vec3(0.0f));

		struct Host : ObjectNativesHost
		{
			ULevelBase* CurrentLevel() override { return Level; }
			ULevelBase* Level = nullptr;
		} host;
		host.Level = other.Level;
		ObjectNativesHost::Install(&host);
		Actors played = Loop(304, a, { EV::FromObject(world->Class("Pawn")), EV::FromObject(nullptr), EV() });
		ObjectNativesHost::Install(nullptr);
		EXPECT_EQ(played, Actors({ elsewhere }));
		EXPECT_EQ(Loop(304, a, { EV::FromObject(world->Class("Pawn")), EV::FromObject(nullptr), EV() }), Actors({ a }));
	}

	TEST_F(ActorIterators, CycleActorsNumbersItsActorsAndKeepsTheLast)
	{
		UActor* a = Pawn(vec3(0.0f));
		UActor* b = Pawn(vec3(100.0f, 0.0f, 0.0f));
		UActor* c = Pawn(vec3(200.0f, 0.0f, 0.0f));
		Values values{ EV::FromObject(world->Class("Pawn")), EV::FromObject(nullptr), EV::FromInt(-1) };
		std::unique_ptr<Iterator> loop = Start(1002, a, values);
		std::vector<int32_t> numbers;
		Actors seen = Run(loop.get(), values[1], [&](size_t) { numbers.push_back(values[2].ToInt()); });
		EXPECT_EQ(seen, Actors({ a, b, c }));
		EXPECT_EQ(numbers, std::vector<int32_t>({ 0, 1, 2 }));
		EXPECT_EQ(values[1].ToObject(), c);
	}

	TEST_F(ActorIterators, RadiusActorsTakesASnapshotWithinTheRadius)
	{
		UActor* self = Pawn(vec3(0.0f));
		UActor* edge = Pawn(vec3(300.0f, 400.0f, 0.0f)); // exactly 500 away
		Pawn(vec3(300.0f, 401.0f, 0.0f));
		world->Spawn("Light", vec3(10.0f, 0.0f, 0.0f));
		UClass* pawn = world->Class("Pawn");

		Values values{ EV::FromObject(pawn), EV::FromObject(nullptr), EV::FromFloat(500.0f), EV() };
		std::unique_ptr<Iterator> loop = Start(310, self, values);
		Actors seen = Run(loop.get(), values[1], [&](size_t) { Pawn(vec3(1.0f, 0.0f, 0.0f)); });
		EXPECT_EQ(seen, Actors({ self, edge })) << "actors spawned in the loop are not visited";
		EXPECT_EQ(values[1].ToObject(), nullptr);

		// Another centre.
		EXPECT_EQ(Loop(310, self, { EV::FromObject(pawn), EV::FromObject(nullptr), EV::FromFloat(0.5f), EV::FromVector(vec3(300.0f, 400.0f, 0.0f)) }), Actors({ edge }));
	}

	TEST_F(ActorIterators, VisibleActorsWithoutRadiusHasNoLimit)
	{
		UActor* self = Pawn(vec3(-900.0f, -900.0f, -900.0f));
		UActor* far = Pawn(vec3(900.0f, 900.0f, 900.0f));
		UActor* hidden = Pawn(vec3(0.0f));
		hidden->bHidden() = true;
		UClass* pawn = world->Class("Pawn");

		EXPECT_EQ(Loop(311, self, { EV::FromObject(pawn), EV::FromObject(nullptr), EV(), EV() }), Actors({ self, far }));
		EXPECT_EQ(Loop(311, self, { EV::FromObject(pawn), EV::FromObject(nullptr), EV::FromFloat(100.0f), EV() }), Actors({ self }));
		// Seen from outside the walls: the walls block every line.
		EXPECT_TRUE(Loop(311, self, { EV::FromObject(pawn), EV::FromObject(nullptr), EV(), EV::FromVector(vec3(0.0f, 0.0f, 2000.0f)) }).empty());
	}

	TEST_F(ActorIterators, VisibleCollidingActorsUsesCollisionRadiusAndSkipsHidden)
	{
		UActor* self = Pawn(vec3(0.0f), 100.0f, 50.0f);
		UActor* near = Pawn(vec3(105.0f, 0.0f, 0.0f));
		UActor* hidden = Pawn(vec3(0.0f, 105.0f, 0.0f));
		hidden->bHidden() = true;
		Pawn(vec3(150.0f, 0.0f, 0.0f));
		UClass* pawn = world->Class("Pawn");

		Actors seen = Loop(312, self, { EV::FromObject(pawn), EV::FromObject(nullptr), EV(), EV(), EV() });
		std::sort(seen.begin(), seen.end());
		Actors expected{ self, near };
		std::sort(expected.begin(), expected.end());
		EXPECT_EQ(seen, expected) << "the radius is Self's CollisionRadius, hidden actors are left out";

		Actors withHidden = Loop(312, self, { EV::FromObject(pawn), EV::FromObject(nullptr), EV(), EV(), EV::FromBool(true) });
		EXPECT_EQ(withHidden.size(), 3u);
		EXPECT_NE(std::find(withHidden.begin(), withHidden.end(), hidden), withHidden.end());
	}

	TEST_F(ActorIterators, OwnedBasedAndTouchingActors)
	{
		UActor* self = Pawn(vec3(0.0f), 50.0f, 50.0f);
		UActor* first = Pawn(vec3(500.0f, 0.0f, 0.0f));
		UActor* light = world->Spawn("Light", vec3(0.0f, 500.0f, 0.0f));
		UActor* second = Pawn(vec3(-500.0f, 0.0f, 0.0f));
		for (UActor* child : { second, light, first })
			child->SetOwner(self);
		for (UActor* rider : { first, second })
			rider->SetBase(self, false);
		UActor* touching = Pawn(vec3(55.0f, 0.0f, 0.0f));
		UClass* pawn = world->Class("Pawn");

		EXPECT_EQ(Loop(305, self, { EV::FromObject(pawn), EV::FromObject(nullptr) }), Actors({ second, first }));
		EXPECT_EQ(Loop(305, self, { EV::FromObject(world->Class("Light")), EV::FromObject(nullptr) }), Actors({ light }));
		EXPECT_EQ(Loop(306, self, { EV::FromObject(pawn), EV::FromObject(nullptr) }), Actors({ first, second }));
		Actors touched = Loop(307, self, { EV::FromObject(pawn), EV::FromObject(nullptr) });
		EXPECT_NE(std::find(touched.begin(), touched.end(), touching), touched.end());
		EXPECT_EQ(std::find(touched.begin(), touched.end(), first), touched.end());
		// Self that is no actor touches nothing, without a cast error.
		EXPECT_TRUE(Loop(307, world->Level, { EV::FromObject(pawn), EV::FromObject(nullptr) }).empty());
		// The others cast Self.
		Values based{ EV::FromObject(pawn), EV::FromObject(nullptr) };
		std::string error = qetest::ErrorText([&] { Start(306, world->Level, based); });
		EXPECT_NE(error.find(") to class UActor"), std::string::npos) << error;
	}

	TEST_F(ActorIterators, TraceActorsYieldsHitsInOrderThenClearsTheVectors)
	{
		UActor* self = Pawn(vec3(-500.0f, 0.0f, 0.0f));
		UActor* far = Pawn(vec3(400.0f, 0.0f, 0.0f));
		UActor* near = Pawn(vec3(0.0f, 0.0f, 0.0f));
		world->Spawn("Light", vec3(200.0f, 0.0f, 0.0f));
		UClass* pawn = world->Class("Pawn");

		// Through both pawns into the wall: the pawns in trace order, never the
		// LevelInfo of the wall nor the tracer.
		const vec3 end(2000.0f, 0.0f, 0.0f);
		Values values{ EV::FromObject(pawn), EV::FromObject(nullptr), EV::FromVector(vec3(1.0f)), EV::FromVector(vec3(1.0f)), EV::FromVector(end), EV(), EV() };
		std::unique_ptr<Iterator> loop = Start(309, self, values);
		std::vector<vec3> locations, normals;
		Actors seen = Run(loop.get(), values[1], [&](size_t) {
			locations.push_back(values[2].ToVector());
			normals.push_back(values[3].ToVector());
		});
		ASSERT_EQ(seen, Actors({ near, far }));
		// Each pawn is hit on its front face, one unit short.
		EXPECT_NEAR(locations[0].x, -11.0f, 0.01f);
		EXPECT_NEAR(locations[1].x, 389.0f, 0.01f);
		EXPECT_NEAR(normals[0].x, -1.0f, 1e-4f);
		EXPECT_NEAR(normals[1].x, -1.0f, 1e-4f);
		EXPECT_EQ(values[1].ToObject(), nullptr);
		EXPECT_EQ(values[2].ToVector(), vec3(0.0f));
		EXPECT_EQ(values[3].ToVector(), vec3(0.0f));

		// Nothing in between: over at once, None and zero vectors.
		Values empty{ EV::FromObject(pawn), EV::FromObject(self), EV::FromVector(vec3(5.0f)), EV::FromVector(vec3(5.0f)), EV::FromVector(vec3(-500.0f, 500.0f, 0.0f)), EV(), EV() };
		loop = Start(309, self, empty);
		EXPECT_FALSE(loop->Next());
		EXPECT_EQ(empty[1].ToObject(), nullptr);
		EXPECT_EQ(empty[2].ToVector(), vec3(0.0f));
		EXPECT_EQ(empty[3].ToVector(), vec3(0.0f));
	}

	// A pawn 22 units beside the line: a box of extent (10, 10, 20) misses it
	// with radius 10 and reaches it with radius sqrt(200) = 14.142136.
	TEST_F(ActorIterators, ExtentRadiusOfTheTraces)
	{
		EXPECT_FLOAT_EQ(TraceRadiusOfExtent(vec3(10.0f, 10.0f, 20.0f)), 14.142136f);
		EXPECT_FLOAT_EQ(TraceHeightOfExtent(vec3(10.0f, 10.0f, -20.0f)), 20.0f);

		UActor* self = Pawn(vec3(-500.0f, 0.0f, 0.0f));
		UActor* beside = Pawn(vec3(0.0f, 22.0f, 0.0f));
		beside->Skin() = WallTexture;
		UClass* pawn = world->Class("Pawn");
		const EV end = EV::FromVector(vec3(500.0f, 0.0f, 0.0f));
		const EV extent = EV::FromVector(vec3(10.0f, 10.0f, 20.0f));

		EXPECT_TRUE(Loop(309, self, { EV::FromObject(pawn), EV::FromObject(nullptr), EV::FromVector(vec3()), EV::FromVector(vec3()), end, EV(), extent }).empty());
		EXPECT_EQ(Loop(1003, self, { EV::FromObject(pawn), EV::FromObject(nullptr), EV::FromVector(vec3()), EV::FromVector(vec3()), end, EV(), extent }), Actors({ beside }));
		EXPECT_EQ(Loop(1000, self, { EV::FromObject(pawn), EV::FromObject(nullptr), EV::FromName(NameString()), EV::FromName(NameString()), EV::FromInt(0), EV::FromVector(vec3()), EV::FromVector(vec3()), end, EV(), extent }), Actors({ beside }));
		// Without the extent the line passes by.
		EXPECT_TRUE(Loop(1003, self, { EV::FromObject(pawn), EV::FromObject(nullptr), EV::FromVector(vec3()), EV::FromVector(vec3()), end, EV(), EV() }).empty());
	}

	TEST_F(ActorIterators, TraceTextureNamesTheSurfacesAndSkinsItHits)
	{
		UActor* self = Pawn(vec3(0.0f));
		UActor* skinned = Pawn(vec3(200.0f, 0.0f, 0.0f));
		skinned->Skin() = WallTexture;
		UActor* bare = world->Spawn("Light", vec3(400.0f, 0.0f, 0.0f));
		(void)bare;

		// Toward the +x wall: the skinned pawn, then the wall; the light has no
		// skin and is passed over.
		Values values{ EV::FromObject(world->Class("Pawn")), EV::FromObject(nullptr), EV::FromName(NameString()), EV::FromName(NameString()), EV::FromInt(0), EV::FromVector(vec3()), EV::FromVector(vec3()), EV::FromVector(vec3(2000.0f, 0.0f, 0.0f)), EV(), EV() };
		std::unique_ptr<Iterator> loop = Start(1000, self, values);
		std::vector<std::string> names, groups;
		std::vector<int32_t> flags;
		std::vector<float> xs;
		Actors seen = Run(loop.get(), values[1], [&](size_t) {
			names.push_back(values[2].ToName().ToString());
			groups.push_back(values[3].ToName().ToString());
			flags.push_back(values[4].ToInt());
			xs.push_back(values[5].ToVector().x);
		});
		ASSERT_EQ(seen, Actors({ skinned, world->Info }));
		EXPECT_EQ(names, std::vector<std::string>({ "QeWallTexture", "QeWallTexture" }));
		EXPECT_EQ(groups, std::vector<std::string>({ "QeWallGroup", "QeWallGroup" }));
		const int32_t word = int32_t(*WallTexture->bInvisible().Word());
		EXPECT_NE(word & int32_t(WallTexture->bInvisible().Mask()), 0);
		EXPECT_EQ(flags, std::vector<int32_t>({ word, word }));
		EXPECT_NEAR(xs[1], 999.0f, 0.01f);
		EXPECT_EQ(values[1].ToObject(), nullptr);

		// A class that excludes every actor still yields the wall.
		EXPECT_EQ(Loop(1000, self, { EV::FromObject(world->Class("Light")), EV::FromObject(nullptr), EV::FromName(NameString()), EV::FromName(NameString()), EV::FromInt(0), EV::FromVector(vec3()), EV::FromVector(vec3()), EV::FromVector(vec3(2000.0f, 0.0f, 0.0f)), EV(), EV() }), Actors({ world->Info }));
	}

	TEST_F(ActorIterators, TraceVisibleActorsSkipsTheLevelInfoAndHiddenActors)
	{
		UActor* self = Pawn(vec3(0.0f));
		UActor* hidden = Pawn(vec3(200.0f, 0.0f, 0.0f));
		hidden->bHidden() = true;
		UActor* shown = Pawn(vec3(400.0f, 0.0f, 0.0f));
		Values values{ EV::FromObject(world->Class("Actor")), EV::FromObject(nullptr), EV::FromVector(vec3()), EV::FromVector(vec3()), EV::FromVector(vec3(2000.0f, 0.0f, 0.0f)), EV(), EV() };
		std::unique_ptr<Iterator> loop = Start(1003, self, values);
		EXPECT_EQ(Run(loop.get(), values[1]), Actors({ shown }));
		EXPECT_EQ(values[1].ToObject(), nullptr);
		// The wall's hit was the last one taken.
		EXPECT_NEAR(values[2].ToVector().x, 999.0f, 0.01f);
	}

	TEST_F(ActorIterators, ASecondIteratorNativeDestroysTheFirst)
	{
		UActor* self = Pawn(vec3(0.0f));
		Values first{ EV::FromObject(world->Class("Pawn")), EV::FromObject(nullptr), EV() };
		Values second{ EV::FromObject(world->Class("Pawn")), EV::FromObject(nullptr), EV::FromInt(0) };
		(*NativeFunctions::FindNative(304))(self, first.data());
		Iterator* pending = PendingIterator;
		(*NativeFunctions::FindNative(1002))(self, second.data());
		ASSERT_NE(PendingIterator, nullptr);
		EXPECT_NE(PendingIterator, pending);
		EXPECT_NE(dynamic_cast<CycleActorsIterator*>(PendingIterator), nullptr);
		// The leak checker of the sanitizer build sees the first one freed.
		delete PendingIterator;
		PendingIterator = nullptr;
	}

	// Engine.Mutator.RegisterHUDMutator run by the script machine: its foreach
	// over AllActors(class'PlayerPawn', P) hooks the mutator into the HUD of
	// every player that has one, in list order.
	TEST_F(ActorIterators, AScriptForeachOverAllActorsVisitsEveryPlayer)
	{
		auto* mutator = UObject::Cast<UMutator>(world->Spawn("Mutator", vec3(0.0f)));
		UObject* earlier = world->Spawn("Mutator", vec3(0.0f));
		auto* first = UObject::Cast<UPlayerPawn>(world->Spawn("PlayerPawn", vec3(100.0f, 0.0f, 0.0f)));
		auto* without = UObject::Cast<UPlayerPawn>(world->Spawn("PlayerPawn", vec3(200.0f, 0.0f, 0.0f)));
		auto* second = UObject::Cast<UPlayerPawn>(world->Spawn("PlayerPawn", vec3(300.0f, 0.0f, 0.0f)));
		auto* firstHud = UObject::Cast<UHUD>(world->Spawn("HUD", vec3(0.0f)));
		auto* secondHud = UObject::Cast<UHUD>(world->Spawn("HUD", vec3(0.0f)));
		first->myHUD() = firstHud;
		without->myHUD() = nullptr;
		second->myHUD() = secondHud;
		secondHud->HUDMutator() = earlier;

		UFunction* function = FindGlobalFunction(mutator, NameString("RegisterHUDMutator"));
		ASSERT_NE(function, nullptr);
		std::string error = qetest::ErrorMessage([&] { Frame::Call(function, mutator, nullptr, 0); });
		EXPECT_EQ(error, "(no error)");
		EXPECT_EQ(firstHud->HUDMutator(), mutator);
		EXPECT_EQ(secondHud->HUDMutator(), mutator);
		// The last player visited was the second.
		EXPECT_EQ(mutator->NextHUDMutator(), earlier);
		EXPECT_TRUE(mutator->bHUDMutator());
		EXPECT_EQ(PendingIterator, nullptr);
	}

	// Engine.Pawn.TraceShot run by the script machine: its foreach over
	// TraceActors passes over what no shot stops and breaks out of the loop
	// at the first projectile target, with that hit's location.
	TEST_F(ActorIterators, AScriptForeachOverTraceActorsStopsAtTheTarget)
	{
		UActor* shooter = Pawn(vec3(-500.0f, 0.0f, 0.0f));
		UActor* passed = world->Spawn("Light", vec3(0.0f, 0.0f, 0.0f));
		passed->bProjTarget() = false;
		UActor* target = world->Spawn("Light", vec3(200.0f, 0.0f, 0.0f));
		target->bProjTarget() = true;

		UFunction* function = FindGlobalFunction(shooter, NameString("TraceShot"));
		ASSERT_NE(function, nullptr);
		Values args{ EV::FromVector(vec3(7.0f)), EV::FromVector(vec3(7.0f)), EV::FromVector(vec3(2000.0f, 0.0f, 0.0f)), EV::FromVector(vec3(-500.0f, 0.0f, 0.0f)) };
		EV result;
		std::string error = qetest::ErrorMessage([&] { result = Frame::Call(function, shooter, args.data(), args.size()); });
		EXPECT_EQ(error, "(no error)");
		EXPECT_EQ(result.ToObject(), target);
		EXPECT_NEAR(args[0].ToVector().x, 189.0f, 0.01f);
		EXPECT_NEAR(args[1].ToVector().x, -1.0f, 1e-4f);

		// Nothing but the wall, which the loop never sees: None.
		target->bProjTarget() = false;
		Values again{ EV::FromVector(vec3(7.0f)), EV::FromVector(vec3(7.0f)), EV::FromVector(vec3(2000.0f, 0.0f, 0.0f)), EV::FromVector(vec3(-500.0f, 0.0f, 0.0f)) };
		result = Frame::Call(function, shooter, again.data(), again.size());
		EXPECT_EQ(result.ToObject(), nullptr);
		EXPECT_EQ(again[0].ToVector(), vec3(0.0f));
	}

	// Unreal 227's forms: AllActors with an event filter (and in patch 11 a
	// flag), and the localisation records through IntDescIterator.
	TEST_F(ActorIterators, TheNewestUnrealFormsFilterByEventAndListRecords)
	{
		UActor* a = Pawn(vec3(0.0f));
		UActor* b = Pawn(vec3(100.0f, 0.0f, 0.0f));
		a->Event() = NameString("Open");
		b->Event() = NameString("Close");
		UClass* pawn = world->Class("Pawn");
		std::vector<Actors> results;
		std::string entry;
		std::vector<std::pair<std::string, std::string>> records;
		size_t plainRecords = 0;
		{
			qetest::RunningGameScope patch9("Unreal", 227, 9);
			patch9.info.EngineVersion = 227;
			ReregisterIteratorRows();
		}
		results.push_back(Loop(304, a, { EV::FromObject(pawn), EV::FromObject(nullptr), EV(), EV::FromName(NameString("open")) }));
		{
			// Patch 11 reads one value more; the flag changes nothing.
			qetest::RunningGameScope patch11("Unreal", 227, 11);
			patch11.info.EngineVersion = 227;
			ReregisterIteratorRows();
		}
		results.push_back(Loop(304, a, { EV::FromObject(pawn), EV::FromObject(nullptr), EV(), EV::FromName(NameString("open")), EV::FromBool(true) }));
		results.push_back(Loop(304, a, { EV::FromObject(pawn), EV::FromObject(nullptr), EV(), EV(), EV::FromBool(false) }));
		{
			Values values{ EV::FromString("Botpack.TournamentPlayer"), EV::FromString(""), EV::FromString(""), EV() };
			std::unique_ptr<Iterator> loop = Start(313, a, values);
			while (loop && records.size() < 1000 && loop->Next())
				records.emplace_back(values[1].ToString(), values[2].ToString());
			// Both variables omitted: a step per record all the same.
			Values bare{ EV::FromString("Botpack.TournamentPlayer"), EV(), EV(), EV() };
			loop = Start(313, a, bare);
			while (loop && plainRecords < 1000 && loop->Next())
				plainRecords++;
			entry = values[1].ToString();
		}
		ReregisterIteratorRows();

		EXPECT_EQ(results[0], Actors({ a }));
		EXPECT_EQ(results[1], Actors({ a }));
		EXPECT_EQ(results[2], Actors({ a, b }));
		ASSERT_FALSE(records.empty()) << "Botpack.int lists the player classes";
		EXPECT_EQ(records[0], std::make_pair(std::string("BotPack.TMale1"), std::string("Male Commando")));
		EXPECT_EQ(plainRecords, records.size());
		EXPECT_EQ(entry, records.back().first) << "the variables keep the last record";
		// Back to the running game's form.
		EXPECT_EQ(NativeFunctions::FindThunk(304)->ValueCount, 3u);
		EXPECT_EQ(NativeFunctions::FindNative(313), nullptr);
	}
}
