#pragma once

#include "core/array.h"
#include "core/gamelaunchinfo.h"
#include "core/gc.h"
#include "core/namestring.h"
#include "package/nativeclass.h"

#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <string>

class Package;
class PackageStream;
class UObject;

// The owner of everything the engine knows about the running game's files.
class PackageManager
{
public:
	explicit PackageManager(const GameLaunchInfo& launchInfo);
	~PackageManager();
	PackageManager(const PackageManager&) = delete;
	PackageManager& operator=(const PackageManager&) = delete;

	// Enters a native class under its class name; a second registration of a
	// name replaces the first.
	template<typename T>
	void RegisterNativeClass(const NameString& package, const NameString& name, const NameString& super)
	{
		NativeClassEntry entry{ package, name, super, [](const NameString& objName, UClass* cls, ObjectFlags flags) -> UObject* {
			return AllocNativeObject<T>(objName, cls, flags);
		} };
		nativeClasses[name] = std::move(entry);
	}

	// Fills the registry for the running game through the installed registrar
	// (the native library installs it); without one the registry stays empty.
	// The constructor runs it once, before any package is opened.
	void RegisterNativeClasses();
	using NativeClassRegistrar = void (*)(PackageManager& manager);
	// Installs the registrar for every PackageManager made afterwards (null removes it).
	static void InstallNativeClassRegistrar(NativeClassRegistrar registrar);

	// Makes the file at path stand for the package name (a later call for the
	// same name, in any letter case, replaces the path).
	void AddPackageFile(const NameString& name, const std::string& path);

	// The open package of that name, opened from its file on first use and kept
	// for the life of the manager. requestingPackage names the package that needs
	// it ("None" when nobody in particular does). No file for the name raises
	// GetMissingPackageMessage; errors of opening the file pass through, and the
	// next call tries again.
	Package* GetPackage(const NameString& name, const NameString& requestingPackage = NameString());
	std::string GetMissingPackageMessage(const NameString& name, const NameString& requestingPackage) const;
	// True when GetPackage would find the package open or a file for it.
	bool HasPackage(const NameString& name) const;

	// The package file stream of a package: at most ten are held open, most
	// recently used first.
	std::shared_ptr<PackageStream> GetPackageStream(Package* package);
	void CloseAllPackageStreams();

	void LoadPendingObjects();
	void DecrementLoadDepth() { loadDepth--; }

	bool IsUnreal() const { return launchInfo.GameExecutableName == "Unreal"; }
	bool IsDeusEx() const { return launchInfo.IsDeusEx(); }
	bool IsKlingonHonorGuard() const { return launchInfo.GameExecutableName == "Klingons" || launchInfo.GameExecutableName == "Khg"; }
	bool IsUnreal227() const { return launchInfo.IsUnreal227(); }
	bool IsUnrealTournament469() const { return launchInfo.IsUnrealTournament469(); }

	const GameLaunchInfo& GetLaunchInfo() const { return launchInfo; }

	std::map<NameString, NativeClassEntry> nativeClasses;
	Array<UObject*> pendingLoads;
	int32_t loadDepth = 0;
	std::map<NameString, std::string> packageFiles;
	std::map<NameString, std::unique_ptr<GCRoot>> packages;

	struct OpenStream
	{
		Package* package;
		std::shared_ptr<PackageStream> stream;
	};
	std::list<OpenStream> packageStreams;
	static constexpr size_t MaxOpenPackageStreams = 10;

	GameLaunchInfo launchInfo;
};

// Raises loadDepth for a scope and lowers it on every way out.
class LoadDepthScope
{
public:
	explicit LoadDepthScope(PackageManager* manager) : manager(manager) { manager->loadDepth++; }
	~LoadDepthScope() { manager->DecrementLoadDepth(); }
	LoadDepthScope(const LoadDepthScope&) = delete;
	LoadDepthScope& operator=(const LoadDepthScope&) = delete;

private:
	PackageManager* manager;
};
