#pragma once

#include "widgets/core/glyphoutline.h"

#include <cstdint>
#include <memory>

// The outlines of a font with a "CFF " table, as the font reader uses them.
// The CFF table reader implements `CFFOutlineSource` and installs its factory
// with CFFOutlines::SetFactory; until one is installed, fonts with CFF
// outlines open with no outlines (every glyph is empty, with its hmtx
// advance).
class CFFOutlineSource
{
public:
	virtual ~CFFOutlineSource() = default;

	// The number of charstrings; glyph indices at or beyond it are refused by
	// the font reader ("Glyph index out of bounds") before BuildGlyphPath.
	virtual uint32_t GetGlyphCount() const = 0;

	// Interprets the glyph's charstring into the path (a new path, winding
	// fill mode): every point is the charstring's point in font units times
	// scale, y upward; endchar closes the path (PathFillDesc::Close). Errors
	// are std::runtime_error with the reader's texts.
	virtual void BuildGlyphPath(uint32_t glyphIndex, double scale, PathFillDesc& path) const = 0;
};

class CFFOutlines
{
public:
	// Parses the "CFF " table: `table` points at its first byte and holds
	// `length` bytes, all inside the font file (the font reader checked the
	// record). The bytes stay valid and unchanged for the life of the source.
	// Raises on a malformed table; the font then does not open.
	using Factory = std::unique_ptr<CFFOutlineSource> (*)(const uint8_t* table, uint64_t length);

	// Installs the factory (null removes it). Called once at start-up.
	static void SetFactory(Factory factory);
	// The installed factory, or null.
	static Factory GetFactory();
};
