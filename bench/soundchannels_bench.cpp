// ctest-labels: gamedata
// The sound channels of the audio subsystem object on a device that plays
// nothing: one frame's channel work (the ambient sounds started and refreshed,
// then the pass over the channels) with 32 channels playing among 200 ambient
// actors of the real Engine.u, one request among 32 busy channels, and the
// second story title's ambient review over 5,000 ambient actors.

#include "benchcheck.h"
#include "audio/audioclasses.h"
#include "core/gc.h"
#include "core/runninggame.h"
#include "level/actors.h"
#include "level/level.h"
#include "package/packagemanager.h"
#include "package/sounds.h"

#include "eventhandlers.h"
#include "gamedata.h"
#include "levelbench.h"
#include "realgame.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
	// Every channel plays until it is stopped.
	class BusyDevice : public AudioDevice
	{
	public:
		int GetChannelCount() override { return 32; }
		bool IsPlaying(int /*channel*/) override { return true; }
	};

	// The player of the level the channels listen from.
	class BenchHost : public LevelHost, public AudioViewHost
	{
	public:
		ULevelInfo* CurrentLevelInfo() override { return Info; }
		UActor* PlayerActor() override { return Player; }
		UActor* ViewportPawn(UViewport* /*viewport*/) override { return Player; }

		ULevelInfo* Info = nullptr;
		UActor* Player = nullptr;
	};

	struct ChannelScene
	{
		UQuorvelAudioDevice* Audio = nullptr;
		UActor* Player = nullptr;
		BenchHost Host;
		int Viewport = 0;
	};

	USound* NewSound(const std::string& name)
	{
		auto* sound = GC::New<USound>(NameString(name), nullptr, ObjectFlags(0));
		sound->Samples.Add(0.0f);
		sound->BufferId = 1;
		return sound;
	}

	// A level of 200 ambient actors around the player within their radius,
	// and the audio object with 32 channels on the busy device.
	std::unique_ptr<ChannelScene> NewScene(PackageManager& manager, const std::string& prefix)
	{
		auto scene = std::make_unique<ChannelScene>();
		levelbench::Level bench = levelbench::NewLevel(manager, prefix);
		bench.Add(bench.Info);
		scene->Player = UObject::Cast<UActor>(enginetest::NewTransientObject(manager, manager.FindClass(NameString("Engine.PlayerPawn")), prefix + "Player"));
		bench.Add(scene->Player);
		UClass* actorClass = manager.FindClass(NameString("Engine.Actor"));
		for (int i = 0; i < 200; i++)
		{
			auto* actor = UObject::Cast<UActor>(enginetest::NewTransientObject(manager, actorClass, prefix + "Ambient" + std::to_string(i)));
			actor->Location() = vec3(float(i % 20) * 30.0f, float(i / 20) * 30.0f, 0.0f);
			actor->AmbientSound() = NewSound(prefix + "Hum" + std::to_string(i));
			actor->SoundRadius() = 32;
			actor->SoundVolume() = 128;
			actor->SoundPitch() = 64;
			bench.Add(actor);
		}
		scene->Host.Info = bench.Info;
		scene->Host.Player = scene->Player;
		LevelHost::Install(&scene->Host);
		AudioViewHost::Install(&scene->Host);

		scene->Audio = GC::New<UQuorvelAudioDevice>(NameString(prefix + "Audio"), nullptr, ObjectFlags(0));
		scene->Audio->Device = std::make_unique<BusyDevice>();
		scene->Audio->SoundChannels.Resize(32);
		scene->Audio->Viewport = reinterpret_cast<UViewport*>(&scene->Viewport);
		return scene;
	}

	void FrameChannelWork(UQuorvelAudioDevice* audio)
	{
		audio->StartAmbientSounds();
		audio->RefreshAmbientChannels();
		audio->UpdateChannels();
	}

	void BM_ChannelFrame_32Playing_200Ambient(benchmark::State& state)
	{
		enginetest::RealGame* game = levelbench::StartedGame();
		if (!game)
		{
			qebench::NoGameData(state, "the real game could not be started");
			return;
		}
		std::unique_ptr<ChannelScene> scene = NewScene(game->Manager(), "ChannelFrame");
		// The first frames fill every channel with ambient sounds.
		FrameChannelWork(scene->Audio);
		FrameChannelWork(scene->Audio);
		int64_t playing = 0;
		for (const SoundChannel& channel : scene->Audio->SoundChannels)
			playing += channel.Playing ? 1 : 0;
		if (playing != 32)
		{
			state.SkipWithError(("only " + std::to_string(playing) + " channels play").c_str());
			LevelHost::Install(nullptr);
			AudioViewHost::Install(nullptr);
			return;
		}
		for (auto _ : state)
			FrameChannelWork(scene->Audio);
		state.counters["playing"] = double(playing);
		LevelHost::Install(nullptr);
		AudioViewHost::Install(nullptr);
	}
	BENCHMARK(BM_ChannelFrame_32Playing_200Ambient)->Unit(benchmark::kMicrosecond);

	void BM_PlaySound_32Busy(benchmark::State& state)
	{
		enginetest::RealGame* game = levelbench::StartedGame();
		if (!game)
		{
			qebench::NoGameData(state, "the real game could not be started");
			return;
		}
		std::unique_ptr<ChannelScene> scene = NewScene(game->Manager(), "PlaySound");
		FrameChannelWork(scene->Audio);
		FrameChannelWork(scene->Audio);
		USound* shot = NewSound("PlaySoundShot");
		const uint32_t id = scene->Audio->MakeSoundId(scene->Player, 1, false);
		// Loud, at the listener: it wins a channel every time, the same one
		// after the first.
		for (auto _ : state)
			benchmark::DoNotOptimize(scene->Audio->PlaySound(scene->Player, id, shot, vec3(0.0f), 1.0f, 1000.0f, 1.0f, false, false));
		LevelHost::Install(nullptr);
		AudioViewHost::Install(nullptr);
		qebench::Work(state, "sounds", double(state.iterations()));
	}
	BENCHMARK(BM_PlaySound_32Busy)->Unit(benchmark::kNanosecond);
}

namespace
{
	// The second story title's review of 5,000 ambient actors in reach, 50
	// sounds among them, with every channel already taken: the candidates
	// gathered and sorted, the groups weighed, the channels checked.
	void BM_StoryAmbientReview_5000Actors(benchmark::State& state)
	{
		enginetest::RealGame* game = levelbench::StartedGame();
		if (!game)
		{
			qebench::NoGameData(state, "the real game could not be started");
			return;
		}
		GameLaunchInfo story = RunningGame();
		story.GameExecutableName = "Game";
		const GameLaunchInfo* previous = &RunningGame();
		SetRunningGame(&story);

		PackageManager& manager = game->Manager();
		const std::string prefix = "StoryReview";
		auto scene = std::make_unique<ChannelScene>();
		levelbench::Level bench = levelbench::NewLevel(manager, prefix);
		bench.Add(bench.Info);
		scene->Player = UObject::Cast<UActor>(enginetest::NewTransientObject(manager, manager.FindClass(NameString("Engine.PlayerPawn")), prefix + "Player"));
		bench.Add(scene->Player);
		std::vector<USound*> sounds;
		for (int i = 0; i < 50; i++)
			sounds.push_back(NewSound(prefix + "Hum" + std::to_string(i)));
		UClass* actorClass = manager.FindClass(NameString("Engine.Actor"));
		for (int i = 0; i < 5000; i++)
		{
			auto* actor = UObject::Cast<UActor>(enginetest::NewTransientObject(manager, actorClass, prefix + "Ambient" + std::to_string(i)));
			actor->Location() = vec3(float(i % 100) * 20.0f, float(i / 100) * 20.0f, 0.0f);
			actor->AmbientSound() = sounds[size_t(i % 50)];
			actor->SoundRadius() = 40;
			actor->SoundVolume() = uint8_t(64 + i % 128);
			actor->SoundPitch() = 64;
			bench.Add(actor);
		}
		scene->Host.Info = bench.Info;
		scene->Host.Player = scene->Player;
		LevelHost::Install(&scene->Host);
		AudioViewHost::Install(&scene->Host);
		scene->Audio = GC::New<UQuorvelAudioDevice>(NameString(prefix + "Audio"), nullptr, ObjectFlags(0));
		scene->Audio->Device = std::make_unique<BusyDevice>();
		scene->Audio->SoundChannels.Resize(32);
		scene->Audio->Viewport = reinterpret_cast<UViewport*>(&scene->Viewport);

		// The first review fills the channels.
		scene->Audio->UpdateStoryAmbientSounds(true, vec3(0.0f));
		int64_t playing = 0;
		for (const SoundChannel& channel : scene->Audio->SoundChannels)
			playing += channel.Id != 0 ? 1 : 0;
		for (auto _ : state)
			scene->Audio->UpdateStoryAmbientSounds(true, vec3(0.0f));
		state.counters["playing"] = double(playing);
		state.counters["actors"] = 5000.0;
		LevelHost::Install(nullptr);
		AudioViewHost::Install(nullptr);
		SetRunningGame(previous);
	}
	BENCHMARK(BM_StoryAmbientReview_5000Actors)->Unit(benchmark::kMicrosecond);
}
