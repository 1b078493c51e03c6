/*
 * Replaces the game's follow camera with one that orbits the player under mouse control.
 * InstallFreeCamHooks puts native functions in place of script ones, and those fall back to the
 * replaced functions whenever GetFreeCamCamera finds that the free camera doesn't apply. The
 * player tick turns the shared FreeCamOrbit, the camera tick places the camera from it, and the
 * target hook passes its pitch on to aiming. Clearing orbitCamera makes EnsureOrbit begin a new
 * orbit from the camera's own yaw.
 */
#include "app/mods/freecam.h"

#include "app/engine.h"
#include "app/engineclasses.h"
#include "app/mods/fixsupport.h"
#include "app/mods/modregistry.h"
#include "app/mods/movement.h"
#include "app/mods/movementfixes.h"
#include "core/coords.h"
#include "core/errors.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/pawn.h"
#include "package/packagemanager.h"
#include "package/ufield.h"
#include "vm/expressionvalue.h"
#include "vm/frame.h"
#include "vm/scripthooks.h"

#include <algorithm>
#include <cmath>

namespace HP1::Mods
{
	namespace
	{
		// The classes are remembered to avoid hooking one twice, the functions to call what was
		// replaced. The two optionals override the switch and the engine's objects.
		struct FreeCamHooks
		{
			UClass* playerClass = nullptr;
			UClass* cameraClass = nullptr;
			UClass* targetClass = nullptr;
			UFunction* walkingTick = nullptr;
			UFunction* aimingTick = nullptr;
			UFunction* cameraTick = nullptr;
			UFunction* beginState = nullptr;
			UFunction* endState = nullptr;
			UFunction* setTarget = nullptr;
			std::optional<bool> forced;
			std::optional<FreeCamWorld> world;
		};

		FreeCamHooks& Hooks()
		{
			static FreeCamHooks hooks;
			return hooks;
		}

		FreeCamWorld World()
		{
			FreeCamHooks& hooks = Hooks();
			// An override is used whole; nothing is filled in from the engine.
			if (hooks.world)
				return *hooks.world;
			FreeCamWorld world;
			if (Engine* engine = Engine::Instance)
			{
				world.console = engine->Console;
				world.level = engine->Level;
				world.levelInfo = engine->LevelInfo;
				world.viewportPlayer = engine->Viewport ? engine->Viewport->Actor() : nullptr;
			}
			return world;
		}

		// The IEEE remainder by a full turn: [-32768, 32768].
		float Wrap(float angle)
		{
			// Applied to a difference it gives the shorter way round: 40000 becomes -25536.
			return std::remainder(angle, 65536.0f);
		}

		bool InState(UObject* object, const char* state)
		{
			return object && object->GetStateName() == NameString(state);
		}

		// The view rotation of a pawn is a native field, while other actors get it by name if
		// their class has one. All the rotations are set together so that they agree.
		void SetCameraRotation(UActor* actor, const Rotator& rotation)
		{
			actor->SetRotation(rotation);
			if (UPawn* pawn = UObject::TryCast<UPawn>(actor))
				pawn->ViewRotation() = rotation;
			else if (actor->HasProperty(NameString("ViewRotation")))
				*static_cast<Rotator*>(actor->PropertyValueRefByName(NameString("ViewRotation"))) = rotation;
			actor->DesiredRotation() = rotation;
		}

		Rotator OrbitRotation()
		{
			const FreeCamOrbit& orbit = GetFreeCamOrbit();
			return Rotator(int32_t(orbit.currentPitch), int32_t(orbit.currentYaw), 0);
		}
	}

	bool FreeCamOn()
	{
		const std::optional<bool>& forced = Hooks().forced;
		return forced ? *forced : IsOn("free-cam");
	}

	void SetFreeCamForTesting(std::optional<bool> on)
	{
		Hooks().forced = on;
	}

	void SetFreeCamWorldForTesting(std::optional<FreeCamWorld> world)
	{
		Hooks().world = world;
	}

	FreeCamOrbit& GetFreeCamOrbit()
	{
		static FreeCamOrbit orbit;
		return orbit;
	}

	// Returns the player's camera if the orbit may control it now, and null if any condition
	// fails. The hooks ask again in every call, because pauses, menus, cut-scenes and state
	// changes can come between them.
	UActor* GetFreeCamCamera(UObject* object)
	{
		FreeCamWorld world = World();
		if (!FreeCamOn() || !world.console || !world.level || !world.levelInfo || !world.levelInfo->Pauser().empty())
			return nullptr;
		UPlayerPawn* player = UObject::TryCast<UPlayerPawn>(object);
		if (!player || player->bStrafe() != 0)
			return nullptr;
		if (player->IsA(NameString("BroomHarry")))
			return nullptr;
		if (!InState(player, "PlayerWalking") && !InState(player, "playeraiming"))
			return nullptr;
		if (player->Physics() != 1 && player->Physics() != 2)
			return nullptr;
		UObject* menuBook = GetObjectPropertyByName(world.console, NameString("menuBook"));
		if (!menuBook || !GetBoolPropertyByName(menuBook, NameString("bGamePlaying")) || GetBoolPropertyByName(menuBook, NameString("bIsOpen")))
			return nullptr;
		if (GetBoolPropertyByName(GetObjectPropertyByName(player, NameString("myHUD")), NameString("bCutSceneMode")))
			return nullptr;
		// With any of these set, the script has its own say over facing or movement, so the orbit
		// steps aside.
		for (const char* name : { "bKeepStationary", "bLockedOnTarget", "bFixedFaceDirection", "bScreenRelativeMovement", "bReverseInput", "bConstrainYaw" })
		{
			if (GetBoolPropertyByName(player, NameString(name)))
				return nullptr;
		}
		if (GetObjectPropertyByName(player, NameString("CarryingActor")))
			return nullptr;
		UActor* camera = UObject::TryCast<UActor>(GetObjectPropertyByName(player, NameString("cam")));
		if (!camera || !InState(camera, "StandardState") || GetBoolPropertyByName(camera, NameString("bInSpecialPause")))
			return nullptr;
		return camera;
	}

	void EnsureOrbit(UActor* camera)
	{
		FreeCamOrbit& orbit = GetFreeCamOrbit();
		ULevel* level = World().level;
		// The level is compared too, so an orbit doesn't carry over into another level.
		if (orbit.orbitCamera == camera && orbit.orbitLevel == level)
			return;
		orbit.orbitCamera = camera;
		orbit.orbitLevel = level;
		// The 16-bit cast gives the signed range that Wrap uses: 49152 becomes -16384.
		orbit.targetYaw = float(int16_t(uint16_t(camera->Rotation().Yaw)));
		orbit.currentYaw = orbit.targetYaw;
		orbit.targetPitch = 0.0f;
		orbit.currentPitch = 0.0f;
		orbit.orbitDistance = 128.0f;
		orbit.mouseHold = 0.0f;
	}

	// Moves the target angles by the mouse, lets the current angles follow smoothly and turns the
	// camera. It must run before the player tick clears the mouse value.
	void UpdateOrbit(UActor* actor, UActor* camera, float dt)
	{
		FreeCamOrbit& orbit = GetFreeCamOrbit();
		EnsureOrbit(camera);
		UPlayerPawn* player = UObject::Cast<UPlayerPawn>(actor);
		float mx = player->SmoothMouseX();
		float my = player->SmoothMouseY();
		// Any mouse move sets the hold to 0.75 s, and it then runs down to exactly 0, the value at
		// which FreeCamPlayerTick lets walking turn the camera.
		if (std::fabs(mx) > 0.01f || std::fabs(my) > 0.01f)
			orbit.mouseHold = 0.75f;
		else
			orbit.mouseHold = std::max(0.0f, orbit.mouseHold - dt);
		// The clamp bounds the jump after a long frame. With dt 0.02 and a mouse value of 500 the
		// target turns by 40 units.
		orbit.targetYaw = Wrap(orbit.targetYaw + 4.0f * std::clamp(dt * mx, -20000.0f, 20000.0f));
		bool aiming = InState(player, "playeraiming");
		float low = aiming ? -8000.0f : -14000.0f;
		float high = aiming ? 12000.0f : 14000.0f;
		orbit.targetPitch = std::clamp(orbit.targetPitch + 4.0f * std::clamp(dt * my, -10000.0f, 10000.0f), low, high);
		// The current pitch is clamped as well, so on starting to aim at -14000 it goes to -8000
		// at once.
		orbit.currentPitch = std::clamp(orbit.currentPitch, low, high);
		// At dt 0.02 this closes 16% of the gap; from 0.125 on it closes all of it and never
		// overshoots.
		float k = std::min(1.0f, 8.0f * dt);
		// Wrapping the difference takes the short way over the seam: from 32000 to -32000 is
		// +1536, not -64000.
		orbit.currentYaw = Wrap(orbit.currentYaw + k * Wrap(orbit.targetYaw - orbit.currentYaw));
		orbit.currentPitch += (orbit.targetPitch - orbit.currentPitch) * k;
		SetCameraRotation(camera, OrbitRotation());
	}

	// Returns the point where a small box moving from one position to the other first meets
	// something that blocks, or the end point if nothing does or there is no level.
	vec3 SweepCameraPath(UActor* camera, UActor* player, const vec3& from, const vec3& to)
	{
		ULevel* level = World().level;
		float t = 1.0f;
		if (level)
		{
			TraceHitList hits = level->Collision.TraceHits(from, to, 5.0f, 5.0f, true, true, false);
			for (const CollisionHit& hit : hits)
			{
				UActor* actor = hit.Actor;
				// The path starts at the player and ends near the camera, so both would otherwise
				// stop it.
				if (!actor || actor == camera || actor == player)
					continue;
				// A level info hit blocks whatever its flags are; another actor needs one of the
				// two block flags.
				bool blocks = UObject::TryCast<ULevelInfo>(actor) || actor->bBlockActors() || actor->bBlockPlayers();
				// Keeping the smallest time makes the order of the hits unimportant.
				if (blocks)
					t = std::min(t, hit.Time);
			}
		}
		return from + (to - from) * t;
	}

	void InstallFreeCamHooks()
	{
		Engine* engine = Engine::Instance;
		if (!FreeCamOn() || !engine || !engine->Packages)
			return;
		PackageManager& packages = *engine->Packages;
		InstallFreeCamHooks(packages.FindClass(NameString("HarryPotter.Harry")), packages.FindClass(NameString("HPBase.BaseCam")),
			packages.FindClass(NameString("HPBase.Target")));
	}

	// May be called repeatedly: a null class or the one hooked last is passed over.
	void InstallFreeCamHooks(UClass* playerClass, UClass* cameraClass, UClass* targetClass)
	{
		if (!FreeCamOn())
			return;
		FreeCamOrbit& orbit = GetFreeCamOrbit();
		// A camera remembered from another level is forgotten here.
		if (World().level != orbit.orbitLevel)
			orbit.orbitCamera = nullptr;
		FreeCamHooks& h = Hooks();
		if (playerClass && playerClass != h.playerClass)
		{
			h.playerClass = playerClass;
			// The hook looks up the replaced function when it runs, as that is known only once
			// HookScriptFunction has returned.
			h.walkingTick = HookScriptFunction(playerClass, "PlayerWalking", "PlayerTick",
				[](UObject* self, ExpressionValue* args) { FreeCamPlayerTick(self, args, Hooks().walkingTick, false); });
			h.aimingTick = HookScriptFunction(playerClass, "playeraiming", "PlayerTick",
				[](UObject* self, ExpressionValue* args) { FreeCamPlayerTick(self, args, Hooks().aimingTick, true); });
		}
		if (cameraClass && cameraClass != h.cameraClass)
		{
			h.cameraClass = cameraClass;
			h.cameraTick = HookScriptFunction(cameraClass, "Standardstate", "Tick", &FreeCamCameraTick);
			h.beginState = HookScriptFunction(cameraClass, "Standardstate", "BeginState",
				[](UObject* self, ExpressionValue* args) { FreeCamResetAndRun(self, args, Hooks().beginState); });
			h.endState = HookScriptFunction(cameraClass, "Standardstate", "EndState",
				[](UObject* self, ExpressionValue* args) { FreeCamResetAndRun(self, args, Hooks().endState); });
		}
		if (targetClass && targetClass != h.targetClass)
		{
			h.targetClass = targetClass;
			h.setTarget = HookScriptFunction(targetClass, "seeking", "setTarget", &FreeCamSetTarget);
		}
	}

	void FreeCamCameraTick(UObject* object, ExpressionValue* args)
	{
		FreeCamOrbit& orbit = GetFreeCamOrbit();
		UActor* camera = UObject::Cast<UActor>(object);
		UActor* player = UObject::TryCast<UActor>(World().viewportPlayer);
		// Only the camera of the viewport's player is moved; any other runs its script tick and
		// ends the orbit.
		if (!player || GetFreeCamCamera(player) != camera)
		{
			orbit.orbitCamera = nullptr;
			CallReplacedFunction(Hooks().cameraTick, camera, args);
			return;
		}

		float dt = args[0].ToFloat();
		// The camera can tick before the player does, so the orbit may still have to be started
		// here.
		EnsureOrbit(camera);
		// The camera's class must have the bool: an unbound one raises.
		PropertyOffsetAndMask turnToward = camera->GetPropertyDataOffset(NameString("bTurnToward"));
		if (turnToward.Offset < 0)
			ThrowError("Property offset out of bounds!: " + camera->Name.ToString() + ".bTurnToward");
		SetBoolPropertyByName(camera, NameString("bTurnToward"), false);

		// The orbit's centre lies 55 units above the player's location, or lower where something
		// overhead blocks the way.
		vec3 pivot = SweepCameraPath(camera, player, player->Location(), player->Location() + vec3(0.0f, 0.0f, 55.0f));
		vec3 forward = Coords::FromRotator(Rotator(int32_t(orbit.currentPitch), int32_t(orbit.currentYaw), 0)).XAxis;
		// A positive pitch brings the camera closer: 5000 halves the 128 units to 64, and from
		// 8500 on it stays at 15%, which is 19.2.
		float wanted = std::max(0.15f, 1.0f - std::max(0.0f, orbit.currentPitch) / 10000.0f) * 128.0f;
		vec3 free = SweepCameraPath(camera, player, pivot, pivot - forward * wanted);
		vec3 gap = free - pivot;
		float d = std::sqrt(dot(gap, gap));
		// An obstacle pulls the camera in at once so that it doesn't stay behind a wall, but the
		// way back out is eased: from 64 towards 128 at dt 0.02 gives 67.2.
		if (orbit.orbitDistance > d)
			orbit.orbitDistance = d;
		else
			orbit.orbitDistance += (d - orbit.orbitDistance) * std::min(1.0f, 2.5f * dt);
		camera->SetLocation(SweepCameraPath(camera, player, pivot, pivot - forward * orbit.orbitDistance));
		SetCameraRotation(camera, OrbitRotation());
	}

	// Runs when the camera enters or leaves its standard state, so the next orbit starts from the
	// yaw the camera has by then. The replaced function is called without arguments.
	void FreeCamResetAndRun(UObject* camera, ExpressionValue* args, UFunction* replaced)
	{
		(void)args;
		GetFreeCamOrbit().orbitCamera = nullptr;
		if (replaced)
		{
			ExpressionValue result = Frame::Call(replaced, camera, nullptr, 0);
			(void)result;
		}
	}

	// Turns the player to the camera's yaw while the script tick runs, so that its movement is
	// worked out relative to the view, and afterwards gives the body its own facing. Any change in
	// between must be undone or replaced before returning.
	void FreeCamPlayerTick(UObject* object, ExpressionValue* args, UFunction* replaced, bool aiming)
	{
		FreeCamOrbit& orbit = GetFreeCamOrbit();
		UActor* camera = GetFreeCamCamera(object);
		if (!camera)
		{
			orbit.orbitCamera = nullptr;
			CallReplacedFunction(replaced, object, args);
			return;
		}
		UPlayerPawn* player = UObject::Cast<UPlayerPawn>(object);
		float dt = args[0].ToFloat();
		UpdateOrbit(player, camera, dt);

		Rotator saved = player->Rotation();
		Rotator facing(0, int32_t(orbit.currentYaw), 0);
		bool turned = false;
		// When walking without improved movement the body isn't turned; only the mouse's part in
		// turning is taken away.
		if (aiming || ImprovedMovementOn())
		{
			player->SetRotation(facing);
			player->DesiredRotation().Yaw = facing.Yaw;
			player->ViewRotation().Yaw = facing.Yaw;
			turned = true;
		}
		// The mouse already turned the orbit, so it is hidden from the script, which would
		// otherwise turn by it again. It is restored after the call.
		float mx = player->SmoothMouseX();
		player->SmoothMouseX() = 0.0f;
		// Without a forced facing only the mouse's share is subtracted, and other turning input
		// remains.
		player->aTurn() = turned ? 0.0f : player->aTurn() - mx;
		CallReplacedFunction(replaced, player, args);
		player->SmoothMouseX() = mx;
		// The script tick may have started a cut-scene or changed state; the rotation it left then
		// stands.
		if (GetFreeCamCamera(player) != camera || !turned)
			return;

		Rotator rot;
		// The walking tick can itself switch the player to aiming, so the state is asked again.
		if (aiming || InState(player, "playeraiming"))
		{
			rot = facing;
		}
		else
		{
			rot = saved;
			const vec3& accel = player->Acceleration();
			// Near zero the acceleration has no useful direction, and its length is a divisor
			// below.
			if (accel.x * accel.x + accel.y * accel.y > 1.0f)
			{
				// 10430.378 is 65536 divided by a full turn in radians. The 16-bit cast brings
				// negative angles into 0 to 65535.
				int32_t wantedYaw = int32_t(uint16_t(int32_t(std::atan2(accel.y, accel.x) * 10430.378f)));
				// The body turns by at most one and a half turns per second, about 1966 units at
				// dt 0.02.
				rot.Yaw = UActor::StepRotationComponent(saved.Yaw & 0xFFFF, wantedYaw, int32_t(98304.0f * dt));
				// With the mouse at rest the camera swings towards sideways movement: straight
				// right gives a lateral of 1 and a quarter turn per second, straight ahead gives
				// 0.
				if (orbit.mouseHold == 0.0f)
				{
					vec3 right = Coords::FromRotator(facing).YAxis;
					float lateral = dot(right, vec3(accel.x, accel.y, 0.0f)) / std::sqrt(accel.x * accel.x + accel.y * accel.y);
					orbit.targetYaw = Wrap(orbit.targetYaw + lateral * 16384.0f * dt);
				}
			}
		}
		player->SetRotation(rot);
		player->ViewRotation().Yaw = rot.Yaw;
		player->DesiredRotation().Yaw = rot.Yaw;
	}

	// While the orbit runs and the player aims, the target takes its pitch from the orbit. The
	// mouse and forward input are zeroed for the script call and put back afterwards.
	void FreeCamSetTarget(UObject* target, ExpressionValue* args)
	{
		FreeCamOrbit& orbit = GetFreeCamOrbit();
		UPlayerPawn* player = UObject::TryCast<UPlayerPawn>(GetObjectPropertyByName(target, NameString("p")));
		bool applied = player && orbit.orbitCamera && GetFreeCamCamera(player) == orbit.orbitCamera && InState(player, "playeraiming");
		float savedMouseY = 0.0f;
		float savedForMove = 0.0f;
		bool hasForMove = false;
		if (applied)
		{
			savedMouseY = player->SmoothMouseY();
			hasForMove = player->HasProperty(NameString("aForMove"));
			savedForMove = NumberByName(player, "aForMove");
			// The pitch may still come from the wider walking range, so it is clamped to the
			// aiming range.
			if (target->HasProperty(NameString("TargetPitch")))
				SetNumberByName(target, "TargetPitch", float(int32_t(std::clamp(orbit.currentPitch, -8000.0f, 12000.0f))));
			if (hasForMove)
				SetNumberByName(player, "aForMove", 0.0f);
			player->SmoothMouseY() = 0.0f;
		}
		// Called in both cases; without the orbit it sees the player's input unchanged.
		CallReplacedFunction(Hooks().setTarget, target, args);
		if (applied)
		{
			// UpdateOrbit reads this value again, so leaving it at 0 would lose vertical mouse
			// movement.
			player->SmoothMouseY() = savedMouseY;
			if (hasForMove)
				SetNumberByName(player, "aForMove", savedForMove);
		}
	}
}
