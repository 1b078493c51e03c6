#pragma once

#include "core/array.h"
#include "core/gamelaunchinfo.h"
#include "core/gc.h"
#include "core/namestring.h"
#include "package/nativeclass.h"
#include "package/inifile.h"
#include "package/localization.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Package;
class PackageStream;
class UClass;
class UObject;

// One package folder named by [Core.System] Paths or LangPaths, in the order
// of the entries, missing folders included.
struct PackageFolderEntry
{
	// The ini value as written ("<lang>" replaced), such as ../System/*.u.
	std::string pathsEntry;
	// The absolute folder the entry names, spelled as on disk (UTF-8).
	std::string folder;
};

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
		ForgetNativeClassSlots();
	}

	// What the registry holds for a class name, as the walk up a class chain
	// asks it for every object made: whether the name is registered, and its
	// factory. Answered from a small table of the names asked for lately,
	// which every registration empties.
	struct NativeClassSlot
	{
		int32_t FoldedName = -1;
		bool Registered = false;
		NativeClassFactory Factory = nullptr;
	};
	const NativeClassSlot& FindNativeClass(const NameString& className)
	{
		NativeClassSlot& slot = nativeClassSlots[uint32_t(className.FoldedIndex) % NativeClassSlotCount];
		if (slot.FoldedName != className.FoldedIndex) [[unlikely]]
			FillNativeClassSlot(slot, className);
		return slot;
	}

	// Fills the registry for the running game through the installed registrar
	// (the native library installs it); without one the registry stays empty.
	// The constructor runs it once, before any package is opened.
	void RegisterNativeClasses();
	using NativeClassRegistrar = void (*)(PackageManager& manager);
	// Installs the registrar for every PackageManager made afterwards (null removes it).
	static void InstallNativeClassRegistrar(NativeClassRegistrar registrar);

	// Runs the registrars of the script natives that the game calls for, in
	// their fixed order (package/gamenatives.h; the registrars are installed by
	// the library that implements them). The constructor runs it once.
	void RegisterGameNatives();

	// Binds the process-wide property offset tables (PropOffsets_Actor, ...) by
	// name through the installed binder (the native library installs it);
	// without one the tables keep their values. The constructor's last step;
	// errors of the binder (a missing package) pass on.
	void InitPropertyOffsets();
	using PropertyOffsetBinder = void (*)(PackageManager& manager);
	// Installs the binder for every PackageManager made afterwards (null removes it).
	static void InstallPropertyOffsetBinder(PropertyOffsetBinder binder);

	// The game's ini files (gameini.cpp). Ini names compare without regard to
	// case: "System" names the system ini, "user" the user ini, the ini name of
	// the game (its game id; "System" for Undying) the system ini too, and any
	// other plain name the file of that name + ".ini", loaded on first use (one
	// that does not exist yet starts empty and is written by the first save
	// after a value is set). A name that is not a plain file name raises.
	void LoadIniFiles();
	// MapExt, SaveExt and Language from the system ini.
	void LoadEngineValues();
	IniFile& GetIniFile(const NameString& iniName);
	IniFile& GetSystemIni();
	IniFile& GetUserIni();
	std::string GetIniValue(const NameString& iniName, const NameString& section, const NameString& key, const std::string& defaultValue = {}, int index = 0);
	Array<std::string> GetIniValues(const NameString& iniName, const NameString& section, const NameString& key, const Array<std::string>& defaultValues = {});
	bool SetIniValue(const NameString& iniName, const NameString& section, const NameString& key, const std::string& value, int index = 0);
	// Replaces all values of the key (a dynamic array's elements, one key line each).
	bool SetIniValues(const NameString& iniName, const NameString& section, const NameString& key, const Array<std::string>& values);
	// Copies for the caller to keep ("user" of a game without a user ini copies the system ini).
	std::unique_ptr<IniFile> CopyIniFile(const NameString& iniName);
	std::unique_ptr<IniFile> CopySystemIniFile();
	// The system and user ini go to "QE-" + ini name + ".ini" and "QE-User.ini"
	// in the user folder, never into the game's own files; further ini files
	// back into their own files (a new one is written when values were set).
	void SaveIniFiles();

	// The localisation files (localization.cpp): those of the current language
	// in the System folder are listed at start-up and read when first asked
	// for (their Object= records all at once, by the first GetIntObjects);
	// others are found on demand.
	void LoadLocalization();
	// The localised text, without one pair of enclosing double quotes; empty
	// when there is none (never raises).
	std::string Localize(const NameString& package, const NameString& section, const NameString& key, int index = 0);
	// The section of the package's localisation file that Localize reads the section's keys from; null when there is none.
	const IniSection* LocalizedSection(const NameString& package, const NameString& section);
	// Every localised text of the key in order (a dynamic array's elements),
	// each without one pair of enclosing double quotes; empty when there is none.
	Array<std::string> LocalizeValues(const NameString& package, const NameString& section, const NameString& key);
	// The Object= records of the current language filed under the class (the
	// text after the last "." of the name).
	Array<IntObjectDesc>& GetIntObjects(const NameString& className);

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
	// The package "Transient", where the objects made at run time live.
	Package* GetTransientPackage() { return GetPackage(NameString("Transient")); }
	// True when GetPackage would find the package open or a file for it.
	bool HasPackage(const NameString& name) const;

	// The class named Package.Class (the class name may hold further dots), or
	// null when the text has no such form or the class can't be had for any
	// reason (missing or damaged package, no such class). Never raises.
	UClass* FindClass(const NameString& name);

	// The package file stream of a package, over the whole file's bytes in
	// memory: at most ten are held, most recently used first.
	std::shared_ptr<PackageStream> GetPackageStream(Package* package);
	// The same stream without a new reference to it: it stays valid until
	// the stream cache next changes. A package's exports load one after
	// another, so its stream is then the most recently used one.
	const PackageStream& UsePackageStream(Package* package)
	{
		if (packageStreams.empty() || packageStreams.front().package != package)
			GetPackageStream(package);
		return *packageStreams.front().stream;
	}
	void CloseAllPackageStreams();
	// Drops the package's file from the stream cache; the package stays loaded.
	void UnloadPackage(Package* package);
	// Gives back the objects of packages let go (levels that were left)
	// that `freeable` allows and that nothing else refers to: no other live
	// object through its class or its property values (a struct also
	// through its script text), and no other package through its export or
	// import tables. A package goes with its objects when none of them
	// stays and the manager does not hold it by name; otherwise its tables
	// forget the objects given back. `left` then holds the packages whose
	// freeable objects are still reached, to be tried again later. Returns
	// the number of objects given back.
	size_t ReclaimUnreferenced(std::vector<Package*>& left, const std::function<bool(UObject*)>& freeable);

	// Lists the folders that [Core.System] Paths (and LangPaths, where the game
	// has them) name, once, while the manager is constructed: fills
	// packageFiles (the earliest folder entry wins a name), packageFolders,
	// mapFolders, saveFolder and, for Klingon Honor Guard, movieFiles.
	void ScanPackageFolders();
	// Enters the packages of one folder whose extension is that of the pattern;
	// a Name.<Language>_ext beside Name.ext stands for the package Name.
	void ScanFolder(const std::string& folder, const std::string& pattern);
	// The file names of every regular file in the map folders, folder by folder.
	void ListMapFiles();
	// The path of a movie file by its file name in any letter case, or "".
	std::string GetFilePath(const std::string& fileName) const;
	// The names that a package file stands for, in the map's order.
	Array<NameString> GetPackageNames() const;

	// Maps and saves (mapsandsaves.cpp). Each call opens a new package from its
	// file; none of them enters `packages`, so a map loaded again is read again.
	// The map of a travel URL (a file name, a relative or an absolute path, with
	// or without extension), found in the map folders by its spelling on disk,
	// then below the game's Maps folder; raises "Could not find map '" + file
	// name + "'. Looked in:" and the folders.
	Package* FindMapPackage(const std::string& mapName);
	// "Save" + slot + "." + SaveExt in the save folder; null when there is none.
	Package* OpenSavePackage(uint32_t slot);
	// A file of the save folder, its extension set to SaveExt; null when missing.
	Package* OpenSaveFile(const std::string& fileName);
	// The path of that file, in the letter case found on disk; empty when missing.
	std::filesystem::path SaveFilePath(const std::string& fileName) const;
	// Completes or cleans what a save ended midway left in the save folder
	// (SaveCommit::Recover), with the temporary files of a lone package's
	// save ("<name>." + SaveExt + ".tmp") there and one folder down: at
	// start-up, before anything lists the saves, and before a save or a
	// load. A missing save folder is left missing. Never raises.
	void RecoverSaveFolder();
	// Deus Ex: opens "SaveInfo." + SaveExt of every folder in the save folder
	// into saveInfoPackages. A missing save folder gives none; a file that
	// can't be read as a package is logged and skipped.
	void ScanSaveInfos();
	// The save-information package of a save folder by its name (any case), or null.
	Package* FindSaveInfoPackage(const NameString& saveFolderName) const;
	// Deus Ex: enters the save information of one save folder again, as
	// ScanSaveInfos did at start-up, once a save has written it there. The
	// package read before for that folder is dropped with its file, so that
	// the next look-up reads what was written; a file that can't be read as
	// a package is logged and left out.
	void RefreshSaveInfo(const std::string& saveFolderName);

	void LoadPendingObjects();
	// Forgets the queued loads of the package's objects, for a package given
	// up after a load from it failed: nothing loads them later in the middle
	// of other work. The loads of other packages stay queued.
	void DropPendingLoads(const Package* package);
	void DecrementLoadDepth() { loadDepth--; }

	bool IsUnreal() const { return launchInfo.GameExecutableName == "Unreal"; }
	bool IsDeusEx() const { return launchInfo.IsDeusEx(); }
	bool IsKlingonHonorGuard() const { return launchInfo.GameExecutableName == "Klingons" || launchInfo.GameExecutableName == "Khg"; }
	bool IsUnreal227() const { return launchInfo.IsUnreal227(); }
	bool IsUnrealTournament469() const { return launchInfo.IsUnrealTournament469(); }

	const GameLaunchInfo& GetLaunchInfo() const { return launchInfo; }

	// Entered through RegisterNativeClass only: FindNativeClass keeps what it
	// found until the next registration.
	std::map<NameString, NativeClassEntry> nativeClasses;
	Array<UObject*> pendingLoads;
	int32_t loadDepth = 0;
	std::map<NameString, std::string> packageFiles;
	std::map<NameString, std::unique_ptr<GCRoot>> packages;
	// Deus Ex save-information packages by save folder name, filled at start-up
	// and refreshed by each save.
	std::map<NameString, Package*> saveInfoPackages;
	std::map<NameString, std::string> movieFiles;
	Array<std::string> mapFolders;
	Array<PackageFolderEntry> packageFolders;
	Array<std::string> mapFiles;
	// The launch record's game folder; its System folder spelled as on disk; the
	// folder for the engine's own ini files and saves; the folder for saves.
	std::filesystem::path gameFolder;
	std::filesystem::path systemFolder;
	std::filesystem::path userFolder;
	std::filesystem::path saveFolder;
	// The ini files by name: the system ini under the ini name, the user ini
	// under "User", further ini files under the name they were asked for.
	std::map<NameString, std::unique_ptr<IniFile>> iniFiles;
	// The system ini's name in iniFiles, once asked for.
	NameString systemIniKey;
	// Localisation files by file name with extension ('Core.int'); two names
	// may share one file (a language falling back to English).
	std::map<NameString, std::shared_ptr<IniFile>> localizationFiles;
	// Object= records by language, then by the class they are filed under.
	std::map<NameString, std::map<NameString, Array<IntObjectDesc>>> intObjects;
	// The files of the language listed at start-up whose records are not filed
	// yet, in the order they are filed, and the paths of those not read yet.
	std::vector<NameString> listedLocalizationFiles;
	std::map<NameString, std::string> unreadLocalizationFiles;
	// The language of the listed files.
	NameString listedLanguage;
	std::string MapExt;
	std::string SaveExt;
	std::string Language;
	// No override of the system ini existed at start-up: it came from the game's own file.
	bool systemIniFromGame = false;

	struct OpenStream
	{
		Package* package;
		std::shared_ptr<PackageStream> stream;
	};
	std::list<OpenStream> packageStreams;
	static constexpr size_t MaxOpenPackageStreams = 10;

	GameLaunchInfo launchInfo;

private:
	static constexpr size_t NativeClassSlotCount = 128;
	std::array<NativeClassSlot, NativeClassSlotCount> nativeClassSlots;
	// Whether a slot has been filled since the table was last emptied:
	// registrations come in a row before any look-up, and empty it once.
	bool nativeClassSlotsUsed = false;
	void FillNativeClassSlot(NativeClassSlot& slot, const NameString& className);
	void ForgetNativeClassSlots()
	{
		if (nativeClassSlotsUsed)
		{
			nativeClassSlots.fill(NativeClassSlot());
			nativeClassSlotsUsed = false;
		}
	}

	void CreateTransientPackage();
	// The localisation file of a package in the current language (English
	// where the language has none); null for a name that is no plain file name.
	IniFile* LocalizationFileOf(const NameString& package);
	// A file listed at start-up and not read yet, read into the entry; the entry
	// stays empty for any other name and for a file that can't be read.
	void ReadListedLocalizationFile(const NameString& fileName, std::shared_ptr<IniFile>& entry);
	// The Object= records of every file listed at start-up, filed once.
	void FileIntObjects();
	// What Localize looked up last, by spelling: the texts of one class are
	// asked for in a row. The file was found in the language kept with it.
	struct LastLocalizeLookUp
	{
		int32_t packageText = -1;
		std::string language;
		IniFile* file = nullptr;
		int32_t sectionText = -1;
		uint32_t sectionHash = 0;
	};
	LastLocalizeLookUp lastLocalizeLookUp;
	// Takes the manager's roots off the process-wide root list and withdraws its
	// launch record: on destruction and when the constructor fails.
	void ReleaseProcessState();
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
