/*
 * Keeps the root window's rendering, cursor, background and sound settings in object properties,
 * reached through the offsets in PropOffsets_RootWindow. Storing a setting is the whole effect
 * here: these methods neither draw nor play anything themselves. Optional arguments follow two
 * conventions: an omitted texture or colour keeps the stored one, while an omitted switch counts
 * as true. Texture arguments pass through one helper that checks their type, and the methods need
 * no particular order among themselves.
 */
#include "deusex/windows.h"

#include "core/logger.h"
#include "package/propertyoffset.h"
#include "package/textures.h"

namespace
{
	// Stores a texture argument when it is given; anything but a texture
	// (or None) fails the cast.
	void StoreTexture(URootWindow* root, PropertyOffset offset, const std::optional<UObject*>& texture)
	{
		// An omitted argument and a given None differ: the first keeps the old texture, the second
		// passes the cast and clears it.
		if (texture)
			PropertyRef<UObject*>(root, offset) = UObject::Cast<UTexture>(*texture);
	}
}

void URootWindow::SetRenderViewport(float x, float y, float width, float height)
{
	const PropertyOffsets_RootWindow& p = PropOffsets_RootWindow;
	PropertyRef<float>(this, p.renderX) = x;
	PropertyRef<float>(this, p.renderY) = y;
	PropertyRef<float>(this, p.renderWidth) = width;
	PropertyRef<float>(this, p.renderHeight) = height;
	// Tells a viewport that was set apart from one that never was, which the four floats alone
	// cannot show; no method here clears it again.
	RenderViewportSet = true;
}

void URootWindow::SetDefaultEditCursor(std::optional<UObject*> cursor)
{
	StoreTexture(this, PropOffsets_RootWindow.defaultEditCursor, cursor);
}

void URootWindow::SetDefaultMovementCursors(std::optional<UObject*> move, std::optional<UObject*> horizontal, std::optional<UObject*> vertical,
	std::optional<UObject*> topLeft, std::optional<UObject*> topRight)
{
	const PropertyOffsets_RootWindow& p = PropOffsets_RootWindow;
	StoreTexture(this, p.DefaultMoveCursor, move);
	StoreTexture(this, p.defaultHorizontalMoveCursor, horizontal);
	StoreTexture(this, p.defaultVerticalMoveCursor, vertical);
	StoreTexture(this, p.defaultTopLeftMoveCursor, topLeft);
	StoreTexture(this, p.defaultTopRightMoveCursor, topRight);
}

void URootWindow::EnableRendering(std::optional<bool> enable)
{
	PropertyBool(this, PropOffsets_RootWindow.bRender) = enable.value_or(true);
}

bool URootWindow::IsRenderingEnabled()
{
	return PropertyBool(this, PropOffsets_RootWindow.bRender);
}

void URootWindow::SetRawBackground(std::optional<UObject*> texture, std::optional<Color> color)
{
	StoreTexture(this, PropOffsets_RootWindow.rawBackground, texture);
	// Texture and colour are independent, so a call can change either one and keep the other.
	if (color)
		PropertyRef<Color>(this, PropOffsets_RootWindow.rawColor) = *color;
}

void URootWindow::SetRawBackgroundSize(float width, float height)
{
	PropertyRef<float>(this, PropOffsets_RootWindow.rawBackgroundWidth) = width;
	PropertyRef<float>(this, PropOffsets_RootWindow.rawBackgroundHeight) = height;
}

void URootWindow::StretchRawBackground(std::optional<bool> stretch)
{
	PropertyBool(this, PropOffsets_RootWindow.bStretchRawBackground) = stretch.value_or(true);
}

void URootWindow::EnablePositionalSound(std::optional<bool> enable)
{
	PropertyBool(this, PropOffsets_RootWindow.bPositionalSound) = enable.value_or(true);
}

bool URootWindow::IsPositionalSoundEnabled()
{
	return PropertyBool(this, PropOffsets_RootWindow.bPositionalSound);
}

void URootWindow::ShowCursor(std::optional<bool> show)
{
	bCursorVisible() = show.value_or(true);
}

void URootWindow::LockMouse(std::optional<bool> /*button*/, std::optional<bool> /*move*/)
{
	LogUnimplemented("RootWindow.LockMouse");
}

void URootWindow::SetSnapshotSize()
{
	LogUnimplemented("RootWindow.SetSnapshotSize");
}

UObject* URootWindow::GenerateSnapshot(std::optional<bool> /*filtered*/)
{
	LogUnimplemented("RootWindow.GenerateSnapshot");
	return nullptr;
}
