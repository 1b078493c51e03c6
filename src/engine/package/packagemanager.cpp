#include "package/packagemanager.h"

#include "core/runninggame.h"
#include "package/package.h"
#include "package/packagestream.h"
#include "core/errors.h"
#include "core/file.h"
#include "core/uobject.h"

PackageManager::PackageManager(const GameLaunchInfo& launchInfo) : launchInfo(launchInfo)
{
	SetRunningGame(&this->launchInfo);
	RegisterNativeClasses();
	Package* transient = NewPackageFromStrings(this, "Transient", "");
	auto root = std::make_unique<GCRoot>();
	root->Link();
	root->Object = transient;
	packages[transient->GetPackageName()] = std::move(root);
}

PackageManager::~PackageManager()
{
	if (&RunningGame() == &launchInfo)
		SetRunningGame(nullptr);
	packageStreams.clear();
	for (auto& [packageName, root] : packages)
	{
		if (root)
			root->Unlink();
	}
}

void PackageManager::AddPackageFile(const NameString& name, const std::string& path)
{
	packageFiles[name] = path;
}

Package* PackageManager::GetPackage(const NameString& name, const NameString& requestingPackage)
{
	std::unique_ptr<GCRoot>& root = packages[name];
	if (!root)
	{
		root = std::make_unique<GCRoot>();
		root->Link();
	}
	if (root->Object)
		return static_cast<Package*>(root->Object);

	auto file = packageFiles.find(name);
	if (file == packageFiles.end())
		ThrowError(GetMissingPackageMessage(name, requestingPackage));

	// A constructor that fails leaves the root empty: the next call tries again.
	Package* package = NewPackage(this, name, file->second);
	root->Object = package;
	return package;
}

std::string PackageManager::GetMissingPackageMessage(const NameString& name, const NameString& requestingPackage) const
{
	std::string message = "Could not find package '" + name.ToString() + "'";
	if (!requestingPackage.IsNone())
		message += " (needed by package '" + requestingPackage.ToString() + "')";
	message += ".";
	return message;
}

bool PackageManager::HasPackage(const NameString& name) const
{
	auto it = packages.find(name);
	if (it != packages.end() && it->second && it->second->Object)
		return true;
	return packageFiles.find(name) != packageFiles.end();
}

std::shared_ptr<PackageStream> PackageManager::GetPackageStream(Package* package)
{
	for (auto it = packageStreams.begin(); it != packageStreams.end(); ++it)
	{
		if (it->package == package)
		{
			packageStreams.splice(packageStreams.begin(), packageStreams, it);
			return packageStreams.front().stream;
		}
	}

	auto stream = std::make_shared<PackageStream>(package, File::OpenExisting(package->GetPath()));
	packageStreams.push_front(OpenStream{ package, stream });
	// The least recently used stream goes; its file closes when nobody else holds it.
	while (packageStreams.size() > MaxOpenPackageStreams)
		packageStreams.pop_back();
	return stream;
}

void PackageManager::CloseAllPackageStreams()
{
	packageStreams.clear();
}

void PackageManager::LoadPendingObjects()
{
	while (!pendingLoads.IsEmpty())
	{
		LoadDepthScope depth(this);
		UObject* object = pendingLoads.Last();
		pendingLoads.Pop();
		object->LoadNow();
	}
}

namespace
{
	PackageManager::NativeClassRegistrar InstalledNativeClassRegistrar = nullptr;
}

void PackageManager::InstallNativeClassRegistrar(NativeClassRegistrar registrar)
{
	InstalledNativeClassRegistrar = registrar;
}

void PackageManager::RegisterNativeClasses()
{
	if (InstalledNativeClassRegistrar)
		InstalledNativeClassRegistrar(*this);
}
