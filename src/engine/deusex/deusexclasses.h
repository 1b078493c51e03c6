#pragma once

#include "deusex/extension.h"

#include <ctime>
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
// The script class DeusExSaveInfo: the description of one saved game.
class UDXSaveInfo : public UObject
{
	QE_NATIVE_CLASS(UDXSaveInfo)
public:
	using UObject::UObject;

	// Writes the local time now into Year, Month, Day, Hour, Minute and Second.
	void UpdateTimeStamp();
	// Writes the broken-down time's fields as they are: Year counts from
	// 1900 and Month from 0.
	void SetTimeStamp(const std::tm& time);
};
QE_DECLARE_NATIVE_CLASS(UDeusExPlayer, UPlayerPawnExt)
QE_DECLARE_NATIVE_CLASS(UScriptedPawn, UPawn)
QE_DECLARE_NATIVE_CLASS(UDeusExDecoration, UDecoration)
