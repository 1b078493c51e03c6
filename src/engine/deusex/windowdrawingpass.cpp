/*
 * Draws the engine's root window and the tree below it through one graphics context.
 * PrepareRootWindow brings the focus and the root's placement up to date, and DrawRootWindow sets
 * up the device and the clip rectangle before starting the recursion. DrawExtensionWindow draws a
 * window, then its children from first to last, then the window's post-draw step. Before each of a
 * window's two steps the context is filled again from that window, so settings made by another
 * don't carry over. With window debugging on, a list of the visible windows is drawn last.
 */
#include "deusex/windowdrawingpass.h"

#include "deusex/graphicscontext.h"
#include "deusex/windowhost.h"
#include "deusex/windows.h"
#include "deusex/windowunits.h"
#include "deusex/windowwalk.h"
#include "package/textures.h"
#include "package/uproperty.h"
#include "render/renderclasses.h"
#include "render/renderdevice.h"
#include "render/renderhost.h"
#include "render/rendersubsystem.h"
#include "vm/scripterrors.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace
{
	constexpr int MaxDrawDepth = 2000;
	int DrawDepth = 0;

	// One counter serves both the drawing and the debug list, which run one after the other. As
	// the destructor is skipped when the constructor throws, the count is taken back before
	// raising.
	class DrawDepthGuard
	{
	public:
		DrawDepthGuard()
		{
			if (++DrawDepth > MaxDrawDepth) [[unlikely]]
			{
				--DrawDepth;
				RaiseScriptError("The window links form a cycle");
			}
		}
		~DrawDepthGuard() { --DrawDepth; }
		DrawDepthGuard(const DrawDepthGuard&) = delete;
		DrawDepthGuard& operator=(const DrawDepthGuard&) = delete;
	};

	// Zeroes a property whose values are plain bytes, whatever its type; a
	// class without it, or with a value of another kind, keeps it.
	void ClearPlainProperty(UObject* object, const char* name)
	{
		NameString propertyName(name);
		if (!object->HasProperty(propertyName))
			return;
		UProperty* property = object->GetProperty(propertyName);
		// A missing property gets the largest possible reach, so the test below turns it away
		// together with values that go past the object's data, and the null pointer isn't used.
		// For an offset of 40 and a reach of 56, 16 bytes are cleared.
		const uint64_t reach = property ? property->PlainReach() : ~uint64_t(0);
		if (reach > object->PropertyData.Size)
			return;
		std::memset(static_cast<uint8_t*>(object->PropertyData.Data) + property->DataOffset, 0, size_t(reach - property->DataOffset));
	}

	URootWindow* EngineRoot()
	{
		return UObject::TryCast<URootWindow>(RenderHost::Get().RootWindow());
	}

	UGC* EngineGC()
	{
		WindowHost* host = GetWindowHost();
		return host ? UObject::TryCast<UGC>(host->GraphicsContext()) : nullptr;
	}

	// The native class of a window, most derived first.
	const char* NativeClassNameOf(UWindow* window)
	{
#define QE_WINDOW_CLASS(T) \
	if (dynamic_cast<T*>(window)) \
		return T::NativeClassName;
		// A cast to a base class also succeeds for a derived object, so the order decides the
		// name: with UModalWindow tested before URootWindow, the root would be listed as a modal
		// window. A new entry has to stand above its base classes.
		QE_WINDOW_CLASS(URootWindow)
		QE_WINDOW_CLASS(UModalWindow)
		QE_WINDOW_CLASS(URadioBoxWindow)
		QE_WINDOW_CLASS(UClipWindow)
		QE_WINDOW_CLASS(UTabGroupWindow)
		QE_WINDOW_CLASS(UCheckboxWindow)
		QE_WINDOW_CLASS(UToggleWindow)
		QE_WINDOW_CLASS(UButtonWindow)
		QE_WINDOW_CLASS(UEditWindow)
		QE_WINDOW_CLASS(ULargeTextWindow)
		QE_WINDOW_CLASS(UTextLogWindow)
		QE_WINDOW_CLASS(UTextWindow)
		QE_WINDOW_CLASS(UViewportWindow)
		QE_WINDOW_CLASS(UTileWindow)
		QE_WINDOW_CLASS(UScrollAreaWindow)
		QE_WINDOW_CLASS(UScaleWindow)
		QE_WINDOW_CLASS(UScaleManagerWindow)
		QE_WINDOW_CLASS(UListWindow)
		QE_WINDOW_CLASS(UComputerWindow)
		QE_WINDOW_CLASS(UBorderWindow)
#undef QE_WINDOW_CLASS
		return UWindow::NativeClassName;
	}
}

void PrepareRootWindow(RenderSubsystem& /*renderer*/)
{
	URootWindow* root = EngineRoot();
	if (!root)
		return;
	// Focus and alignment are settled ahead of the drawing, which reads the root's offset and
	// size.
	root->EnsureFocus();
	root->ApplyAlignment();
}

void DrawRootWindow(RenderSubsystem& renderer)
{
	URootWindow* root = EngineRoot();
	UGC* gc = EngineGC();
	if (!root || !gc)
		return;
	if (renderer.Device)
	{
		// Switches the device to the canvas frame and clears its depth, so that depths left by
		// earlier drawing can't hide the windows.
		renderer.Device->SetSceneFrame(&renderer.CanvasFrame);
		renderer.Device->ClearZ(&renderer.CanvasFrame);
	}
	RenderHost& host = RenderHost::Get();
	const float s = GetWindowScale();
	// The viewport is given in window units, like all rectangles passed to ScaleRect here: 1600
	// pixels at scale 2 are 800 units.
	gc->SetClipRect(UGC::ScaleRect({ 0.0f, 0.0f, float(host.ViewportWidth()) / s, float(host.ViewportHeight()) / s }));
	DrawExtensionWindow(gc, root, 0.0f, 0.0f);

	WindowHost* windows = GetWindowHost();
	if (windows && windows->WindowDebug())
	{
		UCanvas* canvas = host.Canvas();
		UFont* font = canvas ? UObject::TryCast<UFont>(canvas->SmallFont()) : nullptr;
		float y = 100.0f;
		DrawWindowDebugList(renderer, font, root, 0, y);
	}
}

// The position comes in as the parent's origin and becomes the window's own by adding its offset:
// a parent at 100 and an offset of 20 give 120. An invisible window returns at once and so hides
// its whole branch too.
void DrawExtensionWindow(UGC* gc, UWindow* window, float x, float y)
{
	if (!window->bIsVisible())
		return;
	DrawDepthGuard guard;
	x += window->AlignOffsetX;
	y += window->AlignOffsetY;
	// A window without a parent pushes no clip rectangle, so the one DrawRootWindow set for the
	// full viewport stays in force and children may draw outside the root's own area. The answer
	// is kept so that the pop at the end matches the push, whatever the drawing changed.
	const bool clipped = window->parentOwner() != nullptr;
	if (clipped)
		gc->PushClipRect(UGC::ScaleRect({ x, y, x + window->Width(), y + window->Height() }));

	ResetGCForWindow(gc, window, x, y);
	window->DrawWindow(gc);

	WindowWalk walk;
	for (UWindow* child = UObject::TryCast<UWindow>(window->firstChild()); child; child = UObject::TryCast<UWindow>(child->nextSibling()))
	{
		walk.Step();
		DrawExtensionWindow(gc, child, x, y);
	}

	// The children have filled the context with their own settings and origins, so it is set for
	// this window again before its post-draw step.
	ResetGCForWindow(gc, window, x, y);
	window->PostDrawWindow(gc);
	if (clipped)
		gc->PopClipRect();
}

// Works in two steps: first the context goes back to fixed defaults, then the window's own fonts,
// colours, spacing and flags are laid over them. In the other order the defaults would wipe out
// the window's settings. A context field added later needs a default here, or its value passes
// from one window to the next.
void ResetGCForWindow(UGC* gc, UWindow* window, float x, float y)
{
	const Color white(255, 255, 255, 255);
	gc->HAlign() = 0;
	gc->PolyFlags() = 0;
	gc->Style() = 0;
	gc->TextColor() = white;
	gc->VAlign() = 0;

	gc->bDrawEnabled() = true;
	gc->bFree() = false;
	gc->bMasked() = false;
	gc->bModulated() = false;
	gc->bParseMetachars() = false;
	gc->bSmoothed() = false;
	gc->bTextTranslucent() = false;
	gc->bTranslucent() = false;
	gc->bWordWrap() = true;

	gc->baselineOffset() = 0.0f;
	gc->boldFont() = nullptr;
	ClearPlainProperty(gc, "gcClipRect");
	gc->gcCount() = 0;
	gc->gcFree() = nullptr;
	gc->gcOwner() = nullptr;
	gc->gcStack() = nullptr;
	gc->hMultiplier() = 0.0f;
	gc->normalFont() = nullptr;
	gc->textPolyFlags() = 0;
	gc->textVSpacing() = 0.0f;
	gc->tileColor() = white;
	gc->underlineHeight() = 0.0f;
	gc->underlineTexture() = nullptr;
	gc->vMultiplier() = 0.0f;

	gc->specialText = false;
	gc->EnableSpecialText(window->bSpecialText());
	gc->bTextTranslucent() = bool(window->bTextTranslucent());
	gc->SetBaselineData(window->baselineOffset, window->underlineHeight);
	gc->SetFonts(window->normalFont(), window->boldFont());
	gc->SetTextColor(window->TextColor());
	gc->SetTextVSpacing(window->textVSpacing());
	gc->SetTileColor(window->tileColor());
	// The origin places the window for drawing that takes positions relative to it, such as
	// DrawBackground and DrawOutline.
	gc->OriginX = x;
	gc->OriginY = y;
}

// Writes a line for each visible window with its class, native class, offset and size, the numbers
// cut to whole units. A single y is passed by reference through the recursion, so the whole list
// shares one running position.
void DrawWindowDebugList(RenderSubsystem& renderer, UFont* font, UWindow* window, int depth, float& y)
{
	if (!window->bIsVisible())
		return;
	DrawDepthGuard guard;
	std::string line = window->GetQualifiedClassName().ToString() + " - " + NativeClassNameOf(window) + " x = " + std::to_string(int32_t(window->AlignOffsetX)) +
		" y = " + std::to_string(int32_t(window->AlignOffsetY)) + " w = " + std::to_string(int32_t(window->Width())) +
		" h = " + std::to_string(int32_t(window->Height()));

	vec4 color(1.0f, 1.0f, 1.0f, 1.0f);
	URootWindow* root = window->GetRootWindow();
	// The first match decides the colour: blue under the pointer, green with the focus, faint grey
	// when waiting for a layout, red with practically no width or height, and white otherwise. A
	// window of no size that has the focus is therefore green and not red.
	if (root && root->lastMouseWindow() == window)
		color = vec4(0.5f, 0.5f, 1.0f, 1.0f);
	else if (root && root->FocusWindow() == window)
		color = vec4(0.5f, 1.0f, 0.5f, 1.0f);
	else if (window->bNeedsReconfigure())
		color = vec4(0.5f, 0.5f, 0.5f, 0.5f);
	else if (window->Width() <= 0.5f || window->Height() <= 0.5f)
		color = vec4(1.0f, 0.2f, 0.2f, 1.0f);

	// Each level is indented by 20, so a window three levels below the root starts at 60.
	float x = 20.0f * float(depth);
	float width = 0.0f;
	float height = 0.0f;
	renderer.DrawText(font, color, 0.0f, 0.0f, x, y, width, height, true, line, PolyFlags::Masked | PolyFlags::NoSmooth, false, 0.0f, 0.0f, 100000.0f, false);

	WindowWalk walk;
	// Siblings are listed last to first, the reverse of the drawing order, so the one lying on top
	// comes first.
	for (UWindow* child = UObject::TryCast<UWindow>(window->lastChild()); child; child = UObject::TryCast<UWindow>(child->prevSibling()))
	{
		walk.Step();
		DrawWindowDebugList(renderer, font, child, depth + 1, y);
	}
}
