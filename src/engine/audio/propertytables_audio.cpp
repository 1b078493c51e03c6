/*
 * Describes the music player add-on's script properties as data and hands that description to the
 * property binding code. Each row pairs a property name with the place of its slot in
 * PropertyOffsets_RMusic_Player, and the table adds the package, the class and the instance those
 * places refer to. AddAudioBoundTables registers the table and has to run before the properties
 * are bound.
 */
#include "audio/audioinstall.h"
#include "native/propertybinding.h"

#include "audio/propertyoffsets_audio.h"
#include "core/color.h"
#include "core/coords.h"
#include "core/rotator.h"
#include "package/scriptarray.h"
#include "package/uproperty.h"
#include "core/vec.h"

#include <cstddef>
#include <iterator>
#include <string>

namespace
{
	constexpr MemberCondition Every = MemberCondition::EveryGame;

	// The offsets are byte positions inside the slot structure, not inside a script object.
	// Reordering the structure's members keeps the rows correct, but a new member needs its own
	// row here, or this table leaves it out. The text is the script name and has to stay as it is
	// even if the C++ member is renamed.
	const BoundMember RMusic_PlayerMembers[] = {
		{ "RMusic_Volume", offsetof(PropertyOffsets_RMusic_Player, RMusic_Volume), Every, UnfixedKind, 0 },
		{ "bAlwaysLoadCodecs", offsetof(PropertyOffsets_RMusic_Player, bAlwaysLoadCodecs), Every, UnfixedKind, 0 },
		{ "RMusic_PluginsDirectory", offsetof(PropertyOffsets_RMusic_Player, RMusic_PluginsDirectory), Every, UnfixedKind, 0 },
		{ "RMusic_Directory", offsetof(PropertyOffsets_RMusic_Player, RMusic_Directory), Every, UnfixedKind, 0 },
		{ "bIncludeDebugInfo", offsetof(PropertyOffsets_RMusic_Player, bIncludeDebugInfo), Every, UnfixedKind, 0 },
		{ "bAuthoritative", offsetof(PropertyOffsets_RMusic_Player, bAuthoritative), Every, UnfixedKind, 0 },
		{ "bUseCurrentPaths", offsetof(PropertyOffsets_RMusic_Player, bUseCurrentPaths), Every, UnfixedKind, 0 },
		{ "FaderUpdateTime", offsetof(PropertyOffsets_RMusic_Player, FaderUpdateTime), Every, UnfixedKind, 0 },
		{ "NextTrack", offsetof(PropertyOffsets_RMusic_Player, NextTrack), Every, UnfixedKind, 0 },
		{ "NextLoop", offsetof(PropertyOffsets_RMusic_Player, NextLoop), Every, UnfixedKind, 0 },
		{ "bIsOn", offsetof(PropertyOffsets_RMusic_Player, bIsOn), Every, UnfixedKind, 0 },
		{ "RMusic_LocalPlayer", offsetof(PropertyOffsets_RMusic_Player, RMusic_LocalPlayer), Every, UnfixedKind, 0 },
		{ "RMusic_CurLevel", offsetof(PropertyOffsets_RMusic_Player, RMusic_CurLevel), Every, UnfixedKind, 0 },
		{ "RMusic_OldLevel", offsetof(PropertyOffsets_RMusic_Player, RMusic_OldLevel), Every, UnfixedKind, 0 },
		{ "bHasDSP", offsetof(PropertyOffsets_RMusic_Player, bHasDSP), Every, UnfixedKind, 0 },
		{ "fDSPUpdateTime", offsetof(PropertyOffsets_RMusic_Player, fDSPUpdateTime), Every, UnfixedKind, 0 },
		{ "fDSPUpdateDelay", offsetof(PropertyOffsets_RMusic_Player, fDSPUpdateDelay), Every, UnfixedKind, 0 },
		{ "nextEvent", offsetof(PropertyOffsets_RMusic_Player, nextEvent), Every, UnfixedKind, 0 },
	};
}

// The offsets above count from this instance, so the address, the size and the rows must all refer
// to the same structure.
const BoundTable RMusic_PlayerTable = { "RMusicPlayer", "RMusic_Player", TableCondition::MusicPlayerFile, &PropOffsets_RMusic_Player, sizeof(PropOffsets_RMusic_Player), RMusic_PlayerMembers, std::size(RMusic_PlayerMembers) };

void AddAudioBoundTables()
{
	// Static, so the list outlives the call; a further audio table is added here.
	static const BoundTable* const tables[] = {
		&RMusic_PlayerTable,
	};
	AddBoundTables(tables);
}
