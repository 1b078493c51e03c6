// The second Harry Potter title's persistent actors, kept per map while the
// player is elsewhere: the file of one map, written by "savepactors" and read
// back by the map load. The bytes of the file are persistentactorwriter.cpp
// and persistentactorreader.cpp.

#include "level/persistentactors.h"
#include "level/persistentactorformat.h"

#include "core/diskflush.h"
#include "core/logger.h"
#include "core/namestring.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "package/objectproperties.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/properties.h"
#include "vm/scripthooks.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
	const char* const LoadError = "ULevelBase::LoadPersistentActors ERROR: ";

	bool ReadWholeFile(const fs::path& path, std::vector<uint8_t>& bytes)
	{
		std::ifstream file(path, std::ios::binary | std::ios::ate);
		if (!file)
			return false;
		const std::streamoff size = file.tellg();
		if (size < 0)
			return false;
		bytes.resize(size_t(size));
		file.seekg(0);
		file.read(reinterpret_cast<char*>(bytes.data()), size);
		bytes.resize(size_t(std::max<std::streamsize>(file.gcount(), 0)));
		return !file.bad();
	}

	// The file beside the target first, then renamed over it: a failure
	// leaves the old file in place.
	bool WriteWholeFile(const fs::path& path, const std::vector<uint8_t>& bytes)
	{
		const fs::path temp = fs::path(path.string() + ".tmp");
		{
			DiskFlush::Step("create", temp.string());
			std::ofstream file(temp, std::ios::binary | std::ios::trunc);
			if (!file)
				return false;
			file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
			file.close();
			if (!file)
			{
				std::error_code ec;
				fs::remove(temp, ec);
				return false;
			}
		}
		std::error_code ec;
		bool renamed = false;
		try
		{
			// On the disk before it takes the old file's place; the name
			// lasts once its folder is flushed.
			DiskFlush::FlushFile(temp.string());
			DiskFlush::Step("rename", path.string());
			fs::rename(temp, path, ec);
			renamed = !ec;
			if (renamed)
				DiskFlush::FlushFolder(DiskFlush::FolderOf(path.string()));
		}
		catch (const std::exception&)
		{
		}
		if (!renamed)
		{
			fs::remove(temp, ec);
			return false;
		}
		return true;
	}

	ULevelInfo* LevelInfoOf(ULevel* level)
	{
		return UObject::TryCast<ULevelInfo>(level->Collision.WorldActor);
	}

	PackageManager* ManagerOf(UObject* object)
	{
		return object && object->Package ? object->Package->GetPackageManager() : nullptr;
	}
}

bool PersistentActors::IsPersistent(UActor* actor)
{
	return actor && !actor->bDeleteMe() && GetBoolPropertyByName(actor, NameString("bPersistent"));
}

int32_t PersistentActors::TagTypeOf(UProperty* property)
{
	return PersistentActorFormat::TagTypeOf(property);
}

UClass* PersistentActors::FindActorClass(PackageManager& packages, const std::string& className)
{
	for (int i = 0; i < 64; i++)
	{
		const std::string package = packages.GetIniValue(NameString("System"), NameString("Editor.EditorEngine"), NameString("EditPackages"), {}, i);
		if (package.empty())
			return nullptr;
		if (UClass* cls = packages.FindClass(NameString(package + "." + className)))
			return cls;
	}
	return nullptr;
}

namespace
{
	// Why the block of the actor did not read: its refused array, or a read
	// error.
	std::string BlockProblem(const PersistentActorReader& reader, const std::string& actorName, const std::string& className, const char* readError)
	{
		const std::string who = "actor " + actorName + " of class " + className;
		if (reader.Refusal() != PersistentArrayRefusal::None)
			return who + ", property " + reader.RefusedProperty() + ": " + reader.RefusalText();
		return who + ": " + readError;
	}
}

std::string PersistentActors::CheckReadsBack(std::span<const uint8_t> bytes, const std::vector<UActor*>& actors)
{
	// The walk of the map load, header, blocks and end, with one reader for
	// the whole file as the load has: every refusal of the load is met here.
	PersistentActorReader reader(bytes, 0);
	const int32_t count = reader.ReadFileHeader();
	if (reader.Failed())
		return "the file's header does not read back";
	if (count < 0 || size_t(count) != actors.size())
		return "the file counts " + std::to_string(count) + " actors for " + std::to_string(actors.size());
	for (UActor* actor : actors)
	{
		const std::string actorName = reader.ReadString();
		const std::string className = reader.ReadString();
		const int32_t blockSize = reader.ReadInt32();
		const std::string who = "actor " + actorName + " of class " + className;
		if (reader.Failed())
			return who + ": its header does not read back";
		const size_t start = reader.Position();
		if (!reader.ScanProperties(actor ? actor->PropertyData.Struct : nullptr))
			return BlockProblem(reader, actorName, className, "its properties do not read back");
		if (blockSize < 0 || reader.Position() - start != size_t(blockSize))
			return who + ": its properties take " + std::to_string(reader.Position() - start) + " bytes where the block's size says " + std::to_string(blockSize);
	}
	const std::string token = reader.ReadString();
	if (reader.Failed() || token != "EOF")
		return "the file's end does not read back";
	return {};
}

std::string PersistentActors::SavePersistentActors(ULevel* level, const std::string& mapName)
{
	if (!level)
		return {};
	PackageManager* packages = ManagerOf(level);
	if (!packages)
		return {};
	std::vector<UActor*> actors;
	for (UActor* actor : level->Actors)
	{
		if (IsPersistent(actor))
			actors.push_back(actor);
	}
	if (actors.empty())
		return {};

	const std::string fileName = MapFileName(*packages, mapName);
	const fs::path path = WorkingFilePath(*packages, fileName);
	const MapFileStats stats = GetMapFileStats(*packages, fileName);
	LogMessage("*** Starting to Save Persistent Actors for map " + fileName);

	PersistentActorWriter writer;
	writer.WriteFileHeader(fileName, stats, int32_t(actors.size()));
	for (UActor* actor : actors)
		writer.WriteActor(actor);
	writer.WriteString("EOF");

	// A file the map load would refuse is not written: the old one, which
	// reads back, stays. The writer vouches for a file as it writes it; one
	// it can't vouch for is walked as the load walks it, which also words
	// why the load would refuse it.
	if (!writer.SureToReadBack())
	{
		if (std::string problem = CheckReadsBack(writer.Bytes, actors); !problem.empty())
		{
			LogMessage("*** Could not Save Persistent Actor file " + path.string() + ": " + problem + "; the old file stays.");
			return "the persistent actors of " + fileName + " would not load back: " + problem;
		}
	}

	std::error_code ec;
	fs::create_directories(path.parent_path(), ec);
	if (!WriteWholeFile(path, writer.Bytes))
	{
		LogMessage("*** Could not Save Persistent Actor file " + path.string() + ", CreateFileWriter had an error!!!!.");
		return "the persistent actors of " + fileName + " could not be written to " + path.string();
	}
	LogMessage("*** Finished Saving Persistent Actors for map " + fileName);
	return {};
}

void ULevelBase::LoadPersistentActors(const std::string& mapName)
{
	auto* level = UObject::TryCast<ULevel>(this);
	PackageManager* packages = ManagerOf(this);
	if (!level || !packages)
		return;
	const std::string fileName = PersistentActors::MapFileName(*packages, mapName);
	const fs::path path = PersistentActors::WorkingFilePath(*packages, fileName);

	std::vector<uint8_t> bytes;
	if (!ReadWholeFile(path, bytes) || bytes.empty())
	{
		LogMessage("*** Could not load Persistent Actor file " + path.string() + " (file is probably missing).");
		return;
	}
	LogMessage("*** Starting to Load Persistent Actors for map " + fileName);

	std::map<NameString, UActor*> present;
	for (UActor* actor : level->Actors)
	{
		if (PersistentActors::IsPersistent(actor))
			present[actor->Name] = actor;
	}
	if (present.empty())
		return;

	PersistentActorReader reader(bytes, 0);
	reader.Skip(8);

	// A file the load stops on is told once, in the log and on screen: the
	// actors read before the stop keep what they read, the rest their values.
	// The count of the tags that could not be applied and were not logged
	// one by one comes first: the file's read ends there.
	auto tell = [&](const std::string& why) {
		reader.TellUntold();
		const std::string text = "Could not load the persistent actors of " + fileName + " from " + path.string() + ": " + why;
		LogMessage(text);
		LevelHost::Get().TellPlayer(text);
	};
	auto refuse = [&](const char* step, const std::string& why) {
		reader.TellUntold();
		LogMessage(std::string(LoadError) + step);
		tell(why);
	};

	const std::string storedName = reader.ReadString();
	if (reader.Failed())
		return refuse("Loading the map name!", "its map name does not read");
	if (!CaseInsensitiveEquals(storedName, fileName))
		return refuse("FinalMapName != Saved map name!", "it was saved for the map " + storedName);
	const PersistentActors::MapFileStats stats = PersistentActors::GetMapFileStats(*packages, fileName);
	if (reader.ReadInt32() != stats.Size)
		return refuse("Loading map FileSize that this PA file is for!", "it was saved for a map file of another size");
	if (reader.ReadInt64() != stats.Time)
		return refuse("Saving map FileTime that this PA file is for!", "it was saved for a map file of another time");
	const int32_t count = reader.ReadInt32();
	if (reader.Failed())
		return refuse("Loading the actor count!", "its actor count does not read");

	ULevelInfo* levelInfo = LevelInfoOf(level);
	for (int32_t i = 0; i < count; i++)
	{
		const std::string actorName = reader.ReadString();
		const std::string className = reader.ReadString();
		const int32_t blockSize = reader.ReadInt32();
		if (reader.Failed())
			return refuse("Loading an actor's header!", "the header of actor " + std::to_string(i) + " does not read");
		const NameString name(actorName);
		UActor* actor = nullptr;
		auto found = present.find(name);
		if (found != present.end())
		{
			actor = found->second;
			present.erase(found);
		}
		else
		{
			LogMessage("*** Actor is NOT in level " + fileName + " but is in pa file " + path.string() + "! ");
			UClass* cls = PersistentActors::FindActorClass(*packages, className);
			if (!cls)
			{
				reader.Skip(blockSize);
				continue;
			}
			vec3 location(0.0f);
			if (!reader.FindLocation(cls, location) && levelInfo)
				location = levelInfo->Location();
			const Rotator rotation(0, 0, 0);
			actor = levelInfo ? levelInfo->Spawn(cls, nullptr, nullptr, &location, &rotation) : nullptr;
			if (!actor)
				return refuse("Spawning the the actor!", "actor " + actorName + " of class " + className + " could not be spawned");
			actor->Name = name;
			actor->SetNamePropertyByName(NameString("Name"), name);
		}

		level->Collision.RemoveActor(actor);
		const bool read = reader.ReadProperties(actor);
		level->Collision.AddActor(actor);
		if (!read)
			return refuse("Loading the actor's properties!", BlockProblem(reader, actorName, className, "its properties do not read"));
	}

	const std::string token = reader.ReadString();
	reader.TellUntold();
	if (reader.Failed())
		return refuse("Loading the EOF token!", "its end does not read");
	if (token != "EOF")
	{
		LogMessage("The EOF token is corrupt in the persistent actor file!!!!!");
		return tell("its end is not the EOF token");
	}
	for (auto& [actorName, actor] : present)
		actor->Destroy();
	LogMessage("*** Finished Loading Persistent Actors for map " + fileName);
}
