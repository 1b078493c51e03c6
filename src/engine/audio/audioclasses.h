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

// One sound channel of the audio subsystem: which sound of which actor plays
// on the device channel of the same index, where, how loud, how far and at
// which pitch. Id 0 marks a free channel.
struct SoundChannel
{
	uint32_t Id = 0;
	// Started on the device channel.
	bool Playing = false;
	float Priority = 0.0f;
	// Null for none or after the actor was destroyed.
	UActor* Actor = nullptr;
	USound* Sound = nullptr;
	vec3 Location = vec3(0.0f);
	float Volume = 1.0f;
	float Radius = 1.0f;
	float Pitch = 1.0f;
	// The level's TimeSeconds when the sound was asked for.
	float StartTime = 0.0f;
	// The sound sits at the listener.
	bool FollowListener = false;
	bool Loop = false;
	// A fade-out in progress: its length and progress in seconds, and the
	// steady clock at its last step (0 duration: none).
	float FadeDuration = 0.0f;
	float FadeElapsed = 0.0f;
	double FadeLastClock = 0.0;
	// The speaker's mouth animation channel, when it began (-1: not yet)
	// and the elapsed time at its last update.
	UObject* MouthChannel = nullptr;
	double LipStartTime = -1.0;
	float LipLastUpdate = 0.0f;
	// The second story title's channel flags.
	uint32_t StoryFlags = 0;
	bool Paused = false;
};

// The engine's audio subsystem object ("audiodev"): its settings, read and
// written by name ("Class" answers with the settings section), and the device
// and channels it plays through.
class UQuorvelAudioDevice : public UAudioSubsystem
{
	QE_NATIVE_CLASS(UQuorvelAudioDevice)
public:
	using UAudioSubsystem::UAudioSubsystem;

	// ---- Settings, lifecycle and commands (audioclasses.cpp, audiosettings.cpp)

	std::string GetPropertyAsString(const NameString& name) override;
	// The settings from the section of the System ini (the settings section
	// when empty), each with its current value as the default; SpeechVolume
	// only for Deus Ex. SaveConfig writes them to the settings section.
	void LoadSettings(const NameString& section);
	void SaveConfig() override;
	// Starting and ending the output, attaching to the viewport and the
	// per-frame update: the engine calls them from its run.
	void InitAudio();
	void ShutdownAudio();
	void SetViewport(UViewport* viewport);
	void Update();
	// Stops every channel (outside the Harry Potter titles also the music,
	// and detaches the viewport).
	void StopAllSounds();
	// The volumes, stored and applied at once.
	void SetMusicVolume(uint8_t volume);
	void SetSoundVolume(uint8_t volume);
	void SetSpeechVolume(uint8_t volume);

	// The audio subsystem object the engine runs, which actors' sounds go to
	// (null: none, and nothing plays). The engine sets it when it creates the
	// object and clears it when it goes.
	static UQuorvelAudioDevice* Running();
	static void SetRunning(UQuorvelAudioDevice* device);

	// ---- end of settings, lifecycle and commands


	// ---- Sound channels (soundchannels.cpp)

	// The id of an actor's sound in a slot: slot x 2 or'ed with the actor key
	// shifted left by 4 and the no-override flag in bit 0; slot 0 takes the
	// next one-shot number instead of the actor key.
	uint32_t MakeSoundId(UActor* actor, int32_t slot, bool noOverride);
	// Records a sound request; true when a channel took it.
	bool PlaySound(UActor* actor, uint32_t soundId, USound* sound, const vec3& location, float volume, float radius, float pitch, bool followListener, bool loop);
	// Stops the sound of the actor with that id.
	void StopSoundById(UActor* actor, uint32_t soundId);

	// ---- end of sound channels


	// ---- Music and songs (music.cpp)

	// The music of one frame for every game but the Harry Potter titles: the
	// music volume, then the song the local player pawn asks for through its
	// Transition (every request switches at once; a song of None stops).
	void UpdateMusic();
	// The Harry Potter titles' music of one frame; returns the music volume
	// for the device. The first title fades songs out, follows its own volume
	// and looping properties and reports a song's end; the second title's
	// music comes from its mixer.
	float UpdateStoryMusic(AudioDevice* device, UActor* pawn, uint8_t musicVolume, uint8_t soundVolume, int32_t latency);
	// The local player pawn: the attached viewport's Actor (null without
	// viewport or when it is no player pawn).
	UActor* ViewportPawn();

	// ---- end of music and songs


	// The class path of the settings section.
	std::string ClassPath = "Engine.QuorvelAudioDevice";
	UViewport* Viewport = nullptr;
	std::unique_ptr<AudioDevice> Device;
	Array<SoundChannel> SoundChannels;
	UMusic* CurrentSong = nullptr;
	// 255: no section chosen.
	int32_t CurrentSection = 255;
	// Counted down by one for every sound played without a slot.
	int32_t NextOneShotId = 0x7FFFFFF;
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
