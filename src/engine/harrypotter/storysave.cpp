// The story titles' save natives, the save-information side file, the
// console's save and the load by save name.

#include "harrypotter/storysave.h"

#include "harrypotter/bmpdecode.h"
#include "harrypotter/storyenginehost.h"

#include "core/errors.h"
#include "core/file.h"
#include "core/logger.h"
#include "core/runninggame.h"
#include "core/savecommit.h"
#include "core/textencoding.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/pawn.h"
#include "level/persistentactors.h"
#include "level/scriptevents.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/textures.h"
#include "render/renderhost.h"
#include "vm/nativebinding.h"
#include "vm/nativefunctions.h"
#include "vm/scripthooks.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <system_error>

namespace
{
	namespace fs = std::filesystem;

	// The texture formats' code of 32-bit colour in blue, green, red, alpha order.
	constexpr uint8_t TextureFormatBGRA8 = 5;
	constexpr uint32_t TransientObjectFlags = 0x4000;

	// The errors that mean "there is nothing at that path".
	bool IsNotFound(const std::error_code& ec)
	{
		// The numbers below have this meaning only in these two categories.
		if (ec.category() != std::generic_category() && ec.category() != std::system_category())
			return false;
		const int code = ec.value();
		// A name that the file system cannot hold cannot be there either, so too long and invalid
		// names count as missing.
		return code == ENOENT || code == ENOTDIR || code == ENAMETOOLONG || code == EINVAL;
	}

	// The status of the path (not following a link); a "not found" error is
	// a missing entry, any other raises the file-system error "status".
	fs::file_status EntryStatus(const fs::path& path)
	{
		std::error_code ec;
		fs::file_status status = fs::symlink_status(path, ec);
		if (ec)
		{
			// A missing entry can be reported through ec, so it is turned into a plain not_found
			// status that callers test with exists.
			if (IsNotFound(ec))
				return fs::file_status(fs::file_type::not_found);
			throw fs::filesystem_error("status", path, ec);
		}
		return status;
	}

	bool IsPlainFile(const fs::file_status& status)
	{
		// The status comes from EntryStatus, which does not follow links, so a link is rejected
		// here even if it points to a file.
		return fs::exists(status) && !fs::is_directory(status) && !fs::is_symlink(status);
	}

	// A game path as this file system reads it: '\\' separates folders too.
	fs::path GamePath(std::string text)
	{
		for (char& c : text)
		{
			if (c == '\\')
				c = '/';
		}
		return fs::path(text);
	}

	PackageManager* ManagerOf(UObject* object)
	{
		// The object's own package manager comes first and the host's is the fallback, which may
		// be null; RequireManager turns that into an error.
		if (object && object->Package && object->Package->GetPackageManager())
			return object->Package->GetPackageManager();
		return StoryEngineHost::Get().Packages();
	}

	PackageManager& RequireManager(UObject* object)
	{
		PackageManager* packages = ManagerOf(object);
		if (!packages)
			ThrowError("There is no game running");
		return *packages;
	}

	// A side-file name that stays inside the save folder: relative, without "..".
	bool IsSaveFolderName(const fs::path& name)
	{
		// The root parts are tested apart from is_absolute, because on Windows a path with only a
		// drive or only a leading slash is not absolute, yet replaces the folder it is joined to.
		if (name.empty() || name.is_absolute() || name.has_root_name() || name.has_root_directory())
			return false;
		for (const fs::path& part : name)
		{
			// Only a whole part counts: "a..b" is accepted, "a/../b" is not.
			if (part == "..")
				return false;
		}
		return true;
	}

	int32_t HighestBit(int32_t value)
	{
		int32_t bits = 0;
		// Rounds down to a power of two: 256 and 300 both give 8, while 1, 0 and negative values
		// give 0. The shift is done in 64 bits because 1 << 31 does not fit in int32_t.
		while (bits < 31 && (int64_t(1) << (bits + 1)) <= value)
			bits++;
		return bits;
	}


	// Each native clears its result first: an error raised after it leaves
	// None or false there.
	void CreateTextureFromBMPNative(UObject* self, std::string name, std::string file, UObject*& result)
	{
		UObject::Cast<UActor>(self);
		result = nullptr;
		result = StorySave::CreateTextureFromBMP(RequireManager(self), name, file);
	}

	void SaveGameSaveInfoNative(UObject* self, std::string file, UObject* source, BitfieldBool& result)
	{
		UObject::Cast<UActor>(self);
		result = false;
		result = StorySave::SaveGameSaveInfo(RequireManager(self), file, source);
	}

	void LoadGameSaveInfoNative(UObject* self, std::string file, UObject* target, BitfieldBool& result)
	{
		UObject::Cast<UActor>(self);
		result = false;
		result = StorySave::LoadGameSaveInfo(RequireManager(self), file, target);
	}

	void SaveGameExistsNative(UObject* self, BitfieldBool& result)
	{
		UObject::Cast<UActor>(self);
		PackageManager* packages = ManagerOf(self);
		// Without a package manager the answer is false; the other natives raise an error in that
		// case.
		result = packages && StorySave::SaveGameExists(*packages);
	}
}

// Looks for the file relative to the system folder, decodes it and builds a texture with a single
// mip level in the Transient package. A missing or unreadable picture gives null, while a missing
// texture class raises an error.
UTexture* StorySave::CreateTextureFromBMP(PackageManager& packages, const std::string& name, const std::string& file)
{
	fs::path path = (packages.systemFolder / GamePath(file)).lexically_normal();
	const fs::file_status status = EntryStatus(path);
	// The spelling as given is tried first, and the folder is searched without regard to case only
	// when that is no plain file. An empty path then means that nothing matched.
	if (!IsPlainFile(status))
		path = ResolvePathNoCase(path);
	if (path.empty())
		return nullptr;

	Array<uint8_t> bytes = File::ReadAllBytes(path.string());
	int32_t width = 0;
	int32_t height = 0;
	std::vector<uint8_t> pixels;
	if (!DecodeBmp(std::span<const uint8_t>(bytes.Data, bytes.Count), width, height, pixels))
	{
		LogMessage("CreateTextureFromBMP: can't read " + path.string());
		return nullptr;
	}

	UClass* cls = packages.FindClass(NameString("Engine.Texture"));
	if (!cls)
		ThrowError("Could not find the class Engine.Texture");
	UObject* object = packages.GetPackage("Transient")->NewObject(NameString(name), cls, TransientObjectFlags, true);
	UTexture* texture = UObject::Cast<UTexture>(object);
	texture->UBitmap::Format() = TextureFormatBGRA8;
	texture->USize() = width;
	texture->UClamp() = width;
	texture->VSize() = height;
	texture->VClamp() = height;
	texture->UBits() = uint8_t(HighestBit(width));
	texture->VBits() = uint8_t(HighestBit(height));
	texture->Palette() = nullptr;

	MipLevel mip;
	mip.Width = width;
	mip.Height = height;
	mip.UBits = HighestBit(width);
	mip.VBits = HighestBit(height);
	Array<uint8_t> data;
	data.ResizeForOverwrite(pixels.size());
	std::memcpy(data.Data, pixels.data(), pixels.size());
	mip.Data = data;
	texture->Mips.Add(mip);
	texture->Format = TextureFormatBGRA8;
	// Mips must have its level by now, since this assignment takes over what it holds.
	texture->Mipmaps = texture->Mips;
	texture->TextureChanged = true;
	return texture;
}

// Collects the values from the source's properties by name and writes them as one small file in
// the save folder. A null source, a refused name or a failed write gives false; the last two are
// also logged.
bool StorySave::SaveGameSaveInfo(PackageManager& packages, const std::string& file, UObject* source)
{
	if (!source)
		return false;
	const fs::path name = GamePath(file);
	if (!IsSaveFolderName(name))
	{
		LogMessage("SaveGameSaveInfo: refused the file name " + file + ": it leaves the save folder");
		return false;
	}
	StorySaveInfo info;
	info.NumBeans = source->GetIntPropertyByName(NameString("numBeans"));
	info.NumStars = source->GetIntPropertyByName(NameString("numStars"));
	info.NumPoints = source->GetIntPropertyByName(NameString("numPoints"));
	info.SavePointID = source->GetIntPropertyByName(NameString("savePointID"));
	// The reference is null when the property was not found, and CurrentLevel then keeps its
	// initial value. The cast requires the property to be a string.
	if (auto* text = static_cast<std::string*>(source->PropertyValueRefByName(NameString("currentLevelString"))))
		info.CurrentLevel = *text;
	const std::vector<uint8_t> bytes = SaveInfoFile::Write(info);

	try
	{
		const fs::path folder = packages.saveFolder;
		std::error_code ec;
		const bool exists = fs::exists(folder, ec);
		// Only a real failure stops here; a "not found" error just means that the folder has to be
		// created. What is thrown in this block ends in the catch below as a log line and false.
		if (ec && !IsNotFound(ec))
			throw fs::filesystem_error("exists", folder, ec);
		if (!exists)
		{
			fs::create_directories(folder, ec);
			if (ec)
				throw fs::filesystem_error("create_directories", folder, ec);
		}
		File::WriteAllBytes((folder / name).string(), bytes.data(), bytes.size());
		return true;
	}
	catch (const std::exception& e)
	{
		LogMessage(std::string("SaveGameSaveInfo: ") + e.what());
		return false;
	}
}

// The counterpart of SaveGameSaveInfo. The target is not touched until the file has been found,
// read and parsed, so a failure up to there leaves its old values in place.
bool StorySave::LoadGameSaveInfo(PackageManager& packages, const std::string& file, UObject* target)
{
	if (!target)
		return false;
	const fs::path name = GamePath(file);
	if (!IsSaveFolderName(name))
	{
		LogMessage("LoadGameSaveInfo: refused the file name " + file + ": it leaves the save folder");
		return false;
	}
	fs::path path = packages.saveFolder / name;
	// The exact name wins over one that differs only in case. The second test is needed because
	// either way may lead to something other than a plain file.
	if (!fs::exists(EntryStatus(path)))
		path = ResolvePathNoCase(path);
	if (path.empty() || !IsPlainFile(EntryStatus(path)))
		return false;

	Array<uint8_t> bytes;
	try
	{
		bytes = File::ReadAllBytes(path.string());
	}
	catch (const std::exception&)
	{
		// A file that cannot be read is answered like a missing one, without a log line.
		return false;
	}
	StorySaveInfo info;
	if (!SaveInfoFile::Read(std::span<const uint8_t>(bytes.Data, bytes.Count), info))
		return false;
	// These names must stay the same as those SaveGameSaveInfo reads, or a value is lost between
	// saving and loading.
	target->SetIntPropertyByName(NameString("numBeans"), info.NumBeans);
	target->SetIntPropertyByName(NameString("numStars"), info.NumStars);
	target->SetIntPropertyByName(NameString("numPoints"), info.NumPoints);
	target->SetIntPropertyByName(NameString("savePointID"), info.SavePointID);
	target->SetStringPropertyByName(NameString("currentLevelString"), info.CurrentLevel);
	return true;
}

bool StorySave::SaveGameExists(PackageManager& packages)
{
	try
	{
		// The answer rests on this one file, whatever other slots hold.
		fs::path path = packages.saveFolder / "Save9.usa";
		fs::file_status status = EntryStatus(path);
		if (!fs::exists(status))
		{
			path = ResolvePathNoCase(path);
			if (path.empty())
				return false;
			status = EntryStatus(path);
		}
		if (!IsPlainFile(status))
			return false;
		std::error_code ec;
		const uintmax_t size = fs::file_size(path, ec);
		// An empty file does not count as a saved game, but one whose size cannot be read does.
		return ec || size != 0;
	}
	catch (const std::exception&)
	{
		return false;
	}
}

namespace
{

	// The current LevelInfo and the player the viewport looks through.
	ULevelInfo* CurrentLevelInfo()
	{
		return LevelHost::Get().CurrentLevelInfo();
	}

	std::string AsciiLower(std::string text)
	{
		for (char& c : text)
		{
			// Only A to Z change, independent of the locale. Other bytes stay as they are, so
			// accented letters still have to match exactly.
			if (c >= 'A' && c <= 'Z')
				c = char(c - 'A' + 'a');
		}
		return text;
	}

	bool IsDigits(const std::string& text)
	{
		// An empty text passes, so callers must make sure that there is at least one character.
		for (char c : text)
		{
			if (c < '0' || c > '9')
				return false;
		}
		return true;
	}

	std::string DottedSaveExtension(const std::string& extension)
	{
		return !extension.empty() && extension[0] == '.' ? extension : "." + extension;
	}
}

// Only the last part of the path is compared without case; its folder is opened as spelled. The
// result is empty when nothing matches or the folder cannot be opened, but an error while stepping
// through the folder is thrown. Among several matches, the first that the directory yields is
// returned.
fs::path ResolvePathNoCase(const fs::path& path)
{
	const std::string wanted = AsciiLower(path.filename().string());
	std::error_code ec;
	// A bare file name has no parent, so the current folder is searched.
	fs::directory_iterator it(path.parent_path().empty() ? fs::path(".") : path.parent_path(), ec);
	if (ec)
		return {};
	for (; it != fs::directory_iterator(); )
	{
		std::error_code statusError;
		if (it->is_regular_file(statusError) && AsciiLower(it->path().filename().string()) == wanted)
			return it->path();
		it.increment(ec);
		if (ec)
			throw fs::filesystem_error("directory_iterator::operator++", path.parent_path(), ec);
	}
	return {};
}

void StorySave::RegisterNatives()
{
	// The number is given twice and both must agree. The suffix of the register function is the
	// count of parameters after self, with the result included: three here, one for
	// SaveGameExists.
	NativeFunctions::ReplaceNative(321, [] { RegisterVMNativeFunc_3("Actor", "CreateTextureFromBMP", &CreateTextureFromBMPNative, 321); });
	NativeFunctions::ReplaceNative(325, [] { RegisterVMNativeFunc_3("Actor", "SaveGameSaveInfo", &SaveGameSaveInfoNative, 325); });
	NativeFunctions::ReplaceNative(326, [] { RegisterVMNativeFunc_3("Actor", "LoadGameSaveInfo", &LoadGameSaveInfoNative, 326); });
	NativeFunctions::ReplaceNative(3972, [] { RegisterVMNativeFunc_1("Actor", "SaveGameExists", &SaveGameExistsNative, 3972); });
	NativeFunctions::RegisterLatentAction(384, 2);
	NativeFunctions::RegisterLatentAction(385, 3);
}

void StoryGame::BroadcastEvent(const std::string& event)
{
	ULevel* level = RenderHost::Get().CurrentLevel();
	if (!level)
		return;
	// A copy of the list, because a handler may add or remove actors while the loop runs.
	const Array<UActor*> actors = level->Actors;
	const NameString name(event);
	for (UActor* actor : actors)
	{
		// Asked just before each call, since the handler of an earlier actor may have deleted this
		// one.
		if (actor && !actor->bDeleteMe())
			CallEventByName(actor, name);
	}
}

namespace
{
	// The problem of a persistent-actor file not written during the save
	// that runs (its PreSaveGame); null outside one.
	std::string* ActorsProblemOfSave = nullptr;
}

void StorySave::NotePersistentActorsNotSaved(const std::string& problem)
{
	// Inside a save the problem is handed to SaveGame, which reports it once. Only the first is
	// kept; later ones are dropped.
	if (ActorsProblemOfSave)
	{
		if (ActorsProblemOfSave->empty())
			*ActorsProblemOfSave = problem;
		return;
	}
	// Out of a save (a level change): the player's progress in the map is
	// not kept.
	LevelHost::Get().TellPlayer("Could not save the progress of the map: " + problem);
}

// Runs in a fixed order: mark the level as saving, let the actors prepare, show one frame, write,
// then unmark. Exceptions derived from std::exception in the writing part are caught, so the last
// step is reached after such a failure too.
void StorySave::SaveGame(int32_t slot, const std::string& description)
{
	StoryEngineHost& host = StoryEngineHost::Get();
	const bool hp2 = RunningGame().IsHP2();
	ULevelInfo* levelInfo = CurrentLevelInfo();
	if (levelInfo)
		levelInfo->LevelAction() = 2;
	// PreSaveGame writes the persistent actors of the map ("savepactors"):
	// a file that could not be written fails the save, whose working set
	// would not be the map's.
	std::string actorsProblem;
	if (hp2)
	{
		// The pointer refers to a local string, so the destructor clears it even when a handler
		// throws; otherwise it would point to a string that is gone.
		struct Watch
		{
			explicit Watch(std::string* problem) { ActorsProblemOfSave = problem; }
			~Watch() { ActorsProblemOfSave = nullptr; }
		};
		const Watch watch(&actorsProblem);
		StoryGame::BroadcastEvent("PreSaveGame");
	}

	// A frame of feedback: the screen flashes blue for it.
	UActor* viewActor = RenderHost::Get().ViewportActor();
	// With HP2 the flash is left out while the view actor has bShowLoadingScreen set.
	const bool feedback = !(hp2 && GetBoolPropertyByName(viewActor, NameString("bShowLoadingScreen")));
	if (feedback && host.HasViewport())
	{
		if (auto* player = UObject::TryCast<UPlayerPawn>(viewActor))
		{
			float* fog = &player->FlashFog().x;
			float kept[4];
			std::memcpy(kept, fog, sizeof(kept));
			const float flash[4] = { 0.0f, 0.1f, 0.25f, 0.2f };
			std::memcpy(fog, flash, sizeof(flash));
			host.UpdateView();
			host.DrawGame(0.0f);
			// Put back straight after the frame, and before anything is written, so the flash does
			// not remain in the player's state.
			std::memcpy(&player->FlashFog().x, kept, sizeof(kept));
		}
	}

	// A failed save is told, and it leaves the last saved game as it was:
	// its file, its persistent actors and its thumbnail.
	PackageManager* packages = host.Packages();
	const std::string folder = packages ? packages->saveFolder.string() : std::string();
	// One noted problem is enough to skip the writing altogether.
	if (!actorsProblem.empty())
	{
		LogMessage("Could not save the game in " + folder + ": " + actorsProblem);
		LevelHost::Get().TellPlayer("Could not save game: " + actorsProblem);
	}
	else
	{
		try
		{
			if (hp2 && packages)
			{
				// The level's file, the persistent-actor set and the
				// thumbnail go into place together, at one point: a save
				// that fails or ends before it leaves the last saved game's
				// files, all of them.
				SaveCommit commit(host.PrepareSaveFolder());
				// Staged before the level is saved, because SaveGameInto receives the commit with
				// the other files already in it.
				PersistentActors::StageWorkingFiles(*packages, commit);
				// The result is ignored on purpose: a save without a picture is still a save.
				CopySaveThumbnail(commit);
				host.SaveGameInto(slot, description, commit);
			}
			else
				host.SaveGame(slot, description);
		}
		catch (const std::exception& e)
		{
			LogMessage("Could not save the game in " + folder + ": " + e.what());
			// The log line names the folder, while the player gets only the message of the error.
			LevelHost::Get().TellPlayer("Could not save game: " + ErrorMessageOf(e));
		}
	}

	// Reached after a failed save as well, so the level does not stay marked as saving, and
	// PostSaveGame follows PreSaveGame in both cases.
	if (levelInfo)
		levelInfo->LevelAction() = 0;
	if (hp2)
		StoryGame::BroadcastEvent("PostSaveGame");
}

// Stages a picture for the save and copies nothing itself. Returns false when there is no level,
// no package manager or neither the map's picture nor the default one.
bool StorySave::CopySaveThumbnail(SaveCommit& commit)
{
	ULevelInfo* levelInfo = CurrentLevelInfo();
	PackageManager* packages = StoryEngineHost::Get().Packages();
	if (!levelInfo || !packages)
		return false;
	std::string name = levelInfo->LevelEnterText();
	// Folders end at either slash.
	const size_t separator = name.find_last_of("\\/");
	if (separator != std::string::npos)
		name = name.substr(separator + 1);
	// Cuts at the first dot, not the last: "Maps\Hall.v2.unr" gives "Hall".
	const size_t dot = name.find('.');
	if (dot != std::string::npos)
		name = name.substr(0, dot);

	const fs::path folder = packages->systemFolder / "Thumbnails";
	// An empty name skips the search, which would otherwise look for a file called ".bmp", and
	// goes straight to the default picture.
	fs::path source = name.empty() ? fs::path() : ResolvePathNoCase(folder / (name + ".bmp"));
	if (source.empty())
		source = ResolvePathNoCase(folder / "Default.bmp");
	if (source.empty())
		return false;
	commit.StageCopy((packages->saveFolder / "Save0.bmp").string(), source.string());
	return true;
}

// Turns "Save12.usa", "save12" or the same with folders in front into "?load=12", provided that
// the extension fits and the file is in the save folder. Anything else gives an empty string.
std::string StorySave::SaveNameToLoadUrl(const std::string& text)
{
	PackageManager* packages = StoryEngineHost::Get().Packages();
	if (!packages)
		return {};
	const std::string fileName = GamePath(text).filename().string();
	std::string stem = fileName;
	std::string extension;
	const size_t dot = fileName.rfind('.');
	// A dot in first place belongs to the name and does not start an extension.
	if (dot != std::string::npos && dot != 0)
	{
		stem = fileName.substr(0, dot);
		extension = fileName.substr(dot);
	}
	// Requires at least one character after "save", so the digits below are never empty.
	if (stem.size() <= 4 || AsciiLower(stem.substr(0, 4)) != "save")
		return {};
	const std::string saveExtension = DottedSaveExtension(packages->SaveExt);
	// A name without an extension is accepted; one that is given must match the package manager's,
	// ignoring case.
	if (!extension.empty() && AsciiLower(extension) != AsciiLower(saveExtension))
		return {};
	const std::string digits = stem.substr(4);
	if (!IsDigits(digits))
		return {};
	// The digits stay text, so leading zeros are kept: "Save007" looks for that very file and
	// gives "?load=007".
	const fs::path slotFile = packages->saveFolder / ("Save" + digits + saveExtension);
	if (!fs::exists(EntryStatus(slotFile)) && ResolvePathNoCase(slotFile).empty())
		return {};
	return "?load=" + digits;
}
