// The natives of script classes NavigationPoint (the level's reach specs, read
// one by one) and of UPak's path-node iterators PathNodeIterator and
// PawnPathNodeIterator, which the engine keeps for the game "Unreal" alone and
// answers, apart from SetPawn, with logging stubs.

#include "natives/nativeregistrars.h"

#include "natives/pathnodeiterators.h"

#include "core/errors.h"
#include "core/logger.h"
#include "core/runninggame.h"
#include "level/actor.h"
#include "level/level.h"
#include "level/pawn.h"
#include "vm/nativebinding.h"

namespace
{
	const char* const NavigationPointClass = "NavigationPoint";
	const char* const PathNodeIteratorClass = "PathNodeIterator";
	const char* const PawnPathNodeIteratorClass = "PawnPathNodeIterator";

	/////////////////////////////////////////////////////////////////////////
	// NavigationPoint

	// One reach spec of Self's level by its index: the two points it joins,
	// its flag word and its distance. An index outside the level's specs, or
	// a Self without a level, gives None, None, 0, 0 (not an error). Pruned
	// specs are described like the others: the caller walks the array.
	void DescribeSpec(UObject* self, int32_t index, UObject*& start, UObject*& end, int32_t& flags, int32_t& distance)
	{
		UActor* actor = UObject::Cast<UActor>(self);
		if (!actor)
			ThrowError("Accessed None");
		ULevel* level = actor->GetLevel();
		if (level && index >= 0 && uint64_t(index) < level->PathLinks.Count)
		{
			const ReachSpec& spec = level->PathLinks[uint64_t(index)];
			start = spec.Start;
			end = spec.End;
			flags = spec.Flags;
			distance = spec.Distance;
			return;
		}
		start = nullptr;
		end = nullptr;
		flags = 0;
		distance = 0;
	}

	/////////////////////////////////////////////////////////////////////////
	// PathNodeIterator

	UPakPathNodeIterator* SelfIterator(UObject* self)
	{
		UPakPathNodeIterator* iterator = UObject::Cast<UPakPathNodeIterator>(self);
		if (!iterator)
			ThrowError("Accessed None");
		return iterator;
	}

	// The path itself is never built: the iterator only starts over at its
	// first node, and the two vectors keep what the caller had in them.
	void BuildPath(UObject* self, vec3& start, vec3& end)
	{
		(void)start;
		(void)end;
		UPakPathNodeIterator* iterator = SelfIterator(self);
		LogUnimplemented("PathNodeIterator.BuildPath()");
		iterator->NodeIndex<int32_t>() = 0;
	}

	void CheckUPak(UObject* self)
	{
		SelfIterator(self);
	}

	// The walks of the path: each logs its text (once) and finds no node.
	template<const char* Text>
	void WalkStub(UObject* self, UObject*& result)
	{
		SelfIterator(self);
		LogUnimplemented(Text);
		result = nullptr;
	}

	constexpr char GetFirstText[] = "PathNodeIterator.GetFirst()";
	constexpr char GetPreviousText[] = "PathNodeIterator.GetPrevious()";
	constexpr char GetCurrentText[] = "PathNodeIterator.GetCurrent()";
	constexpr char GetNextText[] = "PathNodeIterator.GetNext()";
	constexpr char GetLastText[] = "PathNodeIterator.GetLast()";
	constexpr char GetLastVisibleText[] = "PathNodeIterator.GetLastVisible()";

	/////////////////////////////////////////////////////////////////////////
	// PawnPathNodeIterator

	// The argument is checked before anything is written: an object that is
	// not a pawn raises the cast error and leaves Pawn as it was.
	void SetPawn(UObject* self, UObject* pawn)
	{
		UPakPawnPathNodeIterator* iterator = UObject::Cast<UPakPawnPathNodeIterator>(self);
		if (!iterator)
			ThrowError("Accessed None");
		UPawn* newPawn = UObject::Cast<UPawn>(pawn);
		iterator->Pawn<UObject*>() = newPawn;
	}
}

void RegisterNavigationPointNatives()
{
	RegisterVMNativeFunc_5(NavigationPointClass, "describeSpec", &DescribeSpec, 519);
}

// UPak's classes exist only in the first game: elsewhere a script call of one
// of these functions finds no native.
void RegisterPathNodeIteratorNatives()
{
	if (!RunningGame().IsUnreal())
		return;
	RegisterVMNativeFunc_2(PathNodeIteratorClass, "BuildPath", &BuildPath, 0);
	RegisterVMNativeFunc_0(PathNodeIteratorClass, "CheckUPak", &CheckUPak, 0);
	RegisterVMNativeFunc_1(PathNodeIteratorClass, "GetFirst", &WalkStub<GetFirstText>, 0);
	RegisterVMNativeFunc_1(PathNodeIteratorClass, "GetPrevious", &WalkStub<GetPreviousText>, 0);
	RegisterVMNativeFunc_1(PathNodeIteratorClass, "GetCurrent", &WalkStub<GetCurrentText>, 0);
	RegisterVMNativeFunc_1(PathNodeIteratorClass, "GetNext", &WalkStub<GetNextText>, 0);
	RegisterVMNativeFunc_1(PathNodeIteratorClass, "GetLast", &WalkStub<GetLastText>, 0);
	RegisterVMNativeFunc_1(PathNodeIteratorClass, "GetLastVisible", &WalkStub<GetLastVisibleText>, 0);
}

void RegisterPawnPathNodeIteratorNatives()
{
	if (!RunningGame().IsUnreal())
		return;
	RegisterVMNativeFunc_1(PawnPathNodeIteratorClass, "SetPawn", &SetPawn, 0);
}
