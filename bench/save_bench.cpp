// ctest-labels: gamedata
// Saving a whole package: the largest texture package of the game data,
// loaded once through the engine's native classes and saved again and again
// into a folder in memory (/dev/shm), so that the writer's own work is timed
// rather than the disk.
#include "benchcheck.h"
#include "package/package.h"
#include "native/nativeinstall.h"
#include "package/packagemanager.h"

#include "native/nativeclasses.h"
#include "vm/scriptruntime.h"

#include "gamedata.h"
#include "scratchgame.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace
{
	namespace fs = std::filesystem;

	GameLaunchInfo LaunchInfo(const fs::path& gameFolder)
	{
		GameLaunchInfo info;
		info.EngineVersion = 469;
		info.MajorPatch = 469;
		info.MinorPatch = 4;
		info.VersionText = "469d";
		info.GameName = "Unreal Tournament";
		info.GameExecutableName = "UnrealTournament";
		info.GameFolder = gameFolder.string();
		return info;
	}

	// The largest .utx of the data, by file size; empty when there is none.
	fs::path LargestTexturePackage(const fs::path& game)
	{
		fs::path largest;
		uintmax_t largestSize = 0;
		std::error_code ec;
		for (const auto& item : fs::directory_iterator(game / "Textures", ec))
		{
			if (item.path().extension() != ".utx")
				continue;
			uintmax_t size = fs::file_size(item.path(), ec);
			if (!ec && size > largestSize)
			{
				largest = item.path();
				largestSize = size;
			}
		}
		return largest;
	}

	// A folder under /dev/shm, removed with its contents at the end.
	class MemoryFolder
	{
	public:
		MemoryFolder()
		{
			std::string pattern = "/dev/shm/qe-save-bench-XXXXXX";
			if (mkdtemp(pattern.data()))
				path = pattern;
		}
		~MemoryFolder()
		{
			std::error_code ec;
			if (!path.empty())
				fs::remove_all(path, ec);
		}
		MemoryFolder(const MemoryFolder&) = delete;
		MemoryFolder& operator=(const MemoryFolder&) = delete;

		fs::path path;
	};

	// The package loaded once per process: the natives of Core register their
	// indices process-wide, so one manager serves every run.
	struct LoadedPackage
	{
		std::unique_ptr<qetest::ScratchGameFolder> Scratch;
		std::unique_ptr<PackageManager> Manager;
		::Package* Saved = nullptr;
		fs::path Source;
		std::string Error;
	};

	LoadedPackage& Loaded()
	{
		static LoadedPackage loaded = [] {
			LoadedPackage result;
			auto real = qetest::UnrealTournamentFolder();
			if (!real)
			{
				result.Error = "game data not available: " + qetest::GameDataMissingReason();
				return result;
			}
			result.Source = LargestTexturePackage(*real);
			if (result.Source.empty())
			{
				result.Error = "no texture package in the game data";
				return result;
			}
			result.Scratch = std::make_unique<qetest::ScratchGameFolder>(*real);
			InstallScriptRuntime();
			InstallNativeSubsystem();
			InstallNativeClasses();
			result.Manager = std::make_unique<PackageManager>(LaunchInfo(result.Scratch->GameFolder()));
			result.Saved = result.Manager->GetPackage(NameString(result.Source.stem().string()));
			result.Saved->LoadAllObjects();
			return result;
		}();
		return loaded;
	}

	void BM_SaveLargestTexturePackage(benchmark::State& state)
	{
		LoadedPackage& loaded = Loaded();
		if (!loaded.Saved)
		{
			state.SkipWithError(loaded.Error.c_str());
			return;
		}
		MemoryFolder folder;
		if (folder.path.empty())
		{
			qebench::Skip(state, "could not make a folder under /dev/shm");
			return;
		}

		std::string target = (folder.path / loaded.Source.filename()).string();
		for (auto _ : state)
			loaded.Saved->Save(nullptr, target);

		state.SetLabel(loaded.Source.filename().string());
		state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(target)));
		state.counters["exports"] = double(loaded.Saved->exports.Count);
	}
	BENCHMARK(BM_SaveLargestTexturePackage)->Unit(benchmark::kMillisecond);
}
