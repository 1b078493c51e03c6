// Glyph images: TrueType outlines from the glyf table (simple and composite
// glyphs), their contours as a path, and the image of a path. CFF glyphs
// share the image assembly.

#include "widgets/core/truetypefont.h"
#include "widgets/core/cffoutlines.h"
#include "widgets/core/glyphrasteriser.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace
{
	// Composite glyphs nest at most this deep (depths 0 to 7).
	constexpr int MaxCompositeDepth = 8;

	// A hostile font can make components repeat a large glyph many times, or
	// nest them so the work grows with every level: one load is refused past
	// these.
	constexpr size_t MaxOutlinePoints = 1 << 20;
	constexpr uint32_t MaxOutlineComponents = 4096;

	// The rasteriser keeps one crossing per edge and sample row (8 rows per
	// pixel): an outline that would need more than this many is refused
	// before anything is filled. A real glyph 4096 rows tall needs well under
	// a million.
	constexpr double MaxOutlineCrossings = 1 << 22;

	enum SimpleGlyphFlags : uint8_t
	{
		ON_CURVE_POINT = 0x01,
		X_SHORT_VECTOR = 0x02,
		Y_SHORT_VECTOR = 0x04,
		REPEAT_FLAG = 0x08,
		X_IS_SAME_OR_POSITIVE_X_SHORT_VECTOR = 0x10,
		Y_IS_SAME_OR_POSITIVE_Y_SHORT_VECTOR = 0x20
	};

	enum CompositeGlyphFlags : uint16_t
	{
		ARG_1_AND_2_ARE_WORDS = 0x0001,
		ARGS_ARE_XY_VALUES = 0x0002,
		WE_HAVE_A_SCALE = 0x0008,
		MORE_COMPONENTS = 0x0020,
		WE_HAVE_AN_X_AND_Y_SCALE = 0x0040,
		WE_HAVE_A_TWO_BY_TWO = 0x0080,
		WE_HAVE_INSTRUCTIONS = 0x0100,
		SCALED_COMPONENT_OFFSET = 0x0800,
		UNSCALED_COMPONENT_OFFSET = 0x1000
	};

	[[noreturn]] void Fail(const char* text)
	{
		throw std::runtime_error(text);
	}

	// Nearest integer, halves away from zero; values past the int range are
	// held at its ends and a value that is no number gives 0.
	int Nearest(double value)
	{
		if (std::isnan(value))
			return 0;
		double r = std::round(value);
		if (r >= (double)std::numeric_limits<int>::max())
			return std::numeric_limits<int>::max();
		if (r <= (double)std::numeric_limits<int>::min())
			return std::numeric_limits<int>::min();
		return (int)r;
	}

	float ReadF2Dot14(TTFDataReader& reader)
	{
		int16_t value = reader.ReadInt16();
		return (float)(value >> 14) + (float)(value & 0x3fff) / 16384.0f;
	}

	// Reads one coordinate delta of a simple glyph.
	int ReadCoordinate(TTFDataReader& reader, uint8_t flags, uint8_t shortBit, uint8_t sameBit)
	{
		if (flags & shortBit)
		{
			int value = reader.ReadUInt8();
			return (flags & sameBit) ? value : -value;
		}
		if (flags & sameBit)
			return 0;
		return reader.ReadInt16();
	}

	Point Midpoint(const Point& a, const Point& b)
	{
		return Point((a.x + b.x) * 0.5, (a.y + b.y) * 0.5);
	}
}

TrueTypeGlyph TrueTypeFont::LoadTrueTypeGlyph(uint32_t glyphIndex, double height) const
{
	if (glyphIndex >= Maxp.numGlyphs)
		Fail("Glyph index out of bounds");

	double scale = height / Head.unitsPerEm;
	int advance = 0, leftSideBearing = 0;
	GetHorizontalMetrics(glyphIndex, advance, leftSideBearing);

	if (Loca[glyphIndex + 1] == Loca[glyphIndex])
	{
		TrueTypeGlyph glyph;
		glyph.advanceWidth = Nearest(advance * scale * 3.0);
		glyph.leftOffset = Nearest(leftSideBearing * scale * 3.0);
		return glyph;
	}

	TTFGlyphOutline outline;
	LoadGlyphOutline(outline, glyphIndex, 0);
	return AssembleGlyphImage(ContoursToPath(outline, scale), advance, scale);
}

void TrueTypeFont::LoadGlyphOutline(TTFGlyphOutline& outline, uint32_t glyphIndex, int depth) const
{
	if (glyphIndex >= Maxp.numGlyphs)
		Fail("Glyph index out of bounds");
	if ((uint64_t)Glyf.offset + (uint64_t)Glyf.length > (uint64_t)Data->size())
		Fail("Invalid TTF table directory record");
	if (Loca[glyphIndex] > Glyf.length)
		Fail("Invalid TTF file");

	TTFDataReader reader(FileReader().GetData() + Glyf.offset, Glyf.length);
	reader.Seek(Loca[glyphIndex]);

	int16_t numberOfContours = reader.ReadInt16();
	reader.Skip(8); // xMin, yMin, xMax, yMax

	if (numberOfContours == 0)
		return;

	if (numberOfContours > 0)
	{
		uint32_t base = (uint32_t)(outline.points.size() / 2);
		if (outline.endPtsOfContours.size() + numberOfContours > MaxOutlinePoints)
			Fail("Glyph outline too large");
		for (int i = 0; i < numberOfContours; i++)
			outline.endPtsOfContours.push_back(base + reader.ReadUInt16());

		uint16_t instructionLength = reader.ReadUInt16();
		reader.Skip(instructionLength);

		uint32_t count = outline.endPtsOfContours.back() + 1;
		if (count <= base)
			return;
		if (count > MaxOutlinePoints)
			Fail("Glyph outline too large");
		outline.points.resize((size_t)count * 2, 0.0f);

		// Each flag byte stands for at least one point; a repeat is cut at the
		// glyph's last point so that the flags stay one per point.
		outline.flags.resize(base);
		while (outline.flags.size() < count)
		{
			uint8_t flag = reader.ReadUInt8();
			size_t repeat = 1;
			if (flag & REPEAT_FLAG)
				repeat += reader.ReadUInt8();
			repeat = std::min<size_t>(repeat, count - outline.flags.size());
			outline.flags.insert(outline.flags.end(), repeat, flag);
		}

		int64_t x = 0;
		for (uint32_t i = base; i < count; i++)
		{
			x += ReadCoordinate(reader, outline.flags[i], X_SHORT_VECTOR, X_IS_SAME_OR_POSITIVE_X_SHORT_VECTOR);
			outline.points[(size_t)i * 2] = (float)x;
		}
		int64_t y = 0;
		for (uint32_t i = base; i < count; i++)
		{
			y += ReadCoordinate(reader, outline.flags[i], Y_SHORT_VECTOR, Y_IS_SAME_OR_POSITIVE_Y_SHORT_VECTOR);
			outline.points[(size_t)i * 2 + 1] = (float)y;
		}
		return;
	}

	if (depth >= MaxCompositeDepth)
		Fail("Composite glyph recursion exceeded");

	size_t compositeFirst = outline.points.size() / 2;
	bool instructions = false;
	uint16_t flags = 0;
	do
	{
		flags = reader.ReadUInt16();
		uint16_t componentIndex = reader.ReadUInt16();
		if (++outline.components > MaxOutlineComponents)
			Fail("Glyph outline too large");

		int arg1, arg2;
		bool xy = (flags & ARGS_ARE_XY_VALUES) != 0;
		if (flags & ARG_1_AND_2_ARE_WORDS)
		{
			arg1 = xy ? reader.ReadInt16() : reader.ReadUInt16();
			arg2 = xy ? reader.ReadInt16() : reader.ReadUInt16();
		}
		else
		{
			arg1 = xy ? reader.ReadInt8() : reader.ReadUInt8();
			arg2 = xy ? reader.ReadInt8() : reader.ReadUInt8();
		}

		// (a, b, c, d): x' = a x + c y, y' = b x + d y
		bool transform = true;
		float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f;
		if (flags & WE_HAVE_A_SCALE)
		{
			a = d = ReadF2Dot14(reader);
		}
		else if (flags & WE_HAVE_AN_X_AND_Y_SCALE)
		{
			a = ReadF2Dot14(reader);
			d = ReadF2Dot14(reader);
		}
		else if (flags & WE_HAVE_A_TWO_BY_TWO)
		{
			a = ReadF2Dot14(reader);
			b = ReadF2Dot14(reader);
			c = ReadF2Dot14(reader);
			d = ReadF2Dot14(reader);
		}
		else
		{
			transform = false;
		}

		size_t first = outline.points.size() / 2;
		LoadGlyphOutline(outline, componentIndex, depth + 1);
		size_t count = outline.points.size() / 2;
		float* points = outline.points.data();

		if (transform)
		{
			for (size_t i = first; i < count; i++)
			{
				float px = points[i * 2], py = points[i * 2 + 1];
				points[i * 2] = a * px + c * py;
				points[i * 2 + 1] = b * px + d * py;
			}
		}

		float dx, dy;
		if (xy)
		{
			dx = (float)arg1;
			dy = (float)arg2;
			if (transform && (flags & SCALED_COMPONENT_OFFSET) && !(flags & UNSCALED_COMPONENT_OFFSET))
			{
				float ox = dx, oy = dy;
				dx = a * ox + c * oy;
				dy = b * ox + d * oy;
			}
		}
		else
		{
			size_t parent = (size_t)arg1 + compositeFirst;
			size_t child = (size_t)arg2 + first;
			if (parent >= count || child >= count)
				Fail("Invalid glyph offset");
			dx = points[parent * 2] - points[child * 2];
			dy = points[parent * 2 + 1] - points[child * 2 + 1];
		}

		for (size_t i = first; i < count; i++)
		{
			points[i * 2] += dx;
			points[i * 2 + 1] += dy;
		}

		if (flags & WE_HAVE_INSTRUCTIONS)
			instructions = true;
	} while (flags & MORE_COMPONENTS);

	if (instructions)
	{
		uint16_t numInstructions = reader.ReadUInt16();
		reader.Skip(numInstructions);
	}
}

PathFillDesc TrueTypeFont::ContoursToPath(const TTFGlyphOutline& outline, double scale)
{
	PathFillDesc path;
	path.fill_mode = PathFillMode::winding;

	size_t pointCount = std::min(outline.points.size() / 2, outline.flags.size());
	auto point = [&](uint32_t i) { return Point(outline.points[(size_t)i * 2] * scale, outline.points[(size_t)i * 2 + 1] * scale); };
	auto onCurve = [&](uint32_t i) { return (outline.flags[i] & ON_CURVE_POINT) != 0; };

	uint32_t start = 0;
	for (uint32_t end : outline.endPtsOfContours)
	{
		if (end < start || end >= pointCount)
			Fail("Invalid glyph");

		bool previousOff;
		if (onCurve(end))
		{
			path.MoveTo(point(end));
			previousOff = false;
		}
		else if (onCurve(start))
		{
			path.MoveTo(point(start));
			previousOff = false;
		}
		else
		{
			path.MoveTo(Midpoint(point(end), point(start)));
			previousOff = true;
		}

		uint32_t k = start;
		while (k <= end)
		{
			if (onCurve(k))
			{
				if (!previousOff)
					path.LineTo(point(k));
				previousOff = false;
				k += 1;
			}
			else
			{
				uint32_t n = k + 1 > end ? start : k + 1;
				if (onCurve(n))
				{
					path.QuadraticBezierTo(point(k), point(n));
					k += 2;
					previousOff = false;
				}
				else
				{
					path.QuadraticBezierTo(point(k), Midpoint(point(k), point(n)));
					k += 1;
					previousOff = true;
				}
			}
		}

		path.Close();
		start = end + 1;
	}
	return path;
}

TrueTypeGlyph TrueTypeFont::AssembleGlyphImage(PathFillDesc path, double advance, double scale)
{
	// Three columns per pixel, y downward; the box always holds the pen
	// position. Points that are no number are left out of the box (the
	// rasteriser draws nothing for them).
	double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
	bool first = true;
	for (PathFillSubpath& subpath : path.subpaths)
	{
		for (Point& p : subpath.points)
		{
			p = Point(p.x * 3.0, -p.y);
			if (!std::isfinite(p.x) || !std::isfinite(p.y))
				continue;
			if (first)
			{
				minX = maxX = p.x;
				minY = maxY = p.y;
				first = false;
			}
			else
			{
				minX = std::min(minX, p.x);
				maxX = std::max(maxX, p.x);
				minY = std::min(minY, p.y);
				maxY = std::max(maxY, p.y);
			}
		}
	}

	double left = std::floor(minX);
	double top = std::floor(minY);
	double width = std::floor(maxX - left) + 1.0;
	double height = std::floor(maxY - top) + 1.0;
	if (!(width <= MaxGlyphImageSize) || !(height <= MaxGlyphImageSize))
		Fail("Glyph image too large");

	// Every segment lies within its control points, so their vertical travel
	// bounds the sample rows its lines cross.
	double crossings = 0.0;
	for (PathFillSubpath& subpath : path.subpaths)
	{
		const Point* previous = nullptr;
		for (Point& p : subpath.points)
		{
			if (previous && std::isfinite(p.y) && std::isfinite(previous->y))
				crossings += std::fabs(p.y - previous->y) * 8.0 + 2.0;
			previous = &p;
		}
		if (subpath.closed && !subpath.points.empty() && std::isfinite(subpath.points.front().y) && previous && std::isfinite(previous->y))
			crossings += std::fabs(subpath.points.front().y - previous->y) * 8.0 + 2.0;
	}
	if (!(crossings <= MaxOutlineCrossings))
		Fail("Glyph outline too large");

	for (PathFillSubpath& subpath : path.subpaths)
	{
		for (Point& p : subpath.points)
			p = Point(p.x - left, p.y - top);
	}

	TrueTypeGlyph glyph;
	glyph.width = (int)width;
	glyph.height = (int)height;
	glyph.coverage.resize((size_t)glyph.width * glyph.height);
	PathFillRasterizer rasterizer;
	path.fill_mode = PathFillMode::winding;
	rasterizer.Rasterize(path, glyph.coverage.data(), glyph.width, glyph.height, false);

	glyph.advanceWidth = Nearest(advance * scale * 3.0);
	glyph.leftOffset = Nearest(left);
	glyph.yOffset = Nearest(top);
	return glyph;
}

TrueTypeGlyph TrueTypeFont::LoadCFFGlyph(uint32_t glyphIndex, double height) const
{
	if (glyphIndex >= GetGlyphCount())
		Fail("Glyph index out of bounds");

	const auto& metrics = Hmtx.hMetrics;
	int advance = metrics.empty() ? 0 : metrics[std::min<size_t>(glyphIndex, metrics.size() - 1)].advanceWidth;
	double scale = height / Head.unitsPerEm;

	// Without a CFF reader the font has no outlines: every glyph is empty.
	if (!CFF)
	{
		TrueTypeGlyph glyph;
		glyph.advanceWidth = Nearest(advance * scale * 3.0);
		return glyph;
	}

	if ((uint64_t)CFFRecord.offset + (uint64_t)CFFRecord.length > (uint64_t)Data->size())
		Fail("Invalid TTF table directory record");

	PathFillDesc path;
	path.fill_mode = PathFillMode::winding;
	CFF->BuildGlyphPath(glyphIndex, scale, path);
	return AssembleGlyphImage(std::move(path), advance, scale);
}
