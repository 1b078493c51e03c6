#include "package/packagemanager.h"

#include "core/runninggame.h"
#include "package/package.h"
#include "package/packagestream.h"
#include "core/file.h"
#include "core/uobject.h"

PackageManager::PackageManager(const GameLaunchInfo& launchInfo) : launchInfo(launchInfo)
{
	SetRunningGame(&this->launchInfo);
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
