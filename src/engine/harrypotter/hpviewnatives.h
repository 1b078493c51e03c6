#pragma once

#include "core/mat.h"
#include "core/vec.h"

#include <cstdint>

class NameString;
class UActor;
class UPawn;
class UPlayerPawn;

// The story titles' view and skeleton natives: a bone's world position, the
// view pitch along stairs and the world point under a screen position.
namespace HPViewNatives
{
	// The world position of the named bone of the actor's skeletal mesh; the
	// actor's Location without a skeletal mesh or without that bone.
	vec3 BonePos(UActor* actor, const NameString& bone);
	// The view pitch that tilts the pawn's view along stairs ahead, eased
	// toward its target by the seconds given; the pawn's ViewRotation.Pitch is
	// only brought into -32768..32767. More than 0.33 s gives the pitch unchanged.
	int32_t FindStairRotation(UPawn* pawn, float seconds);
	// The world point under the screen position (x, y in pixels of a game
	// window of the given size, z the depth) for the player's camera (its
	// location and rotation, as the script's PlayerCalcView leaves them).
	vec3 ScreenToWorld(UPlayerPawn* player, const vec3& screen, int width, int height);

	// The weapon frame of a story pawn's skeletal mesh as a matrix (columns the
	// weapon's X, Y and Z axes and its origin), also stored in the title's
	// WeaponLoc and WeaponRot; false without a skeletal mesh or a weapon
	// frame, where the drawing places the weapon the standard way.
	bool UpdateWeaponTransform(UPawn* pawn, mat4& out);

	// Replaces the placeholders FindStairRotation and ScreenToWorld, and
	// registers the console's CreateNativeFont (a font made from a system font).
	void RegisterNatives();
}

namespace HPBoneNatives
{
	// Replaces the placeholder BonePos.
	void RegisterNatives();
}

// The story titles' view: the field of view for a window of the given pixel
// size, wider than the given one for aspects above 4:3 (the vertical field of
// view of a 4:3 picture stays the same).
float CorrectFovForAspect(float fov, int width, int height);
