// ctest-labels: gamedata
// The titles' skeletal poses on actors of the real Engine.u (a class of the
// test's own declares the titles' Actor properties), with a skeletal mesh
// built in memory and animations read from bytes in the first title's
// layout: the default animation, tween blends, one sampling per frame,
// channels over their bone range, finished channels, the reference pose
// where the data ends, root motion moving the actor through the tick and
// against a wall, the mesh's placement and the boxes; then the titles'
// animation natives called as the script machine calls them, the per-tick
// advance and the channels of bones.
#include "harrypotter/hp1animation.h"
#include "harrypotter/hp1animdata.h"
#include "harrypotter/hp1pose.h"
#include "harrypotter/hpviewnatives.h"
#include "harrypotter/hp1skeletaldrawing.h"
#include "harrypotter/storyrenderhooks.h"
#include "core/coords.h"
#include "level/axesrotation.h"
#include "level/hp1actorproperties.h"
#include "package/meshes.h"
#include "package/package.h"
#include "package/textures.h"
#include "render/meshdrawing.h"
#include "render/renderdevice.h"
#include "render/rendersubsystem.h"
#include "render/sceneview.h"
#include "package/objectstream.h"
#include "package/properties.h"
#include "package/scriptarray.h"
#include "vm/expressionvalue.h"
#include "vm/frame.h"
#include "vm/nativefunctions.h"

#include "logcapture.h"
#include "recordingrenderdevice.h"
#include "storyanimbytes.h"
#include "storyworld.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
	// The names of the animations' package, by index.
	const char* const PoseNames[] = { "None", "Bone0", "Bone1", "Bone2", "Bone3", "Bone4", "Bone5", "Bone6", "Bone7", "Bone8", "Bone9", "Walk", "Short", "Wave",
		"Run", "Blink", "Hop", "Step", "Land", "Kick", "Trip", "Fall", "Legs" };
	constexpr int32_t BoneName0 = 1;
	constexpr int32_t WalkName = 11;
	constexpr int32_t ShortName = 12;
	constexpr int32_t WaveName = 13;
	constexpr int32_t RunName = 14;
	constexpr int32_t BlinkName = 15;
	constexpr int32_t HopName = 16;
	constexpr int32_t StepName = 17;
	constexpr int32_t LandName = 18;
	constexpr int32_t KickName = 19;
	constexpr int32_t TripName = 20;
	constexpr int32_t FallName = 21;
	constexpr int32_t LegsName = 22;
	constexpr int BoneCount = 10;

	// The owner's animation. Walk (duration 2): every bone keeps its
	// rotation; bone i > 0 goes from (10i, 0, 0) at time 0 to (10i, 0, 100)
	// at time 1, the root from (0, 0, 0) to (100, 0, 0). Short: two tracks
	// that hold (500 + i, 0, 0).
	storytest::AnimSpec OwnerAnimation()
	{
		storytest::AnimSpec spec;
		for (int i = 0; i < BoneCount; i++)
			spec.Bones.push_back({ BoneName0 + i, 0, i == 0 ? -1 : 0 });
		storytest::MoveSpec walk{ 2.0f };
		for (int i = 0; i < BoneCount; i++)
		{
			walk.Tracks.push_back({ 1, 2, 2, 32767.0f, 0.1f });
			spec.RotKeys.push_back({ 0, 0, 0 });
			const int16_t x = int16_t(10 * i);
			spec.PosKeys.push_back({ x, 0, 0 });
			spec.PosKeys.push_back(i == 0 ? storytest::Key{ 100, 0, 0 } : storytest::Key{ x, 0, 100 });
			spec.TimeKeys.push_back(0);
			spec.TimeKeys.push_back(10);
		}
		storytest::MoveSpec shorter{ 2.0f };
		for (int i = 0; i < 2; i++)
		{
			shorter.Tracks.push_back({ 1, 1, 1, 32767.0f, 1.0f });
			spec.RotKeys.push_back({ 0, 0, 0 });
			spec.PosKeys.push_back({ int16_t(500 + i), 0, 0 });
			spec.TimeKeys.push_back(0);
		}
		spec.Moves = { walk, shorter };
		// Sequences without moves (the pose takes the reference for them):
		// Run of ten frames at 20 per second in group Legs, its notifies out
		// of time order; Blink of one frame, Hop of none; Kick with five
		// notifies.
		spec.Sequences = { { WalkName }, { ShortName }, { RunName, LegsName, 0, 10, 20.0f, { { 0.25f, StepName }, { 0.15f, LandName } } },
			{ BlinkName, 0, 0, 1, 10.0f }, { HopName, 0, 0, 0, 10.0f },
			{ KickName, 0, 0, 10, 10.0f, { { 0.1f, StepName }, { 0.2f, LandName }, { 0.3f, TripName }, { 0.4f, FallName }, { 0.5f, StepName } } } };
		return spec;
	}

	// A channel's animation without Bone7: Wave holds every bone it has at
	// (1000 + the bone's number, 0, 0).
	storytest::AnimSpec ChannelAnimation()
	{
		storytest::AnimSpec spec;
		storytest::MoveSpec wave{ 1.0f };
		for (int i = 0; i < BoneCount; i++)
		{
			if (i == 7)
				continue;
			spec.Bones.push_back({ BoneName0 + i, 0, -1 });
			wave.Tracks.push_back({ 1, 1, 1, 32767.0f, 1.0f });
			spec.RotKeys.push_back({ 0, 0, 0 });
			spec.PosKeys.push_back({ int16_t(1000 + i), 0, 0 });
			spec.TimeKeys.push_back(0);
		}
		spec.Moves = { wave };
		spec.Sequences = { { WaveName } };
		return spec;
	}

	void ExpectVec(const vec3& v, const vec3& expected, float tolerance, const std::string& label)
	{
		EXPECT_NEAR(v.x, expected.x, tolerance) << label;
		EXPECT_NEAR(v.y, expected.y, tolerance) << label;
		EXPECT_NEAR(v.z, expected.z, tolerance) << label;
	}

	// Actors of a class of the test's own that declares the titles' Actor
	// properties the pose reads (the table is bound to it), posed with a mesh
	// of ten bones: 0 the root of all, 1 to 4 and 9 its children, 5 with its
	// three children 6 to 8. Bone i rests at (0, i, 0) unturned.
	class PoseReal : public storytest::StoryWorldTest
	{
	protected:
		void SetUp() override
		{
			StoryWorldTest::SetUp();
			if (IsSkipped() || HasFatalFailure())
				return;
			ActorClass = enginetest::NewDerivedClass(world->Class("Actor"), ("QePosedActor" + std::to_string(++counter)).c_str(), [](UClass* c) {
				const uint64_t offset = (c->StructSize + 7) & ~uint64_t(7);
				auto* aux = GC::New<UArrayProperty>(NameString("AuxAnims"), nullptr, ObjectFlags(0));
				aux->Inner = GC::New<UObjectProperty>(NameString("AuxAnims"), nullptr, ObjectFlags(0));
				aux->DataOffset = offset;
				c->Properties.Add(aux);
				const uint64_t rest = offset + sizeof(ScriptArray);
				const char* bytes[] = { "AnimBone", "Wideness", "CollideType" };
				for (int i = 0; i < 3; i++)
				{
					auto* p = GC::New<UByteProperty>(NameString(bytes[i]), nullptr, ObjectFlags(0));
					p->DataOffset = rest + uint64_t(i);
					c->Properties.Add(p);
				}
				const char* floats[] = { "TweenAlpha", "SavedPrePivotZ" };
				for (int i = 0; i < 2; i++)
				{
					auto* p = GC::New<UFloatProperty>(NameString(floats[i]), nullptr, ObjectFlags(0));
					p->DataOffset = rest + 4 + 4 * uint64_t(i);
					c->Properties.Add(p);
				}
				const char* bools[] = { "bAnimTransient", "bAnimMove", "bAlignBottom" };
				for (int i = 0; i < 3; i++)
				{
					auto* p = GC::New<UBoolProperty>(NameString(bools[i]), nullptr, ObjectFlags(0));
					p->DataOffset = rest + 12;
					p->BitMask = 1u << i;
					c->Properties.Add(p);
				}
				// What the drawing reads: the lighting's specular terms and
				// the opacity.
				auto* width = GC::New<UByteProperty>(NameString("SpecularWidth"), nullptr, ObjectFlags(0));
				width->DataOffset = rest + 16;
				c->Properties.Add(width);
				const char* drawn[] = { "SpecularGlow", "Opacity" };
				for (int i = 0; i < 2; i++)
				{
					auto* p = GC::New<UFloatProperty>(NameString(drawn[i]), nullptr, ObjectFlags(0));
					p->DataOffset = rest + 20 + 4 * uint64_t(i);
					c->Properties.Add(p);
				}
				c->StructSize = rest + 32;
			});
			// Every probe event reaches the handlers; unlike Actor, the class
			// is not abstract (channels of it are spawned).
			ActorClass->ProbeEventMask = ~uint64_t(0);
			ActorClass->ClassFlags &= ~uint32_t(0x1);
			Story = &HP1ActorProperties::Bind(ActorClass);
			ASSERT_NE(Story->AuxAnims.DataOffset, ~uint64_t(0));

			package = NewPackageFromStrings(&world->Manager(), ("QeStoryPoses" + std::to_string(counter)).c_str(), "");
			for (const char* name : PoseNames)
			{
				package->names.Add(NameTableEntry{ NameString(name), 0 });
				package->nameMap[NameString(name)] = int32_t(package->names.Count - 1);
			}
			OwnerAnim = ReadAnimation(OwnerAnimation(), "QeOwnerAnim");
			ChannelAnim = ReadAnimation(ChannelAnimation(), "QeChannelAnim");

			Mesh = GC::New<USkeletalMesh>(NameString("QePosedMesh" + std::to_string(counter)), nullptr, ObjectFlags(0));
			Mesh->Scale = vec3(1.0f);
			Mesh->MeshBoundingBox = Box{ vec3(-10.0f), vec3(10.0f), true };
			const int32_t parents[BoneCount] = { -1, 0, 0, 0, 0, 0, 5, 5, 5, 0 };
			for (int i = 0; i < BoneCount; i++)
			{
				MeshBone bone;
				bone.Name = NameString(PoseNames[BoneName0 + i]);
				bone.BoneFloats[3] = 1.0f;
				bone.BoneFloats[5] = float(i);
				bone.BoneInt1 = i == 0 ? 9 : (i == 5 ? 3 : 0);
				bone.BoneInt2 = parents[i];
				Mesh->Bones.Add(bone);
			}
		}

		void TearDown() override
		{
			RenderStoryHooks::Install(nullptr);
			InstallStoryActorHooks(nullptr);
			HP1Anim::InstallLoader({});
			HP1Anim::ClearAttachedTransform();
			if (world && ActorClass)
				HP1ActorProperties::Bind(world->Class("Actor"));
			StoryWorldTest::TearDown();
		}

		UAnimation* ReadAnimation(const storytest::AnimSpec& spec, const char* name)
		{
			UAnimation* animation = GC::New<UAnimation>(NameString(name), nullptr, ObjectFlags(0));
			animation->Package = package;
			pkgtest::Bytes bytes = spec.Build();
			auto data = std::make_unique<uint8_t[]>(bytes.size());
			std::memcpy(data.get(), bytes.data(), bytes.size());
			ObjectStream stream(package, std::move(data), 0, int32_t(bytes.size()), animation->Name, nullptr);
			stream.ReadIndex(); // the end of the tagged properties
			HP1Anim::ReadAnimationData(animation, &stream);
			EXPECT_TRUE(stream.IsEnd());
			EXPECT_NE(HP1Anim::FindAnimData(animation), nullptr);
			return animation;
		}

		// An actor of the class with the mesh, Wideness 128 and TweenAlpha 1,
		// playing the sequence of the animation at the frame.
		UActor* Posed(UAnimation* animation, int32_t sequence, float frame, const vec3& location = vec3(0.0f))
		{
			UActor* actor = world->Spawn(ActorClass, location, 10.0f, 10.0f, false);
			actor->Mesh() = Mesh;
			actor->SkelAnim() = animation;
			actor->AnimSequence() = NameString(PoseNames[sequence]);
			actor->AnimFrame() = frame;
			actor->DrawScale() = 1.0f;
			actor->Role() = 4;
			Wideness(actor) = 128;
			TweenAlpha(actor) = 1.0f;
			Opacity(actor) = 1.0f;
			return actor;
		}

		uint8_t& Wideness(UActor* actor) { return PropertyRef<uint8_t>(actor, Story->Wideness); }
		uint8_t& AnimBone(UActor* actor) { return PropertyRef<uint8_t>(actor, Story->AnimBone); }
		float& TweenAlpha(UActor* actor) { return PropertyRef<float>(actor, Story->TweenAlpha); }
		float& Opacity(UActor* actor) { return PropertyRef<float>(actor, Story->Opacity); }
		BitfieldBool AnimMove(UActor* actor) { return PropertyBool(actor, Story->bAnimMove); }
		BitfieldBool AnimTransient(UActor* actor) { return PropertyBool(actor, Story->bAnimTransient); }
		BitfieldBool AlignBottom(UActor* actor) { return PropertyBool(actor, Story->bAlignBottom); }
		ScriptArray& AuxAnims(UActor* actor) { return PropertyRef<ScriptArray>(actor, Story->AuxAnims); }

		void SetChannels(UActor* owner, std::initializer_list<UActor*> channels)
		{
			ScriptArray& list = AuxAnims(owner);
			list.SetSize(int64_t(channels.size()));
			uint64_t i = 0;
			for (UActor* channel : channels)
				*static_cast<UObject**>(list.Element(i++)) = channel;
		}

		UActor* ChannelAt(UActor* owner, uint64_t i) { return *static_cast<UActor**>(AuxAnims(owner).Element(i)); }

		HP1PoseState& State(UActor* actor) { return HP1Anim::GetPoseState(actor, Mesh); }
		vec3 BonePosition(UActor* actor, int bone) { return State(actor).Pose[uint64_t(bone)].Position; }

		void Evaluate(UActor* actor, bool rootOnly = false) { HP1Anim::EvaluatePose(Mesh, actor, nullptr, rootOnly); }

		// The skinned drawing: meshes of the fixture's skeleton with
		// vertices, wedges, faces and materials, drawn on the recording
		// device in a view that looks up from below (the faces of the quad
		// below face down, -z, once the mesh's mirrored y is placed), through
		// the renderer's hooks of the titles' own.
		void PrepareDrawing()
		{
			Package* engine = world->Manager().GetPackage(NameString("Engine"));
			ASSERT_NE(engine, nullptr);
			engine->LoadAllObjects();
			for (UObject* object : engine->objects)
			{
				UTexture* texture = UObject::TryCast<UTexture>(object);
				if (texture && !texture->Mipmaps.IsEmpty() && texture->Mipmaps[0].Width >= 32)
				{
					Texture = texture;
					break;
				}
			}
			ASSERT_NE(Texture, nullptr) << "Engine.u has no texture to draw with";
			TextureWidth = float(Texture->Mipmaps[0].Width);
			TextureHeight = float(Texture->Mipmaps[0].Height);
			Renderer.View.Device = &Device;
			LookFrom(vec3(205.0f, -5.0f, -300.0f), Rotator(16384, 0, 0));
		}

		void LookFrom(const vec3& eye, const Rotator& rotation)
		{
			Eye = eye;
			ViewRotation = rotation;
			Renderer.View.Frame.WorldToView = ViewMatrixFromRotation(eye, rotation);
		}

		// Gives the fixture's mesh these vertices (local points of the
		// influences of one range: every vertex follows bone 0), one wedge
		// per vertex with the byte coordinates (8i, 4i), the faces and the
		// materials; its one texture slot holds the fixture's texture.
		void Shape(const std::vector<vec3>& points, const std::vector<LodFace>& faces, const std::vector<LodMaterial>& materials)
		{
			for (uint16_t i = 0; i < points.size(); i++)
			{
				Mesh->SkeletalPoints.Add(points[i]);
				Mesh->SecondPoints.Add(points[i]);
				Mesh->WeightRecordsB.Add(WeightRecordB{ { int16_t(i), 0 } });
				Mesh->Wedges.Add(LodWedge{ i, uint8_t(8 * i), uint8_t(4 * i) });
			}
			Mesh->WeightRecordsA.Add(WeightRecordA{ { 0, int16_t(points.size()), 0, 0 } });
			for (const LodFace& face : faces)
				Mesh->Faces.Add(face);
			for (const LodMaterial& material : materials)
				Mesh->Materials.Add(material);
			Mesh->Textures.Add(Texture);
		}

		// The quad (0..10, 0..10) at z = 0 in two faces, of materials 0 and 1.
		void Quad(int32_t secondMaterialFlags)
		{
			Shape({ vec3(0, 0, 0), vec3(10, 0, 0), vec3(0, 10, 0), vec3(10, 10, 0) }, { LodFace{ 0, 1, 2, 0 }, LodFace{ 1, 3, 2, 1 } },
				{ LodMaterial{ 0, 0 }, LodMaterial{ secondMaterialFlags, 0 } });
		}

		// An actor at (200, 0, 0) without animation (the reference pose),
		// lit by its glow alone (0.4).
		UActor* Drawn()
		{
			UActor* actor = Posed(nullptr, WalkName, 0.0f, vec3(200.0f, 0.0f, 0.0f));
			actor->AmbientGlow() = 102;
			actor->ScaleGlow() = 1.0f;
			return actor;
		}

		// Both passes through the renderer's mesh path and the hooks: the
		// opaque pass's answer and the polygons of each pass.
		struct Passes
		{
			bool SkippedTranslucent = false;
			std::vector<qetest::RecordedRenderCall> Opaque;
			std::vector<qetest::RecordedRenderCall> Translucent;
		};

		Passes DrawBoth(UActor* actor)
		{
			RenderStoryHooks::Install(&Hooks);
			Passes passes;
			SpecialVertexList specials;
			passes.SkippedTranslucent = Renderer.View.DrawMeshGeometry(specials, actor, actor, Mesh, mat4::Identity(), mat3::Identity(), 1.0f, 0);
			passes.Opaque = TakePolygons();
			Renderer.View.DrawMeshGeometry(specials, actor, actor, Mesh, mat4::Identity(), mat3::Identity(), 1.0f, 1);
			passes.Translucent = TakePolygons();
			return passes;
		}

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

		qetest::RecordingRenderDevice Device;
		RenderSubsystem Renderer{ &Device };
		StoryRenderHooks Hooks;
		UTexture* Texture = nullptr;
		float TextureWidth = 0.0f;
		float TextureHeight = 0.0f;
		vec3 Eye;
		Rotator ViewRotation;
		UClass* ActorClass = nullptr;
		const HP1ActorProperties* Story = nullptr;
		Package* package = nullptr;
		UAnimation* OwnerAnim = nullptr;
		UAnimation* ChannelAnim = nullptr;
		USkeletalMesh* Mesh = nullptr;
		static inline int counter = 0;
	};

	// An actor without SkelAnim takes the mesh's default animation on its
	// first evaluation and is sampled from it; without data for its sequence
	// it keeps the reference pose.
	TEST_F(PoseReal, TheDefaultAnimationAndTheReferencePose)
	{
		Mesh->Animation = OwnerAnim;
		UActor* actor = Posed(nullptr, WalkName, 0.25f);
		Evaluate(actor);
		EXPECT_EQ(actor->SkelAnim(), OwnerAnim);
		// AnimFrame 0.25 of a duration of 2 is half way to the second key.
		ExpectVec(BonePosition(actor, 0), vec3(50, 0, 0), 1e-3f, "root");
		ExpectVec(BonePosition(actor, 3), vec3(30, 0, 50), 1e-3f, "bone 3");
		EXPECT_TRUE(State(actor).Evaluated);
		EXPECT_EQ(State(actor).LastSequence, NameString("Walk"));

		UActor* unknown = Posed(OwnerAnim, WaveName, 0.25f);
		Evaluate(unknown);
		for (int i = 0; i < BoneCount; i++)
			ExpectVec(BonePosition(unknown, i), vec3(0, float(i), 0), 0.0f, "reference bone " + std::to_string(i));
		UActor* none = Posed(ChannelAnim, WalkName, 0.25f);
		none->SkelAnim() = nullptr;
		Mesh->Animation = nullptr;
		Evaluate(none);
		ExpectVec(BonePosition(none, 4), vec3(0, 4, 0), 0.0f, "no animation at all");
	}

	// While TweenRate is not 0, after the first evaluation, the new pose
	// blends from the last one with weight 1 - TweenAlpha.
	TEST_F(PoseReal, TweensBlendFromTheLastPose)
	{
		UActor* actor = Posed(OwnerAnim, WalkName, 0.0f);
		actor->TweenRate() = 2.0f;
		TweenAlpha(actor) = 0.25f;
		Evaluate(actor);
		ExpectVec(BonePosition(actor, 1), vec3(10, 0, 0), 1e-3f, "the first evaluation does not blend");

		actor->AnimFrame() = 0.5f;
		Evaluate(actor);
		ExpectVec(BonePosition(actor, 1), vec3(10, 0, 25), 1e-3f, "a quarter of the new pose");

		actor->TweenRate() = 0.0f;
		actor->AnimFrame() = 0.25f;
		Evaluate(actor);
		ExpectVec(BonePosition(actor, 1), vec3(10, 0, 50), 1e-3f, "TweenRate 0");

		actor->TweenRate() = 2.0f;
		TweenAlpha(actor) = 1.0f;
		actor->AnimFrame() = 0.5f;
		Evaluate(actor);
		ExpectVec(BonePosition(actor, 1), vec3(10, 0, 100), 1e-3f, "TweenAlpha 1");
	}

	// Evaluations that find the sequence, frame and tween alpha unchanged
	// sample nothing: three in one frame sample once.
	TEST_F(PoseReal, OneSamplingPerFrame)
	{
		UActor* actor = Posed(OwnerAnim, WalkName, 0.25f);
		Evaluate(actor);
		const vec3 marked(7.0f, 7.0f, 7.0f);
		State(actor).Pose[2].Position = marked;
		Evaluate(actor);
		Evaluate(actor, true);
		ExpectVec(BonePosition(actor, 2), marked, 0.0f, "not sampled again");
		actor->AnimFrame() = 0.3f;
		Evaluate(actor);
		ExpectVec(BonePosition(actor, 2), vec3(20, 0, 60), 1e-3f, "a new frame");
		TweenAlpha(actor) = 0.5f;
		State(actor).Pose[2].Position = marked;
		Evaluate(actor);
		EXPECT_NE(BonePosition(actor, 2).x, marked.x) << "a new tween alpha";
	}

	// A channel on bone 5 (NumChildren 3) drives bones 5 to 8 only; bone 7,
	// which its animation lacks, keeps the owner's pose.
	TEST_F(PoseReal, AChannelDrivesItsBoneRange)
	{
		UActor* owner = Posed(OwnerAnim, WalkName, 0.0f);
		UActor* channel = Posed(ChannelAnim, WaveName, 0.0f);
		AnimBone(channel) = 5;
		SetChannels(owner, { channel });
		Evaluate(owner);
		for (int i = 0; i < BoneCount; i++)
		{
			const bool driven = i == 5 || i == 6 || i == 8;
			ExpectVec(BonePosition(owner, i), driven ? vec3(float(1000 + i), 0, 0) : vec3(float(10 * i), 0, 0), 1e-3f, "bone " + std::to_string(i));
		}
		// The channel's own state holds what it sampled.
		ExpectVec(BonePosition(channel, 6), vec3(1006, 0, 0), 1e-3f, "the channel's pose");
	}

	// A transient channel that is not looping and has reached AnimLast is
	// evaluated a last time, then destroyed and taken out of AuxAnims in the
	// same pass; the next channel is still evaluated.
	TEST_F(PoseReal, AFinishedChannelGoesInTheSamePass)
	{
		UActor* owner = Posed(OwnerAnim, WalkName, 0.0f);
		UActor* finished = Posed(ChannelAnim, WaveName, 1.0f);
		AnimBone(finished) = 5;
		AnimTransient(finished) = true;
		finished->AnimLast() = 1.0f;
		UActor* next = Posed(ChannelAnim, WaveName, 0.0f);
		AnimBone(next) = 9;
		SetChannels(owner, { finished, next });
		Evaluate(owner);
		EXPECT_TRUE(finished->bDeleteMe());
		EXPECT_EQ(HP1Anim::FindPoseState(finished), nullptr);
		ASSERT_EQ(AuxAnims(owner).Count, 1u);
		EXPECT_EQ(ChannelAt(owner, 0), next);
		ExpectVec(BonePosition(owner, 5), vec3(1005, 0, 0), 1e-3f, "evaluated a last time");
		ExpectVec(BonePosition(owner, 9), vec3(1009, 0, 0), 1e-3f, "the next channel");
		ExpectVec(BonePosition(owner, 4), vec3(40, 0, 0), 1e-3f, "the owner's own");

		// A looping or unfinished transient channel stays.
		UActor* looping = Posed(ChannelAnim, WaveName, 1.0f);
		AnimBone(looping) = 5;
		AnimTransient(looping) = true;
		looping->AnimLast() = 1.0f;
		looping->bAnimLoop() = true;
		SetChannels(owner, { looping, next });
		owner->AnimFrame() = 0.1f;
		Evaluate(owner);
		EXPECT_FALSE(looping->bDeleteMe());
		EXPECT_EQ(AuxAnims(owner).Count, 2u);
	}

	// The bone map is built once per animation with the tracks of the
	// sequence current then; a later sequence of fewer tracks poses the bones
	// mapped past its tracks at their reference.
	TEST_F(PoseReal, BonesPastTheSequencesTracksTakeTheReferencePose)
	{
		UActor* actor = Posed(OwnerAnim, WalkName, 0.0f);
		Evaluate(actor);
		EXPECT_EQ(State(actor).BoneMap[9], 9);
		actor->AnimSequence() = NameString("Short");
		Evaluate(actor);
		ExpectVec(BonePosition(actor, 0), vec3(500, 0, 0), 1e-3f, "track 0 of Short");
		ExpectVec(BonePosition(actor, 1), vec3(501, 0, 0), 1e-3f, "track 1 of Short");
		for (int i = 2; i < BoneCount; i++)
			ExpectVec(BonePosition(actor, i), vec3(0, float(i), 0), 0.0f, "reference bone " + std::to_string(i));
	}

	// With bAnimMove the root's walk moves the actor (along its facing) and
	// the root stays at its reference position in the pose; the actor tick
	// applies it after physics.
	TEST_F(PoseReal, RootMotionMovesTheActorThroughTheTick)
	{
		leveltest::BspBuilder(world->Model).AddRoom(vec3(-1000.0f), vec3(1000.0f), true);
		UActor* actor = Posed(OwnerAnim, WalkName, 0.0f, vec3(100.0f, 100.0f, 0.0f));
		actor->bCollideWorld() = true;
		actor->Rotation() = Rotator(0, 16384, 0);
		AnimMove(actor) = true;
		actor->AnimFrame() = 0.25f;
		actor->Tick(0.01f);
		ExpectVec(actor->Location(), vec3(100, 150, 0), 0.05f, "moved along the facing");
		ExpectVec(BonePosition(actor, 0), vec3(0, 0, 0), 0.0f, "the root pinned at its reference");
		ExpectVec(State(actor).RootMotion, vec3(0.0f), 0.0f, "the motion was used");

		// A tick at the same frame moves nothing more; an actor without
		// bAnimMove, or not the authority, does not move.
		actor->Tick(0.01f);
		ExpectVec(actor->Location(), vec3(100, 150, 0), 0.05f, "the same frame");
		UActor* still = Posed(OwnerAnim, WalkName, 0.25f, vec3(-100.0f, 0.0f, 0.0f));
		still->bCollideWorld() = true;
		still->Tick(0.01f);
		ExpectVec(still->Location(), vec3(-100, 0, 0), 0.0f, "without bAnimMove");
		AnimMove(still) = true;
		still->Role() = 3;
		HP1Anim::UpdatePose(still);
		ExpectVec(still->Location(), vec3(-100, 0, 0), 0.0f, "an autonomous proxy");
	}

	// Motion a wall refuses goes back to the animation; as the frame advances
	// it is let go again at most at the root track's position range per unit
	// of AnimFrame.
	TEST_F(PoseReal, BlockedRootMotionComesBackSlowly)
	{
		leveltest::BspBuilder(world->Model).AddRoom(vec3(-1000.0f), vec3(1000.0f), true);
		UActor* actor = Posed(OwnerAnim, WalkName, 0.0f, vec3(960.0f, 0.0f, 0.0f));
		actor->bCollideWorld() = true;
		AnimMove(actor) = true;
		// A full evaluation (as drawing makes) at the start of the sequence.
		Evaluate(actor);
		actor->AnimFrame() = 0.25f;
		HP1Anim::UpdatePose(actor);
		const float moved = actor->Location().x - 960.0f;
		EXPECT_GT(moved, 20.0f);
		EXPECT_LT(moved, 30.0f);
		const float blocked = State(actor).RootBlocked.x;
		EXPECT_NEAR(blocked, 50.0f - moved, 0.01f);

		// 0.05 of AnimFrame later: 10 of new motion and at most 100 × 0.05 of
		// the blocked motion.
		actor->AnimFrame() = 0.3f;
		Evaluate(actor, true);
		EXPECT_NEAR(State(actor).RootMotion.x, 10.0f + 5.0f, 1e-3f);
		EXPECT_NEAR(State(actor).RootBlocked.x, blocked - 5.0f, 1e-3f);
		EXPECT_EQ(State(actor).RootLastFrame, 0.3f);
	}

	// The mesh's placement: location, rotation, Wideness / 128 across, the
	// mirrored Y of the mesh, the bottom alignment and the attached
	// transform.
	TEST_F(PoseReal, TheMeshToWorldTransform)
	{
		UActor* actor = Posed(OwnerAnim, WalkName, 0.0f, vec3(10.0f, 20.0f, 30.0f));
		ExpectVec(mat4::TransformVector(HP1Anim::GetMeshToWorld(actor, Mesh), vec3(1.0f)), vec3(1, -1, 1), 1e-6f, "Wideness 128");
		Wideness(actor) = 64;
		ExpectVec(mat4::TransformVector(HP1Anim::GetMeshToWorld(actor, Mesh), vec3(1.0f)), vec3(0.5f, -0.5f, 1), 1e-6f, "Wideness 64");
		actor->DrawScale() = 2.0f;
		actor->Rotation() = Rotator(0, 16384, 0);
		ExpectVec(mat4::TransformPoint(HP1Anim::GetMeshToWorld(actor, Mesh), vec3(1.0f, 0.0f, 0.0f)), vec3(10, 21, 30), 1e-4f, "turned and scaled");

		// Aligned to the bottom of its cylinder: (0 - (-10)) × 2 - (10 + 2.5).
		AlignBottom(actor) = true;
		actor->bCollideWorld() = true;
		actor->Physics() = 2;
		ExpectVec(mat4::TransformPoint(HP1Anim::GetMeshToWorld(actor, Mesh), vec3(0.0f)), vec3(10, 20, 37.5f), 1e-4f, "aligned");
		actor->Physics() = 0;
		ExpectVec(mat4::TransformPoint(HP1Anim::GetMeshToWorld(actor, Mesh), vec3(0.0f)), vec3(10, 20, 30), 1e-4f, "not moving");

		HP1Anim::SetAttachedTransform(actor, mat4::Translate(-5.0f, 0.0f, 0.0f), 3.0f);
		ExpectVec(mat4::TransformVector(HP1Anim::GetMeshToWorld(actor, Mesh), vec3(1.0f)), vec3(1.5f, -1.5f, 3), 1e-5f, "attached");
		HP1Anim::ClearAttachedTransform();
		ExpectVec(mat4::TransformPoint(HP1Anim::GetMeshToWorld(actor, Mesh), vec3(0.0f)), vec3(10, 20, 30), 1e-4f, "cleared");
	}

	// A bone's world frame: its chain up to the root, placed by the mesh's
	// transform; turned bones against the quaternion products.
	TEST_F(PoseReal, BoneCoordsFollowTheChain)
	{
		// Bones 0, 5 and 7 turned about z by a quarter turn each (q* p q for
		// q = (0, 0, s, s) turns x to -y); no animation: the reference pose.
		const float s = std::sqrt(0.5f);
		for (int bone : { 0, 5, 7 })
		{
			Mesh->Bones[uint64_t(bone)].BoneFloats[2] = s;
			Mesh->Bones[uint64_t(bone)].BoneFloats[3] = s;
		}
		UActor* actor = Posed(nullptr, WalkName, 0.0f, vec3(100.0f, 0.0f, 0.0f));
		vec3 origin, axes[3];
		ASSERT_TRUE(HP1Anim::GetBoneCoords(actor, Mesh, 7, origin, axes));
		// In mesh space: bone 7's origin (0, 7, 0) turned by bones 5 and 0 and
		// moved by bone 5's origin (0, 5, 0): (0, 7, 0) → (7, 0, 0), + (0, 5, 0)
		// → (7, 5, 0) → (5, -7, 0). The mesh mirrors y: (5, 7, 0), + location.
		ExpectVec(origin, vec3(105, 7, 0), 1e-4f, "origin of bone 7");
		// Its x axis turned three quarters: -y → (1, 0, 0)·R: x → -y → -x → y;
		// mirrored: -y.
		ExpectVec(axes[0], vec3(0, -1, 0), 1e-5f, "x axis of bone 7");
		// The script's BonePos asks by name.
		ExpectVec(HPViewNatives::BonePos(actor, NameString("Bone7")), vec3(105, 7, 0), 1e-4f, "BonePos of bone 7");
		EXPECT_FALSE(HP1Anim::GetBoneCoords(actor, GC::New<USkeletalMesh>(NameString("QeBoneless"), nullptr, ObjectFlags(0)), 0, origin, axes));
	}
}

namespace
{
	void ExpectBox(const Box& box, const vec3& min, const vec3& max, const std::string& label)
	{
		EXPECT_TRUE(box.IsValid) << label;
		ExpectVec(box.Min, min, 1e-4f, label + " min");
		ExpectVec(box.Max, max, 1e-4f, label + " max");
	}

	// The boxes of a posed actor: the mesh's box of its sequence placed by
	// the root bone and the mesh's transform, joined with the box drawn last
	// while a tween runs; the render bounds of the level and the collision
	// box of the mesh shape take them through the installed hooks.
	TEST_F(PoseReal, BoxesOfPosedActors)
	{
		Mesh->BoundingBoxes.Add(Box{ vec3(-1.0f), vec3(1.0f), false });
		Mesh->BoundingBoxes.Add(Box{ vec3(0.0f), vec3(5.0f), true });
		UActor* actor = Posed(OwnerAnim, WalkName, 0.0f, vec3(100.0f, 0.0f, 0.0f));
		// The root at Walk's first key: where it rests, unturned.
		Evaluate(actor);
		ExpectBox(HP1Anim::GetRenderBox(actor, Mesh), vec3(99, -1, -1), vec3(101, 1, 1), "Walk");

		actor->AnimSequence() = NameString("Short");
		TweenAlpha(actor) = 0.5f;
		// Short's box, mirrored in y, joined with Walk's.
		ExpectBox(HP1Anim::GetRenderBox(actor, Mesh), vec3(99, -5, -1), vec3(105, 1, 5), "tweening");
		TweenAlpha(actor) = 1.0f;
		ExpectBox(HP1Anim::GetRenderBox(actor, Mesh), vec3(100, -5, 0), vec3(105, 0, 5), "tween done");

		// A channel's sequence widens the box.
		UActor* channel = Posed(OwnerAnim, WalkName, 0.0f);
		AnimBone(channel) = 5;
		SetChannels(actor, { channel });
		ExpectBox(HP1Anim::GetRenderBox(actor, Mesh), vec3(99, -5, -1), vec3(105, 1, 5), "with a channel");
		SetChannels(actor, {});

		// Without animation data: the mesh's own box.
		UActor* plain = Posed(nullptr, WalkName, 0.0f, vec3(0.0f, 50.0f, 0.0f));
		Wideness(plain) = 64;
		ExpectBox(HP1Anim::GetRenderBox(plain, Mesh), vec3(-5, 45, -10), vec3(5, 55, 10), "no animation");
		ExpectBox(HP1Anim::GetMeshWorldBox(plain, Mesh), vec3(-5, 45, -10), vec3(5, 55, 10), "mesh world box");

		// The level's render bounds and the mesh collision shape.
		plain->DrawType() = 2;
		plain->UpdateRenderBounds();
		ExpectVec(plain->BspLink.BoxMin, vec3(-5, 45, -10), 1e-4f, "render bounds min");
		ExpectVec(plain->BspLink.BoxMax, vec3(5, 55, 10), 1e-4f, "render bounds max");
		PropertyRef<uint8_t>(plain, Story->CollideType) = 3;
		ExpectBox(plain->GetCollisionBoxOfKind(UActor::ShapeMesh, true), vec3(-5, 45, -10), vec3(5, 55, 10), "collision box");
	}
}

namespace
{
	using EV = ExpressionValue;

	// The titles' animation natives in place of the standard ones at their
	// indices for as long as it lives; the standard bodies come back after.
	class AnimationNatives
	{
	public:
		AnimationNatives()
		{
			for (int32_t index : { 259, 260, 294, 282, 261, 265, 263, 293, 268, 269 })
			{
				const NativeFunc* body = NativeFunctions::FindNative(index);
				const NativeThunk* thunk = NativeFunctions::FindThunk(index);
				saved.push_back({ index, body ? *body : NativeFunc(), thunk ? *thunk : NativeThunk() });
			}
			HP1Anim::RegisterNatives();
		}

		~AnimationNatives()
		{
			for (Saved& s : saved)
			{
				NativeFunctions::ReplaceNative(s.Index, [&] {
					if (s.Body)
						NativeFunctions::RegisterNativeFunc(NameString("Actor"), NameString("Saved"), s.Index, NativeFunc(s.Body), s.Thunk);
				});
			}
		}

		AnimationNatives(const AnimationNatives&) = delete;
		AnimationNatives& operator=(const AnimationNatives&) = delete;

	private:
		struct Saved
		{
			int32_t Index;
			NativeFunc Body;
			NativeThunk Thunk;
		};
		std::vector<Saved> saved;
	};

	// Calls a native the way the script machine does: one value per
	// parameter (None for an optional one left out), the result last.
	void Call(int32_t index, UActor* self, std::vector<EV>& values)
	{
		const NativeFunc* body = NativeFunctions::FindNative(index);
		ASSERT_TRUE(body && *body) << index;
		values.resize(14);
		(*body)(self, values.data());
	}

	void Call(int32_t index, UActor* self, std::vector<EV>&& values)
	{
		Call(index, self, values);
	}

	// The events the actor got, by name, in order.
	std::vector<std::string> EventsOf(const leveltest::RealWorld& world, UActor* actor)
	{
		std::vector<std::string> names;
		for (const leveltest::EventCall& call : *world.Log)
		{
			if (call.Object == actor)
				names.push_back(call.Handler.substr(call.Handler.find('.') + 1));
		}
		return names;
	}

	EV Name(int32_t index)
	{
		return EV::FromName(NameString(PoseNames[index]));
	}

	// PlayAnim, LoopAnim and TweenAnim: rates from the sequence's frames, the
	// tween from the tween time, a running loop only changes its rates, a
	// one-frame sequence only tweens, and sequences that are missing are
	// logged.
	TEST_F(PoseReal, PlayingSequences)
	{
		AnimationNatives natives;
		UActor* actor = Posed(OwnerAnim, WalkName, 0.0f);
		Call(259, actor, { Name(RunName) });
		EXPECT_EQ(actor->AnimSequence(), NameString("Run"));
		EXPECT_FLOAT_EQ(actor->AnimRate(), 2.0f);
		EXPECT_FLOAT_EQ(actor->AnimLast(), 0.9f);
		EXPECT_EQ(actor->TweenRate(), 2.0f) << "no tween time tweens in half a second";
		EXPECT_EQ(TweenAlpha(actor), 0.0f);
		EXPECT_TRUE(actor->bAnimNotify());
		EXPECT_FALSE(actor->bAnimLoop());

		Call(259, actor, { Name(RunName), EV::FromFloat(0.5f), EV::FromFloat(0.0f) });
		EXPECT_FLOAT_EQ(actor->AnimRate(), 1.0f);
		EXPECT_EQ(TweenAlpha(actor), 1.0f) << "tween 0";
		EXPECT_EQ(actor->TweenRate(), 0.0f);
		Call(294, actor, { Name(RunName), EV::FromFloat(0.25f) });
		EXPECT_EQ(actor->AnimRate(), 0.0f);
		EXPECT_EQ(actor->TweenRate(), 4.0f);

		// The running loop: only the rates change.
		Call(260, actor, { Name(RunName), EV::FromFloat(1.0f), EV::FromFloat(0.0f) });
		EXPECT_TRUE(actor->bAnimLoop());
		actor->AnimFrame() = 0.3f;
		TweenAlpha(actor) = 0.6f;
		Call(260, actor, { Name(RunName), EV::FromFloat(2.0f), EV::FromFloat(0.0f), EV::FromFloat(0.5f) });
		EXPECT_FLOAT_EQ(actor->AnimRate(), 4.0f);
		EXPECT_FLOAT_EQ(actor->AnimMinRate(), 1.0f);
		EXPECT_EQ(actor->AnimFrame(), 0.3f);
		EXPECT_EQ(TweenAlpha(actor), 0.6f);

		// One frame (or none, counted as one): only a tween, its end at
		// TweenAlpha 1.
		world->Handle(ActorClass, "AnimEnd");
		for (int32_t sequence : { BlinkName, HopName })
		{
			SCOPED_TRACE(PoseNames[sequence]);
			world->Log->clear();
			Call(259, actor, { Name(sequence) });
			EXPECT_EQ(actor->AnimLast(), 0.0f);
			EXPECT_EQ(actor->AnimRate(), 0.0f);
			EXPECT_FALSE(actor->bAnimNotify());
			HP1Anim::TickAnimation(actor, 0.3f);
			EXPECT_FLOAT_EQ(TweenAlpha(actor), 0.6f);
			EXPECT_TRUE(EventsOf(*world, actor).empty());
			HP1Anim::TickAnimation(actor, 0.3f);
			EXPECT_EQ(TweenAlpha(actor), 1.0f);
			EXPECT_EQ(actor->TweenRate(), 0.0f);
			EXPECT_TRUE(actor->bAnimFinished());
			EXPECT_EQ(EventsOf(*world, actor), std::vector<std::string>{ "AnimEnd" });
			HP1Anim::TickAnimation(actor, 0.3f);
			EXPECT_EQ(EventsOf(*world, actor).size(), 1u);
		}

		// Missing sequences and meshes are logged; nothing changes.
		std::vector<std::string> lines = qetest::LoggedDuring([&] { Call(259, actor, { Name(TripName) }); });
		EXPECT_NE(std::find(lines.begin(), lines.end(), "PlayAnim: Sequence 'Trip' not found in Mesh '" + Mesh->Name.ToString() + "'"), lines.end());
		EXPECT_EQ(actor->AnimSequence(), NameString("Hop"));

		// The level's entry, which the game fixes call, plays through the
		// same body.
		actor->PlayAnimHP(NameString("Run"), true, 1.0f, 0.2f, 0.0f, 0, NameString());
		EXPECT_EQ(actor->AnimSequence(), NameString("Run"));
		EXPECT_TRUE(actor->bAnimLoop());
		EXPECT_FLOAT_EQ(actor->AnimRate(), 2.0f);
		EXPECT_FLOAT_EQ(actor->TweenRate(), 5.0f);
		actor->Mesh() = nullptr;
		lines = qetest::LoggedDuring([&] { Call(259, actor, { Name(RunName) }); });
		EXPECT_NE(std::find(lines.begin(), lines.end(), "PlayAnim: No mesh"), lines.end());
		actor->Mesh() = Mesh;

		// The bone "Move" plays on the actor itself with root motion.
		Call(259, actor, { Name(RunName), EV(), EV(), EV(), EV::FromName(NameString("Move")) });
		EXPECT_TRUE(AnimMove(actor));
		EXPECT_EQ(actor->AnimSequence(), NameString("Run"));
		Call(259, actor, { Name(WalkName) });
		EXPECT_FALSE(AnimMove(actor));

		// The level's PlayAnimHP for other callers plays through the same code.
		actor->PlayAnimHP(NameString("Run"), true, 0.5f, 0.0f, 0.0f, 0, NameString());
		EXPECT_EQ(actor->AnimSequence(), NameString("Run"));
		EXPECT_TRUE(actor->bAnimLoop());
		EXPECT_FLOAT_EQ(actor->AnimRate(), 1.0f);

		// The questions.
		std::vector<EV> values{ Name(RunName) };
		values.resize(2);
		values[1] = EV::FromName(NameString());
		Call(293, actor, values);
		EXPECT_EQ(values[1].ToName(), NameString("Legs"));
		values = { EV::FromName(NameString("Bone5")), EV::FromInt(0) };
		Call(268, actor, values);
		EXPECT_EQ(values[1].ToInt(), 5);
		values = { EV::FromInt(9), EV::FromName(NameString()) };
		Call(269, actor, values);
		EXPECT_EQ(values[1].ToName(), NameString("Bone9"));
		values = { EV::FromInt(10), EV::FromName(NameString("x")) };
		Call(269, actor, values);
		EXPECT_TRUE(values[1].ToName().IsNone());
		values = { Name(TripName), EV::FromBool(true) };
		Call(263, actor, values);
		EXPECT_FALSE(values[1].ToBool());
	}

	// The per-tick advance: a negative rate follows the speed (at least
	// AnimMinRate); notifies crossed in one tick come in time order, at most
	// four passes a tick; a loop raises AnimEnd once at AnimLast and wraps at
	// 1; a one-shot sequence ends at AnimLast.
	TEST_F(PoseReal, TheTickAdvancesFramesAndNotifies)
	{
		AnimationNatives natives;
		UActor* actor = Posed(OwnerAnim, RunName, 0.0f);
		actor->AnimRate() = -0.01f;
		actor->AnimMinRate() = 0.5f;
		actor->AnimLast() = 0.9f;
		actor->Velocity() = vec3(200.0f, 0.0f, 0.0f);
		HP1Anim::TickAnimation(actor, 0.1f);
		EXPECT_FLOAT_EQ(actor->AnimFrame(), 0.2f);
		actor->Velocity() = vec3(10.0f, 0.0f, 0.0f);
		HP1Anim::TickAnimation(actor, 0.1f);
		EXPECT_FLOAT_EQ(actor->AnimFrame(), 0.25f) << "AnimMinRate";

		for (const char* event : { "Step", "Land", "Trip", "Fall", "AnimEnd" })
			world->Handle(ActorClass, event);
		actor->AnimFrame() = 0.0f;
		actor->AnimRate() = 2.0f;
		actor->bAnimNotify() = true;
		HP1Anim::TickAnimation(actor, 0.15f);
		EXPECT_EQ(EventsOf(*world, actor), (std::vector<std::string>{ "Land", "Step" }));
		EXPECT_FLOAT_EQ(actor->AnimFrame(), 0.3f);

		// Five notifies in one tick: four passes, the fifth the next tick.
		world->Log->clear();
		actor->AnimSequence() = NameString("Kick");
		actor->AnimFrame() = 0.0f;
		HP1Anim::TickAnimation(actor, 0.3f);
		EXPECT_EQ(EventsOf(*world, actor), (std::vector<std::string>{ "Step", "Land", "Trip", "Fall" }));
		EXPECT_FLOAT_EQ(actor->AnimFrame(), 0.4f);
		HP1Anim::TickAnimation(actor, 0.01f);
		EXPECT_EQ(EventsOf(*world, actor).size(), 4u) << "not yet at 0.5";
		HP1Anim::TickAnimation(actor, 0.1f);
		EXPECT_EQ(EventsOf(*world, actor).back(), "Step");

		// A loop: AnimEnd once past AnimLast 0.9, the wrap only past 1.
		world->Log->clear();
		actor->bAnimNotify() = false;
		actor->bAnimLoop() = true;
		actor->AnimFrame() = 0.85f;
		HP1Anim::TickAnimation(actor, 0.05f);
		EXPECT_FLOAT_EQ(actor->AnimFrame(), 0.95f);
		EXPECT_EQ(EventsOf(*world, actor), std::vector<std::string>{ "AnimEnd" });
		HP1Anim::TickAnimation(actor, 0.05f);
		EXPECT_NEAR(actor->AnimFrame(), 0.05f, 1e-5f);
		EXPECT_EQ(EventsOf(*world, actor).size(), 1u);
		EXPECT_FALSE(actor->bAnimFinished());

		// A one-shot sequence stops at AnimLast.
		actor->bAnimLoop() = false;
		actor->AnimFrame() = 0.8f;
		HP1Anim::TickAnimation(actor, 0.1f);
		EXPECT_FLOAT_EQ(actor->AnimFrame(), 0.9f);
		EXPECT_EQ(actor->AnimRate(), 0.0f);
		EXPECT_TRUE(actor->bAnimFinished());
		EXPECT_EQ(EventsOf(*world, actor).size(), 2u);
	}

	// FinishAnim makes the state code wait until the tick ends the sequence;
	// on a bone it only stops that channel's loop.
	TEST_F(PoseReal, FinishAnimWaitsForTheTick)
	{
		AnimationNatives natives;
		UActor* actor = Posed(OwnerAnim, WalkName, 0.0f);
		actor->StateFrame = std::make_shared<Frame>(actor, nullptr, 0, true, nullptr);
		Call(260, actor, { Name(RunName), EV::FromFloat(1.0f), EV::FromFloat(0.0f) });
		Call(261, actor, {});
		EXPECT_FALSE(actor->bAnimLoop());
		EXPECT_EQ(actor->StateFrame->LatentAction, 3);
		// The level's animation update hands the titles' actors to their tick.
		actor->UpdateAnimation(0.2f);
		EXPECT_EQ(actor->StateFrame->LatentAction, 3) << "at frame 0.4";
		actor->UpdateAnimation(0.3f);
		EXPECT_TRUE(actor->bAnimFinished());
		EXPECT_EQ(actor->StateFrame->LatentAction, 0);

		UActor* channel = Posed(OwnerAnim, RunName, 0.0f);
		AnimBone(channel) = 5;
		channel->bAnimLoop() = true;
		SetChannels(actor, { channel });
		Call(260, actor, { Name(RunName), EV::FromFloat(1.0f), EV::FromFloat(0.0f) });
		EXPECT_TRUE(channel->AnimSequence().IsNone()) << "mode 0 stops the channels";
		channel->AnimSequence() = NameString("Run");
		Call(261, actor, { EV::FromName(NameString("Bone5")) });
		EXPECT_FALSE(channel->bAnimLoop());
		EXPECT_TRUE(actor->bAnimLoop());
		EXPECT_EQ(actor->StateFrame->LatentAction, 0);
		std::vector<EV> values{ EV::FromName(NameString("Bone5")), EV::FromBool(false) };
		channel->AnimRate() = 1.0f;
		Call(282, actor, values);
		EXPECT_TRUE(values[1].ToBool());
		values = { EV::FromName(NameString("Bone2")), EV::FromBool(true) };
		Call(282, actor, values);
		EXPECT_FALSE(values[1].ToBool());
	}

	// Channels: CreateAnimChannel twice gives the same one; a sequence None
	// on a bone stops that bone's range (a transient channel goes, another
	// loses its sequence); mode 1 puts a new channel first.
	TEST_F(PoseReal, ChannelsOfBones)
	{
		AnimationNatives natives;
		// Spawned actors go to the level's package.
		world->Level->Package = world->Manager().GetPackage(NameString("Transient"));
		leveltest::BspBuilder(world->Model).AddRoom(vec3(-1000.0f), vec3(1000.0f), true);
		UActor* owner = Posed(OwnerAnim, WalkName, 0.0f);
		std::vector<EV> values{ EV::FromObject(ActorClass), EV::FromByte(0), EV::FromName(NameString("Bone5")), EV(), EV::FromObject(nullptr) };
		Call(265, owner, values);
		auto* first = UObject::TryCast<UActor>(values[4].ToObject());
		ASSERT_NE(first, nullptr);
		EXPECT_EQ(AnimBone(first), 5);
		EXPECT_EQ(first->Owner(), owner);
		EXPECT_EQ(first->Mesh(), Mesh);
		EXPECT_EQ(first->SkelAnim(), OwnerAnim);
		values = { EV::FromObject(ActorClass), EV::FromByte(0), EV::FromName(NameString("Bone5")), EV(), EV::FromObject(nullptr) };
		Call(265, owner, values);
		EXPECT_EQ(values[4].ToObject(), first);
		ASSERT_EQ(AuxAnims(owner).Count, 1u);
		// The level's entry for other callers finds the same channel.
		EXPECT_EQ(HP1Anim::GetOrCreateChannel(owner, ActorClass, 0, NameString("Bone5"), false, false), first);
		ASSERT_EQ(AuxAnims(owner).Count, 1u);

		UActor* transient = HP1Anim::FindOrSpawnChannel(owner, ActorClass, 1, NameString("Bone6"), true, false);
		ASSERT_NE(transient, nullptr);
		ASSERT_EQ(AuxAnims(owner).Count, 2u);
		EXPECT_EQ(ChannelAt(owner, 0), transient);
		UActor* outside = HP1Anim::FindOrSpawnChannel(owner, ActorClass, 1, NameString("Bone9"), true, false);
		for (UActor* channel : { first, transient, outside })
			channel->AnimSequence() = NameString("Run");

		Call(259, owner, { EV::FromName(NameString()), EV(), EV(), EV(), EV::FromName(NameString("Bone5")) });
		EXPECT_TRUE(transient->bDeleteMe());
		EXPECT_FALSE(first->bDeleteMe());
		EXPECT_TRUE(first->AnimSequence().IsNone());
		EXPECT_EQ(outside->AnimSequence(), NameString("Run"));
		ASSERT_EQ(AuxAnims(owner).Count, 2u);
		EXPECT_EQ(ChannelAt(owner, 0), outside);
		EXPECT_EQ(ChannelAt(owner, 1), first);
		// An unknown bone makes no channel.
		EXPECT_EQ(HP1Anim::FindOrSpawnChannel(owner, ActorClass, 0, NameString("Tail"), true, false), nullptr);
	}
}

namespace
{
	// One influence range: every vertex follows bone 0 alone whatever the
	// weights. More ranges: each influence adds its local point carried by
	// its bone times weight / 65535 (65535, stored as the 16-bit -1, counts
	// as 1); an influence of a vertex past the vertices ends its bone's
	// range. No ranges: nothing is skinned.
	TEST_F(PoseReal, SkinningByTheBonesAndTheirWeights)
	{
		PrepareDrawing();
		if (HasFatalFailure())
			return;
		Mesh->Bones[0].BoneFloats[4] = 5.0f; // bone 0 rests at (5, 0, 0); bone 1 at (5, 1, 0)
		Shape({ vec3(1, 2, 3), vec3(0, 0, 7), vec3(4, 0, 0) }, {}, {});
		Mesh->WeightRecordsB[1].Values[1] = 1000;
		UActor* actor = Posed(nullptr, WalkName, 0.0f, vec3(100.0f, 0.0f, 0.0f));
		Array<vec3> skinned;
		ASSERT_TRUE(HP1Anim::SkinVertices(actor, Mesh, skinned));
		ASSERT_EQ(skinned.Count, 3u);
		// Mesh space p + (5, 0, 0), placed: y mirrored, then moved.
		ExpectVec(skinned[0], vec3(106, -2, 3), 1e-4f, "one range, vertex 0");
		ExpectVec(skinned[1], vec3(105, 0, 7), 1e-4f, "one range, weight 1000 ignored");
		ExpectVec(skinned[2], vec3(109, 0, 0), 1e-4f, "one range, vertex 2");

		// Bone 0's range: influence 0 on vertex 0 at full weight (-1 is
		// 65535). Bone 1's: influences 1 and 2 on vertex 1 at 32768 and
		// 32767 (together 1), influence 3 on vertex 9 (past the three),
		// which ends the range before influence 4 on vertex 2.
		Mesh->SecondPoints = Array<vec3>();
		for (const vec3& p : { vec3(1000, 0, 0), vec3(0, 0, 2), vec3(0, 0, 2), vec3(0, 0, 0), vec3(3, 0, 0) })
			Mesh->SecondPoints.Add(p);
		Mesh->WeightRecordsB = Array<WeightRecordB>();
		for (const WeightRecordB& w : { WeightRecordB{ { 0, -1 } }, WeightRecordB{ { 1, -32768 } }, WeightRecordB{ { 1, 32767 } },
				 WeightRecordB{ { 9, -1 } }, WeightRecordB{ { 2, -1 } } })
			Mesh->WeightRecordsB.Add(w);
		Mesh->WeightRecordsA = Array<WeightRecordA>();
		Mesh->WeightRecordsA.Add(WeightRecordA{ { 0, 1, 0, 0 } });
		Mesh->WeightRecordsA.Add(WeightRecordA{ { 1, 4, 0, 0 } });
		ASSERT_TRUE(HP1Anim::SkinVertices(actor, Mesh, skinned));
		ASSERT_EQ(skinned.Count, 3u);
		ExpectVec(skinned[0], vec3(1105, 0, 0), 1e-3f, "weight 65535 is 1");
		ExpectVec(skinned[1], vec3(105, -1, 2), 1e-3f, "two halves on bone 1");
		ExpectVec(skinned[2], vec3(100, 0, 0), 1e-4f, "the range ended before it");

		Mesh->WeightRecordsA = Array<WeightRecordA>();
		EXPECT_FALSE(HP1Anim::SkinVertices(actor, Mesh, skinned));
	}

	// The passes: an opaque actor with one translucent material draws the
	// rest first and that material second; Style 3 draws everything in the
	// second pass; Opacity 0.5 alpha-blends everything in the second pass
	// with its light halved once and no fog.
	TEST_F(PoseReal, TrianglesGoToThePassOfTheirTranslucency)
	{
		PrepareDrawing();
		if (HasFatalFailure())
			return;
		Quad(0x4);
		UActor* actor = Drawn();
		Passes mixed = DrawBoth(actor);
		EXPECT_TRUE(mixed.SkippedTranslucent);
		ASSERT_EQ(mixed.Opaque.size(), 1u);
		ASSERT_EQ(mixed.Translucent.size(), 1u);
		EXPECT_EQ(mixed.Opaque[0].Flags, 0x40000000u);
		EXPECT_EQ(mixed.Translucent[0].Flags, 0x40000004u);
		// Corner 0 of face 0 is vertex 0 at the actor; texture bytes (8i, 4i)
		// of the texture's size; the glow's light.
		const qetest::RecordedRenderCall& opaque = mixed.Opaque[0];
		ASSERT_EQ(opaque.Points.size(), 3u);
		ExpectVec(opaque.Points[0].Point, vec3(200, 0, 0), 1e-4f, "corner 0");
		ExpectVec(opaque.Points[1].Point, vec3(210, 0, 0), 1e-4f, "corner 1");
		ExpectVec(opaque.Points[2].Point, vec3(200, -10, 0), 1e-4f, "corner 2");
		EXPECT_NEAR(opaque.Points[1].U, 8.0f * TextureWidth / 255.0f, 1e-4f);
		EXPECT_NEAR(opaque.Points[2].V, 8.0f * TextureHeight / 255.0f, 1e-4f);
		ExpectVec(opaque.Points[0].Light, vec3(0.4f), 1e-5f, "the glow");
		EXPECT_EQ(opaque.Points[0].LightAlpha, 1.0f);
		ASSERT_TRUE(opaque.Texture);
		EXPECT_EQ(opaque.Texture->Info.Texture, Texture);

		actor->Style() = 3;
		Passes translucent = DrawBoth(actor);
		EXPECT_TRUE(translucent.SkippedTranslucent);
		EXPECT_TRUE(translucent.Opaque.empty());
		ASSERT_EQ(translucent.Translucent.size(), 2u);
		for (const qetest::RecordedRenderCall& polygon : translucent.Translucent)
			EXPECT_EQ(polygon.Flags, 0x40000004u);

		actor->Style() = 1;
		Opacity(actor) = 0.5f;
		Passes faded = DrawBoth(actor);
		EXPECT_TRUE(faded.Opaque.empty());
		ASSERT_EQ(faded.Translucent.size(), 2u);
		for (const qetest::RecordedRenderCall& polygon : faded.Translucent)
		{
			EXPECT_EQ(polygon.Flags, 0x50000000u) << "alpha-blended, not translucent";
			for (const ShadedVertex& corner : polygon.Points)
			{
				ExpectVec(corner.Light, vec3(0.2f), 1e-5f, "halved once");
				ExpectVec(corner.Fog.xyz(), vec3(0.0f), 0.0f, "no fog");
				EXPECT_EQ(corner.Fog.w, 0.0f);
				EXPECT_EQ(corner.LightAlpha, 0.5f);
			}
		}
	}

	// A face seen from behind is left out unless its material is two-sided
	// (flag 0x100).
	TEST_F(PoseReal, TwoSidedMaterialsShowBothSides)
	{
		PrepareDrawing();
		if (HasFatalFailure())
			return;
		Quad(0x100);
		UActor* actor = Drawn();
		Passes below = DrawBoth(actor);
		EXPECT_FALSE(below.SkippedTranslucent);
		EXPECT_EQ(below.Opaque.size(), 2u);
		LookFrom(vec3(205.0f, -5.0f, 300.0f), Rotator(-16384, 0, 0));
		Passes above = DrawBoth(actor);
		ASSERT_EQ(above.Opaque.size(), 1u);
		EXPECT_EQ(above.Opaque[0].Flags, 0x40000100u);
	}

	// Environment mapping: the direction from the eye to each corner
	// reflected about the corner's normal, in view axes (x along the view's
	// Y axis, y down its Z axis), spans the map from -1 to 1.
	TEST_F(PoseReal, EnvironmentCoordinatesReflectTheViewAboutTheNormal)
	{
		PrepareDrawing();
		if (HasFatalFailure())
			return;
		// One face tilted toward +x: its normal, placed, is (s, 0, -c)-ish.
		Shape({ vec3(0, 0, 0), vec3(10, 0, 3), vec3(0, 10, 0) }, { LodFace{ 0, 1, 2, 0 } }, { LodMaterial{ 0, 0 } });
		UActor* actor = Drawn();
		actor->bMeshEnviroMap() = true;
		// The actor's Texture is its environment map.
		actor->Texture() = Texture;
		LookFrom(vec3(180.0f, 30.0f, -250.0f), Rotator(14000, 3000, 0));
		Passes passes = DrawBoth(actor);
		ASSERT_EQ(passes.Opaque.size(), 1u);
		const qetest::RecordedRenderCall& polygon = passes.Opaque[0];
		EXPECT_EQ(polygon.Flags, 0x40000010u);
		ASSERT_EQ(polygon.Points.size(), 3u);

		const vec3 p0(200, 0, 0), p1(210, 0, 3), p2(200, -10, 0);
		const vec3 face = cross(p1 - p0, p2 - p0);
		const vec3 n = face / std::sqrt(dot(face, face));
		const Coords axes = Coords::FromRotator(ViewRotation);
		for (int k = 0; k < 3; k++)
		{
			const vec3 p = polygon.Points[uint64_t(k)].Point;
			const vec3 d = (p - Eye) / std::sqrt(dot(p - Eye, p - Eye));
			const vec3 r = d - n * (2.0f * dot(d, n));
			const float u = (dot(r, axes.YAxis) + 1.0f) * 128.0f * TextureWidth / 255.0f;
			const float v = (-dot(r, axes.ZAxis) + 1.0f) * 128.0f * TextureHeight / 255.0f;
			EXPECT_NEAR(polygon.Points[uint64_t(k)].U, u, 1e-2f) << k;
			EXPECT_NEAR(polygon.Points[uint64_t(k)].V, v, 1e-2f) << k;
		}
	}

	// A weapon drawn on its pawn's bone is placed by the frame the hooks
	// attach it with (and its draw scale), until they let it go.
	TEST_F(PoseReal, AnAttachedActorIsDrawnInTheAttachedFrame)
	{
		PrepareDrawing();
		if (HasFatalFailure())
			return;
		Quad(0);
		UActor* weapon = Drawn();
		Hooks.SetAttachedTransform(weapon, mat4::Translate(210.0f, 0.0f, 0.0f), 2.0f);
		Passes attached = DrawBoth(weapon);
		Hooks.ClearAttachedTransform();
		ASSERT_EQ(attached.Opaque.size(), 2u);
		ExpectVec(attached.Opaque[0].Points[1].Point, vec3(230, 0, 0), 1e-4f, "corner 1 in the attached frame, twice as large");
		Passes free = DrawBoth(weapon);
		ASSERT_EQ(free.Opaque.size(), 2u);
		ExpectVec(free.Opaque[0].Points[1].Point, vec3(210, 0, 0), 1e-4f, "corner 1 at the actor again");
	}

	// Faulty indices leave a face out and the draw goes on: a wedge past the
	// wedges, a wedge of a vertex past the vertices, a material past the
	// materials; the face after them is drawn.
	TEST_F(PoseReal, OutOfRangeIndicesEndATriangleNotTheDraw)
	{
		PrepareDrawing();
		if (HasFatalFailure())
			return;
		Quad(0);
		Mesh->Wedges.Add(LodWedge{ 40, 0, 0 }); // wedge 4: vertex 40
		Mesh->Faces = Array<LodFace>();
		for (const LodFace& face : { LodFace{ 0, 9, 2, 0 }, LodFace{ 0, 1, 4, 0 }, LodFace{ 0, 1, 2, 7 }, LodFace{ 1, 3, 2, 1 } })
			Mesh->Faces.Add(face);
		UActor* actor = Drawn();
		Passes passes = DrawBoth(actor);
		ASSERT_EQ(passes.Opaque.size(), 1u);
		ExpectVec(passes.Opaque[0].Points[1].Point, vec3(210, -10, 0), 1e-4f, "the last face");
		EXPECT_TRUE(passes.Translucent.empty());
	}
}

namespace
{
	void ExpectRotator(const Rotator& r, const Rotator& expected, const std::string& label)
	{
		EXPECT_EQ(r.Pitch, expected.Pitch) << label;
		EXPECT_EQ(r.Yaw, expected.Yaw) << label;
		EXPECT_EQ(r.Roll, expected.Roll) << label;
	}

	// Trailers follow their owner through the level's trailer step, which
	// hands the titles' actors to their own.
	TEST_F(PoseReal, TrailersFollowTheirOwner)
	{
		leveltest::BspBuilder(world->Model).AddRoom(vec3(-1000.0f), vec3(1000.0f), true);
		UActor* owner = Posed(nullptr, WalkName, 0.0f, vec3(100.0f, 50.0f, 20.0f));
		owner->Rotation() = Rotator(0, 16384, 0);
		owner->SetCollision(false, false, false);

		// A sprite with both trailer flags clear sits at its owner and keeps
		// its rotation; bTrailerSameRotation trails it Mass units behind.
		UActor* sprite = Posed(nullptr, WalkName, 0.0f, vec3(0.0f));
		sprite->SetCollision(false, false, false);
		sprite->Owner() = owner;
		sprite->DrawType() = 1;
		sprite->Physics() = 11;
		sprite->Rotation() = Rotator(100, 200, 300);
		sprite->PhysTrailer(0.1f);
		ExpectVec(sprite->Location(), vec3(100, 50, 20), 1e-4f, "sprite");
		ExpectRotator(sprite->Rotation(), Rotator(100, 200, 300), "the sprite keeps its own");
		sprite->bTrailerSameRotation() = true;
		sprite->Mass() = 30.0f;
		sprite->PhysTrailer(0.1f);
		ExpectVec(sprite->Location(), vec3(100, 20, 20), 1e-3f, "trailing behind the facing +y");

		// A mesh trailer of a standing owner points straight up; of a moving
		// one, against its velocity.
		UActor* trailer = Posed(nullptr, WalkName, 0.0f, vec3(0.0f));
		trailer->SetCollision(false, false, false);
		trailer->Owner() = owner;
		trailer->DrawType() = 2;
		trailer->PhysTrailer(0.1f);
		ExpectVec(trailer->Location(), vec3(100, 50, 20), 1e-4f, "mesh trailer");
		ExpectRotator(trailer->Rotation(), Rotator(16384, 0, 0), "straight up");
		owner->Velocity() = vec3(30.0f, 40.0f, 20.0f);
		trailer->PhysTrailer(0.1f);
		// atan2(-20, 50) and atan2(-40, -30) in units, toward zero.
		ExpectRotator(trailer->Rotation(), Rotator(-3968, -23095, 0), "against the motion");
		owner->Velocity() = vec3(0.0f);

		// AnimBone 1 is bone 0 of the owner's skeletal mesh, which rests at
		// (3, 4, 5): placed by the owner turned a quarter, mirrored y.
		Mesh->Bones[0].BoneFloats[4] = 3.0f;
		Mesh->Bones[0].BoneFloats[5] = 4.0f;
		Mesh->Bones[0].BoneFloats[6] = 5.0f;
		AnimBone(trailer) = 1;
		trailer->PhysTrailer(0.1f);
		ExpectVec(trailer->Location(), vec3(104, 53, 25), 1e-3f, "on bone 0");
		vec3 origin, axes[3];
		ASSERT_TRUE(HP1Anim::GetBoneCoords(owner, Mesh, 0, origin, axes));
		ExpectRotator(trailer->Rotation(), RotatorFromDirectionAndUp(axes[0], axes[1], axes[2]), "the bone's");
		// An owner without a skeletal mesh: its location and rotation.
		owner->Mesh() = GC::New<UMesh>(NameString("QeTrailerPlainMesh"), nullptr, ObjectFlags(0));
		trailer->PhysTrailer(0.1f);
		ExpectVec(trailer->Location(), vec3(100, 50, 20), 1e-4f, "plain mesh");
		ExpectRotator(trailer->Rotation(), Rotator(0, 16384, 0), "the owner's");

		// The second title, its physics on: a colliding trailer is placed at
		// the owner, then moved 0.01 along x.
		qetest::AlteredGameScope second{ "Game" };
		AnimBone(trailer) = 0;
		trailer->bCollideWorld() = true;
		trailer->PhysTrailer(0.1f);
		ExpectVec(trailer->Location(), vec3(100.01f, 50, 20), 1e-4f, "the second title's tiny move");
	}
}
