#pragma once

#include "core/array.h"
#include "core/mat.h"
#include "core/namestring.h"
#include "core/quaternion.h"
#include "core/vec.h"
#include "package/meshes.h"

#include <cstdint>

struct HP1AnimData;
struct HP1AnimMove;
struct HP1AnimTrack;
class UActor;

// The skeletal poses of the two story titles: per actor a pose state sampled
// from the first title's animation data for the actor's sequence and frame,
// blended from the previous pose while a tween runs, overridden bone range by
// bone range by the actor's animation channels (the actors of its AuxAnims),
// and with the root bone's motion taken out and applied to the actor when it
// asks for it (bAnimMove). Bone frames use the row-vector convention (a point
// p maps to p·R + Origin); the engine's mat4 is column-major. Main thread
// only.

// The sampled pose of one bone.
struct HP1BoneKey
{
	quaternion Rotation;
	vec3 Position;
};

// A bone's frame: p maps to p·R + Origin, R the matrix of the rows.
struct HP1BoneTransform
{
	vec3 Origin;
	vec3 Row0{ 1.0f, 0.0f, 0.0f };
	vec3 Row1{ 0.0f, 1.0f, 0.0f };
	vec3 Row2{ 0.0f, 0.0f, 1.0f };
};

// The pose of one actor.
struct HP1PoseState
{
	USkeletalMesh* Mesh = nullptr;
	// The animation the bone map was built for; null for none.
	UObject* BoneMapAnim = nullptr;
	// AnimFrame, TweenAlpha and AnimSequence at the last full evaluation.
	float LastAnimFrame = -1.0f;
	float LastTweenAlpha = -1.0f;
	NameString LastSequence;
	// Set by the first full evaluation; tween blending needs it.
	bool Evaluated = false;
	// The animation box of the last drawn sequence.
	bool LastBoxValid = false;
	vec3 LastBoxMin;
	vec3 LastBoxMax;
	// Root motion, in mesh space: the root position sampled last, the frame
	// at which blocked motion was last let go, the displacement sampled but
	// not applied yet and the displacement collision refused.
	vec3 RootPrevPos;
	float RootLastFrame = 0.0f;
	vec3 RootMotion;
	vec3 RootBlocked;
	// RootPrevPos holds a sample of the current sequence.
	bool RootStarted = false;
	// Per mesh bone, the animation bone (and track) that drives it, or -1.
	Array<int32_t> BoneMap;
	// Per mesh bone.
	Array<HP1BoneKey> Pose;
};

// What the titles read of a skeletal mesh's reference skeleton: per bone the
// reference rotation (x, y, z, w) and position in its eleven floats (then
// its length and size), NumChildren (the bones of its subtree, which follow
// it) and ParentIndex in its two integers.
namespace HP1Skeleton
{
	inline quaternion ReferenceRotation(const MeshBone& bone)
	{
		return quaternion(bone.BoneFloats[0], bone.BoneFloats[1], bone.BoneFloats[2], bone.BoneFloats[3]);
	}
	inline vec3 ReferencePosition(const MeshBone& bone) { return vec3(bone.BoneFloats[4], bone.BoneFloats[5], bone.BoneFloats[6]); }
	inline int32_t NumChildren(const MeshBone& bone) { return bone.BoneInt1; }
	inline int32_t ParentIndex(const MeshBone& bone) { return bone.BoneInt2; }
	inline HP1BoneKey ReferenceKey(const MeshBone& bone) { return HP1BoneKey{ ReferenceRotation(bone), ReferencePosition(bone) }; }
}

namespace HP1Anim
{
	// The actor's pose state, made on first request and reset when it was
	// built for another mesh.
	HP1PoseState& GetPoseState(UActor* actor, USkeletalMesh* mesh);
	// The actor's pose state, or null when it has none.
	HP1PoseState* FindPoseState(UActor* actor);

	// Brings the actor's pose up to date for its sequence, frame and tween;
	// nothing is sampled again while they are what they were at the last full
	// evaluation (without target). With a target (a channel evaluated for its
	// owner) the bones of the channel's range are also written there.
	// rootOnly samples bone 0 alone and records nothing: the per-tick root
	// motion step.
	void EvaluatePose(USkeletalMesh* mesh, UActor* actor, HP1PoseState* target, bool rootOnly);

	// One track at time t of a sequence of the duration: between keys
	// interpolated, past the last key back toward key 0 until the duration.
	HP1BoneKey SampleTrack(const HP1AnimTrack& track, float t, float duration);
	// The track of the row at time t composed with those of its animation
	// ancestors; the walk up takes at most as many steps as the move has
	// tracks, so parents that lead in a circle end it.
	HP1BoneKey SampleRoot(const HP1AnimData& data, const HP1AnimMove& move, int32_t row, float t);
	// Spherical interpolation from a toward b (the shorter way), kept unit
	// length; a when the two are (anti)parallel.
	quaternion Slerp(const quaternion& a, const quaternion& b, float x);
	// Moves the root's displacement since the last sample into RootMotion,
	// lets blocked motion go again as the frame advances, and pins the
	// sampled root at the mesh's reference position.
	void ExtractRootMotion(HP1PoseState& state, UActor* actor, USkeletalMesh* mesh, const HP1AnimData& data, const HP1AnimMove& move, int32_t row,
		HP1BoneKey& rootSample);

	// The per-tick root motion step after physics: the root displacement
	// of an actor with bAnimMove (Role 4, not being destroyed, a skeletal
	// mesh with bones) moves it, sliding along what blocks it; what collision
	// refuses goes back to the animation to be let go in later frames.
	void UpdatePose(UActor* actor);

	HP1BoneTransform BoneTransformFromKey(const HP1BoneKey& key);
	// The local frame placed in its parent's: R = R(local) × R(parent),
	// Origin = local.Origin · R(parent) + parent.Origin.
	HP1BoneTransform CombineBoneTransforms(const HP1BoneTransform& parent, const HP1BoneTransform& local);
	// The frame carried through the column-major matrix.
	HP1BoneTransform TransformByMatrix(const mat4& matrix, const HP1BoneTransform& bone);
	// The mesh-space frames of all bones of the evaluated pose.
	void ComputeBoneTransforms(UActor* actor, USkeletalMesh* mesh, Array<HP1BoneTransform>& out);

	// The mesh's placement in the world for the actor: location and rotation
	// (or the attached transform while the renderer draws the actor
	// attached), PrePivot and the bottom alignment, the mesh's own rotation,
	// scale (horizontally by Wideness / 128) and origin.
	mat4 GetMeshToWorld(UActor* actor, USkeletalMesh* mesh);
	void SetAttachedTransform(UActor* actor, const mat4& matrix, float drawScale);
	void ClearAttachedTransform();

	// The world frame of a bone of the posed actor; false for a mesh without
	// bones.
	bool GetBoneCoords(UActor* actor, USkeletalMesh* mesh, int32_t bone, vec3& origin, vec3 axes[3]);
	// The world frame of the mesh's weapon attachment on the posed actor (its
	// owner's pose with bAnimByOwner); false without a weapon bone or bone
	// influences.
	bool GetWeaponCoords(UActor* actor, USkeletalMesh* mesh, vec3& origin, vec3 axes[3]);

	// The animation box in mesh space: the mesh's box of the actor's
	// sequence, joined while a tween runs with the box drawn last, and with
	// its channels' boxes; false when none of them has one.
	bool GetAnimBox(UActor* actor, USkeletalMesh* mesh, Box& box);
	// The world box of the posed actor (the animation box turned by the root
	// bone), or of the mesh's own bounding box without one; always valid.
	Box GetRenderBox(UActor* actor, USkeletalMesh* mesh);
	// The mesh's own bounding box placed by GetMeshToWorld; always valid.
	Box GetMeshWorldBox(UActor* actor, USkeletalMesh* mesh);
}
