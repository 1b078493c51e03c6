#pragma once

#include <cstdint>
#include <string>

class PackageManager;
class UActor;
class UObject;

// The lists that Actor's static natives step through: the map files, the
// skins and the localisation records of a meta class, and the engine's
// default texture.

// The map file after (direction 1) or before (-1) the current one among the
// map files whose names begin with the prefix (in any letter case), in the
// manager's order and wrapping round. The current map is found only by its
// exact spelling; an empty, "None" or unknown current map gives the first
// match. "" when no map matches.
std::string NextMapName(PackageManager& manager, const std::string& prefix, const std::string& currentMap, int32_t direction);

// The same over the localised Texture records whose object names begin with
// the prefix (letter case counts; a prefix "Package/Text" uses the text after
// the last "/"), the current skin found by name without regard to case. Both
// results are empty when no record matches.
void NextSkin(PackageManager& manager, const std::string& prefix, const std::string& currentSkin, int32_t direction, std::string& skinName, std::string& skinDescription);

// Entry number of the localised records of the meta class: its object name
// and description; both empty outside the list.
void IntEntry(PackageManager& manager, const std::string& metaClass, int32_t number, std::string& name, std::string& description);

// The object DefaultTexture of class Texture in package Engine, of the game
// that runs the actor; null when the package has none.
UObject* EngineDefaultTexture(UActor* actor);
