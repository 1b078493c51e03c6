// The collision hash: cells and keys, listing and unlisting actors (movers by
// their placed brush bounds, boxes that are huge or not finite), the volume
// queries against a brute-force oracle over random actors, and the shape
// rules at their edges.
#include "level/collisionhash.h"
#include "level/model.h"

#include "core/gc.h"

#include "actorfixture.h"
#include "bspfixture.h"
#include "errorcapture.h"
#include "runninggamescope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace
{
	using leveltest::ActorFixture;

	// How many cells list the actor.
	int Listings(const CollisionHash& hash, UActor* actor)
	{
		int count = 0;
		hash.Cells.ForEach([&](uint32_t, const Array<UActor*>& list) {
			for (UActor* listed : list)
				count += listed == actor ? 1 : 0;
		});
		return count;
	}

	UModel* NewBrushModel(const Box& bounds)
	{
		UModel* model = GC::New<UModel>(NameString("Brush"), nullptr, ObjectFlags(0));
		model->PrimitiveBox = bounds;
		return model;
	}

	std::vector<UActor*> Actors(const TraceHitList& hits)
	{
		std::vector<UActor*> actors;
		for (const CollisionHit& hit : hits)
			actors.push_back(hit.Actor);
		return actors;
	}

	std::vector<UActor*> Actors(const Array<UActor*>& list)
	{
		return std::vector<UActor*>(list.begin(), list.end());
	}

	TEST(CollisionHashCells, CoordinatesAndKeys)
	{
		struct Case
		{
			float coordinate;
			int32_t cell;
		};
		const Case cases[] = {
			{ 0.0f, 0 },
			{ 255.99f, 0 },
			{ 256.0f, 1 },
			{ -0.001f, -1 },
			{ -256.0f, -1 },
			{ -256.5f, -2 },
			{ 262144.0f, 1024 },
			{ 1e30f, INT32_MAX },
			{ -1e30f, INT32_MIN },
		};
		for (const Case& test : cases)
			EXPECT_EQ(CollisionHash::CellCoordinate(test.coordinate), test.cell) << test.coordinate;

		EXPECT_EQ(CollisionHash::CellKey(1, 2, 3), (1u << 20) | (2u << 10) | 3u);
		EXPECT_EQ(CollisionHash::CellKey(-1, 0, 0), 1023u << 20);
		EXPECT_EQ(CollisionHash::CellKey(1024, -1024, 2048), CollisionHash::CellKey(0, 0, 0));
	}

	TEST(CollisionHashCells, CellMapKeepsEveryCellThroughGrowthAndErasure)
	{
		// Keys from a small range, so that runs of neighbouring slots form and
		// erasing from their middle must move later cells back.
		CollisionHash::CellMap cells;
		std::map<uint32_t, uint64_t> oracle;
		std::mt19937 random(3);
		std::uniform_int_distribution<uint32_t> key(0, 3000);
		std::uniform_int_distribution<int> action(0, 2);
		UActor* marker = reinterpret_cast<UActor*>(uintptr_t(16));
		for (int step = 0; step < 40000; step++)
		{
			uint32_t k = key(random);
			if (action(random) == 0)
			{
				cells.Erase(k);
				oracle.erase(k);
			}
			else
			{
				cells.FindOrAdd(k).Add(marker);
				oracle[k]++;
			}
			if (step % 997 == 0 || step == 39999)
			{
				ASSERT_EQ(cells.Size(), oracle.size()) << step;
				for (uint32_t probe = 0; probe <= 3000; probe++)
				{
					auto it = oracle.find(probe);
					const Array<UActor*>* list = cells.Find(probe);
					ASSERT_EQ(list != nullptr, it != oracle.end()) << probe << " at " << step;
					if (list)
					{
						ASSERT_EQ(list->Count, it->second) << probe;
					}
				}
			}
		}
		uint64_t visited = 0;
		cells.ForEach([&](uint32_t k, const Array<UActor*>& list) {
			visited++;
			EXPECT_EQ(list.Count, oracle[k]);
		});
		EXPECT_EQ(visited, oracle.size());
		for (const auto& [k, n] : oracle)
			cells.Erase(k);
		EXPECT_TRUE(cells.IsEmpty());
		EXPECT_EQ(cells.Find(0), nullptr);
	}

	TEST(CollisionHashCells, ActorsListedWhereTheirBoxesReach)
	{
		ActorFixture actors;
		CollisionHash hash;

		// A box from cell -1 to 1 in x and y and -1 to 0 in z: 18 cells.
		UActor* wide = actors.New("Wide", vec3(128.0f, 128.0f, 0.0f), 300.0f, 100.0f);
		hash.AddActor(wide);
		EXPECT_TRUE(wide->InCollisionHash);
		EXPECT_EQ(wide->HashedCenter, vec3(128.0f, 128.0f, 0.0f));
		EXPECT_EQ(wide->HashedExtent, vec3(300.0f, 300.0f, 100.0f));
		EXPECT_EQ(Listings(hash, wide), 18);
		EXPECT_EQ(hash.Cells.Size(), 18u);

		// Added again: listed once.
		hash.AddActor(wide);
		EXPECT_EQ(Listings(hash, wide), 18);

		// Without bCollideActors nothing is listed and removing does nothing.
		UActor* ghost = actors.New("Ghost", vec3(), 10.0f, 10.0f, false);
		hash.AddActor(ghost);
		EXPECT_FALSE(ghost->InCollisionHash);
		hash.RemoveActor(ghost);
		EXPECT_EQ(hash.Cells.Size(), 18u);

		// Removal empties the cells of the box it was added with, wherever the
		// actor is now.
		wide->Location() = vec3(5000.0f, 5000.0f, 5000.0f);
		wide->CollisionRadius() = 10.0f;
		hash.RemoveActor(wide);
		EXPECT_FALSE(wide->InCollisionHash);
		EXPECT_TRUE(hash.Cells.IsEmpty());
		hash.RemoveActor(wide);
		EXPECT_TRUE(hash.Cells.IsEmpty());
	}

	TEST(CollisionHashCells, BoxesThatAreNotFiniteAreNotListed)
	{
		ActorFixture actors;
		CollisionHash hash;
		const float nan = std::numeric_limits<float>::quiet_NaN();
		const float inf = std::numeric_limits<float>::infinity();
		struct Case
		{
			const char* name;
			vec3 location;
			float radius;
			float height;
		};
		const Case cases[] = {
			{ "NaN location", vec3(nan, 0.0f, 0.0f), 10.0f, 10.0f },
			{ "infinite location", vec3(0.0f, 0.0f, -inf), 10.0f, 10.0f },
			{ "NaN radius", vec3(), nan, 10.0f },
			{ "infinite height", vec3(), 10.0f, inf },
		};
		for (const Case& test : cases)
		{
			SCOPED_TRACE(test.name);
			UActor* actor = actors.New(test.name, test.location, test.radius, test.height);
			hash.AddActor(actor);
			EXPECT_FALSE(actor->InCollisionHash);
			EXPECT_TRUE(hash.Cells.IsEmpty());
			EXPECT_TRUE(hash.Oversized.IsEmpty());
			hash.RemoveActor(actor);
		}

		// A listed actor that moves to a place that is not finite leaves the
		// hash when it is added again.
		UActor* mover = actors.New("Moving", vec3(), 10.0f, 10.0f);
		hash.AddActor(mover);
		mover->Location() = vec3(nan, nan, nan);
		hash.AddActor(mover);
		EXPECT_FALSE(mover->InCollisionHash);
		EXPECT_TRUE(hash.Cells.IsEmpty());
	}

	TEST(CollisionHashCells, HugeBoxesStayBounded)
	{
		ActorFixture actors;
		CollisionHash hash;

		// Long on one axis: at most 1024 cells, one for every key of the axis,
		// so the far end is still found.
		UActor* rod = actors.New("Rod", vec3(0.0f, 0.0f, 0.0f), 10.0f, 1e7f);
		hash.AddActor(rod);
		EXPECT_EQ(Listings(hash, rod), 4 * 1024);
		EXPECT_EQ(Actors(hash.CylinderActors(vec3(0.0f, 0.0f, 9.9e6f), 10.0f, 10.0f)), std::vector<UActor*>{ rod });

		// Huge on every axis (1e30 would overflow a cell coordinate): kept
		// apart, met by every query that visits cells, and found by its shape.
		UActor* giant = actors.New("Giant", vec3(), 1e30f, 1e30f);
		hash.AddActor(giant);
		EXPECT_EQ(Listings(hash, giant), 0);
		EXPECT_EQ(hash.Oversized.Count, 1u);
		EXPECT_EQ(Actors(hash.RadiusActors(vec3(-7e5f, 3e6f, 0.0f), 1.0f)), std::vector<UActor*>{ giant });
		EXPECT_EQ(Actors(hash.CylinderActors(vec3(0.0f, 0.0f, 100.0f), 10.0f, 10.0f)), (std::vector<UActor*>{ giant, rod }));

		hash.RemoveActor(giant);
		hash.RemoveActor(rod);
		EXPECT_TRUE(hash.Cells.IsEmpty());
		EXPECT_TRUE(hash.Oversized.IsEmpty());
	}

	TEST(CollisionHashCells, MoversAreListedByTheirPlacedBrush)
	{
		ActorFixture actors;
		CollisionHash hash;
		UMover* mover = actors.New<UMover>("Mover", vec3(1000.0f, 0.0f, 0.0f), 5.0f, 5.0f);
		mover->Brush() = NewBrushModel(Box{ vec3(-10.0f, -5.0f, -5.0f), vec3(10.0f, 5.0f, 5.0f), true });
		mover->Rotation() = Rotator(0, 16384, 0);
		mover->PrePivot() = vec3(10.0f, 0.0f, 0.0f);
		ActorFixture::SetMainScale(mover, vec3(2.0f, 1.0f, 1.0f));
		hash.AddActor(mover);

		// Brush x from -20 to 0 after the pivot, -40 to 0 scaled, turned a
		// quarter onto -y; then moved by the location; grown by 0.1.
		EXPECT_NEAR(mover->HashedCenter.x, 1000.0f, 1e-3f);
		EXPECT_NEAR(mover->HashedCenter.y, -20.0f, 1e-3f);
		EXPECT_NEAR(mover->HashedCenter.z, 0.0f, 1e-3f);
		EXPECT_NEAR(mover->HashedExtent.x, 5.1f, 1e-3f);
		EXPECT_NEAR(mover->HashedExtent.y, 20.1f, 1e-3f);
		EXPECT_NEAR(mover->HashedExtent.z, 5.1f, 1e-3f);

		// A brush actor that is not a mover is listed by its cylinder.
		UBrush* brush = actors.New<UBrush>("Brush", vec3(0.0f, 0.0f, 0.0f), 7.0f, 3.0f);
		brush->Brush() = mover->Brush();
		hash.AddActor(brush);
		EXPECT_EQ(brush->HashedExtent, vec3(7.0f, 7.0f, 3.0f));

		// In the story titles an actor is listed by its shape's box, grown by 0.1.
		qetest::RunningGameScope story("HP");
		UActor* pawn = actors.New("Pawn", vec3(10.0f, 20.0f, 30.0f), 17.0f, 39.0f);
		hash.AddActor(pawn);
		EXPECT_EQ(pawn->HashedCenter, vec3(10.0f, 20.0f, 30.0f));
		EXPECT_NEAR(pawn->HashedExtent.x, 17.1f, 1e-4f);
		EXPECT_NEAR(pawn->HashedExtent.z, 39.1f, 1e-4f);
	}

	TEST(CollisionShapes, KindsAndWorldBoxes)
	{
		ActorFixture actors;
		// A brush actor with a model collides as its brush: the model's bounds
		// turned and moved with the actor, without its pivot or scale.
		UBrush* brush = actors.New<UBrush>("Brush", vec3(100.0f, 0.0f, 0.0f), 7.0f, 3.0f);
		brush->Brush() = NewBrushModel(Box{ vec3(-10.0f, -5.0f, -5.0f), vec3(10.0f, 5.0f, 5.0f), false });
		brush->Rotation() = Rotator(0, 16384, 0);
		brush->PrePivot() = vec3(50.0f, 50.0f, 50.0f);
		EXPECT_EQ(brush->GetCollisionShapeKind(), UActor::ShapeBrush);
		EXPECT_FALSE(brush->UsesBoxOrMeshShape());
		Box box = brush->GetShapeCollisionBox();
		EXPECT_TRUE(box.IsValid);
		EXPECT_NEAR(box.Min.x, 95.0f, 1e-4f);
		EXPECT_NEAR(box.Max.x, 105.0f, 1e-4f);
		EXPECT_NEAR(box.Min.y, -10.0f, 1e-4f);
		EXPECT_NEAR(box.Max.y, 10.0f, 1e-4f);
		EXPECT_NEAR(box.Min.z, -5.0f, 1e-4f);
		EXPECT_NEAR(box.Max.z, 5.0f, 1e-4f);

		// Any other actor, a brush model or not: the upright cylinder's box.
		UActor* plain = actors.New("Plain", vec3(1.0f, 2.0f, 3.0f), 7.0f, 3.0f);
		plain->Brush() = brush->Brush();
		EXPECT_EQ(plain->GetCollisionShapeKind(), UActor::ShapeCylinder);
		EXPECT_FALSE(plain->UsesBoxOrMeshShape());
		box = plain->GetShapeCollisionBox();
		EXPECT_TRUE(box.IsValid);
		EXPECT_EQ(box.Min, vec3(-6.0f, -5.0f, 0.0f));
		EXPECT_EQ(box.Max, vec3(8.0f, 9.0f, 6.0f));
	}

	// The oracle's shape tests, written apart from the hash's.
	bool SphereTouches(UActor* actor, const vec3& center, float radius)
	{
		double r = actor->CollisionRadius();
		double core = std::max(0.0, double(actor->CollisionHeight()) - r);
		const vec3& l = actor->Location();
		double dx = double(center.x) - l.x;
		double dy = double(center.y) - l.y;
		double dz = std::max(0.0, std::abs(double(center.z) - l.z) - core);
		double reach = double(radius) + r;
		return dx * dx + dy * dy + dz * dz <= reach * reach;
	}

	bool CylinderOverlaps(UActor* actor, const vec3& center, float height, float radius)
	{
		const vec3& l = actor->Location();
		double dx = double(center.x) - l.x;
		double dy = double(center.y) - l.y;
		double reach = double(radius) + actor->CollisionRadius();
		return std::abs(double(center.z) - l.z) < double(height) + actor->CollisionHeight() && dx * dx + dy * dy < reach * reach;
	}

	int32_t Cell(float c)
	{
		return int32_t(std::floor(c * 0.00390625f));
	}

	class CollisionHashOracle : public ::testing::Test
	{
	protected:
		struct Entry
		{
			UActor* Actor;
			int Order; // when it was added, among the listed actors
		};

		void SetUp() override
		{
			std::mt19937 random(26);
			std::uniform_real_distribution<float> place(-3000.0f, 3000.0f);
			std::uniform_real_distribution<float> size(2.0f, 160.0f);
			std::uniform_int_distribution<int> kind(0, 19);
			UModel* brush = NewBrushModel(Box{ vec3(-50.0f), vec3(50.0f), true });
			for (int i = 0; i < 2000; i++)
			{
				int k = kind(random);
				UActor* actor = actors.New("A" + std::to_string(i), vec3(place(random), place(random), place(random)), size(random), size(random), k != 0);
				if (k == 1)
					actor->Brush() = brush; // never returned
				all.push_back(actor);
			}
			for (UActor* actor : all)
				Add(actor);
		}

		void Add(UActor* actor)
		{
			hash.AddActor(actor);
			if (actor->InCollisionHash)
				listed.push_back({ actor, nextOrder++ });
		}

		void Remove(UActor* actor)
		{
			hash.RemoveActor(actor);
			listed.erase(std::remove_if(listed.begin(), listed.end(), [&](const Entry& e) { return e.Actor == actor; }), listed.end());
		}

		// The listed actors that pass the test, in the order the hash meets
		// them: by the first cell of the query box that lists them (z, then y,
		// then x), then by when they were added. An actor listed in none of
		// the query's cells is not met, even where its shape reaches further
		// than its box (a short actor tested as a sphere).
		template<typename Test>
		std::vector<UActor*> Expected(const vec3& boxMin, const vec3& boxMax, Test&& test)
		{
			std::vector<std::tuple<int32_t, int32_t, int32_t, int, UActor*>> found;
			for (const Entry& entry : listed)
			{
				vec3 lo = entry.Actor->HashedCenter - entry.Actor->HashedExtent;
				vec3 hi = entry.Actor->HashedCenter + entry.Actor->HashedExtent;
				bool shared = true;
				for (int axis = 0; axis < 3; axis++)
					shared = shared && Cell(lo[axis]) <= Cell(boxMax[axis]) && Cell(boxMin[axis]) <= Cell(hi[axis]);
				if (!shared || !test(entry.Actor))
					continue;
				int32_t z = std::max(Cell(lo.z), Cell(boxMin.z));
				int32_t y = std::max(Cell(lo.y), Cell(boxMin.y));
				int32_t x = std::max(Cell(lo.x), Cell(boxMin.x));
				found.emplace_back(z, y, x, entry.Order, entry.Actor);
			}
			std::sort(found.begin(), found.end());
			std::vector<UActor*> result;
			for (const auto& item : found)
				result.push_back(std::get<4>(item));
			return result;
		}

		void CheckQueries(int count, int seed)
		{
			std::mt19937 random(seed);
			std::uniform_real_distribution<float> place(-3200.0f, 3200.0f);
			std::uniform_real_distribution<float> size(0.0f, 600.0f);
			int nonEmpty = 0;
			for (int i = 0; i < count; i++)
			{
				vec3 center(place(random), place(random), place(random));
				float radius = size(random);
				float height = size(random);
				SCOPED_TRACE("query " + std::to_string(i));

				std::vector<UActor*> sphere = Expected(center - vec3(radius), center + vec3(radius), [&](UActor* a) { return !a->Brush() && SphereTouches(a, center, radius); });
				EXPECT_EQ(Actors(hash.RadiusActors(center, radius)), sphere);

				vec3 reach(radius, radius, height);
				std::vector<UActor*> cylinder = Expected(center - reach, center + reach, [&](UActor* a) { return !a->Brush() && CylinderOverlaps(a, center, height, radius); });
				EXPECT_EQ(Actors(hash.CylinderActors(center, height, radius)), cylinder);

				// The actor part of EncroachingActorsAt: the same actors, by address.
				std::vector<UActor*> byAddress = cylinder;
				std::sort(byAddress.begin(), byAddress.end(), [](UActor* a, UActor* b) { return uintptr_t(a) < uintptr_t(b); });
				TraceHitList hits = hash.EncroachingActorsAt(center, height, radius, true, false, false);
				EXPECT_EQ(Actors(hits), byAddress);
				for (const CollisionHit& hit : hits)
				{
					EXPECT_EQ(hit.Time, 0.0f);
					EXPECT_EQ(hit.Normal, vec3());
					EXPECT_EQ(hit.SurfaceNode, nullptr);
				}
				if (!sphere.empty() && cylinder.size() > 1)
					nonEmpty++;
				if (HasFailure())
					return;
			}
			// The queries found something to compare.
			EXPECT_GT(nonEmpty, count / 4);
		}

		ActorFixture actors;
		CollisionHash hash;
		std::vector<UActor*> all;
		std::vector<Entry> listed;
		int nextOrder = 0;
	};

	TEST_F(CollisionHashOracle, QueriesMatchBruteForce)
	{
		CheckQueries(300, 1);

		// Some actors move, some leave for good; the rest are added again in a
		// new order.
		std::mt19937 random(7);
		std::uniform_real_distribution<float> place(-3000.0f, 3000.0f);
		for (size_t i = 0; i < all.size(); i += 3)
		{
			Remove(all[i]);
			all[i]->Location() = vec3(place(random), place(random), place(random));
			if (i % 2 == 0)
				Add(all[i]);
		}
		CheckQueries(300, 2);

		for (UActor* actor : all)
			Remove(actor);
		EXPECT_TRUE(hash.Cells.IsEmpty());
		EXPECT_TRUE(hash.Oversized.IsEmpty());
		for (UActor* actor : all)
			EXPECT_FALSE(actor->InCollisionHash);
	}

	class CollisionHashQueries : public ::testing::Test
	{
	protected:
		UActor* Add(const std::string& name, const vec3& location, float radius, float height)
		{
			UActor* actor = actors.New(name, location, radius, height);
			hash.AddActor(actor);
			return actor;
		}

		ActorFixture actors;
		CollisionHash hash;
	};

	TEST_F(CollisionHashQueries, AnActorInEightCellsIsMetOnce)
	{
		UActor* actor = Add("Corner", vec3(0.0f, 0.0f, 0.0f), 10.0f, 10.0f);
		EXPECT_EQ(Listings(hash, actor), 8);
		EXPECT_EQ(Actors(hash.RadiusActors(vec3(), 100.0f)), std::vector<UActor*>{ actor });
		EXPECT_EQ(Actors(hash.CylinderActors(vec3(), 100.0f, 100.0f)), std::vector<UActor*>{ actor });
		EXPECT_EQ(Actors(hash.EncroachedActors(actor)), std::vector<UActor*>{ actor });
		EXPECT_EQ(Actors(hash.EncroachingActorsAt(vec3(), 100.0f, 100.0f, true, true, false)), std::vector<UActor*>{ actor });
	}

	TEST_F(CollisionHashQueries, ShapesAtTheirEdges)
	{
		UActor* post = Add("Post", vec3(1000.0f, 1000.0f, 100.0f), 10.0f, 50.0f);
		// Shorter than wide: a sphere of radius 40.
		UActor* ball = Add("Ball", vec3(-1000.0f, 0.0f, 0.0f), 40.0f, 10.0f);
		struct Case
		{
			const char* name;
			bool sphere; // RadiusActors, else CylinderActors
			vec3 center;
			float height;
			float radius;
			UActor* found;
		};
		const Case cases[] = {
			// The vertical gap exactly zero: no overlap; a little less: overlap.
			{ "cylinder on top", false, vec3(1000.0f, 1000.0f, 170.0f), 20.0f, 5.0f, nullptr },
			{ "cylinder into the top", false, vec3(1000.0f, 1000.0f, 169.99f), 20.0f, 5.0f, post },
			{ "cylinder beside", false, vec3(1015.0f, 1000.0f, 100.0f), 20.0f, 5.0f, nullptr },
			{ "cylinder into the side", false, vec3(1014.99f, 1000.0f, 100.0f), 20.0f, 5.0f, post },
			// A sphere whose distance to the core equals the sum of the radii touches.
			{ "sphere at the cap", true, vec3(1000.0f, 1000.0f, 170.0f), 0.0f, 20.0f, post },
			{ "sphere past the cap", true, vec3(1000.0f, 1000.0f, 170.01f), 0.0f, 20.0f, nullptr },
			{ "sphere at the side", true, vec3(1030.0f, 1000.0f, 140.0f), 0.0f, 20.0f, post },
			// Above the short actor, beyond its height but within its radius.
			{ "sphere over the ball", true, vec3(-1000.0f, 0.0f, 40.5f), 0.0f, 1.0f, ball },
			{ "sphere past the ball", true, vec3(-1000.0f, 0.0f, 41.5f), 0.0f, 1.0f, nullptr },
			{ "sphere beside the ball", true, vec3(-1000.0f + 30.0f, 0.0f, 30.0f), 0.0f, 1.0f, nullptr },
		};
		for (const Case& test : cases)
		{
			SCOPED_TRACE(test.name);
			Array<UActor*> found = test.sphere ? hash.RadiusActors(test.center, test.radius) : hash.CylinderActors(test.center, test.height, test.radius);
			EXPECT_EQ(Actors(found), test.found ? std::vector<UActor*>{ test.found } : std::vector<UActor*>{});
		}
	}

	TEST_F(CollisionHashQueries, QueryBoxesOfAHundredCellsMeetNoActors)
	{
		Add("Middle", vec3(10.0f, 10.0f, 10.0f), 10.0f, 10.0f);
		Add("Aside", vec3(12700.0f, 12700.0f, 10.0f), 10.0f, 10.0f);
		// Radius 12000: cells -47 to 46 (94); 12800: -50 to 50 (101).
		EXPECT_EQ(hash.RadiusActors(vec3(), 12000.0f).Count, 1u);
		EXPECT_EQ(hash.RadiusActors(vec3(), 12800.0f).Count, 0u);
		// 99 cells across (0 to 98), then 101 (0 to 100).
		EXPECT_EQ(hash.CylinderActors(vec3(12672.0f, 12672.0f, 10.0f), 10.0f, 12671.99f).Count, 1u);
		EXPECT_EQ(hash.CylinderActors(vec3(12800.0f, 12800.0f, 10.0f), 10.0f, 12800.0f).Count, 0u);
		const float nan = std::numeric_limits<float>::quiet_NaN();
		EXPECT_EQ(hash.RadiusActors(vec3(nan, 0.0f, 0.0f), 10.0f).Count, 0u);
		EXPECT_EQ(hash.CylinderActors(vec3(), std::numeric_limits<float>::infinity(), 10.0f).Count, 0u);
	}

	TEST_F(CollisionHashQueries, CellsThatShareAKey)
	{
		// 1024 cells apart: one list, but each query finds only its own actor.
		UActor* near = Add("Near", vec3(0.0f, 10.0f, 10.0f), 10.0f, 10.0f);
		UActor* far = Add("Far", vec3(262144.0f, 10.0f, 10.0f), 10.0f, 10.0f);
		ASSERT_NE(hash.Cells.Find(CollisionHash::CellKey(0, 0, 0)), nullptr);
		EXPECT_EQ(hash.Cells.Find(CollisionHash::CellKey(0, 0, 0))->Count, 2u);
		EXPECT_EQ(Actors(hash.RadiusActors(vec3(0.0f, 10.0f, 10.0f), 5.0f)), std::vector<UActor*>{ near });
		EXPECT_EQ(Actors(hash.RadiusActors(vec3(262144.0f, 10.0f, 10.0f), 5.0f)), std::vector<UActor*>{ far });
	}

	TEST_F(CollisionHashQueries, BrushActorsAreNeverReturned)
	{
		UActor* brush = actors.New<UBrush>("Brush", vec3(), 50.0f, 50.0f);
		brush->Brush() = NewBrushModel(Box{ vec3(-50.0f), vec3(50.0f), true });
		hash.AddActor(brush);
		UActor* plain = Add("Plain", vec3(), 50.0f, 50.0f);
		EXPECT_EQ(Actors(hash.RadiusActors(vec3(), 10.0f)), std::vector<UActor*>{ plain });
		EXPECT_EQ(Actors(hash.CylinderActors(vec3(), 10.0f, 10.0f)), std::vector<UActor*>{ plain });
		EXPECT_EQ(Actors(hash.EncroachingActorsAt(vec3(), 10.0f, 10.0f, true, false, false)), std::vector<UActor*>{ plain });
		// Not symmetric: the second actor's brush makes it false, the first's does not.
		EXPECT_FALSE(hash.ActorsOverlap(plain, brush));
		EXPECT_TRUE(hash.ActorsOverlap(brush, plain));
		// Without a model nothing can be encroached by the brush.
		EXPECT_TRUE(hash.EncroachedActors(brush).IsEmpty());
	}

	TEST_F(CollisionHashQueries, EncroachingActorsAtFlags)
	{
		UActor* actor = Add("Actor", vec3(), 20.0f, 20.0f);
		EXPECT_TRUE(hash.EncroachingActorsAt(vec3(), 10.0f, 10.0f, false, false, false).IsEmpty());
		// Visibility leaves the actors out.
		EXPECT_TRUE(hash.EncroachingActorsAt(vec3(), 10.0f, 10.0f, true, false, true).IsEmpty());
		EXPECT_EQ(Actors(hash.EncroachingActorsAt(vec3(), 10.0f, 10.0f, true, false, false)), std::vector<UActor*>{ actor });
		// World only, without a model: nothing.
		EXPECT_TRUE(hash.EncroachingActorsAt(vec3(), 10.0f, 10.0f, false, true, false).IsEmpty());
	}

	TEST_F(CollisionHashQueries, QueryNumbersDoNotComeBack)
	{
		// With a 32-bit counter the second query would take number 0 again,
		// the mark the actor still carries, and skip it.
		UActor* actor = Add("Marked", vec3(), 20.0f, 20.0f);
		uint64_t saved = CollisionQueryCounter;
		CollisionQueryCounter = 0xFFFFFFFFull;
		actor->CollisionQueryMark = 0;
		EXPECT_EQ(hash.RadiusActors(vec3(), 1.0f).Count, 1u);
		EXPECT_EQ(actor->CollisionQueryMark, 0xFFFFFFFFull);
		actor->CollisionQueryMark = 0;
		EXPECT_EQ(hash.RadiusActors(vec3(), 1.0f).Count, 1u);
		EXPECT_EQ(actor->CollisionQueryMark, 0x100000000ull);
		CollisionQueryCounter = saved;
	}

	// A mover whose brush is a solid block, and a level that is a room with a
	// slab of solid behind each wall.
	class CollisionHashModels : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			UModel* level = leveltest::NewModel("Level");
			leveltest::BspBuilder(level).AddRoom(vec3(-1000.0f), vec3(1000.0f), true);
			hash.Init(actors.LevelInfo, nullptr, level);

			brush = leveltest::NewModel("Block");
			leveltest::BspBuilder(brush).AddBlock(vec3(-32.0f), vec3(32.0f));
			brush->PrimitiveBox = Box{ vec3(-32.0f), vec3(32.0f), true };
		}

		UMover* AddMover(const vec3& location, const vec3& scale)
		{
			UMover* mover = actors.New<UMover>("Mover", location, 100.0f, 50.0f);
			mover->Brush() = brush;
			ActorFixture::SetMainScale(mover, scale);
			hash.AddActor(mover);
			return mover;
		}

		UActor* Add(const std::string& name, const vec3& location, float radius, float height)
		{
			UActor* actor = actors.New(name, location, radius, height);
			hash.AddActor(actor);
			return actor;
		}

		ActorFixture actors;
		CollisionHash hash;
		UModel* brush = nullptr;
	};

	TEST_F(CollisionHashModels, MoversEncroachThroughTheirScaledBrush)
	{
		// Scaled (2, 2, 1) the block reaches x = 64; unscaled only 32.
		UMover* mover = AddMover(vec3(0.0f, 0.0f, 0.0f), vec3(2.0f, 2.0f, 1.0f));
		UActor* touched = Add("Touched", vec3(80.0f, 0.0f, 0.0f), 20.0f, 20.0f);
		Add("Clear", vec3(0.0f, 90.0f, 0.0f), 20.0f, 20.0f);
		UActor* above = Add("Above", vec3(0.0f, 0.0f, 45.0f), 20.0f, 20.0f);
		Add("Over", vec3(0.0f, 0.0f, 60.0f), 20.0f, 5.0f);
		UActor* other = actors.New<UMover>("OtherMover", vec3(10.0f, 0.0f, 0.0f), 20.0f, 20.0f);
		other->Brush() = brush;
		hash.AddActor(other);
		EXPECT_EQ(Actors(hash.EncroachedActors(mover)), (std::vector<UActor*>{ touched, above }));

		// Unscaled the first is clear of it.
		ActorFixture::SetMainScale(mover, vec3(1.0f, 1.0f, 1.0f));
		EXPECT_EQ(Actors(hash.EncroachedActors(mover)), std::vector<UActor*>{ above });

		// Turned a quarter with the scale on x only: the block reaches y = 64.
		ActorFixture::SetMainScale(mover, vec3(2.0f, 1.0f, 1.0f));
		mover->Rotation() = Rotator(0, 16384, 0);
		UActor* side = Add("Side", vec3(0.0f, -80.0f, 0.0f), 20.0f, 20.0f);
		EXPECT_EQ(Actors(hash.EncroachedActors(mover)), (std::vector<UActor*>{ side, above }));
		EXPECT_TRUE(hash.ActorsOverlap(mover, side));
	}

	TEST_F(CollisionHashModels, EncroachingActorsAtListsEachActorOnce)
	{
		// In the corner behind two walls: two slabs of solid overlap the box.
		vec3 corner(-1008.0f, -1008.0f, 0.0f);
		std::vector<UActor*> inside;
		for (int i = 0; i < 5; i++)
			inside.push_back(Add("Inside" + std::to_string(i), corner + vec3(float(i), 0.0f, 0.0f), 10.0f, 10.0f));
		Add("Outside", corner + vec3(0.0f, 0.0f, 100.0f), 10.0f, 10.0f);

		TraceHitList hits = hash.EncroachingActorsAt(corner, 39.0f, 17.0f, true, true, false);
		std::vector<UActor*> expected = inside;
		expected.push_back(actors.LevelInfo);
		std::sort(expected.begin(), expected.end(), [](UActor* a, UActor* b) { return uintptr_t(a) < uintptr_t(b); });
		EXPECT_EQ(Actors(hits), expected);
		for (const CollisionHit& hit : hits)
		{
			EXPECT_EQ(hit.Time, 0.0f);
			EXPECT_EQ(hit.Normal, vec3());
			// The world's entry names a hull's node; actors' entries none.
			EXPECT_EQ(hit.SurfaceNode != nullptr, hit.Actor == actors.LevelInfo);
		}

		// World only, actors only; visibility leaves the actors out.
		EXPECT_EQ(Actors(hash.EncroachingActorsAt(corner, 39.0f, 17.0f, false, true, false)), std::vector<UActor*>{ actors.LevelInfo });
		EXPECT_EQ(Actors(hash.EncroachingActorsAt(corner, 39.0f, 17.0f, true, true, true)), std::vector<UActor*>{ actors.LevelInfo });
		EXPECT_EQ(hash.EncroachingActorsAt(corner, 39.0f, 17.0f, true, false, false).Count(), inside.size());
		// Inside the room, and a point without size: no world.
		EXPECT_TRUE(hash.EncroachingActorsAt(vec3(), 39.0f, 17.0f, false, true, false).IsEmpty());
		EXPECT_TRUE(hash.EncroachingActorsAt(corner, 0.0f, 0.0f, false, true, false).IsEmpty());
	}
}
