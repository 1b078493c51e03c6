// The faces of a drawn mesh: which triangles each pass draws and with which
// poly flags, the corners' animated positions (tween, blend, fatness, Deus
// Ex's blend channels), their texture coordinates and environment mapping,
// the vertex light and the light volumes' fog, the story titles' opacity,
// and how a mesh that points past its own data ends.
#include "lightlayout.h"
#include "propertyblocks.h"
#include "recordingrenderdevice.h"

#include "render/actorlighting.h"
#include "render/levelrenderdata.h"
#include "render/lights.h"
#include "render/meshdrawing.h"
#include "render/renderhost.h"
#include "render/rendersubsystem.h"
#include "render/sceneview.h"

#include "core/gc.h"
#include "core/runninggame.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/hp1actorproperties.h"
#include "level/level.h"
#include "level/propertyoffsets_actor.h"
#include "level/propertyoffsets_level.h"
#include "package/meshes.h"
#include "package/properties.h"
#include "package/propertyoffsets_textures.h"
#include "package/textures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
	std::string MfText(const vec3& v)
	{
		return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
	}

	void ExpectMfVec(const vec3& actual, const vec3& expected, float tolerance = 1e-5f)
	{
		SCOPED_TRACE("got " + MfText(actual) + ", expected " + MfText(expected));
		EXPECT_NEAR(actual.x, expected.x, tolerance);
		EXPECT_NEAR(actual.y, expected.y, tolerance);
		EXPECT_NEAR(actual.z, expected.z, tolerance);
	}

	void ExpectMfVec(const vec4& actual, const vec4& expected, float tolerance = 1e-5f)
	{
		ExpectMfVec(actual.xyz(), expected.xyz(), tolerance);
		EXPECT_NEAR(actual.w, expected.w, tolerance);
	}

	// The engine as the faces see it: the current level, the zone actors and
	// the view location, set by the test.
	struct MfHost : RenderHost
	{
		ULevel* Level = nullptr;
		UActor* Zone = nullptr;
		vec3 View;
		std::vector<int32_t> ZonesAsked;

		ULevel* CurrentLevel() override { return Level; }
		vec3 ViewLocation() override { return View; }
		UActor* GetZoneInfo(int32_t zoneNumber) override
		{
			ZonesAsked.push_back(zoneNumber);
			return Zone;
		}
	};

	// A hand-made lighting environment: ambient, light scale and lights.
	ActorLightEnvironment MfEnvironment(const vec3& ambient, float lightScale = 1.0f)
	{
		ActorLightEnvironment environment;
		environment.Ambient = ambient;
		environment.LightScale = lightScale;
		return environment;
	}

	void AddMfLight(ActorLightEnvironment& environment, const vec3& position, float radius, const vec3& color)
	{
		ActorLightEnvironment::PointLight& light = environment.Lights[environment.LightCount++];
		light.Position = position;
		light.InvRadiusSquared = 1.0f / (radius * radius);
		light.Color = color;
	}

	// Meshes, actors, a zone, a level and textures made without packages:
	// the script properties read live in zeroed blocks of this fixture's
	// layout, bound while it lives; the titles' own Opacity comes from an
	// in-memory Actor class. The view draws on a recording device.
	class MeshFacesTest : public ::testing::Test
	{
	protected:
		static constexpr uint64_t LocationOffset = 0;
		static constexpr uint64_t RegionOffset = 16;
		static constexpr uint64_t ScaleGlowOffset = 32;
		static constexpr uint64_t DrawScaleOffset = 36;
		static constexpr uint64_t LightBytesOffset = 40;
		static constexpr uint64_t AmbientGlowOffset = 48;
		static constexpr uint64_t StyleOffset = 49;
		static constexpr uint64_t FatnessOffset = 50;
		static constexpr uint64_t FlagsOffset = 52;
		static constexpr uint64_t OpacityOffset = 56;
		static constexpr uint64_t ZoneBytesOffset = 60;
		static constexpr uint64_t PrimeCountOffset = 64;
		static constexpr uint64_t PrimeCurrentOffset = 65;
		static constexpr uint64_t MaxFrameRateOffset = 68;
		static constexpr uint64_t AccumulatorOffset = 72;
		static constexpr uint64_t TextureDrawScaleOffset = 76;
		static constexpr uint64_t USizeOffset = 80;
		static constexpr uint64_t VSizeOffset = 84;
		static constexpr uint64_t PaletteOffset = 88;
		static constexpr uint64_t AnimCurrentOffset = 96;
		static constexpr uint64_t AnimNextOffset = 104;
		static constexpr uint64_t BlockSize = 128;

		static constexpr uint32_t NoSmoothBit = 1;
		static constexpr uint32_t SelectedBit = 2;
		static constexpr uint32_t EnviroMapBit = 4;
		static constexpr uint32_t CurvyBit = 8;
		static constexpr uint32_t UnlitBit = 16;

		void SetUp() override
		{
			savedActor = PropOffsets_Actor;
			savedZoneInfo = PropOffsets_ZoneInfo;
			savedTexture = PropOffsets_Texture;
			savedBitmap = PropOffsets_Bitmap;
			PropOffsets_Actor.Location = { LocationOffset, 1 };
			PropOffsets_Actor.Region = { RegionOffset, 1 };
			PropOffsets_Actor.ScaleGlow = { ScaleGlowOffset, 1 };
			PropOffsets_Actor.DrawScale = { DrawScaleOffset, 1 };
			qetest::BindActorLightBytes(LightBytesOffset);
			PropOffsets_Actor.AmbientGlow = { AmbientGlowOffset, 1 };
			PropOffsets_Actor.Style = { StyleOffset, 1 };
			PropOffsets_Actor.Fatness = { FatnessOffset, 1 };
			PropOffsets_Actor.bNoSmooth = { FlagsOffset, NoSmoothBit };
			PropOffsets_Actor.bSelected = { FlagsOffset, SelectedBit };
			PropOffsets_Actor.bMeshEnviroMap = { FlagsOffset, EnviroMapBit };
			PropOffsets_Actor.bMeshCurvy = { FlagsOffset, CurvyBit };
			PropOffsets_Actor.bUnlit = { FlagsOffset, UnlitBit };
			PropOffsets_ZoneInfo.AmbientHue = { ZoneBytesOffset + 0, 1 };
			PropOffsets_ZoneInfo.AmbientSaturation = { ZoneBytesOffset + 1, 1 };
			PropOffsets_ZoneInfo.AmbientBrightness = { ZoneBytesOffset + 2, 1 };
			PropOffsets_Texture.PrimeCount = { PrimeCountOffset, 1 };
			PropOffsets_Texture.PrimeCurrent = { PrimeCurrentOffset, 1 };
			PropOffsets_Texture.MaxFrameRate = { MaxFrameRateOffset, 1 };
			PropOffsets_Texture.Accumulator = { AccumulatorOffset, 1 };
			PropOffsets_Texture.DrawScale = { TextureDrawScaleOffset, 1 };
			PropOffsets_Texture.AnimCurrent = { AnimCurrentOffset, 1 };
			PropOffsets_Texture.AnimNext = { AnimNextOffset, 1 };
			PropOffsets_Bitmap.USize = { USizeOffset, 1 };
			PropOffsets_Bitmap.VSize = { VSizeOffset, 1 };
			PropOffsets_Bitmap.Palette = { PaletteOffset, 1 };

			// The titles' Actor class, with the one property of theirs read here.
			ActorClass = GC::New<UClass>(NameString("MeshFacesActor"), nullptr, ObjectFlags(0));
			ActorClass->PropertyData.Init(ActorClass);
			UProperty* opacity = GC::New<UFloatProperty>(NameString("Opacity"), nullptr, ObjectFlags(0));
			opacity->DataOffset = OpacityOffset;
			ActorClass->Properties.Add(opacity);
			ASSERT_EQ(HP1ActorProperties::Bind(ActorClass).Opacity.DataOffset, OpacityOffset);

			Level = GC::New<ULevel>(NameString("MeshFacesLevel"), nullptr, ObjectFlags(0));
			Zone = blocks.New<UZoneInfo>("MeshFacesZone");
			Actor = NewActor("MeshFacesActor0");
			Host.Level = Level;
			Host.Zone = Zone;
			Host.View = vec3(-400.0f, 0.0f, 0.0f);
			RenderHost::Install(&Host);
			RunGame("UnrealTournament");

			Renderer.View.Device = &Device;
			Texture = NewTexture("MeshFacesSkin", 256, 64);
			Renderer.MeshTextureTable.Add(Texture);
			Mesh = NewTriangleMesh();
		}

		void TearDown() override
		{
			RenderHost::Install(nullptr);
			SetRunningGame(nullptr);
			PropOffsets_Actor = savedActor;
			PropOffsets_ZoneInfo = savedZoneInfo;
			PropOffsets_Texture = savedTexture;
			PropOffsets_Bitmap = savedBitmap;
		}

		void RunGame(const char* id)
		{
			launch.GameExecutableName = id;
			launch.EngineVersion = 400;
			SetRunningGame(&launch);
		}

		// An actor of the titles' class in zone 1, with ScaleGlow 1 and
		// Fatness 128 (no fattening).
		UActor* NewActor(const std::string& name)
		{
			UActor* actor = blocks.New<UActor>(name, ActorClass);
			actor->DrawScale() = 1.0f;
			actor->ScaleGlow() = 1.0f;
			actor->Fatness() = 128;
			actor->Region<PointRegion>() = PointRegion{ Zone, 0, 1 };
			return actor;
		}

		// A steady light (type 1) of the brightness, with a radius of
		// (radius + 1) x 25 units.
		UActor* NewLight(const std::string& name, const vec3& location, uint8_t radius, uint8_t brightness)
		{
			UActor* light = NewActor(name);
			light->Location() = location;
			light->LightType() = 1;
			light->LightBrightness() = brightness;
			light->LightHue() = 40;
			light->LightSaturation() = 100;
			light->LightRadius() = radius;
			return light;
		}

		UTexture* NewTexture(const std::string& name, int32_t width, int32_t height)
		{
			UTexture* texture = blocks.New<UTexture>(name);
			texture->Format = 5;
			texture->USize() = width;
			texture->VSize() = height;
			texture->DrawScale() = 1.0f;
			texture->Mipmaps.Resize(1);
			texture->Mipmaps[0].Width = width;
			texture->Mipmaps[0].Height = height;
			return texture;
		}

		// A LOD mesh of frames of the vertices (positions and normals of each
		// frame in turn), one wedge per vertex of the first frame with U, V
		// bytes 0, one material (flags 0, slot 0) and one face over wedges
		// 0, 1, 2. Slot 0 of the mesh holds the fixture's texture.
		ULodMesh* NewLodMesh(const std::vector<vec3>& positions, const std::vector<vec3>& normals, uint16_t verticesPerFrame)
		{
			ULodMesh* mesh = GC::New<ULodMesh>(NameString("MeshFacesMesh"), nullptr, ObjectFlags(0));
			for (const vec3& p : positions)
				mesh->Vertices.Add(p);
			for (const vec3& n : normals)
				mesh->VertexNormals.Add(n);
			mesh->FrameVertexCount = verticesPerFrame;
			for (uint16_t v = 0; v < verticesPerFrame; v++)
				mesh->Wedges.Add(LodWedge{ v, 0, 0 });
			mesh->Materials.Add(LodMaterial{ 0, 0 });
			mesh->Faces.Add(LodFace{ 0, 1, 2, 0 });
			mesh->Textures.Add(Texture);
			return mesh;
		}

		// One triangle in the plane z = 0 facing +z, twice: frame 0 and frame
		// 1 (20 units higher).
		ULodMesh* NewTriangleMesh()
		{
			const vec3 up(0.0f, 0.0f, 1.0f);
			return NewLodMesh({ vec3(0.0f, 0.0f, 0.0f), vec3(10.0f, 0.0f, 0.0f), vec3(0.0f, 10.0f, 0.0f), vec3(0.0f, 0.0f, 20.0f),
								  vec3(10.0f, 0.0f, 20.0f), vec3(0.0f, 10.0f, 20.0f) },
				{ up, up, up, up, up, up }, 3);
		}

		// The same triangle as a vertex mesh: one triangle over vertices 0, 1,
		// 2 with texture slot 0.
		UMesh* NewVertexMesh()
		{
			UMesh* mesh = GC::New<UMesh>(NameString("MeshFacesVertexMesh"), nullptr, ObjectFlags(0));
			mesh->Vertices = Mesh->Vertices;
			mesh->VertexNormals = Mesh->VertexNormals;
			mesh->FrameVertexCount = 3;
			MeshTriangle triangle;
			triangle.VertexIndices[0] = 0;
			triangle.VertexIndices[1] = 1;
			triangle.VertexIndices[2] = 2;
			mesh->Triangles.Add(triangle);
			mesh->Textures.Add(Texture);
			return mesh;
		}

		bool DrawLod(int pass, const MeshFrames& frames = MeshFrames(), ULodMesh* mesh = nullptr, UActor* lightActor = nullptr)
		{
			mesh = mesh ? mesh : Mesh;
			return Renderer.View.DrawLodMeshFaces(specials, Actor, lightActor ? lightActor : Actor, mesh, mesh->Faces, ObjectMatrix, NormalMatrix, 1.0f,
				mesh->SpecialVertexCount, frames, pass);
		}

		bool DrawLodBlended(int pass, const MeshFrames& frames, const std::vector<MeshBlendChannel>& channels)
		{
			return Renderer.View.DrawLodMeshFacesBlended(specials, Actor, Actor, Mesh, Mesh->Faces, ObjectMatrix, NormalMatrix, 1.0f,
				Mesh->SpecialVertexCount, frames, channels.data(), int32_t(channels.size()), pass);
		}

		bool DrawVertex(UMesh* mesh, int pass, const MeshFrames& frames = MeshFrames())
		{
			return Renderer.View.DrawVertexMeshTriangles(Actor, Actor, mesh, ObjectMatrix, NormalMatrix, 1.0f, frames, pass);
		}

		bool DrawVertexBlended(UMesh* mesh, int pass, const MeshFrames& frames, const std::vector<MeshBlendChannel>& channels)
		{
			return Renderer.View.DrawVertexMeshTrianglesBlended(Actor, Actor, mesh, ObjectMatrix, NormalMatrix, 1.0f, frames, channels.data(),
				int32_t(channels.size()), pass);
		}

		// The shaded polygons the device was given, taken from its log.
		std::vector<qetest::RecordedRenderCall> TakePolygons()
		{
			std::vector<qetest::RecordedRenderCall> polygons;
			for (const qetest::RecordedRenderCall& call : Device.Log)
			{
				if (call.Name == "DrawShadedPolygon")
					polygons.push_back(call);
			}
			Device.Clear();
			return polygons;
		}

		// The only polygon drawn since the last look.
		qetest::RecordedRenderCall OnePolygon()
		{
			std::vector<qetest::RecordedRenderCall> polygons = TakePolygons();
			EXPECT_EQ(polygons.size(), 1u);
			if (polygons.empty())
				return qetest::RecordedRenderCall();
			EXPECT_EQ(polygons[0].Points.size(), 3u);
			return polygons[0];
		}

		qetest::PropertyBlocks blocks{ BlockSize };
		GameLaunchInfo launch;
		MfHost Host;
		qetest::RecordingRenderDevice Device;
		RenderSubsystem Renderer{ &Device };
		UClass* ActorClass = nullptr;
		ULevel* Level = nullptr;
		UZoneInfo* Zone = nullptr;
		UActor* Actor = nullptr;
		UTexture* Texture = nullptr;
		ULodMesh* Mesh = nullptr;
		mat4 ObjectMatrix = mat4::Identity();
		mat3 NormalMatrix = mat3::Identity();
		SpecialVertexList specials;

	private:
		PropertyOffsets_Actor savedActor;
		PropertyOffsets_ZoneInfo savedZoneInfo;
		PropertyOffsets_Texture savedTexture;
		PropertyOffsets_Bitmap savedBitmap;
	};

	// The actor's style picks the pass: opaque styles draw in pass 0,
	// translucent and modulated ones are left for pass 1 (pass 0 answers
	// true); every triangle also carries RenderFog.
	TEST_F(MeshFacesTest, StyleChoosesThePassAndTheFlags)
	{
		struct Case
		{
			uint8_t Style;
			uint32_t Flag;
			bool Translucent;
		};
		for (const Case& c : { Case{ 0, 0, false }, Case{ 1, 0, false }, Case{ 2, PolyFlags::Masked, false }, Case{ 3, PolyFlags::Translucent, true },
				 Case{ 4, PolyFlags::Modulated, true } })
		{
			SCOPED_TRACE("Style " + std::to_string(c.Style));
			Actor->Style() = c.Style;
			EXPECT_EQ(DrawLod(0), c.Translucent);
			std::vector<qetest::RecordedRenderCall> opaque = TakePolygons();
			EXPECT_FALSE(DrawLod(1));
			std::vector<qetest::RecordedRenderCall> translucent = TakePolygons();
			const std::vector<qetest::RecordedRenderCall>& drawn = c.Translucent ? translucent : opaque;
			EXPECT_EQ(opaque.size(), c.Translucent ? 0u : 1u);
			EXPECT_EQ(translucent.size(), c.Translucent ? 1u : 0u);
			if (drawn.size() == 1)
			{
				EXPECT_EQ(drawn[0].Flags, c.Flag | PolyFlags::RenderFog);
			}
		}
	}

	// A mesh with an opaque and a translucent material: pass 0 draws the
	// first and answers true, pass 1 draws only the second; the material's
	// own flags (AlphaBlend too) join the actor's.
	TEST_F(MeshFacesTest, MaterialsOfBothPassesSplitByPass)
	{
		Mesh->Materials.Add(LodMaterial{ int32_t(PolyFlags::AlphaBlend | PolyFlags::TwoSided), 0 });
		Mesh->Faces.Add(LodFace{ 0, 1, 2, 1 });
		Actor->bNoSmooth() = true;

		EXPECT_TRUE(DrawLod(0));
		EXPECT_EQ(OnePolygon().Flags, PolyFlags::NoSmooth | PolyFlags::RenderFog);
		EXPECT_FALSE(DrawLod(1));
		EXPECT_EQ(OnePolygon().Flags, PolyFlags::AlphaBlend | PolyFlags::TwoSided | PolyFlags::NoSmooth | PolyFlags::RenderFog);
	}

	// The actor's flags that become poly flags; an actor in zone 0 is unlit.
	TEST_F(MeshFacesTest, ActorFlagsJoinEveryTriangle)
	{
		Renderer.EnvironmentMapTexture = Texture;
		struct Case
		{
			const char* Name;
			uint32_t Bits;
			uint8_t Zone;
			uint32_t Flag;
		};
		for (const Case& c : { Case{ "bNoSmooth", NoSmoothBit, 1, PolyFlags::NoSmooth }, Case{ "bSelected", SelectedBit, 1, PolyFlags::Selected },
				 Case{ "bMeshEnviroMap", EnviroMapBit, 1, PolyFlags::Environment }, Case{ "bMeshCurvy", CurvyBit, 1, PolyFlags::Curvy },
				 Case{ "bUnlit", UnlitBit, 1, PolyFlags::Unlit }, Case{ "zone 0", 0, 0, PolyFlags::Unlit } })
		{
			SCOPED_TRACE(c.Name);
			PropertyRef<uint32_t>(Actor, { FlagsOffset, 1 }) = c.Bits;
			Actor->Region<PointRegion>().ZoneNumber = c.Zone;
			EXPECT_FALSE(DrawLod(0));
			EXPECT_EQ(OnePolygon().Flags, c.Flag | PolyFlags::RenderFog);
		}
	}

	// Faces that are skipped silently: an invisible material, a material or
	// texture slot past the mesh's lists (a negative slot too), a slot
	// without a texture, a texture without a level to size it by.
	TEST_F(MeshFacesTest, SkippedMaterialsDrawNothing)
	{
		UTexture* empty = NewTexture("MeshFacesNoLevels", 16, 16);
		empty->Mipmaps.Resize(0);
		struct Case
		{
			const char* Name;
			int32_t Flags;
			int32_t Slot;
			uint16_t Material;
			UTexture* InTable;
		};
		for (const Case& c : { Case{ "invisible", int32_t(PolyFlags::Invisible), 0, 0, Texture }, Case{ "material past the list", 0, 0, 1, Texture },
				 Case{ "slot past the mesh's slots", 0, 1, 0, Texture }, Case{ "negative slot", 0, -1, 0, Texture }, Case{ "no texture", 0, 0, 0, nullptr },
				 Case{ "texture without levels", 0, 0, 0, empty } })
		{
			SCOPED_TRACE(c.Name);
			Mesh->Materials[0] = LodMaterial{ c.Flags, c.Slot };
			Mesh->Faces[0].MaterialIndex = c.Material;
			Renderer.MeshTextureTable[0] = c.InTable;
			EXPECT_FALSE(DrawLod(0));
			EXPECT_FALSE(DrawLod(1));
			EXPECT_TRUE(TakePolygons().empty());
		}
	}

	// A vertex mesh skips a triangle only for its texture slot (a negative
	// one too); the invisible bit is not looked at and reaches the device.
	TEST_F(MeshFacesTest, VertexMeshSkipsOnlyBadSlots)
	{
		UMesh* mesh = NewVertexMesh();
		for (int32_t slot : { -1, 1, 1000 })
		{
			SCOPED_TRACE(slot);
			mesh->Triangles[0].TextureIndex = slot;
			EXPECT_FALSE(DrawVertex(mesh, 0));
			EXPECT_TRUE(TakePolygons().empty());
		}
		// Even an environment-mapped triangle, which takes no slot's texture.
		Renderer.EnvironmentMapTexture = Texture;
		mesh->Triangles[0].TriangleFlags = PolyFlags::Environment;
		EXPECT_FALSE(DrawVertex(mesh, 0));
		EXPECT_TRUE(TakePolygons().empty());

		mesh->Triangles[0].TextureIndex = 0;
		mesh->Triangles[0].TriangleFlags = PolyFlags::Invisible;
		EXPECT_FALSE(DrawVertex(mesh, 0));
		EXPECT_EQ(OnePolygon().Flags, PolyFlags::Invisible | PolyFlags::RenderFog);
	}

	// The corner's position: the main channel's tween from A to B, the blend
	// towards C, the fatness along the normals, then the object matrix.
	TEST_F(MeshFacesTest, CornersFollowTheFramesAndTheFatness)
	{
		ObjectMatrix = mat4::Translate(5.0f, 6.0f, 7.0f);
		struct Case
		{
			const char* Name;
			MeshFrames Frames;
			uint8_t Fatness;
			float Z;
		};
		for (const Case& c : { Case{ "frame 0", MeshFrames{ 0, 0, 0, 0.0f, 0.0f }, 128, 0.0f }, Case{ "frame 1", MeshFrames{ 3, 3, 0, 0.0f, 0.0f }, 128, 20.0f },
				 Case{ "a quarter of the way", MeshFrames{ 0, 3, 0, 0.25f, 0.0f }, 128, 5.0f },
				 Case{ "blended half way into frame 1", MeshFrames{ 0, 0, 3, 0.0f, 0.5f }, 128, 10.0f },
				 Case{ "fatness 144", MeshFrames{ 0, 0, 0, 0.0f, 0.0f }, 144, 1.0f }, Case{ "fatness 0", MeshFrames{ 3, 3, 0, 0.0f, 0.0f }, 0, 12.0f } })
		{
			SCOPED_TRACE(c.Name);
			Actor->Fatness() = c.Fatness;
			EXPECT_FALSE(DrawLod(0, c.Frames));
			const qetest::RecordedRenderCall polygon = OnePolygon();
			if (polygon.Points.size() != 3)
				continue;
			ExpectMfVec(polygon.Points[0].Point, vec3(5.0f, 6.0f, 7.0f + c.Z));
			ExpectMfVec(polygon.Points[1].Point, vec3(15.0f, 6.0f, 7.0f + c.Z));
			ExpectMfVec(polygon.Points[2].Point, vec3(5.0f, 16.0f, 7.0f + c.Z));
		}
	}

	// The blended forms add each channel of a weight above 0 relative to the
	// mesh's first frame; a channel that reaches past the vertices is left
	// out, the mesh still drawn.
	TEST_F(MeshFacesTest, BlendChannelsAddRelativeToTheFirstFrame)
	{
		UMesh* vertexMesh = NewVertexMesh();
		struct Case
		{
			const char* Name;
			MeshFrames Frames;
			std::vector<MeshBlendChannel> Channels;
			float Z;
		};
		const std::vector<Case> cases = {
			{ "no channel", MeshFrames{ 3, 3, 0, 0.0f, 0.0f }, {}, 20.0f },
			{ "frame 1 at half weight", MeshFrames{ 0, 0, 0, 0.0f, 0.0f }, { MeshBlendChannel{ 3, 3, 0, 0.0f, 0.0f, 0.5f } }, 10.0f },
			{ "on top of frame 1", MeshFrames{ 3, 3, 0, 0.0f, 0.0f }, { MeshBlendChannel{ 3, 3, 0, 0.0f, 0.0f, 0.5f } }, 30.0f },
			{ "two channels", MeshFrames{ 0, 0, 0, 0.0f, 0.0f },
				{ MeshBlendChannel{ 3, 3, 0, 0.0f, 0.0f, 0.5f }, MeshBlendChannel{ 0, 3, 0, 0.5f, 0.0f, 0.5f } }, 15.0f },
			{ "second alpha towards C", MeshFrames{ 0, 0, 0, 0.0f, 0.0f }, { MeshBlendChannel{ 0, 0, 3, 0.0f, 0.25f, 1.0f } }, 5.0f },
			{ "weight 0", MeshFrames{ 0, 0, 0, 0.0f, 0.0f }, { MeshBlendChannel{ 3, 3, 0, 0.0f, 0.0f, 0.0f } }, 0.0f },
			{ "channel past the vertices", MeshFrames{ 0, 0, 0, 0.0f, 0.0f },
				{ MeshBlendChannel{ 300, 3, 0, 0.0f, 0.0f, 1.0f }, MeshBlendChannel{ 3, 3, 0, 0.0f, 0.0f, 0.5f } }, 10.0f },
			{ "C past the vertices", MeshFrames{ 0, 0, 0, 0.0f, 0.0f }, { MeshBlendChannel{ 3, 3, 300, 0.0f, 0.5f, 1.0f } }, 0.0f },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Name);
			for (bool lod : { true, false })
			{
				SCOPED_TRACE(lod ? "LOD mesh" : "vertex mesh");
				EXPECT_FALSE(lod ? DrawLodBlended(0, c.Frames, c.Channels) : DrawVertexBlended(vertexMesh, 0, c.Frames, c.Channels));
				const qetest::RecordedRenderCall polygon = OnePolygon();
				if (polygon.Points.size() != 3)
					continue;
				ExpectMfVec(polygon.Points[0].Point, vec3(0.0f, 0.0f, c.Z));
				ExpectMfVec(polygon.Points[1].Point, vec3(10.0f, 0.0f, c.Z));
				ExpectMfVec(polygon.Points[2].Point, vec3(0.0f, 10.0f, c.Z));
			}
		}
	}

	// A corner past the vertex array ends the mesh with false; the faces
	// before it are drawn, those after it are not. The same for the blend
	// frame C, a vertex past the remap table and a face past the wedges.
	TEST_F(MeshFacesTest, CornerPastTheVerticesEndsTheMesh)
	{
		Mesh->Wedges.Add(LodWedge{ 50, 0, 0 });
		Mesh->Faces.Add(LodFace{ 0, 3, 2, 0 });
		Mesh->Faces.Add(LodFace{ 2, 1, 0, 0 });
		EXPECT_FALSE(DrawLod(0));
		std::vector<qetest::RecordedRenderCall> polygons = TakePolygons();
		ASSERT_EQ(polygons.size(), 1u);
		ExpectMfVec(polygons[0].Points[0].Point, vec3(0.0f));

		// Frame B of the main channel, and C while blending.
		Mesh->Faces.Resize(1);
		EXPECT_FALSE(DrawLod(0, MeshFrames{ 0, 4, 0, 0.0f, 0.0f }));
		EXPECT_FALSE(DrawLod(0, MeshFrames{ 0, 0, 4, 0.0f, 0.5f }));
		EXPECT_TRUE(TakePolygons().empty());
		// C is not looked at without a blend.
		EXPECT_FALSE(DrawLod(0, MeshFrames{ 0, 0, 400, 0.0f, 0.0f }));
		EXPECT_EQ(TakePolygons().size(), 1u);

		// A translucent face left for pass 1 before the end does not make it true.
		Mesh->Materials.Add(LodMaterial{ int32_t(PolyFlags::Translucent), 0 });
		Mesh->Faces[0].MaterialIndex = 1;
		Mesh->Faces.Add(LodFace{ 0, 3, 2, 0 });
		EXPECT_FALSE(DrawLod(0));
		EXPECT_TRUE(TakePolygons().empty());

		// A face past the wedges.
		Mesh->Faces[0].MaterialIndex = 0;
		Mesh->Faces[1] = LodFace{ 0, 1, 40, 0 };
		EXPECT_FALSE(DrawLod(0));
		EXPECT_EQ(TakePolygons().size(), 1u);

		UMesh* vertexMesh = NewVertexMesh();
		MeshTriangle past = vertexMesh->Triangles[0];
		past.VertexIndices[2] = 6;
		vertexMesh->Triangles.Add(past);
		vertexMesh->Triangles.Add(vertexMesh->Triangles[0]);
		EXPECT_FALSE(DrawVertex(vertexMesh, 0));
		EXPECT_EQ(TakePolygons().size(), 1u);
	}

	// Face corners index the vertices after the special ones, through the
	// remap table when it has entries; a vertex past the table ends the mesh.
	TEST_F(MeshFacesTest, CornersSkipTheSpecialVerticesAndFollowTheRemap)
	{
		const vec3 up(0.0f, 0.0f, 1.0f);
		ULodMesh* mesh = NewLodMesh({ vec3(99.0f), vec3(1.0f, 0.0f, 0.0f), vec3(2.0f, 0.0f, 0.0f), vec3(3.0f, 0.0f, 0.0f) }, { up, up, up, up }, 3);
		mesh->SpecialVertexCount = 1;
		EXPECT_FALSE(DrawLod(0, MeshFrames(), mesh));
		qetest::RecordedRenderCall polygon = OnePolygon();
		ASSERT_EQ(polygon.Points.size(), 3u);
		EXPECT_FLOAT_EQ(polygon.Points[0].Point.x, 1.0f);
		EXPECT_FLOAT_EQ(polygon.Points[1].Point.x, 2.0f);
		EXPECT_FLOAT_EQ(polygon.Points[2].Point.x, 3.0f);

		mesh->VertexRemap.Add(0);
		mesh->VertexRemap.Add(3);
		mesh->VertexRemap.Add(1);
		mesh->VertexRemap.Add(2);
		EXPECT_FALSE(DrawLod(0, MeshFrames(), mesh));
		polygon = OnePolygon();
		ASSERT_EQ(polygon.Points.size(), 3u);
		EXPECT_FLOAT_EQ(polygon.Points[0].Point.x, 3.0f);
		EXPECT_FLOAT_EQ(polygon.Points[1].Point.x, 1.0f);
		EXPECT_FLOAT_EQ(polygon.Points[2].Point.x, 2.0f);

		mesh->VertexRemap.Resize(3);
		EXPECT_FALSE(DrawLod(0, MeshFrames(), mesh));
		EXPECT_TRUE(TakePolygons().empty());
	}

	// Wedge and triangle bytes scale by the first level's size over 255, so
	// 255 reaches the far edge.
	TEST_F(MeshFacesTest, TextureCoordinatesReachTheFarEdgeAt255)
	{
		Mesh->Wedges[0] = LodWedge{ 0, 255, 255 };
		Mesh->Wedges[1] = LodWedge{ 1, 0, 51 };
		Mesh->Wedges[2] = LodWedge{ 2, 128, 0 };
		EXPECT_FALSE(DrawLod(0));
		qetest::RecordedRenderCall polygon = OnePolygon();
		ASSERT_EQ(polygon.Points.size(), 3u);
		EXPECT_FLOAT_EQ(polygon.Points[0].U, 256.0f);
		EXPECT_FLOAT_EQ(polygon.Points[0].V, 64.0f);
		EXPECT_FLOAT_EQ(polygon.Points[1].U, 0.0f);
		EXPECT_FLOAT_EQ(polygon.Points[1].V, 12.8f);
		EXPECT_FLOAT_EQ(polygon.Points[2].U, 128.0f * 256.0f / 255.0f);
		EXPECT_FLOAT_EQ(polygon.Points[2].V, 0.0f);
		ASSERT_TRUE(polygon.Texture.has_value());
		EXPECT_EQ(polygon.Texture->Info.Texture, Texture);

		UMesh* vertexMesh = NewVertexMesh();
		const uint8_t bytes[6] = { 255, 255, 0, 51, 128, 0 };
		for (int i = 0; i < 6; i++)
			vertexMesh->Triangles[0].TexCoords[i] = bytes[i];
		EXPECT_FALSE(DrawVertex(vertexMesh, 0));
		polygon = OnePolygon();
		ASSERT_EQ(polygon.Points.size(), 3u);
		EXPECT_FLOAT_EQ(polygon.Points[0].U, 256.0f);
		EXPECT_FLOAT_EQ(polygon.Points[0].V, 64.0f);
		EXPECT_FLOAT_EQ(polygon.Points[1].V, 12.8f);
		EXPECT_FLOAT_EQ(polygon.Points[2].U, 128.0f * 256.0f / 255.0f);
	}

	// Environment mapping: the corner's position taken as a direction is
	// reflected about its normal and turned into view space (here the
	// game's axes: view x = world y, view y = -world z); the map is the
	// environment-map texture, not the slot's.
	TEST_F(MeshFacesTest, EnvironmentMappingReflectsIntoViewSpace)
	{
		mat4 axes;
		axes(0, 1) = 1.0f;
		axes(1, 2) = -1.0f;
		axes(2, 0) = 1.0f;
		axes(3, 3) = 1.0f;
		Renderer.View.Frame.WorldToView = axes;
		UTexture* map = NewTexture("MeshFacesEnvironment", 256, 128);
		Renderer.EnvironmentMapTexture = map;
		const float h = std::sqrt(0.5f);
		Mesh = NewLodMesh({ vec3(100.0f, 0.0f, 0.0f), vec3(0.0f, 100.0f, 0.0f), vec3(0.0f, 0.0f, 100.0f) },
			{ vec3(-h, h, 0.0f), vec3(0.0f, -h, -h), vec3(1.0f, 0.0f, 0.0f) }, 3);
		Actor->bMeshEnviroMap() = true;

		// Corner 0: direction +x about (-1, 1, 0)/sqrt 2 gives world +y, view
		// +x. Corner 1: +y about (0, -1, -1)/sqrt 2 gives world -z, view +y.
		// Corner 2: +z along a normal at right angles stays +z, view -y.
		EXPECT_FALSE(DrawLod(0));
		const qetest::RecordedRenderCall polygon = OnePolygon();
		ASSERT_EQ(polygon.Points.size(), 3u);
		ASSERT_TRUE(polygon.Texture.has_value());
		EXPECT_EQ(polygon.Texture->Info.Texture, map);
		EXPECT_EQ(polygon.Flags, PolyFlags::Environment | PolyFlags::RenderFog);
		const float u = 256.0f / 255.0f;
		const float v = 128.0f / 255.0f;
		const float expected[3][2] = { { 256.0f * u, 128.0f * v }, { 128.0f * u, 256.0f * v }, { 128.0f * u, 0.0f } };
		for (int k = 0; k < 3; k++)
		{
			SCOPED_TRACE(k);
			EXPECT_NEAR(polygon.Points[k].U, expected[k][0], 1e-3f);
			EXPECT_NEAR(polygon.Points[k].V, expected[k][1], 1e-3f);
		}

		// Without an environment map nothing is drawn.
		Renderer.EnvironmentMapTexture = nullptr;
		EXPECT_FALSE(DrawLod(0));
		EXPECT_TRUE(TakePolygons().empty());
	}

	// The direction is the one from the view point to the corner: the mesh
	// at (10000, 0, 0) seen from (9900, 0, 0) maps as the mesh at the origin
	// seen from (-100, 0, 0), which differs from the mesh seen from the
	// origin.
	TEST_F(MeshFacesTest, EnvironmentMappingLooksFromTheViewPoint)
	{
		mat4 axes;
		axes(0, 1) = 1.0f;
		axes(1, 2) = -1.0f;
		axes(2, 0) = 1.0f;
		axes(3, 3) = 1.0f;
		Renderer.EnvironmentMapTexture = NewTexture("MeshFacesEnvironment", 256, 128);
		const float h = std::sqrt(0.5f);
		Mesh = NewLodMesh({ vec3(100.0f, -50.0f, 20.0f), vec3(30.0f, 100.0f, 0.0f), vec3(0.0f, 40.0f, 100.0f) },
			{ vec3(-h, h, 0.0f), vec3(0.0f, -h, -h), vec3(1.0f, 0.0f, 0.0f) }, 3);
		Actor->bMeshEnviroMap() = true;

		auto coordinates = [&](const vec3& meshAt, const vec3& viewFrom) {
			ObjectMatrix = mat4::Translate(meshAt.x, meshAt.y, meshAt.z);
			Renderer.View.Frame.WorldToView = mat4::Multiply(axes, mat4::Translate(-viewFrom.x, -viewFrom.y, -viewFrom.z));
			EXPECT_FALSE(DrawLod(0));
			const qetest::RecordedRenderCall polygon = OnePolygon();
			std::vector<vec2> uv;
			for (const ShadedVertex& vertex : polygon.Points)
				uv.push_back(vec2(vertex.U, vertex.V));
			return uv;
		};
		const std::vector<vec2> far = coordinates(vec3(10000.0f, 0.0f, 0.0f), vec3(9900.0f, 0.0f, 0.0f));
		const std::vector<vec2> near = coordinates(vec3(0.0f), vec3(-100.0f, 0.0f, 0.0f));
		const std::vector<vec2> fromInside = coordinates(vec3(0.0f), vec3(0.0f));
		ASSERT_EQ(far.size(), 3u);
		ASSERT_EQ(near.size(), 3u);
		ASSERT_EQ(fromInside.size(), 3u);
		float moved = 0.0f;
		for (size_t k = 0; k < 3; k++)
		{
			SCOPED_TRACE(k);
			EXPECT_NEAR(far[k].x, near[k].x, 0.05f);
			EXPECT_NEAR(far[k].y, near[k].y, 0.05f);
			moved = std::max(moved, std::abs(near[k].x - fromInside[k].x) + std::abs(near[k].y - fromInside[k].y));
		}
		EXPECT_GT(moved, 10.0f) << "the view point changes the mapping";
	}

	// The vertex-light sum of one point with hand-made environments.
	TEST_F(MeshFacesTest, VertexLightSum)
	{
		const vec3 p(10.0f, 20.0f, 30.0f);
		const vec3 up(0.0f, 0.0f, 1.0f);
		const vec3 color(0.1f, 0.05f, 0.02f);

		// Ambient alone, times 3, clamped to 1.
		ExpectMfVec(ActorLightEnvironment::ShadePoint(MfEnvironment(vec3(0.1f, 0.2f, 0.4f)), p, up, false, false), vec3(0.3f, 0.6f, 1.0f));
		ExpectMfVec(ActorLightEnvironment::ShadePoint(MfEnvironment(vec3(0.5f)), p, up, false, false), vec3(1.0f));
		// Unlit: grey whatever the environment.
		ActorLightEnvironment lit = MfEnvironment(vec3(0.2f));
		AddMfLight(lit, p + up * 10.0f, 128.0f, color);
		ExpectMfVec(ActorLightEnvironment::ShadePoint(lit, p, up, true, false), vec3(0.5f));

		// A light exactly at its radius adds nothing; within it, it does.
		ActorLightEnvironment atRadius = MfEnvironment(vec3(0.0f));
		AddMfLight(atRadius, p + up * 128.0f, 128.0f, color);
		EXPECT_EQ(ActorLightEnvironment::ShadePoint(atRadius, p, up, false, false), vec3(0.0f));
		atRadius.Lights[0].Position = p + up * 127.0f;
		EXPECT_GT(ActorLightEnvironment::ShadePoint(atRadius, p, up, false, false).x, 0.0f);

		// Almost on the point: full strength (the falloff is clamped at 1)
		// times the cosine (0.8), scaled by the light scale.
		ActorLightEnvironment near = MfEnvironment(vec3(0.0f), 2.0f);
		AddMfLight(near, vec3(0.0006f, 0.0f, 0.0008f), 128.0f, color);
		ExpectMfVec(ActorLightEnvironment::ShadePoint(near, vec3(0.0f), up, false, false), color * (3.0f * 2.0f * 0.8f));

		// A light behind the point: nothing one-sided, its cosine's magnitude
		// two-sided, the same as the mirrored light in front.
		ActorLightEnvironment behind = MfEnvironment(vec3(0.01f));
		AddMfLight(behind, p + vec3(30.0f, 0.0f, -40.0f), 128.0f, color);
		ActorLightEnvironment front = MfEnvironment(vec3(0.01f));
		AddMfLight(front, p + vec3(30.0f, 0.0f, 40.0f), 128.0f, color);
		ExpectMfVec(ActorLightEnvironment::ShadePoint(behind, p, up, false, false), vec3(0.03f));
		const vec3 frontLight = ActorLightEnvironment::ShadePoint(front, p, up, false, false);
		EXPECT_GT(frontLight.x, 0.03f);
		ExpectMfVec(ActorLightEnvironment::ShadePoint(behind, p, up, false, true), frontLight);
		ExpectMfVec(ActorLightEnvironment::ShadePoint(front, p, up, false, true), frontLight);

		// Lights add up in order; a light exactly on the point has no
		// direction and adds nothing (and no NaN).
		ActorLightEnvironment both = front;
		AddMfLight(both, p, 128.0f, vec3(1.0f));
		ExpectMfVec(ActorLightEnvironment::ShadePoint(both, p, up, false, false), frontLight);
		ExpectMfVec(ActorLightEnvironment::ShadePoint(both, p, up, false, true), frontLight);
		AddMfLight(both, p + vec3(30.0f, 0.0f, 40.0f), 128.0f, color);
		ExpectMfVec(ActorLightEnvironment::ShadePoint(both, p, up, false, false), frontLight * 2.0f - vec3(0.03f));
	}

	// The drawn corners are lit from the light actor's lights and zone
	// ambient, with the normal turned by the normal matrix; two-sided
	// materials take back-facing lights; zone 0 and bUnlit give grey.
	TEST_F(MeshFacesTest, CornersAreLitFromTheLightActor)
	{
		// The actor's own glow, scale and lights are not the ones used.
		Actor->AmbientGlow() = 100;
		Actor->ScaleGlow() = 2.0f;
		UActor* carrier = NewActor("MeshFacesCarrier");
		carrier->AmbientGlow() = 10;
		carrier->ScaleGlow() = 0.5f;
		UActor* light = NewLight("MeshFacesLight", vec3(0.0f, 0.0f, -60.0f), 3, 64);
		carrier->Lights.Add(light);
		Actor->Lights.Add(NewLight("MeshFacesOwnLight", vec3(0.0f, 0.0f, 60.0f), 3, 255));

		// The environment the corners should see: the carrier's light, the
		// carrier's glow as ambient (the zone is black) and its light scale.
		ActorLightEnvironment expected = MfEnvironment(vec3(10.0f / 255.0f), 0.75f);
		AddMfLight(expected, light->Location(), 100.0f, GetLightColor(light));
		ASSERT_GT(GetLightColor(light).x + GetLightColor(light).y + GetLightColor(light).z, 0.0f);
		const vec3 ambientOnly = vec3(30.0f / 255.0f);

		// Normals point +z; the light is below: only ambient one-sided.
		EXPECT_FALSE(DrawLod(0, MeshFrames(), nullptr, carrier));
		qetest::RecordedRenderCall polygon = OnePolygon();
		ASSERT_EQ(polygon.Points.size(), 3u);
		for (const ShadedVertex& vertex : polygon.Points)
			ExpectMfVec(vertex.Light, ambientOnly);
		EXPECT_EQ(Host.ZonesAsked, std::vector<int32_t>{ 1 });

		// The normal matrix turns the normals to -z, towards the light.
		NormalMatrix = mat3();
		NormalMatrix(0, 0) = 1.0f;
		NormalMatrix(1, 1) = -1.0f;
		NormalMatrix(2, 2) = -1.0f;
		EXPECT_FALSE(DrawLod(0, MeshFrames(), nullptr, carrier));
		polygon = OnePolygon();
		ASSERT_EQ(polygon.Points.size(), 3u);
		const vec3 down(0.0f, 0.0f, -1.0f);
		for (const ShadedVertex& vertex : polygon.Points)
		{
			ExpectMfVec(vertex.Light, ActorLightEnvironment::ShadePoint(expected, vertex.Point, down, false, false));
			EXPECT_GT(vertex.Light.x + vertex.Light.y + vertex.Light.z, 3.0f * ambientOnly.x + 0.01f);
			EXPECT_FLOAT_EQ(vertex.LightAlpha, 1.0f);
		}
		NormalMatrix = mat3::Identity();

		// A two-sided material takes the light from behind.
		Mesh->Materials[0].MaterialFlags = int32_t(PolyFlags::TwoSided);
		EXPECT_FALSE(DrawLod(0, MeshFrames(), nullptr, carrier));
		polygon = OnePolygon();
		ASSERT_EQ(polygon.Points.size(), 3u);
		for (const ShadedVertex& vertex : polygon.Points)
			ExpectMfVec(vertex.Light, ActorLightEnvironment::ShadePoint(expected, vertex.Point, down, false, false));

		// Zone 0 and bUnlit: grey, whatever the lights.
		Actor->Region<PointRegion>().ZoneNumber = 0;
		EXPECT_FALSE(DrawLod(0, MeshFrames(), nullptr, carrier));
		for (const ShadedVertex& vertex : OnePolygon().Points)
			ExpectMfVec(vertex.Light, vec3(0.5f));
		Actor->Region<PointRegion>().ZoneNumber = 1;
		Actor->bUnlit() = true;
		EXPECT_FALSE(DrawLod(0, MeshFrames(), nullptr, carrier));
		for (const ShadedVertex& vertex : OnePolygon().Points)
			ExpectMfVec(vertex.Light, vec3(0.5f));
	}

	// The density integral of a light volume along the ray from the viewer
	// to the point, by Simpson's rule over the part of the ray inside the
	// sphere and before the point: 0.75 (1 - r²) per radius of length, with
	// r the distance from the centre in radii.
	double SimpsonVolumeDensity(const vec3& viewer, const vec3& point, const vec3& center, double radius)
	{
		const double dx = point.x - viewer.x, dy = point.y - viewer.y, dz = point.z - viewer.z;
		const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
		const double ux = dx / length, uy = dy / length, uz = dz / length;
		const double cx = (viewer.x - center.x) / radius, cy = (viewer.y - center.y) / radius, cz = (viewer.z - center.z) / radius;
		// Where the ray lies inside the sphere: x² + 2wx + |c|² - 1 < 0.
		const double w = ux * cx + uy * cy + uz * cz;
		const double k = cx * cx + cy * cy + cz * cz - 1.0;
		const double disc = w * w - k;
		if (disc < 0.0)
			return 0.0;
		const double a = std::max(0.0, -w - std::sqrt(disc));
		const double b = std::min(length / radius, std::sqrt(disc) - w);
		if (!(b > a))
			return 0.0;
		auto density = [&](double x) {
			const double px = cx + ux * x, py = cy + uy * x, pz = cz + uz * x;
			return 0.75 * (1.0 - (px * px + py * py + pz * pz));
		};
		const int steps = 2000;
		const double h = (b - a) / steps;
		double sum = density(a) + density(b);
		for (int i = 1; i < steps; i++)
			sum += density(a + h * i) * (i % 2 ? 4.0 : 2.0);
		return sum * h / 3.0;
	}

	// The fog of volumes in order: each covers the colour so far by its
	// amount and adds its own colour.
	vec4 ExpectedVolumeFog(const ActorLightEnvironment& environment, const vec3& point)
	{
		vec4 fog(0.0f);
		for (int32_t i = 0; i < environment.FogVolumeCount; i++)
		{
			const ActorLightEnvironment::FogVolume& volume = environment.FogVolumes[i];
			const double integral = SimpsonVolumeDensity(environment.Viewer, point, volume.Center, volume.Radius);
			const float cover = std::min(1.0f, float(4.0 * integral * volume.Density));
			const float amount = std::min(1.0f, 2.0f * cover * volume.OpacityFactor);
			fog.x = std::min(1.0f, cover * volume.Color.x + (1.0f - amount) * fog.x);
			fog.y = std::min(1.0f, cover * volume.Color.y + (1.0f - amount) * fog.y);
			fog.z = std::min(1.0f, cover * volume.Color.z + (1.0f - amount) * fog.z);
			fog.w = std::min(1.0f, amount + fog.w);
		}
		return fog;
	}

	void AddMfFogVolume(ActorLightEnvironment& environment, const vec3& center, float radius, float density, float opacity, const vec3& color)
	{
		ActorLightEnvironment::FogVolume& volume = environment.FogVolumes[environment.FogVolumeCount++];
		volume.Center = center;
		volume.Radius = radius;
		volume.Density = density;
		volume.OpacityFactor = opacity;
		volume.Color = color;
	}

	TEST_F(MeshFacesTest, VolumeFogMatchesTheDensityIntegral)
	{
		const vec3 center(0.0f);
		const vec3 color(0.2f, 0.4f, 0.6f);
		struct Case
		{
			const char* Name;
			vec3 Viewer;
			vec3 Point;
			bool Fogged;
		};
		const Case cases[] = {
			{ "through the middle", vec3(-300.0f, 0.0f, 0.0f), vec3(300.0f, 0.0f, 0.0f), true },
			{ "ending inside", vec3(-300.0f, 0.0f, 0.0f), vec3(20.0f, 10.0f, -5.0f), true },
			{ "from inside", vec3(10.0f, 20.0f, 5.0f), vec3(0.0f, 400.0f, 0.0f), true },
			{ "inside to inside", vec3(-30.0f, 20.0f, 5.0f), vec3(40.0f, -10.0f, 20.0f), true },
			{ "off centre", vec3(-300.0f, 60.0f, 30.0f), vec3(250.0f, -20.0f, 10.0f), true },
			{ "grazing", vec3(-300.0f, 99.0f, 0.0f), vec3(300.0f, 99.0f, 0.0f), true },
			{ "behind the viewer", vec3(-300.0f, 0.0f, 0.0f), vec3(-500.0f, 0.0f, 0.0f), false },
			{ "before the sphere", vec3(-300.0f, 0.0f, 0.0f), vec3(-150.0f, 0.0f, 0.0f), false },
			{ "missing it", vec3(-300.0f, 200.0f, 0.0f), vec3(300.0f, 200.0f, 0.0f), false },
		};
		int fogged = 0;
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Name);
			ActorLightEnvironment environment;
			environment.Viewer = c.Viewer;
			AddMfFogVolume(environment, center, 100.0f, 0.3f, 0.7f, color);
			const vec4 fog = ActorLightEnvironment::GetVolumeFog(environment, c.Point);
			ExpectMfVec(fog, ExpectedVolumeFog(environment, c.Point), 1e-4f);
			EXPECT_EQ(fog.w > 0.0f, c.Fogged);
			fogged += fog.w > 0.0f ? 1 : 0;

			// A second, denser volume over the first: the first is covered.
			AddMfFogVolume(environment, vec3(20.0f, 10.0f, 0.0f), 80.0f, 2.0f, 0.2f, vec3(0.9f, 0.1f, 0.3f));
			ExpectMfVec(ActorLightEnvironment::GetVolumeFog(environment, c.Point), ExpectedVolumeFog(environment, c.Point), 1e-4f);
		}
		EXPECT_EQ(fogged, 6);

		// No volumes, a point at the viewer, a volume without a size: no fog.
		ActorLightEnvironment environment;
		environment.Viewer = vec3(-300.0f, 0.0f, 0.0f);
		ExpectMfVec(ActorLightEnvironment::GetVolumeFog(environment, vec3(0.0f)), vec4(0.0f));
		AddMfFogVolume(environment, vec3(-300.0f, 0.0f, 0.0f), 100.0f, 0.3f, 0.7f, color);
		ExpectMfVec(ActorLightEnvironment::GetVolumeFog(environment, environment.Viewer), vec4(0.0f));
		environment.FogVolumes[0].Radius = 0.0f;
		ExpectMfVec(ActorLightEnvironment::GetVolumeFog(environment, vec3(0.0f)), vec4(0.0f));
	}

	// The story titles' opacity below 1 turns translucency into an alpha
	// blend and scales light and fog colour (not the fog amount); 1.5 counts
	// as 1. Other games and the blended forms ignore it.
	class MeshFacesOpacityTest : public MeshFacesTest
	{
	protected:
		// A light volume round the viewer and the mesh, already computed, and
		// a steady glow, so that the corners have light and fog.
		void AddFog()
		{
			UActor* volume = NewActor("MeshFacesVolume");
			volume->LightColor.Color = vec3(0.5f, 0.3f, 0.1f);
			volume->LightColor.Factors[0] = 0.5f;
			volume->LightColor.Factors[1] = 0.4f;
			volume->LightColor.Factors[2] = 800.0f;
			volume->LightColor.Location = vec3(-100.0f, 0.0f, 0.0f);
			LevelRenderData::Of(Level).VolumeLights.Add(volume);
			Actor->AmbientGlow() = 40;
		}

		qetest::RecordedRenderCall DrawWith(float opacity, int pass, bool blended = false)
		{
			PropertyRef<float>(Actor, { OpacityOffset, 1 }) = opacity;
			if (blended)
				DrawLodBlended(pass, MeshFrames(), {});
			else
				DrawLod(pass);
			return OnePolygon();
		}
	};

	TEST_F(MeshFacesOpacityTest, StoryOpacityBlendsAndScalesTheColours)
	{
		RunGame("HP");
		AddFog();
		Actor->Style() = 3;
		const qetest::RecordedRenderCall full = DrawWith(1.5f, 1);
		ASSERT_EQ(full.Points.size(), 3u);
		EXPECT_EQ(full.Flags, PolyFlags::Translucent | PolyFlags::RenderFog);
		for (const ShadedVertex& vertex : full.Points)
		{
			EXPECT_FLOAT_EQ(vertex.LightAlpha, 1.0f);
			EXPECT_GT(vertex.Light.x, 0.0f);
			EXPECT_GT(vertex.Fog.x, 0.0f);
			EXPECT_GT(vertex.Fog.w, 0.0f);
		}

		PropertyRef<float>(Actor, { OpacityOffset, 1 }) = 0.5f;
		EXPECT_TRUE(DrawLod(0));
		EXPECT_TRUE(TakePolygons().empty());
		const qetest::RecordedRenderCall half = DrawWith(0.5f, 1);
		ASSERT_EQ(half.Points.size(), 3u);
		EXPECT_EQ(half.Flags, PolyFlags::AlphaBlend | PolyFlags::RenderFog);
		for (int k = 0; k < 3; k++)
		{
			SCOPED_TRACE(k);
			const ShadedVertex& a = full.Points[k];
			const ShadedVertex& b = half.Points[k];
			ExpectMfVec(b.Light, a.Light * 0.5f);
			ExpectMfVec(b.Fog, vec4(a.Fog.x * 0.5f, a.Fog.y * 0.5f, a.Fog.z * 0.5f, a.Fog.w));
			EXPECT_FLOAT_EQ(b.LightAlpha, 0.5f);
		}

		// An opaque style with opacity below 1 moves to the translucent pass.
		Actor->Style() = 1;
		PropertyRef<float>(Actor, { OpacityOffset, 1 }) = 0.5f;
		EXPECT_TRUE(DrawLod(0));
		EXPECT_EQ(DrawWith(0.5f, 1).Flags, PolyFlags::AlphaBlend | PolyFlags::RenderFog);
		// Modulated loses its bit too.
		Actor->Style() = 4;
		EXPECT_EQ(DrawWith(0.5f, 1).Flags, PolyFlags::AlphaBlend | PolyFlags::RenderFog);
	}

	TEST_F(MeshFacesOpacityTest, OpacityIsOnlyForTheStoryTitlesUnblendedForms)
	{
		AddFog();
		Actor->Style() = 3;
		struct Case
		{
			const char* Game;
			bool Blended;
		};
		for (const Case& c : { Case{ "UnrealTournament", false }, Case{ "DeusEx", true }, Case{ "HP", true }, Case{ "Game", true } })
		{
			SCOPED_TRACE(std::string(c.Game) + (c.Blended ? " blended" : ""));
			RunGame(c.Game);
			const qetest::RecordedRenderCall polygon = DrawWith(0.5f, 1, c.Blended);
			EXPECT_EQ(polygon.Flags, PolyFlags::Translucent | PolyFlags::RenderFog);
			for (const ShadedVertex& vertex : polygon.Points)
				EXPECT_FLOAT_EQ(vertex.LightAlpha, 1.0f);
		}
		RunGame("Game");
		EXPECT_EQ(DrawWith(0.5f, 1).Flags, PolyFlags::AlphaBlend | PolyFlags::RenderFog);
	}

	// The drawn fog is the fog of the level's light volumes on the line of
	// sight at each corner.
	TEST_F(MeshFacesOpacityTest, CornersCarryTheVolumeFog)
	{
		AddFog();
		EXPECT_FALSE(DrawLod(0));
		const qetest::RecordedRenderCall polygon = OnePolygon();
		ASSERT_EQ(polygon.Points.size(), 3u);
		ActorLightEnvironment environment;
		environment.Viewer = Host.View;
		AddMfFogVolume(environment, vec3(-100.0f, 0.0f, 0.0f), 800.0f, 0.5f, 0.4f, vec3(0.5f, 0.3f, 0.1f));
		for (const ShadedVertex& vertex : polygon.Points)
		{
			EXPECT_GT(vertex.Fog.w, 0.0f);
			ExpectMfVec(vertex.Fog, ExpectedVolumeFog(environment, vertex.Point), 1e-4f);
		}
	}
}
