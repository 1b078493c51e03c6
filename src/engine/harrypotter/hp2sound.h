#pragma once

#include "core/rotator.h"

#include <cstdint>

class NameString;
class UActor;

// The second story title's own Actor and Canvas natives over the standard
// ones: sounds with more optional arguments that can fade out, bone
// rotations, key states, the software-rendering question, animation channels
// that may be made not replaceable and DrawText with extra arguments.
namespace HP2Sound
{
	// For the second title only (override step 13, the last): BoneRot (328),
	// IsSoftwareRendering (329), GetCurrentKeyState (330), CreateAnimChannel
	// (265), StopSound (568), PlaySound (264), PlayOwnedSound by name, the
	// Canvas's DrawText (465), then the music natives (HP2Music).
	void RegisterNatives();
}

namespace HP2Natives
{
	// The rotation of the named bone of the actor's skeletal mesh in the
	// world (the mesh's own frame for a bone it lacks); the actor's Rotation
	// without a skeletal mesh or when the mesh has no bones.
	Rotator BoneRot(UActor* actor, const NameString& bone);
	// Whether the game window reports the key held (255 is asked as 254);
	// false without a game window.
	bool GetCurrentKeyState(uint8_t key);
}
