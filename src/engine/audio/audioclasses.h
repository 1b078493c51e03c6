#pragma once

#include "audio/audiodevice.h"
#include "core/array.h"
#include "package/coreclasses.h"

#include <cstdint>
#include <memory>
#include <string>

class UViewport;
class UMusic;

QE_DECLARE_NATIVE_CLASS(UAudioSubsystem, USubsystem)

// One sound channel of the audio subsystem.
struct AudioChannel
{
};

// The engine's audio subsystem object ("audiodev"): its settings, read and
// written by name ("Class" answers with the settings section), and the device
// and channels it plays through.
class UQuorvelAudioDevice : public UAudioSubsystem
{
	QE_NATIVE_CLASS(UQuorvelAudioDevice)
public:
	using UAudioSubsystem::UAudioSubsystem;

	std::string GetPropertyAsString(const NameString& name) override;

	// The class path of the settings section.
	std::string ConfigName = "Engine.QuorvelAudioDevice";
	UViewport* Viewport = nullptr;
	std::unique_ptr<AudioDevice> Device;
	Array<AudioChannel> SoundChannels;
	UMusic* CurrentMusic = nullptr;
	// 255: no section chosen.
	int32_t CurrentMusicSection = 255;
	// Counted down by one for every sound played without a slot.
	int32_t NextFreeSoundId = 0x7FFFFFF;
	uint8_t UseFilter = 1;
	uint8_t UseSurround = 1;
	uint8_t UseStereo = 1;
	uint8_t UseCDMusic = 0;
	uint8_t UseDigitalMusic = 1;
	uint8_t UseSpatial = 1;
	uint8_t UseReverb = 1;
	uint8_t Use3dHardware = 1;
	uint8_t LowSoundQuality = 0;
	uint8_t ReverseStereo = 0;
	int32_t Latency = 40;
	int32_t OutputRate = 44100;
	int32_t Channels = 16;
	uint8_t MusicVolume = 160;
	uint8_t SoundVolume = 200;
	uint8_t SpeechVolume = 200;
	float AmbientFactor = 0.7f;
};
