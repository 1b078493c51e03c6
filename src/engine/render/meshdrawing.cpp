// Meshes placed in the world: the object and normal matrices of an actor's
// mesh, the drawing path by the mesh's class and the game, the animation
// frames of the main channel and of Deus Ex's blend channels, the textures
// of the mesh's slots, the special vertices of LOD meshes, and the weapon a
// pawn carries on its special triangle or, in the story titles, on a bone.

#include "render/meshdrawing.h"

#include "core/coords.h"
#include "core/runninggame.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/pawn.h"
#include "package/meshes.h"
#include "package/textures.h"
#include "render/levelrenderdata.h"
#include "render/renderhooks.h"
#include "render/renderhost.h"
#include "render/rendersubsystem.h"
#include "render/sceneview.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
	// The drawer lives in a function-local static, so it is constructed on first use whatever the
	// initialisation order of other source files. It is returned by reference so that
	// InstallMeshDrawer can replace it in place.
	SceneView::MeshDrawer& InstalledMeshDrawer()
	{
		static SceneView::MeshDrawer drawer;
		return drawer;
	}

	// Sets both the size of the property arrays read below and the number of slots visited. It
	// must not exceed MaxMeshBlendChannels, the room callers give, and AnimTween needs one record
	// more than this, as record 0 belongs to the main channel.
	constexpr int32_t BlendChannelSlots = 4;

	mat4 RotationOf(const Rotator& rotation)
	{
		return Coords::FromRotator(rotation).AxesMatrix();
	}

	// Whether a frame position's vertex offsets are of a usable sequence:
	// one with frames and a finite position. Others draw nothing.
	bool UsableFramePosition(const MeshSequence& sequence, float frame)
	{
		// FramesAt relies on both tests: a total of 0 would divide by zero in its modulo, and a
		// NaN or infinite position has no defined conversion to an integer.
		return sequence.FrameTotal > 0 && std::isfinite(frame);
	}

	// The two frames around position f of a sequence (f = frames x the
	// animation's fraction, not below 0) and the tween alpha between them:
	// f minus the frame's number in the sequence, so past the end the alpha
	// runs beyond 1 as the animation's own frame does.
	void FramesAt(const MeshSequence& sequence, int64_t vertices, double f, int64_t& a, int64_t& b, float& alpha)
	{
		const double count = double(sequence.FrameTotal);
		// The wrap is done in double, before the conversion to an integer, because a huge but
		// finite position would not fit in int64_t.
		const double within = std::fmod(std::trunc(f), count);
		const int64_t i = int64_t(within);
		a = vertices * (sequence.StartFrame + i);
		// The last frame tweens back to the sequence's first. With 100 vertices, StartFrame 20, 10
		// frames and f = 9.25, a is 2900, b is 2000 and alpha is 0.25.
		b = vertices * (sequence.StartFrame + (i + 1) % sequence.FrameTotal);
		alpha = float(f - within);
	}

	// Main and blend channels both pick their actor here, so they read one animation state. An
	// actor whose Owner does not cast to an actor animates itself.
	UActor* AnimationActor(UActor* actor)
	{
		if (RunningGame().EngineVersion >= 220 && actor->bAnimByOwner())
		{
			if (UActor* owner = UObject::TryCast<UActor>(actor->Owner()))
				return owner;
		}
		return actor;
	}
}

bool ChooseMeshFrames(UActor* actor, UMesh* mesh, MeshFrames& frames)
{
	UActor* animated = AnimationActor(actor);
	// The name comes from the animating actor but is looked up in the mesh being drawn, so an
	// owner's sequence has to exist under the same name in this mesh.
	const MeshSequence* sequence = mesh->FindSequence(animated->AnimSequence());
	if (!sequence)
		return false;
	const float animFrame = animated->AnimFrame();
	if (!UsableFramePosition(*sequence, animFrame))
		return false;
	const int64_t vertices = mesh->FrameVertexCount;
	const double f = double(sequence->FrameTotal) * double(animFrame);
	if (f >= 0.0)
	{
		FramesAt(*sequence, vertices, f, frames.A, frames.B, frames.TweenAlpha);
		// Users of the frames test BlendAlpha before they touch C, so with a blend of 0 this
		// offset is not read.
		frames.C = 0;
		frames.BlendAlpha = 0.0f;
	}
	else
	{
		// Tweening into the sequence: from where the last one stood,
		// blended towards this one's first frame.
		const UActor::AnimTweenRecord& tween = animated->AnimTween[0];
		// The record already holds vertex offsets, so they are not multiplied by the frame's
		// vertex count as StartFrame is. They are checked against the mesh's positions only where
		// corners are read.
		frames.A = tween.Frame0;
		frames.B = tween.Frame1;
		frames.TweenAlpha = tween.Weight;
		frames.C = vertices * sequence->StartFrame;
		// The blend rises over the last frame's length before 0. With 8 frames, AnimFrame -0.125
		// gives f = -1 and a blend of 0, and -0.0625 gives f = -0.5 and a blend of 0.5.
		frames.BlendAlpha = float(std::clamp(f + 1.0, 0.0, 1.0));
	}
	return true;
}

int32_t ChooseMeshBlendChannels(UActor* actor, UMesh* mesh, MeshBlendChannel* channels)
{
	UActor* animated = AnimationActor(actor);
	const auto& sequences = animated->BlendAnimSequence<PropertyArray<NameString, BlendChannelSlots>>();
	const auto& positions = animated->BlendAnimFrame<PropertyArray<float, BlendChannelSlots>>();
	const int64_t vertices = mesh->FrameVertexCount;
	int32_t count = 0;
	// The slot number picks the tween record while count packs the output. With only slots 0 and 2
	// in use, channels 0 and 1 are filled, and the second one reads AnimTween[3].
	for (int32_t slot = 0; slot < BlendChannelSlots; slot++)
	{
		const NameString& name = sequences[slot];
		if (name.IsNone())
			continue;
		const MeshSequence* sequence = nullptr;
		// Only an exact name match will do, and the first of several wins; a slot whose sequence
		// the mesh lacks adds nothing to the pose.
		for (const MeshSequence& candidate : mesh->Sequences)
		{
			if (candidate.Name == name)
			{
				sequence = &candidate;
				break;
			}
		}
		if (!sequence || !UsableFramePosition(*sequence, positions[slot]))
			continue;
		// The count grows only once a slot has passed both tests, so rejected slots leave no gaps.
		MeshBlendChannel& channel = channels[count++];
		const double c = double(sequence->FrameTotal) * double(positions[slot]);
		if (c >= 0.0)
		{
			FramesAt(*sequence, vertices, c, channel.A, channel.B, channel.TweenAlpha);
			channel.C = 0;
			channel.SecondAlpha = 0.0f;
			channel.Weight = 1.0f;
			continue;
		}
		// Same ramp as the main channel's: 4 frames at position -0.0625 give c = -0.25 and a
		// weight of 0.75.
		const float weight = float(std::clamp(c + 1.0, 0.0, 1.0));
		const UActor::AnimTweenRecord& tween = animated->AnimTween[1 + slot];
		const int64_t first = vertices * sequence->StartFrame;
		// A negative weight in the record means there is no earlier pose to tween from. The
		// channel then holds its first frame and fades in through Weight; at 0 the corner code
		// skips it.
		if (tween.Weight < 0.0f)
		{
			channel.A = channel.B = channel.C = first;
			channel.TweenAlpha = channel.SecondAlpha = 0.0f;
			channel.Weight = weight;
		}
		else
		{
			// Here the channel counts in full throughout, and the ramp moves its pose from the
			// recorded frames to the sequence's first frame instead.
			channel.A = tween.Frame0;
			channel.B = tween.Frame1;
			channel.C = first;
			channel.TweenAlpha = tween.Weight;
			channel.SecondAlpha = weight;
			channel.Weight = 1.0f;
		}
	}
	return count;
}

mat4 SpecialTriangleFrame(const vec3& p1, const vec3& p2, const vec3& p3)
{
	const vec3 x = SafeDirection(p2 - p1);
	// The cross product is perpendicular to x, so the three axes are mutually perpendicular. For
	// p1 (0,0,0), p2 (2,0,0) and p3 (0,2,0), x is (1,0,0), y is (0,0,1), z is (0,-1,0) and the
	// origin is (0,1,0).
	const vec3 y = SafeDirection(cross(x, p3 - p1));
	const vec3 z = SafeDirection(cross(x, y));
	const vec3 origin = (p1 + p3) * 0.5f;
	mat4 frame = mat4::Identity();
	// The axes become the columns and the origin the last column, so the matrix takes weapon space
	// to world space; the bottom row stays that of the identity.
	for (int row = 0; row < 3; row++)
	{
		frame(row, 0) = x[row];
		frame(row, 1) = y[row];
		frame(row, 2) = z[row];
		frame(row, 3) = origin[row];
	}
	return frame;
}

namespace
{
	vec3 Lerp(const vec3& a, const vec3& b, float alpha)
	{
		return a + (b - a) * alpha;
	}

	UTexture* AsTexture(UObject* object)
	{
		return UObject::TryCast<UTexture>(object);
	}

	// The texture of every slot of the mesh and the environment map, into
	// the renderer's table. The last multi-skin below fallbackSlots stands in
	// for a slot that has nothing else.
	void SetupMeshTextures(RenderSubsystem* renderer, UActor* actor, UMesh* mesh, int64_t fallbackSlots)
	{
		Array<UTexture*>& table = renderer->MeshTextureTable;
		const uint64_t slots = mesh->Textures.Count;
		// The table is shared by all meshes and only grows here, so entries past this mesh's slots
		// may be left from an earlier one. Readers must also check the index against the mesh's
		// own Textures.
		if (table.Count < slots)
			table.Resize(slots);
		renderer->EnvironmentMapTexture = nullptr;

		UTexture* lastMultiSkin = nullptr;
		// Later skins overwrite earlier ones, so the highest filled index wins. The 8 is the same
		// limit on multi-skins as in the slot loop below.
		for (int64_t j = 0; j < fallbackSlots && j < 8; j++)
		{
			if (UTexture* skin = AsTexture(actor->GetMultiSkin(int32_t(j))))
				lastMultiSkin = skin;
		}
		UTexture* skin = AsTexture(actor->Skin());
		UTexture* texture = AsTexture(actor->Texture());
		for (uint64_t i = 0; i < slots; i++)
		{
			UTexture* meshTexture = mesh->Textures[i];
			UTexture* chosen = i < 8 ? AsTexture(actor->GetMultiSkin(int32_t(i))) : nullptr;
			// Skin overrides the mesh's own texture in slot 0 only; in other slots it just fills a
			// gap. A slot 2 with a mesh texture and no multi-skin therefore keeps the mesh texture
			// even when Skin is set.
			if (!chosen && (i == 0 || !meshTexture))
				chosen = skin;
			if (!chosen)
				chosen = meshTexture;
			if (!chosen)
				chosen = texture;
			if (!chosen)
				chosen = lastMultiSkin;
			// This may still be null, in which case the faces using the slot are left out when
			// drawn.
			table[i] = chosen;
		}

		// The actor's own Texture comes first, then the map of its zone, then that of the level's
		// info. If all fail, environment-mapped faces are not drawn.
		UTexture* environment = texture;
		if (!environment)
		{
			if (UZoneInfo* zone = actor->Region<PointRegion>().Zone)
				environment = AsTexture(zone->EnvironmentMap());
		}
		if (!environment)
		{
			if (auto* levelInfo = UObject::TryCast<UZoneInfo>(actor->Level()))
				environment = AsTexture(levelInfo->EnvironmentMap());
		}
		renderer->EnvironmentMapTexture = environment;
	}
}

void SceneView::InstallMeshDrawer(MeshDrawer drawer)
{
	InstalledMeshDrawer() = std::move(drawer);
}

bool SceneView::DrawMesh(UActor* actor, int pass)
{
	// CollectSpecialVertices only appends, so corners left from the previous mesh would put this
	// pawn's weapon on the wrong triangle. Callers of the other overload must pass an empty list
	// themselves.
	SpecialVertices.Clear();
	return DrawMesh(SpecialVertices, actor, pass);
}

bool SceneView::DrawMesh(SpecialVertexList& specials, UActor* actor, int pass)
{
	// An installed drawer takes over completely: the actor count, the gathering of lights and the
	// weapon below are skipped, and the specials list is not handed on.
	if (const MeshDrawer& drawer = InstalledMeshDrawer())
		return drawer(*this, actor, pass);

	UMesh* mesh = UObject::TryCast<UMesh>(actor->Mesh());
	if (!mesh)
		return false;
	Renderer->ActorsDrawn++;
	// This has to precede the geometry, whose shading builds its lighting from the same
	// LevelRenderData. The weapon is later lit as the pawn, so it needs no gathering of its own.
	if (ULevel* level = RenderHost::Get().CurrentLevel())
		LevelRenderData::Of(level).GatherActorLights(actor);

	const vec3 place = actor->Location() + actor->PrePivot();
	const float drawScale = actor->DrawScale();
	const mat4 rotation = RotationOf(actor->Rotation());
	// Read from right to left: a point goes through the mesh's own transform, then the draw scale,
	// the actor's rotation and last the move to its place.
	const mat4 objectMatrix = mat4::Multiply(
		mat4::Multiply(mat4::Multiply(mat4::Translate(place.x, place.y, place.z), rotation), mat4::Scale(drawScale, drawScale, drawScale)),
		mesh->MeshTransform);
	// Normals take the rotations only. The draw scale is uniform and so does not turn them, and
	// they are normalised after the transform.
	const mat3 normalMatrix = mat3::FromMat4(mat4::Multiply(rotation, RotationOf(mesh->RotationOrigin)));
	// Besides drawing, this fills specials for a LOD mesh, so the pawn must be drawn before its
	// weapon can be placed.
	bool result = DrawMeshGeometry(specials, actor, actor, mesh, objectMatrix, normalMatrix, drawScale, pass);

	UPawn* pawn = UObject::TryCast<UPawn>(actor);
	if (!pawn)
		return result;
	auto* weapon = UObject::TryCast<UInventory>(pawn->Weapon());
	UMesh* weaponMesh = weapon ? UObject::TryCast<UMesh>(weapon->ThirdPersonMesh()) : nullptr;
	const float weaponScale = weapon ? weapon->ThirdPersonScale() : 0.0f;

	if (RunningGame().IsHP1OrHP2())
	{
		RenderStoryHooks& hooks = RenderStoryHooks::Get();
		mat4 bone;
		// Once the hook supplies a bone, this block finishes the job and returns; only when it
		// declines does the special triangle get its turn.
		if (hooks.UpdateWeaponTransform(pawn, bone))
		{
			if (!weaponMesh || weapon->bHidden())
				return result;
			const mat4 weaponMatrix =
				mat4::Multiply(mat4::Multiply(bone, mat4::Scale(weaponScale, weaponScale, weaponScale)), weaponMesh->MeshTransform);
			const mat3 weaponNormals = mat3::Transpose(mat3::FromMat4(weaponMatrix));
			// The skeletal drawing hook is given no matrix, so the attachment is announced around
			// the call. It is cleared on the exception path too, or it would still be set for
			// later meshes.
			hooks.SetAttachedTransform(weapon, bone, weaponScale);
			try
			{
				// The call stands left of the || so that the weapon is drawn even when the pawn
				// has already returned true.
				result = DrawMeshGeometry(specials, weapon, pawn, weaponMesh, weaponMatrix, weaponNormals, weaponScale, pass) || result;
			}
			catch (...)
			{
				hooks.ClearAttachedTransform();
				throw;
			}
			hooks.ClearAttachedTransform();
			return result;
		}
	}

	// The weapon on the pawn's special triangle; a hidden weapon is drawn
	// too, as the older games do.
	if (!weaponMesh || !UObject::TryCast<ULodMesh>(mesh) || specials.Count < 3)
		return result;
	// The first three entries are the pawn's own corners. The frame is taken before the weapon is
	// drawn, which may append special vertices of its own.
	const mat4 frame = SpecialTriangleFrame(specials[0], specials[1], specials[2]);
	const mat4 weaponMatrix = mat4::Multiply(mat4::Multiply(frame, mat4::Scale(weaponScale, weaponScale, weaponScale)), weaponMesh->MeshTransform);
	const mat3 weaponNormals = mat3::Transpose(mat3::FromMat4(weaponMatrix));
	return DrawMeshGeometry(specials, weapon, pawn, weaponMesh, weaponMatrix, weaponNormals, weaponScale, pass) || result;
}

bool SceneView::DrawMeshGeometry(SpecialVertexList& specials, UActor* actor, UActor* lightActor, UMesh* mesh, const mat4& objectMatrix,
	const mat3& normalMatrix, float drawScale, int pass)
{
	const GameLaunchInfo& game = RunningGame();
	// Skeletal meshes are also LOD meshes, so they must be tested first or the next branch would
	// claim them.
	if (auto* skeletal = UObject::TryCast<USkeletalMesh>(mesh))
	{
		if (game.IsHP1OrHP2())
		{
			// The story path bypasses DrawLodMesh, which otherwise fills the texture table, so it
			// is filled here.
			SetupLodMeshTextures(actor, skeletal);
			return RenderStoryHooks::Get().DrawSkeletalMesh(*this, actor, lightActor, skeletal, pass);
		}
		return DrawLodMesh(specials, actor, lightActor, skeletal, objectMatrix, normalMatrix, drawScale, pass);
	}
	if (auto* lod = UObject::TryCast<ULodMesh>(mesh))
	{
		if (game.IsDeusEx())
			return DrawLodMeshBlended(specials, actor, lightActor, lod, objectMatrix, normalMatrix, drawScale, pass);
		return DrawLodMesh(specials, actor, lightActor, lod, objectMatrix, normalMatrix, drawScale, pass);
	}
	if (game.IsDeusEx())
		return DrawVertexMeshBlended(specials, actor, lightActor, mesh, objectMatrix, normalMatrix, drawScale, pass);
	return DrawVertexMesh(specials, actor, lightActor, mesh, objectMatrix, normalMatrix, drawScale, pass);
}

bool SceneView::DrawLodMesh(SpecialVertexList& specials, UActor* actor, UActor* lightActor, ULodMesh* mesh, const mat4& objectMatrix,
	const mat3& normalMatrix, float drawScale, int pass)
{
	MeshFrames frames;
	// A mesh without usable frames leaves before the texture table or the special vertices are
	// touched.
	if (!ChooseMeshFrames(actor, mesh, frames))
		return false;
	SetupLodMeshTextures(actor, mesh);
	CollectSpecialVertices(specials, mesh, objectMatrix, frames);
	return DrawLodMeshFaces(specials, actor, lightActor, mesh, mesh->Faces, objectMatrix, normalMatrix, drawScale, mesh->SpecialVertexCount, frames, pass);
}

bool SceneView::DrawLodMeshBlended(SpecialVertexList& specials, UActor* actor, UActor* lightActor, ULodMesh* mesh, const mat4& objectMatrix,
	const mat3& normalMatrix, float drawScale, int pass)
{
	MeshFrames frames;
	if (!ChooseMeshFrames(actor, mesh, frames))
		return false;
	MeshBlendChannel channels[MaxMeshBlendChannels];
	// A count of 0 is fine: the corners then follow the main channel alone.
	const int32_t channelCount = ChooseMeshBlendChannels(actor, mesh, channels);
	SetupLodMeshTextures(actor, mesh);
	CollectSpecialVertices(specials, mesh, objectMatrix, frames);
	return DrawLodMeshFacesBlended(specials, actor, lightActor, mesh, mesh->Faces, objectMatrix, normalMatrix, drawScale, mesh->SpecialVertexCount, frames,
		channels, channelCount, pass);
}

// The list stays untouched, as plain vertex meshes have no special faces to collect.
bool SceneView::DrawVertexMesh(SpecialVertexList& /*specials*/, UActor* actor, UActor* lightActor, UMesh* mesh, const mat4& objectMatrix,
	const mat3& normalMatrix, float drawScale, int pass)
{
	MeshFrames frames;
	if (!ChooseMeshFrames(actor, mesh, frames))
		return false;
	SetupVertexMeshTextures(actor, mesh);
	return DrawVertexMeshTriangles(actor, lightActor, mesh, objectMatrix, normalMatrix, drawScale, frames, pass);
}

bool SceneView::DrawVertexMeshBlended(SpecialVertexList& /*specials*/, UActor* actor, UActor* lightActor, UMesh* mesh, const mat4& objectMatrix,
	const mat3& normalMatrix, float drawScale, int pass)
{
	MeshFrames frames;
	if (!ChooseMeshFrames(actor, mesh, frames))
		return false;
	MeshBlendChannel channels[MaxMeshBlendChannels];
	const int32_t channelCount = ChooseMeshBlendChannels(actor, mesh, channels);
	SetupVertexMeshTextures(actor, mesh);
	return DrawVertexMeshTrianglesBlended(actor, lightActor, mesh, objectMatrix, normalMatrix, drawScale, frames, channels, channelCount, pass);
}

void SceneView::SetupLodMeshTextures(UActor* actor, ULodMesh* mesh)
{
	// The last multi-skin is sought among as many slots as the mesh has materials, whereas vertex
	// meshes go by their texture count.
	SetupMeshTextures(Renderer, actor, mesh, int64_t(mesh->Materials.Count));
}

void SceneView::SetupVertexMeshTextures(UActor* actor, UMesh* mesh)
{
	SetupMeshTextures(Renderer, actor, mesh, int64_t(mesh->Textures.Count));
}

void CollectSpecialVertices(SpecialVertexList& list, ULodMesh* mesh, const mat4& objectMatrix, const MeshFrames& frames)
{
	const Array<vec3>& positions = mesh->Vertices;
	const uint64_t count = positions.Count;
	const bool remapped = mesh->VertexRemap.Count != 0;
	for (const LodFace& face : mesh->ExtraFaces)
	{
		for (uint16_t corner : { face.Wedge0, face.Wedge1, face.Wedge2 })
		{
			// Corners of special faces are vertex numbers themselves: they do not go through
			// Wedges, nor is SpecialVertexCount added as for ordinary faces.
			int64_t index = corner;
			if (remapped)
			{
				if (!IndexInList(index, mesh->VertexRemap.Count))
					return;
				// The remap works within one frame and the frame's offset is added afterwards:
				// corner 2 remapped to 5 with A = 200 reads position 205.
				index = mesh->VertexRemap[index];
			}
			// Collecting stops rather than skipping the corner, since a skip would shift later
			// corners into the first three places and distort the weapon's triangle.
			if (!IndexInList(index + frames.A, count) || !IndexInList(index + frames.B, count))
				return;
			vec3 p = Lerp(positions[index + frames.A], positions[index + frames.B], frames.TweenAlpha);
			if (frames.BlendAlpha != 0.0f)
			{
				if (!IndexInList(index + frames.C, count))
					return;
				p = Lerp(p, positions[index + frames.C], frames.BlendAlpha);
			}
			list.Add(mat4::TransformPoint(objectMatrix, p));
		}
	}
}
