// ctest-labels: gamedata
// The render box of actors of the real Engine.u and their filing at the
// nodes of a small BSP tree: the box of a sprite and of a mesh, where the
// walk down the tree stops, the list order at a node, unlinking on Destroy,
// and a hostile tree whose children lead in a circle.

#include "core/gc.h"
#include "package/meshes.h"
#include "package/textures.h"

#include "realworld.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
	class RenderBoundsReal : public leveltest::RealWorldTest
	{
	protected:
		// The world's model is its level's.
		void SetUp() override
		{
			RealWorldTest::SetUp();
			if (world)
				world->Level->Model = world->Model;
		}

		// A texture of the real class Texture, of the size given.
		UTexture* NewTexture(int32_t u, int32_t v)
		{
			auto* texture = UObject::Cast<UTexture>(enginetest::NewTransientObject(world->Manager(), world->Class("Texture"), "QeBoundsTexture" + std::to_string(++counter)));
			texture->USize() = u;
			texture->VSize() = v;
			return texture;
		}

		// A sprite actor at the location whose box has the half size given.
		UActor* NewSprite(const vec3& location, float halfSize)
		{
			UActor* actor = world->Spawn("Actor", location, 10.0f, 10.0f, false);
			actor->DrawType() = 1;
			actor->Texture() = NewTexture(int32_t(halfSize), 4);
			actor->DrawScale() = 2.0f;
			return actor;
		}

		// The actors filed at a node, head first.
		std::vector<UActor*> Filed(int32_t node)
		{
			std::vector<UActor*> actors;
			for (UActor* a = world->Model->Nodes[uint64_t(node)].FiledActors; a && actors.size() < 100; a = a->BspLink.Next)
				actors.push_back(a);
			return actors;
		}

		int counter = 0;
	};
}

TEST_F(RenderBoundsReal, ASpriteIsBoxedByItsTextureAndScale)
{
	// 64 x 32 at DrawScale 2: half size 64 on every axis.
	UActor* sprite = world->Spawn("Actor", vec3(10.0f, 20.0f, 30.0f), 10.0f, 10.0f, false);
	sprite->DrawType() = 1;
	sprite->Texture() = NewTexture(64, 32);
	sprite->DrawScale() = 2.0f;
	sprite->UpdateRenderBounds();
	EXPECT_EQ(sprite->BspLink.BoxMin, vec3(-54.0f, -44.0f, -34.0f));
	EXPECT_EQ(sprite->BspLink.BoxMax, vec3(74.0f, 84.0f, 94.0f));

	// Without a texture, or drawn as nothing, the box is the world origin.
	struct Case
	{
		uint8_t drawType;
		bool texture;
	};
	for (const Case& c : { Case{ 1, false }, Case{ 0, true }, Case{ 2, true }, Case{ 3, true } })
	{
		sprite->DrawType() = c.drawType;
		sprite->Texture() = c.texture ? NewTexture(64, 32) : nullptr;
		sprite->Mesh() = nullptr;
		sprite->Brush() = nullptr;
		sprite->UpdateRenderBounds();
		EXPECT_EQ(sprite->BspLink.BoxMin, vec3()) << int(c.drawType);
		EXPECT_EQ(sprite->BspLink.BoxMax, vec3()) << int(c.drawType);
	}
}

TEST_F(RenderBoundsReal, AMeshIsBoxedByItsBoundsPlacedAndTurned)
{
	UMesh* mesh = GC::New<UMesh>(NameString("QeBoundsMesh"), nullptr, ObjectFlags(0));
	mesh->PrimitiveBox = Box{ vec3(-1.0f, -2.0f, -3.0f), vec3(1.0f, 2.0f, 3.0f), true };
	UActor* actor = world->Spawn("Actor", vec3(100.0f, 0.0f, 0.0f), 10.0f, 10.0f, false);
	actor->DrawType() = 2;
	actor->Mesh() = mesh;
	actor->DrawScale() = 2.0f;
	actor->PrePivot() = vec3(0.0f, 0.0f, 10.0f);
	// A quarter turn of yaw takes x to y.
	actor->Rotation() = Rotator(0, 16384, 0);
	actor->UpdateRenderBounds();
	const vec3 min = actor->BspLink.BoxMin;
	const vec3 max = actor->BspLink.BoxMax;
	EXPECT_NEAR(min.x, 96.0f, 1e-3f);
	EXPECT_NEAR(max.x, 104.0f, 1e-3f);
	EXPECT_NEAR(min.y, -2.0f, 1e-3f);
	EXPECT_NEAR(max.y, 2.0f, 1e-3f);
	EXPECT_NEAR(min.z, 4.0f, 1e-3f);
	EXPECT_NEAR(max.z, 16.0f, 1e-3f);
}

TEST_F(RenderBoundsReal, AMoverIsBoxedByItsBrushScaledAroundItsPivot)
{
	UModel* brush = GC::New<UModel>(NameString("QeBoundsBrush"), nullptr, ObjectFlags(0));
	brush->PrimitiveBox = Box{ vec3(-10.0f, -20.0f, -30.0f), vec3(10.0f, 20.0f, 30.0f), true };
	auto* mover = world->Spawn<UMover>(world->Class("Mover"), vec3(100.0f, 0.0f, 0.0f), 10.0f, 10.0f, false);
	mover->DrawType() = 3;
	mover->Brush() = brush;
	mover->MainScale<vec3>() = vec3(2.0f, 1.0f, 1.0f);
	mover->PrePivot() = vec3(5.0f, 0.0f, 0.0f);
	mover->UpdateRenderBounds();
	EXPECT_EQ(mover->BspLink.BoxMin, vec3(70.0f, -20.0f, -30.0f));
	EXPECT_EQ(mover->BspLink.BoxMax, vec3(110.0f, 20.0f, 30.0f));

	// A brush drawn by an actor that is no mover has no box of its own.
	UActor* plain = world->Spawn("Actor", vec3(100.0f, 0.0f, 0.0f), 10.0f, 10.0f, false);
	plain->DrawType() = 3;
	plain->Brush() = brush;
	plain->UpdateRenderBounds();
	EXPECT_EQ(plain->BspLink.BoxMin, vec3());
	EXPECT_EQ(plain->BspLink.BoxMax, vec3());
}

TEST_F(RenderBoundsReal, ActorsAreFiledAtTheDeepestNodeThatCutsTheirBox)
{
	// Root: the plane z = 0; in front of it the plane x = 500, whose back
	// side has the plane y = 0; behind the root nothing.
	leveltest::BspBuilder bsp(world->Model);
	int32_t root = bsp.AddNode(vec3(0.0f, 0.0f, 1.0f), 0.0f);
	int32_t front = bsp.AddNode(vec3(1.0f, 0.0f, 0.0f), 500.0f);
	int32_t deep = bsp.AddNode(vec3(0.0f, 1.0f, 0.0f), 0.0f);
	bsp.SetFront(root, front);
	bsp.SetBack(front, deep);

	struct Case
	{
		const char* what;
		vec3 location;
		int32_t node;
	};
	const Case cases[] = {
		{ "straddling the root plane", vec3(0.0f, 300.0f, 10.0f), root },
		{ "behind the root, where it has no child", vec3(0.0f, 300.0f, -500.0f), root },
		{ "in front, straddling x = 500", vec3(490.0f, 300.0f, 500.0f), front },
		{ "in front, behind x = 500, straddling y = 0", vec3(0.0f, 20.0f, 500.0f), deep },
		{ "in front, behind x = 500, off y = 0: the last node on the way", vec3(0.0f, 300.0f, 500.0f), deep },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		UActor* actor = NewSprite(c.location, 32.0f);
		actor->UpdateRenderBounds();
		ASSERT_NE(actor->BspLink.Node, nullptr);
		EXPECT_EQ(actor->BspLink.Node, &world->Model->Nodes[uint64_t(c.node)]);
		EXPECT_EQ(Filed(c.node).front(), actor);
	}
}

TEST_F(RenderBoundsReal, AnUnchangedBoxKeepsItsNodeAndPlace)
{
	leveltest::BspBuilder bsp(world->Model);
	bsp.AddNode(vec3(0.0f, 0.0f, 1.0f), 0.0f);
	UActor* first = NewSprite(vec3(0.0f, 0.0f, 0.0f), 32.0f);
	UActor* second = NewSprite(vec3(10.0f, 0.0f, 0.0f), 32.0f);
	UActor* third = NewSprite(vec3(20.0f, 0.0f, 0.0f), 32.0f);
	for (UActor* a : { first, second, third })
		a->UpdateRenderBounds();
	ASSERT_EQ(Filed(0), (std::vector<UActor*>{ third, second, first }));

	second->UpdateRenderBounds();
	first->UpdateRenderBounds();
	EXPECT_EQ(Filed(0), (std::vector<UActor*>{ third, second, first }));

	// A box that changes is filed again, at the head.
	first->Location() = vec3(0.0f, 0.0f, 5.0f);
	first->UpdateRenderBounds();
	EXPECT_EQ(Filed(0), (std::vector<UActor*>{ first, third, second }));
	EXPECT_EQ(second->BspLink.Prev, third);
	EXPECT_EQ(second->BspLink.Next, nullptr);

	// Unlinking from the middle, the head and the end.
	third->UnlinkRenderNode();
	EXPECT_EQ(Filed(0), (std::vector<UActor*>{ first, second }));
	EXPECT_EQ(third->BspLink.Node, nullptr);
	first->UnlinkRenderNode();
	EXPECT_EQ(Filed(0), (std::vector<UActor*>{ second }));
	EXPECT_EQ(second->BspLink.Prev, nullptr);
	second->UnlinkRenderNode();
	EXPECT_TRUE(Filed(0).empty());
	// Unlinking what is not filed changes nothing.
	second->UnlinkRenderNode();
	EXPECT_TRUE(Filed(0).empty());
}

TEST_F(RenderBoundsReal, DestroyTakesTheActorOffItsNode)
{
	leveltest::BspBuilder bsp(world->Model);
	bsp.AddNode(vec3(0.0f, 0.0f, 1.0f), 0.0f);
	UActor* kept = NewSprite(vec3(), 32.0f);
	UActor* doomed = NewSprite(vec3(5.0f, 0.0f, 0.0f), 32.0f);
	kept->UpdateRenderBounds();
	doomed->UpdateRenderBounds();
	ASSERT_EQ(Filed(0), (std::vector<UActor*>{ doomed, kept }));
	EXPECT_TRUE(doomed->Destroy());
	EXPECT_EQ(Filed(0), (std::vector<UActor*>{ kept }));
	EXPECT_EQ(doomed->BspLink.Node, nullptr);
}

TEST_F(RenderBoundsReal, WithoutAModelNothingIsFiledButTheBoxIsKept)
{
	UActor* actor = NewSprite(vec3(100.0f, 0.0f, 0.0f), 32.0f);
	actor->UpdateRenderBounds();
	EXPECT_EQ(actor->BspLink.Node, nullptr);
	EXPECT_EQ(actor->BspLink.BoxMin, vec3(68.0f, -32.0f, -32.0f));
	actor->XLevel() = nullptr;
	actor->Location() = vec3();
	actor->UpdateRenderBounds();
	EXPECT_EQ(actor->BspLink.Node, nullptr);
	EXPECT_EQ(actor->BspLink.BoxMin, vec3(-32.0f, -32.0f, -32.0f));
}

TEST_F(RenderBoundsReal, AWalkEndsInAHostileTree)
{
	// Two nodes each the front child of the other, and a third whose front
	// child lies outside the nodes: the walk stops after as many steps as
	// there are nodes, or at the bad index.
	leveltest::BspBuilder bsp(world->Model);
	int32_t a = bsp.AddNode(vec3(0.0f, 0.0f, 1.0f), -1000.0f);
	int32_t b = bsp.AddNode(vec3(0.0f, 0.0f, 1.0f), -2000.0f);
	int32_t c = bsp.AddNode(vec3(0.0f, 0.0f, 1.0f), -3000.0f);
	bsp.SetFront(a, b);
	bsp.SetFront(b, a);
	world->Model->Nodes[uint64_t(c)].Front = 7;
	UActor* actor = NewSprite(vec3(), 32.0f);
	actor->UpdateRenderBounds();
	ASSERT_NE(actor->BspLink.Node, nullptr);
	// Three steps from a: b, a, b.
	EXPECT_EQ(actor->BspLink.Node, &world->Model->Nodes[uint64_t(b)]);

	world->Model->Nodes[uint64_t(a)].Front = c;
	actor->Location() = vec3(1.0f, 0.0f, 0.0f);
	actor->UpdateRenderBounds();
	EXPECT_EQ(actor->BspLink.Node, &world->Model->Nodes[uint64_t(c)]);
}
