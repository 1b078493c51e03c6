#include "deusex/viewportwindows.h"

#include "deusex/windows.h"
#include "deusex/windowunits.h"
#include "deusex/windowwalk.h"
#include "level/actor.h"
#include "package/propertyoffset.h"
#include "package/ufield.h"
#include "render/viewportwindows.h"

namespace
{
	// The window's script property of that name; "Property offset out of
	// bounds!" when its class has none.
	template<typename T>
	T& WindowProperty(UObject* window, const char* name)
	{
		return PropertyRef<T>(window, FindPropertyOffset(window->Class, name));
	}

	bool WindowBool(UObject* window, const char* name)
	{
		return PropertyBool(window, FindPropertyOffset(window->Class, name));
	}

	// Adds (sign 1) or takes off (sign -1) the layout offsets of the window
	// and each of its parents below the top window.
	void AddLayoutChain(UObject* window, vec2& p, float sign)
	{
		UObject* w = window;
		WindowWalk walk;
		while (w)
		{
			walk.Step();
			UObject* parent = WindowProperty<UObject*>(w, "parentOwner");
			if (!parent)
				break;
			UWindow* window = UObject::Cast<UWindow>(w);
			p.x += sign * window->AlignOffsetX;
			p.y += sign * window->AlignOffsetY;
			w = parent;
		}
	}

	// The extension windows as the renderer sees them: the root's render
	// viewport, the windows' layout offsets and the viewport windows' cameras.
	class ExtensionViewportWindows : public ViewportWindows
	{
	public:
		bool GetRenderViewport(UObject* root, RootRenderViewport& out) override
		{
			URootWindow* window = UObject::TryCast<URootWindow>(root);
			if (!window || !window->RenderViewportSet)
				return false;
			out.RenderX = WindowProperty<float>(root, "renderX");
			out.RenderY = WindowProperty<float>(root, "renderY");
			out.RenderWidth = WindowProperty<float>(root, "renderWidth");
			out.RenderHeight = WindowProperty<float>(root, "renderHeight");
			out.Width = WindowProperty<float>(root, "Width");
			out.Height = WindowProperty<float>(root, "Height");
			out.OffsetX = window->AlignOffsetX;
			out.OffsetY = window->AlignOffsetY;
			return true;
		}

		void SetRenderViewport(UObject* root, float x, float y, float width, float height) override
		{
			URootWindow* window = UObject::TryCast<URootWindow>(root);
			if (!window)
				return;
			WindowProperty<float>(root, "renderX") = x;
			WindowProperty<float>(root, "renderY") = y;
			WindowProperty<float>(root, "renderWidth") = width;
			WindowProperty<float>(root, "renderHeight") = height;
			window->RenderViewportSet = true;
		}

		void ClearRenderViewport(UObject* root) override
		{
			if (URootWindow* window = UObject::TryCast<URootWindow>(root))
				window->RenderViewportSet = false;
		}

		vec2 ToRootCoordinates(UObject* window, UObject* root, const vec2& point) override
		{
			// Up from the window to the top adding each layout offset, then
			// down to the root by taking the root's chain off again.
			vec2 p = point;
			AddLayoutChain(window, p, 1.0f);
			AddLayoutChain(root, p, -1.0f);
			return p;
		}

		float WindowScale(int32_t viewportHeight) override
		{
			return WindowUnitsFor(0, viewportHeight).Scale;
		}

		bool GetCamera(UObject* window, ViewportWindowCamera& out) override
		{
			if (!window)
				return false;
			out.Width = WindowProperty<float>(window, "Width");
			out.Height = WindowProperty<float>(window, "Height");
			out.bClearZ = WindowBool(window, "bClearZ");
			out.OriginActor = UObject::TryCast<UActor>(WindowProperty<UObject*>(window, "originActor"));
			out.RelLocation = WindowProperty<vec3>(window, "relLocation");
			out.bUseEyeHeight = WindowBool(window, "bUseEyeHeight");
			out.Location = WindowProperty<vec3>(window, "Location");
			out.Rotation = WindowProperty<Rotator>(window, "Rotation");
			out.bUseViewRotation = WindowBool(window, "bUseViewRotation");
			out.WatchActor = UObject::TryCast<UActor>(WindowProperty<UObject*>(window, "watchActor"));
			out.bWatchEyeHeight = WindowBool(window, "bWatchEyeHeight");
			out.RelRotation = WindowProperty<Rotator>(window, "relRotation");
			return true;
		}
	};
}

void InstallDeusExViewportWindows()
{
	static ExtensionViewportWindows windows;
	ViewportWindows::Install(&windows);
}
