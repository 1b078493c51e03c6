#pragma once

#include <string>

class UObject;

// The natives of script class Actor, registered by RegisterActorNatives group
// by group; each group registers its own rows (class name "Actor") with the
// variants the running game's launch record chooses.

// Spawning, moving and colliding, timers and latent waits, queries, the map
// and skin lists, the colour operators and the stubs.
void RegisterActorCoreNatives();
// Trace, FastTrace and the traces only some games declare.
void RegisterActorTraceNatives();
// Playing, looping and tweening animations, and Deus Ex's blend channels.
void RegisterActorAnimationNatives();
// The foreach iterators over actors and traces.
void RegisterActorIteratorNatives();
// Sounds and noises.
void RegisterActorSoundNatives();
// The render bounds.
void RegisterActorBoundsNatives();
// The body of Actor.ConsoleCommand: self must be an actor; the result is the
// engine console's text answer. PlayerPawn registers the same function again.
void ActorConsoleCommand(UObject* self, const std::string& command, std::string& result);

// The latent actions of class Actor and their poll indices.
void RegisterActorLatentActions();
