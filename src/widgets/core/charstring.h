#pragma once

#include "widgets/core/cff.h"
#include "widgets/core/cffoutlines.h"

#include <cstdint>
#include <memory>

// The Type 2 charstring interpreter: runs a glyph's charstring from a parsed
// CFF table and builds its outline as a `PathFillDesc`.
//
// Limits that keep hostile fonts in check: 48 operands, subroutine calls
// nested at most 10 deep ("CFF subroutine nesting too deep"), and at most
// CFFMaxCharstringOperators operators per glyph, subroutines included ("CFF
// charstring too complex"). Points that are not finite numbers (after a
// division by zero, for example) are left out of the path.

constexpr int CFFMaxOperands = 48;
constexpr int CFFMaxSubroutineDepth = 10;
constexpr int CFFTransientArraySize = 32;
constexpr int CFFMaxCharstringOperators = 100000;

// The bias added to a subroutine number for an INDEX of `count` elements.
int CFFSubroutineBias(size_t count);

// Interprets the glyph's charstring into the path (a new path, winding fill
// mode): every point is the charstring's point in font units times scale, y
// upward; endchar closes the path. Raises "Glyph index out of bounds" for a
// glyph at or beyond the charstring count, and the interpreter's texts.
void CFFBuildGlyphPath(const CFFTable& table, uint32_t glyphIndex, double scale, PathFillDesc& path);

// The CFF outline source over a parsed table, for the font reader.
std::unique_ptr<CFFOutlineSource> CreateCFFOutlineSource(const uint8_t* table, uint64_t length);

// Installs CreateCFFOutlineSource as the font reader's CFF factory, so that
// fonts with CFF outlines draw. Called once at start-up.
void RegisterCFFOutlines();
