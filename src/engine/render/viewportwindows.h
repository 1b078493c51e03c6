#pragma once

#include "core/rotator.h"
#include "core/vec.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

class UActor;
class UObject;

// The 3D view area that the root window of Deus Ex's extension windows was
// given, in root-window units, with the root's size and its placement offset
// inside the viewport.
struct RootRenderViewport
{
	float RenderX = 0.0f;
	float RenderY = 0.0f;
	float RenderWidth = 0.0f;
	float RenderHeight = 0.0f;
	float Width = 0.0f;
	float Height = 0.0f;
	float OffsetX = 0.0f;
	float OffsetY = 0.0f;
};

// The camera properties of a viewport window.
struct ViewportWindowCamera
{
	float Width = 0.0f;
	float Height = 0.0f;
	bool bClearZ = false;
	UActor* OriginActor = nullptr;
	vec3 RelLocation;
	bool bUseEyeHeight = false;
	vec3 Location;
	Rotator Rotation;
	bool bUseViewRotation = false;
	UActor* WatchActor = nullptr;
	bool bWatchEyeHeight = false;
	Rotator RelRotation;
};

// What the renderer reads and sets of Deus Ex's extension windows. The
// window system installs its answers; the base answers that there are no
// such windows.
class ViewportWindows
{
public:
	virtual ~ViewportWindows() = default;

	// The root's render viewport; false while none is set.
	virtual bool GetRenderViewport(UObject* /*root*/, RootRenderViewport& /*out*/) { return false; }
	virtual void SetRenderViewport(UObject* /*root*/, float /*x*/, float /*y*/, float /*width*/, float /*height*/) {}
	virtual void ClearRenderViewport(UObject* /*root*/) {}
	// The window system's scale for a viewport height.
	virtual float WindowScale(int32_t viewportHeight) { return std::max(1.0f, std::round(viewportHeight / 600.0f)); }
	// A point of the window in the coordinates of the root window.
	virtual vec2 ToRootCoordinates(UObject* /*window*/, UObject* /*root*/, const vec2& point) { return point; }
	// The camera of a viewport window; false when the object is none.
	virtual bool GetCamera(UObject* /*window*/, ViewportWindowCamera& /*out*/) { return false; }

	// The installed answers, or the base ones when none are installed.
	static ViewportWindows& Get()
	{
		static ViewportWindows none;
		return installed ? *installed : none;
	}
	// Installs answers (kept by pointer; null removes them).
	static void Install(ViewportWindows* windows) { installed = windows; }

private:
	static inline ViewportWindows* installed = nullptr;
};
