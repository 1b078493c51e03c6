#pragma once

#include "level/propertyoffsets_actor.h"

#include <cstdint>

namespace qetest
{
	// Binds the eight light bytes of Actor (LightRadius, LightType,
	// LightEffect, LightBrightness, LightHue, LightSaturation, LightPeriod,
	// LightPhase, in that order) to consecutive bytes of a test's own property
	// layout, starting at offset.
	inline void BindActorLightBytes(uint64_t offset)
	{
		PropertyOffset* const bytes[] = { &PropOffsets_Actor.LightRadius, &PropOffsets_Actor.LightType, &PropOffsets_Actor.LightEffect,
			&PropOffsets_Actor.LightBrightness, &PropOffsets_Actor.LightHue, &PropOffsets_Actor.LightSaturation, &PropOffsets_Actor.LightPeriod,
			&PropOffsets_Actor.LightPhase };
		for (PropertyOffset* property : bytes)
			*property = { offset++, 1 };
	}
}
