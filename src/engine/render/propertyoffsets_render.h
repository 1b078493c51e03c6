#pragma once

#include "package/propertyoffset.h"

// The bound properties of Engine.RenderIterator.
// One table per script class, one member per property name, in binding order;
// the process-wide instances start unbound and are bound once at start-up.

// Engine.RenderIterator
struct PropertyOffsets_RenderIterator
{
	PropertyOffset Frame;
	PropertyOffset Index;
	PropertyOffset MaxItems;
	PropertyOffset Observer;
};
inline PropertyOffsets_RenderIterator PropOffsets_RenderIterator;
