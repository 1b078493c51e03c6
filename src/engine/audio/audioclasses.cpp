#include "audio/audioclasses.h"

std::string UQuorvelAudioDevice::GetPropertyAsString(const NameString& name)
{
	if (name == "Class")
		return "class'" + ConfigName + "'";
	return UAudioSubsystem::GetPropertyAsString(name);
}

namespace
{
	UQuorvelAudioDevice*& RunningDevice()
	{
		static UQuorvelAudioDevice* device = nullptr;
		return device;
	}
}

uint32_t UQuorvelAudioDevice::MakeSoundId(UActor* actor, int32_t slot, bool noOverride)
{
	const uint32_t flag = noOverride ? 1u : 0u;
	if (slot == 0)
	{
		NextFreeSoundId--;
		return (uint32_t(NextFreeSoundId) << 4) | flag;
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

void UQuorvelAudioDevice::StopAllSounds()
{
}

void UQuorvelAudioDevice::InitAudio()
{
}

void UQuorvelAudioDevice::ShutdownAudio()
{
}

void UQuorvelAudioDevice::SetViewport(UViewport* viewport)
{
	Viewport = viewport;
}

void UQuorvelAudioDevice::Update()
{
}

void UQuorvelAudioDevice::SetMusicVolume(uint8_t volume)
{
	MusicVolume = volume;
}

void UQuorvelAudioDevice::SetSoundVolume(uint8_t volume)
{
	SoundVolume = volume;
}

void UQuorvelAudioDevice::SetSpeechVolume(uint8_t volume)
{
	SpeechVolume = volume;
}

UQuorvelAudioDevice* UQuorvelAudioDevice::Running()
{
	return RunningDevice();
}

void UQuorvelAudioDevice::SetRunning(UQuorvelAudioDevice* device)
{
	RunningDevice() = device;
}
