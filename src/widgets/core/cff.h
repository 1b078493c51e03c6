#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The "CFF " table of an OpenType font with PostScript outlines (Compact
// Font Format): the header, the Name, Top DICT, String and Global Subr
// INDEXes, the Top DICT and Private DICT, the CharStrings and local Subrs
// INDEXes, and for CID-keyed fonts the Font DICT array with one Private DICT
// and local Subrs per Font DICT and the FDSelect that maps glyphs to them.
// The table is parsed once; charstrings and subroutines stay in the font's
// bytes and are interpreted per glyph (charstring.h).
//
// Every read is bounded by the table; a malformed table raises a
// std::runtime_error whose text is exactly the message.

// One element of an INDEX: offset from the start of the table and size.
struct CFFIndexEntry
{
	uint64_t offset = 0;
	uint64_t size = 0;
};

struct CFFTopDict
{
	std::string version;
	std::string Notice;
	std::string Copyright;
	std::string FullName;
	std::string FamilyName;
	std::string Weight;
	bool isFixedPitch = false;
	double ItalicAngle = 0.0;
	double UnderlinePosition = -100.0;
	double UnderlineThickness = 50.0;
	double PaintType = 0.0;
	double CharstringType = 0.0;
	double FontMatrix[6] = { 0.001, 0.0, 0.0, 0.001, 0.0, 0.0 };
	double UniqueID = 0.0;
	double FontBBox[4] = { 0.0, 0.0, 0.0, 0.0 };
	double StrokeWidth = 0.0;
	std::vector<double> XUID;
	int64_t charset = 0;
	int64_t Encoding = 0;
	int64_t CharStrings = 0;
	int64_t PrivateSize = 0;
	int64_t PrivateOffset = 0;
	double SyntheticBase = 0.0;
	std::string PostScript;
	std::string BaseFontName;
	std::vector<double> BaseFontBlend;
	bool HasROS = false; // the font is CID-keyed
	std::string Registry;
	std::string Ordering;
	double Supplement = 0.0;
	double CIDFontVersion = 0.0;
	double CIDFontRevision = 0.0;
	double CIDFontType = 0.0;
	double CIDCount = 8720.0;
	double UIDBase = 0.0;
	int64_t FDArray = 0;
	int64_t FDSelect = 0;
	std::string FontName;
};

struct CFFPrivateDict
{
	std::vector<double> BlueValues; // the deltas as stored
	std::vector<double> OtherBlues;
	std::vector<double> FamilyBlues;
	std::vector<double> FamilyOtherBlues;
	double BlueScale = 0.039625;
	double BlueShift = 7.0;
	double BlueFuzz = 1.0;
	double StdHW = 0.0;
	double StdVW = 0.0;
	std::vector<double> StemSnapH;
	std::vector<double> StemSnapV;
	bool ForceBold = false;
	double LanguageGroup = 0.0;
	double ExpansionFactor = 0.06;
	double initialRandomSeed = 0.0;
	int64_t Subrs = 0; // from the start of the table: the Private DICT's offset plus the operand
	double defaultWidthX = 0.0;
	double nominalWidthX = 0.0;
};

// A Font DICT of a CID-keyed font, with its own Private DICT and subroutines.
struct CFFFontDict
{
	CFFTopDict Dict;
	CFFPrivateDict Private;
	std::vector<CFFIndexEntry> LocalSubrs;
};

// A bounds-checked big-endian cursor over the table's bytes. Reads past the
// end raise "Unexpected end of TTF file".
class CFFDataReader
{
public:
	CFFDataReader(const uint8_t* data, uint64_t size) : Data(data), Size(size) {}

	uint8_t ReadUInt8();
	uint16_t ReadUInt16();
	uint32_t ReadUInt32();
	// An unsigned big-endian value of 1 to 4 bytes.
	uint32_t ReadOffset(int offSize);

	void Seek(uint64_t position) { Position = position; }
	uint64_t GetPosition() const { return Position; }
	uint64_t GetSize() const { return Size; }
	uint64_t Remaining() const { return Position < Size ? Size - Position : 0; }
	const uint8_t* GetData() const { return Data; }

private:
	void Check(uint64_t count) const;

	const uint8_t* Data = nullptr;
	uint64_t Size = 0;
	uint64_t Position = 0;
};

// Reads an INDEX at the reader's position and moves past it.
std::vector<CFFIndexEntry> CFFReadIndex(CFFDataReader& reader);
// A DICT operand whose first byte b (28 ... 30 or 32 ... 254) was read.
double CFFReadDictOperand(CFFDataReader& reader, uint8_t b);
// A DICT operator whose first byte b was read: 1200 + x for the escape 12 x.
int CFFReadDictOperator(CFFDataReader& reader, uint8_t b);
// Converts an operand to an integer: truncated toward zero, clamped to the
// 32-bit range, 0 for NaN.
int64_t CFFToInt(double value);

// The standard strings, SIDs 0 (".notdef") to 390 ("Semibold").
constexpr int CFFStandardStringCount = 391;
const char* CFFStandardString(int sid);

class CFFTable
{
public:
	// Parses the table: `data` holds its `size` bytes, which must stay valid
	// and unchanged while the table is used.
	CFFTable(const uint8_t* data, uint64_t size);

	// The string of a SID: a standard string below 391, else an element of
	// the String INDEX.
	std::string GetString(int64_t sid) const;

	// The glyph's name from the charset (name-keyed fonts), or empty when
	// the charset does not say.
	std::string GetGlyphName(uint32_t glyphIndex) const;
	// The glyph's CID from the charset (CID-keyed fonts), or -1.
	int64_t GetGlyphCID(uint32_t glyphIndex) const;

	// The local subroutines a glyph's charstring calls: those of its Font
	// DICT in a CID-keyed font, else those of the Private DICT.
	const std::vector<CFFIndexEntry>& GetLocalSubrs(uint32_t glyphIndex) const;

	uint32_t GetGlyphCount() const { return (uint32_t)CharStrings.size(); }
	const uint8_t* GetData() const { return Data; }
	uint64_t GetSize() const { return Size; }

	// Header.
	uint8_t major = 0;
	uint8_t minor = 0;
	uint8_t hdrSize = 0;
	uint8_t offSize = 0;

	std::vector<CFFIndexEntry> NameIndex;
	std::vector<CFFIndexEntry> TopDictIndex;
	std::vector<CFFIndexEntry> StringIndex;
	std::vector<CFFIndexEntry> GlobalSubrs;
	CFFTopDict TopDict;
	CFFPrivateDict PrivateDict;
	std::vector<CFFIndexEntry> CharStrings;
	std::vector<CFFIndexEntry> LocalSubrs;

	// CID-keyed fonts with a Font DICT array: the Font DICTs and, per glyph,
	// the index of its Font DICT. Both empty otherwise.
	std::vector<CFFFontDict> FDArray;
	std::vector<uint8_t> FDSelect;

	// Per glyph, the SID (name-keyed) or CID (CID-keyed) the charset gives;
	// empty when the font uses a predefined charset this reader does not
	// list, or when its charset is malformed (the outlines do not need it).
	std::vector<uint16_t> Charset;

private:
	void ParseDict(uint64_t start, uint64_t size, CFFTopDict& dict) const;
	void ParseDict(uint64_t start, uint64_t size, CFFPrivateDict& dict) const;
	void ParsePrivate(int64_t offset, int64_t size, CFFPrivateDict& dict, std::vector<CFFIndexEntry>& subrs) const;
	void ParseFDArray();
	void ParseFDSelect();
	void ParseCharset();

	const uint8_t* Data = nullptr;
	uint64_t Size = 0;
};
