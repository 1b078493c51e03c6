// Player login: the level's GameInfo admits and spawns the local player, who
// takes over the objects carried from the previous level.

#include "app/engine.h"

#include "app/engineclasses.h"
#include "app/maploading.h"
#include "app/storyhooks.h"
#include "core/logger.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/actortravel.h"
#include "level/level.h"
#include "level/pawn.h"
#include "level/scriptevents.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/properties.h"
#include "render/rendersubsystem.h"
#include "vm/functionlookup.h"

namespace
{
	// PreLogin's arguments: the options text, then Error and FailCode as
	// output strings. The games declare it with or without an Address
	// between them (Options, Address, out Error, out FailCode): the output
	// strings go to the handler's out parameters in order, and any other
	// parameter after the first gets its type's empty value.
	// outString describes the output strings (the engine's OutStringProperty).
	Array<ExpressionValue> PreLoginArguments(UStrProperty* outString, UObject* game, const std::string& options, std::string& error, std::string& failCode)
	{
		// Built in the handler's declared order, since the values are matched to its parameters by
		// position.
		Array<ExpressionValue> args;
		UFunction* handler = game ? FindVirtualFunction(game, NameString("PreLogin")) : nullptr;
		// With no game or no PreLogin found there is no declaration to follow, so the list is the
		// plain one: options, error, fail code.
		if (!handler)
		{
			args.Add(ExpressionValue::FromString(std::string(options)));
			args.Add(ExpressionValue::PropertyRef(&error, outString));
			args.Add(ExpressionValue::PropertyRef(&failCode, outString));
			return args;
		}
		// nextOutput moves on only when an out parameter takes a string, so the first one met gets
		// error and the second failCode, whatever stands between them.
		std::string* outputs[] = { &error, &failCode };
		size_t nextOutput = 0;
		for (UProperty* parameter : handler->Properties)
		{
			// Passes only properties with Parm set and ReturnParm clear; the return value and
			// anything that is no parameter take no argument.
			if ((parameter->PropertyFlags & (PropertyFlag::Parm | PropertyFlag::ReturnParm)) != PropertyFlag::Parm)
				continue;
			// The first parameter takes the options whatever its flags. For (Options, Address, out
			// Error, out FailCode) the list becomes the options, an empty Address, a reference to
			// error and one to failCode; a third out parameter would get its empty value.
			if (args.Count == 0)
				args.Add(ExpressionValue::FromString(std::string(options)));
			else if ((parameter->PropertyFlags & PropertyFlag::OutParm) && nextOutput < 2)
				args.Add(ExpressionValue::PropertyRef(outputs[nextOutput++], outString));
			else
				args.Add(ExpressionValue::DefaultForProperty(parameter));
		}
		return args;
	}
}

// Runs PreLogin and Login on the GameInfo, ties the returned pawn to the viewport, then raises the
// possess, travel and PostLogin events in a fixed order. A refusal at either login step throws
// before the viewport is touched.
void Engine::LoginPlayer()
{
	// The URL and the travel table are copied, so the steps below keep the values from the start
	// of the login even if a script event changes the level's own.
	const URL url = LevelInfo->LevelURL;
	const std::map<std::string, std::string> travelInfo = Level->TravelInfo;
	const std::string portal = url.GetPortal();
	const std::string options = url.GetOptions();

	// The observer, when set, hears of each event before its script runs, so an event that throws
	// has already been reported.
	auto raise = [&](UObject* target, EventName event, const char* name, Array<ExpressionValue>&& args = {}) {
		if (MapLoadEventObserver)
			MapLoadEventObserver(target, name);
		return CallEvent(target, event, std::move(args));
	};

	std::string spawnClassName = url.GetOption("Class");
	if (spawnClassName.empty())
		spawnClassName = Packages->GetIniValue("System", "URL", "Class");
	UClass* spawnClass = Packages->FindClass(NameString(spawnClassName));

	UObject* game = LevelInfo->Game();
	// The script writes into these two through the references. error serves Login as well; it is
	// still empty then, because any text left by PreLogin throws first.
	std::string error;
	std::string failCode;
	raise(game, EventName::PreLogin, "PreLogin", PreLoginArguments(OutStringProperty, game, options, error, failCode));
	if (!error.empty() || !failCode.empty())
		ThrowError("GameInfo prelogin failed: " + error + " (" + failCode + ")");

	// Taken just before Login, so that the count afterwards tells a newly spawned pawn from one
	// that was already in the level: 120 actors becoming 121 means spawned, 120 staying 120 means
	// not.
	const uint64_t actorsBeforeLogin = Level->Actors.Count;
	UObject* loggedIn = nullptr;
	{
		Array<ExpressionValue> args;
		args.Add(ExpressionValue::FromString(std::string(portal)));
		args.Add(ExpressionValue::FromString(std::string(options)));
		args.Add(ExpressionValue::PropertyRef(&error, OutStringProperty));
		args.Add(ExpressionValue::FromObject(spawnClass));
		ExpressionValue result = raise(game, EventName::Login, "Login", std::move(args));
		loggedIn = result.ToObject();
	}
	const bool loginSpawned = Level->Actors.Count != actorsBeforeLogin;
	UPlayerPawn* pawn = loggedIn ? UObject::Cast<UPlayerPawn>(loggedIn) : nullptr;
	// Login must both return a pawn and leave error empty; a pawn returned along with an error
	// text is still a refusal.
	if (!pawn || !error.empty())
		ThrowError("GameInfo login failed: " + error);

	pawn->LoadUserSettings();
	// Comes before Possess and the travel events, so their scripts find the flag base in place. A
	// pawn that is no UPlayerPawnExt is left alone.
	EnsurePlayerFlagBase(pawn);

	// The link is set both ways before Possess, and the player for the next events is read back
	// from the viewport.
	Viewport->Actor() = pawn;
	pawn->Player() = Viewport;

	if (LaunchInfo.IsHP1())
		StoryStart::ApplyCommandLineLevel(pawn, url.Map);
	else if (LaunchInfo.IsHP2())
		StoryStart::AddLessonSpells(pawn, url.Map);

	UObject* player = Viewport->Actor();
	raise(player, EventName::Possess, "Possess");
	raise(player, EventName::TravelPreAccept, "TravelPreAccept");

	// Stays empty when nothing travels; the loops below then do nothing, while AcceptInventory,
	// the pawn's TravelPostAccept and PostLogin are still raised.
	Array<UObject*> accepted;
	// A pawn that Login did not spawn takes over nothing, except in the HP1 and HP2 games, where
	// it does so either way.
	if (PendingTravelType == 2 && (loginSpawned || LaunchInfo.IsHP1OrHP2()))
	{
		std::string name = url.GetOption("Name");
		if (name.empty())
			name = Packages->GetIniValue("System", "URL", "Name");
		// An empty name is not looked up and counts as not found. The log below then gives one
		// reason, with an empty travel table named first.
		auto entry = name.empty() ? travelInfo.end() : travelInfo.find(name);
		if (entry != travelInfo.end())
			accepted = ActorTravelInfo::Accept(pawn, entry->second, Packages.get());
		else if (travelInfo.empty())
			LogMessage("Skipping travel transfer. No travel data");
		else if (!name.empty())
			LogMessage("Skipping travel transfer. Player '" + name + "' not found in travel info");
		else
			LogMessage("Skipping travel transfer. Player name is empty");
	}

	// Each carried object gets TravelPreAccept before the game's AcceptInventory and
	// TravelPostAccept after it; the pawn's own TravelPostAccept follows theirs, and PostLogin
	// closes the sequence.
	for (UObject* object : accepted)
		raise(object, EventName::TravelPreAccept, "TravelPreAccept");
	{
		Array<ExpressionValue> args;
		args.Add(ExpressionValue::FromObject(pawn));
		raise(game, EventName::AcceptInventory, "AcceptInventory", std::move(args));
	}
	for (UObject* object : accepted)
		raise(object, EventName::TravelPostAccept, "TravelPostAccept");
	raise(pawn, EventName::TravelPostAccept, "TravelPostAccept");
	{
		Array<ExpressionValue> args;
		args.Add(ExpressionValue::FromObject(pawn));
		raise(game, EventName::PostLogin, "PostLogin", std::move(args));
	}

	// The Entry map is left out, in any letter case of its name.
	if (LaunchInfo.IsHP2() && !CaseInsensitiveEquals(MapFileStem(url.Map), "Entry"))
		GameState::ResolveForLevel(Level);

	if (Renderer)
		Renderer->OnLevelChange();
}
