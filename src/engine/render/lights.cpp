// The lights of a frame: the per-frame light pass (flicker, change marks),
// the bounding-volume tree over the lights' cubes of influence and its
// sphere query, the lights near an actor, and the colours of lights.

#include "render/lights.h"

#include "core/random.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/collisionhash.h"
#include "package/textures.h"
#include "package/ufield.h"
#include "render/levelrenderdata.h"
#include "render/rendersubsystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

// Entry i is 104 * sqrt(i / 255), rounded to the nearest float.
const float BrightnessCurve[256] = {
	0.0f, 6.5127325f, 9.210395f, 11.280384f, 13.025465f, 14.562913f, 15.952871f, 17.231071f,
	18.42079f, 19.538198f, 20.595068f, 21.60029f, 22.560768f, 23.48199f, 24.368414f, 25.223705f,
	26.05093f, 26.852684f, 27.631184f, 28.388344f, 29.125826f, 29.84509f, 30.547424f, 31.233969f,
	31.905743f, 32.563663f, 33.20855f, 33.841152f, 34.462143f, 35.07214f, 35.671707f, 36.26136f,
	36.84158f, 37.4128f, 37.97543f, 38.529846f, 39.076397f, 39.615406f, 40.14718f, 40.672f,
	41.190136f, 41.701836f, 42.207333f, 42.706844f, 43.20058f, 43.68874f, 44.1715f, 44.649044f,
	45.121536f, 45.589127f, 46.051975f, 46.510216f, 46.96398f, 47.41341f, 47.858616f, 48.299717f,
	48.736828f, 49.17005f, 49.599495f, 50.02525f, 50.44741f, 50.86607f, 51.281307f, 51.693214f,
	52.10186f, 52.507328f, 52.90969f, 53.309013f, 53.705368f, 54.09882f, 54.48943f, 54.877262f,
	55.262367f, 55.644814f, 56.024643f, 56.40192f, 56.776688f, 57.149f, 57.518898f, 57.886433f,
	58.25165f, 58.614594f, 58.975304f, 59.333817f, 59.69018f, 60.04443f, 60.3966f, 60.746727f,
	61.09485f, 61.440998f, 61.785206f, 62.12751f, 62.467937f, 62.80652f, 63.143284f, 63.478264f,
	63.811485f, 64.142975f, 64.47276f, 64.80087f, 65.12733f, 65.452156f, 65.775375f, 66.097015f,
	66.4171f, 66.73565f, 67.05269f, 67.36823f, 67.682304f, 67.99493f, 68.306114f, 68.6159f,
	68.924286f, 69.2313f, 69.53696f, 69.84128f, 70.14428f, 70.44598f, 70.74638f, 71.045525f,
	71.343414f, 71.64006f, 71.935486f, 72.2297f, 72.52272f, 72.81457f, 73.10524f, 73.39477f,
	73.68316f, 73.97042f, 74.25658f, 74.54163f, 74.8256f, 75.1085f, 75.39033f, 75.67111f,
	75.95086f, 76.22958f, 76.507286f, 76.78399f, 77.05969f, 77.33441f, 77.60817f, 77.88096f,
	78.152794f, 78.42368f, 78.69365f, 78.962685f, 79.23081f, 79.49803f, 79.76436f, 80.0298f,
	80.29436f, 80.55805f, 80.820885f, 81.08287f, 81.344f, 81.60431f, 81.86378f, 82.12244f,
	82.38027f, 82.637314f, 82.893555f, 83.149f, 83.40367f, 83.65756f, 83.91069f, 84.163055f,
	84.414665f, 84.66553f, 84.91564f, 85.16503f, 85.41369f, 85.66162f, 85.908844f, 86.15536f,
	86.40116f, 86.64627f, 86.89069f, 87.13442f, 87.37748f, 87.61986f, 87.861565f, 88.102615f,
	88.343f, 88.58274f, 88.82183f, 89.06028f, 89.29809f, 89.53527f, 89.77183f, 90.00776f,
	90.24307f, 90.477776f, 90.71187f, 90.94536f, 91.17825f, 91.41056f, 91.64227f, 91.8734f,
	92.10395f, 92.33392f, 92.563324f, 92.79216f, 93.02043f, 93.24814f, 93.475296f, 93.701904f,
	93.92796f, 94.15348f, 94.37846f, 94.602905f, 94.82682f, 95.0502f, 95.27306f, 95.49541f,
	95.71723f, 95.938545f, 96.15935f, 96.37964f, 96.599434f, 96.81873f, 97.03753f, 97.25584f,
	97.473656f, 97.69099f, 97.90784f, 98.124214f, 98.3401f, 98.55553f, 98.77048f, 98.98496f,
	99.19899f, 99.41255f, 99.62565f, 99.8383f, 100.0505f, 100.262245f, 100.47355f, 100.6844f,
	100.89482f, 101.1048f, 101.31435f, 101.52345f, 101.73214f, 101.94039f, 102.14822f, 102.35563f,
	102.562614f, 102.76919f, 102.97534f, 103.18109f, 103.38643f, 103.591354f, 103.795876f, 104.0f,
};

namespace
{
	// The time of the light's level; 0 for an actor outside any level.
	float LightLevelTime(UActor* light)
	{
		ULevelInfo* info = UObject::TryCast<ULevelInfo>(light->Level());
		return info ? info->TimeSeconds() : 0.0f;
	}

	// LightPeriod, with 0 taken as 1.
	float LightPeriodOrOne(UActor* light)
	{
		// The stored period is a divisor in LightCyclePosition, so a zero byte has to become 1
		// before it gets there.
		const uint8_t period = light->LightPeriod();
		return period == 0 ? 1.0f : float(period);
	}

	// The position of the light's cycle: 40 periods a second, offset by its
	// phase (a full cycle is 1).
	float LightCyclePosition(UActor* light)
	{
		// With a period of 40 this advances by one cycle a second. A phase of 51 adds 0.2 of a
		// cycle.
		return LightLevelTime(light) * 40.0f / LightPeriodOrOne(light) + float(light->LightPhase()) / 255.0f;
	}

	// A brightness scaled by a pulse factor, clamped to a byte.
	uint8_t LightPulseBrightness(UActor* light, float base, float swing)
	{
		const float s = std::sin(2.0f * 3.14159265f * LightCyclePosition(light));
		const float b = float(light->LightBrightness()) * (base + swing * s);
		// Written as a negated test so that NaN also ends up as 0. Converting a negative or NaN
		// float to a byte is undefined, as is converting one too large, hence the cap below.
		if (!(b > 0.0f))
			return 0;
		return uint8_t(std::min(b, 255.0f));
	}

	// The palette of the light's Skin, when the skin is a bitmap with one.
	UPalette* LightSkinPalette(UActor* light)
	{
		UBitmap* skin = UObject::TryCast<UBitmap>(light->Skin());
		return skin ? UObject::TryCast<UPalette>(skin->Palette()) : nullptr;
	}

	// A palette index from a position in the palette: 0 .. 1 covers it; values
	// outside (and NaN) are held to its ends.
	uint64_t LightPaletteIndex(float position, uint64_t count)
	{
		const float scaled = position * float(count);
		// The negated comparison sends NaN to the first entry along with zero and negative
		// positions.
		if (!(scaled > 0.0f))
			return 0;
		// The count must be at least 1, since count - 1 wraps around at 0; GetLightColor turns
		// empty palettes away first. With 256 entries, position 0.5 gives index 128, while
		// position 1 scales to 256 and is held at 255.
		if (scaled >= float(count - 1))
			return count - 1;
		return std::min(uint64_t(scaled), count - 1);
	}

	// Takes the first three bytes of the entry as the colour's x, y and z, scaled to 0 .. 1, and
	// ignores the fourth. The index is not checked here, so it must come from LightPaletteIndex
	// with the same palette's count.
	vec3 LightPaletteColor(const UPalette* palette, uint64_t index)
	{
		uint8_t bytes[4];
		std::memcpy(bytes, &palette->Colors[index], sizeof(bytes));
		return vec3(float(bytes[0]) / 255.0f, float(bytes[1]) / 255.0f, float(bytes[2]) / 255.0f);
	}

	// max(0, v), NaN giving 0, without a branch: the box tests of a query
	// go either way at random.
	inline float LightPositivePart(float v)
	{
#if defined(__SSE__) || defined(_M_X64)
		// The operand order matters: this instruction returns its second operand when either one
		// is NaN, so zero has to stand second.
		return _mm_cvtss_f32(_mm_max_ss(_mm_set_ss(v), _mm_setzero_ps()));
#else
		return v > 0.0f ? v : 0.0f;
#endif
	}

	// On each axis at most one of the two parts is above zero, so their sum is the distance from
	// the point to the box, and 0 between its faces. For a box from 0 to 10, x = 13 gives 3 + 0
	// and x = 4 gives 0 + 0.
	bool LightQueryOverlaps(const vec3& point, float radius, const LightTreeQueryNode& node)
	{
		const float dx = LightPositivePart(point.x - node.BoxMax[0]) + LightPositivePart(node.BoxMin[0] - point.x);
		const float dy = LightPositivePart(point.y - node.BoxMax[1]) + LightPositivePart(node.BoxMin[1] - point.y);
		const float dz = LightPositivePart(point.z - node.BoxMax[2]) + LightPositivePart(node.BoxMin[2] - point.z);
		// Comparing squares spares the square root. A sphere that just touches the box counts as
		// overlapping.
		return dx * dx + dy * dy + dz * dz <= radius * radius;
	}

	// Whether the light pass marks a light of this effect changed in every
	// frame, given whether its type animates it.
	bool LightEffectChangesEveryFrame(UActor* light, uint8_t effect, bool animated)
	{
		switch (effect)
		{
		case 1:
		case 2:
		case 3:
		case 5:
		case 6:
		case 9:
		case 10:
		case 16:
		case 18:
			return true;
		case 4:
			// Effect 4 stands still only when its period is 0 and the light's type does not
			// animate it either.
			return light->LightPeriod() != 0 || animated;
		default:
			return animated;
		}
	}
}

// Must run before the frame's other light work: it advances the frame number CheckLightChange
// compares with, rolls the flicker state GetLightColor reads and rebuilds the tree
// GatherActorLights queries. A null level leaves an empty tree.
void LevelRenderData::UpdateLights(ULevel* level)
{
	LightFrame++;
	Lights.TreeLights.Clear();
	if (level)
	{
		for (UActor* actor : level->Actors)
		{
			// Lights of type 0 or brightness 0 stay out of the tree, so no query can return them.
			if (!RenderSubsystem::HasProperties(actor) || actor->LightType() == 0 || actor->LightBrightness() == 0)
				continue;
			const uint8_t type = actor->LightType();
			// Types 0, 1 and 6 count as steady; the other types change with time.
			const bool animated = type >= 2 && type != 6;
			if (type == 4)
			{
				const float time = LightLevelTime(actor);
				if (time > actor->NextFlickerTime)
				{
					// The next roll is counted from the current time, not from the missed
					// deadline. A flickering light therefore changes at most 25 times a second,
					// and a long frame causes one roll rather than several.
					actor->NextFlickerTime = time + 0.04f;
					// A fair coin from the script generator: its top bit.
					actor->FlickerOn = RandomFloat() >= 0.5f;
				}
			}
			// These lights vary while their stored properties stay the same, so the comparison in
			// CheckLightChange would not notice them. They are stamped as changed here instead.
			if (LightEffectChangesEveryFrame(actor, actor->LightEffect(), animated))
				actor->LightCache.LastChangeFrame = LightFrame;
			// The tree refers to lights by their index in this array, so the array must stay as it
			// is between Build and the last query of the frame.
			Lights.TreeLights.Add(actor);
		}
	}
	Lights.Build();
}

// Detects edits and movement by comparing the light with the copy kept from its last change, and
// stamps LastChangeFrame when they differ. Repeated calls for one light in the same frame cost a
// single comparison.
void LevelRenderData::CheckLightChange(UActor* light)
{
	UActor::LightCacheRecord& cache = light->LightCache;
	if (cache.LastCheckFrame == LightFrame)
		return;
	// Recorded before the early returns below, so an unloaded or unchanged light is not examined
	// again this frame.
	cache.LastCheckFrame = LightFrame;
	// A light the level has not loaded shines on nothing and never changes.
	if (!RenderSubsystem::HasProperties(light))
		return;

	const vec3 location = light->Location();
	const float radius = light->LightRadiusInUnits();
	const uint8_t type = light->LightType();
	const uint8_t effect = light->LightEffect();
	const uint8_t hue = light->LightHue();
	const uint8_t saturation = light->LightSaturation();
	const uint8_t brightness = light->LightBrightness();
	if (location == cache.Location && radius == cache.Radius && type == cache.LightType && effect == cache.LightEffect && hue == cache.LightHue &&
		saturation == cache.LightSaturation && brightness == cache.LightBrightness)
		return;

	cache.Location = location;
	cache.Radius = radius;
	cache.LightType = type;
	cache.LightEffect = effect;
	cache.LightHue = hue;
	cache.LightSaturation = saturation;
	cache.LightBrightness = brightness;
	cache.LastChangeFrame = LightFrame;
}

// Rebuilds the actor's light list only when it is marked dirty or has moved. Changes to the lights
// themselves do not trigger a rebuild here, so whoever needs one must set LightsDirty.
void LevelRenderData::GatherActorLights(UActor* actor)
{
	const vec3 location = actor->Location();
	if (!actor->LightsDirty && location == actor->LightsLocation)
		return;
	actor->LightsDirty = false;
	actor->LightsLocation = location;
	// Cleared before the unlit test, so an actor that has become unlit loses its old lights.
	actor->Lights.Clear();
	if (actor->bUnlit())
		return;

	const vec3 halfSize = (actor->BspLink.BoxMax - actor->BspLink.BoxMin) * 0.5f;
	// The largest half extent serves as the query radius: half sizes of 20, 20 and 50 give 50. The
	// result is only a list of candidates, narrowed down below.
	const float radius = std::max(std::max(halfSize.x, halfSize.y), halfSize.z);
	Lights.Query(location, radius);

	const bool specialLit = actor->bSpecialLit();
	CollisionHash* hash = actor->GetCollisionHash();
	for (UActor* light : Lights.Found)
	{
		if (light->bCorona() || bool(light->bSpecialLit()) != specialLit)
			continue;
		const float reach = light->LightRadiusInUnits();
		const vec3 offset = light->Location() - location;
		// The light must reach the actor's location itself, not merely its box, and a distance
		// exactly equal to the radius is out.
		if (!(reach * reach > dot(offset, offset)))
			continue;
		// Without a collision hash nothing can block the light, so it is kept. The trace comes
		// last and runs only for lights that passed the cheaper tests.
		if (hash && hash->TraceBlocked(light->Location(), location, actor, false, true, true))
			continue;
		actor->Lights.Add(light);
	}
}

// Copies positions and radii into arrays indexed like TreeLights, builds the nodes over them, then
// packs the nodes for queries. It must be run again whenever TreeLights changes, since the indices
// in the nodes point into that array.
void LightTree::Build()
{
	const uint64_t count = TreeLights.Size();
	Order.Resize(count);
	Positions.Resize(count);
	Radii.Resize(count);
	for (uint64_t i = 0; i < count; i++)
	{
		UActor* light = TreeLights[i];
		const vec3 location = light->Location();
		Order[i] = int32_t(i);
		Positions[i] = vec4(location.x, location.y, location.z, 1.0f);
		Radii[i] = light->LightRadiusInUnits();
	}
	Scratch.Clear();
	// Twice the light count, because a partition gathers its front group from the start and its
	// back group from the middle, and either may receive nearly all the lights.
	Scratch.Resize(count * 2);
	Nodes.Clear();
	Root = BuildRange(Order.Data, int32_t(count), Positions.Data, Scratch.Data);
	QueryNodes.Resize(Nodes.Size());
	for (uint64_t i = 0; i < Nodes.Size(); i++)
	{
		const LightTreeNode& node = Nodes[i];
		LightTreeQueryNode& packed = QueryNodes[i];
		for (int axis = 0; axis < 3; axis++)
		{
			packed.BoxMin[axis] = node.BoxMin[axis];
			packed.BoxMax[axis] = node.BoxMax[axis];
		}
		// A first child of -1 marks a leaf, and the other field then holds the light's index
		// instead of the second child.
		packed.FirstChild = node.LightIndex != -1 ? -1 : node.FirstChild;
		packed.SecondOrLight = node.LightIndex != -1 ? node.LightIndex : node.SecondChild;
	}
}

// Builds the subtree over a run of light indices, reordering the run in place, and returns its
// node's index, or -1 for an empty run. One scratch buffer serves the whole recursion because each
// call has finished with it before it descends.
int32_t LightTree::BuildRange(int32_t* indices, int32_t count, const vec4* positions, int32_t* scratch)
{
	if (count <= 0)
		return -1;

	vec3 boxMin = vec3(0.0f);
	vec3 boxMax = vec3(0.0f);
	vec3 sum = vec3(0.0f);
	for (int32_t i = 0; i < count; i++)
	{
		const int32_t index = indices[i];
		const vec3 position = positions[index].xyz();
		const float radius = Radii[index];
		const vec3 low = position - vec3(radius);
		const vec3 high = position + vec3(radius);
		if (i == 0)
		{
			boxMin = low;
			boxMax = high;
		}
		else
		{
			boxMin = vec3(std::min(boxMin.x, low.x), std::min(boxMin.y, low.y), std::min(boxMin.z, low.z));
			boxMax = vec3(std::max(boxMax.x, high.x), std::max(boxMax.y, high.y), std::max(boxMax.z, high.z));
		}
		sum = sum + position;
	}
	// The margin gives even a light of radius 0 a box with some volume.
	boxMin = boxMin - vec3(0.1f);
	boxMax = boxMax + vec3(0.1f);
	const vec3 mean = sum / float(count);

	LightTreeNode node;
	node.BoxMin = boxMin;
	node.BoxMax = boxMax;
	node.BoxCenter = (boxMin + boxMax) * 0.5f;
	node.BoxHalfSize = (boxMax - boxMin) * 0.5f;

	if (count == 1)
	{
		node.LightIndex = indices[0];
		Nodes.Add(node);
		return int32_t(Nodes.Size() - 1);
	}

	// The axes by the box's extent, largest first; equal extents keep x, y, z.
	const vec3 extent = boxMax - boxMin;
	int axes[3] = { 0, 1, 2 };
	for (int i = 1; i < 3; i++)
	{
		for (int j = i; j > 0 && extent[axes[j]] > extent[axes[j - 1]]; j--)
			std::swap(axes[j], axes[j - 1]);
	}

	// Used when no axis separates the lights, as when they all share one position. Halving by
	// count leaves both sides non-empty, so the recursion still ends.
	int32_t firstCount = count / 2;
	for (int axis : axes)
	{
		int32_t front = 0;
		int32_t back = 0;
		for (int32_t i = 0; i < count; i++)
		{
			const int32_t index = indices[i];
			// Splits at the mean position, not the box centre. Positions 0, 10 and 20 have the
			// mean 10, so 10 and 20 go to the front and 0 to the back.
			if (positions[index][axis] - mean[axis] >= 0.0f)
				scratch[front++] = index;
			else
				scratch[count + back++] = index;
		}
		// A split that leaves one side empty would recurse on the same run, so the next longest
		// axis is tried instead.
		if (front > 0 && back > 0)
		{
			std::copy(scratch, scratch + front, indices);
			std::copy(scratch + count, scratch + count + back, indices + front);
			firstCount = front;
			break;
		}
	}

	node.FirstChild = BuildRange(indices, firstCount, positions, scratch);
	node.SecondChild = BuildRange(indices + firstCount, count - firstCount, positions, scratch);
	// Added after both children, so a parent always has a higher index than its subtrees and the
	// root is the last node.
	Nodes.Add(node);
	return int32_t(Nodes.Size() - 1);
}

// Leaves the candidates in Found, which the next query overwrites. The root's box is not tested,
// so a tree of one light returns it for any point; callers must measure the distance themselves.
void LightTree::Query(const vec3& point, float radius)
{
	Found.Clear();
	if (Root != -1)
		QueryNode(point, radius, Root);
}

void LightTree::QueryNode(const vec3& point, float radius, int32_t node)
{
	// Depth first, as a recursion into the first child and a loop over the
	// second would go: a node's light, then its first subtree, then its
	// second. A leaf child that would be visited next gives its light at
	// once; the second children that wait for their turn are kept on a
	// stack as deep as the tree can be. The walk reads the packed copy of
	// the nodes (QueryNodes).
	if (QueryStack.Size() < Nodes.Size())
		QueryStack.Resize(Nodes.Size());
	const LightTreeQueryNode* nodes = QueryNodes.Data;
	int32_t* stack = QueryStack.Data;
	uint64_t waiting = 0;
	while (true)
	{
		const LightTreeQueryNode& current = nodes[node];
		const int32_t first = current.FirstChild;
		const int32_t second = current.SecondOrLight;
		if (first == -1)
		{
			Found.Add(TreeLights[uint64_t(second)]);
		}
		else
		{
			const LightTreeQueryNode& firstNode = nodes[first];
			const LightTreeQueryNode& secondNode = nodes[second];
			bool intoFirst = LightQueryOverlaps(point, radius, firstNode);
			bool intoSecond = LightQueryOverlaps(point, radius, secondNode);
			// The first child's light is next in visiting order, so it can be added without going
			// through the loop again.
			if (intoFirst && firstNode.FirstChild == -1)
			{
				Found.Add(TreeLights[uint64_t(firstNode.SecondOrLight)]);
				intoFirst = false;
			}
			// Only allowed when no first subtree is still to be walked; otherwise this light would
			// come before that subtree's lights and change the order of Found.
			if (intoSecond && !intoFirst && secondNode.FirstChild == -1)
			{
				Found.Add(TreeLights[uint64_t(secondNode.SecondOrLight)]);
				intoSecond = false;
			}
			// The slot is written every time, but the counter moves only if both children remain
			// to be visited, which avoids a hard-to-predict branch.
			stack[waiting] = second;
			waiting += uint64_t(intoFirst & intoSecond);
			if (intoFirst | intoSecond)
			{
				node = intoFirst ? first : second;
				continue;
			}
		}
		if (waiting == 0)
			return;
		// This node passed its overlap test before it was put on the stack, so it is not tested
		// again.
		node = stack[--waiting];
	}
}

// The same test as LightQueryOverlaps for a box held in vectors; touching counts here too.
bool SphereOverlapsBox(const vec3& point, float radius, const vec3& boxMin, const vec3& boxMax)
{
	const float dx = LightPositivePart(point.x - boxMax.x) + LightPositivePart(boxMin.x - point.x);
	const float dy = LightPositivePart(point.y - boxMax.y) + LightPositivePart(boxMin.y - point.y);
	const float dz = LightPositivePart(point.z - boxMax.z) + LightPositivePart(boxMin.z - point.z);
	return dx * dx + dy * dy + dz * dz <= radius * radius;
}

// Saturation works in reverse: 0 gives the pure hue and 250 or more gives grey. Channels peak at
// 104 / 255, about 0.41, the top of the brightness curve.
vec3 HsbToColor(uint8_t hue, uint8_t saturation, uint8_t brightness)
{
	if (saturation >= 250)
		return vec3(BrightnessCurve[brightness] / 255.0f);
	if (brightness == 0)
		return vec3(0.0f);

	const float g = BrightnessCurve[brightness];
	float h = float(saturation) * 0.4f;
	if (h > 32.0f)
		h += 2.0f;
	// Level of the weakest channel, scaled with the brightness so that the hue keeps its
	// proportions. Saturation 100 gives 40, raised to 42, and at full brightness it stays 42
	// against a peak of 104.
	h = h * g / 104.0f;
	const float sector = float(hue) * 0.0117647061f;
	// Position within the current third of the hue circle, each third being 85 steps. Hue 0 gives
	// t = 0 and a red peak; hue 85 starts the second third with t = 0 and a green peak.
	const float t = sector - std::trunc(sector);

	const float rising = ((1.0f - t) * h + t * g) / 255.0f;
	const float falling = ((1.0f - t) * g + t * h) / 255.0f;
	const float floor = h / 255.0f;
	if (hue < 85)
		return vec3(falling, rising, floor);
	if (hue < 170)
		return vec3(floor, falling, rising);
	return vec3(rising, floor, falling);
}

// Evaluates the light's colour at the current level time. Types that are dark at the moment return
// black, and those that are lit fall through to the steady colour at the end.
vec3 GetLightColor(UActor* light)
{
	const uint8_t type = light->LightType();
	switch (type)
	{
	case 2:
		// The factor runs from 0.3 to 1, so a brightness of 200 swings between 60 and 200. Type 7
		// below swings less, between 120 and 200.
		return HsbToColor(light->LightHue(), light->LightSaturation(), LightPulseBrightness(light, 0.65f, 0.35f));
	case 7:
		return HsbToColor(light->LightHue(), light->LightSaturation(), LightPulseBrightness(light, 0.8f, 0.2f));
	case 3:
		// Lit for one whole cycle and dark for the next: with a period of 40, one second on and
		// one second off.
		if (!(std::fmod(LightCyclePosition(light), 2.0f) < 1.0f))
			return vec3(0.0f);
		break;
	case 4:
		// The state was rolled in UpdateLights, so every caller within a frame sees the same one.
		if (!light->FlickerOn)
			return vec3(0.0f);
		break;
	case 5:
		// A tenth of a second on, a tenth off. Period and phase play no part, so such lights in
		// one level blink together.
		if (!(std::fmod(LightLevelTime(light) * 10.0f, 2.0f) < 1.0f))
			return vec3(0.0f);
		break;
	case 8:
	case 9:
	{
		const float lifeSpan = light->LifeSpan();
		if (!(lifeSpan > 0.0f))
			return vec3(0.0f);
		UPalette* palette = LightSkinPalette(light);
		if (!palette || palette->Colors.Size() == 0)
			return vec3(0.0f);
		const uint64_t count = palette->Colors.Size();
		float position = 0.0f;
		if (type == 8)
		{
			// Through the palette as the light's life runs out; a class
			// without a default life stays on the first colour.
			const float defaultLifeSpan = light->DefaultLifeSpan();
			// Runs from the palette's end to its start: with a default life of 4 and 1 left, the
			// position is 0.25, index 64 of 256.
			if (defaultLifeSpan > 0.0f)
				position = lifeSpan / defaultLifeSpan;
		}
		else
		{
			const float cycle = LightCyclePosition(light);
			position = cycle - std::floor(cycle);
		}
		// The palette colour is returned as it stands; hue, saturation and brightness do not
		// affect it.
		return LightPaletteColor(palette, LightPaletteIndex(position, count));
	}
	default:
		break;
	}
	return HsbToColor(light->LightHue(), light->LightSaturation(), light->LightBrightness());
}
