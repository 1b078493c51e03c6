// The natives of script class Decal: AttachDecal lays the decal on the
// surface behind it, DetachDecal takes it off. Deus Ex's AttachDecal answers
// with a bool, every other game's with the decal's LevelInfo (None on
// failure).
#include "natives/nativeregistrars.h"

#include "core/errors.h"
#include "core/runninggame.h"
#include "level/actors.h"
#include "vm/nativebinding.h"

#include <optional>

namespace
{
	const char* const DecalClass = "Decal";

	UDecal* SelfDecal(UObject* self)
	{
		UDecal* decal = UObject::Cast<UDecal>(self);
		if (!decal)
			ThrowError("Accessed None");
		return decal;
	}

	// The direction is the native's own copy: a random one chosen for an
	// omitted or zero direction never reaches the script.
	UObject* Attach(UObject* self, float traceDistance, const std::optional<vec3>& decalDirection)
	{
		UDecal* decal = SelfDecal(self);
		vec3 direction = decalDirection.value_or(vec3(0.0f));
		return decal->AttachDecal(traceDistance, direction);
	}

	void AttachDecal(UObject* self, float traceDistance, std::optional<vec3> decalDirection, UObject*& result)
	{
		result = Attach(self, traceDistance, decalDirection);
	}

	void AttachDecalDeusEx(UObject* self, float traceDistance, std::optional<vec3> decalDirection, BitfieldBool& result)
	{
		result = Attach(self, traceDistance, decalDirection) != nullptr;
	}

	void DetachDecal(UObject* self)
	{
		SelfDecal(self)->DetachDecal();
	}
}

void RegisterDecalNatives()
{
	if (RunningGame().IsDeusEx())
		RegisterVMNativeFunc_3(DecalClass, "AttachDecal", &AttachDecalDeusEx, 0);
	else
		RegisterVMNativeFunc_3(DecalClass, "AttachDecal", &AttachDecal, 0);
	RegisterVMNativeFunc_0(DecalClass, "DetachDecal", &DetachDecal, 0);
}
