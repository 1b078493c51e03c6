// ctest-labels: gamedata
// The Engine's calls into its audio subsystem object over a scratch copy of
// the real game, with a recording device as the output: the listener is the
// view actor the Engine chose, the player's song starts when the viewport is
// attached, a map load stops the sounds, an error that ends the run silences
// them, the game engine's UseSound switches sound off, and the Engine's end
// shuts the device down before anything else. Without any output the game
// plays in silence, the libraries' messages in the log.

#include "app/engine.h"
#include "app/engineclasses.h"
#include "audio/audioclasses.h"
#include "audio/storyaudio.h"
#include "core/gc.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/pawn.h"
#include "package/packagemanager.h"
#include "package/sounds.h"

#include "engineonscratchgame.h"
#include "errorcapture.h"
#include "gamedata.h"
#include "logcapture.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
	struct DeviceLog
	{
		std::vector<UActor*> listeners;
		std::vector<std::string> calls;
		bool destroyed = false;
	};

	// Records the listener the Engine hands to every listener update, as the
	// OpenAL device reads it.
	class RecordingDevice : public AudioDevice
	{
	public:
		explicit RecordingDevice(DeviceLog& log) : log(log) {}
		~RecordingDevice() override { log.destroyed = true; }

		int GetChannelCount() override { return 32; }
		void UpdateListener() override { log.listeners.push_back(AudioViewHost::Get().ViewActor()); }
		void StopSound(int channel) override { log.calls.push_back("StopSound " + std::to_string(channel)); }
		void PlayMusic(std::unique_ptr<AudioSource> source) override { log.calls.push_back(source ? "PlayMusic" : "PlayMusic none"); }

	private:
		DeviceLog& log;
	};

	// An Engine on the real game's entry map with the player logged in and
	// audio started on a recording device.
	struct AudioGame : enginetest::EngineOnScratchGame
	{
		explicit AudioGame(const std::filesystem::path& realFolder) : EngineOnScratchGame(realFolder, enginetest::EntryGameOptions(true))
		{
			UQuorvelAudioDevice::CreateDevice = [this](int, int, int, int) { return std::make_unique<RecordingDevice>(log); };
			engine->AudioDev->InitAudio();
			engine->LoginPlayer();
		}

		~AudioGame()
		{
			// The device records into the log: the Engine goes first.
			engine.reset();
			UQuorvelAudioDevice::CreateDevice = AudioDevice::Create;
		}

		DeviceLog log;
	};
}

TEST(AudioWiring, TheListenerIsTheEnginesViewActor)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	AudioGame game(realFolder);
	Engine& engine = *game.engine;
	UQuorvelAudioDevice* audio = engine.AudioDev;
	auto* pawn = UObject::TryCast<UPlayerPawn>(engine.Viewport->Actor());
	ASSERT_NE(pawn, nullptr);

	audio->SetViewport(engine.Viewport);
	EXPECT_EQ(audio->SoundChannels.Size(), 16u);
	engine.ViewActor = pawn;
	audio->Update();
	engine.ViewActor = engine.LevelInfo;
	audio->Update();
	engine.ViewActor = nullptr;
	audio->Update();
	EXPECT_EQ(game.log.listeners, (std::vector<UActor*>{ pawn, engine.LevelInfo, nullptr }));
}

TEST(AudioWiring, DestroyingAnAmbientActorStopsItsChannel)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	AudioGame game(realFolder);
	Engine& engine = *game.engine;
	UQuorvelAudioDevice* audio = engine.AudioDev;
	auto* pawn = UObject::TryCast<UPlayerPawn>(engine.Viewport->Actor());
	ASSERT_NE(pawn, nullptr);
	audio->SetViewport(engine.Viewport);

	// A decoded sound (already on the device) humming beside the player.
	auto* hum = GC::New<USound>(NameString("QeTestHum"), nullptr, ObjectFlags(0));
	hum->Samples.Add(0.0f);
	hum->SampleRate = 22050;
	hum->Channels = 1;
	hum->BufferId = 7;
	// A plain actor class of Engine.u that script may spawn.
	UClass* actorClass = engine.Packages->FindClass(NameString("Engine.SpawnNotify"));
	ASSERT_NE(actorClass, nullptr);
	const vec3 beside = pawn->Location() + vec3(10.0f, 0.0f, 0.0f);
	UActor* source = pawn->Spawn(actorClass, nullptr, nullptr, &beside);
	ASSERT_NE(source, nullptr);
	source->AmbientSound() = hum;
	source->SoundRadius() = 64;
	source->SoundVolume() = 128;

	auto ambientChannels = [&] {
		int count = 0;
		for (const SoundChannel& channel : audio->SoundChannels)
			count += channel.Actor == source && channel.Sound == hum;
		return count;
	};
	audio->Update();
	ASSERT_EQ(ambientChannels(), 1);
	game.log.calls.clear();

	ASSERT_TRUE(source->Destroy());
	EXPECT_EQ(ambientChannels(), 0);
	ASSERT_EQ(game.log.calls.size(), 1u);
	EXPECT_EQ(game.log.calls[0].rfind("StopSound ", 0), 0u);
}

TEST(AudioWiring, AttachingStartsThePlayersSong)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	AudioGame game(realFolder);
	Engine& engine = *game.engine;
	UQuorvelAudioDevice* audio = engine.AudioDev;
	auto* pawn = UObject::TryCast<UPlayerPawn>(engine.Viewport->Actor());
	ASSERT_NE(pawn, nullptr);
	auto* song = GC::New<UMusic>(NameString("QeTestSong"), nullptr, ObjectFlags(0));

	struct Case
	{
		UObject* song;
		uint8_t transition;
		uint8_t after;
	};
	const Case cases[] = {
		{ song, 0, 1 },
		{ song, 3, 3 },
		{ nullptr, 0, 0 },
	};
	for (const Case& c : cases)
	{
		audio->SetViewport(nullptr);
		pawn->Song() = c.song;
		pawn->Transition() = c.transition;
		audio->SetViewport(engine.Viewport);
		EXPECT_EQ(pawn->Transition(), c.after) << (c.song ? "song" : "no song") << " transition " << int(c.transition);
		// Attached already: nothing changes.
		pawn->Transition() = 0;
		audio->SetViewport(engine.Viewport);
		EXPECT_EQ(pawn->Transition(), 0);
	}
}

TEST(AudioWiring, AMapLoadStopsTheSoundsAndTheEndShutsAudioDown)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	AudioGame game(realFolder);
	Engine& engine = *game.engine;
	UQuorvelAudioDevice* audio = engine.AudioDev;
	audio->SetViewport(engine.Viewport);
	ASSERT_GE(audio->SoundChannels.Size(), 2u);
	audio->SoundChannels[1].Id = 0x20;
	audio->SoundChannels[1].Playing = true;
	game.log.calls.clear();

	game.LoadEntry();
	EXPECT_EQ(audio->SoundChannels[1].Id, 0u);
	EXPECT_EQ(game.log.calls, (std::vector<std::string>{ "StopSound 1", "PlayMusic none" }));
	EXPECT_EQ(audio->Viewport, nullptr);

	// The Engine's end: audio goes first.
	std::vector<std::string> lines = qetest::LoggedDuring([&] { game.engine.reset(); });
	ASSERT_FALSE(lines.empty());
	EXPECT_EQ(lines.front(), "Audio device has been shut down");
	EXPECT_TRUE(game.log.destroyed);
}

TEST(AudioWiring, AnErrorThatEndsTheRunSilencesTheSounds)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	AudioGame game(realFolder);
	Engine& engine = *game.engine;
	UQuorvelAudioDevice* audio = engine.AudioDev;
	audio->SetViewport(engine.Viewport);
	engine.ViewActor = engine.LevelInfo;
	audio->SoundVolume = 77;
	audio->SpeechVolume = 88;
	game.log.listeners.clear();

	// A setting the engine's start cannot read ends the run before its window opens.
	engine.Packages->SetIniValue("System", "Galaxy.GalaxyAudioSubsystem", "Latency", "abc");
	const std::string error = qetest::ErrorMessage([&] { engine.Run(); });
	EXPECT_EQ(error.substr(0, error.find('\n')), "invalid stoi argument (value = abc)");
	// The channels were pushed to the device once more, at no volume, and the
	// volumes are kept.
	EXPECT_EQ(game.log.listeners, (std::vector<UActor*>{ engine.LevelInfo }));
	EXPECT_EQ(audio->SoundVolume, 77);
	EXPECT_EQ(audio->SpeechVolume, 88);
}

TEST(AudioWiring, TheGameEnginesUseSoundSwitchesSoundOff)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	AudioGame game(realFolder);
	Engine& engine = *game.engine;
	struct Case
	{
		const char* useSound;
		bool muted;
	};
	const Case cases[] = { { "False", true }, { "True", false }, { "0", true }, { "x", false } };
	for (const Case& c : cases)
	{
		engine.Packages->SetIniValue("System", "Engine.GameEngine", "UseSound", c.useSound);
		engine.LoadEngineSettings();
		EXPECT_EQ(AreSoundsMuted(), c.muted) << c.useSound;
	}
	SetSoundSwitchedOff(false);
}

TEST(AudioWiring, WithoutAnOutputEntryPlaysInSilence)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	// OpenAL reads its drivers once, when its first device opens (the other
	// tests of this file play on recording devices): only ALSA, which without
	// a configuration has no default output. Both libraries complain.
	qetest::ScratchFolder folder("qe-audio-no-output");
	const std::string alsaConfig = (folder / "asound.conf").string();
	std::ofstream(alsaConfig) << "";
	setenv("ALSOFT_DRIVERS", "alsa", 1);
	setenv("ALSA_CONFIG_PATH", alsaConfig.c_str(), 1);

	enginetest::EngineOnScratchGame game(realFolder, enginetest::EntryGameOptions(true));
	Engine& engine = *game.engine;
	UQuorvelAudioDevice* audio = engine.AudioDev;
	ASSERT_NE(audio, nullptr);
	testing::internal::CaptureStderr();
	std::vector<std::string> lines = qetest::LoggedDuring([&] { audio->InitAudio(); });
	const std::string terminal = testing::internal::GetCapturedStderr();
	unsetenv("ALSA_CONFIG_PATH");
	unsetenv("ALSOFT_DRIVERS");

	// One line says why; what the libraries said is in the log, not on the terminal.
	const auto count = [&lines](const std::string& start) {
		return std::count_if(lines.begin(), lines.end(), [&start](const std::string& line) { return line.rfind(start, 0) == 0; });
	};
	EXPECT_EQ(count("Playing without sound: "), 1);
	EXPECT_NE(std::find(lines.begin(), lines.end(), "Playing without sound: Failed to initialize OpenAL device"), lines.end());
	EXPECT_GE(count("ALSA lib "), 1);
	EXPECT_GE(count("AL lib: (EE) "), 1);
	EXPECT_EQ(terminal.find("ALSA lib"), std::string::npos) << terminal;
	EXPECT_EQ(terminal.find("AL lib"), std::string::npos) << terminal;
	ASSERT_NE(audio->Device, nullptr);

	// Entry's frames run with the player in it; its sounds, and one of the
	// test's beside the player, take channels as over a real output.
	engine.LoginPlayer();
	int64_t now = 5000000;
	engine.SteadyMicroseconds = [&now] { return now; };
	auto* pawn = UObject::TryCast<UPlayerPawn>(engine.Viewport->Actor());
	ASSERT_NE(pawn, nullptr);
	auto* hum = GC::New<USound>(NameString("QeTestSilentHum"), nullptr, ObjectFlags(0));
	for (int i = 0; i < 22050; i++)
		hum->Samples.Add(0.0f);
	hum->SampleRate = 22050;
	hum->Channels = 1;
	hum->Looping = true;
	int frames = 0;
	bool requested = false;
	for (; frames < 120; frames++)
	{
		now += 16667;
		engine.RunFrame();
		if (frames == 10)
		{
			requested = audio->PlaySound(pawn, audio->MakeSoundId(pawn, 3, false), hum, pawn->Location(), 1.0f, 1000.0f, 1.0f, false, false);
			ASSERT_TRUE(requested);
		}
	}
	EXPECT_EQ(frames, 120);
	ASSERT_NE(engine.LevelInfo, nullptr);
	EXPECT_GT(engine.LevelInfo->TimeSeconds(), 1.5f);
	ASSERT_EQ(audio->SoundChannels.Size(), 16u);
	int playing = 0;
	for (int i = 0; i < 16; i++)
	{
		const SoundChannel& channel = audio->SoundChannels[uint64_t(i)];
		if (channel.Playing)
		{
			playing++;
			EXPECT_TRUE(audio->Device->IsPlaying(i)) << i;
		}
	}
	EXPECT_GE(playing, 1);
	EXPECT_TRUE(std::any_of(audio->SoundChannels.begin(), audio->SoundChannels.end(), [hum](const SoundChannel& channel) { return channel.Sound == hum && channel.Playing; }));
}
