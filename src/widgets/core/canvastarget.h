#pragma once

#include <cstdint>

// What a canvas draws for: the pixel size and DPI scale of its window, and
// where a software canvas shows a finished frame. The native window (or an
// adapter over it) implements this.
class CanvasTarget
{
public:
	virtual ~CanvasTarget() = default;

	virtual int GetPixelWidth() const = 0;
	virtual int GetPixelHeight() const = 0;
	// Device pixels per unit (DPI / 96).
	virtual double GetDpiScale() const = 0;
	// Shows a software-rendered frame: width x height words 0xAARRGGBB, rows
	// top to bottom.
	virtual void PresentBitmap(int width, int height, const uint32_t* pixels) = 0;
};
