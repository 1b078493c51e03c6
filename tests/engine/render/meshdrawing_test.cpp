// The placement of meshes: the animation frames of the main channel and of
// Deus Ex's blend channels, the textures of a mesh's slots and its
// environment map, the special vertices of LOD meshes, and the third-person
// weapon a pawn carries on its special triangle or, in the story titles, on
// a bone of its pose.

#include "level/actor.h"
#include "level/actors.h"
#include "level/hp1actorproperties.h"
#include "level/pawn.h"
#include "level/propertyoffsets_actor.h"
#include "level/propertyoffsets_level.h"
#include "package/meshes.h"
#include "package/objectproperties.h"
#include "package/properties.h"
#include "package/ufield.h"
#include "package/textures.h"
#include "recordingrenderdevice.h"
#include "render/meshdrawing.h"
#include "render/renderhooks.h"
#include "render/rendersubsystem.h"
#include "render/sceneview.h"
#include "runninggamescope.h"
#include "support/propertyblocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
	// The script properties the mesh placement reads, in one block layout.
	constexpr uint64_t LevelOffset = 0;
	constexpr uint64_t FlagsOffset = 8;
	constexpr uint64_t MeshOffset = 16;
	constexpr uint64_t OwnerOffset = 24;
	constexpr uint64_t SkinOffset = 32;
	constexpr uint64_t TextureOffset = 40;
	constexpr uint64_t MultiSkinsOffset = 48;
	constexpr uint64_t AnimSequenceOffset = 112;
	constexpr uint64_t AnimFrameOffset = 120;
	constexpr uint64_t DrawScaleOffset = 124;
	constexpr uint64_t BlendAnimSequenceOffset = 128;
	constexpr uint64_t BlendAnimFrameOffset = 160;
	constexpr uint64_t RegionOffset = 176;
	constexpr uint64_t LocationOffset = 192;
	constexpr uint64_t PrePivotOffset = 204;
	constexpr uint64_t RotationOffset = 216;
	constexpr uint64_t WeaponOffset = 232;
	constexpr uint64_t ThirdPersonMeshOffset = 240;
	constexpr uint64_t ThirdPersonScaleOffset = 248;
	constexpr uint64_t EnvironmentMapOffset = 256;
	constexpr uint64_t StyleOffset = 264;
	constexpr uint64_t FatnessOffset = 265;
	constexpr uint64_t OpacityOffset = 268;
	constexpr uint64_t BlockSize = 320;
	constexpr uint32_t HiddenBit = 1;
	constexpr uint32_t AnimByOwnerBit = 2;
	// The face flags the mesh drawing reads once per mesh.
	constexpr uint32_t NoSmoothBit = 4;
	constexpr uint32_t SelectedBit = 8;
	constexpr uint32_t EnviroMapBit = 16;
	constexpr uint32_t CurvyBit = 32;
	constexpr uint32_t UnlitBit = 64;

	// The story titles' weapon bone: records what the mesh drawing hands over.
	struct WeaponBoneHooks : RenderStoryHooks
	{
		bool UpdateWeaponTransform(UPawn* /*pawn*/, mat4& out) override
		{
			Calls.push_back("UpdateWeaponTransform");
			if (!HasBone)
				return false;
			out = Bone;
			return true;
		}
		void SetAttachedTransform(UActor* weapon, const mat4& matrix, float drawScale) override
		{
			Calls.push_back("SetAttachedTransform " + weapon->Name.ToString() + " " + std::to_string(drawScale));
			Attached = matrix;
		}
		void ClearAttachedTransform() override { Calls.push_back("ClearAttachedTransform"); }

		bool HasBone = false;
		mat4 Bone = mat4::Identity();
		mat4 Attached;
		std::vector<std::string> Calls;
	};

	class MeshDrawingTest : public ::testing::Test
	{
	protected:
		MeshDrawingTest() : game("UnrealTournament"), renderer(&device), view(&renderer)
		{
			game.info.EngineVersion = 469;
			savedActor = PropOffsets_Actor;
			savedPawn = PropOffsets_Pawn;
			savedInventory = PropOffsets_Inventory;
			savedZone = PropOffsets_ZoneInfo;
			PropOffsets_Actor.Level = { LevelOffset, 1 };
			PropOffsets_Actor.bHidden = { FlagsOffset, HiddenBit };
			PropOffsets_Actor.bAnimByOwner = { FlagsOffset, AnimByOwnerBit };
			PropOffsets_Actor.Mesh = { MeshOffset, 1 };
			PropOffsets_Actor.Owner = { OwnerOffset, 1 };
			PropOffsets_Actor.Skin = { SkinOffset, 1 };
			PropOffsets_Actor.Texture = { TextureOffset, 1 };
			PropOffsets_Actor.MultiSkins = { MultiSkinsOffset, 1 };
			PropOffsets_Actor.AnimSequence = { AnimSequenceOffset, 1 };
			PropOffsets_Actor.AnimFrame = { AnimFrameOffset, 1 };
			PropOffsets_Actor.DrawScale = { DrawScaleOffset, 1 };
			PropOffsets_Actor.BlendAnimSequence = { BlendAnimSequenceOffset, 1 };
			PropOffsets_Actor.BlendAnimFrame = { BlendAnimFrameOffset, 1 };
			PropOffsets_Actor.Region = { RegionOffset, 1 };
			PropOffsets_Actor.Location = { LocationOffset, 1 };
			PropOffsets_Actor.PrePivot = { PrePivotOffset, 1 };
			PropOffsets_Actor.Rotation = { RotationOffset, 1 };
			PropOffsets_Pawn.Weapon = { WeaponOffset, 1 };
			PropOffsets_Inventory.ThirdPersonMesh = { ThirdPersonMeshOffset, 1 };
			PropOffsets_Inventory.ThirdPersonScale = { ThirdPersonScaleOffset, 1 };
			PropOffsets_ZoneInfo.EnvironmentMap = { EnvironmentMapOffset, 1 };
			PropOffsets_Actor.Style = { StyleOffset, 1 };
			PropOffsets_Actor.Fatness = { FatnessOffset, 1 };
			PropOffsets_Actor.bNoSmooth = { FlagsOffset, NoSmoothBit };
			PropOffsets_Actor.bSelected = { FlagsOffset, SelectedBit };
			PropOffsets_Actor.bMeshEnviroMap = { FlagsOffset, EnviroMapBit };
			PropOffsets_Actor.bMeshCurvy = { FlagsOffset, CurvyBit };
			PropOffsets_Actor.bUnlit = { FlagsOffset, UnlitBit };
			view.Device = &device;

			// The story titles' Actor class, with the Opacity their faces read.
			actorClass = GC::New<UClass>(NameString("MeshDrawingActor"), nullptr, ObjectFlags(0));
			actorClass->PropertyData.Init(actorClass);
			UProperty* opacity = GC::New<UFloatProperty>(NameString("Opacity"), nullptr, ObjectFlags(0));
			opacity->DataOffset = OpacityOffset;
			actorClass->Properties.Add(opacity);
			HP1ActorProperties::Bind(actorClass);
		}

		~MeshDrawingTest() override
		{
			RenderStoryHooks::Install(nullptr);
			PropOffsets_Actor = savedActor;
			PropOffsets_Pawn = savedPawn;
			PropOffsets_Inventory = savedInventory;
			PropOffsets_ZoneInfo = savedZone;
		}

		template<typename T = UActor>
		T* NewActor(const std::string& name)
		{
			T* actor = blocks.New<T>(name, actorClass);
			actor->DrawScale() = 1.0f;
			PropertyRef<float>(actor, { OpacityOffset, 1 }) = 1.0f;
			return actor;
		}

		// A mesh of the given class with `vertices` vertices a frame, `frames`
		// frames (vertex v of frame f at (f, v, 0)) and the sequences given as
		// (name, start, count).
		template<typename T>
		T* NewMesh(const std::string& name, int32_t vertices, int32_t frames, const std::vector<MeshSequence>& sequences)
		{
			T* mesh = GC::New<T>(NameString(name), nullptr, ObjectFlags(0));
			mesh->FrameVertexCount = vertices;
			mesh->FrameCount = frames;
			for (int32_t f = 0; f < frames; f++)
			{
				for (int32_t v = 0; v < vertices; v++)
				{
					mesh->Vertices.Add(vec3(float(f), float(v), 0.0f));
					mesh->VertexNormals.Add(vec3(0.0f, 0.0f, 1.0f));
				}
			}
			for (const MeshSequence& sequence : sequences)
				mesh->Sequences.Add(sequence);
			mesh->MeshTransform = mat4::Identity();
			return mesh;
		}

		static MeshSequence Sequence(const char* name, int32_t start, int32_t count)
		{
			MeshSequence sequence;
			sequence.Name = NameString(name);
			sequence.StartFrame = start;
			sequence.FrameTotal = count;
			return sequence;
		}

		// A LOD mesh of one frame whose three special vertices are the corners
		// given and whose one special face uses them.
		ULodMesh* NewSpecialTriangleMesh(const std::string& name, const vec3& p1, const vec3& p2, const vec3& p3)
		{
			auto* mesh = NewMesh<ULodMesh>(name, 3, 1, { Sequence("All", 0, 1) });
			mesh->Vertices[0] = p1;
			mesh->Vertices[1] = p2;
			mesh->Vertices[2] = p3;
			mesh->SpecialVertexCount = 3;
			LodFace face;
			face.Wedge0 = 0;
			face.Wedge1 = 1;
			face.Wedge2 = 2;
			mesh->ExtraFaces.Add(face);
			return mesh;
		}

		UTexture* NewTexture(const std::string& name)
		{
			return GC::New<UTexture>(NameString(name), nullptr, ObjectFlags(0));
		}

		qetest::RunningGameScope game;
		qetest::RecordingRenderDevice device;
		RenderSubsystem renderer;
		SceneView view;
		qetest::PropertyBlocks blocks{ BlockSize };

	private:
		UClass* actorClass = nullptr;
		PropertyOffsets_Actor savedActor;
		PropertyOffsets_Pawn savedPawn;
		PropertyOffsets_Inventory savedInventory;
		PropertyOffsets_ZoneInfo savedZone;
	};

	void ExpectNear(const vec3& actual, const vec3& expected, const char* what)
	{
		EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
		EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
		EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
	}
}

TEST_F(MeshDrawingTest, MainChannelFramesFollowTheAnimationPosition)
{
	// Ten frames from frame 20, 100 vertices a frame; the tween record holds
	// the pose the actor left.
	auto* mesh = NewMesh<UMesh>("Walker", 100, 30, { Sequence("Idle", 0, 5), Sequence("Walk", 20, 10) });
	UActor* actor = NewActor("Walker0");
	actor->Mesh() = mesh;
	actor->AnimSequence() = NameString("Walk");
	actor->AnimTween[0] = { 500, 600, 0.3f };

	struct Case
	{
		float AnimFrame;
		MeshFrames Expected;
	};
	const Case cases[] = {
		{ 0.25f, { 2200, 2300, 0, 0.5f, 0.0f } },
		// The last frame tweens to the first.
		{ 0.95f, { 2900, 2000, 0, 0.5f, 0.0f } },
		// Tweening in: the remembered pose blended towards the first frame.
		{ -0.05f, { 500, 600, 2000, 0.3f, 0.5f } },
		{ -0.2f, { 500, 600, 2000, 0.3f, 0.0f } },
		// Past the end the alpha is the position less the frame number.
		{ 1.05f, { 2000, 2100, 0, 10.5f, 0.0f } },
	};
	for (const Case& c : cases)
	{
		actor->AnimFrame() = c.AnimFrame;
		MeshFrames frames;
		ASSERT_TRUE(ChooseMeshFrames(actor, mesh, frames)) << c.AnimFrame;
		EXPECT_EQ(frames.A, c.Expected.A) << c.AnimFrame;
		EXPECT_EQ(frames.B, c.Expected.B) << c.AnimFrame;
		EXPECT_EQ(frames.C, c.Expected.C) << c.AnimFrame;
		EXPECT_NEAR(frames.TweenAlpha, c.Expected.TweenAlpha, 1e-4f) << c.AnimFrame;
		EXPECT_NEAR(frames.BlendAlpha, c.Expected.BlendAlpha, 1e-4f) << c.AnimFrame;
	}

	// A sequence the mesh lacks plays its first one.
	actor->AnimSequence() = NameString("Swim");
	actor->AnimFrame() = 0.5f;
	MeshFrames frames;
	ASSERT_TRUE(ChooseMeshFrames(actor, mesh, frames));
	EXPECT_EQ(frames.A, 200);
	EXPECT_EQ(frames.B, 300);
}

TEST_F(MeshDrawingTest, UndrawableFramesDrawNothing)
{
	auto* empty = NewMesh<UMesh>("Empty", 4, 1, {});
	auto* noFrames = NewMesh<UMesh>("NoFrames", 4, 1, { Sequence("All", 0, 0) });
	auto* fine = NewMesh<UMesh>("Fine", 4, 2, { Sequence("All", 0, 2) });
	UActor* actor = NewActor("Actor0");
	MeshFrames frames;
	EXPECT_FALSE(ChooseMeshFrames(actor, empty, frames)) << "a mesh without sequences";
	EXPECT_FALSE(ChooseMeshFrames(actor, noFrames, frames)) << "a sequence of no frames";
	for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
	{
		actor->AnimFrame() = bad;
		EXPECT_FALSE(ChooseMeshFrames(actor, fine, frames)) << bad;
	}
	// A huge but finite position stays inside the sequence.
	actor->AnimFrame() = 3.0e30f;
	ASSERT_TRUE(ChooseMeshFrames(actor, fine, frames));
	EXPECT_TRUE(frames.A == 0 || frames.A == 4);
	EXPECT_TRUE(frames.B == 0 || frames.B == 4);
}

TEST_F(MeshDrawingTest, AnimByOwnerTakesTheOwnersAnimationFromEngine220)
{
	auto* mesh = NewMesh<UMesh>("Mesh", 10, 20, { Sequence("A", 0, 10), Sequence("B", 10, 10) });
	UActor* owner = NewActor("Owner0");
	owner->AnimSequence() = NameString("B");
	owner->AnimFrame() = 0.5f;
	UActor* actor = NewActor("Attached0");
	actor->AnimSequence() = NameString("A");
	actor->AnimFrame() = 0.1f;
	actor->bAnimByOwner() = true;

	struct Case
	{
		int32_t EngineVersion;
		bool HasOwner;
		int64_t ExpectedA;
	};
	const Case cases[] = {
		{ 469, true, 150 },
		{ 220, true, 150 },
		{ 469, false, 10 },
		{ 219, true, 10 },
	};
	for (const Case& c : cases)
	{
		game.info.EngineVersion = c.EngineVersion;
		actor->Owner() = c.HasOwner ? owner : nullptr;
		MeshFrames frames;
		ASSERT_TRUE(ChooseMeshFrames(actor, mesh, frames));
		EXPECT_EQ(frames.A, c.ExpectedA) << c.EngineVersion << (c.HasOwner ? " with owner" : " without owner");
	}
}

TEST_F(MeshDrawingTest, BlendChannelsArePackedInSlotOrder)
{
	auto* mesh = NewMesh<UMesh>("Mesh", 10, 40, { Sequence("Base", 0, 10), Sequence("Wave", 10, 10), Sequence("Nod", 30, 10) });
	UActor* actor = NewActor("Actor0");
	auto& names = actor->BlendAnimSequence<PropertyArray<NameString, 4>>();
	auto& positions = actor->BlendAnimFrame<PropertyArray<float, 4>>();
	// Slot 0 empty, slot 1 playing, slot 2 names no sequence, slot 3 tweening
	// in without a remembered pose.
	names[1] = NameString("Wave");
	positions[1] = 0.25f;
	names[2] = NameString("Missing");
	names[3] = NameString("Nod");
	positions[3] = -0.25f;

	MeshBlendChannel channels[MaxMeshBlendChannels];
	ASSERT_EQ(ChooseMeshBlendChannels(actor, mesh, channels), 2);
	EXPECT_EQ(channels[0].A, 120);
	EXPECT_EQ(channels[0].B, 130);
	EXPECT_NEAR(channels[0].TweenAlpha, 0.5f, 1e-5f);
	EXPECT_EQ(channels[0].Weight, 1.0f);
	EXPECT_EQ(channels[1].A, 300);
	EXPECT_EQ(channels[1].B, 300);
	EXPECT_EQ(channels[1].C, 300);
	EXPECT_NEAR(channels[1].Weight, 0.0f, 1e-5f) << "c = -2.5 clamps the weight to 0";

	// With a remembered pose the channel tweens from it at full weight.
	positions[3] = -0.05f;
	actor->AnimTween[4] = { 70, 80, 0.25f };
	ASSERT_EQ(ChooseMeshBlendChannels(actor, mesh, channels), 2);
	EXPECT_EQ(channels[1].A, 70);
	EXPECT_EQ(channels[1].B, 80);
	EXPECT_EQ(channels[1].C, 300);
	EXPECT_NEAR(channels[1].TweenAlpha, 0.25f, 1e-6f);
	EXPECT_NEAR(channels[1].SecondAlpha, 0.5f, 1e-5f);
	EXPECT_EQ(channels[1].Weight, 1.0f);
}

TEST_F(MeshDrawingTest, SlotTexturesAndEnvironmentMap)
{
	auto* mesh = NewMesh<ULodMesh>("Mesh", 3, 1, { Sequence("All", 0, 1) });
	UTexture* meshSlot0 = NewTexture("MeshSlot0");
	UTexture* meshSlot1 = NewTexture("MeshSlot1");
	mesh->Textures.Add(meshSlot0);
	mesh->Textures.Add(meshSlot1);
	mesh->Textures.Add(nullptr);
	mesh->Textures.Add(nullptr);
	mesh->Materials.Resize(3);
	UTexture* skin = NewTexture("Skin");
	UTexture* multi2 = NewTexture("Multi2");
	UTexture* ownTexture = NewTexture("OwnTexture");
	UTexture* zoneMap = NewTexture("ZoneMap");
	UTexture* levelMap = NewTexture("LevelMap");

	auto* zone = NewActor<UZoneInfo>("Zone0");
	zone->EnvironmentMap() = zoneMap;
	auto* levelInfo = NewActor<ULevelInfo>("LevelInfo0");
	levelInfo->EnvironmentMap() = levelMap;
	UActor* actor = NewActor("Actor0");
	actor->Mesh() = mesh;
	actor->Level() = levelInfo;
	actor->Skin() = skin;
	actor->MultiSkins()[2] = multi2;

	view.SetupLodMeshTextures(actor, mesh);
	const Array<UTexture*>& table = renderer.MeshTextureTable;
	ASSERT_EQ(table.Count, 4u);
	EXPECT_EQ(table[0], skin) << "Skin shows in slot 0 over the mesh's texture";
	EXPECT_EQ(table[1], meshSlot1);
	EXPECT_EQ(table[2], multi2);
	EXPECT_EQ(table[3], skin) << "an empty mesh slot takes the Skin";
	EXPECT_EQ(renderer.EnvironmentMapTexture, levelMap) << "no Texture and no zone: the level's map";

	// The last multi-skin below the material count fills a slot with nothing else.
	actor->Skin() = nullptr;
	view.SetupLodMeshTextures(actor, mesh);
	EXPECT_EQ(table[3], multi2);
	actor->MultiSkins()[2] = nullptr;
	view.SetupLodMeshTextures(actor, mesh);
	EXPECT_EQ(table[3], nullptr);

	// MultiSkins count from engine 220 only.
	actor->MultiSkins()[0] = multi2;
	game.info.EngineVersion = 200;
	view.SetupLodMeshTextures(actor, mesh);
	EXPECT_EQ(table[0], meshSlot0);
	game.info.EngineVersion = 469;
	view.SetupLodMeshTextures(actor, mesh);
	EXPECT_EQ(table[0], multi2);

	// The zone's map, and the actor's own Texture over both.
	actor->Region<PointRegion>().Zone = zone;
	view.SetupLodMeshTextures(actor, mesh);
	EXPECT_EQ(renderer.EnvironmentMapTexture, zoneMap);
	actor->Texture() = ownTexture;
	view.SetupLodMeshTextures(actor, mesh);
	EXPECT_EQ(renderer.EnvironmentMapTexture, ownTexture);

	// The table only grows: a smaller mesh leaves the later entries.
	auto* small = NewMesh<UMesh>("Small", 3, 1, { Sequence("All", 0, 1) });
	small->Textures.Add(nullptr);
	view.SetupVertexMeshTextures(actor, small);
	EXPECT_EQ(table.Count, 4u);
	EXPECT_EQ(table[0], multi2);
	EXPECT_EQ(table[1], meshSlot1);
}

TEST_F(MeshDrawingTest, SpecialVerticesFollowTheFramesAndStopOutsideThePositions)
{
	auto* mesh = NewMesh<ULodMesh>("Mesh", 4, 3, { Sequence("All", 0, 3) });
	mesh->SpecialVertexCount = 1;
	LodFace face;
	face.Wedge0 = 0;
	face.Wedge1 = 1;
	face.Wedge2 = 3;
	mesh->ExtraFaces.Add(face);
	const mat4 lift = mat4::Translate(0.0f, 0.0f, 10.0f);

	SpecialVertexList list;
	MeshFrames frames{ 4, 8, 0, 0.25f, 0.0f };
	CollectSpecialVertices(list, mesh, lift, frames);
	ASSERT_EQ(list.Count, 3u);
	ExpectNear(list[0], vec3(1.25f, 0.0f, 10.0f), "corner 0");
	ExpectNear(list[2], vec3(1.25f, 3.0f, 10.0f), "corner 2");

	// Blended towards frame C.
	list.Clear();
	frames = { 0, 0, 8, 0.0f, 0.5f };
	CollectSpecialVertices(list, mesh, mat4::Identity(), frames);
	ASSERT_EQ(list.Count, 3u);
	ExpectNear(list[1], vec3(1.0f, 1.0f, 0.0f), "blended corner");

	// A remap entry past the positions ends the collection at that corner,
	// and a remap table too short ends it too.
	mesh->VertexRemap.Add(0);
	mesh->VertexRemap.Add(1);
	list.Clear();
	CollectSpecialVertices(list, mesh, mat4::Identity(), MeshFrames{ 8, 8, 0, 0.0f, 0.0f });
	EXPECT_EQ(list.Count, 2u);
	mesh->VertexRemap.Add(2);
	mesh->VertexRemap.Add(400);
	list.Clear();
	CollectSpecialVertices(list, mesh, mat4::Identity(), MeshFrames{ 8, 8, 0, 0.0f, 0.0f });
	EXPECT_EQ(list.Count, 2u);
}

TEST_F(MeshDrawingTest, SpecialTriangleFrameMatchesAHandCalculation)
{
	// X along P1 -> P2 (world Y), Y = X x (P3 - P1) = Y x X = -Z, Z = X x Y = -X;
	// placed at the midpoint of P1 and P3.
	const vec3 p1(10.0f, 0.0f, 0.0f);
	const vec3 p2(10.0f, 4.0f, 0.0f);
	const vec3 p3(14.0f, 2.0f, 0.0f);
	const mat4 frame = SpecialTriangleFrame(p1, p2, p3);
	ExpectNear(mat4::TransformVector(frame, vec3(1.0f, 0.0f, 0.0f)), vec3(0.0f, 1.0f, 0.0f), "X");
	ExpectNear(mat4::TransformVector(frame, vec3(0.0f, 1.0f, 0.0f)), vec3(0.0f, 0.0f, -1.0f), "Y");
	ExpectNear(mat4::TransformVector(frame, vec3(0.0f, 0.0f, 1.0f)), vec3(-1.0f, 0.0f, 0.0f), "Z");
	ExpectNear(mat4::TransformPoint(frame, vec3(0.0f)), vec3(12.0f, 1.0f, 0.0f), "origin");

	// A degenerate triangle gives zero axes, not NaNs.
	const mat4 flat = SpecialTriangleFrame(p1, p1, p3);
	for (float value : flat.Matrix)
		EXPECT_TRUE(std::isfinite(value));
}

TEST_F(MeshDrawingTest, PawnCarriesItsWeaponOnTheSpecialTriangle)
{
	// The pawn's special triangle at P1, P2, P3; the weapon's own special
	// vertex shows where its mesh is placed: the weapon's corners follow the
	// pawn's in the list.
	UPawn* pawn = NewActor<UPawn>("Pawn0");
	pawn->Mesh() = NewSpecialTriangleMesh("PawnMesh", vec3(10.0f, 0.0f, 0.0f), vec3(10.0f, 4.0f, 0.0f), vec3(14.0f, 2.0f, 0.0f));
	auto* weapon = NewActor<UInventory>("Weapon0");
	ULodMesh* weaponMesh = NewSpecialTriangleMesh("WeaponMesh", vec3(1.0f, 0.0f, 0.0f), vec3(0.0f, 1.0f, 0.0f), vec3(0.0f, 0.0f, 1.0f));
	weaponMesh->MeshTransform = mat4::Translate(0.0f, 0.0f, 0.5f);
	weapon->ThirdPersonMesh() = weaponMesh;
	weapon->ThirdPersonScale() = 2.0f;

	struct Case
	{
		const char* Name;
		bool HasWeapon;
		bool HasThirdPersonMesh;
		bool Hidden;
		uint64_t Expected;
	};
	const Case cases[] = {
		{ "no weapon", false, false, false, 3 },
		{ "a weapon without a third-person mesh", true, false, false, 3 },
		{ "a weapon", true, true, false, 6 },
		{ "a hidden weapon", true, true, true, 6 },
	};
	for (const Case& c : cases)
	{
		pawn->Weapon() = c.HasWeapon ? weapon : nullptr;
		weapon->ThirdPersonMesh() = c.HasThirdPersonMesh ? weaponMesh : nullptr;
		weapon->bHidden() = c.Hidden;
		SpecialVertexList list;
		view.DrawMesh(list, pawn, 0);
		EXPECT_EQ(list.Count, c.Expected) << c.Name;
	}

	// W = frame x scale 2 x the weapon mesh's own matrix.
	weapon->bHidden() = false;
	SpecialVertexList list;
	view.DrawMesh(list, pawn, 0);
	ASSERT_EQ(list.Count, 6u);
	const mat4 expected = mat4::Multiply(mat4::Multiply(SpecialTriangleFrame(list[0], list[1], list[2]), mat4::Scale(2.0f, 2.0f, 2.0f)), weaponMesh->MeshTransform);
	ExpectNear(list[3], mat4::TransformPoint(expected, vec3(1.0f, 0.0f, 0.0f)), "weapon corner 0");
	// By hand: the corner (1, 0, 1) after the lift and scale is (2, 0, 3);
	// X = (0, 1, 0), Y = (0, 0, -1), Z = (-1, 0, 0), origin (12, 1, 0).
	ExpectNear(list[5], vec3(12.0f - 3.0f, 1.0f, 0.0f), "weapon corner 2");

	// A pawn whose mesh is a plain vertex mesh has no special triangle.
	pawn->Mesh() = NewMesh<UMesh>("PlainPawn", 3, 1, { Sequence("All", 0, 1) });
	list.Clear();
	view.DrawMesh(list, pawn, 0);
	EXPECT_EQ(list.Count, 0u);
}

TEST_F(MeshDrawingTest, StoryTitlesCarryTheWeaponOnTheBone)
{
	game.info.GameExecutableName = "HP";
	WeaponBoneHooks hooks;
	RenderStoryHooks::Install(&hooks);
	UPawn* pawn = NewActor<UPawn>("Pawn0");
	pawn->Mesh() = NewSpecialTriangleMesh("PawnMesh", vec3(10.0f, 0.0f, 0.0f), vec3(10.0f, 4.0f, 0.0f), vec3(14.0f, 2.0f, 0.0f));
	auto* weapon = NewActor<UInventory>("Wand0");
	weapon->ThirdPersonMesh() = NewSpecialTriangleMesh("WandMesh", vec3(1.0f, 0.0f, 0.0f), vec3(0.0f, 1.0f, 0.0f), vec3(0.0f, 0.0f, 1.0f));
	weapon->ThirdPersonScale() = 0.5f;
	pawn->Weapon() = weapon;

	// With the bone the weapon is placed on it, between the attachment calls.
	hooks.HasBone = true;
	hooks.Bone = mat4::Translate(100.0f, 0.0f, 0.0f);
	SpecialVertexList list;
	view.DrawMesh(list, pawn, 0);
	ASSERT_EQ(list.Count, 6u);
	ExpectNear(list[3], vec3(100.5f, 0.0f, 0.0f), "weapon corner on the bone");
	const std::vector<std::string> expected = { "UpdateWeaponTransform", "SetAttachedTransform Wand0 0.500000", "ClearAttachedTransform" };
	EXPECT_EQ(hooks.Calls, expected);

	// A hidden weapon is never drawn on the bone.
	weapon->bHidden() = true;
	hooks.Calls.clear();
	list.Clear();
	view.DrawMesh(list, pawn, 0);
	EXPECT_EQ(list.Count, 3u);
	EXPECT_EQ(hooks.Calls, std::vector<std::string>{ "UpdateWeaponTransform" });

	// Without a bone the special triangle carries it, hidden or not.
	hooks.HasBone = false;
	list.Clear();
	view.DrawMesh(list, pawn, 0);
	EXPECT_EQ(list.Count, 6u);
}

TEST_F(MeshDrawingTest, ActorIsPlacedByLocationPrePivotRotationAndScale)
{
	auto* mesh = NewSpecialTriangleMesh("Mesh", vec3(1.0f, 0.0f, 0.0f), vec3(0.0f, 1.0f, 0.0f), vec3(0.0f, 0.0f, 1.0f));
	mesh->MeshTransform = mat4::Translate(1.0f, 0.0f, 0.0f);
	UActor* actor = NewActor("Actor0");
	actor->Mesh() = mesh;
	actor->Location() = vec3(100.0f, 200.0f, 300.0f);
	actor->PrePivot() = vec3(0.0f, 0.0f, 5.0f);
	actor->Rotation() = Rotator(0, 16384, 0);
	actor->DrawScale() = 3.0f;

	SpecialVertexList list;
	const int32_t drawnBefore = renderer.ActorsDrawn;
	EXPECT_FALSE(view.DrawMesh(list, actor, 0));
	EXPECT_EQ(renderer.ActorsDrawn, drawnBefore + 1);
	ASSERT_EQ(list.Count, 3u);
	// (1, 0, 0) moved to (2, 0, 0), scaled to (6, 0, 0), turned a quarter by
	// yaw to (0, 6, 0), then placed.
	ExpectNear(list[0], vec3(100.0f, 206.0f, 305.0f), "corner 0");

	// No mesh: nothing drawn and not counted.
	actor->Mesh() = nullptr;
	EXPECT_FALSE(view.DrawMesh(list, actor, 0));
	EXPECT_EQ(renderer.ActorsDrawn, drawnBefore + 1);
}
