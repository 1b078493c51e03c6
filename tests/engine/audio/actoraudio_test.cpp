// The actors' way to the audio subsystem: the sound ids that
// UQuorvelAudioDevice makes, the audio host that passes the actors' requests
// to the running audio subsystem object (and does nothing without one), and
// USound::GetDuration decoding through the audio library.

#include "audio/audioclasses.h"
#include "audio/audioinstall.h"
#include "core/gc.h"
#include "level/actor.h"
#include "level/actoraudio.h"
#include "package/sounds.h"

#include "audiofixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace
{
	template<typename T>
	T* NewObject(const char* prefix)
	{
		static int counter = 0;
		return GC::New<T>(NameString(prefix + std::to_string(++counter)), nullptr, ObjectFlags(0));
	}

	class ActorAudio : public ::testing::Test
	{
	protected:
		void SetUp() override { InstallActorAudio(); }
		void TearDown() override
		{
			UQuorvelAudioDevice::SetRunning(nullptr);
			ActorAudioHost::Install(nullptr);
			USound::InstallDecoder(nullptr);
		}
	};
}

TEST_F(ActorAudio, SoundIdsHoldSlotActorAndFlag)
{
	auto* device = NewObject<UQuorvelAudioDevice>("QeAudioDev");
	auto* actor = NewObject<UActor>("QeAudioActor");
	const uint32_t key = actor->SoundKey.Value() << 4;
	EXPECT_EQ(device->MakeSoundId(actor, 1, false), key | 2u);
	EXPECT_EQ(device->MakeSoundId(actor, 5, true), key | 10u | 1u);
	EXPECT_EQ(device->MakeSoundId(actor, 7, false) >> 1 & 7u, 7u);
	// Slot 0 takes the next one-shot number, counting down, for any actor.
	EXPECT_EQ(device->MakeSoundId(actor, 0, false), uint32_t(0x7FFFFFE) << 4);
	EXPECT_EQ(device->MakeSoundId(nullptr, 0, true), (uint32_t(0x7FFFFFD) << 4) | 1u);
}

TEST_F(ActorAudio, TheHostReachesTheRunningDevice)
{
	ActorAudioHost& host = ActorAudioHost::Get();
	auto* actor = NewObject<UActor>("QeAudioActor");

	// Without a running device nothing is taken.
	EXPECT_EQ(host.MakeSoundId(actor, 1, false), 0u);
	EXPECT_FALSE(host.PlaySound(actor, 2, nullptr, vec3(), 1.0f, 1.0f, 1.0f, false, false));
	host.SetSoundVolume(3);

	auto* device = NewObject<UQuorvelAudioDevice>("QeAudioDev");
	UQuorvelAudioDevice::SetRunning(device);
	EXPECT_EQ(host.MakeSoundId(actor, 3, true), device->MakeSoundId(actor, 3, true));
	host.SetMusicVolume(11);
	host.SetSoundVolume(22);
	host.SetSpeechVolume(33);
	EXPECT_EQ(device->MusicVolume, 11);
	EXPECT_EQ(device->SoundVolume, 22);
	EXPECT_EQ(device->SpeechVolume, 33);
	// Until the channels play, a request is not taken and a stop finds nothing.
	EXPECT_FALSE(host.PlaySound(actor, 2, nullptr, vec3(), 1.0f, 1.0f, 1.0f, false, false));
	host.StopSoundById(actor, 2);
}

TEST_F(ActorAudio, GetDurationDecodesOnce)
{
	USound* sound = NewObject<USound>("QeAudioSound");
	sound->Format = NameString("wav");
	sound->Data = audiotest::ToArray(audiotest::MakeWave(1, 11025, audiotest::Ramp(5512, 1)));
	EXPECT_FLOAT_EQ(sound->GetDuration(), 5512.0f / 11025.0f);
	const float* samples = sound->Samples.Data;
	EXPECT_FLOAT_EQ(sound->GetDuration(), 5512.0f / 11025.0f);
	EXPECT_EQ(sound->Samples.Data, samples);

	// Without the audio library's decoder the length stays unknown.
	USound::InstallDecoder(nullptr);
	USound* other = NewObject<USound>("QeAudioSound");
	other->Format = NameString("wav");
	other->Data = sound->Data;
	EXPECT_EQ(other->GetDuration(), 0.0f);

	// A format that cannot be decoded raises.
	InstallActorAudio();
	USound* odd = NewObject<USound>("QeAudioSound");
	odd->Format = NameString("ogg");
	try
	{
		odd->GetDuration();
		ADD_FAILURE() << "no error";
	}
	catch (const std::exception& e)
	{
		EXPECT_NE(std::string(e.what()).find("Unsupported sound format: ogg"), std::string::npos) << e.what();
	}
}
