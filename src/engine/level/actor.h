#pragma once

#include "core/array.h"
#include "core/nativeclassdecl.h"
#include "core/vec.h"

#include <cstdint>

struct BspNode;

// The native side of every actor: the engine-side state that the level, the
// collision hash and the renderers keep per actor beside its script
// properties.
class UActor : public UObject
{
	QE_NATIVE_CLASS(UActor)
public:
	using UObject::UObject;

	// The light values as the renderer last saw them, and when they changed.
	struct LightCacheRecord
	{
		vec3 Location;
		// The light radius in world units.
		float Radius = 0.0f;
		uint8_t LightType = 0;
		uint8_t LightEffect = 0;
		uint8_t LightHue = 0;
		uint8_t LightSaturation = 0;
		uint8_t LightBrightness = 0;
		int32_t LastChangeFrame = -1;
		int32_t LastCheckFrame = -1;
		// Keeps one light from being collected twice in one pass.
		int32_t GatherMark = -1;
	};

	struct LightColorRecord
	{
		vec3 Color;
		// A negative first factor: not computed yet.
		float Factors[3] = { -1.0f, -1.0f, -1.0f };
	};

	// Where the actor is linked into its level's BSP tree.
	struct BspLinkRecord
	{
		vec3 BoxMin;
		vec3 BoxMax;
		uint8_t Shape = 1;
		BspNode* Node = nullptr;
		UActor* Prev = nullptr;
		UActor* Next = nullptr;
	};

	// Two remembered animation frames of one channel and their blend weight;
	// a negative weight means nothing is remembered.
	struct AnimTweenRecord
	{
		int32_t Frame0 = 0;
		int32_t Frame1 = 0;
		float Weight = -1.0f;
	};

	// Set while the actor is entered in its level's collision hash, with the
	// box (centre and half-size) it was entered with.
	bool InCollisionHash = false;
	vec3 HashedCenter;
	vec3 HashedExtent;
	// The number of the last collision-hash query that met the actor.
	int32_t CollisionQueryMark = -1;
	LightCacheRecord LightCache;
	// Whether a flickering light is lit in the current frame.
	bool FlickerOn = false;
	LightColorRecord LightColor;
	BspLinkRecord BspLink;
	// The main animation channel and four blend channels.
	AnimTweenRecord AnimTween[5];
	// The actor's index in its level's actor list; -1 until the level is loaded
	// or the actor spawned.
	int32_t LevelIndex = -1;
	// The actors this actor owns, and the actors based on it.
	Array<UActor*> Children;
	Array<UActor*> Attached;
	// Touching a surface whose material is "Ladder", with that surface's normal.
	bool OnLadder = false;
	vec3 LadderNormal;
};
