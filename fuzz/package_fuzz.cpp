// libFuzzer entry point over a whole package load: the input is a package
// file as a map would reach a player from a server. It is put into the Maps
// folder of a scratch game folder whose System folder holds the game data's
// Core and Engine (fuzz/fuzzgame.h), opened through the game's package manager
// as a map is, and every export is created and loaded. Errors are exceptions;
// one that ends the whole load leaves the exports to be asked for one by one
// (as the game asks for a map's objects by name), each error caught, so that
// an export the data lacks a class for does not hide the others. Nothing may
// crash, hang or read outside its data. Core and Engine are loaded whole
// before the first input, so that an input reads only its own package (and
// what it imports from them). Built and run by tools/fuzz.

#include "fuzzgame.h"
#include "fuzzsupport.h"

#include "audio/audioinstall.h"
#include "level/levelinstall.h"
#include "native/nativeclasses.h"
#include "native/nativeinstall.h"
#include "native/propertybinding.h"
#include "natives/nativesinstall.h"
#include "package/gamenatives.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/uobject.h"
#include "render/renderinstall.h"
#include "vm/vminstall.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>

namespace
{
	PackageManager& StartGame()
	{
		InstallNativeSubsystem();
		InstallVmSubsystem();
		InstallLevelSubsystem();
		InstallNativesSubsystem();
		InstallRenderSubsystem();
		InstallAudioSubsystem();
		InstallNativeClasses();
		InstallGameNatives();
		InstallPropertyOffsetBinding();
		try
		{
			PackageManager& manager = fuzz::Manager();
			manager.GetPackage("Core")->LoadAllObjects();
			manager.GetPackage("Engine")->LoadAllObjects();
			return manager;
		}
		catch (const std::exception& e)
		{
			std::fprintf(stderr, "The game did not start: %s\n", e.what());
			std::exit(1);
		}
	}

	PackageManager* game = nullptr;

	// A load that failed leaves objects of the package waiting to load: they
	// never will, and the next input's load must not meet them.
	void Forget(PackageManager& manager, Package* package)
	{
		Array<UObject*> kept;
		for (UObject* object : manager.pendingLoads)
		{
			if (object->Package == package)
				object->PendingLoad.reset();
			else
				kept.Add(object);
		}
		manager.pendingLoads = std::move(kept);
		manager.UnloadPackage(package);
	}
}

// The game starts before the first input, outside its time limit.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	game = &StartGame();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	PackageManager& manager = *game;
	fuzz::LogScope log;
	static const std::filesystem::path path = fuzz::ScratchGame::Get().MapsFolder() / "Fuzz.unr";
	{
		std::ofstream file(path, std::ios::binary | std::ios::trunc);
		file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
		if (!file.good())
			std::abort();
	}

	Package* package = nullptr;
	try
	{
		package = manager.FindMapPackage("Fuzz");
		package->LoadAllObjects();
	}
	catch (const std::exception& e)
	{
		fuzz::Report(e);
		if (!package)
			return 0;
		for (uint64_t i = 1; i <= package->exports.Count; i++)
		{
			try
			{
				package->GetObjectByRef(int32_t(i));
			}
			catch (const std::exception& e)
			{
				fuzz::Report(e);
			}
		}
	}
	for (UObject* object : package->objects)
	{
		try
		{
			if (object)
				object->LoadNow();
		}
		catch (const std::exception& e)
		{
			fuzz::Report(e);
		}
	}
	Forget(manager, package);
	if (manager.loadDepth != 0)
		std::abort();
	return 0;
}
