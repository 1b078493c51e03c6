/*
 * Converts points between windows, finds the window under a point and hands mouse buttons to it. A
 * window's offset is relative to its parent, so conversions pass through the top window's
 * coordinates, adding offsets on the way up and subtracting them on the way down. GetMouseTarget
 * picks the grabbed window or else the one found under the pointer. The button handlers offer the
 * event to that target and then to its ancestors until one takes it.
 */
#include "deusex/windows.h"

#include "deusex/windowunits.h"
#include "deusex/windowwalk.h"
#include "core/mat.h"
#include "package/textures.h"
#include "render/renderhost.h"
#include "render/rendersubsystem.h"

namespace
{
	UWindow* AsWindow(UObject* object)
	{
		return UObject::TryCast<UWindow>(object);
	}

	// The left and top edges belong to the window, the right and bottom ones don't, so neighbours
	// never share a point: offset 10 with width 20 holds 10 but not 30.
	bool Holds(UWindow* window, vec2 point)
	{
		return point.x >= window->AlignOffsetX && point.x < window->AlignOffsetX + window->Width() && point.y >= window->AlignOffsetY &&
			point.y < window->AlignOffsetY + window->Height();
	}
}

// The loop stops at the top window without adding its offset, so the result is relative to that
// window. A point at 5 in a window at 10, inside one at 20 below the top, gives 35.
vec2 UWindow::ToTopWindow(vec2 point)
{
	WindowWalk walk;
	for (UWindow* window = this; window->GetParent(); window = window->GetParent())
	{
		walk.Step();
		point.x += window->AlignOffsetX;
		point.y += window->AlignOffsetY;
	}
	return point;
}

vec2 UWindow::FromTopWindow(vec2 point)
{
	WindowWalk walk;
	for (UWindow* window = this; window->GetParent(); window = window->GetParent())
	{
		walk.Step();
		point.x -= window->AlignOffsetX;
		point.y -= window->AlignOffsetY;
	}
	return point;
}

// A null on either side stands for the top window's coordinates. Two windows must belong to the
// same tree for the result to have a meaning.
vec2 ConvertCoordinates(UWindow* from, vec2 point, UWindow* to)
{
	if (from)
		point = from->ToTopWindow(point);
	if (to)
		point = to->FromTopWindow(point);
	return point;
}

// Climbs to the top first, so the whole tree is searched and not just this window's branch, then
// descends one hit at a time with the point made relative to each. The result is never null: when
// no child holds the point, the window reached so far is the answer, even a top window that
// doesn't contain it.
UWindow* UWindow::FindWindow(float x, float y, float& relX, float& relY)
{
	vec2 point = ToTopWindow(vec2(x, y));
	UWindow* found = this;
	WindowWalk up;
	while (UWindow* parent = found->GetParent())
	{
		up.Step();
		found = parent;
	}
	WindowWalk walk;
	for (;;)
	{
		UWindow* hit = nullptr;
		// Drawing goes from the first child to the last, so the search starts at the last to find
		// the one lying on top.
		for (UWindow* child = AsWindow(found->lastChild()); child; child = AsWindow(child->prevSibling()))
		{
			walk.Step();
			if (child->bIsVisible() && Holds(child, point))
			{
				hit = child;
				break;
			}
		}
		if (!hit)
			break;
		point.x -= hit->AlignOffsetX;
		point.y -= hit->AlignOffsetY;
		found = hit;
	}
	relX = point.x;
	relY = point.y;
	return found;
}

void UWindow::GetCursorPos(float& x, float& y)
{
	URootWindow* root = GetRootWindow();
	if (!root)
	{
		x = 0.0f;
		y = 0.0f;
		return;
	}
	vec2 point = ConvertCoordinates(root, vec2(root->MouseX(), root->MouseY()), this);
	x = point.x;
	y = point.y;
}

// Projects a world location through the current view and tells whether it falls inside this
// window. The outputs are also set when it falls outside, but stay untouched when an earlier test
// returns false.
bool UWindow::ConvertVectorToCoordinates(const vec3& location, float& relX, float& relY)
{
	RenderHost& host = RenderHost::Get();
	RenderSubsystem* renderer = host.Renderer();
	const int32_t width = host.ViewportWidth();
	const int32_t height = host.ViewportHeight();
	if (!renderer || width <= 0 || height <= 0)
		return false;
	const SceneFrame& frame = renderer->View.Frame;
	vec4 view = mat4::Transform(frame.WorldToView, vec4(location, 1.0f));
	// Locations behind the view, or less than 1 in front of it, are turned away before the
	// division by w.
	if (view.z < 1.0f)
		return false;
	vec4 projected = mat4::Transform(frame.Projection, view);
	float nx = projected.x / projected.w;
	float ny = projected.y / projected.w;
	WindowUnits units = WindowUnitsFor(width, height);
	// Maps the projected range of -1 to 1 onto the virtual screen: with a virtual width of 640, nx
	// 0 gives 320 and nx 0.5 gives 480.
	vec2 screen(units.VirtualWidth * ((nx + 1.0f) * float(width) * 0.5f) / float(width),
		units.VirtualHeight * ((ny + 1.0f) * float(height) * 0.5f) / float(height));
	URootWindow* root = GetRootWindow();
	if (!root)
		return false;
	vec2 point = ConvertCoordinates(root, screen, this);
	relX = point.x;
	relY = point.y;
	return IsPointInWindow(point.x, point.y);
}

// The cursor is replaced on each call, while an omitted shadow, hot spot or colour keeps its
// earlier value.
void UWindow::SetDefaultCursor(UObject* cursor, std::optional<UObject*> shadow, std::optional<float> hotX, std::optional<float> hotY, std::optional<Color> color)
{
	defaultCursor() = UObject::Cast<UTexture>(cursor);
	if (shadow)
		defaultCursorShadow() = UObject::Cast<UTexture>(*shadow);
	if (hotX)
		defaultHotX() = *hotX;
	if (hotY)
		defaultHotY() = *hotY;
	if (color)
		defaultCursorColor() = *color;
}

// The root has room for one grabbing window: a new grab replaces the one before, and UngrabMouse
// empties the place whichever window calls it.
void UWindow::GrabMouse()
{
	if (URootWindow* root = GetRootWindow())
		root->grabbedWindow() = this;
}

void UWindow::UngrabMouse()
{
	if (URootWindow* root = GetRootWindow())
		root->grabbedWindow() = nullptr;
}

// A grabbed window stays the target wherever the pointer goes, so the coordinates can be negative
// or beyond its size.
UWindow* URootWindow::GetMouseTarget(float& x, float& y)
{
	if (UWindow* grabbed = AsWindow(grabbedWindow()))
	{
		vec2 point = ConvertCoordinates(this, vec2(MouseX(), MouseY()), grabbed);
		x = point.x;
		y = point.y;
		return grabbed;
	}
	return FindWindow(MouseX(), MouseY(), x, y);
}

bool URootWindow::OnMouseButtonDown(uint8_t button)
{
	float x = 0.0f;
	float y = 0.0f;
	UWindow* target = GetMouseTarget(x, y);
	// An insensitive target ends the press here, with no handler called and no focus change. It
	// still counts as handled while a modal window is open.
	if (!target->bIsSensitive())
		return HasModalWindow();
	if (target->RawMouseButtonPressed(x, y, button, 1))
		return true;
	if (target->bIsSelectable())
		SetRootFocusWindow(target);
	WindowWalk walk;
	for (UWindow* window = target; window; window = window->GetParent())
	{
		walk.Step();
		if (window->MouseButtonPressed(x, y, button, 1))
			return true;
		// Takes the point into the parent's coordinates before the parent is asked: 5 in a window
		// at 10 becomes 15.
		x += window->AlignOffsetX;
		y += window->AlignOffsetY;
	}
	return HasModalWindow();
}

bool URootWindow::OnMouseButtonUp(uint8_t button)
{
	float x = 0.0f;
	float y = 0.0f;
	UWindow* target = GetMouseTarget(x, y);
	// The grab ends after the target has been chosen, so the grabbing window still receives this
	// release, and before the handlers run, so a grab made by one of them lasts.
	if (button == 1)
		grabbedWindow() = nullptr;
	if (target->RawMouseButtonPressed(x, y, button, 3))
		return true;
	if (target->bIsSensitive())
	{
		WindowWalk walk;
		for (UWindow* window = target; window; window = window->GetParent())
		{
			walk.Step();
			if (window->MouseButtonReleased(x, y, button, 1))
				return true;
			x += window->AlignOffsetX;
			y += window->AlignOffsetY;
		}
	}
	return HasModalWindow();
}

bool URootWindow::OnMouseWheel(uint8_t key)
{
	// A wheel step is played as a press and a release. The release follows only a press that was
	// handled, and its own result doesn't count.
	if (!OnMouseButtonDown(key))
		return false;
	OnMouseButtonUp(key);
	return true;
}
