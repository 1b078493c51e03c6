#pragma once

#include "package/nativeclassdecl.h"

#include <vector>

// The drawing context of the extension windows (script class GC): an origin
// added to every drawing position and a clip rectangle with a stack of saved
// ones. A plain object, not an extension object.
class UGC : public UObject
{
	QE_NATIVE_CLASS(UGC)
public:
	using UObject::UObject;

	struct ClipRectangle
	{
		float Left = 0.0f;
		float Top = 0.0f;
		float Right = 0.0f;
		float Bottom = 0.0f;
	};

	float OriginX = 0.0f;
	float OriginY = 0.0f;
	ClipRectangle ClipRect;
	std::vector<ClipRectangle> ClipStack;
};
