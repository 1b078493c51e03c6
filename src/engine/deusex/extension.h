#pragma once

#include "level/actors.h"

// The Extension package's object classes: the base of the extension objects,
// the flag classes and the extended string, and the extension player pawn.

// One record of the actors that windows show: the actor and its count.
struct ExtensionActorRef
{
	UObject* Actor;
	int32_t RefCount;
};
static_assert(sizeof(ExtensionActorRef) == 16, "ExtensionActorRef must match the script record");

class UPlayerPawnExt : public UPlayerPawn
{
	QE_NATIVE_CLASS(UPlayerPawnExt)
public:
	using UPlayerPawn::UPlayerPawn;

	using ActorRefList = ExtensionActorRef[32];
	ActorRefList& actorList();
	int32_t& actorCount();
};
QE_DECLARE_NATIVE_CLASS(UExtensionObject, UObject)
// The flag store and the seven typed flag classes.
#include "deusex/flags.h"
// The script class ExtString.
QE_DECLARE_NATIVE_CLASS(UDXExtString, UObject)
