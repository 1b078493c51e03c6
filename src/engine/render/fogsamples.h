#pragma once

#include "core/array.h"
#include "core/vec.h"

#include <cstdint>

class UActor;
class UModel;
struct SurfaceFacet;
struct LightMapEntry;

// The texels of one fog map being built: one sample at the world position of
// each light-map texel of a surface, and the colour and opacity that the
// level's volumetric lights give it as seen from the viewer. A workspace that
// the caller keeps between surfaces; its arrays only grow.
struct FogSamples
{
	// The sample grid: the light map's size in texels (0 by 0 when the
	// surface has nothing to sample).
	int32_t Width = 0;
	int32_t Height = 0;
	// Per sample, row by row: r, g, b, a.
	Array<vec4> Colors;
	// Per sample, row by row: its world position.
	Array<vec3> Positions;

	// Sizes the grid from the model's light-map entry, places the samples and
	// clears every colour to (0, 0, 0, 0). An entry index outside the model's
	// light maps, or a size that is not positive or above 8192 texels, leaves
	// an empty grid; returns whether there is anything to sample.
	bool Setup(UModel* model, const SurfaceFacet& facet, int32_t lightMapIndex);

	// Places the Width by Height samples on the plane through the facet's
	// Origin spanned by its XAxis and YAxis: sample (row i, column j) lies
	// where XAxis · (p − Origin) = Pan.x + (j − ½) × UScale and
	// YAxis · (p − Origin) = Pan.y + i × VScale (columns half a texel before
	// the texel centre, as the light-map texels). Axes that span no plane
	// place the sample at Origin + the two coordinates times the axes.
	void ComputePositions(const SurfaceFacet& facet, const LightMapEntry& entry);

	// Blends one volumetric light into every sample: the glow of its sphere
	// integrated along the ray from the viewer to the sample, which tints the
	// sample and raises its opacity. Lights are added in the level's order;
	// the blend depends on it. A sample at the viewer's own location has a
	// ray of no length and is left as it is.
	void AddVolumeLight(UActor* light, const vec3& viewer);

	// Computes the light's volume values (its LightColor record: colour,
	// brightness, fog and radius factors, centre) on the light's first use;
	// once computed they stay for the life of the actor.
	static void UpdateVolumeValues(UActor* light);
};
