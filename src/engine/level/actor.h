#pragma once

#include "core/array.h"
#include "package/nativeclassdecl.h"
#include "package/primitive.h"
#include "package/propertyoffset.h"
#include "core/rotator.h"
#include "package/scriptarray.h"
#include "core/vec.h"
#include "level/actoraudio.h"
#include "level/collisionhit.h"
#include "level/model.h"
#include "level/orientedbox.h"
#include "level/propertyoffsets_actor.h"

#include <cstdint>

struct BspNode;
class ULevel;
struct Coords;
struct mat4;
struct TraceHit;
class CollisionHash;
class UPawn;
class USound;

// The native side of every actor: the engine-side state that the level, the
// collision hash and the renderers keep per actor beside its script
// properties.
class UActor : public UObject
{
	QE_NATIVE_CLASS(UActor)
public:
	using UObject::UObject;

	// The light values as the renderer last saw them, and when they changed.
	struct LightCacheRecord
	{
		vec3 Location;
		// The light radius in world units.
		float Radius = 0.0f;
		uint8_t LightType = 0;
		uint8_t LightEffect = 0;
		uint8_t LightHue = 0;
		uint8_t LightSaturation = 0;
		uint8_t LightBrightness = 0;
		int32_t LastChangeFrame = -1;
		int32_t LastCheckFrame = -1;
		// Keeps one light from being collected twice in one pass.
		int32_t GatherMark = -1;
	};

	// The actor's light volume: its colour, brightness, fog and radius
	// factors and its centre.
	struct LightColorRecord
	{
		vec3 Color;
		// A negative first factor: not computed yet.
		float Factors[3] = { -1.0f, -1.0f, -1.0f };
		vec3 Location;
	};

	// Where the actor is linked into its level's BSP tree.
	struct BspLinkRecord
	{
		vec3 BoxMin;
		vec3 BoxMax;
		uint8_t Shape = 1;
		BspNode* Node = nullptr;
		UActor* Prev = nullptr;
		UActor* Next = nullptr;
	};

	// Where a channel's animation stood when its sequence last changed, for
	// the renderer to blend from while the channel tweens into the new one:
	// the offsets into the mesh's vertex list of the two frames around that
	// position (frame number times the mesh's vertices per frame) and the
	// fraction between them; a negative weight means nothing is remembered.
	struct AnimTweenRecord
	{
		int64_t Frame0 = 0;
		int64_t Frame1 = 0;
		float Weight = -1.0f;
	};

	// Set while the actor is entered in its level's collision hash, with the
	// box (centre and half-size) it was entered with.
	bool InCollisionHash = false;
	vec3 HashedCenter;
	vec3 HashedExtent;
	// The number of the last collision-hash query that met the actor (64 bits,
	// as the query counter: a number never comes back).
	uint64_t CollisionQueryMark = ~uint64_t(0);
	LightCacheRecord LightCache;
	// Whether a flickering light is lit in the current frame, and the level
	// time at which that is drawn again.
	bool FlickerOn = false;
	float NextFlickerTime = 0.0f;
	// The lights that reach this actor, built at LightsLocation; rebuilt when
	// the actor moves or LightsDirty is set.
	bool LightsDirty = true;
	vec3 LightsLocation;
	Array<UActor*> Lights;
	LightColorRecord LightColor;
	// The serial of the last scene view that collected the actor.
	int32_t RenderStamp = -1;
	BspLinkRecord BspLink;
	// The tween sources of the main animation channel (entry 0) and of Deus
	// Ex's four blend channels (entries 1 to 4).
	AnimTweenRecord AnimTween[5];
	// The actor's index in its level's actor list; -1 until the level is loaded
	// or the actor spawned.
	int32_t LevelIndex = -1;
	// The actor's own number in the ids of its sounds, unique among live actors.
	ActorSoundKey SoundKey;
	// The actors this actor owns, and the actors based on it.
	Array<UActor*> Children;
	Array<UActor*> Attached;
	// Touching a surface whose material is "Ladder", with that surface's normal.
	bool OnLadder = false;
	vec3 LadderNormal;
	// One flag per Touching slot: set when Touch was raised for the slot's
	// entry, so that UnTouch follows when the slot is cleared. A slot past the
	// end has its flag clear.
	Array<uint8_t> TouchNotified;


	// The level the actor lives in (its XLevel), and that level's collision
	// hash; null when the actor has no level.
	ULevel* GetLevel();
	CollisionHash* GetCollisionHash();

	// Bases. SetBase changes Base with Detach on the old base, Attach on the
	// new one (neither for the world: None or the actor's Level) and, when
	// notify is set, BaseChange on the actor; a base cycle is refused
	// silently. IsBasedOn: whether other is this actor or found by following
	// Base upward. StandingCount follows the length of Attached (at most 255).
	void SetBase(UActor* newBase, bool notify = true);
	void AddAttachedActor(UActor* actor);
	bool IsBasedOn(UActor* other);
	// Map load: enters the actor in its base's Attached, without events.
	void RegisterWithBase();
	// After spawning and at map load: the first base (AttachTag, the actor
	// overlapped below a resting decoration, inventory or pawn, the world).
	void FindInitialBase();
	// Recomputes Region (and a pawn's FootRegion and HeadRegion) from the
	// level's model, raising the zone events unless noEvents is set; reset
	// first sets the regions to the LevelInfo.
	void UpdateZone(bool noEvents, bool reset);

	// Touching. The slots are the Touching property: the dynamic array's
	// existing elements in Unreal Tournament 469, four fixed slots elsewhere.
	uint64_t TouchSlotCount();
	UObject*& TouchSlot(uint64_t index);
	bool TouchSlotNotified(uint64_t index) const;
	void SetTouchSlotNotified(uint64_t index, bool notified);
	// Records that the two actors touch and raises Touch on each once.
	void BeginTouch(UActor* other);
	// The story titles' touch: this actor records other and hears of it
	// first, then the other records this one (unless this one's Touch handler
	// undid the touch); an actor destroyed meanwhile leaves the other's list
	// silently. StoryAddTouch: other into the free slot with the highest
	// index; a full list first releases its resting occupants, else a pawn
	// displaces the first occupant that is no pawn, a player the first pawn
	// that is no player; otherwise the touch is not recorded. Then Touch on
	// this actor; whether other still holds its slot afterwards (true when
	// it was there already or not recorded).
	void StoryBeginTouch(UActor* other);
	bool StoryAddTouch(UActor* other);
	// Clears every slot of either actor that holds the other, with UnTouch
	// for each slot whose Touch had been raised.
	void EndTouch(UActor* other);

	// The blocking rule of the standard physics: whether other blocks this
	// actor when it moves. withStoryRule: in the Harry Potter titles ask
	// ShouldBlock instead of the flags.
	bool IsBlockedBy(UActor* other, bool withStoryRule = true);
	// The blocking rule of the moves with rotation and the flag-driven traces
	// (every game): the world blocks by bCollideWorld, a brush by
	// bCollideWorld on one side and bBlockPlayers (a player with a viewport)
	// or bBlockActors on the other; otherwise each must block the other, by
	// bBlockPlayers toward a player or projectile, else by bBlockActors.
	bool ShouldBlock(UActor* other);

	// The standard movement core: sweeps the actor's cylinder by delta
	// through the collision hash and moves it to the first blocking contact
	// (testOnly: only reports it), carrying the attached actors, letting
	// movers encroach under script control and raising Bump, Touch, UnTouch
	// and the zone events. baseBlocks false lets the actor's own bases pass
	// (an actor carried by its base).
	CollisionHit TryMove(const vec3& delta, bool testOnly, bool baseBlocks);

	// The second movement core: moves the actor by delta and gives it the
	// rotation in one step, sweeping the box of its collision shape (movable
	// brushes without the lookahead of 2 units the others keep from what
	// blocks them), carrying its riders (turned with its yaw) before it moves,
	// letting a movable brush push what is in its way, and raising Bump,
	// Touch, UnTouch and the zone events. The hit is written to hit (Time 1.0
	// when nothing blocked). quiet: no encroachment test, no riders, no
	// events but the zone update without events; ignorePawns: pawns and
	// decorations that are not bStatic do not block; ignoreBases: the actor's
	// own bases do not block; unclipped: the whole way whatever blocks (still
	// reported) and no encroachment test. True when the hit's Time is above 0.
	bool MoveWithRotation(const vec3& delta, const Rotator& rotation, TraceHit& hit, bool quiet = false, bool ignorePawns = false, bool ignoreBases = false, bool unclipped = false);
	// Whether an actor that blocks this one refuses it the place (EncroachingOn
	// answering true); a movable brush first pushes each such actor out of its
	// way. The actors it then overlaps get EncroachedBy when they block it,
	// else with touchNotify a touch, and with touchNotify it stops touching
	// those its cylinder no longer overlaps.
	bool EncroachCheck(const vec3& location, const Rotator& rotation, bool touchNotify);
	// Logs "Refused moving <name> by or to a non-finite vector (x,y,z)", at
	// most 20 times per process.
	void LogNonFiniteMove(const vec3& vector);
	// A brush actor with a brush model that is not bStatic.
	bool IsMovableBrush();
	// Whether the two upright cylinders overlap (strictly); never for brushes
	// or the level's LevelInfo.
	bool CylindersOverlap(UActor* other);
	// The second Harry Potter title's push of a turning mover: where the
	// other actor would be carried by the change from this actor's Rotation
	// to the new one, as ten times the displacement.
	vec3 RotationPushOffset(UActor* other, const Rotator& newRotation);
	// A PlayerPawn with a Player.
	bool IsPlayerControlled();
	// Puts the actor at the location without sweeping: pushed out of the
	// world first (bCollideWorld, or bCollideWhenPlacing outside network
	// clients) unless noCheck, then refused by an encroached actor unless
	// quiet or noCheck; the riders are let go and bJustTeleported set (not
	// quiet, not a network client). True when placed.
	bool PlaceAt(const vec3& location, bool quiet, bool noCheck);
	// Takes as Base what lies within 8 units below the actor (none when
	// nothing does), with BaseChange when it changes.
	void FindBaseBelow();
	// MoveWithRotation without turning; on a hit HitWall, a slide along the
	// surface and, on a second hit, a slide along both. The first move's
	// result.
	bool MoveAndSlide(const vec3& delta);

	// The level's share of the Actor natives. MakeNoise: the Instigator (a
	// pawn) remembers the noise in one of its two noise slots, unless a
	// recent louder one nearby covers it, and every other pawn of the pawn
	// list that hears it gets HearNoise; nothing in a network client.
	// PlayerCanSeeMe: whether a pawn within 500 units that faces the actor
	// (within 75 degrees, or in behind view) has a clear line from its eyes.
	// Move: a swept move, true when it was made in full. MoveSmooth: a move
	// that slides along what it hits, true when its last move was blocked (a
	// slide of nothing, head-on into a wall, is no move).
	void MakeNoise(float loudness);
	bool PlayerCanSeeMe();
	// The Harry Potter titles' sounds (storysounds.cpp). StorySoundId: the
	// id of the actor's sound in a slot, from the low 24 bits of its sound
	// key, the slot (0 to 7) and the no-override flag in bit 0.
	// BroadcastSound offers a sound to every player pawn of the level (a
	// radius of 0 reaches 1600 units); SendSoundToListener is the hearing
	// rule for one of them: within the range / 1.3, less behind the level's
	// walls (and then at 0.35 of the volume) unless it is the second title's
	// speech. StopSoundWithFade stops (or, in the second title, fades out)
	// the actor's sound of the slot, true when one matched.
	// GetTransientSoundPitch: the titles' TransientSoundPitch / 64.
	uint32_t StorySoundId(int32_t slot, bool noOverride);
	void BroadcastSound(USound* sound, int32_t slot, float volume, bool noOverride, float radius, float pitch, bool followListener, bool loop);
	void SendSoundToListener(UPawn* listener, uint32_t soundId, USound* sound, const vec3& parameters, float rangeSquared, bool followListener, bool loop);
	bool StopSoundWithFade(USound* sound, int32_t slot, float fadeTime);
	float GetTransientSoundPitch();
	bool Move(const vec3& delta);
	bool MoveSmooth(const vec3& delta);

	// Collision settings, placing, turning and the physics dispatch.
	void SetCollision(bool collideActors, bool blockActors, bool blockPlayers);
	bool SetCollisionSize(float radius, float height);
	void SetPhysics(uint8_t mode);
	bool SetRotation(const Rotator& rotation);
	void TurnAttachedActors(const Rotator& change);
	bool SetLocation(const vec3& location);
	void ProcessPendingTouch();
	// Advances the physics by dt in sub-steps of at most 0.02 s.
	void TickPhysics(float deltaTime);
	// The mode routines of the standard physics.
	void PhysWalking(float deltaTime);
	void PhysFalling(float deltaTime);
	void PhysSwimming(float deltaTime);
	void PhysFlying(float deltaTime);
	void PhysProjectile(float deltaTime);
	void PhysRolling(float deltaTime);
	void PhysInterpolating(float deltaTime);
	void PhysMovingBrush(float deltaTime);
	void PhysTrailer(float deltaTime);

	// The steps the physics modes are built from.
	// Acceleration limited to maxAccel; Velocity turned toward it at the
	// friction's rate (without acceleration braked by twice the friction),
	// accelerated and limited to maxSpeed. Returns the speed before the limit.
	float CalcVelocity(float deltaTime, float maxAccel, float friction, float maxSpeed);
	// A move that slides once along what it hits; the last move's result.
	CollisionHit MoveWithSlide(const vec3& delta);
	// Moves by delta onto a walkable surface (normal z at least 0.7071) and
	// stands on what it hit; false, without moving, when there is none.
	bool StepOntoFloor(const vec3& delta);
	// Stands on the floor (the level without one), raises Landed and, still
	// falling, walks (a pawn) or stops dead.
	void ProcessLanded(UActor* floor, const vec3& normal);
	// HitWall with the hit's normal and actor (the level without one).
	void RaiseHitWall(const CollisionHit& hit);
	// In zone number 0: raises FellOutOfWorld and answers true.
	bool CheckFellOutOfWorld();
	// The start of a pawn's physics step: null for other actors and for a
	// pawn that fell out of the world (FellOutOfWorld raised); otherwise
	// OldLocation = Location, bJustTeleported cleared, and the pawn.
	UPawn* FinishPawnMove();
	// Velocity from the distance moved over the step, unless just teleported.
	void VelocityFromMove(float deltaTime);
	// Whether the step must stop: the actor is being deleted or no longer
	// moves in that mode.
	bool PhysicsChanged(uint8_t mode);
	// Walking's companions: climbing a ladder, and what happens at a ledge
	// (true ends the walking step). StepSmoothing: the second Harry Potter
	// title's eased step offset of a walking pawn.
	void PhysLadder(float deltaTime);
	bool CheckLedge(UPawn* pawn, const vec3& oldLocation, const vec3& floorProbe);
	void StepSmoothing();

	// The trace natives. Each traces from start (the actor's Location when
	// null) to end; a trace reports the hit point start + (end - start) x Time.
	UActor* Trace(vec3& hitLocation, vec3& hitNormal, const vec3& traceEnd, const vec3* traceStart = nullptr, bool traceActors = false, const vec3& extent = vec3());
	UActor* Trace227(vec3& hitLocation, vec3& hitNormal, const vec3& traceEnd, const vec3* traceStart = nullptr, bool traceActors = false, const vec3& extent = vec3(), bool traceWorld = true);
	bool TraceSurfHitInfo(const vec3& start, const vec3& end, vec3* hitLocation, vec3* hitNormal, int32_t* hitFlags);
	bool TraceThisActor(const vec3& end, const vec3& start, vec3& hitLocation, vec3& hitNormal, const vec3& extent = vec3());
	bool FastTrace(const vec3& end, const vec3* start = nullptr);
	bool IsOverlapping(UObject* other);
	// Deus Ex: the path of a body thrown from start with the velocity, in
	// steps of step seconds under its zone's gravity up to maxTime, each
	// step traced from start to the new position (with checkActors as trace
	// actors, and the extent); a hit ends the path there, or with bounce and
	// elasticity above 0 turns the velocity along the surface (or the crease
	// of the last two surfaces), slowed by 1 - elasticity. The path also ends
	// once the speed falls below landingSpeed, and after 10000 steps. The end
	// of the path goes to finalLocation; the time it took is returned. A step
	// that is not above 0 gives 0 and the start.
	float ParabolicTrace(vec3& finalLocation, const vec3& velocity, const vec3& start, bool checkActors, const vec3& extent, float maxTime, float elasticity, bool bounce, float landingSpeed, float step);
	// A free place near location for a cylinder of that size: the location
	// itself, or the first of its 26 neighbours at max(radius, height) that
	// is clear of the level's geometry. Without check the location is taken.
	bool FindSpot(vec3& location, float radius, float height, bool check);
	// Not answered by the standard physics: logged, all zero (the Harry
	// Potter titles bind their own).
	Box GetWorldCollisionBox();
	// Set while the level tick ticks the actors this actor depends on (its
	// owner): a cycle of owners ends where it meets the actor again.
	bool TickingDependencies = false;
	// Set while Destroy raises EndState: a Destroy from the handler goes on
	// without raising it again.
	bool EndingStateForDestroy = false;

	// The second Harry Potter title's tick order: an actor names up to two
	// actors to tick before it (TickParent, TickParent2), and its Owner is a
	// third unless that owner itself waits for this actor. Index 0 and 1 give
	// the two parents, any other index the owner; each may be null.
	UActor* GetTickDependency(int index);
	UObject*& TickParent();
	UObject*& TickParent2();
	// Drops every TickParent and TickParent2 link to this (destroyed) actor
	// held by the actors of its level.
	void ClearTickParentLinks();
	// The title's special pause, asked before the actor's own tick: while its
	// level is held, a player pawn still reads its input, and only actors
	// that may move in the pause tick (and are marked as ticking in it).
	// False when the actor does not tick this frame.
	bool UpdateSpecialPause(float deltaTime);
	BitfieldBool bCanMoveInSpecialPause();
	BitfieldBool bInSpecialPause();

	// Zone set-up: Region at the actor's location; an actor that starts in
	// water (other than a projectile) swims and leaves its base.
	virtual void InitActorZone();
	// Zone update: Region at the actor's location, with ActorLeaving,
	// ZoneChange and ActorEntered when the zone changed; a destructive zone
	// destroys a carcass, a zone without inventory an unowned inventory item.
	virtual void UpdateActorZone();
	// The per-frame tick, in this order: animation, the Tick event (Role 2
	// or more), latent Sleep and FinishInterpolation with the state code,
	// physics, the timer.
	virtual void Tick(float deltaTime);
	// The polling of latent moves; an actor has none.
	virtual void PollLatentMovement(float deltaTime) { (void)deltaTime; }
	// The rotation update after each physics step: toward DesiredRotation
	// at RotationRate (EndedRotation on arrival) with bRotateToDesired, else
	// a constant turn with bFixedRotationDir.
	virtual void UpdateRotation(float deltaTime);

	// One rotation component (0..65535) turned toward the target by at most
	// step (>= 0) the shorter way round; and turned in the direction of the
	// step's sign, stopping at the target. Both give 0..65535.
	static int32_t StepRotationComponent(int32_t current, int32_t target, int32_t step);
	static int32_t StepRotationFixedDir(int32_t current, int32_t target, int32_t step);

	// The region (zone actor, leaf, zone number) at Location + offset in the
	// actor's level's model; the actor's LevelInfo without a model.
	PointRegion RegionAtOffset(const vec3& offset);
	// The light's radius in world units: (LightRadius + 1) * 25, in the two
	// Harry Potter titles scaled by DrawScale when that is above 1.
	float LightRadiusInUnits();
	// The default LifeSpan of the actor's class; 0 without a class.
	float DefaultLifeSpan();
	// The story titles' "Opacity" of the actor, clamped to 0..1 (a NaN
	// counts as 1).
	float GetOpacity();
	// MultiSkins[slot]: none below engine 220 and for slots past 7.
	UObject* GetMultiSkin(int32_t slot);

	// Animation. The actor plays sequences of its Mesh (looked up with
	// UMesh::FindSequence, so an unknown name plays the first sequence);
	// without a Mesh or with a mesh without sequences the main-channel
	// operations do nothing. The state lives in the script properties
	// (AnimSequence, AnimFrame, AnimRate, AnimLast, TweenRate, ...) and the
	// tween sources in AnimTween. A sequence's frame count below 1 counts as 1.
	// PlayAnim: plays the sequence once at rate times its own rate, tweening
	// into it over tweenTime seconds (0: no tween). LoopAnim: the same
	// looping, at least at minRate times the sequence's rate when AnimRate is
	// per unit of speed; a second LoopAnim of the running loop only changes
	// the rates. TweenAnim: tweens to the sequence's first frame and stops.
	void PlayAnim(const NameString& sequence, float rate, float tweenTime);
	void LoopAnim(const NameString& sequence, float rate, float tweenTime, float minRate);
	void TweenAnim(const NameString& sequence, float time);
	// The Harry Potter titles' PlayAnim (their animation code, through the
	// installed StoryActorHooks; nothing while none is installed): on the
	// channel of the bone when one is given, with root motion for the bone
	// "Move"; mode 0 stops the actor's channels first.
	void PlayAnimHP(const NameString& sequence, bool loop, float rate, float tweenTime, float minRate, uint8_t mode, const NameString& bone);
	// Lets a loop play to its end and makes the state code wait (latent id 3)
	// until the animation ends; without state code there is nothing to wait.
	void FinishAnim();
	bool IsAnimating();
	// True whenever the mesh has any sequence (the lookup falls back).
	bool HasAnim(const NameString& sequence);
	// The group of the sequence found; None without a Mesh or sequences.
	NameString GetAnimGroup(const NameString& sequence);
	// Deus Ex's four blend channels (0 to 3); an invalid channel, a missing
	// mesh or sequence is logged and changes nothing.
	void PlayBlendAnim(const NameString& sequence, float rate, float tweenTime, int32_t channel);
	void TweenBlendAnim(const NameString& sequence, float time, int32_t channel);
	// Remembers the main channel's or a blend channel's current pose in
	// AnimTween before its sequence changes.
	void SaveTweenSource();
	void SaveBlendTweenSource(int32_t channel);
	// The per-tick advance (at most 10 steps per tick): moves AnimFrame,
	// calls the sequence's notification functions as their times are
	// crossed, raises AnimEnd, wraps loops and ends a FinishAnim wait. Not
	// for the Harry Potter titles, whose animation is their own.
	void UpdateAnimation(float deltaTime);
	// Deus Ex, after UpdateAnimation: advances the blend channels in order
	// until one of them uses up the tick.
	void UpdateBlendAnimation(float deltaTime);
	// The render box and its filing in the level's BSP tree (BspLink).
	// UpdateRenderBounds: the world box of what the actor draws (a sprite's
	// texture, a mesh's or a mover's brush's bounds; a point at the world
	// origin for anything else); when it changed, or the actor is not filed,
	// the actor goes to the head of the list of the deepest node on the way
	// down from the root whose plane still cuts the box. UnlinkRenderNode:
	// takes the actor out of that list.
	void UpdateRenderBounds();
	void UnlinkRenderNode();

	// Creates an actor of the class at run time on behalf of this actor (the
	// spawner): placed at the location (else the spawner's) with the
	// rotation (else the spawner's), moved to a free spot when its class
	// collides with the world or when placed, named after its class with a
	// running number, entered in the spawner's level and its collision hash.
	// Once the level has begun play it gets Spawned, PreBeginPlay,
	// BeginPlay, its zone, PostBeginPlay and SetInitialState and finds its
	// base, and the level's spawn notifiers may replace it. Null when the
	// class is null or abstract ("Could not spawn class: " is logged), no
	// spot is free, or the actor destroyed itself in its begin-play events.
	UActor* Spawn(UClass* cls, UActor* owner = nullptr, const NameString* tag = nullptr, const vec3* location = nullptr, const Rotator* rotation = nullptr);
	// Takes the actor out of play: bDeleteMe, out of its base, collision
	// hash, touches, owner and children, Destroyed raised and its slot in the
	// level's list cleared (the tick pass drops it). False for bStatic and
	// bNoDelete actors; true when it was being destroyed already.
	bool Destroy();

	// Ownership. SetOwner tells the old owner LostChild and the new one
	// GainedChild (each with this actor, each before its Children list
	// changes) and moves this actor from the old owner's Children to the end
	// of the new owner's. IsOwnedBy: whether other is the actor itself or on
	// its chain of owners; false for a null actor, and false when the chain
	// loops without reaching other.
	void SetOwner(UActor* newOwner);
	static bool IsOwnedBy(UActor* actor, UActor* other);

	// Collision shapes. The two Harry Potter titles let an actor collide as
	// something other than the upright cylinder; every other game has only
	// the cylinder and, for brushes, the brush model.
	enum CollisionShapeKind : int32_t
	{
		ShapeCylinder = 0,
		ShapeOrientedCylinder = 1,
		ShapeBox = 2,
		ShapeMesh = 3,
		ShapeBrush = 4,
	};
	// ShapeBrush for a brush actor with a brush model; otherwise, in the
	// Harry Potter titles, by CollideType: 3 the mesh's box (without a mesh
	// the brush's, without either the cylinder), 1 the turned cylinder, 2 the
	// turned box; any other value and every other game the upright cylinder.
	CollisionShapeKind GetCollisionShapeKind();
	// Whether the actor collides as a turned box or a mesh box (and has no
	// Brush).
	bool UsesBoxOrMeshShape();
	// The story titles' CollideType and CollisionWidth; 0 in every other game
	// and for classes without them.
	uint8_t CollideType();
	float CollisionWidth();
	// The box of a shape kind in the actor's own frame, or in the world: the
	// turned kinds +-(CollisionRadius, Y, CollisionHeight) with Y the radius,
	// or for the box a CollisionWidth that is not 0; the mesh's bounds less
	// its Origin, scaled by its Scale and DrawScale; the brush model's
	// bounds; the upright cylinder around (0, 0, CollisionWidth). World boxes
	// are the local ones placed by GetActorToWorld, except the mesh's
	// (placed by Location + PrePivot, Rotation, DrawScale and the mesh's own
	// transform, or by the titles' skeletal code) and the cylinder's (moved
	// by Location).
	Box GetCollisionBoxOfKind(CollisionShapeKind kind, bool world);
	// GetCollisionBoxOfKind(GetCollisionShapeKind(), true).
	Box GetShapeCollisionBox();
	// Translation by Location times the rotation whose columns are the axes
	// of Rotation.
	mat4 GetActorToWorld();
	// The local box of the actor's shape kind turned with the actor, in
	// double precision.
	OrientedBox GetOrientedBox();
	// A box swept from start to end against the oriented box, and a box at a
	// point: true when nothing is hit (overlapped); otherwise the record gets
	// this actor, the fraction (the push-out depth for the point check), the
	// world normal and location, and no model.
	bool LineCheckOrientedBox(TraceHit& hit, const vec3& end, const vec3& start, const vec3& extent);
	bool PointCheckOrientedBox(TraceHit& hit, const vec3& location, const vec3& extent);
	// The frame of the actor's shape: origin Location, axes those of its
	// Rotation.
	static Coords GetShapeFrame(UActor* actor);
	// The line and overlap tests of the actor's shape kind (true: no hit).
	static bool ShapeLineCheck(TraceHit& hit, UActor* actor, const vec3& end, const vec3& start, const vec3& extent);
	static bool ShapeOverlapCheck(TraceHit& hit, UActor* actor, const vec3& point, const vec3& extent);
	// The actors of the hash whose cylinders the actor's shape would overlap
	// standing at the location with the rotation (the actor's own are put
	// back afterwards); moving brushes are no obstacle.
	static Array<TraceHit> ActorsOverlappingPlacement(CollisionHash& hash, UActor* actor, const vec3& location, const Rotator& rotation);
	// The collision hash's queries against the actor's oriented box (asked
	// for the actors for which UsesBoxOrMeshShape holds): whether a sphere
	// touches it, whether an upright cylinder (its box) overlaps it, and the
	// time at which an upright box swept from start + direction * t0 to start
	// + direction * t1 first touches it (t1 when it does not; the world
	// normal then written).
	bool OrientedBoxTouchesSphere(const dvec3& point, double radius);
	bool OrientedBoxOverlapsCylinder(const dvec3& point, double height, double radius);
	double SweepBoxAgainstOrientedBox(const dvec3& start, double t0, const dvec3& direction, double t1, double height, double radius, vec3& normal);

	// Script properties, through the offsets bound at start-up (PropOffsets_Actor).
	vec3& Acceleration() { return PropertyRef<vec3>(this, PropOffsets_Actor.Acceleration); }
	uint8_t& AmbientGlow() { return PropertyRef<uint8_t>(this, PropOffsets_Actor.AmbientGlow); }
	UObject*& AmbientSound() { return PropertyRef<UObject*>(this, PropOffsets_Actor.AmbientSound); }
	float& AnimFrame() { return PropertyRef<float>(this, PropOffsets_Actor.AnimFrame); }
	float& AnimLast() { return PropertyRef<float>(this, PropOffsets_Actor.AnimLast); }
	float& AnimMinRate() { return PropertyRef<float>(this, PropOffsets_Actor.AnimMinRate); }
	float& AnimRate() { return PropertyRef<float>(this, PropOffsets_Actor.AnimRate); }
	NameString& AnimSequence() { return PropertyRef<NameString>(this, PropOffsets_Actor.AnimSequence); }
	template<typename T> decltype(auto) BlendAnimSequence() { return PropertyAccess<T>(this, PropOffsets_Actor.BlendAnimSequence); }
	template<typename T> decltype(auto) BlendAnimFrame() { return PropertyAccess<T>(this, PropOffsets_Actor.BlendAnimFrame); }
	template<typename T> decltype(auto) BlendAnimRate() { return PropertyAccess<T>(this, PropOffsets_Actor.BlendAnimRate); }
	template<typename T> decltype(auto) BlendTweenRate() { return PropertyAccess<T>(this, PropOffsets_Actor.BlendTweenRate); }
	NameString& AttachTag() { return PropertyRef<NameString>(this, PropOffsets_Actor.AttachTag); }
	UObject*& Base() { return PropertyRef<UObject*>(this, PropOffsets_Actor.Base); }
	UObject*& Brush() { return PropertyRef<UObject*>(this, PropOffsets_Actor.Brush); }
	float& Buoyancy() { return PropertyRef<float>(this, PropOffsets_Actor.Buoyancy); }
	vec3& ColLocation() { return PropertyRef<vec3>(this, PropOffsets_Actor.ColLocation); }
	float& CollisionHeight() { return PropertyRef<float>(this, PropOffsets_Actor.CollisionHeight); }
	float& CollisionRadius() { return PropertyRef<float>(this, PropOffsets_Actor.CollisionRadius); }
	int32_t& CollisionTag() { return PropertyRef<int32_t>(this, PropOffsets_Actor.CollisionTag); }
	UObject*& Deleted() { return PropertyRef<UObject*>(this, PropOffsets_Actor.Deleted); }
	Rotator& DesiredRotation() { return PropertyRef<Rotator>(this, PropOffsets_Actor.DesiredRotation); }
	uint8_t& DodgeDir() { return PropertyRef<uint8_t>(this, PropOffsets_Actor.DodgeDir); }
	float& DrawScale() { return PropertyRef<float>(this, PropOffsets_Actor.DrawScale); }
	uint8_t& DrawType() { return PropertyRef<uint8_t>(this, PropOffsets_Actor.DrawType); }
	NameString& Event() { return PropertyRef<NameString>(this, PropOffsets_Actor.Event); }
	int32_t& ExtraTag() { return PropertyRef<int32_t>(this, PropOffsets_Actor.ExtraTag); }
	uint8_t& Fatness() { return PropertyRef<uint8_t>(this, PropOffsets_Actor.Fatness); }
	NameString& Group() { return PropertyRef<NameString>(this, PropOffsets_Actor.Group); }
	UObject*& HitActor() { return PropertyRef<UObject*>(this, PropOffsets_Actor.HitActor); }
	NameString& InitialState() { return PropertyRef<NameString>(this, PropOffsets_Actor.InitialState); }
	UObject*& Instigator() { return PropertyRef<UObject*>(this, PropOffsets_Actor.Instigator); }
	UObject*& Inventory() { return PropertyRef<UObject*>(this, PropOffsets_Actor.Inventory); }
	float& LODBias() { return PropertyRef<float>(this, PropOffsets_Actor.LODBias); }
	UObject*& LatentActor() { return PropertyRef<UObject*>(this, PropOffsets_Actor.LatentActor); }
	uint8_t& LatentByte() { return PropertyRef<uint8_t>(this, PropOffsets_Actor.LatentByte); }
	float& LatentFloat() { return PropertyRef<float>(this, PropOffsets_Actor.LatentFloat); }
	int32_t& LatentInt() { return PropertyRef<int32_t>(this, PropOffsets_Actor.LatentInt); }
	UObject*& Level() { return PropertyRef<UObject*>(this, PropOffsets_Actor.Level); }
	float& LifeSpan() { return PropertyRef<float>(this, PropOffsets_Actor.LifeSpan); }
	uint8_t& LightBrightness() { return PropertyRef<uint8_t>(this, PropOffsets_Actor.LightBrightness); }
	uint8_t& LightCone() { return PropertyRef<uint8_t>(this, PropOffsets_Actor.LightCone); }
	uint8_t& LightEffect() { return PropertyRef<uint8_t>(this, PropOffsets_Actor.LightEffect); }
	uint8_t& LightHue() { return PropertyRef<uint8_t>(this, PropOffsets_Actor.LightHue); }
	uint8_t& LightPeriod() { return PropertyRef<uint8_t>(this, PropOffsets_Actor.LightPeriod); }
	uint8_t& LightPhase() { return PropertyRef<uint8_t>(this, PropOffsets_Actor.LightPhase); }
	uint8_t& LightRadius() { return PropertyRef<uint8_t>(this, PropOffsets_Actor.LightRadius); }
	uint8_t& LightSaturation() { return PropertyRef<uint8_t>(this, PropOffsets_Actor.LightSaturation); }
	uint8_t& LightType() { return PropertyRef<uint8_t>(this, PropOffsets_Actor.LightType); }
	int32_t& LightingTag() { return PropertyRef<int32_t>(this, PropOffsets_Actor.LightingTag); }
	vec3& Location() { return PropertyRef<vec3>(this, PropOffsets_Actor.Location); }
	float& Mass() { return PropertyRef<float>(this, PropOffsets_Actor.Mass); }
	UObject*& Mesh() { return PropertyRef<UObject*>(this, PropOffsets_Actor.Mesh); }
	uint8_t& MiscNumber() { return PropertyRef<uint8_t>(this, PropOffsets_Actor.MiscNumber); }
	PropertyArray<UObject*, 8>& MultiSkins() { return PropertyRef<PropertyArray<UObject*, 8>>(this, PropOffsets_Actor.MultiSkins); }
	float& NetPriority() { return PropertyRef<float>(this, PropOffsets_Actor.NetPriority); }
	int32_t& NetTag() { return PropertyRef<int32_t>(this, PropOffsets_Actor.NetTag); }
	float& NetUpdateFrequency() { return PropertyRef<float>(this, PropOffsets_Actor.NetUpdateFrequency); }
	float& OddsOfAppearing() { return PropertyRef<float>(this, PropOffsets_Actor.OddsOfAppearing); }
	float& OldAnimRate() { return PropertyRef<float>(this, PropOffsets_Actor.OldAnimRate); }
	vec3& OldLocation() { return PropertyRef<vec3>(this, PropOffsets_Actor.OldLocation); }
	int32_t& OtherTag() { return PropertyRef<int32_t>(this, PropOffsets_Actor.OtherTag); }
	UObject*& Owner() { return PropertyRef<UObject*>(this, PropOffsets_Actor.Owner); }
	UObject*& PendingTouch() { return PropertyRef<UObject*>(this, PropOffsets_Actor.PendingTouch); }
	float& PhysAlpha() { return PropertyRef<float>(this, PropOffsets_Actor.PhysAlpha); }
	float& PhysRate() { return PropertyRef<float>(this, PropOffsets_Actor.PhysRate); }
	uint8_t& Physics() { return PropertyRef<uint8_t>(this, PropOffsets_Actor.Physics); }
	vec3& PrePivot() { return PropertyRef<vec3>(this, PropOffsets_Actor.PrePivot); }
	template<typename T> decltype(auto) Region() { return PropertyAccess<T>(this, PropOffsets_Actor.Region); }
	uint8_t& RemoteRole() { return PropertyRef<uint8_t>(this, PropOffsets_Actor.RemoteRole); }
	template<typename T> decltype(auto) LastRenderTime() { return PropertyAccess<T>(this, PropOffsets_Actor.LastRenderTime); }
	template<typename T> decltype(auto) DistanceFromPlayer() { return PropertyAccess<T>(this, PropOffsets_Actor.DistanceFromPlayer); }
	UObject*& RenderInterface() { return PropertyRef<UObject*>(this, PropOffsets_Actor.RenderInterface); }
	UObject*& RenderIteratorClass() { return PropertyRef<UObject*>(this, PropOffsets_Actor.RenderIteratorClass); }
	uint8_t& Role() { return PropertyRef<uint8_t>(this, PropOffsets_Actor.Role); }
	Rotator& Rotation() { return PropertyRef<Rotator>(this, PropOffsets_Actor.Rotation); }
	Rotator& RotationRate() { return PropertyRef<Rotator>(this, PropOffsets_Actor.RotationRate); }
	float& ScaleGlow() { return PropertyRef<float>(this, PropOffsets_Actor.ScaleGlow); }
	vec4& SimAnim() { return PropertyRef<vec4>(this, PropOffsets_Actor.SimAnim); }
	UObject*& SkelAnim() { return PropertyRef<UObject*>(this, PropOffsets_Actor.SkelAnim); }
	UObject*& Skin() { return PropertyRef<UObject*>(this, PropOffsets_Actor.Skin); }
	uint8_t& SoundPitch() { return PropertyRef<uint8_t>(this, PropOffsets_Actor.SoundPitch); }
	uint8_t& SoundRadius() { return PropertyRef<uint8_t>(this, PropOffsets_Actor.SoundRadius); }
	uint8_t& SoundVolume() { return PropertyRef<uint8_t>(this, PropOffsets_Actor.SoundVolume); }
	int32_t& SpecialTag() { return PropertyRef<int32_t>(this, PropOffsets_Actor.SpecialTag); }
	UObject*& Sprite() { return PropertyRef<UObject*>(this, PropOffsets_Actor.Sprite); }
	float& SpriteProjForward() { return PropertyRef<float>(this, PropOffsets_Actor.SpriteProjForward); }
	uint8_t& StandingCount() { return PropertyRef<uint8_t>(this, PropOffsets_Actor.StandingCount); }
	uint8_t& Style() { return PropertyRef<uint8_t>(this, PropOffsets_Actor.Style); }
	NameString& Tag() { return PropertyRef<NameString>(this, PropOffsets_Actor.Tag); }
	UObject*& Target() { return PropertyRef<UObject*>(this, PropOffsets_Actor.Target); }
	UObject*& Texture() { return PropertyRef<UObject*>(this, PropOffsets_Actor.Texture); }
	float& TimerCounter() { return PropertyRef<float>(this, PropOffsets_Actor.TimerCounter); }
	float& TimerRate() { return PropertyRef<float>(this, PropOffsets_Actor.TimerRate); }
	ScriptArray& Touching() { return PropertyRef<ScriptArray>(this, PropOffsets_Actor.Touching); }
	float& TransientSoundRadius() { return PropertyRef<float>(this, PropOffsets_Actor.TransientSoundRadius); }
	float& TransientSoundVolume() { return PropertyRef<float>(this, PropOffsets_Actor.TransientSoundVolume); }
	float& TweenRate() { return PropertyRef<float>(this, PropOffsets_Actor.TweenRate); }
	vec3& Velocity() { return PropertyRef<vec3>(this, PropOffsets_Actor.Velocity); }
	float& VisibilityHeight() { return PropertyRef<float>(this, PropOffsets_Actor.VisibilityHeight); }
	float& VisibilityRadius() { return PropertyRef<float>(this, PropOffsets_Actor.VisibilityRadius); }
	uint8_t& VolumeBrightness() { return PropertyRef<uint8_t>(this, PropOffsets_Actor.VolumeBrightness); }
	uint8_t& VolumeFog() { return PropertyRef<uint8_t>(this, PropOffsets_Actor.VolumeFog); }
	uint8_t& VolumeRadius() { return PropertyRef<uint8_t>(this, PropOffsets_Actor.VolumeRadius); }
	UObject*& XLevel() { return PropertyRef<UObject*>(this, PropOffsets_Actor.XLevel); }
	BitfieldBool bActorShadows() { return PropertyBool(this, PropOffsets_Actor.bActorShadows); }
	BitfieldBool bAlwaysRelevant() { return PropertyBool(this, PropOffsets_Actor.bAlwaysRelevant); }
	BitfieldBool bAlwaysTick() { return PropertyBool(this, PropOffsets_Actor.bAlwaysTick); }
	BitfieldBool bAnimByOwner() { return PropertyBool(this, PropOffsets_Actor.bAnimByOwner); }
	BitfieldBool bAnimFinished() { return PropertyBool(this, PropOffsets_Actor.bAnimFinished); }
	BitfieldBool bAnimLoop() { return PropertyBool(this, PropOffsets_Actor.bAnimLoop); }
	BitfieldBool bAnimNotify() { return PropertyBool(this, PropOffsets_Actor.bAnimNotify); }
	BitfieldBool bAssimilated() { return PropertyBool(this, PropOffsets_Actor.bAssimilated); }
	BitfieldBool bBlockActors() { return PropertyBool(this, PropOffsets_Actor.bBlockActors); }
	BitfieldBool bBlockPlayers() { return PropertyBool(this, PropOffsets_Actor.bBlockPlayers); }
	BitfieldBool bBlockSight() { return PropertyBool(this, PropOffsets_Actor.bBlockSight); }
	BitfieldBool bBounce() { return PropertyBool(this, PropOffsets_Actor.bBounce); }
	BitfieldBool bCanTeleport() { return PropertyBool(this, PropOffsets_Actor.bCanTeleport); }
	BitfieldBool bCarriedItem() { return PropertyBool(this, PropOffsets_Actor.bCarriedItem); }
	BitfieldBool bClientAnim() { return PropertyBool(this, PropOffsets_Actor.bClientAnim); }
	BitfieldBool bClientDemoNetFunc() { return PropertyBool(this, PropOffsets_Actor.bClientDemoNetFunc); }
	BitfieldBool bClientDemoRecording() { return PropertyBool(this, PropOffsets_Actor.bClientDemoRecording); }
	BitfieldBool bCollideActors() { return PropertyBool(this, PropOffsets_Actor.bCollideActors); }
	BitfieldBool bCollideWhenPlacing() { return PropertyBool(this, PropOffsets_Actor.bCollideWhenPlacing); }
	BitfieldBool bCollideWorld() { return PropertyBool(this, PropOffsets_Actor.bCollideWorld); }
	BitfieldBool bCorona() { return PropertyBool(this, PropOffsets_Actor.bCorona); }
	BitfieldBool bDeleteMe() { return PropertyBool(this, PropOffsets_Actor.bDeleteMe); }
	BitfieldBool bDemoRecording() { return PropertyBool(this, PropOffsets_Actor.bDemoRecording); }
	BitfieldBool bDifficulty0() { return PropertyBool(this, PropOffsets_Actor.bDifficulty0); }
	BitfieldBool bDifficulty1() { return PropertyBool(this, PropOffsets_Actor.bDifficulty1); }
	BitfieldBool bDifficulty2() { return PropertyBool(this, PropOffsets_Actor.bDifficulty2); }
	BitfieldBool bDifficulty3() { return PropertyBool(this, PropOffsets_Actor.bDifficulty3); }
	BitfieldBool bDirectional() { return PropertyBool(this, PropOffsets_Actor.bDirectional); }
	BitfieldBool bDynamicLight() { return PropertyBool(this, PropOffsets_Actor.bDynamicLight); }
	BitfieldBool bEdLocked() { return PropertyBool(this, PropOffsets_Actor.bEdLocked); }
	BitfieldBool bEdShouldSnap() { return PropertyBool(this, PropOffsets_Actor.bEdShouldSnap); }
	BitfieldBool bEdSnap() { return PropertyBool(this, PropOffsets_Actor.bEdSnap); }
	BitfieldBool bFilterByVolume() { return PropertyBool(this, PropOffsets_Actor.bFilterByVolume); }
	BitfieldBool bFixedRotationDir() { return PropertyBool(this, PropOffsets_Actor.bFixedRotationDir); }
	BitfieldBool bForcePhysicsUpdate() { return PropertyBool(this, PropOffsets_Actor.bForcePhysicsUpdate); }
	BitfieldBool bForceStasis() { return PropertyBool(this, PropOffsets_Actor.bForceStasis); }
	BitfieldBool bGameRelevant() { return PropertyBool(this, PropOffsets_Actor.bGameRelevant); }
	BitfieldBool bHidden() { return PropertyBool(this, PropOffsets_Actor.bHidden); }
	BitfieldBool bHiddenEd() { return PropertyBool(this, PropOffsets_Actor.bHiddenEd); }
	BitfieldBool bHighDetail() { return PropertyBool(this, PropOffsets_Actor.bHighDetail); }
	BitfieldBool bHighlighted() { return PropertyBool(this, PropOffsets_Actor.bHighlighted); }
	BitfieldBool bHurtEntry() { return PropertyBool(this, PropOffsets_Actor.bHurtEntry); }
	BitfieldBool bInterpolating() { return PropertyBool(this, PropOffsets_Actor.bInterpolating); }
	BitfieldBool bIsItemGoal() { return PropertyBool(this, PropOffsets_Actor.bIsItemGoal); }
	BitfieldBool bIsKillGoal() { return PropertyBool(this, PropOffsets_Actor.bIsKillGoal); }
	BitfieldBool bIsMover() { return PropertyBool(this, PropOffsets_Actor.bIsMover); }
	BitfieldBool bIsPawn() { return PropertyBool(this, PropOffsets_Actor.bIsPawn); }
	BitfieldBool bIsSecretGoal() { return PropertyBool(this, PropOffsets_Actor.bIsSecretGoal); }
	BitfieldBool bJustTeleported() { return PropertyBool(this, PropOffsets_Actor.bJustTeleported); }
	BitfieldBool bLensFlare() { return PropertyBool(this, PropOffsets_Actor.bLensFlare); }
	BitfieldBool bLightChanged() { return PropertyBool(this, PropOffsets_Actor.bLightChanged); }
	BitfieldBool bMemorized() { return PropertyBool(this, PropOffsets_Actor.bMemorized); }
	BitfieldBool bMeshCurvy() { return PropertyBool(this, PropOffsets_Actor.bMeshCurvy); }
	BitfieldBool bMeshEnviroMap() { return PropertyBool(this, PropOffsets_Actor.bMeshEnviroMap); }
	BitfieldBool bMovable() { return PropertyBool(this, PropOffsets_Actor.bMovable); }
	BitfieldBool bNet() { return PropertyBool(this, PropOffsets_Actor.bNet); }
	BitfieldBool bNetFeel() { return PropertyBool(this, PropOffsets_Actor.bNetFeel); }
	BitfieldBool bNetHear() { return PropertyBool(this, PropOffsets_Actor.bNetHear); }
	BitfieldBool bNetInitial() { return PropertyBool(this, PropOffsets_Actor.bNetInitial); }
	BitfieldBool bNetOptional() { return PropertyBool(this, PropOffsets_Actor.bNetOptional); }
	BitfieldBool bNetOwner() { return PropertyBool(this, PropOffsets_Actor.bNetOwner); }
	BitfieldBool bNetRelevant() { return PropertyBool(this, PropOffsets_Actor.bNetRelevant); }
	BitfieldBool bNetSee() { return PropertyBool(this, PropOffsets_Actor.bNetSee); }
	BitfieldBool bNetSpecial() { return PropertyBool(this, PropOffsets_Actor.bNetSpecial); }
	BitfieldBool bNetTemporary() { return PropertyBool(this, PropOffsets_Actor.bNetTemporary); }
	BitfieldBool bNoDelete() { return PropertyBool(this, PropOffsets_Actor.bNoDelete); }
	BitfieldBool bNoSmooth() { return PropertyBool(this, PropOffsets_Actor.bNoSmooth); }
	BitfieldBool bOnlyOwnerSee() { return PropertyBool(this, PropOffsets_Actor.bOnlyOwnerSee); }
	BitfieldBool bOwnerNoSee() { return PropertyBool(this, PropOffsets_Actor.bOwnerNoSee); }
	BitfieldBool bParticles() { return PropertyBool(this, PropOffsets_Actor.bParticles); }
	BitfieldBool bProjTarget() { return PropertyBool(this, PropOffsets_Actor.bProjTarget); }
	BitfieldBool bRandomFrame() { return PropertyBool(this, PropOffsets_Actor.bRandomFrame); }
	BitfieldBool bReplicateInstigator() { return PropertyBool(this, PropOffsets_Actor.bReplicateInstigator); }
	BitfieldBool bRotateToDesired() { return PropertyBool(this, PropOffsets_Actor.bRotateToDesired); }
	BitfieldBool bScriptInitialized() { return PropertyBool(this, PropOffsets_Actor.bScriptInitialized); }
	BitfieldBool bSelected() { return PropertyBool(this, PropOffsets_Actor.bSelected); }
	BitfieldBool bShadowCast() { return PropertyBool(this, PropOffsets_Actor.bShadowCast); }
	BitfieldBool bSimFall() { return PropertyBool(this, PropOffsets_Actor.bSimFall); }
	BitfieldBool bSimulatedPawn() { return PropertyBool(this, PropOffsets_Actor.bSimulatedPawn); }
	BitfieldBool bSinglePlayer() { return PropertyBool(this, PropOffsets_Actor.bSinglePlayer); }
	BitfieldBool bSpecialLit() { return PropertyBool(this, PropOffsets_Actor.bSpecialLit); }
	BitfieldBool bStasis() { return PropertyBool(this, PropOffsets_Actor.bStasis); }
	BitfieldBool bStatic() { return PropertyBool(this, PropOffsets_Actor.bStatic); }
	BitfieldBool bTempEditor() { return PropertyBool(this, PropOffsets_Actor.bTempEditor); }
	BitfieldBool bTicked() { return PropertyBool(this, PropOffsets_Actor.bTicked); }
	BitfieldBool bTimerLoop() { return PropertyBool(this, PropOffsets_Actor.bTimerLoop); }
	BitfieldBool bTrailerPrePivot() { return PropertyBool(this, PropOffsets_Actor.bTrailerPrePivot); }
	BitfieldBool bTrailerSameRotation() { return PropertyBool(this, PropOffsets_Actor.bTrailerSameRotation); }
	BitfieldBool bTravel() { return PropertyBool(this, PropOffsets_Actor.bTravel); }
	BitfieldBool bUnlit() { return PropertyBool(this, PropOffsets_Actor.bUnlit); }
	// Deus Ex only:
	template<typename T> decltype(auto) BlendAnimLast() { return PropertyAccess<T>(this, PropOffsets_Actor.BlendAnimLast); }
	template<typename T> decltype(auto) BlendAnimMinRate() { return PropertyAccess<T>(this, PropOffsets_Actor.BlendAnimMinRate); }
	template<typename T> decltype(auto) OldBlendAnimRate() { return PropertyAccess<T>(this, PropOffsets_Actor.OldBlendAnimRate); }
	template<typename T> decltype(auto) SimBlendAnim() { return PropertyAccess<T>(this, PropOffsets_Actor.SimBlendAnim); }
	template<typename T> decltype(auto) BindName() { return PropertyAccess<T>(this, PropOffsets_Actor.BindName); }
	template<typename T> decltype(auto) BarkBindName() { return PropertyAccess<T>(this, PropOffsets_Actor.BarkBindName); }
	template<typename T> decltype(auto) FamiliarName() { return PropertyAccess<T>(this, PropOffsets_Actor.FamiliarName); }
	template<typename T> decltype(auto) UnfamiliarName() { return PropertyAccess<T>(this, PropOffsets_Actor.UnfamiliarName); }
	template<typename T> decltype(auto) ConListItems() { return PropertyAccess<T>(this, PropOffsets_Actor.ConListItems); }
	template<typename T> decltype(auto) LastConEndTime() { return PropertyAccess<T>(this, PropOffsets_Actor.LastConEndTime); }
	template<typename T> decltype(auto) ConStartInterval() { return PropertyAccess<T>(this, PropOffsets_Actor.ConStartInterval); }
	template<typename T> decltype(auto) VisUpdateTime() { return PropertyAccess<T>(this, PropOffsets_Actor.VisUpdateTime); }
	template<typename T> decltype(auto) CurrentVisibility() { return PropertyAccess<T>(this, PropOffsets_Actor.CurrentVisibility); }
	template<typename T> decltype(auto) LastVisibility() { return PropertyAccess<T>(this, PropOffsets_Actor.LastVisibility); }
	template<typename T> decltype(auto) SmellClass() { return PropertyAccess<T>(this, PropOffsets_Actor.SmellClass); }
	template<typename T> decltype(auto) LastSmellNode() { return PropertyAccess<T>(this, PropOffsets_Actor.LastSmellNode); }
	template<typename T> decltype(auto) bOwned() { return PropertyAccess<T>(this, PropOffsets_Actor.bOwned); }
	template<typename T> decltype(auto) bVisionImportant() { return PropertyAccess<T>(this, PropOffsets_Actor.bVisionImportant); }
	// Unreal 227 only:
	template<typename T> decltype(auto) bNetNotify() { return PropertyAccess<T>(this, PropOffsets_Actor.bNetNotify); }
	template<typename T> decltype(auto) bHandleOwnCorona() { return PropertyAccess<T>(this, PropOffsets_Actor.bHandleOwnCorona); }
	template<typename T> decltype(auto) bRenderMultiEnviroMaps() { return PropertyAccess<T>(this, PropOffsets_Actor.bRenderMultiEnviroMaps); }
	template<typename T> decltype(auto) bWorldGeometry() { return PropertyAccess<T>(this, PropOffsets_Actor.bWorldGeometry); }
	template<typename T> decltype(auto) bUseMeshCollision() { return PropertyAccess<T>(this, PropOffsets_Actor.bUseMeshCollision); }
	template<typename T> decltype(auto) bEditorSelectRender() { return PropertyAccess<T>(this, PropOffsets_Actor.bEditorSelectRender); }
	template<typename T> decltype(auto) bNoDynamicShadowCast() { return PropertyAccess<T>(this, PropOffsets_Actor.bNoDynamicShadowCast); }
	template<typename T> decltype(auto) bIsInOctree() { return PropertyAccess<T>(this, PropOffsets_Actor.bIsInOctree); }
	template<typename T> decltype(auto) bProjectorDecal() { return PropertyAccess<T>(this, PropOffsets_Actor.bProjectorDecal); }
	template<typename T> decltype(auto) bUseLitSprite() { return PropertyAccess<T>(this, PropOffsets_Actor.bUseLitSprite); }
	template<typename T> decltype(auto) bAlwaysRender() { return PropertyAccess<T>(this, PropOffsets_Actor.bAlwaysRender); }
	template<typename T> decltype(auto) LastRenderedTime() { return PropertyAccess<T>(this, PropOffsets_Actor.LastRenderedTime); }
	template<typename T> decltype(auto) ActorRenderColor() { return PropertyAccess<T>(this, PropOffsets_Actor.ActorRenderColor); }
	template<typename T> decltype(auto) ActorGUnlitColor() { return PropertyAccess<T>(this, PropOffsets_Actor.ActorGUnlitColor); }
	template<typename T> decltype(auto) CollisionOverride() { return PropertyAccess<T>(this, PropOffsets_Actor.CollisionOverride); }
	template<typename T> decltype(auto) MeshInstance() { return PropertyAccess<T>(this, PropOffsets_Actor.MeshInstance); }
	template<typename T> decltype(auto) RelativeLocation() { return PropertyAccess<T>(this, PropOffsets_Actor.RelativeLocation); }
	template<typename T> decltype(auto) RelativeRotation() { return PropertyAccess<T>(this, PropOffsets_Actor.RelativeRotation); }
	template<typename T> decltype(auto) LightDataPtr() { return PropertyAccess<T>(this, PropOffsets_Actor.LightDataPtr); }
	template<typename T> decltype(auto) MeshDataPtr() { return PropertyAccess<T>(this, PropOffsets_Actor.MeshDataPtr); }
	template<typename T> decltype(auto) ProjectorList() { return PropertyAccess<T>(this, PropOffsets_Actor.ProjectorList); }
	template<typename T> decltype(auto) NetInitialProperties() { return PropertyAccess<T>(this, PropOffsets_Actor.NetInitialProperties); }
	template<typename T> decltype(auto) RealTouching() { return PropertyAccess<T>(this, PropOffsets_Actor.RealTouching); }
	template<typename T> decltype(auto) DefaultAnimationNotify() { return PropertyAccess<T>(this, PropOffsets_Actor.DefaultAnimationNotify); }
	template<typename T> decltype(auto) AnimationNotify() { return PropertyAccess<T>(this, PropOffsets_Actor.AnimationNotify); }
	template<typename T> decltype(auto) bSkipActorReplication() { return PropertyAccess<T>(this, PropOffsets_Actor.bSkipActorReplication); }
	template<typename T> decltype(auto) bRepAnimations() { return PropertyAccess<T>(this, PropOffsets_Actor.bRepAnimations); }
	template<typename T> decltype(auto) bRepAmbientSound() { return PropertyAccess<T>(this, PropOffsets_Actor.bRepAmbientSound); }
	template<typename T> decltype(auto) bSimulatedPawnRep() { return PropertyAccess<T>(this, PropOffsets_Actor.bSimulatedPawnRep); }
	template<typename T> decltype(auto) bRepMesh() { return PropertyAccess<T>(this, PropOffsets_Actor.bRepMesh); }
	// The second Harry Potter title only:
	template<typename T> decltype(auto) SavedPrePivotZ() { return PropertyAccess<T>(this, PropOffsets_Actor.SavedPrePivotZ); }
};
