#pragma once

class UActor;
class UObject;
class USound;

// The story titles' sound natives of class Actor and Pawn: PlaySound and
// PlayOwnedSound offer the sound to every player pawn of the level, which
// hear it by the level's hearing rule (UActor::BroadcastSound); ModifySound
// and StopSound find the actor's sound by its slot; ClientHearSound hands a
// sound to a pawn directly.

// Registers them over the standard ones (override step 9): PlaySound (264),
// PlayOwnedSound by name, Pawn.ClientHearSound by name, ModifySound (567)
// and StopSound (568).
void RegisterOwnedSoundNatives();

namespace StorySoundNatives
{
	// The bodies, for the second title's own natives and the tests. An absent
	// slot is 1, an absent volume, radius or pitch the actor's transient one.
	void PlaySound(UActor* actor, USound* sound, int slot, float volume, bool noOverride, float radius, float pitch);
	bool ModifySound(UActor* actor, int mode, float value, USound* sound, int slot);
	void StopSound(UActor* actor, USound* sound, int slot);
}
