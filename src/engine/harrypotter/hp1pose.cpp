// The story titles' skeletal poses: pose states, track sampling, tween
// blends, channels, root motion, bone frames and the mesh's placement.
#include "harrypotter/hp1pose.h"

#include "harrypotter/hp1animdata.h"

#include "core/coords.h"
#include "core/gc.h"
#include "core/runninggame.h"
#include "level/actor.h"
#include "level/hp1actorproperties.h"
#include "package/propertyoffset.h"
#include "package/scriptarray.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace
{
	// Kept by the actor's address: emptied when objects were given back,
	// as another actor may come to live at the same address.
	std::unordered_map<UActor*, HP1PoseState>& PoseStates()
	{
		static std::unordered_map<UActor*, HP1PoseState> states;
		static GCReclaimWatch reclaims;
		// Clearing ends every reference handed out earlier, so a PoseState reference must not be
		// kept across work that can give objects back.
		if (reclaims.ObjectsWereGivenBack())
			states.clear();
		return states;
	}

	// A single slot: while Actor is set, GetMeshToWorld uses Matrix in place of that actor's
	// location and rotation, and DrawScale in place of its own scale.
	struct AttachedTransform
	{
		UActor* Actor = nullptr;
		mat4 Matrix;
		float DrawScale = 1.0f;
	};

	AttachedTransform& Attached()
	{
		static AttachedTransform attached;
		return attached;
	}

	// Channels nest (a channel's own channels write into the same target).
	// The owners whose channels are being evaluated: an actor among them is
	// not evaluated again as a channel, so that data listing an actor among
	// its own channels ends (and no state in use is erased).
	constexpr int MaxChannelDepth = 16;
	// A stack: only the entries below channelDepth count.
	UActor* channelOwners[MaxChannelDepth] = {};
	int channelDepth = 0;

	bool IsChannelOwner(UActor* actor)
	{
		return std::find(channelOwners, channelOwners + channelDepth, actor) != channelOwners + channelDepth;
	}

	class ChannelOwnerScope
	{
	public:
		// Needs channelDepth below MaxChannelDepth, which EvaluatePose checks first. As the
		// destructor pops, the stack stays balanced on early returns and exceptions too.
		explicit ChannelOwnerScope(UActor* owner) { channelOwners[channelDepth++] = owner; }
		~ChannelOwnerScope() { channelOwners[--channelDepth] = nullptr; }
		ChannelOwnerScope(const ChannelOwnerScope&) = delete;
		ChannelOwnerScope& operator=(const ChannelOwnerScope&) = delete;
	};

	const HP1ActorProperties& PoseTable(UActor* actor)
	{
		return HP1ActorProperties::Get(actor);
	}

	ScriptArray& ChannelList(UActor* actor)
	{
		return PropertyRef<ScriptArray>(actor, PoseTable(actor).AuxAnims);
	}

	UActor* ChannelAt(const ScriptArray& channels, uint64_t i)
	{
		UObject* element = nullptr;
		std::memcpy(&element, channels.Element(i), sizeof(UObject*));
		return UObject::TryCast<UActor>(element);
	}

	float TweenAlphaOf(UActor* actor)
	{
		return PropertyRef<float>(actor, PoseTable(actor).TweenAlpha);
	}

	uint8_t ChannelBone(UActor* actor)
	{
		return PropertyRef<uint8_t>(actor, PoseTable(actor).AnimBone);
	}

	bool MovesByAnimation(UActor* actor)
	{
		return PropertyBool(actor, PoseTable(actor).bAnimMove);
	}

	bool IsTransientChannel(UActor* actor)
	{
		return PropertyBool(actor, PoseTable(actor).bAnimTransient);
	}

	HP1BoneKey IdentityKey()
	{
		return HP1BoneKey{ quaternion(0.0f, 0.0f, 0.0f, 1.0f), vec3(0.0f) };
	}

	// The row vector p times the rows of t. Origin is left out, so this turns directions; callers
	// placing a point add the origin themselves.
	vec3 RowTimes(const vec3& p, const HP1BoneTransform& t)
	{
		return t.Row0 * p.x + t.Row1 * p.y + t.Row2 * p.z;
	}

	mat4 Translation(const vec3& v)
	{
		return mat4::Translate(v.x, v.y, v.z);
	}

	bool IsZero(const vec3& v)
	{
		return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
	}

	// The limit is on the squared length, so vectors shorter than 0.0001 become zero instead of
	// being divided by almost nothing.
	vec3 NormalOrZero(const vec3& v)
	{
		float squared = dot(v, v);
		return squared < 1e-8f ? vec3(0.0f) : v / std::sqrt(squared);
	}
}

HP1PoseState& HP1Anim::GetPoseState(UActor* actor, USkeletalMesh* mesh)
{
	HP1PoseState& state = PoseStates()[actor];
	// A new entry has a null Mesh and passes through this same reset. A change of mesh drops
	// everything, root motion and last box included, because BoneMap and Pose are indexed by the
	// bones of the mesh.
	if (state.Mesh != mesh)
	{
		state = HP1PoseState();
		state.Mesh = mesh;
		uint64_t bones = mesh ? mesh->Bones.Count : 0;
		state.BoneMap.Resize(bones);
		for (int32_t& row : state.BoneMap)
			row = -1;
		state.Pose.Resize(bones);
		for (HP1BoneKey& key : state.Pose)
			key = IdentityKey();
	}
	return state;
}

// Unlike GetPoseState this never inserts an entry or resets one, so the caller has to compare Mesh
// itself.
HP1PoseState* HP1Anim::FindPoseState(UActor* actor)
{
	auto& states = PoseStates();
	auto it = states.find(actor);
	return it != states.end() ? &it->second : nullptr;
}

quaternion HP1Anim::Slerp(const quaternion& a, const quaternion& b, float x)
{
	float c = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
	// At a cosine of 1 the sine below would be zero and the weights would divide by it.
	if (std::fabs(c) >= 1.0f)
		return a;
	float theta = std::acos(std::fabs(c));
	float s = std::sin(theta);
	// The weights follow the arc between the two: for theta of 90 degrees and x = 0.5 both are sin
	// 45 / sin 90, about 0.707.
	float wa = std::sin((1.0f - x) * theta) / s;
	float wb = std::sin(x * theta) / s;
	// A quaternion and its negation are the same rotation, so turning the sign of b's share takes
	// the shorter arc.
	if (c < 0.0f)
		wb = -wb;
	quaternion q(a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb);
	float m = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
	if (std::fabs(m - 1.0f) > 0.00001f)
	{
		if (m < 0.00001f)
			return quaternion(0.0f, 0.0f, 0.1f, 0.0f);
		// One step toward 1 / sqrt(m) that is close enough near 1: m = 1.02 gives 0.99, where the
		// exact factor is about 0.9901.
		float k = 1.5f - 0.5f * m;
		q = quaternion(q.x * k, q.y * k, q.z * k, q.w * k);
	}
	return q;
}

// Walks the key times to find the keys on either side of t, then interpolates between them. The
// cost grows with the number of keys passed, as the times are stored as gaps and have to be
// summed.
HP1BoneKey HP1Anim::SampleTrack(const HP1AnimTrack& track, float t, float duration)
{
	HP1BoneKey result = IdentityKey();
	const uint64_t n = track.KeyTimes.Count;
	const uint64_t r = track.RotKeys.Count;
	const uint64_t p = track.PosKeys.Count;
	// With no second key time or no rotations there is nothing to interpolate: the first keys are
	// used, and identity or zero stands in for a missing one.
	if (n <= 1 || r == 0)
	{
		if (r > 0)
			result.Rotation = track.RotKeys[0];
		if (p > 0)
			result.Position = track.PosKeys[0];
		return result;
	}

	float prev = 0.0f;
	float next = 0.0f;
	uint64_t i = 1;
	for (;;)
	{
		// KeyTimes[i] is the gap from key i - 1 to key i, scaled by TimeScale; entry 0 is not
		// read. With scale 1 and times 0, 2, 3 the keys lie at 0, 2 and 5, so t = 3 falls between
		// keys 1 and 2 with alpha 1/3.
		next = prev + track.TimeScale * track.KeyTimes[i];
		if (next > t)
			break;
		prev = next;
		if (i + 1 >= n)
		{
			// i equal to n marks a time at or past the last key, with prev holding that key's
			// time.
			i = n;
			break;
		}
		i++;
	}

	uint64_t g = i - 1;
	auto takeKey = [&](uint64_t key) {
		// A track may have fewer rotations or positions than key times: the last one is then held.
		// A single position is constant, and without positions the zero of the identity key stays.
		result.Rotation = track.RotKeys[std::min(key, r - 1)];
		if (p == 1)
			result.Position = track.PosKeys[0];
		else if (p > 1)
			result.Position = track.PosKeys[std::min(key, p - 1)];
		return result;
	};
	if (t == prev)
		return takeKey(g);

	uint64_t h;
	float end;
	if (i < n)
	{
		h = i;
		end = next;
	}
	else
	{
		// Past the last key the target is key 0, reached at duration. With keys at 0, 2 and 5 and
		// a duration of 6, t = 5.5 lies halfway between key 2 and key 0.
		h = 0;
		g = n - 1;
		end = duration;
	}
	if (h == g)
		return takeKey(g);

	float alpha = (t - prev) / (end - prev);
	result.Rotation = Slerp(track.RotKeys[std::min(g, r - 1)], track.RotKeys[std::min(h, r - 1)], alpha);
	if (p == 1)
		result.Position = track.PosKeys[0];
	else if (p > 1)
		result.Position = track.PosKeys[std::min(g, p - 1)] * (1.0f - alpha) + track.PosKeys[std::min(h, p - 1)] * alpha;
	return result;
}

// Row must be a valid index into move.Tracks: the first sample reads it unchecked, and
// EvaluatePose tests it before calling.
HP1BoneKey HP1Anim::SampleRoot(const HP1AnimData& data, const HP1AnimMove& move, int32_t row, float t)
{
	HP1BoneKey c = SampleTrack(move.Tracks[uint64_t(row)], t, move.Duration);
	const int64_t tracks = int64_t(move.Tracks.Count);
	auto parentOf = [&](int32_t bone) { return uint64_t(bone) < data.Bones.Count ? data.Bones[uint64_t(bone)].ParentIndex : -1; };
	int32_t parent = parentOf(row);
	// Each step goes one bone up; parents that lead in a circle would never
	// reach the top, so the walk ends after as many steps as there are tracks.
	for (int64_t step = 0; step < tracks && parent != row && parent >= 0 && parent < tracks; step++)
	{
		HP1BoneKey p = SampleTrack(move.Tracks[uint64_t(parent)], t, move.Duration);
		const quaternion& P = p.Rotation;
		// C is a copy because c.Rotation is overwritten while its old components are still needed.
		const quaternion C = c.Rotation;
		// This is the product C × P with all four signs turned. The rotation is the same, since
		// BoneTransformFromKey uses only products of two components and Slerp corrects the sign.
		// The order matches the row-vector rule: child first, then parent.
		c.Rotation = quaternion(P.y * C.z - P.w * C.x - P.x * C.w - P.z * C.y, P.z * C.x - P.w * C.y - P.y * C.w - P.x * C.z,
			P.x * C.y - P.w * C.z - P.z * C.w - P.y * C.x, P.x * C.x + P.y * C.y + P.z * C.z - P.w * C.w);
		c.Position = RowTimes(c.Position, BoneTransformFromKey(p)) + p.Position;
		row = parent;
		parent = parentOf(parent);
	}
	return c;
}

// Expects a unit quaternion; another length would scale and skew the rows. A quarter turn about z,
// (0, 0, 0.7071, 0.7071), gives Row0 = (0, -1, 0) and Row1 = (1, 0, 0), so a point on the x axis
// goes to negative y.
HP1BoneTransform HP1Anim::BoneTransformFromKey(const HP1BoneKey& key)
{
	const float x = key.Rotation.x, y = key.Rotation.y, z = key.Rotation.z, w = key.Rotation.w;
	HP1BoneTransform t;
	t.Origin = key.Position;
	t.Row0 = vec3(1.0f - 2.0f * y * y - 2.0f * z * z, 2.0f * x * y - 2.0f * w * z, 2.0f * x * z + 2.0f * w * y);
	t.Row1 = vec3(2.0f * x * y + 2.0f * w * z, 1.0f - 2.0f * x * x - 2.0f * z * z, 2.0f * y * z - 2.0f * w * x);
	t.Row2 = vec3(2.0f * x * z - 2.0f * w * y, 2.0f * y * z + 2.0f * w * x, 1.0f - 2.0f * x * x - 2.0f * y * y);
	return t;
}

// A point mapped by the result goes through local first and parent second; swapping the arguments
// gives a different frame.
HP1BoneTransform HP1Anim::CombineBoneTransforms(const HP1BoneTransform& parent, const HP1BoneTransform& local)
{
	HP1BoneTransform t;
	t.Row0 = RowTimes(local.Row0, parent);
	t.Row1 = RowTimes(local.Row1, parent);
	t.Row2 = RowTimes(local.Row2, parent);
	t.Origin = RowTimes(local.Origin, parent) + parent.Origin;
	return t;
}

// The origin is a point and the rows are directions, so only the origin is carried by
// TransformPoint. Scale in the matrix stays in the rows, which are then no longer unit length.
HP1BoneTransform HP1Anim::TransformByMatrix(const mat4& matrix, const HP1BoneTransform& bone)
{
	HP1BoneTransform t;
	t.Origin = mat4::TransformPoint(matrix, bone.Origin);
	t.Row0 = mat4::TransformVector(matrix, bone.Row0);
	t.Row1 = mat4::TransformVector(matrix, bone.Row1);
	t.Row2 = mat4::TransformVector(matrix, bone.Row2);
	return t;
}

// Reads the stored pose without sampling it, so EvaluatePose has to run first for the same actor
// and mesh.
void HP1Anim::ComputeBoneTransforms(UActor* actor, USkeletalMesh* mesh, Array<HP1BoneTransform>& out)
{
	const uint64_t bones = mesh->Bones.Count;
	out.Resize(bones);
	if (bones == 0)
		return;
	const HP1PoseState& state = GetPoseState(actor, mesh);
	out[0] = BoneTransformFromKey(state.Pose[0]);
	for (uint64_t i = 1; i < bones; i++)
	{
		int32_t parent = HP1Skeleton::ParentIndex(mesh->Bones[i]);
		// Frames are filled in rising order, so a parent has to come before its child to be ready.
		// A bone that breaks this hangs on bone 0.
		if (parent < 0 || uint64_t(parent) >= i)
			parent = 0;
		out[i] = CombineBoneTransforms(out[uint64_t(parent)], BoneTransformFromKey(state.Pose[i]));
	}
}

void HP1Anim::EvaluatePose(USkeletalMesh* mesh, UActor* actor, HP1PoseState* target, bool rootOnly)
{
	// state belongs to the actor passed in, which may be a channel with a state of its own;
	// written is the pose of the outermost owner, passed on unchanged to channels of channels.
	HP1PoseState& state = GetPoseState(actor, mesh);
	HP1PoseState& written = target ? *target : state;
	const NameString sequenceName = actor->AnimSequence();
	const float frame = actor->AnimFrame();
	const float tweenAlpha = TweenAlphaOf(actor);

	// A new sequence starts its root track elsewhere, and without the reset that jump would count
	// as motion. A rootOnly call never stores LastSequence, so resetting there would restart the
	// motion on each such call until a full evaluation.
	if (state.LastSequence != sequenceName && !rootOnly)
	{
		state.RootStarted = false;
		state.RootLastFrame = 0.0f;
	}

	const uint64_t meshBones = mesh->Bones.Count;
	// With a target the sampling is never skipped, because the owner may just have written its own
	// animation over the channel's bones.
	bool sample = target || sequenceName != state.LastSequence || frame != state.LastAnimFrame || tweenAlpha != state.LastTweenAlpha;
	if (sample)
	{
		const uint64_t n = rootOnly ? std::min<uint64_t>(meshBones, 1) : meshBones;
		// The mesh's default animation is stored in the actor itself, so later calls and
		// GetAnimBox find it there.
		if (!actor->SkelAnim() && mesh->Animation)
			actor->SkelAnim() = mesh->Animation;
		UObject* skelAnim = actor->SkelAnim();
		const HP1AnimData* data = HP1Anim::GetAnimData(UObject::TryCast<UAnimation>(skelAnim));
		const HP1AnimSequence* sequence = data ? data->FindSequence(sequenceName) : nullptr;
		const HP1AnimMove* move = data ? data->FindMove(sequenceName) : nullptr;
		if (!data || !sequence || !move)
		{
			// No animation data: the reference pose.
			if (!target)
			{
				for (uint64_t i = 0; i < n; i++)
					state.Pose[i] = HP1Skeleton::ReferenceKey(mesh->Bones[i]);
				if (rootOnly)
					return;
				// Forgets the animation so that the bone map is built again when data is found.
				state.BoneMapAnim = nullptr;
			}
		}
		else
		{
			if (state.BoneMapAnim != skelAnim)
			{
				// A channel drives the bone at AnimBone and the bones of its
				// subtree, which follow it.
				int64_t first = 0, last = int64_t(meshBones) - 1;
				if (target)
				{
					first = ChannelBone(actor);
					// AnimBone 3 with four bones below it covers 3 to 7. An AnimBone past the mesh
					// gives last = -1, which leaves out every bone.
					last = uint64_t(first) < meshBones ? first + HP1Skeleton::NumChildren(mesh->Bones[uint64_t(first)]) : -1;
				}
				// Limited by both lists, so that a row found here names a bone as well as a track.
				const uint64_t rows = std::min(move->Tracks.Count, data->Bones.Count);
				for (uint64_t i = 0; i < meshBones; i++)
				{
					state.BoneMap[i] = -1;
					if (int64_t(i) < first || int64_t(i) > last)
						continue;
					for (uint64_t j = 0; j < rows; j++)
					{
						// Bones are paired by name, since the mesh and the animation may order
						// them differently; the first match wins.
						if (data->Bones[j].Name == mesh->Bones[i].Name)
						{
							state.BoneMap[i] = int32_t(j);
							break;
						}
					}
				}
				state.BoneMapAnim = skelAnim;
			}

			if (move->Tracks.Count > 0)
			{
				const float span = move->LoopTime > 0.0f && actor->bAnimLoop() ? move->LoopTime : move->Duration;
				// AnimFrame is a fraction of the sequence: 0.5 of a span of 30 samples at 15.
				// Values above 1 hold the end of the span.
				const float t = std::min(frame, 1.0f) * span;
				// The share of the previous pose: TweenAlpha 0.25 keeps 0.75 of it. Before the
				// first full evaluation Pose has no sampled pose to blend from, so the share is 0.
				const float f = state.Evaluated && actor->TweenRate() != 0.0f ? 1.0f - tweenAlpha : 0.0f;
				for (uint64_t i = 0; i < n; i++)
				{
					const int32_t row = state.BoneMap[i];
					HP1BoneKey key;
					if (row < 0)
					{
						// A bone outside the channel's range keeps what the owner or an earlier
						// channel wrote.
						if (target)
							continue;
						key = HP1Skeleton::ReferenceKey(mesh->Bones[i]);
					}
					else if (uint64_t(row) >= move->Tracks.Count)
					{
						// The map was built for a sequence with more tracks.
						key = HP1Skeleton::ReferenceKey(mesh->Bones[i]);
					}
					else if (i == 0)
					{
						// Bone 0 is sampled with its ancestors in the animation's own skeleton
						// composed in, as the mesh has no bones for them; the other bones stay
						// relative to their parents.
						key = SampleRoot(*data, *move, row, t);
						// Has to run before the tween blend: it takes the full displacement out of
						// the key and pins the position, so the blend only sees the pinned one.
						if (MovesByAnimation(actor))
							ExtractRootMotion(state, actor, mesh, *data, *move, row, key);
					}
					else
					{
						key = SampleTrack(move->Tracks[uint64_t(row)], t, move->Duration);
					}
					if (f != 0.0f)
					{
						// Pose still holds the result of the previous evaluation, itself possibly
						// blended, so a tween closes in step by step rather than from a fixed
						// starting pose.
						key.Rotation = Slerp(key.Rotation, state.Pose[i].Rotation, f);
						key.Position = key.Position * (1.0f - f) + state.Pose[i].Position * f;
					}
					state.Pose[i] = key;
					if (target && i < target->Pose.Count)
						target->Pose[i] = key;
				}
			}
		}
		if (rootOnly)
			return;
	}
	else if (rootOnly)
	{
		return;
	}

	// Stored only now: the change test and ExtractRootMotion above compare against the values of
	// the evaluation before.
	state.Evaluated = true;
	state.LastSequence = sequenceName;
	state.LastAnimFrame = frame;
	state.LastTweenAlpha = tweenAlpha;

	// Channels run even when the actor's own sampling was skipped, as their frames advance
	// separately. They run in list order, so a later channel overrides an earlier one where their
	// ranges overlap.
	ScriptArray& channels = ChannelList(actor);
	if (channels.Count == 0 || channelDepth >= MaxChannelDepth)
		return;
	ChannelOwnerScope owner(actor);
	uint64_t i = 0;
	// Count is read again on each turn because finished channels are removed inside the loop.
	while (i < channels.Count)
	{
		UActor* channel = ChannelAt(channels, i);
		if (!channel || IsChannelOwner(channel))
		{
			i++;
			continue;
		}
		EvaluatePose(mesh, channel, &written, false);
		// Only a transient channel that does not loop and has reached AnimLast is thrown away,
		// after its last pose has been written.
		if (IsTransientChannel(channel) && !channel->bAnimLoop() && channel->AnimFrame() >= channel->AnimLast())
		{
			// Erased before the destroy, so that no state stays behind under the address of a
			// destroyed actor.
			PoseStates().erase(channel);
			channel->Destroy();
			// The destroy may have changed the list; the entry goes if it is
			// still the channel.
			if (i < channels.Count && ChannelAt(channels, i) == channel)
				channels.Remove(int64_t(i), 1);
			// i stays put: after the removal the next channel has moved into this place, and
			// advancing would skip it.
			continue;
		}
		i++;
	}
}

void HP1Anim::ExtractRootMotion(HP1PoseState& state, UActor* actor, USkeletalMesh* mesh, const HP1AnimData& data, const HP1AnimMove& move, int32_t row,
	HP1BoneKey& rootSample)
{
	if (!state.RootStarted)
	{
		// Starting from the position at time 0 counts the stretch between the start of the
		// sequence and the first sampled frame as motion too.
		state.RootPrevPos = SampleRoot(data, move, row, 0.0f).Position;
		state.RootBlocked = vec3(0.0f);
		state.RootStarted = true;
	}
	state.RootMotion += rootSample.Position - state.RootPrevPos;
	state.RootPrevPos = rootSample.Position;
	// The travel now lives in RootMotion; leaving it in the key as well would move the mesh twice.
	rootSample.Position = mesh->Bones.Count > 0 ? HP1Skeleton::ReferencePosition(mesh->Bones[0]) : vec3(0.0f);

	const float frame = actor->AnimFrame();
	// Blocked motion is let go once per change of frame, and only after a full evaluation has
	// recorded this sequence.
	if (state.LastSequence == actor->AnimSequence() && frame != state.RootLastFrame)
	{
		const HP1AnimTrack& track = move.Tracks[uint64_t(row)];
		if (!IsZero(state.RootBlocked) && track.PosKeys.Count > 0)
		{
			const vec3 first = track.PosKeys[0];
			const vec3 last = track.PosKeys[track.PosKeys.Count - 1];
			const vec3 range(std::fabs(last.x - first.x), std::fabs(last.y - first.y), std::fabs(last.z - first.z));
			// A frame of exactly 0 is taken as the end of a loop: from 0.9 to 0 the step is 0.1,
			// not -0.9.
			const float df = (frame == 0.0f ? 1.0f : frame) - state.RootLastFrame;
			vec3 step;
			for (int axis = 0; axis < 3; axis++)
			{
				// No axis gives back more than the track's end-to-end travel for this stretch.
				// With a travel of 20 and df = 0.1 the limit is 2, so a blocked 5 releases 2 and
				// keeps 3. The absolute value keeps the clamp's bounds in order when the frame ran
				// backward.
				const float limit = range[axis] * df;
				step[axis] = std::clamp(state.RootBlocked[axis], -std::fabs(limit), std::fabs(limit));
			}
			state.RootMotion += step;
			state.RootBlocked -= step;
		}
		state.RootLastFrame = frame;
	}
}

mat4 HP1Anim::GetMeshToWorld(UActor* actor, USkeletalMesh* mesh)
{
	mat4 base;
	float s;
	const AttachedTransform& attached = Attached();
	if (attached.Actor && attached.Actor == actor)
	{
		base = attached.Matrix;
		s = attached.DrawScale;
	}
	else
	{
		base = mat4::Multiply(Translation(actor->Location()), Coords::FromRotator(actor->Rotation()).AxesMatrix());
		s = actor->DrawScale();
	}
	const HP1ActorProperties& story = PoseTable(actor);
	// Wideness 128 is the normal width and 64 is half; it scales x and y but not height.
	const float w = float(PropertyRef<uint8_t>(actor, story.Wideness)) / 128.0f;
	float z = 0.0f;
	if (PropertyBool(actor, story.bAlignBottom) && actor->bCollideWorld() && actor->Physics() != 0 && actor->CollideType() != 3)
		z = (mesh->Origin.z - mesh->MeshBoundingBox.Min.z) * mesh->Scale.z * s - (actor->CollisionHeight() + 2.5f);
	if (RunningGame().IsHP2())
		z += PropertyRef<float>(actor, story.SavedPrePivotZ);

	// The rightmost factor reaches a vertex first: mesh origin, scale, the mesh's own rotation,
	// pivot, then the actor's or attached placement. Reordering the products would, for one, scale
	// the pivot offset.
	mat4 m = mat4::Multiply(base, Translation(actor->PrePivot() + vec3(0.0f, 0.0f, z)));
	m = mat4::Multiply(m, Coords::FromRotator(mesh->RotationOrigin).AxesMatrix());
	// The negative y scale mirrors the mesh, so the frames carried through this matrix change
	// handedness.
	m = mat4::Multiply(m, mat4::Scale(mesh->Scale.x * s * w, -mesh->Scale.y * s * w, mesh->Scale.z * s));
	return mat4::Multiply(m, Translation(-mesh->Origin));
}

// Holds for this actor in every GetMeshToWorld call, including bone and box queries, until it is
// cleared or another actor is set.
void HP1Anim::SetAttachedTransform(UActor* actor, const mat4& matrix, float drawScale)
{
	AttachedTransform& attached = Attached();
	attached.Actor = actor;
	attached.Matrix = matrix;
	attached.DrawScale = drawScale;
}

void HP1Anim::ClearAttachedTransform()
{
	// Clearing the actor is enough, since the matrix and scale are read only while it matches.
	Attached().Actor = nullptr;
}

bool HP1Anim::GetBoneCoords(UActor* actor, USkeletalMesh* mesh, int32_t bone, vec3& origin, vec3 axes[3])
{
	if (mesh->Bones.Count == 0)
		return false;
	// Bone 0 has no parent in the mesh, so sampling the root alone will do; any other bone needs
	// the full pose with its channels.
	EvaluatePose(mesh, actor, nullptr, bone == 0);
	const HP1PoseState& state = GetPoseState(actor, mesh);
	HP1BoneTransform b;
	// A bone outside the mesh leaves the identity frame, so the caller gets the mesh's own
	// placement and still true.
	if (bone >= 0 && uint64_t(bone) < mesh->Bones.Count && uint64_t(bone) < state.Pose.Count)
	{
		b = BoneTransformFromKey(state.Pose[uint64_t(bone)]);
		int32_t k = bone;
		while (k != 0)
		{
			int32_t parent = HP1Skeleton::ParentIndex(mesh->Bones[uint64_t(k)]);
			// Each step goes to a smaller index or straight to 0, so the walk ends even with bad
			// parent data.
			k = parent >= 0 && parent < k ? parent : 0;
			b = CombineBoneTransforms(BoneTransformFromKey(state.Pose[uint64_t(k)]), b);
		}
	}
	HP1BoneTransform world = TransformByMatrix(GetMeshToWorld(actor, mesh), b);
	origin = world.Origin;
	axes[0] = world.Row0;
	axes[1] = world.Row1;
	axes[2] = world.Row2;
	return true;
}

bool HP1Anim::GetWeaponCoords(UActor* actor, USkeletalMesh* mesh, vec3& origin, vec3 axes[3])
{
	const int32_t weaponBone = mesh->WeaponBoneIndex;
	if (weaponBone < 0 || uint64_t(weaponBone) >= mesh->Bones.Count || mesh->WeightRecordsB.Count == 0)
		return false;
	// The pose may come from the owner, but the placement below still uses the actor itself.
	UActor* posed = actor;
	if (actor->bAnimByOwner())
	{
		if (UActor* owner = UObject::TryCast<UActor>(actor->Owner()))
			posed = owner;
	}
	EvaluatePose(mesh, posed, nullptr, false);
	// Asked for every pawn drawn: the frames go to a list that keeps its room.
	static Array<HP1BoneTransform> bones;
	ComputeBoneTransforms(posed, mesh, bones);
	HP1BoneTransform world = TransformByMatrix(GetMeshToWorld(actor, mesh), bones[uint64_t(weaponBone)]);
	HP1BoneTransform adjustment;
	adjustment.Origin = mesh->WeaponCoords.Origin;
	adjustment.Row0 = mesh->WeaponCoords.XAxis;
	adjustment.Row1 = mesh->WeaponCoords.YAxis;
	adjustment.Row2 = mesh->WeaponCoords.ZAxis;
	// WeaponCoords are relative to the weapon bone, so they take the local side.
	HP1BoneTransform f = CombineBoneTransforms(world, adjustment);
	// The rows still carry scale and mirroring, so unit axes are rebuilt from Row0 and Row2. With
	// x = (1, 0, 0) and Row2 = (0, 0, 1), y becomes (0, -1, 0) and the third axis (0, 0, -1):
	// right-handed, but not the signs of the original rows.
	vec3 x = NormalOrZero(f.Row0);
	vec3 y = NormalOrZero(cross(x, f.Row2));
	origin = f.Origin;
	axes[0] = x;
	axes[1] = y;
	axes[2] = cross(x, y);
	return true;
}

void HP1Anim::UpdatePose(UActor* actor)
{
	auto* mesh = UObject::TryCast<USkeletalMesh>(actor->Mesh());
	if (!mesh || mesh->Bones.Count == 0 || actor->Role() != 4 || actor->bDeleteMe() || !MovesByAnimation(actor))
		return;

	// Adds the root's step to RootMotion without recording the evaluation, so the next full one
	// still sees the frame as new and samples all bones.
	EvaluatePose(mesh, actor, nullptr, true);
	HP1PoseState& state = GetPoseState(actor, mesh);
	const vec3 d = mat4::TransformVector(GetMeshToWorld(actor, mesh), state.RootMotion);
	// Emptied before the move, so that a later update cannot apply the same displacement again;
	// what is refused returns through RootBlocked.
	state.RootMotion = vec3(0.0f);
	if (IsZero(d))
		return;

	CollisionHit hit = actor->TryMove(d, false, true);
	// Time is the fraction of the move that was made: for a move of 8 stopped at 0.25, 6 remain.
	vec3 rest = d * (1.0f - hit.Time);
	if (hit.Time < 1.0f)
	{
		// Removes the part that points into the surface. A rest of (3, 4, 0) against the normal
		// (0, -1, 0) slides by (3, 0, 0); if that succeeds, (0, 4, 0) is what stays refused.
		const vec3 slide = rest - hit.Normal * dot(rest, hit.Normal);
		CollisionHit second = actor->TryMove(slide, false, true);
		rest = rest - slide * second.Time;
	}
	if (IsZero(rest))
		return;

	// The refused part goes back into mesh space, to be let go in later
	// frames.
	const mat4 g = GetMeshToWorld(actor, mesh);
	// Looked up afresh: the map may have been emptied or changed during the moves, which would
	// leave the earlier reference dangling.
	HP1PoseState& after = GetPoseState(actor, mesh);
	// The dot products with the carried mesh axes apply the transpose of the matrix's 3×3 part.
	// The result is added to what was blocked before, and ExtractRootMotion releases it bit by
	// bit.
	after.RootBlocked += vec3(dot(mat4::TransformVector(g, vec3(1.0f, 0.0f, 0.0f)), rest), dot(mat4::TransformVector(g, vec3(0.0f, 1.0f, 0.0f)), rest),
		dot(mat4::TransformVector(g, vec3(0.0f, 0.0f, 1.0f)), rest));
}
