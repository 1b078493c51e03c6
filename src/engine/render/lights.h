#pragma once

#include "core/array.h"
#include "core/vec.h"

#include <cstdint>

class UActor;

// One node of the light tree: its box (grown by 0.1 around the lights'
// cubes of influence), the box's centre and half size, its children (-1 for
// none) and, for a leaf, the index of its one light in TreeLights (-1 for an
// inner node).
struct LightTreeNode
{
	vec3 BoxMin;
	vec3 BoxMax;
	vec3 BoxCenter;
	vec3 BoxHalfSize;
	int32_t FirstChild = -1;
	int32_t SecondChild = -1;
	int32_t LightIndex = -1;
};

// A node of the tree as the query reads it, packed into 32 bytes: the box,
// and the two children of an inner node or, for a leaf, -1 and the index of
// its light.
struct LightTreeQueryNode
{
	float BoxMin[3];
	int32_t FirstChild;
	float BoxMax[3];
	int32_t SecondOrLight;
};

// A bounding-volume tree over the lights of one frame, rebuilt every frame.
// Children precede their parent; the root is the last node built.
class LightTree
{
public:
	// Builds the tree over TreeLights.
	void Build();
	// Builds the subtree of count light indices (permuted in place) and
	// returns its node index, -1 when count is 0.
	int32_t BuildRange(int32_t* indices, int32_t count, const vec4* positions, int32_t* scratch);
	// Fills Found with the lights whose leaves the sphere reaches; the root's
	// own box is never tested.
	void Query(const vec3& point, float radius);
	void QueryNode(const vec3& point, float radius, int32_t node);

	// This frame's lights, in level actor order.
	Array<UActor*> TreeLights;
	// The result of the last query.
	Array<UActor*> Found;
	Array<LightTreeNode> Nodes;
	int32_t Root = -1;
	Array<int32_t> Order;
	// Per light: its Location and 1.
	Array<vec4> Positions;
	Array<int32_t> Scratch;
	// Per light: its radius of influence in world units, read once per build.
	Array<float> Radii;
	// The nodes packed for the query, and the subtrees a query has still to
	// visit.
	Array<LightTreeQueryNode> QueryNodes;
	Array<int32_t> QueryStack;
};

// Whether the sphere reaches the box (a touching sphere does).
bool SphereOverlapsBox(const vec3& point, float radius, const vec3& boxMin, const vec3& boxMax);

// Brightness byte to peak channel value before the division by 255:
// entry i is 104 * sqrt(i / 255).
extern const float BrightnessCurve[256];

// The colour of a hue, saturation and brightness: hue 0 red, 85 green, 170
// blue; saturation 250 and above grey; full brightness peaks at 104 / 255.
vec3 HsbToColor(uint8_t hue, uint8_t saturation, uint8_t brightness);

// The light's colour at the current time of its level, with its pulse,
// blink, flicker, strobe and palette effects.
vec3 GetLightColor(UActor* light);
