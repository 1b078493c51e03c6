#pragma once

#include "deusex/extension.h"

#include <filesystem>

// The DeusEx and DeusExText packages' native classes.

// The script class GameDirectory: lists the files of one folder.
class UDXGameDirectory : public UObject
{
	QE_NATIVE_CLASS(UDXGameDirectory)
public:
	using UObject::UObject;

	// The folder that the directory natives list.
	std::filesystem::path DirectoryPath;
};

QE_DECLARE_NATIVE_CLASS(UDeusExLevelInfo, UInfo)
// The script class DeusExTextParser.
QE_DECLARE_NATIVE_CLASS(UDXTextParser, UObject)
// The script class DeusExSaveInfo.
QE_DECLARE_NATIVE_CLASS(UDXSaveInfo, UObject)
QE_DECLARE_NATIVE_CLASS(UDeusExPlayer, UPlayerPawnExt)
QE_DECLARE_NATIVE_CLASS(UScriptedPawn, UPawn)
QE_DECLARE_NATIVE_CLASS(UDeusExDecoration, UDecoration)
