#pragma once

#include "vm/expressionvalue.h"

#include <cstdint>
#include <span>

// The Actor natives that the engine does not provide (the AI event family of
// every game and the story titles' file and screenshot natives): each logs
// itself once and answers a neutral value, so that the game's script goes
// on. Their arguments are accepted and ignored.

enum class NeutralResult
{
	Nothing,
	FloatOne,
	FloatZero,
	NoObject,
	False,
};

struct UnimplementedActorNative
{
	// The function's name in class Actor, and its native index.
	const char* Name;
	int32_t Index;
	// Registered only in the two Harry Potter titles.
	bool StoryTitlesOnly;
	NeutralResult Result;
};

// The natives in index order within each family.
std::span<const UnimplementedActorNative> UnimplementedActorNatives();

// The native's body: logs "Unimplemented: Actor." and its name once per
// process and returns its neutral value (None for a native without result).
ExpressionValue CallUnimplementedActorNative(const UnimplementedActorNative& native);
