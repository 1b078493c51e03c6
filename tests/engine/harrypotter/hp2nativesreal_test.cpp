// ctest-labels: gamedata
// The second title's own natives on actors of the real Engine.u, as the
// script machine calls them, with an audio host that records what reaches
// it: PlaySound and PlayOwnedSound with only a sound take slot 1 and the
// actor's transient volume, radius and pitch, play nothing for an object that
// is no sound, StopSound raises for one and fades over its FadeTime;
// GetCurrentKeyState asks the game window (255 as 254); IsSoftwareRendering is
// false; BoneRot without a skeletal mesh is the actor's Rotation; DrawText
// takes a name as its text and raises for an int; a channel class that is no
// class raises.
#include "harrypotter/hp2sound.h"
#include "level/actoraudio.h"
#include "level/hp1actorproperties.h"
#include "package/sounds.h"
#include "render/renderhost.h"
#include "widgets/core/widget.h"

#include "errorcapture.h"
#include "memorybackend.h"
#include "nativecalls.h"
#include "runninggamescope.h"
#include "storyroom.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
	using EV = ExpressionValue;

	struct HeardSound
	{
		uint32_t Id = 0;
		USound* Sound = nullptr;
		float Volume = 0.0f;
		float Radius = 0.0f;
		float Pitch = 0.0f;
	};

	// The audio host that plays nothing and writes down every request.
	class RecordingAudio : public ActorAudioHost
	{
	public:
		bool PlaySound(UActor* /*actor*/, uint32_t soundId, USound* sound, const vec3& /*location*/, float volume, float radius, float pitch,
			bool /*followListener*/, bool /*loop*/) override
		{
			Heard.push_back({ soundId, sound, volume, radius, pitch });
			return true;
		}
		bool StopSoundBySlot(uint32_t soundId, USound* sound) override
		{
			Calls.push_back("StopSoundBySlot " + std::to_string(soundId) + (sound ? " sound" : ""));
			return true;
		}
		bool StopSoundFading(UActor* /*actor*/, uint32_t soundId, USound* sound, float fadeTime) override
		{
			Calls.push_back("StopSoundFading " + std::to_string(soundId) + (sound ? " sound " : " ") + std::to_string(fadeTime));
			return true;
		}

		std::vector<HeardSound> Heard;
		std::vector<std::string> Calls;
	};

	// The host whose game window is the test's.
	class WindowHost : public RenderHost
	{
	public:
		Widget* GameWindowWidget() override { return Window; }
		Widget* Window = nullptr;
	};

	class HP2NativesReal : public storytest::StoryRoomTest
	{
	protected:
		void SetUp() override
		{
			StoryRoomTest::SetUp();
			if (IsSkipped() || HasFatalFailure())
				return;
			game.emplace("Game");
			HP2Sound::RegisterNatives();
			ActorAudioHost::Install(&audio);
		}

		void TearDown() override
		{
			ActorAudioHost::Install(nullptr);
			game.reset();
			StoryRoomTest::TearDown();
		}

		UObject* NewObject(const char* cls)
		{
			return enginetest::NewTransientObject(world->Manager(), world->Class(cls), std::string("QeHP2") + cls + std::to_string(++count));
		}

		// The local player, first in the level's pawn list.
		void LocalPlayer(const vec3& location)
		{
			auto* player = world->Spawn<UPlayerPawn>(world->Class("PlayerPawn"), location, 17.0f, 39.0f, false);
			player->bIsPlayer() = true;
			// The story game loads no Viewport class: one of the test's own under Player.
			UClass* viewport = enginetest::NewDerivedClass(world->Class("Player"), "Viewport");
			player->Player() = enginetest::NewTransientObject(world->Manager(), viewport, "QeHP2Viewport" + std::to_string(++count));
			player->nextPawn() = world->Info->PawnList();
			world->Info->PawnList() = player;
		}

		std::optional<qetest::AlteredGameScope> game;
		RecordingAudio audio;
		int count = 0;
	};
}

TEST_F(HP2NativesReal, SoundsTakeTheActorsTransientValuesAndFadeOut)
{
	LocalPlayer(vec3(0.0f));
	UActor* source = world->Spawn("Actor", vec3(100.0f, 0.0f, 0.0f));
	source->TransientSoundVolume() = 0.7f;
	source->TransientSoundRadius() = 900.0f;
	PropertyRef<float>(source, HP1ActorProperties::Get(source).TransientSoundPitch) = 80.0f;
	auto* sound = UObject::Cast<USound>(NewObject("Sound"));
	UObject* texture = NewObject("Texture");
	const uint32_t slot1 = source->StorySoundId(1, false);

	// Only a sound: slot 1, volume 0.7, radius 900, pitch 80 / 64.
	for (const char* function : { "PlaySound", "PlayOwnedSound" })
	{
		SCOPED_TRACE(function);
		audio.Heard.clear();
		nativetest::Values values{ EV::FromObject(sound), EV(), EV(), EV(), EV(), EV(), EV(), EV() };
		ASSERT_TRUE(nativetest::CallNative(std::string(function) == "PlaySound" ? 264 : 0, "Actor", function, source, values));
		ASSERT_EQ(audio.Heard.size(), 1u);
		EXPECT_EQ(audio.Heard[0].Id, slot1);
		EXPECT_EQ(audio.Heard[0].Sound, sound);
		EXPECT_FLOAT_EQ(audio.Heard[0].Volume, 0.7f);
		EXPECT_FLOAT_EQ(audio.Heard[0].Radius, 900.0f);
		EXPECT_FLOAT_EQ(audio.Heard[0].Pitch, 1.25f);
	}
	// Given values win.
	audio.Heard.clear();
	nativetest::CallNative(264, source, EV::FromObject(sound), EV::FromByte(3), EV::FromFloat(0.25f), EV::FromBool(true), EV::FromFloat(500.0f),
		EV::FromFloat(0.5f));
	ASSERT_EQ(audio.Heard.size(), 1u);
	EXPECT_EQ(audio.Heard[0].Id, source->StorySoundId(3, true));
	EXPECT_FLOAT_EQ(audio.Heard[0].Volume, 0.25f);
	EXPECT_FLOAT_EQ(audio.Heard[0].Radius, 500.0f);
	EXPECT_FLOAT_EQ(audio.Heard[0].Pitch, 0.5f);

	// A texture is no sound: PlaySound plays nothing, StopSound raises.
	audio.Heard.clear();
	EXPECT_EQ(qetest::ErrorMessage([&] { nativetest::CallNative(264, source, EV::FromObject(texture)); }), "(no error)");
	EXPECT_TRUE(audio.Heard.empty());
	EXPECT_EQ(qetest::ErrorMessage([&] { nativetest::CallNative(568, source, EV::FromObject(texture)); }).rfind("Could not cast object", 0), 0u);

	// StopSound fades over FadeTime; without arguments slot 1 stops at once.
	nativetest::CallNative(568, source, EV(), EV(), EV::FromFloat(2.0f));
	nativetest::CallNative(568, source);
	nativetest::CallNative(568, source, EV::FromObject(sound), EV::FromByte(3));
	const std::vector<std::string> expected = { "StopSoundFading " + std::to_string(slot1) + " 2.000000",
		"StopSoundFading " + std::to_string(slot1) + " 0.000000",
		"StopSoundFading " + std::to_string(source->StorySoundId(3, false)) + " sound 0.000000" };
	EXPECT_EQ(audio.Calls, expected);
}

TEST_F(HP2NativesReal, KeyStatesRenderingBonesAndText)
{
	UActor* actor = world->Spawn("Actor", vec3(0.0f));
	auto keyState = [&](uint8_t key) { return nativetest::CallNative(330, actor, EV::FromByte(key), EV::FromBool(true))[1].ToBool(); };
	// No game window: false.
	EXPECT_FALSE(keyState(255));

	auto backend = std::make_unique<widgettest::MemoryBackend>();
	DisplayBackend::Set(std::move(backend));
	{
		auto window = std::make_unique<Widget>(nullptr, WidgetType::Window);
		static_cast<widgettest::MemoryWindow*>(window->GetDisplayWindow())->KeysDown = { InputKey(254), InputKey(65) };
		WindowHost host;
		host.Window = window.get();
		RenderHost::Install(&host);
		EXPECT_TRUE(keyState(255)) << "255 is asked as 254";
		EXPECT_TRUE(keyState(254));
		EXPECT_TRUE(keyState(65));
		EXPECT_FALSE(keyState(66));
		RenderHost::Install(nullptr);
	}
	DisplayBackend::Set(nullptr);

	EXPECT_FALSE(nativetest::CallNative(329, actor, EV::FromBool(true))[0].ToBool());

	// Without a skeletal mesh the bone's rotation is the actor's.
	actor->Rotation() = Rotator(1000, 2000, 3000);
	const Rotator bone = nativetest::CallNative(328, actor, EV::FromName(NameString("head")), EV::FromRotator(Rotator()))[1].ToRotator();
	EXPECT_EQ(bone.Pitch, 1000);
	EXPECT_EQ(bone.Yaw, 2000);
	EXPECT_EQ(bone.Roll, 3000);

	// A channel class that is no class raises the cast error.
	EXPECT_EQ(qetest::ErrorMessage([&] {
		nativetest::CallNative(265, actor, EV::FromObject(NewObject("Texture")), EV::FromByte(0), EV::FromName(NameString("head")), EV(), EV(),
			EV::FromObject(nullptr));
	}).rfind("Could not cast object", 0), 0u);

	// DrawText takes a name as its text and hands it to the canvas's own
	// DrawText (which wants a canvas); an int is no text.
	EXPECT_EQ(qetest::ErrorMessage([&] {
		nativetest::CallNative(465, actor, EV::FromName(NameString("Hello")), EV::FromBool(false), EV::FromInt(3), EV::FromBool(true));
	}).rfind("Could not cast object", 0), 0u);
	EXPECT_EQ(qetest::ErrorMessage([&] { nativetest::CallNative(465, actor, EV::FromInt(3)); }), "Not a string value");
	EXPECT_EQ(qetest::ErrorMessage([&] { nativetest::CallNative(465, actor, EV::FromString("Hi"), EV::FromBool(false), EV::FromString("x")); }),
		"Not an int compatible value");
}
