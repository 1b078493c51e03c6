// ctest-labels: gamedata
// The first title's fix overlays drawn on an engine over the real game with a
// recording render device: the cut-scene skip's fade texture and its tile,
// the corner texts placed at the canvas's bottom right with the canvas left
// as it was, the player tick that a running skip holds, and the scene sounds
// it stops on a recording audio device. The titles' own objects are laid out
// by hand.

#include "app/engine.h"
#include "app/engineclasses.h"
#include "app/mods/modframe.h"
#include "audio/audioclasses.h"
#include "audio/audiodevice.h"
#include "package/sounds.h"
#include "level/actors.h"
#include "level/pawn.h"
#include "level/playertickhooks.h"
#include "level/scriptevents.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/textures.h"
#include "render/canvasnatives.h"
#include "render/renderclasses.h"
#include "render/rendersubsystem.h"

#include "engineonscratchgame.h"
#include "eventhandlers.h"
#include "gamedata.h"
#include "modsfixture.h"
#include "recordingrenderdevice.h"
#include "runninggamescope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace HP1::Mods;
using namespace modstest;

namespace
{
	// The nine canvas properties the corner text must leave as found.
	struct CanvasState
	{
		UObject* font;
		Color color;
		uint8_t style;
		float curX, curY, orgX, orgY, clipX, clipY;

		explicit CanvasState(UCanvas* c)
			: font(c->Font()), color(c->DrawColor()), style(c->Style()), curX(c->CurX()), curY(c->CurY()), orgX(c->OrgX()), orgY(c->OrgY()),
			  clipX(c->ClipX()), clipY(c->ClipY())
		{
		}

		bool operator==(const CanvasState& o) const
		{
			return font == o.font && color == o.color && style == o.style && curX == o.curX && curY == o.curY && orgX == o.orgX && orgY == o.orgY &&
				clipX == o.clipX && clipY == o.clipY;
		}
	};

	std::vector<qetest::RecordedRenderCall> Tiles(const qetest::RecordingRenderDevice& device)
	{
		std::vector<qetest::RecordedRenderCall> tiles;
		for (const qetest::RecordedRenderCall& call : device.Log)
		{
			if (call.Name == "DrawTile")
				tiles.push_back(call);
		}
		return tiles;
	}
}

TEST(ModsOverlay, FadeTextureTileAndCornerTexts)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	enginetest::EngineOnScratchGame game(realFolder, enginetest::EntryGameOptions(true));
	Engine& engine = *game.engine;
	qetest::RecordingRenderDevice device;
	engine.Renderer = std::make_unique<RenderSubsystem>(&device);
	UCanvas* canvas = engine.ScriptCanvas;
	ASSERT_NE(canvas, nullptr);
	UObject* font = engine.Packages->GetPackage(NameString("Engine"))->GetUObject(NameString("Font"), NameString("SmallFont"));
	ASSERT_NE(font, nullptr);

	qetest::RunningGameScope hp("HP");
	StoryWorld world;
	SetModWorldOverride([&]() {
		ModWorld mods = world.Mods();
		mods.renderer = engine.Renderer.get();
		mods.packages = engine.Packages.get();
		return mods;
	});
	ResetCutsceneSkip();

	canvas->SizeX() = 800;
	canvas->SizeY() = 600;
	canvas->Font() = font;
	canvas->DrawColor() = Color(1, 2, 3, 4);
	canvas->Style() = 3;
	canvas->CurX() = 11.0f;
	canvas->CurY() = 12.0f;
	canvas->OrgX() = 40.0f;
	canvas->OrgY() = 30.0f;
	canvas->ClipX() = 300.0f;
	canvas->ClipY() = 200.0f;
	const CanvasState before(canvas);

	// Idle during a scene: the hint alone, at the corner of the whole canvas.
	world.PlayScene(true);
	DrawOverlays(canvas);
	EXPECT_EQ(GetCutsceneFadeTexture(), nullptr);
	EXPECT_TRUE(CanvasState(canvas) == before);
	std::vector<qetest::RecordedRenderCall> tiles = Tiles(device);
	ASSERT_FALSE(tiles.empty());
	float xl = 0.0f;
	float yl = 0.0f;
	{
		// The text's size as the corner text measures it: the whole canvas.
		canvas->OrgX() = 0.0f;
		canvas->OrgY() = 0.0f;
		canvas->ClipX() = 800.0f;
		canvas->ClipY() = 600.0f;
		CanvasNatives::StrLen(canvas, "Press Space to skip", xl, yl);
		canvas->OrgX() = before.orgX;
		canvas->OrgY() = before.orgY;
		canvas->ClipX() = before.clipX;
		canvas->ClipY() = before.clipY;
	}
	ASSERT_GT(xl, 0.0f);
	EXPECT_FLOAT_EQ(tiles.front().Numbers[0], 800.0f - xl - 16.0f);
	EXPECT_FLOAT_EQ(tiles.front().Numbers[1], 600.0f - yl - 10.0f);

	// A skip running at full darkness: the fade tile over the canvas, then "Skipping...".
	ASSERT_TRUE(OnKeyDown(32));
	UpdateCutsceneSkip(0.0f);
	for (int i = 0; i < 5 && GetCutsceneSkipState() == CutsceneSkipState::FadeOut; i++)
		UpdateCutsceneSkip(0.1f);
	ASSERT_EQ(GetCutsceneSkipState(), CutsceneSkipState::Running);
	device.Clear();
	DrawOverlays(canvas);
	EXPECT_TRUE(CanvasState(canvas) == before);

	UTexture* texture = UObject::TryCast<UTexture>(GetCutsceneFadeTexture());
	ASSERT_NE(texture, nullptr);
	EXPECT_EQ(texture->Name.ToString(), "CutsceneSkipBlack");
	EXPECT_EQ(texture->USize(), 256);
	EXPECT_EQ(texture->VSize(), 1);
	EXPECT_EQ(texture->UClamp(), 256);
	EXPECT_EQ(texture->VClamp(), 1);
	EXPECT_EQ(texture->UBits(), 8);
	EXPECT_EQ(texture->VBits(), 0);
	EXPECT_EQ(texture->UBitmap::Format(), 5);
	EXPECT_EQ(texture->Format, 5);
	ASSERT_EQ(texture->Mips.Count, 1u);
	const MipLevel& mip = texture->Mips[0];
	EXPECT_EQ(mip.Width, 256);
	EXPECT_EQ(mip.Height, 1);
	ASSERT_EQ(mip.Data.Count, 1024u);
	int wrong = 0;
	for (int u = 0; u < 256; u++)
	{
		for (int b = 0; b < 4; b++)
			wrong += mip.Data[u * 4 + b] != (b == 3 ? uint8_t(u) : 0);
	}
	EXPECT_EQ(wrong, 0);

	tiles = Tiles(device);
	ASSERT_GE(tiles.size(), 2u);
	const std::vector<float> fadeNumbers = { 0.0f, 0.0f, 800.0f, 600.0f, 255.0f, 0.0f, 1.0f, 1.0f, 1.0f };
	ASSERT_GE(tiles[0].Numbers.size(), fadeNumbers.size());
	EXPECT_EQ(std::vector<float>(tiles[0].Numbers.begin(), tiles[0].Numbers.begin() + 9), fadeNumbers);
	EXPECT_EQ(tiles[0].Flags, 0x10000800u);
	ASSERT_TRUE(tiles[0].Texture.has_value());
	EXPECT_EQ(tiles[0].Texture->Info.Texture, texture);

	// Half way back: u is the smoothstep of the fade; the texture is reused.
	OnKeyDown(27);
	UpdateCutsceneSkip(0.15f);
	device.Clear();
	DrawOverlays(canvas);
	EXPECT_EQ(GetCutsceneFadeTexture(), texture);
	tiles = Tiles(device);
	ASSERT_EQ(tiles.size(), 1u);
	const float fade = GetCutsceneFade();
	EXPECT_FLOAT_EQ(tiles[0].Numbers[4], std::round((3.0f - 2.0f * fade) * fade * fade * 255.0f));

	SetModWorldOverride({});
	ResetCutsceneSkip();
	engine.Renderer.reset();
}

TEST(ModsOverlay, SkipHoldsAWalkingPlayersTickButNotItsInput)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	enginetest::EngineOnScratchGame game(realFolder, enginetest::EntryGameOptions(true));
	Engine& engine = *game.engine;
	ASSERT_NE(engine.LevelInfo, nullptr);
	ASSERT_NE(PlayerTickHooks::InstalledSuppressFilter(), nullptr);

	auto log = std::make_shared<enginetest::EventLog>();
	UClass* playerClass = engine.Packages->FindClass(NameString("Engine.PlayerPawn"));
	ASSERT_NE(playerClass, nullptr);
	std::vector<std::unique_ptr<enginetest::RecordingHandler>> handlers;
	// The class's handlers and the walking state's own, where it has them.
	UState* walking = playerClass->States[NameString("PlayerWalking")];
	ASSERT_NE(walking, nullptr);
	for (const char* event : { "PlayerInput", "PlayerTick" })
	{
		UFunction* signature = playerClass->ClassFunctions[NameString(event)];
		handlers.push_back(std::make_unique<enginetest::RecordingHandler>(playerClass, event, signature, log));
		if (walking->Functions.count(NameString(event)))
			handlers.push_back(std::make_unique<enginetest::RecordingHandler>(walking, event, signature, log));
	}
	const uint64_t savedMask = playerClass->ProbeEventMask;
	playerClass->ProbeEventMask |= uint64_t(1) << int32_t(EventName::PlayerTick);

	UObject* object = engine.Packages->GetPackage(NameString("Transient"))->NewObject(NameString("Harry0"), playerClass, ObjectFlags(0), true);
	UPlayerPawn* pawn = UObject::Cast<UPlayerPawn>(object);
	pawn->Role() = 4;
	pawn->Player() = pawn;
	pawn->Level() = engine.LevelInfo;
	pawn->GotoState(NameString("PlayerWalking"), NameString());
	ASSERT_EQ(pawn->GetStateName().ToString(), "PlayerWalking");

	// A skip is running (started on the hand-made scene objects).
	StoryWorld world;
	ResetCutsceneSkip();
	{
		qetest::AlteredGameScope hp("HP");
		world.PlayScene(true);
		ASSERT_TRUE(OnKeyDown(32));
		UpdateCutsceneSkip(0.0f);
		ASSERT_TRUE(IsCutsceneSkipActive());
	}

	auto handled = [&] {
		std::vector<std::string> names;
		for (const enginetest::HandledEvent& call : *log)
			names.push_back(call.Handler.substr(call.Handler.find('.') + 1));
		return names;
	};
	struct Case
	{
		const char* gameId;
		bool skipping;
		std::vector<std::string> events;
	};
	const std::vector<std::string> both = { "PlayerInput", "PlayerTick" };
	// No physics: the titles' own would ask for the second title's Pawn
	// properties, which this game's Engine.u lacks.
	pawn->Physics() = 0;
	const Case cases[] = {
		{ "HP", true, { "PlayerInput" } },
		{ "Game", true, both },
		{ "HP", false, both },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::string(c.gameId) + (c.skipping ? " skipping" : " idle"));
		if (!c.skipping)
			ResetCutsceneSkip();
		qetest::AlteredGameScope running(c.gameId);
		pawn->aStrafe() = 4.0f;
		pawn->Acceleration() = vec3(1.0f, 2.0f, 3.0f);
		log->clear();
		pawn->Tick(0.05f);
		EXPECT_EQ(handled(), c.events);
		if (c.skipping && std::string(c.gameId) == "HP")
		{
			EXPECT_EQ(pawn->aStrafe(), 0.0f);
			EXPECT_EQ(pawn->Acceleration(), vec3(0.0f));
		}
	}
	playerClass->ProbeEventMask = savedMask;
	ResetCutsceneSkip();
}

namespace
{
	// Records which device channels were told to stop.
	class StopRecordingDevice : public AudioDevice
	{
	public:
		explicit StopRecordingDevice(std::vector<int>& stops) : stops(stops) {}
		int GetChannelCount() override { return 32; }
		void StopSound(int channel) override { stops.push_back(channel); }

	private:
		std::vector<int>& stops;
	};
}

TEST(ModsOverlay, SkipStopsTheSceneSoundsAndStartsNoneOfThemWhileItRuns)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	enginetest::EngineOnScratchGame game(realFolder, enginetest::EntryGameOptions(true));
	Engine& engine = *game.engine;
	std::vector<int> stops;
	UQuorvelAudioDevice::CreateDevice = [&stops](int, int, int, int) { return std::make_unique<StopRecordingDevice>(stops); };
	engine.AudioDev->InitAudio();
	engine.LoginPlayer();
	UQuorvelAudioDevice* audio = engine.AudioDev;
	auto* pawn = UObject::TryCast<UPlayerPawn>(engine.Viewport->Actor());
	ASSERT_NE(pawn, nullptr);
	audio->SetViewport(engine.Viewport);

	qetest::AlteredGameScope hp("HP");
	StoryWorld world;
	SetModWorldOverride([&]() {
		ModWorld mods = world.Mods();
		mods.audio = audio;
		return mods;
	});
	ResetCutsceneSkip();

	auto* sound = GC::New<USound>(NameString("QeTestLine"), nullptr, ObjectFlags(0));
	sound->Samples.Add(0.0f);
	sound->SampleRate = 22050;
	sound->Channels = 1;
	sound->BufferId = 7;
	// One sound on each of slots 1, 3 and 5, under keys of their own.
	auto idOf = [](uint32_t slot, uint32_t key) { return (slot * 2u) | (key << 4); };
	auto play = [&](uint32_t slot, uint32_t key) {
		return audio->PlaySound(pawn, idOf(slot, key), sound, pawn->Location(), 1.0f, 100.0f, 1.0f, false, true);
	};
	auto channelOf = [&](uint32_t id) {
		for (int i = 0; i < int(audio->SoundChannels.Size()); i++)
		{
			if (audio->SoundChannels[i].Id == id)
				return i;
		}
		return -1;
	};
	for (uint32_t slot : { 1u, 3u, 5u })
		ASSERT_TRUE(play(slot, 100 + slot)) << slot;
	audio->Update();
	const int kept = channelOf(idOf(1, 101));
	const int line3 = channelOf(idOf(3, 103));
	const int line5 = channelOf(idOf(5, 105));
	ASSERT_GE(kept, 0);
	ASSERT_GE(line3, 0);
	ASSERT_GE(line5, 0);

	// The skip starts: the channels of slots 3 and 5 stop, slot 1 plays on.
	stops.clear();
	world.PlayScene(true);
	ASSERT_TRUE(OnKeyDown(32));
	UpdateCutsceneSkip(0.0f);
	ASSERT_TRUE(IsCutsceneSkipRunning());
	std::sort(stops.begin(), stops.end());
	std::vector<int> expected = { line3, line5 };
	std::sort(expected.begin(), expected.end());
	EXPECT_EQ(stops, expected);
	EXPECT_EQ(channelOf(idOf(3, 103)), -1);
	EXPECT_EQ(channelOf(idOf(5, 105)), -1);
	EXPECT_EQ(channelOf(idOf(1, 101)), kept);

	// While it runs no sound of slot 3 or 5 starts; others do.
	EXPECT_FALSE(play(3, 113));
	EXPECT_FALSE(play(5, 115));
	EXPECT_TRUE(play(2, 112));
	// Once the reveal begins they start again.
	OnKeyDown(27);
	EXPECT_FALSE(IsCutsceneSkipRunning());
	EXPECT_TRUE(play(3, 123));

	SetModWorldOverride({});
	ResetCutsceneSkip();
	audio->StopAllSounds();
	game.engine.reset();
	UQuorvelAudioDevice::CreateDevice = AudioDevice::Create;
}
