#include "audio/audioclasses.h"

#include "core/errors.h"
#include "package/inifile.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// The audio settings in the System ini: read from a section the Engine
// names (a game's own audio driver section on a first run) or the settings
// section, always written to the settings section.

namespace
{
	enum class AudioSettingKind
	{
		Bool,
		Int,
		Frequency,
		Volume,
		Float
	};

	struct AudioSetting
	{
		const char* key;
		AudioSettingKind kind;
		uint8_t UQuorvelAudioDevice::*byteMember = nullptr;
		int32_t UQuorvelAudioDevice::*intMember = nullptr;
		float UQuorvelAudioDevice::*floatMember = nullptr;
	};

	// In the order of loading and saving.
	const AudioSetting AudioSettings[] = {
		{ "UseFilter", AudioSettingKind::Bool, &UQuorvelAudioDevice::UseFilter },
		{ "UseSurround", AudioSettingKind::Bool, &UQuorvelAudioDevice::UseSurround },
		{ "UseStereo", AudioSettingKind::Bool, &UQuorvelAudioDevice::UseStereo },
		{ "UseCDMusic", AudioSettingKind::Bool, &UQuorvelAudioDevice::UseCDMusic },
		{ "UseDigitalMusic", AudioSettingKind::Bool, &UQuorvelAudioDevice::UseDigitalMusic },
		{ "UseSpatial", AudioSettingKind::Bool, &UQuorvelAudioDevice::UseSpatial },
		{ "UseReverb", AudioSettingKind::Bool, &UQuorvelAudioDevice::UseReverb },
		{ "Use3dHardware", AudioSettingKind::Bool, &UQuorvelAudioDevice::Use3dHardware },
		{ "LowSoundQuality", AudioSettingKind::Bool, &UQuorvelAudioDevice::LowSoundQuality },
		{ "ReverseStereo", AudioSettingKind::Bool, &UQuorvelAudioDevice::ReverseStereo },
		{ "Latency", AudioSettingKind::Int, nullptr, &UQuorvelAudioDevice::Latency },
		{ "OutputRate", AudioSettingKind::Frequency, nullptr, &UQuorvelAudioDevice::OutputRate },
		{ "Channels", AudioSettingKind::Int, nullptr, &UQuorvelAudioDevice::Channels },
		{ "MusicVolume", AudioSettingKind::Volume, &UQuorvelAudioDevice::MusicVolume },
		{ "SoundVolume", AudioSettingKind::Volume, &UQuorvelAudioDevice::SoundVolume },
		{ "SpeechVolume", AudioSettingKind::Volume, &UQuorvelAudioDevice::SpeechVolume },
		{ "AmbientFactor", AudioSettingKind::Float, nullptr, nullptr, &UQuorvelAudioDevice::AmbientFactor },
	};

	PackageManager& AudioSettingsManager(UObject* object)
	{
		if (!object->Package || !object->Package->GetPackageManager())
			ThrowError("Settings object " + object->Name.ToString() + " belongs to no package manager");
		return *object->Package->GetPackageManager();
	}

	bool SkipsSetting(const AudioSetting& setting, const GameLaunchInfo& game)
	{
		return std::string(setting.key) == "SpeechVolume" && !game.IsDeusEx();
	}

	// The second Harry Potter title keeps the music and sound volumes as
	// fractions of full volume.
	bool VolumeAsFraction(const AudioSetting& setting, const GameLaunchInfo& game)
	{
		std::string key = setting.key;
		return game.IsHP2() && (key == "MusicVolume" || key == "SoundVolume");
	}
}

void UQuorvelAudioDevice::LoadSettings(const NameString& section)
{
	PackageManager& manager = AudioSettingsManager(this);
	const GameLaunchInfo& game = manager.GetLaunchInfo();
	NameString from = section.IsNone() ? NameString(ClassPath) : section;
	std::unique_ptr<IniFile> ini = manager.CopyIniFile("System");
	for (const AudioSetting& setting : AudioSettings)
	{
		if (SkipsSetting(setting, game))
			continue;
		NameString key(setting.key);
		switch (setting.kind)
		{
		case AudioSettingKind::Bool:
			this->*setting.byteMember = ini->GetBool(from, key, this->*setting.byteMember != 0) ? 1 : 0;
			break;
		case AudioSettingKind::Int:
			this->*setting.intMember = ini->GetInt(from, key, this->*setting.intMember);
			break;
		case AudioSettingKind::Frequency:
			this->*setting.intMember = ini->GetFrequency(from, key, this->*setting.intMember);
			break;
		case AudioSettingKind::Volume:
			if (VolumeAsFraction(setting, game))
			{
				std::string text = ini->GetValue(from, key);
				char* end = nullptr;
				double value = std::strtod(text.c_str(), &end);
				if (!text.empty() && end != text.c_str() && std::isfinite(value))
					this->*setting.byteMember = uint8_t(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
			}
			else
			{
				this->*setting.byteMember = uint8_t(ini->GetInt(from, key, this->*setting.byteMember) & 0xff);
			}
			break;
		case AudioSettingKind::Float:
			this->*setting.floatMember = ini->GetFloat(from, key, this->*setting.floatMember);
			break;
		}
	}
}

void UQuorvelAudioDevice::SaveConfig()
{
	PackageManager& manager = AudioSettingsManager(this);
	const GameLaunchInfo& game = manager.GetLaunchInfo();
	for (const AudioSetting& setting : AudioSettings)
	{
		if (SkipsSetting(setting, game))
			continue;
		std::string text;
		switch (setting.kind)
		{
		case AudioSettingKind::Bool: text = IniBoolToString(this->*setting.byteMember != 0); break;
		case AudioSettingKind::Int: text = IniIntToString(this->*setting.intMember); break;
		case AudioSettingKind::Frequency: text = IniFrequencyToString(this->*setting.intMember); break;
		case AudioSettingKind::Volume:
			if (VolumeAsFraction(setting, game))
				text = IniFloatToString(float(this->*setting.byteMember) / 255.0f);
			else
				text = IniIntToString(this->*setting.byteMember);
			break;
		case AudioSettingKind::Float: text = IniFloatToString(this->*setting.floatMember); break;
		}
		manager.SetIniValue("System", NameString(ClassPath), NameString(setting.key), text);
	}
}
