// The natives of script class PlayerPawn: the player's own requests to the
// engine (travel, console commands, the clipboard, the entry level, held
// keys) and the player options of the level's URL with their saved defaults
// in the user ini file. They keep no state; the engine answers through the
// installed ObjectNativesHost.

#include "natives/nativeregistrars.h"

#include "natives/actornatives.h"
#include "natives/objectnatives.h"
#include "natives/objectservices.h"

#include "core/errors.h"
#include "core/runninggame.h"
#include "level/actors.h"
#include "level/pawn.h"
#include "level/scriptevents.h"
#include "package/packagemanager.h"
#include "vm/nativebinding.h"

#include <string>

namespace
{
	const char* const PlayerPawnClass = "PlayerPawn";
	const char* const PlayerSection = "DefaultPlayer";

	// Self of a native that needs a PlayerPawn: the cast error for any other
	// object.
	UPlayerPawn* SelfPlayer(UObject* self)
	{
		UPlayerPawn* player = UObject::Cast<UPlayerPawn>(self);
		if (!player)
			ThrowError("Accessed None");
		return player;
	}

	// The travel is only queued: the level changes between frames. Deus Ex
	// tells the pawn first with PreTravel; the story titles tell a pawn that a
	// player controls with PreClientTravel.
	void ClientTravel(UObject* self, const std::string& url, uint8_t travelType, bool items)
	{
		const GameLaunchInfo& game = RunningGame();
		if (game.IsDeusEx())
		{
			CallEventByName(self, NameString("PreTravel"));
		}
		else if (game.IsHarryPotter())
		{
			UPlayerPawn* player = SelfPlayer(self);
			if (player->Player())
				CallEventByName(player, NameString("PreClientTravel"));
		}
		ObjectNativesHost::Get().ClientTravel(url, travelType, items);
	}

	// The older engines' ConsoleCommand runs the command and gives no answer.
	void ConsoleCommandNoResult(UObject* self, const std::string& command)
	{
		std::string dropped;
		ActorConsoleCommand(self, command, dropped);
	}

	void CopyToClipboard(UObject* self, const std::string& text)
	{
		(void)self;
		ObjectNativesHost::Get().SetClipboardText(text);
	}

	void PasteFromClipboard(UObject* self, std::string& result)
	{
		(void)self;
		result = ObjectNativesHost::Get().GetClipboardText();
	}

	void GetDefaultURL(UObject* self, const std::string& option, std::string& result)
	{
		result = RunningPackageManager(self).GetIniValue(NameString("User"), NameString(PlayerSection), NameString(option));
	}

	void GetEntryLevel(UObject* self, UObject*& result)
	{
		(void)self;
		result = ObjectNativesHost::Get().EntryLevelInfo();
	}

	// The URL of the pawn's LevelInfo; null when the pawn is in no level, so
	// that there is no URL to change.
	URL* LevelURLOf(UPlayerPawn* player)
	{
		auto* levelInfo = UObject::TryCast<ULevelInfo>(player->Level());
		return levelInfo ? &levelInfo->LevelURL : nullptr;
	}

	// Sets a player option in the level's URL (a later restart keeps it) and,
	// when asked, saves it as the player's default. A pawn in no level
	// changes nothing, the saved default included.
	void UpdateURL(UObject* self, const std::string& option, const std::string& value, bool saveAsDefault)
	{
		UPlayerPawn* player = SelfPlayer(self);
		URL* url = LevelURLOf(player);
		if (!url)
			return;
		url->AddOption(option + "=" + value);
		if (saveAsDefault)
			RunningPackageManager(self).SetIniValue(NameString("User"), NameString(PlayerSection), NameString(option), value);
	}

	// The older engines hand over the whole option text.
	void UpdateURLOld(UObject* self, const std::string& optionText)
	{
		UPlayerPawn* player = SelfPlayer(self);
		if (URL* url = LevelURLOf(player))
			url->AddOption(optionText);
	}

	// True while the key holds a "button" binding.
	void IsPressing(UObject* self, uint8_t& key, BitfieldBool& result)
	{
		SelfPlayer(self);
		result = ObjectNativesHost::Get().IsButtonKeyHeld(key);
	}
}

void RegisterPlayerPawnNatives()
{
	const GameLaunchInfo& game = RunningGame();
	const bool oldEngine = game.EngineVersion <= 219;

	RegisterVMNativeFunc_3(PlayerPawnClass, "ClientTravel", &ClientTravel, 0);
	if (!oldEngine)
	{
		RegisterVMNativeFunc_2(PlayerPawnClass, "ConsoleCommand", &ActorConsoleCommand, 0);
	}
	else
	{
		RegisterObjectStub(PlayerPawnClass, "ClientMessage", 0, "Playerawn.ClientMessage");
		RegisterVMNativeFunc_1(PlayerPawnClass, "ConsoleCommand", &ConsoleCommandNoResult, 537);
		RegisterVMNativeFunc_2(PlayerPawnClass, "ConsoleCommandResult", &ActorConsoleCommand, 542);
	}
	RegisterVMNativeFunc_1(PlayerPawnClass, "CopyToClipboard", &CopyToClipboard, 0);
	RegisterVMNativeFunc_2(PlayerPawnClass, "GetDefaultURL", &GetDefaultURL, 0);
	RegisterVMNativeFunc_1(PlayerPawnClass, "GetEntryLevel", &GetEntryLevel, 0);
	RegisterObjectStub(PlayerPawnClass, "GetPlayerNetworkAddress", 0, "PlayerPawn.GetPlayerNetworkAddress");
	RegisterVMNativeFunc_1(PlayerPawnClass, "PasteFromClipboard", &PasteFromClipboard, 0);
	RegisterObjectStub(PlayerPawnClass, "ResetKeyboard", 544, "PlayerPawn.ResetKeyboard");
	if (!oldEngine)
		RegisterVMNativeFunc_3(PlayerPawnClass, "UpdateURL", &UpdateURL, 546);
	else
		RegisterVMNativeFunc_1(PlayerPawnClass, "UpdateURL", &UpdateURLOld, 546);
	if (game.IsUnreal227())
		RegisterVMNativeFunc_2(PlayerPawnClass, "IsPressing", &IsPressing, 549);
}
