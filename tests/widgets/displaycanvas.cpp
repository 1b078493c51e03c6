/*
 * Builds a software canvas, attaches it to the window and returns a closure sharing its ownership,
 * since std::function needs a copyable callable.
 */
#include "displaycanvas.h"

#include "widgets/core/bitmapcanvas.h"
#include "widgets/core/displaywindow.h"

#include <memory>

std::function<void()> displaytest::CanvasPainter(DisplayWindow* window, const Rect& red)
{
	std::shared_ptr<BitmapCanvas> canvas(BitmapCanvas::Create().release());
	canvas->Attach(window);
	return [canvas, red] {
		canvas->Begin(Colorf(0.0f, 0.0f, 1.0f, 1.0f));
		canvas->FillRect(red, Colorf(1.0f, 0.0f, 0.0f, 1.0f));
		canvas->End();
	};
}
