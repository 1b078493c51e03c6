#include "widgets/core/png.h"
#include "widgets/core/inflate.h"

#include <cstring>
#include <utility>

namespace
{
	const uint8_t Signature[8] = { 137, 80, 78, 71, 13, 10, 26, 10 };

	uint32_t ReadBE32(const uint8_t* p)
	{
		return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3];
	}

	int ReadBE16(const uint8_t* p)
	{
		return (p[0] << 8) | p[1];
	}

	bool IsChunk(const uint8_t* type, const char* name)
	{
		return std::memcmp(type, name, 4) == 0;
	}

	// One pass over the image: all of it, or one of the seven of Adam7.
	struct Pass
	{
		uint32_t Left, Top, ColumnStep, RowStep;
		uint32_t Width, Height;
	};

	int PaethPredictor(int a, int b, int c)
	{
		int p = a + b - c;
		int pa = p > a ? p - a : a - p;
		int pb = p > b ? p - b : b - p;
		int pc = p > c ? p - c : c - p;
		if (pa <= pb && pa <= pc)
			return a;
		if (pb <= pc)
			return b;
		return c;
	}

	// dest = src + above, byte by byte, in blocks of 16 that the compiler turns
	// into vector additions. The three rows do not overlap.
	void AddRows(uint8_t* __restrict dest, const uint8_t* __restrict src, const uint8_t* __restrict above, size_t length)
	{
		constexpr size_t block = 16;
		size_t i = 0;
		for (; i + block <= length; i += block)
		{
			for (size_t k = 0; k < block; k++)
				dest[i + k] = (uint8_t)(src[i + k] + above[i + k]);
		}
		for (; i < length; i++)
			dest[i] = (uint8_t)(src[i] + above[i]);
	}

	// Undoes one scanline's filter. previous is the unfiltered line above, all
	// zero for the first line of a pass; it never overlaps dest or src.
	int UnfilterScanline(uint8_t* dest, const uint8_t* src, const uint8_t* previous, size_t bytesPerPixel, int filterType, size_t length)
	{
		size_t first = bytesPerPixel < length ? bytesPerPixel : length;
		switch (filterType)
		{
		case 0:
			std::memcpy(dest, src, length);
			break;
		case 1:
			std::memcpy(dest, src, first);
			for (size_t i = first; i < length; i++)
				dest[i] = (uint8_t)(src[i] + dest[i - bytesPerPixel]);
			break;
		case 2:
			AddRows(dest, src, previous, length);
			break;
		case 3:
			for (size_t i = 0; i < first; i++)
				dest[i] = (uint8_t)(src[i] + (previous[i] >> 1));
			for (size_t i = first; i < length; i++)
				dest[i] = (uint8_t)(src[i] + ((dest[i - bytesPerPixel] + previous[i]) >> 1));
			break;
		case 4:
			for (size_t i = 0; i < first; i++)
				dest[i] = (uint8_t)(src[i] + previous[i]);
			for (size_t i = first; i < length; i++)
				dest[i] = (uint8_t)(src[i] + PaethPredictor(dest[i - bytesPerPixel], previous[i], previous[i - bytesPerPixel]));
			break;
		default:
			return PngErrorFilterType;
		}
		return PngOk;
	}

	class PngInfo
	{
	public:
		int ReadHeader(const uint8_t* data, size_t size)
		{
			if (size < 29)
				return PngErrorFileTooShort;
			if (std::memcmp(data, Signature, 8) != 0)
				return PngErrorSignature;
			if (!IsChunk(data + 12, "IHDR"))
				return PngErrorNoHeader;

			Width = ReadBE32(data + 16);
			Height = ReadBE32(data + 20);
			BitDepth = data[24];
			ColorType = data[25];
			CompressionMethod = data[26];
			FilterMethod = data[27];
			InterlaceMethod = data[28];

			if (Width == 0 || Height == 0)
				return PngErrorZeroSize;
			if (CompressionMethod != 0)
				return PngErrorCompressionMethod;
			if (FilterMethod != 0)
				return PngErrorFilterMethod;
			if (InterlaceMethod > 1)
				return PngErrorInterlaceMethod;

			bool depthAllowed;
			switch (ColorType)
			{
			case 0: depthAllowed = BitDepth == 1 || BitDepth == 2 || BitDepth == 4 || BitDepth == 8 || BitDepth == 16; break;
			case 3: depthAllowed = BitDepth == 1 || BitDepth == 2 || BitDepth == 4 || BitDepth == 8; break;
			case 2:
			case 4:
			case 6: depthAllowed = BitDepth == 8 || BitDepth == 16; break;
			default: return PngErrorColorType;
			}
			return depthAllowed ? PngOk : PngErrorBitDepth;
		}

		// Walks the chunks after IHDR up to IEND, reading the palette and the
		// transparency, then joins the IDAT chunks into the compressed stream,
		// sized once.
		int ReadChunks(const uint8_t* data, size_t size)
		{
			uint64_t compressedSize = 0;
			int result = CheckChunks(data, size, compressedSize);
			if (result != PngOk)
				return result;

			// Every chunk up to IEND is known to lie within the data now.
			Compressed.resize((size_t)compressedSize);
			uint8_t* out = Compressed.data();
			for (uint64_t pos = FirstChunk;;)
			{
				uint64_t length = ReadBE32(data + pos);
				const uint8_t* type = data + pos + 4;
				if (IsChunk(type, "IEND"))
					return PngOk;
				if (IsChunk(type, "IDAT") && length > 0)
				{
					// (An image of empty IDAT chunks alone has no buffer to copy to.)
					std::memcpy(out, data + pos + 8, (size_t)length);
					out += length;
				}
				pos += ChunkStep(type, length);
			}
		}

		PngInfo(InflateBuffer& compressed, InflateBuffer& inflated, std::vector<uint8_t>& rows)
			: Compressed(compressed), Inflated(inflated), Rows(rows)
		{
		}

		int Decode(std::vector<uint8_t>& pixels)
		{
			int channels = ColorType == 2 ? 3 : ColorType == 4 ? 2 : ColorType == 6 ? 4 : 1;
			Bpp = (uint32_t)(BitDepth * channels);
			uint64_t pixelCount = (uint64_t)Width * Height;
			if (pixelCount * Bpp + 7 > 0xFFFFFFFFu || pixelCount * 4 > 0xFFFFFFFFu)
				return PngErrorImageTooLarge;

			int passCount = MakePasses();
			uint64_t expected = 0;
			for (int p = 0; p < passCount; p++)
			{
				if (Passes[p].Width > 0 && Passes[p].Height > 0)
					expected += (uint64_t)Passes[p].Height * (1 + LineBytes(Passes[p].Width));
			}

			InflateBuffer& inflated = Inflated;
			int result = ZlibDecompress(inflated, Compressed.data(), Compressed.size(), (size_t)expected);
			if (result != PngOk)
				return result;
			if (inflated.size() < expected)
				return PngErrorImageDataShort;

			// Every pixel is written below (the seven passes of Adam7 cover the
			// image too): a reused vector of the right size is not cleared first.
			pixels.resize((size_t)pixelCount * 4);
			size_t bytesPerPixel = (Bpp + 7) / 8;
			// Two rows of the widest pass: the one above (all zero for the first
			// row of a pass) and the one being unfiltered.
			size_t widestLine = LineBytes(Width);
			if (Rows.size() < widestLine * 2)
				Rows.resize(widestLine * 2);
			size_t inPos = 0;
			for (int p = 0; p < passCount; p++)
			{
				const Pass& pass = Passes[p];
				if (pass.Width == 0 || pass.Height == 0)
					continue;
				size_t lineBytes = LineBytes(pass.Width);
				uint8_t* previous = Rows.data();
				uint8_t* current = Rows.data() + widestLine;
				std::memset(previous, 0, lineBytes);
				if (ColorType == 6 && BitDepth == 8 && InterlaceMethod == 0)
				{
					// The unfiltered rows already are the output.
					const uint8_t* above = previous;
					for (uint32_t y = 0; y < pass.Height; y++)
					{
						uint8_t* row = pixels.data() + (size_t)y * lineBytes;
						result = UnfilterScanline(row, inflated.data() + inPos + 1, above, bytesPerPixel, inflated[inPos], lineBytes);
						if (result != PngOk)
							return result;
						inPos += 1 + lineBytes;
						above = row;
					}
					continue;
				}
				for (uint32_t y = 0; y < pass.Height; y++)
				{
					int filterType = inflated[inPos];
					result = UnfilterScanline(current, inflated.data() + inPos + 1, previous, bytesPerPixel, filterType, lineBytes);
					if (result != PngOk)
						return result;
					inPos += 1 + lineBytes;
					ConvertRow(pixels.data(), current, pass, y);
					std::swap(previous, current);
				}
			}
			return PaletteError;
		}

		uint32_t Width = 0;
		uint32_t Height = 0;

	private:
		static constexpr uint64_t FirstChunk = 33; // the signature and an IHDR of standard length

		// How far the walk moves past a chunk: a palette's length is taken in
		// whole entries.
		static uint64_t ChunkStep(const uint8_t* type, uint64_t length)
		{
			return IsChunk(type, "PLTE") ? 12 + 3 * (length / 3) : 12 + length;
		}

		// The chunks after IHDR up to IEND: each must lie within the data.
		// Reads the palette and the transparency and adds up the IDAT lengths.
		int CheckChunks(const uint8_t* data, size_t size, uint64_t& compressedSize)
		{
			uint64_t pos = FirstChunk;
			for (;;)
			{
				if (pos + 8 >= size)
					return PngErrorNoChunkRoom;
				uint64_t length = ReadBE32(data + pos);
				if (length > 2147483647)
					return PngErrorChunkLength;
				if (pos + 8 + length > size)
					return PngErrorChunkPastEnd;
				const uint8_t* type = data + pos + 4;
				const uint8_t* chunk = data + pos + 8;

				if (IsChunk(type, "IDAT"))
				{
					compressedSize += length;
				}
				else if (IsChunk(type, "IEND"))
				{
					return PngOk;
				}
				else if (IsChunk(type, "PLTE"))
				{
					uint64_t entries = length / 3;
					if (entries > 256)
						return PngErrorPaletteSize;
					Palette.resize(entries * 4);
					for (uint64_t i = 0; i < entries; i++)
					{
						Palette[i * 4 + 0] = chunk[i * 3 + 0];
						Palette[i * 4 + 1] = chunk[i * 3 + 1];
						Palette[i * 4 + 2] = chunk[i * 3 + 2];
						Palette[i * 4 + 3] = 255;
					}
				}
				else if (IsChunk(type, "tRNS"))
				{
					int result = ReadTransparency(chunk, length);
					if (result != PngOk)
						return result;
				}
				else if (!(type[0] & 32))
				{
					return PngErrorCriticalChunk;
				}
				// Other ancillary chunks are skipped.
				pos += ChunkStep(type, length);
			}
		}

		int ReadTransparency(const uint8_t* chunk, uint64_t length)
		{
			switch (ColorType)
			{
			case 3:
				if (length > Palette.size() / 4)
					return PngErrorTrnsPalette;
				for (uint64_t i = 0; i < length; i++)
					Palette[i * 4 + 3] = chunk[i];
				return PngOk;
			case 0:
				if (length != 2)
					return PngErrorTrnsGrey;
				KeyDefined = true;
				KeyR = KeyG = KeyB = ReadBE16(chunk);
				return PngOk;
			case 2:
				if (length != 6)
					return PngErrorTrnsRgb;
				KeyDefined = true;
				KeyR = ReadBE16(chunk);
				KeyG = ReadBE16(chunk + 2);
				KeyB = ReadBE16(chunk + 4);
				return PngOk;
			default:
				return PngErrorTrnsAlpha;
			}
		}

		size_t LineBytes(uint32_t passWidth) const
		{
			return (size_t)(((uint64_t)passWidth * Bpp + 7) / 8);
		}

		int MakePasses()
		{
			uint32_t w = Width, h = Height;
			if (InterlaceMethod == 0)
			{
				Passes[0] = { 0, 0, 1, 1, w, h };
				return 1;
			}
			// 64-bit sums: w + 7 must not wrap.
			auto div = [](uint32_t value, uint32_t add, uint32_t by) { return (uint32_t)(((uint64_t)value + add) / by); };
			Passes[0] = { 0, 0, 8, 8, div(w, 7, 8), div(h, 7, 8) };
			Passes[1] = { 4, 0, 8, 8, div(w, 3, 8), div(h, 7, 8) };
			Passes[2] = { 0, 4, 4, 8, div(w, 3, 4), div(h, 3, 8) };
			Passes[3] = { 2, 0, 4, 4, div(w, 1, 4), div(h, 3, 4) };
			Passes[4] = { 0, 2, 2, 4, div(w, 1, 2), div(h, 1, 4) };
			Passes[5] = { 1, 0, 2, 2, w / 2, div(h, 1, 2) };
			Passes[6] = { 0, 1, 1, 2, w, h / 2 };
			return 7;
		}

		// Writes the pixels of one unfiltered row of a pass to their places in
		// the RGBA image.
		void ConvertRow(uint8_t* pixels, const uint8_t* row, const Pass& pass, uint32_t y)
		{
			size_t imageRow = (size_t)(pass.Top + (uint64_t)pass.RowStep * y) * Width;
			uint8_t* first = pixels + (imageRow + pass.Left) * 4;
			size_t step = (size_t)pass.ColumnStep * 4;
			uint32_t count = pass.Width;

			if (ColorType == 6 && BitDepth == 8 && pass.ColumnStep == 1)
			{
				std::memcpy(first, row, (size_t)count * 4);
				return;
			}

			uint8_t* out = first;
			for (uint32_t i = 0; i < count; i++, out += step)
			{
				switch (ColorType)
				{
				case 0:
					if (BitDepth == 8)
					{
						int v = row[i];
						out[0] = out[1] = out[2] = (uint8_t)v;
						out[3] = KeyDefined && v == KeyR ? 0 : 255;
					}
					else if (BitDepth == 16)
					{
						int v = ReadBE16(row + i * 2);
						out[0] = out[1] = out[2] = row[i * 2];
						out[3] = KeyDefined && v == KeyR ? 0 : 255;
					}
					else
					{
						int s = SubByteSample(row, i);
						int maxValue = (1 << BitDepth) - 1;
						out[0] = out[1] = out[2] = (uint8_t)(s * 255 / maxValue);
						out[3] = KeyDefined && s == KeyR ? 0 : 255;
					}
					break;

				case 2:
					if (BitDepth == 8)
					{
						const uint8_t* p = row + (size_t)i * 3;
						out[0] = p[0];
						out[1] = p[1];
						out[2] = p[2];
						out[3] = KeyDefined && p[0] == KeyR && p[1] == KeyG && p[2] == KeyB ? 0 : 255;
					}
					else
					{
						const uint8_t* p = row + (size_t)i * 6;
						out[0] = p[0];
						out[1] = p[2];
						out[2] = p[4];
						out[3] = KeyDefined && ReadBE16(p) == KeyR && ReadBE16(p + 2) == KeyG && ReadBE16(p + 4) == KeyB ? 0 : 255;
					}
					break;

				case 3:
				{
					unsigned index = BitDepth == 8 ? row[i] : (unsigned)SubByteSample(row, i);
					if (index >= Palette.size() / 4)
					{
						if (PaletteError == PngOk)
							PaletteError = BitDepth == 8 ? PngErrorPaletteIndex8 : PngErrorPaletteIndexSmall;
						break;
					}
					std::memcpy(out, Palette.data() + index * 4, 4);
					break;
				}

				case 4:
					if (BitDepth == 8)
					{
						out[0] = out[1] = out[2] = row[i * 2];
						out[3] = row[i * 2 + 1];
					}
					else
					{
						out[0] = out[1] = out[2] = row[i * 4];
						out[3] = row[i * 4 + 2];
					}
					break;

				case 6:
					if (BitDepth == 8)
					{
						std::memcpy(out, row + (size_t)i * 4, 4);
					}
					else
					{
						const uint8_t* p = row + (size_t)i * 8;
						out[0] = p[0];
						out[1] = p[2];
						out[2] = p[4];
						out[3] = p[6];
					}
					break;
				}
			}
		}

		// Sample i of a row of 1, 2 or 4-bit samples, most significant bits first.
		int SubByteSample(const uint8_t* row, uint32_t i) const
		{
			size_t bit = (size_t)i * BitDepth;
			int shift = 8 - BitDepth - (int)(bit & 7);
			return (row[bit >> 3] >> shift) & ((1 << BitDepth) - 1);
		}

		int ColorType = 0;
		int BitDepth = 0;
		int CompressionMethod = 0;
		int FilterMethod = 0;
		int InterlaceMethod = 0;
		int KeyR = 0, KeyG = 0, KeyB = 0;
		bool KeyDefined = false;
		std::vector<uint8_t> Palette; // R, G, B, A per entry
		// The decoder's buffers, reused from call to call.
		InflateBuffer& Compressed;
		InflateBuffer& Inflated;
		std::vector<uint8_t>& Rows;

		uint32_t Bpp = 0;
		Pass Passes[7] = {};
		int PaletteError = PngOk;
	};
}

int DecodePng(std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height, const uint8_t* data, size_t size)
{
	PngDecoder decoder;
	return decoder.Decode(pixels, width, height, data, size);
}

int PngDecoder::Decode(std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height, const uint8_t* data, size_t size)
{
	width = 0;
	height = 0;
	if (data == nullptr || size == 0)
	{
		pixels.clear();
		return PngErrorNoInput;
	}

	PngInfo info(compressed, inflated, rows);
	int result = info.ReadHeader(data, size);
	width = info.Width;
	height = info.Height;
	if (result == PngOk)
		result = info.ReadChunks(data, size);
	if (result == PngOk)
		result = info.Decode(pixels);
	if (result != PngOk)
	{
		pixels.clear();
		pixels.shrink_to_fit();
	}
	return result;
}
