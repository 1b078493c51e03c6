// Deus Ex: the player pawn's flag base, made when a pawn arrives without one.

#include "app/engine.h"

#include "deusex/extension.h"
#include "level/pawn.h"
#include "package/package.h"
#include "package/packagemanager.h"

void Engine::EnsurePlayerFlagBase(UPlayerPawn* pawn)
{
	UPlayerPawnExt* player = UObject::TryCast<UPlayerPawnExt>(pawn);
	if (!player || player->GetObjectPropertyByName("FlagBase"))
		return;
	UClass* cls = Packages->FindClass(NameString("Extension.FlagBase"));
	if (!cls)
		ThrowError("Could not find the class Extension.FlagBase for the player's flags");
	UObject* flags = Packages->GetPackage("Transient")->NewObject(NameString("FlagBase"), cls, EngineObjectFlags, true);
	player->SetObjectPropertyByName("FlagBase", UObject::Cast<UFlagBase>(flags));
}
