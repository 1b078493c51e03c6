// The PNG decoder and its inflater, checked against libpng and zlib: files
// libpng writes in every colour type, depth, interlace method and filter must
// decode to what libpng itself reads back, zlib streams of every kind must
// inflate, and hand-made broken files must give their own error codes.

#include "widgets/core/inflate.h"
#include "widgets/core/png.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
	using Bytes = std::vector<uint8_t>;

	void PutBE32(Bytes& out, uint32_t value)
	{
		out.push_back((uint8_t)(value >> 24));
		out.push_back((uint8_t)(value >> 16));
		out.push_back((uint8_t)(value >> 8));
		out.push_back((uint8_t)value);
	}

	// A PNG file chunk by chunk, with correct CRCs unless asked otherwise.
	class PngBuilder
	{
	public:
		PngBuilder()
		{
			File = { 137, 80, 78, 71, 13, 10, 26, 10 };
		}

		PngBuilder& Chunk(const char* type, const Bytes& data, bool goodCrc = true)
		{
			PutBE32(File, (uint32_t)data.size());
			size_t typeStart = File.size();
			File.insert(File.end(), type, type + 4);
			File.insert(File.end(), data.begin(), data.end());
			uLong crc = crc32(0, File.data() + typeStart, (uInt)(File.size() - typeStart));
			PutBE32(File, goodCrc ? (uint32_t)crc : (uint32_t)crc ^ 1);
			return *this;
		}

		PngBuilder& Ihdr(uint32_t width, uint32_t height, int depth, int colorType, int interlace = 0, int compression = 0, int filter = 0)
		{
			Bytes data;
			PutBE32(data, width);
			PutBE32(data, height);
			data.push_back((uint8_t)depth);
			data.push_back((uint8_t)colorType);
			data.push_back((uint8_t)compression);
			data.push_back((uint8_t)filter);
			data.push_back((uint8_t)interlace);
			return Chunk("IHDR", data);
		}

		PngBuilder& Idat(const Bytes& data) { return Chunk("IDAT", data); }
		PngBuilder& End() { return Chunk("IEND", {}); }

		Bytes File;
	};

	Bytes Compress(const Bytes& raw, int level = Z_DEFAULT_COMPRESSION, int strategy = Z_DEFAULT_STRATEGY, int windowBits = 15, size_t flushEvery = 0)
	{
		z_stream stream = {};
		EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, strategy), Z_OK);
		Bytes out(deflateBound(&stream, (uLong)raw.size()) + 64 + (flushEvery ? raw.size() / flushEvery * 16 : 0));
		stream.next_out = out.data();
		stream.avail_out = (uInt)out.size();
		size_t pos = 0;
		int result = Z_OK;
		do
		{
			size_t piece = flushEvery ? std::min(flushEvery, raw.size() - pos) : raw.size() - pos;
			stream.next_in = const_cast<Bytef*>(raw.data() + pos);
			stream.avail_in = (uInt)piece;
			pos += piece;
			result = deflate(&stream, pos == raw.size() ? Z_FINISH : Z_SYNC_FLUSH);
		} while (pos < raw.size());
		EXPECT_EQ(result, Z_STREAM_END);
		out.resize(stream.total_out);
		deflateEnd(&stream);
		return out;
	}

	struct Decoded
	{
		int result = -1;
		uint32_t width = 0;
		uint32_t height = 0;
		Bytes pixels;
	};

	Decoded Decode(const Bytes& file)
	{
		Decoded d;
		d.result = DecodePng(d.pixels, d.width, d.height, file.data(), file.size());
		return d;
	}

	// --- libpng as the oracle -------------------------------------------------

	struct MemoryReader
	{
		const Bytes* file;
		size_t pos;
	};

	void WriteToVector(png_structp png, png_bytep data, png_size_t length)
	{
		Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
		out->insert(out->end(), data, data + length);
	}

	void FlushNothing(png_structp)
	{
	}

	void ReadFromMemory(png_structp png, png_bytep data, png_size_t length)
	{
		MemoryReader* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
		if (reader->pos + length > reader->file->size())
			png_error(png, "read past end");
		std::memcpy(data, reader->file->data() + reader->pos, length);
		reader->pos += length;
	}

	struct ImageLayout
	{
		uint32_t width, height;
		int colorType, depth;
		bool interlace;
		int filters;
		const Bytes* rows;         // height rows in the file's own sample layout
		const Bytes* palette;      // R, G, B per entry
		const Bytes* paletteAlpha; // tRNS of an indexed image, or null
		const png_color_16* key;   // tRNS of a grey or RGB image, or null
	};

	// No C++ object is created after setjmp, so a longjmp skips no destructor.
	bool WriteWithLibpng(const ImageLayout& layout, Bytes& file, std::vector<png_bytep>& rowPointers, std::vector<png_color>& colors)
	{
		png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
		png_infop info = png_create_info_struct(png);
		if (setjmp(png_jmpbuf(png)))
		{
			png_destroy_write_struct(&png, &info);
			return false;
		}
		png_set_write_fn(png, &file, WriteToVector, FlushNothing);
		png_set_filter(png, PNG_FILTER_TYPE_BASE, layout.filters);
		png_set_IHDR(png, info, layout.width, layout.height, layout.depth, layout.colorType,
			layout.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
		if (layout.palette)
			png_set_PLTE(png, info, colors.data(), (int)colors.size());
		if (layout.paletteAlpha)
			png_set_tRNS(png, info, layout.paletteAlpha->data(), (int)layout.paletteAlpha->size(), nullptr);
		if (layout.key)
			png_set_tRNS(png, info, nullptr, 0, const_cast<png_color_16*>(layout.key));
		png_write_info(png, info);
		png_write_image(png, rowPointers.data());
		png_write_end(png, nullptr);
		png_destroy_write_struct(&png, &info);
		return true;
	}

	Bytes WritePng(const ImageLayout& layout)
	{
		Bytes file;
		std::vector<png_bytep> rowPointers;
		size_t rowBytes = layout.rows->size() / layout.height;
		for (uint32_t y = 0; y < layout.height; y++)
			rowPointers.push_back(const_cast<png_bytep>(layout.rows->data() + y * rowBytes));
		std::vector<png_color> colors;
		if (layout.palette)
		{
			for (size_t i = 0; i + 2 < layout.palette->size(); i += 3)
				colors.push_back({ (*layout.palette)[i], (*layout.palette)[i + 1], (*layout.palette)[i + 2] });
		}
		EXPECT_TRUE(WriteWithLibpng(layout, file, rowPointers, colors));
		return file;
	}

	// libpng's own reading as 8-bit RGBA: palette and small depths expanded,
	// tRNS turned into alpha, 16-bit samples cut to their high byte, grey
	// copied to R, G and B, and opaque alpha added where there is none.
	bool ReadWithLibpng(const Bytes& file, Bytes& rgba, std::vector<png_bytep>& rowPointers)
	{
		MemoryReader reader = { &file, 0 };
		png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
		png_infop info = png_create_info_struct(png);
		if (setjmp(png_jmpbuf(png)))
		{
			png_destroy_read_struct(&png, &info, nullptr);
			return false;
		}
		png_set_read_fn(png, &reader, ReadFromMemory);
		png_read_info(png, info);
		png_set_expand(png);
		png_set_strip_16(png);
		png_set_gray_to_rgb(png);
		png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
		png_set_interlace_handling(png);
		png_read_update_info(png, info);
		png_uint_32 width = png_get_image_width(png, info);
		png_uint_32 height = png_get_image_height(png, info);
		if (png_get_rowbytes(png, info) != width * 4)
			png_error(png, "not RGBA");
		rgba.resize((size_t)width * height * 4);
		rowPointers.resize(height);
		for (png_uint_32 y = 0; y < height; y++)
			rowPointers[y] = rgba.data() + (size_t)y * width * 4;
		png_read_image(png, rowPointers.data());
		png_read_end(png, nullptr);
		png_destroy_read_struct(&png, &info, nullptr);
		return true;
	}

	Bytes ReadPng(const Bytes& file)
	{
		Bytes rgba;
		std::vector<png_bytep> rowPointers;
		EXPECT_TRUE(ReadWithLibpng(file, rgba, rowPointers));
		return rgba;
	}

	int Channels(int colorType)
	{
		return colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
	}

	// Rows of samples packed as the file stores them: sub-byte samples most
	// significant first, 16-bit samples big-endian.
	Bytes PackRows(const std::vector<unsigned>& samples, uint32_t width, uint32_t height, int channels, int depth)
	{
		size_t rowBytes = ((size_t)width * channels * depth + 7) / 8;
		Bytes rows(rowBytes * height, 0);
		for (uint32_t y = 0; y < height; y++)
		{
			uint8_t* row = rows.data() + y * rowBytes;
			for (uint32_t i = 0; i < width * channels; i++)
			{
				unsigned s = samples[(size_t)y * width * channels + i];
				if (depth == 16)
				{
					row[i * 2] = (uint8_t)(s >> 8);
					row[i * 2 + 1] = (uint8_t)s;
				}
				else if (depth == 8)
				{
					row[i] = (uint8_t)s;
				}
				else
				{
					size_t bit = (size_t)i * depth;
					row[bit / 8] |= (uint8_t)(s << (8 - depth - bit % 8));
				}
			}
		}
		return rows;
	}

	struct Format
	{
		int colorType;
		int depth;
	};

	const Format AllFormats[] = {
		{ 0, 1 }, { 0, 2 }, { 0, 4 }, { 0, 8 }, { 0, 16 },
		{ 2, 8 }, { 2, 16 },
		{ 3, 1 }, { 3, 2 }, { 3, 4 }, { 3, 8 },
		{ 4, 8 }, { 4, 16 },
		{ 6, 8 }, { 6, 16 }
	};

	const int AllFilters[] = { PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH, PNG_ALL_FILTERS };
}

// Every colour type and depth, interlaced or not, with and without tRNS,
// under each filter, at sizes 1 to 17: ours equals libpng's RGBA. With tRNS
// the samples come from a few values that share high bytes, so that a key
// compared on 8 bits of a 16-bit sample would show. Each file is decoded
// once more by one decoder into one pixel vector kept for all of them (now
// and then after a failed decode): a reused buffer that is not cleared must
// leave nothing of the image before.
TEST(PngDecoder, MatchesLibpngForEveryFormat)
{
	std::mt19937 random(1234);
	PngDecoder reused;
	Bytes reusedPixels;
	std::vector<std::pair<uint32_t, uint32_t>> sizes;
	for (uint32_t w = 1; w <= 17; w++)
	{
		for (uint32_t h : { 1u, 4u, 9u, 17u })
			sizes.push_back({ w, h });
		sizes.push_back({ w, w });
	}

	int checked = 0;
	for (const Format& format : AllFormats)
	{
		bool keyAllowed = format.colorType == 0 || format.colorType == 2 || format.colorType == 3;
		for (bool withTrns : { false, true })
		{
			if (withTrns && !keyAllowed)
				continue;
			for (bool interlace : { false, true })
			{
				for (int filters : AllFilters)
				{
					for (auto [width, height] : sizes)
					{
						int channels = Channels(format.colorType);
						unsigned maxSample = (1u << format.depth) - 1;
						unsigned paletteSize = format.colorType == 3 ? std::min(256u, maxSample + 1) - (format.depth == 8 ? 40 : 0) : 0;
						const unsigned fewValues[] = { 0x1234, 0x12FF, 0x1235, 0xAB00, 0x00AB };

						std::vector<unsigned> samples((size_t)width * height * channels);
						for (unsigned& s : samples)
						{
							if (format.colorType == 3)
								s = random() % paletteSize;
							else if (withTrns && format.depth == 16)
								s = fewValues[random() % 5];
							else if (withTrns && format.depth == 8)
								s = fewValues[random() % 5] & 0xFF;
							else
								s = random() & maxSample;
						}
						Bytes rows = PackRows(samples, width, height, channels, format.depth);

						Bytes palette, paletteAlpha;
						png_color_16 key = {};
						ImageLayout layout = { width, height, format.colorType, format.depth, interlace, filters, &rows, nullptr, nullptr, nullptr };
						if (format.colorType == 3)
						{
							for (unsigned i = 0; i < paletteSize * 3; i++)
								palette.push_back((uint8_t)random());
							layout.palette = &palette;
							if (withTrns)
							{
								for (unsigned i = 0; i < paletteSize / 2 + 1; i++)
									paletteAlpha.push_back((uint8_t)random());
								layout.paletteAlpha = &paletteAlpha;
							}
						}
						else if (withTrns)
						{
							// The key is the colour of the middle pixel.
							size_t middle = ((size_t)height / 2 * width + width / 2) * channels;
							key.gray = (png_uint_16)samples[middle];
							key.red = (png_uint_16)samples[middle];
							if (format.colorType == 2)
							{
								key.green = (png_uint_16)samples[middle + 1];
								key.blue = (png_uint_16)samples[middle + 2];
							}
							layout.key = &key;
						}

						Bytes file = WritePng(layout);
						Bytes expected = ReadPng(file);
						Decoded ours = Decode(file);
						if (ours.result != 0 || ours.width != width || ours.height != height || ours.pixels != expected)
						{
							ADD_FAILURE() << "colour type " << format.colorType << " depth " << format.depth << (withTrns ? " with tRNS" : "")
								<< (interlace ? " interlaced" : "") << " filters " << filters << " size " << width << "x" << height
								<< ": result " << ours.result;
							return;
						}
						if (checked % 7 == 0)
						{
							uint32_t w = 0, h = 0;
							EXPECT_NE(reused.Decode(reusedPixels, w, h, file.data(), file.size() - 13), 0);
						}
						uint32_t reusedWidth = 0, reusedHeight = 0;
						int reusedResult = reused.Decode(reusedPixels, reusedWidth, reusedHeight, file.data(), file.size());
						if (reusedResult != 0 || reusedWidth != width || reusedHeight != height || reusedPixels != expected)
						{
							ADD_FAILURE() << "reused decoder: colour type " << format.colorType << " depth " << format.depth << (withTrns ? " with tRNS" : "")
								<< (interlace ? " interlaced" : "") << " filters " << filters << " size " << width << "x" << height
								<< ": result " << reusedResult;
							return;
						}
						checked++;
					}
				}
			}
		}
	}
	EXPECT_GT(checked, 0);
}

// The pixels of the transparency rules, worked out by hand: a 2-bit grey key
// and a 16-bit grey key compared on all 16 bits.
TEST(PngDecoder, TransparencyKeys)
{
	// 2-bit grey, samples 0 1 2 3, key 1: grey 85 and transparent.
	Bytes raw = { 0, 0x1B };
	Bytes file = PngBuilder().Ihdr(4, 1, 2, 0).Chunk("tRNS", { 0, 1 }).Idat(Compress(raw)).End().File;
	Decoded d = Decode(file);
	ASSERT_EQ(d.result, 0);
	EXPECT_EQ(d.pixels, (Bytes{ 0, 0, 0, 255, 85, 85, 85, 0, 170, 170, 170, 255, 255, 255, 255, 255 }));

	// 16-bit grey 0x1234, 0x12FF, key 0x1234: only the first is transparent.
	raw = { 0, 0x12, 0x34, 0x12, 0xFF };
	file = PngBuilder().Ihdr(2, 1, 16, 0).Chunk("tRNS", { 0x12, 0x34 }).Idat(Compress(raw)).End().File;
	d = Decode(file);
	ASSERT_EQ(d.result, 0);
	EXPECT_EQ(d.pixels, (Bytes{ 0x12, 0x12, 0x12, 0, 0x12, 0x12, 0x12, 255 }));
}

// zlib's stored, fixed-Huffman, Huffman-only, run-length and dynamic streams,
// with windows of every size and with flushes that leave empty stored blocks,
// all inflate to the scanlines they were made from.
TEST(PngDecoder, InflatesEveryKindOfZlibStream)
{
	const uint32_t width = 301, height = 97;
	std::mt19937 random(99);
	Bytes raw;
	for (uint32_t y = 0; y < height; y++)
	{
		raw.push_back(0);
		for (uint32_t x = 0; x < width * 4; x++)
			raw.push_back((uint8_t)((x / 4 + y) * (x % 4 + 1) + (random() % 8 == 0 ? random() : 0)));
	}
	Bytes expected;
	for (uint32_t y = 0; y < height; y++)
		expected.insert(expected.end(), raw.begin() + y * (width * 4 + 1) + 1, raw.begin() + (y + 1) * (width * 4 + 1));

	struct StreamKind
	{
		const char* name;
		int level, strategy, windowBits;
		size_t flushEvery;
	};
	const StreamKind kinds[] = {
		{ "stored (level 0)", 0, Z_DEFAULT_STRATEGY, 15, 0 },
		{ "fixed Huffman", 6, Z_FIXED, 15, 0 },
		{ "Huffman only", 6, Z_HUFFMAN_ONLY, 15, 0 },
		{ "run length", 6, Z_RLE, 15, 0 },
		{ "dynamic, level 1", 1, Z_DEFAULT_STRATEGY, 15, 0 },
		{ "dynamic, level 9", 9, Z_DEFAULT_STRATEGY, 15, 0 },
		{ "window of 512 bytes", 9, Z_DEFAULT_STRATEGY, 9, 0 },
		{ "sync flushes", 6, Z_DEFAULT_STRATEGY, 15, 1000 },
		{ "fixed with sync flushes", 6, Z_FIXED, 15, 777 },
	};
	for (const StreamKind& kind : kinds)
	{
		SCOPED_TRACE(kind.name);
		Bytes file = PngBuilder().Ihdr(width, height, 8, 6).Idat(Compress(raw, kind.level, kind.strategy, kind.windowBits, kind.flushEvery)).End().File;
		Decoded d = Decode(file);
		ASSERT_EQ(d.result, 0);
		EXPECT_EQ(d.pixels, expected);
	}
}

// The compressed stream split into two IDAT chunks at every byte, or into
// chunks of one byte each, decodes as one chunk does.
TEST(PngDecoder, IdatSplitAnywhere)
{
	std::mt19937 random(7);
	Bytes rows;
	for (int y = 0; y < 13; y++)
	{
		rows.push_back((uint8_t)(y % 5));
		for (int x = 0; x < 11 * 3; x++)
			rows.push_back((uint8_t)(random() % 16));
	}
	Bytes stream = Compress(rows, 9);
	Decoded whole = Decode(PngBuilder().Ihdr(11, 13, 8, 2).Idat(stream).End().File);
	ASSERT_EQ(whole.result, 0);

	for (size_t split = 0; split <= stream.size(); split++)
	{
		Bytes first(stream.begin(), stream.begin() + split), second(stream.begin() + split, stream.end());
		Decoded d = Decode(PngBuilder().Ihdr(11, 13, 8, 2).Idat(first).Chunk("tEXt", { 'a', 0, 'b' }).Idat(second).End().File);
		ASSERT_EQ(d.result, 0) << "split at " << split;
		ASSERT_EQ(d.pixels, whole.pixels) << "split at " << split;
	}

	PngBuilder bytewise;
	bytewise.Ihdr(11, 13, 8, 2);
	for (uint8_t b : stream)
		bytewise.Idat({ b });
	Decoded d = Decode(bytewise.End().File);
	ASSERT_EQ(d.result, 0);
	EXPECT_EQ(d.pixels, whole.pixels);
}

// What the decoder passes over: ancillary chunks (known, private), wrong
// CRCs, a wrong Adler-32, a PLTE in a non-indexed image, bytes after IEND.
TEST(PngDecoder, IgnoresWhatItNeedNotRead)
{
	Bytes raw = { 0, 10, 20, 30, 40 };
	Bytes stream = Compress(raw);
	Bytes badAdler = stream;
	badAdler.back() ^= 0xFF;

	PngBuilder builder;
	builder.Ihdr(1, 1, 8, 6)
		.Chunk("gAMA", { 0, 0, 0xB1, 0x8F })
		.Chunk("tEXt", { 'k', 0, 'v' })
		.Chunk("prIv", { 1, 2, 3 })
		.Chunk("PLTE", { 1, 2, 3 })
		.Chunk("IDAT", badAdler, false)
		.Chunk("IEND", {}, false);
	builder.File.insert(builder.File.end(), { 'j', 'u', 'n', 'k' });
	Decoded d = Decode(builder.File);
	ASSERT_EQ(d.result, 0);
	EXPECT_EQ(d.pixels, (Bytes{ 10, 20, 30, 40 }));
}

namespace
{
	// DEFLATE bits: values least significant bit first, Huffman codes most
	// significant bit first.
	class BitWriter
	{
	public:
		void Bits(unsigned value, int count)
		{
			for (int i = 0; i < count; i++)
				Bit((value >> i) & 1);
		}

		void Code(unsigned code, int length)
		{
			for (int i = length - 1; i >= 0; i--)
				Bit((code >> i) & 1);
		}

		// A symbol of the fixed literal/length code.
		void Fixed(unsigned symbol)
		{
			if (symbol < 144)
				Code(0x30 + symbol, 8);
			else if (symbol < 256)
				Code(0x190 + symbol - 144, 9);
			else if (symbol < 280)
				Code(symbol - 256, 7);
			else
				Code(0xC0 + symbol - 280, 8);
		}

		void Align()
		{
			while (count % 8 != 0)
				Bit(0);
		}

		void Byte(uint8_t value)
		{
			Bits(value, 8);
		}

		// A zlib stream without its Adler-32: the header, then these bits.
		Bytes Zlib() const
		{
			Bytes out = { 0x78, 0x01 };
			out.insert(out.end(), bytes.begin(), bytes.end());
			return out;
		}

		size_t BitCount() const { return count; }

	private:
		void Bit(unsigned bit)
		{
			if (count % 8 == 0)
				bytes.push_back(0);
			bytes.back() |= (uint8_t)(bit << (count % 8));
			count++;
		}

		Bytes bytes;
		size_t count = 0;
	};

	// The header of a dynamic block with a complete code-length code (symbols
	// 0 to 12 of 4 bits, 13 to 18 of 5 bits), then the given code-length
	// symbols with their extra values.
	void DynamicHeader(BitWriter& bits, int hlit, int hdist, const std::vector<std::pair<int, int>>& symbols)
	{
		static const int order[19] = { 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15 };
		bits.Bits(1, 1);
		bits.Bits(2, 2);
		bits.Bits(hlit - 257, 5);
		bits.Bits(hdist - 1, 5);
		bits.Bits(19 - 4, 4);
		for (int i = 0; i < 19; i++)
			bits.Bits(order[i] < 13 ? 4 : 5, 3);
		for (auto [symbol, extra] : symbols)
		{
			if (symbol < 13)
				bits.Code(symbol, 4);
			else
				bits.Code(26 + symbol - 13, 5);
			if (symbol == 16)
				bits.Bits(extra, 2);
			else if (symbol == 17)
				bits.Bits(extra, 3);
			else if (symbol == 18)
				bits.Bits(extra, 7);
		}
	}

	Bytes GreyPixel(const Bytes& zlibStream)
	{
		return PngBuilder().Ihdr(1, 1, 8, 0).Idat(zlibStream).End().File;
	}

	Bytes WithIhdrByte(size_t offset, uint8_t value)
	{
		Bytes file = PngBuilder().Ihdr(1, 1, 8, 0).Idat(Compress({ 0, 0 })).End().File;
		file[16 + offset] = value;
		return file;
	}

	Bytes Truncated(Bytes file, size_t size)
	{
		file.resize(size);
		return file;
	}
}

// Every error code, each from a file made by hand to show exactly its fault.
TEST(PngDecoder, ErrorCodes)
{
	const Bytes okStream = Compress({ 0, 0 });
	const Bytes okFile = GreyPixel(okStream);

	struct Case
	{
		const char* name;
		Bytes file;
		int expected;
	};
	std::vector<Case> cases;
	auto add = [&](const char* name, Bytes file, int expected) { cases.push_back({ name, std::move(file), expected }); };

	// The file and its chunks
	add("file of 28 bytes", Truncated(okFile, 28), PngErrorFileTooShort);
	{
		Bytes file = okFile;
		file[3] = 'X';
		add("bad signature", file, PngErrorSignature);
	}
	{
		Bytes file = okFile;
		std::memcpy(file.data() + 12, "IDAT", 4);
		add("first chunk not IHDR", file, PngErrorNoHeader);
	}
	add("colour type 5", WithIhdrByte(9, 5), PngErrorColorType);
	add("colour type 7", WithIhdrByte(9, 7), PngErrorColorType);
	add("compression method 1", WithIhdrByte(10, 1), PngErrorCompressionMethod);
	add("filter method 1", WithIhdrByte(11, 1), PngErrorFilterMethod);
	add("interlace method 2", WithIhdrByte(12, 2), PngErrorInterlaceMethod);
	add("grey of depth 3", WithIhdrByte(8, 3), PngErrorBitDepth);
	add("RGB of depth 4", PngBuilder().Ihdr(1, 1, 4, 2).Idat(okStream).End().File, PngErrorBitDepth);
	add("indexed of depth 16", PngBuilder().Ihdr(1, 1, 16, 3).Idat(okStream).End().File, PngErrorBitDepth);
	add("no IEND", PngBuilder().Ihdr(1, 1, 8, 0).Idat(okStream).File, PngErrorNoChunkRoom);
	add("nothing after IHDR", PngBuilder().Ihdr(1, 1, 8, 0).File, PngErrorNoChunkRoom);
	{
		Bytes file = PngBuilder().Ihdr(1, 1, 8, 0).File;
		PutBE32(file, 0x80000000);
		file.insert(file.end(), { 't', 'E', 'X', 't', 0, 0, 0, 0 });
		add("chunk length above 2^31 - 1", file, PngErrorChunkLength);
	}
	{
		Bytes file = PngBuilder().Ihdr(1, 1, 8, 0).Idat(okStream).File;
		add("truncated IDAT", Truncated(file, file.size() - 6), PngErrorChunkPastEnd);
	}
	add("PLTE of 257 entries", PngBuilder().Ihdr(1, 1, 8, 3).Chunk("PLTE", Bytes(257 * 3, 1)).Idat(okStream).End().File, PngErrorPaletteSize);
	add("tRNS longer than the palette", PngBuilder().Ihdr(1, 1, 8, 3).Chunk("PLTE", Bytes(6, 1)).Chunk("tRNS", { 1, 2, 3 }).Idat(okStream).End().File, PngErrorTrnsPalette);
	add("tRNS before PLTE", PngBuilder().Ihdr(1, 1, 8, 3).Chunk("tRNS", { 1 }).Chunk("PLTE", Bytes(6, 1)).Idat(okStream).End().File, PngErrorTrnsPalette);
	add("grey tRNS of 3 bytes", PngBuilder().Ihdr(1, 1, 8, 0).Chunk("tRNS", { 0, 1, 2 }).Idat(okStream).End().File, PngErrorTrnsGrey);
	add("RGB tRNS of 2 bytes", PngBuilder().Ihdr(1, 1, 8, 2).Chunk("tRNS", { 0, 1 }).Idat(okStream).End().File, PngErrorTrnsRgb);
	add("tRNS with grey and alpha", PngBuilder().Ihdr(1, 1, 8, 4).Chunk("tRNS", { 0, 1 }).Idat(okStream).End().File, PngErrorTrnsAlpha);
	add("tRNS with RGBA", PngBuilder().Ihdr(1, 1, 8, 6).Chunk("tRNS", { 0, 1 }).Idat(okStream).End().File, PngErrorTrnsAlpha);
	add("unknown critical chunk", PngBuilder().Ihdr(1, 1, 8, 0).Chunk("ABCD", {}).Idat(okStream).End().File, PngErrorCriticalChunk);
	add("second IHDR", PngBuilder().Ihdr(1, 1, 8, 0).Ihdr(1, 1, 8, 0).Idat(okStream).End().File, PngErrorCriticalChunk);
	add("critical chunk named like IDAT", PngBuilder().Ihdr(1, 1, 8, 0).Chunk("IDAX", {}).Idat(okStream).End().File, PngErrorCriticalChunk);

	// Scanlines and pixels
	add("filter type 5", GreyPixel(Compress({ 5, 0 })), PngErrorFilterType);
	add("8-bit index past the palette", PngBuilder().Ihdr(2, 1, 8, 3).Chunk("PLTE", Bytes(6, 1)).Idat(Compress({ 0, 1, 2 })).End().File, PngErrorPaletteIndex8);
	add("8-bit index without PLTE", PngBuilder().Ihdr(1, 1, 8, 3).Idat(okStream).End().File, PngErrorPaletteIndex8);
	add("2-bit index past the palette", PngBuilder().Ihdr(2, 1, 2, 3).Chunk("PLTE", Bytes(6, 1)).Idat(Compress({ 0, 0x70 })).End().File, PngErrorPaletteIndexSmall);
	add("filter fault after a palette fault", PngBuilder().Ihdr(1, 2, 8, 3).Chunk("PLTE", Bytes(3, 1)).Idat(Compress({ 0, 9, 7, 0 })).End().File, PngErrorFilterType);

	// The zlib stream
	add("no IDAT", PngBuilder().Ihdr(1, 1, 8, 0).End().File, PngErrorStreamTooShort);
	add("IDAT of one byte", GreyPixel({ 0x78 }), PngErrorStreamTooShort);
	add("header check", GreyPixel({ 0x78, 0x02, 0x63, 0, 0 }), PngErrorZlibCheck);
	add("method 9", GreyPixel({ 0x79, 0x18, 0, 0 }), PngErrorZlibMethod);
	add("window field 8", GreyPixel({ 0x88, 0x1C, 0, 0 }), PngErrorZlibMethod);
	add("preset dictionary", GreyPixel({ 0x78, 0xBB, 0, 0, 0, 0, 0 }), PngErrorZlibDictionary);
	add("no deflate data", GreyPixel({ 0x78, 0x01 }), PngErrorBlockHeader);
	{
		BitWriter bits;
		bits.Bits(1, 1);
		bits.Bits(3, 2);
		add("block type 3", GreyPixel(bits.Zlib()), PngErrorBlockType);
	}
	{
		BitWriter bits;
		bits.Bits(1, 1);
		bits.Bits(0, 2);
		bits.Align();
		bits.Byte(2);
		bits.Byte(0);
		add("stored LEN and NLEN past the end", GreyPixel(bits.Zlib()), PngErrorBlockHeader);
		bits.Byte(0);
		bits.Byte(0);
		add("stored NLEN not the complement", GreyPixel(bits.Zlib()), PngErrorStoredLength);
	}
	{
		BitWriter bits;
		bits.Bits(1, 1);
		bits.Bits(0, 2);
		bits.Align();
		bits.Bits(10, 16);
		bits.Bits(0xFFFF - 10, 16);
		bits.Byte(0);
		bits.Byte(0);
		add("stored bytes past the end", GreyPixel(bits.Zlib()), PngErrorStoredPastEnd);
	}
	{
		BitWriter bits;
		bits.Bits(1, 1);
		bits.Bits(1, 2);
		bits.Code(0x30, 5); // the first 5 of 8 bits
		add("data end inside a symbol", GreyPixel(bits.Zlib()), PngErrorSymbolPastEnd);
	}
	{
		BitWriter bits;
		bits.Bits(1, 1);
		bits.Bits(1, 2);
		bits.Fixed(0);
		bits.Fixed(257);
		bits.Code(30, 5);
		bits.Byte(0);
		add("distance symbol 30", GreyPixel(bits.Zlib()), PngErrorDistanceSymbol);
	}
	{
		// 3 + 9 + 8 bits leave 4 bits for the 5 extra bits of symbol 284.
		BitWriter bits;
		bits.Bits(1, 1);
		bits.Bits(1, 2);
		bits.Fixed(200);
		bits.Fixed(284);
		bits.Align();
		add("length extra bits past the end", GreyPixel(bits.Zlib()), PngErrorLengthDistanceBits);
	}
	{
		BitWriter bits;
		bits.Bits(1, 1);
		bits.Bits(1, 2);
		bits.Fixed(257);
		bits.Code(0, 5);
		bits.Fixed(256);
		add("distance before the start of the output", GreyPixel(bits.Zlib()), PngErrorDistanceTooFar);
	}
	{
		BitWriter bits;
		bits.Bits(1, 1);
		bits.Bits(2, 2);
		bits.Bits(0, 5);
		add("dynamic header past the end", GreyPixel(bits.Zlib()), PngErrorDynamicHeader);
	}
	{
		// Code-length code lengths 1, 1, 1 for 16, 17, 18.
		BitWriter bits;
		bits.Bits(1, 1);
		bits.Bits(2, 2);
		bits.Bits(0, 5);
		bits.Bits(0, 5);
		bits.Bits(0, 4);
		for (int length : { 1, 1, 1, 0 })
			bits.Bits(length, 3);
		bits.Byte(0);
		add("over-subscribed code lengths", GreyPixel(bits.Zlib()), PngErrorOversubscribed);
	}
	{
		BitWriter bits;
		DynamicHeader(bits, 257, 1, { { 16, 0 } });
		bits.Byte(0);
		add("code 16 first", GreyPixel(bits.Zlib()), PngErrorRepeatWithoutLength);
	}
	{
		BitWriter bits;
		DynamicHeader(bits, 257, 1, { { 1, 0 }, { 18, 127 }, { 18, 104 }, { 16, 3 } });
		bits.Byte(0);
		add("code 16 past the lengths", GreyPixel(bits.Zlib()), PngErrorRepeat16PastEnd);
	}
	{
		std::vector<std::pair<int, int>> symbols(25, { 17, 7 });
		symbols.push_back({ 17, 7 });
		BitWriter bits;
		DynamicHeader(bits, 257, 1, symbols);
		bits.Byte(0);
		add("code 17 past the lengths", GreyPixel(bits.Zlib()), PngErrorRepeat17PastEnd);
	}
	{
		BitWriter bits;
		DynamicHeader(bits, 257, 1, { { 18, 127 }, { 18, 127 } });
		bits.Byte(0);
		add("code 18 past the lengths", GreyPixel(bits.Zlib()), PngErrorRepeat18PastEnd);
	}
	{
		// 3 + 14 + 57 bits of header and the 5-bit code of 18 leave 1 bit for its 7.
		BitWriter bits;
		DynamicHeader(bits, 257, 1, {});
		bits.Code(26 + 18 - 13, 5);
		EXPECT_EQ(bits.BitCount(), 79u);
		add("repeat bits past the end", GreyPixel(bits.Zlib()), PngErrorRepeatBits);
	}
	{
		// Literal 'A' has "0", end-of-block "10"; "11" is no code.
		std::vector<std::pair<int, int>> symbols = { { 18, 65 - 11 }, { 1, 0 }, { 18, 127 }, { 18, 52 - 11 }, { 2, 0 }, { 0, 0 } };
		BitWriter bits;
		DynamicHeader(bits, 257, 1, symbols);
		bits.Code(0, 1);
		bits.Code(3, 2);
		bits.Byte(0);
		add("code outside the tree", GreyPixel(bits.Zlib()), PngErrorCodeOutsideTree);
	}
	{
		std::vector<std::pair<int, int>> symbols = { { 18, 65 - 11 }, { 1, 0 }, { 1, 0 }, { 18, 127 }, { 18, 52 - 11 - 1 }, { 0, 0 }, { 0, 0 } };
		BitWriter bits;
		DynamicHeader(bits, 257, 1, symbols);
		bits.Byte(0);
		add("no code for end of block", GreyPixel(bits.Zlib()), PngErrorNoEndOfBlock);
	}

	// Sizes
	add("inflated data shorter than the scanlines", PngBuilder().Ihdr(2, 2, 8, 6).Idat(Compress({ 0, 1, 2, 3, 4 })).End().File, PngErrorImageDataShort);
	add("interlaced data shorter than the passes", PngBuilder().Ihdr(3, 3, 8, 0, 1).Idat(Compress(Bytes(11, 0))).End().File, PngErrorImageDataShort);
	add("65536 x 65536 RGBA", PngBuilder().Ihdr(65536, 65536, 8, 6).Idat(okStream).End().File, PngErrorImageTooLarge);
	add("2^30 x 1 grey", PngBuilder().Ihdr(1u << 30, 1, 8, 0).Idat(okStream).End().File, PngErrorImageTooLarge);
	add("2^32 - 1 x 2 at 1 bit", PngBuilder().Ihdr(0xFFFFFFFFu, 2, 1, 0).Idat(okStream).End().File, PngErrorImageTooLarge);
	add("2^30 x 0 RGB", PngBuilder().Ihdr(1u << 30, 0, 8, 2).Idat(okStream).End().File, PngErrorZeroSize);
	add("0 x 1 grey", PngBuilder().Ihdr(0, 1, 8, 0).Idat(okStream).End().File, PngErrorZeroSize);

	for (const Case& c : cases)
	{
		Decoded d = Decode(c.file);
		EXPECT_EQ(d.result, c.expected) << c.name;
		EXPECT_TRUE(d.pixels.empty()) << c.name;
	}

	std::vector<uint8_t> pixels = { 1 };
	uint32_t width = 5, height = 5;
	EXPECT_EQ(DecodePng(pixels, width, height, nullptr, 0), PngErrorNoInput);
	EXPECT_EQ(DecodePng(pixels, width, height, okFile.data(), 0), PngErrorNoInput);
	EXPECT_TRUE(pixels.empty());
	EXPECT_EQ(width, 0u);
}

// Width and height come back with the error once IHDR has been read.
TEST(PngDecoder, SizeReportedWithErrors)
{
	Decoded d = Decode(WithIhdrByte(10, 1));
	EXPECT_EQ(d.result, PngErrorCompressionMethod);
	EXPECT_EQ(d.width, 1u);
	EXPECT_EQ(d.height, 1u);

	Bytes file = PngBuilder().Ihdr(7, 9, 8, 0).End().File;
	file[0] = 0;
	d = Decode(file);
	EXPECT_EQ(d.result, PngErrorSignature);
	EXPECT_EQ(d.width, 0u);
	EXPECT_EQ(d.height, 0u);
}

// A stream that inflates far past what the image needs ends at that size:
// eight megabytes of zeros give one RGBA pixel, and the inflater's output
// stops at its cap in stored and in Huffman blocks alike.
TEST(PngDecoder, InflateStopsAtTheExpectedSize)
{
	Bytes zeros(8 << 20, 0);
	Bytes bomb = Compress(zeros, 9);
	Decoded d = Decode(PngBuilder().Ihdr(1, 1, 8, 6).Idat(bomb).End().File);
	ASSERT_EQ(d.result, 0);
	EXPECT_EQ(d.pixels, Bytes(4, 0));

	std::vector<uint8_t> out;
	EXPECT_EQ(ZlibDecompress(out, bomb.data(), bomb.size(), 1000), 0);
	EXPECT_EQ(out.size(), 1000u);
	EXPECT_EQ(ZlibDecompress(out, bomb.data(), bomb.size(), zeros.size() + 1), 0);
	EXPECT_EQ(out, zeros);

	Bytes sevens(100000, 7);
	Bytes stored = Compress(sevens, 0);
	EXPECT_EQ(ZlibDecompress(out, stored.data(), stored.size(), 70000), 0);
	EXPECT_EQ(out, Bytes(70000, 7));
	EXPECT_EQ(ZlibDecompress(out, stored.data(), stored.size(), 0), 0);
	EXPECT_TRUE(out.empty());
}

// Every prefix of a valid file and random damage to its bytes give an error
// code or a whole image, never anything else (the sanitizer build watches
// every read and write).
TEST(PngDecoder, DamagedFilesFailCleanly)
{
	std::mt19937 random(5);
	std::vector<unsigned> samples(9 * 9);
	for (unsigned& s : samples)
		s = random() % 3;
	Bytes rows = PackRows(samples, 9, 9, 1, 2);
	Bytes palette(9, 50), alpha = { 1, 2 };
	ImageLayout layout = { 9, 9, 3, 2, true, PNG_ALL_FILTERS, &rows, &palette, &alpha, nullptr };
	const Bytes file = WritePng(layout);
	ASSERT_EQ(Decode(file).result, 0);

	auto check = [](const Bytes& damaged) {
		Decoded d = Decode(damaged);
		if (d.result == 0)
			EXPECT_EQ(d.pixels.size(), (size_t)d.width * d.height * 4);
		else
			EXPECT_TRUE(d.pixels.empty());
	};
	for (size_t size = 0; size < file.size(); size++)
		check(Bytes(file.begin(), file.begin() + size));
	for (int i = 0; i < 5000; i++)
	{
		Bytes damaged = file;
		for (int flips = 1 + random() % 3; flips > 0; flips--)
			damaged[33 + random() % (damaged.size() - 33)] ^= (uint8_t)(1 + random() % 255);
		check(damaged);
	}
}
