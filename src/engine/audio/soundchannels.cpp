// The sound channels of the audio subsystem object: sound ids, requests that
// win a channel by priority, the stop, change and pause operations, the pass
// that pushes every used channel to the device once per frame, and the
// ambient sounds of the actors near the listener.

#include "audio/audioclasses.h"
#include "audio/sounddecode.h"
#include "audio/storyaudio.h"
#include "core/runninggame.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/pawn.h"
#include "level/storyhooks.h"
#include "package/lazypropertytable.h"
#include "package/sounds.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
	// The slots with a role of their own.
	constexpr int32_t OneShotSlot = 0;
	constexpr int32_t AmbientSlot = 4;
	constexpr int32_t SpeechSlot = 5;

	// The flag bit of a request that must not replace a playing sound of the same id.
	constexpr uint32_t NoOverrideFlag = 1;

	// Where a radius of 0 or less carries, outside the story titles.
	constexpr float DefaultRadius = 1500.0f;

	// The ambient id of an actor: its key with the ambient slot, flag clear.
	uint32_t AmbientIdOf(UActor* actor)
	{
		return (actor->SoundKey.Value() << 4) | uint32_t(AmbientSlot * 2);
	}

	// How far an actor's ambient sound carries, in world units.
	float AmbientRadiusOf(UActor* actor)
	{
		return (float(actor->SoundRadius()) + 1.0f) * 25.0f;
	}

	// The volume of an actor's ambient sound while it plays.
	float AmbientVolumeOf(UActor* actor, float ambientFactor)
	{
		return float(actor->SoundVolume()) * ambientFactor / 255.0f * 2.0f;
	}

	// How much louder an ambient request must be than an ambient sound that
	// holds a channel to take it: one within a hundredth of its loudness is
	// as loud, and the sound that plays keeps its channel.
	constexpr float AmbientTakeoverFactor = 1.01f;

	// The volume scale of the frame's pass, speech of Deus Ex aside.
	float SoundScaleOf(const GameLaunchInfo& game, uint8_t soundVolume)
	{
		return float(soundVolume) / 255.0f * (game.IsHP1() ? 1.0f : 0.5f);
	}

	float DistanceSquared(const vec3& a, const vec3& b)
	{
		const vec3 d = a - b;
		return dot(d, d);
	}

	// The level is paused while its LevelInfo names a pauser.
	bool IsLevelPaused(UActor* viewportActor)
	{
		ULevelInfo* info = UObject::TryCast<ULevelInfo>(viewportActor->Level());
		return info && !info->Pauser().empty();
	}
}

double UQuorvelAudioDevice::SteadyClockSeconds()
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

uint32_t UQuorvelAudioDevice::MakeSoundId(UActor* actor, int32_t slot, bool noOverride)
{
	const uint32_t flag = noOverride ? NoOverrideFlag : 0u;
	if (slot == OneShotSlot)
	{
		NextOneShotId--;
		return (uint32_t(NextOneShotId) << 4) | flag;
	}
	// The slot keeps to its three bits, so that an odd value cannot spill into the key.
	const uint32_t actorKey = actor ? actor->SoundKey.Value() : 0u;
	return ((uint32_t(slot) & 7u) * 2u) | (actorKey << 4) | flag;
}

bool UQuorvelAudioDevice::PlaySound(UActor* actor, uint32_t soundId, USound* sound, const vec3& location, float volume, float radius, float pitch, bool followListener, bool loop)
{
	return RequestSound(actor, soundId, sound, location, volume, radius, pitch, followListener, loop, nullptr);
}

bool UQuorvelAudioDevice::RequestSound(UActor* actor, uint32_t soundId, USound* sound, const vec3& location, float volume, float radius, float pitch, bool followListener, bool loop, const float* ambientPriority)
{
	const GameLaunchInfo& game = RunningGame();
	const int32_t slot = SoundSlotOfId(soundId);
	if (game.IsHP1() && AudioViewHost::Get().IsCutsceneSkipRunning() && (slot == 3 || slot == SpeechSlot))
		return false;

	// A value that is not a number would make the device refuse the channel
	// on every frame: such a request is not taken at all.
	if (!std::isfinite(volume) || !std::isfinite(radius) || !std::isfinite(pitch) || !std::isfinite(location.x) || !std::isfinite(location.y) || !std::isfinite(location.z))
		return false;

	if (radius <= 0.0f && !game.IsHarryPotter())
		radius = DefaultRadius;

	float storedVolume;
	if (game.IsHP2())
	{
		storedVolume = std::clamp(float(SoundVolume) * volume / 255.0f, 0.01f, 1.0f);
		pitch = std::clamp(pitch, 0.1f, 2.0f);
	}
	else if (game.IsHP1())
	{
		storedVolume = volume;
	}
	else if (game.IsDeusEx() && slot == SpeechSlot)
	{
		storedVolume = volume * 2.0f;
	}
	else
	{
		storedVolume = volume >= 8.0f ? 0.8f : (volume - 1.0f) * 0.25f + 1.0f;
	}
	// The device takes no negative volume.
	storedVolume = std::max(0.0f, storedVolume);

	if (!Viewport || !sound)
		return false;

	// A sound without slot gets an id of its own. Deus Ex hands the id that
	// MakeSoundId made (already a fresh one-shot number) to script, which
	// stops the sound by it: there the request keeps it.
	if (slot == OneShotSlot && !game.IsDeusEx())
	{
		NextOneShotId--;
		soundId = uint32_t(NextOneShotId) << 4;
	}

	float priority = 0.0f;
	uint32_t storyFlags = 0;
	int32_t chosen = -1;
	if (game.IsHP2())
	{
		storyFlags = MakeStorySoundFlags(sound, soundId, loop, followListener);
		priority = ComputeStorySoundPriority(location, storedVolume, radius, storyFlags);
		chosen = FindStoryChannel(soundId, priority);
		if (chosen < 0)
			return false;
	}
	else
	{
		// The sound of the same id gives way (unless the new one may not
		// replace it); otherwise the channel heard least, the last of equals.
		// Against an ambient request an ambient sound gives way only to a
		// louder one.
		priority = ambientPriority ? *ambientPriority : ComputeSoundPriority(location, storedVolume, radius);
		float best = priority;
		for (uint64_t i = 0; i < SoundChannels.Count; i++)
		{
			const SoundChannel& channel = SoundChannels[i];
			if (channel.Id != 0 && (channel.Id & ~NoOverrideFlag) == (soundId & ~NoOverrideFlag))
			{
				if (soundId & NoOverrideFlag)
					return false;
				chosen = int32_t(i);
				break;
			}
			const bool heldAmbient = ambientPriority && channel.Id != 0 && SoundSlotOfId(channel.Id) == AmbientSlot && channel.Actor;
			if (heldAmbient && !(channel.Priority * AmbientTakeoverFactor < priority))
				continue;
			if (channel.Priority <= best)
			{
				best = channel.Priority;
				chosen = int32_t(i);
			}
		}
		if (chosen < 0)
			return false;
	}

	if (sound->Samples.Count == 0)
	{
		AudioDevice* device = Device.get();
		if (device)
			DecodeSound(sound, [device](USound* decoded) { device->UploadSound(decoded); });
		else
			DecodeSound(sound);
	}
	else if (sound->BufferId == 0 && Device)
	{
		// Decoded before there was a device.
		Device->UploadSound(sound);
	}

	StopChannel(chosen);

	ULevelInfo* levelInfo = AudioViewHost::Get().CurrentLevelInfo();
	SoundChannel& channel = SoundChannels[uint64_t(chosen)];
	channel.Id = soundId;
	channel.Playing = false;
	channel.Priority = priority;
	channel.Actor = actor;
	channel.Sound = sound;
	channel.Location = location;
	channel.Volume = storedVolume;
	channel.Radius = radius;
	channel.Pitch = pitch;
	channel.StartTime = levelInfo ? levelInfo->TimeSeconds() : 0.0f;
	channel.FollowListener = followListener;
	channel.Loop = loop;
	channel.StoryFlags = storyFlags;
	return true;
}

void UQuorvelAudioDevice::StopChannel(int32_t index)
{
	if (index < 0 || uint64_t(index) >= SoundChannels.Count)
		return;
	SoundChannel& channel = SoundChannels[uint64_t(index)];
	if (channel.Playing)
	{
		if (Device)
			Device->StopSound(index);
		channel.Playing = false;
	}
	OnChannelStopped(channel);
	channel = SoundChannel();
}

void UQuorvelAudioDevice::StopSoundById(UActor* actor, uint32_t soundId)
{
	for (uint64_t i = 0; i < SoundChannels.Count; i++)
	{
		const SoundChannel& channel = SoundChannels[i];
		if (channel.Id != 0 && channel.Id == soundId && channel.Actor == actor)
		{
			StopChannel(int32_t(i));
			return;
		}
	}
}

namespace
{
	// The first channel that holds the id (flag ignored) with the sound, when one is given.
	int32_t FindChannelBySlot(const Array<SoundChannel>& channels, uint32_t soundId, USound* sound)
	{
		for (uint64_t i = 0; i < channels.Count; i++)
		{
			const SoundChannel& channel = channels[i];
			if (channel.Id != 0 && (channel.Id & ~NoOverrideFlag) == (soundId & ~NoOverrideFlag) && (!sound || channel.Sound == sound))
				return int32_t(i);
		}
		return -1;
	}
}

bool UQuorvelAudioDevice::StopSoundBySlot(uint32_t soundId, USound* sound)
{
	const int32_t index = FindChannelBySlot(SoundChannels, soundId, sound);
	if (index < 0)
		return false;
	StopChannel(index);
	return true;
}

bool UQuorvelAudioDevice::ModifyChannel(uint32_t soundId, USound* sound, int32_t mode, float value)
{
	const int32_t index = FindChannelBySlot(SoundChannels, soundId, sound);
	if (index < 0)
		return false;
	// A value that is not a number is not stored: the device would refuse
	// the channel on every frame.
	if (!std::isfinite(value))
		return true;
	SoundChannel& channel = SoundChannels[uint64_t(index)];
	switch (mode)
	{
	case 0:
		channel.Volume = std::max(0.0f, value);
		break;
	case 1:
		channel.Radius = value;
		break;
	case 2:
		channel.Pitch = value;
		break;
	default:
		break;
	}
	return true;
}

void UQuorvelAudioDevice::StopAmbientSound(UActor* actor)
{
	if (!actor)
		return;
	for (uint64_t i = 0; i < SoundChannels.Count; i++)
	{
		SoundChannel& channel = SoundChannels[i];
		// A speaker's mouth that goes is forgotten: the record must not
		// reach it once it is gone.
		if (channel.MouthChannel == actor)
			channel.MouthChannel = nullptr;
		if (channel.Id == 0 || channel.Actor != actor)
			continue;
		if (SoundSlotOfId(channel.Id) == AmbientSlot)
			StopChannel(int32_t(i));
		else
			channel.Actor = nullptr;
	}
}

void UQuorvelAudioDevice::PauseAllChannels(bool paused)
{
	for (uint64_t i = 0; i < SoundChannels.Count; i++)
	{
		SoundChannel& channel = SoundChannels[i];
		if (channel.Id == 0 || channel.Paused == paused)
			continue;
		channel.Paused = paused;
		if (channel.Playing && Device)
			Device->PauseChannel(int32_t(i), paused);
	}
}

void UQuorvelAudioDevice::UpdateChannels()
{
	if (!Viewport || !ViewportPawn() || !Device)
		return;

	const GameLaunchInfo& game = RunningGame();
	if (game.IsHP1())
		Device->SetChannelRolloffMode(true, float(SoundVolume) / 255.0f);
	UActor* viewActor = AudioViewHost::Get().ViewActor();

	for (uint64_t i = 0; i < SoundChannels.Count; i++)
	{
		const int32_t index = int32_t(i);
		SoundChannel& channel = SoundChannels[i];
		if (channel.Id == 0)
			continue;
		if (game.IsHP2() && channel.HoldWhilePaused(StoryFrameTime))
			continue;

		// Sounds follow their actors; one whose actor went stays where it was.
		if (channel.FollowListener && viewActor)
			channel.Location = viewActor->Location();
		else if (channel.Actor)
			channel.Location = channel.Actor->Location();

		float gain = SoundScaleOf(game, SoundVolume);
		if (game.IsDeusEx() && SoundSlotOfId(channel.Id) == SpeechSlot)
			gain = float(SpeechVolume) / 255.0f * 0.5f;
		else if (game.IsHP2())
			gain = AreSoundsMuted() ? 0.0f : 1.0f;

		// A fade counts only frames shorter than a second, so a stall (a map
		// load, a paused debugger) does not swallow it.
		float volume = channel.Volume;
		if (channel.FadeDuration > 0.0f)
		{
			const double now = FadeClock();
			const float step = float(now - channel.FadeLastClock);
			channel.FadeLastClock = now;
			if (step < 1.0f)
				channel.FadeElapsed += step;
			if (channel.FadeElapsed >= channel.FadeDuration)
			{
				StopChannel(index);
				continue;
			}
			volume = (1.0f - channel.FadeElapsed / channel.FadeDuration) * channel.Volume;
		}

		// The priority ignores the fade.
		if (game.IsHP2())
		{
			volume = RefreshStoryChannel(index, channel, volume);
			channel.Priority = ComputeStorySoundPriority(channel.Location, channel.Volume, channel.Radius, channel.StoryFlags);
		}
		else
		{
			channel.Priority = ComputeSoundPriority(channel.Location, gain * channel.Volume, channel.Radius);
		}

		OnChannelFrame(channel);

		const float output = volume * gain;
		if (!channel.Playing)
		{
			Device->PlaySound(index, channel.Sound, channel.Location, output, channel.Radius, channel.Pitch);
			if (game.IsHarryPotter())
				Device->SetChannelLooping(index, channel.Loop);
			if (game.IsHP2())
				Device->SetChannelVelocity(index, vec3(0.0f));
			channel.Playing = true;
		}
		else
		{
			Device->UpdateSound(index, channel.Location, output, channel.Radius, channel.Pitch);
			if (!Device->IsPlaying(index))
			{
				// The device channel is idle already.
				OnChannelStopped(channel);
				channel = SoundChannel();
			}
		}
	}
}

void UQuorvelAudioDevice::StartAmbientSounds()
{
	UActor* viewportActor = ViewportPawn();
	if (!viewportActor || IsLevelPaused(viewportActor))
		return;
	UActor* listener = GetListenerActor();
	ULevel* level = UObject::TryCast<ULevel>(viewportActor->XLevel());
	if (!listener || !level)
		return;
	const vec3 listenerLocation = listener->Location();

	// An ambient sound competes at the priority the frame's pass gives it
	// while it plays, for the sounds that hold channels as for the new ones,
	// all from where the listener is now: equally loud sounds compare equal,
	// and the one that plays keeps its channel.
	const float scale = SoundScaleOf(RunningGame(), SoundVolume);
	auto ambientPriorityOf = [&](UActor* actor) {
		return ComputeSoundPriority(actor->Location(), scale * AmbientVolumeOf(actor, AmbientFactor), AmbientRadiusOf(actor));
	};
	for (SoundChannel& channel : SoundChannels)
	{
		if (channel.Id != 0 && SoundSlotOfId(channel.Id) == AmbientSlot && channel.Actor)
			channel.Priority = ambientPriorityOf(channel.Actor);
	}

	for (uint64_t a = 0; a < level->Actors.Count; a++)
	{
		UActor* actor = level->Actors[a];
		if (!actor || !actor->AmbientSound())
			continue;
		const float radius = AmbientRadiusOf(actor);
		if (radius * radius < DistanceSquared(actor->Location(), listenerLocation))
			continue;
		const uint32_t ambientId = AmbientIdOf(actor);
		bool playing = false;
		for (uint64_t i = 0; i < SoundChannels.Count && !playing; i++)
			playing = SoundChannels[i].Id == ambientId;
		if (playing)
			continue;
		USound* sound = UObject::TryCast<USound>(actor->AmbientSound());
		const float volume = float(actor->SoundVolume()) * AmbientFactor / 255.0f;
		const float priority = ambientPriorityOf(actor);
		RequestSound(actor, ambientId, sound, actor->Location(), volume, radius, float(actor->SoundPitch()) / 64.0f, false, false, &priority);
	}
}

void UQuorvelAudioDevice::RefreshAmbientChannels()
{
	UActor* viewportActor = ViewportPawn();
	if (!viewportActor)
		return;
	UActor* listener = GetListenerActor();
	const vec3 listenerLocation = listener->Location();
	// The viewport is active while it is attached.
	const bool audible = !IsLevelPaused(viewportActor);

	for (uint64_t i = 0; i < SoundChannels.Count; i++)
	{
		SoundChannel& channel = SoundChannels[i];
		if (channel.Id == 0 || SoundSlotOfId(channel.Id) != AmbientSlot)
			continue;
		// An ambient sound without its actor (one asked for in the ambient
		// slot with none) has nothing to follow: it stops as for a destroyed actor.
		UActor* actor = channel.Actor;
		if (!actor || actor->bDeleteMe())
		{
			StopChannel(int32_t(i));
			continue;
		}
		const float radius = AmbientRadiusOf(actor);
		if (DistanceSquared(actor->Location(), listenerLocation) > radius * radius || actor->AmbientSound() != channel.Sound || !audible)
		{
			StopChannel(int32_t(i));
			continue;
		}
		channel.Volume = AmbientVolumeOf(actor, AmbientFactor);
		channel.Radius = radius;
		channel.Pitch = float(actor->SoundPitch()) / 64.0f;
	}
}

float UQuorvelAudioDevice::ComputeSoundPriority(const vec3& location, float volume, float radius)
{
	UActor* listener = GetListenerActor();
	if (!listener)
		return 0.0f;
	const float distance = std::sqrt(DistanceSquared(location, listener->Location()));
	// No radius: heard only right at the listener.
	if (radius <= 0.0f)
		return distance == 0.0f ? std::max(0.0f, volume) : 0.0f;
	return std::max(0.0f, volume * (1.0f - distance / radius));
}

UActor* UQuorvelAudioDevice::GetListenerActor()
{
	UActor* actor = ViewportPawn();
	if (UPlayerPawn* player = UObject::TryCast<UPlayerPawn>(actor))
	{
		if (UActor* target = UObject::TryCast<UActor>(player->ViewTarget()))
			return target;
	}
	return actor;
}

vec3 AudioViewHost::ViewLocation()
{
	UActor* actor = ViewActor();
	return actor ? actor->Location() : vec3(0.0f);
}

namespace
{
	// The second story title's flag bits of a record.
	constexpr uint32_t StoryLoopFlag = 2;
	constexpr uint32_t StoryBonusFlag = 8;
	constexpr uint32_t StoryFollowFlag = 16;
	constexpr uint32_t StoryAmbientFlag = 32;
	constexpr uint32_t StoryLipFlag = 0x80;

	// The priority of speech at the moment it is asked for.
	constexpr float StorySpeechPriority = 100.0f;
	// That title's radii count in units of 100 world units.
	constexpr float StoryRadiusUnit = 100.0f;
	// The frame times it counts with, in seconds.
	constexpr float StoryShortestFrame = 0.0001f;
	constexpr float StoryLongestFrame = 1.0f;
	// Seconds of frames between two ambient reviews.
	constexpr float StoryAmbientInterval = 0.2f;
	// Copies of one ambient sound that play at once.
	constexpr size_t StoryAmbientCopies = 3;
	// Meters per world unit, and the velocities (meters per second) above
	// which the device keeps the velocity it had.
	constexpr float MetersPerUnit = 0.0127f;
	constexpr float ListenerVelocityLimit = 50.0f;
	constexpr float ChannelVelocityLimit = 300.0f;

	// The lip envelope's step in seconds (a float's 0.02, so that a time a
	// float holds falls on the steps), and the widest mouth opening per unit
	// of envelope.
	constexpr double LipStep = double(0.02f);
	constexpr double MouthScale = 0.9 * 0.7;
	// Seconds between two mouth updates.
	constexpr float MouthInterval = 0.05f;

	float StoryPriorityBonus(uint32_t flags)
	{
		float bonus = 0.0f;
		if (flags & StoryFollowFlag)
			bonus += 1.0f;
		if (flags & StoryBonusFlag)
			bonus += 2.0f;
		if (flags & StoryLipFlag)
			bonus += 4.0f;
		return bonus;
	}

	bool IsPlayingAmbient(const SoundChannel& channel)
	{
		return channel.Id != 0 && UQuorvelAudioDevice::SoundSlotOfId(channel.Id) == AmbientSlot && channel.Actor;
	}

	// The priority of a sound of the second story title heard at the
	// listener's location (none: no listener).
	float StoryPriority(const vec3* listener, const vec3& location, float volume, float radius, uint32_t flags)
	{
		float factor = 1.0f;
		if (radius != 0.0f && listener)
		{
			const float reach = radius * StoryRadiusUnit;
			factor = std::clamp(1.0f - DistanceSquared(location, *listener) / (reach * reach), 0.01f, 1.0f);
		}
		return StoryPriorityBonus(flags) + factor * volume;
	}
}

void UQuorvelAudioDevice::UpdateStoryAudio()
{
	const double now = FadeClock();
	if (StoryLastClock < 0.0)
		StoryFrameTime = StoryShortestFrame;
	else
		StoryFrameTime = std::clamp(float(now - StoryLastClock), StoryShortestFrame, StoryLongestFrame);
	StoryLastClock = now;

	UActor* pawn = ViewportPawn();
	if (!Viewport || !pawn)
		return;

	const bool active = AudioViewHost::Get().IsViewportActive(Viewport);
	const bool paused = IsLevelPaused(pawn);
	if ((!active && StoryWasActive) || (paused && !StoryWasPaused))
	{
		PauseAllChannels(true);
	}
	else if ((active && !StoryWasActive) || (!paused && StoryWasPaused) || RestartSoundsRequested)
	{
		PauseAllChannels(false);
		RestartSoundsRequested = false;
	}
	StoryWasActive = active;
	StoryWasPaused = paused;

	const vec3 viewLocation = AudioViewHost::Get().ViewLocation();
	StoryAmbientTime += StoryFrameTime;
	if (StoryAmbientTime > StoryAmbientInterval)
	{
		StoryAmbientTime = 0.0f;
		UpdateStoryAmbientSounds(active && !paused, viewLocation);
	}

	const vec3 velocity = (viewLocation - StoryLastViewLocation) / StoryFrameTime;
	StoryLastViewLocation = viewLocation;
	if (Device && length(velocity) * MetersPerUnit < ListenerVelocityLimit)
		Device->SetListenerVelocity(velocity);
}

uint32_t UQuorvelAudioDevice::MakeStorySoundFlags(USound* sound, uint32_t soundId, bool loop, bool followListener)
{
	uint32_t flags = sound ? uint32_t(sound->LipFlags()) : 0u;
	if (loop)
		flags |= StoryLoopFlag;
	if (followListener)
		flags |= StoryFollowFlag;
	if (SoundSlotOfId(soundId) == AmbientSlot)
		flags |= StoryAmbientFlag;
	return flags;
}

float UQuorvelAudioDevice::ComputeStorySoundPriority(const vec3& location, float volume, float radius, uint32_t flags)
{
	UActor* listener = GetListenerActor();
	const vec3 listenerLocation = listener ? listener->Location() : vec3(0.0f);
	return StoryPriority(listener ? &listenerLocation : nullptr, location, volume, radius, flags);
}

int32_t UQuorvelAudioDevice::FindStoryChannel(uint32_t soundId, float& priority)
{
	if (SoundSlotOfId(soundId) == SpeechSlot)
		priority = StorySpeechPriority;
	float best = priority;
	int32_t chosen = -1;
	for (uint64_t i = 0; i < SoundChannels.Count; i++)
	{
		const SoundChannel& channel = SoundChannels[i];
		if (channel.Id != 0 && (channel.Id & ~NoOverrideFlag) == (soundId & ~NoOverrideFlag))
			return (soundId & NoOverrideFlag) ? -1 : int32_t(i);
		if (channel.Priority < best)
		{
			best = channel.Priority;
			chosen = int32_t(i);
		}
	}
	return chosen;
}

float UQuorvelAudioDevice::RefreshStoryChannel(int32_t index, SoundChannel& channel, float volume)
{
	UActor* actor = channel.Actor;
	if (!actor)
		return volume;
	if (channel.StoryFlags & StoryAmbientFlag)
		channel.Pitch = float(actor->SoundPitch()) / 64.0f;
	if (SoundSlotOfId(channel.Id) == AmbientSlot)
	{
		channel.Volume = float(actor->SoundVolume()) / 255.0f * float(SoundVolume) / 255.0f;
		volume = channel.Volume;
	}
	if (actor->LightType() != 0)
		volume *= float(actor->LightBrightness()) / 255.0f;
	if (channel.StoryFlags & StoryFollowFlag)
		return volume;
	const vec3 velocity = actor->Velocity();
	if (Device && length(velocity) * MetersPerUnit < ChannelVelocityLimit)
		Device->SetChannelVelocity(index, velocity);
	return volume;
}

void UQuorvelAudioDevice::UpdateStoryAmbientSounds(bool ambientOn, const vec3& viewLocation)
{
	UActor* listener = GetListenerActor();
	ULevel* level = listener ? UObject::TryCast<ULevel>(listener->XLevel()) : nullptr;
	if (ambientOn && listener && level)
	{
		std::vector<StoryAmbientEntry>& entries = StoryAmbientEntries;
		entries.clear();
		const vec3 listenerLocation = listener->Location();
		// The ids of the channels, sorted, for the look-up of every actor.
		std::vector<uint32_t>& heldIds = StoryAmbientIds;
		heldIds.clear();
		for (const SoundChannel& channel : SoundChannels)
			heldIds.push_back(channel.Id);
		std::sort(heldIds.begin(), heldIds.end());
		for (uint64_t c = 0; c < level->Actors.Count; c++)
		{
			UActor* actor = level->Actors[c];
			if (!actor || !actor->AmbientSound() || actor->bDeleteMe())
				continue;
			const uint32_t ambientId = uint32_t(c) * 16u + uint32_t(AmbientSlot * 2);
			if (std::binary_search(heldIds.begin(), heldIds.end(), ambientId))
				continue;
			const float radius = float(actor->SoundRadius());
			uint32_t flags = StoryAmbientFlag | StoryLoopFlag;
			if (UActor::IsOwnedBy(actor, listener))
			{
				flags |= StoryFollowFlag;
			}
			else
			{
				const float reach = radius * StoryRadiusUnit;
				if (DistanceSquared(actor->Location(), viewLocation) > reach * reach)
					continue;
			}
			// The candidate is weighed at the volume its record would hold,
			// as the sounds that play are: with the sound volume below full,
			// a candidate weighed at its bare volume would outrank every
			// copy that plays, and the copies would take turns each review.
			const float volume = std::clamp(float(SoundVolume) * float(actor->SoundVolume()) / 255.0f / 255.0f, 0.01f, 1.0f);
			StoryAmbientEntry entry;
			entry.Actor = actor;
			entry.Sound = actor->AmbientSound();
			entry.Priority = StoryPriority(&listenerLocation, actor->Location(), volume, radius, flags);
			entry.Flags = flags;
			entry.Id = ambientId;
			entries.push_back(entry);
		}
		for (uint64_t i = 0; i < SoundChannels.Count; i++)
		{
			const SoundChannel& channel = SoundChannels[i];
			if (!IsPlayingAmbient(channel))
				continue;
			StoryAmbientEntry entry;
			entry.Actor = channel.Actor;
			entry.Sound = channel.Actor->AmbientSound();
			entry.Priority = channel.Priority;
			entry.Flags = channel.StoryFlags;
			entry.Id = channel.Id;
			entry.Channel = int32_t(i);
			entries.push_back(entry);
		}

		// One group per sound, the loudest first; equals keep the order they
		// were found in.
		for (size_t i = 0; i < entries.size(); i++)
			entries[i].Order = uint32_t(i);
		std::sort(entries.begin(), entries.end(), [](const StoryAmbientEntry& a, const StoryAmbientEntry& b) {
			if (a.Sound != b.Sound)
				return std::less<UObject*>()(a.Sound, b.Sound);
			if (a.Priority != b.Priority)
				return a.Priority > b.Priority;
			return a.Order < b.Order;
		});

		for (size_t first = 0; first < entries.size();)
		{
			size_t end = first;
			while (end < entries.size() && entries[end].Sound == entries[first].Sound)
				end++;
			// A channel stopped or taken since the entry was made holds
			// another sound by now: only the entry's own is stopped.
			for (size_t k = first + StoryAmbientCopies; k < end; k++)
			{
				const StoryAmbientEntry& entry = entries[k];
				if (entry.Channel >= 0 && SoundChannels[uint64_t(entry.Channel)].Id == entry.Id)
					StopChannel(entry.Channel);
			}
			USound* sound = UObject::TryCast<USound>(entries[first].Sound);
			for (size_t k = first; k < end && k < first + StoryAmbientCopies; k++)
			{
				const StoryAmbientEntry& entry = entries[k];
				if (entry.Channel >= 0)
					continue;
				UActor* actor = entry.Actor;
				const bool played = PlaySound(actor, entry.Id, sound, actor->Location(), float(actor->SoundVolume()) / 255.0f, float(actor->SoundRadius()),
					float(actor->SoundPitch()) / 64.0f, (entry.Flags & StoryFollowFlag) != 0, true);
				if (!played)
					break;
			}
			first = end;
		}
	}

	for (uint64_t i = 0; i < SoundChannels.Count; i++)
	{
		const SoundChannel& channel = SoundChannels[i];
		if (!IsPlayingAmbient(channel))
			continue;
		const float reach = channel.Radius * StoryRadiusUnit;
		if (DistanceSquared(channel.Actor->Location(), viewLocation) > reach * reach || channel.Actor->AmbientSound() != channel.Sound)
			StopChannel(int32_t(i));
	}
}

bool UQuorvelAudioDevice::StopSoundFading(UActor* actor, uint32_t soundId, USound* sound, float fadeTime)
{
	bool matched = false;
	for (uint64_t i = 0; i < SoundChannels.Count; i++)
	{
		SoundChannel& channel = SoundChannels[i];
		if (channel.Id == 0 || channel.Actor != actor)
			continue;
		const bool sameId = (channel.Id & ~NoOverrideFlag) == (soundId & ~NoOverrideFlag);
		const bool bothOneShots = SoundSlotOfId(channel.Id) == OneShotSlot && SoundSlotOfId(soundId) == OneShotSlot;
		if (!sameId && !bothOneShots)
			continue;
		if (sound && channel.Sound != sound)
			continue;
		matched = true;
		// A fade that is not a number would never end.
		if (!(fadeTime > 0.0f) || !std::isfinite(fadeTime))
		{
			StopChannel(int32_t(i));
			continue;
		}
		channel.FadeDuration = fadeTime;
		channel.FadeElapsed = 0.0f;
		channel.FadeLastClock = FadeClock();
	}
	return matched;
}

void UQuorvelAudioDevice::OnChannelStopped(SoundChannel& channel)
{
	const GameLaunchInfo& game = RunningGame();
	if (game.IsHP2())
	{
		channel.StopMouth();
	}
	else if (game.IsDeusEx() && channel.Actor && SoundSlotOfId(channel.Id) == SpeechSlot)
	{
		if (UPawn* pawn = UObject::TryCast<UPawn>(channel.Actor))
		{
			pawn->bIsSpeaking() = false;
			pawn->nextPhoneme<std::string>() = "X";
		}
	}
}

void UQuorvelAudioDevice::OnChannelFrame(SoundChannel& channel)
{
	const GameLaunchInfo& game = RunningGame();
	if (game.IsHP2())
	{
		channel.UpdateMouth(FadeClock());
	}
	else if (game.IsDeusEx() && channel.Actor && channel.Sound && SoundSlotOfId(channel.Id) == SpeechSlot)
	{
		ULevelInfo* levelInfo = AudioViewHost::Get().CurrentLevelInfo();
		UPawn* pawn = UObject::TryCast<UPawn>(channel.Actor);
		if (!levelInfo || !pawn)
			return;
		// The letter of the nearest tenth of a second.
		const float t = std::round((levelInfo->TimeSeconds() - channel.StartTime) * 10.0f) / 10.0f;
		AudioDevice* device = Device.get();
		const uint8_t letter = device ? GetSoundPhonemeAt(channel.Sound, t, [device](USound* decoded) { device->UploadSound(decoded); })
			: GetSoundPhonemeAt(channel.Sound, t);
		if (letter == 0)
			return;
		pawn->bIsSpeaking() = true;
		pawn->nextPhoneme<std::string>() = std::string(1, char(letter));
	}
}

float UQuorvelAudioDevice::GetMouthOpening(USound* sound, float t)
{
	if (!sound)
		return 0.0f;
	const Array<uint8_t>& envelope = sound->ExtraData;
	const int64_t n = int64_t(envelope.Count);
	if (n == 0)
		return 0.0f;
	uint8_t peak = 0;
	for (uint8_t value : envelope)
		peak = std::max(peak, value);
	if (peak == 0)
		return 0.0f;

	// The time is held to the envelope (and a little past it, where every
	// index falls outside) before it is rounded to an index: a duration or a
	// time that is not a number, or a huge one, stays in range.
	const double duration = double(sound->LipDuration());
	double time = t > 0.0f ? std::min(duration, double(t)) : 0.0;
	if (!(time >= 0.0))
		time = 0.0;
	time = std::min(time, double(n) * LipStep + 2.0 * LipStep);

	int64_t value;
	if (duration >= time + LipStep)
	{
		const int64_t i0 = int64_t(std::nearbyint(time / LipStep - 0.5));
		const int64_t i1 = int64_t(std::nearbyint((time + LipStep) / LipStep - 0.5));
		const double f = std::fmod(time, LipStep);
		if (i0 < 0 || i1 >= n)
			return 0.0f;
		value = int64_t((double(envelope[uint64_t(i0)]) * (LipStep - f) + double(envelope[uint64_t(i1)]) * f) / LipStep) & 0xFF;
	}
	else
	{
		const int64_t i = std::clamp<int64_t>(int64_t(std::nearbyint(time / LipStep - 0.5)), 0, n - 1);
		value = envelope[uint64_t(i)];
	}
	return float(double(value) / double(peak) * MouthScale);
}

bool SoundChannel::HoldWhilePaused(float frameTime)
{
	if (!Paused)
		return false;
	if (LipStartTime >= 0.0)
		LipStartTime += frameTime;
	return true;
}

void SoundChannel::UpdateMouth(double now)
{
	if (!Actor || !Sound || !Sound->HasLipEnvelope())
		return;
	if (LipStartTime < 0.0)
	{
		LipStartTime = now;
		LipLastUpdate = 0.0f;
		UClass* channelClass = FindClassFor(Actor, "Engine.AnimChannel");
		UActor* mouth = channelClass ? HP1Anim::GetOrCreateChannel(Actor, channelClass, 0, NameString("mouth_root"), false, true) : nullptr;
		MouthChannel = mouth;
		if (mouth)
			mouth->PlayAnimHP(NameString("mouth_anim"), false, 0.0f, -1.0f, 0.0f, 0, NameString());
		return;
	}
	UActor* mouth = UObject::TryCast<UActor>(MouthChannel);
	if (!mouth || mouth->bDeleteMe())
		return;
	const float elapsed = float(now - LipStartTime);
	if (elapsed - LipLastUpdate >= MouthInterval)
	{
		LipLastUpdate = elapsed;
		mouth->AnimFrame() = UQuorvelAudioDevice::GetMouthOpening(Sound, elapsed);
	}
}

void SoundChannel::StopMouth()
{
	UActor* mouth = UObject::TryCast<UActor>(MouthChannel);
	if (Actor && mouth && !mouth->bDeleteMe())
		mouth->PlayAnimHP(NameString("mouth_rest"), false, 1.0f, 1.0f, 1.0f, 0, NameString());
	MouthChannel = nullptr;
	LipStartTime = -1.0;
}
