#include "render/actorlighting.h"
#include "render/meshdrawing.h"
#include "render/renderdevice.h"
#include "render/sceneview.h"

#include <algorithm>
#include <cmath>

bool SceneView::DrawLodMeshFaces(SpecialVertexList&, UActor*, UActor*, ULodMesh*, const Array<LodFace>&, const mat4&, const mat3&, float, int32_t, const MeshFrames&, int)
{
	return false;
}

bool SceneView::DrawLodMeshFacesBlended(SpecialVertexList&, UActor*, UActor*, ULodMesh*, const Array<LodFace>&, const mat4&, const mat3&, float, int32_t,
	const MeshFrames&, const MeshBlendChannel*, int32_t, int)
{
	return false;
}

bool SceneView::DrawVertexMeshTriangles(UActor*, UActor*, UMesh*, const mat4&, const mat3&, float, const MeshFrames&, int)
{
	return false;
}

bool SceneView::DrawVertexMeshTrianglesBlended(UActor*, UActor*, UMesh*, const mat4&, const mat3&, float, const MeshFrames&, const MeshBlendChannel*, int32_t, int)
{
	return false;
}

vec3 ActorLightEnvironment::ShadePoint(const ActorLightEnvironment& environment, const vec3& point, const vec3& normal, bool unlit, bool twoSided)
{
	if (unlit)
		return vec3(0.5f);
	vec3 sum(0.0f);
	for (int32_t i = 0; i < environment.LightCount; i++)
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
		float cosine = dot(toLight, normal) / std::sqrt(distanceSquared);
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
