// Saved games: the current level written into a save slot, a slot's level
// made current again as it was saved, and its player pawn handed back to the
// viewport.

#include "app/engine.h"

#include "app/engineclasses.h"
#include "app/netclasses.h"
#include "app/storyhooks.h"
#include "core/directory.h"
#include "core/errors.h"
#include "audio/audioclasses.h"
#include "core/logger.h"
#include "core/savecommit.h"
#include "deusex/consys.h"
#include "deusex/deusexclasses.h"
#include "deusex/savefolders.h"
#include "deusex/graphicscontext.h"
#include "deusex/windows.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/pawn.h"
#include "level/scriptevents.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/packagewriter.h"
#include "package/plainfilename.h"
#include "package/ufield.h"
#include "package/uproperty.h"
#include "render/renderclasses.h"
#include "render/rendersubsystem.h"

#include <charconv>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <unordered_set>
#include <vector>

namespace
{
	namespace fs = std::filesystem;

	// The map's place among a level's URL record texts (protocol, host,
	// map, portal).
	constexpr int SavedUrlMap = 2;
	// The option a game's save adds to its level's URL record: the record's
	// map is the one the save was made on. A map's own record, and so a save
	// made before saves wrote it, names the map it was made from in the
	// editor ("Index.unr").
	constexpr const char* SavedMapOption = "QuorvelSavedMap";

	// The level's URL record made to name the map it is saved as.
	void NameMapInUrlRecord(ULevel* level, const std::string& mapName)
	{
		level->URLStrings[SavedUrlMap] = mapName;
		for (const std::string& option : level->URLOptions)
		{
			if (option == SavedMapOption)
				return;
		}
		level->URLOptions.Add(SavedMapOption);
	}

	// The map the level's URL record names when a save wrote it; else "".
	std::string MapOfUrlRecord(ULevel* level)
	{
		for (const std::string& option : level->URLOptions)
		{
			if (option == SavedMapOption)
				return level->URLStrings[SavedUrlMap];
		}
		return {};
	}

	// The save extension with its leading dot ("usa" and ".usa" give ".usa").
	std::string DottedSaveExtension(const std::string& extension)
	{
		return !extension.empty() && extension[0] == '.' ? extension : "." + extension;
	}

	// The text up to its first line break.
	std::string FirstLineOf(std::string text)
	{
		const size_t end = text.find('\n');
		if (end != std::string::npos)
			text.resize(end);
		return text;
	}

	// The slot of a "load" option: a decimal 32-bit integer and nothing else.
	bool ParseSaveSlot(const std::string& text, int32_t& slot)
	{
		const char* first = text.data();
		const char* last = first + text.size();
		if (first != last && *first == '+')
			first++;
		auto [end, ec] = std::from_chars(first, last, slot);
		return ec == std::errc() && end == last && first != last;
	}

	// The name of the map the level came from: its package's name; for a
	// level loaded from a save (a package in the save folder, named after
	// the slot) the map name that the load gave its URL, so that saving it
	// again does not name the map after the old slot.
	std::string SavedMapName(Package* levelPackage, ULevelInfo* levelInfo, const fs::path& saveFolder)
	{
		std::string name = levelPackage->GetPackageName().ToString();
		const fs::path file(levelPackage->GetPath());
		std::error_code ec;
		if (!file.empty() && !levelInfo->LevelURL.Map.empty() && fs::equivalent(file.parent_path(), saveFolder, ec))
			name = levelInfo->LevelURL.Map;
		return name;
	}

	// The name of the level's file in a Deus Ex slot folder: the map's name,
	// as the game names it there, when it is a plain file name. The map name
	// comes from the level's URL, and for a level loaded from a save from the
	// user ini ("MapName" + slot), which anyone may have written: a name that
	// would reach out of the folder gives its last part, and when that is no
	// plain file name either, the level package's own name (a file's stem).
	std::string SaveFileStem(const std::string& mapName, Package* levelPackage)
	{
		if (IsPlainFileName(mapName))
			return mapName;
		const size_t separator = mapName.find_last_of("/\\");
		const std::string last = separator == std::string::npos ? mapName : mapName.substr(separator + 1);
		if (IsPlainFileName(last))
			return last;
		const std::string packageName = levelPackage ? levelPackage->GetPackageName().ToString() : std::string();
		return IsPlainFileName(packageName) ? packageName : std::string("Level");
	}

	// Every script value of the source copied into the object of the same
	// class.
	void CopyPropertyValues(UObject* target, UObject* source)
	{
		if (UStruct* layout = source->PropertyData.Struct)
		{
			for (UProperty* property : layout->Properties)
				property->CopyAssignValues(target->PropertyValueRef(property), source->PropertyValueRef(property));
		}
	}

	// A copy of the save information in a package of its own, "SaveInfo",
	// as "MyDeusExSaveInfo", the name the save natives look for: the engine's
	// own object lives in "Transient", whose objects are never written. The
	// file has the package version of the save information's class.
	UObject* SaveInfoForFile(PackageManager& packages, UObject* saveInfo)
	{
		Package* package = NewPackage(&packages, NameString("SaveInfo"), std::string());
		if (Package* classPackage = saveInfo->Class ? saveInfo->Class->Package : nullptr)
		{
			package->version = classPackage->version;
			package->licensee = classPackage->licensee;
		}
		UObject* copy = package->NewObject(NameString("MyDeusExSaveInfo"), saveInfo->Class, 0, true);
		CopyPropertyValues(copy, saveInfo);
		return copy;
	}
}

namespace
{
	// The save's commit: its package files are let go of before the renames,
	// and each package whose file was put in place takes over the tables
	// written when its target was its own file. A commit whose renames the
	// system refused after the commit point (the next start completes them)
	// still raises; the packages whose files moved take over their tables.
	void CommitSave(SaveCommit& commit, const std::vector<PackageWriter*>& writers)
	{
		for (PackageWriter* writer : writers)
			writer->BeforeCommit();
		try
		{
			commit.Commit();
		}
		catch (...)
		{
			if (commit.Committed())
			{
				for (PackageWriter* writer : writers)
				{
					if (!Directory::Exists(writer->TemporaryPath()))
						writer->AfterCommit();
				}
			}
			throw;
		}
		for (PackageWriter* writer : writers)
			writer->AfterCommit();
	}

	// The files of a Deus Ex slot, put in place together at one point: the
	// level and the save information are staged whole in the commit (a new
	// slot's folder with them, which the commit names whole), and a level of
	// another map that the slot held goes in the same step, so that the slot
	// holds one save. Whatever fails before the commit point leaves the old
	// slot as it was (a new slot: no folder) and passes the error on.
	void WriteDeusExSlot(SaveCommit& commit, Package& levelPackage, ULevel* level, const std::vector<UObject*>& carried, const fs::path& slotFolder,
		const std::string& levelFile, UObject* saveInfo, const std::string& saveInfoFile, const std::string& extension)
	{
		std::unique_ptr<PackageWriter> levelWriter = levelPackage.WriteStaged(level, levelFile, commit.Stage(levelFile), carried);
		std::unique_ptr<PackageWriter> infoWriter = saveInfo->Package->WriteStaged(saveInfo, saveInfoFile, commit.Stage(saveInfoFile));

		if (Directory::IsFolder(slotFolder))
		{
			const std::string infoName = fs::path(saveInfoFile).filename().string();
			std::error_code ec;
			for (const std::string& name : Directory::ListFileNames(slotFolder))
			{
				const fs::path file = slotFolder / name;
				if (!CaseInsensitiveEquals(std::string(Directory::FileNameExtension(name)), extension) || CaseInsensitiveEquals(name, infoName) ||
					SaveCommit::IsStagedName(name) || !Directory::IsRegularFile(file))
					continue;
				// The level's own file (in any letter case, on a file system
				// that ignores case) is replaced, not removed.
				if (name == fs::path(levelFile).filename().string() || fs::equivalent(file, levelFile, ec))
					continue;
				commit.Remove(file.string());
			}
		}
		CommitSave(commit, { levelWriter.get(), infoWriter.get() });
	}

	// The level file of a save slot and the name of the map it was saved
	// from ("" when the save does not say).
	struct SavedLevelFile
	{
		fs::path File;
		std::string MapName;
	};

	// The map name that the slot folder's save information holds, or "" when
	// it has none or can't be read (its class missing, the file damaged).
	std::string SavedInfoMapName(PackageManager& packages, const std::string& slotName)
	{
		try
		{
			Package* info = packages.FindSaveInfoPackage(NameString(slotName));
			if (!info)
				return {};
			UObject* saveInfo = info->GetUObject(NameString("DeusExSaveInfo"), NameString("MyDeusExSaveInfo"));
			if (!saveInfo || !saveInfo->HasProperty(NameString("MapName")))
				return {};
			return *static_cast<std::string*>(saveInfo->PropertyValueRefByName(NameString("MapName")));
		}
		catch (const std::exception& e)
		{
			LogMessage("The save information of " + slotName + " names no map: " + FirstLineOf(ErrorMessageOf(e)));
			return {};
		}
	}

	// The level that Engine::SaveGame wrote into the slot's folder ("Save" +
	// the slot zero-filled to four characters): the file of the map that the
	// save information names, as the save named it; without one, the one
	// level file of the folder (the files with the save extension other than
	// the save information). Nothing when the folder holds no level, or
	// several and the save information names none of them.
	std::optional<SavedLevelFile> FindDeusExSaveLevel(PackageManager& packages, int32_t slot, const std::string& extension)
	{
		const std::string slotName = DeusExSaveFolderName(slot);
		const fs::path folder = Directory::ResolvePathCase(fs::path(packages.saveFolder) / slotName);
		if (!Directory::IsFolder(folder))
			return std::nullopt;

		const std::string infoFile = "SaveInfo" + extension;
		const std::string mapName = SavedInfoMapName(packages, slotName);
		if (!mapName.empty())
		{
			const fs::path file = Directory::ResolvePathCase(folder / (SaveFileStem(mapName, nullptr) + extension));
			if (Directory::IsRegularFile(file) && !CaseInsensitiveEquals(file.filename().string(), infoFile))
				return SavedLevelFile{ file, mapName };
		}

		std::vector<std::string> levels;
		for (const std::string& name : Directory::ListFileNames(folder))
		{
			if (CaseInsensitiveEquals(std::string(Directory::FileNameExtension(name)), extension) && !CaseInsensitiveEquals(name, infoFile))
				levels.push_back(name);
		}
		if (levels.size() != 1)
		{
			if (levels.size() > 1)
				LogMessage("The save folder " + slotName + " holds " + std::to_string(levels.size()) + " levels and its save information names none of them");
			return std::nullopt;
		}
		const fs::path file = folder / levels[0];
		return SavedLevelFile{ file, file.stem().string() };
	}
}

namespace
{
	// The objects of "Transient" that the level's saved objects reach through
	// their saved object properties, and those reach in turn: Deus Ex's story
	// state (the flag store and its flags, the conversation history, the logs
	// and the notes), which the save carries with the level. The Engine's own
	// objects and the window tree stay out.
	std::vector<UObject*> GatherCarriedObjects(Engine& engine)
	{
		Package* transient = engine.Packages->GetTransientPackage();
		const std::unordered_set<UObject*> engineOwn = { engine.GameEngine, engine.RenderDev, engine.AudioDev, engine.NetDev, engine.Client, engine.Viewport,
			engine.ScriptCanvas, engine.GraphicsContext, engine.DXSaveInfo, engine.ConMissionList, engine.Console, engine.RootWindow };
		std::unordered_set<UObject*> seen;
		std::vector<UObject*> pending;
		std::vector<UObject*> carried;
		auto reach = [&](UObject* object) {
			if (!object || !seen.insert(object).second)
				return;
			if (object->Package == engine.LevelPackage)
			{
				pending.push_back(object);
				return;
			}
			if (object->Package != transient || engineOwn.count(object) || object->AsField() || UObject::TryCast<UWindow>(object) || UObject::TryCast<UGC>(object))
				return;
			carried.push_back(object);
			pending.push_back(object);
		};

		reach(engine.Level);
		for (UActor* actor : engine.Level->Actors)
			reach(actor);
		constexpr uint32_t NotSaved = PropertyFlag::Transient | PropertyFlag::Native;
		while (!pending.empty())
		{
			UObject* object = pending.back();
			pending.pop_back();
			UStruct* layout = object->PropertyData.Struct;
			if (!layout || !object->PropertyData.Data)
				continue;
			for (UProperty* property : layout->Properties)
			{
				if (property->ValueKind != ValueKind::Object || (property->PropertyFlags & NotSaved))
					continue;
				auto* values = static_cast<uint8_t*>(object->PropertyValueRef(property));
				const size_t stride = property->GetElementStride();
				for (int32_t i = 0; i < property->ArrayDimension; i++)
					reach(*reinterpret_cast<UObject**>(values + size_t(i) * stride));
			}
		}
		return carried;
	}
}

std::string Engine::PrepareSaveFolder()
{
	const std::string folder = Packages->saveFolder.string();
	SaveCommit::PrepareRoot(folder);
	Packages->RecoverSaveFolder();
	return folder;
}

void Engine::SaveGame(int32_t slot, const std::string& description, SaveCommit* commit)
{
	const bool deusEx = LaunchInfo.IsDeusEx();
	if (slot < -1 || (!deusEx && slot < 0))
		ThrowError("Invalid save slot: " + std::to_string(slot));
	if (!LevelPackage || !Level || !LevelInfo)
		ThrowError("There is no level to save");

	const fs::path saveFolder = Packages->saveFolder;
	std::optional<SaveCommit> ownCommit;
	if (!commit)
	{
		PrepareSaveFolder();
		commit = &ownCommit.emplace(saveFolder.string());
	}
	const std::string extension = DottedSaveExtension(Packages->SaveExt);
	const std::string mapName = SavedMapName(LevelPackage, LevelInfo, saveFolder);

	if (deusEx)
	{
		if (!DXSaveInfo)
			ThrowError("There is no save information to write");
		const std::string slotName = DeusExSaveFolderName(slot);
		const fs::path slotFolder = saveFolder / slotName;
		std::string location;
		if (DeusExLevelInfo)
			location = *static_cast<std::string*>(DeusExLevelInfo->PropertyValueRefByName(NameString("MissionLocation")));
		// The new values go into the copy that is written; the engine's own
		// save information takes them once the slot holds the new save.
		auto* written = UObject::Cast<UDXSaveInfo>(SaveInfoForFile(*Packages, DXSaveInfo));
		written->SetIntPropertyByName(NameString("DirectoryIndex"), slot);
		written->SetStringPropertyByName(NameString("Description"), description);
		written->SetStringPropertyByName(NameString("MissionLocation"), location);
		written->SetStringPropertyByName(NameString("MapName"), mapName);
		written->UpdateTimeStamp();

		WriteDeusExSlot(*commit, *LevelPackage, Level, GatherCarriedObjects(*this), slotFolder,
			(slotFolder / (SaveFileStem(mapName, LevelPackage) + extension)).string(), written, (slotFolder / ("SaveInfo" + extension)).string(),
			extension);

		CopyPropertyValues(DXSaveInfo, written);
		// The game's menus list the save at once.
		Packages->RefreshSaveInfo(slotName);
		return;
	}

	// The level's URL record names the map in the save itself: what the
	// load lists and loads comes with the save's file, in the same step.
	NameMapInUrlRecord(Level, mapName);
	const std::string file = (saveFolder / ("Save" + std::to_string(slot) + extension)).string();
	std::unique_ptr<PackageWriter> writer = LevelPackage->WriteStaged(Level, file, commit->Stage(file));
	CommitSave(*commit, { writer.get() });
	// Kept for the game's own menus; the engine lists and loads the map name
	// that the save's own level holds (SavedGameMapName).
	Packages->SetIniValue(NameString("User"), NameString("SaveGame"), NameString("MapName" + std::to_string(slot)), mapName);
}

namespace
{
	// The level file of the slot: Deus Ex's in the slot's folder, the other
	// games' "Save" + slot in the save folder. Nothing when there is none.
	std::optional<SavedLevelFile> FindSavedLevelFile(PackageManager& packages, bool deusEx, int32_t slot)
	{
		if (deusEx)
			return FindDeusExSaveLevel(packages, slot, DottedSaveExtension(packages.SaveExt));
		fs::path file = packages.SaveFilePath("Save" + std::to_string(slot));
		if (file.empty())
			return std::nullopt;
		return SavedLevelFile{ std::move(file), std::string() };
	}

	// The map a game's save was made on: what its level's URL record names,
	// which the save wrote with the level; else (a save made before saves
	// wrote it) what the user ini lists for the slot, which is written after
	// the save's file and kept only at the run's end, so that it may be
	// older. Empty when neither names one.
	std::string SavedGameMapName(PackageManager& packages, ULevel* level, int32_t slot)
	{
		const std::string listed = packages.GetIniValue(NameString("User"), NameString("SaveGame"), NameString("MapName" + std::to_string(slot)));
		const std::string saved = MapOfUrlRecord(level);
		if (saved.empty())
			return listed;
		if (!listed.empty() && listed != saved)
			LogMessage("The user ini lists the map " + listed + " for save slot " + std::to_string(slot) + "; its save holds " + saved + ", which loads");
		return saved;
	}

	// The first player pawn (bIsPlayer) of the level's actors, or null.
	UPlayerPawn* SavedPlayerPawn(ULevel* level)
	{
		if (!level)
			return nullptr;
		for (UActor* actor : level->Actors)
		{
			UPlayerPawn* candidate = UObject::TryCast<UPlayerPawn>(actor);
			if (candidate && candidate->bIsPlayer())
				return candidate;
		}
		return nullptr;
	}

	std::string LoadFailure(int32_t slot, const fs::path& file, const std::exception& error)
	{
		return "Could not load the game in slot " + std::to_string(slot) + " from " + file.string() + ": " + FirstLineOf(ErrorMessageOf(error));
	}

	[[noreturn]] void ThrowNoGameInfo(Package* save)
	{
		ThrowError("Save file has no GameInfo actor for " + save->GetPackageName().ToString() + "!");
	}
}

void Engine::ShowPlayerMessage(const std::string& text)
{
	UActor* player = Viewport ? UObject::TryCast<UActor>(Viewport->Actor()) : nullptr;
	if (!player)
		return;
	// The player's own ClientMessage puts it where the game shows messages
	// (the console's lines, the HUD's); a script error there costs the
	// message only.
	try
	{
		CallEventByName(player, NameString("ClientMessage"), { ExpressionValue::FromString(FirstLineOf(text)) });
	}
	catch (const std::exception& e)
	{
		LogMessage("Could not show the message \"" + text + "\": " + FirstLineOf(ErrorMessageOf(e)));
	}
}

bool Engine::LoadSavedMap(URL url)
{
	PendingTravelURL.Clear();
	TellConsoleOfLevelChange();

	if (!url.HasOption("load"))
		return false;
	const std::string slotText = url.GetOption("load");
	int32_t slot = 0;
	if (!ParseSaveSlot(slotText, slot))
	{
		LogMessage("Ignored a load of the save slot \"" + slotText + "\": no slot number");
		return false;
	}

	// A save ended midway in the folder (chosen since the start, as the
	// second story title's slots are) is completed or cleaned first.
	Packages->RecoverSaveFolder();
	const std::optional<SavedLevelFile> saved = FindSavedLevelFile(*Packages, LaunchInfo.IsDeusEx(), slot);
	if (!saved)
	{
		LogMessage("No saved game in slot " + std::to_string(slot));
		return false;
	}
	const fs::path& file = saved->File;
	auto tellFailure = [&](const std::exception& e) {
		const std::string text = LoadFailure(slot, file, e);
		LogMessage(text);
		ShowPlayerMessage(text);
	};

	// The save is read and checked while the current level still runs: its
	// tables, its level with every actor, the GameInfo and the player pawn.
	// A save that fails here costs nothing but its own load.
	Package* save = nullptr;
	ULevelInfo* savedInfo = nullptr;
	ULevel* savedLevel = nullptr;
	try
	{
		save = NewPackageFromPath(Packages.get(), file.stem().string(), file.string());
		savedInfo = LevelInfoIn(save);
		savedLevel = LevelIn(save);
		if (!UObject::TryCast<UGameInfo>(savedInfo->Game()))
			ThrowNoGameInfo(save);
		if (!SavedPlayerPawn(savedLevel))
			ThrowError("Save file has no player pawn for " + save->GetPackageName().ToString() + "!");
	}
	catch (const std::exception& e)
	{
		if (save)
			LetGoOfLevelPackage(save);
		tellFailure(e);
		return false;
	}

	// From here on the current level is given up. What fails now (nothing
	// that the checks above read) leaves no level to go back to: the entry
	// level becomes current, when there is one.
	try
	{
		if (LaunchInfo.IsHP1OrHP2())
			FadeOutScreenForLevelChange();
		LeaveCurrentLevel();
		LevelPackage = save;
		LevelInfo = savedInfo;
		if (LaunchInfo.IsHP1OrHP2())
			DrawStoryLoadingScreen(LevelInfo);

		SetEngineLevelInfoValues();
		std::string mapName = saved->MapName;
		if (mapName.empty())
			mapName = SavedGameMapName(*Packages, savedLevel, slot);
		if (mapName.empty())
			mapName = save->GetPackageName().ToString();
		LevelInfo->LevelURL = URL(mapName);

		Level = savedLevel;
		PrepareLevel();
		SetUpLevelActors();

		GameInfo = UObject::TryCast<UGameInfo>(LevelInfo->Game());
		if (!GameInfo)
			ThrowNoGameInfo(save);
	}
	catch (const std::exception& e)
	{
		if (!EntryLevel)
			throw;
		if (LevelPackage != save)
			LetGoOfLevelPackage(save);
		EnterEntryLevel();
		tellFailure(e);
		return false;
	}
	return true;
}

void Engine::LoadGame()
{
	UPlayerPawn* pawn = SavedPlayerPawn(Level);
	if (!pawn)
		ThrowError("Save file has no player pawn for " + (LevelPackage ? LevelPackage->GetPackageName().ToString() : std::string("None")) + "!");

	if (LaunchInfo.IsDeusEx())
		EnsurePlayerFlagBase(pawn);
	Viewport->Actor() = pawn;
	pawn->Player() = Viewport;
	CallEvent(pawn, EventName::Possess);
	if (Renderer)
		Renderer->OnLevelChange();
}
