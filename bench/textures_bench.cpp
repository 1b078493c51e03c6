// ctest-labels: gamedata
// Loading real texture packages whole (textures, palettes, fonts), one by one
// and all of the game's Textures folder, in MB of package file a second, and
// the glyph look-up of text drawing.
#include "benchcheck.h"
#include "core/file.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/textures.h"

#include "realgame.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
	// One manager over a scratch copy of the game data for the whole program
	// (the natives of Core register process-wide), with Engine loaded; null
	// when the game data is absent.
	PackageManager* Manager()
	{
		static std::unique_ptr<enginetest::RealGame> game = enginetest::RealGame::FromGameData();
		static PackageManager* manager = []() -> PackageManager* {
			if (!game)
				return nullptr;
			PackageManager& made = game->Start();
			made.GetPackage(NameString("Engine"))->LoadAllObjects();
			return &made;
		}();
		return manager;
	}

	// A texture package opened afresh from its file and loaded whole each time;
	// the packages it imports stay loaded in the manager.
	void BM_LoadTexturePackage(benchmark::State& state, const char* name)
	{
		PackageManager* manager = Manager();
		if (!manager)
		{
			qebench::NoGameData(state, "the real game could not be loaded");
			return;
		}
		std::string path = (manager->gameFolder / "Textures" / (std::string(name) + ".utx")).string();
		uint64_t fileSize = std::filesystem::file_size(path);

		uint64_t textures = 0;
		for (auto _ : state)
		{
			Package* package = NewPackageFromPath(manager, name, path);
			package->LoadAllObjects();
			textures += package->objects.size();
			manager->UnloadPackage(package);
		}
		state.SetBytesProcessed(int64_t(fileSize * uint64_t(state.iterations())));
		state.counters["objects/s"] = benchmark::Counter(double(textures), benchmark::Counter::kIsRate);
	}
	// Version 61, palette textures; version 69 with compressed levels; fonts.
	BENCHMARK_CAPTURE(BM_LoadTexturePackage, GenFX, "GenFX")->Unit(benchmark::kMillisecond)->Iterations(20);
	BENCHMARK_CAPTURE(BM_LoadTexturePackage, credits, "credits")->Unit(benchmark::kMillisecond)->Iterations(20);
	BENCHMARK_CAPTURE(BM_LoadTexturePackage, UWindowFonts, "UWindowFonts")->Unit(benchmark::kMillisecond)->Iterations(20);

	// What the loads are measured against: the package file read whole, as a
	// plain file read.
	void BM_ReadTexturePackageBytes(benchmark::State& state, const char* name)
	{
		PackageManager* manager = Manager();
		if (!manager)
		{
			qebench::NoGameData(state, "the real game could not be loaded");
			return;
		}
		std::string path = (manager->gameFolder / "Textures" / (std::string(name) + ".utx")).string();
		int64_t bytes = 0;
		for (auto _ : state)
		{
			Array<uint8_t> data = File::ReadAllBytes(path);
			bytes += int64_t(data.Count);
			benchmark::DoNotOptimize(data.Data);
		}
		state.SetBytesProcessed(bytes);
	}
	BENCHMARK_CAPTURE(BM_ReadTexturePackageBytes, GenFX, "GenFX")->Unit(benchmark::kMillisecond);
	BENCHMARK_CAPTURE(BM_ReadTexturePackageBytes, credits, "credits")->Unit(benchmark::kMillisecond);
	BENCHMARK_CAPTURE(BM_ReadTexturePackageBytes, UWindowFonts, "UWindowFonts")->Unit(benchmark::kMillisecond);

	// The texture package files of the game's Textures folder that load (one
	// that needs a package the data lacks is left out), found once.
	const std::vector<std::filesystem::path>& LoadableTexturePackages()
	{
		static const std::vector<std::filesystem::path> paths = []() {
			std::vector<std::filesystem::path> found;
			PackageManager* manager = Manager();
			if (!manager)
				return found;
			std::error_code ec;
			for (const auto& entry : std::filesystem::directory_iterator(manager->gameFolder / "Textures", ec))
			{
				if (entry.path().extension() != ".utx")
					continue;
				Package* package = NewPackageFromPath(manager, entry.path().stem().string(), entry.path().string());
				try
				{
					package->LoadAllObjects();
					found.push_back(entry.path());
				}
				catch (const std::exception&)
				{
					manager->pendingLoads = Array<UObject*>();
				}
				manager->UnloadPackage(package);
			}
			std::sort(found.begin(), found.end());
			return found;
		}();
		return paths;
	}

	// What a collection between two level loads gives back of a package that
	// is no longer used: the pixels of its textures. The object heap keeps its
	// objects (it frees none), so the pixel blocks are what the next load can
	// take again.
	void FreeTexturePixels(Package* package)
	{
		for (UObject* object : package->objects)
		{
			if (UTexture* texture = UObject::TryCast<UTexture>(object))
			{
				texture->Mipmaps = Array<MipLevel>();
				texture->Mips = Array<MipLevel>();
				texture->CompMips = Array<MipLevel>();
			}
		}
	}

	// Every loadable texture package of the data opened afresh and loaded
	// whole; with freeBetween, the textures of each package are freed once it
	// is unloaded, as a game does level after level, so that the next loads
	// reuse their memory instead of taking new pages from the system each time.
	void LoadAllTexturePackages(benchmark::State& state, bool freeBetween)
	{
		PackageManager* manager = Manager();
		const std::vector<std::filesystem::path>& paths = LoadableTexturePackages();
		if (!manager || paths.empty())
		{
			qebench::NoGameData(state, "no texture packages in the game data");
			return;
		}
		uint64_t fileBytes = 0;
		for (const std::filesystem::path& path : paths)
			fileBytes += std::filesystem::file_size(path);

		for (auto _ : state)
		{
			for (const std::filesystem::path& path : paths)
			{
				Package* package = NewPackageFromPath(manager, path.stem().string(), path.string());
				package->LoadAllObjects();
				manager->UnloadPackage(package);
				if (freeBetween)
					FreeTexturePixels(package);
			}
		}
		state.SetBytesProcessed(int64_t(fileBytes * uint64_t(state.iterations())));
		state.counters["packages"] = double(paths.size());
		qebench::Work(state, "bytes", double(fileBytes) * double(state.iterations()));
	}

	void BM_LoadAllTexturePackages(benchmark::State& state) { LoadAllTexturePackages(state, false); }
	BENCHMARK(BM_LoadAllTexturePackages)->Unit(benchmark::kMillisecond)->Iterations(10);

	void BM_LoadAllTexturePackagesFreedBetween(benchmark::State& state) { LoadAllTexturePackages(state, true); }
	BENCHMARK(BM_LoadAllTexturePackagesFreedBetween)->Unit(benchmark::kMillisecond)->Iterations(20);

	// The same files read whole, as plain file reads.
	void BM_ReadAllTexturePackageBytes(benchmark::State& state)
	{
		const std::vector<std::filesystem::path>& paths = LoadableTexturePackages();
		if (paths.empty())
		{
			qebench::NoGameData(state, "no texture packages in the game data");
			return;
		}
		int64_t bytes = 0;
		for (auto _ : state)
		{
			for (const std::filesystem::path& path : paths)
			{
				Array<uint8_t> data = File::ReadAllBytes(path.string());
				bytes += int64_t(data.Count);
				benchmark::DoNotOptimize(data.Data);
			}
		}
		state.SetBytesProcessed(bytes);
	}
	BENCHMARK(BM_ReadAllTexturePackageBytes)->Unit(benchmark::kMillisecond);

	// A font of 256 characters over two pages, its lower-case letters missing,
	// so that they take the fallback to upper case.
	UFont* MakeFont(bool remapped)
	{
		UFont* font = GC::New<UFont>(NameString("QeBenchFont"), nullptr, 0);
		font->Pages.Resize(2);
		for (int code = 0; code < 256; code++)
		{
			FontCharacter c{ (code % 16) * 10, (code / 16) * 12, (code >= 'a' && code <= 'z') ? 0 : 9, 12 };
			font->Pages[code / 128].Characters.Add(c);
		}
		if (remapped)
		{
			for (uint16_t code = 0; code < 256; code++)
				font->CharRemap[uint16_t(code + 0x400)] = code;
			font->RemapEnabled = true;
		}
		return font;
	}

	void BM_GetGlyph(benchmark::State& state)
	{
		bool remapped = state.range(0) != 0;
		UFont* font = MakeFont(remapped);
		Array<int32_t> text = GetTextCodePoints("The quick brown fox jumps over the lazy dog, 0123456789 times! ÄÖÜ €");
		uint32_t offset = remapped ? 0x400 : 0;
		int64_t glyphs = 0;
		for (auto _ : state)
		{
			for (int32_t code : text)
			{
				FontGlyph glyph = font->GetGlyph(uint32_t(code) + offset);
				benchmark::DoNotOptimize(glyph);
			}
			glyphs += int64_t(text.Count);
		}
		state.counters["glyphs/s"] = benchmark::Counter(double(glyphs), benchmark::Counter::kIsRate);
	}
	BENCHMARK(BM_GetGlyph)->Arg(0)->Arg(1);
}
