#pragma once

#include "widgets/core/geometry.h"
#include "widgets/core/inputkey.h"

#include <cstdint>
#include <string>

// What the game window tells the engine: every window event the toolkit
// delivers to it, on the main thread. Positions are in device-independent
// units; wheel steps come as the keys 0xEC (up) and 0xED (down).
class GameWindowHost
{
public:
	virtual void OnWindowPaint() = 0;
	virtual void OnWindowMouseMove(const Point& pos) = 0;
	virtual void OnWindowMouseDown(const Point& pos, InputKey key) = 0;
	virtual void OnWindowMouseDoubleclick(const Point& pos, InputKey key) = 0;
	virtual void OnWindowMouseUp(const Point& pos, InputKey key) = 0;
	virtual void OnWindowMouseWheel(const Point& pos, InputKey key) = 0;
	// Relative movement while the cursor is locked.
	virtual void OnWindowRawMouseMove(int32_t dx, int32_t dy) = 0;
	// Typed text, UTF-8.
	virtual void OnWindowKeyChar(std::string chars) = 0;
	virtual void OnWindowKeyDown(InputKey key) = 0;
	virtual void OnWindowKeyUp(InputKey key) = 0;
	virtual void OnWindowGeometryChanged() = 0;
	virtual void OnWindowClose() = 0;
	// The window gained the keyboard focus.
	virtual void OnWindowActivated() = 0;
	// The window lost the keyboard focus.
	virtual void OnWindowDeactivated() = 0;
	// Kept for its place in the interface; nothing calls it.
	virtual void OnWindowUnused() = 0;

protected:
	~GameWindowHost() = default;
};
