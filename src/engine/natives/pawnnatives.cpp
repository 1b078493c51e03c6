// The natives of script class Pawn: the level's pawn list, the latent moves,
// sight and targeting, reachability, routes over the path network, the jump
// and wall aids, and Deus Ex's AI queries, which are stubs. The work is the
// pawn's own (level/pawn.h); the thunks cast, fill in the defaults of omitted
// arguments and hand over.

#include "natives/nativeregistrars.h"

#include "natives/objectnatives.h"

#include "core/errors.h"
#include "core/logger.h"
#include "core/runninggame.h"
#include "level/actors.h"
#include "level/pawn.h"
#include "level/pawnlist.h"
#include "package/sounds.h"
#include "vm/expressionvalue.h"
#include "vm/frame.h"
#include "vm/nativebinding.h"
#include "vm/nativefunctions.h"

#include <cstdint>
#include <optional>

namespace
{
	const char* const PawnClass = "Pawn";

	constexpr int32_t LatentSleep = 2;

	UPawn* SelfPawn(UObject* self)
	{
		UPawn* pawn = UObject::Cast<UPawn>(self);
		if (!pawn)
			ThrowError("Accessed None");
		return pawn;
	}

	UActor* ActorArgument(UObject* object)
	{
		return UObject::Cast<UActor>(object);
	}

	// The LevelInfo whose pawn list Self belongs on; a pawn in no level has
	// no list to change.
	ULevelInfo* PawnListOwner(UPawn* pawn)
	{
		auto* levelInfo = UObject::TryCast<ULevelInfo>(pawn->Level());
		if (!levelInfo)
			ThrowError("Accessed None");
		return levelInfo;
	}

	/////////////////////////////////////////////////////////////////////////
	// The pawn list

	// Self goes in front. A pawn that is on the list already stays where it
	// is: putting it in front again would close the list into a loop.
	void AddPawn(UObject* self)
	{
		UPawn* pawn = SelfPawn(self);
		ULevelInfo* levelInfo = PawnListOwner(pawn);
		bool listed = false;
		ForEachPawn(levelInfo, [&](UPawn* entry) { listed = listed || entry == pawn; });
		if (listed)
			return;
		pawn->nextPawn() = levelInfo->PawnList();
		levelInfo->PawnList() = pawn;
	}

	// Self comes off the list, its successor taking its place. A pawn that is
	// not on the list changes nothing, its nextPawn included. The walk is the
	// guarded one, so a list that loops ends.
	void RemovePawn(UObject* self)
	{
		UPawn* pawn = SelfPawn(self);
		ULevelInfo* levelInfo = PawnListOwner(pawn);
		// A pawn that names itself as its successor would stay on the list.
		UObject* next = pawn->nextPawn() == pawn ? nullptr : pawn->nextPawn();
		if (levelInfo->PawnList() == pawn)
		{
			levelInfo->PawnList() = next;
		}
		else
		{
			UPawn* before = nullptr;
			ForEachPawn(levelInfo, [&](UPawn* entry) {
				if (!before && entry->nextPawn() == pawn)
					before = entry;
			});
			if (!before)
				return;
			before->nextPawn() = next;
		}
		pawn->nextPawn() = nullptr;
	}

	// Ends a Sleep at the next poll; any other wait goes on.
	void StopWaiting(UObject* self)
	{
		UPawn* pawn = SelfPawn(self);
		Frame* frame = pawn->StateFrame.get();
		if (frame && frame->LatentAction == LatentSleep)
			pawn->LatentFloat() = -1.0f;
	}

	/////////////////////////////////////////////////////////////////////////
	// Latent moves

	void MoveTo(UObject* self, const vec3& point, std::optional<float> speed)
	{
		SelfPawn(self)->StartMoveTo(point, speed.value_or(1.0f));
	}

	void MoveToward(UObject* self, UObject* target, std::optional<float> speed)
	{
		UPawn* pawn = SelfPawn(self);
		pawn->StartMoveToward(ActorArgument(target), speed.value_or(1.0f));
	}

	void StrafeTo(UObject* self, const vec3& point, const vec3& focus)
	{
		SelfPawn(self)->StartStrafeTo(point, focus);
	}

	// Deus Ex passes a speed as well, which the move does not use.
	void StrafeToDeusEx(UObject* self, const vec3& point, const vec3& focus, std::optional<float> speed)
	{
		(void)speed;
		StrafeTo(self, point, focus);
	}

	void StrafeFacing(UObject* self, const vec3& point, UObject* target)
	{
		UPawn* pawn = SelfPawn(self);
		pawn->StartStrafeFacing(point, ActorArgument(target));
	}

	void StrafeFacingDeusEx(UObject* self, const vec3& point, UObject* target, std::optional<float> speed)
	{
		(void)speed;
		StrafeFacing(self, point, target);
	}

	void TurnTo(UObject* self, const vec3& point)
	{
		SelfPawn(self)->StartTurnTo(point);
	}

	void TurnToward(UObject* self, UObject* target)
	{
		UPawn* pawn = SelfPawn(self);
		pawn->StartTurnToward(ActorArgument(target));
	}

	void WaitForLanding(UObject* self)
	{
		SelfPawn(self)->StartWaitForLanding();
	}

	/////////////////////////////////////////////////////////////////////////
	// Sight and targeting

	void CanSee(UObject* self, UObject* other, BitfieldBool& result)
	{
		UPawn* pawn = SelfPawn(self);
		result = pawn->CanSee(ActorArgument(other));
	}

	void LineOfSightTo(UObject* self, UObject* other, BitfieldBool& result)
	{
		UPawn* pawn = SelfPawn(self);
		result = pawn->LineOfSightTo(ActorArgument(other), false);
	}

	// Deus Ex may skip the sight-radius test.
	void LineOfSightToDeusEx(UObject* self, UObject* other, std::optional<bool> ignoreDistance, BitfieldBool& result)
	{
		UPawn* pawn = SelfPawn(self);
		result = pawn->LineOfSightTo(ActorArgument(other), ignoreDistance.value_or(false));
	}

	void PickTarget(UObject* self, float& bestAim, float& bestDist, const vec3& fireDir, const vec3& projStart, UObject*& result)
	{
		result = SelfPawn(self)->PickTarget(bestAim, bestDist, fireDir, projStart);
	}

	void PickAnyTarget(UObject* self, float& bestAim, float& bestDist, const vec3& fireDir, const vec3& projStart, UObject*& result)
	{
		result = SelfPawn(self)->PickAnyTarget(bestAim, bestDist, fireDir, projStart);
	}

	/////////////////////////////////////////////////////////////////////////
	// Reachability, routes and destinations

	void ActorReachable(UObject* self, UObject* other, BitfieldBool& result)
	{
		UPawn* pawn = SelfPawn(self);
		result = pawn->ActorReachable(ActorArgument(other), true);
	}

	void PointReachable(UObject* self, const vec3& point, BitfieldBool& result)
	{
		result = SelfPawn(self)->PointReachable(point);
	}

	void ClearPaths(UObject* self)
	{
		SelfPawn(self)->ClearPaths();
	}

	// The route natives clear the path marks first unless their last argument
	// is false; omitted counts as true.
	void ClearPathsUnlessAsked(UPawn* pawn, const std::optional<bool>& clearPaths)
	{
		if (clearPaths.value_or(true))
			pawn->ClearPaths();
	}

	// The single-path flag is accepted and has no effect.
	void FindPathTo(UObject* self, const vec3& point, std::optional<bool> singlePath, std::optional<bool> clearPaths, UObject*& result)
	{
		(void)singlePath;
		UPawn* pawn = SelfPawn(self);
		ClearPathsUnlessAsked(pawn, clearPaths);
		result = pawn->FindPathTo(point);
	}

	// The goal goes to the search as it comes: the search tells actors from
	// other objects itself.
	void FindPathToward(UObject* self, UObject* goal, std::optional<bool> singlePath, std::optional<bool> clearPaths, UObject*& result)
	{
		(void)singlePath;
		UPawn* pawn = SelfPawn(self);
		ClearPathsUnlessAsked(pawn, clearPaths);
		result = pawn->FindPathToward(goal);
	}

	void FindRandomDest(UObject* self, std::optional<bool> clearPaths, UObject*& result)
	{
		UPawn* pawn = SelfPawn(self);
		ClearPathsUnlessAsked(pawn, clearPaths);
		result = pawn->FindRandomDest();
	}

	// The flag is accepted and has no effect.
	void FindBestInventoryPath(UObject* self, float& minWeight, bool predictRespawns, UObject*& result)
	{
		(void)predictRespawns;
		result = SelfPawn(self)->FindBestInventoryPath(minWeight);
	}

	void AIPickRandomDestination(UObject* self, float minDist, float maxDist, int32_t centralYaw, float yawDistribution, int32_t centralPitch, float pitchDistribution, int32_t tries, float multiplier, vec3& dest)
	{
		SelfPawn(self)->AIPickRandomDestination(minDist, maxDist, centralYaw, yawDistribution, centralPitch, pitchDistribution, tries, multiplier, dest);
	}

	/////////////////////////////////////////////////////////////////////////
	// Jump and wall aids

	void EAdjustJump(UObject* self, vec3& result)
	{
		result = SelfPawn(self)->EAdjustJump();
	}

	void PickWallAdjust(UObject* self, BitfieldBool& result)
	{
		result = SelfPawn(self)->PickWallAdjust();
	}

	/////////////////////////////////////////////////////////////////////////
	// Stubs

	// Sounds are not heard through the pawn; the arguments must still be of
	// their kinds.
	void ClientHearSound(UObject* self, UObject* actor, int32_t id, UObject* sound, const vec3& location, const vec3& parameters)
	{
		(void)id;
		(void)location;
		(void)parameters;
		SelfPawn(self);
		ActorArgument(actor);
		UObject::Cast<USound>(sound);
		LogUnimplemented("UPawn.ClientHearSound()");
	}

	void RegisterLatentMove(int32_t pollIndex, PawnLatentMove latent)
	{
		NativeFunctions::RegisterLatentAction(pollIndex, latent);
	}
}

// The table in its fixed order; where a native has a Deus Ex variant, the
// running game chooses one of the two here.
void RegisterPawnNatives()
{
	const bool deusEx = RunningGame().IsDeusEx();

	RegisterVMNativeFunc_0(PawnClass, "AddPawn", &AddPawn, 529);
	if (!deusEx)
		RegisterVMNativeFunc_9(PawnClass, "AIPickRandomDestination", &AIPickRandomDestination, 709);
	else
		RegisterObjectStub(PawnClass, "AIPickRandomDestination", 709, "Pawn.AIPickRandomDestination_Deus", StubResult::At(9, ExpressionValue::FromBool(false)));
	RegisterVMNativeFunc_2(PawnClass, "CanSee", &CanSee, 533);
	RegisterObjectStub(PawnClass, "CheckValidSkinPackage", 0, "Pawn.CheckValidSkinPackage", StubResult::At(2, ExpressionValue::FromBool(false)));
	RegisterVMNativeFunc_0(PawnClass, "ClearPaths", &ClearPaths, 522);
	RegisterVMNativeFunc_5(PawnClass, "ClientHearSound", &ClientHearSound, 0);
	RegisterVMNativeFunc_1(PawnClass, "EAdjustJump", &EAdjustJump, 523);
	RegisterVMNativeFunc_3(PawnClass, "FindBestInventoryPath", &FindBestInventoryPath, 540);
	RegisterVMNativeFunc_4(PawnClass, "FindPathTo", &FindPathTo, 518);
	RegisterVMNativeFunc_4(PawnClass, "FindPathToward", &FindPathToward, 517);
	RegisterVMNativeFunc_2(PawnClass, "FindRandomDest", &FindRandomDest, 525);
	RegisterObjectStub(PawnClass, "FindStairRotation", 524, "Pawn.FindStairRotation", StubResult::At(1, ExpressionValue::FromInt(0)));
	if (!deusEx)
		RegisterVMNativeFunc_2(PawnClass, "LineOfSightTo", &LineOfSightTo, 514);
	else
		RegisterVMNativeFunc_3(PawnClass, "LineOfSightTo", &LineOfSightToDeusEx, 514);
	RegisterVMNativeFunc_2(PawnClass, "MoveTo", &MoveTo, 500);
	RegisterLatentMove(501, LatentMoveTo);
	RegisterVMNativeFunc_2(PawnClass, "MoveToward", &MoveToward, 502);
	RegisterLatentMove(503, LatentMoveToward);
	RegisterVMNativeFunc_5(PawnClass, "PickAnyTarget", &PickAnyTarget, 534);
	RegisterVMNativeFunc_5(PawnClass, "PickTarget", &PickTarget, 531);
	RegisterVMNativeFunc_1(PawnClass, "PickWallAdjust", &PickWallAdjust, 526);
	RegisterVMNativeFunc_0(PawnClass, "RemovePawn", &RemovePawn, 530);
	RegisterVMNativeFunc_0(PawnClass, "StopWaiting", &StopWaiting, 0);
	if (!deusEx)
		RegisterVMNativeFunc_2(PawnClass, "StrafeFacing", &StrafeFacing, 506);
	else
		RegisterVMNativeFunc_3(PawnClass, "StrafeFacing", &StrafeFacingDeusEx, 506);
	RegisterLatentMove(507, LatentStrafeFacing);
	if (!deusEx)
		RegisterVMNativeFunc_2(PawnClass, "StrafeTo", &StrafeTo, 504);
	else
		RegisterVMNativeFunc_3(PawnClass, "StrafeTo", &StrafeToDeusEx, 504);
	RegisterLatentMove(505, LatentStrafeTo);
	RegisterVMNativeFunc_1(PawnClass, "TurnTo", &TurnTo, 508);
	RegisterLatentMove(509, LatentTurnTo);
	RegisterVMNativeFunc_1(PawnClass, "TurnToward", &TurnToward, 510);
	RegisterLatentMove(511, LatentTurnToward);
	RegisterVMNativeFunc_0(PawnClass, "WaitForLanding", &WaitForLanding, 527);
	RegisterLatentMove(528, LatentWaitForLanding);
	RegisterVMNativeFunc_2(PawnClass, "actorReachable", &ActorReachable, 520);
	RegisterVMNativeFunc_2(PawnClass, "pointReachable", &PointReachable, 521);

	if (deusEx)
	{
		RegisterObjectStub(PawnClass, "AICanHear", 706, "Pawn.AICanHear", StubResult::At(3, ExpressionValue::FromFloat(0.0f)));
		RegisterObjectStub(PawnClass, "AICanSee", 705, "Pawn.AICanSee", StubResult::At(6, ExpressionValue::FromFloat(0.0f)));
		RegisterObjectStub(PawnClass, "AICanSmell", 707, "Pawn.AICanSmell", StubResult::At(2, ExpressionValue::FromFloat(0.0f)));
		RegisterObjectStub(PawnClass, "AIDirectionReachable", 708, "Pawn.AIDirectionReachable", StubResult::At(6, ExpressionValue::FromBool(false)));
		RegisterObjectStub(PawnClass, "ComputePathnodeDistances", 1020, "Pawn.ComputePathnodeDistances");
		RegisterObjectStub(PawnClass, "ReachablePathnodes", 1004, "Pawn.ReachablePathnodes");
	}
}
