/*
 * Starts a game whose missing packages are filled with empty ones, then picks exports out of a map
 * by the name of their imported class and loads just those. LoadExports does the picking for
 * models and actors alike. FetidMap::Open chains these steps and keeps raw pointers to the
 * results, which are valid only while its Game lives.
 */
#include "realmap.h"

#include "level/actor.h"
#include "level/levelinstall.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include "bspfixture.h"
#include "gamedata.h"
#include "packagefixture.h"

#include <algorithm>
#include <filesystem>
#include <string>

namespace leveltest
{
	bool StartGameForMaps(enginetest::RealGame& game)
	{
		pkgtest::Fixture empty;
		empty.Names = { "None" };
		// Written even if the folder already has a Botpack.u, whereas the texture packages below
		// are kept when present.
		pkgtest::WriteFile(game.SystemFolder() / "Botpack.u", empty.Build());
		for (const char* name : { "UTtech1", "UTtech2", "DecayedS", "XbpFX", "Starship", "Nether" })
		{
			std::filesystem::path path = game.GameFolder() / "Textures" / (std::string(name) + ".utx");
			if (!std::filesystem::exists(path))
				pkgtest::WriteFile(path, empty.Build());
		}
		InstallLevelSubsystem();
		return game.TryStart();
	}

	namespace
	{
		// The exports whose class is imported under that name (from the
		// package named, when one is), each loaded on its own.
		template<typename T>
		std::vector<T*> LoadExports(Package* map, const char* className, const char* classPackage)
		{
			std::vector<T*> objects;
			for (uint64_t i = 0; i < map->exports.Count; i++)
			{
				const ExportTableEntry& entry = map->exports[i];
				// A negative reference names an import; zero or above means the class does not
				// come from another package.
				if (entry.ClassRef >= 0)
					continue;
				const ImportTableEntry* import = map->GetImport(entry.ClassRef);
				if (!import || map->GetName(import->ObjectName) != NameString(className))
					continue;
				if (classPackage)
				{
					// A class import has its package as outer, so a class of the same name from
					// another package is passed over.
					const ImportTableEntry* outer = import->OuterRef < 0 ? map->GetImport(import->OuterRef) : nullptr;
					if (!outer || map->GetName(outer->ObjectName) != NameString(classPackage))
						continue;
				}
				// Lasts to the end of this loop pass, so it covers LoadNow as well as the creation
				// of the object.
				LoadDepthScope depth(map->GetPackageManager());
				// Export references count from 1: index 0 is reference 1.
				if (T* object = UObject::TryCast<T>(map->GetObjectByRef(int32_t(i) + 1)))
				{
					object->LoadNow();
					objects.push_back(object);
				}
			}
			return objects;
		}
	}

	std::vector<UModel*> LoadModels(Package* map)
	{
		return LoadExports<UModel>(map, "Model", nullptr);
	}

	UModel* LevelModel(const std::vector<UModel*>& models)
	{
		// Size is the node count. The strict comparison lets the first of equals win, and an empty
		// list gives null.
		UModel* best = nullptr;
		for (UModel* model : models)
		{
			if (!best || model->Nodes.Count > best->Nodes.Count)
				best = model;
		}
		return best;
	}

	std::vector<UActor*> LoadEngineActors(Package* map, const char* className)
	{
		return LoadExports<UActor>(map, className, "Engine");
	}

	void FetidMap::Open()
	{
		auto real = qetest::UnrealTournamentFolder();
		if (!real)
			return;
		Game = std::make_unique<enginetest::RealGame>(*real);
		if (!StartGameForMaps(*Game))
			return;
		Package* map = Game->Manager().FindMapPackage("DM-Fetid");
		Level = LevelModel(LoadModels(map));
		Starts = LoadEngineActors(map, "PlayerStart");
		for (uint64_t i = 0; i < map->exports.Count; i++)
		{
			// Counts from the table alone, without loading anything or checking the class's
			// package, as a figure to hold against the size of Starts.
			const ImportTableEntry* import = map->exports[i].ClassRef < 0 ? map->GetImport(map->exports[i].ClassRef) : nullptr;
			PlayerStartExports += import && map->GetName(import->ObjectName) == NameString("PlayerStart");
		}
		World = NewActor("QeLevelInfoStandIn");
	}

	void FetidMap::Close()
	{
		// The pointers are dropped before the game whose objects they refer to is destroyed.
		Starts.clear();
		Level = nullptr;
		World = nullptr;
		PackageManager::InstallNativeClassRegistrar(nullptr);
		Game.reset();
	}

	std::vector<vec3> RandomPointsInBounds(UModel* model, std::mt19937& random, int count)
	{
		std::vector<vec3> points;
		if (model->Points.Count == 0)
			return points;
		// Starting from a real point keeps the box tight: points with x from 500 to 800 would
		// otherwise give 0 to 800.
		vec3 low = model->Points[0];
		vec3 high = low;
		for (const vec3& p : model->Points)
		{
			low = vec3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
			high = vec3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
		}
		std::uniform_real_distribution<float> x(low.x, high.x), y(low.y, high.y), z(low.z, high.z);
		for (int i = 0; i < count; i++)
			points.push_back(vec3(x(random), y(random), z(random)));
		return points;
	}
}
