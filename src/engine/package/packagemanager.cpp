#include "package/packagemanager.h"
#include "package/scriptprescan.h"

#include "package/package.h"
#include "package/packagestream.h"
#include "package/parsedscripts.h"

#include "core/directory.h"
#include "core/runninggame.h"
#include "package/uobject.h"
#include "core/userfolder.h"

// The steps run in this order: the natives' registrars look only at the game
// id and the System folder; the engine values and the localisation read the ini
// files; the folder scan needs MapExt and Language; the property offsets are
// bound in packages that the scan made findable.
PackageManager::PackageManager(const GameLaunchInfo& launchInfo) : launchInfo(launchInfo)
{
	SetRunningGame(&this->launchInfo);
	try
	{
		// A launch record without a game folder gives a manager of in-memory
		// packages and packages added by path only: it has no ini files,
		// localisation, package folders or bound properties. Tools and tests use it.
		if (launchInfo.GameFolder.empty())
		{
			RegisterNativeClasses();
			CreateTransientPackage();
			RegisterGameNatives();
			return;
		}
		gameFolder = std::filesystem::path(launchInfo.GameFolder);
		systemFolder = Directory::ResolvePathCase(gameFolder / "System");
		userFolder = ChooseUserFolder(gameFolder, systemFolder);
		// From here on the construction only reads the game's folders, and
		// asks after the same few many times.
		Directory::LookScope looks;
		RegisterNativeClasses();
		CreateTransientPackage();
		RegisterGameNatives();
		LoadIniFiles();
		LoadEngineValues();
		LoadLocalization();
		ScanPackageFolders();
		RecoverSaveFolder();
		ListMapFiles();
		if (IsDeusEx())
			ScanSaveInfos();
		InitPropertyOffsets();
	}
	catch (...)
	{
		ReleaseProcessState();
		throw;
	}
}

// The package of the engine's own objects, never read from or written to a file.
void PackageManager::CreateTransientPackage()
{
	auto root = std::make_unique<GCRoot>();
	root->Link();
	root->Object = NewPackageFromStrings(this, "Transient", "");
	packages[NameString("Transient")] = std::move(root);
}

PackageManager::~PackageManager()
{
	ReleaseProcessState();
}

void PackageManager::ReleaseProcessState()
{
	if (&RunningGame() == &launchInfo)
		SetRunningGame(nullptr);
	packageStreams.clear();
	for (auto& [packageName, root] : packages)
	{
		if (!root)
			continue;
		// The loads are over: what was walked ahead and not taken goes.
		if (auto* package = dynamic_cast<Package*>(root->Object); package && package->scriptPrescan)
		{
			package->scriptPrescan->Cancel();
			package->scriptPrescan.reset();
		}
		root->Unlink();
	}
	packages.clear();
}

void PackageManager::LoadPendingObjects()
{
	ParsedScriptsScope scripts;
	while (!pendingLoads.IsEmpty())
	{
		LoadDepthScope depth(this);
		UObject* object = pendingLoads.Last();
		pendingLoads.Pop();
		// The object below is the next to load when this one queues none.
		if (!pendingLoads.IsEmpty())
			__builtin_prefetch(pendingLoads.Last());
		object->LoadNow();
	}
}

void PackageManager::DropPendingLoads(const Package* package)
{
	uint64_t kept = 0;
	for (uint64_t i = 0; i < pendingLoads.Count; i++)
	{
		if (pendingLoads[i]->Package != package)
			pendingLoads[kept++] = pendingLoads[i];
	}
	pendingLoads.Resize(kept);
}

void PackageManager::FillNativeClassSlot(NativeClassSlot& slot, const NameString& className)
{
	auto it = nativeClasses.find(className);
	slot.FoldedName = className.FoldedIndex;
	slot.Registered = it != nativeClasses.end();
	slot.Factory = slot.Registered ? it->second.Factory : nullptr;
	nativeClassSlotsUsed = true;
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
