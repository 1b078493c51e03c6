#pragma once

#include "package/nativeclassdecl.h"
#include "package/propertyoffset.h"
#include "package/propertyoffsets_core.h"

#include <string>

// The Core classes beyond the object model and the property types. None keeps
// native state: their behaviour is their script code and their natives.

// The object of the script class Package (a package's group objects); not the
// package file itself (class Package in the package library).
QE_DECLARE_NATIVE_CLASS(UPackage, UObject)

class UCommandlet : public UObject
{
	QE_NATIVE_CLASS(UCommandlet)
public:
	using UObject::UObject;

	// Script properties, through the offsets bound at start-up (PropOffsets_Commandlet).
	std::string& HelpCmd() { return PropertyRef<std::string>(this, PropOffsets_Commandlet.HelpCmd); }
	PropertyArray<std::string, 16>& HelpDesc() { return PropertyRef<PropertyArray<std::string, 16>>(this, PropOffsets_Commandlet.HelpDesc); }
	std::string& HelpOneLiner() { return PropertyRef<std::string>(this, PropOffsets_Commandlet.HelpOneLiner); }
	PropertyArray<std::string, 16>& HelpParm() { return PropertyRef<PropertyArray<std::string, 16>>(this, PropOffsets_Commandlet.HelpParm); }
	std::string& HelpUsage() { return PropertyRef<std::string>(this, PropOffsets_Commandlet.HelpUsage); }
	std::string& HelpWebLink() { return PropertyRef<std::string>(this, PropOffsets_Commandlet.HelpWebLink); }
	BitfieldBool IsClient() { return PropertyBool(this, PropOffsets_Commandlet.IsClient); }
	BitfieldBool IsEditor() { return PropertyBool(this, PropOffsets_Commandlet.IsEditor); }
	BitfieldBool IsServer() { return PropertyBool(this, PropOffsets_Commandlet.IsServer); }
	BitfieldBool LazyLoad() { return PropertyBool(this, PropOffsets_Commandlet.LazyLoad); }
	BitfieldBool LogToStdout() { return PropertyBool(this, PropOffsets_Commandlet.LogToStdout); }
	BitfieldBool ShowBanner() { return PropertyBool(this, PropOffsets_Commandlet.ShowBanner); }
	BitfieldBool ShowErrorCount() { return PropertyBool(this, PropOffsets_Commandlet.ShowErrorCount); }
};

class USimpleCommandlet : public UCommandlet
{
	QE_NATIVE_CLASS(USimpleCommandlet)
public:
	using UCommandlet::UCommandlet;

	// Script properties, through the offsets bound at start-up (PropOffsets_SimpleCommandlet).
	int32_t& intparm() { return PropertyRef<int32_t>(this, PropOffsets_SimpleCommandlet.intparm); }
};

class USubsystem : public UObject
{
	QE_NATIVE_CLASS(USubsystem)
public:
	using UObject::UObject;

	// Script properties, through the offsets bound at start-up (PropOffsets_Subsystem).
	template<typename T> decltype(auto) ExecVtbl() { return PropertyAccess<T>(this, PropOffsets_Subsystem.ExecVtbl); }
};

QE_DECLARE_NATIVE_CLASS(ULanguage, UObject)
