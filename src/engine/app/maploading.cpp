// Map loading: opening a map's package, finding its LevelInfo and Level,
// registering the actors, spawning the GameInfo and the begin-play events.

#include "app/engine.h"
#include "app/maploading.h"

#include "app/engineclasses.h"
#include "app/storyhooks.h"
#include "audio/audioclasses.h"
#include "core/logger.h"
#include "core/namestring.h"
#include "deusex/consys.h"
#include "deusex/deusexclasses.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/model.h"
#include "level/scriptevents.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/properties.h"
#include "package/textures.h"
#include "package/ufield.h"

#include <set>

namespace
{
	// Actors flagged so are left out of a level when it loads.
	constexpr uint32_t DroppedAtMapLoadFlag = 0x200000;

	// The object "<prefix>0", else, when allowed, "<prefix>1" to "<prefix>19".
	UObject* FindNumberedObject(Package* package, const char* className, const std::string& prefix, bool tryOthers)
	{
		if (UObject* found = package->GetUObject(NameString(className), NameString(prefix + "0")))
			return found;
		if (!tryOthers)
			return nullptr;
		for (int i = 1; i <= 19; i++)
		{
			if (UObject* found = package->GetUObject(NameString(className), NameString(prefix + std::to_string(i))))
				return found;
		}
		return nullptr;
	}

	// The cast is unchecked: the caller must name a property that is a string. The reference
	// points into the object itself.
	std::string& StringPropertyOf(UObject* object, const char* name)
	{
		return *static_cast<std::string*>(object->PropertyValueRefByName(NameString(name)));
	}

	// The class "DeusEx." + ObjectName of a conversation event, or None with
	// a log line when there is none.
	UObject* ConversationEventClass(PackageManager& packages, UObject* event, const char* what)
	{
		const std::string& objectName = StringPropertyOf(event, "ObjectName");
		UClass* cls = packages.FindClass(NameString("DeusEx." + objectName));
		if (!cls)
			LogMessage(std::string("Could not find class for ") + what + ": " + objectName);
		return cls;
	}
}

void FixConversationEvents(PackageManager& packages, UObject* conversation)
{
	// Remembers the events visited, so a list that loops back on itself ends the walk instead of
	// running for ever.
	std::set<UObject*> seen;
	for (UObject* event = conversation->GetObjectPropertyByName("eventList"); event && seen.insert(event).second; event = event->GetObjectPropertyByName("nextEvent"))
	{
		uint8_t type = event->GetBytePropertyByName("eventType");
		if (type == 5)
		{
			UObject::Cast<UConEventTransferObject>(event);
			event->SetObjectPropertyByName("giveObject", ConversationEventClass(packages, event, "TransferObject"));
		}
		else if (type == 4)
		{
			UObject::Cast<UConEventCheckObject>(event);
			const std::string& objectName = StringPropertyOf(event, "ObjectName");
			// Names beginning with "NK_" stand for no class: the property becomes None without a
			// search or a log line.
			bool marker = objectName.size() >= 3 && objectName.compare(0, 3, "NK_") == 0;
			event->SetObjectPropertyByName("checkObject", marker ? nullptr : ConversationEventClass(packages, event, "CheckObject"));
		}
	}

	// A second pass takes the events of type 17 out of the list; the set is emptied to guard this
	// walk too.
	seen.clear();
	UObject* previous = nullptr;
	UObject* event = conversation->GetObjectPropertyByName("eventList");
	while (event && seen.insert(event).second)
	{
		UObject* next = event->GetObjectPropertyByName("nextEvent");
		if (event->GetBytePropertyByName("eventType") == 17)
		{
			// The previous event is the last one kept, so runs are removed whole: A, 17, 17, B
			// becomes A, B. Without a kept event before it, the list's head moves on instead.
			if (previous)
				previous->SetObjectPropertyByName("nextEvent", next);
			else
				conversation->SetObjectPropertyByName("eventList", next);
		}
		else
		{
			previous = event;
		}
		event = next;
	}
}

void FixMissionConversations(PackageManager& packages, UObject* conversationList)
{
	std::set<UObject*> seen;
	for (UObject* item = conversationList->GetObjectPropertyByName("conversations"); item && seen.insert(item).second; item = item->GetObjectPropertyByName("Next"))
	{
		// An item without a conversation is passed over, and the walk goes on.
		UObject* conversation = UObject::Cast<UConversation>(item->GetObjectPropertyByName("ConObject"));
		if (conversation)
			FixConversationEvents(packages, conversation);
	}
}

std::string MapFileStem(const std::string& map)
{
	// Both kinds of slash end a directory: "Maps/Entry.unr" gives "Entry". Only the last extension
	// goes, and a name whose only dot is its first character stays whole.
	size_t start = map.find_last_of("/\\");
	std::string name = start == std::string::npos ? map : map.substr(start + 1);
	size_t dot = name.rfind('.');
	return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

void DropActorsLeftOutAtLoad(ULevel* level)
{
	// Taken by reference so that the slot itself can be emptied. Slots are not removed, which
	// keeps the other actors' indices; loops over the list must therefore skip nulls.
	for (UActor*& actor : level->Actors)
	{
		if (actor && (actor->Flags & DroppedAtMapLoadFlag))
		{
			actor->bDeleteMe() = true;
			actor = nullptr;
		}
	}
}

ULevelInfo* Engine::LevelInfoIn(Package* package) const
{
	// From engine version 300 on only "LevelInfo0" is accepted; before that the numbers 1 to 19
	// are tried as well.
	UObject* found = FindNumberedObject(package, "LevelInfo", "LevelInfo", LaunchInfo.EngineVersion < 300);
	if (!found)
		ThrowError("Could not find the LevelInfo object for " + package->GetPackageName().ToString() + "!");
	return UObject::Cast<ULevelInfo>(found);
}

ULevel* Engine::LevelIn(Package* package)
{
	auto* level = UObject::Cast<ULevel>(package->GetUObject(NameString("Level"), NameString("MyLevel")));
	if (!level)
		ThrowError("Could not find the Level object for " + package->GetPackageName().ToString() + "!");
	return level;
}

void Engine::FindLevelInfo()
{
	LevelInfo = LevelInfoIn(LevelPackage);
}

void Engine::FindLevel()
{
	// FindLevelInfo must have run before, since PrepareLevel hands LevelInfo to the level.
	Level = LevelIn(LevelPackage);
	PrepareLevel();
}

void Engine::PrepareLevel()
{
	Level->SetupRuntimeData(LevelInfo);

	if (!LaunchInfo.IsDeusEx())
		return;

	// Unlike the LevelInfo, this object may be absent: no error is raised for it.
	DeusExLevelInfo = UObject::Cast<UDeusExLevelInfo>(FindNumberedObject(LevelPackage, "DeusExLevelInfo", "DeusExLevelInfo", true));

	if (UObject* conversations = FindMissionConversations())
		FixMissionConversations(*Packages, conversations);
}

void Engine::RegisterLevelActors()
{
	// The first pass gives all actors their level and collision entry; bases follow in a second
	// pass, because an actor's base may come later in the list.
	for (UActor* actor : Level->Actors)
	{
		if (!actor)
			continue;
		actor->XLevel() = Level;
		Level->Collision.AddActor(actor);
	}
	for (UActor* actor : Level->Actors)
	{
		if (actor)
			actor->RegisterWithBase();
	}
}

UActor* Engine::GetZoneInfo(int32_t zoneNumber)
{
	UModel* model = Level ? Level->Model : nullptr;
	// The negative check comes first, as a negative number would turn into a huge unsigned one. No
	// model, a number out of range or a zone without a zone actor all lead to LevelInfo.
	if (model && zoneNumber >= 0 && uint64_t(zoneNumber) < model->ZoneList.Count)
	{
		UActor* zone = model->ZoneList[zoneNumber].ZoneActor;
		if (UObject::TryCast<UZoneInfo>(zone))
			return zone;
	}
	return LevelInfo;
}

namespace
{
	// What a level's package holds that lives only with the level: its
	// actors, the level, its models and texts. The rest (classes, textures,
	// sounds, music, meshes) may be held elsewhere by address, so it stays.
	bool IsLevelContent(UObject* object)
	{
		return dynamic_cast<UActor*>(object) || dynamic_cast<ULevelBase*>(object) || dynamic_cast<UModel*>(object) || dynamic_cast<UPolys*>(object) ||
			dynamic_cast<ULevelSummary*>(object) || dynamic_cast<UTextBuffer*>(object) || dynamic_cast<UVectors*>(object) ||
			dynamic_cast<UBspNodes*>(object) || dynamic_cast<UBspSurfs*>(object) || dynamic_cast<UVerts*>(object);
	}
}

void Engine::UnloadLevel()
{
	if (LaunchInfo.IsHP1())
		HP1::Mods::OnLevelChange();
	// The entry level's package is kept, because EnterEntryLevel returns to it without loading.
	// The pointer is saved here since ClearCurrentLevel sets LevelPackage to null.
	Package* left = LevelPackage != EntryPackage ? LevelPackage : nullptr;
	ClearCurrentLevel();
	if (left)
		LetGoOfLevelPackage(left);
}

void Engine::LetGoOfLevelPackage(Package* package)
{
	// Loads still queued from it (a load that failed half-way) are dropped
	// first: they would otherwise run later and reach what is given back.
	Packages->DropPendingLoads(package);
	Packages->UnloadPackage(package);
	// The level's objects go when nothing reaches them any more; a level
	// left and entered again is loaded anew. Those still reached (by an
	// object that outlives the level) are tried again at the next change.
	LeftLevelPackages.push_back(package);
	Packages->ReclaimUnreferenced(LeftLevelPackages, IsLevelContent);
}

void Engine::EnterEntryLevel()
{
	LogMessage("Client travel to entry");
	if (AudioDev)
		AudioDev->StopAllSounds();
	// Unloading clears the current pointers, so the entry level's can only be set afterwards.
	// LoginPlayer comes last, when they are in place; the begin-play events are not raised again.
	UnloadLevel();
	LevelPackage = EntryPackage;
	Level = EntryLevel;
	LevelInfo = EntryLevelInfo;
	GameInfo = EntryGameInfo;
	LoginPlayer();
}

void Engine::ClearCurrentLevel()
{
	// Forgets the level without destroying anything; giving back its package is UnloadLevel's
	// part.
	LevelPackage = nullptr;
	Level = nullptr;
	LevelInfo = nullptr;
	GameInfo = nullptr;
	DeusExLevelInfo = nullptr;
	RootWindow = nullptr;
	ViewActor = nullptr;
	// With no actor in the viewport, held input finds no player and isn't written into one of the
	// level that was left.
	if (Viewport)
		Viewport->Actor() = nullptr;
}

void Engine::LoadEntryMap()
{
	std::string entryMap = Packages->GetIniValue("System", "URL", "EntryMap", "Entry");
	LoadMap(ParseTravelURL(entryMap), {});
	// Saves what LoadMap has set up, then clears only the current pointers. The entry level stays
	// loaded but is not the current one until EnterEntryLevel.
	EntryPackage = LevelPackage;
	EntryLevel = Level;
	EntryLevelInfo = LevelInfo;
	EntryGameInfo = GameInfo;
	ClearCurrentLevel();
}

void Engine::TellConsoleOfLevelChange()
{
	// At the first load there is no level to leave, so the console hears nothing.
	if (!Level)
		return;
	if (MapLoadEventObserver)
		MapLoadEventObserver(Console, "NotifyLevelChange");
	CallEvent(Console, EventName::NotifyLevelChange);
}

void Engine::LeaveCurrentLevel()
{
	if (AudioDev)
		AudioDev->StopAllSounds();
	UnloadLevel();
}

void Engine::SetEngineLevelInfoValues()
{
	LevelInfo->ComputerName() = "MyComputer";
	LevelInfo->HubStackLevel() = 0;
	LevelInfo->EngineVersion() = LaunchInfo.VersionText + " QE";
	// MinNetVersion is written only above version 219 and copies the text just set, such as "436
	// QE" for a version text of "436".
	if (LaunchInfo.EngineVersion > 219)
		LevelInfo->MinNetVersion() = LevelInfo->EngineVersion();
	LevelInfo->bHighDetailMode() = true;
	LevelInfo->NetMode() = 0;
	LevelInfo->DefaultTexture() = DefaultTexture;
}

void Engine::SetUpLevelActors()
{
	// Dropping comes first, so the dropped actors never enter the collision data.
	DropActorsLeftOutAtLoad(Level);
	RegisterLevelActors();
}

void Engine::LoadMap(const URL& url, const std::map<std::string, std::string>& travelInfo)
{
	// The url may be the pending travel itself, and the travel information
	// the level's that is left: keep copies before they are cleared.
	URL mapURL = url;
	std::map<std::string, std::string> travel = travelInfo;
	PendingTravelURL.Clear();

	if (LaunchInfo.IsHP1OrHP2() && !mapURL.HasOption("entry"))
		FadeOutScreenForLevelChange();
	// The console is told while the old level is still current; the next call clears it.
	TellConsoleOfLevelChange();
	LeaveCurrentLevel();

	LevelPackage = Packages->FindMapPackage(mapURL.Map);
	// The LevelInfo is found before the level, so that the story titles can draw their loading
	// screen from it before the level is prepared.
	FindLevelInfo();
	if (LaunchInfo.IsHP1OrHP2())
	{
		StoryGame::DefaultLevelEnterText(LevelInfo, mapURL.Map);
		DrawStoryLoadingScreen(LevelInfo);
	}

	SetEngineLevelInfoValues();
	LevelInfo->LevelURL = mapURL;

	FindLevel();

	Level->TravelInfo = std::move(travel);

	SetUpLevelActors();
	// Persistent actors are loaded after the map's own are registered, and for all maps but
	// "Entry", whatever the case of its name.
	if (LaunchInfo.IsHP2() && !CaseInsensitiveEquals(MapFileStem(mapURL.Map), "Entry"))
		Level->LoadPersistentActors(mapURL.Map);

	// The first class found wins: the "game" option of the URL, the LevelInfo's default, the ini's
	// default, then a fixed name. A URL with "?game=Botpack.DeathMatchPlus" thus overrides the
	// map's own choice.
	UClass* gameClass = Packages->FindClass(NameString(LevelInfo->LevelURL.GetOption("game")));
	if (!gameClass)
		gameClass = UObject::TryCast<UClass>(LevelInfo->DefaultGameType());
	if (!gameClass)
		gameClass = Packages->FindClass(NameString(Packages->GetIniValue("System", "Engine.Engine", "DefaultGame")));
	if (!gameClass)
		gameClass = Packages->FindClass(NameString("Botpack.DeathMatchPlus"));
	if (!gameClass)
		ThrowError("Could not find any gameinfo class!");

	GameInfo = UObject::Cast<UGameInfo>(LevelPackage->NewObject(NameString("gameinfo"), gameClass, 0, true));
	GameInfo->XLevel() = Level;
	GameInfo->Level() = LevelInfo;
	Level->Collision.AddActor(GameInfo);
	GameInfo->Tag() = gameClass->Name;
	GameInfo->bTicked() = false;
	GameInfo->InitActorZone();
	// Read before the actor is added, so it is the slot it will get: with 200 slots in use, index
	// 200.
	GameInfo->LevelIndex = int32_t(Level->Actors.Count);
	Level->Actors.Add(GameInfo);
	LevelInfo->Game() = GameInfo;

	if (!LevelInfo->bBegunPlay())
	{
		LevelInfo->TimeSeconds() = 0.0f;
		LevelInfo->bBegunPlay() = true;

		std::string options = mapURL.GetOptions();
		// Counted after the GameInfo joined the list and before any script runs, so it covers the
		// GameInfo but nothing that InitGame spawns.
		const uint64_t startCount = Level->Actors.Count;
		const bool story = LaunchInfo.IsHarryPotter();
		LevelInfo->bStartup() = true;

		std::string error;
		Array<ExpressionValue> initArgs;
		initArgs.Add(ExpressionValue::FromString(std::move(options)));
		// InitGame's second parameter is an out string: the script writes into this local, and any
		// text in it afterwards ends the load.
		initArgs.Add(ExpressionValue::PropertyRef(&error, OutStringProperty));
		if (MapLoadEventObserver)
			MapLoadEventObserver(GameInfo, "InitGame");
		CallEvent(GameInfo, EventName::InitGame, std::move(initArgs));
		if (!error.empty())
			ThrowError("InitGame failed: " + error);

		// The story titles give the events to the actors the map began with;
		// the other games also to those spawned by the events themselves.
		auto eachActor = [&](bool growing, auto&& action) {
			// Indexed, with the count read again each round, because events may spawn actors and
			// grow the list. With 200 at the start and two spawned, the growing form reaches 202
			// and the other stops at 200.
			for (uint64_t i = 0; i < (growing ? Level->Actors.Count : std::min<uint64_t>(startCount, Level->Actors.Count)); i++)
			{
				if (UActor* actor = Level->Actors[i])
					action(actor);
			}
		};
		auto raiseOnAll = [&](EventName event, const char* name) {
			eachActor(!story, [&](UActor* actor) {
				if (MapLoadEventObserver)
					MapLoadEventObserver(actor, name);
				CallEvent(actor, event);
			});
		};

		// Each event goes to all actors before the next one starts, so in PostBeginPlay an actor
		// can count on the others having had BeginPlay.
		raiseOnAll(EventName::PreBeginPlay, "PreBeginPlay");
		raiseOnAll(EventName::BeginPlay, "BeginPlay");
		if (story)
			InitAllActorZones(Level, int32_t(startCount));
		raiseOnAll(EventName::PostBeginPlay, "PostBeginPlay");
		raiseOnAll(EventName::SetInitialState, "SetInitialState");
		if (LaunchInfo.IsDeusEx())
		{
			eachActor(true, [&](UActor* actor) {
				if (MapLoadEventObserver)
					MapLoadEventObserver(actor, "PostPostBeginPlay");
				CallEventByName(actor, NameString("PostPostBeginPlay"));
			});
		}
		// Bases are looked for only after all these events, and in the story titles too the actors
		// spawned meanwhile are included.
		eachActor(true, [](UActor* actor) { actor->FindInitialBase(); });

		LevelInfo->bStartup() = false;
	}

	// Outside the block above, so it is also raised for a level whose play had already begun.
	if (LevelInfo->Game())
	{
		if (MapLoadEventObserver)
			MapLoadEventObserver(LevelInfo->Game(), "DetailChange");
		CallEventByName(LevelInfo->Game(), NameString("DetailChange"));
	}
}
