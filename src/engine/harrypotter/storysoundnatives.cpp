// The story titles' Actor sound natives and Pawn.ClientHearSound, over the
// level's hearing rule and the audio host's stop and change by slot.

#include "harrypotter/storysoundnatives.h"

#include "core/runninggame.h"
#include "level/actor.h"
#include "level/actoraudio.h"
#include "level/pawn.h"
#include "package/sounds.h"
#include "vm/nativebinding.h"
#include "vm/nativefunctions.h"

#include <cstdint>
#include <optional>

namespace
{
	const char* const ActorClass = "Actor";
	const char* const PawnClass = "Pawn";

	// Used by the natives below whenever the script leaves the slot out.
	constexpr uint8_t DefaultSlot = 1;

	// Serves both PlaySound and PlayOwnedSound. The optional arguments are empty when the script
	// omits them and are filled in here, so PlaySound below gets a full set of values.
	void PlaySoundNative(UObject* self, UObject* soundObject, std::optional<uint8_t> slot, std::optional<float> volume, std::optional<bool> noOverride,
		std::optional<float> radius, std::optional<float> pitch, BitfieldBool* result)
	{
		UActor* actor = UObject::Cast<UActor>(self);
		// Another class than a sound counts as none.
		USound* sound = UObject::TryCast<USound>(soundObject);
		// The result says only that there was an actor and a sound, not that any pawn heard it. A
		// missing sound gives false, yet the call below is still made with null.
		if (result)
			*result = actor && sound;
		if (!actor)
			return;
		// The actor's transient values are read only for arguments left out, and only after the
		// null check above, since they come from the actor itself.
		StorySoundNatives::PlaySound(actor, sound, slot.value_or(DefaultSlot), volume ? *volume : actor->TransientSoundVolume(), noOverride.value_or(false),
			radius ? *radius : actor->TransientSoundRadius(), pitch ? *pitch : actor->GetTransientSoundPitch());
	}

	// Without an actor the && stops before ModifySound and the script gets false; otherwise it
	// gets the answer of the audio host.
	void ModifySoundNative(UObject* self, uint8_t mode, float value, std::optional<UObject*> soundObject, std::optional<uint8_t> slot, BitfieldBool& result)
	{
		UActor* actor = UObject::Cast<UActor>(self);
		USound* sound = UObject::Cast<USound>(soundObject.value_or(nullptr));
		result = actor && StorySoundNatives::ModifySound(actor, mode, value, sound, slot.value_or(DefaultSlot));
	}

	void StopSoundNative(UObject* self, std::optional<UObject*> soundObject, std::optional<uint8_t> slot)
	{
		UActor* actor = UObject::Cast<UActor>(self);
		USound* sound = UObject::Cast<USound>(soundObject.value_or(nullptr));
		if (actor)
			StorySoundNatives::StopSound(actor, sound, slot.value_or(DefaultSlot));
	}

	void ClientHearSoundNative(UObject* self, UObject* actorObject, int32_t id, UObject* soundObject, const vec3& location, const vec3& parameters)
	{
		UPawn* pawn = UObject::Cast<UPawn>(self);
		if (!pawn)
			return;
		UActor* source = UObject::TryCast<UActor>(actorObject);
		USound* sound = UObject::TryCast<USound>(soundObject);
		// An actor or sound object of another class reaches the pawn as null rather than ending
		// the call. The id keeps its bits as unsigned, so -1 becomes 4294967295.
		pawn->HearSound(source, uint32_t(id), sound, location, parameters, false, false);
	}
}

// The three bodies use the actor without a check, so callers must rule out null first, as the
// natives above do.
void StorySoundNatives::PlaySound(UActor* actor, USound* sound, int slot, float volume, bool noOverride, float radius, float pitch)
{
	actor->BroadcastSound(sound, slot, volume, noOverride, radius, pitch, false, false);
}

bool StorySoundNatives::ModifySound(UActor* actor, int mode, float value, USound* sound, int slot)
{
	// The channel is looked up by the id made from actor and slot; StopSound must build it with
	// the same arguments to reach the same sound.
	return ActorAudioHost::Get().ModifyChannel(actor->StorySoundId(slot, false), sound, mode, value);
}

void StorySoundNatives::StopSound(UActor* actor, USound* sound, int slot)
{
	// The second title fades nothing here: a fade time of 0 stops at once.
	const uint32_t soundId = actor->StorySoundId(slot, false);
	if (RunningGame().IsHP2())
		ActorAudioHost::Get().StopSoundFading(actor, soundId, sound, 0.0f);
	else
		ActorAudioHost::Get().StopSoundBySlot(soundId, sound);
}

void RegisterOwnedSoundNatives()
{
	// The digit in each registering function's name equals the handler's parameters after self, a
	// result included: seven for PlaySound, two for StopSound. Change both together. The natives
	// registered with 0 are bound by name and need no ReplaceNative.
	NativeFunctions::ReplaceNative(264, [] { RegisterVMNativeFunc_7(ActorClass, "PlaySound", &PlaySoundNative, 264); });
	RegisterVMNativeFunc_7(ActorClass, "PlayOwnedSound", &PlaySoundNative, 0);
	RegisterVMNativeFunc_5(PawnClass, "ClientHearSound", &ClientHearSoundNative, 0);
	NativeFunctions::ReplaceNative(567, [] { RegisterVMNativeFunc_5(ActorClass, "ModifySound", &ModifySoundNative, 567); });
	NativeFunctions::ReplaceNative(568, [] { RegisterVMNativeFunc_2(ActorClass, "StopSound", &StopSoundNative, 568); });
}
