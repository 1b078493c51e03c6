#pragma once

#include "core/namestring.h"

#include <cstddef>
#include <cstdint>

// How a Deus Ex scripted pawn regards an alliance, from its alliance table:
// entries as the script struct lays them out (the alliance's name, then its
// level and the agitation as floats), Stride bytes apart.
namespace PawnAlliances
{
	enum : uint8_t
	{
		Friendly = 0,
		Neutral = 1,
		Hostile = 2,
	};

	// The bytes of one entry: a name, two floats and a bool word.
	constexpr size_t EntrySize = 20;
	constexpr size_t LevelOffset = 8;
	constexpr size_t AgitationOffset = 12;

	struct Table
	{
		const uint8_t* First = nullptr;
		size_t Count = 0;
		size_t Stride = EntrySize;
	};

	// The first entry of that name decides: a level below 0 or an agitation
	// of 1 or more is hostile, a level above 0 friendly, else neutral (a
	// level that is no number too); an alliance not in the table is neutral.
	// Liking neutral turns neutral friendly; reversed alliances swap
	// friendly and hostile.
	uint8_t TypeOf(const Table& table, const NameString& alliance, bool likesNeutral, bool reverse);
}
