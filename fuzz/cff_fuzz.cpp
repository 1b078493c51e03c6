// libFuzzer entry point over the CFF table reader and the charstring
// interpreter: any input must either be refused with an error or parse, and
// then every glyph must either build a path of finite points or raise, with
// no read outside the input, no hang and no runaway memory. Built and run by
// tools/fuzz.

#include "widgets/core/cff.h"
#include "widgets/core/charstring.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// A copy of exactly the input's bytes, so that any read past the table
	// is caught.
	std::vector<uint8_t> table(data, data + size);
	try
	{
		CFFTable cff(table.data(), table.size());
		uint32_t glyphs = cff.GetGlyphCount();
		for (uint32_t g = 0; g < glyphs && g < 2000; g++)
		{
			cff.GetGlyphName(g);
			PathFillDesc path;
			try
			{
				CFFBuildGlyphPath(cff, g, 0.01, path);
			}
			catch (const std::runtime_error&)
			{
				continue;
			}
			for (const PathFillSubpath& sub : path.subpaths)
			{
				for (const Point& p : sub.points)
				{
					if (!std::isfinite(p.x) || !std::isfinite(p.y))
						std::abort();
				}
			}
		}
	}
	catch (const std::runtime_error&)
	{
	}
	return 0;
}
