#pragma once

#include "package/propertyoffset.h"
#include "level/actor.h"
#include "natives/propertyoffsets_natives.h"

// UPak's path-node iterators (script classes PathNodeIterator and
// PawnPathNodeIterator), native classes of the game "Unreal" alone. Their
// natives (navigationnatives.cpp) build no path: BuildPath and the walks are
// logging stubs that only reset NodeIndex or find no node, and SetPawn sets
// the pawn the iterator serves.
class UPakPathNodeIterator : public UActor
{
	QE_NATIVE_CLASS(UPakPathNodeIterator)
public:
	using UActor::UActor;

	// Script properties, through the offsets bound at start-up (PropOffsets_PathNodeIterator).
	template<typename T> decltype(auto) NodePath() { return PropertyAccess<T>(this, PropOffsets_PathNodeIterator.NodePath); }
	template<typename T> decltype(auto) NodeCount() { return PropertyAccess<T>(this, PropOffsets_PathNodeIterator.NodeCount); }
	template<typename T> decltype(auto) NodeIndex() { return PropertyAccess<T>(this, PropOffsets_PathNodeIterator.NodeIndex); }
	template<typename T> decltype(auto) NodeCost() { return PropertyAccess<T>(this, PropOffsets_PathNodeIterator.NodeCost); }
	template<typename T> decltype(auto) NodeStart() { return PropertyAccess<T>(this, PropOffsets_PathNodeIterator.NodeStart); }
};

class UPakPawnPathNodeIterator : public UPakPathNodeIterator
{
	QE_NATIVE_CLASS(UPakPawnPathNodeIterator)
public:
	using UPakPathNodeIterator::UPakPathNodeIterator;

	// Script properties, through the offsets bound at start-up (PropOffsets_PawnPathNodeIterator).
	template<typename T> decltype(auto) Pawn() { return PropertyAccess<T>(this, PropOffsets_PawnPathNodeIterator.Pawn); }
};
