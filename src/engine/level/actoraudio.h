#pragma once

#include "core/vec.h"

#include <cstdint>

class UActor;
class USound;

// What actors ask of the audio subsystem: sound ids, starting and stopping an
// actor's sounds, and the three volumes set at once. The audio library
// installs the host that passes each request to the running audio device;
// until then (and in programs without audio) the idle host plays nothing.
// Main thread only.
class ActorAudioHost
{
public:
	virtual ~ActorAudioHost() = default;

	// The id of an actor's sound in a slot (0 to 7), with the no-override
	// flag in bit 0; 0 from the idle host.
	virtual uint32_t MakeSoundId(UActor* actor, int32_t slot, bool noOverride)
	{
		(void)actor;
		(void)slot;
		(void)noOverride;
		return 0;
	}
	// Plays the sound for the actor at the location; true when it was taken.
	virtual bool PlaySound(UActor* actor, uint32_t soundId, USound* sound, const vec3& location, float volume, float radius, float pitch, bool followListener, bool loop)
	{
		(void)actor;
		(void)soundId;
		(void)sound;
		(void)location;
		(void)volume;
		(void)radius;
		(void)pitch;
		(void)followListener;
		(void)loop;
		return false;
	}
	// Stops the sound of the actor with that id.
	virtual void StopSoundById(UActor* actor, uint32_t soundId)
	{
		(void)actor;
		(void)soundId;
	}
	// The actor is being destroyed: its ambient sound stops.
	virtual void StopAmbientSound(UActor* actor) { (void)actor; }
	// The story titles' stop and change of an actor's sound by its id (the
	// no-override flag ignored) and, when given, its sound: StopSoundBySlot
	// stops the first match, StopSoundFading stops or fades out (fadeTime
	// above 0) every one; ModifyChannel sets the first match's volume (mode
	// 0), radius (1) or pitch (2). Each is true when a sound matched; false
	// from the idle host.
	virtual bool StopSoundBySlot(uint32_t soundId, USound* sound)
	{
		(void)soundId;
		(void)sound;
		return false;
	}
	virtual bool StopSoundFading(UActor* actor, uint32_t soundId, USound* sound, float fadeTime)
	{
		(void)actor;
		(void)soundId;
		(void)sound;
		(void)fadeTime;
		return false;
	}
	virtual bool ModifyChannel(uint32_t soundId, USound* sound, int32_t mode, float value)
	{
		(void)soundId;
		(void)sound;
		(void)mode;
		(void)value;
		return false;
	}
	// The volumes, 0 to 255, applied at once.
	virtual void SetMusicVolume(uint8_t volume) { (void)volume; }
	virtual void SetSoundVolume(uint8_t volume) { (void)volume; }
	virtual void SetSpeechVolume(uint8_t volume) { (void)volume; }

	// The installed host (never null), and installing one (null: the idle one).
	static ActorAudioHost& Get();
	static void Install(ActorAudioHost* host);
};

// The number by which the audio code tells an actor's sounds from those of
// every other live actor: 1 to 2^28 - 1, handed out in turn and, once the
// numbers have gone round, skipping those still held. An actor holds one from
// its construction to its destruction. Main thread only.
class ActorSoundKey
{
public:
	ActorSoundKey();
	~ActorSoundKey();
	ActorSoundKey(const ActorSoundKey&) = delete;
	ActorSoundKey& operator=(const ActorSoundKey&) = delete;

	uint32_t Value() const { return value; }

	// The largest key: the keys fill the 28 bits above a sound id's slot.
	static constexpr uint32_t MaxKey = (1u << 28) - 1;
	// Where the search for the next key begins (1 to MaxKey): tests reach the
	// wrap with it.
	static void ContinueFrom(uint32_t key);

private:
	uint32_t value;
};
