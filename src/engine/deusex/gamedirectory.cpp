// The natives of script classes DeusExSaveInfo and GameDirectory: the time
// stamp of a save's description, and the save and map folders as the game's
// load and save menus see them.

#include "deusex/deusexregistrars.h"
#include "deusex/gamedirectory.h"

#include "core/directory.h"
#include "core/errors.h"
#include "core/savecommit.h"
#include "core/logger.h"
#include "deusex/deusexclasses.h"
#include "deusex/propertyoffsets_deusex.h"
#include "deusex/savefolders.h"
#include "package/objectproperties.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/scriptarray.h"
#include "package/ufield.h"
#include "vm/nativebinding.h"
#include "vm/scripterrors.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

namespace
{
	namespace fs = std::filesystem;

	FreeSpaceQuery freeSpaceQuery = nullptr;

	// The most that GetSaveFreeSpace reports, in KiB.
	constexpr uint64_t FreeSpaceCap = 1048576000;

	// The folder number the menus use: save folders run from 1 to 9999.
	constexpr int32_t LastSaveNumber = 9999;

	[[noreturn]] void RaiseFileSystemError(const char* operation, const fs::path& path, std::error_code ec)
	{
		ThrowError(fs::filesystem_error(operation, path, ec).what());
	}

	// The path with its letter case as on disk where it differs.
	fs::path OnDisk(const fs::path& path)
	{
		try
		{
			return Directory::ResolvePathCase(path);
		}
		catch (const fs::filesystem_error& e)
		{
			ThrowError(e.what());
		}
	}

	// What the path is; not_found when there is nothing (an empty path
	// included). Any other failure raises "status".
	fs::file_type TypeAt(const fs::path& path)
	{
		std::error_code ec;
		const fs::file_status status = fs::status(path, ec);
		if (ec && status.type() != fs::file_type::not_found)
			RaiseFileSystemError("status", path, ec);
		return status.type();
	}

	// Calls the action with each entry directly inside the folder; a folder
	// that can't be listed raises with the listing's operation.
	template<typename Action>
	void ForEachEntry(const fs::path& folder, Action&& action)
	{
		std::error_code ec;
		fs::directory_iterator it(folder, ec);
		if (ec)
			RaiseFileSystemError("directory_iterator::directory_iterator", folder, ec);
		for (; it != fs::directory_iterator(); it.increment(ec))
		{
			if (ec)
				break;
			action(*it);
		}
		if (ec)
			RaiseFileSystemError("directory_iterator::operator++", folder, ec);
	}

	PackageManager& Manager(UObject* object)
	{
		PackageManager* manager = object->Package ? object->Package->GetPackageManager() : nullptr;
		if (!manager)
			ThrowError("GameDirectory " + object->Name.ToString() + " has no package manager to find the game's folders with");
		return *manager;
	}

	UDXGameDirectory* Self(UObject* self)
	{
		UDXGameDirectory* directory = UObject::Cast<UDXGameDirectory>(self);
		if (!directory)
			RaiseScriptError("Accessed None");
		return directory;
	}

	uint8_t& DirectoryType(UDXGameDirectory* directory) { return PropertyRef<uint8_t>(directory, PropOffsets_GameDirectory.gameDirectoryType); }

	// The first number from 1 whose folder is not in the save folder (a
	// plain file of that name does not count), 0 when all are taken.
	int32_t NewSaveFileIndex(UDXGameDirectory* directory)
	{
		const fs::path saveFolder = Manager(directory).saveFolder;
		for (int32_t number = 1; number <= LastSaveNumber; number++)
		{
			if (TypeAt(OnDisk(saveFolder / DeusExSaveFolderName(number))) != fs::file_type::directory)
				return number;
		}
		return 0;
	}

	// The dynamic array of object references that loadedSaveInfoPointers
	// is in the game's classes; anything else raises.
	ScriptArray& LoadedSaveInfos(UDXGameDirectory* directory)
	{
		const PropertyOffset& offset = PropOffsets_GameDirectory.loadedSaveInfoPointers;
		ScriptArray& array = PropertyRef<ScriptArray>(directory, offset);
		if (UStruct* layout = directory->PropertyData.Struct)
		{
			for (uint64_t i = 0; i < layout->Properties.Count; i++)
			{
				auto* property = dynamic_cast<UArrayProperty*>(layout->Properties[i]);
				if (property && property->DataOffset == offset.DataOffset && property->Inner && property->Inner->ValueKind == ValueKind::Object)
					return array;
			}
		}
		ThrowError("GameDirectory.loadedSaveInfoPointers of " + directory->Name.ToString() + " is not an array of objects");
	}

	void GetGameDirectory(UObject* self)
	{
		UDXGameDirectory* directory = Self(self);
		PackageManager& manager = Manager(directory);
		directory->DirectoryPath = DirectoryType(directory) == 0 ? OnDisk(manager.gameFolder / "Maps") : manager.saveFolder;
	}

	void GetNewSaveFileIndex(UObject* self, int32_t& result) { result = NewSaveFileIndex(Self(self)); }

	void GenerateSaveFilename(UObject* self, int32_t number, std::string& result)
	{
		Self(self);
		result = DeusExSaveFolderName(number, LongerSaveNumbers::Raise);
	}

	void GenerateNewSaveFilename(UObject* self, std::optional<int32_t> number, std::string& result)
	{
		UDXGameDirectory* directory = Self(self);
		result = number ? DeusExSaveFolderName(*number, LongerSaveNumbers::Raise) : DeusExSaveFolderName(NewSaveFileIndex(directory));
	}

	// What a save that runs or was ended midway has staged (and its journal)
	// is no entry of the folder's: core/savecommit.h.
	bool IsSaveCommitEntry(const fs::directory_entry& entry)
	{
		const std::string name = entry.path().filename().string();
		return SaveCommit::IsStagedName(name) || name == SaveCommit::JournalName;
	}

	// Files and folders alike, whatever the filter holds.
	void GetDirCount(UObject* self, int32_t& result)
	{
		const fs::path folder = Self(self)->DirectoryPath;
		int32_t count = 0;
		if (TypeAt(folder) == fs::file_type::directory)
			ForEachEntry(folder, [&](const fs::directory_entry& entry) { count += IsSaveCommitEntry(entry) ? 0 : 1; });
		result = count;
	}

	void GetDirFilename(UObject* self, int32_t, std::string& result)
	{
		Self(self);
		result.clear();
	}

	void SetDirType(UObject* self, uint8_t type) { DirectoryType(Self(self)) = type; }
	void SetDirFilter(UObject* self, const std::string& filter) { PropertyRef<std::string>(Self(self), PropOffsets_GameDirectory.currentFilter) = filter; }

	// The description in the save-package table, which each save refreshes.
	void GetSaveInfo(UObject* self, int32_t number, UObject*& result)
	{
		UDXGameDirectory* directory = Self(self);
		UObject* info = nullptr;
		if (DirectoryType(directory) == 1)
		{
			const std::string folderName = DeusExSaveFolderName(number, LongerSaveNumbers::Raise);
			if (Package* package = Manager(directory).FindSaveInfoPackage(NameString(folderName)))
				info = UObject::Cast<UDXSaveInfo>(package->GetUObject(NameString("DeusExSaveInfo"), NameString("MyDeusExSaveInfo"), NameString(), true));
		}
		result = info;
	}

	// Elements that are None or no save description are passed over.
	void GetSaveInfoFromDirectoryIndex(UObject* self, int32_t number, UObject*& result)
	{
		const ScriptArray& loaded = LoadedSaveInfos(Self(self));
		UObject* found = nullptr;
		for (uint64_t i = 0; i < loaded.Count && !found; i++)
		{
			UDXSaveInfo* info = UObject::TryCast<UDXSaveInfo>(*static_cast<UObject**>(loaded.Element(i)));
			if (info && PropertyRef<int32_t>(info, PropOffsets_DeusExSaveInfo.DirectoryIndex) == number)
				found = info;
		}
		result = found;
	}

	void GetTempSaveInfo(UObject* self, UObject*& result) { result = PropertyRef<UObject*>(Self(self), PropOffsets_GameDirectory.tempSaveInfo); }

	// Removes nothing: which files a description stands for is not the
	// engine's to decide. The folder name is still formed, so that a number
	// without one raises as it would.
	void DeleteSaveInfo(UObject* self, UObject* object)
	{
		Self(self);
		UDXSaveInfo* info = UObject::Cast<UDXSaveInfo>(object);
		if (!info)
			return;
		DeusExSaveFolderName(PropertyRef<int32_t>(info, PropOffsets_DeusExSaveInfo.DirectoryIndex), LongerSaveNumbers::Raise);
	}

	// Removing what the folder holds would destroy the player's saved games
	// (or, after a type change, the game's maps): nothing is removed.
	void PurgeAllSaveInfo(UObject* self)
	{
		Self(self);
		LogUnimplemented("GameDirectory.PurgeAllSaveInfo");
	}

	void GetSaveFreeSpace(UObject* self, int32_t& result)
	{
		const fs::path& folder = Self(self)->DirectoryPath;
		const uint64_t bytes = freeSpaceQuery ? freeSpaceQuery(folder) : FreeBytesOfVolume(folder);
		result = int32_t(std::min(bytes >> 10, FreeSpaceCap));
	}

	// The sizes of the files in the folder of the number inside the current
	// directory, summed modulo 2^32; folders inside it add nothing.
	void GetSaveDirectorySize(UObject* self, int32_t number, int32_t& result)
	{
		UDXGameDirectory* directory = Self(self);
		if (DirectoryType(directory) != 1)
		{
			result = 0;
			return;
		}
		const fs::path folder = OnDisk(directory->DirectoryPath / DeusExSaveFolderName(number, LongerSaveNumbers::Raise));
		uint32_t total = 0;
		ForEachEntry(folder, [&](const fs::directory_entry& entry) {
			std::error_code ec;
			if (!entry.is_regular_file(ec) || IsSaveCommitEntry(entry))
				return;
			const uintmax_t size = entry.file_size(ec);
			if (ec)
				RaiseFileSystemError("directory_entry::file_size", entry.path(), ec);
			total += uint32_t(size);
		});
		result = int32_t(total);
	}

	void UpdateTimeStamp(UObject* self)
	{
		UDXSaveInfo* info = UObject::Cast<UDXSaveInfo>(self);
		if (!info)
			RaiseScriptError("Accessed None");
		info->UpdateTimeStamp();
	}
}

FreeSpaceQuery SetFreeSpaceQuery(FreeSpaceQuery query)
{
	FreeSpaceQuery previous = freeSpaceQuery;
	freeSpaceQuery = query;
	return previous;
}

uint64_t FreeBytesOfVolume(const std::filesystem::path& folder)
{
	struct statvfs volume{};
	if (statvfs(folder.c_str(), &volume) != 0)
		RaiseFileSystemError("space", folder, std::error_code(errno, std::generic_category()));
	uint64_t bytes = 0;
	if (__builtin_mul_overflow(uint64_t(volume.f_bfree), uint64_t(volume.f_frsize), &bytes))
		bytes = UINT64_MAX;
	return bytes;
}

void RegisterDeusExSaveInfoNatives()
{
	RegisterVMNativeFunc_0("DeusExSaveInfo", "UpdateTimeStamp", &UpdateTimeStamp, 3075);
}

void RegisterGameDirectoryNatives()
{
	const char* G = "GameDirectory";
	RegisterVMNativeFunc_0(G, "GetGameDirectory", &GetGameDirectory, 3080);
	RegisterVMNativeFunc_1(G, "GetNewSaveFileIndex", &GetNewSaveFileIndex, 3081);
	RegisterVMNativeFunc_2(G, "GenerateSaveFilename", &GenerateSaveFilename, 3082);
	RegisterVMNativeFunc_2(G, "GenerateNewSaveFilename", &GenerateNewSaveFilename, 3083);
	RegisterVMNativeFunc_1(G, "GetDirCount", &GetDirCount, 3084);
	RegisterVMNativeFunc_2(G, "GetDirFilename", &GetDirFilename, 3085);
	RegisterVMNativeFunc_1(G, "SetDirType", &SetDirType, 3086);
	RegisterVMNativeFunc_1(G, "SetDirFilter", &SetDirFilter, 3087);
	RegisterVMNativeFunc_2(G, "GetSaveInfo", &GetSaveInfo, 3088);
	RegisterVMNativeFunc_2(G, "GetSaveInfoFromDirectoryIndex", &GetSaveInfoFromDirectoryIndex, 3089);
	RegisterVMNativeFunc_1(G, "GetTempSaveInfo", &GetTempSaveInfo, 3090);
	RegisterVMNativeFunc_1(G, "DeleteSaveInfo", &DeleteSaveInfo, 3091);
	RegisterVMNativeFunc_0(G, "PurgeAllSaveInfo", &PurgeAllSaveInfo, 3092);
	RegisterVMNativeFunc_1(G, "GetSaveFreeSpace", &GetSaveFreeSpace, 3093);
	RegisterVMNativeFunc_2(G, "GetSaveDirectorySize", &GetSaveDirectorySize, 3094);
}
