#include "native/propertybinding.h"

#include "core/directory.h"
#include "core/errors.h"
#include "core/gamelaunchinfo.h"
#include "core/namestring.h"
#include "package/propertyoffset.h"
#include "package/ufield.h"
#include "package/uobject.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <vector>

namespace
{
	// The classes of the tables in the order of the pass: a block's tables
	// stand together. A table whose class is not listed is bound after these,
	// in the order its subsystem added it; the Deus Ex block comes last of all.
	const char* const PassOrder[] = {
		// Every game (the Fire tables between LevelSummary and ScriptedTexture).
		"Object",
		"Commandlet",
		"Subsystem",
		"HelloWorldCommandlet",
		"SimpleCommandlet",
		"Pawn",
		"Actor",
		"LevelInfo",
		"Inventory",
		"PlayerPawn",
		"PlayerReplicationInfo",
		"Weapon",
		"GameInfo",
		"ZoneInfo",
		"Canvas",
		"SavedMove",
		"StatLog",
		"Texture",
		"Ammo",
		"NavigationPoint",
		"Mutator",
		"Mover",
		"HUD",
		"Decoration",
		"TestInfo",
		"GameReplicationInfo",
		"Menu",
		"LiftExit",
		"Trigger",
		"Player",
		"LocalMessage",
		"locationid",
		"Carcass",
		"InterpolationPoint",
		"Projectile",
		"Teleporter",
		"Palette",
		"SpawnNotify",
		"Fragment",
		"WarpZoneInfo",
		"Console",
		"PlayerStart",
		"Pickup",
		"Brush",
		"ScoreBoard",
		"Spectator",
		"InventorySpot",
		"Decal",
		"PatrolPoint",
		"Counter",
		"Bitmap",
		"MapList",
		"Effects",
		"StatLogFile",
		"LevelSummary",
		"FractalTexture",
		"WaterTexture",
		"WaveTexture",
		"FireTexture",
		"WetTexture",
		"IceTexture",
		"ScriptedTexture",
		"Engine",
		"TriggerLight",
		"SpecialEvent",
		"RoundRobin",
		"MusicEvent",
		"HomeBase",
		"Dispatcher",
		"DemoRecSpectator",
		"DamageType",
		"Ambushpoint",
		"WarpZoneMarker",
		"LiftCenter",
		"RenderIterator",
		// All but the second Harry Potter title.
		"InternetLink",
		"UdpLink",
		"TcpLink",
		// Every game with RMusicPlayer.u in its System folder.
		"RMusic_Player",
		// Unreal only.
		"PathNodeIterator",
		"PawnPathNodeIterator",
		// Unreal 227 only.
		"AnimationNotify",
		"WeaponMuzzleFlash",
		"WeaponAttachment",
		"DistantLightActor",
		"XParticleEmitter",
		"XParticleForces",
		"VelocityForce",
		"KillParticleForce",
		"ParticleConcentrateForce",
		"XEmitter",
		"EmitterGarbageCollector",
		"XBeamEmitter",
		"XMeshEmitter",
		"XSpriteEmitter",
		"XTrailEmitter",
		"XWeatherEmitter",
		"XRainRestrictionVolume",
		"DynamicZoneInfo",
		"Projector",
		"StaticLightData",
	};

	// The tables that the subsystems added, in pass order.
	std::vector<const BoundTable*>& AddedTables()
	{
		static std::vector<const BoundTable*> tables;
		return tables;
	}

	size_t PassPosition(const BoundTable* table)
	{
		if (table->Condition == TableCondition::DeusEx)
			return std::size(PassOrder) + 1;
		for (size_t i = 0; i < std::size(PassOrder); i++)
		{
			if (std::strcmp(PassOrder[i], table->ClassName) == 0)
				return i;
		}
		return std::size(PassOrder);
	}

	bool Holds(MemberCondition condition, const GameLaunchInfo& game)
	{
		switch (condition)
		{
		case MemberCondition::EveryGame:
			return true;
		case MemberCondition::DeusEx:
			return game.GameExecutableName == "DeusEx";
		case MemberCondition::Unreal227:
			return game.IsUnreal227();
		case MemberCondition::Unreal227Patch11:
			return game.IsUnreal227Patch11();
		case MemberCondition::NotUnreal227Patch11:
			return !game.IsUnreal227Patch11();
		}
		return false;
	}

	// Whether the tables of the block are bound at all.
	bool Holds(TableCondition condition, const GameLaunchInfo& game)
	{
		switch (condition)
		{
		case TableCondition::EveryGame:
		case TableCondition::MusicPlayerFile:
			return true;
		case TableCondition::NotSecondHarryPotter:
			return game.GameExecutableName != "Game";
		case TableCondition::Unreal:
			return game.GameExecutableName == "Unreal";
		case TableCondition::Unreal227:
			return game.IsUnreal227();
		case TableCondition::DeusEx:
			return game.IsDeusEx();
		}
		return false;
	}

	// "RMusicPlayer.u" in the System folder, in any letter case; any kind of
	// entry counts. A failure other than the file's absence raises.
	bool HasMusicPlayerFile(const std::filesystem::path& systemFolder)
	{
		std::filesystem::path path = systemFolder / "RMusicPlayer.u";
		try
		{
			path = Directory::ResolvePathCase(path);
		}
		catch (const std::filesystem::filesystem_error& e)
		{
			ThrowError(e.what());
		}
		std::error_code ec;
		bool exists = std::filesystem::exists(path, ec);
		if (ec)
			ThrowError(std::filesystem::filesystem_error("exists", path, ec).what());
		return exists;
	}

	// Every byte of the table 0xFF: each member {all ones, 0xFFFFFFFF}.
	void FillMissing(const BoundTable& table)
	{
		std::memset(table.Table, 0xFF, table.TableSize);
	}

	void BindTable(PackageManager& manager, const BoundTable& table)
	{
		Package* package = manager.GetPackage(NameString(table.Package));
		UClass* cls = UObject::TryCast<UClass>(package->GetUObject(NameString("Class"), NameString(table.ClassName)));
		if (!cls)
		{
			FillMissing(table);
			return;
		}

		const GameLaunchInfo& game = manager.GetLaunchInfo();
		for (size_t i = 0; i < table.MemberCount; i++)
		{
			const BoundMember& member = table.Members[i];
			if (!Holds(member.Condition, game))
				continue;
			PropertyOffset& target = *reinterpret_cast<PropertyOffset*>(static_cast<uint8_t*>(table.Table) + member.Offset);
			target = FindPropertyOffset(cls, member.Name);
		}
	}
}

std::span<const BoundTable* const> BoundTables()
{
	return AddedTables();
}

void AddBoundTables(std::span<const BoundTable* const> tables)
{
	std::vector<const BoundTable*>& added = AddedTables();
	for (const BoundTable* table : tables)
	{
		if (std::find(added.begin(), added.end(), table) == added.end())
			added.push_back(table);
	}
	// Stable, so that tables of unlisted classes keep the order they came in.
	std::stable_sort(added.begin(), added.end(), [](const BoundTable* a, const BoundTable* b) { return PassPosition(a) < PassPosition(b); });
}

void BindPropertyOffsets(PackageManager& manager)
{
	const GameLaunchInfo& game = manager.GetLaunchInfo();
	for (const BoundTable* table : AddedTables())
	{
		if (!Holds(table->Condition, game))
			continue;
		if (table->Condition == TableCondition::MusicPlayerFile && !HasMusicPlayerFile(manager.systemFolder))
		{
			FillMissing(*table);
			continue;
		}
		BindTable(manager, *table);
	}
}

void InstallPropertyOffsetBinding()
{
	PackageManager::InstallPropertyOffsetBinder(&BindPropertyOffsets);
}
