#pragma once

#include "package/packagelimits.h"

#include <algorithm>

// How deeply the package reader's object look-ups nest, step by step, in one
// place. The reader (package.cpp) counts its nesting by these figures, and the
// package writer works out from them, for every object of a file it writes,
// how many levels the reader needs to make that object, so that it writes no
// chain of outers and classes that the reader would refuse.
//
// A look-up (Package::GetObjectByRef) holds a level while it makes an
// export's object or resolves an import; the look-ups made meanwhile nest on
// top of it. The reader refuses a look-up when all MaxReferenceNesting levels
// are held, even one that would only take its object from a slot. Each figure
// below is a look-up's need: the levels, its own and those of everything
// nested in it, that must be free when it starts. A look-up with need n
// succeeds with h levels held when h + n <= Max.
namespace ReferenceNesting
{
	constexpr int Max = PackageLimits::MaxReferenceNesting;

	// No reference (0): no look-up at all.
	constexpr int NoObject = 0;

	// The level a look-up holds while it makes an export's object or resolves
	// an import (and while, as the outermost look-up, it runs the queued loads).
	constexpr int OwnLevel = 1;

	// A look-up of an object made before: an export whose object is in its
	// slot (with no loads to run, as while anything is made or loaded), or an
	// import resolved before. It holds no level, but it is refused as any
	// other when all are held: it needs one free.
	constexpr int MadeObject = 1;

	// The outermost look-up (no export being made or loaded) runs the queued
	// loads while it holds its own level: every look-up that a load makes
	// (the objects its data references, and all they need made) starts with
	// this many levels held. A save's objects load this way: no other file
	// imports from a save, so no look-up of another package reaches them.
	constexpr int LoadsHeld = OwnLevel;

	// Core's class "Class", which a class export looks up as its own class
	// once it has taken its slot, and Core's "Object", which it takes as its
	// super class when it names none. Both are made before any other package
	// loads (every class export needs "Class", and "Class" needs its super
	// classes up to "Object"): their look-ups take them from their slots.
	constexpr int CoreClass = MadeObject;

	// Making the object of an export that is not a class: its own level; on
	// top, the look-up of its class, then of its outer.
	constexpr int MakeObject(int cls, int outer) { return OwnLevel + std::max(cls, outer); }

	// Making a class export: its own level; on top, the look-up of its super
	// class, then of Core's classes. A class's outer is not looked up.
	constexpr int MakeClass(int super) { return OwnLevel + std::max(super, CoreClass); }

	// Resolving an import for the first time: its own level; on top, the
	// look-up in the package that holds the object, opened first when it is
	// not open yet (which nests nothing). That look-up is the object's: made
	// there already (MadeObject), or made there now (MakeObject or MakeClass,
	// with its class, super class and outer looked up in that package, its
	// own imports resolved the same way). For an object that is not a class,
	// the class of its export there is looked up first, to match the class the
	// import names; the making looks it up again, so the making's need holds
	// both.
	constexpr int ResolveImport(int inPackage) { return OwnLevel + inPackage; }

	// An import that names a package (its outer is 0) resolves to nothing.
	constexpr int PackageImport = OwnLevel;

	// Whether a look-up of that need succeeds with held levels held.
	constexpr bool Fits(int held, int need) { return need <= Max - held; }
}
