/*
 * Drives one OpenAL source for a playback channel, sending a setting on only when it differs from
 * what was last sent, except for position, velocity and looping, which go out on each call. Create
 * has to succeed first, since the setters use the source name unchecked. SetRolloffFactor and
 * SetRolloffMode change how radius and volume translate into OpenAL values, so they void the
 * cached ones. SetSound and DetachBuffer keep the remembered sound and buffer in step with the
 * source.
 */
#include "audio/openalsource.h"

#include "core/errors.h"
#include "package/sounds.h"

#include <AL/alext.h>

#include <limits>

void OpenALSource::Create()
{
	// Reading the error also clears it, so the check below sees only what alGenSources did.
	alGetError();
	alGenSources(1, &name);
	if (alGetError() != AL_NO_ERROR)
	{
		name = ~ALuint(0);
		ThrowError("Failed to generate AL source");
	}
	alSourcef(name, AL_ROLLOFF_FACTOR, 1.1f);
}

void OpenALSource::Destroy()
{
	if (name == ~ALuint(0))
		return;
	alSourceStop(name);
	alSourcei(name, AL_BUFFER, 0);
	alDeleteSources(1, &name);
	name = ~ALuint(0);
	sound = nullptr;
	buffer = 0;
}

void OpenALSource::SetSound(USound* newSound)
{
	ALuint newBuffer = static_cast<ALuint>(newSound->BufferId);
	// Both must match: a sound whose buffer was made anew has the same pointer but another buffer
	// name.
	if (newSound == sound && newBuffer == buffer)
		return;
	sound = newSound;
	buffer = newBuffer;
	alSourcei(name, AL_BUFFER, 0);
	alGetError();
	alSourcei(name, AL_BUFFER, static_cast<ALint>(newBuffer));
	alSourcei(name, AL_LOOPING, newSound->Looping ? AL_TRUE : AL_FALSE);
}

void OpenALSource::SetPosition(const vec3& value)
{
	position = vec3(value.x, value.y, -value.z);
	alSource3f(name, AL_POSITION, position.x, position.y, position.z);
}

void OpenALSource::SetVelocity(const vec3& value)
{
	velocity = vec3(value.x, value.y, -value.z);
	alSource3f(name, AL_VELOCITY, velocity.x, velocity.y, velocity.z);
}

void OpenALSource::SetVolume(float volume)
{
	if (volume == lastVolume)
		return;
	lastVolume = volume;
	alSourcef(name, AL_GAIN, volume);
	// Outside flat mode the cap is the volume itself, so distance attenuation can't lift the gain
	// above it.
	alSourcef(name, AL_MAX_GAIN, flatMode ? modeGainLimit : volume);
}

void OpenALSource::SetRadius(float radius)
{
	if (radius == lastRadius)
		return;
	lastRadius = radius;
	// A radius of 800 gives reference distance 800 with no practical maximum here; otherwise the
	// maximum is 800 and the reference 80, or 0 in flat mode.
	if (customRolloff)
	{
		alSourcef(name, AL_MAX_DISTANCE, std::numeric_limits<float>::max());
		alSourcef(name, AL_REFERENCE_DISTANCE, radius);
	}
	else
	{
		alSourcef(name, AL_MAX_DISTANCE, radius);
		alSourcef(name, AL_REFERENCE_DISTANCE, flatMode ? 0.0f : radius * 0.1f);
	}
}

void OpenALSource::SetPitch(float pitch)
{
	// Clamped before the comparison, so -1 followed by -2 sends 0 once.
	if (pitch < 0.0f)
		pitch = 0.0f;
	if (pitch == lastPitch)
		return;
	lastPitch = pitch;
	alSourcef(name, AL_PITCH, pitch);
}

void OpenALSource::SetSpatialize(bool value)
{
	if (value == spatialize)
		return;
	spatialize = value;
	alSourcei(name, AL_SOURCE_SPATIALIZE_SOFT, value ? AL_TRUE : AL_FALSE);
}

void OpenALSource::SetLooping(bool loop)
{
	bool soundLoops = sound && sound->Looping;
	alSourcei(name, AL_LOOPING, (loop || soundLoops) ? AL_TRUE : AL_FALSE);
}

void OpenALSource::SetRolloffFactor(float factor)
{
	customRolloff = true;
	alSourcef(name, AL_ROLLOFF_FACTOR, factor);
	// The distances sent depend on customRolloff, so the next SetRadius must send even an
	// unchanged radius.
	lastRadius = Unsent;
}

void OpenALSource::SetRolloffMode(bool flat, float gainLimit)
{
	if (flat == flatMode && gainLimit == modeGainLimit)
		return;
	flatMode = flat;
	modeGainLimit = gainLimit;
	alSourcef(name, AL_ROLLOFF_FACTOR, flat ? 1.0f : 1.1f);
	lastRadius = Unsent;
	lastVolume = Unsent;
}

void OpenALSource::Play()
{
	alGetError();
	alSourcePlay(name);
	if (alGetError() != AL_NO_ERROR)
		ThrowError("Failed to play AL source");
}

void OpenALSource::Stop()
{
	alSourceStop(name);
}

void OpenALSource::Pause(bool pause)
{
	ALint state = AL_INITIAL;
	alGetSourcei(name, AL_SOURCE_STATE, &state);
	// The state is checked first because alSourcePlay resumes only a paused source; a playing or
	// stopped one would start from the beginning.
	if (pause && state == AL_PLAYING)
		alSourcePause(name);
	else if (!pause && state == AL_PAUSED)
		alSourcePlay(name);
}

bool OpenALSource::IsPlaying() const
{
	if (!alIsSource(name))
		return false;
	ALint state = AL_INITIAL;
	alGetSourcei(name, AL_SOURCE_STATE, &state);
	return state == AL_PLAYING || state == AL_PAUSED;
}

void OpenALSource::KeepInLoopWindow()
{
	// A loop that ends where it starts (or before) is no loop: moving the
	// position back on every update would hold the sound at one point.
	if (!sound || !sound->Looping || sound->LoopEnd <= sound->LoopStart)
		return;
	ALint offset = 0;
	alGetSourcei(name, AL_SAMPLE_OFFSET, &offset);
	// With a loop from 1000 to 5000, an offset of 5200 goes back to 1000; the overshoot is
	// dropped.
	if (offset >= sound->LoopEnd)
		alSourcei(name, AL_SAMPLE_OFFSET, static_cast<ALint>(sound->LoopStart));
}

void OpenALSource::DetachBuffer(ALuint detached)
{
	// Buffer 0 means none, and would otherwise match an idle source.
	if (detached == 0 || name == ~ALuint(0))
		return;
	ALint current = 0;
	alGetSourcei(name, AL_BUFFER, &current);
	if (buffer != detached && static_cast<ALuint>(current) != detached)
		return;
	// OpenAL refuses to change the buffer of a playing or paused source, so the stop comes first.
	alSourceStop(name);
	alSourcei(name, AL_BUFFER, 0);
	sound = nullptr;
	buffer = 0;
}
