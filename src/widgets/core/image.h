#pragma once

#include <memory>
#include <string>

// 0: each pixel is the four bytes R, G, B, A in memory order.
// 1: each pixel is one 32-bit word 0xAARRGGBB (bytes B, G, R, A).
// Alpha is straight (not premultiplied) in both.
enum class ImageFormat : int
{
	R8G8B8A8 = 0,
	B8G8R8A8 = 1
};

// A picture in memory: width x height 32-bit pixels, rows top to bottom.
// Shared by its users; it never changes its size or format.
class Image
{
public:
	virtual ~Image() = default;

	virtual int GetWidth() const = 0;
	virtual int GetHeight() const = 0;
	virtual ImageFormat GetFormat() const = 0;
	// The first pixel word; the pixels are writable through it.
	virtual void* GetData() const = 0;

	// A new image of zeroed pixels, then the pixels copied in when given
	// (width x height words). A size that cannot be allocated (negative or too
	// large) raises std::bad_alloc.
	static std::shared_ptr<Image> Create(int width, int height, ImageFormat format, const void* pixels);

	// A PNG or SVG file read through the installed resource loader and decoded
	// (format R8G8B8A8). Errors are std::runtime_error.
	static std::shared_ptr<Image> LoadResource(const std::string& name, double dpiScale = 1.0);
};
