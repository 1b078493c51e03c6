#pragma once

#include "level/actors.h"

// The Extension package's object classes: the base of the extension objects,
// the flag classes and the extended string, and the extension player pawn.

QE_DECLARE_NATIVE_CLASS(UPlayerPawnExt, UPlayerPawn)
QE_DECLARE_NATIVE_CLASS(UExtensionObject, UObject)
QE_DECLARE_NATIVE_CLASS(UFlagBase, UExtensionObject)
QE_DECLARE_NATIVE_CLASS(UFlag, UExtensionObject)
QE_DECLARE_NATIVE_CLASS(UFlagBool, UFlag)
QE_DECLARE_NATIVE_CLASS(UFlagByte, UFlag)
QE_DECLARE_NATIVE_CLASS(UFlagFloat, UFlag)
QE_DECLARE_NATIVE_CLASS(UFlagInt, UFlag)
QE_DECLARE_NATIVE_CLASS(UFlagName, UFlag)
QE_DECLARE_NATIVE_CLASS(UFlagRotator, UFlag)
QE_DECLARE_NATIVE_CLASS(UFlagVector, UFlag)
// The script class ExtString.
QE_DECLARE_NATIVE_CLASS(UDXExtString, UObject)
