// Packages by name: opened on first use from the file that the folder scan
// chose for the name and kept for the life of the manager; classes by their
// Package.Class name; and the cache of open package files.
#include "package/packagemanager.h"
#include "package/package.h"
#include "package/packagestream.h"
#include "package/inifile.h"

#include "core/errors.h"
#include "core/file.h"
#include "package/ufield.h"
#include "package/uobject.h"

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
	if (packageFolders.IsEmpty())
	{
		// Nothing can be found: the ini itself is damaged or not the game's.
		auto ini = iniFiles.find(systemIniKey);
		std::string iniName = ini != iniFiles.end() ? ini->second->FileName() : std::string("the game's ini");
		message += ".\nThe game's ini lists no package folders: there is no Paths= under [Core.System] in " + iniName + "; the file may be damaged.\n";
	}
	else
	{
		message += ".\nPackages are looked up by name in the folders listed as Paths= under [Core.System] in the game's ini:\n";
		for (const PackageFolderEntry& entry : packageFolders)
		{
			message += "  " + entry.folder + "   (Paths=" + entry.pathsEntry + ")";
			// A missing folder is told as such; any other file-system error is raised instead.
			if (!std::filesystem::is_directory(entry.folder))
				message += "   <- folder does not exist";
			message += "\n";
		}
	}
	message += "Check that the game is fully installed in " + gameFolder.string() + " (System, Maps, Textures, Sounds, Music).";
	return message;
}

bool PackageManager::HasPackage(const NameString& name) const
{
	auto it = packages.find(name);
	if (it != packages.end() && it->second && it->second->Object)
		return true;
	return packageFiles.find(name) != packageFiles.end();
}

UClass* PackageManager::FindClass(const NameString& name)
{
	std::string text = name.ToString();
	if (text.empty() || text.front() == '.' || text.back() == '.')
		return nullptr;
	size_t dot = text.find('.');
	if (dot == std::string::npos)
		return nullptr;

	// A class that can't be had, for whatever reason, is simply not found.
	try
	{
		Package* package = GetPackage(NameString(text.substr(0, dot)), NameString());
		return UObject::Cast<UClass>(package->GetUObject(NameString("Class"), NameString(text.substr(dot + 1)), NameString(), true));
	}
	catch (...)
	{
		return nullptr;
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

	// The bytes read for the package's tables when it opened, else the file read again.
	std::shared_ptr<PackageStream> stream;
	if (package->fileBytes)
		stream = std::make_shared<PackageStream>(package, std::move(package->fileBytes));
	else
		stream = std::make_shared<PackageStream>(package, package->GetPath());
	package->fileBytes.reset();
	// The file's budget follows the file its exports are read from now.
	package->arrayMemory.Resize(uint64_t(stream->Size()));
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

void PackageManager::UnloadPackage(Package* package)
{
	packageStreams.remove_if([package](const OpenStream& open) { return open.package == package; });
	package->fileBytes.reset();
}
