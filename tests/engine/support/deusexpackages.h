#pragma once

#include "standinbotpack.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace enginetest
{
	// One stand-in package of Deus Ex's script classes.
	struct StandInPackage
	{
		std::string Name;
		std::vector<StandInClass> Classes;
		std::vector<StandInObject> Objects = {};
	};

	// The packages Extension, DeusEx, DeusExText, ConSys and DeusExConText
	// (which holds the object ConMissionList of class
	// ConSys.ConversationMissionList), in the order they can be written: every class whose properties the engine binds by name,
	// with those properties, in the game's class tree (the windows under
	// Extension.Window, PlayerPawnExt under the real Engine.PlayerPawn), and
	// the bases they need. PlayerPawnExt, ScriptedPawn and DeusExDecoration
	// also declare the properties that only Deus Ex's Actor and Pawn have
	// (BindName, Alliance, ...). A property named like a (bool) in the list is
	// a bool, and so is one named b<Capital>; the window tree's links,
	// positions and alignments have their script types; the rest are ints.
	std::vector<StandInPackage> DeusExStandInPackages();

	// Writes those packages into the game folder's System folder, leaving out
	// the classes named (a class left out that another one derives from takes
	// that one along).
	void WriteDeusExStandIns(const std::filesystem::path& gameFolder, const std::set<std::string>& leftOut = {});

	// Replaces the game folder's System/Core.u (a link to the real one is
	// replaced, never written through) by a copy whose Object declares
	// ObjectInternal as six ints, as Deus Ex's Core does: the 469 releases
	// declare six pointers, which lays Object out in 80 bytes where Deus Ex
	// expects 56. Only the class of that one property export changes, from
	// Core.PointerProperty to Core.IntProperty. Call it after writing the
	// stand-ins (their writer reads the game as 469d). Raises when the file
	// is no package or lacks that export or those imports.
	void WriteDeusExCore(const std::filesystem::path& gameFolder);
}
