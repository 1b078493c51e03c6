#pragma once

#include "core/color.h"
#include "package/propertyoffset.h"
#include "core/rotator.h"
#include "core/vec.h"
#include "level/actor.h"
#include "level/propertyoffsets_actor.h"

#include <cstdint>
#include <string>
#include <vector>

// The pawns: the actors that players and the game's creatures move and see
// through.

class UNavigationPoint;

// One route of the path network: the points from the first the pawn should
// walk to up to the goal, and its cost (the Distance of its reach specs from
// the chosen end point on). Empty: no route, cost 0.
struct NavRoute
{
	std::vector<UNavigationPoint*> Points;
	int32_t Cost = 0;
};

// The latent-action ids of the pawn's moves: the state frame holds one while
// its move runs, and the move natives' poll indices are saved under them.
enum PawnLatentMove : int32_t
{
	LatentMoveTo = 5,
	LatentMoveToward = 6,
	LatentStrafeTo = 7,
	LatentStrafeFacing = 8,
	LatentTurnTo = 9,
	LatentTurnToward = 10,
	LatentWaitForLanding = 11,
};

class UPawn : public UActor
{
	QE_NATIVE_CLASS(UPawn)
public:
	using UActor::UActor;

	// ---- Reachability tests (pawnreach.cpp)

	// Whether the pawn could get to the actor from where it stands, worked out
	// without moving it: distance (1000 units, not for pawn goals), the reach
	// specs leading to the goal's navigation point (bCheckReachSpecs), pain and
	// water zones, a clear line from the eyes, room for the cylinder at the
	// goal, then a test walk or flight in the manner of the pawn's physics.
	// Location is the same afterwards whatever happens.
	bool ActorReachable(UActor* other, bool bCheckReachSpecs);
	// The same checks toward a point, without the simulated way there.
	bool PointReachable(const vec3& point);
	// The simulated ways: walking (up to 32 steps up, across and down),
	// swimming and flying (up to 5 straight moves with a slide), and spider
	// physics (not simulated: false).
	bool WalkReachable(UActor* other);
	bool FlyReachable(UActor* other);
	bool SpiderReachable();
	// The walk's fall allowance: whether a floor lies within delta below;
	// the pawn is moved down onto it when there is one.
	bool WalkDropReach(const vec3& delta);

	// ---- end of reachability tests


	// ---- Sight and targeting (pawnsight.cpp)

	// The pawn looks from its eye point, Location raised by BaseEyeHeight,
	// along its Rotation (pitch and yaw; roll plays no part). An actor shows
	// three sight points: its Location and the points half its
	// CollisionHeight above and below; one clear line to any of them is
	// enough.

	// Whether the pawn notices the actor: within SightRadius of the eyes,
	// inside the field of view (the cosine toward it not below
	// PeripheralVision) and with a clear line. Any actor may be seen.
	bool CanSee(UActor* other);
	// Whether the pawn has a line of sight to the actor: the distance from
	// its Location within SightRadius (unless ignoreDistance), then a clear
	// line from the eyes; the field of view is not asked. Unreal 227 reads
	// SightCheckType first: 2 sees nothing, 0 only player pawns (a non-pawn
	// raises the cast error).
	bool LineOfSightTo(UActor* other, bool ignoreDistance = false);
	// Rates one candidate along fireDir (a unit vector) from projStart:
	// refused when behind, at projStart itself, beyond 2500 units, with an
	// aim (cosine) below bestAim, or out of sight. A rated candidate leaves
	// its aim in bestAim and its distance in bestDist.
	bool RateTarget(UActor* candidate, float& bestAim, float& bestDist, const vec3& fireDir, const vec3& projStart);
	// The living pawn of the level's pawn list best along fireDir (the later
	// one on a tie), or null. In a team game (engine 220 on, the picker
	// having replication info) the picker's own team is left out; a level
	// without a game has no teams.
	UPawn* PickTarget(float& bestAim, float& bestDist, const vec3& fireDir, const vec3& projStart);
	// The same over the level's actors that are projectile targets and no
	// pawns.
	UActor* PickAnyTarget(float& bestAim, float& bestDist, const vec3& fireDir, const vec3& projStart);

	// ---- end of sight and targeting


	// ---- Path search (pawnpaths.cpp)

	// The path network: navigation points in the level's list joined by the
	// level's reach specs. A search runs backward from the goal over
	// upstreamPaths until it meets one of the points the pawn reaches
	// directly (its end points, at most 8 within 1000 units).

	// Clears every point's bEndPoint and sets its cost: SpecialCost's answer
	// for a point with bSpecialCost, else ExtraCost ("Klingons" and "Khg"
	// only clear the marks).
	void ClearPaths();
	// Marks the first 8 points of the list (in list order) that lie within
	// 1000 units and are reachable; false when none is.
	bool MarkEndPoints();
	// Of the 4 nearest points within 500 units of point, the first with a
	// clear line from point to its eye height; null when none.
	UNavigationPoint* FindNearestNavigationPoint(const vec3& point);
	// The cheapest route from an end point to goal, first in first out,
	// cheaper ways re-added, at most maxItems items.
	NavRoute SearchPath(UNavigationPoint* goal, int32_t maxItems);
	// Fills RouteCache (engine 220 on) and gives the route's first point.
	UNavigationPoint* SetRouteCache(const NavRoute& route);
	// SetRouteCache, then the first point's SpecialHandling hook: the actor
	// it names becomes SpecialGoal and the answer when the pawn reaches it
	// (None when it cannot or may not do specials).
	UActor* HandleRoute(const NavRoute& route);
	// The route natives' searches: toward an actor (a non-navigation point
	// goes through its nearest point) or a point.
	UActor* FindPathToward(UObject* goal);
	UActor* FindPathTo(const vec3& point);

	// Set while HandleRoute hands a route over: a search started from
	// SpecialHandling meanwhile answers None. Cleared however the hand-over
	// ends, a script error included.
	bool RouteSearchActive = false;

	// ---- end of path search


	// ---- Destination choice (pawndestinations.cpp)

	// The most desirable item in the PickUp state that a route leads to
	// (desirability over route cost); its weight in minWeight, 0 without one.
	UActor* FindBestInventoryPath(float& minWeight);
	// A random point of the part of the network connected to the pawn's end
	// points.
	UNavigationPoint* FindRandomDest();
	// A random reachable point within [minDist, maxDist x multiplier] and the
	// yaw and pitch bands (degrees); (0, 0, 0) when none. tries is unused.
	void AIPickRandomDestination(float minDist, float maxDist, int32_t centralYaw, float yawDistribution, int32_t centralPitch, float pitchDistribution, int32_t tries, float multiplier, vec3& dest);

	// ---- end of destination choice


	// ---- Jump and wall aids (pawnaids.cpp)

	// The launch velocity of a jump toward Focus (Destination when Focus is
	// where the pawn stands): the horizontal part covers the way in the
	// flight time of a JumpZ jump, at most GroundSpeed; the vertical part is
	// JumpZ.
	vec3 EAdjustJump();
	// A way around a wall the pawn walks into, found with test moves that
	// leave the pawn where it is: a hop up and ahead when free (the pawn falls
	// with JumpZ upward), else a step of one unit to one side; Destination is
	// the point chosen. False, with nothing changed, when both sides are
	// blocked.
	bool PickWallAdjust();

	// ---- end of jump and wall aids


	// The pawn's own virtual operations. Zones: besides Region the pawn keeps
	// FootRegion (below its feet) and HeadRegion (at its eyes); a foot that
	// steps into a pain zone or a head that goes under water starts PainTime.
	void InitActorZone() override;
	void UpdateActorZone() override;
	// The pawn's tick: MoveTimer runs down and the latent moves are polled,
	// then the actor's tick; then eye height, the weapon's place and zone,
	// and (with authority) the pain and speech timers, tactics and the sight
	// checks every 0.2 to 0.4 s (SeePlayer, EnemyNotVisible).
	void Tick(float deltaTime) override;
	// Drives the latent move of the state code (MoveTo, MoveToward, StrafeTo,
	// StrafeFacing, TurnTo, TurnToward, WaitForLanding) and ends it once done.
	void PollLatentMovement(float deltaTime) override;
	// Turns toward DesiredRotation: the yaw at RotationRate.Yaw the shorter
	// way, the pitch at once, limited to RotationRate.Pitch up or down.
	void UpdateRotation(float deltaTime) override;

	// The starts of the latent moves: each sets up the move and the state
	// frame's latent action and returns at once; the tick's poll finishes it.
	// A null target starts nothing. The speed is a factor of MaxDesiredSpeed.
	void StartMoveTo(const vec3& point, float speed = 1.0f);
	void StartMoveToward(UActor* target, float speed = 1.0f);
	void StartStrafeTo(const vec3& point, const vec3& focus);
	void StartStrafeFacing(const vec3& point, UActor* target);
	void StartTurnTo(const vec3& point);
	void StartTurnToward(UActor* target);
	void StartWaitForLanding();
	// MoveTimer for a move: 1.3 times its time at the speed of the pawn's
	// physics mode, plus a second (0.5 s when the pawn has no such speed).
	void SetMoveTimer(const vec3& move);
	// One step toward the point: sets Acceleration toward it; true once
	// reached (a walker counts only the horizontal distance) or once
	// MoveTimer has run out.
	bool MoveTowardPoint(const vec3& point);
	// Sets DesiredRotation toward the point; true when the yaw is within
	// 2000 units of it.
	bool RotateToward(const vec3& point);
	// Hearing: whether the pawn hears a noise of the actor at that loudness: a
	// player's noise (or that of a pawn hunting a player) is not for player
	// pawns, another noise only for the maker's kind; within 4000 x loudness
	// units a team mate hears it, another pawn when its Stimulus (set here)
	// reaches its HearingThreshold; and the world must not block the line.
	bool CanHearNoise(UActor* noiseMaker, float loudness);
	// A sound reaches the pawn (storysounds.cpp): only the local player
	// (a player pawn whose Player is a viewport) hears it, through the
	// audio host. In the second story title a sound of the pawn or of what
	// it owns stays at the listener, loops stay and a radius of 0 reaches
	// 450 units; elsewhere 1600. True when the sound was taken.
	bool HearSound(UActor* source, uint32_t soundId, USound* sound, const vec3& location, const vec3& parameters, bool followListener, bool loop);

	// Script properties, through the offsets bound at start-up (PropOffsets_Pawn).
	float& AccelRate() { return PropertyRef<float>(this, PropOffsets_Pawn.AccelRate); }
	float& AirControl() { return PropertyRef<float>(this, PropOffsets_Pawn.AirControl); }
	float& AirSpeed() { return PropertyRef<float>(this, PropOffsets_Pawn.AirSpeed); }
	NameString& AlarmTag() { return PropertyRef<NameString>(this, PropOffsets_Pawn.AlarmTag); }
	float& Alertness() { return PropertyRef<float>(this, PropOffsets_Pawn.Alertness); }
	uint8_t& AttitudeToPlayer() { return PropertyRef<uint8_t>(this, PropOffsets_Pawn.AttitudeToPlayer); }
	float& AvgPhysicsTime() { return PropertyRef<float>(this, PropOffsets_Pawn.AvgPhysicsTime); }
	float& BaseEyeHeight() { return PropertyRef<float>(this, PropOffsets_Pawn.BaseEyeHeight); }
	float& CombatStyle() { return PropertyRef<float>(this, PropOffsets_Pawn.CombatStyle); }
	float& DamageScaling() { return PropertyRef<float>(this, PropOffsets_Pawn.DamageScaling); }
	float& DesiredSpeed() { return PropertyRef<float>(this, PropOffsets_Pawn.DesiredSpeed); }
	vec3& Destination() { return PropertyRef<vec3>(this, PropOffsets_Pawn.Destination); }
	UObject*& Die() { return PropertyRef<UObject*>(this, PropOffsets_Pawn.Die); }
	int32_t& DieCount() { return PropertyRef<int32_t>(this, PropOffsets_Pawn.DieCount); }
	UObject*& DropWhenKilled() { return PropertyRef<UObject*>(this, PropOffsets_Pawn.DropWhenKilled); }
	UObject*& Enemy() { return PropertyRef<UObject*>(this, PropOffsets_Pawn.Enemy); }
	float& EyeHeight() { return PropertyRef<float>(this, PropOffsets_Pawn.EyeHeight); }
	UObject*& FaceTarget() { return PropertyRef<UObject*>(this, PropOffsets_Pawn.FaceTarget); }
	vec3& Floor() { return PropertyRef<vec3>(this, PropOffsets_Pawn.Floor); }
	vec3& Focus() { return PropertyRef<vec3>(this, PropOffsets_Pawn.Focus); }
	template<typename T> decltype(auto) FootRegion() { return PropertyAccess<T>(this, PropOffsets_Pawn.FootRegion); }
	float& FovAngle() { return PropertyRef<float>(this, PropOffsets_Pawn.FovAngle); }
	float& GroundSpeed() { return PropertyRef<float>(this, PropOffsets_Pawn.GroundSpeed); }
	template<typename T> decltype(auto) HeadRegion() { return PropertyAccess<T>(this, PropOffsets_Pawn.HeadRegion); }
	int32_t& Health() { return PropertyRef<int32_t>(this, PropOffsets_Pawn.Health); }
	float& HearingThreshold() { return PropertyRef<float>(this, PropOffsets_Pawn.HearingThreshold); }
	UObject*& HitSound1() { return PropertyRef<UObject*>(this, PropOffsets_Pawn.HitSound1); }
	UObject*& HitSound2() { return PropertyRef<UObject*>(this, PropOffsets_Pawn.HitSound2); }
	uint8_t& Intelligence() { return PropertyRef<uint8_t>(this, PropOffsets_Pawn.Intelligence); }
	int32_t& ItemCount() { return PropertyRef<int32_t>(this, PropOffsets_Pawn.ItemCount); }
	float& JumpZ() { return PropertyRef<float>(this, PropOffsets_Pawn.JumpZ); }
	int32_t& KillCount() { return PropertyRef<int32_t>(this, PropOffsets_Pawn.KillCount); }
	UObject*& Land() { return PropertyRef<UObject*>(this, PropOffsets_Pawn.Land); }
	float& LastPainSound() { return PropertyRef<float>(this, PropOffsets_Pawn.LastPainSound); }
	vec3& LastSeeingPos() { return PropertyRef<vec3>(this, PropOffsets_Pawn.LastSeeingPos); }
	vec3& LastSeenPos() { return PropertyRef<vec3>(this, PropOffsets_Pawn.LastSeenPos); }
	float& LastSeenTime() { return PropertyRef<float>(this, PropOffsets_Pawn.LastSeenTime); }
	float& MaxDesiredSpeed() { return PropertyRef<float>(this, PropOffsets_Pawn.MaxDesiredSpeed); }
	float& MaxStepHeight() { return PropertyRef<float>(this, PropOffsets_Pawn.MaxStepHeight); }
	float& MeleeRange() { return PropertyRef<float>(this, PropOffsets_Pawn.MeleeRange); }
	std::string& MenuName() { return PropertyRef<std::string>(this, PropOffsets_Pawn.MenuName); }
	float& MinHitWall() { return PropertyRef<float>(this, PropOffsets_Pawn.MinHitWall); }
	UObject*& MoveTarget() { return PropertyRef<UObject*>(this, PropOffsets_Pawn.MoveTarget); }
	float& MoveTimer() { return PropertyRef<float>(this, PropOffsets_Pawn.MoveTimer); }
	std::string& NameArticle() { return PropertyRef<std::string>(this, PropOffsets_Pawn.NameArticle); }
	NameString& NextLabel() { return PropertyRef<NameString>(this, PropOffsets_Pawn.NextLabel); }
	NameString& NextState() { return PropertyRef<NameString>(this, PropOffsets_Pawn.NextState); }
	float& OldMessageTime() { return PropertyRef<float>(this, PropOffsets_Pawn.OldMessageTime); }
	float& OrthoZoom() { return PropertyRef<float>(this, PropOffsets_Pawn.OrthoZoom); }
	float& PainTime() { return PropertyRef<float>(this, PropOffsets_Pawn.PainTime); }
	UObject*& PendingWeapon() { return PropertyRef<UObject*>(this, PropOffsets_Pawn.PendingWeapon); }
	float& PeripheralVision() { return PropertyRef<float>(this, PropOffsets_Pawn.PeripheralVision); }
	NameString& PlayerReStartState() { return PropertyRef<NameString>(this, PropOffsets_Pawn.PlayerReStartState); }
	UObject*& PlayerReplicationInfo() { return PropertyRef<UObject*>(this, PropOffsets_Pawn.PlayerReplicationInfo); }
	UObject*& PlayerReplicationInfoClass() { return PropertyRef<UObject*>(this, PropOffsets_Pawn.PlayerReplicationInfoClass); }
	float& ReducedDamagePct() { return PropertyRef<float>(this, PropOffsets_Pawn.ReducedDamagePct); }
	NameString& ReducedDamageType() { return PropertyRef<NameString>(this, PropOffsets_Pawn.ReducedDamageType); }
	PropertyArray<UObject*, 16>& RouteCache() { return PropertyRef<PropertyArray<UObject*, 16>>(this, PropOffsets_Pawn.RouteCache); }
	int32_t& SecretCount() { return PropertyRef<int32_t>(this, PropOffsets_Pawn.SecretCount); }
	UObject*& SelectedItem() { return PropertyRef<UObject*>(this, PropOffsets_Pawn.SelectedItem); }
	std::string& SelectionMesh() { return PropertyRef<std::string>(this, PropOffsets_Pawn.SelectionMesh); }
	UObject*& Shadow() { return PropertyRef<UObject*>(this, PropOffsets_Pawn.Shadow); }
	NameString& SharedAlarmTag() { return PropertyRef<NameString>(this, PropOffsets_Pawn.SharedAlarmTag); }
	float& SightCounter() { return PropertyRef<float>(this, PropOffsets_Pawn.SightCounter); }
	float& SightRadius() { return PropertyRef<float>(this, PropOffsets_Pawn.SightRadius); }
	float& Skill() { return PropertyRef<float>(this, PropOffsets_Pawn.Skill); }
	float& SoundDampening() { return PropertyRef<float>(this, PropOffsets_Pawn.SoundDampening); }
	UObject*& SpecialGoal() { return PropertyRef<UObject*>(this, PropOffsets_Pawn.SpecialGoal); }
	std::string& SpecialMesh() { return PropertyRef<std::string>(this, PropOffsets_Pawn.SpecialMesh); }
	float& SpecialPause() { return PropertyRef<float>(this, PropOffsets_Pawn.SpecialPause); }
	float& SpeechTime() { return PropertyRef<float>(this, PropOffsets_Pawn.SpeechTime); }
	float& SplashTime() { return PropertyRef<float>(this, PropOffsets_Pawn.SplashTime); }
	int32_t& Spree() { return PropertyRef<int32_t>(this, PropOffsets_Pawn.Spree); }
	float& Stimulus() { return PropertyRef<float>(this, PropOffsets_Pawn.Stimulus); }
	float& UnderWaterTime() { return PropertyRef<float>(this, PropOffsets_Pawn.UnderWaterTime); }
	Rotator& ViewRotation() { return PropertyRef<Rotator>(this, PropOffsets_Pawn.ViewRotation); }
	uint8_t& Visibility() { return PropertyRef<uint8_t>(this, PropOffsets_Pawn.Visibility); }
	uint8_t& VoicePitch() { return PropertyRef<uint8_t>(this, PropOffsets_Pawn.VoicePitch); }
	std::string& VoiceType() { return PropertyRef<std::string>(this, PropOffsets_Pawn.VoiceType); }
	vec3& WalkBob() { return PropertyRef<vec3>(this, PropOffsets_Pawn.WalkBob); }
	float& WaterSpeed() { return PropertyRef<float>(this, PropOffsets_Pawn.WaterSpeed); }
	UObject*& WaterStep() { return PropertyRef<UObject*>(this, PropOffsets_Pawn.WaterStep); }
	UObject*& Weapon() { return PropertyRef<UObject*>(this, PropOffsets_Pawn.Weapon); }
	BitfieldBool bAdvancedTactics() { return PropertyBool(this, PropOffsets_Pawn.bAdvancedTactics); }
	uint8_t& bAltFire() { return PropertyRef<uint8_t>(this, PropOffsets_Pawn.bAltFire); }
	BitfieldBool bAutoActivate() { return PropertyBool(this, PropOffsets_Pawn.bAutoActivate); }
	BitfieldBool bAvoidLedges() { return PropertyBool(this, PropOffsets_Pawn.bAvoidLedges); }
	BitfieldBool bBehindView() { return PropertyBool(this, PropOffsets_Pawn.bBehindView); }
	BitfieldBool bCanDoSpecial() { return PropertyBool(this, PropOffsets_Pawn.bCanDoSpecial); }
	BitfieldBool bCanFly() { return PropertyBool(this, PropOffsets_Pawn.bCanFly); }
	BitfieldBool bCanJump() { return PropertyBool(this, PropOffsets_Pawn.bCanJump); }
	BitfieldBool bCanOpenDoors() { return PropertyBool(this, PropOffsets_Pawn.bCanOpenDoors); }
	BitfieldBool bCanStrafe() { return PropertyBool(this, PropOffsets_Pawn.bCanStrafe); }
	BitfieldBool bCanSwim() { return PropertyBool(this, PropOffsets_Pawn.bCanSwim); }
	BitfieldBool bCanWalk() { return PropertyBool(this, PropOffsets_Pawn.bCanWalk); }
	BitfieldBool bCountJumps() { return PropertyBool(this, PropOffsets_Pawn.bCountJumps); }
	BitfieldBool bDrowning() { return PropertyBool(this, PropOffsets_Pawn.bDrowning); }
	uint8_t& bDuck() { return PropertyRef<uint8_t>(this, PropOffsets_Pawn.bDuck); }
	uint8_t& bExtra0() { return PropertyRef<uint8_t>(this, PropOffsets_Pawn.bExtra0); }
	uint8_t& bExtra1() { return PropertyRef<uint8_t>(this, PropOffsets_Pawn.bExtra1); }
	uint8_t& bExtra2() { return PropertyRef<uint8_t>(this, PropOffsets_Pawn.bExtra2); }
	uint8_t& bExtra3() { return PropertyRef<uint8_t>(this, PropOffsets_Pawn.bExtra3); }
	uint8_t& bFire() { return PropertyRef<uint8_t>(this, PropOffsets_Pawn.bFire); }
	BitfieldBool bFixedStart() { return PropertyBool(this, PropOffsets_Pawn.bFixedStart); }
	uint8_t& bFreeLook() { return PropertyRef<uint8_t>(this, PropOffsets_Pawn.bFreeLook); }
	BitfieldBool bFromWall() { return PropertyBool(this, PropOffsets_Pawn.bFromWall); }
	BitfieldBool bHitSlopedWall() { return PropertyBool(this, PropOffsets_Pawn.bHitSlopedWall); }
	BitfieldBool bHunting() { return PropertyBool(this, PropOffsets_Pawn.bHunting); }
	BitfieldBool bIsFemale() { return PropertyBool(this, PropOffsets_Pawn.bIsFemale); }
	BitfieldBool bIsHuman() { return PropertyBool(this, PropOffsets_Pawn.bIsHuman); }
	BitfieldBool bIsMultiSkinned() { return PropertyBool(this, PropOffsets_Pawn.bIsMultiSkinned); }
	BitfieldBool bIsPlayer() { return PropertyBool(this, PropOffsets_Pawn.bIsPlayer); }
	BitfieldBool bIsWalking() { return PropertyBool(this, PropOffsets_Pawn.bIsWalking); }
	BitfieldBool bJumpOffPawn() { return PropertyBool(this, PropOffsets_Pawn.bJumpOffPawn); }
	BitfieldBool bJustLanded() { return PropertyBool(this, PropOffsets_Pawn.bJustLanded); }
	BitfieldBool bLOSflag() { return PropertyBool(this, PropOffsets_Pawn.bLOSflag); }
	uint8_t& bLook() { return PropertyRef<uint8_t>(this, PropOffsets_Pawn.bLook); }
	BitfieldBool bNeverSwitchOnPickup() { return PropertyBool(this, PropOffsets_Pawn.bNeverSwitchOnPickup); }
	BitfieldBool bReducedSpeed() { return PropertyBool(this, PropOffsets_Pawn.bReducedSpeed); }
	uint8_t& bRun() { return PropertyRef<uint8_t>(this, PropOffsets_Pawn.bRun); }
	BitfieldBool bShootSpecial() { return PropertyBool(this, PropOffsets_Pawn.bShootSpecial); }
	uint8_t& bSnapLevel() { return PropertyRef<uint8_t>(this, PropOffsets_Pawn.bSnapLevel); }
	BitfieldBool bStopAtLedges() { return PropertyBool(this, PropOffsets_Pawn.bStopAtLedges); }
	uint8_t& bStrafe() { return PropertyRef<uint8_t>(this, PropOffsets_Pawn.bStrafe); }
	BitfieldBool bUpAndOut() { return PropertyBool(this, PropOffsets_Pawn.bUpAndOut); }
	BitfieldBool bUpdatingDisplay() { return PropertyBool(this, PropOffsets_Pawn.bUpdatingDisplay); }
	BitfieldBool bViewTarget() { return PropertyBool(this, PropOffsets_Pawn.bViewTarget); }
	BitfieldBool bWarping() { return PropertyBool(this, PropOffsets_Pawn.bWarping); }
	uint8_t& bZoom() { return PropertyRef<uint8_t>(this, PropOffsets_Pawn.bZoom); }
	UObject*& carriedDecoration() { return PropertyRef<UObject*>(this, PropOffsets_Pawn.carriedDecoration); }
	UObject*& home() { return PropertyRef<UObject*>(this, PropOffsets_Pawn.home); }
	UObject*& nextPawn() { return PropertyRef<UObject*>(this, PropOffsets_Pawn.nextPawn); }
	float& noise1loudness() { return PropertyRef<float>(this, PropOffsets_Pawn.noise1loudness); }
	UObject*& noise1other() { return PropertyRef<UObject*>(this, PropOffsets_Pawn.noise1other); }
	vec3& noise1spot() { return PropertyRef<vec3>(this, PropOffsets_Pawn.noise1spot); }
	float& noise1time() { return PropertyRef<float>(this, PropOffsets_Pawn.noise1time); }
	float& noise2loudness() { return PropertyRef<float>(this, PropOffsets_Pawn.noise2loudness); }
	UObject*& noise2other() { return PropertyRef<UObject*>(this, PropOffsets_Pawn.noise2other); }
	vec3& noise2spot() { return PropertyRef<vec3>(this, PropOffsets_Pawn.noise2spot); }
	float& noise2time() { return PropertyRef<float>(this, PropOffsets_Pawn.noise2time); }
	// Deus Ex only:
	template<typename T> decltype(auto) bCanGlide() { return PropertyAccess<T>(this, PropOffsets_Pawn.bCanGlide); }
	template<typename T> decltype(auto) HealthHead() { return PropertyAccess<T>(this, PropOffsets_Pawn.HealthHead); }
	template<typename T> decltype(auto) HealthTorso() { return PropertyAccess<T>(this, PropOffsets_Pawn.HealthTorso); }
	template<typename T> decltype(auto) HealthLegLeft() { return PropertyAccess<T>(this, PropOffsets_Pawn.HealthLegLeft); }
	template<typename T> decltype(auto) HealthLegRight() { return PropertyAccess<T>(this, PropOffsets_Pawn.HealthLegRight); }
	template<typename T> decltype(auto) HealthArmLeft() { return PropertyAccess<T>(this, PropOffsets_Pawn.HealthArmLeft); }
	template<typename T> decltype(auto) HealthArmRight() { return PropertyAccess<T>(this, PropOffsets_Pawn.HealthArmRight); }
	BitfieldBool bIsSpeaking() { return PropertyBool(this, PropOffsets_Pawn.bIsSpeaking); }
	template<typename T> decltype(auto) bWasSpeaking() { return PropertyAccess<T>(this, PropOffsets_Pawn.bWasSpeaking); }
	template<typename T> decltype(auto) lastPhoneme() { return PropertyAccess<T>(this, PropOffsets_Pawn.lastPhoneme); }
	template<typename T> decltype(auto) nextPhoneme() { return PropertyAccess<T>(this, PropOffsets_Pawn.nextPhoneme); }
	template<typename T> decltype(auto) animTimer() { return PropertyAccess<T>(this, PropOffsets_Pawn.animTimer); }
	template<typename T> decltype(auto) bOnFire() { return PropertyAccess<T>(this, PropOffsets_Pawn.bOnFire); }
	template<typename T> decltype(auto) burnTimer() { return PropertyAccess<T>(this, PropOffsets_Pawn.burnTimer); }
	template<typename T> decltype(auto) AIHorizontalFov() { return PropertyAccess<T>(this, PropOffsets_Pawn.AIHorizontalFov); }
	template<typename T> decltype(auto) AspectRatio() { return PropertyAccess<T>(this, PropOffsets_Pawn.AspectRatio); }
	template<typename T> decltype(auto) AngularResolution() { return PropertyAccess<T>(this, PropOffsets_Pawn.AngularResolution); }
	template<typename T> decltype(auto) MinAngularSize() { return PropertyAccess<T>(this, PropOffsets_Pawn.MinAngularSize); }
	template<typename T> decltype(auto) VisibilityThreshold() { return PropertyAccess<T>(this, PropOffsets_Pawn.VisibilityThreshold); }
	template<typename T> decltype(auto) SmellThreshold() { return PropertyAccess<T>(this, PropOffsets_Pawn.SmellThreshold); }
	template<typename T> decltype(auto) Alliance() { return PropertyAccess<T>(this, PropOffsets_Pawn.Alliance); }
	template<typename T> decltype(auto) AIAddViewRotation() { return PropertyAccess<T>(this, PropOffsets_Pawn.AIAddViewRotation); }
	// Unreal 227 only:
	template<typename T> decltype(auto) BleedingActor() { return PropertyAccess<T>(this, PropOffsets_Pawn.BleedingActor); }
	template<typename T> decltype(auto) bIsBleeding() { return PropertyAccess<T>(this, PropOffsets_Pawn.bIsBleeding); }
	template<typename T> decltype(auto) SightDistanceMulti() { return PropertyAccess<T>(this, PropOffsets_Pawn.SightDistanceMulti); }
	template<typename T> decltype(auto) SightCheckType() { return PropertyAccess<T>(this, PropOffsets_Pawn.SightCheckType); }
	template<typename T> decltype(auto) SerpentineDist() { return PropertyAccess<T>(this, PropOffsets_Pawn.SerpentineDist); }
	template<typename T> decltype(auto) SerpentineTime() { return PropertyAccess<T>(this, PropOffsets_Pawn.SerpentineTime); }
	template<typename T> decltype(auto) MovementStart() { return PropertyAccess<T>(this, PropOffsets_Pawn.MovementStart); }
	template<typename T> decltype(auto) bIsCrawler() { return PropertyAccess<T>(this, PropOffsets_Pawn.bIsCrawler); }
	template<typename T> decltype(auto) HuntOffDistance() { return PropertyAccess<T>(this, PropOffsets_Pawn.HuntOffDistance); }
	template<typename T> decltype(auto) bDoAutoSerpentine() { return PropertyAccess<T>(this, PropOffsets_Pawn.bDoAutoSerpentine); }
	// The second Harry Potter title only:
	template<typename T> decltype(auto) StepHeight() { return PropertyAccess<T>(this, PropOffsets_Pawn.StepHeight); }
	template<typename T> decltype(auto) StepWidth() { return PropertyAccess<T>(this, PropOffsets_Pawn.StepWidth); }
};

QE_DECLARE_NATIVE_CLASS(UScout, UPawn)

class UPlayerPawn : public UPawn
{
	QE_NATIVE_CLASS(UPlayerPawn)
public:
	using UPawn::UPawn;

	// The player's own settings, kept in section [Engine.PlayerPawn] of the
	// User ini. Loading reads each setting with its default when the key is
	// absent; saving writes the object's configuration and then every setting
	// in its ini text form. Engines older than 220 know only the first ten;
	// "Rune" keeps its own Handedness.
	void LoadUserSettings();
	void SaveConfig() override;

	// The player's tick: the pawn's tick, then, for a pawn with authority
	// (Role 2 or more), a Player and not a camera, the script events
	// PlayerInput and PlayerTick; the move, turn and look-up axes are cleared
	// every tick.
	void Tick(float deltaTime) override;
	// The player's rotation is left as the scripts set it.
	void UpdateRotation(float deltaTime) override;
	// PlayerInput alone, under the same conditions (the paused level's tick).
	void RaisePlayerInput(float deltaTime);
	// Whether the native object is a spectator camera (UCamera or below).
	bool IsCamera();

	// Script properties, through the offsets bound at start-up (PropOffsets_PlayerPawn).
	float& AppliedBob() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.AppliedBob); }
	float& Bob() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.Bob); }
	float& BorrowedMouseX() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.BorrowedMouseX); }
	float& BorrowedMouseY() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.BorrowedMouseY); }
	UObject*& CarcassType() { return PropertyRef<UObject*>(this, PropOffsets_PlayerPawn.CarcassType); }
	uint8_t& CdTrack() { return PropertyRef<uint8_t>(this, PropOffsets_PlayerPawn.CdTrack); }
	float& ClientUpdateTime() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.ClientUpdateTime); }
	vec3& ConstantGlowFog() { return PropertyRef<vec3>(this, PropOffsets_PlayerPawn.ConstantGlowFog); }
	float& ConstantGlowScale() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.ConstantGlowScale); }
	float& CurrentTimeStamp() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.CurrentTimeStamp); }
	float& DefaultFOV() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.DefaultFOV); }
	std::string& DelayedCommand() { return PropertyRef<std::string>(this, PropOffsets_PlayerPawn.DelayedCommand); }
	int32_t& DemoViewPitch() { return PropertyRef<int32_t>(this, PropOffsets_PlayerPawn.DemoViewPitch); }
	int32_t& DemoViewYaw() { return PropertyRef<int32_t>(this, PropOffsets_PlayerPawn.DemoViewYaw); }
	float& DesiredFOV() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.DesiredFOV); }
	vec3& DesiredFlashFog() { return PropertyRef<vec3>(this, PropOffsets_PlayerPawn.DesiredFlashFog); }
	float& DesiredFlashScale() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.DesiredFlashScale); }
	float& DodgeClickTime() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.DodgeClickTime); }
	float& DodgeClickTimer() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.DodgeClickTimer); }
	std::string& FailedView() { return PropertyRef<std::string>(this, PropOffsets_PlayerPawn.FailedView); }
	vec3& FlashFog() { return PropertyRef<vec3>(this, PropOffsets_PlayerPawn.FlashFog); }
	vec3& FlashScale() { return PropertyRef<vec3>(this, PropOffsets_PlayerPawn.FlashScale); }
	UObject*& FreeMoves() { return PropertyRef<UObject*>(this, PropOffsets_PlayerPawn.FreeMoves); }
	UObject*& GameReplicationInfo() { return PropertyRef<UObject*>(this, PropOffsets_PlayerPawn.GameReplicationInfo); }
	UObject*& HUDType() { return PropertyRef<UObject*>(this, PropOffsets_PlayerPawn.HUDType); }
	float& Handedness() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.Handedness); }
	float& InstantFlash() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.InstantFlash); }
	vec3& InstantFog() { return PropertyRef<vec3>(this, PropOffsets_PlayerPawn.InstantFog); }
	UObject*& JumpSound() { return PropertyRef<UObject*>(this, PropOffsets_PlayerPawn.JumpSound); }
	float& LandBob() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.LandBob); }
	float& LastMessageWindow() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.LastMessageWindow); }
	float& LastPlaySound() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.LastPlaySound); }
	float& LastUpdateTime() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.LastUpdateTime); }
	float& MaxTimeMargin() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.MaxTimeMargin); }
	int32_t& Misc1() { return PropertyRef<int32_t>(this, PropOffsets_PlayerPawn.Misc1); }
	int32_t& Misc2() { return PropertyRef<int32_t>(this, PropOffsets_PlayerPawn.Misc2); }
	float& MouseSensitivity() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.MouseSensitivity); }
	float& MouseSmoothThreshold() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.MouseSmoothThreshold); }
	float& MouseZeroTime() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.MouseZeroTime); }
	float& MyAutoAim() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.MyAutoAim); }
	std::string& NoPauseMessage() { return PropertyRef<std::string>(this, PropOffsets_PlayerPawn.NoPauseMessage); }
	std::string& OwnCamera() { return PropertyRef<std::string>(this, PropOffsets_PlayerPawn.OwnCamera); }
	std::string& Password() { return PropertyRef<std::string>(this, PropOffsets_PlayerPawn.Password); }
	UObject*& PendingMove() { return PropertyRef<UObject*>(this, PropOffsets_PlayerPawn.PendingMove); }
	UObject*& Player() { return PropertyRef<UObject*>(this, PropOffsets_PlayerPawn.Player); }
	PropertyArray<Color, 8>& ProgressColor() { return PropertyRef<PropertyArray<Color, 8>>(this, PropOffsets_PlayerPawn.ProgressColor); }
	PropertyArray<std::string, 8>& ProgressMessage() { return PropertyRef<PropertyArray<std::string, 8>>(this, PropOffsets_PlayerPawn.ProgressMessage); }
	float& ProgressTimeOut() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.ProgressTimeOut); }
	std::string& QuickSaveString() { return PropertyRef<std::string>(this, PropOffsets_PlayerPawn.QuickSaveString); }
	BitfieldBool ReceivedSecretChecksum() { return PropertyBool(this, PropOffsets_PlayerPawn.ReceivedSecretChecksum); }
	int32_t& RendMap() { return PropertyRef<int32_t>(this, PropOffsets_PlayerPawn.RendMap); }
	UObject*& SavedMoves() { return PropertyRef<UObject*>(this, PropOffsets_PlayerPawn.SavedMoves); }
	UObject*& Scoring() { return PropertyRef<UObject*>(this, PropOffsets_PlayerPawn.Scoring); }
	UObject*& ScoringType() { return PropertyRef<UObject*>(this, PropOffsets_PlayerPawn.ScoringType); }
	float& ServerTimeStamp() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.ServerTimeStamp); }
	int32_t& ShowFlags() { return PropertyRef<int32_t>(this, PropOffsets_PlayerPawn.ShowFlags); }
	float& SmoothMouseX() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.SmoothMouseX); }
	float& SmoothMouseY() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.SmoothMouseY); }
	UObject*& Song() { return PropertyRef<UObject*>(this, PropOffsets_PlayerPawn.Song); }
	uint8_t& SongSection() { return PropertyRef<uint8_t>(this, PropOffsets_PlayerPawn.SongSection); }
	UObject*& SpecialMenu() { return PropertyRef<UObject*>(this, PropOffsets_PlayerPawn.SpecialMenu); }
	float& TargetEyeHeight() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.TargetEyeHeight); }
	Rotator& TargetViewRotation() { return PropertyRef<Rotator>(this, PropOffsets_PlayerPawn.TargetViewRotation); }
	vec3& TargetWeaponViewOffset() { return PropertyRef<vec3>(this, PropOffsets_PlayerPawn.TargetWeaponViewOffset); }
	float& TimeMargin() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.TimeMargin); }
	uint8_t& Transition() { return PropertyRef<uint8_t>(this, PropOffsets_PlayerPawn.Transition); }
	UObject*& ViewTarget() { return PropertyRef<UObject*>(this, PropOffsets_PlayerPawn.ViewTarget); }
	std::string& ViewingFrom() { return PropertyRef<std::string>(this, PropOffsets_PlayerPawn.ViewingFrom); }
	PropertyArray<NameString, 50>& WeaponPriority() { return PropertyRef<PropertyArray<NameString, 50>>(this, PropOffsets_PlayerPawn.WeaponPriority); }
	float& ZoomLevel() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.ZoomLevel); }
	float& aBaseX() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.aBaseX); }
	float& aBaseY() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.aBaseY); }
	float& aBaseZ() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.aBaseZ); }
	float& aExtra0() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.aExtra0); }
	float& aExtra1() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.aExtra1); }
	float& aExtra2() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.aExtra2); }
	float& aExtra3() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.aExtra3); }
	float& aExtra4() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.aExtra4); }
	float& aForward() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.aForward); }
	float& aLookUp() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.aLookUp); }
	float& aMouseX() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.aMouseX); }
	float& aMouseY() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.aMouseY); }
	float& aStrafe() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.aStrafe); }
	float& aTurn() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.aTurn); }
	float& aUp() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.aUp); }
	BitfieldBool bAdmin() { return PropertyBool(this, PropOffsets_PlayerPawn.bAdmin); }
	BitfieldBool bAlwaysMouseLook() { return PropertyBool(this, PropOffsets_PlayerPawn.bAlwaysMouseLook); }
	BitfieldBool bAnimTransition() { return PropertyBool(this, PropOffsets_PlayerPawn.bAnimTransition); }
	BitfieldBool bBadConnectionAlert() { return PropertyBool(this, PropOffsets_PlayerPawn.bBadConnectionAlert); }
	BitfieldBool bCenterView() { return PropertyBool(this, PropOffsets_PlayerPawn.bCenterView); }
	BitfieldBool bCheatsEnabled() { return PropertyBool(this, PropOffsets_PlayerPawn.bCheatsEnabled); }
	BitfieldBool bDelayedCommand() { return PropertyBool(this, PropOffsets_PlayerPawn.bDelayedCommand); }
	BitfieldBool bEdgeBack() { return PropertyBool(this, PropOffsets_PlayerPawn.bEdgeBack); }
	BitfieldBool bEdgeForward() { return PropertyBool(this, PropOffsets_PlayerPawn.bEdgeForward); }
	BitfieldBool bEdgeLeft() { return PropertyBool(this, PropOffsets_PlayerPawn.bEdgeLeft); }
	BitfieldBool bEdgeRight() { return PropertyBool(this, PropOffsets_PlayerPawn.bEdgeRight); }
	BitfieldBool bFixedCamera() { return PropertyBool(this, PropOffsets_PlayerPawn.bFixedCamera); }
	BitfieldBool bFrozen() { return PropertyBool(this, PropOffsets_PlayerPawn.bFrozen); }
	BitfieldBool bInvertMouse() { return PropertyBool(this, PropOffsets_PlayerPawn.bInvertMouse); }
	BitfieldBool bIsCrouching() { return PropertyBool(this, PropOffsets_PlayerPawn.bIsCrouching); }
	BitfieldBool bIsTurning() { return PropertyBool(this, PropOffsets_PlayerPawn.bIsTurning); }
	BitfieldBool bIsTyping() { return PropertyBool(this, PropOffsets_PlayerPawn.bIsTyping); }
	BitfieldBool bJumpStatus() { return PropertyBool(this, PropOffsets_PlayerPawn.bJumpStatus); }
	BitfieldBool bJustAltFired() { return PropertyBool(this, PropOffsets_PlayerPawn.bJustAltFired); }
	BitfieldBool bJustFired() { return PropertyBool(this, PropOffsets_PlayerPawn.bJustFired); }
	BitfieldBool bKeyboardLook() { return PropertyBool(this, PropOffsets_PlayerPawn.bKeyboardLook); }
	BitfieldBool bLookUpStairs() { return PropertyBool(this, PropOffsets_PlayerPawn.bLookUpStairs); }
	BitfieldBool bMaxMouseSmoothing() { return PropertyBool(this, PropOffsets_PlayerPawn.bMaxMouseSmoothing); }
	BitfieldBool bMessageBeep() { return PropertyBool(this, PropOffsets_PlayerPawn.bMessageBeep); }
	BitfieldBool bMouseZeroed() { return PropertyBool(this, PropOffsets_PlayerPawn.bMouseZeroed); }
	BitfieldBool bNeverAutoSwitch() { return PropertyBool(this, PropOffsets_PlayerPawn.bNeverAutoSwitch); }
	BitfieldBool bNoFlash() { return PropertyBool(this, PropOffsets_PlayerPawn.bNoFlash); }
	BitfieldBool bNoVoices() { return PropertyBool(this, PropOffsets_PlayerPawn.bNoVoices); }
	BitfieldBool bPressedJump() { return PropertyBool(this, PropOffsets_PlayerPawn.bPressedJump); }
	BitfieldBool bReadyToPlay() { return PropertyBool(this, PropOffsets_PlayerPawn.bReadyToPlay); }
	BitfieldBool bReducedVis() { return PropertyBool(this, PropOffsets_PlayerPawn.bReducedVis); }
	BitfieldBool bRising() { return PropertyBool(this, PropOffsets_PlayerPawn.bRising); }
	BitfieldBool bShakeDir() { return PropertyBool(this, PropOffsets_PlayerPawn.bShakeDir); }
	BitfieldBool bShowMenu() { return PropertyBool(this, PropOffsets_PlayerPawn.bShowMenu); }
	BitfieldBool bShowScores() { return PropertyBool(this, PropOffsets_PlayerPawn.bShowScores); }
	BitfieldBool bSinglePlayer() { return PropertyBool(this, PropOffsets_PlayerPawn.bSinglePlayer); }
	BitfieldBool bSnapToLevel() { return PropertyBool(this, PropOffsets_PlayerPawn.bSnapToLevel); }
	BitfieldBool bSpecialMenu() { return PropertyBool(this, PropOffsets_PlayerPawn.bSpecialMenu); }
	BitfieldBool bUpdatePosition() { return PropertyBool(this, PropOffsets_PlayerPawn.bUpdatePosition); }
	BitfieldBool bUpdating() { return PropertyBool(this, PropOffsets_PlayerPawn.bUpdating); }
	BitfieldBool bWasBack() { return PropertyBool(this, PropOffsets_PlayerPawn.bWasBack); }
	BitfieldBool bWasForward() { return PropertyBool(this, PropOffsets_PlayerPawn.bWasForward); }
	BitfieldBool bWasLeft() { return PropertyBool(this, PropOffsets_PlayerPawn.bWasLeft); }
	BitfieldBool bWasRight() { return PropertyBool(this, PropOffsets_PlayerPawn.bWasRight); }
	BitfieldBool bWokeUp() { return PropertyBool(this, PropOffsets_PlayerPawn.bWokeUp); }
	BitfieldBool bZooming() { return PropertyBool(this, PropOffsets_PlayerPawn.bZooming); }
	float& bobtime() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.bobtime); }
	float& maxshake() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.maxshake); }
	UObject*& myHUD() { return PropertyRef<UObject*>(this, PropOffsets_PlayerPawn.myHUD); }
	BitfieldBool ngSecretSet() { return PropertyBool(this, PropOffsets_PlayerPawn.ngSecretSet); }
	std::string& ngWorldSecret() { return PropertyRef<std::string>(this, PropOffsets_PlayerPawn.ngWorldSecret); }
	int32_t& shakemag() { return PropertyRef<int32_t>(this, PropOffsets_PlayerPawn.shakemag); }
	float& shaketimer() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.shaketimer); }
	float& shakevert() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.shakevert); }
	float& verttimer() { return PropertyRef<float>(this, PropOffsets_PlayerPawn.verttimer); }
};

QE_DECLARE_NATIVE_CLASS(UCamera, UPlayerPawn)
