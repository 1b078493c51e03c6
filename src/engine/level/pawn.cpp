/*
 * Carries player settings between the User ini and a pawn's script properties, and runs the
 * player's share of the tick. One table pairs each ini key with a property accessor, and
 * ForEachPlayerSetting picks the rows for the running game, so loading and saving cover the same
 * keys. The accessor's return type decides how a value is read or written as text. The tick and
 * the input-only call share one test for who receives script events.
 */
#include "level/pawn.h"

#include "core/errors.h"
#include "core/runninggame.h"
#include "level/playertickhooks.h"
#include "level/scriptevents.h"
#include "level/storypawnhooks.h"
#include "package/inifile.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include <memory>
#include <string>
#include <variant>

// The player pawn's own settings in the User ini, and its tick.

namespace
{
	using PlayerProperty = std::variant<BitfieldBool (UPlayerPawn::*)(), float& (UPlayerPawn::*)(), std::string& (UPlayerPawn::*)()>;

	struct PlayerSetting
	{
		// The ini key may differ from the property's name: MainFOV fills DefaultFOV.
		const char* key;
		PlayerProperty property;
		// An absent key keeps the property's value instead of the default.
		bool keepsValue;
		// Bools: non-zero is true. Strings default to empty.
		float defaultValue;
	};

	// In the order of loading and saving. Engines older than 220 know the first ten.
	const PlayerSetting PlayerSettings[] = {
		{ "bInvertMouse", &UPlayerPawn::bInvertMouse, false, 1.0f },
		{ "MouseSensitivity", &UPlayerPawn::MouseSensitivity, true, 0.0f },
		{ "DodgeClickTime", &UPlayerPawn::DodgeClickTime, false, 0.25f },
		{ "Bob", &UPlayerPawn::Bob, false, 0.016f },
		{ "MyAutoAim", &UPlayerPawn::MyAutoAim, false, 1.0f },
		{ "Handedness", &UPlayerPawn::Handedness, false, -1.0f },
		{ "bLookUpStairs", &UPlayerPawn::bLookUpStairs, false, 0.0f },
		{ "bSnapToLevel", &UPlayerPawn::bSnapToLevel, false, 0.0f },
		{ "bAlwaysMouseLook", &UPlayerPawn::bAlwaysMouseLook, false, 1.0f },
		{ "bKeyboardLook", &UPlayerPawn::bKeyboardLook, false, 0.0f },
		{ "bMaxMouseSmoothing", &UPlayerPawn::bMaxMouseSmoothing, true, 0.0f },
		{ "bNoFlash", &UPlayerPawn::bNoFlash, false, 0.0f },
		{ "bNoVoices", &UPlayerPawn::bNoVoices, false, 0.0f },
		{ "bMessageBeep", &UPlayerPawn::bMessageBeep, false, 1.0f },
		{ "MouseSmoothThreshold", &UPlayerPawn::MouseSmoothThreshold, true, 0.0f },
		{ "ngWorldSecret", &UPlayerPawn::ngWorldSecret, false, 0.0f },
		{ "MainFOV", &UPlayerPawn::DefaultFOV, false, 90.0f },
	};
	// Counted from the front of the table, so a row inserted among the first ten would push
	// bKeyboardLook out for the older engines.
	const size_t OldEngineSettingCount = 10;
	const char* const PlayerSection = "Engine.PlayerPawn";

	// The settings this game reads and writes, in table order.
	template<typename F>
	void ForEachPlayerSetting(F action)
	{
		const GameLaunchInfo& game = RunningGame();
		size_t count = game.EngineVersion < 220 ? OldEngineSettingCount : std::size(PlayerSettings);
		// Below, the key is wrapped in a string so that its text is compared, not its address.
		for (size_t i = 0; i < count; i++)
		{
			// Rune keeps its own handedness: it is neither read nor written.
			if (game.GameExecutableName == "Rune" && std::string(PlayerSettings[i].key) == "Handedness")
				continue;
			action(PlayerSettings[i]);
		}
	}

	PackageManager& PawnManager(UObject* object)
	{
		if (!object->Package || !object->Package->GetPackageManager())
			ThrowError("Player pawn " + object->Name.ToString() + " belongs to no package manager");
		return *object->Package->GetPackageManager();
	}

	// With the key absent, bInvertMouse becomes true (1.0 is not 0), while bMaxMouseSmoothing is
	// handed its present value as the default and so stays as it is.
	void LoadPlayerValue(UPlayerPawn& pawn, const PlayerSetting& setting, const IniFile& ini)
	{
		NameString section(PlayerSection);
		NameString key(setting.key);
		std::visit(
			[&](auto accessor) {
				// decltype(auto) keeps the float and string accessors' references; plain auto
				// would assign to a local copy and the loaded value would be lost.
				decltype(auto) value = (pawn.*accessor)();
				using T = std::decay_t<decltype(value)>;
				// T has its reference stripped; otherwise float& would not match float and would
				// land in the string branch.
				if constexpr (std::is_same_v<T, BitfieldBool>)
					value = ini.GetBool(section, key, setting.keepsValue ? bool(value) : setting.defaultValue != 0.0f);
				else if constexpr (std::is_same_v<T, float>)
					value = ini.GetFloat(section, key, setting.keepsValue ? value : setting.defaultValue);
				else
					value = ini.GetString(section, key, setting.keepsValue ? value : std::string());
			},
			setting.property);
	}

	std::string PlayerValueText(UPlayerPawn& pawn, const PlayerSetting& setting)
	{
		return std::visit(
			[&](auto accessor) -> std::string {
				decltype(auto) value = (pawn.*accessor)();
				using T = std::decay_t<decltype(value)>;
				if constexpr (std::is_same_v<T, BitfieldBool>)
					return IniBoolToString(value);
				else if constexpr (std::is_same_v<T, float>)
					return IniFloatToString(value);
				else
					return value;
			},
			setting.property);
	}
}

void UPlayerPawn::LoadUserSettings()
{
	std::unique_ptr<IniFile> ini = PawnManager(this).CopyIniFile("User");
	ForEachPlayerSetting([&](const PlayerSetting& setting) { LoadPlayerValue(*this, setting, *ini); });
}

void UPlayerPawn::SaveConfig()
{
	// The base class saves first, so where both write the same key the player's value is the one
	// that lasts.
	UPawn::SaveConfig();
	PackageManager& manager = PawnManager(this);
	ForEachPlayerSetting([&](const PlayerSetting& setting) { manager.SetIniValue("User", PlayerSection, setting.key, PlayerValueText(*this, setting)); });
}

bool UPlayerPawn::IsCamera()
{
	return dynamic_cast<UCamera*>(this) != nullptr;
}

namespace
{
	// The player events take the delta time as their one argument.
	void RaisePlayerEvent(UPlayerPawn* pawn, EventName event, float deltaTime)
	{
		CallEvent(pawn, event, { ExpressionValue::FromFloat(deltaTime) });
	}

	bool ReceivesPlayerEvents(UPlayerPawn* pawn)
	{
		return pawn->Role() >= 2 && pawn->Player() && !pawn->IsCamera();
	}
}

void UPlayerPawn::RaisePlayerInput(float deltaTime)
{
	if (ReceivesPlayerEvents(this))
		RaisePlayerEvent(this, EventName::PlayerInput, deltaTime);
}

void UPlayerPawn::Tick(float deltaTime)
{
	// This runs before the events, so what their handlers set now reaches the pawn's tick only on
	// the next call.
	UPawn::Tick(deltaTime);
	// Tested once for both events: a PlayerInput handler that clears Player does not stop the
	// PlayerTick that follows.
	if (ReceivesPlayerEvents(this))
	{
		RaisePlayerEvent(this, EventName::PlayerInput, deltaTime);
		// The hook is asked only in HP1, after PlayerInput has run, and can hold back PlayerTick
		// alone.
		if (!(RunningGame().IsHP1() && PlayerTickHooks::SuppressPlayerTick(this)))
			RaisePlayerEvent(this, EventName::PlayerTick, deltaTime);
	}
	// Cleared after the events, so handlers still see the values, and outside the condition, so
	// pawns that receive no events are cleared too.
	aForward() = 0.0f;
	aTurn() = 0.0f;
	aLookUp() = 0.0f;
}

void UPlayerPawn::UpdateRotation(float deltaTime)
{
	// The titles turn their player like their other pawns; elsewhere the
	// player's own input turns it.
	if (RunningGame().IsHarryPotter())
	{
		// Without registered hooks the rotation stays unchanged; the UPawn version is not called
		// as a fallback.
		if (StoryPawnHooks* hooks = GetStoryPawnHooks())
			hooks->PawnRotation(this, deltaTime);
	}
}
