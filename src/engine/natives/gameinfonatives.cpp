// The natives of script classes GameInfo and LevelInfo: the kill-message
// formatter, Unreal 227's colour codes, the two URL queries of the level and
// the zone at a location; the rest log once and answer a default.
#include "natives/nativeregistrars.h"

#include "natives/gameinfotext.h"

#include "core/errors.h"
#include "core/logger.h"
#include "core/runninggame.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/model.h"
#include "vm/expressionvalue.h"
#include "vm/nativebinding.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>

namespace
{
	const char* const GameInfoClass = "GameInfo";
	const char* const LevelInfoClass = "LevelInfo";

	/////////////////////////////////////////////////////////////////////////
	// GameInfo

	void GetNetworkNumber(UObject* self, std::string& result)
	{
		(void)self;
		LogUnimplemented("GetNetworkNumber");
		result = std::string("0");
	}

	// The 469 releases build the server rules' list of mutators natively:
	// the mutators chained after the game's own base mutator, each by its
	// class's name, joined with ", " (empty without any). A chain that comes
	// back to a mutator met before ends there.
	void GetMutatorList(UObject* self, std::string& result)
	{
		result.clear();
		static const NameString baseMutator("BaseMutator");
		static const NameString nextMutator("NextMutator");
		if (!self || !self->HasProperty(baseMutator))
			return;
		UObject* base = self->GetObjectPropertyByName(baseMutator);
		std::unordered_set<UObject*> seen{ base };
		for (UObject* mutator = base && base->HasProperty(nextMutator) ? base->GetObjectPropertyByName(nextMutator) : nullptr; mutator && seen.insert(mutator).second;
			mutator = mutator->HasProperty(nextMutator) ? mutator->GetObjectPropertyByName(nextMutator) : nullptr)
		{
			if (!result.empty())
				result += ", ";
			result += mutator->GetClassName().ToString();
		}
	}

	void ParseKillMessage(const std::string& killer, const std::string& victim, const std::string& weapon, const std::string& message, std::string& result)
	{
		result = FormatKillMessage(killer, victim, weapon, message);
	}

	void ParseKillMessage227(const std::string& killer, const std::string& victim, const std::string& weapon, const std::string& message, std::optional<bool> female, std::string& result)
	{
		(void)female;
		LogUnimplemented("GameInfo.ParseKillMessage() - U227 optional parameter bFemale");
		result = FormatKillMessage(killer, victim, weapon, message);
	}

	void GetNetworkNumber227(UObject* object, std::string& result)
	{
		(void)object;
		LogUnimplemented("GameInfo.GetNetworkNumber() [U227]");
		result.clear();
	}

	void LoadTravelInventory(UObject* pawn, BitfieldBool& result)
	{
		(void)pawn;
		LogUnimplemented("GameInfo.LoadTravelInventory() [U227]");
		result = false;
	}

	void MakeColorCode(const Color& color, std::string& result)
	{
		result = ColorCodeOf(color);
	}

	void StripColorCodes(std::string& text)
	{
		RemoveColorCodes(text);
	}

	/////////////////////////////////////////////////////////////////////////
	// LevelInfo

	ULevelInfo* SelfLevelInfo(UObject* self)
	{
		ULevelInfo* info = UObject::Cast<ULevelInfo>(self);
		if (!info)
			ThrowError("Accessed None");
		return info;
	}

	void GetAddressURL(UObject* self, std::string& result)
	{
		result = SelfLevelInfo(self)->LevelURL.GetHostPort();
	}

	void GetLocalURL(UObject* self, std::string& result)
	{
		result = SelfLevelInfo(self)->LevelURL.ToString();
	}

	void InitEventManager(UObject* self)
	{
		(void)self;
		LogUnimplemented("LevelInfo.InitEventManager");
	}

	// The region at the location in the LevelInfo's level. The optional actor
	// must be an actor (or None); it changes nothing else. A None LevelInfo
	// has no level to look in: the answer is that of an empty model, with no
	// zone at all.
	PointRegion LocZone(UObject* levelInfo, const vec3& location, std::optional<UObject*> actor)
	{
		if (actor)
			UObject::Cast<UActor>(*actor);
		ULevelInfo* info = UObject::Cast<ULevelInfo>(levelInfo);
		if (!info)
			return PointRegion();
		return info->GetLocZone(location, actor);
	}

	// The script struct PointRegion ends with its byte: its size is that of
	// the fields, short of the native record's padding. Each field is stored
	// at the record's own offset.
	void StoreRegion(const ExpressionValue& value, const PointRegion& region)
	{
		constexpr size_t scriptSize = offsetof(PointRegion, ZoneNumber) + sizeof(PointRegion::ZoneNumber);
		auto* data = static_cast<uint8_t*>(NativeArg::StructRef(value, scriptSize));
		std::memcpy(data + offsetof(PointRegion, Zone), &region.Zone, sizeof(region.Zone));
		std::memcpy(data + offsetof(PointRegion, iLeaf), &region.iLeaf, sizeof(region.iLeaf));
		std::memcpy(data + offsetof(PointRegion, ZoneNumber), &region.ZoneNumber, sizeof(region.ZoneNumber));
	}

	// GetLocZone reads only the values its declaration gives it. The form of
	// the table leads with the LevelInfo (an object value, None included);
	// a declaration that starts with the location instead works on Self. The
	// patch that adds the optional actor puts it after the location; the
	// region is the last value.
	template<bool WithActor>
	void GetLocZoneBody(UObject* self, ExpressionValue* values)
	{
		const bool leadingObject = values[0].GetType() != ExpressionValueType::Vector;
		UObject* levelInfo = self;
		size_t next = 0;
		if (leadingObject)
			levelInfo = NativeBinding::Param<UObject*>(values[next++]).Get();
		const vec3 location = NativeBinding::Param<vec3>(values[next++]).Get();
		std::optional<UObject*> actor;
		if (WithActor)
			actor = NativeBinding::Param<std::optional<UObject*>>(values[next++]).Get();
		StoreRegion(values[next], LocZone(levelInfo, location, actor));
	}

	void AllocateObj(UObject* first, UObject* second, UObject*& result)
	{
		(void)first;
		(void)second;
		LogUnimplemented("LevelInfo.AllocateObj() [U227]");
		result = nullptr;
	}

	void FreeObject(UObject* first, UObject* second)
	{
		(void)first;
		(void)second;
		LogUnimplemented("LevelInfo.FreeObject() [U227]");
	}
}

void RegisterGameInfoNatives()
{
	const GameLaunchInfo& game = RunningGame();
	RegisterVMNativeFunc_1(GameInfoClass, "GetNetworkNumber", &GetNetworkNumber, 0);
	if (game.IsUnrealTournament469())
		RegisterVMNativeFunc_1(GameInfoClass, "GetMutatorList", &GetMutatorList, 0);
	if (!game.IsUnreal227())
	{
		RegisterVMNativeFunc_5(GameInfoClass, "ParseKillMessage", &ParseKillMessage, 0);
		return;
	}
	RegisterVMNativeFunc_6(GameInfoClass, "ParseKillMessage", &ParseKillMessage227, 0);
	// Replaces the first GetNetworkNumber: the same name and index 0.
	RegisterVMNativeFunc_2(GameInfoClass, "GetNetworkNumber", &GetNetworkNumber227, 0);
	RegisterVMNativeFunc_2(GameInfoClass, "LoadTravelInventory", &LoadTravelInventory, 920);
	RegisterVMNativeFunc_2(GameInfoClass, "MakeColorCode", &MakeColorCode, 0);
	RegisterVMNativeFunc_1(GameInfoClass, "StripColorCodes", &StripColorCodes, 0);
}

void RegisterLevelInfoNatives()
{
	const GameLaunchInfo& game = RunningGame();
	RegisterVMNativeFunc_1(LevelInfoClass, "GetAddressURL", &GetAddressURL, 0);
	RegisterVMNativeFunc_1(LevelInfoClass, "GetLocalURL", &GetLocalURL, 0);
	RegisterVMNativeFunc_0(LevelInfoClass, "InitEventManager", &InitEventManager, 650);
	if (!game.IsUnreal227())
		return;
	if (game.IsUnreal227Patch11())
		NativeFunctions::RegisterNativeFunc(NameString(LevelInfoClass), NameString("GetLocZone"), 1709, &GetLocZoneBody<true>);
	else
		NativeFunctions::RegisterNativeFunc(NameString(LevelInfoClass), NameString("GetLocZone"), 1709, &GetLocZoneBody<false>);
	RegisterVMNativeFunc_3(LevelInfoClass, "AllocateObj", &AllocateObj, 1710);
	RegisterVMNativeFunc_2(LevelInfoClass, "FreeObject", &FreeObject, 1711);
}
