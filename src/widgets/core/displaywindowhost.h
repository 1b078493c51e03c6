#pragma once

#include "widgets/core/geometry.h"
#include "widgets/core/inputkey.h"

#include <string>

// What a native window reports to the widget that owns it. Positions are in
// the client area, in device-independent units. Every call happens on the
// thread that runs the message loop; a handler may destroy the window.
class DisplayWindowHost
{
public:
	virtual ~DisplayWindowHost() = default;

	virtual void OnWindowPaint() = 0;
	virtual void OnWindowMouseMove(const Point& pos) = 0;
	virtual void OnWindowMouseLeave() = 0;
	virtual void OnWindowMouseDown(const Point& pos, InputKey key) = 0;
	virtual void OnWindowMouseDoubleclick(const Point& pos, InputKey key) = 0;
	virtual void OnWindowMouseUp(const Point& pos, InputKey key) = 0;
	virtual void OnWindowMouseWheel(const Point& pos, InputKey key) = 0;
	// Relative movement while the cursor is locked, in device pixels.
	virtual void OnWindowRawMouseMove(int dx, int dy) = 0;
	// Scan-code key (set-1 make code, 0x80 added for extended keys) while the
	// keyboard is locked.
	virtual void OnWindowRawKeyboard(int scancode, bool pressed) = 0;
	// Typed text, UTF-8: one character per call.
	virtual void OnWindowKeyChar(std::string chars) = 0;
	virtual void OnWindowKeyDown(InputKey key) = 0;
	virtual void OnWindowKeyUp(InputKey key) = 0;
	virtual void OnWindowGeometryChanged() = 0;
	virtual void OnWindowClose() = 0;
	// Activation and deactivation alike.
	virtual void OnWindowActivated() = 0;
};
