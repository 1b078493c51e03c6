#pragma once

#include "widgets/core/glyphoutline.h"
#include "widgets/core/ttfdatabuffer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The toolkit's TrueType and OpenType font reader: single fonts and font
// collections, TrueType ("glyf") and CFF outlines. The constructor parses
// every table it needs; afterwards the font answers the glyph index of a code
// point, its metrics at a pixel height and the image of a glyph at a pixel
// height. All errors are std::runtime_error with the exact reader texts.

class CFFOutlineSource;

struct TTFTTCHeader
{
	uint32_t tag = 0;
	uint16_t majorVersion = 0;
	uint16_t minorVersion = 0;
	uint32_t numFonts = 0;
	std::vector<uint32_t> tableDirectoryOffsets;
	uint32_t dsigTag = 0;
	uint32_t dsigLength = 0;
	uint32_t dsigOffset = 0;
};

struct TTFTableRecord
{
	uint32_t tag = 0; // the four bytes as stored, most significant first
	uint32_t checksum = 0;
	uint32_t offset = 0;
	uint32_t length = 0;
};

struct TTFTableDirectory
{
	uint32_t sfntVersion = 0;
	uint16_t numTables = 0;
	std::vector<TTFTableRecord> tableRecords;
};

struct TTFCMapEncodingRecord
{
	uint16_t platformID = 0;
	uint16_t encodingID = 0;
	uint32_t offset = 0;
};

struct TTFCMap
{
	uint16_t version = 0;
	uint16_t numTables = 0;
	std::vector<TTFCMapEncodingRecord> encodingRecords;
};

struct TTFFontHeader
{
	uint16_t majorVersion = 0;
	uint16_t minorVersion = 0;
	uint32_t fontRevision = 0;
	uint32_t checksumAdjustment = 0;
	uint32_t magicNumber = 0;
	uint16_t flags = 0;
	uint16_t unitsPerEm = 0;
	uint64_t created = 0;
	uint64_t modified = 0;
	int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
	uint16_t macStyle = 0;
	uint16_t lowestRecPPEM = 0;
	int16_t fontDirectionHint = 0;
	int16_t indexToLocFormat = 0;
	int16_t glyphDataFormat = 0;
};

struct TTFHorizontalHeader
{
	uint16_t majorVersion = 0;
	uint16_t minorVersion = 0;
	int16_t ascender = 0;
	int16_t descender = 0;
	int16_t lineGap = 0;
	uint16_t advanceWidthMax = 0;
	int16_t minLeftSideBearing = 0;
	int16_t minRightSideBearing = 0;
	int16_t xMaxExtent = 0;
	int16_t caretSlopeRise = 0;
	int16_t caretSlopeRun = 0;
	int16_t caretOffset = 0;
	int16_t reserved[4] = {};
	int16_t metricDataFormat = 0;
	uint16_t numberOfHMetrics = 0;
};

struct TTFLongHorMetric
{
	uint16_t advanceWidth = 0;
	int16_t leftSideBearing = 0;
};

struct TTFHorizontalMetrics
{
	std::vector<TTFLongHorMetric> hMetrics;
	std::vector<int16_t> leftSideBearings;
};

struct TTFMaximumProfile
{
	uint32_t version = 0;
	uint16_t numGlyphs = 0;
	uint16_t maxPoints = 0;
	uint16_t maxContours = 0;
	uint16_t maxCompositePoints = 0;
	uint16_t maxCompositeContours = 0;
	uint16_t maxZones = 0;
	uint16_t maxTwilightPoints = 0;
	uint16_t maxStorage = 0;
	uint16_t maxFunctionDefs = 0;
	uint16_t maxInstructionDefs = 0;
	uint16_t maxStackElements = 0;
	uint16_t maxSizeOfInstructions = 0;
	uint16_t maxComponentElements = 0;
	uint16_t maxComponentDepth = 0;
};

struct TTFNameRecord
{
	uint16_t platformID = 0;
	uint16_t encodingID = 0;
	uint16_t languageID = 0;
	uint16_t nameID = 0;
	uint16_t length = 0;
	uint16_t offset = 0;
	std::string text; // UTF-8; only for platform 3 encoding 1
};

struct TTFLangTagRecord
{
	uint16_t length = 0;
	uint16_t offset = 0;
};

struct TTFNamingTable
{
	uint16_t format = 0;
	uint16_t count = 0;
	uint16_t stringOffset = 0;
	std::vector<TTFNameRecord> nameRecord;
	uint16_t langTagCount = 0;
	std::vector<TTFLangTagRecord> langTagRecord;
};

struct TTFOS2Windows
{
	uint16_t version = 0;
	int16_t xAvgCharWidth = 0;
	uint16_t usWeightClass = 0;
	uint16_t usWidthClass = 0;
	uint16_t fsType = 0;
	int16_t ySubscriptXSize = 0;
	int16_t ySubscriptYSize = 0;
	int16_t ySubscriptXOffset = 0;
	int16_t ySubscriptYOffset = 0;
	int16_t ySuperscriptXSize = 0;
	int16_t ySuperscriptYSize = 0;
	int16_t ySuperscriptXOffset = 0;
	int16_t ySuperscriptYOffset = 0;
	int16_t yStrikeoutSize = 0;
	int16_t yStrikeoutPosition = 0;
	int16_t sFamilyClass = 0;
	uint8_t panose[10] = {};
	uint32_t ulUnicodeRange1 = 0;
	uint32_t ulUnicodeRange2 = 0;
	uint32_t ulUnicodeRange3 = 0;
	uint32_t ulUnicodeRange4 = 0;
	uint32_t achVendID = 0;
	uint16_t fsSelection = 0;
	uint16_t usFirstCharIndex = 0;
	uint16_t usLastCharIndex = 0;
	int16_t sTypoAscender = 0;
	int16_t sTypoDescender = 0;
	int16_t sTypoLineGap = 0;
	uint16_t usWinAscent = 0;
	uint16_t usWinDescent = 0;
	uint32_t ulCodePageRange1 = 0;
	uint32_t ulCodePageRange2 = 0;
	int16_t sxHeight = 0;
	int16_t sCapHeight = 0;
	uint16_t usDefaultChar = 0;
	uint16_t usBreakChar = 0;
	uint16_t usMaxContext = 0;
	uint16_t usLowerOpticalPointSize = 0;
	uint16_t usUpperOpticalPointSize = 0;
};

// A range of code points and the glyph of its first one.
struct TTFCMapGroup
{
	uint32_t startCharCode = 0;
	uint32_t endCharCode = 0;
	uint32_t startGlyphID = 0;
};

// The points of one glyph load, unscaled, in font units. Every component of
// a composite glyph appends to the same lists.
struct TTFGlyphOutline
{
	std::vector<uint32_t> endPtsOfContours; // absolute indices into points
	std::vector<uint8_t> flags; // bit 0x01: on the curve
	std::vector<float> points; // x, y pairs
	uint32_t components = 0; // composite components loaded so far
};

// Metrics at a pixel height, in pixels.
struct TrueTypeFontMetrics
{
	double ascender = 0.0; // above the baseline
	double descender = 0.0; // below the baseline, positive
	double lineGap = 0.0;
	double capHeight = 0.0;
	double reserved1 = 0.0;
	double reserved2 = 0.0;
	double reserved3 = 0.0;
	double xMin = 0.0;
	double xMax = 0.0;
	double yMin = 0.0;
	double yMax = 0.0;
};

// The image of one glyph: coverage three columns per pixel.
struct TrueTypeGlyph
{
	int advanceWidth = 0; // thirds of a pixel
	int leftOffset = 0; // thirds of a pixel: the image's left edge from the pen
	int yOffset = 0; // pixels: the image's top edge from the baseline, downward
	int width = 0; // subpixel columns
	int height = 0; // rows
	std::vector<uint8_t> coverage; // width x height; empty for an empty glyph
};

class TrueTypeFont
{
public:
	// Opens font ttcFontIndex of the file (ignored for a single font).
	TrueTypeFont(std::shared_ptr<TTFDataBuffer> data, int ttcFontIndex = 0);
	~TrueTypeFont();

	TrueTypeFont(const TrueTypeFont&) = delete;
	TrueTypeFont& operator=(const TrueTypeFont&) = delete;

	// 0 when the character map has no entry.
	uint32_t GetGlyphIndex(uint32_t codepoint) const;
	TrueTypeFontMetrics GetFontMetrics(double height) const;
	TrueTypeGlyph LoadGlyph(uint32_t glyphIndex, double height) const;

	// The glyph count of the outlines (numGlyphs, or the number of CFF
	// charstrings when a CFF reader is installed).
	uint32_t GetGlyphCount() const;
	bool HasCFFOutlines() const { return Directory.sfntVersion != 0x00010000; }

	const TTFTTCHeader& GetTTCHeader() const { return TTCHeader; }
	const TTFTableDirectory& GetTableDirectory() const { return Directory; }
	const TTFCMap& GetCMap() const { return CMap; }
	// The encoding record whose subtable gives the character map.
	const TTFCMapEncodingRecord& GetSelectedCMapEncoding() const { return SelectedEncoding; }
	const TTFFontHeader& GetHead() const { return Head; }
	const TTFHorizontalHeader& GetHhea() const { return Hhea; }
	const TTFHorizontalMetrics& GetHmtx() const { return Hmtx; }
	const TTFMaximumProfile& GetMaxp() const { return Maxp; }
	const TTFNamingTable& GetName() const { return Name; }
	const TTFOS2Windows& GetOS2() const { return OS2; }
	const std::vector<TTFCMapGroup>& GetSequentialGroups() const { return SequentialGroups; }
	const std::vector<TTFCMapGroup>& GetConstantGroups() const { return ConstantGroups; }

	// Appends glyph g's unscaled outline; depth 0 for the glyph asked for,
	// one more per level of components.
	void LoadGlyphOutline(TTFGlyphOutline& outline, uint32_t glyphIndex, int depth) const;

	// Turns an outline's quadratic contours into a path, points scaled by
	// scale (pixels, y upward), winding fill.
	static PathFillDesc ContoursToPath(const TTFGlyphOutline& outline, double scale);

	// The glyph image of a path in pixels with y upward, advance in font units.
	static TrueTypeGlyph AssembleGlyphImage(PathFillDesc path, double advance, double scale);

	// Glyph images are refused beyond this many subpixel columns or rows.
	static constexpr int MaxGlyphImageSize = 4096;

private:
	TTFDataReader FileReader() const;
	const TTFTableRecord* FindTable(const char* tag) const;
	TTFDataReader TableReader(const char* tag) const;

	void ReadTTCHeader(TTFDataReader& reader, int ttcFontIndex);
	void ReadTableDirectory(TTFDataReader& reader);
	void ReadHead(TTFDataReader reader);
	void ReadHhea(TTFDataReader reader);
	void ReadMaxp(TTFDataReader reader);
	void ReadHmtx(TTFDataReader reader);
	void ReadName(TTFDataReader reader);
	void ReadOS2(TTFDataReader reader);
	void ReadCMap(TTFDataReader reader);
	void ReadCMapFormat4(TTFDataReader& reader);
	void ReadCMapFormat12(TTFDataReader& reader, bool constant);
	void ReadLoca(TTFDataReader reader);

	// The advance and left side bearing of a glyph from hmtx.
	void GetHorizontalMetrics(uint32_t glyphIndex, int& advance, int& leftSideBearing) const;

	TrueTypeGlyph LoadTrueTypeGlyph(uint32_t glyphIndex, double height) const;
	TrueTypeGlyph LoadCFFGlyph(uint32_t glyphIndex, double height) const;

	std::shared_ptr<TTFDataBuffer> Data;
	TTFTTCHeader TTCHeader;
	TTFTableDirectory Directory;
	TTFCMap CMap;
	TTFCMapEncodingRecord SelectedEncoding;
	TTFFontHeader Head;
	TTFHorizontalHeader Hhea;
	TTFHorizontalMetrics Hmtx;
	TTFMaximumProfile Maxp;
	TTFNamingTable Name;
	TTFOS2Windows OS2;
	TTFTableRecord Glyf;
	std::vector<uint32_t> Loca;
	TTFTableRecord CFFRecord;
	std::unique_ptr<CFFOutlineSource> CFF;
	std::vector<TTFCMapGroup> SequentialGroups;
	std::vector<TTFCMapGroup> ConstantGroups;
};
