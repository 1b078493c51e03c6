// The natives of script class Actor that play and stop sounds, give a
// sound's length, set Deus Ex's volumes at once and make noises for the AI.

#include "natives/actornatives.h"

#include "core/logger.h"
#include "core/runninggame.h"
#include "level/actor.h"
#include "level/actoraudio.h"
#include "package/sounds.h"
#include "vm/nativebinding.h"

#include <cstdint>
#include <optional>

namespace
{
	const char* const ActorClass = "Actor";

	struct SoundRequest
	{
		UActor* Actor = nullptr;
		USound* Sound = nullptr;
		uint32_t Id = 0;
		float Volume = 0.0f;
		float Radius = 0.0f;
		float Pitch = 1.0f;
	};

	// The request that PlaySound and its companions make: slot 1, the actor's
	// transient volume and radius and pitch 1 unless given; Klingon Honor
	// Guard's radius is the byte SoundRadius. No request for a None sound.
	std::optional<SoundRequest> MakeRequest(UObject* self, UObject* soundObject, std::optional<uint8_t> slot, std::optional<float> volume, std::optional<bool> noOverride, std::optional<float> radius, std::optional<float> pitch, bool klingonRadius)
	{
		UActor* actor = UObject::Cast<UActor>(self);
		USound* sound = UObject::Cast<USound>(soundObject);
		if (!actor || !sound)
			return std::nullopt;
		SoundRequest request;
		request.Actor = actor;
		request.Sound = sound;
		request.Id = ActorAudioHost::Get().MakeSoundId(actor, slot.value_or(1), noOverride.value_or(false));
		request.Volume = volume ? *volume : actor->TransientSoundVolume();
		if (radius)
			request.Radius = *radius;
		else if (klingonRadius)
			request.Radius = float(actor->SoundRadius());
		else
			request.Radius = actor->TransientSoundRadius();
		request.Pitch = pitch.value_or(1.0f);
		return request;
	}

	bool Play(const SoundRequest& request)
	{
		vec3 location = request.Actor->Location();
		return ActorAudioHost::Get().PlaySound(request.Actor, request.Id, request.Sound, location, request.Volume, request.Radius, request.Pitch, false, false);
	}

	// The result is optional: where the game's Actor declares PlaySound
	// without one (Unreal Tournament), there is no slot to write it to.
	void PlaySound(UObject* self, UObject* sound, std::optional<uint8_t> slot, std::optional<float> volume, std::optional<bool> noOverride, std::optional<float> radius, std::optional<float> pitch, BitfieldBool* result)
	{
		std::optional<SoundRequest> request = MakeRequest(self, sound, slot, volume, noOverride, radius, pitch, RunningGame().IsKlingonHonorGuard());
		const bool played = request && Play(*request);
		if (result)
			*result = played;
	}

	// Deus Ex hands the sound id to script, so that StopSound can find the
	// sound again; 0 for a None sound.
	void PlaySoundDeusEx(UObject* self, UObject* sound, std::optional<uint8_t> slot, std::optional<float> volume, std::optional<bool> noOverride, std::optional<float> radius, std::optional<float> pitch, int32_t& result)
	{
		std::optional<SoundRequest> request = MakeRequest(self, sound, slot, volume, noOverride, radius, pitch, false);
		if (!request)
		{
			result = 0;
			return;
		}
		Play(*request);
		result = int32_t(request->Id);
	}

	void StopSoundDeusEx(UObject* self, int32_t soundId)
	{
		UActor* actor = UObject::Cast<UActor>(self);
		ActorAudioHost::Get().StopSoundById(actor, uint32_t(soundId));
	}

	void StopSoundStory(UObject* self, std::optional<UObject*> sound, std::optional<uint8_t> slot)
	{
		(void)self;
		(void)sound;
		(void)slot;
		LogUnimplemented("Actor.StopSound");
	}

	void SetInstantMusicVolume(uint8_t volume)
	{
		ActorAudioHost::Get().SetMusicVolume(volume);
	}

	void SetInstantSoundVolume(uint8_t volume)
	{
		ActorAudioHost::Get().SetSoundVolume(volume);
	}

	void SetInstantSpeechVolume(uint8_t volume)
	{
		ActorAudioHost::Get().SetSpeechVolume(volume);
	}

	void GetSoundDuration(UObject* self, UObject* soundObject, float& result)
	{
		(void)UObject::Cast<UActor>(self);
		USound* sound = UObject::Cast<USound>(soundObject);
		result = sound ? sound->GetDuration() : 0.0f;
	}

	void MakeNoise(UObject* self, float loudness)
	{
		if (UActor* actor = UObject::Cast<UActor>(self))
			actor->MakeNoise(loudness);
	}
}

void RegisterActorSoundNatives()
{
	const GameLaunchInfo& game = RunningGame();

	if (game.IsDeusEx())
		RegisterVMNativeFunc_7(ActorClass, "PlaySound", &PlaySoundDeusEx, 264);
	else
		RegisterVMNativeFunc_7(ActorClass, "PlaySound", &PlaySound, 264);
	RegisterVMNativeFunc_7(ActorClass, "PlayOwnedSound", &PlaySound, 0);
	RegisterVMNativeFunc_7(ActorClass, "DemoPlaySound", &PlaySound, 0);

	if (game.IsDeusEx())
	{
		RegisterVMNativeFunc_1(ActorClass, "StopSound", &StopSoundDeusEx, 265);
		RegisterVMNativeFunc_1(ActorClass, "SetInstantMusicVolume", &SetInstantMusicVolume, 270);
		RegisterVMNativeFunc_1(ActorClass, "SetInstantSoundVolume", &SetInstantSoundVolume, 268);
		RegisterVMNativeFunc_1(ActorClass, "SetInstantSpeechVolume", &SetInstantSpeechVolume, 269);
	}
	if (game.IsHP1() || game.IsHP2())
		RegisterVMNativeFunc_2(ActorClass, "StopSound", &StopSoundStory, 568);

	RegisterVMNativeFunc_2(ActorClass, "GetSoundDuration", &GetSoundDuration, 0);
	RegisterVMNativeFunc_1(ActorClass, "MakeNoise", &MakeNoise, 512);
}
