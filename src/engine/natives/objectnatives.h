#pragma once

#include <cstdint>

// The natives of script class Object, registered by RegisterObjectNatives in
// blocks chosen by the running game (the launch record read at registration).
// Each group below registers its own rows of one block, with the class name
// "Object" and the game variants it owns.
enum class ObjectNativeBlock
{
	// Every game.
	EveryGame,
	// Unreal 227 only: quaternions, coordinates, colour and the added string,
	// object, class, array and configuration natives.
	Unreal227,
	// Deus Ex only.
	DeusEx,
	// Engine version 219 and below: the string natives again at their old
	// indices; 220 and above: At_StrStr at 168.
	StringNumbering,
	// The two Harry Potter titles.
	HarryPotter,
	// Unreal Tournament.
	UnrealTournament,
	// Nerf Arena Blast.
	Nerf
};

void RegisterObjectOperatorNatives(ObjectNativeBlock block);
void RegisterObjectMathNatives(ObjectNativeBlock block);
void RegisterObjectStringNatives(ObjectNativeBlock block);
void RegisterObjectObjectNatives(ObjectNativeBlock block);
void RegisterObjectConfigNatives(ObjectNativeBlock block);

// A native of class Object that the engine does not implement: it logs the
// text once ("Unimplemented: " + text) and leaves its results at their
// defaults, whatever its arguments are.
void RegisterObjectStub(const char* function, int32_t index, const char* text);
