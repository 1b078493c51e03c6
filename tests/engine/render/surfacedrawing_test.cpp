// The level's geometry on the recording device: BSP surfaces with their
// layers, facets and decals, movers in the two actor passes, their mirrors and
// occluders, and the wand light of the second story title, on the synthetic
// two-room level of the scene tests.

#include "scenefixture.h"

#include "level/model.h"
#include "package/propertyoffsets_textures.h"
#include "package/uproperty.h"
#include "render/actordrawing.h"
#include "render/lightmaps.h"
#include "render/rendersubsystem.h"
#include "render/surfacedrawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
	// Block layout past the fixtures' own. Actors: their owner lies where
	// pawns keep their weapon, their region where the frame fixture keeps
	// the canvas's values; zones: pan speeds and ambient bytes; the player:
	// the wand light's two properties; the level info, which is no pawn:
	// its default texture.
	constexpr uint64_t SdOwnerOffset = 16;
	// The level info has no owner set in these tests, so its slot at 16 can hold the default
	// texture. Setting both on one level info would overwrite one with the other.
	constexpr uint64_t SdDefaultTextureOffset = 16;
	// The next offset used is 72, which leaves 16 bytes for the whole PointRegion that the mover
	// test writes here. Zones are actors too, so a wider region would run into their pan speeds.
	constexpr uint64_t SdRegionOffset = 56;
	constexpr uint64_t SdPanUOffset = 72;
	constexpr uint64_t SdPanVOffset = 76;
	constexpr uint64_t SdLumosOnOffset = 80;
	constexpr uint64_t SdLumosRadiusOffset = 84;
	// The first of three neighbouring bytes: hue at 88, saturation at 89, brightness at 90.
	constexpr uint64_t SdAmbientOffset = 88;
	// Past the scene fixture's own (which ends at 188).
	constexpr uint64_t SdFlagsOffset = 188;
	// From here each offset is the previous one plus the size of its value: 192 and an 8-byte
	// pointer give 200, a rotator of three 4-byte integers gives 212, a vector of three floats
	// gives 224. A new property must go past the end or move everything after it.
	constexpr uint64_t SdBrushOffset = 192;
	constexpr uint64_t SdRotationOffset = 200;
	constexpr uint64_t SdPrePivotOffset = 212;
	constexpr uint64_t SdMainScaleOffset = 224;
	constexpr uint64_t SdActorTextureOffset = 240;
	constexpr uint64_t SdDrawTypeOffset = 248;
	// The texture's own properties.
	constexpr uint64_t SdAnimCurrentOffset = 192;
	// These numbers repeat those of the actors' brush and rotation. That does no harm, because a
	// texture and an actor are separate objects with a block each.
	constexpr uint64_t SdDetailOffset = 200;
	constexpr uint64_t SdMacroOffset = 208;
	constexpr uint64_t SdDrawScaleOffset = 216;
	constexpr uint64_t SdUSizeOffset = 220;
	constexpr uint64_t SdVSizeOffset = 224;
	constexpr uint64_t SdPaletteOffset = 232;

	// The tests compare this with the whole flag word of a call, so a bit carried over from the
	// polygon itself, such as Mirror, makes them fail.
	constexpr uint32_t SdOccluderFlags = PolyFlags::Invisible | PolyFlags::Occlude;

	// Compares entry by entry with an absolute tolerance, because matrices built from a rotation
	// carry rounding errors of sine and cosine that an exact comparison would reject.
	bool SdSameMatrix(const mat4& a, const mat4& b)
	{
		for (int i = 0; i < 16; i++)
		{
			if (std::fabs(a[i] - b[i]) > 1e-4f)
				return false;
		}
		return true;
	}

	// Each test gets a fresh level, device log and player from the scene fixture. A test edits the
	// model or the actors, sets up the view, clears the log, calls one drawing function and reads
	// back what the device recorded. The property offsets are globals, so the constructor must
	// fill them in before it creates an object that uses them.
	class SurfaceDrawingTest : public ::testing::Test
	{
	protected:
		explicit SurfaceDrawingTest(const std::string& gameId = "UnrealTournament") : f(gameId)
		{
			// Both tables must be copied before the assignments below change them; the destructor
			// writes the copies back, so tests that run later in the same process find their own
			// offsets.
			savedBitmap = PropOffsets_Bitmap;
			savedBrush = PropOffsets_Brush;
			PropOffsets_Actor.Region = { SdRegionOffset, 1 };
			// The four flags share one word at 188 and differ only by their bit masks 1, 2, 4 and
			// 8. Properties that are not flags carry 1 in that place.
			PropOffsets_Actor.bUnlit = { SdFlagsOffset, 1 };
			PropOffsets_Actor.bCorona = { SdFlagsOffset, 2 };
			PropOffsets_Actor.bOnlyOwnerSee = { SdFlagsOffset, 4 };
			PropOffsets_Actor.bOwnerNoSee = { SdFlagsOffset, 8 };
			PropOffsets_Actor.DrawType = { SdDrawTypeOffset, 1 };
			PropOffsets_Actor.Owner = { SdOwnerOffset, 1 };
			PropOffsets_Actor.Brush = { SdBrushOffset, 1 };
			PropOffsets_Actor.Rotation = { SdRotationOffset, 1 };
			PropOffsets_Actor.PrePivot = { SdPrePivotOffset, 1 };
			PropOffsets_Actor.Texture = { SdActorTextureOffset, 1 };
			PropOffsets_Brush.MainScale = { SdMainScaleOffset, 1 };
			PropOffsets_ZoneInfo.TexUPanSpeed = { SdPanUOffset, 1 };
			PropOffsets_ZoneInfo.TexVPanSpeed = { SdPanVOffset, 1 };
			PropOffsets_ZoneInfo.AmbientHue = { SdAmbientOffset + 0, 1 };
			PropOffsets_ZoneInfo.AmbientSaturation = { SdAmbientOffset + 1, 1 };
			PropOffsets_ZoneInfo.AmbientBrightness = { SdAmbientOffset + 2, 1 };
			PropOffsets_LevelInfo.DefaultTexture = { SdDefaultTextureOffset, 1 };
			PropOffsets_Texture.AnimCurrent = { SdAnimCurrentOffset, 1 };
			PropOffsets_Texture.DetailTexture = { SdDetailOffset, 1 };
			PropOffsets_Texture.MacroTexture = { SdMacroOffset, 1 };
			PropOffsets_Texture.DrawScale = { SdDrawScaleOffset, 1 };
			PropOffsets_Bitmap.USize = { SdUSizeOffset, 1 };
			PropOffsets_Bitmap.VSize = { SdVSizeOffset, 1 };
			PropOffsets_Bitmap.Palette = { SdPaletteOffset, 1 };

			// The player's pawn, of a class with the wand light's properties,
			// is the viewport's actor and the view actor.
			UClass* pawnClass = f.Frame.NewClassWithEvent("SdPlayerClass", "Unused", false);
			// With mask 4 the flag is not the lowest bit of its word, so code that ignored the
			// mask and used bit 1 would read or write the wrong bit.
			UBoolProperty* lumosOn = GC::New<UBoolProperty>(NameString("bLumosOn"), nullptr, ObjectFlags(0));
			lumosOn->DataOffset = SdLumosOnOffset;
			lumosOn->BitMask = 4;
			pawnClass->Properties.Add(lumosOn);
			UFloatProperty* radius = GC::New<UFloatProperty>(NameString("fLumosRadius"), nullptr, ObjectFlags(0));
			radius->DataOffset = SdLumosRadiusOffset;
			pawnClass->Properties.Add(radius);
			// Binding comes after both properties were added, because it finds them in the class.
			// The two checks prove that the offset and the mask were taken from these very
			// properties, without which the wand light tests would mean nothing.
			const LumosProperties& lumos = LumosProperties::Bind(pawnClass);
			EXPECT_EQ(lumos.fLumosRadius.DataOffset, SdLumosRadiusOffset);
			EXPECT_EQ(lumos.bLumosOn.BitfieldMask, 4u);
			Player = f.NewObject<UPlayerPawn>("Me", pawnClass);
			Player->Level() = f.Frame.LevelInfo;
			// No story shadows in the story title's views.
			Player->RendMap() = 13;
			f.Host.Actor = Player;
			f.Host.View = Player;
			SceneDrawSteps::Install(&Steps);
		}

		~SurfaceDrawingTest() override
		{
			// The installed steps are a member of this object, so the pointer to them has to be
			// withdrawn here, before the members are destroyed.
			SceneDrawSteps::Install(nullptr);
			PropOffsets_Bitmap = savedBitmap;
			PropOffsets_Brush = savedBrush;
		}

		// A texture of the size with one level, already updated this frame.
		UTexture* NewTexture(const std::string& name, uint32_t word = 0, int32_t size = 64)
		{
			// The word becomes the texture's own polygon flags; the tests pass values such as
			// Translucent or Invisible to see them combined with those of a polygon.
			UTexture* texture = f.NewTexture(name, word);
			texture->Format = 5;
			texture->USize() = size;
			texture->VSize() = size;
			texture->DrawScale() = 1.0f;
			texture->Mipmaps.Resize(1);
			texture->Mipmaps[0].Width = size;
			texture->Mipmaps[0].Height = size;
			texture->LastUpdateFrame = f.Frame.Renderer.FrameCounter;
			return texture;
		}

		BspNode& Node(int32_t node) { return f.Model->Nodes[uint64_t(node)]; }
		// Goes through the node's surface index, so the result changes when a test changes that
		// index. A test that breaks the index must take its reference beforehand.
		BspSurface& Surface(int32_t node) { return f.Model->Surfaces[uint64_t(Node(node).Surface)]; }
		std::vector<vec3> NodePoints(int32_t node)
		{
			std::vector<vec3> points;
			const BspNode& n = Node(node);
			// Two lookups lead to a point: VertexPool + k selects an entry of Verts, and that
			// entry's Vertex selects the position in Points. The node's own order is kept, and a
			// node without vertices gives an empty list.
			for (int k = 0; k < n.VertexCount; k++)
				points.push_back(f.Model->Points[uint64_t(f.Model->Verts[uint64_t(n.VertexPool + k)].Vertex)]);
			return points;
		}

		// A square polygon of the brush in the plane x = 0, 64 units wide,
		// facing -x (towards room A's middle from a mover ahead of it) or +x;
		// its TextureU carries the tag, which names it in the device's log.
		static Poly SquarePoly(float tag, uint32_t flags, bool facingViewer = true, UTexture* texture = nullptr)
		{
			Poly poly;
			poly.Vertices.Add(vec3(0.0f, -32.0f, -32.0f));
			poly.Vertices.Add(vec3(0.0f, 32.0f, -32.0f));
			poly.Vertices.Add(vec3(0.0f, 32.0f, 32.0f));
			poly.Vertices.Add(vec3(0.0f, -32.0f, 32.0f));
			poly.Base = poly.Vertices[0];
			// Only the normal turns with facingViewer, while the vertices keep one order. The
			// mover tests can therefore compare the vertices of each drawn square with those of
			// the first polygon.
			poly.Normal = vec3(facingViewer ? -1.0f : 1.0f, 0.0f, 0.0f);
			// The texture axis reaches the device unchanged as the facet's XAxis, so the tag can
			// be read back from its x component.
			poly.TextureU = vec3(tag, 0.0f, 0.0f);
			poly.TextureV = vec3(0.0f, 1.0f, 0.0f);
			poly.PolyFlags = flags;
			poly.Texture = texture;
			return poly;
		}

		// A mover at the location whose brush holds the polygons; unlit, so
		// that it gathers no lights.
		UMover* NewMover(const std::string& name, const vec3& location, const std::vector<Poly>& polys)
		{
			UModel* brush = leveltest::NewModel((name + "Brush").c_str());
			brush->Polys = GC::New<UPolys>(NameString(name + "Polys"), nullptr, ObjectFlags(0));
			// The polygons are copied into the brush, so later changes to the caller's list have
			// no effect on the mover; a test that wants another polygon adds it to the brush.
			for (const Poly& poly : polys)
				brush->Polys->Polys.Add(poly);
			UMover* mover = f.NewObject<UMover>(name);
			mover->Level() = f.Frame.LevelInfo;
			mover->Location() = location;
			// A full turn is 65536 units, so 8192 is a yaw of 45 degrees. Together with the
			// location and the pre-pivot it makes the mover's matrix clearly different from the
			// identity, and a polygon drawn in the wrong frame is noticed.
			mover->Rotation() = Rotator(0, 8192, 0);
			mover->PrePivot() = vec3(0.0f, 0.0f, 4.0f);
			// The scale has to be set: a scale of zero would shrink the brush to a single point.
			mover->MainScale<vec3>() = vec3(1.0f, 1.0f, 1.0f);
			mover->Brush() = brush;
			mover->bUnlit() = true;
			return mover;
		}

		// The tags of the polygons the device drew, in order.
		std::vector<float> DrawnTags()
		{
			// A call without a facet is listed as -1, which no test uses as a tag, so it shows up
			// as a mismatch instead of being dropped.
			std::vector<float> tags;
			for (const qetest::RecordedRenderCall& call : Calls("DrawSurface"))
				tags.push_back(call.Facet ? call.Facet->XAxis.x : -1.0f);
			return tags;
		}

		// Returns copies in the order of the log, so the result stays valid after the device's log
		// is cleared.
		std::vector<qetest::RecordedRenderCall> Calls(const char* name)
		{
			std::vector<qetest::RecordedRenderCall> calls;
			for (const qetest::RecordedRenderCall& call : f.Frame.Device.Log)
			{
				if (call.Name == name)
					calls.push_back(call);
			}
			return calls;
		}

		SceneView& View() { return f.Frame.Renderer.View; }
		UZoneInfo* Zone(int32_t number) { return f.Zones[size_t(number)]; }

		scenetest::SceneFixture f;
		ActorDrawSteps Steps;
		UPlayerPawn* Player = nullptr;

	private:
		// The constructor fills these in its body and the destructor reads them; nothing else may
		// write them in between.
		PropertyOffsets_Bitmap savedBitmap;
		PropertyOffsets_Brush savedBrush;
	};

	/////////////////////////////////////////////////////////////////////////
	// BSP surfaces

	TEST_F(SurfaceDrawingTest, ABspSurfaceGoesToTheDeviceWithItsLayersAndFacet)
	{
		UTexture* wall = NewTexture("Wall");
		UTexture* wallFrame = NewTexture("WallFrame", 0, 32);
		UTexture* detail = NewTexture("Detail");
		UTexture* macro = NewTexture("Macro");
		UTexture* fallback = NewTexture("Fallback");
		// The base layer must come from the current animation frame, but macro and detail from the
		// wall itself. WallFrame has neither of them, so taking the layers from the frame would
		// leave slots 2 and 3 empty.
		wall->AnimCurrent() = wallFrame;
		wall->DetailTexture() = detail;
		wall->MacroTexture() = macro;
		// The default texture's own layers are never taken.
		fallback->DetailTexture() = detail;
		f.Frame.LevelInfo->DefaultTexture() = fallback;
		// The zone's speed and the level's differ, so the resulting pan tells which of the two was
		// used: 2 times the clock of 10 gives 20, 5 times 10 gives 50.
		Zone(scenetest::SceneFixture::ZoneRoomA)->TexUPanSpeed() = 2.0f;
		f.Frame.LevelInfo->TexUPanSpeed() = 5.0f;
		f.Frame.Renderer.PanClock = 10.0f;

		BspSurface& surface = Surface(f.RoomAFloor);
		surface.PolyFlags = PolyFlags::AutoUPan;
		// The surface's own offset is subtracted along with the moving part, so the front case
		// expects -3 - 20 = -23 and the back case -3 - 50 = -53.
		surface.PanU = 3;

		struct Case
		{
			const char* Name;
			bool OwnTexture;
			bool FrontFacing;
			// The expected values of a case: the texture in slot 0, whether macro and detail are
			// both present, and the horizontal pan.
			UTexture* Base;
			bool Layers;
			float PanX;
		};
		const Case cases[] = {
			{ "front: the zone in front", true, true, wallFrame, true, -3.0f - 20.0f },
			{ "back: the zone behind, here the level's", true, false, wallFrame, true, -3.0f - 50.0f },
			{ "no texture: the default one without layers", false, true, fallback, false, -3.0f - 20.0f },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Name);
			surface.Texture = c.OwnTexture ? wall : nullptr;
			// The view's set-up comes before the log is cleared, so that only calls made by the
			// single DrawBspSurface below are counted.
			f.SetupView(scenetest::SceneFixture::RoomACentre);
			f.Frame.Device.Clear();
			f.Frame.Renderer.SurfacesDrawn = 0;
			// NoSmooth is given only with the reference and not set on the surface, so finding it
			// in the call proves that the device gets the reference's flags and not the surface's.
			const uint32_t flags = PolyFlags::AutoUPan | PolyFlags::NoSmooth;
			DrawBspSurface(View(), SurfaceRef{ &Node(f.RoomAFloor), c.FrontFacing, flags });

			const std::vector<qetest::RecordedRenderCall> calls = Calls("DrawSurface");
			ASSERT_EQ(calls.size(), 1u);
			const qetest::RecordedRenderCall& call = calls[0];
			EXPECT_EQ(f.Frame.Renderer.SurfacesDrawn, 1);
			EXPECT_EQ(call.Flags, flags);
			EXPECT_EQ(call.Surface->ColorScale, 1.0f);
			ASSERT_TRUE(call.Frame.has_value());
			// The points of the level are already in world space, so no object matrix may be
			// applied to them.
			EXPECT_TRUE(SdSameMatrix(call.Frame->ObjectToView, mat4::Identity()));
			// The slots of a call are 0 for the base texture, 1 for the light map, 2 for the macro
			// texture, 3 for the detail texture and 4 for the fog map.
			ASSERT_TRUE(call.SurfaceTextures[0].has_value());
			EXPECT_EQ(call.SurfaceTextures[0]->Info.CacheKey, c.Base);
			EXPECT_FLOAT_EQ(call.SurfaceTextures[0]->Info.Pan.x, c.PanX);
			EXPECT_FALSE(call.SurfaceTextures[1].has_value()) << "no light-map entry";
			EXPECT_EQ(call.SurfaceTextures[2].has_value(), c.Layers);
			EXPECT_EQ(call.SurfaceTextures[3].has_value(), c.Layers);
			if (c.Layers)
			{
				EXPECT_EQ(call.SurfaceTextures[2]->Info.CacheKey, macro);
				EXPECT_EQ(call.SurfaceTextures[3]->Info.CacheKey, detail);
			}
			EXPECT_FALSE(call.SurfaceTextures[4].has_value()) << "no fog zone";

			ASSERT_TRUE(call.Facet.has_value());
			// The surface stores indices, and the facet must hold the vectors they select. The pan
			// is not worked into the origin; it travels with the texture's description.
			EXPECT_EQ(call.Facet->Origin, f.Model->Points[uint64_t(surface.Base)]);
			EXPECT_EQ(call.Facet->XAxis, f.Model->Vectors[uint64_t(surface.TextureU)]);
			EXPECT_EQ(call.Facet->YAxis, f.Model->Vectors[uint64_t(surface.TextureV)]);
			EXPECT_EQ(call.Vertices, NodePoints(f.RoomAFloor));
		}
	}

	// A surface whose texture has not been loaded (no properties, or a load
	// that leaves none) is gathered by the walk and drawn with the default
	// texture; its zone, not loaded either, pans nothing. Nothing raises.
	TEST_F(SurfaceDrawingTest, ASurfaceWithAnUnloadedTextureDrawsWithTheDefaultTexture)
	{
		UTexture* fallback = NewTexture("Fallback");
		f.Frame.LevelInfo->DefaultTexture() = fallback;
		// Both textures are created directly and not through the fixture, so they have no property
		// block. Reading a property such as the current animation frame from them would have
		// nothing to read.
		UTexture* unloaded = GC::New<UTexture>(NameString("Unloaded"), nullptr, ObjectFlags(0));
		UTexture* pending = GC::New<UTexture>(NameString("Pending"), nullptr, ObjectFlags(0));
		const int32_t zoneNumber = scenetest::SceneFixture::ZoneRoomA;
		// The loaded zone is kept so that it can be put back at the end of the test.
		UActor* loadedZone = f.Model->ZoneList[uint64_t(zoneNumber)].ZoneActor;
		f.Model->ZoneList[uint64_t(zoneNumber)].ZoneActor = GC::New<UZoneInfo>(NameString("UnloadedZone"), nullptr, ObjectFlags(0));
		BspSurface& surface = Surface(f.RoomAFloor);
		surface.PolyFlags |= PolyFlags::AutoUPan;
		f.Frame.Renderer.PanClock = 10.0f;
		for (UTexture* texture : { unloaded, pending })
		{
			SCOPED_TRACE(texture->Name.ToString());
			// The second texture has a load waiting that provides no properties, so it must end up
			// treated just like the first.
			if (texture == pending)
				texture->PendingLoad = std::make_unique<PendingLoad>();
			surface.Texture = texture;
			f.Frame.Device.Clear();
			// The walk runs again for each texture, because it too has to look at the surface's
			// texture when it sorts the surface into a list.
			ASSERT_NO_THROW(f.SetupView(scenetest::SceneFixture::RoomACentre));
			EXPECT_TRUE(std::any_of(View().OpaqueSurfaces.begin(), View().OpaqueSurfaces.end(),
				[&](const SurfaceRef& ref) { return ref.Node == &Node(f.RoomAFloor); }))
				<< "the walk gathers the surface";
			ASSERT_NO_THROW(DrawBspSurface(View(), SurfaceRef{ &Node(f.RoomAFloor), true, 0 }));
			const std::vector<qetest::RecordedRenderCall> calls = Calls("DrawSurface");
			ASSERT_EQ(calls.size(), 1u);
			ASSERT_TRUE(calls[0].SurfaceTextures[0].has_value());
			EXPECT_EQ(calls[0].SurfaceTextures[0]->Info.CacheKey, fallback);
			// Only the surface's own offset remains. If the zone's or the level's speed were
			// applied, the clock of 10 would add ten times that speed.
			EXPECT_FLOAT_EQ(calls[0].SurfaceTextures[0]->Info.Pan.x, -float(surface.PanU)) << "the unloaded zone pans nothing";
			EXPECT_FALSE(calls[0].SurfaceTextures[2].has_value());
			EXPECT_FALSE(calls[0].SurfaceTextures[3].has_value());
			// Neither the walk nor the drawing may have given the texture properties; otherwise
			// the fallback would have been tested on a loaded texture.
			EXPECT_FALSE(RenderSubsystem::HasProperties(texture));
		}
		surface.Texture = nullptr;
		surface.PolyFlags &= ~PolyFlags::AutoUPan;
		f.Model->ZoneList[uint64_t(zoneNumber)].ZoneActor = loadedZone;
	}

	TEST_F(SurfaceDrawingTest, ASurfaceTakesItsLightMapUnlessUnlit)
	{
		LightMapEntry entry;
		// Width and height differ, so a light map described with the two swapped fails the size
		// checks below.
		entry.SizeU = 2;
		entry.SizeV = 3;
		entry.ScaleU = 16.0f;
		entry.ScaleV = 16.0f;
		entry.LightActors = -1;
		entry.Serial = 7;
		f.Model->LightMaps.Add(entry);
		BspSurface& surface = Surface(f.RoomAFloor);
		surface.LightMap = 0;
		// All points of a plane have the same dot product with its normal. With the normal as both
		// axes, the texture coordinates are therefore constant across the whole floor.
		surface.TextureU = surface.Normal;
		surface.TextureV = surface.Normal;

		for (const bool unlit : { false, true })
		{
			SCOPED_TRACE(unlit ? "unlit" : "lit");
			f.SetupView(scenetest::SceneFixture::RoomACentre);
			f.Frame.Device.Clear();
			// The unlit bit is passed only with the reference, while the surface keeps its
			// light-map index in both rounds. The flags alone decide whether slot 1 is filled.
			DrawBspSurface(View(), SurfaceRef{ &Node(f.RoomAFloor), true, unlit ? PolyFlags::Unlit : 0u });
			const std::vector<qetest::RecordedRenderCall> calls = Calls("DrawSurface");
			ASSERT_EQ(calls.size(), 1u);
			// This has to stop the test on failure, since the lines below read the slot's
			// contents.
			ASSERT_EQ(calls[0].SurfaceTextures[1].has_value(), !unlit);
			if (!unlit)
			{
				EXPECT_EQ(calls[0].SurfaceTextures[1]->Info.USize, 2);
				EXPECT_EQ(calls[0].SurfaceTextures[1]->Info.VSize, 3);
				EXPECT_EQ(calls[0].SurfaceTextures[1]->Info.NumMips, 1);
			}
		}
	}

	TEST_F(SurfaceDrawingTest, EveryNodeReachesTheDeviceInTheViewsVertexOrder)
	{
		struct Case
		{
			const char* Name;
			uint8_t Count;
			bool Mirrored;
		};
		const Case cases[] = {
			{ "four vertices", 4, false },
			{ "four vertices, mirrored", 4, true },
			{ "two vertices", 2, false },
			{ "two vertices, mirrored", 2, true },
			{ "none", 0, false },
		};
		// Taken while the node still has its four vertices, because the cases below shorten it.
		const std::vector<vec3> all = NodePoints(f.RoomAFloor);
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Name);
			// The walk is given the whole polygon and the count is cut only afterwards, so a short
			// polygon reaches the drawing function even if the walk would not have gathered it.
			Node(f.RoomAFloor).VertexCount = 4;
			f.SetupView(scenetest::SceneFixture::RoomACentre, Rotator(), 0, c.Mirrored);
			Node(f.RoomAFloor).VertexCount = c.Count;
			f.Frame.Device.Clear();
			f.Frame.Renderer.SurfacesDrawn = 0;
			DrawBspSurface(View(), SurfaceRef{ &Node(f.RoomAFloor), true, 0 });

			const std::vector<qetest::RecordedRenderCall> calls = Calls("DrawSurface");
			ASSERT_EQ(calls.size(), 1u) << "the device drops short polygons itself";
			EXPECT_EQ(calls[0].Facet->NumVertices, uint32_t(c.Count));
			// The polygon is shortened first and reversed second: two vertices of a mirrored view
			// are expected as point 1, point 0, and not as the last two of the full floor.
			std::vector<vec3> expected(all.begin(), all.begin() + c.Count);
			if (c.Mirrored)
				std::reverse(expected.begin(), expected.end());
			EXPECT_EQ(calls[0].Vertices, expected);
			// The surface is counted even when it has no vertices, since the call to the device is
			// made all the same.
			EXPECT_EQ(f.Frame.Renderer.SurfacesDrawn, 1);
		}
	}

	TEST_F(SurfaceDrawingTest, BrokenModelDataDrawsNothing)
	{
		// Both references are taken while the indices are valid. The first case sets the surface
		// index past the end, after which looking the surface up through the node would itself
		// read outside the array.
		BspNode& node = Node(f.RoomAFloor);
		BspSurface& surface = Surface(f.RoomAFloor);
		struct Case
		{
			const char* Name;
			// A plain function pointer is enough because the lambdas capture nothing; all they
			// change is handed to them. Most cases use the array's size as index, the first value
			// that is out of range, and the vertex pool case leaves just one valid entry for four
			// vertices.
			void (*Break)(UModel* model, BspNode& node, BspSurface& surface);
		};
		const Case cases[] = {
			{ "surface index", [](UModel* model, BspNode& node, BspSurface&) { node.Surface = int32_t(model->Surfaces.Size()); } },
			{ "vertex pool", [](UModel* model, BspNode& node, BspSurface&) { node.VertexPool = int32_t(model->Verts.Size()) - 1; } },
			{ "point index", [](UModel* model, BspNode& node, BspSurface&) { model->Verts[uint64_t(node.VertexPool) + 2].Vertex = -1; } },
			{ "texture axis", [](UModel* model, BspNode&, BspSurface& surface) { surface.TextureV = int32_t(model->Vectors.Size()); } },
			{ "base point", [](UModel* model, BspNode&, BspSurface& surface) { surface.Base = int32_t(model->Points.Size()); } },
		};
		// The view is set up once, on the intact model, so the broken data is met only by the
		// drawing function and never by the walk.
		f.SetupView(scenetest::SceneFixture::RoomACentre);
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Name);
			const BspNode savedNode = node;
			const BspSurface savedSurface = surface;
			const int32_t savedVertex = f.Model->Verts[uint64_t(node.VertexPool) + 2].Vertex;
			c.Break(f.Model, node, surface);
			f.Frame.Device.Clear();
			DrawBspSurface(View(), SurfaceRef{ &node, true, 0 });
			// The whole log must be empty, not just free of surfaces: the data has to be checked
			// before anything at all is sent to the device.
			EXPECT_TRUE(f.Frame.Device.Log.empty()) << f.Frame.Device.Describe();
			// The node must be restored before the vertex entry, because the line for that entry
			// finds it through the node's VertexPool, which one of the cases has changed.
			node = savedNode;
			surface = savedSurface;
			f.Model->Verts[uint64_t(node.VertexPool) + 2].Vertex = savedVertex;
		}
		// Shows that the empty logs above came from the broken data and not from a view in which
		// the floor is never drawn.
		f.Frame.Device.Clear();
		DrawBspSurface(View(), SurfaceRef{ &node, true, 0 });
		EXPECT_EQ(Calls("DrawSurface").size(), 1u) << "the mended model draws";
	}

	TEST_F(SurfaceDrawingTest, DecalsFollowTheirSurfaceModulatedAndNearer)
	{
		// These flags must not reach the device: the decal is expected with Modulated alone,
		// whatever its texture says.
		UTexture* decalTexture = NewTexture("Splat", PolyFlags::Translucent | PolyFlags::Masked, 16);
		UTexture* decalFrame = NewTexture("SplatFrame", PolyFlags::Translucent, 16);
		decalTexture->AnimCurrent() = decalFrame;
		// The changed mark and the scale of 4 are set so that they can be seen to be ignored: the
		// call must report no realtime change and a scale of 1.
		decalFrame->TextureChanged = true;
		decalFrame->DrawScale() = 4.0f;
		// This decal gets no texture. It stands first in the node's list, so skipping it must not
		// end the loop before the second decal is drawn.
		UActor* bare = f.NewObject<UActor>("BareDecal");
		UActor* decal = f.NewObject<UActor>("Decal");
		decal->Texture() = decalTexture;

		BspNode& node = Node(f.RoomAFloor);
		node.Decals.Add(BspNodeDecal{ bare, { vec3(1, 2, -128), vec3(3, 2, -128), vec3(3, 4, -128) }, {} });
		const std::vector<vec3> points = { vec3(10, 20, -128), vec3(30, 20, -128), vec3(30, 40, -128), vec3(10, 40, -128) };
		// The coordinates are in texels of the 16-unit texture and must arrive unchanged. Dividing
		// by the size would turn 16 into 1, and rounding would lose the 0.5 of the last corner.
		const float uv[4][2] = { { 0, 0 }, { 16, 0 }, { 16, 16 }, { 0.5f, 16 } };
		BspNodeDecal attachment;
		attachment.Decal = decal;
		for (size_t k = 0; k < points.size(); k++)
		{
			attachment.Polygon.Add(points[k]);
			attachment.TexCoords.Add(vec2(uv[k][0], uv[k][1]));
		}
		node.Decals.Add(attachment);

		// Looking along +y: the viewer lies towards -y.
		f.SetupView(scenetest::SceneFixture::RoomACentre, Rotator(0, 16384, 0));
		f.Frame.Device.Clear();
		DrawBspSurface(View(), SurfaceRef{ &node, true, 0 });

		// The surface has to come first, since the decal is blended with what is already on the
		// screen.
		EXPECT_EQ(f.Frame.Device.Names(), (std::vector<std::string>{ "DrawSurface", "DrawShadedPolygon" }));
		const std::vector<qetest::RecordedRenderCall> calls = Calls("DrawShadedPolygon");
		ASSERT_EQ(calls.size(), 1u);
		const qetest::RecordedRenderCall& call = calls[0];
		EXPECT_EQ(call.Flags, PolyFlags::Modulated);
		ASSERT_TRUE(call.Texture.has_value());
		EXPECT_EQ(call.Texture->Info.CacheKey, decalFrame);
		EXPECT_FALSE(call.Texture->Info.bRealtimeChanged);
		EXPECT_EQ(call.Texture->Info.UScale, 1.0f);
		EXPECT_EQ(call.Texture->Info.Pan, vec2(0.0f, 0.0f));
		ASSERT_EQ(call.Points.size(), points.size());
		// Each point is moved one unit against the viewing direction, towards the viewer, so that
		// the decal wins the depth test against its own surface. With forward along +y, the point
		// (10, 20, -128) becomes (10, 19, -128).
		const vec3 forward = View().ViewCoords.XAxis;
		EXPECT_NEAR(forward.y, 1.0f, 1e-4f);
		for (size_t k = 0; k < points.size(); k++)
		{
			SCOPED_TRACE(k);
			EXPECT_NEAR(call.Points[k].Point.x, points[k].x - forward.x, 1e-4f);
			EXPECT_NEAR(call.Points[k].Point.y, points[k].y - forward.y, 1e-4f);
			EXPECT_NEAR(call.Points[k].Point.z, points[k].z - forward.z, 1e-4f);
			EXPECT_EQ(call.Points[k].U, uv[k][0]);
			EXPECT_EQ(call.Points[k].V, uv[k][1]);
			EXPECT_EQ(call.Points[k].Light, vec3(1.0f, 1.0f, 1.0f));
			EXPECT_EQ(call.Points[k].Fog, vec4(0.0f));
			EXPECT_EQ(call.Points[k].LightAlpha, 1.0f);
		}
	}

	/////////////////////////////////////////////////////////////////////////
	// Movers

	TEST_F(SurfaceDrawingTest, AMoverDrawsOpaquePolygonsFirstAndLeavesTranslucentOnesToTheSortedPass)
	{
		// The polygons using these two textures have no flags of their own. Square 7 lands in the
		// translucent pass and square 4 is never drawn only because the texture's flags are added
		// to the polygon's.
		UTexture* blended = NewTexture("Glass", PolyFlags::AlphaBlend);
		UTexture* hidden = NewTexture("Hidden", PolyFlags::Invisible);
		const std::vector<Poly> polys = {
			SquarePoly(0, 0),
			SquarePoly(1, PolyFlags::Translucent),
			SquarePoly(2, 0, false),
			SquarePoly(3, PolyFlags::TwoSided, false),
			SquarePoly(4, 0, true, hidden),
			SquarePoly(5, PolyFlags::Mirror),
			SquarePoly(6, PolyFlags::Mirror | PolyFlags::Modulated),
			SquarePoly(7, 0, true, blended),
		};
		// What happens to the rest: 2 faces away and is dropped, 3 faces away too but is
		// two-sided, 5 is an opaque mirror and 6 a mirror that is also modulated, so it is sorted
		// with the translucent ones.
		UMover* mover = NewMover("Door", vec3(128.0f, 0.0f, 0.0f), polys);

		SceneView nested(&f.Frame.Renderer);
		struct Case
		{
			const char* Name;
			int32_t Depth;
			int Pass;
			// The expected return value. Pass 0 answers true here, where squares 1, 6 and 7 are
			// still to be drawn, and pass 1 answers false.
			bool Result;
			std::vector<float> Drawn;
		};
		const Case cases[] = {
			{ "game view, pass 0", 0, 0, true, { 0, 3 } },
			{ "game view, pass 1", 0, 1, false, { 1, 6, 7 } },
			{ "nested view, pass 0: the opaque mirror too", 1, 0, true, { 0, 3, 5 } },
			{ "nested view, pass 1", 1, 1, false, { 1, 6, 7 } },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Name);
			// The depth decides about the opaque mirror: at depth 0 it is left out because a
			// mirrored view is shown in its place, while a nested view opens no further mirrors
			// and draws it like an ordinary polygon.
			SceneView& view = c.Depth == 0 ? View() : nested;
			f.SetupView(view, scenetest::SceneFixture::RoomACentre, Rotator(), c.Depth);
			f.Frame.Device.Clear();
			f.Frame.Renderer.ActorsDrawn = 0;
			EXPECT_EQ(DrawMover(view, mover, c.Pass), c.Result);
			EXPECT_EQ(DrawnTags(), c.Drawn);
			// The counter is reset in each round, so this shows that each pass counts the mover
			// once, however many polygons it draws.
			EXPECT_EQ(f.Frame.Renderer.ActorsDrawn, 1);

			// Drawn in the mover's frame, which is made current and then the view's again.
			const mat4 m = GetBrushMatrix(mover);
			for (const qetest::RecordedRenderCall& call : Calls("DrawSurface"))
			{
				EXPECT_TRUE(SdSameMatrix(call.Frame->ObjectToView, m));
				EXPECT_TRUE(SdSameMatrix(call.Frame->WorldToView, view.Frame.WorldToView));
				EXPECT_EQ(call.Vertices, std::vector<vec3>(polys[0].Vertices.begin(), polys[0].Vertices.end())) << "object space, own order";
			}
			// One change of frame to the mover and one back, not one for each polygon. Without the
			// second, whatever is drawn next would be placed by the mover's matrix.
			const std::vector<qetest::RecordedRenderCall> frames = Calls("SetSceneFrame");
			ASSERT_EQ(frames.size(), 2u);
			EXPECT_TRUE(SdSameMatrix(frames[0].Frame->ObjectToView, m));
			EXPECT_TRUE(SdSameMatrix(frames[1].Frame->ObjectToView, view.Frame.ObjectToView));
		}

		// What is not a mover draws nothing and counts nothing.
		UActor* other = f.NewObject<UActor>("NotAMover");
		// It shares the mover's brush, so there would be something to draw; only the actor's class
		// keeps it out.
		other->Brush() = mover->Brush();
		f.Frame.Device.Clear();
		f.Frame.Renderer.ActorsDrawn = 0;
		EXPECT_FALSE(DrawMover(View(), other, 0));
		EXPECT_TRUE(f.Frame.Device.Log.empty());
		EXPECT_EQ(f.Frame.Renderer.ActorsDrawn, 0);
	}

	TEST_F(SurfaceDrawingTest, AMoverPolygonTakesItsTexturesAndTheZonesPan)
	{
		UTexture* wood = NewTexture("Wood");
		UTexture* detail = NewTexture("WoodDetail");
		wood->DetailTexture() = detail;
		UTexture* fallback = NewTexture("Fallback");
		f.Frame.LevelInfo->DefaultTexture() = fallback;
		f.Frame.LevelInfo->TexVPanSpeed() = 3.0f;
		Zone(scenetest::SceneFixture::ZoneRoomA)->TexVPanSpeed() = 7.0f;
		f.Frame.Renderer.PanClock = 2.0f;
		// The second square has no texture and therefore falls back to the default one. Both pan
		// vertically, so both need a zone to take the speed from.
		std::vector<Poly> polys = { SquarePoly(0, PolyFlags::AutoVPan, true, wood), SquarePoly(1, PolyFlags::AutoVPan | PolyFlags::Unlit) };
		UMover* mover = NewMover("Lift", vec3(128.0f, 0.0f, 0.0f), polys);

		for (const bool inZone : { false, true })
		{
			SCOPED_TRACE(inZone ? "in room A's zone" : "in no zone: the level's");
			// A mover that is in no zone uses the level info as its zone. The region is set before
			// the view so that both see the same state.
			mover->Region<PointRegion>().Zone = inZone ? Zone(scenetest::SceneFixture::ZoneRoomA) : nullptr;
			f.SetupView(scenetest::SceneFixture::RoomACentre);
			f.Frame.Device.Clear();
			DrawMover(View(), mover, 0);
			const std::vector<qetest::RecordedRenderCall> calls = Calls("DrawSurface");
			ASSERT_EQ(calls.size(), 2u);
			// The speed times the clock of 2, negated: -14 in room A's zone and -6 with the
			// level's speed.
			const float pan = -(inZone ? 7.0f : 3.0f) * 2.0f;
			EXPECT_EQ(calls[0].SurfaceTextures[0]->Info.CacheKey, wood);
			EXPECT_FLOAT_EQ(calls[0].SurfaceTextures[0]->Info.Pan.y, pan);
			ASSERT_TRUE(calls[0].SurfaceTextures[3].has_value());
			EXPECT_EQ(calls[0].SurfaceTextures[3]->Info.CacheKey, detail);
			EXPECT_EQ(calls[1].SurfaceTextures[0]->Info.CacheKey, fallback);
			EXPECT_FALSE(calls[1].SurfaceTextures[3].has_value());
			EXPECT_EQ(calls[1].Flags, PolyFlags::AutoVPan | PolyFlags::Unlit);
			EXPECT_EQ(calls[1].Surface->ColorScale, 1.0f);
			EXPECT_EQ(calls[0].Facet->Origin, polys[0].Base);
			EXPECT_EQ(calls[0].Facet->YAxis, polys[0].TextureV);
		}

		// Without a default texture the polygon has no base description.
		f.Frame.LevelInfo->DefaultTexture() = nullptr;
		f.Frame.Device.Clear();
		DrawMover(View(), mover, 0);
		const std::vector<qetest::RecordedRenderCall> calls = Calls("DrawSurface");
		ASSERT_EQ(calls.size(), 2u);
		EXPECT_FALSE(calls[1].SurfaceTextures[0].has_value());
	}

	TEST_F(SurfaceDrawingTest, AMirroredViewReversesBspAndMoverPolygonsButNotTheOccluder)
	{
		UTexture* glass = NewTexture("Mirror");
		UTexture* glassFrame = NewTexture("MirrorFrame");
		// The occluder must use the current frame, just as the visible polygon would, so that its
		// texture matches what is shown.
		glass->AnimCurrent() = glassFrame;
		const std::vector<Poly> polys = { SquarePoly(0, 0), SquarePoly(1, PolyFlags::Mirror, true, glass) };
		UMover* mover = NewMover("Door", vec3(128.0f, 0.0f, 0.0f), polys);
		const std::vector<vec3> own(polys[0].Vertices.begin(), polys[0].Vertices.end());
		std::vector<vec3> reversed = own;
		std::reverse(reversed.begin(), reversed.end());
		std::vector<vec3> floor = NodePoints(f.RoomAFloor);
		std::vector<vec3> floorReversed = floor;
		std::reverse(floorReversed.begin(), floorReversed.end());

		for (const bool mirrored : { false, true })
		{
			SCOPED_TRACE(mirrored ? "mirrored" : "not mirrored");
			f.SetupView(scenetest::SceneFixture::RoomACentre, Rotator(), 0, mirrored);
			f.Frame.Device.Clear();
			DrawBspSurface(View(), SurfaceRef{ &Node(f.RoomAFloor), true, 0 });
			DrawMover(View(), mover, 0);
			// The last argument is the polygon's index in the brush; 1 is the mirror.
			DrawMoverOccluder(View(), mover, 1);
			const std::vector<qetest::RecordedRenderCall> calls = Calls("DrawSurface");
			// The mover contributes one call and not two, because its mirror is left out at depth
			// 0. The order is therefore floor, door, occluder.
			ASSERT_EQ(calls.size(), 3u);
			EXPECT_EQ(calls[0].Vertices, mirrored ? floorReversed : floor);
			EXPECT_EQ(calls[1].Vertices, mirrored ? reversed : own);
			// The occluder keeps its own vertex order even in a mirrored view, unlike the two
			// polygons before it.
			EXPECT_EQ(calls[2].Vertices, own);

			// The occluder: depth only, its texture's current frame, in the mover's frame.
			const qetest::RecordedRenderCall& occluder = calls[2];
			EXPECT_EQ(occluder.Flags, SdOccluderFlags);
			ASSERT_TRUE(occluder.SurfaceTextures[0].has_value());
			EXPECT_EQ(occluder.SurfaceTextures[0]->Info.CacheKey, glassFrame);
			for (size_t layer = 1; layer < 5; layer++)
				EXPECT_FALSE(occluder.SurfaceTextures[layer].has_value()) << layer;
			EXPECT_EQ(occluder.Surface->ColorScale, 1.0f);
			EXPECT_TRUE(SdSameMatrix(occluder.Frame->ObjectToView, GetBrushMatrix(mover)));
			const std::vector<qetest::RecordedRenderCall> frames = Calls("SetSceneFrame");
			ASSERT_FALSE(frames.empty());
			EXPECT_TRUE(SdSameMatrix(frames.back().Frame->ObjectToView, mat4::Identity())) << "the view's frame is current again";
		}
	}

	TEST_F(SurfaceDrawingTest, AMoversMirrorIsAPortalWhoseOccluderAloneIsDrawnAfterItsView)
	{
		const std::vector<Poly> polys = {
			SquarePoly(0, 0),
			SquarePoly(1, PolyFlags::Mirror),
			SquarePoly(2, PolyFlags::Mirror, false),
		};
		UMover* mover = NewMover("MirrorDoor", vec3(128.0f, 0.0f, 0.0f), polys);
		Poly sliver = SquarePoly(3, PolyFlags::Mirror);
		// Two vertices enclose no area. The sliver faces the viewer and is a mirror, so only its
		// vertex count can keep it from becoming a portal.
		sliver.Vertices.Resize(2);
		UModel* brush = UObject::Cast<UModel>(mover->Brush());
		brush->Polys->Polys.Add(sliver);

		// The mover is filed at the root, so that the walk collects it (and
		// its mirrors) before any polygon covers the screen.
		mover->DrawType() = 3;
		// The box reaches 64 units to each side of the mover's location at x = 128. It has to be
		// set before the actor is filed in the tree.
		mover->BspLink.BoxMin = vec3(64.0f, -64.0f, -64.0f);
		mover->BspLink.BoxMax = vec3(192.0f, 64.0f, 64.0f);
		f.FileActor(mover, f.OpeningWall);

		// A nested view adds no mirrors.
		SceneView nested(&f.Frame.Renderer);
		f.SetupView(nested, scenetest::SceneFixture::RoomACentre, Rotator(), 1);
		// The nested view does collect the mover, so the missing portal is due to the view's depth
		// and not to a mover that was never found.
		ASSERT_EQ(nested.Actors.Size(), 1u);
		EXPECT_TRUE(nested.Portals.IsEmpty());

		f.SetupView(scenetest::SceneFixture::RoomACentre);
		ASSERT_EQ(View().Actors.Size(), 1u);
		EXPECT_EQ(View().Actors[0].Actor, mover);
		EXPECT_EQ(View().Actors[0].DrawType, 3u);
		ASSERT_EQ(View().Portals.Size(), 1u) << "only the mirror facing the viewer, with more than two vertices";
		const PortalView& portal = View().Portals[0];
		// A portal from a mover has no BSP surfaces; it is identified by the mover and the
		// polygon's index instead. Its spans are still needed, as the part of the screen through
		// which the mirror is seen.
		EXPECT_TRUE(portal.Surfaces.IsEmpty());
		EXPECT_FALSE(portal.Spans.IsEmpty());
		EXPECT_EQ(portal.SkyZone, nullptr);
		EXPECT_EQ(portal.WarpZone, nullptr);
		EXPECT_EQ(portal.Brush, mover);
		EXPECT_EQ(portal.BrushPoly, 1);
		const mat4 m = GetBrushMatrix(mover);
		// The base is a position and is transformed with w = 1, so the mover's location counts.
		// The normal below is a direction and uses w = 0, so that only the rotation acts on it.
		const vec3 base = mat4::Transform(m, vec4(polys[1].Base, 1.0f)).xyz();
		EXPECT_NEAR(portal.PlanePoint.x, base.x, 1e-3f);
		EXPECT_NEAR(portal.PlanePoint.y, base.y, 1e-3f);
		EXPECT_NEAR(portal.PlanePoint.z, base.z, 1e-3f);
		const vec3 normal = mat4::Transform(m, vec4(polys[1].Normal, 0.0f)).xyz();
		EXPECT_NEAR(portal.PlaneNormal.x, normal.x, 1e-5f);
		EXPECT_NEAR(portal.PlaneNormal.y, normal.y, 1e-5f);
		EXPECT_NEAR(length(portal.PlaneNormal), 1.0f, 1e-5f);

		// The nested view is drawn, then the mirror's polygon goes into the
		// depth buffer and nothing else.
		f.Frame.Device.Clear();
		View().DrawPortalViews();
		const std::vector<std::string> names = f.Frame.Device.Names();
		// Searched from the end, since the nested view may clear the depth buffer itself; only
		// what follows the last clearing belongs to the outer view.
		const auto clear = std::find(names.rbegin(), names.rend(), "ClearZ");
		ASSERT_NE(clear, names.rend());
		// The distance from a reverse iterator to rend() is the index of its element plus one.
		// With five entries and ClearZ at index 2 this gives 3, the first call after the clearing.
		const size_t after = size_t(names.rend() - clear);
		std::vector<qetest::RecordedRenderCall> drawn;
		for (size_t i = after; i < f.Frame.Device.Log.size(); i++)
		{
			// A search by rfind from position 0 matches only at the start of the name, so it picks
			// all drawing calls whatever they draw and leaves out the changes of frame.
			if (f.Frame.Device.Log[i].Name.rfind("Draw", 0) == 0)
				drawn.push_back(f.Frame.Device.Log[i]);
		}
		ASSERT_EQ(drawn.size(), 1u);
		EXPECT_EQ(drawn[0].Name, "DrawSurface");
		EXPECT_EQ(drawn[0].Flags, SdOccluderFlags);
		EXPECT_EQ(drawn[0].Facet->XAxis.x, 1.0f);
		EXPECT_TRUE(SdSameMatrix(drawn[0].Frame->ObjectToView, m));
		// The last call of all has to restore the view's own frame after the occluder was drawn in
		// the mover's.
		EXPECT_TRUE(SdSameMatrix(f.Frame.Device.Log.back().Frame->ObjectToView, mat4::Identity()));
	}

	/////////////////////////////////////////////////////////////////////////
	// The wand light

	class WandLightTest : public SurfaceDrawingTest
	{
	protected:
		// The game's name is what turns the wand light on. Both sides of the floor are put in room
		// A's zone because marking requires it; a test that wants another zone overwrites one
		// side.
		WandLightTest() : SurfaceDrawingTest("Game")
		{
			// The floor of room A lies wholly in room A's zone.
			Node(f.RoomAFloor).Zones[0] = scenetest::SceneFixture::ZoneRoomA;
			Node(f.RoomAFloor).Zones[1] = scenetest::SceneFixture::ZoneRoomA;
		}

		// Works only while the player's class has both properties, as the base fixture gives it.
		// It must be called again for each case, since the values stay in the player.
		void SetLumos(bool on, float radius)
		{
			PropertyBool(Player, LumosProperties::Get(Player).bLumosOn) = on;
			PropertyRef<float>(Player, LumosProperties::Get(Player).fLumosRadius) = radius;
		}

		// Draws the floor with the flags; the device's call, if any.
		std::optional<qetest::RecordedRenderCall> DrawFloor(uint32_t flags)
		{
			// The flags go with the reference only. The surface's own flags, which carry the
			// wand-light bits, are set by each test beforehand and not touched here.
			f.Frame.Device.Clear();
			DrawBspSurface(View(), SurfaceRef{ &Node(f.RoomAFloor), true, flags });
			const std::vector<qetest::RecordedRenderCall> calls = Calls("DrawSurface");
			if (calls.empty())
				return std::nullopt;
			return calls[0];
		}

		// The floor's corner at (256, 256, -128).
		static inline const vec3 Corner{ 256.0f, 256.0f, -128.0f };
	};

	TEST_F(WandLightTest, OneOfTheTwoBitsDrawsUnchangedWithAPlayerAndNotAtAllWithout)
	{
		UActor* notAPlayer = f.NewObject<UActor>("NotAPlayer");
		struct Case
		{
			const char* Name;
			uint32_t Bits;
			int Viewer; // 0 the player's pawn, 1 none, 2 another actor
			bool Drawn;
		};
		const Case cases[] = {
			{ "modulated, player", PolyFlags::Modulated, 0, true },
			{ "wand-light surface, player", PolyFlags::WandLightSurface, 0, true },
			{ "marked, appearing, player", PolyFlags::WandLightSurface | PolyFlags::WandLit | PolyFlags::WandAppear, 0, true },
			{ "modulated, no viewport actor", PolyFlags::Modulated, 1, false },
			{ "wand-light surface, not a player", PolyFlags::WandLightSurface, 2, false },
			{ "neither bit, no viewport actor", PolyFlags::Translucent, 1, true },
		};
		SetLumos(true, 100.0f);
		// The player stands on a vertex of the floor with the light on, the strongest effect
		// possible. That the flags still come through unchanged shows that one bit alone starts no
		// fading.
		Player->Location() = Corner;
		f.SetupView(scenetest::SceneFixture::RoomACentre);
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Name);
			f.Host.Actor = c.Viewer == 0 ? Player : c.Viewer == 1 ? nullptr : notAPlayer;
			// Set after the view, whose own marking would otherwise add WandLit to the cases that
			// have a single bit.
			Surface(f.RoomAFloor).PolyFlags = c.Bits;
			const uint32_t flags = c.Bits | PolyFlags::Translucent;
			const auto call = DrawFloor(flags);
			ASSERT_EQ(call.has_value(), c.Drawn);
			if (call)
			{
				EXPECT_EQ(call->Flags, flags);
				EXPECT_EQ(call->Surface->ColorScale, 1.0f);
			}
		}
	}

	TEST_F(WandLightTest, TheWandLightMarksNearbySurfacesOfTheViewersZone)
	{
		struct Case
		{
			const char* Name;
			bool On;
			uint32_t Bits;
			int32_t BackZone;
			float Distance;
			bool Marked;
		};
		const Case cases[] = {
			{ "in reach", true, PolyFlags::Modulated, scenetest::SceneFixture::ZoneRoomA, 99.0f, true },
			{ "wand-light surface in reach", true, PolyFlags::WandLightSurface, scenetest::SceneFixture::ZoneRoomA, 50.0f, true },
			{ "at the radius", true, PolyFlags::Modulated, scenetest::SceneFixture::ZoneRoomA, 100.0f, false },
			{ "light off", false, PolyFlags::Modulated, scenetest::SceneFixture::ZoneRoomA, 10.0f, false },
			{ "neither bit", true, PolyFlags::Translucent, scenetest::SceneFixture::ZoneRoomA, 10.0f, false },
			{ "one side in another zone", true, PolyFlags::Modulated, scenetest::SceneFixture::ZoneNone, 10.0f, false },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Name);
			Surface(f.RoomAFloor).PolyFlags = c.Bits;
			// Only one side is varied; the other stays in room A's zone. One foreign side is
			// enough to keep the surface unmarked.
			Node(f.RoomAFloor).Zones[0] = c.BackZone;
			SetLumos(c.On, 100.0f);
			// Straight above the corner.
			Player->Location() = Corner + vec3(0.0f, 0.0f, c.Distance);
			// The view's set-up marks the surfaces of its zone.
			f.SetupView(scenetest::SceneFixture::RoomACentre);
			// The set-up marks for the zone the viewer is in, so the cases hold only if the view
			// really starts in room A.
			EXPECT_EQ(View().ViewZone, scenetest::SceneFixture::ZoneRoomA);
			// The radius itself is out of reach: with a radius of 100 a distance of 99 marks the
			// surface and 100 does not. The player is straight above one corner, so that corner is
			// the nearest vertex and the distance is exact.
			EXPECT_EQ((Surface(f.RoomAFloor).PolyFlags & PolyFlags::WandLit) != 0, c.Marked);
			// Marking may add WandLit and must leave all other bits as they were.
			EXPECT_EQ(Surface(f.RoomAFloor).PolyFlags & ~PolyFlags::WandLit, c.Bits);
		}

		// The mark stays when the player goes away.
		Surface(f.RoomAFloor).PolyFlags = PolyFlags::Modulated;
		Node(f.RoomAFloor).Zones[0] = scenetest::SceneFixture::ZoneRoomA;
		Player->Location() = Corner;
		MarkLumosSurfaces(scenetest::SceneFixture::ZoneRoomA);
		Player->Location() = vec3(0.0f);
		SetLumos(false, 100.0f);
		// The second call, with the light off and the player far away, adds nothing but also takes
		// nothing away. Marks only ever build up here.
		MarkLumosSurfaces(scenetest::SceneFixture::ZoneRoomA);
		EXPECT_NE(Surface(f.RoomAFloor).PolyFlags & PolyFlags::WandLit, 0u);
	}

	TEST_F(WandLightTest, BothBitsShowASurfaceByItsMarkAndThePlayersDistance)
	{
		const uint32_t both = PolyFlags::WandLightSurface | PolyFlags::Modulated;
		// Translucent and the two wand bits have to be gone from the call, while TwoSided has to
		// survive; AlphaBlend is added only when the surface is faded.
		const uint32_t drawnFlags = both | PolyFlags::Translucent | PolyFlags::TwoSided;
		struct Case
		{
			const char* Name;
			bool Appears;
			bool Marked;
			float Radius;
			float Distance;
			bool Drawn;
			// The values fit these rules with a reach of 160. An appearing surface gets 255 *
			// distance / 160 but at least 100: 80 gives 127, and 30 gives 47, raised to 100. A
			// fading one gets 255 * (1 - distance / 160) but at most 200: 80 gives 127, and 0
			// gives 255, cut to 200.
			int32_t Fade; // b: 0 draws without blending
		};
		// The distance is the nearest vertex's; the light's full reach is
		// four fifths of its radius (200 here, so 160).
		const Case cases[] = {
			{ "appearing, not marked: hidden", true, false, 200.0f, 0.0f, false, 0 },
			{ "appearing, marked, out of reach: hidden", true, true, 200.0f, 170.0f, false, 0 },
			{ "appearing, marked, half way", true, true, 200.0f, 80.0f, true, 127 },
			{ "appearing, marked, near", true, true, 200.0f, 30.0f, true, 100 },
			{ "appearing, marked, at the vertex", true, true, 200.0f, 0.0f, true, 100 },
			{ "fading, not marked: drawn", false, false, 200.0f, 0.0f, true, 0 },
			{ "fading, marked, out of reach", false, true, 200.0f, 170.0f, true, 0 },
			{ "fading, marked, half way", false, true, 200.0f, 80.0f, true, 127 },
			{ "fading, marked, at the vertex", false, true, 200.0f, 0.0f, true, 200 },
			{ "appearing, marked, no radius", true, true, 0.0f, 0.0f, false, 0 },
			{ "fading, marked, negative radius", false, true, -5.0f, 0.0f, true, 0 },
		};
		// Set up once, before the cases put the mark on by hand. A set-up inside the loop could
		// mark the surfaces that are meant to be unmarked.
		f.SetupView(scenetest::SceneFixture::RoomACentre);
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Name);
			Surface(f.RoomAFloor).PolyFlags = both | (c.Appears ? PolyFlags::WandAppear : 0u) | (c.Marked ? PolyFlags::WandLit : 0u);
			SetLumos(true, c.Radius);
			Player->Location() = Corner + vec3(0.0f, 0.0f, c.Distance);
			const auto call = DrawFloor(drawnFlags);
			ASSERT_EQ(call.has_value(), c.Drawn);
			if (!call)
				continue;
			if (c.Fade > 0)
			{
				EXPECT_EQ(call->Flags, PolyFlags::TwoSided | PolyFlags::AlphaBlend);
				// A larger fade value means a fainter surface: 127 leaves about 0.50 of the
				// colour, 200 about 0.22 and 100 about 0.61.
				EXPECT_FLOAT_EQ(call->Surface->ColorScale, 1.0f - float(c.Fade) / 255.0f);
			}
			else
			{
				EXPECT_EQ(call->Flags, PolyFlags::TwoSided);
				EXPECT_EQ(call->Surface->ColorScale, 1.0f);
			}
		}
	}

	TEST_F(WandLightTest, APlayerClassWithoutTheWandLightHasNone)
	{
		UClass* plain = f.Frame.NewClassWithEvent("SdPlainPlayer", "Unused", false);
		// This player's class has neither of the two properties, so every use of the wand light
		// has to notice that before it reads the player's block.
		UPlayerPawn* stranger = f.NewObject<UPlayerPawn>("Stranger", plain);
		stranger->Location() = Corner;
		stranger->RendMap() = 13;
		f.Host.Actor = stranger;
		// The largest 64-bit value stands for a property the class does not have. Used as an
		// offset it would read far outside the object.
		EXPECT_EQ(LumosProperties::Get(stranger).bLumosOn.DataOffset, ~uint64_t(0));

		Surface(f.RoomAFloor).PolyFlags = PolyFlags::Modulated | PolyFlags::WandLightSurface;
		// The surface has both bits and the player stands on its corner, so the zone and the
		// distance would allow the mark; only the missing light prevents it.
		MarkLumosSurfaces(scenetest::SceneFixture::ZoneRoomA);
		EXPECT_EQ(Surface(f.RoomAFloor).PolyFlags & PolyFlags::WandLit, 0u);

		// A marked appearing surface stays out of its reach.
		Surface(f.RoomAFloor).PolyFlags |= PolyFlags::WandLit | PolyFlags::WandAppear;
		// The marks are put on by hand before this, since this player cannot make them. Without a
		// light there is no reach, and a marked appearing surface is hidden then.
		f.SetupView(scenetest::SceneFixture::RoomACentre);
		EXPECT_FALSE(DrawFloor(0).has_value());
	}

	TEST_F(WandLightTest, OnlyTheSecondStoryTitleAppliesTheWandLight)
	{
		// The same marked, appearing surface out of reach: hidden in "Game",
		// drawn as it is elsewhere.
		Surface(f.RoomAFloor).PolyFlags = PolyFlags::WandLightSurface | PolyFlags::Modulated | PolyFlags::WandAppear;
		// The light was never switched on in this test and WandLit is not among the bits set, so
		// the wand-light rules hide the appearing surface.
		f.SetupView(scenetest::SceneFixture::RoomACentre);
		EXPECT_FALSE(DrawFloor(PolyFlags::Modulated).has_value());
		// The name is changed between two drawings of the same view, so the drawing function has
		// to consult it at each call. The surface keeps its wand bits, yet it is now drawn with
		// the flags it was given.
		f.Frame.Game.GameExecutableName = "HP";
		const auto call = DrawFloor(PolyFlags::Modulated);
		ASSERT_TRUE(call.has_value());
		EXPECT_EQ(call->Flags, PolyFlags::Modulated);
	}
}
