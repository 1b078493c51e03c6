#include "natives/nativeregistrars.h"

#include "core/runninggame.h"
#include "natives/actornatives.h"
#include "natives/objectnatives.h"

// Actor's and Object's registrars assemble their groups here; the other
// classes' tables live in files of their own (pawnnatives.cpp,
// playerpawnnatives.cpp, navigationnatives.cpp, gameinfonatives.cpp and so on).

void RegisterActorNatives()
{
	RegisterActorCoreNatives();
	RegisterActorTraceNatives();
	RegisterActorAnimationNatives();
	RegisterActorIteratorNatives();
	RegisterActorSoundNatives();
	RegisterActorBoundsNatives();
	RegisterActorLatentActions();
}

// The natives of script class Object, block by block in a fixed order; in
// each block the groups register their own rows: operators, math, strings,
// objects, then configuration. The running game's launch record chooses the
// blocks and, inside the groups, the variants.
void RegisterObjectNatives()
{
	const GameLaunchInfo& game = RunningGame();
	auto registerBlock = [](ObjectNativeBlock block) {
		RegisterObjectOperatorNatives(block);
		RegisterObjectMathNatives(block);
		RegisterObjectStringNatives(block);
		RegisterObjectObjectNatives(block);
		RegisterObjectConfigNatives(block);
	};

	registerBlock(ObjectNativeBlock::EveryGame);
	if (game.IsUnreal227())
		registerBlock(ObjectNativeBlock::Unreal227);
	if (game.IsDeusEx())
		registerBlock(ObjectNativeBlock::DeusEx);
	// Both engine-version branches live in this block: the second numbering of
	// the string natives up to 219, At_StrStr from 220.
	registerBlock(ObjectNativeBlock::StringNumbering);
	if (game.IsHP1() || game.IsHP2())
		registerBlock(ObjectNativeBlock::HarryPotter);
	if (game.IsUnrealTournament())
		registerBlock(ObjectNativeBlock::UnrealTournament);
	if (game.IsNerfArenaBlast())
		registerBlock(ObjectNativeBlock::Nerf);
}
