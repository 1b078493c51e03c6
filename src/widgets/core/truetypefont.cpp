// Opening a font: the collection header, the table directory, the tables the
// reader needs, the character map; glyph indices and metrics.

#include "widgets/core/truetypefont.h"
#include "widgets/core/cffoutlines.h"

#include <algorithm>
#include <stdexcept>

namespace
{
	// Opens a font held in memory and answers glyph indices and metrics from it. The constructor
	// drives the parsing: one file reader passes through the optional collection header and the
	// table directory, then each table gets a reader of its own, bounded to that table. Order
	// matters, because some tables are sized by fields of earlier ones. The character map is
	// reduced to two lists of code ranges, which the glyph lookup searches. Unusable input ends in
	// a std::runtime_error, so a constructed font has been through the whole sequence.
	constexpr uint32_t MakeTag(const char* tag)
	{
		// Going through uint8_t keeps a char with its high bit set from being sign-extended over
		// the other bytes. "OTTO" gives 0x4F54544F, the same value ReadUInt32 yields for those
		// four bytes in a file.
		return ((uint32_t)(uint8_t)tag[0] << 24) | ((uint32_t)(uint8_t)tag[1] << 16) | ((uint32_t)(uint8_t)tag[2] << 8) | (uint32_t)(uint8_t)tag[3];
	}

	[[noreturn]] void Fail(const char* text)
	{
		throw std::runtime_error(text);
	}

	// A declared count of records is checked against the bytes left before
	// anything is allocated for it.
	void CheckCount(const TTFDataReader& reader, uint64_t count, uint64_t recordSize)
	{
		// The product is taken in 64 bits: a declared count of 0xFFFFFFFF records of 4 bytes is
		// 17179869180, which 32 bits would wrap to a smaller number.
		if (count * recordSize > reader.Remaining())
			Fail("Unexpected end of TTF file");
	}

	// A name table can point many records at the same long string; the text
	// decoded for all of them together is limited (far above any real font).
	constexpr uint64_t MaxNameCodeUnits = 1 << 22;

	// One UTF-16 code unit on its own as UTF-8; 0 becomes C0 80.
	void AppendCodeUnit(std::string& text, uint16_t c)
	{
		// Zero takes the two-byte form so that a decoded name holds no null byte that would end it
		// early as a C string. The other ranges follow plain UTF-8: 0xE9 gives C3 A9 and 0x20AC
		// gives E2 82 AC.
		if (c == 0)
		{
			text.push_back((char)0xc0);
			text.push_back((char)0x80);
		}
		else if (c < 0x80)
		{
			text.push_back((char)c);
		}
		else if (c < 0x800)
		{
			text.push_back((char)(0xc0 | (c >> 6)));
			text.push_back((char)(0x80 | (c & 0x3f)));
		}
		else
		{
			text.push_back((char)(0xe0 | (c >> 12)));
			text.push_back((char)(0x80 | ((c >> 6) & 0x3f)));
			text.push_back((char)(0x80 | (c & 0x3f)));
		}
	}

	// The first group whose range ends at or after the code, if it holds the
	// code; null otherwise.
	const TTFCMapGroup* FindGroup(const std::vector<TTFCMapGroup>& groups, uint32_t code)
	{
		// The binary search relies on the groups being ordered by endCharCode. Nothing here sorts
		// them; they stand in the order the subtable listed them.
		auto it = std::lower_bound(groups.begin(), groups.end(), code, [](const TTFCMapGroup& g, uint32_t c) { return g.endCharCode < c; });
		if (it == groups.end() || it->startCharCode > code || code > it->endCharCode)
			return nullptr;
		// The pointer refers into the vector, so it holds only as long as the list is not changed.
		return &*it;
	}
}

TrueTypeFont::TrueTypeFont(std::shared_ptr<TTFDataBuffer> data, int ttcFontIndex) : Data(std::move(data))
{
	if (!Data)
		Fail("Unexpected end of TTF file");
	if (Data->size() > 2147483647)
		Fail("TTF file is larger than 2 gigabytes!");

	// This one reader is handed on by reference, so where ReadTTCHeader leaves it is where
	// ReadTableDirectory starts.
	TTFDataReader reader = FileReader();
	if (reader.GetSize() < 4)
		Fail("Unexpected end of TTF file");

	// Looking at the bytes through GetData does not move the reader, so ReadTTCHeader still reads
	// the tag itself. For a single font the reader stays at the start and ttcFontIndex goes
	// unused.
	if (reader.GetData()[0] == 't' && reader.GetData()[1] == 't' && reader.GetData()[2] == 'c' && reader.GetData()[3] == 'f')
		ReadTTCHeader(reader, ttcFontIndex);

	ReadTableDirectory(reader);

	// ReadHmtx needs the counts from hhea and maxp, and ReadLoca needs the offset format from head
	// and the glyph count from maxp, so those tables come first.
	ReadHead(TableReader("head"));
	ReadHhea(TableReader("hhea"));
	ReadMaxp(TableReader("maxp"));
	ReadHmtx(TableReader("hmtx"));
	ReadName(TableReader("name"));
	ReadOS2(TableReader("OS/2"));
	ReadCMap(TableReader("cmap"));

	if (Directory.sfntVersion == 0x00010000)
	{
		ReadLoca(TableReader("loca"));
		// Only the directory record is kept; no glyph data is read while opening.
		const TTFTableRecord* glyf = FindTable("glyf");
		if (!glyf)
			Fail("Could not find required 'glyf' table entry");
		Glyf = *glyf;
	}
	else if (Directory.sfntVersion == MakeTag("OTTO"))
	{
		TTFDataReader table = TableReader("CFF ");
		// TableReader has already thrown if the table is missing, so the result of FindTable can
		// be dereferenced here.
		CFFRecord = *FindTable("CFF ");
		// Without an installed factory CFF stays null and the font still opens; GetGlyphCount then
		// falls back to maxp.
		if (CFFOutlines::Factory factory = CFFOutlines::GetFactory())
			CFF = factory(table.GetData(), table.GetSize());
	}
	else
	{
		Fail("Unsupported font outlines");
	}
}

// Defined here because the header only forward-declares CFFOutlineSource, and destroying the
// unique_ptr needs the complete type.
TrueTypeFont::~TrueTypeFont() = default;

TTFDataReader TrueTypeFont::FileReader() const
{
	return TTFDataReader(static_cast<const uint8_t*>(static_cast<const TTFDataBuffer&>(*Data).data()), Data->size());
}

const TTFTableRecord* TrueTypeFont::FindTable(const char* tag) const
{
	uint32_t value = MakeTag(tag);
	// With duplicate tags the first record wins.
	for (const TTFTableRecord& record : Directory.tableRecords)
	{
		if (record.tag == value)
			return &record;
	}
	return nullptr;
}

TTFDataReader TrueTypeFont::TableReader(const char* tag) const
{
	const TTFTableRecord* record = FindTable(tag);
	if (!record)
		throw std::runtime_error(std::string("Could not find required '") + tag + "' table entry");
	// Added in 64 bits: offset 0xFFFFFFF0 with length 0x20 gives 0x100000010 and is refused, where
	// a 32-bit sum would wrap to 0x10 and pass.
	if ((uint64_t)record->offset + (uint64_t)record->length > (uint64_t)Data->size())
		Fail("Invalid TTF table directory record");
	TTFDataReader file = FileReader();
	// Table offsets count from the start of the file, in a collection too. The reader ends with
	// the table, so Remaining and CheckCount in the Read methods measure against the table and not
	// the file.
	return TTFDataReader(file.GetData() + record->offset, record->length);
}

void TrueTypeFont::ReadTTCHeader(TTFDataReader& reader, int ttcFontIndex)
{
	TTCHeader.tag = reader.ReadUInt32();
	TTCHeader.majorVersion = reader.ReadUInt16();
	TTCHeader.minorVersion = reader.ReadUInt16();
	bool version1 = TTCHeader.majorVersion == 1 && TTCHeader.minorVersion == 0;
	bool version2 = TTCHeader.majorVersion == 2 && TTCHeader.minorVersion == 0;
	if (!version1 && !version2)
		Fail("Unsupported TTC header version");

	TTCHeader.numFonts = reader.ReadUInt32();
	CheckCount(reader, TTCHeader.numFonts, 4);
	TTCHeader.tableDirectoryOffsets.resize(TTCHeader.numFonts);
	for (uint32_t& offset : TTCHeader.tableDirectoryOffsets)
		offset = reader.ReadUInt32();

	// Version 2 adds three signature fields after the offsets. They are only stored; the Seek
	// below sets the position regardless of them.
	if (version2)
	{
		TTCHeader.dsigTag = reader.ReadUInt32();
		TTCHeader.dsigLength = reader.ReadUInt32();
		TTCHeader.dsigOffset = reader.ReadUInt32();
	}

	// The negative case is tested first, since the cast would turn -1 into a huge index.
	if (ttcFontIndex < 0 || (uint32_t)ttcFontIndex >= TTCHeader.numFonts)
		Fail("TTC font index out of bounds");

	uint32_t offset = TTCHeader.tableDirectoryOffsets[ttcFontIndex];
	if (offset > reader.GetSize())
		Fail("Invalid TTF file");
	// Leaves the reader at the chosen font's table directory, where ReadTableDirectory goes on.
	reader.Seek(offset);
}

void TrueTypeFont::ReadTableDirectory(TTFDataReader& reader)
{
	Directory.sfntVersion = reader.ReadUInt32();
	Directory.numTables = reader.ReadUInt16();
	reader.Skip(6); // searchRange, entrySelector, rangeShift

	// A record is four 32-bit fields, 16 bytes. Offsets and lengths are not checked here but in
	// TableReader, so a bad record for a table that is not asked for does not stop the font from
	// opening.
	CheckCount(reader, Directory.numTables, 16);
	Directory.tableRecords.resize(Directory.numTables);
	for (TTFTableRecord& record : Directory.tableRecords)
	{
		record.tag = reader.ReadUInt32();
		record.checksum = reader.ReadUInt32();
		record.offset = reader.ReadUInt32();
		record.length = reader.ReadUInt32();
	}
}

void TrueTypeFont::ReadHead(TTFDataReader reader)
{
	// The reads follow the layout of the table and each one moves the reader, so a field nobody
	// uses still has to be read to reach those after it.
	Head.majorVersion = reader.ReadUInt16();
	Head.minorVersion = reader.ReadUInt16();
	Head.fontRevision = reader.ReadUInt32();
	Head.checksumAdjustment = reader.ReadUInt32();
	Head.magicNumber = reader.ReadUInt32();
	Head.flags = reader.ReadUInt16();
	Head.unitsPerEm = reader.ReadUInt16();
	Head.created = reader.ReadUInt64();
	Head.modified = reader.ReadUInt64();
	Head.xMin = reader.ReadInt16();
	Head.yMin = reader.ReadInt16();
	Head.xMax = reader.ReadInt16();
	Head.yMax = reader.ReadInt16();
	Head.macStyle = reader.ReadUInt16();
	Head.lowestRecPPEM = reader.ReadUInt16();
	Head.fontDirectionHint = reader.ReadInt16();
	// Chooses between 16-bit and 32-bit entries in ReadLoca.
	Head.indexToLocFormat = reader.ReadInt16();
	Head.glyphDataFormat = reader.ReadInt16();

	// Every size is divided by unitsPerEm: 0 would make no number of them.
	if (Head.unitsPerEm == 0)
		Fail("Invalid TTF file");
}

void TrueTypeFont::ReadHhea(TTFDataReader reader)
{
	Hhea.majorVersion = reader.ReadUInt16();
	Hhea.minorVersion = reader.ReadUInt16();
	Hhea.ascender = reader.ReadInt16();
	Hhea.descender = reader.ReadInt16();
	Hhea.lineGap = reader.ReadInt16();
	Hhea.advanceWidthMax = reader.ReadUInt16();
	Hhea.minLeftSideBearing = reader.ReadInt16();
	Hhea.minRightSideBearing = reader.ReadInt16();
	Hhea.xMaxExtent = reader.ReadInt16();
	Hhea.caretSlopeRise = reader.ReadInt16();
	Hhea.caretSlopeRun = reader.ReadInt16();
	Hhea.caretOffset = reader.ReadInt16();
	for (int16_t& value : Hhea.reserved)
		value = reader.ReadInt16();
	Hhea.metricDataFormat = reader.ReadInt16();
	// Tells ReadHmtx how many glyphs have an advance of their own.
	Hhea.numberOfHMetrics = reader.ReadUInt16();
}

void TrueTypeFont::ReadMaxp(TTFDataReader reader)
{
	Maxp.version = reader.ReadUInt32();
	Maxp.numGlyphs = reader.ReadUInt16();
	// Other versions end after numGlyphs, and the remaining fields keep their zeros.
	if (Maxp.version == 0x00010000)
	{
		Maxp.maxPoints = reader.ReadUInt16();
		Maxp.maxContours = reader.ReadUInt16();
		Maxp.maxCompositePoints = reader.ReadUInt16();
		Maxp.maxCompositeContours = reader.ReadUInt16();
		Maxp.maxZones = reader.ReadUInt16();
		Maxp.maxTwilightPoints = reader.ReadUInt16();
		Maxp.maxStorage = reader.ReadUInt16();
		Maxp.maxFunctionDefs = reader.ReadUInt16();
		Maxp.maxInstructionDefs = reader.ReadUInt16();
		Maxp.maxStackElements = reader.ReadUInt16();
		Maxp.maxSizeOfInstructions = reader.ReadUInt16();
		Maxp.maxComponentElements = reader.ReadUInt16();
		Maxp.maxComponentDepth = reader.ReadUInt16();
	}
}

void TrueTypeFont::ReadHmtx(TTFDataReader reader)
{
	// Keeps the subtraction for the trailing bearings below from going negative. A count of zero
	// long metrics passes, and GetHorizontalMetrics allows for it.
	if (Maxp.numGlyphs < Hhea.numberOfHMetrics)
		Fail("Invalid TTF file");

	CheckCount(reader, Hhea.numberOfHMetrics, 4);
	Hmtx.hMetrics.resize(Hhea.numberOfHMetrics);
	for (TTFLongHorMetric& metric : Hmtx.hMetrics)
	{
		metric.advanceWidth = reader.ReadUInt16();
		metric.leftSideBearing = reader.ReadInt16();
	}

	// The glyphs after the long metrics store a bearing only: with 100 glyphs and 98 long metrics,
	// 2 bearings follow.
	uint32_t trailing = Maxp.numGlyphs - Hhea.numberOfHMetrics;
	CheckCount(reader, trailing, 2);
	Hmtx.leftSideBearings.resize(trailing);
	for (int16_t& bearing : Hmtx.leftSideBearings)
		bearing = reader.ReadInt16();
}

void TrueTypeFont::ReadName(TTFDataReader reader)
{
	Name.format = reader.ReadUInt16();
	Name.count = reader.ReadUInt16();
	Name.stringOffset = reader.ReadUInt16();

	CheckCount(reader, Name.count, 12);
	Name.nameRecord.resize(Name.count);
	for (TTFNameRecord& record : Name.nameRecord)
	{
		record.platformID = reader.ReadUInt16();
		record.encodingID = reader.ReadUInt16();
		record.languageID = reader.ReadUInt16();
		record.nameID = reader.ReadUInt16();
		record.length = reader.ReadUInt16();
		record.offset = reader.ReadUInt16();
	}

	// Format 1 places language tags directly behind the name records, so they are read before the
	// reader is moved to the strings.
	if (Name.format == 1)
	{
		Name.langTagCount = reader.ReadUInt16();
		CheckCount(reader, Name.langTagCount, 4);
		Name.langTagRecord.resize(Name.langTagCount);
		for (TTFLangTagRecord& record : Name.langTagRecord)
		{
			record.length = reader.ReadUInt16();
			record.offset = reader.ReadUInt16();
		}
	}

	uint64_t decoded = 0;
	for (TTFNameRecord& record : Name.nameRecord)
	{
		// Only Windows Unicode (UTF-16) names are decoded; the other records keep an empty text.
		if (record.length == 0 || record.platformID != 3 || record.encodingID != 1)
			continue;
		// Counted before decoding, so the limit stops the work rather than reporting it
		// afterwards. 65535 records sharing one string of 32767 units would otherwise decode to
		// about two billion units.
		decoded += record.length / 2;
		if (decoded > MaxNameCodeUnits)
			Fail("Invalid TTF file");
		// String offsets count from the start of the name table, which is where this reader
		// starts.
		uint64_t position = (uint64_t)Name.stringOffset + record.offset;
		if (position > reader.GetSize())
			Fail("Invalid TTF file");
		reader.Seek(position);
		// An odd length loses its last byte: 7 bytes give 3 code units.
		int count = record.length / 2;
		CheckCount(reader, count, 2);
		record.text.reserve(count);
		for (int i = 0; i < count; i++)
			AppendCodeUnit(record.text, reader.ReadUInt16());
	}
}

void TrueTypeFont::ReadOS2(TTFDataReader reader)
{
	OS2.version = reader.ReadUInt16();
	OS2.xAvgCharWidth = reader.ReadInt16();
	OS2.usWeightClass = reader.ReadUInt16();
	OS2.usWidthClass = reader.ReadUInt16();
	OS2.fsType = reader.ReadUInt16();
	OS2.ySubscriptXSize = reader.ReadInt16();
	OS2.ySubscriptYSize = reader.ReadInt16();
	OS2.ySubscriptXOffset = reader.ReadInt16();
	OS2.ySubscriptYOffset = reader.ReadInt16();
	OS2.ySuperscriptXSize = reader.ReadInt16();
	OS2.ySuperscriptYSize = reader.ReadInt16();
	OS2.ySuperscriptXOffset = reader.ReadInt16();
	OS2.ySuperscriptYOffset = reader.ReadInt16();
	OS2.yStrikeoutSize = reader.ReadInt16();
	OS2.yStrikeoutPosition = reader.ReadInt16();
	OS2.sFamilyClass = reader.ReadInt16();
	reader.Read(OS2.panose, sizeof(OS2.panose));
	OS2.ulUnicodeRange1 = reader.ReadUInt32();
	OS2.ulUnicodeRange2 = reader.ReadUInt32();
	OS2.ulUnicodeRange3 = reader.ReadUInt32();
	OS2.ulUnicodeRange4 = reader.ReadUInt32();
	OS2.achVendID = reader.ReadUInt32();
	OS2.fsSelection = reader.ReadUInt16();
	OS2.usFirstCharIndex = reader.ReadUInt16();
	OS2.usLastCharIndex = reader.ReadUInt16();
	OS2.sTypoAscender = reader.ReadInt16();
	OS2.sTypoDescender = reader.ReadInt16();
	OS2.sTypoLineGap = reader.ReadInt16();

	// Early version 0 tables end here.
	if (OS2.version == 0 && reader.Remaining() == 0)
		return;
	// When the return above is taken, both values stay 0, which GetFontMetrics takes as the sign
	// to use the typographic descender instead.
	OS2.usWinAscent = reader.ReadUInt16();
	OS2.usWinDescent = reader.ReadUInt16();

	// Each version keeps the fields of the earlier ones, so the conditions add up: version 4 reads
	// this block and the next but not the optical sizes.
	if (OS2.version >= 1)
	{
		OS2.ulCodePageRange1 = reader.ReadUInt32();
		OS2.ulCodePageRange2 = reader.ReadUInt32();
	}
	if (OS2.version >= 2)
	{
		OS2.sxHeight = reader.ReadInt16();
		OS2.sCapHeight = reader.ReadInt16();
		OS2.usDefaultChar = reader.ReadUInt16();
		OS2.usBreakChar = reader.ReadUInt16();
		OS2.usMaxContext = reader.ReadUInt16();
	}
	if (OS2.version >= 5)
	{
		OS2.usLowerOpticalPointSize = reader.ReadUInt16();
		OS2.usUpperOpticalPointSize = reader.ReadUInt16();
	}
}

void TrueTypeFont::ReadCMap(TTFDataReader reader)
{
	CMap.version = reader.ReadUInt16();
	CMap.numTables = reader.ReadUInt16();
	CheckCount(reader, CMap.numTables, 8);
	CMap.encodingRecords.resize(CMap.numTables);
	for (TTFCMapEncodingRecord& record : CMap.encodingRecords)
	{
		record.platformID = reader.ReadUInt16();
		record.encodingID = reader.ReadUInt16();
		record.offset = reader.ReadUInt32();
	}

	// Platform and encoding pairs, best first: the first two can cover all of Unicode, the last
	// two only the 16-bit range.
	static const uint16_t preferences[4][2] = { { 3, 10 }, { 0, 4 }, { 3, 1 }, { 0, 3 } };
	const TTFCMapEncodingRecord* selected = nullptr;
	for (const auto& preference : preferences)
	{
		for (const TTFCMapEncodingRecord& record : CMap.encodingRecords)
		{
			if (record.platformID == preference[0] && record.encodingID == preference[1])
			{
				// A matching record with offset 0 is not used. The search for this pair still ends
				// there, and the next preference is tried.
				if (record.offset != 0)
					selected = &record;
				break;
			}
		}
		if (selected)
			break;
	}
	if (!selected)
		Fail("No supported cmap encoding found in truetype file");
	SelectedEncoding = *selected;

	if (SelectedEncoding.offset > reader.GetSize())
		Fail("Invalid TTF file");
	// Subtable offsets count from the start of the cmap table.
	reader.Seek(SelectedEncoding.offset);

	uint16_t format = reader.ReadUInt16();
	// Any other format leaves both group lists empty, and GetGlyphIndex then answers 0 for every
	// code point.
	if (format == 4)
		ReadCMapFormat4(reader);
	else if (format == 12 || format == 13)
		ReadCMapFormat12(reader, format == 13);
}

void TrueTypeFont::ReadCMapFormat4(TTFDataReader& reader)
{
	uint16_t length = reader.ReadUInt16();
	reader.ReadUInt16(); // language
	uint16_t segCountX2 = reader.ReadUInt16();
	reader.Skip(6); // searchRange, entrySelector, rangeShift
	int segCount = segCountX2 / 2;

	// Each segment has one 16-bit entry in each of the four arrays, 8 bytes together.
	CheckCount(reader, segCount, 8);
	std::vector<uint16_t> endCode(segCount), startCode(segCount), idRangeOffset(segCount);
	std::vector<int16_t> idDelta(segCount);
	for (uint16_t& value : endCode)
		value = reader.ReadUInt16();
	reader.ReadUInt16(); // reservedPad
	for (uint16_t& value : startCode)
		value = reader.ReadUInt16();
	for (int16_t& value : idDelta)
		value = reader.ReadInt16();
	for (uint16_t& value : idRangeOffset)
		value = reader.ReadUInt16();

	// Counted in 16-bit words: the subtable length less four per segment and 8 for the seven
	// header fields and the pad. A length of 40 with 2 segments leaves 20 - 8 - 8 = 4 glyph ids.
	int glyphIdCount = length / 2 - 4 * segCount - 8;
	if (glyphIdCount < 0)
		Fail("Invalid TTF cmap subtable 4 length");
	CheckCount(reader, glyphIdCount, 2);
	std::vector<uint16_t> glyphIdArray(glyphIdCount);
	for (uint16_t& value : glyphIdArray)
		value = reader.ReadUInt16();

	// Segments of a sound subtable do not overlap, so their codes are walked
	// at most once each; overlapping ones could make the walk (and the group
	// list) grow with the square of the table's size.
	uint32_t walked = 0;
	for (int i = 0; i < segCount; i++)
	{
		uint32_t start = startCode[i];
		uint32_t end = endCode[i];
		if (idRangeOffset[i] == 0)
		{
			// Without a range offset the glyph is the code plus the delta, modulo 65536, so the
			// whole segment is one group. Start 65 with delta -29 begins at glyph 36.
			SequentialGroups.push_back({ start, end, (uint32_t)((start + idDelta[i]) & 0xffff) });
			continue;
		}
		if (start > end)
			continue;

		// Only codes whose index falls inside the array get a glyph; the
		// others end the group before them.
		int64_t firstIndex = (int64_t)(idRangeOffset[i] / 2) + i - segCount;
		// The range offset is in bytes from its own entry, hence the halving and the i - segCount
		// above, which make firstIndex the array position of the start code. With start 0x30,
		// firstIndex 2 and 10 glyph ids, the last usable code is 0x30 + 7 = 0x37. A firstIndex of
		// -2 would skip the first two codes.
		int64_t from = std::max<int64_t>((int64_t)start - firstIndex, start);
		int64_t to = std::min<int64_t>((int64_t)start + (glyphIdCount - 1 - firstIndex), end);
		if (from > to)
			continue;
		walked += (uint32_t)(to - from + 1);
		if (walked > 0x10000)
			Fail("Invalid TTF file");

		// Codes that map to consecutive glyphs share one group.
		bool open = false;
		TTFCMapGroup group;
		// The counter is 32 bits wide because a 16-bit one would wrap at 0xFFFF and never pass a
		// segment ending there.
		for (uint32_t c = (uint32_t)from; c <= (uint32_t)to; c++)
		{
			int64_t index = firstIndex + (int64_t)(c - start);
			uint32_t glyph = glyphIdArray[index];
			// A stored 0 means no glyph and stays 0; the delta applies to real glyph ids only.
			if (glyph != 0)
				glyph = (glyph + idDelta[i]) & 0xffff;

			// Glyphs 5, 6, 9 for codes 0x41 to 0x43 give the groups {0x41, 0x42, 5} and {0x43,
			// 0x43, 9}. Consecutive zeros do not merge: each gets a group of its own, which looks
			// up as 0.
			if (open && glyph == group.startGlyphID + (c - group.startCharCode))
			{
				group.endCharCode = c;
			}
			else
			{
				if (open)
					SequentialGroups.push_back(group);
				group = { c, c, glyph };
				open = true;
			}
		}
		// The loop stores a group only when the next one begins, so the last is still pending
		// here.
		if (open)
			SequentialGroups.push_back(group);
	}
}

void TrueTypeFont::ReadCMapFormat12(TTFDataReader& reader, bool constant)
{
	reader.ReadUInt16(); // reserved
	reader.ReadUInt32(); // length
	reader.ReadUInt32(); // language
	uint32_t numGroups = reader.ReadUInt32();
	CheckCount(reader, numGroups, 12);
	// In format 12 glyph ids rise with the code inside a group; in format 13 all codes of a group
	// share one glyph. Separate lists let GetGlyphIndex tell the two apart.
	std::vector<TTFCMapGroup>& groups = constant ? ConstantGroups : SequentialGroups;
	groups.resize(numGroups);
	for (TTFCMapGroup& group : groups)
	{
		group.startCharCode = reader.ReadUInt32();
		group.endCharCode = reader.ReadUInt32();
		group.startGlyphID = reader.ReadUInt32();
	}
}

void TrueTypeFont::ReadLoca(TTFDataReader reader)
{
	// One entry more than there are glyphs, because a glyph's data ends where the next entry
	// begins. The sum is made in 32 bits, so 65535 glyphs do not wrap to 0.
	uint32_t count = (uint32_t)Maxp.numGlyphs + 1;
	bool longOffsets = Head.indexToLocFormat != 0;
	CheckCount(reader, count, longOffsets ? 4 : 2);
	Loca.resize(count);
	// Short entries hold half the offset: a stored 300 means byte 600.
	for (uint32_t& offset : Loca)
		offset = longOffsets ? reader.ReadUInt32() : (uint32_t)reader.ReadUInt16() * 2;
}

uint32_t TrueTypeFont::GetGlyphIndex(uint32_t codepoint) const
{
	// A group starting at code 0x41 with glyph 36 gives 38 for 0x43.
	if (const TTFCMapGroup* group = FindGroup(SequentialGroups, codepoint))
		return group->startGlyphID + (codepoint - group->startCharCode);
	if (const TTFCMapGroup* group = FindGroup(ConstantGroups, codepoint))
		return group->startGlyphID;
	return 0;
}

TrueTypeFontMetrics TrueTypeFont::GetFontMetrics(double height) const
{
	// Pixels per font unit; ReadHead has ruled out a zero divisor. At height 16 with 2048 units
	// per em it is 1/128.
	double s = height / Head.unitsPerEm;
	TrueTypeFontMetrics metrics;
	if (OS2.usWinAscent != 0 || OS2.usWinDescent != 0)
	{
		metrics.ascender = OS2.usWinAscent * s;
		metrics.descender = OS2.usWinDescent * s;
	}
	else
	{
		// sTypoDescender is normally negative, below the baseline, so the sign is turned. The
		// ascender takes the rest of the height: -512 of 2048 units at height 16 gives descender 4
		// and ascender 12.
		metrics.descender = -OS2.sTypoDescender * s;
		metrics.ascender = height + OS2.sTypoDescender * s;
	}
	metrics.lineGap = OS2.sTypoLineGap * s;
	// Stays 0 for OS/2 tables before version 2, which have no cap height.
	metrics.capHeight = OS2.sCapHeight * s;
	metrics.xMin = Head.xMin * s;
	metrics.xMax = Head.xMax * s;
	metrics.yMin = Head.yMin * s;
	metrics.yMax = Head.yMax * s;
	return metrics;
}

uint32_t TrueTypeFont::GetGlyphCount() const
{
	if (HasCFFOutlines() && CFF)
		return CFF->GetGlyphCount();
	return Maxp.numGlyphs;
}

TrueTypeGlyph TrueTypeFont::LoadGlyph(uint32_t glyphIndex, double height) const
{
	// The constructor accepts just two sfnt versions, so whatever is not TrueType here has CFF
	// outlines.
	if (Directory.sfntVersion == 0x00010000)
		return LoadTrueTypeGlyph(glyphIndex, height);
	return LoadCFFGlyph(glyphIndex, height);
}

void TrueTypeFont::GetHorizontalMetrics(uint32_t glyphIndex, int& advance, int& leftSideBearing) const
{
	const auto& metrics = Hmtx.hMetrics;
	// Glyphs past the long metrics share the last one's advance and take their bearing from the
	// second list. With 98 long metrics, glyph 99 uses trailing bearing 1.
	if (glyphIndex < metrics.size())
	{
		advance = metrics[glyphIndex].advanceWidth;
		leftSideBearing = metrics[glyphIndex].leftSideBearing;
		return;
	}
	// A font without long metrics has no advance to give.
	advance = metrics.empty() ? 0 : metrics.back().advanceWidth;
	// Cannot go below zero, as smaller indices have returned above. An index beyond both lists
	// gets a bearing of 0.
	size_t trailing = glyphIndex - metrics.size();
	leftSideBearing = trailing < Hmtx.leftSideBearings.size() ? Hmtx.leftSideBearings[trailing] : 0;
}
