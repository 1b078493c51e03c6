/*
 * Drives two render devices that need no graphics API: one logs its calls, the other only accepts
 * them. The first two tests make draw calls from local objects, change those objects in place,
 * then read the log back, so a record that still pointed at the caller's data would show the new
 * values. Frames and textures may be shared between records, which the tests check by comparing
 * addresses. Records are read by index, so the order of the calls matters to the checks.
 */
#include "recordingrenderdevice.h"

#include <gtest/gtest.h>

#include <cmath>

// The recording device keeps its own copies: what the caller changes or frees
// after a call does not change the log.
TEST(RecordingRenderDevice, LogsEveryCallWithCopiesOfItsArguments)
{
	qetest::RecordingRenderDevice device;

	std::vector<uint8_t> level0(16 * 8, 7);
	Array<MipLevel> mips;
	MipLevel mip;
	mip.Width = 16;
	mip.Height = 8;
	mips.Add(mip);
	std::vector<uint32_t> palette(256, 0xFF00FF00u);
	TextureInfo texture;
	texture.CacheKey = &texture;
	texture.Format = TextureFormat::P8;
	texture.USize = 16;
	texture.VSize = 8;
	texture.NumMips = 1;
	texture.Mips = &mips[0];
	texture.Palette = palette.data();

	SceneFrame frame;
	frame.Width = 640;
	frame.Height = 480;
	frame.FovAngle = 75.0f;

	device.Lock(vec4(0.5f), vec4(0.0f, 0.0f, 0.0f, 1.0f), vec4(0.0f), nullptr, nullptr);
	device.SetSceneFrame(&frame);
	vec4 color(0.2f, 0.4f, 0.6f, 0.5f);
	// The colour goes in by pointer because the device writes to it in glyph mode. The log must
	// hold the values from before that write: 0.2 0.4 0.6 0.5. The null after it is logged as a
	// second colour of four NaNs.
	device.DrawTile(&frame, &texture, 10, 20, 16, 8, 0, 0, 16, 8, 1.0f, &color, nullptr, PolyFlags::Glyph);
	std::vector<vec3> corners = { vec3(0, 0, 0), vec3(1, 0, 0), vec3(1, 1, 0) };
	SurfaceInfo surface;
	surface.PolyFlags = PolyFlags::Masked;
	surface.Texture = &texture;
	SurfaceFacet facet;
	facet.Vertices = corners.data();
	facet.NumVertices = 3;
	device.DrawSurface(&frame, &surface, &facet);
	const uint8_t hit[] = { 1, 2, 3 };
	device.PushHitRecord(hit, 3);
	device.Draw2DRect(&frame, vec4(1.0f), 1, 1, 2, 3, 4, 0.5f);
	device.Unlock(true);

	// The caller changes everything it passed.
	frame.Width = 1;
	palette[0] = 0;
	corners[0] = vec3(9, 9, 9);
	texture.USize = 1;

	EXPECT_EQ(device.Names(), (std::vector<std::string>{ "Lock", "SetSceneFrame", "DrawTile", "DrawSurface", "PushHitRecord", "Draw2DRect", "Unlock" }));
	// The mode passed to DrawTile appears whole as flags 0xFFFFFFFF. The hit record prints only
	// its byte count, so its content is checked separately below.
	EXPECT_EQ(device.Describe(),
		"Lock (0.5 0.5 0.5 0.5) (0 0 0 1) (0 0 0 0) false\n"
		"SetSceneFrame\n"
		"DrawTile texture 16x8 format 0 (0.2 0.4 0.6 0.5) (nan nan nan nan) [10 20 16 8 0 0 16 8 1] flags 0xFFFFFFFF\n"
		"DrawSurface vertices 3 flags 0x2\n"
		"PushHitRecord [3]\n"
		"Draw2DRect (1 1 1 1) [1 2 3 4 0.5] flags 0x1\n"
		"Unlock true\n");

	const qetest::RecordedRenderCall& tile = device.Log[2];
	ASSERT_TRUE(tile.Frame);
	EXPECT_EQ(tile.Frame->Width, 640);
	EXPECT_EQ(tile.Frame->FovAngle, 75.0f);
	ASSERT_TRUE(tile.Texture);
	EXPECT_EQ(tile.Texture->Info.USize, 16);
	// The key is kept as the bare address it was, so it still identifies the caller's texture
	// although the rest of the copy is independent.
	EXPECT_EQ(tile.Texture->Info.CacheKey, &texture);
	EXPECT_EQ(tile.Texture->MipSizes, (std::vector<std::pair<int32_t, int32_t>>{ { 16, 8 } }));
	ASSERT_EQ(tile.Texture->Palette.size(), 256u);
	EXPECT_EQ(tile.Texture->Palette[0], 0xFF00FF00u);
	// NaN never compares equal, even to itself, so this needs isnan.
	EXPECT_TRUE(std::isnan(tile.Colors[1].x));
	// The glyph mode leaves the caller's colour white with its alpha.
	EXPECT_EQ(color, vec4(1.0f, 1.0f, 1.0f, 0.5f));

	const qetest::RecordedRenderCall& drawn = device.Log[3];
	ASSERT_TRUE(drawn.Surface);
	ASSERT_TRUE(drawn.SurfaceTextures[0]);
	EXPECT_FALSE(drawn.SurfaceTextures[1]);
	EXPECT_EQ(drawn.SurfaceTextures[0]->Info.USize, 16);
	EXPECT_EQ(drawn.Vertices[0], vec3(0, 0, 0));
	// The copied structures have their pointers cleared; the content is found in SurfaceTextures
	// and Vertices of the record instead.
	EXPECT_EQ(drawn.Surface->Texture, nullptr);
	EXPECT_EQ(drawn.Facet->Vertices, nullptr);
	EXPECT_EQ(device.Log[4].Bytes, (std::vector<uint8_t>{ 1, 2, 3 }));

	// The device answers as a device with the Vulkan uploaders would.
	EXPECT_TRUE(device.IsTextureFormatSupported(int(TextureFormat::P8)));
	EXPECT_FALSE(device.IsTextureFormatSupported(200));
	EXPECT_FALSE(device.Exec("stat fps"));
	// A command the device refuses is logged all the same.
	EXPECT_EQ(device.Log.back().Text, "stat fps");
}

// Calls given equal frames and textures share one copy, but a frame or a
// texture changed in place between two calls (the palette's content, a level's
// size, the frame's size) is copied again; a log emptied by Clear() records
// the next calls afresh in the storage it kept.
TEST(RecordingRenderDevice, SharedCopiesFollowEveryChange)
{
	qetest::RecordingRenderDevice device;
	MipLevel mip;
	mip.Width = 16;
	mip.Height = 8;
	std::vector<uint32_t> palette(256, 0xFF00FF00u);
	TextureInfo texture;
	texture.CacheKey = &texture;
	texture.USize = 16;
	texture.VSize = 8;
	texture.NumMips = 1;
	texture.Mips = &mip;
	texture.Palette = palette.data();
	SceneFrame frame;
	frame.Width = 640;

	// The x position numbers the call, so a record can be matched to its place in the round.
	auto tile = [&](float x) {
		vec4 color(1.0f);
		device.DrawTile(&frame, &texture, x, 0, 1, 1, 0, 0, 1, 1, 1.0f, &color, nullptr, 0);
	};
	// The second round repeats the same calls on the storage kept by Clear(), where anything left
	// over from the first would show.
	for (int round = 0; round < 2; round++)
	{
		SCOPED_TRACE(round);
		// The last of the 256 entries is the one that changes, so a comparison that stopped early
		// would miss it. These three lines also undo the changes made by the previous round.
		palette[255] = 0xFF00FF00u;
		mip.Width = 16;
		frame.Width = 640;
		tile(0);
		tile(1);
		// The address and CacheKey stay the same here, so only a comparison of content can tell
		// that a new copy is due.
		palette[255] = 0x12345678u;
		tile(2);
		mip.Width = 32;
		tile(3);
		frame.Width = 800;
		tile(4);

		ASSERT_EQ(device.Log.size(), 5u);
		const auto& log = device.Log;
		EXPECT_EQ(&*log[0].Texture, &*log[1].Texture) << "the same texture, one copy";
		// Records 0 and 3 have different textures but one frame: the two kinds of copy are shared
		// independently.
		EXPECT_EQ(&*log[0].Frame, &*log[3].Frame) << "the same frame, one copy";
		EXPECT_EQ(log[1].Texture->Palette[255], 0xFF00FF00u);
		EXPECT_EQ(log[2].Texture->Palette[255], 0x12345678u);
		EXPECT_EQ(log[2].Texture->MipSizes[0].first, 16);
		EXPECT_EQ(log[3].Texture->MipSizes[0].first, 32);
		EXPECT_EQ(log[3].Frame->Width, 640);
		EXPECT_EQ(log[4].Frame->Width, 800);
		for (size_t i = 0; i < log.size(); i++)
		{
			EXPECT_EQ(log[i].Name, "DrawTile");
			EXPECT_EQ(log[i].Numbers, (std::vector<float>{ float(i), 0, 1, 1, 0, 0, 1, 1, 1 }));
			// The given colour and the absent one; a reused record that appended to its old list
			// would hold four in the second round.
			EXPECT_EQ(log[i].Colors.size(), 2u);
		}
		device.Clear();
		EXPECT_TRUE(device.Log.empty());
	}
}

// Most of these calls have no check of their own: the test passes if they return, even with null
// textures.
TEST(RecordingRenderDevice, TheNullDeviceTakesEveryCall)
{
	qetest::NullRenderDevice device;
	SceneFrame frame;
	vec4 color(0.5f);
	device.Lock(vec4(0.5f), vec4(0.0f), vec4(0.0f), nullptr, nullptr);
	device.SetSceneFrame(&frame);
	device.DrawTile(&frame, nullptr, 0, 0, 1, 1, 0, 0, 1, 1, 1, &color, nullptr, 0);
	device.DrawShadedPolygon(&frame, nullptr, nullptr, 0, 0);
	device.DrawFlashOverlay();
	device.Unlock(true);
	// Format 0 is P8, as the first test's log prints it; the recording device accepts it and this
	// one does not.
	EXPECT_FALSE(device.IsTextureFormatSupported(0));
	EXPECT_EQ(color, vec4(0.5f));
}
