#pragma once

#include "widgets/core/geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

class Image;

// One picture of a custom cursor and how long it shows, in seconds.
struct CustomCursorFrame
{
	std::shared_ptr<Image> image;
	double duration = 0.0;
};

// A cursor made of images, shown over a widget in place of a standard cursor.
// Held through a shared pointer by the widget and by its window; the frames
// play in order and repeat. A single frame is a still cursor.
class CustomCursor
{
public:
	virtual ~CustomCursor() = default;

	virtual const std::vector<CustomCursorFrame>& GetFrames() const = 0;
	// The hot spot in image pixels, shared by all frames.
	virtual Point GetHotspot() const = 0;
};

// The display rate of a frame in jiffies (1/60 s): the duration times 60,
// rounded halves away from zero, at least 1 (also for a negative or NaN
// duration) and at most 0xFFFFFFFF.
uint32_t CursorFrameJiffies(double durationSeconds);

// A single-image cursor resource in the classic cursor-file layout (type 2):
// a 22-byte directory, a 40-byte BITMAPINFOHEADER with the height doubled,
// then the pixels bottom row first as B, G, R, A bytes with the colour
// premultiplied by alpha; no AND mask. The hot spot is rounded halves away
// from zero and kept within 0..65535. Raises "Unsupported image format" for
// an image that is neither R8G8B8A8 nor B8G8R8A8, "Cursor image is missing"
// for a null image and "Cursor image is too large" when a size field would
// not fit in 32 bits.
std::vector<uint8_t> WriteCursorResource(const std::shared_ptr<Image>& image, const Point& hotspot);

// A RIFF "ACON" animated cursor with one single-image cursor resource per
// frame (each with the cursor's hot spot), one step per frame in order, and
// each step's rate from CursorFrameJiffies. A cursor of one frame is still an
// animation of one step. The "anih" width and height fields hold the rounded
// hot spot. Raises what WriteCursorResource raises, and "Cursor image is too
// large" when the file would pass 4 GiB.
std::vector<uint8_t> WriteAnimatedCursor(const CustomCursor& cursor);
