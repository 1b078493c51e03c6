#pragma once

#include "level/actor.h"

// UPak's path-node iterators (script classes PathNodeIterator and
// PawnPathNodeIterator): their natives build and walk a path of navigation
// points.
QE_DECLARE_NATIVE_CLASS(UPakPathNodeIterator, UActor)
QE_DECLARE_NATIVE_CLASS(UPakPawnPathNodeIterator, UPakPathNodeIterator)
