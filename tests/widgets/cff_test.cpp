// The CFF table reader and the Type 2 charstring interpreter: hand-made
// charstrings for every operator, the width, hints, subroutines and limits;
// hand-made tables for the header, INDEX and DICT rules and CID-keyed fonts;
// and the OpenType CFF fonts of the URW base 35 set, every glyph of which
// must come out with FreeType's control box, name and font information.

#include "widgets/core/cff.h"
#include "widgets/core/charstring.h"

#include "errorcapture.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TYPE1_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
	using Bytes = std::vector<uint8_t>;

	// The two vectors must be different objects, because inserting a vector's own range into
	// itself is not allowed.
	void Append(Bytes& out, const Bytes& more)
	{
		out.insert(out.end(), more.begin(), more.end());
	}

	// Writes the low 16 bits, high byte first; anything above them is dropped, so callers keep
	// counts and values in range.
	void PutBE16(Bytes& out, uint32_t value)
	{
		out.push_back((uint8_t)(value >> 8));
		out.push_back((uint8_t)value);
	}

	void PutBE32(Bytes& out, uint32_t value)
	{
		out.push_back((uint8_t)(value >> 24));
		out.push_back((uint8_t)(value >> 16));
		out.push_back((uint8_t)(value >> 8));
		out.push_back((uint8_t)value);
	}

	// An INDEX with 4-byte offsets (2-byte ones when asked).
	Bytes Index(const std::vector<Bytes>& elements, int offSize = 4)
	{
		Bytes out;
		// An empty INDEX is nothing but its zero count, two bytes long. The offset size and the
		// offsets are left out, which the size sums in Build and CidTable depend on.
		PutBE16(out, (uint32_t)elements.size());
		if (elements.empty())
			return out;
		out.push_back((uint8_t)offSize);
		// Offsets count from the byte before the element data, so the first one is 1. There is one
		// more offset than there are elements, and element i has the size offset[i + 1] -
		// offset[i]. Elements of 3 and 2 bytes give the offsets 1, 4 and 6.
		uint32_t offset = 1;
		auto putOffset = [&](uint32_t value)
		{
			// High byte first, offSize bytes in all. With an offSize too small for the data the
			// upper bits would be lost.
			for (int i = offSize - 1; i >= 0; i--)
				out.push_back((uint8_t)(value >> (8 * i)));
		};
		putOffset(offset);
		for (const Bytes& e : elements)
		{
			offset += (uint32_t)e.size();
			putOffset(offset);
		}
		for (const Bytes& e : elements)
			Append(out, e);
		return out;
	}

	// A DICT integer in its fixed five-byte form, so offsets can be patched
	// in without moving anything.
	Bytes DictInt(int32_t value)
	{
		// 29 is the prefix of a 32-bit integer, so an entry of one integer and a one-byte operator
		// always takes six bytes.
		Bytes out = { 29 };
		PutBE32(out, (uint32_t)value);
		return out;
	}

	Bytes DictOp(int op)
	{
		// Operators behind the escape byte 12 are numbered from 1200 here, so 1236 becomes the two
		// bytes 12 36 and 17 stays the single byte 17. The operator table in CS uses the same
		// numbering.
		if (op >= 1200)
			return { 12, (uint8_t)(op - 1200) };
		return { (uint8_t)op };
	}

	// Assembles a charstring from text: numbers (integers in the shortest
	// encoding, numbers with a point as 16.16 fixed), operator names, and
	// "x:HH" for a raw byte.
	Bytes CS(const std::string& text)
	{
		// Built once and shared by all calls. A token that is not in here and has neither the raw
		// prefix nor a point must be an integer, since std::stol throws on other text.
		static const std::map<std::string, int> ops =
		{
			{ "hstem", 1 }, { "vstem", 3 }, { "vmoveto", 4 }, { "rlineto", 5 }, { "hlineto", 6 },
			{ "vlineto", 7 }, { "rrcurveto", 8 }, { "callsubr", 10 }, { "return", 11 }, { "endchar", 14 },
			{ "hstemhm", 18 }, { "hintmask", 19 }, { "cntrmask", 20 }, { "rmoveto", 21 }, { "hmoveto", 22 },
			{ "vstemhm", 23 }, { "rcurveline", 24 }, { "rlinecurve", 25 }, { "vvcurveto", 26 }, { "hhcurveto", 27 },
			{ "callgsubr", 29 }, { "vhcurveto", 30 }, { "hvcurveto", 31 },
			{ "dotsection", 1200 }, { "and", 1203 }, { "or", 1204 }, { "not", 1205 }, { "abs", 1209 },
			{ "add", 1210 }, { "sub", 1211 }, { "div", 1212 }, { "neg", 1214 }, { "eq", 1215 },
			{ "drop", 1218 }, { "put", 1220 }, { "get", 1221 }, { "ifelse", 1222 }, { "random", 1223 },
			{ "mul", 1224 }, { "sqrt", 1226 }, { "dup", 1227 }, { "exch", 1228 }, { "index", 1229 },
			{ "roll", 1230 }, { "hflex", 1234 }, { "flex", 1235 }, { "hflex1", 1236 }, { "flex1", 1237 },
		};
		Bytes out;
		std::istringstream in(text);
		std::string token;
		while (in >> token)
		{
			auto it = ops.find(token);
			if (it != ops.end())
			{
				Append(out, DictOp(it->second));
			}
			else if (token.rfind("x:", 0) == 0)
			{
				// Gives the tests bytes that no operator name produces, such as hint mask data,
				// reserved operators or an escape with an unknown second byte.
				out.push_back((uint8_t)std::stoi(token.substr(2), nullptr, 16));
			}
			else if (token.find('.') != std::string::npos)
			{
				// 255 is the prefix of a 32-bit number with 16 fraction bits. 1.5 becomes 98304,
				// written as 255 0 1 128 0.
				out.push_back(255);
				PutBE32(out, (uint32_t)(int32_t)std::lround(std::stod(token) * 65536.0));
			}
			else
			{
				long v = std::stol(token);
				// One byte holds -107 to 107 as 32 to 246, with 139 standing for zero.
				if (v >= -107 && v <= 107)
				{
					out.push_back((uint8_t)(v + 139));
				}
				else if (v >= 108 && v <= 1131)
				{
					// The first byte carries the high part of v - 108 and the second the low part.
					// For 1000 the rest is 892, which is 3 * 256 + 124, so the bytes are 250 124.
					out.push_back((uint8_t)((v - 108) / 256 + 247));
					out.push_back((uint8_t)((v - 108) % 256));
				}
				else if (v >= -1131 && v <= -108)
				{
					// The mirror of the positive form, worked on -v: -1000 gives 254 124.
					out.push_back((uint8_t)((-v - 108) / 256 + 251));
					out.push_back((uint8_t)((-v - 108) % 256));
				}
				else if (v >= -32768 && v <= 32767)
				{
					// 28 is followed by a 16-bit two's complement value. The casts through int16_t
					// and uint16_t keep the bit pattern of a negative number.
					out.push_back(28);
					PutBE16(out, (uint32_t)(uint16_t)(int16_t)v);
				}
				else
				{
					out.push_back(255);
					PutBE32(out, (uint32_t)(int32_t)(v * 65536));
				}
			}
		}
		return out;
	}

	// A name-keyed CFF table: one font with the given charstrings and
	// subroutines, laid out header, Name, Top DICT, String, Global Subr,
	// CharStrings, Private DICT, local Subrs.
	struct CffBuilder
	{
		// The position in this list is the glyph index.
		std::vector<Bytes> CharStrings;
		std::vector<Bytes> GlobalSubrs;
		std::vector<Bytes> LocalSubrs;
		// The first string here gets SID 391, because the SIDs 0 to 390 belong to the standard
		// strings.
		std::vector<std::string> Strings;
		Bytes ExtraTop; // DICT entries placed before CharStrings and Private
		// DICT entries that come before the Subrs entry, if there is one.
		Bytes ExtraPrivate;

		// Offsets have to be written into the Top DICT, yet they depend on its size. This works
		// without a second pass because every integer written here has the fixed five-byte form,
		// so the size is known before the values are.
		Bytes Build() const
		{
			Bytes privateDict = ExtraPrivate;
			// The Subrs offset counts from the start of the Private DICT, not of the table. The
			// entry itself is a five-byte integer and a one-byte operator, so the local INDEX
			// begins 6 bytes after the extra entries: at 6 with none, at 12 with six bytes of
			// them.
			if (!LocalSubrs.empty())
			{
				// Subrs are placed right after the Private DICT.
				Append(privateDict, DictInt((int32_t)(privateDict.size() + 6)));
				Append(privateDict, DictOp(19));
			}

			Bytes strings;
			std::vector<Bytes> stringElements;
			for (const std::string& s : Strings)
				stringElements.emplace_back(s.begin(), s.end());

			// Major version 1, minor version 0, a header of 4 bytes and an offset size of 4. The
			// tests that patch single bytes count on these positions.
			Bytes head = { 1, 0, 4, 4 };
			Append(head, Index({ Bytes { 'T', 'e', 's', 't' } }));
			// The String and Global Subr INDEXes follow the Top DICT INDEX, so their size has to
			// be known before any offset. Both are written even when empty, as two bytes each.
			Bytes tail = Index(stringElements);
			Append(tail, Index(GlobalSubrs));

			Bytes top = ExtraTop;
			// CharStrings is an integer and an operator, Private is two integers and an operator:
			// 17 bytes after the extra entries.
			size_t topSize = top.size() + 5 + 1 + 5 + 5 + 1;
			// The INDEX around the Top DICT adds a 2-byte count, a 1-byte offset size and two
			// 4-byte offsets.
			size_t topIndexSize = 2 + 1 + 8 + topSize;
			// Counted from the start of the table. With a single endchar glyph and no extras the
			// head has 19 bytes, the Top DICT INDEX 28 and the tail 4, so CharStrings is at 51.
			// Its INDEX takes 12 bytes, which puts the empty Private DICT at 63, the end of the
			// table.
			size_t charStringsOffset = head.size() + topIndexSize + tail.size();
			Bytes charStrings = Index(CharStrings);
			size_t privateOffset = charStringsOffset + charStrings.size();
			Append(top, DictInt((int32_t)charStringsOffset));
			Append(top, DictOp(17));
			// The Private operator takes the size first and the offset second.
			Append(top, DictInt((int32_t)privateDict.size()));
			Append(top, DictInt((int32_t)privateOffset));
			Append(top, DictOp(18));

			// The order of these blocks must match the sums above, or the offsets in the Top DICT
			// point at the wrong data.
			Bytes out = head;
			Append(out, Index({ top }));
			Append(out, tail);
			Append(out, charStrings);
			Append(out, privateDict);
			if (!LocalSubrs.empty())
				Append(out, Index(LocalSubrs));
			return out;
		}
	};

	// Ten significant digits without trailing zeros, so 50.0 prints as 50 and 31001.5 stays exact,
	// while rounding noise in the last digits of a double does not reach the compared text.
	std::string Num(double v)
	{
		char text[64];
		std::snprintf(text, sizeof(text), "%.10g", v);
		return text;
	}

	// The drawn subpaths: "M x y", then "L x y" or "C x1 y1 x2 y2 x y" per
	// command and "Z" when closed. Subpaths without commands draw nothing and
	// are left out.
	std::string Dump(const PathFillDesc& path)
	{
		std::string out;
		auto add = [&](const std::string& s)
		{
			if (!out.empty())
				out += ' ';
			out += s;
		};
		for (const PathFillSubpath& sub : path.subpaths)
		{
			if (sub.commands.empty())
				continue;
			// The first point is where the subpath starts and belongs to no command. From there p
			// is the index of the next unread point, and each command moves it on by the number of
			// points it owns.
			add("M " + Num(sub.points[0].x) + " " + Num(sub.points[0].y));
			size_t p = 1;
			for (PathFillCommand command : sub.commands)
			{
				if (command == PathFillCommand::line)
				{
					add("L " + Num(sub.points[p].x) + " " + Num(sub.points[p].y));
					p += 1;
				}
				else if (command == PathFillCommand::quadratic)
				{
					add("Q " + Num(sub.points[p].x) + " " + Num(sub.points[p].y) + " " + Num(sub.points[p + 1].x) + " " + Num(sub.points[p + 1].y));
					p += 2;
				}
				else
				{
					add("C " + Num(sub.points[p].x) + " " + Num(sub.points[p].y) + " " + Num(sub.points[p + 1].x) + " " + Num(sub.points[p + 1].y) + " " + Num(sub.points[p + 2].x) + " " + Num(sub.points[p + 2].y));
					p += 3;
				}
			}
			if (sub.closed)
				add("Z");
		}
		return out;
	}

	// Builds glyph g of the table through the outline source the font
	// reader uses.
	std::string Draw(const Bytes& table, uint32_t glyph = 0, double scale = 1.0)
	{
		// Errors raised while parsing or drawing pass through to the caller, which is how the
		// tests of bad input reach their messages.
		std::unique_ptr<CFFOutlineSource> source = CreateCFFOutlineSource(table.data(), table.size());
		PathFillDesc path;
		source->BuildGlyphPath(glyph, scale, path);
		// EXPECT and not ASSERT, since the ASSERT macros return without a value and cannot be used
		// in a function that returns one.
		EXPECT_EQ(path.fill_mode, PathFillMode::winding);
		return Dump(path);
	}

	// Wraps the text into a font with one glyph and no subroutines, so a callsubr or callgsubr in
	// it finds an empty INDEX.
	std::string DrawCharstring(const std::string& charstring, double scale = 1.0)
	{
		CffBuilder font;
		font.CharStrings = { CS(charstring) };
		return Draw(font.Build(), 0, scale);
	}

	struct PathCase
	{
		const char* name;
		const char* charstring;
		// The text Dump gives for the glyph, empty when nothing is drawn.
		const char* path;
	};

	// Operands are read from the bottom of the stack. The first stack-clearing operator may have
	// one extra value there, the width: in "50 100 hmoveto" 50 is the width and 100 the move.
	// Later extras are leftovers, so "5 6 7 rmoveto" after a move to 10 20 goes to 15 26 and
	// ignores 7. For flex1 the larger of the summed distances decides what the last operand means:
	// sums of 50 and 5 make 20 an x, ending at 70 0, and equal sums of 5 make it a y, ending at 0
	// 25.
	const PathCase PathCases[] =
	{
		// Moves and the width.
		{ "hmoveto without width", "100 hmoveto 10 hlineto endchar", "M 100 0 L 110 0 Z" },
		{ "hmoveto with width", "50 100 hmoveto 10 hlineto endchar", "M 100 0 L 110 0 Z" },
		{ "vmoveto with width", "50 100 vmoveto 10 hlineto endchar", "M 0 100 L 10 100 Z" },
		{ "rmoveto with width", "7 10 20 rmoveto 5 vlineto endchar", "M 10 20 L 10 25 Z" },
		{ "width only taken once", "10 20 rmoveto 5 6 7 rmoveto 1 hlineto endchar", "M 15 26 L 16 26 Z" },
		{ "rmoveto closes the contour", "10 10 rmoveto 5 hlineto 20 20 rmoveto 5 vlineto endchar", "M 10 10 L 15 10 Z M 35 30 L 35 35 Z" },
		{ "scaled number encodings", "0 0 rmoveto 1000 -1000 rlineto 30000 -30000 rlineto 1.5 -2.25 rlineto endchar",
			"M 0 0 L 1000 -1000 L 31000 -31000 L 31001.5 -31002.25 Z" },

		// Lines.
		{ "rlineto pairs, odd last ignored", "10 20 rmoveto 10 20 30 40 5 rlineto endchar", "M 10 20 L 20 40 L 50 80 Z" },
		{ "hlineto alternates", "0 0 rmoveto 10 20 30 hlineto endchar", "M 0 0 L 10 0 L 10 20 L 40 20 Z" },
		{ "vlineto alternates", "0 0 rmoveto 10 20 30 vlineto endchar", "M 0 0 L 0 10 L 20 10 L 20 40 Z" },

		// Curves.
		{ "rrcurveto, leftovers ignored", "0 0 rmoveto 1 2 3 4 5 6 9 rrcurveto endchar", "M 0 0 C 1 2 4 6 9 12 Z" },
		{ "rcurveline", "0 0 rmoveto 1 2 3 4 5 6 10 20 rcurveline endchar", "M 0 0 C 1 2 4 6 9 12 L 19 32 Z" },
		{ "rcurveline line only", "0 0 rmoveto 10 20 rcurveline endchar", "M 0 0 L 10 20 Z" },
		{ "rlinecurve", "0 0 rmoveto 10 20 1 2 3 4 5 6 rlinecurve endchar", "M 0 0 L 10 20 C 11 22 14 26 19 32 Z" },
		{ "vvcurveto with dx1", "0 0 rmoveto 5 1 2 3 4 vvcurveto endchar", "M 0 0 C 5 1 7 4 7 8 Z" },
		{ "vvcurveto two curves", "0 0 rmoveto 1 2 3 4 5 6 7 8 vvcurveto endchar", "M 0 0 C 0 1 2 4 2 8 C 2 13 8 20 8 28 Z" },
		{ "hhcurveto with dy1", "0 0 rmoveto 5 1 2 3 4 hhcurveto endchar", "M 0 0 C 1 5 3 8 7 8 Z" },
		{ "hhcurveto two curves", "0 0 rmoveto 1 2 3 4 5 6 7 8 hhcurveto endchar", "M 0 0 C 1 0 3 3 7 3 C 12 3 18 10 26 10 Z" },
		{ "hvcurveto one curve", "0 0 rmoveto 1 2 3 4 hvcurveto endchar", "M 0 0 C 1 0 3 3 3 7 Z" },
		{ "hvcurveto final operand", "0 0 rmoveto 1 2 3 4 5 hvcurveto endchar", "M 0 0 C 1 0 3 3 8 7 Z" },
		{ "vhcurveto two curves", "0 0 rmoveto 1 2 3 4 5 6 7 8 vhcurveto endchar", "M 0 0 C 0 1 2 4 6 4 C 11 4 17 11 17 19 Z" },
		{ "vhcurveto final operand", "0 0 rmoveto 1 2 3 4 5 6 7 8 9 vhcurveto endchar", "M 0 0 C 0 1 2 4 6 4 C 11 4 17 11 26 19 Z" },
		{ "vhcurveto with six operands draws nothing", "0 0 rmoveto 1 2 3 4 5 6 vhcurveto 10 hlineto endchar", "M 0 0 L 10 0 Z" },
		{ "curves below four operands draw nothing", "0 0 rmoveto 1 2 3 vvcurveto 1 2 3 hhcurveto 1 2 3 hvcurveto 1 2 rrcurveto 5 hlineto endchar", "M 0 0 L 5 0 Z" },

		// Flex.
		{ "flex", "0 0 rmoveto 1 2 3 4 5 6 7 8 9 10 11 12 50 flex endchar", "M 0 0 C 1 2 4 6 9 12 C 16 20 25 30 36 42 Z" },
		{ "hflex returns to the starting y", "0 0 rmoveto 1 2 3 4 5 6 7 hflex 10 vlineto endchar", "M 0 0 C 1 0 3 3 7 3 C 12 3 18 0 25 0 L 25 10 Z" },
		{ "hflex1 returns to the starting y", "0 0 rmoveto 1 2 3 4 5 6 7 8 9 hflex1 endchar", "M 0 0 C 1 2 4 6 9 6 C 15 6 22 14 31 0 Z" },
		{ "flex1 mostly horizontal", "0 0 rmoveto 10 1 10 1 10 1 10 1 10 1 20 flex1 endchar", "M 0 0 C 10 1 20 2 30 3 C 40 4 50 5 70 0 Z" },
		{ "flex1 mostly vertical", "0 0 rmoveto 1 10 1 10 1 10 1 10 1 10 20 flex1 endchar", "M 0 0 C 1 10 2 20 3 30 C 4 40 5 50 0 70 Z" },
		{ "flex1 with equal distances ends vertically", "0 0 rmoveto 1 1 1 1 1 1 1 1 1 1 20 flex1 endchar", "M 0 0 C 1 1 2 2 3 3 C 4 4 5 5 0 25 Z" },

		// Hints: the mask bytes follow the operator and are skipped.
		{ "hintmask adds implicit vstems", "1 2 3 4 hstemhm 5 6 hintmask x:FF 10 20 rmoveto 5 hlineto endchar", "M 10 20 L 15 20 Z" },
		{ "hintmask after a width", "99 1 2 3 4 hstemhm 5 6 hintmask x:FF 10 20 rmoveto 5 hlineto endchar", "M 10 20 L 15 20 Z" },
		{ "nine hints take two mask bytes", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 hstem 17 18 vstem hintmask x:FF x:80 10 20 rmoveto 5 hlineto endchar", "M 10 20 L 15 20 Z" },
		{ "cntrmask skips like hintmask", "1 2 vstemhm cntrmask x:FF 10 20 rmoveto 5 hlineto endchar", "M 10 20 L 15 20 Z" },
		{ "a stem without operands counts as one", "hstem hintmask x:FF 10 20 rmoveto 5 hlineto endchar", "M 10 20 L 15 20 Z" },
		{ "mask in the middle of a contour", "1 2 hstemhm 0 0 rmoveto 5 hlineto hintmask x:FF 5 vlineto endchar", "M 0 0 L 5 0 L 5 5 Z" },

		// endchar.
		{ "endchar alone", "endchar", "" },
		{ "endchar with a width", "300 endchar", "" },
		{ "endchar accented-character operands ignored", "0 0 rmoveto 5 hlineto 1 2 3 4 endchar", "M 0 0 L 5 0 Z" },
		{ "endchar width and accent operands", "0 1 2 3 4 endchar", "" },

		// Arithmetic and storage, shown through rlineto.
		{ "exch", "0 0 rmoveto 2 3 exch rlineto endchar", "M 0 0 L 3 2 Z" },
		{ "sqrt", "0 0 rmoveto 4 sqrt 0 rlineto endchar", "M 0 0 L 2 0 Z" },
		{ "index", "0 0 rmoveto 10 20 30 1 index rlineto endchar", "M 0 0 L 10 20 L 40 40 Z" },
		{ "index negative counts as 0", "0 0 rmoveto 10 20 -1 index 0 rlineto endchar", "M 0 0 L 10 20 L 30 20 Z" },
		{ "roll toward the top", "0 0 rmoveto 1 2 3 3 1 roll 0 rlineto endchar", "M 0 0 L 3 1 L 5 1 Z" },
		{ "roll toward the bottom", "0 0 rmoveto 1 2 3 3 -1 roll 0 rlineto endchar", "M 0 0 L 2 3 L 3 3 Z" },
		{ "roll by more than N", "0 0 rmoveto 1 2 3 3 4 roll 0 rlineto endchar", "M 0 0 L 3 1 L 5 1 Z" },
		{ "roll of N 0 only removes N and J", "0 0 rmoveto 1 2 0 5 roll rlineto endchar", "M 0 0 L 1 2 Z" },
		{ "dup", "0 0 rmoveto 5 dup rlineto endchar", "M 0 0 L 5 5 Z" },
		{ "drop", "0 0 rmoveto 1 2 3 drop rlineto endchar", "M 0 0 L 1 2 Z" },
		{ "sub and mul", "0 0 rmoveto 7 2 sub 3 4 mul rlineto endchar", "M 0 0 L 5 12 Z" },
		{ "div and abs", "0 0 rmoveto 9 2 div -3 abs rlineto endchar", "M 0 0 L 4.5 3 Z" },
		{ "neg and add", "0 0 rmoveto 5 neg 2 3 add rlineto endchar", "M 0 0 L -5 5 Z" },
		{ "and, or", "0 0 rmoveto 1 0 and 1 0 or rlineto endchar", "M 0 0 L 0 1 Z" },
		{ "not, eq", "0 0 rmoveto 0 not 3 3 eq rlineto 2 not 3 4 eq rlineto endchar", "M 0 0 L 1 1 L 1 1 Z" },
		{ "ifelse", "0 0 rmoveto 10 20 1 2 ifelse 10 20 2 1 ifelse rlineto endchar", "M 0 0 L 10 20 Z" },
		{ "put and get", "0 0 rmoveto 7 3 put 3 get 5 get rlineto endchar", "M 0 0 L 7 0 Z" },
		{ "put and get truncate the index", "0 0 rmoveto 7 31.75 put 31.5 get 0 rlineto endchar", "M 0 0 L 7 0 Z" },
		{ "dotsection leaves the stack", "0 0 rmoveto 10 20 dotsection rlineto endchar", "M 0 0 L 10 20 Z" },

		// Scale applies to every point.
		{ "division by zero leaves points out", "0 0 rmoveto 10 0 rlineto 1 0 div 0 rlineto endchar", "M 0 0 L 10 0 Z" },
	};

	// Arithmetic results are made visible by drawing with them. "1 2 3 3 1 roll" leaves 3 1 2, and
	// with the 0 pushed after it rlineto draws to 3 1 and then by 2 0 to 5 1. "10 20 1 2 ifelse"
	// keeps 10 because 1 is not above 2. A storage slot that was not written reads as 0.
	TEST(CFFCharstring, DrawsOperators)
	{
		for (const PathCase& c : PathCases)
			EXPECT_EQ(DrawCharstring(c.charstring), c.path) << c.name << ": " << c.charstring;
	}

	// Positions add up in font units and the result is scaled. The line ends at 110 220, drawn as
	// 55 110, and the curve runs through 112 224 and 118 232 to 128 244, drawn as 56 112, 59 116
	// and 64 122.
	TEST(CFFCharstring, ScalesEveryPoint)
	{
		EXPECT_EQ(DrawCharstring("10 20 rmoveto 100 200 rlineto 2 4 6 8 10 12 rrcurveto endchar", 0.5),
			"M 5 10 L 55 110 C 56 112 59 116 64 122 Z");
	}

	TEST(CFFCharstring, RandomIsAboveZeroAndAtMostOne)
	{
		// The value differs between runs, so only its range can be checked; several draws give a
		// wrong bound more chances to show.
		for (int i = 0; i < 20; i++)
		{
			CffBuilder font;
			font.CharStrings = { CS("0 0 rmoveto random 0 rlineto endchar") };
			Bytes table = font.Build();
			PathFillDesc path;
			CreateCFFOutlineSource(table.data(), table.size())->BuildGlyphPath(0, 1.0, path);
			// ASSERT, because the next line reads the second point. The line starts at 0 0, so the
			// x of its end is the random number itself.
			ASSERT_EQ(path.subpaths[0].points.size(), 2u);
			double r = path.subpaths[0].points[1].x;
			EXPECT_GT(r, 0.0);
			EXPECT_LE(r, 1.0);
		}
	}

	// Both members only point to text. The strings built at run time are declared before the table
	// of cases, so they outlive it.
	struct ErrorCase
	{
		const char* charstring;
		const char* error;
	};

	TEST(CFFCharstring, RefusesBadCharstrings)
	{
		// The operand stack holds 48 values, so the 49th push fails before endchar is reached.
		std::string fortyNine;
		for (int i = 0; i < 49; i++)
			fortyNine += "1 ";
		fortyNine += "endchar";
		// Fills the stack to its 48 values, so that the copy made by dup is the one too many. This
		// covers a push by an operator and not by a number.
		std::string fortyEight;
		for (int i = 0; i < 48; i++)
			fortyEight += "1 ";
		fortyEight += "dup endchar";

		// Most operand cases are one value short of what the operator needs: flex gets 12 of 13,
		// flex1 10 of 11 and ifelse 3 of 4. Index 2 needs three values below it and finds two.
		// Storage has the slots 0 to 31, so 32 and -1 are the nearest bad ones. In "1 2 3 roll" N
		// is 2 with one value left to roll. The byte pair 12 38 follows flex1, the last known
		// escape operator.
		const ErrorCase cases[] =
		{
			{ "0 0 rmoveto", "Premature end of CFF charstring" },
			{ "", "Premature end of CFF charstring" },
			{ "5 rmoveto endchar", "CFF operands out of bounds" },
			{ "hmoveto endchar", "CFF operands out of bounds" },
			{ "vmoveto endchar", "CFF operands out of bounds" },
			{ "0 0 rmoveto 1 rcurveline endchar", "CFF operands out of bounds" },
			{ "0 0 rmoveto 1 2 3 4 5 rlinecurve endchar", "CFF operands out of bounds" },
			{ "0 0 rmoveto 1 2 3 4 5 6 7 8 9 10 11 12 flex endchar", "CFF operands out of bounds" },
			{ "0 0 rmoveto 1 2 3 4 5 6 hflex endchar", "CFF operands out of bounds" },
			{ "0 0 rmoveto 1 2 3 4 5 6 7 8 hflex1 endchar", "CFF operands out of bounds" },
			{ "0 0 rmoveto 1 2 3 4 5 6 7 8 9 10 flex1 endchar", "CFF operands out of bounds" },
			{ "1 add endchar", "CFF operands out of bounds" },
			{ "exch endchar", "CFF operands out of bounds" },
			{ "drop endchar", "CFF operands out of bounds" },
			{ "dup endchar", "CFF operands out of bounds" },
			{ "1 2 3 ifelse endchar", "CFF operands out of bounds" },
			{ "10 20 2 index endchar", "CFF operands out of bounds" },
			{ "callsubr endchar", "CFF operands out of bounds" },
			{ fortyNine.c_str(), "Exceeded CFF operands limit" },
			{ fortyEight.c_str(), "Exceeded CFF operands limit" },
			{ "1 2 3 roll endchar", "CFF roll count too large" },
			{ "1 32 put endchar", "CFF storage index out of bounds" },
			{ "1 -1 put endchar", "CFF storage index out of bounds" },
			{ "32 get endchar", "CFF storage index out of bounds" },
			{ "return", "Invalid CFF return statement" },
			{ "0 callsubr endchar", "CFF local subroutine index out of bounds" },
			{ "0 callgsubr endchar", "CFF global subroutine index out of bounds" },
			{ "x:02 endchar", "Unknown CFF charstring operand" },
			{ "x:09 endchar", "Unknown CFF charstring operand" },
			{ "x:0D endchar", "Unknown CFF charstring operand" },
			{ "x:0F endchar", "Unknown CFF charstring operand" },
			{ "x:00 endchar", "Unknown CFF charstring operand" },
			{ "x:0C x:01 endchar", "Unknown CFF charstring operand" },
			{ "x:0C x:26 endchar", "Unknown CFF charstring operand" },
			{ "x:0C x:FF endchar", "Unknown CFF charstring operand" },
		};
		for (const ErrorCase& c : cases)
		{
			EXPECT_EQ(qetest::ErrorText([&] { DrawCharstring(c.charstring); }), c.error) << c.charstring;
		}
	}

	// Without local subroutines and extra Private entries the CharStrings data is the last thing
	// in the table. A read past the charstring is then also a read past the table, which gives the
	// reader's message and not the one for a charstring without endchar. The single 12 is an
	// escape operator without its second byte.
	TEST(CFFCharstring, NumbersCutAtTheTableEndRaise)
	{
		// The last charstring of the table ends in the middle of a number.
		for (const Bytes& tail : { Bytes { 28, 1 }, Bytes { 255, 0, 0 }, Bytes { 247 }, Bytes { 12 } })
		{
			CffBuilder font;
			font.CharStrings = { tail };
			Bytes table = font.Build();
			EXPECT_EQ(qetest::ErrorText([&] { Draw(table); }), "Unexpected end of TTF file");
		}
	}

	TEST(CFFCharstring, GlyphIndexOutOfBounds)
	{
		CffBuilder font;
		font.CharStrings = { CS("endchar"), CS("endchar") };
		Bytes table = font.Build();
		std::unique_ptr<CFFOutlineSource> source = CreateCFFOutlineSource(table.data(), table.size());
		EXPECT_EQ(source->GetGlyphCount(), 2u);
		PathFillDesc path;
		// With two glyphs the valid indices are 0 and 1, so 2 is the first one refused.
		EXPECT_EQ(qetest::ErrorText([&] { source->BuildGlyphPath(2, 1.0, path); }), "Glyph index out of bounds");
	}

	// Subroutines: local and global, the bias for each INDEX size, nesting.

	// n subroutines, number i pushing i (as a sum, since a single number
	// stops at 32767) and returning.
	std::vector<Bytes> CountingSubrs(size_t n)
	{
		std::vector<Bytes> subrs(n);
		// The two halves always add up to i, also for odd numbers: 5 is pushed as 2 + 3, and 33899
		// as 16949 + 16950.
		for (size_t i = 0; i < n; i++)
			subrs[i] = CS(std::to_string(i / 2) + " " + std::to_string(i - i / 2) + " add return");
		return subrs;
	}

	// A subroutine number in a charstring is the index minus a bias that depends on how many
	// subroutines the INDEX has. The bias changes at 1240 and 33900 entries, so both sides of each
	// limit are checked.
	TEST(CFFSubroutines, BiasFollowsTheIndexSize)
	{
		EXPECT_EQ(CFFSubroutineBias(0), 107);
		EXPECT_EQ(CFFSubroutineBias(1239), 107);
		EXPECT_EQ(CFFSubroutineBias(1240), 1131);
		EXPECT_EQ(CFFSubroutineBias(33899), 1131);
		EXPECT_EQ(CFFSubroutineBias(33900), 32768);

		struct Case
		{
			size_t count;
			int bias;
		};
		// One count for each bias. The two larger ones are the smallest counts that use theirs, so
		// a limit off by one would call the wrong subroutine.
		for (Case c : { Case { 10, 107 }, Case { 1240, 1131 }, Case { 33900, 32768 } })
		{
			for (bool global : { false, true })
			{
				// Only one of the two INDEXes is filled, so a call that looked in the other one
				// would fail.
				CffBuilder font;
				(global ? font.GlobalSubrs : font.LocalSubrs) = CountingSubrs(c.count);
				const char* call = global ? "callgsubr" : "callsubr";
				int last = (int)c.count - 1;
				// The glyphs call the first subroutine, the last one, one past the end and one
				// before the start. With 1240 entries the bias is 1131, so the last index 1239 is
				// called as 108. The number before the start is computed with sub because -32769
				// does not fit a single 16-bit operand.
				font.CharStrings =
				{
					CS("0 0 rmoveto " + std::to_string(-c.bias) + " " + call + " 0 rlineto endchar"),
					CS("0 0 rmoveto " + std::to_string(last - c.bias) + " " + call + " 0 rlineto endchar"),
					CS(std::to_string(last + 1 - c.bias) + " " + call + " endchar"),
					CS(std::to_string(-c.bias) + " 1 sub " + call + " endchar"),
				};
				Bytes table = font.Build();
				std::string where = std::to_string(c.count) + (global ? " global" : " local");
				const char* error = global ? "CFF global subroutine index out of bounds" : "CFF local subroutine index out of bounds";
				// Subroutine 0 pushes 0, so the line has no length but is still drawn. Every
				// subroutine pushes its own index, which makes the x of the end point tell which
				// one ran.
				EXPECT_EQ(Draw(table, 0), "M 0 0 L 0 0 Z") << where;
				EXPECT_EQ(Draw(table, 1), "M 0 0 L " + std::to_string(last) + " 0 Z") << where;
				EXPECT_EQ(qetest::ErrorText([&] { Draw(table, 2); }), error) << where;
				EXPECT_EQ(qetest::ErrorText([&] { Draw(table, 3); }), error) << where;
			}
		}
	}

	TEST(CFFSubroutines, CallsNestAndReturn)
	{
		CffBuilder font;
		// Local 0 draws a line and calls global 0, which adds another; local 1
		// ends the glyph from inside the subroutine.
		font.LocalSubrs = { CS("10 0 rlineto -107 callgsubr return"), CS("0 5 rlineto endchar") };
		// With so few entries the bias is 107, so -107 calls number 0 and -106 number 1.
		font.GlobalSubrs = { CS("0 10 rlineto return"), CS("3 4 return") };
		font.CharStrings =
		{
			CS("0 0 rmoveto -107 callsubr -10 0 rlineto endchar"),
			CS("0 0 rmoveto -106 callsubr"),
			CS("0 0 rmoveto 1 2 -106 callgsubr rlineto endchar"),
		};
		Bytes table = font.Build();
		// The lines come from local 0, from global 0 inside it and from the glyph itself after
		// both returns, which shows that drawing resumes behind each call.
		EXPECT_EQ(Draw(table, 0), "M 0 0 L 10 0 L 10 10 L 0 10 Z");
		// The glyph has no endchar of its own. The one in local 1 ends the whole glyph and not
		// just the subroutine, otherwise the missing end would raise.
		EXPECT_EQ(Draw(table, 1), "M 0 0 L 0 5 Z");
		// callgsubr only takes its number; the rest of the stack stays.
		EXPECT_EQ(Draw(table, 2), "M 0 0 L 1 2 L 4 6 Z");
	}

	// Running off the end of a subroutine is not taken as a return; it raises the same error as a
	// glyph without endchar.
	TEST(CFFSubroutines, SubroutineEndWithoutReturnRaises)
	{
		CffBuilder font;
		font.LocalSubrs = { CS("10 0 rlineto") };
		font.CharStrings = { CS("0 0 rmoveto -107 callsubr endchar") };
		EXPECT_EQ(qetest::ErrorText([&] { Draw(font.Build()); }), "Premature end of CFF charstring");
	}

	TEST(CFFSubroutines, NestingStopsAtTenLevels)
	{
		// Subroutine i calls i + 1; the last one draws a line.
		auto chain = [](int length)
		{
			// The glyph calls number 0 and each subroutine the next, so the nesting depth equals
			// length. The bias of 107 holds for such short lists.
			CffBuilder font;
			for (int i = 0; i < length - 1; i++)
				font.LocalSubrs.push_back(CS(std::to_string(i + 1 - 107) + " callsubr return"));
			font.LocalSubrs.push_back(CS("5 0 rlineto return"));
			font.CharStrings = { CS("0 0 rmoveto -107 callsubr endchar") };
			return font.Build();
		};
		EXPECT_EQ(Draw(chain(10)), "M 0 0 L 5 0 Z");
		EXPECT_EQ(qetest::ErrorText([&] { Draw(chain(11)); }), "CFF subroutine nesting too deep");

		// A subroutine that calls itself.
		CffBuilder font;
		// Endless recursion has to be stopped by the depth limit, since nothing in the charstring
		// ends it.
		font.LocalSubrs = { CS("-107 callsubr return") };
		font.CharStrings = { CS("-107 callsubr endchar") };
		EXPECT_EQ(qetest::ErrorText([&] { Draw(font.Build()); }), "CFF subroutine nesting too deep");
	}

	TEST(CFFSubroutines, FanOutIsBounded)
	{
		// Each level calls the next four times: 4^9 calls in all, within the
		// nesting limit but far too much work for a glyph.
		CffBuilder font;
		// Nine levels that branch and the drawing one below them make ten, exactly the depth that
		// is still allowed. The depth limit therefore cannot be what stops this glyph; the bound
		// on total work has to, before the last level is run 262144 times.
		for (int i = 0; i < 9; i++)
		{
			std::string next = std::to_string(i + 1 - 107) + " callsubr ";
			font.LocalSubrs.push_back(CS(next + next + next + next + "return"));
		}
		font.LocalSubrs.push_back(CS("1 0 rlineto return"));
		font.CharStrings = { CS("0 0 rmoveto -107 callsubr endchar") };
		EXPECT_EQ(qetest::ErrorText([&] { Draw(font.Build()); }), "CFF charstring too complex");
	}

	// The table itself.

	Bytes MinimalTable()
	{
		// The smallest font the other tests start from: one empty glyph, no strings, no
		// subroutines and an empty Private DICT at the very end.
		CffBuilder font;
		font.CharStrings = { CS("endchar") };
		return font.Build();
	}

	TEST(CFFTable, ParsesTheBuiltTable)
	{
		CffBuilder font;
		// These become SID 391 and 392, which the Top DICT entries below refer to.
		font.Strings = { "Sample Font", "Sample" };
		font.CharStrings = { CS("endchar"), CS("endchar") };
		font.LocalSubrs = { CS("return") };
		font.GlobalSubrs = { CS("return"), CS("return") };
		// FullName (SID 391), FamilyName (392), Weight (standard "Bold").
		for (auto [sid, op] : { std::pair { 391, 2 }, std::pair { 392, 3 }, std::pair { 384, 4 } })
		{
			Append(font.ExtraTop, DictInt(sid));
			Append(font.ExtraTop, DictOp(op));
		}
		// Operator 20 of the Private DICT is defaultWidthX. With this entry and local subroutines
		// both present, the Subrs offset must skip six more bytes, so the count of local
		// subroutines also checks that sum.
		Append(font.ExtraPrivate, DictInt(-20));
		Append(font.ExtraPrivate, DictOp(20));
		Bytes table = font.Build();

		CFFTable cff(table.data(), table.size());
		EXPECT_EQ(cff.major, 1);
		EXPECT_EQ(cff.hdrSize, 4);
		EXPECT_EQ(cff.NameIndex.size(), 1u);
		EXPECT_EQ(cff.StringIndex.size(), 2u);
		EXPECT_EQ(cff.GlobalSubrs.size(), 2u);
		EXPECT_EQ(cff.LocalSubrs.size(), 1u);
		EXPECT_EQ(cff.CharStrings.size(), 2u);
		EXPECT_EQ(cff.TopDict.FullName, "Sample Font");
		EXPECT_EQ(cff.TopDict.FamilyName, "Sample");
		EXPECT_EQ(cff.TopDict.Weight, "Bold");
		EXPECT_EQ(cff.PrivateDict.defaultWidthX, -20.0);

		// Defaults of what the font does not say.
		EXPECT_EQ(cff.TopDict.UnderlinePosition, -100.0);
		EXPECT_EQ(cff.TopDict.UnderlineThickness, 50.0);
		EXPECT_EQ(cff.TopDict.FontMatrix[0], 0.001);
		EXPECT_EQ(cff.TopDict.CIDCount, 8720.0);
		EXPECT_EQ(cff.PrivateDict.BlueScale, 0.039625);
		EXPECT_EQ(cff.PrivateDict.BlueShift, 7.0);
		EXPECT_EQ(cff.PrivateDict.ExpansionFactor, 0.06);
		EXPECT_FALSE(cff.TopDict.HasROS);

		// The default charset is ISOAdobe: glyph i has SID i.
		EXPECT_EQ(cff.GetGlyphName(0), ".notdef");
		EXPECT_EQ(cff.GetGlyphName(1), "space");
		EXPECT_EQ(cff.GetString(0), ".notdef");
		// 390 is the last standard string and the font's own two follow as 391 and 392, so 393 is
		// the first SID without a string.
		EXPECT_EQ(cff.GetString(390), "Semibold");
		EXPECT_EQ(cff.GetString(392), "Sample");
		EXPECT_EQ(qetest::ErrorText([&] { cff.GetString(393); }), "CFF index out of bounds");
		EXPECT_EQ(qetest::ErrorText([&] { cff.GetString(-1); }), "CFF index out of bounds");
	}

	TEST(CFFTable, StandardStrings)
	{
		const std::pair<int, const char*> known[] =
		{
			{ 0, ".notdef" }, { 1, "space" }, { 34, "A" }, { 66, "a" }, { 95, "asciitilde" },
			{ 96, "exclamdown" }, { 149, "germandbls" }, { 228, "zcaron" }, { 229, "exclamsmall" },
			{ 299, "Zsmall" }, { 378, "Ydieresissmall" }, { 379, "001.000" }, { 383, "Black" }, { 390, "Semibold" },
		};
		for (auto [sid, name] : known)
			EXPECT_STREQ(CFFStandardString(sid), name) << sid;
		// The standard strings end at 390. Above that the result is null, and the lookup in the
		// font's String INDEX is up to GetString.
		EXPECT_EQ(CFFStandardString(391), nullptr);
	}

	TEST(CFFTable, DictOperands)
	{
		struct Case
		{
			Bytes bytes;
			double value;
		};
		// The integers sit at the ends of each encoding's range. 250 255 is 3 * 256 + 255 + 108 =
		// 1131, and 254 255 is its negative. The real numbers store one character per half byte,
		// so an end mark in the high half leaves a low half that must be ignored.
		const Case cases[] =
		{
			{ { 139 }, 0.0 },
			{ { 32 }, -107.0 },
			{ { 246 }, 107.0 },
			{ { 247, 0 }, 108.0 },
			{ { 250, 255 }, 1131.0 },
			{ { 251, 0 }, -108.0 },
			{ { 254, 255 }, -1131.0 },
			{ { 28, 0x80, 0x00 }, -32768.0 },
			{ { 29, 0x7f, 0xff, 0xff, 0xff }, 2147483647.0 },
			{ { 29, 0xff, 0xff, 0xff, 0xfe }, -2.0 },
			// Real numbers: -2.25, 0.001 as ".001", 1.5E-3, 2E2, and one
			// ending on a high nibble.
			{ { 30, 0xe2, 0xa2, 0x5f }, -2.25 },
			{ { 30, 0xa0, 0x01, 0xff }, 0.001 },
			{ { 30, 0x1a, 0x5c, 0x3f }, 1.5e-3 },
			{ { 30, 0x2b, 0x2f }, 200.0 },
			{ { 30, 0x1d, 0xf0 }, 1.0 },
		};
		for (const Case& c : cases)
		{
			CFFDataReader reader(c.bytes.data(), c.bytes.size());
			// The first byte is read by the caller and handed over, because in a DICT it also
			// decides between operand and operator. The reader is left at the byte after it.
			uint8_t b = reader.ReadUInt8();
			EXPECT_DOUBLE_EQ(CFFReadDictOperand(reader, b), c.value) << (int)c.bytes[0];
			// The operand must use up exactly its bytes; one too many or too few would shift
			// everything after it in a DICT.
			EXPECT_EQ(reader.GetPosition(), c.bytes.size()) << (int)c.bytes[0];
		}

		// A real number that never ends runs into the end of the table.
		Bytes open = { 30, 0x12, 0x34 };
		CFFDataReader reader(open.data(), open.size());
		reader.ReadUInt8();
		EXPECT_EQ(qetest::ErrorText([&] { CFFReadDictOperand(reader, 30); }), "Unexpected end of TTF file");
	}

	// An operator without enough operands still sets its field: the missing ones become 0 and do
	// not fall back to the default. FontMatrix shows this, as its first value would otherwise stay
	// 0.001. Array fields without a fixed length, such as BlueValues, end up empty.
	TEST(CFFTable, MissingDictOperandsReadAsZero)
	{
		CffBuilder font;
		font.CharStrings = { CS("endchar") };
		// FontBBox with two operands, FontMatrix with none, and an
		// isFixedPitch of 1.
		Append(font.ExtraTop, DictInt(-5));
		Append(font.ExtraTop, DictInt(7));
		Append(font.ExtraTop, DictOp(5));
		Append(font.ExtraTop, DictOp(1207));
		Append(font.ExtraTop, DictInt(1));
		Append(font.ExtraTop, DictOp(1201));
		// Operator 6 is BlueValues and 21 nominalWidthX, both without operands.
		Append(font.ExtraPrivate, DictOp(6));
		Append(font.ExtraPrivate, DictOp(21));
		Bytes table = font.Build();
		CFFTable cff(table.data(), table.size());
		EXPECT_EQ(cff.TopDict.FontBBox[0], -5.0);
		EXPECT_EQ(cff.TopDict.FontBBox[1], 7.0);
		EXPECT_EQ(cff.TopDict.FontBBox[2], 0.0);
		EXPECT_EQ(cff.TopDict.FontBBox[3], 0.0);
		for (double v : cff.TopDict.FontMatrix)
			EXPECT_EQ(v, 0.0);
		EXPECT_TRUE(cff.TopDict.isFixedPitch);
		EXPECT_TRUE(cff.PrivateDict.BlueValues.empty());
		EXPECT_EQ(cff.PrivateDict.nominalWidthX, 0.0);
	}

	// Patches one byte of the minimal table.
	Bytes Patched(size_t offset, uint8_t value)
	{
		// Useful offsets are 0 to 3 for the header and 4 to 6 for the Name INDEX, with its count
		// in 4 and 5 and its offset size in 6.
		Bytes table = MinimalTable();
		table[offset] = value;
		return table;
	}

	// The given bytes stand before the CharStrings and Private entries. The builder counts them
	// into its offsets, so the rest of the table stays valid and only the extra entries can cause
	// the error.
	Bytes WithTop(const Bytes& extraTop)
	{
		CffBuilder font;
		font.CharStrings = { CS("endchar") };
		font.ExtraTop = extraTop;
		return font.Build();
	}

	// The same for the Private DICT. There are no local subroutines, so a Subrs entry in the given
	// bytes is the only one.
	Bytes WithPrivate(const Bytes& extraPrivate)
	{
		CffBuilder font;
		font.CharStrings = { CS("endchar") };
		font.ExtraPrivate = extraPrivate;
		return font.Build();
	}

	Bytes Cat(std::initializer_list<Bytes> parts)
	{
		Bytes out;
		for (const Bytes& p : parts)
			Append(out, p);
		return out;
	}

	TEST(CFFTable, RefusesMalformedTables)
	{
		// Two names with two empty Top DICTs, followed by empty String and Global Subr INDEXes, so
		// the number of Top DICTs is the only thing wrong.
		Bytes twoTops = { 1, 0, 4, 4 };
		Append(twoTops, Index({ Bytes { 'A' }, Bytes { 'B' } }));
		Append(twoTops, Index({ Bytes {}, Bytes {} }));
		Append(twoTops, Index({}));
		Append(twoTops, Index({}));

		// The first of the three empty INDEXes stands where the Top DICT INDEX belongs.
		Bytes noTop = { 1, 0, 4, 4 };
		Append(noTop, Index({ Bytes { 'A' } }));
		Append(noTop, Index({}));
		Append(noTop, Index({}));
		Append(noTop, Index({}));

		// An INDEX that claims 60000 elements in a few bytes.
		Bytes hugeCount = { 1, 0, 4, 4, 0xea, 0x60, 4, 0, 0, 0, 1 };
		// An INDEX whose last offset points past the table.
		Bytes longElement = { 1, 0, 4, 4, 0, 1, 1, 1, 200 };

		struct Case
		{
			const char* name;
			Bytes table;
			const char* error;
		};
		// Two messages tell range errors apart: "Invalid TTF file" is for a position or element
		// outside the table, "Unexpected end of TTF file" for a read that runs out of bytes. SID
		// 391 fails here because these tables have no strings of their own, and the Subrs offsets
		// of 100000 and -100000 land behind and in front of the table.
		const Case cases[] =
		{
			{ "version 2", Patched(0, 2), "Unsupported CFF version" },
			{ "header size 3", Patched(2, 3), "Invalid CFF header size" },
			{ "header offSize 0", Patched(3, 0), "Invalid CFF offset size" },
			{ "header offSize 5", Patched(3, 5), "Invalid CFF offset size" },
			{ "header beyond the table", Patched(2, 255), "Invalid TTF file" },
			{ "empty table", Bytes {}, "Unexpected end of TTF file" },
			{ "header only", Bytes { 1, 0, 4, 4 }, "Unexpected end of TTF file" },
			{ "INDEX offSize 5", Patched(6, 5), "Invalid CFF offset size" },
			{ "INDEX count beyond the bytes", hugeCount, "Unexpected end of TTF file" },
			{ "INDEX element beyond the table", longElement, "Invalid TTF file" },
			{ "two Top DICTs", twoTops, "Only one Top dictionary allowed in CFF table" },
			{ "no Top DICT", noTop, "Only one Top dictionary allowed in CFF table" },
			{ "operator 22 in a DICT", WithTop({ 22 }), "Invalid operator" },
			{ "operator 31 in a DICT", WithTop({ 31 }), "Invalid operator" },
			{ "byte 255 in a DICT", WithTop({ 255 }), "Invalid operator" },
			{ "unknown Top DICT operator", WithTop({ 12, 50 }), "Unknown CFF topdict operand" },
			{ "Private operator in the Top DICT", WithTop({ 139, 6 }), "Unknown CFF topdict operand" },
			{ "Top operator in the Private DICT", WithPrivate({ 139, 17 }), "Unknown CFF topdict operand" },
			{ "SID beyond the String INDEX", WithTop(Cat({ DictInt(391), DictOp(2) })), "CFF index out of bounds" },
			{ "negative SID", WithTop(Cat({ DictInt(-1), DictOp(2) })), "CFF index out of bounds" },
			{ "Subrs beyond the table", WithPrivate(Cat({ DictInt(100000), DictOp(19) })), "Invalid TTF file" },
			{ "negative Subrs", WithPrivate(Cat({ DictInt(-100000), DictOp(19) })), "Invalid TTF file" },
		};
		// The constructor parses everything checked here, so no glyph has to be drawn to get the
		// error.
		for (const Case& c : cases)
			EXPECT_EQ(qetest::ErrorText([&] { CFFTable cff(c.table.data(), c.table.size()); }), c.error) << c.name;
	}

	TEST(CFFTable, OffsetsBeyondTheTable)
	{
		// The builder writes CharStrings and Private last in the Top DICT,
		// so these fields can be changed after building.
		Bytes table = MinimalTable();
		CFFTable good(table.data(), table.size());
		ASSERT_EQ(good.GetGlyphCount(), 1u);

		// Rewrites the four value bytes of one integer and leaves its prefix 29 alone. fromEnd is
		// the distance from the end of the Top DICT to that prefix: 17 for the CharStrings offset,
		// 11 for the Private size and 6 for the Private offset.
		auto patchTop = [&](int fromEnd, int32_t value)
		{
			// The Top DICT ends with 29 CharStrings 17 29 size 29 offset 18.
			Bytes t = table;
			size_t topEnd = good.TopDictIndex[0].offset + good.TopDictIndex[0].size;
			size_t at = topEnd - fromEnd;
			t[at + 1] = (uint8_t)(value >> 24);
			t[at + 2] = (uint8_t)(value >> 16);
			t[at + 3] = (uint8_t)(value >> 8);
			t[at + 4] = (uint8_t)value;
			return t;
		};
		// One past the size, because a position equal to the size is accepted: the empty Private
		// DICT of the unpatched table already starts there.
		int32_t beyond = (int32_t)table.size() + 1;
		Bytes charStrings = patchTop(17, beyond);
		Bytes privateOffset = patchTop(6, beyond);
		Bytes privateSize = patchTop(11, 100000);
		EXPECT_EQ(qetest::ErrorText([&] { CFFTable cff(charStrings.data(), charStrings.size()); }), "Invalid TTF file");
		EXPECT_EQ(qetest::ErrorText([&] { CFFTable cff(privateOffset.data(), privateOffset.size()); }), "Invalid TTF file");
		// Here the start is valid but the length is not, so the error is that of a read running
		// out of bytes.
		EXPECT_EQ(qetest::ErrorText([&] { CFFTable cff(privateSize.data(), privateSize.size()); }), "Unexpected end of TTF file");
		// A CharStrings offset of 0 counts as not given. The table still parses, with no glyphs.
		Bytes noCharStrings = patchTop(17, 0);
		CFFTable empty(noCharStrings.data(), noCharStrings.size());
		EXPECT_EQ(empty.GetGlyphCount(), 0u);
	}

	TEST(CFFTable, CharstringBeyondTheTable)
	{
		CffBuilder font;
		font.CharStrings = { CS("endchar") };
		Bytes table = font.Build();
		CFFTable cff(table.data(), table.size());
		// Changes the parsed table and not its bytes, which shows that drawing checks the range of
		// a charstring again and does not rely on what the constructor accepted.
		cff.CharStrings[0].offset = table.size() + 1;
		PathFillDesc path;
		EXPECT_EQ(qetest::ErrorText([&] { CFFBuildGlyphPath(cff, 0, 1.0, path); }), "Invalid TTF file");
		// A start at the very end is a valid position, so the failure now comes from reading the
		// first byte.
		cff.CharStrings[0].offset = table.size();
		cff.CharStrings[0].size = 10;
		EXPECT_EQ(qetest::ErrorText([&] { CFFBuildGlyphPath(cff, 0, 1.0, path); }), "Unexpected end of TTF file");
	}

	// A CID-keyed table: ROS, a charset of CIDs, two Font DICTs with their
	// own Private DICTs and local subroutines, and an FDSelect of format 3
	// (or 0) that gives glyph 0 to Font DICT 0 and glyphs 1 and 2 to 1.
	Bytes CidTable(int fdSelectFormat, bool withFDArray = true)
	{
		// Glyphs 0 and 1 have the same bytes. Only the subroutine 0 of their Font DICT differs,
		// pushing 100 or 200, so the drawn line tells which one was used.
		std::vector<Bytes> charStrings = { CS("0 0 rmoveto -107 callsubr 0 rlineto endchar"), CS("0 0 rmoveto -107 callsubr 0 rlineto endchar"), CS("endchar") };
		// Two Private DICTs, each followed by its Subrs (offset 6 from it).
		Bytes private0 = Cat({ DictInt(6), DictOp(19) });
		Bytes subrs0 = Index({ CS("100 return") });
		Bytes private1 = Cat({ DictInt(6), DictOp(19) });
		Bytes subrs1 = Index({ CS("200 return") });

		Bytes head = { 1, 0, 4, 4 };
		Append(head, Index({ Bytes { 'C', 'I', 'D' } }));
		Bytes tail = Index({ Bytes { 'A', 'd', 'o', 'b', 'e' }, Bytes { 'I', 'd', 'e', 'n', 't', 'i', 't', 'y' } });
		Append(tail, Index({}));

		// Top DICT: ROS, charset, CharStrings, FDArray, FDSelect, all fixed
		// size so the offsets can be computed first.
		size_t topSize = (15 + 2) + 6 + 6 + (withFDArray ? 7 + 7 : 0);
		// Position of the next block from the start of the table. It is moved on by the size of
		// each block in turn, in the same order in which the blocks are appended at the end.
		size_t at = head.size() + (2 + 1 + 8 + topSize) + tail.size();

		// Format 2 stores ranges as a first CID and the number of CIDs that follow it, here 1000
		// and one more. Glyph 0 is not listed and has CID 0.
		Bytes charset = { 2 };
		PutBE16(charset, 1000); // glyphs 1 and 2 are CIDs 1000 and 1001
		PutBE16(charset, 1);
		size_t charsetOffset = at;
		at += charset.size();

		Bytes fdSelect;
		// Format 3 stores two ranges as first glyph and Font DICT, glyph 0 with 0 and glyph 1 with
		// 1, then a sentinel of 3, the glyph count, which ends the last range.
		if (fdSelectFormat == 3)
		{
			fdSelect = { 3 };
			PutBE16(fdSelect, 2);
			PutBE16(fdSelect, 0);
			fdSelect.push_back(0);
			PutBE16(fdSelect, 1);
			fdSelect.push_back(1);
			PutBE16(fdSelect, 3);
		}
		else
		{
			// Format 0 has one Font DICT number for each glyph after the format byte.
			fdSelect = { 0, 0, 1, 1 };
		}
		size_t fdSelectOffset = at;
		at += fdSelect.size();

		Bytes charStringsIndex = Index(charStrings);
		size_t charStringsOffset = at;
		at += charStringsIndex.size();

		size_t private0Offset = at;
		at += private0.size() + subrs0.size();
		size_t private1Offset = at;
		at += private1.size() + subrs1.size();

		// A Font DICT here holds only its Private entry, size before offset. It can be built only
		// now, when the positions of both Private DICTs are known.
		Bytes fd0 = Cat({ DictInt((int32_t)private0.size()), DictInt((int32_t)private0Offset), DictOp(18) });
		Bytes fd1 = Cat({ DictInt((int32_t)private1.size()), DictInt((int32_t)private1Offset), DictOp(18) });
		Bytes fdArray = Index({ fd0, fd1 });
		size_t fdArrayOffset = at;

		// The registry and ordering are the font's two strings, SID 391 and 392, and the
		// supplement is 0. This entry has to come first, as it marks the font as CID-keyed.
		Bytes top = Cat({ DictInt(391), DictInt(392), DictInt(0), DictOp(1230) });
		Append(top, Cat({ DictInt((int32_t)charsetOffset), DictOp(15) }));
		Append(top, Cat({ DictInt((int32_t)charStringsOffset), DictOp(17) }));
		// Without these two entries the FDSelect and Font DICT bytes are still in the table, but
		// nothing refers to them.
		if (withFDArray)
		{
			Append(top, Cat({ DictInt((int32_t)fdArrayOffset), DictOp(1236) }));
			Append(top, Cat({ DictInt((int32_t)fdSelectOffset), DictOp(1237) }));
		}
		// The offsets were computed from topSize before this DICT existed, so a difference would
		// make all of them wrong.
		EXPECT_EQ(top.size(), topSize);

		Bytes out = head;
		Append(out, Index({ top }));
		Append(out, tail);
		Append(out, charset);
		Append(out, fdSelect);
		Append(out, charStringsIndex);
		Append(out, private0);
		Append(out, subrs0);
		Append(out, private1);
		Append(out, subrs1);
		Append(out, fdArray);
		return out;
	}

	TEST(CFFTable, CidKeyedFontsUseTheSubroutinesOfEachGlyphsFontDict)
	{
		for (int format : { 3, 0 })
		{
			Bytes table = CidTable(format);
			CFFTable cff(table.data(), table.size());
			EXPECT_TRUE(cff.TopDict.HasROS);
			EXPECT_EQ(cff.TopDict.Registry, "Adobe");
			EXPECT_EQ(cff.TopDict.Ordering, "Identity");
			ASSERT_EQ(cff.FDArray.size(), 2u);
			// Both formats must expand to the same list with one Font DICT number per glyph.
			EXPECT_EQ(cff.FDSelect, (std::vector<uint8_t> { 0, 1, 1 }));
			EXPECT_EQ(cff.GetGlyphCID(0), 0);
			EXPECT_EQ(cff.GetGlyphCID(1), 1000);
			EXPECT_EQ(cff.GetGlyphCID(2), 1001);
			// In a CID-keyed font the charset holds CIDs and not SIDs, so glyphs have no names.
			EXPECT_EQ(cff.GetGlyphName(1), "");
			EXPECT_EQ(Draw(table, 0), "M 0 0 L 100 0 Z") << format;
			EXPECT_EQ(Draw(table, 1), "M 0 0 L 200 0 Z") << format;
		}

		// Without a Font DICT array the glyphs only have the top-level
		// Private DICT, which has no subroutines.
		Bytes bare = CidTable(3, false);
		// The table itself is accepted; the error comes only when the glyph calls a subroutine
		// that it does not have.
		EXPECT_EQ(qetest::ErrorText([&] { Draw(bare, 0); }), "CFF local subroutine index out of bounds");
	}

	TEST(CFFTable, RefusesBadFDSelect)
	{
		Bytes table = CidTable(3);
		CFFTable good(table.data(), table.size());
		ASSERT_EQ(good.FDSelect.size(), 3u);
		// Counts from the start of the table, so it can be used directly as an index into its
		// bytes.
		uint64_t fdSelect = (uint64_t)good.TopDict.FDSelect;

		struct Case
		{
			size_t offset; // from the FDSelect
			uint8_t value;
		};
		// A Font DICT index beyond the array, a first range not at glyph 0,
		// ranges out of order, a sentinel short of the glyph count, an
		// unknown format.
		for (Case c : { Case { 5, 2 }, Case { 4, 1 }, Case { 7, 0 }, Case { 10, 2 }, Case { 0, 1 } })
		{
			// A fresh copy for each case keeps the damage to one byte.
			Bytes bad = table;
			bad[fdSelect + c.offset] = c.value;
			EXPECT_EQ(qetest::ErrorText([&] { CFFTable cff(bad.data(), bad.size()); }), "Invalid CFF FDSelect") << c.offset;
		}
	}

	// The URW base 35 fonts, compared with FreeType.

	struct OpenTypeFont
	{
		Bytes file;
		// Points into the buffer of file, so it is valid only while file lives and is not changed.
		// A copy of this struct would still point into the buffer of the one it was copied from.
		// Null when the font has no usable CFF table.
		const uint8_t* cff = nullptr;
		uint64_t cffLength = 0;
	};

	OpenTypeFont LoadOpenType(const std::filesystem::path& path)
	{
		OpenTypeFont font;
		std::ifstream in(path, std::ios::binary);
		font.file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
		const Bytes& f = font.file;
		// at() throws when the file is too short. A file that could not be opened is read as empty
		// and ends here too, as an exception and not as an invalid read.
		auto be16 = [&](size_t at) { return (uint32_t)(f.at(at) << 8 | f.at(at + 1)); };
		auto be32 = [&](size_t at) { return be16(at) << 16 | be16(at + 2); };
		uint32_t tables = be16(4);
		for (uint32_t i = 0; i < tables; i++)
		{
			// The table directory starts after a 12-byte header and has 16 bytes per table: tag,
			// checksum, offset and length. Tags are four characters, so "CFF " ends with a space.
			size_t record = 12 + 16 * (size_t)i;
			if (std::string(f.begin() + record, f.begin() + record + 4) == "CFF ")
			{
				uint32_t offset = be32(record + 8);
				uint32_t length = be32(record + 12);
				// Added in 64 bits, because the sum of two 32-bit values could wrap and pass the
				// test.
				if ((uint64_t)offset + length <= f.size())
				{
					font.cff = f.data() + offset;
					font.cffLength = length;
				}
			}
		}
		return font;
	}

	std::vector<std::filesystem::path> UrwFonts()
	{
		std::vector<std::filesystem::path> fonts;
		std::filesystem::path folder = "/usr/share/fonts/opentype/urw-base35";
		std::error_code ec;
		// With the error code a missing folder gives an empty list instead of an exception, and
		// the test then fails with its own message about the fonts.
		for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
		{
			if (entry.path().extension() == ".otf")
				fonts.push_back(entry.path());
		}
		// The order of a directory listing is unspecified; sorting keeps the order of failures the
		// same between runs.
		std::sort(fonts.begin(), fonts.end());
		return fonts;
	}

	TEST(CFFRealFonts, EveryGlyphMatchesFreeType)
	{
		std::vector<std::filesystem::path> fonts = UrwFonts();
		ASSERT_GE(fonts.size(), 30u) << "the OpenType fonts of fonts-urw-base35 (tools/setup installs them)";

		FT_Library library = nullptr;
		ASSERT_EQ(FT_Init_FreeType(&library), 0);

		size_t glyphsChecked = 0;
		for (const std::filesystem::path& path : fonts)
		{
			// Adds the font's file name to every failure inside this round of the loop.
			SCOPED_TRACE(path.filename().string());
			OpenTypeFont font = LoadOpenType(path);
			ASSERT_NE(font.cff, nullptr);
			CFFTable table(font.cff, font.cffLength);
			std::unique_ptr<CFFOutlineSource> source = CreateCFFOutlineSource(font.cff, font.cffLength);

			FT_Face face = nullptr;
			// FreeType does not copy the memory of the font, so font must outlive the face. It
			// does, since the face is released at the end of the same round.
			ASSERT_EQ(FT_New_Memory_Face(library, font.file.data(), (FT_Long)font.file.size(), 0, &face), 0);
			EXPECT_EQ((FT_Long)source->GetGlyphCount(), face->num_glyphs);

			PS_FontInfoRec info;
			// Compared only when FreeType has the information. It may leave single strings null,
			// which count as empty here.
			if (FT_Get_PS_Font_Info(face, &info) == 0)
			{
				EXPECT_EQ(table.TopDict.FullName, info.full_name ? info.full_name : "");
				EXPECT_EQ(table.TopDict.FamilyName, info.family_name ? info.family_name : "");
				EXPECT_EQ(table.TopDict.Weight, info.weight ? info.weight : "");
				EXPECT_EQ(table.TopDict.isFixedPitch, info.is_fixed_pitch != 0);
			}
			ASSERT_EQ(table.NameIndex.size(), 1u);
			// The offset counts from the start of the CFF table, not of the OpenType file, and the
			// name has no terminating zero, so its size is needed.
			std::string name((const char*)font.cff + table.NameIndex[0].offset, table.NameIndex[0].size);
			EXPECT_EQ(name, FT_Get_Postscript_Name(face));

			for (uint32_t g = 0; g < source->GetGlyphCount(); g++)
			{
				PathFillDesc path;
				std::string error = qetest::ErrorText([&] { source->BuildGlyphPath(g, 1.0, path); });
				// This is the text ErrorText gives when nothing was thrown. ASSERT stops here, as
				// a partly built path would only add misleading differences.
				ASSERT_EQ(error, "(no error)") << "glyph " << g;

				// Without scaling FreeType returns font units, the same units as a path built with
				// scale 1.
				ASSERT_EQ(FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0) << g;
				const FT_Outline& outline = face->glyph->outline;

				// Starts inside out, so the first point sets all four bounds.
				double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
				bool any = false;
				for (const PathFillSubpath& sub : path.subpaths)
				{
					// A move that draws nothing would widen the box; such subpaths are left out,
					// as in Dump.
					if (sub.commands.empty())
						continue;
					// Takes control points as well as end points, because FreeType's control box
					// does the same. The true extent of a curve can be smaller.
					for (const Point& p : sub.points)
					{
						minX = std::min(minX, p.x);
						maxX = std::max(maxX, p.x);
						minY = std::min(minY, p.y);
						maxY = std::max(maxY, p.y);
						any = true;
					}
				}
				if (outline.n_points == 0)
				{
					// A glyph such as the space has no outline in FreeType and must not draw
					// anything here either.
					EXPECT_FALSE(any) << "glyph " << g;
				}
				else
				{
					FT_BBox box;
					FT_Outline_Get_CBox(&outline, &box);
					ASSERT_TRUE(any) << "glyph " << g;
					// One unit of tolerance, since FreeType holds integer coordinates here while
					// the path can have fractions.
					EXPECT_NEAR(minX, (double)box.xMin, 1.0) << "glyph " << g;
					EXPECT_NEAR(minY, (double)box.yMin, 1.0) << "glyph " << g;
					EXPECT_NEAR(maxX, (double)box.xMax, 1.0) << "glyph " << g;
					EXPECT_NEAR(maxY, (double)box.yMax, 1.0) << "glyph " << g;
				}

				char ftName[128] = {};
				// A nonzero result means that FreeType has no name to compare with, and the glyph
				// is skipped.
				if (FT_Get_Glyph_Name(face, g, ftName, sizeof(ftName)) == 0)
				{
					EXPECT_EQ(table.GetGlyphName(g), ftName) << "glyph " << g;
				}
				glyphsChecked++;
			}
			FT_Done_Face(face);
		}
		FT_Done_FreeType(library);
		// Guards against a run that passes because hardly any glyph was compared.
		EXPECT_GT(glyphsChecked, 10000u);
	}
}
