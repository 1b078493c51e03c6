#pragma once

#include "vm/expressionvalue.h"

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

// What a stub answers: nothing (its result keeps the default of its type), or
// a value stored into the result, the value that follows the parameters.
struct StubResult
{
	// The result's position among the native's values; -1: none written.
	int32_t Slot = -1;
	ExpressionValue Value;

	static StubResult Nothing() { return {}; }
	static StubResult At(int32_t slot, ExpressionValue value) { return { slot, std::move(value) }; }
};

// The same for a native of any class: it logs the text once and answers the
// result; its arguments are accepted as they come.
void RegisterObjectStub(const char* className, const char* function, int32_t index, const char* text, const StubResult& result = StubResult::Nothing());
