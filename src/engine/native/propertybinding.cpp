#include "native/propertybinding.h"

#include "native/propertytables.h"

#include "core/directory.h"
#include "core/errors.h"
#include "core/gamelaunchinfo.h"
#include "core/namestring.h"
#include "core/propertyoffset.h"
#include "core/ufield.h"
#include "core/uobject.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include <cstring>
#include <filesystem>
#include <iterator>
#include <system_error>

namespace
{
	// The tables in the order of the pass: a block's tables stand together.
	const BoundTable* const PassOrder[] = {
		// Every game (the Fire tables between LevelSummary and ScriptedTexture).
		&PropertyTables::Object,
		&PropertyTables::Commandlet,
		&PropertyTables::Subsystem,
		&PropertyTables::HelloWorldCommandlet,
		&PropertyTables::SimpleCommandlet,
		&PropertyTables::Pawn,
		&PropertyTables::Actor,
		&PropertyTables::LevelInfo,
		&PropertyTables::Inventory,
		&PropertyTables::PlayerPawn,
		&PropertyTables::PlayerReplicationInfo,
		&PropertyTables::Weapon,
		&PropertyTables::GameInfo,
		&PropertyTables::ZoneInfo,
		&PropertyTables::Canvas,
		&PropertyTables::SavedMove,
		&PropertyTables::StatLog,
		&PropertyTables::Texture,
		&PropertyTables::Ammo,
		&PropertyTables::NavigationPoint,
		&PropertyTables::Mutator,
		&PropertyTables::Mover,
		&PropertyTables::HUD,
		&PropertyTables::Decoration,
		&PropertyTables::TestInfo,
		&PropertyTables::GameReplicationInfo,
		&PropertyTables::Menu,
		&PropertyTables::LiftExit,
		&PropertyTables::Trigger,
		&PropertyTables::Player,
		&PropertyTables::LocalMessage,
		&PropertyTables::locationid,
		&PropertyTables::Carcass,
		&PropertyTables::InterpolationPoint,
		&PropertyTables::Projectile,
		&PropertyTables::Teleporter,
		&PropertyTables::Palette,
		&PropertyTables::SpawnNotify,
		&PropertyTables::Fragment,
		&PropertyTables::WarpZoneInfo,
		&PropertyTables::Console,
		&PropertyTables::PlayerStart,
		&PropertyTables::Pickup,
		&PropertyTables::Brush,
		&PropertyTables::ScoreBoard,
		&PropertyTables::Spectator,
		&PropertyTables::InventorySpot,
		&PropertyTables::Decal,
		&PropertyTables::PatrolPoint,
		&PropertyTables::Counter,
		&PropertyTables::Bitmap,
		&PropertyTables::MapList,
		&PropertyTables::Effects,
		&PropertyTables::StatLogFile,
		&PropertyTables::LevelSummary,
		&PropertyTables::FractalTexture,
		&PropertyTables::WaterTexture,
		&PropertyTables::WaveTexture,
		&PropertyTables::FireTexture,
		&PropertyTables::WetTexture,
		&PropertyTables::IceTexture,
		&PropertyTables::ScriptedTexture,
		&PropertyTables::Engine,
		&PropertyTables::TriggerLight,
		&PropertyTables::SpecialEvent,
		&PropertyTables::RoundRobin,
		&PropertyTables::MusicEvent,
		&PropertyTables::HomeBase,
		&PropertyTables::Dispatcher,
		&PropertyTables::DemoRecSpectator,
		&PropertyTables::DamageType,
		&PropertyTables::Ambushpoint,
		&PropertyTables::WarpZoneMarker,
		&PropertyTables::LiftCenter,
		&PropertyTables::RenderIterator,
		// All but the second Harry Potter title.
		&PropertyTables::InternetLink,
		&PropertyTables::UdpLink,
		&PropertyTables::TcpLink,
		// Every game with RMusicPlayer.u in its System folder.
		&PropertyTables::RMusic_Player,
		// Unreal only.
		&PropertyTables::PathNodeIterator,
		&PropertyTables::PawnPathNodeIterator,
		// Unreal 227 only.
		&PropertyTables::AnimationNotify,
		&PropertyTables::WeaponMuzzleFlash,
		&PropertyTables::WeaponAttachment,
		&PropertyTables::DistantLightActor,
		&PropertyTables::XParticleEmitter,
		&PropertyTables::XParticleForces,
		&PropertyTables::VelocityForce,
		&PropertyTables::KillParticleForce,
		&PropertyTables::ParticleConcentrateForce,
		&PropertyTables::XEmitter,
		&PropertyTables::EmitterGarbageCollector,
		&PropertyTables::XBeamEmitter,
		&PropertyTables::XMeshEmitter,
		&PropertyTables::XSpriteEmitter,
		&PropertyTables::XTrailEmitter,
		&PropertyTables::XWeatherEmitter,
		&PropertyTables::XRainRestrictionVolume,
		&PropertyTables::DynamicZoneInfo,
		&PropertyTables::Projector,
		&PropertyTables::StaticLightData,
	};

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
	return PassOrder;
}

void BindPropertyOffsets(PackageManager& manager)
{
	const GameLaunchInfo& game = manager.GetLaunchInfo();
	for (const BoundTable* table : PassOrder)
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
