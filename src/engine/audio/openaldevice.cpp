/*
 * Drives sound effects and the listener through one OpenAL context and passes music on to a
 * MusicStream. Sounds are uploaded into OpenAL buffers first, then played on numbered channels,
 * each backed by one source. The device mutex keeps the calls here apart from those of the music
 * thread, which also runs the output follower's check on each pass. The list of uploaded sounds
 * records whose buffers must be deleted before the context goes. If opening fails with a runtime
 * error, the factory returns a silent device instead.
 */
#include "audio/openaldevice.h"

#include "audio/audiolibrarylog.h"
#include "audio/audiosource.h"
#include "audio/silentdevice.h"
#include "core/coords.h"
#include "core/errors.h"
#include "core/logger.h"
#include "level/actor.h"
#include "package/sounds.h"

#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace
{
	// One world unit is 1/43 of a metre.
	constexpr float MetersPerUnit = 1.0f / 43.0f;
	// Divided by MetersPerUnit below, this gives world units per second: 343.3 * 43 is about
	// 14762.
	constexpr float SpeedOfSoundMetres = 343.3f;
}

std::unique_ptr<AudioDevice> AudioDevice::Create(int outputRate, int channelCount, int musicBufferCount, int musicBufferSize)
{
	try
	{
		return std::make_unique<OpenALAudioDevice>(outputRate, channelCount, musicBufferCount, musicBufferSize);
	}
	catch (const std::runtime_error& error)
	{
		// No sound card, no sound server: the game plays on without sound.
		std::string message = error.what();
		// Only the first line of the error text goes to the log.
		message = message.substr(0, message.find('\n'));
		LogMessage("Playing without sound: " + message);
		return std::make_unique<SilentAudioDevice>(channelCount);
	}
}

OpenALAudioDevice::OpenALAudioDevice(int outputRate, int channelCount, int musicBufferCount, int musicBufferSize, Options options) : outputRate(outputRate), music(deviceMutex, musicBufferCount, musicBufferSize, std::move(options.Sleep))
{
	RouteAudioLibraryMessages();
	try
	{
		device = alcOpenDevice(nullptr);
		if (!device)
			ThrowError("Failed to initialize OpenAL device");

		// The list holds pairs of attribute and value, and the single 0 ends it.
		const ALCint attributes[] = { ALC_OUTPUT_LIMITER_SOFT, ALC_TRUE, 0 };
		context = alcCreateContext(device, attributes);
		if (!context)
			ThrowError("Failed to initialize OpenAL context");
		if (!alcMakeContextCurrent(context))
			ThrowError("Failed to make OpenAL context current");

		// The follower must exist before music.Start, because the music thread calls its Check
		// from the first pass on.
		follower = std::make_unique<OpenALOutputFollower>(device, options.DeviceFunctions ? std::move(*options.DeviceFunctions) : OpenALDeviceFunctions::ForDevice(device));

		const ALfloat orientation[] = { 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, -1.0f };
		alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
		alListener3f(AL_VELOCITY, 0.0f, 0.0f, 0.0f);
		alListenerfv(AL_ORIENTATION, orientation);
		alListenerf(AL_METERS_PER_UNIT, MetersPerUnit);
		alDistanceModel(AL_LINEAR_DISTANCE_CLAMPED);
		alSpeedOfSound(SpeedOfSoundMetres / MetersPerUnit);

		alcGetIntegerv(device, ALC_MONO_SOURCES, 1, &monoSources);
		alcGetIntegerv(device, ALC_STEREO_SOURCES, 1, &stereoSources);

		// Asking for 64 channels where the device offers 32 mono sources gives 32, and a negative
		// request gives none. The vector keeps this size until Close, which is why GetChannelCount
		// can read it without the lock.
		int count = std::max(std::min(channelCount, monoSources), 0);
		channels.resize(count);
		for (OpenALSource& channel : channels)
			channel.Create();

		music.CreateALObjects();
		music.Start([this](MusicStream::Clock::time_point now) { follower->Check(now); });
		ForwardAudioLibraryMessages();
	}
	catch (...)
	{
		// The destructor does not run for an object whose constructor threw, so what was opened so
		// far is released here.
		Close();
		throw;
	}
}

OpenALAudioDevice::~OpenALAudioDevice()
{
	Close();
}

void OpenALAudioDevice::Close()
{
	// The thread has to end first: it uses the context and the music source, and once it is gone
	// the rest can run without the device mutex. The order after that is sources, sound buffers,
	// context, device. Pointers are nulled and lists emptied, so closing twice does nothing more
	// to them.
	music.Stop();
	if (context)
	{
		music.DeleteALObjects();
		for (auto it = channels.rbegin(); it != channels.rend(); ++it)
			it->Destroy();
		// The sources are gone by now, so no buffer is still attached. The sounds are written to
		// here, so each must outlive the device or be unloaded first.
		for (USound* sound : uploadedSounds)
		{
			ALuint buffer = static_cast<ALuint>(sound->BufferId);
			if (buffer != 0)
				alDeleteBuffers(1, &buffer);
			sound->BufferId = 0;
		}
		// Another device's context may have been made current since.
		if (alcGetCurrentContext() == context)
			alcMakeContextCurrent(nullptr);
		alcDestroyContext(context);
		context = nullptr;
	}
	channels.clear();
	uploadedSounds.clear();
	if (device)
	{
		alcCloseDevice(device);
		device = nullptr;
	}
	ForwardAudioLibraryMessages();
}

void OpenALAudioDevice::UploadSound(USound* sound)
{
	std::lock_guard<std::mutex> lock(deviceMutex);

	// A sound uploaded again gives its old buffer up first.
	auto found = std::find(uploadedSounds.begin(), uploadedSounds.end(), sound);
	if (found != uploadedSounds.end())
	{
		ALuint old = static_cast<ALuint>(sound->BufferId);
		if (old != 0)
		{
			// Channels let go of the old buffer before it is deleted, so uploading a sound again
			// cuts it off wherever it was in use.
			for (OpenALSource& channel : channels)
				channel.DetachBuffer(old);
			alDeleteBuffers(1, &old);
			sound->BufferId = 0;
		}
	}
	else
	{
		uploadedSounds.push_back(sound);
	}

	// Clears any older error, so the check below sees only those of the two calls that follow.
	alGetError();
	ALuint buffer = 0;
	alGenBuffers(1, &buffer);
	ALenum format = sound->Channels == 2 ? AL_FORMAT_STEREO_FLOAT32 : AL_FORMAT_MONO_FLOAT32;
	alBufferData(buffer, format, sound->Samples.begin(), static_cast<ALsizei>(sound->Samples.Size() * sizeof(float)), sound->SampleRate);
	lastUploadError = alGetError();
	if (lastUploadError != AL_NO_ERROR)
	{
		// The buffer that could not be filled is not kept.
		if (buffer != 0)
			alDeleteBuffers(1, &buffer);
		alGetError();
		// The sound stays in the list after a failure. If it had a buffer before, its BufferId is
		// already 0, which Close and UnloadSound skip.
		ThrowError("Failed to buffer sound data for " + sound->Name.ToString());
	}
	sound->BufferId = static_cast<int32_t>(buffer);
}

void OpenALAudioDevice::UnloadSound(USound* sound)
{
	std::lock_guard<std::mutex> lock(deviceMutex);
	auto found = std::find(uploadedSounds.begin(), uploadedSounds.end(), sound);
	if (found == uploadedSounds.end())
		return;
	// The entry goes even when there is no buffer, so Close will not touch the sound after its
	// owner has unloaded it.
	uploadedSounds.erase(found);

	ALuint buffer = static_cast<ALuint>(sound->BufferId);
	if (buffer == 0)
		return;
	// OpenAL refuses to delete a buffer that a source still holds.
	for (OpenALSource& channel : channels)
		channel.DetachBuffer(buffer);
	alDeleteBuffers(1, &buffer);
	alGetError();
	sound->BufferId = 0;
}

bool OpenALAudioDevice::IsPlaying(int channel)
{
	std::lock_guard<std::mutex> lock(deviceMutex);
	// The range check comes first and short-circuits, so a bad channel number reads as not playing
	// instead of indexing past the vector.
	return ValidChannel(channel) && channels[channel].IsPlaying();
}

int OpenALAudioDevice::GetChannelCount()
{
	return static_cast<int>(channels.size());
}

void OpenALAudioDevice::CheckPlayArguments(int channel, float volume, float pitch)
{
	// NaN compares false with everything, so the sign test alone would let it through; hence the
	// finite checks. Callers run this before they index the channels. The radius is not checked.
	if (!std::isfinite(volume) || volume < 0.0f || !std::isfinite(pitch) || !ValidChannel(channel))
		ThrowError("Invalid PlaySound arguments");
}

void OpenALAudioDevice::PlaySound(int channel, USound* sound, const vec3& location, float volume, float radius, float pitch)
{
	std::lock_guard<std::mutex> lock(deviceMutex);
	CheckPlayArguments(channel, volume, pitch);
	if (!sound)
		ThrowError("Invalid PlaySound arguments");

	OpenALSource& source = channels[channel];
	// A busy channel keeps its sound and settings; the new request is logged and dropped. Callers
	// stop the channel first to replace a sound.
	if (source.IsPlaying())
	{
		LogMessage("Attempted to play sound on active channel " + std::to_string(channel));
		return;
	}
	source.SetSound(sound);
	source.SetPosition(location);
	source.SetVolume(volume);
	source.SetRadius(radius);
	source.SetPitch(pitch);
	source.SetSpatialize(true);
	source.Play();
}

void OpenALAudioDevice::PlayMusic(std::unique_ptr<AudioSource> source)
{
	music.PlayMusic(std::move(source));
}

void OpenALAudioDevice::UpdateSound(int channel, const vec3& location, float volume, float radius, float pitch)
{
	std::lock_guard<std::mutex> lock(deviceMutex);
	CheckPlayArguments(channel, volume, pitch);
	OpenALSource& source = channels[channel];
	source.SetPosition(location);
	source.SetVolume(volume);
	source.SetRadius(radius);
	source.SetPitch(pitch);
	source.KeepInLoopWindow();
}

void OpenALAudioDevice::StopSound(int channel)
{
	std::lock_guard<std::mutex> lock(deviceMutex);
	if (!ValidChannel(channel))
		ThrowError("Invalid StopSound arguments");
	channels[channel].Stop();
}

void OpenALAudioDevice::SetMusicVolume(float volume)
{
	std::lock_guard<std::mutex> lock(deviceMutex);
	// The gain belongs to the music source, not to a track, so it carries over when the music
	// changes.
	alSourcef(music.SourceName(), AL_GAIN, volume);
}

void OpenALAudioDevice::SetChannelRolloffMode(bool flat, float gainLimit)
{
	std::lock_guard<std::mutex> lock(deviceMutex);
	for (OpenALSource& channel : channels)
		channel.SetRolloffMode(flat, gainLimit);
}

void OpenALAudioDevice::SetChannelLooping(int channel, bool loop)
{
	std::lock_guard<std::mutex> lock(deviceMutex);
	if (ValidChannel(channel))
		channels[channel].SetLooping(loop);
}

void OpenALAudioDevice::SetDistanceModel(float rolloff, float dopplerFactor, float speedOfSound)
{
	std::lock_guard<std::mutex> lock(deviceMutex);
	// Replaces the linear model set at construction. From then on UpdateListener uses the velocity
	// given to SetListenerVelocity instead of the view actor's, and nothing here switches back.
	alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
	alDopplerFactor(dopplerFactor);
	alSpeedOfSound(speedOfSound);
	for (OpenALSource& channel : channels)
		channel.SetRolloffFactor(rolloff);
	customDistance = true;
}

void OpenALAudioDevice::SetChannelVelocity(int channel, const vec3& velocity)
{
	std::lock_guard<std::mutex> lock(deviceMutex);
	if (ValidChannel(channel))
		channels[channel].SetVelocity(velocity);
}

void OpenALAudioDevice::SetListenerVelocity(const vec3& velocity)
{
	std::lock_guard<std::mutex> lock(deviceMutex);
	// Only stored; OpenAL receives it at the next UpdateListener, and only after SetDistanceModel
	// has been called.
	listenerVelocity = velocity;
}

void OpenALAudioDevice::PauseChannel(int channel, bool pause)
{
	std::lock_guard<std::mutex> lock(deviceMutex);
	if (ValidChannel(channel))
		channels[channel].Pause(pause);
}

void OpenALAudioDevice::UpdateListener()
{
	std::lock_guard<std::mutex> lock(deviceMutex);
	UActor* actor = AudioViewHost::Get().ViewActor();
	// Without a view actor the listener keeps its last position, velocity and orientation.
	if (!actor)
		return;

	vec3 location = actor->Location();
	vec3 velocity = customDistance ? listenerVelocity : actor->Velocity();
	Coords frame = Coords::FromRotator(actor->Rotation());

	const ALfloat orientation[] = {
		frame.ZAxis.x, frame.ZAxis.y, -frame.ZAxis.z,
		-frame.XAxis.x, -frame.XAxis.y, frame.XAxis.z
	};
	// The z axis is mirrored on the way to OpenAL, for velocity as well as position: a height of
	// 100 becomes -100.
	alListener3f(AL_POSITION, location.x, location.y, -location.z);
	alListener3f(AL_VELOCITY, velocity.x, velocity.y, -velocity.z);
	alListenerfv(AL_ORIENTATION, orientation);
}
