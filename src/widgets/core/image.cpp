/*
 * Creates 32-bit images in memory and loads them from PNG or SVG resources. LoadResource picks the
 * loader by file extension: LoadPng decodes the bytes directly, while LoadSvg measures the
 * document, draws it with librsvg onto a Cairo surface and converts the pixels. Both get their
 * result from Image::Create, which limits the size and allocates the buffer. Failures are reported
 * as exceptions, not as null images.
 */
#include "widgets/core/image.h"
#include "widgets/core/png.h"
#include "widgets/core/resourceloader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <librsvg/rsvg.h>
#include <new>
#include <stdexcept>
#include <vector>

namespace
{
	class ImageImpl : public Image
	{
	public:
		// count is width x height, already checked to be allocatable.
		ImageImpl(int width, int height, ImageFormat format, size_t count, const void* pixels)
			: Width(width), Height(height), Format(format), Data(new uint32_t[count]())
		{
			// The buffer was zeroed when allocated, so without source pixels the image starts as
			// all zero bytes.
			if (pixels && count > 0)
				std::memcpy(Data.get(), pixels, count * 4);
		}

		int GetWidth() const override { return Width; }
		int GetHeight() const override { return Height; }
		ImageFormat GetFormat() const override { return Format; }
		// The pointer is writable although the method is const; LoadSvg fills its image through
		// it. It stays valid only as long as the image does.
		void* GetData() const override { return Data.get(); }

	private:
		int Width;
		int Height;
		ImageFormat Format;
		std::unique_ptr<uint32_t[]> Data;
	};

	std::shared_ptr<Image> LoadPng(const std::string& name)
	{
		std::vector<uint8_t> bytes = ResourceLoader::Get()->ReadAllBytes(name);
		std::vector<uint8_t> pixels;
		uint32_t width = 0, height = 0;
		if (DecodePng(pixels, width, height, bytes.data(), bytes.size()) != PngOk)
			throw std::runtime_error("Could not decode PNG file");
		// The decoder keeps width x height x 4 within 32 bits, so both fit an int.
		return Image::Create((int)width, (int)height, ImageFormat::R8G8B8A8, pixels.data());
	}

	// A document length in pixels times the scale, truncated toward zero.
	int ScaledSize(double length, double dpiScale)
	{
		// For example, a length of 10.5 at scale 1.5 is 15.75 and gives 15. The checks come before
		// the cast because converting a value that does not fit an int is undefined.
		double size = length * dpiScale;
		if (!std::isfinite(size) || size < 0.0)
			throw std::runtime_error("Could not parse SVG file");
		if (size >= 2147483648.0)
			throw std::bad_alloc();
		return (int)size;
	}

	struct SvgDocument
	{
		RsvgHandle* Handle = nullptr;
		// Runs on every way out of LoadSvg, so the throws there need no cleanup of their own.
		~SvgDocument()
		{
			if (Handle)
				g_object_unref(Handle);
		}
	};

	struct CairoTarget
	{
		cairo_surface_t* Surface = nullptr;
		cairo_t* Context = nullptr;
		~CairoTarget()
		{
			if (Context)
				cairo_destroy(Context);
			if (Surface)
				cairo_surface_destroy(Surface);
		}
	};

	// The document's size in pixels: its width and height when they resolve to
	// pixels, else its view box, else the extent of what it draws.
	void DocumentSize(RsvgHandle* handle, double& width, double& height)
	{
		// Fails when the sizes cannot be turned into pixels, as with percentages.
		if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height))
			return;

		gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
		RsvgLength lengthWidth = {}, lengthHeight = {};
		RsvgRectangle viewBox = {};
		rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &lengthWidth, &hasHeight, &lengthHeight, &hasViewBox, &viewBox);
		if (hasViewBox)
		{
			width = viewBox.width;
			height = viewBox.height;
			return;
		}

		RsvgRectangle viewport = { 0.0, 0.0, 1.0, 1.0 };
		RsvgRectangle ink = {}, logical = {};
		if (!rsvg_handle_get_geometry_for_layer(handle, nullptr, &viewport, &ink, &logical, nullptr))
			throw std::runtime_error("Could not parse SVG file");
		// Measured from the origin, not from the left edge of the drawing: content at x = 10 with
		// width 30 gives 40. Content lying wholly at negative coordinates gives 0.
		width = std::max(0.0, logical.x + logical.width);
		height = std::max(0.0, logical.y + logical.height);
	}

	std::shared_ptr<Image> LoadSvg(const std::string& name, double dpiScale)
	{
		std::vector<uint8_t> bytes = ResourceLoader::Get()->ReadAllBytes(name);

		SvgDocument document;
		GError* error = nullptr;
		document.Handle = rsvg_handle_new_from_data(bytes.data(), bytes.size(), &error);
		// The error is only freed; whether loading failed is decided by the missing handle.
		if (error)
			g_error_free(error);
		if (!document.Handle)
			throw std::runtime_error("Could not parse SVG file");
		rsvg_handle_set_dpi(document.Handle, dpiScale * 96.0);

		double documentWidth = 0.0, documentHeight = 0.0;
		DocumentSize(document.Handle, documentWidth, documentHeight);
		int width = ScaledSize(documentWidth, dpiScale);
		int height = ScaledSize(documentHeight, dpiScale);

		std::shared_ptr<Image> image = Image::Create(width, height, ImageFormat::R8G8B8A8, nullptr);
		// A document that rounds down to no pixels yields an empty image and skips Cairo
		// altogether.
		if (width == 0 || height == 0)
			return image;

		CairoTarget target;
		target.Surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
		if (cairo_surface_status(target.Surface) != CAIRO_STATUS_SUCCESS)
			throw std::runtime_error("Could not create SVG rasterizer");
		target.Context = cairo_create(target.Surface);
		if (cairo_status(target.Context) != CAIRO_STATUS_SUCCESS)
			throw std::runtime_error("Could not create SVG rasterizer");

		// The context does the scaling, so the viewport stays in document units: a 100 x 50
		// document at scale 1.5 is drawn with a 100 x 50 viewport onto 150 x 75 pixels.
		cairo_scale(target.Context, dpiScale, dpiScale);
		RsvgRectangle viewport = { 0.0, 0.0, documentWidth, documentHeight };
		rsvg_handle_render_document(document.Handle, target.Context, &viewport, nullptr);
		// Cairo must finish pending drawing before its pixels are read directly.
		cairo_surface_flush(target.Surface);

		// Cairo's pixels are premultiplied words 0xAARRGGBB; ours are the bytes
		// R, G, B, A with straight alpha.
		const uint8_t* src = cairo_image_surface_get_data(target.Surface);
		// Source rows are stepped by Cairo's own stride, while the rows of the image are packed
		// without padding.
		int stride = cairo_image_surface_get_stride(target.Surface);
		uint8_t* dest = static_cast<uint8_t*>(image->GetData());
		for (int y = 0; y < height; y++)
		{
			const uint32_t* line = reinterpret_cast<const uint32_t*>(src + (size_t)y * stride);
			uint8_t* out = dest + (size_t)y * width * 4;
			for (int x = 0; x < width; x++, out += 4)
			{
				uint32_t pixel = line[x];
				uint32_t a = pixel >> 24;
				uint32_t r = (pixel >> 16) & 0xFF;
				uint32_t g = (pixel >> 8) & 0xFF;
				uint32_t b = pixel & 0xFF;
				// Alpha 255 needs no change, and alpha 0 would divide by zero.
				if (a != 0 && a != 255)
				{
					// Undoes the premultiplication, with a / 2 added to round to nearest: a
					// channel of 64 at alpha 128 becomes 16384 / 128 = 128. The cap keeps a
					// channel larger than its alpha from overflowing the byte.
					r = std::min<uint32_t>(255, (r * 255 + a / 2) / a);
					g = std::min<uint32_t>(255, (g * 255 + a / 2) / a);
					b = std::min<uint32_t>(255, (b * 255 + a / 2) / a);
				}
				out[0] = (uint8_t)r;
				out[1] = (uint8_t)g;
				out[2] = (uint8_t)b;
				out[3] = (uint8_t)a;
			}
		}
		return image;
	}
}

std::shared_ptr<Image> Image::Create(int width, int height, ImageFormat format, const void* pixels)
{
	// The count in 64 bits: a product that wraps in 32 bits must not give a
	// small buffer for a large image.
	int64_t count = (int64_t)width * height;
	// The limit applies to the number of pixels, not bytes. A zero width or height passes and
	// gives an image with no pixels.
	if (width < 0 || height < 0 || count > INT_MAX)
		throw std::bad_alloc();
	return std::make_shared<ImageImpl>(width, height, format, (size_t)count, pixels);
}

std::shared_ptr<Image> Image::LoadResource(const std::string& name, double dpiScale)
{
	// Searching for separators as well as the dot makes sure the dot is in the last part of the
	// path: "icons.v2/logo" stops at the slash and is refused.
	size_t last = name.find_last_of("./\\");
	if (last == std::string::npos || name[last] != '.')
		throw std::runtime_error("Unsupported image format");

	std::string extension = name.substr(last + 1);
	// Lowers ASCII letters only, so "PNG" and "png" are treated alike whatever the locale.
	for (char& c : extension)
	{
		if (c >= 'A' && c <= 'Z')
			c = (char)(c - 'A' + 'a');
	}

	// A PNG keeps its own pixel size; the scale affects only SVG.
	if (extension == "png")
		return LoadPng(name);
	if (extension == "svg")
		return LoadSvg(name, dpiScale);
	throw std::runtime_error("Unsupported image format");
}
