#pragma once

// The second title's game-state tokens: which actors of a level are present
// in the player's current stretch of the story.

#include <cstdint>
#include <string>

class ULevel;
class UObject;

// The string property's value; empty when the object (or its class) lacks it.
std::string GetStringPropertyOrEmpty(UObject* object, const char* name);
// Every ASCII letter upper-cased.
std::string UppercaseString(std::string text);
// The number of a token "GSTATE<digits>" in any case (".unr" dropped first); -1 otherwise.
int32_t ParseGameStateNumber(const std::string& text);
// "GSTATE" and the number zero-filled to at least 3 digits.
std::string FormatGameStateToken(int32_t number);

namespace GameState
{
	// Evaluates every actor of the level against the player's
	// CurrentGameState: sets its bInCurrentGameState from its Group tokens
	// and ExcludeGameStates, and raises OnResolveGameState on it.
	void ResolveForLevel(ULevel* level);
}
