/*
 * Moves the pointer, tells the windows about it and draws its picture. Positions set by a window,
 * the starting position and raw mouse movement go through MoveMouse, which stores the pointer
 * relative to the root and makes the leave, enter and move calls. PostDrawWindow draws the picture
 * after the window tree, choosing it from the window under the pointer or from a fallback.
 * IsCursorShown decides for both raw movement and drawing whether there is a cursor at all.
 */
#include "deusex/windows.h"

#include "deusex/graphicscontext.h"

#include "deusex/windowunits.h"
#include "deusex/windowwalk.h"
#include "package/textures.h"
#include "render/renderhost.h"

#include <algorithm>
#include <cmath>

void UWindow::SetCursorPos(float x, float y)
{
	URootWindow* root = GetRootWindow();
	if (!root)
		return;
	vec2 point = ConvertCoordinates(this, vec2(x, y), root);
	root->MoveMouse(point.x, point.y);
}

void URootWindow::MoveMouse(float x, float y)
{
	// The root is placed again first, so that its own offset is current:
	// the pointer may go over the whole screen, left and right of the root.
	ApplyAlignment();
	RenderHost& host = RenderHost::Get();
	const float scale = GetWindowScale();
	// The viewport is turned into window units and rounded up, so the pointer can reach a last
	// unit that is only partly on the screen.
	const float areaWidth = std::ceil(float(host.ViewportWidth()) / scale);
	const float areaHeight = std::ceil(float(host.ViewportHeight()) / scale);
	prevMouseX() = MouseX();
	prevMouseY() = MouseY();
	// The limit applies in screen terms and the result is stored relative to the root: with a root
	// offset of 80 and an area width of 800, MouseX runs from -80 to 720.
	MouseX() = std::min(areaWidth, std::max(0.0f, AlignOffsetX + x)) - AlignOffsetX;
	MouseY() = std::min(areaHeight, std::max(0.0f, AlignOffsetY + y)) - AlignOffsetY;

	float relX = 0.0f;
	float relY = 0.0f;
	UWindow* under = GetMouseTarget(relX, relY);
	UWindow* old = UObject::Cast<UWindow>(lastMouseWindow());
	if (under != old)
	{
		// A window taken out of the tree shares no ancestor with the one
		// under the pointer and hears nothing.
		if (UWindow* common = old ? FindCommonAncestor(old, under) : nullptr)
		{
			WindowWalk walk;
			// Each window from the old one up to the common ancestor hears that the pointer left;
			// the ancestor itself doesn't, as the new window is in its branch or is the ancestor
			// itself. Only the new window hears of the entering.
			for (UWindow* w = old; w && w != common; w = w->GetParent())
			{
				walk.Step();
				w->MouseLeftWindow();
			}
		}
		// Stored before the enter call, so that code run by it already finds the new window here.
		lastMouseWindow() = under;
		if (under)
			under->MouseEnteredWindow();
	}
	if (under)
		under->MouseMoved(relX, relY);
}

void URootWindow::InitWindow()
{
	bIsVisible() = true;
	bIsSensitive() = true;
	bCursorVisible() = true;
	UModalWindow::InitWindow();
}

void URootWindow::WindowReady()
{
	const WindowUnits units = CurrentWindowUnits();
	MoveMouse(units.VirtualWidth * 0.5f, units.VirtualHeight * 0.5f);
	UModalWindow::WindowReady();
}

// The flag alone isn't enough: a cursor shows only while some direct child of the root is a modal
// window.
bool URootWindow::IsCursorShown()
{
	if (!bCursorVisible())
		return false;
	for (UWindow* child = UObject::TryCast<UWindow>(firstChild()); child; child = UObject::TryCast<UWindow>(child->nextSibling()))
	{
		if (UObject::TryCast<UModalWindow>(child))
			return true;
	}
	return false;
}

bool URootWindow::OnRawMouseMove(int32_t dx, int32_t dy)
{
	if (IsCursorShown())
	{
		const float s = GetWindowScale();
		// Mouse counts are divided by the window scale, so at scale 2 a movement of 10 shifts the
		// pointer by 5 units.
		MoveMouse(MouseX() + float(dx) * (1.0f / s), MouseY() + float(dy) * (1.0f / s));
	}
	return HasModalWindow();
}

void URootWindow::PostDrawWindow(UObject* gc)
{
	UModalWindow::PostDrawWindow(gc);
	UGC* context = UObject::TryCast<UGC>(gc);
	if (!context || !IsCursorShown())
		return;

	Color color(255, 255, 255, 255);
	float hotX = 0.0f;
	float hotY = 0.0f;
	UObject* cursor = nullptr;
	UObject* shadow = nullptr;
	float x = 0.0f;
	float y = 0.0f;
	WindowWalk walk;
	// The nearest window from the target upwards that has a cursor supplies the picture, shadow,
	// colour and hot spot together. The root is left out, as it comes last in the fallback below.
	for (UWindow* c = GetMouseTarget(x, y); c && c != this; c = c->GetParent())
	{
		walk.Step();
		if (UObject* found = c->GetCursor())
		{
			cursor = found;
			shadow = c->GetCursorShadow();
			color = c->GetCursorColor();
			hotX = c->GetCursorHotX();
			hotY = c->GetCursorHotY();
			break;
		}
	}
	if (!cursor)
	{
		UModalWindow* modal = nullptr;
		// Only the first modal child is considered. If it has no cursor the root's own is used,
		// drawn in white whatever cursor colour the root has.
		for (UWindow* child = UObject::TryCast<UWindow>(firstChild()); child && !modal; child = UObject::TryCast<UWindow>(child->nextSibling()))
			modal = UObject::TryCast<UModalWindow>(child);
		if (modal && modal->GetCursor())
		{
			cursor = modal->GetCursor();
			shadow = modal->GetCursorShadow();
			color = modal->GetCursorColor();
			hotX = modal->GetCursorHotX();
			hotY = modal->GetCursorHotY();
		}
		else
		{
			cursor = GetCursor();
			shadow = GetCursorShadow();
			hotX = GetCursorHotX();
			hotY = GetCursorHotY();
			color = Color(255, 255, 255, 255);
		}
	}

	// A hot spot of exactly 0 centres the picture on the pointer.
	auto draw = [&](UObject* picture, uint8_t style, const Color& tint) {
		UTexture* texture = UObject::TryCast<UTexture>(picture);
		if (!texture)
			return;
		// A texture 32 wide with hotX 0 is drawn from 16 units left of the pointer; with hotX 5 it
		// starts 5 units left.
		const float hx = hotX != 0.0f ? hotX : float(texture->USize()) * 0.5f;
		const float hy = hotY != 0.0f ? hotY : float(texture->VSize()) * 0.5f;
		context->SetStyle(style);
		context->SetTileColor(tint);
		context->DrawIcon(MouseX() - hx, MouseY() - hy, texture);
	};
	// The shadow goes first so that the cursor covers it. A missing picture is skipped by the
	// lambda.
	draw(shadow, 4, Color(255, 255, 255, 255));
	draw(cursor, 2, color);
}
