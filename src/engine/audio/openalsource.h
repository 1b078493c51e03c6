#pragma once

#include "core/vec.h"

#include <AL/al.h>

#include <limits>

class USound;

// The OpenAL source of one playback channel. It remembers what it last sent,
// so that values that did not change are not sent again: the audio subsystem
// updates every playing channel every frame.
//
// Positions and velocities cross into OpenAL with z negated; the cached copies
// are kept the way they were sent.
class OpenALSource
{
public:
	// Generates the source ("Failed to generate AL source").
	void Create();
	// Stops the source, detaches its buffer and deletes it.
	void Destroy();

	// Binds the sound's buffer and loop flag. The binding is known by the
	// buffer, so a sound that got a new buffer since is bound again.
	void SetSound(USound* sound);
	void SetPosition(const vec3& position);
	void SetVelocity(const vec3& velocity);
	void SetVolume(float volume);
	void SetRadius(float radius);
	// A negative pitch is sent as 0.
	void SetPitch(float pitch);
	void SetSpatialize(bool spatialize);
	// Loops when asked, and always when the bound sound loops of its own.
	void SetLooping(bool loop);
	// Inverse-distance rolloff: from now on the radius is the reference distance.
	void SetRolloffFactor(float factor);
	void SetRolloffMode(bool flat, float gainLimit);

	// Raises "Failed to play AL source".
	void Play();
	void Stop();
	// Pauses a playing source, or resumes a paused one.
	void Pause(bool pause);
	// Playing or paused.
	bool IsPlaying() const;
	// When the bound sound has a loop of its own and the play position has
	// reached its end, moves the position back to the loop start.
	void KeepInLoopWindow();

	// Stops the source and takes the buffer off it when it holds that buffer,
	// so that the buffer can be deleted.
	void DetachBuffer(ALuint buffer);

	ALuint Name() const { return name; }
	USound* BoundSound() const { return sound; }

private:
	static constexpr float Unsent = std::numeric_limits<float>::quiet_NaN();

	ALuint name = ~ALuint(0);
	USound* sound = nullptr;
	// The buffer that was bound with the sound.
	ALuint buffer = 0;
	vec3 position;
	vec3 velocity;
	// NaN until first sent, and again when the next value must be sent
	// whatever it is: NaN equals nothing.
	float lastRadius = Unsent;
	float lastVolume = Unsent;
	float lastPitch = Unsent;
	bool spatialize = false;
	bool flatMode = false;
	bool customRolloff = false;
	float modeGainLimit = 1.0f;
};
