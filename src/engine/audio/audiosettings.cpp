#include "audio/audioclasses.h"
#include "audio/storyaudio.h"

#include "core/errors.h"
#include "core/logger.h"
#include "package/inifile.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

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

	const AudioSetting* FindAudioSetting(const NameString& key)
	{
		for (const AudioSetting& setting : AudioSettings)
		{
			if (key == NameString(setting.key))
				return &setting;
		}
		return nullptr;
	}

	PackageManager& AudioSettingsManager(UObject* object)
	{
		if (!object->Package || !object->Package->GetPackageManager())
			ThrowError("Settings object " + object->Name.ToString() + " belongs to no package manager");
		return *object->Package->GetPackageManager();
	}

	// The running game; a plain one (no title with rules of its own) for an
	// object outside any package manager.
	const GameLaunchInfo& RunningGame(UObject* object)
	{
		static const GameLaunchInfo none;
		if (object->Package && object->Package->GetPackageManager())
			return object->Package->GetPackageManager()->GetLaunchInfo();
		return none;
	}

	// SpeechVolume is Deus Ex's alone in the ini.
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

	std::string SettingText(UQuorvelAudioDevice* device, const AudioSetting& setting, const GameLaunchInfo& game)
	{
		switch (setting.kind)
		{
		case AudioSettingKind::Bool: return IniBoolToString(device->*setting.byteMember != 0);
		case AudioSettingKind::Int: return IniIntToString(device->*setting.intMember);
		case AudioSettingKind::Frequency: return IniFrequencyToString(device->*setting.intMember);
		case AudioSettingKind::Volume:
			if (VolumeAsFraction(setting, game))
				return FormatVolumeByte(device->*setting.byteMember);
			return IniIntToString(device->*setting.byteMember);
		case AudioSettingKind::Float: return IniFloatToString(device->*setting.floatMember);
		}
		return {};
	}

	// Parses the text with the setting's parser and stores the value; a text
	// the parser rejects raises before anything is stored.
	void SetSettingFromText(UQuorvelAudioDevice* device, const AudioSetting& setting, const std::string& text, const GameLaunchInfo& game)
	{
		switch (setting.kind)
		{
		case AudioSettingKind::Bool: device->*setting.byteMember = IniValueToBool(text) ? 1 : 0; break;
		case AudioSettingKind::Int: device->*setting.intMember = IniValueToInt(text); break;
		case AudioSettingKind::Frequency: device->*setting.intMember = IniValueToFrequency(text); break;
		case AudioSettingKind::Volume:
			// A fraction that is no number keeps the old volume; a whole
			// number keeps its low 8 bits.
			if (VolumeAsFraction(setting, game))
				device->*setting.byteMember = ParseVolumeByte(text, device->*setting.byteMember);
			else
				device->*setting.byteMember = uint8_t(IniValueToInt(text) & 0xff);
			break;
		case AudioSettingKind::Float: device->*setting.floatMember = IniValueToFloat(text); break;
		}
	}
}

std::string UQuorvelAudioDevice::GetPropertyAsString(const NameString& name)
{
	if (name == "Class")
		return "class'" + ClassPath + "'";
	if (const AudioSetting* setting = FindAudioSetting(name))
		return SettingText(this, *setting, RunningGame(this));
	LogMessage("Queried unknown property for QuorvelAudioDevice: " + name.ToString());
	return {};
}

void UQuorvelAudioDevice::SetPropertyFromString(const NameString& name, const std::string& value)
{
	PackageManager& manager = AudioSettingsManager(this);
	if (const AudioSetting* setting = FindAudioSetting(name))
		SetSettingFromText(this, *setting, value, manager.GetLaunchInfo());
	else
		LogMessage("Setting unknown property for QuorvelAudioDevice: " + name.ToString());
	manager.SetIniValue("System", NameString(ClassPath), name, value);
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
		// The current value is the default, as its text.
		std::string text = ini->GetValue(from, NameString(setting.key), SettingText(this, setting, game));
		SetSettingFromText(this, setting, text, game);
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
		manager.SetIniValue("System", NameString(ClassPath), NameString(setting.key), SettingText(this, setting, game));
	}
}

float UQuorvelAudioDevice::ReadALAudioFloat(const NameString& key, float defaultValue)
{
	std::string text = AudioSettingsManager(this).GetIniValue("System", "ALAudio.ALAudioSubsystem", key);
	if (text.empty())
		return defaultValue;
	// strtof in the "C" locale; no number, an overflow or a value that is
	// not finite gives the default.
	static locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
	const char* begin = text.c_str();
	char* end = nullptr;
	errno = 0;
	float value = strtof_l(begin, &end, cLocale);
	if (end == begin || errno == ERANGE || !std::isfinite(value))
		return defaultValue;
	return value;
}

int32_t UQuorvelAudioDevice::GetStoryChannelCount()
{
	// The fraction is dropped before the count is held to 1..32.
	float count = std::trunc(ReadALAudioFloat("Channels", 32.0f));
	return int32_t(std::clamp(count, 1.0f, 32.0f));
}

void UQuorvelAudioDevice::ApplyStoryDistanceModel(AudioDevice* device)
{
	if (!device)
		return;
	float rolloff = ReadALAudioFloat("RollOff", 1.0f);
	if (rolloff <= 0.0f)
		rolloff = 1.0f;
	float doppler = ReadALAudioFloat("DopplerFactor", 1.0f);
	// 343.3 m/s at 0.0127 m per world unit.
	device->SetDistanceModel(rolloff, doppler, 27031.496f);
}
