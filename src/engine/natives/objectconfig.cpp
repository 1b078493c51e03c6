// The natives of script class Object that reach configuration, the text form
// of properties, localised text, the log and the engine clock.

#include "natives/objectnatives.h"

#include "core/errors.h"
#include "core/logger.h"
#include "package/propertyoffset.h"
#include "core/runninggame.h"
#include "package/uobject.h"
#include "natives/objectservices.h"
#include "package/classconfignatives.h"
#include "package/packagemanager.h"
#include "package/plainfilename.h"
#include "vm/nativebinding.h"
#include "vm/nativefunctions.h"

#include <optional>
#include <string>

namespace
{
	const char* const ObjectClass = "Object";

	/////////////////////////////////////////////////////////////////////////
	// Configuration

	void SaveConfig(UObject* self)
	{
		ObjectSaveConfig(self);
	}

	// Takes the optional flag so that the parameter count matches the one-parameter declaration it
	// is bound to, then ignores it: ObjectSaveConfig runs whether the flag is true, false or
	// omitted.
	void SaveConfigWithFlag(UObject* self, std::optional<bool>)
	{
		LogUnimplemented("Object.SaveConfig() [U227k - bNoWriteINI parameter not implemented]");
		ObjectSaveConfig(self);
	}

	void StaticSaveConfig(UObject* self)
	{
		ObjectStaticSaveConfig(self);
	}

	// Bound under two names, ClearConfig and StaticClearConfig. An omitted property name reaches
	// ObjectClearConfig as the empty string, so both cases go through one call.
	void ClearConfig(UObject* self, std::optional<std::string> propertyName)
	{
		ObjectClearConfig(self, propertyName.value_or(std::string()));
	}

	// The text comes back through value, the first script parameter, while the native's own result
	// is the flag ObjectGetDefaultValue returns. An omitted index reads element 0.
	void GetDefaultValue(std::string& value, UObject* object, std::string propertyName, std::optional<int32_t> index, BitfieldBool& result)
	{
		result = ObjectGetDefaultValue(object, propertyName, index.value_or(0), value);
	}

	// Changes no configuration; a script that calls it gets a log entry and carries on.
	void ResetConfig()
	{
		LogUnimplemented("Object.ResetConfig");
	}

	void GetLanguage(UObject* self, std::string& result)
	{
		result = RunningPackageManager(self).Language;
	}

	// The ini file a script names ("Nerf.ini" and "Nerf" are one file). Only a
	// plain file name may become a path: anything else is refused as the ini
	// files refuse it.
	NameString ScriptIniName(const std::string& fileName)
	{
		// Cuts at the first dot, not the last: "Nerf.ini" has it at 4 and gives "Nerf", and
		// "a.b.ini" gives "a". Without a dot, find returns npos and substr keeps the whole name.
		std::string name = fileName.substr(0, fileName.find('.'));
		// The test sees the part before the dot, which is what goes on to the package manager.
		// "Dir/Nerf.ini" is therefore tested as "Dir/Nerf", with its separator still in place.
		if (!IsPlainFileName(name))
			ThrowError("Invalid ini file name '" + fileName + "': only a plain file name can name an ini file");
		return NameString(name);
	}

	void GetConfigString(UObject* self, std::string section, std::string key, std::string fileName, std::string& result)
	{
		// A refused file name raises while the arguments are being built, so result is not written
		// in that case.
		result = RunningPackageManager(self).GetIniValue(ScriptIniName(fileName), NameString(section), NameString(key), std::string(), 0);
	}

	void SetConfigString(UObject* self, std::string section, std::string key, std::string value, std::string fileName)
	{
		// Uses the same name mapping as GetConfigString, so a value set under "Nerf.ini" is looked
		// up in the same file when read back under "Nerf".
		RunningPackageManager(self).SetIniValue(ScriptIniName(fileName), NameString(section), NameString(key), value, 0);
	}

	/////////////////////////////////////////////////////////////////////////
	// Properties

	void GetPropertyText(UObject* self, std::string propertyName, std::string& result)
	{
		NameString name(propertyName);
		// The property is looked up first, so a name the object does not have gives the empty
		// string and never reaches GetPropertyAsString.
		result = self->HasProperty(name) ? self->GetPropertyAsString(name) : std::string();
	}

	void SetPropertyText(UObject* self, std::string propertyName, std::string value)
	{
		// There is no HasProperty test here as there is in GetPropertyText; what happens for an
		// unknown name is up to SetPropertyFromString.
		self->SetPropertyFromString(NameString(propertyName), value);
	}

	/////////////////////////////////////////////////////////////////////////
	// Localisation, the log and the clock

	void Localize(UObject* self, std::string section, std::string key, std::string package, std::string& result)
	{
		// Script passes section, key, package, but the package manager takes the package first.
		// Keep this reordering when touching either side.
		result = RunningPackageManager(self).Localize(NameString(package), NameString(section), NameString(key), 0);
	}

	void Log(std::string text, std::optional<NameString> tag)
	{
		// A tag of Init with the text "ready" logs "[Init] ready"; an omitted tag logs the bare
		// text.
		if (tag)
			LogMessage("[" + tag->ToString() + "] " + text);
		else
			LogMessage(text);
	}

	void Warn(std::string text)
	{
		LogMessage("Warning: " + text);
	}

	void AppSeconds(float& result)
	{
		// The result is single precision, so its steps grow with the clock: from 131072 on,
		// neighbouring values are 1/64 apart.
		result = float(ObjectNativesHost::Get().EngineClock());
	}

	void AppInEditor(BitfieldBool& result)
	{
		result = false;
	}

	// Drops the request, which agrees with IsUTracing answering false whatever was set before.
	void SetUTracing(bool)
	{
	}

	void IsUTracing(BitfieldBool& result)
	{
		result = false;
	}

	/////////////////////////////////////////////////////////////////////////

	void RegisterEveryGame()
	{
		// The number in the binder's name counts the script values including the result, but not a
		// leading self: Localize has section, key, package and result, hence 4. It has to change
		// along with the function's signature.
		RegisterVMNativeFunc_2(ObjectClass, "GetPropertyText", &GetPropertyText, 0);
		RegisterVMNativeFunc_4(ObjectClass, "Localize", &Localize, 0);
		RegisterVMNativeFunc_2(ObjectClass, "Log", &Log, 231);
		RegisterVMNativeFunc_0(ObjectClass, "ResetConfig", &ResetConfig, 0);
		// Both forms share the name and index 536 but differ in parameter count, so one of them is
		// bound, chosen by the running patch.
		if (RunningGame().IsUnreal227Patch11())
			RegisterVMNativeFunc_1(ObjectClass, "SaveConfig", &SaveConfigWithFlag, 536);
		else
			RegisterVMNativeFunc_0(ObjectClass, "SaveConfig", &SaveConfig, 536);
		RegisterVMNativeFunc_2(ObjectClass, "SetPropertyText", &SetPropertyText, 0);
		RegisterVMNativeFunc_0(ObjectClass, "StaticSaveConfig", &StaticSaveConfig, 0);
		RegisterVMNativeFunc_1(ObjectClass, "Warn", &Warn, 232);
	}

	void RegisterUnreal227()
	{
		RegisterVMNativeFunc_1(ObjectClass, "AppInEditor", &AppInEditor, 645);
		RegisterVMNativeFunc_1(ObjectClass, "AppSeconds", &AppSeconds, 643);
		// Index 537 is a stub here, while the Unreal Tournament block binds the same name and
		// index to the ClearConfig function above.
		RegisterObjectStub("ClearConfig", 537, "Object.ClearConfig() [U227]");
		RegisterObjectStub("ExportFullProperties", 0, "Object.ExportFullProperties() [U227]");
		RegisterObjectStub("GetDefaultObject", 637, "Object.GetDefaultObject() [U227]");
		RegisterObjectStub("ImportFullProperties", 0, "Object.ImportFullProperties() [U227]");
	}
}

void RegisterObjectConfigNatives(ObjectNativeBlock block)
{
	switch (block)
	{
	case ObjectNativeBlock::EveryGame:
		RegisterEveryGame();
		break;
	case ObjectNativeBlock::Unreal227:
		RegisterUnreal227();
		break;
	case ObjectNativeBlock::HarryPotter:
		RegisterVMNativeFunc_1(ObjectClass, "GetLanguage", &GetLanguage, 0);
		break;
	case ObjectNativeBlock::UnrealTournament:
		// What the 469 releases add: clearing configuration and reading a
		// property's default value; script tracing is never on.
		if (RunningGame().MajorPatch >= 469)
		{
			RegisterVMNativeFunc_1(ObjectClass, "ClearConfig", &ClearConfig, 537);
			RegisterVMNativeFunc_1(ObjectClass, "StaticClearConfig", &ClearConfig, 0);
			RegisterVMNativeFunc_5(ObjectClass, "GetDefaultValue", &GetDefaultValue, 0);
			RegisterVMNativeFunc_1(ObjectClass, "SetUTracing", &SetUTracing, 0);
			RegisterVMNativeFunc_1(ObjectClass, "IsUTracing", &IsUTracing, 0);
		}
		break;
	case ObjectNativeBlock::Nerf:
		RegisterVMNativeFunc_4(ObjectClass, "SetConfigString", &SetConfigString, 739);
		RegisterVMNativeFunc_4(ObjectClass, "GetConfigString", &GetConfigString, 740);
		break;
	default:
		break;
	}
}
