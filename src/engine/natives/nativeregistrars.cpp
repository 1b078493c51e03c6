#include "natives/nativeregistrars.h"

#include "core/runninggame.h"
#include "natives/actornatives.h"
#include "natives/objectnatives.h"

// Apart from Object's, Actor's, Pawn's (pawnnatives.cpp), PlayerPawn's
// (playerpawnnatives.cpp) and NavigationPoint's with UPak's path-node
// iterators (navigationnatives.cpp), none of these classes has natives of its
// own yet: each of the other registrars enters nothing.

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

void RegisterCommandletNatives()
{
}

void RegisterConsoleNatives()
{
}

void RegisterDecalNatives()
{
}

void RegisterGameInfoNatives()
{
}

void RegisterInternetLinkNatives()
{
}

void RegisterLevelInfoNatives()
{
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

void RegisterProjectorNatives()
{
}

void RegisterRMusicPlayerNatives()
{
}

void RegisterScriptedTextureNatives()
{
}

void RegisterStatLogFileNatives()
{
}

void RegisterStatLogNatives()
{
}

void RegisterTcpLinkNatives()
{
}

void RegisterUdpLinkNatives()
{
}

void RegisterWarpZoneInfoNatives()
{
}

void RegisterXEmitterNatives()
{
}

void RegisterXParticleEmitterNatives()
{
}

void RegisterZoneInfoNatives()
{
}
