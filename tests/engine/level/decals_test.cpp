// UDecal::AttachDecal and DetachDecal on levels built with the BSP builder:
// the quad around the hit point with its texture coordinates, its clip to
// each coplanar node, the surfaces that refuse decals (the nearest one
// decides), the orientation rules (given, fallback axis, random from the
// runtime generator), and detaching.

#include "core/random.h"

#include "decalfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
	using leveltest::BspBuilder;

	class Decals : public leveltest::DecalFixture
	{
	protected:
		// The record's points and texture coordinates, compared with a small
		// tolerance (the facing of Pitch 16384 is straight down only to float
		// precision).
		static void ExpectPiece(const BspNodeDecal& piece, const std::vector<vec3>& points, const std::vector<vec2>& coords)
		{
			ASSERT_EQ(piece.Polygon.Count, points.size());
			ASSERT_EQ(piece.TexCoords.Count, coords.size());
			for (size_t k = 0; k < points.size(); k++)
			{
				SCOPED_TRACE("point " + std::to_string(k));
				EXPECT_NEAR(piece.Polygon[k].x, points[k].x, 1e-3f);
				EXPECT_NEAR(piece.Polygon[k].y, points[k].y, 1e-3f);
				EXPECT_NEAR(piece.Polygon[k].z, points[k].z, 1e-3f);
				EXPECT_NEAR(piece.TexCoords[k].x, coords[k].x, 1e-3f);
				EXPECT_NEAR(piece.TexCoords[k].y, coords[k].y, 1e-3f);
			}
		}

		static uint64_t Pieces(const UModel* model)
		{
			uint64_t count = 0;
			for (const BspNode& node : model->Nodes)
				count += node.Decals.Count;
			return count;
		}
	};
}

// A 64 x 32 texture at (10, 20), 16 units above a floor, oriented by the
// direction (1, 0, 0): U = -x, so the texture's u runs along -y and v along
// -x. The quad lies whole inside the node: one piece, corners in the order
// (0, 0), (USize, 0), (USize, VSize), (0, VSize); the answer is Level.
TEST_F(Decals, TheQuadAroundTheHitPointWithItsTextureCoordinates)
{
	BspBuilder builder(Model);
	const int32_t floor = AddFloor(builder, 0.0f, -200.0f, 200.0f, builder.AddSurface());
	UDecal* decal = NewDecal(vec3(10.0f, 20.0f, 16.0f), NewTexture(64, 32));
	decal->DrawScale() = 1.0f;
	vec3 direction(1.0f, 0.0f, 0.0f);

	EXPECT_EQ(decal->AttachDecal(100.0f, direction), Info);
	EXPECT_EQ(direction, vec3(1.0f, 0.0f, 0.0f)) << "a usable direction is kept";
	const BspNode& node = Model->Nodes[uint64_t(floor)];
	ASSERT_EQ(node.Decals.Count, 1u);
	EXPECT_EQ(node.Decals[0].Decal, decal);
	ExpectPiece(node.Decals[0], { vec3(26, 52, 0), vec3(26, -12, 0), vec3(-6, -12, 0), vec3(-6, 52, 0) },
		{ vec2(0, 0), vec2(64, 0), vec2(64, 32), vec2(0, 32) });
	ASSERT_EQ(decal->AttachedNodes.Count, 1u);
	EXPECT_EQ(decal->AttachedNodes[0], &node);

	// DrawScale scales the quad, not the texture coordinates.
	decal->DetachDecal();
	decal->DrawScale() = 0.5f;
	EXPECT_EQ(decal->AttachDecal(100.0f, direction), Info);
	ASSERT_EQ(node.Decals.Count, 1u);
	ExpectPiece(node.Decals[0], { vec3(18, 36, 0), vec3(18, 4, 0), vec3(2, 4, 0), vec3(2, 36, 0) },
		{ vec2(0, 0), vec2(64, 0), vec2(64, 32), vec2(0, 32) });
}

// A decal near the node's edge x = 100 keeps what lies inside: the points
// where the quad's edges cross x = 100 come in with interpolated texture
// coordinates, the corners beyond are dropped. A quad that covers two
// coplanar nodes gives each its own clipped piece, the decal listing both.
TEST_F(Decals, ClippedToEachCoplanarNode)
{
	BspBuilder builder(Model);
	const int32_t surface = builder.AddSurface();
	const int32_t left = AddFloorPart(builder, 0.0f, -100.0f, 0.0f, -100.0f, 100.0f, surface);
	const int32_t right = AddFloorPart(builder, 0.0f, 0.0f, 100.0f, -100.0f, 100.0f, surface);
	builder.Chain(left, right);
	// Direction (0, -1, 0): U = +y, N x U = -x; the corners run
	// (x + 32, y - 32), (x - 32, y - 32), (x - 32, y + 32), (x + 32, y + 32).
	UDecal* decal = NewDecal(vec3(-16.0f, 0.0f, 8.0f), NewTexture(64, 64));
	vec3 direction(0.0f, -1.0f, 0.0f);

	EXPECT_EQ(decal->AttachDecal(100.0f, direction), Info);
	const BspNode& leftNode = Model->Nodes[uint64_t(left)];
	const BspNode& rightNode = Model->Nodes[uint64_t(right)];
	ASSERT_EQ(leftNode.Decals.Count, 1u);
	ASSERT_EQ(rightNode.Decals.Count, 1u);
	// The left node keeps x from -48 to 0: u = 0 at x = 16, 64 at x = -48.
	ExpectPiece(leftNode.Decals[0], { vec3(0, -32, 0), vec3(-48, -32, 0), vec3(-48, 32, 0), vec3(0, 32, 0) },
		{ vec2(16, 0), vec2(64, 0), vec2(64, 64), vec2(16, 64) });
	// The right node keeps x from 0 to 16.
	ExpectPiece(rightNode.Decals[0], { vec3(16, -32, 0), vec3(0, -32, 0), vec3(0, 32, 0), vec3(16, 32, 0) },
		{ vec2(0, 0), vec2(16, 0), vec2(16, 64), vec2(0, 64) });
	ASSERT_EQ(decal->AttachedNodes.Count, 2u);
	EXPECT_EQ(decal->AttachedNodes[0], &leftNode);
	EXPECT_EQ(decal->AttachedNodes[1], &rightNode);

	// A coplanar node that the quad does not reach gets nothing.
	decal->DetachDecal();
	UDecal* small = NewDecal(vec3(-60.0f, 0.0f, 8.0f), NewTexture(16, 16));
	EXPECT_EQ(small->AttachDecal(100.0f, direction), Info);
	EXPECT_EQ(leftNode.Decals.Count, 1u);
	EXPECT_EQ(rightNode.Decals.Count, 0u);
	EXPECT_EQ(small->AttachedNodes.Count, 1u);
}

// The nearest surface decides: poly flag 0x01 or 0x80 there refuses the
// decal even with a plain floor behind it within reach; another flag does
// not. A node without a surface refuses it too. The texture, the reach
// (a hit exactly at the trace distance does not count) and the level come
// first.
TEST_F(Decals, WhatRefusesADecal)
{
	struct Case
	{
		const char* Label;
		uint32_t NearFlags;
		bool NearHasSurface;
		bool Texture;
		float Distance;
		bool Attached;
	};
	const Case cases[] = {
		{ "plain floor", 0, true, true, 100.0f, true },
		{ "flag 0x02 on the near floor", 0x02, true, true, 100.0f, true },
		{ "flag 0x01 on the near floor", 0x01, true, true, 100.0f, false },
		{ "flag 0x80 on the near floor", 0x80, true, true, 100.0f, false },
		{ "flags 0x81 on the near floor", 0x81, true, true, 100.0f, false },
		{ "near node without a surface", 0, false, true, 100.0f, false },
		{ "no texture", 0, true, false, 100.0f, false },
		{ "reach ends exactly at the floor", 0, true, true, 16.0f, false },
		{ "reach ends short of the floor", 0, true, true, 15.5f, false },
		{ "reach just past the floor", 0, true, true, 16.5f, true },
		{ "no reach", 0, true, true, 0.0f, false },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Label);
		Model = leveltest::NewModel("QeDecalFlagsModel");
		Level->Model = Model;
		Level->Collision.Init(Info, Level, Model);
		BspBuilder builder(Model);
		const int32_t near = AddFloor(builder, 0.0f, -200.0f, 200.0f, c.NearHasSurface ? builder.AddSurface(c.NearFlags) : -1);
		const int32_t behind = AddFloor(builder, -50.0f, -200.0f, 200.0f, builder.AddSurface());
		builder.SetBack(near, behind);

		UDecal* decal = NewDecal(vec3(0.0f, 0.0f, 16.0f), c.Texture ? NewTexture(32, 32) : nullptr);
		vec3 direction(1.0f, 0.0f, 0.0f);
		UObject* result = decal->AttachDecal(c.Distance, direction);
		EXPECT_EQ(result, c.Attached ? Info : nullptr);
		EXPECT_EQ(Model->Nodes[uint64_t(near)].Decals.Count, c.Attached ? 1u : 0u);
		EXPECT_EQ(Model->Nodes[uint64_t(behind)].Decals.Count, 0u);
		EXPECT_EQ(decal->AttachedNodes.Count, c.Attached ? 1u : 0u);
	}

	// A decal without a level attaches nothing.
	UDecal* homeless = NewDecal(vec3(0.0f, 0.0f, 16.0f), NewTexture(32, 32));
	homeless->XLevel() = nullptr;
	vec3 direction(1.0f, 0.0f, 0.0f);
	EXPECT_EQ(homeless->AttachDecal(100.0f, direction), nullptr);
	EXPECT_EQ(Pieces(Model), 0u);
}

// A direction along the normal leaves no part in the plane: for N = (0, 0, 1)
// |N.x| > |N.y| is false, so U = N x (1, 0, 0) = (0, 1, 0) and N x U = -x.
// A wall facing +x (|N.x| > |N.y|) takes U = N x (0, 1, 0) = (0, 0, 1).
TEST_F(Decals, ADirectionAlongTheNormalTakesTheFallbackAxis)
{
	BspBuilder builder(Model);
	const int32_t floor = AddFloor(builder, 0.0f, -200.0f, 200.0f, builder.AddSurface());
	UDecal* decal = NewDecal(vec3(0.0f, 0.0f, 16.0f), NewTexture(32, 16));
	vec3 direction(0.0f, 0.0f, 5.0f);
	EXPECT_EQ(decal->AttachDecal(100.0f, direction), Info);
	ASSERT_EQ(Model->Nodes[uint64_t(floor)].Decals.Count, 1u);
	// A = (-16, 0, 0), B = (0, 8, 0).
	ExpectPiece(Model->Nodes[uint64_t(floor)].Decals[0], { vec3(16, -8, 0), vec3(-16, -8, 0), vec3(-16, 8, 0), vec3(16, 8, 0) },
		{ vec2(0, 0), vec2(32, 0), vec2(32, 16), vec2(0, 16) });

	// A wall at x = 0 facing +x; the decal in front of it faces +x too
	// (Rotation zero), so it traces along -x.
	UModel* wallModel = leveltest::NewModel("QeDecalWallModel");
	Level->Model = wallModel;
	Level->Collision.Init(Info, Level, wallModel);
	BspBuilder walls(wallModel);
	const int32_t wall = walls.AddNode(vec3(1.0f, 0.0f, 0.0f), 0.0f,
		{ vec3(0, -100, -100), vec3(0, 100, -100), vec3(0, 100, 100), vec3(0, -100, 100) }, walls.AddSurface());
	UDecal* onWall = NewDecal(vec3(16.0f, 0.0f, 0.0f), NewTexture(32, 16), 0);
	direction = vec3(-2.0f, 0.0f, 0.0f);
	EXPECT_EQ(onWall->AttachDecal(100.0f, direction), Info);
	ASSERT_EQ(wallModel->Nodes[uint64_t(wall)].Decals.Count, 1u);
	// U = (0, 0, 1), N x U = (0, -1, 0): A = (0, -16, 0), B = (0, 0, 8).
	ExpectPiece(wallModel->Nodes[uint64_t(wall)].Decals[0], { vec3(0, 16, -8), vec3(0, -16, -8), vec3(0, -16, 8), vec3(0, 16, 8) },
		{ vec2(0, 0), vec2(32, 0), vec2(32, 16), vec2(0, 16) });
}

// An omitted direction is drawn from the runtime generator: three draws r1,
// r2, r3 mapped to r / 32767 x 2 - 1 give D = (m3, m2, m1), drawn again while
// D.D < 1. The choice lands in the native's copy; the same seed gives the
// same orientation, and two attachments in a row may differ.
TEST_F(Decals, AnOmittedDirectionComesFromTheRuntimeGenerator)
{
	BspBuilder builder(Model);
	const int32_t floor = AddFloor(builder, 0.0f, -500.0f, 500.0f, builder.AddSurface());
	UDecal* decal = NewDecal(vec3(0.0f, 0.0f, 16.0f), NewTexture(64, 64));

	// The expected draws, by the generator's own rule from the seed.
	uint32_t state = 12345;
	auto draw = [&state] {
		state = state * 214013u + 2531011u;
		return float(double((state >> 16) & 0x7fff) / 32767.0) * 2.0f - 1.0f;
	};
	vec3 expected;
	int rounds = 0;
	do
	{
		const float m1 = draw();
		const float m2 = draw();
		const float m3 = draw();
		expected = vec3(m3, m2, m1);
		rounds++;
	} while (dot(expected, expected) < 1.0f);

	RuntimeSeed(12345);
	vec3 direction(0.0f);
	EXPECT_EQ(decal->AttachDecal(100.0f, direction), Info);
	EXPECT_EQ(direction, expected) << "after " << rounds << " rounds of draws";
	ASSERT_EQ(Model->Nodes[uint64_t(floor)].Decals.Count, 1u);
	const BspNodeDecal first = Model->Nodes[uint64_t(floor)].Decals[0];

	// A nearly zero direction counts as none.
	RuntimeSeed(12345);
	vec3 tiny(0.05f, 0.05f, 0.0f);
	EXPECT_EQ(decal->AttachDecal(100.0f, tiny), Info);
	EXPECT_EQ(tiny, expected);
	ASSERT_EQ(Model->Nodes[uint64_t(floor)].Decals.Count, 2u);
	const BspNodeDecal& again = Model->Nodes[uint64_t(floor)].Decals[1];
	ASSERT_EQ(again.Polygon.Count, first.Polygon.Count);
	for (uint64_t k = 0; k < first.Polygon.Count; k++)
		EXPECT_EQ(again.Polygon[k], first.Polygon[k]) << k;

	// Without reseeding the next draws give another orientation.
	vec3 next(0.0f);
	EXPECT_EQ(decal->AttachDecal(100.0f, next), Info);
	EXPECT_NE(next, expected);
	ASSERT_EQ(Model->Nodes[uint64_t(floor)].Decals.Count, 3u);
	EXPECT_NE(Model->Nodes[uint64_t(floor)].Decals[2].Polygon[0], first.Polygon[0]);
}

// Detaching removes this decal's pieces from every node it lists, both sets
// after two attachments, and keeps the other decals' pieces in their order.
// A second DetachDecal finds nothing and leaves the empty list empty.
TEST_F(Decals, DetachRemovesOnlyThisDecalsPieces)
{
	BspBuilder builder(Model);
	const int32_t surface = builder.AddSurface();
	const int32_t left = AddFloorPart(builder, 0.0f, -100.0f, 0.0f, -100.0f, 100.0f, surface);
	const int32_t right = AddFloorPart(builder, 0.0f, 0.0f, 100.0f, -100.0f, 100.0f, surface);
	builder.Chain(left, right);
	UTexture* texture = NewTexture(64, 64);
	UDecal* before = NewDecal(vec3(-10.0f, 0.0f, 8.0f), texture);
	UDecal* decal = NewDecal(vec3(-10.0f, 10.0f, 8.0f), texture);
	UDecal* after = NewDecal(vec3(-10.0f, -10.0f, 8.0f), texture);
	vec3 direction(1.0f, 0.0f, 0.0f);
	ASSERT_EQ(before->AttachDecal(100.0f, direction), Info);
	ASSERT_EQ(decal->AttachDecal(100.0f, direction), Info);
	ASSERT_EQ(decal->AttachDecal(100.0f, direction), Info);
	ASSERT_EQ(after->AttachDecal(100.0f, direction), Info);
	EXPECT_EQ(decal->AttachedNodes.Count, 4u) << "each attachment lists its nodes";
	for (int32_t index : { left, right })
		ASSERT_EQ(Model->Nodes[uint64_t(index)].Decals.Count, 4u);

	decal->DetachDecal();
	EXPECT_EQ(decal->AttachedNodes.Count, 0u);
	for (int32_t index : { left, right })
	{
		const BspNode& node = Model->Nodes[uint64_t(index)];
		ASSERT_EQ(node.Decals.Count, 2u);
		EXPECT_EQ(node.Decals[0].Decal, before);
		EXPECT_EQ(node.Decals[1].Decal, after);
		EXPECT_EQ(node.Decals[1].Polygon.Count, node.Decals[1].TexCoords.Count);
	}

	decal->DetachDecal();
	EXPECT_EQ(decal->AttachedNodes.Count, 0u);
	EXPECT_EQ(Pieces(Model), 4u);
}

// A model is untrusted data: a coplanar chain that loops ends after as many
// nodes as the model has, and a node whose vertex references leave the
// model's lists gets no piece; the decal still answers Level.
TEST_F(Decals, BrokenChainsAndVertexReferences)
{
	BspBuilder builder(Model);
	const int32_t surface = builder.AddSurface();
	const int32_t floor = AddFloor(builder, 0.0f, -200.0f, 200.0f, surface);
	const int32_t broken = AddFloor(builder, 0.0f, -200.0f, 200.0f, surface);
	builder.Chain(floor, broken);
	Model->Nodes[uint64_t(broken)].Coplanar = floor;
	Model->Nodes[uint64_t(broken)].VertexPool = int32_t(Model->Verts.Count) - 2;

	UDecal* decal = NewDecal(vec3(0.0f, 0.0f, 16.0f), NewTexture(32, 32));
	vec3 direction(1.0f, 0.0f, 0.0f);
	EXPECT_EQ(decal->AttachDecal(100.0f, direction), Info);
	EXPECT_EQ(Model->Nodes[uint64_t(floor)].Decals.Count, 1u) << "the loop visits the head once";
	EXPECT_EQ(Model->Nodes[uint64_t(broken)].Decals.Count, 0u);
	EXPECT_EQ(decal->AttachedNodes.Count, 1u);
}
