// ctest-labels: display
// Batching in the scene buffers, counted through a wrapper of the indexed
// draw in the device's table.

#include "glfixture.h"

using namespace opengltest;

namespace
{
	// Each test gets a device with neutral settings and one paletted 4x4 texture with a single
	// mip. Its mip, palette and cache key all point into the fixture, so they stay valid until the
	// test ends.
	class GLBatching : public DeviceTest
	{
	protected:
		void SetUp() override
		{
			DeviceTest::SetUp();
			palette[1] = 0xFF0000FF;
			texels.Width = 4;
			texels.Height = 4;
			for (int i = 0; i < 16; i++)
				texels.Data.Add(1);
			texture.CacheKey = &texture;
			texture.USize = 4;
			texture.VSize = 4;
			texture.NumMips = 1;
			texture.Mips = &texels;
			texture.Palette = palette;
		}

		void Tile(float x = 0.0f, uint32_t flags = 0)
		{
			vec4 color(1.0f);
			Renderer->DrawTile(&Frame, &texture, x, 0, 4, 4, 0, 0, 4, 4, 1.0f, &color, &color, flags);
		}

		// A fan of n vertices through the shaded-polygon operation.
		void Polygon(int count, uint32_t flags = 0)
		{
			std::vector<ShadedVertex> points(static_cast<size_t>(count));
			for (int i = 0; i < count; i++)
				points[i].Point = vec3(static_cast<float>(i % 7), static_cast<float>(i % 5), 10.0f);
			Renderer->DrawShadedPolygon(&Frame, &texture, points.data(), count, flags);
		}

		// Writes exactly n vertices (n at least 4) as quads and one fan.
		void WriteVertices(int n)
		{
			// Taking quads only while 8 or more remain leaves a last fan of 4 to 7 vertices, so
			// the total is exact and the fan is always drawable. 16,380 ends as 4,095 quads;
			// 16,381 ends as 4,094 quads, the last fan having five.
			while (n >= 8)
			{
				Polygon(4);
				n -= 4;
			}
			Polygon(n);
		}

		TextureMip texels;
		TextureInfo texture;
		uint32_t palette[256] = {};
	};

	TEST_F(GLBatching, TilesOfOneTextureShareADrawUntilTheBuffersFill)
	{
		Begin();
		DrawCounter draws;
		// 10,000 tiles need 40,000 vertices: two full buffers, then 1,808 tiles, or 10,848
		// indices, drawn at Unlock.
		for (int i = 0; i < 10000; i++)
			Tile(static_cast<float>(i % 300));
		Renderer->Unlock(true);
		// 4096 tiles fill the 16,384 vertices; nothing but a full buffer splits them.
		EXPECT_EQ(DrawCounter::Sizes(), (std::vector<GLsizei>{ 4096 * 6, 4096 * 6, (10000 - 2 * 4096) * 6 }));

		// Within one buffer's room, one draw.
		Begin();
		DrawCounter one;
		for (int i = 0; i < 4000; i++)
			Tile(static_cast<float>(i % 300));
		Renderer->Unlock(true);
		EXPECT_EQ(DrawCounter::Count(), 1);
	}

	TEST_F(GLBatching, ChangingPipelineOrTextureOrSamplerEndsABatchAndOrderIsKept)
	{
		Begin();
		DrawCounter draws;
		// The first two tiles share a draw, the third changes the pipeline, and the next two share
		// one with NoSmooth. The last tile has the first one's state but must not join it, as that
		// would move it ahead of the translucent tiles.
		Tile();
		Tile(4);
		Tile(8, PolyFlags::Translucent);
		Tile(12, PolyFlags::Translucent | PolyFlags::NoSmooth);
		Tile(16, PolyFlags::Translucent | PolyFlags::NoSmooth);
		Tile(20);
		Renderer->Unlock(true);
		EXPECT_EQ(DrawCounter::Sizes(), (std::vector<GLsizei>{ 12, 6, 12, 6 }));
	}

	TEST_F(GLBatching, TileFitsAfter16380VerticesAndFlushesAfter16381)
	{
		Begin();
		{
			DrawCounter draws;
			// Four vertices are left, exactly one tile's need, so nothing is drawn before Unlock.
			// Unlock(false) still issues the pending batches, one for the polygons and one for the
			// tile.
			WriteVertices(16380);
			EXPECT_EQ(Renderer->SceneVertexPos, 16380u);
			Tile();
			EXPECT_EQ(DrawCounter::Count(), 0);
			EXPECT_EQ(Renderer->SceneVertexPos, 16384u);
			Renderer->Unlock(false);
			EXPECT_EQ(DrawCounter::Count(), 2);
		}

		Begin();
		{
			DrawCounter draws;
			// Only three vertices are left, so the tile forces the pending polygons out first and
			// is itself written at index zero.
			WriteVertices(16381);
			EXPECT_EQ(Renderer->SceneVertexPos, 16381u);
			GLSceneVertex* base = Renderer->SceneVertices;
			Tile();
			// The batches so far were drawn; the tile starts the buffers again.
			EXPECT_EQ(DrawCounter::Count(), 1);
			EXPECT_EQ(Renderer->SceneVertexPos, 4u);
			EXPECT_EQ(Renderer->SceneIndexPos, 6u);
			ASSERT_NE(Renderer->SceneVertices, nullptr);
			// The tile is written at depth 1 and the polygons at depth 10, so this tells that the
			// first vertex was overwritten by the tile.
			EXPECT_EQ(Renderer->SceneVertices[0].Position.z, 1.0f);
			(void)base;
			Renderer->Unlock(true);
			EXPECT_EQ(DrawCounter::Count(), 2);
			EXPECT_EQ(DrawCounter::Sizes().back(), 6);
		}
	}

	TEST_F(GLBatching, PolygonOf10924VerticesDrawsAndOf10925IsDropped)
	{
		Begin();
		DrawCounter draws;
		// A fan of n vertices takes (n - 2) * 3 indices: 10,924 gives 32,766, while 10,925 would
		// need 32,769 and is dropped whole. A fan of two has no triangle and adds nothing either.
		Polygon(10924);
		EXPECT_EQ(Renderer->SceneIndexPos, 32766u);
		Polygon(10925);
		Polygon(2);
		Renderer->Unlock(true);
		EXPECT_EQ(DrawCounter::Sizes(), (std::vector<GLsizei>{ 32766 }));
	}

	TEST_F(GLBatching, NeutralFlashOverlayDrawsNothingAndLeavesTheMatrices)
	{
		Begin();
		const mat4 before = Renderer->SceneConstants.ObjectToProjection;
		DrawCounter draws;
		Renderer->DrawFlashOverlay();
		EXPECT_EQ(DrawCounter::Count(), 0);
		EXPECT_EQ(std::memcmp(&before, &Renderer->SceneConstants.ObjectToProjection, sizeof(mat4)), 0);
		Renderer->Unlock(true);
		EXPECT_EQ(DrawCounter::Count(), 0);

		// Begin locks with 0.5 in each colour channel and no fog, which counts as neutral. Lock is
		// called directly here to lower one channel to 0.25, which is enough to need the overlay.
		Renderer->Lock(vec4(0.25f, 0.5f, 0.5f, 1.0f), vec4(0.0f, 0.0f, 0.0f, 1.0f), vec4(0.0f), nullptr, nullptr);
		Renderer->SetSceneFrame(&Frame);
		Renderer->DrawFlashOverlay();
		EXPECT_EQ(DrawCounter::Count(), 1);
		// The frame's matrices come back.
		EXPECT_EQ(std::memcmp(&before, &Renderer->SceneConstants.ObjectToProjection, sizeof(mat4)), 0);
		Renderer->Unlock(true);
	}

	TEST_F(GLBatching, FlushBetweenFramesLeavesTheBuffersUnmappedAndLockStartsAtZero)
	{
		Begin();
		Tile();
		Renderer->Unlock(true);
		EXPECT_EQ(Renderer->SceneVertices, nullptr);
		Renderer->Flush(false);
		EXPECT_EQ(Renderer->SceneVertices, nullptr);
		// No frame is open here, so the tile must leave the write position alone rather than write
		// through the null pointer.
		Tile();
		EXPECT_EQ(Renderer->SceneVertexPos, 0u);

		Begin();
		ASSERT_NE(Renderer->SceneVertices, nullptr);
		EXPECT_EQ(Renderer->SceneVertexPos, 0u);
		Tile();
		// A flush inside the frame keeps what was written and maps the rest.
		Renderer->Flush(false);
		EXPECT_EQ(Renderer->SceneVertexPos, 4u);
		ASSERT_NE(Renderer->SceneVertices, nullptr);
		Tile();
		EXPECT_EQ(Renderer->SceneVertexPos, 8u);
		Renderer->Unlock(true);
	}

	TEST_F(GLBatching, PopHitRecordPopsNoMoreThanTheStackHolds)
	{
		Begin();
		const uint8_t record[4] = { 1, 2, 3, 4 };
		Renderer->PushHitRecord(record, 4);
		EXPECT_EQ(Renderer->SceneConstants.HitIndex, 1u);
		Renderer->PushHitRecord(record, 2);
		EXPECT_EQ(Renderer->SceneConstants.HitIndex, 2u);
		// Two of the six pushed bytes go, and the four left are given a new index, 3, instead of
		// their earlier 1. Asking for 100 next empties the stack, and the index returns to 0.
		Renderer->PopHitRecord(2, true);
		EXPECT_EQ(Renderer->ForceHit, 1);
		EXPECT_EQ(Renderer->SceneConstants.HitIndex, 3u);
		Renderer->PopHitRecord(100, false);
		EXPECT_TRUE(Renderer->HitQueryStack.empty());
		EXPECT_EQ(Renderer->SceneConstants.HitIndex, 0u);
		Renderer->Unlock(true);
		EXPECT_TRUE(Renderer->HitQueries.empty());
	}
}
