#pragma once

#include "core/color.h"
#include "deusex/extension.h"

#include <ctime>
#include <filesystem>
#include <string>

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
// The script class DeusExTextParser: hands out one ExtString's mark-up piece
// by piece (deusex/textparser.h has the rules).
class UDXTextParser : public UObject
{
	QE_NATIVE_CLASS(UDXTextParser)
public:
	using UObject::UObject;

	// Looks the ExtString up in the package ("DeusExQuotes" for None,
	// "DeusExText" for an empty package name); true when it was found.
	bool OpenText(const NameString& textName, const std::string& packageName);
	void CloseText();
	// Reads the next piece into the last-piece properties; false at the end.
	bool ProcessText();
	bool IsEOF();
	uint8_t GetTag();
	std::string GetText();
	NameString GetName();
	Color GetColor();
	void GetEmailInfo(std::string& name, std::string& subject, std::string& from, std::string& to, std::string& cc);
	void GetFileInfo(std::string& fileName, std::string& description);
	void SetPlayerName(const std::string& name);

	// The open text, which stays its package's; null while closed.
	UDXExtString* textObject = nullptr;

private:
	const std::string* OpenString();
};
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
// The script class DeusExPlayer.
class UDeusExPlayer : public UPlayerPawnExt
{
	QE_NATIVE_CLASS(UDeusExPlayer)
public:
	using UPlayerPawnExt::UPlayerPawnExt;

	// The player's one game directory: made on the first request, kept for
	// the player's life.
	UDXGameDirectory* CreateGameDirectoryObject();
	// The directory lives in memory only: no script property, never saved.
	GCBlock* MarkReferences(GCBlock* head) override;

	UDXGameDirectory* GameDirectory = nullptr;
};
QE_DECLARE_NATIVE_CLASS(UScriptedPawn, UPawn)
QE_DECLARE_NATIVE_CLASS(UDeusExDecoration, UDecoration)
