#pragma once

#include "audio/audiodevice.h"
#include "audio/musicstream.h"
#include "audio/openalfunctions.h"
#include "audio/openaloutputfollower.h"
#include "audio/openalsource.h"

#include <AL/alc.h>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The audio device on OpenAL: the system's default output, one context with
// the output limiter on, one source per channel (as many as asked, at most
// as many as the device offers for mono sounds), and a music source fed by
// the device's own music thread. What OpenAL and ALSA write about
// themselves while it opens and closes goes to the log.
//
// Every slot but GetChannelCount and PlayMusic holds the device mutex, which
// the music thread also holds around each of its OpenAL calls.
class OpenALAudioDevice : public AudioDevice
{
public:
	// What tests and tools may replace.
	struct Options
	{
		// How the music thread waits (between passes, and after a failure).
		MusicStream::SleepFunction Sleep;
		// The ALC calls that follow the default output; the library's own
		// when not given.
		std::optional<OpenALDeviceFunctions> DeviceFunctions;
	};

	OpenALAudioDevice(int outputRate, int channelCount, int musicBufferCount, int musicBufferSize, Options options = {});
	~OpenALAudioDevice() override;
	OpenALAudioDevice(const OpenALAudioDevice&) = delete;
	OpenALAudioDevice& operator=(const OpenALAudioDevice&) = delete;

	void UploadSound(USound* sound) override;
	void UnloadSound(USound* sound) override;
	bool IsPlaying(int channel) override;
	int GetChannelCount() override;
	void PlaySound(int channel, USound* sound, const vec3& location, float volume, float radius, float pitch) override;
	void PlayMusic(std::unique_ptr<AudioSource> source) override;
	void UpdateSound(int channel, const vec3& location, float volume, float radius, float pitch) override;
	void StopSound(int channel) override;
	void SetMusicVolume(float volume) override;
	void SetChannelRolloffMode(bool flat, float gainLimit) override;
	void SetChannelLooping(int channel, bool loop) override;
	void SetDistanceModel(float rolloff, float dopplerFactor, float speedOfSound) override;
	void SetChannelVelocity(int channel, const vec3& velocity) override;
	void SetListenerVelocity(const vec3& velocity) override;
	void PauseChannel(int channel, bool pause) override;
	void UpdateListener() override;

	// The OpenAL names behind a channel and behind the music, for inspection.
	ALuint ChannelSourceName(int channel) const { return channels.at(channel).Name(); }
	ALuint MusicSourceName() const { return music.SourceName(); }
	int MonoSourceLimit() const { return monoSources; }
	int StereoSourceLimit() const { return stereoSources; }

private:
	bool ValidChannel(int channel) const { return channel >= 0 && channel < static_cast<int>(channels.size()); }
	void CheckPlayArguments(int channel, float volume, float pitch);
	void Close();

	ALCdevice* device = nullptr;
	ALCcontext* context = nullptr;
	int lastUploadError = 0;
	std::vector<OpenALSource> channels;
	int monoSources = 0;
	int stereoSources = 0;
	int outputRate = 0;
	std::vector<USound*> uploadedSounds;
	bool customDistance = false;
	vec3 listenerVelocity;

	std::mutex deviceMutex;
	std::unique_ptr<OpenALOutputFollower> follower;
	// Last: its thread ends before the rest goes.
	MusicStream music;
};
