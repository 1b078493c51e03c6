#include "native/nativeclasses.h"

#include <algorithm>
#include <vector>

namespace
{
	std::vector<PackageManager::NativeClassRegistrar>& AddedRegistrars()
	{
		static std::vector<PackageManager::NativeClassRegistrar> registrars;
		return registrars;
	}

	void RunAddedRegistrars(PackageManager& manager)
	{
		// The names of the packages that hold the engine's native classes come
		// first, so that they hold the lowest indices of the names registered
		// here: the registry iterates in that order.
		static const char* const packages[] = { "Core", "Emitter", "Engine", "IpDrv", "UPak", "Extension", "ConSys", "DeusEx", "DeusExText", "RMusicPlayer" };
		for (const char* package : packages)
			NameString name(package);

		for (PackageManager::NativeClassRegistrar registrar : AddedRegistrars())
			registrar(manager);
	}
}

void AddNativeClassRegistrar(PackageManager::NativeClassRegistrar registrar)
{
	std::vector<PackageManager::NativeClassRegistrar>& registrars = AddedRegistrars();
	if (registrar && std::find(registrars.begin(), registrars.end(), registrar) == registrars.end())
		registrars.push_back(registrar);
}

void InstallNativeClasses()
{
	PackageManager::InstallNativeClassRegistrar(RunAddedRegistrars);
}
