// Cut-scene movies: "playavi" and the intro of the games that have one.

#include "app/engine.h"

void Engine::PlayMovie(const Array<std::string>& words)
{
	// The movie player is not wired to the game window yet: the movies are
	// skipped and play goes on at once.
	(void)words;
}
