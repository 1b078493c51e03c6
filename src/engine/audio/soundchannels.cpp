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
#include "package/sounds.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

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
		if (game.IsHP2() && channel.HoldWhilePaused())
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

// The second story title's channel rules and the speech animation come with
// those titles' sound code; until then they leave everything as it is.

void UQuorvelAudioDevice::UpdateStoryAudio()
{
}

uint32_t UQuorvelAudioDevice::MakeStorySoundFlags(USound* sound, uint32_t soundId, bool loop, bool followListener)
{
	(void)sound;
	(void)soundId;
	(void)loop;
	(void)followListener;
	return 0;
}

float UQuorvelAudioDevice::ComputeStorySoundPriority(const vec3& location, float volume, float radius, uint32_t flags)
{
	(void)location;
	(void)volume;
	(void)radius;
	(void)flags;
	return 0.0f;
}

int32_t UQuorvelAudioDevice::FindStoryChannel(uint32_t soundId, float& priority)
{
	(void)soundId;
	(void)priority;
	return -1;
}

float UQuorvelAudioDevice::RefreshStoryChannel(int32_t index, SoundChannel& channel, float volume)
{
	(void)index;
	(void)channel;
	return volume;
}

void UQuorvelAudioDevice::OnChannelStopped(SoundChannel& channel)
{
	(void)channel;
}

void UQuorvelAudioDevice::OnChannelFrame(SoundChannel& channel)
{
	(void)channel;
}

bool SoundChannel::HoldWhilePaused()
{
	return false;
}
