// The boxes of the story titles' skeletal actors: the animation box of the
// sequences in play, the posed render box and the mesh's box in the world.
#include "harrypotter/hp1pose.h"

#include "harrypotter/hp1animdata.h"

#include "level/actor.h"
#include "level/hp1actorproperties.h"
#include "package/propertyoffset.h"
#include "package/scriptarray.h"

#include <algorithm>
#include <cstring>

namespace
{
	// Channels of channels are boxed as deep as they are posed.
	constexpr int MaxBoxDepth = 16;
	// Shared by nested GetAnimBox calls: raised just before each recursive call and lowered on
	// both ways out, so it is back at 0 once the outermost call ends, even after an exception.
	int boxDepth = 0;

	Box Union(const Box& a, const Box& b)
	{
		// An invalid box holds zero corners; taking them into the minimum and maximum would
		// stretch the result to the origin.
		if (!a.IsValid)
			return b;
		if (!b.IsValid)
			return a;
		return Box{ vec3(std::min(a.Min.x, b.Min.x), std::min(a.Min.y, b.Min.y), std::min(a.Min.z, b.Min.z)),
			vec3(std::max(a.Max.x, b.Max.x), std::max(a.Max.y, b.Max.y), std::max(a.Max.z, b.Max.z)), true };
	}

	// The box around the eight corners carried through the bone frame, then
	// the matrix.
	Box PlacedCorners(const Box& box, const HP1BoneTransform& bone, const mat4& matrix)
	{
		Box result{ vec3(0.0f), vec3(0.0f), false };
		for (int corner = 0; corner < 8; corner++)
		{
			// The three bits of corner choose Max or Min per axis: corner 5 (binary 101) takes
			// Max.x, Min.y and Max.z. After a rotation any of the eight can be the outermost, so
			// two corners would not do.
			const vec3 c((corner & 1) ? box.Max.x : box.Min.x, (corner & 2) ? box.Max.y : box.Min.y, (corner & 4) ? box.Max.z : box.Min.z);
			const vec3 local = bone.Row0 * c.x + bone.Row1 * c.y + bone.Row2 * c.z + bone.Origin;
			const vec3 p = mat4::TransformPoint(matrix, local);
			result = Union(result, Box{ p, p, true });
		}
		return result;
	}
}

bool HP1Anim::GetAnimBox(UActor* actor, USkeletalMesh* mesh, Box& box)
{
	box = Box{ vec3(0.0f), vec3(0.0f), false };
	const HP1ActorProperties& story = HP1ActorProperties::Get(actor);
	const NameString sequence = actor->AnimSequence();
	if (const HP1AnimData* data = GetAnimData(UObject::TryCast<UAnimation>(actor->SkelAnim())); data && !sequence.IsNone())
	{
		for (uint64_t i = 0; i < data->Sequences.Count; i++)
		{
			if (data->Sequences[i].Name != sequence)
				continue;
			// Boxes are matched to sequences by position, so a sequence past the end of the mesh's
			// list leaves the box invalid.
			if (i < mesh->BoundingBoxes.Count)
			{
				box = mesh->BoundingBoxes[i];
				box.IsValid = true;
			}
			break;
		}
	}

	HP1PoseState& state = GetPoseState(actor, mesh);
	// The joined box is stored again below, so it can only grow while TweenAlpha differs from 1
	// and falls back to the sequence's own box once it is 1. Channel boxes are joined after the
	// store and never enter it.
	if (PropertyRef<float>(actor, story.TweenAlpha) != 1.0f && state.LastBoxValid)
		box = Union(box, Box{ state.LastBoxMin, state.LastBoxMax, true });
	state.LastBoxMin = box.Min;
	state.LastBoxMax = box.Max;
	state.LastBoxValid = box.IsValid;

	if (boxDepth >= MaxBoxDepth)
		return box.IsValid;
	const ScriptArray& channels = PropertyRef<ScriptArray>(actor, story.AuxAnims);
	for (uint64_t i = 0; i < channels.Count; i++)
	{
		UObject* element = nullptr;
		std::memcpy(&element, channels.Element(i), sizeof(UObject*));
		UActor* channel = UObject::TryCast<UActor>(element);
		// This stops an actor that lists itself; longer circles end at MaxBoxDepth.
		if (!channel || channel == actor)
			continue;
		Box channelBox;
		boxDepth++;
		bool found = false;
		try
		{
			found = GetAnimBox(channel, mesh, channelBox);
		}
		catch (...)
		{
			boxDepth--;
			throw;
		}
		boxDepth--;
		if (found)
			box = Union(box, channelBox);
	}
	return box.IsValid;
}

Box HP1Anim::GetRenderBox(UActor* actor, USkeletalMesh* mesh)
{
	const mat4 world = GetMeshToWorld(actor, mesh);
	Box box;
	HP1BoneTransform root;
	if (GetAnimBox(actor, mesh, box) && mesh->Bones.Count > 0)
	{
		// GetAnimBox has already made the state, so Evaluated decides whether its pose was ever
		// sampled; until then the reference root turns the box.
		const HP1PoseState* state = FindPoseState(actor);
		if (state && state->Mesh == mesh && state->Evaluated && state->Pose.Count > 0)
			root = BoneTransformFromKey(state->Pose[0]);
		else
			root = BoneTransformFromKey(HP1Skeleton::ReferenceKey(mesh->Bones[0]));
	}
	else
	{
		// root keeps its identity default here, so the mesh's box is placed without any bone
		// rotation.
		box = mesh->MeshBoundingBox;
	}
	return PlacedCorners(box, root, world);
}

Box HP1Anim::GetMeshWorldBox(UActor* actor, USkeletalMesh* mesh)
{
	return PlacedCorners(mesh->MeshBoundingBox, HP1BoneTransform(), GetMeshToWorld(actor, mesh));
}
