#pragma once

#include <SDL.h>

#include <vector>

class CustomCursor;

// The SDL cursors of a custom cursor: one colour cursor per frame, every
// frame at the first frame's size times the DPI scale (rounded halves away
// from zero), the hot spot scaled with its frame and kept inside it. Frames
// play for their display rate in jiffies, as the cursor file gives them.
class SDL2ImageCursor
{
public:
	// Raises "Cannot create cursor with no image frames" for a cursor without
	// frames, "Cursor image is missing", "Unsupported image format", "Cursor
	// image is empty" for a frame of no pixels, and "Could not create cursor: "
	// with SDL's reason when SDL refuses.
	SDL2ImageCursor(const CustomCursor& cursor, double dpiScale);
	~SDL2ImageCursor();

	SDL2ImageCursor(const SDL2ImageCursor&) = delete;
	SDL2ImageCursor& operator=(const SDL2ImageCursor&) = delete;

	size_t FrameCount() const { return frames.size(); }
	SDL_Cursor* Frame(size_t index) const { return frames[index].cursor; }
	// How long the frame shows, in milliseconds (at least 1 jiffy).
	int FrameMilliseconds(size_t index) const { return frames[index].milliseconds; }

private:
	struct FrameCursor
	{
		SDL_Cursor* cursor = nullptr;
		int milliseconds = 0;
	};
	std::vector<FrameCursor> frames;
};
