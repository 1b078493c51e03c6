// The view of each frame, from the player actor's PlayerCalcView, and the
// Deus Ex lookup of the current mission's conversations.

#include "app/engine.h"

#include "app/engineclasses.h"
#include "app/storyhooks.h"
#include "deusex/consys.h"
#include "deusex/deusexclasses.h"
#include "harrypotter/hpviewnatives.h"
#include "level/actor.h"
#include "level/pawn.h"
#include "level/scriptevents.h"
#include "package/objectproperties.h"
#include "package/properties.h"
#include "vm/functionlookup.h"

#include <set>

// Seeds the view fields from the player actor, then lets the script event overwrite them through
// references. Without a player or a usable PlayerCalcView it returns early, and the view fields
// keep their earlier values.
void Engine::UpdateView()
{
	// The out parameters of PlayerCalcView, pointing straight at the view
	// fields (each field is the whole block of its property); the engine's
	// objects, made on the first view.
	if (!ViewParameters.actor)
	{
		ViewParameters.actor = GC::New<UObjectProperty>(NameString(), nullptr, 0);
		ViewParameters.location = GC::New<UStructProperty>(NameString(), nullptr, 0);
		ViewParameters.rotation = GC::New<UStructProperty>(NameString(), nullptr, 0);
	}
	auto& parameters = ViewParameters;

	UActor* player = Viewport ? UObject::TryCast<UActor>(Viewport->Actor()) : nullptr;
	if (!player)
		return;
	UFunction* calcView = FindVirtualFunction(player, NameString("PlayerCalcView"));
	if (!calcView)
		return;
	// Properties 1 and 2 are read below, and three arguments are passed.
	if (calcView->Properties.Count < 3)
		return;
	// Set again on each call, since the function found depends on the player's class.
	parameters.location->Struct = UObject::Cast<UStructProperty>(calcView->Properties[1])->Struct;
	parameters.rotation->Struct = UObject::Cast<UStructProperty>(calcView->Properties[2])->Struct;

	// Starting values: a script that leaves an out parameter alone gives the player's own place
	// and rotation.
	ViewActor = player;
	ViewLocation = player->Location();
	ViewRotation = player->Rotation();
	if (UPawn* pawn = UObject::TryCast<UPawn>(player))
		ViewFOV = pawn->FovAngle();

	Array<ExpressionValue> args;
	// The order must match the function's parameters: actor, location, rotation.
	args.Add(ExpressionValue::PropertyRefAs(&ViewActor, parameters.actor, ExpressionValueType::Object));
	args.Add(ExpressionValue::PropertyRefAs(&ViewLocation, parameters.location, ExpressionValueType::Vector));
	args.Add(ExpressionValue::PropertyRefAs(&ViewRotation, parameters.rotation, ExpressionValueType::Rotator));
	CallEvent(player, EventName::PlayerCalcView, std::move(args));
	if (LaunchInfo.IsHP1OrHP2())
	{
		// GameWindowPixelSize may be unset; the size then goes in as 0 by 0.
		std::pair<int, int> size = GameWindowPixelSize ? GameWindowPixelSize() : std::pair<int, int>(0, 0);
		ViewFOV = CorrectFovForAspect(ViewFOV, size.first, size.second);
		// Comes after the event, so that the override acts on the script's result.
		HP1::EnvHooks::ApplyCameraOverride(ViewLocation, ViewRotation);
	}
}

// Walks the linked mission items and returns the first conversation list whose missionNumber
// equals the level's, or null when none does.
UObject* Engine::FindMissionConversations()
{
	if (!ConMissionList || !DeusExLevelInfo)
		return nullptr;
	int32_t mission = DeusExLevelInfo->GetIntPropertyByName("missionNumber");
	std::set<UObject*> seen;
	// The set ends the walk at an item already visited, so a chain A, B, A stops instead of
	// looping for ever.
	for (UObject* item = ConMissionList->GetObjectPropertyByName("missions"); item && seen.insert(item).second; item = item->GetObjectPropertyByName("Next"))
	{
		UObject* list = UObject::Cast<UConversationList>(item->GetObjectPropertyByName("ConObject"));
		if (list && list->GetIntPropertyByName("missionNumber") == mission)
			return list;
	}
	return nullptr;
}
