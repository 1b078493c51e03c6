// The story titles' skinned meshes: skinning by the posed bones, smooth
// vertex normals, the titles' vertex lighting and fog, texture and
// environment coordinates, and the triangles of each pass on the render
// device; and the renderer's hand-offs of the titles' skeletal meshes and
// attached weapons.
#include "harrypotter/hp1skeletaldrawing.h"

#include "harrypotter/hp1pose.h"
#include "harrypotter/hpviewnatives.h"
#include "harrypotter/storyrenderhooks.h"

#include "level/actor.h"
#include "level/model.h"
#include "level/pawn.h"
#include "package/meshes.h"
#include "package/textures.h"
#include "render/meshdrawing.h"
#include "render/renderdevice.h"
#include "render/renderhost.h"
#include "render/rendersubsystem.h"
#include "render/sceneview.h"
#include "render/storyactorlighting.h"

#include <algorithm>
#include <cmath>

namespace
{
	constexpr float TinyLength = 1.0f / 8388608.0f; // 2^-23
	constexpr float FullWeight = 65535.0f;
	constexpr float DefaultTextureSize = 256.0f;

	// The scratch lists of every skinned draw: they keep their room between
	// draws.
	struct SkinScratch
	{
		Array<vec3> Positions;
		Array<vec3> Normals;
		Array<vec3> Lights;
		Array<HP1BoneTransform> Bones;
	};

	// One set serves all draws, so a draw must finish before the next begins. SkinVertices fills
	// Bones while its output may be Positions of the same scratch, which works as they are
	// separate lists.
	SkinScratch& Scratch()
	{
		static SkinScratch scratch;
		return scratch;
	}

	// Every entry zero, count entries.
	void Zeroed(Array<vec3>& list, uint64_t count)
	{
		// Callers add into the entries, so values left from the previous draw have to be wiped.
		list.Resize(count);
		for (vec3& v : list)
			v = vec3(0.0f);
	}

	vec3 ByBone(const vec3& p, const HP1BoneTransform& bone)
	{
		return bone.Row0 * p.x + bone.Row1 * p.y + bone.Row2 * p.z + bone.Origin;
	}

	// The wedges of the mesh: the extended ones (float coordinates) when it
	// has any, else the level-of-detail ones (byte coordinates, 255 the far
	// edge).
	struct WedgeList
	{
		const USkeletalMesh& Mesh;
		bool Extended;
		uint64_t Count;

		explicit WedgeList(const USkeletalMesh& mesh)
			: Mesh(mesh), Extended(mesh.SkeletalWedges.Count > 0), Count(Extended ? mesh.SkeletalWedges.Count : mesh.Wedges.Count)
		{
		}

		// Does no range check: callers compare the wedge with Count first, and the vertex it
		// returns with their own vertex count.
		uint16_t Vertex(uint16_t wedge) const { return Extended ? Mesh.SkeletalWedges[wedge].Vertex : Mesh.Wedges[wedge].Vertex; }

		void Coordinates(uint16_t wedge, float width, float height, float& u, float& v) const
		{
			if (Extended)
			{
				const SkeletalWedge& w = Mesh.SkeletalWedges[wedge];
				u = w.U * width;
				v = w.V * height;
			}
			else
			{
				const LodWedge& w = Mesh.Wedges[wedge];
				// Byte coordinates are stretched so that 255 reaches the full width: on a texture
				// 256 wide, 255 gives 256 and 128 gives about 128.5.
				u = float(w.U) * width / 255.0f;
				v = float(w.V) * height / 255.0f;
			}
		}
	};

	// The description of the texture the last triangles used: a mesh's
	// triangles mostly share one, described again only when it changes.
	struct TextureDescription
	{
		UTexture* Texture = nullptr;
		TextureInfo Info;
		float Width = DefaultTextureSize;
		float Height = DefaultTextureSize;

		void Describe(RenderSubsystem& renderer, UTexture* texture)
		{
			// Texture starts out null, so a null argument would return here with nothing
			// described; the drawing loop skips null textures before calling.
			if (texture == Texture)
				return;
			Texture = texture;
			renderer.UpdateTexture(texture);
			Info = TextureInfo();
			renderer.GetTextureInfo(Info, texture);
			Width = DefaultTextureSize;
			Height = DefaultTextureSize;
			if (!texture->Mipmaps.IsEmpty())
			{
				Width = float(texture->Mipmaps[0].Width);
				Height = float(texture->Mipmaps[0].Height);
			}
		}
	};

	// The texture of a triangle: the environment map for environment-mapped
	// ones, else the renderer's texture of the material's slot; null when
	// there is none.
	UTexture* TriangleTexture(const RenderSubsystem& renderer, const USkeletalMesh& mesh, uint32_t flags, int32_t slot)
	{
		if (flags & PolyFlags::Environment)
			return renderer.EnvironmentMapTexture;
		// The slot has to lie in the mesh's own list and in the renderer's table, as the two can
		// differ in length.
		if (slot < 0 || uint64_t(slot) >= mesh.Textures.Count || uint64_t(slot) >= renderer.MeshTextureTable.Count)
			return nullptr;
		return renderer.MeshTextureTable[uint64_t(slot)];
	}
}

// Fills out with world-space vertices by posing the bones, summing each vertex's weighted
// influences in mesh space and then placing the sum. Returns false, with out untouched, for a mesh
// without bones or weight ranges.
bool HP1Anim::SkinVertices(UActor* actor, USkeletalMesh* mesh, Array<vec3>& out)
{
	const uint64_t boneCount = mesh->Bones.Count;
	const uint64_t rangeCount = mesh->WeightRecordsA.Count;
	if (boneCount == 0 || rangeCount == 0)
		return false;

	UActor* posed = actor;
	if (actor->bAnimByOwner())
	{
		if (UActor* owner = UObject::TryCast<UActor>(actor->Owner()))
			posed = owner;
	}
	// Has to come before ComputeBoneTransforms, which only reads the stored pose.
	EvaluatePose(mesh, posed, nullptr, false);
	Array<HP1BoneTransform>& bones = Scratch().Bones;
	ComputeBoneTransforms(posed, mesh, bones);

	const uint64_t vertexCount = mesh->SkeletalPoints.Count;
	const Array<vec3>& local = mesh->SecondPoints;
	const Array<WeightRecordB>& influences = mesh->WeightRecordsB;
	Zeroed(out, vertexCount);

	if (rangeCount == 1)
	{
		// One range: the root bone moves every vertex, whatever the weights.
		const uint64_t n = std::min({ vertexCount, local.Count, uint64_t(uint16_t(mesh->WeightRecordsA[0].Values[1])) });
		for (uint64_t i = 0; i < n; i++)
			out[i] = ByBone(local[i], bones[0]);
	}
	else
	{
		const uint64_t ranges = std::min(boneCount, rangeCount);
		// Range i belongs to bone i and names a run of influences. Influence j has its own point
		// in local[j], given in that bone's space, so a vertex moved by two bones has two points
		// that are summed.
		for (uint64_t i = 0; i < ranges; i++)
		{
			const WeightRecordA& range = mesh->WeightRecordsA[i];
			const uint64_t first = uint16_t(range.Values[0]);
			const uint64_t end = first + uint16_t(range.Values[1]);
			const HP1BoneTransform& bone = bones[i];
			for (uint64_t j = first; j < end && j < influences.Count && j < local.Count; j++)
			{
				const uint64_t v = uint16_t(influences[j].Values[0]);
				// A vertex index out of range ends the rest of this bone's run, not just the one
				// influence.
				if (v >= vertexCount)
					break;
				// Weights are fractions of 65535: influences of 49151 and 16384 on one vertex
				// count about 0.75 and 0.25. The weights have to add up to 65535, or the vertex is
				// drawn toward the mesh-space origin.
				out[v] += ByBone(local[j], bone) * (float(uint16_t(influences[j].Values[1])) / FullWeight);
			}
		}
	}

	// Placed by the actor even when the pose came from its owner. This is done after the sum, so
	// the matrix is applied once per vertex rather than once per influence.
	const mat4 world = GetMeshToWorld(actor, mesh);
	for (vec3& p : out)
		p = mat4::TransformPoint(world, p);
	return true;
}

// Draws the triangles that belong to the given pass and returns whether some were left for the
// other one. False therefore also covers a missing argument or a mesh that cannot be skinned.
bool HP1Anim::DrawSkeletalMesh(SceneView& view, UActor* actor, UActor* lightActor, USkeletalMesh* mesh, int pass)
{
	if (!view.Renderer || !view.Device || !actor || !mesh)
		return false;
	RenderSubsystem& renderer = *view.Renderer;
	SkinScratch& scratch = Scratch();
	Array<vec3>& positions = scratch.Positions;
	if (!SkinVertices(actor, mesh, positions))
		return false;
	const uint64_t vertexCount = positions.Count;
	const vec3 eye = view.GetEyeLocation();
	const WedgeList wedges(*mesh);

	// Smooth normals: each triangle adds its unnormalised face normal to its
	// corners, so that larger triangles weigh more.
	Array<vec3>& normals = scratch.Normals;
	Zeroed(normals, vertexCount);
	for (const LodFace& face : mesh->Faces)
	{
		// Wedges are checked before their vertices are looked up, then the vertices before
		// positions are read; a face that fails either test adds nothing to the normals.
		const uint16_t w[3] = { face.Wedge0, face.Wedge1, face.Wedge2 };
		if (w[0] >= wedges.Count || w[1] >= wedges.Count || w[2] >= wedges.Count)
			continue;
		const uint16_t v[3] = { wedges.Vertex(w[0]), wedges.Vertex(w[1]), wedges.Vertex(w[2]) };
		if (v[0] >= vertexCount || v[1] >= vertexCount || v[2] >= vertexCount)
			continue;
		const vec3 n = cross(positions[v[1]] - positions[v[0]], positions[v[2]] - positions[v[0]]);
		normals[v[0]] += n;
		normals[v[1]] += n;
		normals[v[2]] += n;
	}
	if (actor->bMeshCurvy())
	{
		// A curvy mesh is lit as if it were round: its normals point away from the actor's
		// location and replace the face sums.
		const vec3 center = actor->Location();
		for (uint64_t i = 0; i < vertexCount; i++)
			normals[i] = positions[i] - center;
	}
	for (vec3& n : normals)
		n = n / std::sqrt(dot(n, n) + 0.001f);

	const uint32_t actorFlags = RenderSubsystem::MeshActorPolyFlags(actor);
	StoryLightEnvironment environment;
	UActor* zone = RenderHost::Get().GetZoneInfo(actor->Region<PointRegion>().ZoneNumber);
	StoryLightEnvironment::Build(environment, actor, lightActor ? lightActor : actor, zone);
	Array<vec3>& lights = scratch.Lights;
	lights.Resize(vertexCount);
	// Triangles of an unlit actor take UnlitLight further down, so shading each vertex would be
	// wasted.
	if (!(actorFlags & PolyFlags::Unlit))
	{
		for (uint64_t i = 0; i < vertexCount; i++)
			lights[i] = StoryLightEnvironment::ShadeVertex(environment, positions[i], normals[i]);
	}

	const float opacity = actor->GetOpacity();
	const mat3 toView = mat3::FromMat4(mat4::Multiply(view.Frame.WorldToView, view.Frame.ObjectToView));
	TextureDescription description;
	bool skippedForOtherPass = false;
	for (const LodFace& face : mesh->Faces)
	{
		if (face.MaterialIndex >= mesh->Materials.Count)
			continue;
		const LodMaterial& material = mesh->Materials[face.MaterialIndex];
		const uint32_t materialFlags = uint32_t(material.MaterialFlags);
		if (materialFlags & PolyFlags::Invisible)
			continue;
		uint32_t flags = actorFlags | materialFlags;
		// Decided before ApplyOpacityToPolyFlags, which receives flags for changing, so the fog
		// choice rests on the flags of the actor and material and on the opacity itself.
		const bool fogged = (flags & (PolyFlags::Translucent | PolyFlags::Modulated)) == 0 && opacity >= 1.0f;
		ApplyOpacityToPolyFlags(opacity, flags);

		UTexture* texture = TriangleTexture(renderer, *mesh, flags, material.MaterialTexture);
		if (!texture)
			continue;
		const bool translucent = (flags & (PolyFlags::Translucent | PolyFlags::Modulated | PolyFlags::AlphaBlend)) != 0;
		// Pass 0 takes the opaque triangles and any other pass the blended ones. The test comes
		// before back-face culling, so a triangle facing away can still make the function report
		// the other pass as needed.
		if (translucent != (pass != 0))
		{
			skippedForOtherPass = true;
			continue;
		}
		description.Describe(renderer, texture);

		// The corners; a wedge or vertex past its list ends the triangle.
		ShadedVertex corners[3];
		uint16_t vertices[3] = {};
		const uint16_t w[3] = { face.Wedge0, face.Wedge1, face.Wedge2 };
		bool complete = true;
		for (int k = 0; k < 3 && complete; k++)
		{
			if (w[k] >= wedges.Count)
			{
				complete = false;
				break;
			}
			vertices[k] = wedges.Vertex(w[k]);
			if (vertices[k] >= vertexCount)
			{
				complete = false;
				break;
			}
			corners[k].Point = positions[vertices[k]];
			wedges.Coordinates(w[k], description.Width, description.Height, corners[k].U, corners[k].V);
			corners[k].LightAlpha = 1.0f;
		}
		if (!complete)
			continue;

		const vec3& p0 = corners[0].Point;
		// A one-sided triangle is dropped when its face normal points away from the eye or is seen
		// exactly edge-on.
		if (!(flags & PolyFlags::TwoSided) && dot(cross(corners[1].Point - p0, corners[2].Point - p0), eye - p0) <= 0.0f)
			continue;

		if (flags & PolyFlags::Environment)
		{
			// The direction from the eye to each corner reflected about its
			// normal and turned into view space: -1..1 across the map.
			for (int k = 0; k < 3; k++)
			{
				const vec3& n = normals[vertices[k]];
				const vec3 offset = corners[k].Point - eye;
				const float length = std::sqrt(dot(offset, offset));
				// A corner at the eye has no direction; zero avoids the division and puts it in
				// the middle of the map.
				const vec3 d = length > TinyLength ? offset / length : vec3(0.0f);
				// The reflection d - 2(d·n)n: a view along (0, 0, 1) onto the normal (0, 0, -1)
				// comes back as (0, 0, -1).
				const vec3 t = mat3::Transform(toView, d - n * (2.0f * dot(d, n)));
				// Replaces the wedge's coordinates. On a map 256 wide, t.x = -1 gives 0, 0 gives
				// about 128.5 and 1 gives 257.
				corners[k].U = (t.x + 1.0f) * 128.0f * description.Width / 255.0f;
				corners[k].V = (t.y + 1.0f) * 128.0f * description.Height / 255.0f;
			}
		}

		for (int k = 0; k < 3; k++)
		{
			corners[k].Light = (flags & PolyFlags::Unlit) ? environment.UnlitLight : lights[vertices[k]];
			corners[k].Fog = fogged ? StoryLightEnvironment::GetFog(environment, corners[k].Point) : vec4(0.0f);
		}
		// Runs after light and fog are filled in, so that it works on the finished corners.
		ApplyOpacityToVertices(opacity, corners, 3);
		// The fog flag is set for every triangle; those that should show none carry zero fog in
		// their corners instead.
		view.Device->DrawShadedPolygon(&view.Frame, &description.Info, corners, 3, flags | PolyFlags::RenderFog);
		// The description is reused by following triangles with the same texture, so the change is
		// reported to the device with the first one only.
		description.Info.bRealtimeChanged = false;
	}
	return skippedForOtherPass;
}

bool StoryRenderHooks::DrawSkeletalMesh(SceneView& view, UActor* actor, UActor* lightActor, USkeletalMesh* mesh, int pass)
{
	return HP1Anim::DrawSkeletalMesh(view, actor, lightActor, mesh, pass);
}

bool StoryRenderHooks::UpdateWeaponTransform(UPawn* pawn, mat4& out)
{
	return HPViewNatives::UpdateWeaponTransform(pawn, out);
}

// Stays in force for the weapon, in drawing as well as in box and bone queries, until
// ClearAttachedTransform is called.
void StoryRenderHooks::SetAttachedTransform(UActor* weapon, const mat4& matrix, float drawScale)
{
	HP1Anim::SetAttachedTransform(weapon, matrix, drawScale);
}

void StoryRenderHooks::ClearAttachedTransform()
{
	HP1Anim::ClearAttachedTransform();
}
