// Builds the program's resource archive: a zip file of the entries named on
// the command line, plus the window icons and the launcher banner, which are
// drawn here. Run by the build.
//
//   buildarchive <archive> <entry>=<file> ...
//
// Entries are stored deflated with a fixed time stamp, so the same inputs give
// the same archive. The archive is written beside the target and renamed over
// it when complete.

#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
	struct Rgba
	{
		float r, g, b, a;
	};

	// An RGBA image of floats, straight alpha.
	struct Picture
	{
		int width = 0;
		int height = 0;
		std::vector<Rgba> pixels;
	};

	void AppendBigEndian(std::vector<uint8_t>& out, uint32_t value)
	{
		for (int shift = 24; shift >= 0; shift -= 8)
			out.push_back(uint8_t(value >> shift));
	}

	void AppendChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data)
	{
		AppendBigEndian(png, uint32_t(data.size()));
		size_t start = png.size();
		png.insert(png.end(), type, type + 4);
		png.insert(png.end(), data.begin(), data.end());
		uLong crc = crc32(0, png.data() + start, uInt(png.size() - start));
		AppendBigEndian(png, uint32_t(crc));
	}

	uint8_t ToByte(float v)
	{
		return uint8_t(std::clamp(std::lround(v * 255.0f), 0l, 255l));
	}

	// An 8-bit RGBA PNG, every row with filter 0.
	std::vector<uint8_t> EncodePng(const Picture& picture)
	{
		std::vector<uint8_t> raw;
		for (int y = 0; y < picture.height; y++)
		{
			raw.push_back(0);
			for (int x = 0; x < picture.width; x++)
			{
				const Rgba& p = picture.pixels[size_t(y) * picture.width + x];
				raw.push_back(ToByte(p.r));
				raw.push_back(ToByte(p.g));
				raw.push_back(ToByte(p.b));
				raw.push_back(ToByte(p.a));
			}
		}
		uLongf packedSize = compressBound(uLong(raw.size()));
		std::vector<uint8_t> packed(packedSize);
		if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9) != Z_OK)
			throw std::runtime_error("compress2 failed");
		packed.resize(packedSize);

		std::vector<uint8_t> png = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
		std::vector<uint8_t> header;
		AppendBigEndian(header, uint32_t(picture.width));
		AppendBigEndian(header, uint32_t(picture.height));
		header.insert(header.end(), { 8, 6, 0, 0, 0 });
		AppendChunk(png, "IHDR", header);
		AppendChunk(png, "IDAT", packed);
		AppendChunk(png, "IEND", {});
		return png;
	}

	// Coverage of a shape given by an inside test in unit coordinates, with
	// 4 x 4 samples per pixel.
	template<typename Inside>
	float Coverage(int x, int y, float scaleX, float scaleY, Inside inside)
	{
		int hits = 0;
		for (int sy = 0; sy < 4; sy++)
		{
			for (int sx = 0; sx < 4; sx++)
			{
				float u = (x + (sx + 0.5f) / 4.0f) / scaleX;
				float v = (y + (sy + 0.5f) / 4.0f) / scaleY;
				hits += inside(u, v) ? 1 : 0;
			}
		}
		return hits / 16.0f;
	}

	Rgba Over(const Rgba& top, float coverage, const Rgba& below)
	{
		float a = top.a * coverage;
		float outA = a + below.a * (1.0f - a);
		if (outA <= 0.0f)
			return { 0, 0, 0, 0 };
		auto mix = [&](float t, float b) { return (t * a + b * below.a * (1.0f - a)) / outA; };
		return { mix(top.r, below.r), mix(top.g, below.g), mix(top.b, below.b), outA };
	}

	const Rgba Slate = { 0.11f, 0.15f, 0.20f, 1.0f };
	const Rgba Accent = { 0.18f, 0.44f, 0.82f, 1.0f };
	const Rgba Light = { 0.93f, 0.95f, 0.98f, 1.0f };

	// The mark: a ring with a tail running down to the right, centred at
	// (cx, cy) with outer radius r, in unit coordinates.
	bool InRing(float u, float v, float cx, float cy, float r)
	{
		float d = std::hypot(u - cx, v - cy);
		return d <= r && d >= r * 0.62f;
	}

	bool InTail(float u, float v, float cx, float cy, float r)
	{
		// A thick segment from the ring's lower right toward the corner.
		float ax = cx + r * 0.35f, ay = cy + r * 0.35f;
		float bx = cx + r * 1.05f, by = cy + r * 1.05f;
		float dx = bx - ax, dy = by - ay;
		float t = std::clamp(((u - ax) * dx + (v - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
		return std::hypot(u - (ax + t * dx), v - (ay + t * dy)) <= r * 0.19f;
	}

	Picture DrawIcon(int size)
	{
		Picture picture{ size, size, std::vector<Rgba>(size_t(size) * size, Rgba{ 0, 0, 0, 0 }) };
		float s = float(size);
		for (int y = 0; y < size; y++)
		{
			for (int x = 0; x < size; x++)
			{
				Rgba& p = picture.pixels[size_t(y) * size + x];
				float back = Coverage(x, y, s, s, [](float u, float v) {
					// A square with rounded corners.
					float cu = std::clamp(u, 0.18f, 0.82f), cv = std::clamp(v, 0.18f, 0.82f);
					return std::hypot(u - cu, v - cv) <= 0.16f;
				});
				p = Over(Slate, back, p);
				float ring = Coverage(x, y, s, s, [](float u, float v) { return InRing(u, v, 0.47f, 0.47f, 0.30f); });
				p = Over(Light, ring, p);
				float tail = Coverage(x, y, s, s, [](float u, float v) { return InTail(u, v, 0.47f, 0.47f, 0.30f); });
				p = Over(Accent, tail, p);
			}
		}
		return picture;
	}

	Picture DrawBanner(int width, int height)
	{
		Picture picture{ width, height, std::vector<Rgba>(size_t(width) * height) };
		float aspect = float(width) / float(height);
		for (int y = 0; y < height; y++)
		{
			for (int x = 0; x < width; x++)
			{
				float t = float(x) / float(width - 1);
				Rgba p = { Slate.r + (Accent.r - Slate.r) * t * 0.6f, Slate.g + (Accent.g - Slate.g) * t * 0.6f,
					Slate.b + (Accent.b - Slate.b) * t * 0.6f, 1.0f };
				float h = float(height);
				float ring = Coverage(x, y, h, h, [](float u, float v) { return InRing(u, v, 0.5f, 0.47f, 0.30f); });
				p = Over(Light, ring, p);
				float tail = Coverage(x, y, h, h, [](float u, float v) { return InTail(u, v, 0.5f, 0.47f, 0.30f); });
				p = Over(Accent, tail, p);
				// A thin rule under the mark's row, across the banner.
				float rule = Coverage(x, y, h, h, [aspect](float u, float v) { return u > 1.0f && u < aspect - 0.2f && v > 0.48f && v < 0.52f; });
				p = Over(Rgba{ Light.r, Light.g, Light.b, 0.35f }, rule, p);
				picture.pixels[size_t(y) * width + x] = p;
			}
		}
		return picture;
	}

	std::vector<uint8_t> ReadFile(const std::string& path)
	{
		std::ifstream in(path, std::ios::binary);
		if (!in)
			throw std::runtime_error("Could not open " + path);
		return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

	void AddEntry(zipFile zip, const std::string& name, const std::vector<uint8_t>& data)
	{
		zip_fileinfo info = {};
		info.tmz_date.tm_year = 2026;
		info.tmz_date.tm_mon = 0;
		info.tmz_date.tm_mday = 1;
		if (zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_BEST_COMPRESSION, 0) != ZIP_OK)
			throw std::runtime_error("Could not add " + name);
		if (!data.empty() && zipWriteInFileInZip(zip, data.data(), unsigned(data.size())) != ZIP_OK)
			throw std::runtime_error("Could not write " + name);
		if (zipCloseFileInZip(zip) != ZIP_OK)
			throw std::runtime_error("Could not finish " + name);
	}
}

int main(int argc, char** argv)
{
	if (argc < 2)
	{
		std::fprintf(stderr, "usage: buildarchive <archive> <entry>=<file> ...\n");
		return 2;
	}
	std::string target = argv[1];
	std::string partial = target + ".tmp";
	zipFile zip = zipOpen64(partial.c_str(), APPEND_STATUS_CREATE);
	if (!zip)
	{
		std::fprintf(stderr, "buildarchive: could not create %s\n", partial.c_str());
		return 1;
	}
	try
	{
		for (int i = 2; i < argc; i++)
		{
			std::string arg = argv[i];
			size_t equals = arg.find('=');
			if (equals == std::string::npos || equals == 0)
				throw std::runtime_error("not an <entry>=<file> pair: " + arg);
			AddEntry(zip, arg.substr(0, equals), ReadFile(arg.substr(equals + 1)));
		}
		for (int size : { 16, 24, 32, 48, 64, 128, 256 })
			AddEntry(zip, "quorvel-engine-icon-" + std::to_string(size) + ".png", EncodePng(DrawIcon(size)));
		AddEntry(zip, "banner.png", EncodePng(DrawBanner(640, 96)));
		if (zipClose(zip, nullptr) != ZIP_OK)
			throw std::runtime_error("Could not finish the archive");
		zip = nullptr;
		std::filesystem::rename(partial, target);
	}
	catch (const std::exception& e)
	{
		if (zip)
			zipClose(zip, nullptr);
		std::remove(partial.c_str());
		std::fprintf(stderr, "buildarchive: %s\n", e.what());
		return 1;
	}
	return 0;
}
