/*
 * Serialises cursor images into Windows cursor bytes in memory. WriteCursorResource turns one
 * image into a single-image cursor: directory, bitmap header, then premultiplied pixels.
 * WriteAnimatedCursor calls it for each frame with the cursor's one hot spot, then wraps the
 * results in a RIFF file with the frame times from CursorFrameJiffies. Both work out the full size
 * first and then write at fixed offsets, so the size sums and the offsets must be changed
 * together.
 */
#include "widgets/core/customcursor.h"
#include "widgets/core/image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace
{
	// A 6-byte header plus one 16-byte entry; also the offset at which the bitmap header starts.
	const size_t DirectorySize = 22;
	const size_t BitmapHeaderSize = 40;
	// The formats store sizes in 32-bit fields, so nothing larger can be described.
	const uint64_t MaxFileSize = 0xFFFFFFFFull;

	// Writes the low 16 bits, low byte first. The Put helpers do not check bounds; the caller must
	// have sized the buffer.
	void Put16(std::vector<uint8_t>& out, size_t offset, uint32_t value)
	{
		out[offset] = static_cast<uint8_t>(value);
		out[offset + 1] = static_cast<uint8_t>(value >> 8);
	}

	void Put32(std::vector<uint8_t>& out, size_t offset, uint32_t value)
	{
		for (int i = 0; i < 4; i++)
			out[offset + i] = static_cast<uint8_t>(value >> (i * 8));
	}

	void PutTag(std::vector<uint8_t>& out, size_t offset, const char* tag)
	{
		std::memcpy(out.data() + offset, tag, 4);
	}

	// "trellik" and its terminating zero: 8 bytes.
	void PutName(std::vector<uint8_t>& out, size_t offset)
	{
		std::memcpy(out.data() + offset, "trellik", 8);
	}

	// A hot spot coordinate rounded halves away from zero, within 0..65535.
	uint16_t HotspotCoordinate(double value)
	{
		double rounded = std::round(value);
		// Written as a negated comparison so that NaN gives 0 too, along with negative values.
		if (!(rounded >= 0.0))
			return 0;
		if (rounded > 65535.0)
			return 65535;
		return static_cast<uint16_t>(rounded);
	}

	uint8_t Premultiply(uint8_t colour, uint8_t alpha)
	{
		// Rounds down: colour 200 at alpha 128 gives 25600 / 255 = 100. Alpha 255 leaves the
		// colour unchanged.
		return static_cast<uint8_t>((static_cast<unsigned>(colour) * alpha) / 255);
	}
}

// Converts seconds to sixtieths: 0.1 s gives 6. Zero, negative, NaN and very short durations give
// 1, so each frame lasts at least one unit.
uint32_t CursorFrameJiffies(double durationSeconds)
{
	double rate = std::round(durationSeconds * 60.0);
	if (!(rate >= 1.0))
		return 1;
	if (rate > static_cast<double>(MaxFileSize))
		return 0xFFFFFFFFu;
	return static_cast<uint32_t>(rate);
}

std::vector<uint8_t> WriteCursorResource(const std::shared_ptr<Image>& image, const Point& hotspot)
{
	if (!image)
		throw std::runtime_error("Cursor image is missing");
	ImageFormat format = image->GetFormat();
	if (format != ImageFormat::R8G8B8A8 && format != ImageFormat::B8G8R8A8)
		throw std::runtime_error("Unsupported image format");

	int width = std::max(image->GetWidth(), 0);
	int height = std::max(image->GetHeight(), 0);
	uint64_t pixelBytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
	// The 64-bit product of two ints and 4 cannot wrap, so the test is reliable. The doubled
	// height has its own limit because the bitmap header's height field is signed.
	if (pixelBytes + BitmapHeaderSize + DirectorySize > MaxFileSize || static_cast<uint64_t>(height) * 2 > 0x7FFFFFFFull)
		throw std::runtime_error("Cursor image is too large");

	std::vector<uint8_t> out(DirectorySize + BitmapHeaderSize + static_cast<size_t>(pixelBytes), 0);

	// Directory of one cursor image.
	Put16(out, 0, 0);
	// Type 2 marks a cursor rather than an icon, which is why offsets 10 and 12 hold the hot spot.
	Put16(out, 2, 2);
	Put16(out, 4, 1);
	// One byte per dimension: 256 is stored as 0, as the format expects. The bitmap header carries
	// the full size.
	out[6] = static_cast<uint8_t>(width & 0xFF);
	out[7] = static_cast<uint8_t>(height & 0xFF);
	out[8] = 0;
	out[9] = 0;
	Put16(out, 10, HotspotCoordinate(hotspot.x));
	Put16(out, 12, HotspotCoordinate(hotspot.y));
	Put32(out, 14, static_cast<uint32_t>(pixelBytes + BitmapHeaderSize));
	Put32(out, 18, static_cast<uint32_t>(DirectorySize));

	// BITMAPINFOHEADER; the doubled height stands for the colour image and
	// its (absent) mask.
	size_t header = DirectorySize;
	Put32(out, header + 0, static_cast<uint32_t>(BitmapHeaderSize));
	Put32(out, header + 4, static_cast<uint32_t>(width));
	Put32(out, header + 8, static_cast<uint32_t>(height) * 2);
	Put16(out, header + 12, 1);
	Put16(out, header + 14, 32);
	Put32(out, header + 16, 0);
	Put32(out, header + 20, static_cast<uint32_t>(pixelBytes));

	// Pixels bottom row first, B, G, R, A, premultiplied.
	const uint8_t* source = static_cast<const uint8_t*>(image->GetData());
	bool swapRedBlue = format == ImageFormat::R8G8B8A8;
	uint8_t* dest = out.data() + DirectorySize + BitmapHeaderSize;
	for (int y = 0; y < height; y++)
	{
		// The first row written is the image's last: for height 3, y = 0 reads row 2. The cast
		// comes first so that the product is not computed in int.
		const uint8_t* row = source + static_cast<size_t>(height - 1 - y) * width * 4;
		for (int x = 0; x < width; x++)
		{
			const uint8_t* pixel = row + static_cast<size_t>(x) * 4;
			uint8_t alpha = pixel[3];
			uint8_t blue = swapRedBlue ? pixel[2] : pixel[0];
			uint8_t red = swapRedBlue ? pixel[0] : pixel[2];
			dest[0] = Premultiply(blue, alpha);
			dest[1] = Premultiply(pixel[1], alpha);
			dest[2] = Premultiply(red, alpha);
			dest[3] = alpha;
			dest += 4;
		}
	}
	return out;
}

std::vector<uint8_t> WriteAnimatedCursor(const CustomCursor& cursor)
{
	const std::vector<CustomCursorFrame>& frames = cursor.GetFrames();
	Point hotspot = cursor.GetHotspot();

	std::vector<std::vector<uint8_t>> resources;
	std::vector<uint32_t> rates;
	resources.reserve(frames.size());
	uint64_t resourceBytes = 0;
	for (const CustomCursorFrame& frame : frames)
	{
		// Resources and rates stay in frame order. A frame that cannot be written raises, and no
		// file is produced.
		resources.push_back(WriteCursorResource(frame.image, hotspot));
		rates.push_back(CursorFrameJiffies(frame.duration));
		resourceBytes += resources.back().size();
	}

	uint64_t n = frames.size();
	// The fixed 128 bytes are 100 up to the end of anih, 8 each for the rate and seq headers and
	// 12 for the frame list header. Each frame adds 4 for its rate, 4 for its sequence entry and 8
	// for its icon header.
	uint64_t total = 128 + 16 * n + resourceBytes;
	if (total > MaxFileSize)
		throw std::runtime_error("Cursor image is too large");
	uint32_t count = static_cast<uint32_t>(n);

	std::vector<uint8_t> out(static_cast<size_t>(total), 0);
	PutTag(out, 0, "RIFF");
	// RIFF sizes leave out the tag and the size field themselves.
	Put32(out, 4, static_cast<uint32_t>(total - 8));
	PutTag(out, 8, "ACON");

	PutTag(out, 12, "LIST");
	// 4 for the INFO tag and 16 for each of the two name chunks.
	Put32(out, 16, 36);
	PutTag(out, 20, "INFO");
	PutTag(out, 24, "INAM");
	Put32(out, 28, 8);
	PutName(out, 32);
	PutTag(out, 40, "IART");
	Put32(out, 44, 8);
	PutName(out, 48);

	PutTag(out, 56, "anih");
	Put32(out, 60, 36);
	Put32(out, 64, 36);
	Put32(out, 68, count);
	Put32(out, 72, count);
	Put32(out, 76, HotspotCoordinate(hotspot.x));
	Put32(out, 80, HotspotCoordinate(hotspot.y));
	Put32(out, 84, 32);
	Put32(out, 88, 1);
	Put32(out, 92, 30);
	Put32(out, 96, 1);

	size_t pos = 100;
	PutTag(out, pos, "rate");
	Put32(out, pos + 4, count * 4);
	pos += 8;
	for (uint32_t rate : rates)
	{
		Put32(out, pos, rate);
		pos += 4;
	}

	PutTag(out, pos, "seq ");
	Put32(out, pos + 4, count * 4);
	pos += 8;
	for (uint32_t i = 0; i < count; i++)
	{
		// Steps play the frames in order, each once, so step and frame counts are equal.
		Put32(out, pos, i);
		pos += 4;
	}

	PutTag(out, pos, "LIST");
	// One 32 by 32 frame makes a 4158-byte resource, so this is 4 + 8 + 4158 = 4170.
	Put32(out, pos + 4, static_cast<uint32_t>(4 + 8 * n + resourceBytes));
	PutTag(out, pos + 8, "fram");
	pos += 12;
	for (const std::vector<uint8_t>& resource : resources)
	{
		PutTag(out, pos, "icon");
		Put32(out, pos + 4, static_cast<uint32_t>(resource.size()));
		pos += 8;
		std::memcpy(out.data() + pos, resource.data(), resource.size());
		// Resources are 62 bytes plus a multiple of 4, so their size is even and RIFF needs no
		// padding byte between chunks.
		pos += resource.size();
	}
	return out;
}
