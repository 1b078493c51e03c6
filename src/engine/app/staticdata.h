#pragma once

#include "core/namestring.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

// Constant data that lives for the whole process and is read by the story
// titles' code.

// One story level of the first Harry Potter title and what the player gains
// and spends in it.
struct HP1StoryLevel
{
	const char* map;
	std::vector<int32_t> cards;
	int32_t beans;
	int32_t housePoints;
	// Beans spent in batches of 25.
	int32_t beanBatches;
	// Further beans spent.
	int32_t beansSpent;
	// Boolean properties of the player that become true in the level.
	std::vector<const char*> flags;
};

// The 30 story levels in story order.
std::span<const HP1StoryLevel> HP1StoryLevels();

// Opaque white as red, green, blue and alpha.
constexpr std::array<float, 4> OpaqueWhite = { 1.0f, 1.0f, 1.0f, 1.0f };

// The animation sequence that marks an actor as moving by its animation.
const NameString& MoveSequenceName();
