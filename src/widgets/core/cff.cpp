// The "CFF " table: header, INDEXes, DICTs, strings, charset and the Font
// DICT array of CID-keyed fonts.

#include "widgets/core/cff.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <stdexcept>

namespace
{
	// Marked noreturn so that functions with a result may end in a call to it. Callers within the
	// parser treat the exception as the end of the whole parse, except ParseCharset and
	// GetGlyphName, which catch it.
	[[noreturn]] void Fail(const char* message)
	{
		throw std::runtime_error(message);
	}

	// The position in this array is the SID, so entries must not be reordered, inserted or
	// removed: a shift would rename every glyph after it.
	const char* const StandardStrings[CFFStandardStringCount] =
	{
		".notdef", "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand",
		"quoteright", "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period",
		"slash", "zero", "one", "two", "three", "four", "five", "six",
		"seven", "eight", "nine", "colon", "semicolon", "less", "equal", "greater",
		"question", "at", "A", "B", "C", "D", "E", "F",
		"G", "H", "I", "J", "K", "L", "M", "N",
		"O", "P", "Q", "R", "S", "T", "U", "V",
		"W", "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum",
		"underscore", "quoteleft", "a", "b", "c", "d", "e", "f",
		"g", "h", "i", "j", "k", "l", "m", "n",
		"o", "p", "q", "r", "s", "t", "u", "v",
		"w", "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde",
		"exclamdown", "cent", "sterling", "fraction", "yen", "florin", "section", "currency",
		"quotesingle", "quotedblleft", "guillemotleft", "guilsinglleft", "guilsinglright", "fi", "fl", "endash",
		"dagger", "daggerdbl", "periodcentered", "paragraph", "bullet", "quotesinglbase", "quotedblbase", "quotedblright",
		"guillemotright", "ellipsis", "perthousand", "questiondown", "grave", "acute", "circumflex", "tilde",
		"macron", "breve", "dotaccent", "dieresis", "ring", "cedilla", "hungarumlaut", "ogonek",
		"caron", "emdash", "AE", "ordfeminine", "Lslash", "Oslash", "OE", "ordmasculine",
		"ae", "dotlessi", "lslash", "oslash", "oe", "germandbls", "onesuperior", "logicalnot",
		"mu", "trademark", "Eth", "onehalf", "plusminus", "Thorn", "onequarter", "divide",
		"brokenbar", "degree", "thorn", "threequarters", "twosuperior", "registered", "minus", "eth",
		"multiply", "threesuperior", "copyright", "Aacute", "Acircumflex", "Adieresis", "Agrave", "Aring",
		"Atilde", "Ccedilla", "Eacute", "Ecircumflex", "Edieresis", "Egrave", "Iacute", "Icircumflex",
		"Idieresis", "Igrave", "Ntilde", "Oacute", "Ocircumflex", "Odieresis", "Ograve", "Otilde",
		"Scaron", "Uacute", "Ucircumflex", "Udieresis", "Ugrave", "Yacute", "Ydieresis", "Zcaron",
		"aacute", "acircumflex", "adieresis", "agrave", "aring", "atilde", "ccedilla", "eacute",
		"ecircumflex", "edieresis", "egrave", "iacute", "icircumflex", "idieresis", "igrave", "ntilde",
		"oacute", "ocircumflex", "odieresis", "ograve", "otilde", "scaron", "uacute", "ucircumflex",
		"udieresis", "ugrave", "yacute", "ydieresis", "zcaron", "exclamsmall", "Hungarumlautsmall", "dollaroldstyle",
		"dollarsuperior", "ampersandsmall", "Acutesmall", "parenleftsuperior", "parenrightsuperior", "twodotenleader", "onedotenleader", "zerooldstyle",
		"oneoldstyle", "twooldstyle", "threeoldstyle", "fouroldstyle", "fiveoldstyle", "sixoldstyle", "sevenoldstyle", "eightoldstyle",
		"nineoldstyle", "commasuperior", "threequartersemdash", "periodsuperior", "questionsmall", "asuperior", "bsuperior", "centsuperior",
		"dsuperior", "esuperior", "isuperior", "lsuperior", "msuperior", "nsuperior", "osuperior", "rsuperior",
		"ssuperior", "tsuperior", "ff", "ffi", "ffl", "parenleftinferior", "parenrightinferior", "Circumflexsmall",
		"hyphensuperior", "Gravesmall", "Asmall", "Bsmall", "Csmall", "Dsmall", "Esmall", "Fsmall",
		"Gsmall", "Hsmall", "Ismall", "Jsmall", "Ksmall", "Lsmall", "Msmall", "Nsmall",
		"Osmall", "Psmall", "Qsmall", "Rsmall", "Ssmall", "Tsmall", "Usmall", "Vsmall",
		"Wsmall", "Xsmall", "Ysmall", "Zsmall", "colonmonetary", "onefitted", "rupiah", "Tildesmall",
		"exclamdownsmall", "centoldstyle", "Lslashsmall", "Scaronsmall", "Zcaronsmall", "Dieresissmall", "Brevesmall", "Caronsmall",
		"Dotaccentsmall", "Macronsmall", "figuredash", "hypheninferior", "Ogoneksmall", "Ringsmall", "Cedillasmall", "questiondownsmall",
		"oneeighth", "threeeighths", "fiveeighths", "seveneighths", "onethird", "twothirds", "zerosuperior", "foursuperior",
		"fivesuperior", "sixsuperior", "sevensuperior", "eightsuperior", "ninesuperior", "zeroinferior", "oneinferior", "twoinferior",
		"threeinferior", "fourinferior", "fiveinferior", "sixinferior", "seveninferior", "eightinferior", "nineinferior", "centinferior",
		"dollarinferior", "periodinferior", "commainferior", "Agravesmall", "Aacutesmall", "Acircumflexsmall", "Atildesmall", "Adieresissmall",
		"Aringsmall", "AEsmall", "Ccedillasmall", "Egravesmall", "Eacutesmall", "Ecircumflexsmall", "Edieresissmall", "Igravesmall",
		"Iacutesmall", "Icircumflexsmall", "Idieresissmall", "Ethsmall", "Ntildesmall", "Ogravesmall", "Oacutesmall", "Ocircumflexsmall",
		"Otildesmall", "Odieresissmall", "OEsmall", "Oslashsmall", "Ugravesmall", "Uacutesmall", "Ucircumflexsmall", "Udieresissmall",
		"Yacutesmall", "Thornsmall", "Ydieresissmall", "001.000", "001.001", "001.002", "001.003", "Black",
		"Bold", "Book", "Light", "Medium", "Regular", "Roman", "Semibold"
	};

	// The largest glyph count of the predefined ISOAdobe charset (SIDs 0 to
	// 228 in order).
	constexpr uint32_t ISOAdobeCharsetSize = 229;

	// A Font DICT index is one byte, so a CID-keyed font has at most 256.
	constexpr size_t MaxFontDicts = 256;

	// Walks a DICT over [start, start + size): calls apply(op, operands) for
	// each operator with the operands before it.
	void WalkDict(const uint8_t* data, uint64_t tableSize, uint64_t start, uint64_t size, const std::function<void(int, const std::vector<double>&)>& apply)
	{
		CFFDataReader reader(data, tableSize);
		reader.Seek(start);
		// A DICT that claims more bytes than the table has left gets an end one past the table.
		// The loop can then never reach it normally, and the read at the table's end raises the
		// usual error. Comparing against the remaining size also avoids overflow in start + size.
		uint64_t end = (size > tableSize - std::min(start, tableSize)) ? tableSize + 1 : start + size;
		std::vector<double> operands;
		while (reader.GetPosition() < end)
		{
			uint8_t b = reader.ReadUInt8();
			// Bytes that start neither an operand nor a known operator (22 to 27, 31 and 255) take
			// the other branch, where CFFReadDictOperator refuses them.
			if ((b >= 28 && b <= 30) || (b >= 32 && b <= 254))
			{
				operands.push_back(CFFReadDictOperand(reader, b));
			}
			else
			{
				int op = CFFReadDictOperator(reader, b);
				apply(op, operands);
				// Operands belong to one operator only. Any left over at the end of the DICT, with
				// no operator after them, are dropped.
				operands.clear();
			}
		}
	}

	// Operand i, or 0 when the operator was given fewer.
	double Arg(const std::vector<double>& operands, size_t i)
	{
		return i < operands.size() ? operands[i] : 0.0;
	}
}

void CFFDataReader::Check(uint64_t count) const
{
	// Seek accepts any position, so Position may already lie past Size; testing that first keeps
	// the subtraction from wrapping around. Comparing count with the remainder avoids overflow in
	// Position + count.
	if (Position > Size || count > Size - Position)
		Fail("Unexpected end of TTF file");
}

uint8_t CFFDataReader::ReadUInt8()
{
	Check(1);
	return Data[Position++];
}

uint16_t CFFDataReader::ReadUInt16()
{
	return (uint16_t)ReadOffset(2);
}

uint32_t CFFDataReader::ReadUInt32()
{
	return ReadOffset(4);
}

// Bytes are combined from the highest down: 01 02 with count 2 gives 1 * 256 + 2 = 258. The check
// covers all count bytes before the first is used, so a failed read leaves Position unchanged.
uint32_t CFFDataReader::ReadOffset(int count)
{
	Check((uint64_t)count);
	uint32_t value = 0;
	for (int i = 0; i < count; i++)
		value = (value << 8) | Data[Position + i];
	Position += count;
	return value;
}

// The limits are tested before the cast because converting an out-of-range or NaN double to an
// integer is undefined in C++. DICT operands can be reals of any finite size, so such values do
// reach this point.
int64_t CFFToInt(double value)
{
	if (std::isnan(value))
		return 0;
	if (value >= 2147483647.0)
		return 2147483647;
	if (value <= -2147483648.0)
		return -2147483648LL;
	return (int64_t)value;
}

// Returns null for a SID outside the standard range, where GetString would look in the String
// INDEX or raise an error.
const char* CFFStandardString(int sid)
{
	if (sid < 0 || sid >= CFFStandardStringCount)
		return nullptr;
	return StandardStrings[sid];
}

// An INDEX is a two-byte count, an offset size, count + 1 offsets and then the data. The extra
// offset marks the end of the last element, so each size is the difference of two neighbours.
std::vector<CFFIndexEntry> CFFReadIndex(CFFDataReader& reader)
{
	std::vector<CFFIndexEntry> entries;
	uint32_t count = reader.ReadUInt16();
	// An empty INDEX is just its two count bytes, with no offset size or offsets after them.
	// Reading on would take bytes from whatever follows.
	if (count == 0)
		return entries;

	int offSize = reader.ReadUInt8();
	if (offSize < 1 || offSize > 4)
		Fail("Invalid CFF offset size");
	// The offset array must be there before anything is allocated for it.
	if ((uint64_t)(count + 1) * (uint64_t)offSize > reader.Remaining())
		Fail("Unexpected end of TTF file");

	std::vector<uint32_t> offsets(count + 1);
	for (uint32_t& offset : offsets)
		offset = reader.ReadOffset(offSize);
	// Offsets count from 1, so the base is the byte before the data. For an INDEX at 100 with two
	// elements and one-byte offsets 1, 4, 6, the data starts at 106 and the base is 105: the
	// elements are at 106 (3 bytes) and 109 (2 bytes), and the reader moves on to 111.
	uint64_t base = reader.GetPosition() - 1;

	entries.resize(count);
	for (uint32_t i = 0; i < count; i++)
	{
		entries[i].offset = base + offsets[i];
		// Offsets out of order give an empty element: whatever uses it then
		// finds it too short.
		entries[i].size = offsets[i + 1] >= offsets[i] ? offsets[i + 1] - offsets[i] : 0;
	}

	uint64_t next = base + offsets[count];
	// Only the end of the whole INDEX is checked here. With offsets out of order an earlier
	// element can still lie outside the table, so code that reads an element must check its range
	// itself, as GetString does.
	if (next > reader.GetSize())
		Fail("Invalid TTF file");
	reader.Seek(next);
	return entries;
}

double CFFReadDictOperand(CFFDataReader& reader, uint8_t b)
{
	// The cast through a signed type of the same width restores the sign: FF FE reads as 65534 and
	// becomes -2. The four-byte form below works the same way.
	if (b == 28)
		return (int16_t)reader.ReadUInt16();
	if (b == 29)
		return (int32_t)reader.ReadUInt32();
	// A real number is packed as two nibbles per byte, each standing for a piece of text, until a
	// nibble of 15 ends it. The bytes 1A 5F give "1", ".", "5" and the end mark, so 1.5.
	if (b == 30)
	{
		static const char* const nibbleText[16] = { "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ".", "E", "E-", "", "-", "" };
		std::string text;
		while (true)
		{
			uint8_t byte = reader.ReadUInt8();
			int high = byte >> 4;
			int low = byte & 0x0f;
			if (high == 0x0f)
				break;
			text += nibbleText[high];
			if (low == 0x0f)
				break;
			text += nibbleText[low];
		}
		double value = 0.0;
		// from_chars ignores the locale, so the decimal point is read as a point on every system.
		// Text that is no number or is out of range yields 0 instead of raising an error.
		auto result = std::from_chars(text.data(), text.data() + text.size(), value);
		if (result.ec != std::errc() || !std::isfinite(value))
			return 0.0;
		return value;
	}
	// The first byte alone holds values from -107 to 107, with 139 standing for 0.
	if (b >= 32 && b <= 246)
		return (int)b - 139;
	// The two-byte forms continue where the one-byte form stops: 247 0 is 108 and 250 255 is 3 *
	// 256 + 255 + 108 = 1131. The next form mirrors this from -108 to -1131.
	if (b >= 247 && b <= 250)
		return ((int)b - 247) * 256 + (int)reader.ReadUInt8() + 108;
	if (b >= 251 && b <= 254)
		return -((int)b - 251) * 256 - (int)reader.ReadUInt8() - 108;
	Fail("Invalid operator");
}

int CFFReadDictOperator(CFFDataReader& reader, uint8_t b)
{
	if (b > 21)
		Fail("Invalid operator");
	// Escaped operators are moved to 1200 and up so that they cannot collide with the one-byte
	// ones: 12 7 becomes 1207, while a plain 7 stays 7. The case labels in both ParseDict methods
	// rely on this numbering.
	if (b == 12)
		return 1200 + reader.ReadUInt8();
	return b;
}

// The order of the steps matters. The String INDEX must be read before the Top DICT, whose strings
// are looked up while it is parsed, and CharStrings before FDSelect and the charset, which take
// their glyph count from it. An exception from any step leaves no object behind.
CFFTable::CFFTable(const uint8_t* data, uint64_t size) : Data(data), Size(size)
{
	CFFDataReader reader(data, size);
	major = reader.ReadUInt8();
	minor = reader.ReadUInt8();
	hdrSize = reader.ReadUInt8();
	offSize = reader.ReadUInt8();
	if (major != 1)
		Fail("Unsupported CFF version");
	if (hdrSize < 4)
		Fail("Invalid CFF header size");
	if (offSize < 1 || offSize > 4)
		Fail("Invalid CFF offset size");
	if (hdrSize > size)
		Fail("Invalid TTF file");
	// The header gives its own length, so bytes beyond the four read above are skipped.
	reader.Seek(hdrSize);

	// The four INDEXes lie back to back with no offsets pointing to them. Each call leaves the
	// reader at the start of the next one, so none may be skipped or moved.
	NameIndex = CFFReadIndex(reader);
	TopDictIndex = CFFReadIndex(reader);
	StringIndex = CFFReadIndex(reader);
	GlobalSubrs = CFFReadIndex(reader);

	if (TopDictIndex.size() != 1)
		Fail("Only one Top dictionary allowed in CFF table");
	ParseDict(TopDictIndex[0].offset, TopDictIndex[0].size, TopDict);

	// Without a Private operator both offset and size are 0. That parses as an empty DICT, and
	// PrivateDict keeps its defaults.
	ParsePrivate(TopDict.PrivateOffset, TopDict.PrivateSize, PrivateDict, LocalSubrs);

	// An offset of 0 means the Top DICT named no CharStrings. The table then has no glyphs, and
	// GetGlyphCount returns 0.
	if (TopDict.CharStrings != 0)
	{
		if (TopDict.CharStrings < 0 || (uint64_t)TopDict.CharStrings > Size)
			Fail("Invalid TTF file");
		reader.Seek((uint64_t)TopDict.CharStrings);
		CharStrings = CFFReadIndex(reader);
	}

	// FDArray has to come first, because ParseFDSelect checks every glyph's index against its
	// size.
	if (TopDict.HasROS && TopDict.FDArray != 0)
	{
		ParseFDArray();
		ParseFDSelect();
	}
	ParseCharset();
}

// Serves the top-level Private DICT and the one in each Font DICT. It writes only to the dict and
// subrs passed in, so the caller decides whose subroutines they are.
void CFFTable::ParsePrivate(int64_t offset, int64_t size, CFFPrivateDict& dict, std::vector<CFFIndexEntry>& subrs) const
{
	if (offset < 0 || size < 0 || (uint64_t)offset > Size)
		Fail("Invalid TTF file");
	ParseDict((uint64_t)offset, (uint64_t)size, dict);

	// Subrs is already an offset from the start of the table, and 0 means that the DICT named
	// none; subrs is then left as it was.
	if (dict.Subrs != 0)
	{
		if (dict.Subrs < 0 || (uint64_t)dict.Subrs > Size)
			Fail("Invalid TTF file");
		CFFDataReader reader(Data, Size);
		reader.Seek((uint64_t)dict.Subrs);
		subrs = CFFReadIndex(reader);
	}
}

// Used for the Top DICT and for each Font DICT, which share their operators. Fields whose operator
// is absent keep the default from the struct.
void CFFTable::ParseDict(uint64_t start, uint64_t size, CFFTopDict& dict) const
{
	WalkDict(Data, Size, start, size, [&](int op, const std::vector<double>& operands)
	{
		// Turns the operand into a SID and looks it up at once, so a SID beyond the String INDEX
		// makes the whole table fail. The operand is only treated as a SID in the cases that call
		// str.
		auto str = [&](size_t i) { return GetString(CFFToInt(Arg(operands, i))); };
		auto num = [&]() { return Arg(operands, 0); };
		auto integer = [&]() { return CFFToInt(Arg(operands, 0)); };
		switch (op)
		{
		case 0: dict.version = str(0); break;
		case 1: dict.Notice = str(0); break;
		case 1200: dict.Copyright = str(0); break;
		case 2: dict.FullName = str(0); break;
		case 3: dict.FamilyName = str(0); break;
		case 4: dict.Weight = str(0); break;
		case 1201: dict.isFixedPitch = num() == 1.0; break;
		case 1202: dict.ItalicAngle = num(); break;
		case 1203: dict.UnderlinePosition = num(); break;
		case 1204: dict.UnderlineThickness = num(); break;
		case 1205: dict.PaintType = num(); break;
		case 1206: dict.CharstringType = num(); break;
		// All six elements are replaced together; when the operator has fewer operands, the
		// missing ones become 0 and not the struct's defaults.
		case 1207:
			for (size_t i = 0; i < 6; i++)
				dict.FontMatrix[i] = Arg(operands, i);
			break;
		case 13: dict.UniqueID = num(); break;
		case 5:
			for (size_t i = 0; i < 4; i++)
				dict.FontBBox[i] = Arg(operands, i);
			break;
		case 1208: dict.StrokeWidth = num(); break;
		case 14: dict.XUID = operands; break;
		case 15: dict.charset = integer(); break;
		case 16: dict.Encoding = integer(); break;
		case 17: dict.CharStrings = integer(); break;
		// The size comes first and the offset second.
		case 18:
			dict.PrivateSize = CFFToInt(Arg(operands, 0));
			dict.PrivateOffset = CFFToInt(Arg(operands, 1));
			break;
		case 1220: dict.SyntheticBase = num(); break;
		case 1221: dict.PostScript = str(0); break;
		case 1222: dict.BaseFontName = str(0); break;
		case 1223: dict.BaseFontBlend = operands; break;
		// The presence of this operator, not its values, makes the font CID-keyed. HasROS then
		// decides whether Charset holds CIDs or SIDs and whether the Font DICTs are read.
		case 1230:
			dict.HasROS = true;
			dict.Registry = str(0);
			dict.Ordering = str(1);
			dict.Supplement = Arg(operands, 2);
			break;
		case 1231: dict.CIDFontVersion = num(); break;
		case 1232: dict.CIDFontRevision = num(); break;
		case 1233: dict.CIDFontType = num(); break;
		case 1234: dict.CIDCount = num(); break;
		case 1235: dict.UIDBase = num(); break;
		case 1236: dict.FDArray = integer(); break;
		case 1237: dict.FDSelect = integer(); break;
		case 1238: dict.FontName = str(0); break;
		// An operator not listed here refuses the whole table, as it does in the Private DICT
		// version below.
		default: Fail("Unknown CFF topdict operand");
		}
	});
}

void CFFTable::ParseDict(uint64_t start, uint64_t size, CFFPrivateDict& dict) const
{
	WalkDict(Data, Size, start, size, [&](int op, const std::vector<double>& operands)
	{
		auto num = [&]() { return Arg(operands, 0); };
		switch (op)
		{
		case 6: dict.BlueValues = operands; break;
		case 7: dict.OtherBlues = operands; break;
		case 8: dict.FamilyBlues = operands; break;
		case 9: dict.FamilyOtherBlues = operands; break;
		case 1209: dict.BlueScale = num(); break;
		case 1210: dict.BlueShift = num(); break;
		case 1211: dict.BlueFuzz = num(); break;
		case 10: dict.StdHW = num(); break;
		case 11: dict.StdVW = num(); break;
		case 1212: dict.StemSnapH = operands; break;
		case 1213: dict.StemSnapV = operands; break;
		case 1214: dict.ForceBold = num() == 1.0; break;
		case 1217: dict.LanguageGroup = num(); break;
		case 1218: dict.ExpansionFactor = num(); break;
		case 1219: dict.initialRandomSeed = num(); break;
		// The operand counts from the start of this Private DICT, so a DICT at 500 with operand 40
		// has its subroutines at 540. This is why the method needs start for more than walking.
		case 19: dict.Subrs = (int64_t)start + CFFToInt(num()); break;
		case 20: dict.defaultWidthX = num(); break;
		case 21: dict.nominalWidthX = num(); break;
		default: Fail("Unknown CFF topdict operand");
		}
	});
}

void CFFTable::ParseFDArray()
{
	if (TopDict.FDArray < 0 || (uint64_t)TopDict.FDArray > Size)
		Fail("Invalid TTF file");
	CFFDataReader reader(Data, Size);
	reader.Seek((uint64_t)TopDict.FDArray);
	std::vector<CFFIndexEntry> fonts = CFFReadIndex(reader);
	// FDSelect stores one byte per glyph, so a Font DICT with a higher index could never be
	// chosen.
	if (fonts.size() > MaxFontDicts)
		Fail("Invalid CFF FDArray");

	FDArray.resize(fonts.size());
	for (size_t i = 0; i < fonts.size(); i++)
	{
		CFFFontDict& fd = FDArray[i];
		// The Font DICT must be parsed before the next call, which takes the offset and size of
		// the Private DICT from it. Each Font DICT keeps its own subroutines.
		ParseDict(fonts[i].offset, fonts[i].size, fd.Dict);
		ParsePrivate(fd.Dict.PrivateOffset, fd.Dict.PrivateSize, fd.Private, fd.LocalSubrs);
	}
}

void CFFTable::ParseFDSelect()
{
	size_t glyphs = CharStrings.size();
	// An empty Font DICT array leaves every glyph with the top-level
	// Private DICT's subroutines.
	if (FDArray.empty())
		return;
	if (TopDict.FDSelect == 0)
	{
		// Without an FDSelect every glyph uses the first Font DICT.
		FDSelect.assign(glyphs, 0);
		return;
	}
	if (TopDict.FDSelect < 0 || (uint64_t)TopDict.FDSelect > Size)
		Fail("Invalid TTF file");

	CFFDataReader reader(Data, Size);
	reader.Seek((uint64_t)TopDict.FDSelect);
	int format = reader.ReadUInt8();
	// Format 0 is one byte per glyph in glyph order. The size is compared before FDSelect is
	// filled, so a short table fails without a partial read.
	if (format == 0)
	{
		if (glyphs > reader.Remaining())
			Fail("Unexpected end of TTF file");
		FDSelect.resize(glyphs);
		for (uint8_t& fd : FDSelect)
			fd = reader.ReadUInt8();
	}
	else if (format == 3)
	{
		uint32_t ranges = reader.ReadUInt16();
		// Each range takes three bytes, a two-byte first glyph and a one-byte Font DICT index, and
		// a two-byte end mark follows the last.
		if ((uint64_t)ranges * 3 + 2 > reader.Remaining())
			Fail("Unexpected end of TTF file");
		FDSelect.resize(glyphs);
		uint32_t first = reader.ReadUInt16();
		if (ranges == 0 || first != 0)
			Fail("Invalid CFF FDSelect");
		// The first glyph of the next range is also the end of this one, so it is read once and
		// carried over in first. With 10 glyphs and the values 0, fd 1, 4, fd 0, 10, glyphs 0 to 3
		// get Font DICT 1 and glyphs 4 to 9 get 0.
		for (uint32_t i = 0; i < ranges; i++)
		{
			uint8_t fd = reader.ReadUInt8();
			uint32_t next = reader.ReadUInt16();
			// Ranges must grow strictly. Together with the start at 0 and the end check below,
			// this leaves no glyph unassigned.
			if (next <= first)
				Fail("Invalid CFF FDSelect");
			// A range may reach beyond the last glyph; the part that has no glyph is ignored.
			for (uint32_t g = first; g < next && g < glyphs; g++)
				FDSelect[g] = fd;
			first = next;
		}
		// The sentinel must reach past the last glyph.
		if (first < glyphs)
			Fail("Invalid CFF FDSelect");
	}
	else
	{
		Fail("Invalid CFF FDSelect");
	}

	// GetLocalSubrs indexes FDArray with these values without a check of its own, so both formats
	// must pass this test.
	for (uint8_t fd : FDSelect)
	{
		if (fd >= FDArray.size())
			Fail("Invalid CFF FDSelect");
	}
}

void CFFTable::ParseCharset()
{
	uint32_t glyphs = (uint32_t)CharStrings.size();
	if (glyphs == 0)
		return;

	if (TopDict.charset == 0)
	{
		// The predefined ISOAdobe charset: glyph i has SID i.
		if (glyphs <= ISOAdobeCharsetSize && !TopDict.HasROS)
		{
			Charset.resize(glyphs);
			for (uint32_t i = 0; i < glyphs; i++)
				Charset[i] = (uint16_t)i;
		}
		return;
	}
	// The predefined Expert charsets are not listed here.
	if (TopDict.charset < 3 || (uint64_t)TopDict.charset >= Size)
		return;

	// The charset only names glyphs; a malformed one leaves the names
	// unknown rather than refusing outlines that draw.
	CFFDataReader reader(Data, Size);
	reader.Seek((uint64_t)TopDict.charset);
	// Filled on the side and moved into Charset only at the end, so a charset that breaks off
	// halfway leaves Charset empty rather than partly filled.
	std::vector<uint16_t> values;
	try
	{
		int format = reader.ReadUInt8();
		if (format == 0)
		{
			// Glyph 0 is not stored, as it is always SID or CID 0, which is why there are glyphs -
			// 1 values here and why 0 is pushed first in both branches. glyphs is at least 1 at
			// this point, so the subtraction cannot wrap.
			if ((uint64_t)(glyphs - 1) * 2 > reader.Remaining())
				return;
			values.reserve(glyphs);
			values.push_back(0);
			for (uint32_t i = 1; i < glyphs; i++)
				values.push_back(reader.ReadUInt16());
		}
		else if (format == 1 || format == 2)
		{
			values.reserve(glyphs);
			values.push_back(0);
			// The number of runs is not stored, so reading goes on until every glyph has a value,
			// and a table that ends too soon raises an error caught below.
			while (values.size() < glyphs)
			{
				uint32_t first = reader.ReadUInt16();
				// This counts the glyphs after the first, so a run covers left + 1 of them: first
				// 34 and left 2 give 34, 35 and 36. The two formats differ only in the width of
				// this field. A run longer than the remaining glyphs is cut.
				uint32_t left = format == 1 ? reader.ReadUInt8() : reader.ReadUInt16();
				for (uint32_t i = 0; i <= left && values.size() < glyphs; i++)
					values.push_back((uint16_t)(first + i));
			}
		}
		else
		{
			return;
		}
	}
	catch (const std::runtime_error&)
	{
		return;
	}
	Charset = std::move(values);
}

std::string CFFTable::GetString(int64_t sid) const
{
	if (sid < 0)
		Fail("CFF index out of bounds");
	if (sid < CFFStandardStringCount)
		return StandardStrings[sid];

	// SIDs from 391 on count through the String INDEX, so 393 is its element 2.
	uint64_t index = (uint64_t)(sid - CFFStandardStringCount);
	if (index >= StringIndex.size())
		Fail("CFF index out of bounds");
	const CFFIndexEntry& entry = StringIndex[index];
	// CFFReadIndex does not check single elements, so the range is tested here before the bytes
	// are copied. Testing the offset first keeps Size - entry.offset from wrapping.
	if (entry.offset > Size)
		Fail("Invalid TTF file");
	if (entry.size > Size - entry.offset)
		Fail("Unexpected end of TTF file");
	return std::string(reinterpret_cast<const char*>(Data + entry.offset), (size_t)entry.size);
}

std::string CFFTable::GetGlyphName(uint32_t glyphIndex) const
{
	// In a CID-keyed font the charset values are CIDs, and looking them up as SIDs would return
	// unrelated names.
	if (TopDict.HasROS || glyphIndex >= Charset.size())
		return {};
	// ParseCharset stores SIDs without checking them against the String INDEX, so a bad one first
	// shows up here and counts as an unknown name.
	try
	{
		return GetString(Charset[glyphIndex]);
	}
	catch (const std::runtime_error&)
	{
		return {};
	}
}

int64_t CFFTable::GetGlyphCID(uint32_t glyphIndex) const
{
	// An empty Charset also ends here, so a CID-keyed font whose charset could not be read gives
	// -1 for every glyph. Callers must not take -1 as a CID.
	if (!TopDict.HasROS || glyphIndex >= Charset.size())
		return -1;
	return Charset[glyphIndex];
}

// Returns a reference into the table, so it is valid only as long as the table is. A glyph index
// beyond FDSelect falls back to the top-level subroutines instead of raising an error.
const std::vector<CFFIndexEntry>& CFFTable::GetLocalSubrs(uint32_t glyphIndex) const
{
	if (!FDArray.empty() && glyphIndex < FDSelect.size())
		return FDArray[FDSelect[glyphIndex]].LocalSubrs;
	return LocalSubrs;
}
