/*
 * Moves five boolean render switches between the device object's members and text values in the
 * "System" ini. One table of keys and member pointers drives the lookup by name, the saving and
 * the loading, so a switch added there takes part in all three. Writing and loading reach the ini
 * through the object's package manager.
 */
#include "render/renderclasses.h"

#include "core/logger.h"
#include "package/inifile.h"
#include "package/package.h"
#include "package/packagemanager.h"

namespace
{
	struct RenderSwitch
	{
		const char* key;
		// A pointer to member, not an address: it needs an object, as in this->*entry.member.
		bool UQuorvelRenderDevice::*member;
	};

	// In the order of loading and saving.
	const RenderSwitch RenderSwitches[] = {
		{ "Translucency", &UQuorvelRenderDevice::Translucency },
		{ "VolumetricLighting", &UQuorvelRenderDevice::VolumetricLighting },
		{ "ShinySurfaces", &UQuorvelRenderDevice::ShinySurfaces },
		{ "Coronas", &UQuorvelRenderDevice::Coronas },
		{ "HighDetailActors", &UQuorvelRenderDevice::HighDetailActors },
	};

	const RenderSwitch* FindRenderSwitch(const NameString& key)
	{
		for (const RenderSwitch& entry : RenderSwitches)
		{
			if (key == NameString(entry.key))
				return &entry;
		}
		return nullptr;
	}

	PackageManager& SettingsObjectManager(UObject* object)
	{
		// Both links are tested before the dereference below, so an object without a package ends
		// in an error that gives its name.
		if (!object->Package || !object->Package->GetPackageManager())
			ThrowError("Settings object " + object->Name.ToString() + " belongs to no package manager");
		return *object->Package->GetPackageManager();
	}
}

std::string UQuorvelRenderDevice::GetPropertyAsString(const NameString& name)
{
	// Not a switch, so it is answered before the table: a ConfigName of X gives class'X'.
	if (name == "Class")
		return "class'" + ConfigName + "'";
	if (const RenderSwitch* entry = FindRenderSwitch(name))
		return IniBoolToString(this->*entry->member);
	LogMessage("Queried unknown property for QuorvelRenderDevice: " + name.ToString());
	return {};
}

void UQuorvelRenderDevice::SetPropertyFromString(const NameString& name, const std::string& value)
{
	if (const RenderSwitch* entry = FindRenderSwitch(name))
		this->*entry->member = IniValueToBool(value);
	else
		LogMessage("Setting unknown property for QuorvelRenderDevice: " + name.ToString());
	// Stores the text as it was passed, not the parsed boolean, and does so for unknown names too.
	SettingsObjectManager(this).SetIniValue("System", NameString(ConfigName), name, value);
}

void UQuorvelRenderDevice::SaveConfig()
{
	PackageManager& manager = SettingsObjectManager(this);
	for (const RenderSwitch& entry : RenderSwitches)
		manager.SetIniValue("System", NameString(ConfigName), NameString(entry.key), IniBoolToString(this->*entry.member));
}

void UQuorvelRenderDevice::LoadSettings(const NameString& section)
{
	PackageManager& manager = SettingsObjectManager(this);
	// SaveConfig writes under ConfigName whatever section was loaded here.
	NameString from = section.IsNone() ? NameString(ConfigName) : section;
	std::unique_ptr<IniFile> ini = manager.CopyIniFile("System");
	// The present value goes in as the default, so a missing key leaves its switch unchanged.
	for (const RenderSwitch& entry : RenderSwitches)
		this->*entry.member = ini->GetBool(from, NameString(entry.key), this->*entry.member);
}
