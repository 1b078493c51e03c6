#pragma once

#include "package/propertyoffset.h"

// The bound properties of Engine.Canvas and Engine.RenderIterator.
// One table per script class, one member per property name, in binding order;
// the process-wide instances start unbound and are bound once at start-up.

// Engine.Canvas
struct PropertyOffsets_Canvas
{
	PropertyOffset BigFont;
	PropertyOffset ClipX;
	PropertyOffset ClipY;
	PropertyOffset CurX;
	PropertyOffset CurY;
	PropertyOffset CurYL;
	PropertyOffset DrawColor;
	PropertyOffset Font;
	PropertyOffset FramePtr;
	PropertyOffset LargeFont;
	PropertyOffset MedFont;
	PropertyOffset OrgX;
	PropertyOffset OrgY;
	PropertyOffset RenderPtr;
	PropertyOffset SizeX;
	PropertyOffset SizeY;
	PropertyOffset SmallFont;
	PropertyOffset SpaceX;
	PropertyOffset SpaceY;
	PropertyOffset Style;
	PropertyOffset Viewport;
	PropertyOffset Z;
	PropertyOffset bCenter;
	PropertyOffset bNoSmooth;
};
inline PropertyOffsets_Canvas PropOffsets_Canvas;

// Engine.RenderIterator
struct PropertyOffsets_RenderIterator
{
	PropertyOffset Frame;
	PropertyOffset Index;
	PropertyOffset MaxItems;
	PropertyOffset Observer;
};
inline PropertyOffsets_RenderIterator PropOffsets_RenderIterator;
