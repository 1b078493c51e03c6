#pragma once

#include "audio/audiodevice.h"

#include <functional>
#include <vector>

// The audio device of a run without sound output: as many channels as asked
// for, each holding its sound for as long as the sound would play at its
// pitch (a looping one until it is stopped), so that the sound channels above
// it choose and free channels as over a real output. Every request is
// accepted and nothing is heard.
class SilentAudioDevice : public AudioDevice
{
public:
	// Seconds on a steady clock; tests put their own here.
	using Clock = std::function<double()>;

	explicit SilentAudioDevice(int channelCount, Clock clock = {});

	bool IsPlaying(int channel) override;
	int GetChannelCount() override { return static_cast<int>(channels.size()); }
	void PlaySound(int channel, USound* sound, const vec3& location, float volume, float radius, float pitch) override;
	void StopSound(int channel) override;
	void SetChannelLooping(int channel, bool loop) override;
	void PauseChannel(int channel, bool pause) override;

private:
	struct Channel
	{
		bool Playing = false;
		// Looping: asked for, or the sound has a loop of its own.
		bool Loop = false;
		bool SoundLoops = false;
		bool Paused = false;
		// Seconds the sound lasts at its pitch, and the clock when it would
		// have started had it never been paused.
		double Length = 0.0;
		double Start = 0.0;
		double PausedAt = 0.0;
	};

	bool ValidChannel(int channel) const { return channel >= 0 && channel < static_cast<int>(channels.size()); }

	std::vector<Channel> channels;
	Clock clock;
};
