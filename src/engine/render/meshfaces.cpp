// The faces of a drawn mesh: every triangle of the pass gets its three
// corners (animated, fattened and, in Deus Ex, blended), their light from the
// actor's lighting environment, the fog of the light volumes on the line of
// sight, the environment mapping and, in the story titles, the actor's
// opacity, and goes to the device as one shaded polygon.

#include "render/actorlighting.h"
#include "render/meshdrawing.h"
#include "render/renderdevice.h"
#include "render/sceneview.h"

#include "core/runninggame.h"
#include "level/actor.h"
#include "level/level.h"
#include "level/model.h"
#include "package/meshes.h"
#include "package/textures.h"
#include "render/levelrenderdata.h"
#include "render/renderhost.h"
#include "render/rendersubsystem.h"

#include <algorithm>
#include <cmath>

namespace
{
	constexpr float MeshFaceTinyLength = 1.0f / 8388608.0f; // 2^-23

	vec3 MeshFaceLerp(const vec3& a, const vec3& b, float alpha)
	{
		return a * (1.0f - alpha) + b * alpha;
	}

	// What every triangle of one drawn mesh shares: the actor's poly flags,
	// its lighting, its opacity and how far its corners are pushed out
	// along their normals.
	struct MeshShading
	{
		uint32_t ActorFlags = 0;
		ActorLightEnvironment Environment;
		float Opacity = 1.0f;
		float Fatness = 0.0f;
		// Turns world directions into view space, for environment mapping.
		mat3 WorldToViewRotation;
		// The view point in the corners' space, which environment mapping
		// looks from.
		vec3 Eye = vec3(0.0f);
	};

	// The poly flags a mesh takes from its actor's style and flags; a
	// mesh in zone 0 (outside the level) is drawn unlit.
	uint32_t MeshFaceActorFlags(UActor* actor)
	{
		uint32_t flags = RenderSubsystem::MeshActorPolyFlags(actor);
		if (actor->Region<PointRegion>().ZoneNumber == 0)
			flags |= PolyFlags::Unlit;
		return flags;
	}

	// The set-up of one mesh: the actor's flags, the lighting environment of
	// the light actor in the actor's zone around the mesh's bounding sphere,
	// the opacity (story titles, unblended forms only) and the fatness.
	// Without a current level there is nothing to light from: the
	// environment keeps no ambient, no lights and no fog.
	void SetupMeshShading(MeshShading& shading, const SceneView& view, UActor* actor, UActor* lightActor, UMesh* mesh, const mat4& objectMatrix,
		float drawScale, bool withOpacity)
	{
		shading.ActorFlags = MeshFaceActorFlags(actor);

		RenderHost& host = RenderHost::Get();
		shading.Environment.Viewer = host.ViewLocation();
		if (ULevel* level = host.CurrentLevel())
		{
			UActor* zone = host.GetZoneInfo(actor->Region<PointRegion>().ZoneNumber);
			const Sphere& bounds = mesh->PrimitiveSphere;
			const vec3 center = mat4::TransformPoint(objectMatrix, vec3(bounds.X, bounds.Y, bounds.Z));
			ActorLightEnvironment::Build(LevelRenderData::Of(level), shading.Environment, lightActor ? lightActor : actor, zone, center, bounds.W * drawScale);
		}

		shading.Opacity = withOpacity && RunningGame().IsHP1OrHP2() ? actor->GetOpacity() : 1.0f;
		shading.Fatness = float(actor->Fatness()) / 16.0f - 8.0f;
		const mat4 toView = mat4::Multiply(view.Frame.WorldToView, view.Frame.ObjectToView);
		shading.WorldToViewRotation = mat3::FromMat4(toView);
		shading.Eye = mat3::Transform(mat3::Inverse(shading.WorldToViewRotation), -vec3(toView[12], toView[13], toView[14]));
	}

	// Where the corners of a mesh come from: its positions and normals of
	// all frames, the main channel's frames and the blend channels.
	struct MeshCornerSource
	{
		const vec3* Positions = nullptr;
		const vec3* Normals = nullptr;
		uint64_t Count = 0;
		const MeshFrames* Frames = nullptr;
		const MeshBlendChannel* Channels = nullptr;
		int32_t ChannelCount = 0;
		float Fatness = 0.0f;

		MeshCornerSource(UMesh* mesh, const MeshFrames& frames, const MeshBlendChannel* channels, int32_t channelCount, float fatness)
			: Positions(mesh->Vertices.Data), Normals(mesh->VertexNormals.Data), Count(std::min(mesh->Vertices.Size(), mesh->VertexNormals.Size())),
			  Frames(&frames), Channels(channels), ChannelCount(channels ? std::clamp(channelCount, 0, MaxMeshBlendChannels) : 0), Fatness(fatness)
		{
		}

		bool InRange(int64_t index) const { return IndexInList(index, Count); }

		// The pose of vertex v (object space) and its normal, not yet
		// normalised; false when the main channel reaches past the vertices.
		bool Pose(int64_t v, vec3& position, vec3& normal) const
		{
			const MeshFrames& f = *Frames;
			const int64_t a = v + f.A;
			const int64_t b = v + f.B;
			if (!InRange(a) || !InRange(b))
				return false;
			const float t = f.TweenAlpha;
			normal = MeshFaceLerp(Normals[a], Normals[b], t);
			position = MeshFaceLerp(Positions[a] + Normals[a] * Fatness, Positions[b] + Normals[b] * Fatness, t);
			if (f.BlendAlpha != 0.0f)
			{
				const int64_t c = v + f.C;
				if (!InRange(c))
					return false;
				normal = MeshFaceLerp(normal, Normals[c], f.BlendAlpha);
				position = MeshFaceLerp(position, Positions[c] + Normals[c] * Fatness, f.BlendAlpha);
			}

			// Each blend channel adds its pose relative to the vertex in the
			// first frame; a channel that reaches past the vertices is left
			// out for this corner.
			for (int32_t i = 0; i < ChannelCount; i++)
			{
				const MeshBlendChannel& channel = Channels[i];
				if (!(channel.Weight > 0.0f))
					continue;
				const int64_t ca = v + channel.A;
				const int64_t cb = v + channel.B;
				if (!InRange(ca) || !InRange(cb) || !InRange(v))
					continue;
				vec3 pc = MeshFaceLerp(Positions[ca], Positions[cb], channel.TweenAlpha);
				vec3 nc = MeshFaceLerp(Normals[ca], Normals[cb], channel.TweenAlpha);
				if (channel.SecondAlpha != 0.0f)
				{
					const int64_t cc = v + channel.C;
					if (!InRange(cc))
						continue;
					pc = MeshFaceLerp(pc, Positions[cc], channel.SecondAlpha);
					nc = MeshFaceLerp(nc, Normals[cc], channel.SecondAlpha);
				}
				position += (pc - Positions[v]) * channel.Weight;
				normal += (nc - Normals[v]) * channel.Weight;
			}
			return true;
		}
	};

	// The vertices of one mesh drawing, each placed the first time a face
	// uses it: the pose, the object and normal matrices and the fog are
	// worked out once per vertex, not once per corner, and the light once
	// per vertex and kind of face. The placements live in the view and are
	// told apart from an earlier mesh's by the stamp. A vertex outside the
	// frame (hostile data) is placed afresh each time, in the spare record of
	// the triangle's corner.
	class MeshVertexPlacer
	{
	public:
		MeshVertexPlacer(SceneView& view, const MeshShading& shading, const MeshCornerSource& source, const mat4& objectMatrix, const mat3& normalMatrix,
			uint64_t frameVertices)
			: shading(shading), source(source), objectMatrix(objectMatrix), normalMatrix(normalMatrix)
		{
			Array<MeshVertexPlacement>& placements = view.MeshVertices;
			if (placements.Size() < frameVertices)
				placements.Resize(frameVertices);
			if (++view.MeshVertexStamp == 0)
			{
				for (MeshVertexPlacement& placement : placements)
					placement.Stamp = 0;
				view.MeshVertexStamp = 1;
			}
			entries = placements.Data;
			count = frameVertices;
			stamp = view.MeshVertexStamp;
		}

		// Vertex v placed for corner k (0 to 2) of a triangle; null when its
		// pose reaches past the positions.
		MeshVertexPlacement* Place(int64_t v, int k)
		{
			const bool cached = IndexInList(v, count);
			MeshVertexPlacement* placement = cached ? &entries[v] : &spares[k];
			if (cached && placement->Stamp == stamp)
				return placement;
			vec3 position;
			vec3 normal;
			if (!source.Pose(v, position, normal))
				return nullptr;
			placement->Point = mat4::TransformPoint(objectMatrix, position);
			placement->Normal = SafeDirection(mat3::Transform(normalMatrix, normal));
			placement->Fog = ActorLightEnvironment::GetVolumeFog(shading.Environment, placement->Point);
			placement->LightKey = 0xFF;
			placement->Stamp = stamp;
			return placement;
		}

		// The vertex light of a placed vertex for faces of these flags.
		vec3 Light(MeshVertexPlacement& placement, bool unlit, bool twoSided)
		{
			if (unlit)
				return vec3(0.5f);
			const uint8_t key = twoSided ? 1 : 0;
			if (placement.LightKey != key)
			{
				placement.Light = ActorLightEnvironment::ShadePoint(shading.Environment, placement.Point, placement.Normal, false, twoSided);
				placement.LightKey = key;
			}
			return placement.Light;
		}

	private:
		const MeshShading& shading;
		const MeshCornerSource& source;
		const mat4& objectMatrix;
		const mat3& normalMatrix;
		MeshVertexPlacement* entries = nullptr;
		uint64_t count = 0;
		uint32_t stamp = 0;
		MeshVertexPlacement spares[3];
	};

	// The three corners of a triangle being drawn, on the stack.
	struct MeshTriangleCorners
	{
		ShadedVertex Vertices[3];
		MeshVertexPlacement* Placed[3] = {};
	};

	// One corner from its placed vertex, with its texture coordinates from
	// the wedge or triangle bytes (255 reaches the far edge of the texture).
	void SetMeshCorner(MeshTriangleCorners& corners, int k, MeshVertexPlacement* placed, uint8_t u, uint8_t v, float uSize, float vSize)
	{
		ShadedVertex& vertex = corners.Vertices[k];
		vertex.Point = placed->Point;
		vertex.U = float(u) * uSize / 255.0f;
		vertex.V = float(v) * vSize / 255.0f;
		vertex.LightAlpha = 1.0f;
		corners.Placed[k] = placed;
	}

	// The texture of a triangle with the given flags and slot: the
	// environment map for environment-mapped triangles, else the slot's
	// texture; null when there is none to draw with.
	UTexture* MeshFaceTexture(RenderSubsystem& renderer, UMesh* mesh, uint32_t flags, int32_t slot)
	{
		if (flags & PolyFlags::Environment)
			return renderer.EnvironmentMapTexture;
		if (!IndexInList(slot, mesh->Textures.Size()) || !IndexInList(slot, renderer.MeshTextureTable.Size()))
			return nullptr;
		return renderer.MeshTextureTable[uint64_t(slot)];
	}

	// Whether a triangle with these flags is drawn in the pass. The opaque
	// pass leaves translucent, modulated and alpha-blended ones for later and
	// sets skipped.
	bool MeshFaceInPass(uint32_t flags, int pass, bool& skipped)
	{
		const bool translucent = (flags & (PolyFlags::Translucent | PolyFlags::Modulated | PolyFlags::AlphaBlend)) != 0;
		if (pass == 0 && translucent)
		{
			skipped = true;
			return false;
		}
		return pass == 0 || translucent;
	}

	// The description of the texture the last triangles were drawn with and
	// the size of its first level. A mesh's faces mostly share a texture:
	// it is described again only when the texture changes. A change of a
	// realtime texture goes to the device with the first triangle only, as
	// describing it again would have reported it once.
	struct MeshTextureDescription
	{
		UTexture* Texture = nullptr;
		TextureInfo Info;
		float USize = 0.0f;
		float VSize = 0.0f;
		// The texture has a level to size the coordinates by.
		bool Usable = false;

		bool Describe(RenderSubsystem& renderer, UTexture* texture)
		{
			if (texture == Texture)
				return Usable;
			Texture = texture;
			renderer.UpdateTexture(texture);
			Info = TextureInfo();
			renderer.GetTextureInfo(Info, texture);
			Usable = !texture->Mipmaps.IsEmpty();
			if (Usable)
			{
				USize = float(texture->Mipmaps[0].Width);
				VSize = float(texture->Mipmaps[0].Height);
			}
			return Usable;
		}
	};

	// The flags of a face or triangle (its own with the actor's, and the
	// opacity's) and its texture, described; false when it has no texture
	// or is not drawn in this pass.
	bool PrepareMeshFace(RenderSubsystem& renderer, UMesh* mesh, const MeshShading& shading, bool withOpacity, uint32_t ownFlags, int32_t slot, int pass,
		bool& skippedTranslucent, MeshTextureDescription& description, uint32_t& flags)
	{
		flags = ownFlags | shading.ActorFlags;
		if (withOpacity)
			ApplyOpacityToPolyFlags(shading.Opacity, flags);
		UTexture* texture = MeshFaceTexture(renderer, mesh, flags, slot);
		if (!texture || !MeshFaceInPass(flags, pass, skippedTranslucent))
			return false;
		return description.Describe(renderer, texture);
	}

	// The rest of a placed triangle: environment mapping, light, fog, the
	// opacity, and the device call.
	void FinishMeshTriangle(SceneView& view, const MeshShading& shading, MeshVertexPlacer& placer, MeshTriangleCorners& corners, TextureInfo& info,
		float uSize, float vSize, uint32_t flags, bool withOpacity)
	{
		if (flags & PolyFlags::Environment)
		{
			// The reflection of the direction from the view point to each
			// corner about the corner's normal, turned into view space, gives
			// the texture coordinates: -1..1 across the whole map.
			for (int k = 0; k < 3; k++)
			{
				ShadedVertex& vertex = corners.Vertices[k];
				const vec3& n = corners.Placed[k]->Normal;
				const vec3 d = SafeDirection(vertex.Point - shading.Eye);
				const vec3 r = mat3::Transform(shading.WorldToViewRotation, d - n * (2.0f * dot(d, n)));
				vertex.U = (r.x + 1.0f) * 128.0f * uSize / 255.0f;
				vertex.V = (r.y + 1.0f) * 128.0f * vSize / 255.0f;
			}
		}

		const bool unlit = (flags & PolyFlags::Unlit) != 0;
		const bool twoSided = (flags & PolyFlags::TwoSided) != 0;
		for (int k = 0; k < 3; k++)
		{
			ShadedVertex& vertex = corners.Vertices[k];
			vertex.Light = placer.Light(*corners.Placed[k], unlit, twoSided);
			vertex.Fog = corners.Placed[k]->Fog;
		}
		if (withOpacity)
			ApplyOpacityToVertices(shading.Opacity, corners.Vertices, 3);
		view.Device->DrawShadedPolygon(&view.Frame, &info, corners.Vertices, 3, flags | PolyFlags::RenderFog);
	}

	// The faces of a LOD mesh over its wedges. Returns false when a corner
	// reaches past the vertices (or a face past the wedges, or a vertex
	// past the remap table), after the faces before it were drawn.
	bool DrawLodFaces(SceneView& view, UActor* actor, UActor* lightActor, ULodMesh* mesh, const Array<LodFace>& faces, const mat4& objectMatrix,
		const mat3& normalMatrix, float drawScale, int32_t specialVertexCount, const MeshFrames& frames, const MeshBlendChannel* channels,
		int32_t channelCount, int pass, bool withOpacity)
	{
		if (!view.Renderer || !view.Device || !actor || !mesh)
			return false;
		RenderSubsystem& renderer = *view.Renderer;

		MeshShading shading;
		SetupMeshShading(shading, view, actor, lightActor, mesh, objectMatrix, drawScale, withOpacity);
		const MeshCornerSource source(mesh, frames, channels, channelCount, shading.Fatness);
		MeshVertexPlacer placer(view, shading, source, objectMatrix, normalMatrix, uint64_t(std::max(mesh->FrameVertexCount, 0)));
		MeshTextureDescription description;
		const uint64_t wedgeCount = mesh->Wedges.Size();
		const uint64_t remapCount = mesh->VertexRemap.Size();

		bool skippedTranslucent = false;
		for (const LodFace& face : faces)
		{
			if (face.MaterialIndex >= mesh->Materials.Size())
				continue;
			const LodMaterial& material = mesh->Materials[face.MaterialIndex];
			const uint32_t materialFlags = uint32_t(material.MaterialFlags);
			if (materialFlags & PolyFlags::Invisible)
				continue;
			uint32_t flags = 0;
			if (!PrepareMeshFace(renderer, mesh, shading, withOpacity, materialFlags, material.MaterialTexture, pass, skippedTranslucent, description, flags))
				continue;
			const float uSize = description.USize;
			const float vSize = description.VSize;

			MeshTriangleCorners corners;
			const uint16_t wedges[3] = { face.Wedge0, face.Wedge1, face.Wedge2 };
			for (int k = 0; k < 3; k++)
			{
				if (wedges[k] >= wedgeCount)
					return false;
				const LodWedge& wedge = mesh->Wedges[wedges[k]];
				int64_t v = int64_t(specialVertexCount) + int64_t(wedge.Vertex);
				if (remapCount != 0)
				{
					if (!IndexInList(v, remapCount))
						return false;
					v = mesh->VertexRemap[uint64_t(v)];
				}
				MeshVertexPlacement* placed = placer.Place(v, k);
				if (!placed)
					return false;
				SetMeshCorner(corners, k, placed, wedge.U, wedge.V, uSize, vSize);
			}
			FinishMeshTriangle(view, shading, placer, corners, description.Info, uSize, vSize, flags, withOpacity);
			description.Info.bRealtimeChanged = false;
		}
		return skippedTranslucent;
	}

	// The triangles of a vertex mesh, each with its own vertex indices and
	// texture coordinates. Returns false when a corner reaches past the
	// vertices, after the triangles before it were drawn.
	bool DrawVertexTriangles(SceneView& view, UActor* actor, UActor* lightActor, UMesh* mesh, const mat4& objectMatrix, const mat3& normalMatrix,
		float drawScale, const MeshFrames& frames, const MeshBlendChannel* channels, int32_t channelCount, int pass, bool withOpacity)
	{
		if (!view.Renderer || !view.Device || !actor || !mesh)
			return false;
		RenderSubsystem& renderer = *view.Renderer;

		MeshShading shading;
		SetupMeshShading(shading, view, actor, lightActor, mesh, objectMatrix, drawScale, withOpacity);
		const MeshCornerSource source(mesh, frames, channels, channelCount, shading.Fatness);
		MeshVertexPlacer placer(view, shading, source, objectMatrix, normalMatrix, uint64_t(std::max(mesh->FrameVertexCount, 0)));
		MeshTextureDescription description;

		bool skippedTranslucent = false;
		for (const MeshTriangle& triangle : mesh->Triangles)
		{
			if (!IndexInList(triangle.TextureIndex, mesh->Textures.Size()))
				continue;
			uint32_t flags = 0;
			if (!PrepareMeshFace(renderer, mesh, shading, withOpacity, triangle.TriangleFlags, triangle.TextureIndex, pass, skippedTranslucent, description,
					flags))
				continue;
			const float uSize = description.USize;
			const float vSize = description.VSize;

			MeshTriangleCorners corners;
			for (int k = 0; k < 3; k++)
			{
				MeshVertexPlacement* placed = placer.Place(triangle.VertexIndices[k], k);
				if (!placed)
					return false;
				SetMeshCorner(corners, k, placed, triangle.TexCoords[k * 2], triangle.TexCoords[k * 2 + 1], uSize, vSize);
			}
			FinishMeshTriangle(view, shading, placer, corners, description.Info, uSize, vSize, flags, withOpacity);
			description.Info.bRealtimeChanged = false;
		}
		return skippedTranslucent;
	}
}

bool SceneView::DrawLodMeshFaces(SpecialVertexList&, UActor* actor, UActor* lightActor, ULodMesh* mesh, const Array<LodFace>& faces,
	const mat4& objectMatrix, const mat3& normalMatrix, float drawScale, int32_t specialVertexCount, const MeshFrames& frames, int pass)
{
	return DrawLodFaces(*this, actor, lightActor, mesh, faces, objectMatrix, normalMatrix, drawScale, specialVertexCount, frames, nullptr, 0, pass, true);
}

bool SceneView::DrawLodMeshFacesBlended(SpecialVertexList&, UActor* actor, UActor* lightActor, ULodMesh* mesh, const Array<LodFace>& faces,
	const mat4& objectMatrix, const mat3& normalMatrix, float drawScale, int32_t specialVertexCount, const MeshFrames& frames,
	const MeshBlendChannel* channels, int32_t channelCount, int pass)
{
	return DrawLodFaces(*this, actor, lightActor, mesh, faces, objectMatrix, normalMatrix, drawScale, specialVertexCount, frames, channels, channelCount,
		pass, false);
}

bool SceneView::DrawVertexMeshTriangles(UActor* actor, UActor* lightActor, UMesh* mesh, const mat4& objectMatrix, const mat3& normalMatrix,
	float drawScale, const MeshFrames& frames, int pass)
{
	return DrawVertexTriangles(*this, actor, lightActor, mesh, objectMatrix, normalMatrix, drawScale, frames, nullptr, 0, pass, true);
}

bool SceneView::DrawVertexMeshTrianglesBlended(UActor* actor, UActor* lightActor, UMesh* mesh, const mat4& objectMatrix, const mat3& normalMatrix,
	float drawScale, const MeshFrames& frames, const MeshBlendChannel* channels, int32_t channelCount, int pass)
{
	return DrawVertexTriangles(*this, actor, lightActor, mesh, objectMatrix, normalMatrix, drawScale, frames, channels, channelCount, pass, false);
}

vec3 ActorLightEnvironment::ShadePoint(const ActorLightEnvironment& environment, const vec3& point, const vec3& normal, bool unlit, bool twoSided)
{
	if (unlit)
		return vec3(0.5f);
	vec3 sum(0.0f);
	for (int32_t i = 0; i < environment.LightCount && i < MaxLights; i++)
	{
		const PointLight& light = environment.Lights[i];
		const vec3 toLight = light.Position - point;
		const float distanceSquared = dot(toLight, toLight);
		const float reach = distanceSquared * light.InvRadiusSquared;
		if (!(reach < 1.0f))
			continue;
		// A smooth falloff that is 1 at the light and 0 at its radius,
		// divided by the distance and clamped to full strength near the light.
		const float x = std::sqrt(reach + 0.0001f);
		const float falloff = std::min(1.0f, (2.0f * x * x * x - 3.0f * x * x + 1.0f) / x);
		// A light exactly on the point has no direction to it: it adds nothing.
		const float distance = std::sqrt(distanceSquared);
		if (!(distance > MeshFaceTinyLength))
			continue;
		float cosine = dot(toLight, normal) / distance;
		cosine = twoSided ? std::fabs(cosine) : std::max(0.0f, cosine);
		sum += light.Color * (cosine * falloff);
	}
	const vec3 lit = (sum * environment.LightScale + environment.Ambient) * 3.0f;
	return vec3(std::min(1.0f, lit.x), std::min(1.0f, lit.y), std::min(1.0f, lit.z));
}

vec4 ActorLightEnvironment::GetVolumeFog(const ActorLightEnvironment& environment, const vec3& point)
{
	vec4 fog(0.0f);
	if (environment.FogVolumeCount == 0)
		return fog;
	const vec3 toPoint = point - environment.Viewer;
	const float distance = toPoint.Length();
	// A point at the viewer has no line of sight to fog.
	if (!(distance > 0.0f))
		return fog;
	const vec3 direction = toPoint / distance;
	for (int32_t i = 0; i < environment.FogVolumeCount && i < MaxFogVolumes; i++)
	{
		const FogVolume& volume = environment.FogVolumes[i];
		// A volume without a size holds no fog.
		if (!(volume.Radius > 0.0f))
			continue;
		// In units of the volume's radius: where the ray from the viewer
		// enters and leaves the sphere, and the density integral of a
		// density 1 - r² over the part of the ray before the point.
		const float s = 1.0f / volume.Radius;
		const vec3 c = (environment.Viewer - volume.Center) * s;
		const float w = dot(direction, c);
		const float k = dot(c, c) - 1.0f;
		const float disc = w * w - k;
		float integral = 0.0f;
		if (disc >= 0.0f)
		{
			const float root = std::sqrt(disc);
			const float length = s * distance;
			if (root - w >= 0.0f && -w - root <= length)
			{
				const float nearT = std::max(0.0f, -w - root);
				const float farT = std::min(length, root - w);
				auto f = [&](float x) { return x * x * x / 3.0f + w * x * x + k * x; };
				integral = 0.75f * (f(nearT) - f(farT));
			}
		}
		const float cover = std::min(1.0f, 4.0f * integral * volume.Density);
		const float amount = std::min(1.0f, 2.0f * cover * volume.OpacityFactor);
		fog.x = std::min(1.0f, cover * volume.Color.x + (1.0f - amount) * fog.x);
		fog.y = std::min(1.0f, cover * volume.Color.y + (1.0f - amount) * fog.y);
		fog.z = std::min(1.0f, cover * volume.Color.z + (1.0f - amount) * fog.z);
		fog.w = std::min(1.0f, amount + fog.w);
	}
	return fog;
}

void ApplyOpacityToPolyFlags(float opacity, uint32_t& polyFlags)
{
	if (opacity < 1.0f)
		polyFlags = (polyFlags & ~(PolyFlags::Translucent | PolyFlags::Modulated)) | PolyFlags::AlphaBlend;
}

void ApplyOpacityToVertices(float opacity, ShadedVertex* vertices, int count)
{
	if (!(opacity < 1.0f))
		return;
	for (int i = 0; i < count; i++)
	{
		vertices[i].Light *= opacity;
		vertices[i].Fog.x *= opacity;
		vertices[i].Fog.y *= opacity;
		vertices[i].Fog.z *= opacity;
		vertices[i].LightAlpha = opacity;
	}
}
