// The way from the actors' sound natives to the running audio subsystem
// object: the level library's audio host, passing each request on to
// UQuorvelAudioDevice::Running(), and the decoder behind USound::GetDuration.

#include "audio/audioclasses.h"
#include "audio/audioinstall.h"
#include "audio/sounddecode.h"
#include "level/actoraudio.h"
#include "package/sounds.h"

namespace
{
	// Forwards sound requests without holding a device: each method asks for the running object
	// again at the moment of the call, so replacing or clearing it through SetRunning takes effect
	// at the next request. With none running, a request falls away quietly, and the methods that
	// return something answer 0 or false. DecodeForRunningDevice makes the same late lookup, so
	// InstallActorAudio may come before the audio object exists.
	class RunningDeviceAudio : public ActorAudioHost
	{
	public:
		uint32_t MakeSoundId(UActor* actor, int32_t slot, bool noOverride) override
		{
			UQuorvelAudioDevice* device = UQuorvelAudioDevice::Running();
			// 0 is also the Id that marks a free SoundChannel, so it stands for no sound.
			return device ? device->MakeSoundId(actor, slot, noOverride) : 0;
		}

		bool PlaySound(UActor* actor, uint32_t soundId, USound* sound, const vec3& location, float volume, float radius, float pitch, bool followListener, bool loop) override
		{
			UQuorvelAudioDevice* device = UQuorvelAudioDevice::Running();
			return device && device->PlaySound(actor, soundId, sound, location, volume, radius, pitch, followListener, loop);
		}

		void StopSoundById(UActor* actor, uint32_t soundId) override
		{
			if (UQuorvelAudioDevice* device = UQuorvelAudioDevice::Running())
				device->StopSoundById(actor, soundId);
		}

		void StopAmbientSound(UActor* actor) override
		{
			if (UQuorvelAudioDevice* device = UQuorvelAudioDevice::Running())
				device->StopAmbientSound(actor);
		}

		bool StopSoundBySlot(uint32_t soundId, USound* sound) override
		{
			UQuorvelAudioDevice* device = UQuorvelAudioDevice::Running();
			return device && device->StopSoundBySlot(soundId, sound);
		}

		bool StopSoundFading(UActor* actor, uint32_t soundId, USound* sound, float fadeTime) override
		{
			UQuorvelAudioDevice* device = UQuorvelAudioDevice::Running();
			return device && device->StopSoundFading(actor, soundId, sound, fadeTime);
		}

		bool ModifyChannel(uint32_t soundId, USound* sound, int32_t mode, float value) override
		{
			UQuorvelAudioDevice* device = UQuorvelAudioDevice::Running();
			return device && device->ModifyChannel(soundId, sound, mode, value);
		}

		void SetMusicVolume(uint8_t volume) override
		{
			// A volume set while nothing runs is dropped, not kept for a later device. On a
			// running one the setter also does a whole Update pass, not just a store.
			if (UQuorvelAudioDevice* device = UQuorvelAudioDevice::Running())
				device->SetMusicVolume(volume);
		}

		void SetSoundVolume(uint8_t volume) override
		{
			if (UQuorvelAudioDevice* device = UQuorvelAudioDevice::Running())
				device->SetSoundVolume(volume);
		}

		void SetSpeechVolume(uint8_t volume) override
		{
			if (UQuorvelAudioDevice* device = UQuorvelAudioDevice::Running())
				device->SetSpeechVolume(volume);
		}
	};

	// Decodes once; the samples go to the running device when it has one,
	// else they wait for it.
	void DecodeForRunningDevice(USound* sound)
	{
		UQuorvelAudioDevice* running = UQuorvelAudioDevice::Running();
		// The object can run without an output device, before InitAudio or after ShutdownAudio, so
		// both pointers need the check.
		AudioDevice* device = running ? running->Device.get() : nullptr;
		if (device)
			DecodeSound(sound, [device](USound* decoded) { device->UploadSound(decoded); });
		else
			DecodeSound(sound);
	}
}

void InstallActorAudio()
{
	// Static because only its address is handed over: an automatic object would be gone on return.
	// It has no state, so repeated calls pass the same host harmlessly.
	static RunningDeviceAudio host;
	ActorAudioHost::Install(&host);
	USound::InstallDecoder(DecodeForRunningDevice);
}
