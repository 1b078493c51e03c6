// The natives of script class Actor that give an actor's render box, and the
// two box natives the Harry Potter titles declare, kept as placeholders until
// those titles' own natives replace them.

#include "natives/actornatives.h"

#include "core/coords.h"
#include "core/logger.h"
#include "core/mat.h"
#include "core/runninggame.h"
#include "level/actor.h"
#include "vm/nativebinding.h"

#include <cstdint>
#include <optional>

namespace
{
	const char* const ActorClass = "Actor";

	// The script struct BoundingBox: Min, Max and the byte IsValid, packed as
	// the script lays it out.
#pragma pack(push, 1)
	struct BoundingBoxRecord
	{
		float Min[3];
		float Max[3];
		uint8_t IsValid;
	};
#pragma pack(pop)

	// The stored render box (recomputed first when asked to, or when a place
	// or a turn is given); with a place or a turn, that world box moved to the
	// place and turned (the missing one is the actor's own).
	void GetBoundingBox(UObject* self, vec3& min, vec3& max, std::optional<bool> recompute, std::optional<vec3> location, std::optional<Rotator> rotation, BitfieldBool& result)
	{
		UActor* actor = UObject::Cast<UActor>(self);
		if (!actor)
		{
			result = false;
			return;
		}
		if (recompute.value_or(false) || location || rotation)
			actor->UpdateRenderBounds();
		Box box{ actor->BspLink.BoxMin, actor->BspLink.BoxMax, true };
		if (location || rotation)
		{
			vec3 place = location ? *location : actor->Location();
			Rotator turn = rotation ? *rotation : actor->Rotation();
			mat4 m = mat4::Multiply(mat4::Translate(place.x, place.y, place.z), Coords::FromRotator(turn).AxesMatrix());
			box = box.TransformBy(m);
		}
		min = box.Min;
		max = box.Max;
		result = true;
	}

	void GetWorldCollisionBox(UObject* self, std::optional<bool> unused, BoundingBoxRecord& result)
	{
		(void)unused;
		UActor* actor = UObject::Cast<UActor>(self);
		Box box = actor ? actor->GetWorldCollisionBox() : Box();
		for (int i = 0; i < 3; i++)
		{
			result.Min[i] = box.Min[i];
			result.Max[i] = box.Max[i];
		}
		result.IsValid = box.IsValid ? 1 : 0;
	}

	void GetRenderExtent(UObject* self, vec3& result)
	{
		(void)self;
		LogUnimplemented("Actor.GetRenderExtent");
		result = vec3(100.0f, 100.0f, 100.0f);
	}
}

void RegisterActorBoundsNatives()
{
	const GameLaunchInfo& game = RunningGame();

	RegisterVMNativeFunc_6(ActorClass, "GetBoundingBox", &GetBoundingBox, 724);
	if (game.IsHP1() || game.IsHP2())
	{
		RegisterVMNativeFunc_2(ActorClass, "GetWorldCollisionBox", &GetWorldCollisionBox, 286);
		RegisterVMNativeFunc_1(ActorClass, "GetRenderExtent", &GetRenderExtent, 274);
	}
}
