#include "render/fogsamples.h"

#include "level/actor.h"
#include "level/model.h"
#include "render/lights.h"
#include "render/renderdevice.h"

#include <algorithm>
#include <cmath>

namespace
{
	// The largest light map side a model entry may ask for.
	constexpr int32_t MaxFogMapSide = 8192;

	dvec3 ToFogDouble(const vec3& v) { return dvec3(v.x, v.y, v.z); }
}

bool FogSamples::Setup(UModel* model, const SurfaceFacet& facet, int32_t lightMapIndex)
{
	Width = 0;
	Height = 0;
	if (!model || lightMapIndex < 0 || uint64_t(lightMapIndex) >= model->LightMaps.Size())
		return false;
	const LightMapEntry& entry = model->LightMaps[lightMapIndex];
	if (entry.SizeU <= 0 || entry.SizeV <= 0 || entry.SizeU > MaxFogMapSide || entry.SizeV > MaxFogMapSide)
		return false;

	Width = entry.SizeU;
	Height = entry.SizeV;
	const uint64_t count = uint64_t(Width) * uint64_t(Height);
	if (Colors.Size() < count)
		Colors.Resize(count);
	if (Positions.Size() < count)
		Positions.Resize(count);
	for (uint64_t i = 0; i < count; i++)
		Colors[i] = vec4(0.0f, 0.0f, 0.0f, 0.0f);
	ComputePositions(facet, entry);
	return true;
}

void FogSamples::ComputePositions(const SurfaceFacet& facet, const LightMapEntry& entry)
{
	const uint64_t count = uint64_t(std::max(Width, 0)) * uint64_t(std::max(Height, 0));
	if (Positions.Size() < count)
		Positions.Resize(count);

	// The point p = Origin + s X + t Y of the axes' plane with X · (p − Origin)
	// = a and Y · (p − Origin) = b is Origin + a X' + b Y', with X' and Y' the
	// dual axes of X and Y within their plane.
	const dvec3 origin = ToFogDouble(facet.Origin);
	const dvec3 x = ToFogDouble(facet.XAxis);
	const dvec3 y = ToFogDouble(facet.YAxis);
	const double xx = dot(x, x);
	const double yy = dot(y, y);
	const double xy = dot(x, y);
	const double det = xx * yy - xy * xy;
	dvec3 dualX = x;
	dvec3 dualY = y;
	if (std::isfinite(det) && det > std::ldexp(1.0, -23) * xx * yy)
	{
		dualX = (x * yy - y * xy) / det;
		dualY = (y * xx - x * xy) / det;
	}

	for (int32_t i = 0; i < Height; i++)
	{
		const double b = double(entry.Pan.y) + double(i) * double(entry.ScaleV);
		const dvec3 rowStart = origin + dualY * b;
		vec3* row = &Positions[uint64_t(i) * uint64_t(Width)];
		for (int32_t j = 0; j < Width; j++)
		{
			const double a = double(entry.Pan.x) + (double(j) - 0.5) * double(entry.ScaleU);
			const dvec3 p = rowStart + dualX * a;
			row[j] = vec3(float(p.x), float(p.y), float(p.z));
		}
	}
}

void FogSamples::AddVolumeLight(UActor* light, const vec3& viewer)
{
	if (!light)
		return;
	UpdateVolumeValues(light);
	const UActor::LightColorRecord& volume = light->LightColor;
	const float density = volume.Factors[0];
	const float fogFactor = volume.Factors[1];
	const double radius = volume.Factors[2];
	// A light of no density (or no sphere) multiplies every colour by 1 and
	// adds 0.
	if (!(density > 0.0f) || !(radius > 0.0))
		return;

	const uint64_t count = std::min({ uint64_t(std::max(Width, 0)) * uint64_t(std::max(Height, 0)), Colors.Size(), Positions.Size() });

	// In units of the sphere's radius, relative to its centre: the viewer q0
	// and L = |q0|² − 1 (negative inside the sphere).
	const dvec3 view = ToFogDouble(viewer);
	const dvec3 q0 = (view - ToFogDouble(volume.Location)) / radius;
	const double l = dot(q0, q0) - 1.0;

	for (uint64_t k = 0; k < count; k++)
	{
		const dvec3 delta = ToFogDouble(Positions[k]) - view;
		const double distanceSquared = dot(delta, delta);
		if (!(distanceSquared > 0.0))
			continue;
		const double distance = std::sqrt(distanceSquared);
		// Along the ray, x from the viewer in units of the radius, the point
		// is q0 + x dir with |q|² = (x + m)² + 1 − disc: measured from the
		// point nearest the centre (s = x + m), the ray lies inside the sphere
		// for |s| < √disc, and 1 − |q|² = disc − s². Integrating in s keeps
		// its precision when the viewer is far from the sphere.
		const double m = dot(delta, q0) / distance;
		const double disc = m * m - l;
		if (!(disc > 0.0))
			continue;
		const double root = std::sqrt(disc);
		// The viewer sits at s = m, the sample at s = m + distance / radius.
		const double from = std::max(m, -root);
		const double to = std::min(m + distance / radius, root);
		if (!(to > from))
			continue;
		// Scaled so that a ray through the centre of a sphere that lies
		// wholly between viewer and sample gives 1.
		const double u = 0.75 * (disc * (to - from) - (to * to * to - from * from * from) / 3.0);
		if (!(u > 0.0))
			continue;

		const float v = std::min(1.0f, float(u) * 4.0f * density);
		const float w = std::min(1.0f, v * fogFactor * 2.0f);
		vec4& color = Colors[k];
		color.x = std::min(1.0f, (1.0f - w) * color.x + v * volume.Color.x);
		color.y = std::min(1.0f, (1.0f - w) * color.y + v * volume.Color.y);
		color.z = std::min(1.0f, (1.0f - w) * color.z + v * volume.Color.z);
		color.w = std::min(1.0f, color.w + w);
	}
}

void FogSamples::UpdateVolumeValues(UActor* light)
{
	UActor::LightColorRecord& volume = light->LightColor;
	if (!(volume.Factors[0] < 0.0f))
		return;
	// Every property is read before anything is stored, so that a light
	// whose properties cannot be read stays uncomputed. The colour takes a
	// fixed brightness byte; the light's brightness enters through the
	// density only.
	const vec3 color = HsbToColor(light->LightHue(), light->LightSaturation(), 128);
	const float density = float(light->LightBrightness()) / 255.0f * float(light->VolumeBrightness()) / 64.0f;
	const float fogFactor = float(light->VolumeFog()) / 255.0f;
	const float radius = (float(light->VolumeRadius()) + 1.0f) * 25.0f;
	const vec3 location = light->Location();
	volume.Color = color;
	volume.Factors[0] = density;
	volume.Factors[1] = fogFactor;
	volume.Factors[2] = radius;
	volume.Location = location;
}
