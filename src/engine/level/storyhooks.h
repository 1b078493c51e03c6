#pragma once

#include "core/namestring.h"
#include "core/vec.h"
#include "level/collisionhit.h"

class UActor;
class UClass;
class UPawn;
class USkeletalMesh;
struct Box;

// What the level's movement asks of the Harry Potter titles' own physics and
// game code, which live in higher libraries: they install an implementation
// when they start. Until then none is installed and the level does without
// (the titles' physics tick and spot search do nothing). Main thread only.
class StoryPhysicsHooks
{
public:
	virtual ~StoryPhysicsHooks() = default;

	// The titles' physics for one actor and tick.
	virtual void Tick(UActor* actor, float deltaTime) = 0;
	// The titles' search for a free place for the actor; true when one was
	// found.
	virtual bool FindSpot(UActor* actor, float radius, float height, vec3& location) = 0;

	// The titles' movement rules that the standard modes ask for when the
	// titles run them; until the titles' physics answers, nothing happens.
	// Whether a walking or falling pawn climbed onto a ledge (the hit is the
	// blocked move, up the direction against gravity).
	virtual bool TryMount(UPawn* pawn, const vec3& up, CollisionHit& hit) { (void)pawn; (void)up; (void)hit; return false; }
	// The titles' first test when a walking pawn loses its floor: true ends
	// the walking step at once.
	virtual bool KeepsToLedge(UPawn* pawn) { (void)pawn; return false; }
	// The titles' placement of a trailer at its owner.
	virtual void PlaceTrailer(UActor* trailer) { (void)trailer; }
};

// The installed hooks, or null.
StoryPhysicsHooks* GetStoryPhysicsHooks();
// Installs the hooks (kept by pointer); null removes them.
void InstallStoryPhysicsHooks(StoryPhysicsHooks* hooks);

// What the actor tick, spawning and destroying ask of the Harry Potter titles'
// particle effects and skeletal animation, installed by the titles' code like
// the physics hooks; until then nothing happens at those steps.
class StoryActorHooks
{
public:
	virtual ~StoryActorHooks() = default;

	// Emits and moves the particles of a particle-effect actor; may destroy it.
	virtual void TickParticles(UActor* actor, float deltaTime) = 0;
	// A newly spawned particle-effect actor starts at age 0 with LOD 1.
	virtual void InitSpawned(UActor* actor) = 0;
	// Drops the particle state kept for a destroyed actor.
	virtual void ForgetActor(UActor* actor) = 0;
	// Evaluates the skeletal pose of the actor's mesh for the frame.
	virtual void UpdatePose(UActor* actor) = 0;
	// The world box of a skeletal mesh's bounds placed by the actor's pose:
	// false while the titles' skeletal code cannot tell (the mesh is then
	// boxed as a vertex mesh).
	virtual bool GetMeshWorldBox(UActor* actor, USkeletalMesh* mesh, Box& box) { (void)actor; (void)mesh; (void)box; return false; }
	// The titles' animation update of the actor for the tick (in place of
	// the standard one, which the titles never run).
	virtual void TickAnimation(UActor* actor, float deltaTime) { (void)actor; (void)deltaTime; }
	// The render box of an actor drawn with a skeletal mesh, posed, or with
	// a null mesh the box of a particle effect (draw type 8): false while the
	// titles' code cannot tell (the mesh is then boxed as a vertex mesh, the
	// effect as a point at the origin).
	virtual bool GetRenderBox(UActor* actor, USkeletalMesh* mesh, Box& box) { (void)actor; (void)mesh; (void)box; return false; }
	// The titles' PlayAnim (UActor::PlayAnimHP) and their channel of an
	// owner's bone, made when missing (HP1Anim::GetOrCreateChannel); null
	// while the titles' animation code cannot make one.
	virtual void PlayAnim(UActor* actor, const NameString& sequence, bool loop, float rate, float tweenTime, float minRate, uint8_t mode,
		const NameString& bone)
	{
		(void)actor;
		(void)sequence;
		(void)loop;
		(void)rate;
		(void)tweenTime;
		(void)minRate;
		(void)mode;
		(void)bone;
	}
	virtual UActor* GetOrCreateChannel(UActor* owner, UClass* channelClass, uint8_t mode, const NameString& bone, bool transient, bool notReplaceable)
	{
		(void)owner;
		(void)channelClass;
		(void)mode;
		(void)bone;
		(void)transient;
		(void)notReplaceable;
		return nullptr;
	}
};

// The installed hooks, or null.
StoryActorHooks* GetStoryActorHooks();
// Installs the hooks (kept by pointer); null removes them.
void InstallStoryActorHooks(StoryActorHooks* hooks);

namespace HP1Anim
{
	// The owner's channel of the bone and transient flag (and, in the second
	// title, not-replaceable flag), spawned of the class when missing, through
	// the installed StoryActorHooks; null without them.
	UActor* GetOrCreateChannel(UActor* owner, UClass* channelClass, uint8_t mode, const NameString& bone, bool transient, bool notReplaceable);
}
