/*
 * Turns a custom cursor into SDL colour cursors, one per frame. The constructor checks that there
 * are frames and that each has an image, takes one shown size from the first frame, then draws
 * each frame to a surface of that size, places the hot spot and makes the cursor from both. The
 * object owns the cursors it made, and a failure part way frees them before the exception leaves.
 */
#include "widgets/window/sdl2/sdl2imagecursor.h"
#include "widgets/core/customcursor.h"
#include "widgets/core/image.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <cmath>
#include <stdexcept>
#include <string>

namespace
{
	struct SurfaceDeleter
	{
		void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
	};
	using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

	[[noreturn]] void ThrowSDLError()
	{
		throw std::runtime_error(std::string("Could not create cursor: ") + SDL_GetError());
	}

	int ScaledLength(int length, double scale)
	{
		double scaled = std::round(length * scale);
		// A length of 32 at scale 1.25 gives 40. One that rounds to 0 becomes 1, so the shown
		// surface has at least one pixel each way.
		return static_cast<int>(std::clamp(scaled, 1.0, 4096.0));
	}

	// The hot spot coordinate within a frame of the given source and shown
	// lengths.
	int ScaledHotspot(double hotspot, int sourceLength, int shownLength)
	{
		// With a source of 32 shown at 48, 7.6 becomes pixel 8 and then 12. The division relies on
		// FrameSurface having already refused an empty image.
		double scaled = std::round(std::round(hotspot) * shownLength / sourceLength);
		// Negated so that NaN ends at 0 as well.
		if (!(scaled >= 0.0))
			return 0;
		return static_cast<int>(std::min(scaled, static_cast<double>(shownLength - 1)));
	}

	// The frame as straight-alpha 0xAARRGGBB words at the shown size.
	SurfacePtr FrameSurface(const Image& image, int width, int height)
	{
		Uint32 format;
		switch (image.GetFormat())
		{
		case ImageFormat::R8G8B8A8: format = SDL_PIXELFORMAT_RGBA32; break;
		case ImageFormat::B8G8R8A8: format = SDL_PIXELFORMAT_BGRA32; break;
		default: throw std::runtime_error("Unsupported image format");
		}
		if (image.GetWidth() <= 0 || image.GetHeight() <= 0)
			throw std::runtime_error("Cursor image is empty");
		if (image.GetWidth() > INT_MAX / 4)
			throw std::runtime_error("Cursor image is too large");

		// Borrows the image's pixels without copying them, so this surface must not outlive the
		// image.
		SurfacePtr source(SDL_CreateRGBSurfaceWithFormatFrom(image.GetData(), image.GetWidth(), image.GetHeight(), 32, image.GetWidth() * 4, format));
		if (!source)
			ThrowSDLError();
		SurfacePtr shown(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
		if (!shown)
			ThrowSDLError();
		// A plain copy (nearest pixel when scaled), alpha included.
		SDL_SetSurfaceBlendMode(source.get(), SDL_BLENDMODE_NONE);
		int result = width == image.GetWidth() && height == image.GetHeight()
			? SDL_BlitSurface(source.get(), nullptr, shown.get(), nullptr)
			: SDL_BlitScaled(source.get(), nullptr, shown.get(), nullptr);
		if (result != 0)
			ThrowSDLError();
		return shown;
	}
}

SDL2ImageCursor::SDL2ImageCursor(const CustomCursor& cursor, double dpiScale)
{
	const std::vector<CustomCursorFrame>& sourceFrames = cursor.GetFrames();
	if (sourceFrames.empty())
		throw std::runtime_error("Cannot create cursor with no image frames");
	for (const CustomCursorFrame& frame : sourceFrames)
	{
		if (!frame.image)
			throw std::runtime_error("Cursor image is missing");
	}

	const Image& first = *sourceFrames.front().image;
	int width = ScaledLength(first.GetWidth(), dpiScale);
	int height = ScaledLength(first.GetHeight(), dpiScale);
	Point hotspot = cursor.GetHotspot();

	// With the room taken up front, push_back cannot fail on memory and leak a cursor that is not
	// yet in the list.
	frames.reserve(sourceFrames.size());
	try
	{
		for (const CustomCursorFrame& frame : sourceFrames)
		{
			SurfacePtr surface = FrameSurface(*frame.image, width, height);
			int hotX = ScaledHotspot(hotspot.x, frame.image->GetWidth(), width);
			int hotY = ScaledHotspot(hotspot.y, frame.image->GetHeight(), height);
			SDL_Cursor* sdlCursor = SDL_CreateColorCursor(surface.get(), hotX, hotY);
			if (!sdlCursor)
				ThrowSDLError();
			// A jiffy is 1/60 second: 6 jiffies give 100 ms, 1 gives 17.
			double milliseconds = std::round(CursorFrameJiffies(frame.duration) * 1000.0 / 60.0);
			frames.push_back({ sdlCursor, static_cast<int>(std::min(milliseconds, static_cast<double>(INT_MAX))) });
		}
	}
	catch (...)
	{
		// The destructor does not run when the constructor throws, so the cursors made so far are
		// freed here.
		for (FrameCursor& frame : frames)
			SDL_FreeCursor(frame.cursor);
		throw;
	}
}

SDL2ImageCursor::~SDL2ImageCursor()
{
	for (FrameCursor& frame : frames)
		SDL_FreeCursor(frame.cursor);
}
