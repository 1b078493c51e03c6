// Deus Ex: the player pawn's flag base, made when a pawn arrives without one,
// and linked by this run's names when it arrives with one (a saved game's).

#include "app/engine.h"

#include "deusex/extension.h"
#include "level/pawn.h"
#include "package/package.h"
#include "package/packagemanager.h"

void Engine::EnsurePlayerFlagBase(UPlayerPawn* pawn)
{
	UPlayerPawnExt* player = UObject::TryCast<UPlayerPawnExt>(pawn);
	if (!player)
		return;
	if (UObject* existing = player->GetObjectPropertyByName("FlagBase"))
	{
		if (UFlagBase* store = UObject::TryCast<UFlagBase>(existing))
			store->RelinkByName();
		return;
	}
	UClass* cls = Packages->FindClass(NameString("Extension.FlagBase"));
	if (!cls)
		ThrowError("Could not find the class Extension.FlagBase for the player's flags");
	UObject* flags = Packages->GetPackage("Transient")->NewObject(NameString("FlagBase"), cls, EngineObjectFlags, true);
	player->SetObjectPropertyByName("FlagBase", UObject::Cast<UFlagBase>(flags));
}
