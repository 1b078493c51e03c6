/*
 * Imitates playback by timing alone: PlaySound notes the start and length, and no timer runs. A
 * sound's end is noticed only when IsPlaying compares the clock with them, which is why PlaySound
 * and PauseChannel ask it first.
 */
#include "audio/silentdevice.h"

#include "package/sounds.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace
{
	double SteadySeconds()
	{
		return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
	}
}

// A negative count becomes 0 channels, as the cast would turn it into a huge size.
SilentAudioDevice::SilentAudioDevice(int channelCount, Clock clock) : channels(static_cast<size_t>(std::max(channelCount, 0))), clock(clock ? std::move(clock) : Clock(SteadySeconds))
{
}

bool SilentAudioDevice::IsPlaying(int channel)
{
	if (!ValidChannel(channel))
		return false;
	Channel& c = channels[static_cast<size_t>(channel)];
	if (c.Playing && !c.Loop && !c.Paused && clock() - c.Start >= c.Length)
		c.Playing = false;
	return c.Playing;
}

void SilentAudioDevice::PlaySound(int channel, USound* sound, const vec3& /*location*/, float /*volume*/, float /*radius*/, float pitch)
{
	// A busy channel keeps its sound, as on a real output.
	if (!ValidChannel(channel) || !sound || IsPlaying(channel))
		return;
	Channel& c = channels[static_cast<size_t>(channel)];
	c = Channel();
	c.Playing = true;
	c.Start = clock();
	// 88200 samples in 2 channels at 22050 Hz last 2 seconds, or 1 second at pitch 2.
	const double seconds = sound->Channels > 0 && sound->SampleRate > 0 ? double(sound->Samples.Size()) / double(sound->Channels) / double(sound->SampleRate) : 0.0;
	// A sound that does not advance lasts until it is stopped.
	c.Length = pitch > 0.0f && std::isfinite(pitch) ? seconds / double(pitch) : std::numeric_limits<double>::infinity();
	c.SoundLoops = sound->Looping;
	c.Loop = c.SoundLoops;
}

void SilentAudioDevice::StopSound(int channel)
{
	if (ValidChannel(channel))
		channels[static_cast<size_t>(channel)] = Channel();
}

void SilentAudioDevice::SetChannelLooping(int channel, bool loop)
{
	if (!ValidChannel(channel))
		return;
	Channel& c = channels[static_cast<size_t>(channel)];
	// Start stays put, so a sound that looped past its length ends at the next IsPlaying once
	// looping is off.
	if (c.Playing)
		c.Loop = loop || c.SoundLoops;
}

void SilentAudioDevice::PauseChannel(int channel, bool pause)
{
	if (!IsPlaying(channel))
		return;
	Channel& c = channels[static_cast<size_t>(channel)];
	// A second pause would overwrite PausedAt and lose paused time.
	if (pause == c.Paused)
		return;
	// Started at 10, paused at 12 and resumed at 17, Start becomes 15, so 2 seconds still count as
	// played.
	const double now = clock();
	if (pause)
		c.PausedAt = now;
	else
		c.Start += now - c.PausedAt;
	c.Paused = pause;
}
