#include "natives/objectservices.h"

#include "core/errors.h"
#include "core/gc.h"
#include "core/runninggame.h"
#include "package/ufield.h"
#include "package/uobject.h"
#include "package/package.h"
#include "package/packagemanager.h"

namespace
{
	ObjectNativesHost* InstalledHost = nullptr;

	PackageManager* ManagerOfPackage(::Package* package)
	{
		return package ? package->GetPackageManager() : nullptr;
	}

	// Every manager keeps a root for each package it has open (its transient
	// package at least); the one whose launch record is registered as the
	// running game runs it.
	PackageManager* ManagerOfRunningGame()
	{
		const GameLaunchInfo* running = &RunningGame();
		for (GCRoot* root = GCRoot::RootHead; root; root = root->Next)
		{
			PackageManager* manager = ManagerOfPackage(dynamic_cast<::Package*>(root->Object));
			if (manager && &manager->launchInfo == running)
				return manager;
		}
		return nullptr;
	}
}

ObjectNativesHost& ObjectNativesHost::Get()
{
	static ObjectNativesHost none;
	return InstalledHost ? *InstalledHost : none;
}

void ObjectNativesHost::Install(ObjectNativesHost* host)
{
	InstalledHost = host;
}

PackageManager& RunningPackageManager(UObject* self)
{
	PackageManager* manager = nullptr;
	if (self)
	{
		manager = ManagerOfPackage(self->Package);
		if (!manager && self->Class)
			manager = ManagerOfPackage(self->Class->Package);
	}
	if (!manager)
		manager = ManagerOfRunningGame();
	if (!manager)
		ThrowError("No package manager runs the game");
	return *manager;
}
