#pragma once

#include "audio/audiodevice.h"
#include "core/array.h"
#include "package/coreclasses.h"

#include <cstdint>
#include <memory>
#include <string>

class UActor;
class UViewport;
class UMusic;
class USound;

QE_DECLARE_NATIVE_CLASS(UAudioSubsystem, USubsystem)

// One sound channel of the audio subsystem.
struct AudioChannel
{
};

// The engine's audio subsystem object ("audiodev"): its settings, read and
// written by name ("Class" answers with the settings section), and the device
// and channels it plays through.
class UQuorvelAudioDevice : public UAudioSubsystem
{
	QE_NATIVE_CLASS(UQuorvelAudioDevice)
public:
	using UAudioSubsystem::UAudioSubsystem;

	std::string GetPropertyAsString(const NameString& name) override;

	// What the actors' sound natives call. MakeSoundId: slot x 2 or'ed with
	// the actor key (its address, truncated to 32 bits) shifted left by 4,
	// and the no-override flag in bit 0; slot 0 takes the next one-shot
	// number (NextFreeSoundId counts down) instead of the actor key.
	// PlaySound takes a sound request and answers whether it was taken;
	// StopSoundById stops that sound of the actor. Until the channels play,
	// PlaySound takes nothing and StopSoundById has nothing to stop. The
	// volume setters store the byte (MusicVolume, SoundVolume, SpeechVolume).
	uint32_t MakeSoundId(UActor* actor, int32_t slot, bool noOverride);
	bool PlaySound(UActor* actor, uint32_t soundId, USound* sound, const vec3& location, float volume, float radius, float pitch, bool followListener, bool loop);
	void StopSoundById(UActor* actor, uint32_t soundId);
	void SetMusicVolume(uint8_t volume);
	void SetSoundVolume(uint8_t volume);
	void SetSpeechVolume(uint8_t volume);
	// Stops every channel (outside the Harry Potter titles also the music, and
	// detaches the viewport). Until the channels play there is nothing to stop.
	void StopAllSounds();
	// Starting and ending the output, attaching to the viewport and the
	// per-frame update: the engine calls them from its run. Until the channels
	// play, the output is not opened and SetViewport only attaches.
	void InitAudio();
	void ShutdownAudio();
	void SetViewport(UViewport* viewport);
	void Update();

	// The audio subsystem object the engine runs, which actors' sounds go to
	// (null: none, and nothing plays). The engine sets it when it creates the
	// object and clears it when it goes.
	static UQuorvelAudioDevice* Running();
	static void SetRunning(UQuorvelAudioDevice* device);

	// The settings from the section of the System ini (the settings section
	// when empty), each with its current value as the default; SpeechVolume
	// only for Deus Ex. SaveConfig writes them to the settings section.
	void LoadSettings(const NameString& section);
	void SaveConfig() override;

	// The class path of the settings section.
	std::string ConfigName = "Engine.QuorvelAudioDevice";
	UViewport* Viewport = nullptr;
	std::unique_ptr<AudioDevice> Device;
	Array<AudioChannel> SoundChannels;
	UMusic* CurrentMusic = nullptr;
	// 255: no section chosen.
	int32_t CurrentMusicSection = 255;
	// Counted down by one for every sound played without a slot.
	int32_t NextFreeSoundId = 0x7FFFFFF;
	uint8_t UseFilter = 1;
	uint8_t UseSurround = 1;
	uint8_t UseStereo = 1;
	uint8_t UseCDMusic = 0;
	uint8_t UseDigitalMusic = 1;
	uint8_t UseSpatial = 1;
	uint8_t UseReverb = 1;
	uint8_t Use3dHardware = 1;
	uint8_t LowSoundQuality = 0;
	uint8_t ReverseStereo = 0;
	int32_t Latency = 40;
	int32_t OutputRate = 44100;
	int32_t Channels = 16;
	uint8_t MusicVolume = 160;
	uint8_t SoundVolume = 200;
	uint8_t SpeechVolume = 200;
	float AmbientFactor = 0.7f;
};
