#pragma once

#include "audio/audiosource.h"
#include "core/vec.h"

#include <memory>

class UActor;
class ULevelInfo;
class USound;
class UViewport;

// The audio output device that the audio subsystem object owns and drives: a
// fixed set of positional playback channels, the device copies of decoded
// sounds, one streamed music source and the listener. It carries out what it
// is told; which channel plays what, and how loud, is the callers' choice.
// Every failure is raised through ThrowError and leaves the device usable.
// The base class plays nothing: it has no channels and ignores every request.
class AudioDevice
{
public:
	virtual ~AudioDevice() = default;

	// Copies the sound's decoded samples into a device buffer and stores its
	// name in the sound ("Failed to buffer sound data for <name>").
	virtual void UploadSound(USound* /*sound*/) {}
	// Deletes the sound's device buffer, first detaching it from any channel.
	virtual void UnloadSound(USound* /*sound*/) {}
	// Whether the channel is playing or paused; false for an index outside the channels.
	virtual bool IsPlaying(int /*channel*/) { return false; }
	virtual int GetChannelCount() { return 0; }
	// Starts the sound on an idle channel; a busy channel logs and ignores the request.
	// Raises "Invalid PlaySound arguments" for a bad channel, volume or pitch.
	virtual void PlaySound(int /*channel*/, USound* /*sound*/, const vec3& /*location*/, float /*volume*/, float /*radius*/, float /*pitch*/) {}
	// Hands a music stream to the device (null stops the music); the device owns it from now on.
	virtual void PlayMusic(std::unique_ptr<AudioSource> /*source*/) {}
	virtual void UpdateSound(int /*channel*/, const vec3& /*location*/, float /*volume*/, float /*radius*/, float /*pitch*/) {}
	virtual void StopSound(int /*channel*/) {}
	virtual void SetMusicVolume(float /*volume*/) {}
	// Flat mode: no reference distance and the gain capped at the limit (one story title).
	virtual void SetChannelRolloffMode(bool /*flat*/, float /*gainLimit*/) {}
	virtual void SetChannelLooping(int /*channel*/, bool /*loop*/) {}
	// Inverse distance with the given rolloff, Doppler factor and speed of sound (the other story title).
	virtual void SetDistanceModel(float /*rolloff*/, float /*dopplerFactor*/, float /*speedOfSound*/) {}
	virtual void SetChannelVelocity(int /*channel*/, const vec3& /*velocity*/) {}
	// The listener velocity used once SetDistanceModel has been called.
	virtual void SetListenerVelocity(const vec3& /*velocity*/) {}
	virtual void PauseChannel(int /*channel*/, bool /*pause*/) {}
	// Places the listener at the view actor of this frame (nothing without one).
	virtual void UpdateListener() {}

	// The OpenAL device on the system's default output. When that cannot be
	// opened (no sound card, no sound server), one log line says why and a
	// silent device with the channels asked for stands in: the game plays
	// without sound. The audio subsystem asks for 16 music buffers of 256
	// values.
	static std::unique_ptr<AudioDevice> Create(int outputRate, int channelCount, int musicBufferCount, int musicBufferSize);
};

// What the audio devices ask of the engine that runs them.
class AudioViewHost
{
public:
	virtual ~AudioViewHost() = default;

	// The actor the view was taken from this frame; null while no level runs.
	virtual UActor* ViewActor() { return nullptr; }
	// The LevelInfo of the level that runs; null while none does.
	virtual ULevelInfo* CurrentLevelInfo() { return nullptr; }
	// The player pawn of a viewport (its Actor), or null for none.
	virtual UActor* ViewportPawn(UViewport* /*viewport*/) { return nullptr; }
	// Whether the first story title is skipping a cut-scene (its speech and
	// cut-scene sounds are not started then).
	virtual bool IsCutsceneSkipRunning() { return false; }
	// Whether the viewport has the game's focus (the second story title
	// pauses its sounds while it has not); true while attached by default.
	virtual bool IsViewportActive(UViewport* /*viewport*/) { return true; }
	// Where this frame's view was taken from; the view actor's location by
	// default (the origin without one).
	virtual vec3 ViewLocation();

	// The installed host, or the base one when none is installed.
	static AudioViewHost& Get()
	{
		static AudioViewHost none;
		return installed ? *installed : none;
	}
	// Installs a host (kept by pointer; null removes it).
	static void Install(AudioViewHost* host) { installed = host; }

private:
	static inline AudioViewHost* installed = nullptr;
};
