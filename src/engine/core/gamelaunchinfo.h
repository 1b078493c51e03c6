#pragma once

#include <cstdint>
#include <string>

// The game to run: what identifies it and how it was asked to start. Game ids
// are compared byte for byte, case included.
struct GameLaunchInfo
{
	int32_t EngineVersion = 0;
	int32_t MajorPatch = 0;
	// The patch letter counted from 1 for 'a' (11 for 227k).
	int32_t MinorPatch = 0;
	bool NoEntryMap = false;
	std::string GameName;
	std::string GameFolder;
	// The base name of the game's executable ("UnrealTournament", "DeusEx", "HP", "Game", ...).
	std::string GameExecutableName;
	std::string VersionText;
	std::string Url;

	bool IsUnreal() const { return GameExecutableName == "Unreal"; }
	bool IsUnreal227() const { return IsUnreal() && MajorPatch == 227; }
	bool IsUnreal227Patch11() const { return IsUnreal227() && MinorPatch == 11; }
	// The Windows executable and the Linux ones; discovery knows the 64-bit
	// Linux build as "ut-bin-amd64", older records name it "ut-amd64".
	bool IsUnrealTournament() const
	{
		return GameExecutableName == "UnrealTournament" || GameExecutableName == "ut-bin" || GameExecutableName == "ut-bin-x86" ||
			GameExecutableName == "ut-amd64" || GameExecutableName == "ut-bin-amd64" || GameExecutableName == "ut-bin-x64";
	}
	bool IsUnrealTournament469() const { return IsUnrealTournament() && MajorPatch == 469; }
	bool IsDeusEx() const { return GameExecutableName == "DeusEx"; }
	// The two Harry Potter titles; "Game" is the second one.
	bool IsHarryPotter() const { return GameExecutableName == "HP" || GameExecutableName == "Game"; }
	bool IsHP1() const { return GameExecutableName == "HP"; }
	bool IsHP2() const { return GameExecutableName == "Game"; }
	bool IsHP1OrHP2() const { return IsHarryPotter(); }
	bool IsKlingonHonorGuard() const { return GameExecutableName == "Klingons" || GameExecutableName == "Khg"; }
	// Exactly "nerf" or "Nerf"; no other letter case.
	bool IsNerfArenaBlast() const { return GameExecutableName == "nerf" || GameExecutableName == "Nerf"; }
};
