#include "audio/audioclasses.h"

#include <cstdint>

uint32_t UQuorvelAudioDevice::MakeSoundId(UActor* actor, int32_t slot, bool noOverride)
{
	const uint32_t flag = noOverride ? 1u : 0u;
	if (slot == 0)
	{
		NextOneShotId--;
		return (uint32_t(NextOneShotId) << 4) | flag;
	}
	const uint32_t actorKey = uint32_t(reinterpret_cast<uintptr_t>(actor));
	return (uint32_t(slot) * 2u) | (actorKey << 4) | flag;
}

bool UQuorvelAudioDevice::PlaySound(UActor* actor, uint32_t soundId, USound* sound, const vec3& location, float volume, float radius, float pitch, bool followListener, bool loop)
{
	(void)actor;
	(void)soundId;
	(void)sound;
	(void)location;
	(void)volume;
	(void)radius;
	(void)pitch;
	(void)followListener;
	(void)loop;
	return false;
}

void UQuorvelAudioDevice::StopSoundById(UActor* actor, uint32_t soundId)
{
	(void)actor;
	(void)soundId;
}
