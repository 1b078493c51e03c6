#include "audio/audioclasses.h"

std::string UQuorvelAudioDevice::GetPropertyAsString(const NameString& name)
{
	if (name == "Class")
		return "class'" + ClassPath + "'";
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
