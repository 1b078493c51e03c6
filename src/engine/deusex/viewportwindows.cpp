/*
 * Answers the renderer's questions about the extension windows through the ViewportWindows
 * interface. A single adapter object is installed, and its calls receive plain objects that it
 * casts to the window class they need. For an object of another class the getters return false and
 * the setters do nothing. Values kept as script properties are read through the property offsets,
 * the others through the window's own members and accessors.
 */
#include "deusex/viewportwindows.h"

#include "deusex/windows.h"
#include "deusex/windowunits.h"
#include "level/actor.h"
#include "package/propertyoffset.h"
#include "package/ufield.h"
#include "render/viewportwindows.h"

namespace
{
	// The extension windows as the renderer sees them: the root's render
	// viewport, the windows' layout offsets and the viewport windows' cameras.
	class ExtensionViewportWindows : public ViewportWindows
	{
	public:
		// The output is written only when the result is true, so a caller has to test the result
		// before reading it. A root on which no render viewport has been set also answers false.
		bool GetRenderViewport(UObject* root, RootRenderViewport& out) override
		{
			URootWindow* window = UObject::TryCast<URootWindow>(root);
			if (!window || !window->RenderViewportSet)
				return false;
			out.RenderX = PropertyRef<float>(window, PropOffsets_RootWindow.renderX);
			out.RenderY = PropertyRef<float>(window, PropOffsets_RootWindow.renderY);
			out.RenderWidth = PropertyRef<float>(window, PropOffsets_RootWindow.renderWidth);
			out.RenderHeight = PropertyRef<float>(window, PropOffsets_RootWindow.renderHeight);
			out.Width = window->Width();
			out.Height = window->Height();
			out.OffsetX = window->AlignOffsetX;
			out.OffsetY = window->AlignOffsetY;
			return true;
		}

		void SetRenderViewport(UObject* root, float x, float y, float width, float height) override
		{
			if (URootWindow* window = UObject::TryCast<URootWindow>(root))
				window->SetRenderViewport(x, y, width, height);
		}

		void ClearRenderViewport(UObject* root) override
		{
			if (URootWindow* window = UObject::TryCast<URootWindow>(root))
				window->ResetRenderViewport();
		}

		vec2 ToRootCoordinates(UObject* window, UObject* root, const vec2& point) override
		{
			// A null or an object that is no window drops its half of the conversion, and the
			// point then counts as being in the top window's coordinates on that side.
			return ConvertCoordinates(UObject::TryCast<UWindow>(window), point, UObject::TryCast<UWindow>(root));
		}

		// Copies the whole camera description of a viewport window in one call; for another kind
		// of object the output stays untouched.
		bool GetCamera(UObject* object, ViewportWindowCamera& out) override
		{
			UViewportWindow* window = UObject::TryCast<UViewportWindow>(object);
			if (!window)
				return false;
			const PropertyOffsets_ViewportWindow& p = PropOffsets_ViewportWindow;
			out.Width = window->Width();
			out.Height = window->Height();
			out.bClearZ = PropertyBool(window, p.bClearZ);
			// The property holds a plain object, so one that is no actor, like an empty property,
			// gives a null OriginActor. The same goes for WatchActor below.
			out.OriginActor = UObject::TryCast<UActor>(PropertyRef<UObject*>(window, p.originActor));
			out.RelLocation = PropertyRef<vec3>(window, p.relLocation);
			out.bUseEyeHeight = PropertyBool(window, p.bUseEyeHeight);
			out.Location = PropertyRef<vec3>(window, p.Location);
			out.Rotation = PropertyRef<Rotator>(window, p.Rotation);
			out.bUseViewRotation = PropertyBool(window, p.bUseViewRotation);
			out.WatchActor = UObject::TryCast<UActor>(PropertyRef<UObject*>(window, p.watchActor));
			out.bWatchEyeHeight = PropertyBool(window, p.bWatchEyeHeight);
			out.RelRotation = PropertyRef<Rotator>(window, p.relRotation);
			return true;
		}
	};
}

void InstallDeusExViewportWindows()
{
	// Static, because Install is handed only the address: the adapter has to live on after this
	// function returns.
	static ExtensionViewportWindows windows;
	ViewportWindows::Install(&windows);
}
