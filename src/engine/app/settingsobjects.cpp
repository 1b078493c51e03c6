/*
 * Answers, changes, loads and saves the settings of two objects by key. For the client, one table
 * ties each key to a member pointer; lookup, load and save go through it, and std::visit picks the
 * conversion by the member's type. The network device has no table: it answers its class and logs
 * other queries. Setting a property writes to the System ini at once, while SaveConfig writes the
 * whole table. The paths that touch the ini need the object's package to have a manager, otherwise
 * an error is raised.
 */
#include "app/engineclasses.h"
#include "app/netclasses.h"

#include "core/logger.h"
#include "package/inifile.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include <variant>

// The client and network device settings objects. Their settings live in
// native members, are answered and changed by key (case-insensitive), and go
// to the System ini under the object's class path.

namespace
{
	using ClientMember = std::variant<bool UQuorvelClient::*, int32_t UQuorvelClient::*, float UQuorvelClient::*, std::string UQuorvelClient::*>;

	struct ClientSetting
	{
		const char* key;
		// The alternative held here fixes the setting's type, so a new setting of a listed type
		// needs a member and a table row but no change to the conversion functions.
		ClientMember member;
	};

	// In the order of loading and saving.
	const ClientSetting ClientSettings[] = {
		{ "StartupFullscreen", &UQuorvelClient::StartupFullscreen },
		{ "WindowedViewportX", &UQuorvelClient::WindowedViewportX },
		{ "WindowedViewportY", &UQuorvelClient::WindowedViewportY },
		{ "WindowedColorBits", &UQuorvelClient::WindowedColorBits },
		{ "FullscreenViewportX", &UQuorvelClient::FullscreenViewportX },
		{ "FullscreenViewportY", &UQuorvelClient::FullscreenViewportY },
		{ "FullscreenColorBits", &UQuorvelClient::FullscreenColorBits },
		{ "Brightness", &UQuorvelClient::Brightness },
		{ "UseJoystick", &UQuorvelClient::UseJoystick },
		{ "UseDirectInput", &UQuorvelClient::UseDirectInput },
		{ "MinDesiredFrameRate", &UQuorvelClient::MinDesiredFrameRate },
		{ "Decals", &UQuorvelClient::Decals },
		{ "NoDynamicLights", &UQuorvelClient::NoDynamicLights },
		{ "TextureDetail", &UQuorvelClient::TextureDetail },
		{ "SkinDetail", &UQuorvelClient::SkinDetail },
	};

	// Scans the table and returns a pointer into it, valid for the whole process, or null for an
	// unknown key.
	const ClientSetting* FindClientSetting(const NameString& key)
	{
		for (const ClientSetting& setting : ClientSettings)
		{
			if (key == NameString(setting.key))
				return &setting;
		}
		return nullptr;
	}

	std::string ClientValueText(UQuorvelClient& client, const ClientMember& member)
	{
		// The lambda is instantiated once per member type, and if constexpr drops the branches
		// that would not compile for it. T is decayed because value is a const reference, which
		// would equal none of the compared types.
		return std::visit(
			[&](auto pointer) -> std::string {
				const auto& value = client.*pointer;
				using T = std::decay_t<decltype(value)>;
				if constexpr (std::is_same_v<T, bool>)
					return IniBoolToString(value);
				else if constexpr (std::is_same_v<T, int32_t>)
					return IniIntToString(value);
				else if constexpr (std::is_same_v<T, float>)
					return IniFloatToString(value);
				else
					return value;
			},
			member);
	}

	void SetClientValue(UQuorvelClient& client, const ClientMember& member, const std::string& text)
	{
		std::visit(
			[&](auto pointer) {
				auto& value = client.*pointer;
				using T = std::decay_t<decltype(value)>;
				if constexpr (std::is_same_v<T, bool>)
					value = IniValueToBool(text);
				else if constexpr (std::is_same_v<T, int32_t>)
					value = IniValueToInt(text);
				else if constexpr (std::is_same_v<T, float>)
					value = IniValueToFloat(text);
				else
					value = text;
			},
			member);
	}

	// The member's present value goes in as the getter's last argument, and the result is stored
	// back over it.
	void LoadClientValue(UQuorvelClient& client, const ClientMember& member, const IniFile& ini, const NameString& section, const NameString& key)
	{
		std::visit(
			[&](auto pointer) {
				auto& value = client.*pointer;
				using T = std::decay_t<decltype(value)>;
				if constexpr (std::is_same_v<T, bool>)
					value = ini.GetBool(section, key, value);
				else if constexpr (std::is_same_v<T, int32_t>)
					value = ini.GetInt(section, key, value);
				else if constexpr (std::is_same_v<T, float>)
					value = ini.GetFloat(section, key, value);
				else
					value = ini.GetString(section, key, value);
			},
			member);
	}

	// The settings objects live in the Transient package of the engine's manager.
	PackageManager& SettingsObjectManager(UObject* object)
	{
		// The return below dereferences both pointers, so this relies on ThrowError not returning.
		if (!object->Package || !object->Package->GetPackageManager())
			ThrowError("Settings object " + object->Name.ToString() + " belongs to no package manager");
		return *object->Package->GetPackageManager();
	}
}

std::string UQuorvelClient::GetPropertyAsString(const NameString& name)
{
	if (name == "Class")
		return "class'" + ConfigName + "'";
	if (const ClientSetting* setting = FindClientSetting(name))
		return ClientValueText(*this, setting->member);
	// An unknown key gives the empty text, just as an empty string setting does; only the log
	// tells them apart.
	LogMessage("Queried unknown property for Quorvel.ViewportManager: " + name.ToString());
	return {};
}

void UQuorvelClient::SetPropertyFromString(const NameString& name, const std::string& value)
{
	// "Class" is read only: it is an unknown key here.
	const ClientSetting* setting = name == "Class" ? nullptr : FindClientSetting(name);
	if (setting)
		SetClientValue(*this, setting->member, value);
	else
		LogMessage("Setting unknown property for Quorvel.ViewportManager: " + name.ToString());
	// Runs for unknown keys too, so their text reaches the ini though no member changed. The text
	// is stored as given, not as parsed into the member.
	SettingsObjectManager(this).SetIniValue("System", NameString(ConfigName), name, value);
}

void UQuorvelClient::SaveConfig()
{
	PackageManager& manager = SettingsObjectManager(this);
	// Below engine version 220 nothing is saved; LoadSettings has the same limit.
	if (manager.GetLaunchInfo().EngineVersion < 220)
		return;
	for (const ClientSetting& setting : ClientSettings)
		manager.SetIniValue("System", NameString(ConfigName), NameString(setting.key), ClientValueText(*this, setting.member));
}

void UQuorvelClient::LoadSettings(const NameString& section)
{
	PackageManager& manager = SettingsObjectManager(this);
	if (manager.GetLaunchInfo().EngineVersion < 220)
		return;
	// None stands for the object's own class path. SaveConfig writes under ConfigName whatever
	// section was loaded here.
	NameString from = section.IsNone() ? NameString(ConfigName) : section;
	std::unique_ptr<IniFile> ini = manager.CopyIniFile("System");
	for (const ClientSetting& setting : ClientSettings)
		LoadClientValue(*this, setting.member, *ini, from, NameString(setting.key));
}

std::string UQuorvelNetworkDevice::GetPropertyAsString(const NameString& name)
{
	if (name == "Class")
		return "class'" + ConfigName + "'";
	LogMessage("Queried unknown property for QuorvelNetworkDevice: " + name.ToString());
	return {};
}

void UQuorvelNetworkDevice::SetPropertyFromString(const NameString& name, const std::string& value)
{
	// No key can be set on this object, so each is logged, "Class" included, and still written to
	// the ini.
	LogMessage("Setting unknown property for QuorvelNetworkDevice: " + name.ToString());
	SettingsObjectManager(this).SetIniValue("System", NameString(ConfigName), name, value);
}
