// Which actors a view draws, the two actor passes with their sort items,
// sprites (with the life-long animation of draw type 7) and the corona of one
// light, on the synthetic two-room level of the scene tests and the
// recording device.

#include "scenefixture.h"

#include "level/collisionhash.h"
#include "level/model.h"
#include "package/propertyoffsets_textures.h"
#include "render/actordrawing.h"
#include "render/lights.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
	// Block layout past the scene fixture's own (which ends at 188).
	constexpr uint64_t AdFlagsOffset = 188;
	// Four one-byte properties are packed here: DrawType at +0, Style at +1, LightHue at +2 and
	// LightSaturation at +3. They fill 192 to 195, right up to AdDrawScaleOffset, so a fifth byte
	// would overwrite DrawScale.
	constexpr uint64_t AdBytesOffset = 192;
	constexpr uint64_t AdDrawScaleOffset = 196;
	constexpr uint64_t AdScaleGlowOffset = 200;
	constexpr uint64_t AdLifeSpanOffset = 204;
	// From here on the slots are eight bytes apart, each wide enough for one object pointer. Owner
	// at 240 is the last, so an object's block must reach at least 248.
	constexpr uint64_t AdTextureOffset = 208;
	constexpr uint64_t AdMeshOffset = 216;
	constexpr uint64_t AdBrushOffset = 224;
	constexpr uint64_t AdSkinOffset = 232;
	constexpr uint64_t AdOwnerOffset = 240;
	// The texture's own properties share the actor's places.
	constexpr uint64_t AdAnimNextOffset = 208;
	// The overlap does no harm because an object is read either as an actor or as a texture.
	// AnimCurrent lies where an actor has Mesh, and USize and VSize split the eight bytes of
	// Brush. A texture given actor properties, or the reverse, would corrupt itself.
	constexpr uint64_t AdAnimCurrentOffset = 216;
	constexpr uint64_t AdUSizeOffset = 224;
	constexpr uint64_t AdVSizeOffset = 228;
	constexpr uint64_t AdPaletteOffset = 232;

	// The actor drawing with the steps that are not built yet noted.
	struct AdRecordingSteps : ActorDrawSteps
	{
		// Answers true only in pass 0 and only when MoverIsTranslucent is set. That answer makes
		// the first pass queue the mover for pass 1; in pass 1 the result is always false.
		bool DrawMover(SceneView& view, UActor* mover, int pass) override
		{
			Calls.push_back("DrawMover " + mover->Name.ToString() + " pass " + std::to_string(pass) + " depth " + std::to_string(view.Depth));
			return pass == 0 && MoverIsTranslucent;
		}
		void AddMoverMirrors(SceneView& /*view*/, UActor* mover) override { Calls.push_back("AddMoverMirrors " + mover->Name.ToString()); }
		void DrawParticleFX(SceneView& /*view*/, UActor* actor) override { Calls.push_back("DrawParticleFX " + actor->Name.ToString()); }

		// One log for the three overridden steps, in call order. The tests compare its strings
		// exactly, so a changed wording in an override breaks them.
		std::vector<std::string> Calls;
		bool MoverIsTranslucent = false;
	};

	// Joins the scene fixture, the recording steps and a player pawn. Tests place actors with
	// NewActor, let the view setup collect them or call a draw step directly, and then read the
	// view's lists, the device log or Steps.Calls.
	class ActorDrawingTest : public ::testing::Test
	{
	protected:
		ActorDrawingTest()
		{
			// The bitmap offsets are shared by the whole process, so they are saved before the
			// assignments below change USize, VSize and Palette. The member f is already
			// constructed at this point, so the saved copy includes whatever its construction left
			// there.
			savedBitmap = PropOffsets_Bitmap;
			// For the flags the second value is the bit within the word at AdFlagsOffset. The five
			// flags use 1, 2, 4, 8 and 16; a new one needs an unused bit, or setting it would set
			// another flag too.
			PropOffsets_Actor.bCorona = { AdFlagsOffset, 1 };
			PropOffsets_Actor.bOnlyOwnerSee = { AdFlagsOffset, 2 };
			PropOffsets_Actor.bOwnerNoSee = { AdFlagsOffset, 4 };
			PropOffsets_Actor.bNoSmooth = { AdFlagsOffset, 8 };
			PropOffsets_Actor.DrawType = { AdBytesOffset + 0, 1 };
			PropOffsets_Actor.Style = { AdBytesOffset + 1, 1 };
			PropOffsets_Actor.LightHue = { AdBytesOffset + 2, 1 };
			PropOffsets_Actor.LightSaturation = { AdBytesOffset + 3, 1 };
			PropOffsets_Actor.DrawScale = { AdDrawScaleOffset, 1 };
			PropOffsets_Actor.ScaleGlow = { AdScaleGlowOffset, 1 };
			PropOffsets_Actor.LifeSpan = { AdLifeSpanOffset, 1 };
			PropOffsets_Actor.Texture = { AdTextureOffset, 1 };
			PropOffsets_Actor.Mesh = { AdMeshOffset, 1 };
			PropOffsets_Actor.Brush = { AdBrushOffset, 1 };
			PropOffsets_Actor.Skin = { AdSkinOffset, 1 };
			PropOffsets_Actor.Owner = { AdOwnerOffset, 1 };
			PropOffsets_Actor.bBlockActors = { AdFlagsOffset, 16 };
			// bMasked lies in the texture's flag word, as in the games.
			PropOffsets_Texture.bMasked = { scenetest::SceneFixture::TextureFlagsOffset, PolyFlags::Masked };
			PropOffsets_Texture.AnimNext = { AdAnimNextOffset, 1 };
			PropOffsets_Texture.AnimCurrent = { AdAnimCurrentOffset, 1 };
			// Uses the same offset as the actor's DrawScale, so the one constant serves both kinds
			// of object.
			PropOffsets_Texture.DrawScale = { AdDrawScaleOffset, 1 };
			PropOffsets_Bitmap.USize = { AdUSizeOffset, 1 };
			PropOffsets_Bitmap.VSize = { AdVSizeOffset, 1 };
			PropOffsets_Bitmap.Palette = { AdPaletteOffset, 1 };

			// The player's pawn, in room A, is the viewport's actor and the view actor.
			Player = f.NewObject<UPlayerPawn>("Me");
			Player->Level() = f.Frame.LevelInfo;
			f.Host.Actor = Player;
			f.Host.View = Player;
			// No story shadows in the story titles' views here.
			Player->RendMap() = 13;
			SceneDrawSteps::Install(&Steps);
		}

		~ActorDrawingTest() override
		{
			// The destructor body runs before the members are destroyed, so the installed pointer
			// is withdrawn while Steps still exists.
			SceneDrawSteps::Install(nullptr);
			PropOffsets_Bitmap = savedBitmap;
		}

		// An actor of the level with a 20-unit render box around the location,
		// filed at the root so the walk meets it before any polygon.
		UActor* NewActor(const std::string& name, const vec3& location, uint8_t drawType = 2, UClass* cls = nullptr)
		{
			// The class is passed only by the test that needs its own default LifeSpan. On that
			// path the location is not handed to the creating call, so it is set below for both
			// paths.
			UActor* actor = cls ? f.NewObject<UActor>(name, cls) : f.NewLevelActor(name, location);
			actor->Level() = f.Frame.LevelInfo;
			actor->Location() = location;
			actor->DrawType() = drawType;
			actor->DrawScale() = 1.0f;
			// A mesh by default lets draw type 2 be collected without further setup. Tests about
			// missing resources must clear it themselves.
			actor->Mesh() = MeshObject();
			SetBox(actor, location, 10.0f);
			f.FileActor(actor, f.OpeningWall);
			return actor;
		}

		static void SetBox(UActor* actor, const vec3& center, float half)
		{
			// The half size applies to each axis: a centre of (100, 0, 0) with half 10 gives (90,
			// -10, -10) to (110, 10, 10). A half of 0 gives a box that is a single point.
			actor->BspLink.BoxMin = center - vec3(half);
			actor->BspLink.BoxMax = center + vec3(half);
		}

		// A texture of the size with one level, already updated this frame.
		UTexture* NewTexture(const std::string& name, int32_t width = 64, int32_t height = 32)
		{
			UTexture* texture = f.NewTexture(name, 0);
			texture->Format = 5;
			texture->USize() = width;
			texture->VSize() = height;
			texture->DrawScale() = 1.0f;
			texture->Mipmaps.Resize(1);
			texture->Mipmaps[0].Width = width;
			texture->Mipmaps[0].Height = height;
			// Matching the frame counter marks the texture as up to date, so this must follow any
			// change of the counter a test might make.
			texture->LastUpdateFrame = f.Frame.Renderer.FrameCounter;
			return texture;
		}

		UObject* MeshObject()
		{
			// Made on first use and then shared, so every actor of a test that has a mesh has the
			// same one.
			if (!mesh)
				mesh = f.NewObject<UObject>("SomeMesh");
			return mesh;
		}

		// Sets up the renderer's view in room A looking along +x and returns
		// the names of the actors it collected.
		std::vector<std::string> Collect(int32_t depth = 0)
		{
			// Collecting is part of setting up the view: no separate call is needed, and
			// View().Actors holds the result for this setup when it returns.
			f.SetupView(scenetest::SceneFixture::RoomACentre, Rotator(), depth);
			return Names(View().Actors);
		}

		static std::vector<std::string> Names(const Array<SceneActorRef>& actors)
		{
			std::vector<std::string> names;
			for (const SceneActorRef& ref : actors)
				names.push_back(ref.Actor->Name.ToString());
			return names;
		}

		static bool Has(const std::vector<std::string>& names, const std::string& name)
		{
			return std::find(names.begin(), names.end(), name) != names.end();
		}

		// Gives the renderer's own view by reference, so a reference taken before SetupView shows
		// the state after it.
		SceneView& View() { return f.Frame.Renderer.View; }
		// Returns copies in log order, so the result stays usable after the device log is cleared
		// for the next draw.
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

		scenetest::SceneFixture f;
		AdRecordingSteps Steps;
		UPlayerPawn* Player = nullptr;

	private:
		UObject* mesh = nullptr;
		PropertyOffsets_Bitmap savedBitmap;
	};

	// Each case puts one actor that could otherwise be drawn at x = 100, straight ahead, so that
	// ownership, the kind of view and the engine version alone decide whether it is collected.
	TEST_F(ActorDrawingTest, OwnerVisibilityFollowsTheViewAndTheEngineVersion)
	{
		// The actor's relation to the viewer. A Stranger has no owner set, an Owned actor belongs
		// to the player's pawn, and ViewActorOnly is looked through while the viewport's actor
		// remains the pawn.
		enum Who
		{
			Stranger,
			Owned,
			ThePlayer,
			ViewActorOnly,
		};
		struct Case
		{
			const char* Name;
			bool BehindView;
			int32_t Depth;
			int32_t EngineVersion;
			Who Kind;
			bool OnlyOwnerSee;
			bool OwnerNoSee;
			bool Drawn;
		};
		// Behind view and nested views look at the player from outside: the pawn itself shows, and
		// bOnlyOwnerSee hides an actor even from its owner. Only a first person view at depth 0
		// treats the viewer as the owner, and there the version matters for bOwnerNoSee: 219 still
		// draws the actor, 220 does not.
		const Case cases[] = {
			{ "behind view draws the player's pawn", true, 0, 469, ThePlayer, false, false, true },
			{ "behind view hides the player's own bOnlyOwnerSee actor", true, 0, 469, Owned, true, false, false },
			{ "behind view draws an owned bOwnerNoSee actor", true, 0, 469, Owned, false, true, true },
			{ "a nested view hides bOnlyOwnerSee", false, 1, 469, Owned, true, false, false },
			{ "a nested view draws the player's pawn", false, 1, 469, ThePlayer, false, false, true },
			{ "first person hides the view actor", false, 0, 469, ThePlayer, false, false, false },
			{ "first person hides a view actor that is not the player", false, 0, 469, ViewActorOnly, false, false, false },
			{ "first person draws an owned bOnlyOwnerSee actor", false, 0, 469, Owned, true, false, true },
			{ "first person hides another's bOnlyOwnerSee actor", false, 0, 469, Stranger, true, false, false },
			{ "first person hides an owned bOwnerNoSee actor above 219", false, 0, 220, Owned, false, true, false },
			{ "first person draws an owned bOwnerNoSee actor at 219", false, 0, 219, Owned, false, true, true },
			{ "bOwnerNoSee of another's actor counts for nothing", false, 0, 469, Stranger, false, true, true },
		};
		int index = 0;
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Name);
			f.Frame.Game.EngineVersion = c.EngineVersion;
			Player->bBehindView() = c.BehindView;
			// The ViewActorOnly case points the host at its own actor, so the view actor is put
			// back for every case.
			f.Host.View = Player;
			UActor* actor = nullptr;
			if (c.Kind == ThePlayer)
			{
				actor = Player;
				// The pawn serves three cases, and the end of each hides it, so it must be shown
				// again here.
				actor->bHidden() = false;
				actor->Location() = vec3(100.0f, 0.0f, 0.0f);
				actor->DrawType() = 2;
				actor->Mesh() = MeshObject();
				SetBox(actor, actor->Location(), 10.0f);
				// A filed actor has a node. The pawn is filed for its first case only; the later
				// cases find the node set and skip it.
				if (!actor->BspLink.Node)
					f.FileActor(actor, f.OpeningWall);
			}
			else
			{
				actor = NewActor("Case" + std::to_string(index++), vec3(100.0f, 0.0f, 0.0f));
				if (c.Kind == Owned)
					actor->Owner() = Player;
				if (c.Kind == ViewActorOnly)
					f.Host.View = actor;
			}
			// Both flags are written even when false, since the reused pawn would otherwise keep
			// them from an earlier case.
			actor->bOnlyOwnerSee() = c.OnlyOwnerSee;
			actor->bOwnerNoSee() = c.OwnerNoSee;
			EXPECT_EQ(Has(Collect(c.Depth), actor->Name.ToString()), c.Drawn);
			// Done with it: out of the later cases' way.
			actor->bHidden() = true;
		}

		// A hidden actor is never drawn, even in behind view.
		Player->bBehindView() = true;
		UActor* hidden = NewActor("Hidden", vec3(100.0f, 0.0f, 0.0f));
		hidden->bHidden() = true;
		EXPECT_FALSE(Has(Collect(), "Hidden"));
	}

	// Tries each draw type with and without the resource it needs. Actors of finished cases stay
	// filed but hidden, so the lookup by a name unique to the case finds this case's actor or
	// nothing.
	TEST_F(ActorDrawingTest, EachDrawTypeNeedsWhatItDraws)
	{
		UTexture* texture = NewTexture("SpriteTexture");
		// A plain object is enough because this test only collects actors and leaves the mover's
		// drawing to the recording step.
		UObject* brushModel = f.NewObject<UObject>("BrushModel");
		struct Case
		{
			const char* Name;
			const char* Game;
			uint8_t DrawType;
			bool Texture;
			bool Mesh;
			bool Brush;
			bool Mover;
			bool Drawn;
		};
		// Several rows supply the wrong resource on purpose: the sprite without a texture has a
		// mesh, and the mesh without a mesh has a texture. Types 0, 4, 5, 6 and 9 get all three
		// and are still left out, so having something to draw does not make up for a type that is
		// not drawn.
		const Case cases[] = {
			{ "sprite", "UnrealTournament", 1, true, false, false, false, true },
			{ "sprite without texture", "UnrealTournament", 1, false, true, false, false, false },
			{ "sprite of its life", "UnrealTournament", 7, true, false, false, false, true },
			{ "life sprite without texture", "UnrealTournament", 7, false, false, false, false, false },
			{ "mesh", "UnrealTournament", 2, false, true, false, false, true },
			{ "mesh without mesh", "UnrealTournament", 2, true, false, false, false, false },
			{ "mover", "UnrealTournament", 3, false, false, true, true, true },
			{ "mover without brush", "UnrealTournament", 3, false, false, false, true, false },
			{ "a brush that is no mover", "UnrealTournament", 3, false, false, true, false, false },
			{ "particles outside the story titles", "UnrealTournament", 8, true, true, false, false, false },
			{ "particles in the first story title", "HP", 8, false, false, false, false, true },
			{ "particles in the second story title", "Game", 8, false, false, false, false, true },
			{ "draw type 0", "UnrealTournament", 0, true, true, true, false, false },
			{ "draw type 4", "UnrealTournament", 4, true, true, true, false, false },
			{ "draw type 5", "UnrealTournament", 5, true, true, true, false, false },
			{ "draw type 6", "UnrealTournament", 6, true, true, true, false, false },
			{ "draw type 9", "UnrealTournament", 9, true, true, true, false, false },
		};
		int index = 0;
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Name);
			f.Frame.Game.GameExecutableName = c.Game;
			// Emptied before Collect because collecting a mover logs its AddMoverMirrors call,
			// which is looked up below.
			Steps.Calls.clear();
			const std::string name = "Case" + std::to_string(index++);
			UActor* actor = nullptr;
			if (c.Mover)
			{
				// The class matters as well as the draw type: with type 3 and a brush, a UMover is
				// collected and the UBrush built in the next branch is not.
				actor = f.NewObject<UMover>(name);
				actor->Level() = f.Frame.LevelInfo;
				actor->Location() = vec3(100.0f, 0.0f, 0.0f);
				actor->DrawScale() = 1.0f;
				actor->DrawType() = c.DrawType;
				SetBox(actor, actor->Location(), 10.0f);
				f.FileActor(actor, f.OpeningWall);
			}
			else if (c.Brush)
			{
				actor = f.NewObject<UBrush>(name);
				actor->Level() = f.Frame.LevelInfo;
				actor->Location() = vec3(100.0f, 0.0f, 0.0f);
				actor->DrawType() = c.DrawType;
				SetBox(actor, actor->Location(), 10.0f);
				f.FileActor(actor, f.OpeningWall);
			}
			else
			{
				actor = NewActor(name, vec3(100.0f, 0.0f, 0.0f), c.DrawType);
			}
			actor->Texture() = c.Texture ? texture : nullptr;
			// This replaces the mesh NewActor gave by default; without the explicit null, the rows
			// without a mesh would still have one.
			actor->Mesh() = c.Mesh ? MeshObject() : nullptr;
			actor->Brush() = c.Brush ? brushModel : nullptr;
			// The story titles' shadows are not wanted here.
			const std::vector<std::string> collected = Collect();
			EXPECT_EQ(Has(collected, name), c.Drawn);
			if (c.Drawn)
			{
				for (const SceneActorRef& ref : View().Actors)
				{
					if (ref.Actor == actor)
					{
						// The reference carries its own copy of the draw type, which the first
						// pass is later handed along with the actor.
						EXPECT_EQ(ref.DrawType, c.DrawType);
					}
				}
			}
			// A collected mover adds its mirrors.
			const bool mirrors = std::find(Steps.Calls.begin(), Steps.Calls.end(), "AddMoverMirrors " + name) != Steps.Calls.end();
			// An equality, so it also fails when a mover that was not collected, or an actor of
			// another kind, adds mirrors.
			EXPECT_EQ(mirrors, c.Mover && c.Drawn);
			actor->bHidden() = true;
		}
	}

	// Two separate reasons to leave an actor out: first its box lies outside what the view can
	// see, then, with visibility forced on, its box does not reach far enough in front of the
	// mirror plane.
	TEST_F(ActorDrawingTest, CoverageAndTheMirrorPlaneCullActors)
	{
		// Behind the viewer: the box is not visible.
		NewActor("Behind", vec3(-200.0f, 0.0f, 0.0f));
		NewActor("Ahead", vec3(200.0f, 0.0f, 0.0f));
		std::vector<std::string> collected = Collect();
		EXPECT_FALSE(Has(collected, "Behind"));
		EXPECT_TRUE(Has(collected, "Ahead"));

		// A mirrored nested view keeps boxes that reach a unit or more in
		// front of its plane, which keeps x <= 150.
		UActor* near = NewActor("WellInFront", vec3(100.0f, 0.0f, 0.0f));
		UActor* edge = NewActor("JustInFront", vec3(150.0f, 0.0f, 0.0f));
		// Collapses the box to the point x = 149 and then stretches it to 160 on the next line, so
		// its nearest reach in front of the plane is exactly one unit.
		SetBox(edge, vec3(149.0f, 0.0f, 0.0f), 0.0f);
		edge->BspLink.BoxMax.x = 160.0f;
		UActor* past = NewActor("HalfAUnit", vec3(150.0f, 0.0f, 0.0f));
		past->BspLink.BoxMin = vec3(149.5f, -10.0f, -10.0f);
		past->BspLink.BoxMax = vec3(160.0f, 10.0f, 10.0f);
		// The distance in front of the plane is 150 - x. The boxes start at x = 90, 149 and 149.5,
		// which gives 60, 1 and 0.5; only the last is under one unit, and a distance of exactly 1
		// still counts as in front.
		const vec4 plane(-1.0f, 0.0f, 0.0f, 150.0f);
		SceneView& view = View();
		// Takes visibility out of the question, so that the plane alone can remove an actor from
		// the views set up below.
		view.ForceBoxesVisible = true;
		for (bool mirrored : { true, false })
		{
			SCOPED_TRACE(mirrored ? "mirrored" : "not mirrored");
			const vec3 eye = scenetest::SceneFixture::RoomACentre;
			// Set up directly rather than through the fixture to pass the mirrored flag and the
			// plane. The plane is the same in both rounds, yet it culls only in the mirrored one.
			view.Setup(eye, scenetest::SceneFixture::WorldToView(eye), Coords::FromRotator(Rotator()), mirrored, 1, Array<CoverageSpan>(), plane);
			collected = Names(view.Actors);
			EXPECT_TRUE(Has(collected, "WellInFront"));
			EXPECT_TRUE(Has(collected, "JustInFront"));
			EXPECT_EQ(Has(collected, "HalfAUnit"), !mirrored);
		}
		(void)near;
	}

	TEST_F(ActorDrawingTest, CoronaLightsAreCollectedByGameAndDistance)
	{
		struct Case
		{
			const char* Name;
			const char* Game;
			float Distance;
			bool Collected;
		};
		// The Deus Ex limit is exclusive: 1999 is collected and 2000 is not. The story titles
		// collect none, even at 100 units.
		const Case cases[] = {
			{ "no limit outside Deus Ex", "UnrealTournament", 5000.0f, true },
			{ "Deus Ex within 2000 units", "DeusEx", 1999.0f, true },
			{ "Deus Ex at 2000 units", "DeusEx", 2000.0f, false },
			{ "Deus Ex beyond 2000 units", "DeusEx", 2001.0f, false },
			{ "never in the first story title", "HP", 100.0f, false },
			{ "never in the second story title", "Game", 100.0f, false },
		};
		int index = 0;
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Name);
			f.Frame.Game.GameExecutableName = c.Game;
			// Hidden and without anything to draw: only its corona counts.
			UActor* light = NewActor("Light" + std::to_string(index++), vec3(c.Distance, 0.0f, 0.0f), 0);
			light->bCorona() = true;
			light->bHidden() = true;
			// The box stays at x = 100 whatever the light's location, so the light remains visible
			// at 5000 units and only the distance to its location varies.
			SetBox(light, vec3(100.0f, 0.0f, 0.0f), 10.0f);
			f.SetupView(scenetest::SceneFixture::RoomACentre);
			const bool found = std::find(View().CoronaLights.begin(), View().CoronaLights.end(), light) != View().CoronaLights.end();
			EXPECT_EQ(found, c.Collected);
			EXPECT_FALSE(Has(Names(View().Actors), light->Name.ToString()));
			// Hiding does not stop a corona from being collected, so the flag itself must be
			// cleared to keep this light out of the later cases.
			light->bCorona() = false;
		}
	}

	// Feeds eight actors by hand to the first pass, checks the items it queued, and then feeds
	// those items to the second pass. Mesh and mover steps only report what they were asked to do.
	TEST_F(ActorDrawingTest, TheFirstPassQueuesWhatTheSecondDraws)
	{
		UTexture* texture = NewTexture("SpriteTexture");
		UActor* sprite = NewActor("Sprite", vec3(100.0f, 0.0f, 0.0f), 1);
		sprite->Texture() = texture;
		UActor* lifeSprite = NewActor("LifeSprite", vec3(0.0f, 30.0f, 0.0f), 7);
		lifeSprite->Texture() = texture;
		UActor* particles = NewActor("Particles", vec3(0.0f, 0.0f, 40.0f), 8);
		UActor* solidMesh = NewActor("SolidMesh", vec3(50.0f, 0.0f, 0.0f), 2);
		UActor* glassMesh = NewActor("GlassMesh", vec3(60.0f, 0.0f, 0.0f), 2);
		UActor* solidMover = f.NewObject<UMover>("SolidMover");
		UActor* glassMover = f.NewObject<UMover>("GlassMover");
		UActor* other = NewActor("Other", vec3(0.0f), 5);

		SceneView& view = View();
		f.SetupView(scenetest::SceneFixture::RoomACentre);
		// Setting up the view already collected the filed actors. The lists and logs are emptied
		// so that the counts below come only from the calls in the loop.
		view.Actors.Clear();
		view.SortItems.Clear();
		f.Frame.Trace.Clear();
		Steps.Calls.clear();
		for (UActor* actor : { sprite, lifeSprite, particles, solidMesh, glassMesh, solidMover, glassMover, other })
		{
			// The movers were created without a draw type, so their type is given here; the first
			// pass goes by the type in the reference.
			const uint8_t type = actor == solidMover || actor == glassMover ? 3 : actor->DrawType();
			// Both translucency answers are set anew for each actor, so that exactly one mesh and
			// one mover report translucent polygons in pass 0.
			f.Frame.MeshIsTranslucent = actor == glassMesh;
			Steps.MoverIsTranslucent = actor == glassMover;
			Steps.DrawActorFirstPass(view, SceneActorRef{ type, actor });
		}

		// Sprites and particles always, meshes and movers when pass 0 met
		// translucent polygons, each at its squared distance.
		ASSERT_EQ(view.SortItems.Size(), 5u);
		struct Expected
		{
			UActor* Actor;
			int32_t Kind;
			float DistanceSquared;
		};
		// The viewer is at the origin, so 100 units give 10000, 30 give 900, 40 give 1600 and 60
		// give 3600; the mover has no location set and gives 0. The items keep the order of the
		// calls, so sorting by distance is not part of this pass.
		const Expected expected[] = {
			{ sprite, 1, 10000.0f },
			{ lifeSprite, 7, 900.0f },
			{ particles, 8, 1600.0f },
			{ glassMesh, 2, 3600.0f },
			{ glassMover, 3, 0.0f },
		};
		for (size_t i = 0; i < 5; i++)
		{
			const SceneSortItem& item = view.SortItems[i];
			EXPECT_EQ(item.Actor, expected[i].Actor) << i;
			EXPECT_EQ(item.Kind, expected[i].Kind) << i;
			EXPECT_FLOAT_EQ(item.DistanceSquared, expected[i].DistanceSquared) << i;
			EXPECT_EQ(item.Surface.Node, nullptr);
			EXPECT_EQ(item.Surface.PolyFlags, 0u);
		}
		// The translucent mesh appears here as well as in the second pass: pass 0 must run to find
		// out about its translucency. No polygon call appears, so sprites are only queued.
		const std::vector<std::string> firstPass = { "DrawMesh SolidMesh pass 0 shown", "DrawMesh GlassMesh pass 0 shown" };
		EXPECT_EQ(f.Frame.Trace.Get(), firstPass);
		EXPECT_EQ(Steps.Calls, (std::vector<std::string>{ "DrawMover SolidMover pass 0 depth 0", "DrawMover GlassMover pass 0 depth 0" }));

		// The second pass by kind: sprites drawn here, meshes and movers in
		// pass 1, particle systems by their own step.
		f.Frame.Trace.Clear();
		Steps.Calls.clear();
		for (const SceneSortItem& item : view.SortItems)
			Steps.DrawActorSecondPass(view, item);
		// A kind that neither pass handles must be ignored without a trace, as Other was in the
		// first pass.
		SceneSortItem unknown;
		unknown.Kind = 5;
		unknown.Actor = other;
		Steps.DrawActorSecondPass(view, unknown);
		// The two polygons are the sprite and the life sprite, in queue order. The solid mesh and
		// mover were finished in pass 0 and do not come back.
		const std::vector<std::string> secondPass = { "DrawShadedPolygon", "DrawShadedPolygon", "DrawMesh GlassMesh pass 1 shown" };
		EXPECT_EQ(f.Frame.Trace.Get(), secondPass);
		EXPECT_EQ(Steps.Calls, (std::vector<std::string>{ "DrawParticleFX Particles", "DrawMover GlassMover pass 1 depth 0" }));
	}

	TEST_F(ActorDrawingTest, ASpriteIsAQuadFacingTheView)
	{
		// Base and current frame differ in size, so the quad's size and texture coordinates show
		// which of the two was used.
		UTexture* texture = NewTexture("Base", 16, 16);
		UTexture* current = NewTexture("Current", 64, 32);
		texture->AnimCurrent() = current;
		current->TextureChanged = true;
		// A scale the sprite must not pick up: with it the quad would be three times larger, and
		// the texture info below still expects a UScale of 1.
		current->DrawScale() = 3.0f;
		UActor* sprite = NewActor("Sprite", vec3(300.0f, 10.0f, 20.0f), 1);
		sprite->Texture() = texture;
		sprite->DrawScale() = 2.0f;
		sprite->ScaleGlow() = 1.5f;
		sprite->Style() = 3;
		sprite->bNoSmooth() = true;

		f.SetupView(scenetest::SceneFixture::RoomACentre);
		f.Frame.Device.Clear();
		f.Frame.Renderer.ActorsDrawn = 0;
		Steps.DrawSprite(View(), sprite);
		std::vector<qetest::RecordedRenderCall> calls = Calls("DrawShadedPolygon");
		ASSERT_EQ(calls.size(), 1u);
		const qetest::RecordedRenderCall& call = calls[0];
		EXPECT_EQ(call.Flags, PolyFlags::TwoSided | PolyFlags::Translucent | PolyFlags::NoSmooth);
		ASSERT_TRUE(call.Texture.has_value());
		EXPECT_EQ(call.Texture->Info.CacheKey, current);
		EXPECT_EQ(call.Texture->Info.Texture, current);
		EXPECT_EQ(call.Texture->Info.USize, 64);
		EXPECT_EQ(call.Texture->Info.UScale, 1.0f);
		// The flag moves from the texture to the info and is cleared by the draw, so a change is
		// reported to the device once.
		EXPECT_TRUE(call.Texture->Info.bRealtimeChanged);
		EXPECT_FALSE(current->TextureChanged);
		EXPECT_EQ(f.Frame.Renderer.ActorsDrawn, 1);

		// View y is world y, view up world z: half sizes 64 and 32.
		ASSERT_EQ(call.Points.size(), 4u);
		// Texture size times the actor's DrawScale of 2, halved: 64 across and 32 up. Around y =
		// 10 and z = 20 that gives -54 to 74 and -12 to 52. All four corners keep x = 300, as the
		// view looks along x.
		const vec3 corners[4] = { vec3(300.0f, -54.0f, -12.0f), vec3(300.0f, 74.0f, -12.0f), vec3(300.0f, 74.0f, 52.0f), vec3(300.0f, -54.0f, 52.0f) };
		// The coordinates are in texels, not 0 to 1. V is 32 at the low z corners and 0 at the
		// high ones, so the texture stands upright.
		const float uv[4][2] = { { 0.0f, 32.0f }, { 64.0f, 32.0f }, { 64.0f, 0.0f }, { 0.0f, 0.0f } };
		for (int i = 0; i < 4; i++)
		{
			SCOPED_TRACE(i);
			EXPECT_FLOAT_EQ(call.Points[size_t(i)].Point.x, corners[i].x);
			EXPECT_FLOAT_EQ(call.Points[size_t(i)].Point.y, corners[i].y);
			EXPECT_FLOAT_EQ(call.Points[size_t(i)].Point.z, corners[i].z);
			EXPECT_FLOAT_EQ(call.Points[size_t(i)].U, uv[i][0]);
			EXPECT_FLOAT_EQ(call.Points[size_t(i)].V, uv[i][1]);
			// The ScaleGlow of 1.5 is limited to 1; the cases below show the lower limit, where -1
			// gives 0, and 0.25 passing unchanged.
			EXPECT_FLOAT_EQ(call.Points[size_t(i)].Light.x, 1.0f);
			EXPECT_FLOAT_EQ(call.Points[size_t(i)].Light.z, 1.0f);
			EXPECT_FLOAT_EQ(call.Points[size_t(i)].Fog.w, 0.0f);
			EXPECT_FLOAT_EQ(call.Points[size_t(i)].LightAlpha, 1.0f);
		}

		// The flags by style, smoothing, masking and the texture's word.
		struct Case
		{
			const char* Name;
			uint8_t Style;
			bool NoSmooth;
			uint32_t Word;
			float ScaleGlow;
			bool Drawn;
			uint32_t Flags;
			float Light;
		};
		// Flags from the actor's style, its bNoSmooth and the texture's word are combined, on top
		// of TwoSided. Style 1 adds none of its own, and an invisible texture stops the draw
		// before any polygon is sent.
		const Case cases[] = {
			{ "normal", 1, false, 0, 0.25f, true, PolyFlags::TwoSided, 0.25f },
			{ "modulated", 4, false, 0, -1.0f, true, PolyFlags::TwoSided | PolyFlags::Modulated, 0.0f },
			{ "masked", 2, false, PolyFlags::Masked, 1.0f, true, PolyFlags::TwoSided | PolyFlags::Masked, 1.0f },
			{ "texture word", 1, true, PolyFlags::Unlit, 1.0f, true, PolyFlags::TwoSided | PolyFlags::NoSmooth | PolyFlags::Unlit, 1.0f },
			{ "invisible texture", 1, false, PolyFlags::Invisible, 1.0f, false, 0, 0.0f },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Name);
			sprite->Style() = c.Style;
			sprite->bNoSmooth() = c.NoSmooth;
			sprite->ScaleGlow() = c.ScaleGlow;
			// Writes the full 32-bit word at the flag's offset rather than a single bit, so
			// nothing from the previous case's word survives.
			PropertyRef<uint32_t>(current, PropOffsets_Texture.bInvisible) = c.Word;
			f.Frame.Device.Clear();
			Steps.DrawSprite(View(), sprite);
			calls = Calls("DrawShadedPolygon");
			ASSERT_EQ(calls.size(), c.Drawn ? 1u : 0u);
			if (c.Drawn)
			{
				EXPECT_EQ(calls[0].Flags, c.Flags);
				EXPECT_FLOAT_EQ(calls[0].Points[0].Light.y, c.Light);
			}
		}
	}

	// The frame follows from how much of the class's default LifeSpan has passed on the actor. The
	// chain through AnimNext is relinked for each case, with the same three textures.
	TEST_F(ActorDrawingTest, ALifeSpriteWalksItsChainOverItsLife)
	{
		UClass* cls = f.NewObject<UClass>("LifeSpriteClass");
		// Writes the default into the class object itself; the sprite is created from this class
		// so that drawing can compare its remaining life with it.
		PropertyRef<float>(cls, PropOffsets_Actor.LifeSpan) = 2.0f;
		UTexture* t = NewTexture("T");
		UTexture* a = NewTexture("A");
		UTexture* b = NewTexture("B");
		UActor* sprite = NewActor("LifeSprite", vec3(300.0f, 0.0f, 0.0f), 7, cls);
		sprite->Texture() = t;
		f.SetupView(scenetest::SceneFixture::RoomACentre);

		// Loop runs t, a, b and back to t; Ends stops after b; LoopWithoutFirst returns from b to
		// a, so t is not met again; Alone is t with no successor.
		enum Chain
		{
			Loop,
			Ends,
			LoopWithoutFirst,
			Alone,
		};
		struct Case
		{
			const char* Name;
			Chain Kind;
			float LifeSpan;
			float ClassLifeSpan;
			UTexture* Shown;
		};
		// The expected frames fit the passed share of life times the three frames. With 1.0 of 2.0
		// left that is 1.5, so a; with 0.1 left, 2.85, so b; with 0 left, 3, one step past b. That
		// step lands on t in a full loop and on nothing otherwise. A life of -5 unclamped would be
		// 10.5 steps and land on a, so t proves the clamp.
		const Case cases[] = {
			{ "a looping chain at birth", Loop, 2.0f, 2.0f, t },
			{ "a looping chain at half its life", Loop, 1.0f, 2.0f, a },
			{ "a looping chain near its end", Loop, 0.1f, 2.0f, b },
			{ "a looping chain at its end shows the first frame again", Loop, 0.0f, 2.0f, t },
			{ "an ending chain at its end shows nothing", Ends, 0.0f, 2.0f, nullptr },
			{ "an ending chain near its end", Ends, 0.1f, 2.0f, b },
			{ "a loop missing the first frame ends", LoopWithoutFirst, 0.0f, 2.0f, nullptr },
			{ "a loop missing the first frame, midway", LoopWithoutFirst, 1.0f, 2.0f, a },
			{ "past the end counts as the end", Loop, -5.0f, 2.0f, t },
			{ "a longer life than the class's counts as birth", Loop, 9.0f, 2.0f, t },
			{ "no default life: the first frame", Ends, 0.0f, 0.0f, t },
			{ "a negative default life: the first frame", Ends, 0.0f, -1.0f, t },
			{ "a lone texture at its end shows nothing", Alone, 0.0f, 2.0f, nullptr },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Name);
			t->AnimNext() = c.Kind == Alone ? nullptr : a;
			a->AnimNext() = b;
			// Only b's link tells the longer chains apart. Ends and Alone both get null; in Alone
			// it has no effect, since t leads nowhere.
			b->AnimNext() = c.Kind == Loop ? t : c.Kind == LoopWithoutFirst ? a : nullptr;
			PropertyRef<float>(cls, PropOffsets_Actor.LifeSpan) = c.ClassLifeSpan;
			sprite->LifeSpan() = c.LifeSpan;
			f.Frame.Device.Clear();
			Steps.DrawSprite(View(), sprite);
			const std::vector<qetest::RecordedRenderCall> calls = Calls("DrawShadedPolygon");
			ASSERT_EQ(calls.size(), c.Shown ? 1u : 0u);
			if (c.Shown)
			{
				EXPECT_EQ(calls[0].Texture->Info.Texture, c.Shown) << calls[0].Texture->Info.Texture->Name.ToString();
			}
		}
	}

	// Checks the tile's place, size, colour and texture in two games, and then each reason for not
	// drawing, one at a time. The light is dead ahead, so its screen point is the centre of the
	// view, (400, 300).
	TEST_F(ActorDrawingTest, ACoronaIsATileAtTheLightsScreenPoint)
	{
		UTexture* skin = NewTexture("CoronaSkin", 32, 32);
		UTexture* frame = NewTexture("CoronaFrame", 16, 16);
		skin->AnimCurrent() = frame;
		frame->TextureChanged = true;
		UActor* light = NewActor("Light", vec3(500.0f, 0.0f, 0.0f), 0);
		light->bCorona() = true;
		light->Skin() = skin;
		light->DrawScale() = 0.25f;
		light->LightHue() = 0;
		light->LightSaturation() = 0;

		struct Case
		{
			const char* Game;
			float Scale;
			float Factor;
		};
		for (const Case& c : { Case{ "UnrealTournament", 0.8f, 1.0f }, Case{ "DeusEx", 0.2f, 2.5f } })
		{
			SCOPED_TRACE(c.Game);
			f.Frame.Game.GameExecutableName = c.Game;
			f.SetupView(scenetest::SceneFixture::RoomACentre);
			f.Frame.Device.Clear();
			Steps.DrawCorona(View(), light);
			const std::vector<qetest::RecordedRenderCall> calls = Calls("DrawTile");
			ASSERT_EQ(calls.size(), 1u);
			const qetest::RecordedRenderCall& call = calls[0];
			// The light's DrawScale times the view width of 800 times the game's share: 160 with
			// 0.8, which puts the corner at (320, 220), and 40 with 0.2, which puts it at (380,
			// 280).
			const float size = 0.25f * 800.0f * c.Scale;
			ASSERT_EQ(call.Numbers.size(), 9u);
			EXPECT_NEAR(call.Numbers[0], 400.0f - size / 2.0f, 1e-3f);
			EXPECT_NEAR(call.Numbers[1], 300.0f - size / 2.0f, 1e-3f);
			EXPECT_FLOAT_EQ(call.Numbers[2], size);
			EXPECT_FLOAT_EQ(call.Numbers[3], size);
			EXPECT_FLOAT_EQ(call.Numbers[4], 0.0f);
			EXPECT_FLOAT_EQ(call.Numbers[5], 0.0f);
			// The whole 16 by 16 frame is used; the skin's own size of 32 would show here if the
			// current frame were ignored.
			EXPECT_FLOAT_EQ(call.Numbers[6], 16.0f);
			EXPECT_FLOAT_EQ(call.Numbers[7], 16.0f);
			EXPECT_FLOAT_EQ(call.Numbers[8], 2.0f);
			EXPECT_EQ(call.Flags, PolyFlags::Translucent);
			// Hue and saturation come from the light with the brightness at its full 255, and the
			// result is then multiplied by the game's factor.
			const vec3 rgb = HsbToColor(0, 0, 255) * c.Factor;
			ASSERT_EQ(call.Colors.size(), 2u);
			EXPECT_FLOAT_EQ(call.Colors[0].x, rgb.x);
			EXPECT_FLOAT_EQ(call.Colors[0].y, rgb.y);
			EXPECT_FLOAT_EQ(call.Colors[0].w, 1.0f);
			EXPECT_FLOAT_EQ(call.Colors[1].x, 0.0f);
			EXPECT_FLOAT_EQ(call.Colors[1].w, 0.0f);
			// The skin's current frame, under its own key; its changed flag
			// is left for whoever draws it as a texture.
			EXPECT_EQ(call.Texture->Info.CacheKey, frame);
			EXPECT_EQ(call.Texture->Info.Texture, frame);
			EXPECT_FALSE(call.Texture->Info.bRealtimeChanged);
			EXPECT_TRUE(frame->TextureChanged);
		}

		// Not drawn behind the near plane, without a skin or bCorona, or
		// when the line to the viewer is blocked.
		f.Frame.Game.GameExecutableName = "UnrealTournament";
		f.SetupView(scenetest::SceneFixture::RoomACentre);
		// Captures by reference and draws straight from the light, so each change below takes
		// effect without setting up the view again.
		auto drawn = [&]() {
			f.Frame.Device.Clear();
			Steps.DrawCorona(View(), light);
			return Calls("DrawTile").size();
		};
		light->Location() = vec3(0.5f, 0.0f, 0.0f);
		EXPECT_EQ(drawn(), 0u) << "behind the near plane";
		// The near plane is one unit ahead of the viewer and belongs to the visible side: 0.5 is
		// rejected, 1.0 is drawn.
		light->Location() = vec3(1.0f, 0.0f, 0.0f);
		EXPECT_EQ(drawn(), 1u) << "on the near plane";
		light->Location() = vec3(-100.0f, 0.0f, 0.0f);
		EXPECT_EQ(drawn(), 0u) << "behind the viewer";
		// Back to a spot where the corona is drawn, so the next check can fail only for the
		// missing skin. The skin and the flag are likewise restored before the check after them.
		light->Location() = vec3(500.0f, 0.0f, 0.0f);
		light->Skin() = nullptr;
		EXPECT_EQ(drawn(), 0u) << "without a skin";
		light->Skin() = skin;
		light->bCorona() = false;
		EXPECT_EQ(drawn(), 0u) << "without bCorona";
		light->bCorona() = true;

		// A solid block between the viewer and the light.
		UModel* solid = leveltest::NewModel("CoronaBlockModel");
		leveltest::BspBuilder builder(solid);
		// The room encloses both the viewer and the light, so the block added to it is the only
		// thing that can stop the line between them.
		leveltest::Shape room = builder.AddRoom(vec3(-2000.0f), vec3(2000.0f), true);
		builder.SetFront(room.Last, builder.AddBlock(vec3(200.0f, -300.0f, -300.0f), vec3(300.0f, 300.0f, 300.0f)).Root);
		// From here on the line check runs against this model. The line to x = 500 crosses the
		// block at 200 to 300; the line to x = 150 ends short of it.
		f.Frame.Level->Collision.Init(f.Frame.LevelInfo, f.Frame.Level, solid);
		EXPECT_EQ(drawn(), 0u) << "blocked";
		light->Location() = vec3(150.0f, 0.0f, 0.0f);
		EXPECT_EQ(drawn(), 1u) << "before the block";
		// Detaches the test's model from the level's collision before the fixture is torn down.
		f.Frame.Level->Collision.Init(nullptr, nullptr, nullptr);
	}
}
