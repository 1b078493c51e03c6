#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace enginetest
{
	// Writes a stand-in Botpack.u into the game folder's System folder: each
	// class (name, base) a bare subclass of the Engine class of that name,
	// with no script of its own. Raises when a base class is missing.
	void WriteStandInBotpack(const std::filesystem::path& gameFolder, const std::vector<std::pair<std::string, std::string>>& classes);

	// The same for a package of any name: System/<packageName>.u.
	void WriteStandInPackage(const std::filesystem::path& gameFolder, const std::string& packageName, const std::vector<std::pair<std::string, std::string>>& classes);

	// The classes the entry map and the [URL] Class name of the real game
	// need: SpectatorCam, UTIntro (a GameInfo) and TMale1 (a PlayerPawn).
	std::vector<std::pair<std::string, std::string>> EntryMapBotpackClasses();

	// Those and TMale2 (a PlayerPawn): the player class the real User.ini
	// remembers, which a run's first map URL carries.
	std::vector<std::pair<std::string, std::string>> RunBotpackClasses();
}
