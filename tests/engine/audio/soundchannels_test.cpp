// ctest-program: own (it counts allocations with its own operator new)
// ctest-labels: gamedata
// The sound channels of the audio subsystem object over actors of the real
// Engine.u classes and a recording device: sound ids and actor keys, the
// channel a request wins, the per-game volume rules, what the frame's pass
// sends to the device, fades, the ambient sounds near the listener, the
// second story title's channel rules, the speech hooks, and that none of the
// frame's work allocates once the channels are sized.

#include "audio/audioclasses.h"
#include "audio/audioinstall.h"
#include "core/gc.h"
#include "core/runninggame.h"
#include "level/actoraudio.h"
#include "level/level.h"
#include "package/sounds.h"

#include "allocationcount.h"
#include "realactorfixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace
{
	// What the channels told the device, one record per call.
	struct DeviceCall
	{
		std::string What;
		int Channel = -1;
		USound* Sound = nullptr;
		vec3 Location = vec3(0.0f);
		float Volume = 0.0f;
		float Radius = 0.0f;
		float Pitch = 0.0f;
		bool Flag = false;
	};

	class RecordingDevice : public AudioDevice
	{
	public:
		explicit RecordingDevice(int channels) : playing(size_t(channels), false) { Calls.reserve(4096); }

		int GetChannelCount() override { return int(playing.size()); }
		bool IsPlaying(int channel) override { return channel >= 0 && size_t(channel) < playing.size() && playing[size_t(channel)]; }
		void UploadSound(USound* sound) override
		{
			sound->BufferId = 1;
			Record({ "UploadSound", -1, sound });
		}
		void PlaySound(int channel, USound* sound, const vec3& location, float volume, float radius, float pitch) override
		{
			playing[size_t(channel)] = true;
			Record({ "PlaySound", channel, sound, location, volume, radius, pitch });
		}
		void UpdateSound(int channel, const vec3& location, float volume, float radius, float pitch) override
		{
			Record({ "UpdateSound", channel, nullptr, location, volume, radius, pitch });
		}
		void StopSound(int channel) override
		{
			playing[size_t(channel)] = false;
			Record({ "StopSound", channel });
		}
		void PauseChannel(int channel, bool pause) override { Record({ "PauseChannel", channel, nullptr, vec3(0.0f), 0, 0, 0, pause }); }
		void SetChannelRolloffMode(bool flat, float gainLimit) override { Record({ "SetChannelRolloffMode", -1, nullptr, vec3(0.0f), gainLimit, 0, 0, flat }); }
		void SetChannelLooping(int channel, bool loop) override { Record({ "SetChannelLooping", channel, nullptr, vec3(0.0f), 0, 0, 0, loop }); }
		void SetChannelVelocity(int channel, const vec3& velocity) override { Record({ "SetChannelVelocity", channel, nullptr, velocity }); }
		void SetListenerVelocity(const vec3& velocity) override { Record({ "SetListenerVelocity", -1, nullptr, velocity }); }

		// The device finished the sound on its own.
		void Finish(int channel) { playing[size_t(channel)] = false; }

		// The calls of one kind, in order.
		std::vector<DeviceCall> Of(const std::string& what) const
		{
			std::vector<DeviceCall> found;
			for (const DeviceCall& call : Calls)
			{
				if (call.What == what)
					found.push_back(call);
			}
			return found;
		}

		std::vector<DeviceCall> Calls;

	private:
		void Record(const DeviceCall& call) { Calls.push_back(call); }
		std::vector<bool> playing;
	};

	// The engine as the channels see it: the viewport's player, the view
	// actor of the frame and the current LevelInfo.
	class TestHosts : public LevelHost, public AudioViewHost
	{
	public:
		ULevelInfo* CurrentLevelInfo() override { return Info; }
		UActor* PlayerActor() override { return Player; }
		UActor* ViewActor() override { return View; }
		UActor* ViewportPawn(UViewport* /*viewport*/) override { return Player; }

		ULevelInfo* Info = nullptr;
		UActor* Player = nullptr;
		UActor* View = nullptr;
	};

	// Switches the running game's id for one test.
	class GameAs
	{
	public:
		explicit GameAs(const char* id) : previous(&RunningGame())
		{
			game = *previous;
			game.GameExecutableName = id;
			SetRunningGame(&game);
		}
		~GameAs() { SetRunningGame(previous); }
		GameAs(const GameAs&) = delete;
		GameAs& operator=(const GameAs&) = delete;

	private:
		const GameLaunchInfo* previous;
		GameLaunchInfo game;
	};

	class SoundChannels : public leveltest::RealActors
	{
	protected:
		void SetUp() override
		{
			leveltest::RealActors::SetUp();
			if (HasFatalFailure() || IsSkipped())
				return;
			level = NewLevel();
			info = InfoOf(level);
			player = AddActor(level, Find("Engine.PlayerPawn"), "Listener" + std::to_string(++objectCount));
			player->Location() = vec3(0.0f);
			hosts.Info = info;
			hosts.Player = player;
			LevelHost::Install(&hosts);
			AudioViewHost::Install(&hosts);

			audio = GC::New<UQuorvelAudioDevice>(NameString("QeAudioDev" + std::to_string(++objectCount)), nullptr, ObjectFlags(0));
			auto owned = std::make_unique<RecordingDevice>(32);
			device = owned.get();
			audio->Device = std::move(owned);
			audio->SoundChannels.Resize(4);
			// The channels only ask whether a viewport is attached; its player
			// comes through the level host.
			audio->Viewport = reinterpret_cast<UViewport*>(&viewportStandIn);
			clock = 100.0;
			audio->FadeClock = [this]() { return clock; };
		}

		void TearDown() override
		{
			LevelHost::Install(nullptr);
			AudioViewHost::Install(nullptr);
			UQuorvelAudioDevice::SetRunning(nullptr);
			ActorAudioHost::Install(nullptr);
			USound::InstallDecoder(nullptr);
		}

		// A decoded sound, already on the device.
		USound* NewSound(const std::string& name)
		{
			auto* sound = GC::New<USound>(NameString(name + std::to_string(++objectCount)), nullptr, ObjectFlags(0));
			sound->Samples.Add(0.0f);
			sound->SampleRate = 22050;
			sound->Channels = 1;
			sound->BufferId = 7;
			return sound;
		}

		UActor* NewActor(const vec3& location, const char* cls = "Engine.Actor")
		{
			UActor* actor = AddActor(level, Find(cls));
			actor->Location() = location;
			return actor;
		}

		// An actor with an ambient sound.
		UActor* NewAmbient(const vec3& location, uint8_t soundRadius = 23)
		{
			UActor* actor = NewActor(location);
			actor->AmbientSound() = NewSound("Hum");
			actor->SoundRadius() = soundRadius;
			actor->SoundVolume() = 128;
			actor->SoundPitch() = 64;
			return actor;
		}

		// A request of volume 1 (stored as 1 outside the story titles) with a
		// radius of 1000 from `distance` units away: priority 1 - distance / 1000.
		bool Request(uint32_t id, float distance, USound* sound = nullptr, UActor* actor = nullptr)
		{
			return audio->PlaySound(actor, id, sound ? sound : NewSound("Ping"), vec3(distance, 0.0f, 0.0f), 1.0f, 1000.0f, 1.0f, false, false);
		}

		// The channel holding the id, or -1.
		int ChannelOf(uint32_t id)
		{
			for (uint64_t i = 0; i < audio->SoundChannels.Count; i++)
			{
				if (audio->SoundChannels[i].Id == id)
					return int(i);
			}
			return -1;
		}

		// Fills every channel with a sound of the priority given.
		void Occupy(const std::vector<float>& priorities)
		{
			audio->SoundChannels.Resize(priorities.size());
			for (size_t i = 0; i < priorities.size(); i++)
			{
				SoundChannel& channel = audio->SoundChannels[i];
				channel.Id = uint32_t(0x1000 * (i + 1)) | 2u;
				channel.Sound = NewSound("Busy");
				channel.Priority = priorities[i];
			}
		}

		ULevel* level = nullptr;
		ULevelInfo* info = nullptr;
		UActor* player = nullptr;
		UQuorvelAudioDevice* audio = nullptr;
		RecordingDevice* device = nullptr;
		TestHosts hosts;
		int viewportStandIn = 0;
		double clock = 0.0;
	};
}

TEST_F(SoundChannels, ActorKeysAreTheSoundIdsSourceKeys)
{
	UActor* a = NewActor(vec3(0.0f));
	UActor* b = NewActor(vec3(0.0f));
	std::set<uint32_t> keys;
	for (UActor* actor : level->Actors)
	{
		ASSERT_NE(actor->SoundKey.Value(), 0u);
		ASSERT_LE(actor->SoundKey.Value(), ActorSoundKey::MaxKey);
		keys.insert(actor->SoundKey.Value());
	}
	EXPECT_EQ(keys.size(), level->Actors.Count);

	const uint32_t keyA = a->SoundKey.Value();
	EXPECT_EQ(audio->MakeSoundId(a, 1, false), (keyA << 4) | 2u);
	EXPECT_EQ(audio->MakeSoundId(a, 5, true), (keyA << 4) | 10u | 1u);
	EXPECT_NE(audio->MakeSoundId(a, 3, false), audio->MakeSoundId(b, 3, false));
	EXPECT_EQ(UQuorvelAudioDevice::SoundSlotOfId(audio->MakeSoundId(b, 7, true)), 7);
	// A slot past 7 cannot spill into the key.
	EXPECT_EQ(audio->MakeSoundId(a, 9, false) >> 4, keyA);
	// Slot 0 counts the one-shot numbers down, for any actor.
	EXPECT_EQ(audio->MakeSoundId(a, 0, false), uint32_t(0x7FFFFFE) << 4);
	EXPECT_EQ(audio->MakeSoundId(nullptr, 0, true), (uint32_t(0x7FFFFFD) << 4) | 1u);
}

TEST_F(SoundChannels, ActorKeysGoRoundPastTheKeysStillHeld)
{
	// The numbers run out at 2^28 - 1 and start again at 1, skipping every
	// key a live actor holds (the actors of this test's level among them).
	std::set<uint32_t> held;
	for (UActor* actor : level->Actors)
		held.insert(actor->SoundKey.Value());
	ActorSoundKey::ContinueFrom(ActorSoundKey::MaxKey);
	UActor* last = NewActor(vec3(0.0f));
	EXPECT_EQ(last->SoundKey.Value(), ActorSoundKey::MaxKey);
	EXPECT_EQ(audio->MakeSoundId(last, 7, true) >> 4, ActorSoundKey::MaxKey);
	uint32_t firstFree = 1;
	while (held.count(firstFree) != 0 || firstFree == ActorSoundKey::MaxKey)
		firstFree++;
	uint32_t released = 0;
	{
		ActorSoundKey a;
		ActorSoundKey b;
		EXPECT_LE(firstFree, a.Value());
		EXPECT_LT(a.Value(), b.Value());
		EXPECT_EQ(held.count(a.Value()) + held.count(b.Value()), 0u);
		released = a.Value();
	}
	// A key comes free with its holder.
	ActorSoundKey::ContinueFrom(released);
	ActorSoundKey again;
	EXPECT_EQ(again.Value(), released);
}

TEST_F(SoundChannels, FreeChannelsGoLastFirstAndEqualPrioritiesToTheLater)
{
	ASSERT_TRUE(Request(0x100 | 2, 300.0f));
	EXPECT_EQ(ChannelOf(0x100 | 2), 3);
	EXPECT_FLOAT_EQ(audio->SoundChannels[3].Priority, 0.7f);
	ASSERT_TRUE(Request(0x200 | 2, 700.0f));
	EXPECT_EQ(ChannelOf(0x200 | 2), 2);

	// A sound of priority 0 on channel 3, channels 0 to 2 free: the next
	// request of priority 0 takes channel 3 and ends that sound.
	audio->SoundChannels.Resize(0);
	audio->SoundChannels.Resize(4);
	ASSERT_TRUE(Request(0x300 | 2, 1000.0f));
	EXPECT_EQ(ChannelOf(0x300 | 2), 3);
	audio->UpdateChannels();
	ASSERT_TRUE(Request(0x400 | 2, 2000.0f));
	EXPECT_EQ(ChannelOf(0x400 | 2), 3);
	EXPECT_EQ(ChannelOf(0x300 | 2), -1);
	ASSERT_EQ(device->Of("StopSound").size(), 1u);
	EXPECT_EQ(device->Of("StopSound")[0].Channel, 3);
}

TEST_F(SoundChannels, FullChannelsGiveWayOnlyToAsLoudOrLouder)
{
	Occupy({ 0.5f, 0.6f, 0.5f, 0.8f });
	EXPECT_FALSE(Request(0x100 | 2, 600.0f));
	EXPECT_EQ(ChannelOf(0x100 | 2), -1);
	EXPECT_TRUE(Request(0x200 | 2, 500.0f));
	EXPECT_EQ(ChannelOf(0x200 | 2), 2);
	EXPECT_EQ(ChannelOf(0x3000 | 2), -1);
	EXPECT_NE(ChannelOf(0x1000 | 2), -1);

	// Without channels no request is taken.
	audio->SoundChannels.Resize(0);
	EXPECT_FALSE(Request(0x500 | 2, 0.0f));
}

TEST_F(SoundChannels, TheSameIdReplacesItsSoundUnlessTheFlagForbids)
{
	struct Case
	{
		uint32_t Again;
		bool Taken;
	};
	const Case cases[] = {
		{ 0x100 | 2, true },
		{ 0x100 | 2 | 1, false },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Again);
		audio->SoundChannels.Resize(0);
		audio->SoundChannels.Resize(4);
		USound* first = NewSound("First");
		ASSERT_TRUE(Request(0x100 | 2, 900.0f, first));
		ASSERT_EQ(ChannelOf(0x100 | 2), 3);
		audio->SoundChannels[0].Id = 0;
		// A quieter request of the same id, other channels free.
		USound* second = NewSound("Second");
		EXPECT_EQ(Request(c.Again, 990.0f, second), c.Taken);
		EXPECT_EQ(audio->SoundChannels[3].Sound, c.Taken ? second : first);
		EXPECT_EQ(audio->SoundChannels[2].Id, 0u);
	}
}

TEST_F(SoundChannels, OneShotIdsAreFreshExceptDeusExKeepsTheScriptsId)
{
	UActor* actor = NewActor(vec3(0.0f));
	const uint32_t given = audio->MakeSoundId(actor, 0, false);
	ASSERT_TRUE(Request(given, 100.0f, nullptr, actor));
	ASSERT_TRUE(Request(given, 100.0f, nullptr, actor));
	const uint32_t id3 = audio->SoundChannels[3].Id;
	const uint32_t id2 = audio->SoundChannels[2].Id;
	EXPECT_NE(id3, id2);
	EXPECT_NE(id3, given);
	EXPECT_EQ(UQuorvelAudioDevice::SoundSlotOfId(id3), 0);

	// Deus Ex: the id that script holds finds its sound.
	GameAs deusEx("DeusEx");
	audio->SoundChannels.Resize(0);
	audio->SoundChannels.Resize(4);
	const uint32_t a = audio->MakeSoundId(actor, 0, false);
	const uint32_t b = audio->MakeSoundId(actor, 0, false);
	ASSERT_TRUE(Request(a, 100.0f, nullptr, actor));
	ASSERT_TRUE(Request(b, 100.0f, nullptr, actor));
	EXPECT_EQ(ChannelOf(a), 3);
	EXPECT_EQ(ChannelOf(b), 2);
	audio->StopSoundById(actor, a);
	EXPECT_EQ(ChannelOf(a), -1);
	EXPECT_EQ(ChannelOf(b), 2);
}

TEST_F(SoundChannels, VolumeAndRadiusByGame)
{
	struct Case
	{
		const char* Game;
		uint32_t Slot;
		float Volume;
		float Radius;
		float StoredVolume;
		float StoredRadius;
	};
	const Case cases[] = {
		{ "UnrealTournament", 1, 1.0f, 0.0f, 1.0f, 1500.0f },
		{ "UnrealTournament", 1, 1.0f, -3.0f, 1.0f, 1500.0f },
		{ "HP", 1, 1.0f, 0.0f, 1.0f, 0.0f },
		{ "Unreal", 1, 8.0f, 100.0f, 0.8f, 100.0f },
		{ "Unreal", 1, 7.0f, 100.0f, 2.5f, 100.0f },
		{ "Unreal", 1, 4.0f, 100.0f, 1.75f, 100.0f },
		{ "Unreal", 1, 7.9f, 100.0f, 2.725f, 100.0f },
		{ "DeusEx", 5, 1.0f, 100.0f, 2.0f, 100.0f },
		{ "DeusEx", 1, 1.0f, 100.0f, 1.0f, 100.0f },
		// A stored volume never goes below 0.
		{ "Unreal", 1, -5.0f, 100.0f, 0.0f, 100.0f },
		{ "HP", 1, -1.0f, 100.0f, 0.0f, 100.0f },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::string(c.Game) + " volume " + std::to_string(c.Volume) + " radius " + std::to_string(c.Radius));
		GameAs game(c.Game);
		audio->SoundChannels.Resize(0);
		audio->SoundChannels.Resize(4);
		ASSERT_TRUE(audio->PlaySound(nullptr, 0x100 | (c.Slot * 2), NewSound("Tone"), vec3(0.0f), c.Volume, c.Radius, 1.0f, false, false));
		const SoundChannel& channel = audio->SoundChannels[3];
		EXPECT_FLOAT_EQ(channel.Volume, c.StoredVolume);
		EXPECT_FLOAT_EQ(channel.Radius, c.StoredRadius);
	}
}

TEST_F(SoundChannels, DeusExSpeechPlaysAtTheSpeechVolume)
{
	GameAs deusEx("DeusEx");
	audio->SpeechVolume = 100;
	audio->SoundVolume = 200;
	ASSERT_TRUE(audio->PlaySound(nullptr, 0x100 | 10, NewSound("Line"), vec3(0.0f), 1.0f, 100.0f, 1.0f, false, false));
	ASSERT_TRUE(audio->PlaySound(nullptr, 0x200 | 2, NewSound("Step"), vec3(0.0f), 1.0f, 100.0f, 1.0f, false, false));
	audio->UpdateChannels();
	const std::vector<DeviceCall> plays = device->Of("PlaySound");
	ASSERT_EQ(plays.size(), 2u);
	EXPECT_EQ(plays[0].Channel, 2);
	EXPECT_FLOAT_EQ(plays[0].Volume, 1.0f * 200.0f / 255.0f * 0.5f);
	EXPECT_EQ(plays[1].Channel, 3);
	EXPECT_FLOAT_EQ(plays[1].Volume, 2.0f * 100.0f / 255.0f * 0.5f);
}

TEST_F(SoundChannels, RequestsThatCannotPlayAreRefused)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	struct Case
	{
		const char* What;
		float Volume;
		float Radius;
		float Pitch;
		bool Sound;
		bool Viewport;
	};
	const Case cases[] = {
		{ "NaN volume", nan, 100.0f, 1.0f, true, true },
		{ "infinite volume", inf, 100.0f, 1.0f, true, true },
		{ "NaN radius", 1.0f, nan, 1.0f, true, true },
		{ "infinite pitch", 1.0f, 100.0f, -inf, true, true },
		{ "no sound", 1.0f, 100.0f, 1.0f, false, true },
		{ "no viewport", 1.0f, 100.0f, 1.0f, true, false },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.What);
		audio->Viewport = c.Viewport ? reinterpret_cast<UViewport*>(&viewportStandIn) : nullptr;
		const int32_t counter = audio->NextOneShotId;
		EXPECT_FALSE(audio->PlaySound(nullptr, 0x100 | 2, c.Sound ? NewSound("Bad") : nullptr, vec3(0.0f), c.Volume, c.Radius, c.Pitch, false, false));
		EXPECT_EQ(audio->NextOneShotId, counter);
		for (const SoundChannel& channel : audio->SoundChannels)
			EXPECT_EQ(channel.Id, 0u);
	}
}

TEST_F(SoundChannels, PriorityFallsWithDistanceAndWithoutRadiusOnlyAtTheListener)
{
	EXPECT_FLOAT_EQ(audio->ComputeSoundPriority(vec3(0.0f, 300.0f, 400.0f), 2.0f, 1000.0f), 1.0f);
	EXPECT_FLOAT_EQ(audio->ComputeSoundPriority(vec3(2000.0f, 0.0f, 0.0f), 2.0f, 1000.0f), 0.0f);
	EXPECT_FLOAT_EQ(audio->ComputeSoundPriority(vec3(0.0f), 0.6f, 0.0f), 0.6f);
	EXPECT_FLOAT_EQ(audio->ComputeSoundPriority(vec3(1.0f, 0.0f, 0.0f), 0.6f, 0.0f), 0.0f);
	EXPECT_FLOAT_EQ(audio->ComputeSoundPriority(vec3(0.0f), 0.6f, -5.0f), 0.6f);

	// The listener is what the player views through.
	UActor* camera = NewActor(vec3(500.0f, 0.0f, 0.0f));
	UObject::Cast<UPlayerPawn>(player)->ViewTarget() = camera;
	EXPECT_EQ(audio->GetListenerActor(), camera);
	EXPECT_FLOAT_EQ(audio->ComputeSoundPriority(vec3(500.0f, 0.0f, 0.0f), 1.0f, 1000.0f), 1.0f);
	UObject::Cast<UPlayerPawn>(player)->ViewTarget() = nullptr;

	audio->Viewport = nullptr;
	EXPECT_EQ(audio->GetListenerActor(), nullptr);
	EXPECT_FLOAT_EQ(audio->ComputeSoundPriority(vec3(0.0f), 1.0f, 1000.0f), 0.0f);
}

TEST_F(SoundChannels, TheFramePassStartsFollowsAndFreesSounds)
{
	info->TimeSeconds() = 12.5f;
	audio->SoundVolume = 102;
	UActor* source = NewActor(vec3(10.0f, 0.0f, 0.0f));
	USound* sound = NewSound("Engine");
	ASSERT_TRUE(audio->PlaySound(source, 0x100 | 2, sound, source->Location(), 1.0f, 500.0f, 1.5f, false, false));
	EXPECT_EQ(audio->SoundChannels[3].StartTime, 12.5f);
	EXPECT_TRUE(device->Calls.empty());

	audio->UpdateChannels();
	std::vector<DeviceCall> plays = device->Of("PlaySound");
	ASSERT_EQ(plays.size(), 1u);
	EXPECT_EQ(plays[0].Channel, 3);
	EXPECT_EQ(plays[0].Sound, sound);
	EXPECT_FLOAT_EQ(plays[0].Volume, 102.0f / 255.0f * 0.5f);
	EXPECT_FLOAT_EQ(plays[0].Pitch, 1.5f);
	EXPECT_TRUE(audio->SoundChannels[3].Playing);
	EXPECT_TRUE(device->Of("SetChannelLooping").empty());

	// The sound moves with its actor; once the actor is gone it stays.
	source->Location() = vec3(40.0f, 0.0f, 0.0f);
	audio->UpdateChannels();
	source->Location() = vec3(90.0f, 0.0f, 0.0f);
	audio->StopAmbientSound(source);
	EXPECT_EQ(audio->SoundChannels[3].Actor, nullptr);
	audio->UpdateChannels();
	std::vector<DeviceCall> updates = device->Of("UpdateSound");
	ASSERT_EQ(updates.size(), 2u);
	EXPECT_EQ(updates[0].Location.x, 40.0f);
	EXPECT_EQ(updates[1].Location.x, 40.0f);
	EXPECT_EQ(device->Of("PlaySound").size(), 1u);

	// A sound at the listener follows the view actor.
	UActor* view = NewActor(vec3(0.0f, 70.0f, 0.0f));
	hosts.View = view;
	ASSERT_TRUE(audio->PlaySound(nullptr, 0x200 | 2, NewSound("Voice"), vec3(0.0f), 1.0f, 500.0f, 1.0f, true, false));
	audio->UpdateChannels();
	plays = device->Of("PlaySound");
	ASSERT_EQ(plays.size(), 2u);
	EXPECT_EQ(plays[1].Location.y, 70.0f);

	// The device ends a sound: the channel is free without a stop.
	device->Finish(3);
	audio->UpdateChannels();
	EXPECT_EQ(audio->SoundChannels[3].Id, 0u);
	EXPECT_TRUE(device->Of("StopSound").empty());

	// Without the viewport's player nothing reaches the device.
	const size_t calls = device->Calls.size();
	hosts.Player = nullptr;
	audio->UpdateChannels();
	EXPECT_EQ(device->Calls.size(), calls);
}

TEST_F(SoundChannels, TheFirstStoryTitleLoopsAndPlaysAtFullScale)
{
	GameAs hp("HP");
	audio->SoundVolume = 51;
	ASSERT_TRUE(audio->PlaySound(nullptr, 0x100 | 2, NewSound("Chime"), vec3(0.0f), 0.5f, 100.0f, 1.0f, false, true));
	audio->UpdateChannels();
	ASSERT_EQ(device->Of("SetChannelRolloffMode").size(), 1u);
	EXPECT_TRUE(device->Of("SetChannelRolloffMode")[0].Flag);
	EXPECT_FLOAT_EQ(device->Of("SetChannelRolloffMode")[0].Volume, 0.2f);
	ASSERT_EQ(device->Of("PlaySound").size(), 1u);
	EXPECT_FLOAT_EQ(device->Of("PlaySound")[0].Volume, 0.5f * 0.2f);
	ASSERT_EQ(device->Of("SetChannelLooping").size(), 1u);
	EXPECT_TRUE(device->Of("SetChannelLooping")[0].Flag);
}

TEST_F(SoundChannels, AFadeCountsOnlyShortFrames)
{
	ASSERT_TRUE(audio->PlaySound(nullptr, 0x100 | 2, NewSound("Music"), vec3(0.0f), 1.0f, 500.0f, 1.0f, false, false));
	audio->UpdateChannels();
	SoundChannel& channel = audio->SoundChannels[3];
	channel.FadeDuration = 2.0f;
	channel.FadeLastClock = clock;
	const float full = 200.0f / 255.0f * 0.5f;

	clock += 0.5;
	audio->UpdateChannels();
	clock += 0.5;
	audio->UpdateChannels();
	// A stall of 1.5 seconds does not count.
	clock += 1.5;
	audio->UpdateChannels();
	std::vector<DeviceCall> updates = device->Of("UpdateSound");
	ASSERT_EQ(updates.size(), 3u);
	EXPECT_FLOAT_EQ(updates[0].Volume, 0.75f * full);
	EXPECT_FLOAT_EQ(updates[1].Volume, 0.5f * full);
	EXPECT_FLOAT_EQ(updates[2].Volume, 0.5f * full);
	// The priority ignores the fade.
	EXPECT_FLOAT_EQ(channel.Priority, full);

	clock += 0.5;
	audio->UpdateChannels();
	EXPECT_EQ(channel.Id, 0x102u);
	clock += 0.5;
	audio->UpdateChannels();
	EXPECT_EQ(channel.Id, 0u);
	ASSERT_EQ(device->Of("StopSound").size(), 1u);
	EXPECT_EQ(device->Of("StopSound")[0].Channel, 3);
}

TEST_F(SoundChannels, StopModifyAndPause)
{
	USound* door = NewSound("Door");
	USound* bell = NewSound("Bell");
	ASSERT_TRUE(Request(0x100 | 2, 100.0f, door));
	ASSERT_TRUE(Request(0x200 | 2, 100.0f, bell));
	audio->UpdateChannels();

	struct Case
	{
		int32_t Mode;
		float Value;
		float Volume;
		float Radius;
		float Pitch;
	};
	const Case cases[] = {
		{ 0, 0.25f, 0.25f, 1000.0f, 1.0f },
		{ 0, -2.0f, 0.0f, 1000.0f, 1.0f },
		{ 1, 300.0f, 1.0f, 300.0f, 1.0f },
		{ 2, 0.5f, 1.0f, 1000.0f, 0.5f },
		{ 3, 9.0f, 1.0f, 1000.0f, 1.0f },
		{ 2, std::numeric_limits<float>::quiet_NaN(), 1.0f, 1000.0f, 1.0f },
		{ 1, std::numeric_limits<float>::infinity(), 1.0f, 1000.0f, 1.0f },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE("mode " + std::to_string(c.Mode) + " value " + std::to_string(c.Value));
		SoundChannel& channel = audio->SoundChannels[3];
		channel.Volume = 1.0f;
		channel.Radius = 1000.0f;
		channel.Pitch = 1.0f;
		// The flag bit is ignored in the match.
		EXPECT_TRUE(audio->ModifyChannel(0x100 | 2 | 1, nullptr, c.Mode, c.Value));
		EXPECT_EQ(channel.Volume, c.Volume);
		EXPECT_EQ(channel.Radius, c.Radius);
		EXPECT_EQ(channel.Pitch, c.Pitch);
	}
	EXPECT_FALSE(audio->ModifyChannel(0x300 | 2, nullptr, 0, 1.0f));
	EXPECT_FALSE(audio->ModifyChannel(0x100 | 2, bell, 0, 1.0f));

	audio->PauseAllChannels(true);
	audio->PauseAllChannels(true);
	std::vector<DeviceCall> pauses = device->Of("PauseChannel");
	ASSERT_EQ(pauses.size(), 2u);
	EXPECT_TRUE(pauses[0].Flag);
	EXPECT_TRUE(audio->SoundChannels[2].Paused);
	EXPECT_FALSE(audio->SoundChannels[0].Paused);
	audio->PauseAllChannels(false);
	EXPECT_EQ(device->Of("PauseChannel").size(), 4u);

	EXPECT_FALSE(audio->StopSoundBySlot(0x100 | 2, bell));
	EXPECT_TRUE(audio->StopSoundBySlot(0x100 | 3, door));
	EXPECT_EQ(ChannelOf(0x100 | 2), -1);
	// StopSoundById needs the exact id and the actor.
	audio->StopSoundById(nullptr, 0x200 | 3);
	EXPECT_EQ(ChannelOf(0x200 | 2), 2);
	audio->StopSoundById(player, 0x200 | 2);
	EXPECT_EQ(ChannelOf(0x200 | 2), 2);
	audio->StopSoundById(nullptr, 0x200 | 2);
	EXPECT_EQ(ChannelOf(0x200 | 2), -1);
	EXPECT_EQ(device->Of("StopSound").size(), 2u);
	// Out-of-range channels are left alone.
	audio->StopChannel(-1);
	audio->StopChannel(4);
}

TEST_F(SoundChannels, AmbientSoundsStartWithinTheirRadiusAndStopOutsideIt)
{
	audio->AmbientFactor = 0.5f;
	UActor* near = NewAmbient(vec3(600.0f, 0.0f, 0.0f));
	UActor* far = NewAmbient(vec3(0.0f, 601.0f, 0.0f));
	audio->StartAmbientSounds();
	const uint32_t nearId = (near->SoundKey.Value() << 4) | 8u;
	const int channel = ChannelOf(nearId);
	ASSERT_NE(channel, -1);
	EXPECT_EQ(ChannelOf((far->SoundKey.Value() << 4) | 8u), -1);
	EXPECT_EQ(audio->SoundChannels[uint64_t(channel)].Actor, near);
	EXPECT_EQ(audio->SoundChannels[uint64_t(channel)].Sound, near->AmbientSound());

	// The refresh sets the volume the device gets in the same frame.
	audio->RefreshAmbientChannels();
	audio->UpdateChannels();
	const SoundChannel& record = audio->SoundChannels[uint64_t(channel)];
	EXPECT_FLOAT_EQ(record.Volume, 128.0f * 0.5f / 255.0f * 2.0f);
	EXPECT_FLOAT_EQ(record.Radius, 600.0f);
	EXPECT_FLOAT_EQ(record.Pitch, 1.0f);
	ASSERT_EQ(device->Of("PlaySound").size(), 1u);

	// Started once only.
	audio->StartAmbientSounds();
	EXPECT_EQ(device->Calls.size(), 1u);
	int used = 0;
	for (const SoundChannel& c : audio->SoundChannels)
		used += c.Id != 0;
	EXPECT_EQ(used, 1);

	// One unit further it stops.
	near->Location() = vec3(601.0f, 0.0f, 0.0f);
	audio->RefreshAmbientChannels();
	EXPECT_EQ(ChannelOf(nearId), -1);
	EXPECT_EQ(device->Of("StopSound").size(), 1u);

	// A changed ambient sound stops the old one.
	near->Location() = vec3(0.0f);
	audio->StartAmbientSounds();
	ASSERT_NE(ChannelOf(nearId), -1);
	near->AmbientSound() = NewSound("Other");
	audio->RefreshAmbientChannels();
	EXPECT_EQ(ChannelOf(nearId), -1);
}

TEST_F(SoundChannels, APausedLevelStartsNoAmbientSoundAndStopsThePlayingOnes)
{
	UActor* hum = NewAmbient(vec3(100.0f, 0.0f, 0.0f));
	audio->StartAmbientSounds();
	const uint32_t id = (hum->SoundKey.Value() << 4) | 8u;
	ASSERT_NE(ChannelOf(id), -1);
	audio->UpdateChannels();

	info->Pauser() = "Player";
	audio->RefreshAmbientChannels();
	EXPECT_EQ(ChannelOf(id), -1);
	audio->StartAmbientSounds();
	EXPECT_EQ(ChannelOf(id), -1);

	info->Pauser() = "";
	audio->StartAmbientSounds();
	EXPECT_NE(ChannelOf(id), -1);
}

TEST_F(SoundChannels, ADestroyedActorsAmbientSoundStopsAndItsOtherSoundsPlayOn)
{
	InstallActorAudio();
	UQuorvelAudioDevice::SetRunning(audio);
	UActor* actor = NewAmbient(vec3(100.0f, 0.0f, 0.0f));
	audio->StartAmbientSounds();
	const uint32_t ambientId = (actor->SoundKey.Value() << 4) | 8u;
	const uint32_t shotId = audio->MakeSoundId(actor, 1, false);
	ASSERT_TRUE(audio->PlaySound(actor, shotId, NewSound("Shot"), actor->Location(), 1.0f, 1000.0f, 1.0f, false, false));
	audio->UpdateChannels();
	ASSERT_NE(ChannelOf(ambientId), -1);
	const int shot = ChannelOf(shotId);
	ASSERT_NE(shot, -1);

	ASSERT_TRUE(actor->Destroy());
	EXPECT_TRUE(actor->bDeleteMe());
	EXPECT_EQ(ChannelOf(ambientId), -1);
	EXPECT_EQ(audio->SoundChannels[uint64_t(shot)].Actor, nullptr);
	audio->RefreshAmbientChannels();
	audio->UpdateChannels();
	EXPECT_EQ(ChannelOf(shotId), shot);
	EXPECT_EQ(device->Of("UpdateSound").back().Location.x, 100.0f);
}

TEST_F(SoundChannels, AmbientSoundsAsLoudAsAPlayingOneLeaveItsChannelAlone)
{
	// 40 ambient sounds in reach and 32 channels, the listener walking past
	// them for three seconds at 60 frames a second. A sound that starts plays
	// for a second at least: no channel goes back and forth between sounds.
	// Sounds as loud as those that play never get a channel; a louder one
	// still takes the quietest.
	constexpr int Frames = 180;
	constexpr float FrameSeconds = 1.0f / 60.0f;
	struct Case
	{
		const char* What;
		std::function<vec3(int)> Place;
		// How many channels go to a newcomer, when known.
		int Takeovers;
	};
	const float turn = 2.0f * std::numbers::pi_v<float>;
	const Case cases[] = {
		{ "all at one spot", [](int) { return vec3(50.0f, 120.0f, 0.0f); }, 0 },
		{ "in pairs mirrored across the path", [](int i) { return vec3(float(i / 2) * 20.0f - 200.0f, i % 2 ? 150.0f : -130.0f, 0.0f); }, -1 },
		// Around the middle of the path: the 32 on the near side play until
		// the listener passes the middle, then the 8 furthest from where it
		// came from take over. Mirror images across the path are as loud as
		// each other, to within the rounding of the angles.
		{ "on a ring", [turn](int i) { return vec3(250.0f * std::cos(turn * float(i) / 40.0f), 10.0f + 250.0f * std::sin(turn * float(i) / 40.0f), 0.0f); }, 8 },
		{ "on a grid", [](int i) { return vec3(float(i % 8) * 60.0f - 210.0f, float(i / 8) * 60.0f - 120.0f, 0.0f); }, -1 },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.What);
		audio->SoundChannels.Resize(0);
		audio->SoundChannels.Resize(32);
		std::vector<UActor*> actors;
		for (int i = 0; i < 40; i++)
			actors.push_back(NewAmbient(c.Place(i)));

		std::vector<UActor*> playing(32, nullptr);
		std::vector<float> startedAt(32, 0.0f);
		int starts = 0;
		int takeovers = 0;
		int earlyStops = 0;
		std::string firstEarlyStop;
		for (int frame = 0; frame < Frames; frame++)
		{
			const float now = float(frame) * FrameSeconds;
			player->Location() = vec3(-300.0f + 600.0f * float(frame) / float(Frames - 1), 10.0f, 0.0f);
			for (UActor* actor : actors)
			{
				const vec3 apart = actor->Location() - player->Location();
				ASSERT_LE(std::sqrt(dot(apart, apart)), 600.0f);
			}

			// Every actor is in reach: what the new requests stop, they stop
			// by taking the channel.
			device->Calls.clear();
			audio->StartAmbientSounds();
			for (const DeviceCall& call : device->Of("StopSound"))
			{
				takeovers++;
				if (now - startedAt[size_t(call.Channel)] < 1.0f && earlyStops++ == 0)
					firstEarlyStop = "channel " + std::to_string(call.Channel) + " at " + std::to_string(now) + " s, started at " + std::to_string(startedAt[size_t(call.Channel)]) + " s";
			}
			audio->RefreshAmbientChannels();
			audio->UpdateChannels();
			for (const DeviceCall& call : device->Of("PlaySound"))
			{
				playing[size_t(call.Channel)] = audio->SoundChannels[uint64_t(call.Channel)].Actor;
				startedAt[size_t(call.Channel)] = now;
				starts++;
			}
		}
		EXPECT_EQ(earlyStops, 0) << "the first: " << firstEarlyStop;
		for (UActor* actor : playing)
			EXPECT_NE(actor, nullptr);
		EXPECT_EQ(starts, 32 + takeovers);
		if (c.Takeovers >= 0)
		{
			EXPECT_EQ(takeovers, c.Takeovers);
		}

		for (UActor* actor : actors)
			actor->AmbientSound() = nullptr;
	}
}

TEST_F(SoundChannels, TheFramesWorkAllocatesNothing)
{
	audio->SoundChannels.Resize(32);
	for (int i = 0; i < 40; i++)
		NewAmbient(vec3(float(i * 20), 0.0f, 0.0f));
	std::vector<USound*> sounds;
	for (int i = 0; i < 40; i++)
		sounds.push_back(NewSound("Shot"));
	// Warm up: the device's log is reserved, the channels full.
	audio->StartAmbientSounds();
	audio->RefreshAmbientChannels();
	audio->UpdateChannels();
	device->Calls.clear();

	const uint64_t before = AllocationCount();
	for (int frame = 0; frame < 10; frame++)
	{
		for (int i = 0; i < 4; i++)
			audio->PlaySound(player, uint32_t(0x1000 * (frame * 4 + i + 1)) | 2u, sounds[size_t(frame * 4 + i)], vec3(float(i), 0.0f, 0.0f), 1.0f, 1000.0f, 1.0f, false, false);
		audio->StartAmbientSounds();
		audio->RefreshAmbientChannels();
		audio->UpdateChannels();
		audio->StopAmbientSound(player);
		audio->PauseAllChannels(frame % 2 == 0);
		device->Calls.clear();
	}
	EXPECT_EQ(AllocationCount() - before, 0u);
}

namespace
{
	// The second story title's id of a slot for a key, flag clear.
	uint32_t StoryId(uint32_t key, uint32_t slot)
	{
		return (key << 4) | (slot << 1);
	}

	// A request of the second story title that its rules store at the volume
	// given (at the default SoundVolume of 200) with a radius of 0, so that
	// its priority is that volume.
	float StoredAs(float volume)
	{
		return volume * 255.0f / 200.0f;
	}
}

TEST_F(SoundChannels, TheSecondStoryTitleGivesChannelsByPriorityAndSpeechAt100)
{
	GameAs game("Game");
	struct Case
	{
		const char* what;
		std::vector<float> priorities;
		uint32_t id;
		float volume;
		int expected;
		float storedPriority;
	};
	const Case cases[] = {
		{ "as loud as every record: refused", { 0.5f, 0.5f, 0.75f, 0.5f }, StoryId(0x40, 1), 0.5f, -1, 0.0f },
		{ "one free record takes it", { 0.5f, 0.0f, 0.75f, 0.5f }, StoryId(0x40, 1), 0.5f, 1, 0.5f },
		{ "the lowest record, the earlier of equals", { 0.5f, 0.25f, 0.75f, 0.25f }, StoryId(0x40, 1), 0.5f, 1, 0.5f },
		{ "speech asks at 100", { 5.0f, 3.0f, 7.0f, 2.0f }, StoryId(0x40, 5), 0.5f, 3, 100.0f },
		{ "speech against records of 100", { 100.0f, 100.0f, 100.0f, 100.0f }, StoryId(0x40, 5), 0.5f, -1, 0.0f },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		Occupy(c.priorities);
		const bool played = audio->PlaySound(nullptr, c.id, NewSound("Voice"), vec3(500.0f, 0.0f, 0.0f), StoredAs(c.volume), 0.0f, 1.0f, false, false);
		EXPECT_EQ(played, c.expected >= 0);
		EXPECT_EQ(ChannelOf(c.id), c.expected);
		if (c.expected >= 0)
		{
			EXPECT_FLOAT_EQ(audio->SoundChannels[uint64_t(c.expected)].Priority, c.storedPriority);
		}
	}

	// A free record has priority 0: a request of 0 (below what the volume
	// clamp lets through) finds none.
	Occupy({ 0.0f, 0.0f });
	float zero = 0.0f;
	EXPECT_EQ(audio->FindStoryChannel(StoryId(0x40, 1), zero), -1);

	// The same id takes its own channel, whatever its priority, unless the
	// request may not replace it.
	Occupy({ 0.1f, 9.0f, 0.1f, 0.1f });
	audio->SoundChannels[1].Id = StoryId(0x55, 2);
	EXPECT_FALSE(audio->PlaySound(nullptr, StoryId(0x55, 2) | 1u, NewSound("Again"), vec3(0.0f), 1.0f, 0.0f, 1.0f, false, false));
	EXPECT_TRUE(audio->PlaySound(nullptr, StoryId(0x55, 2), NewSound("Again"), vec3(0.0f), 1.0f, 0.0f, 1.0f, false, false));
	EXPECT_EQ(ChannelOf(StoryId(0x55, 2)), 1);
}

TEST_F(SoundChannels, TheSecondStoryTitlesPriorityCountsItsFlagsAndRadiiOf100Units)
{
	GameAs game("Game");
	USound* plain = NewSound("Plain");
	USound* lips = NewSound("Lips");
	lips->HeaderValues[0] = 0x80;
	EXPECT_EQ(audio->MakeStorySoundFlags(lips, StoryId(3, 4), true, true), 0x80u | 32u | 16u | 2u);
	EXPECT_EQ(audio->MakeStorySoundFlags(nullptr, StoryId(3, 1), false, false), 0u);

	struct Case
	{
		const char* what;
		float distance;
		float radius;
		uint32_t flags;
		float expected;
	};
	const Case cases[] = {
		{ "radius 0: full volume anywhere", 5000.0f, 0.0f, 0, 0.8f },
		{ "radius 10 reaches 1000 units: at 500, 1 - 0.25", 500.0f, 10.0f, 0, 0.8f * 0.75f },
		{ "beyond the radius: a hundredth", 2000.0f, 10.0f, 0, 0.8f * 0.01f },
		{ "at the listener +1, bit 3 +2, a lip envelope +4", 500.0f, 10.0f, 16u | 8u | 0x80u, 7.0f + 0.8f * 0.75f },
		{ "loop and ambient bits give nothing", 0.0f, 10.0f, 2u | 32u, 0.8f },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		EXPECT_NEAR(audio->ComputeStorySoundPriority(vec3(c.distance, 0.0f, 0.0f), 0.8f, c.radius, c.flags), c.expected, 1e-5f);
	}
	// A lip envelope gives a request the bonus over an equal one.
	Occupy({ 4.25f, 4.25f, 4.25f, 4.25f });
	EXPECT_FALSE(audio->PlaySound(nullptr, StoryId(0x41, 1), plain, vec3(0.0f), StoredAs(0.5f), 0.0f, 1.0f, false, false));
	EXPECT_TRUE(audio->PlaySound(nullptr, StoryId(0x41, 1), lips, vec3(0.0f), StoredAs(0.5f), 0.0f, 1.0f, false, false));
}

TEST_F(SoundChannels, AtMostThreeCopiesOfAnAmbientSoundPlayTheLoudest)
{
	GameAs game("Game");
	audio->SoundChannels.Resize(8);
	USound* hum = NewSound("Hum");
	std::vector<UActor*> actors;
	for (int i = 0; i < 4; i++)
	{
		UActor* actor = NewAmbient(vec3(100.0f * float(i + 1), 0.0f, 0.0f), 23);
		actor->AmbientSound() = hum;
		actors.push_back(actor);
	}
	auto playing = [&](UActor* actor) {
		for (const SoundChannel& channel : audio->SoundChannels)
		{
			if (channel.Id != 0 && channel.Actor == actor && UQuorvelAudioDevice::SoundSlotOfId(channel.Id) == 4)
				return true;
		}
		return false;
	};

	audio->UpdateStoryAmbientSounds(true, vec3(0.0f));
	EXPECT_TRUE(playing(actors[0]));
	EXPECT_TRUE(playing(actors[1]));
	EXPECT_TRUE(playing(actors[2]));
	EXPECT_FALSE(playing(actors[3]));
	for (const SoundChannel& channel : audio->SoundChannels)
	{
		if (channel.Id != 0)
		{
			EXPECT_EQ(channel.StoryFlags, 34u);
			EXPECT_TRUE(channel.Loop);
			EXPECT_FLOAT_EQ(channel.Radius, 23.0f);
		}
	}

	// At the sound volume below full the fourth does not outrank the three
	// that play: the next review changes nothing.
	audio->UpdateStoryAmbientSounds(true, vec3(0.0f));
	EXPECT_TRUE(playing(actors[0]) && playing(actors[1]) && playing(actors[2]));
	EXPECT_FALSE(playing(actors[3]));
	EXPECT_TRUE(device->Of("StopSound").empty());

	// The nearest moves out of reach (2300 units): it stops at this review,
	// and the fourth starts at the next one.
	actors[0]->Location() = vec3(2400.0f, 0.0f, 0.0f);
	audio->UpdateStoryAmbientSounds(true, vec3(0.0f));
	EXPECT_FALSE(playing(actors[0]));
	EXPECT_FALSE(playing(actors[3]));
	audio->UpdateStoryAmbientSounds(true, vec3(0.0f));
	EXPECT_TRUE(playing(actors[3]));

	// A review with the ambient sounds off starts nothing, but still stops a
	// sound its actor no longer has.
	actors[1]->AmbientSound() = NewSound("Other");
	audio->UpdateStoryAmbientSounds(false, vec3(0.0f));
	EXPECT_FALSE(playing(actors[1]));
	EXPECT_FALSE(playing(actors[0]));

	// An ambient actor the player owns plays at the listener.
	UActor* owned = NewAmbient(vec3(50.0f, 0.0f, 0.0f), 1);
	owned->SetOwner(player);
	audio->UpdateStoryAmbientSounds(true, vec3(0.0f));
	ASSERT_TRUE(playing(owned));
	for (const SoundChannel& channel : audio->SoundChannels)
	{
		if (channel.Actor == owned)
		{
			EXPECT_EQ(channel.StoryFlags, 50u);
			EXPECT_TRUE(channel.FollowListener);
		}
	}
}

TEST_F(SoundChannels, TheSecondStoryTitleFollowsThePauseAndTheViewsVelocity)
{
	GameAs game("Game");
	Occupy({ 1.0f, 1.0f, 0.0f, 0.0f });
	auto pauses = [&](bool paused) {
		size_t n = 0;
		for (const DeviceCall& call : device->Of("PauseChannel"))
			n += call.Flag == paused ? 1 : 0;
		return n;
	};
	for (SoundChannel& channel : audio->SoundChannels)
		channel.Playing = channel.Id != 0;

	// The first frame counts 0.0001 s and finds the viewport turned active.
	audio->UpdateStoryAudio();
	EXPECT_FLOAT_EQ(audio->StoryFrameTime, 0.0001f);
	info->Pauser() = "Someone";
	clock += 3.0;
	audio->UpdateStoryAudio();
	EXPECT_FLOAT_EQ(audio->StoryFrameTime, 1.0f);
	EXPECT_EQ(pauses(true), 4u);
	EXPECT_TRUE(audio->SoundChannels[0].Paused);

	// "RESTARTSOUNDS" resumes them while the level stays paused; they are
	// paused again only at the next change.
	UQuorvelAudioDevice::RestartSoundsRequested = true;
	clock += 0.01;
	audio->UpdateStoryAudio();
	EXPECT_FALSE(audio->SoundChannels[0].Paused);
	EXPECT_FALSE(UQuorvelAudioDevice::RestartSoundsRequested);
	clock += 0.01;
	audio->UpdateStoryAudio();
	EXPECT_FALSE(audio->SoundChannels[0].Paused);
	info->Pauser() = "";
	clock += 0.01;
	audio->UpdateStoryAudio();
	EXPECT_FALSE(audio->SoundChannels[0].Paused);

	// The listener moves 0.5 units in 0.01 s: 50 units a second is sent;
	// 5000 units a second (63.5 m/s) is not.
	hosts.View = player;
	device->Calls.clear();
	player->Location() = vec3(0.0f);
	clock += 0.01;
	audio->UpdateStoryAudio();
	device->Calls.clear();
	player->Location() = vec3(0.5f, 0.0f, 0.0f);
	clock += 0.01;
	audio->UpdateStoryAudio();
	player->Location() = vec3(50.5f, 0.0f, 0.0f);
	clock += 0.01;
	audio->UpdateStoryAudio();
	std::vector<DeviceCall> sent = device->Of("SetListenerVelocity");
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_NEAR(sent[0].Location.x, 50.0f, 0.01f);
	hosts.View = nullptr;
}

TEST_F(SoundChannels, StopSoundFadingHandlesEveryMatchOfTheActor)
{
	GameAs game("Game");
	UActor* speaker = NewActor(vec3(0.0f));
	UActor* other = NewActor(vec3(0.0f));
	USound* a = NewSound("A");
	USound* b = NewSound("B");
	audio->SoundChannels.Resize(6);
	const uint32_t key = speaker->SoundKey.Value() & 0xFFFFFF;
	auto put = [&](size_t i, UActor* actor, uint32_t id, USound* sound) {
		SoundChannel& channel = audio->SoundChannels[i];
		channel = SoundChannel();
		channel.Id = id;
		channel.Actor = actor;
		channel.Sound = sound;
	};
	auto fill = [&] {
		put(0, speaker, 0x100u << 4, a);
		put(1, speaker, 0x200u << 4, b);
		put(2, other, 0x300u << 4, a);
		put(3, speaker, StoryId(key, 2), a);
		put(4, speaker, StoryId(key, 2) | 1u, b);
		put(5, speaker, StoryId(key, 3), a);
	};

	fill();
	EXPECT_TRUE(audio->StopSoundFading(speaker, StoryId(key, 0), nullptr, 0.0f));
	EXPECT_EQ(audio->SoundChannels[0].Id, 0u);
	EXPECT_EQ(audio->SoundChannels[1].Id, 0u);
	EXPECT_NE(audio->SoundChannels[2].Id, 0u);
	EXPECT_NE(audio->SoundChannels[3].Id, 0u);

	fill();
	EXPECT_TRUE(audio->StopSoundFading(speaker, StoryId(key, 2), nullptr, 2.0f));
	EXPECT_FLOAT_EQ(audio->SoundChannels[3].FadeDuration, 2.0f);
	EXPECT_FLOAT_EQ(audio->SoundChannels[4].FadeDuration, 2.0f);
	EXPECT_DOUBLE_EQ(audio->SoundChannels[3].FadeLastClock, clock);
	EXPECT_FLOAT_EQ(audio->SoundChannels[5].FadeDuration, 0.0f);

	fill();
	EXPECT_TRUE(audio->StopSoundFading(speaker, StoryId(key, 2), b, 0.0f));
	EXPECT_NE(audio->SoundChannels[3].Id, 0u);
	EXPECT_EQ(audio->SoundChannels[4].Id, 0u);
	// A fade that is not a number stops at once.
	EXPECT_TRUE(audio->StopSoundFading(speaker, StoryId(key, 2), nullptr, std::numeric_limits<float>::quiet_NaN()));
	EXPECT_EQ(audio->SoundChannels[3].Id, 0u);
	EXPECT_FALSE(audio->StopSoundFading(speaker, StoryId(key, 6), nullptr, 0.0f));
}

TEST_F(SoundChannels, DeusExSpeechSetsThePhonemeOfTheNearestTenthAndEndsWithX)
{
	GameAs game("DeusEx");
	UPawn* speaker = UObject::Cast<UPawn>(NewActor(vec3(0.0f), "Engine.Pawn"));
	// The two properties are Deus Ex's: here they take the place of two of
	// the Engine.u pawn's own of the same kinds.
	const PropertyOffsets_Pawn saved = PropOffsets_Pawn;
	PropOffsets_Pawn.nextPhoneme = PropOffsets_Pawn.VoiceType;
	PropOffsets_Pawn.bIsSpeaking = PropOffsets_Pawn.bIsFemale;
	struct Restore
	{
		const PropertyOffsets_Pawn& saved;
		~Restore() { PropOffsets_Pawn = saved; }
	} restore{ saved };
	USound* speech = NewSound("Speech");
	// One letter per 0.1 s: 'A' at 0, 'B' at 0.1 s, ...
	speech->SampleRate = 20480;
	for (int i = 0; i < 20; i++)
		speech->Spectrum.Add(uint8_t('A' + i));
	speaker->nextPhoneme<std::string>() = "";
	speaker->bIsSpeaking() = false;

	info->TimeSeconds() = 10.0f;
	ASSERT_TRUE(audio->PlaySound(speaker, (speaker->SoundKey.Value() << 4) | 10u, speech, vec3(0.0f), 1.0f, 1000.0f, 1.0f, false, false));
	const int channel = ChannelOf((speaker->SoundKey.Value() << 4) | 10u);
	ASSERT_GE(channel, 0);
	info->TimeSeconds() = 11.26f;
	audio->UpdateChannels();
	EXPECT_TRUE(speaker->bIsSpeaking());
	EXPECT_EQ(speaker->nextPhoneme<std::string>(), "N");

	device->Finish(channel);
	audio->UpdateChannels();
	EXPECT_FALSE(speaker->bIsSpeaking());
	EXPECT_EQ(speaker->nextPhoneme<std::string>(), "X");

	// Another slot leaves the pawn alone.
	speaker->nextPhoneme<std::string>() = "";
	ASSERT_TRUE(audio->PlaySound(speaker, (speaker->SoundKey.Value() << 4) | 2u, speech, vec3(0.0f), 1.0f, 1000.0f, 1.0f, false, false));
	audio->UpdateChannels();
	EXPECT_EQ(speaker->nextPhoneme<std::string>(), "");
}

TEST(StoryMouths, TheMouthOpeningFollowsTheLipEnvelope)
{
	USound sound(NameString("Lips"), nullptr, ObjectFlags(0));
	const uint8_t envelope[] = { 0, 100, 200 };
	for (uint8_t value : envelope)
		sound.ExtraData.Add(value);
	auto setDuration = [&](float duration) { sound.HeaderValues[1] = std::bit_cast<int32_t>(duration); };
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	struct Case
	{
		const char* what;
		float duration;
		float t;
		float expected;
	};
	const Case cases[] = {
		{ "between the first two values: 50 of 200", 0.06f, 0.01f, 0.1575f },
		{ "before the start: the first value", 0.06f, -1.0f, 0.0f },
		{ "the last step of the duration: its value", 0.06f, 0.05f, 0.63f },
		{ "past the duration: held at its end", 0.06f, 5.0f, 0.63f },
		{ "a time that is not a number counts as 0", 0.06f, nan, 0.0f },
		{ "an endless time is held at the duration", 0.06f, inf, 0.63f },
		{ "a huge time and duration fall past the envelope", 1e30f, 1e30f, 0.0f },
		{ "a duration that is not a number", nan, 0.03f, 0.0f },
		{ "an endless duration", inf, inf, 0.0f },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		setDuration(c.duration);
		EXPECT_NEAR(UQuorvelAudioDevice::GetMouthOpening(&sound, c.t), c.expected, 1e-5f);
	}
	sound.ExtraData.Clear();
	EXPECT_EQ(UQuorvelAudioDevice::GetMouthOpening(&sound, 0.01f), 0.0f);
	sound.ExtraData.Add(0);
	EXPECT_EQ(UQuorvelAudioDevice::GetMouthOpening(&sound, 0.01f), 0.0f);
}

TEST_F(SoundChannels, TheMouthMovesAtMost20TimesASecondAndWaitsWhilePaused)
{
	GameAs game("Game");
	UActor* speaker = NewActor(vec3(0.0f));
	UActor* mouth = NewActor(vec3(0.0f));
	USound* speech = NewSound("Speech");
	speech->HeaderValues[0] = 0x80;
	speech->HeaderValues[1] = std::bit_cast<int32_t>(1.0f);
	for (int i = 0; i < 50; i++)
		speech->ExtraData.Add(uint8_t(i * 5));
	SoundChannel channel;
	channel.Actor = speaker;
	channel.Sound = speech;
	channel.MouthChannel = mouth;
	channel.LipStartTime = 0.5;
	mouth->AnimFrame() = -1.0f;

	channel.UpdateMouth(0.54);
	EXPECT_FLOAT_EQ(mouth->AnimFrame(), -1.0f);
	channel.UpdateMouth(0.55);
	EXPECT_NEAR(mouth->AnimFrame(), UQuorvelAudioDevice::GetMouthOpening(speech, 0.05f), 1e-6f);
	EXPECT_NEAR(channel.LipLastUpdate, 0.05f, 1e-6f);

	// Paused for 0.3 s: the mouth's clock start moves with it.
	channel.Paused = true;
	EXPECT_TRUE(channel.HoldWhilePaused(0.25f));
	EXPECT_DOUBLE_EQ(channel.LipStartTime, 0.75);
	channel.Paused = false;
	EXPECT_FALSE(channel.HoldWhilePaused(0.25f));
	EXPECT_DOUBLE_EQ(channel.LipStartTime, 0.75);

	// A mouth that is destroyed is forgotten by the records.
	audio->SoundChannels[0] = channel;
	audio->SoundChannels[0].Id = 0x102;
	audio->StopAmbientSound(mouth);
	EXPECT_EQ(audio->SoundChannels[0].MouthChannel, nullptr);
	audio->SoundChannels[0] = SoundChannel();

	// Without a lip envelope nothing begins; the stop clears the mouth.
	SoundChannel plain;
	plain.Actor = speaker;
	plain.Sound = NewSound("Plain");
	plain.UpdateMouth(1.0);
	EXPECT_DOUBLE_EQ(plain.LipStartTime, -1.0);
	channel.StopMouth();
	EXPECT_EQ(channel.MouthChannel, nullptr);
	EXPECT_DOUBLE_EQ(channel.LipStartTime, -1.0);
}

TEST_F(SoundChannels, TheSecondStoryTitlesFrameTakesVolumeLightAndVelocityFromTheActor)
{
	GameAs game("Game");
	struct Case
	{
		const char* what;
		uint32_t slot;
		uint8_t lightType;
		vec3 velocity;
		bool follows;
		float expectedVolume;
		bool velocitySent;
	};
	const float stored = 0.5f;
	const Case cases[] = {
		{ "a plain sound sends the actor's velocity", 1, 0, vec3(100.0f, 0.0f, 0.0f), false, stored, true },
		{ "a lit actor dims it by its brightness", 1, 1, vec3(0.0f), false, stored * 51.0f / 255.0f, true },
		{ "300 m/s and more is not sent", 1, 0, vec3(30000.0f, 0.0f, 0.0f), false, stored, false },
		{ "a sound at the listener sends none", 1, 0, vec3(100.0f, 0.0f, 0.0f), true, stored, false },
		{ "the ambient slot takes the actor's volume times the setting", 4, 0, vec3(0.0f), false, 102.0f / 255.0f * 200.0f / 255.0f, true },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		UActor* actor = NewActor(vec3(10.0f, 0.0f, 0.0f));
		actor->LightType() = c.lightType;
		actor->LightBrightness() = 51;
		actor->Velocity() = c.velocity;
		actor->SoundVolume() = 102;
		actor->SoundPitch() = 32;
		device->Calls.clear();
		const uint32_t id = (actor->SoundKey.Value() << 4) | (c.slot << 1);
		ASSERT_TRUE(audio->PlaySound(actor, id, NewSound("Hum"), actor->Location(), StoredAs(stored), 10.0f, 1.0f, c.follows, false));
		audio->UpdateChannels();
		std::vector<DeviceCall> played = device->Of("PlaySound");
		ASSERT_EQ(played.size(), 1u);
		EXPECT_NEAR(played[0].Volume, c.expectedVolume, 1e-5f);
		std::vector<DeviceCall> velocities = device->Of("SetChannelVelocity");
		// The start sets a zero velocity after the frame's own.
		ASSERT_EQ(velocities.size(), c.velocitySent ? 2u : 1u);
		if (c.velocitySent)
		{
			EXPECT_EQ(velocities[0].Location, c.velocity);
		}
		audio->StopChannel(ChannelOf(id));
	}
}

TEST_F(SoundChannels, AStorySoundReachesTheDeviceThroughTheHearingRule)
{
	// The level's hearing rule hands the sound to the running audio object
	// through the installed host; the device sees the channel radius of the
	// title for a radius of 0.
	InstallActorAudio();
	UQuorvelAudioDevice::SetRunning(audio);
	auto* local = UObject::Cast<UPlayerPawn>(player);
	local->bIsPlayer() = true;
	// The engine's viewport class is the program's: a class of that name stands in.
	UClass* viewportClass = Find("Engine.Viewport");
	if (!viewportClass)
		viewportClass = enginetest::NewDerivedClass(Find("Engine.Player"), "Viewport");
	local->Player() = enginetest::NewTransientObject(Manager(), viewportClass, "Viewport" + std::to_string(++objectCount));
	info->PawnList() = local;
	struct Case
	{
		const char* game;
		float radius;
	};
	const Case cases[] = { { "HP", 1600.0f }, { "Game", 450.0f } };
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.game);
		GameAs game(c.game);
		UActor* source = NewActor(vec3(300.0f, 0.0f, 0.0f));
		device->Calls.clear();
		source->BroadcastSound(NewSound("Bark"), 2, 1.0f, false, 0.0f, 1.0f, false, false);
		audio->UpdateChannels();
		std::vector<DeviceCall> played = device->Of("PlaySound");
		ASSERT_EQ(played.size(), 1u);
		EXPECT_FLOAT_EQ(played[0].Radius, c.radius);
		EXPECT_EQ(played[0].Location, vec3(300.0f, 0.0f, 0.0f));
		EXPECT_EQ(audio->SoundChannels[uint64_t(played[0].Channel)].Id, source->StorySoundId(2, false));
		// StopSound of the slot stops it: at once in both titles.
		EXPECT_TRUE(source->StopSoundWithFade(nullptr, 2, 0.0f));
		EXPECT_EQ(device->Of("StopSound").size(), 1u);
	}
	info->PawnList() = nullptr;
}
