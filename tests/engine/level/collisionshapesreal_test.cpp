// ctest-labels: gamedata
// The Harry Potter titles' collision shapes on actors of the real Engine.u,
// under a class of the test's own that declares the titles' CollideType and
// CollisionWidth after the inherited properties: the kind each setting
// chooses, the box of each kind, the oriented box and the queries that the
// collision hash, the traces and the point checks ask of it.
#include "level/hp1actorproperties.h"
#include "level/orientedbox.h"
#include "level/storyhooks.h"
#include "level/tracecollect.h"

#include "core/mat.h"
#include "package/meshes.h"
#include "package/properties.h"

#include "realworld.h"
#include "runninggamescope.h"

#include <cmath>
#include <limits>

namespace
{
	using leveltest::RealWorld;

	class CollisionShapesReal : public leveltest::RealWorldTest
	{
	protected:
		void SetUp() override
		{
			RealWorldTest::SetUp();
			if (IsSkipped() || HasFatalFailure())
				return;
			StoryClass = enginetest::NewDerivedClass(world->Class("Actor"), "QeStoryShapeActor", [](UClass* cls) {
				uint64_t offset = (cls->StructSize + 3) & ~uint64_t(3);
				auto* collideType = GC::New<UByteProperty>(NameString("CollideType"), nullptr, ObjectFlags(0));
				collideType->DataOffset = offset;
				auto* width = GC::New<UFloatProperty>(NameString("CollisionWidth"), nullptr, ObjectFlags(0));
				width->DataOffset = offset + 4;
				cls->Properties.Add(collideType);
				cls->Properties.Add(width);
				cls->StructSize = offset + 8;
			});
			HP1ActorProperties::Bind(StoryClass);
		}

		void TearDown() override
		{
			if (world)
				HP1ActorProperties::Bind(world->Class("Actor"));
		}

		UActor* NewActor(const vec3& location, float radius, float height, uint8_t collideType, float width = 0.0f)
		{
			UActor* actor = world->Spawn(StoryClass, location, radius, height, false);
			const HP1ActorProperties& table = HP1ActorProperties::Get(actor);
			PropertyRef<uint8_t>(actor, table.CollideType) = collideType;
			PropertyRef<float>(actor, table.CollisionWidth) = width;
			actor->DrawScale() = 1.0f;
			return actor;
		}

		UModel* BrushModel(const Box& bounds)
		{
			UModel* model = GC::New<UModel>(NameString("QeShapeBrush"), nullptr, ObjectFlags(0));
			model->PrimitiveBox = bounds;
			return model;
		}

		// A vertex mesh with bounds (-10, -5, 0) to (10, 5, 20), Origin (0, 0,
		// 10) and Scale 2, its transform made as the mesh load makes it.
		template<typename T = UMesh>
		T* VertexMesh()
		{
			T* mesh = GC::New<T>(NameString("QeShapeMesh"), nullptr, ObjectFlags(0));
			mesh->MeshBoundingBox = Box{ vec3(-10.0f, -5.0f, 0.0f), vec3(10.0f, 5.0f, 20.0f), true };
			mesh->Origin = vec3(0.0f, 0.0f, 10.0f);
			mesh->Scale = vec3(2.0f, 2.0f, 2.0f);
			mesh->MeshTransform = mat4::Multiply(mat4::Scale(2.0f, 2.0f, 2.0f), mat4::Translate(0.0f, 0.0f, -10.0f));
			return mesh;
		}

		qetest::AlteredGameScope story{ "HP" };
		UClass* StoryClass = nullptr;
	};

	void ExpectBox(const Box& box, const vec3& min, const vec3& max)
	{
		EXPECT_TRUE(box.IsValid);
		for (int k = 0; k < 3; k++)
		{
			EXPECT_NEAR(box.Min[k], min[k], 1e-3f) << "min " << k;
			EXPECT_NEAR(box.Max[k], max[k], 1e-3f) << "max " << k;
		}
	}
}

TEST_F(CollisionShapesReal, KindsFollowCollideTypeMeshAndBrush)
{
	UModel* brush = BrushModel(Box{ vec3(-1.0f), vec3(1.0f), true });
	UMesh* mesh = VertexMesh();
	struct Case
	{
		const char* what;
		uint8_t collideType;
		bool mesh;
		bool brush;
		UActor::CollisionShapeKind kind;
		bool boxOrMesh;
	};
	const Case cases[] = {
		{ "0 the upright cylinder", 0, true, false, UActor::ShapeCylinder, false },
		{ "1 the turned cylinder", 1, false, false, UActor::ShapeOrientedCylinder, false },
		{ "2 the turned box", 2, false, false, UActor::ShapeBox, true },
		{ "3 with a mesh", 3, true, true, UActor::ShapeMesh, false },
		{ "3 with a mesh alone", 3, true, false, UActor::ShapeMesh, true },
		{ "3 without a mesh, a brush", 3, false, true, UActor::ShapeBrush, false },
		{ "3 with neither", 3, false, false, UActor::ShapeCylinder, false },
		{ "a brush on no Brush class follows CollideType", 2, false, true, UActor::ShapeBox, false },
		{ "4 counts as 0", 4, false, false, UActor::ShapeCylinder, false },
		{ "255 counts as 0", 255, false, false, UActor::ShapeCylinder, false },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		UActor* actor = NewActor(vec3(), 10.0f, 10.0f, c.collideType);
		actor->Mesh() = c.mesh ? mesh : nullptr;
		actor->Brush() = c.brush ? brush : nullptr;
		EXPECT_EQ(actor->CollideType(), c.collideType);
		EXPECT_EQ(actor->GetCollisionShapeKind(), c.kind);
		EXPECT_EQ(actor->UsesBoxOrMeshShape(), c.boxOrMesh);
	}

	// Every other game has only the cylinder, whatever the class declares.
	UActor* actor = NewActor(vec3(), 10.0f, 10.0f, 2, 10.0f);
	{
		qetest::AlteredGameScope tournament("UnrealTournament");
		EXPECT_EQ(actor->CollideType(), 0);
		EXPECT_EQ(actor->CollisionWidth(), 0.0f);
		EXPECT_EQ(actor->GetCollisionShapeKind(), UActor::ShapeCylinder);
	}
	// A story actor of a class without them reads 0.
	UActor* plain = world->Spawn("Actor", vec3(), 10.0f, 10.0f, false);
	EXPECT_EQ(plain->CollideType(), 0);
	EXPECT_EQ(plain->CollisionWidth(), 0.0f);
	EXPECT_EQ(plain->GetCollisionShapeKind(), UActor::ShapeCylinder);
}

TEST_F(CollisionShapesReal, BoxesOfEachKind)
{
	const vec3 at(100.0f, 0.0f, 50.0f);
	// The upright cylinder is raised by CollisionWidth.
	UActor* cylinder = NewActor(at, 10.0f, 20.0f, 0, 10.0f);
	ExpectBox(cylinder->GetShapeCollisionBox(), vec3(90.0f, -10.0f, 40.0f), vec3(110.0f, 10.0f, 80.0f));
	ExpectBox(cylinder->GetCollisionBoxOfKind(UActor::ShapeCylinder, false), vec3(-10.0f, -10.0f, -10.0f), vec3(10.0f, 10.0f, 30.0f));

	// The turned kinds are not raised; the box is CollisionWidth wide, the
	// radius wide without one; a quarter turn swaps x and y in the world.
	struct Case
	{
		const char* what;
		uint8_t collideType;
		float width;
		float halfY;
	};
	const Case cases[] = {
		{ "turned cylinder", 1, 5.0f, 10.0f },
		{ "box of width 5", 2, 5.0f, 5.0f },
		{ "box of width 0", 2, 0.0f, 10.0f },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		UActor* actor = NewActor(at, 10.0f, 20.0f, c.collideType, c.width);
		actor->Rotation() = Rotator(0, 16384, 0);
		ExpectBox(actor->GetCollisionBoxOfKind(actor->GetCollisionShapeKind(), false), vec3(-10.0f, -c.halfY, -20.0f), vec3(10.0f, c.halfY, 20.0f));
		ExpectBox(actor->GetShapeCollisionBox(), vec3(100.0f - c.halfY, -10.0f, 30.0f), vec3(100.0f + c.halfY, 10.0f, 70.0f));
	}
	UActor* nanWidth = NewActor(at, 10.0f, 20.0f, 2, std::numeric_limits<float>::quiet_NaN());
	EXPECT_TRUE(std::isnan(nanWidth->GetCollisionBoxOfKind(UActor::ShapeBox, false).Max.y)) << "a NaN width is not 0";

	// The mesh box: locally its bounds less Origin, times Scale and DrawScale
	// (RotOrigin not applied); in the world placed by Location + PrePivot,
	// Rotation, DrawScale and the mesh's transform.
	UActor* meshed = NewActor(at, 10.0f, 20.0f, 3);
	meshed->Mesh() = VertexMesh();
	meshed->DrawScale() = 1.5f;
	meshed->PrePivot() = vec3(0.0f, 0.0f, 5.0f);
	meshed->Rotation() = Rotator(0, 16384, 0);
	ExpectBox(meshed->GetCollisionBoxOfKind(UActor::ShapeMesh, false), vec3(-30.0f, -15.0f, -30.0f), vec3(30.0f, 15.0f, 30.0f));
	ExpectBox(meshed->GetShapeCollisionBox(), vec3(85.0f, -30.0f, 25.0f), vec3(115.0f, 30.0f, 85.0f));

	// The brush box: the model's bounds as stored, placed without DrawScale
	// or PrePivot.
	UActor* brushed = NewActor(at, 10.0f, 20.0f, 3);
	brushed->Brush() = BrushModel(Box{ vec3(-4.0f, -2.0f, -1.0f), vec3(4.0f, 2.0f, 1.0f), false });
	brushed->DrawScale() = 3.0f;
	brushed->PrePivot() = vec3(9.0f);
	brushed->Rotation() = Rotator(0, 16384, 0);
	Box local = brushed->GetCollisionBoxOfKind(UActor::ShapeBrush, false);
	EXPECT_FALSE(local.IsValid);
	EXPECT_EQ(local.Max, vec3(4.0f, 2.0f, 1.0f));
	ExpectBox(brushed->GetShapeCollisionBox(), vec3(98.0f, -4.0f, 49.0f), vec3(102.0f, 4.0f, 51.0f));
}

TEST_F(CollisionShapesReal, ASkeletalMeshIsBoxedByTheTitlesHooks)
{
	struct Hooks : StoryActorHooks
	{
		void TickParticles(UActor*, float) override {}
		void InitSpawned(UActor*) override {}
		void ForgetActor(UActor*) override {}
		void UpdatePose(UActor*) override {}
		bool GetMeshWorldBox(UActor*, USkeletalMesh*, Box& box) override
		{
			box = Box{ vec3(1.0f), vec3(2.0f), true };
			return answer;
		}
		bool answer = true;
	} hooks;
	UActor* actor = NewActor(vec3(100.0f, 0.0f, 50.0f), 10.0f, 20.0f, 3);
	actor->Mesh() = VertexMesh<USkeletalMesh>();
	StoryActorHooks* before = GetStoryActorHooks();
	InstallStoryActorHooks(&hooks);
	ExpectBox(actor->GetShapeCollisionBox(), vec3(1.0f), vec3(2.0f));
	hooks.answer = false;
	ExpectBox(actor->GetShapeCollisionBox(), vec3(80.0f, -10.0f, 30.0f), vec3(120.0f, 10.0f, 70.0f));
	InstallStoryActorHooks(before);
}

TEST_F(CollisionShapesReal, OrientedBoxAndItsQueries)
{
	// A box 20 long, 10 wide and 40 high, turned by an eighth.
	UActor* actor = NewActor(vec3(), 10.0f, 20.0f, 2, 5.0f);
	actor->Rotation() = Rotator(0, 8192, 0);
	OrientedBox box = actor->GetOrientedBox();
	const double s = std::sqrt(0.5);
	EXPECT_NEAR(box.AxisX.x, s, 1e-6);
	EXPECT_NEAR(box.AxisX.y, s, 1e-6);
	EXPECT_NEAR(box.AxisY.x, -s, 1e-6);
	EXPECT_EQ(box.HalfExtent, dvec3(10.0, 5.0, 20.0));
	EXPECT_EQ(box.Center, dvec3());

	// The point check: (5, 0, 0) lies 3.54 along each axis, 1.46 from the
	// -y face; (9, 0, 0) lies 6.4 out on y.
	TraceHit hit;
	ASSERT_FALSE(UActor::ShapeOverlapCheck(hit, actor, vec3(5.0f, 0.0f, 0.0f), vec3(0.0f)));
	EXPECT_EQ(hit.Actor, actor);
	EXPECT_NEAR(hit.Time, 5.0 - 5.0 * s, 1e-4);
	EXPECT_NEAR(hit.Normal.x, s, 1e-5);
	EXPECT_NEAR(hit.Normal.y, -s, 1e-5);
	EXPECT_NEAR(hit.Location.x, 5.0f, 1e-4f);
	TraceHit miss;
	EXPECT_TRUE(UActor::ShapeOverlapCheck(miss, actor, vec3(9.0f, 0.0f, 0.0f), vec3(0.0f)));
	EXPECT_EQ(miss.Actor, nullptr);
	// A box of extent 1 reaches it: its frame half-sizes are 1.41.
	EXPECT_FALSE(UActor::ShapeOverlapCheck(miss, actor, vec3(9.0f, 0.0f, 0.0f), vec3(1.0f)));

	// The line check, a quarter turn: a world x trace runs along the box's y.
	actor->Rotation() = Rotator(0, 16384, 0);
	TraceHit line;
	ASSERT_FALSE(UActor::ShapeLineCheck(line, actor, vec3(50.0f, 0.0f, 0.0f), vec3(-50.0f, 0.0f, 0.0f), vec3(2.0f)));
	EXPECT_EQ(line.Actor, actor);
	EXPECT_NEAR(line.Time, 0.429f, 1e-5f);
	EXPECT_NEAR(line.Normal.x, -1.0f, 1e-5f);
	EXPECT_NEAR(line.Normal.y, 0.0f, 1e-5f);
	EXPECT_NEAR(line.Location.x, -7.1f, 1e-4f);
	EXPECT_EQ(line.Model, nullptr);
	TraceHit above;
	EXPECT_TRUE(UActor::ShapeLineCheck(above, actor, vec3(50.0f, 0.0f, 23.0f), vec3(-50.0f, 0.0f, 23.0f), vec3(2.0f)));

	// The hash's queries.
	EXPECT_TRUE(actor->OrientedBoxTouchesSphere(dvec3(0.0, 0.0, 29.0), 9.5));
	EXPECT_FALSE(actor->OrientedBoxTouchesSphere(dvec3(0.0, 0.0, 29.0), 9.0)) << "strict";
	EXPECT_TRUE(actor->OrientedBoxOverlapsCylinder(dvec3(0.0, 0.0, 25.0), 5.5, 1.0));
	EXPECT_FALSE(actor->OrientedBoxOverlapsCylinder(dvec3(0.0, 0.0, 25.0), 5.0, 1.0));
	vec3 normal;
	double t = actor->SweepBoxAgainstOrientedBox(dvec3(-50.0, 0.0, 0.0), 0.0, dvec3(1.0, 0.0, 0.0), 100.0, 2.0, 2.0, normal);
	EXPECT_NEAR(t, 42.9, 1e-6);
	EXPECT_NEAR(normal.x, -1.0f, 1e-6f);
	normal = vec3(3.0f);
	EXPECT_EQ(actor->SweepBoxAgainstOrientedBox(dvec3(-50.0, 0.0, 30.0), 10.0, dvec3(1.0, 0.0, 0.0), 60.0, 2.0, 2.0, normal), 60.0);
	EXPECT_EQ(normal, vec3(3.0f)) << "untouched without a contact";

	// Through the collision hash: the traces and the hash's first hit meet the box.
	actor->bCollideActors() = true;
	world->Place(actor, vec3());
	TraceHit first;
	EXPECT_FALSE(TraceFirstBlockingHit(world->Level->Collision, first, nullptr, vec3(50.0f, 0.0f, 0.0f), vec3(-50.0f, 0.0f, 0.0f), TraceFlags::OtherActors, vec3(2.0f)));
	EXPECT_EQ(first.Actor, actor);
	EXPECT_NEAR(first.Time, 0.429f, 1e-5f);
	TraceFilter others;
	others.Others = true;
	CollisionHit hashHit = world->Level->Collision.TraceFirstHit(vec3(-50.0f, 0.0f, 0.0f), vec3(50.0f, 0.0f, 0.0f), nullptr, vec3(2.0f), others);
	EXPECT_EQ(hashHit.Actor, actor);
	EXPECT_LT(hashHit.Time, 1.0f);
	EXPECT_NEAR(hashHit.Normal.x, -1.0f, 1e-5f);
}
