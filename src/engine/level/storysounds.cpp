// The Harry Potter titles' way of playing an actor's sound: offered to every
// player pawn of the level, heard by the local player by distance, walls and
// instigator, and stopped by slot, in the second title with a fade.

#include "level/actor.h"
#include "level/actoraudio.h"
#include "level/hp1actorproperties.h"
#include "level/level.h"
#include "level/model.h"
#include "level/pawn.h"
#include "level/pawnlist.h"
#include "core/runninggame.h"
#include "package/sounds.h"

namespace
{
	// Where a radius of 0 reaches, and the second title's channel radius for it.
	constexpr float StoryDefaultRange = 1600.0f;
	constexpr float SecondTitleDefaultRadius = 450.0f;
	// A sound is heard within its range / 1.3.
	constexpr float HearingFactor = 0.7692308f;
	// Behind a wall: the volume, and the reach of a sound that is not the
	// listener's own (as a share of the squared limit).
	constexpr float OccludedVolume = 0.35f;
	constexpr float OccludedReach = 0.6f;
	// The second title's speech, heard through walls.
	constexpr int32_t SpeechSlot = 5;

	int32_t SlotOfId(uint32_t soundId)
	{
		return int32_t((soundId >> 1) & 7);
	}
}

uint32_t UActor::StorySoundId(int32_t slot, bool noOverride)
{
	// The slot keeps to its three bits, so that a larger byte cannot spill into the key.
	return ((SoundKey.Value() & 0xFFFFFFu) << 4) | ((uint32_t(slot) & 7u) << 1) | (noOverride ? 1u : 0u);
}

float UActor::GetTransientSoundPitch()
{
	return PropertyRef<float>(this, HP1ActorProperties::Get(this).TransientSoundPitch) / 64.0f;
}

void UActor::BroadcastSound(USound* sound, int32_t slot, float volume, bool noOverride, float radius, float pitch, bool followListener, bool loop)
{
	if (!sound)
		return;
	const float range = radius == 0.0f ? StoryDefaultRange : radius;
	const uint32_t soundId = StorySoundId(slot, noOverride);
	const vec3 parameters(volume * 100.0f, radius, pitch * 100.0f);
	// The pawn list is the scripts': a list that loops ends after as many
	// pawns as the level has actors.
	ForEachPawn(UObject::TryCast<ULevelInfo>(Level()), [&](UPawn* pawn) {
		if (pawn->bIsPlayer())
			SendSoundToListener(pawn, soundId, sound, parameters, range * range, followListener, loop);
	});
}

void UActor::SendSoundToListener(UPawn* listener, uint32_t soundId, USound* sound, const vec3& parameters, float rangeSquared, bool followListener, bool loop)
{
	UActor* hearer = listener;
	if (UPlayerPawn* player = UObject::TryCast<UPlayerPawn>(listener))
	{
		if (UActor* target = UObject::TryCast<UActor>(player->ViewTarget()))
			hearer = target;
	}
	const vec3 d = Location() - hearer->Location();
	const float distanceSquared = dot(d, d);
	const float limit = rangeSquared * HearingFactor;
	if (distanceSquared >= limit)
		return;

	vec3 heard = parameters;
	const bool throughWalls = RunningGame().IsHP2() && SlotOfId(soundId) == SpeechSlot;
	ULevel* level = UObject::TryCast<ULevel>(XLevel());
	if (!throughWalls && level && level->Model && !level->Model->FastLineCheck(hearer->Location(), Location()))
	{
		heard.x *= OccludedVolume;
		const float reach = listener == Instigator() ? limit : limit * OccludedReach;
		if (distanceSquared > reach)
			return;
	}
	listener->HearSound(this, soundId, sound, Location(), heard, followListener, loop);
}

bool UActor::StopSoundWithFade(USound* sound, int32_t slot, float fadeTime)
{
	ActorAudioHost& audio = ActorAudioHost::Get();
	const uint32_t soundId = StorySoundId(slot, false);
	if (RunningGame().IsHP2())
		return audio.StopSoundFading(this, soundId, sound, fadeTime);
	return audio.StopSoundBySlot(soundId, sound);
}

bool UPawn::HearSound(UActor* source, uint32_t soundId, USound* sound, const vec3& location, const vec3& parameters, bool followListener, bool loop)
{
	UPlayerPawn* player = UObject::TryCast<UPlayerPawn>(this);
	if (!player || !player->Player() || !player->Player()->IsA(NameString("Viewport")))
		return false;
	if (source && source->bDeleteMe())
		source = nullptr;

	const bool secondTitle = RunningGame().IsHP2();
	if (secondTitle)
		followListener = followListener || (source && UActor::IsOwnedBy(source, this));
	else
		followListener = false;
	float radius = parameters.y;
	if (radius == 0.0f)
		radius = secondTitle ? SecondTitleDefaultRadius : StoryDefaultRange;
	loop = loop && secondTitle;
	return ActorAudioHost::Get().PlaySound(source, soundId, sound, location, parameters.x * 0.01f, radius, parameters.z * 0.01f, followListener, loop);
}
