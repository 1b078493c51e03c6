#pragma once

#include "core/nativeclassdecl.h"

// The Core classes beyond the object model and the property types. None keeps
// native state: their behaviour is their script code and their natives.

// The object of the script class Package (a package's group objects); not the
// package file itself (class Package in the package library).
QE_DECLARE_NATIVE_CLASS(UPackage, UObject)
QE_DECLARE_NATIVE_CLASS(UCommandlet, UObject)
QE_DECLARE_NATIVE_CLASS(USimpleCommandlet, UCommandlet)
QE_DECLARE_NATIVE_CLASS(USubsystem, UObject)
QE_DECLARE_NATIVE_CLASS(ULanguage, UObject)
