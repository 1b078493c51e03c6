#pragma once

#include "core/vec.h"

#include <optional>

class ExpressionValue;
class UActor;
class UClass;
class UFunction;
class ULevel;
class ULevelInfo;
class UObject;

// The free camera of the first title: the mouse orbits the follow camera
// around the player independently of his facing, and the player turns toward
// where the camera looks (aiming, or with the improved movement) or where he
// walks. All through hooks on the player's, the camera's and the aiming
// target's script functions.
namespace HP1::Mods
{
	// Whether "free-cam" is on; a test may set the answer (nullopt: the run's
	// state again).
	bool FreeCamOn();
	void SetFreeCamForTesting(std::optional<bool> on);

	// What the free camera reads of the engine: its console, the current
	// level and its LevelInfo, the viewport's player. Taken from the running
	// engine unless a test set one.
	struct FreeCamWorld
	{
		UObject* console = nullptr;
		ULevel* level = nullptr;
		ULevelInfo* levelInfo = nullptr;
		UObject* viewportPlayer = nullptr;
	};
	void SetFreeCamWorldForTesting(std::optional<FreeCamWorld> world);

	// The orbit (one for the process; main thread only).
	struct FreeCamOrbit
	{
		UActor* orbitCamera = nullptr;
		ULevel* orbitLevel = nullptr;
		float targetYaw = 0.0f;
		float currentYaw = 0.0f;
		float targetPitch = 0.0f;
		float currentPitch = 0.0f;
		float orbitDistance = 128.0f;
		float mouseHold = 0.0f;
	};
	FreeCamOrbit& GetFreeCamOrbit();

	UActor* GetFreeCamCamera(UObject* player);
	void EnsureOrbit(UActor* camera);
	void UpdateOrbit(UActor* player, UActor* camera, float dt);
	vec3 SweepCameraPath(UActor* camera, UActor* player, const vec3& from, const vec3& to);

	// Hooks the classes when they differ from the ones hooked last; ends the
	// orbit on a new level. Nothing while the fix is off.
	void InstallFreeCamHooks(UClass* playerClass, UClass* cameraClass, UClass* targetClass);

	void FreeCamPlayerTick(UObject* player, ExpressionValue* args, UFunction* replaced, bool aiming);
	void FreeCamCameraTick(UObject* camera, ExpressionValue* args);
	void FreeCamResetAndRun(UObject* camera, ExpressionValue* args, UFunction* replaced);
	void FreeCamSetTarget(UObject* target, ExpressionValue* args);
}
