// The Type 2 charstring interpreter and the CFF outline source of the font
// reader.

#include "widgets/core/charstring.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>

namespace
{
	[[noreturn]] void Fail(const char* message)
	{
		throw std::runtime_error(message);
	}

	// The random operator's generator: one for the process, with the range
	// 0 ... 32767 of the Windows C library and its sequence from seed 1.
	std::atomic<uint32_t> RandomState { 1 };

	// Advances the shared state with compare-and-swap, so threads never lose an update: a failed
	// exchange reloads state and next is computed again. From seed 1 the first state is 214013 +
	// 2531011 = 2745024, whose bits 16 to 30 give 41.
	int NextRandom()
	{
		uint32_t state = RandomState.load(std::memory_order_relaxed);
		uint32_t next;
		do
		{
			next = state * 214013u + 2531011u;
		} while (!RandomState.compare_exchange_weak(state, next, std::memory_order_relaxed));
		return (int)((next >> 16) & 0x7fff);
	}

	// The state of one glyph's interpretation.
	class CharstringRun
	{
	public:
		CharstringRun(const CFFTable& table, uint32_t glyphIndex, double scale, PathFillDesc& path)
			: Table(table), Local(table.GetLocalSubrs(glyphIndex)), Path(path), Scale(scale)
		{
		}

		void Run(const CFFIndexEntry& charstring);

	private:
		// A byte inside the table; the caller checked the end of the
		// current charstring or subroutine where that matters.
		uint8_t ReadByte()
		{
			if (Position >= Table.GetSize())
				Fail("Unexpected end of TTF file");
			return Table.GetData()[Position++];
		}

		void Push(double value)
		{
			if (Count >= CFFMaxOperands)
				Fail("Exceeded CFF operands limit");
			Stack[Count++] = value;
		}

		double Pop()
		{
			Need(1);
			return Stack[--Count];
		}

		// Element i counted from the bottom (0, 1, ...) or from the top
		// (-1, -2, ...).
		double At(int i) const
		{
			// With Count at 5, index -1 becomes 4, the top element. The range check below then
			// covers both ways of counting.
			int k = i < 0 ? Count + i : i;
			if (k < 0 || k >= Count)
				Fail("CFF operands out of bounds");
			return Stack[k];
		}

		void Need(int count) const
		{
			if (Count < count)
				Fail("CFF operands out of bounds");
		}

		// The first stem, mask, move or endchar takes the width: when the
		// stack holds one operand more than the operator uses, the bottom one
		// is the width and is dropped.
		void TakeWidth(bool extraOperand)
		{
			// Only the first call can drop an operand. A later surplus operand is left where it
			// is, because the width can appear just once per glyph.
			if (!WidthPending)
				return;
			WidthPending = false;
			if (extraOperand && Count > 0)
			{
				std::copy(Stack + 1, Stack + Count, Stack);
				Count--;
			}
		}

		void Emit(double x, double y, bool move)
		{
			// Finiteness is tested after scaling, so an overflow caused by Scale is dropped as
			// well.
			Point p(x * Scale, y * Scale);
			if (!std::isfinite(p.x) || !std::isfinite(p.y))
				return;
			if (move)
				Path.MoveTo(p);
			else
				Path.LineTo(p);
		}

		void MoveBy(double dx, double dy)
		{
			// The charstring has no operator of its own for closing a contour, so each move ends
			// the previous one. X and Y are unaffected, and the move is relative to the last point
			// drawn, not to the contour's start.
			Path.Close();
			X += dx;
			Y += dy;
			Emit(X, Y, true);
		}

		void LineBy(double dx, double dy)
		{
			X += dx;
			Y += dy;
			Emit(X, Y, false);
		}

		void CurveBy(double dxa, double dya, double dxb, double dyb, double dxc, double dyc)
		{
			// Each control point is relative to the one before it, and the end point becomes the
			// new current point. X and Y advance even when the curve is then left out. Once either
			// is infinite or NaN, no later addition makes it finite again, so the rest of the
			// glyph's points are dropped too.
			double x1 = X + dxa, y1 = Y + dya;
			double x2 = x1 + dxb, y2 = y1 + dyb;
			X = x2 + dxc;
			Y = y2 + dyc;
			Point c1(x1 * Scale, y1 * Scale), c2(x2 * Scale, y2 * Scale), p(X * Scale, Y * Scale);
			if (!std::isfinite(c1.x) || !std::isfinite(c1.y) || !std::isfinite(c2.x) || !std::isfinite(c2.y) || !std::isfinite(p.x) || !std::isfinite(p.y))
				return;
			Path.BezierTo(c1, c2, p);
		}

		// Six operands from index i as one curve.
		void CurveAt(int i)
		{
			CurveBy(At(i), At(i + 1), At(i + 2), At(i + 3), At(i + 4), At(i + 5));
		}

		void CallSubroutine(const std::vector<CFFIndexEntry>& subrs, const char* indexError);
		void Stems();
		void HintMask();
		void AlternatingCurves(bool horizontal);
		void EscapedOperator(int op);

		// The table, its local subroutines and the path are held by reference and must outlive the
		// run.
		const CFFTable& Table;
		const std::vector<CFFIndexEntry>& Local;
		PathFillDesc& Path;
		double Scale = 1.0;

		double Stack[CFFMaxOperands] = {};
		// Live operands are Stack[0] to Stack[Count - 1], bottom first. Path and hint operators
		// reset it to 0, while arithmetic and subroutine calls leave the remaining operands for
		// the next operator.
		int Count = 0;
		struct ReturnPoint
		{
			uint64_t position;
			uint64_t end;
		};
		ReturnPoint Returns[CFFMaxSubroutineDepth] = {};
		int Depth = 0;
		double Transient[CFFTransientArraySize] = {};
		// Total stem hints declared so far. HintMask derives the mask's length from it, so a
		// miscount would make Run read mask bytes as operators.
		int64_t Hints = 0;
		bool WidthPending = true;
		double X = 0.0;
		double Y = 0.0;

		uint64_t Position = 0;
		uint64_t End = 0;
		// Counts operators over the whole glyph and is not reset by subroutine calls. Number
		// operands are not counted.
		int Operators = 0;
	};

	// Reads one byte at a time: numbers are pushed, operators consume the stack. A call changes
	// only Position and End, so subroutines run in this same loop without recursion. The sole
	// normal exit is endchar, even inside a subroutine; reaching End without endchar or return is
	// an error.
	void CharstringRun::Run(const CFFIndexEntry& charstring)
	{
		if (charstring.offset > Table.GetSize())
			Fail("Invalid TTF file");
		Position = charstring.offset;
		End = charstring.offset + charstring.size;

		while (true)
		{
			if (Position >= End)
				Fail("Premature end of CFF charstring");
			int b0 = ReadByte();

			if (b0 >= 32 && b0 <= 246)
			{
				// One byte covers -107 to 107; byte 139 is zero.
				Push(b0 - 139);
				continue;
			}
			if (b0 >= 247 && b0 <= 250)
			{
				// Two bytes continue from there: 247, 0 gives 108 and 250, 255 gives 768 + 255 +
				// 108 = 1131. The next branch mirrors this down to -1131.
				Push((b0 - 247) * 256 + ReadByte() + 108);
				continue;
			}
			if (b0 >= 251 && b0 <= 254)
			{
				Push(-(b0 - 251) * 256 - ReadByte() - 108);
				continue;
			}
			if (b0 == 255)
			{
				uint32_t value = (uint32_t)ReadByte() << 24;
				value |= (uint32_t)ReadByte() << 16;
				value |= (uint32_t)ReadByte() << 8;
				value |= ReadByte();
				// A signed 16.16 fixed-point number: bytes 00 01 80 00 give 98304 / 65536 = 1.5.
				// The cast to int32_t has to come before the division to keep negative values.
				Push((int32_t)value / 65536.0);
				continue;
			}
			if (b0 == 28)
			{
				uint16_t value = (uint16_t)(ReadByte() << 8);
				value |= ReadByte();
				// The cast restores the sign: bytes FF 38 give 65336, which becomes -200.
				Push((int16_t)value);
				continue;
			}

			// Subroutines nest at most ten deep, but a charstring can still
			// call a long subroutine many times over at every level.
			if (++Operators > CFFMaxCharstringOperators)
				Fail("CFF charstring too complex");

			switch (b0)
			{
			case 1: // hstem
			case 3: // vstem
			case 18: // hstemhm
			case 23: // vstemhm
				Stems();
				break;
			case 19: // hintmask
			case 20: // cntrmask
				HintMask();
				break;
			case 21: // rmoveto
				TakeWidth(Count > 2);
				Need(2);
				MoveBy(At(0), At(1));
				Count = 0;
				break;
			case 22: // hmoveto
				TakeWidth(Count > 1);
				Need(1);
				MoveBy(At(0), 0.0);
				Count = 0;
				break;
			case 4: // vmoveto
				TakeWidth(Count > 1);
				Need(1);
				MoveBy(0.0, At(0));
				Count = 0;
				break;
			case 5: // rlineto
				for (int i = 0; i + 1 < Count; i += 2)
					LineBy(At(i), At(i + 1));
				Count = 0;
				break;
			case 6: // hlineto
			case 7: // vlineto
				for (int i = 0; i < Count; i++)
				{
					// Directions alternate, starting horizontal for hlineto and vertical for
					// vlineto. Three operands to hlineto draw horizontal, vertical, horizontal.
					bool horizontal = (i % 2 == 0) == (b0 == 6);
					if (horizontal)
						LineBy(At(i), 0.0);
					else
						LineBy(0.0, At(i));
				}
				Count = 0;
				break;
			case 8: // rrcurveto
				for (int i = 0; i + 6 <= Count; i += 6)
					CurveAt(i);
				Count = 0;
				break;
			case 24: // rcurveline
			{
				Need(2);
				int i = 0;
				// Keeps two operands back for the closing line. With 14 operands, curves start at
				// 0 and 6, and the line takes 12 and 13.
				for (; Count - i >= 8; i += 6)
					CurveAt(i);
				LineBy(At(Count - 2), At(Count - 1));
				Count = 0;
				break;
			}
			case 25: // rlinecurve
			{
				Need(6);
				int i = 0;
				// Keeps six operands back for the closing curve. With 10 operands, lines take 0 to
				// 3 and the curve starts at 4.
				for (; Count - i > 6; i += 2)
					LineBy(At(i), At(i + 1));
				CurveAt(Count - 6);
				Count = 0;
				break;
			}
			case 26: // vvcurveto
			{
				int i = 0;
				double dx1 = 0.0;
				// An odd count means a leading dx1, which bends the start of the first curve only.
				// It is zeroed after use, so later curves start vertical; all of them end
				// vertical. The hhcurveto case is the same with the axes exchanged.
				if (Count % 2 == 1)
				{
					dx1 = At(0);
					i = 1;
				}
				for (; Count - i >= 4; i += 4)
				{
					CurveBy(dx1, At(i), At(i + 1), At(i + 2), 0.0, At(i + 3));
					dx1 = 0.0;
				}
				Count = 0;
				break;
			}
			case 27: // hhcurveto
			{
				int i = 0;
				double dy1 = 0.0;
				if (Count % 2 == 1)
				{
					dy1 = At(0);
					i = 1;
				}
				for (; Count - i >= 4; i += 4)
				{
					CurveBy(At(i), dy1, At(i + 1), At(i + 2), At(i + 3), 0.0);
					dy1 = 0.0;
				}
				Count = 0;
				break;
			}
			case 30: // vhcurveto
				AlternatingCurves(false);
				break;
			case 31: // hvcurveto
				AlternatingCurves(true);
				break;
			case 10: // callsubr
				CallSubroutine(Local, "CFF local subroutine index out of bounds");
				break;
			case 29: // callgsubr
				CallSubroutine(Table.GlobalSubrs, "CFF global subroutine index out of bounds");
				break;
			case 11: // return
				if (Depth == 0)
					Fail("Invalid CFF return statement");
				// Resumes just after the call, with the caller's own End back in force.
				Depth--;
				Position = Returns[Depth].position;
				End = Returns[Depth].end;
				break;
			case 14: // endchar; the operands of the accented-character form are ignored
				// Plain endchar has no operands and the accented form has four, so an odd count
				// means a width is present.
				TakeWidth(Count % 2 == 1);
				Count = 0;
				Path.Close();
				return;
			case 12:
				// Adding 1200 to the second byte keeps two-byte operators apart from one-byte
				// ones: 12 35 becomes 1235.
				EscapedOperator(1200 + ReadByte());
				break;
			default:
				Fail("Unknown CFF charstring operand");
			}
		}
	}

	void CharstringRun::Stems()
	{
		// Stems come as pairs of operands, so an odd count reveals the width. It must go before
		// Count / 2 is taken.
		TakeWidth(Count % 2 == 1);
		Hints += std::max(1, Count / 2);
		Count = 0;
	}

	void CharstringRun::HintMask()
	{
		// Operands before the mask are vertical stems whose vstemhm was left
		// out.
		TakeWidth(Count % 2 == 1);
		Hints += Count / 2;
		Count = 0;
		// The mask has one bit per hint, rounded up to whole bytes: 9 hints skip (9 + 7) / 8 = 2
		// bytes. The stems counted just above must be included first. Run checks the new Position
		// against End on its next turn.
		Position += (uint64_t)((Hints + 7) / 8);
	}

	void CharstringRun::AlternatingCurves(bool horizontal)
	{
		// Four operands per curve; the last curve may take a fifth.
		if (Count < 4 || Count % 4 >= 2)
		{
			Count = 0;
			return;
		}
		for (int i = 0; Count - i >= 4; i += 4)
		{
			// Five operands left can only be the last curve's.
			double extra = Count - i == 5 ? At(i + 4) : 0.0;
			if (horizontal)
				CurveBy(At(i), 0.0, At(i + 1), At(i + 2), extra, At(i + 3));
			else
				CurveBy(0.0, At(i), At(i + 1), At(i + 2), At(i + 3), extra);
			// A curve that starts horizontal ends vertical, so the next one starts vertical, and
			// the reverse. With 9 operands the second curve sees 5 left and takes operand 8 as its
			// extra end delta, which frees its end from the axis.
			horizontal = !horizontal;
		}
		Count = 0;
	}

	void CharstringRun::CallSubroutine(const std::vector<CFFIndexEntry>& subrs, const char* indexError)
	{
		// Charstrings store the number less the bias. With 100 subroutines the bias is 107, so
		// operand -107 calls the first and -8 calls index 99.
		int64_t index = CFFToInt(Pop()) + CFFSubroutineBias(subrs.size());
		if (index < 0 || (uint64_t)index >= subrs.size())
			Fail(indexError);
		const CFFIndexEntry& entry = subrs[(size_t)index];
		if (entry.offset > Table.GetSize())
			Fail("Invalid TTF file");
		if (Depth >= CFFMaxSubroutineDepth)
			Fail("CFF subroutine nesting too deep");
		// Position is already past the call operator, so the saved pair is where return must
		// continue.
		Returns[Depth++] = { Position, End };
		Position = entry.offset;
		End = entry.offset + entry.size;
	}

	void CharstringRun::EscapedOperator(int op)
	{
		switch (op)
		{
		case 1200: // dotsection
			return;
		case 1234: // hflex
		{
			// Checking the full operand count first means a short stack fails before any curve is
			// added. The second curve's -dy2 undoes the first's dy2, so the flex ends at its
			// starting height.
			Need(7);
			double dx1 = At(0), dx2 = At(1), dy2 = At(2), dx3 = At(3), dx4 = At(4), dx5 = At(5), dx6 = At(6);
			CurveBy(dx1, 0.0, dx2, dy2, dx3, 0.0);
			CurveBy(dx4, 0.0, dx5, -dy2, dx6, 0.0);
			Count = 0;
			return;
		}
		case 1235: // flex; the depth operand is ignored, flex is always drawn as curves
			Need(13);
			CurveAt(0);
			CurveAt(6);
			Count = 0;
			return;
		case 1236: // hflex1
		{
			Need(9);
			double dx1 = At(0), dy1 = At(1), dx2 = At(2), dy2 = At(3), dx3 = At(4), dx4 = At(5), dx5 = At(6), dy5 = At(7), dx6 = At(8);
			CurveBy(dx1, dy1, dx2, dy2, dx3, 0.0);
			// The last dy cancels the sum of the others, which brings the end point back to the
			// starting height.
			CurveBy(dx4, 0.0, dx5, dy5, dx6, -(dy1 + dy2 + dy5));
			Count = 0;
			return;
		}
		case 1237: // flex1
		{
			Need(11);
			// The five deltas summed here decide which axis d6 belongs to; the other axis returns
			// to its starting coordinate. With sums dx = 50 and dy = 5 the last delta is (d6, -5).
			// Equal magnitudes take the vertical case.
			double dx = At(0) + At(2) + At(4) + At(6) + At(8);
			double dy = At(1) + At(3) + At(5) + At(7) + At(9);
			double d6 = At(10);
			double dx6 = std::fabs(dx) > std::fabs(dy) ? d6 : -dx;
			double dy6 = std::fabs(dx) > std::fabs(dy) ? -dy : d6;
			CurveAt(0);
			CurveBy(At(6), At(7), At(8), At(9), dx6, dy6);
			Count = 0;
			return;
		}
		default:
			break;
		}

		// The operators above draw or do nothing, and return. Those below compute on the stack and
		// leave their results there.
		switch (op)
		{
		case 1203: // and
		{
			Need(2);
			// The top operand is popped first, so b is the later one pushed. The order matters for
			// sub, div and ifelse.
			double b = Pop(), a = Pop();
			Push(a != 0.0 && b != 0.0 ? 1.0 : 0.0);
			break;
		}
		case 1204: // or
		{
			Need(2);
			double b = Pop(), a = Pop();
			Push(a != 0.0 || b != 0.0 ? 1.0 : 0.0);
			break;
		}
		case 1205: // not
			Push(Pop() == 0.0 ? 1.0 : 0.0);
			break;
		case 1209: // abs
			Push(std::fabs(Pop()));
			break;
		case 1210: // add
		case 1211: // sub
		case 1212: // div
		case 1224: // mul
		case 1215: // eq
		{
			Need(2);
			double b = Pop(), a = Pop();
			double result = 0.0;
			switch (op)
			{
			case 1210: result = a + b; break;
			case 1211: result = a - b; break;
			// Division by zero does not raise. It yields an infinity or NaN, and Emit and CurveBy
			// leave out the points it reaches.
			case 1212: result = a / b; break;
			case 1224: result = a * b; break;
			default: result = a == b ? 1.0 : 0.0; break;
			}
			Push(result);
			break;
		}
		case 1214: // neg
			Push(-Pop());
			break;
		case 1218: // drop
			Pop();
			break;
		case 1220: // put
		{
			Need(2);
			double i = Pop(), value = Pop();
			// The range is tested on the double, before the cast, because converting NaN or an
			// out-of-range value to int is undefined. Values between -1 and 0 truncate to slot 0.
			if (std::isnan(i) || i <= -1.0 || i >= CFFTransientArraySize)
				Fail("CFF storage index out of bounds");
			Transient[(int)i] = value;
			break;
		}
		case 1221: // get
		{
			double i = Pop();
			if (std::isnan(i) || i <= -1.0 || i >= CFFTransientArraySize)
				Fail("CFF storage index out of bounds");
			Push(Transient[(int)i]);
			break;
		}
		case 1222: // ifelse
		{
			Need(4);
			double b = Pop(), a = Pop(), s2 = Pop(), s1 = Pop();
			Push(a <= b ? s1 : s2);
			break;
		}
		case 1223: // random
			// Adding 1 moves the result to above 0 and up to 1: 41 gives 42 / 32768.
			Push((NextRandom() + 1) / 32768.0);
			break;
		case 1226: // sqrt
			Push(std::sqrt(Pop()));
			break;
		case 1227: // dup
			Push(At(-1));
			break;
		case 1228: // exch
			Need(2);
			std::swap(Stack[Count - 1], Stack[Count - 2]);
			break;
		case 1229: // index
		{
			// Negative indices copy the top element. With 10 20 30 below it, index 2 reads Stack[3
			// - 1 - 2] and pushes 10.
			int64_t i = std::max<int64_t>(0, CFFToInt(Pop()));
			if (i >= Count)
				Fail("CFF operands out of bounds");
			Push(Stack[Count - 1 - i]);
			break;
		}
		case 1230: // roll
		{
			Need(2);
			int64_t j = CFFToInt(Pop());
			int64_t n = CFFToInt(Pop());
			if (n <= 0)
				break;
			if (n > Count)
				Fail("CFF roll count too large");
			// Brings any j, negative ones included, into 0 to n - 1. For n = 3, j = 1 turns a b c
			// into c a b; j = -1 gives shift 2 and b c a.
			int64_t shift = ((j % n) + n) % n;
			std::rotate(Stack + Count - n, Stack + Count - shift, Stack + Count);
			break;
		}
		default:
			Fail("Unknown CFF charstring operand");
		}
	}

	// Parses the table once and keeps it; every glyph then gets a fresh CharstringRun over it.
	class CFFOutlineSourceImpl : public CFFOutlineSource
	{
	public:
		CFFOutlineSourceImpl(const uint8_t* table, uint64_t length) : Table(table, length) {}

		uint32_t GetGlyphCount() const override
		{
			return Table.GetGlyphCount();
		}

		void BuildGlyphPath(uint32_t glyphIndex, double scale, PathFillDesc& path) const override
		{
			CFFBuildGlyphPath(Table, glyphIndex, scale, path);
		}

	private:
		CFFTable Table;
	};
}

// The biases match the number encodings in Run: one-byte operands -107 to 107 reach indices 0 to
// 214, and two-byte ones from -1131 reach 0 to 2262. A count of 1239 still gets 107, and 1240 gets
// 1131.
int CFFSubroutineBias(size_t count)
{
	if (count < 1240)
		return 107;
	if (count < 33900)
		return 1131;
	return 32768;
}

void CFFBuildGlyphPath(const CFFTable& table, uint32_t glyphIndex, double scale, PathFillDesc& path)
{
	// Must precede the run, whose constructor looks up the glyph's local subroutines by this
	// index. If interpretation raises later, the path keeps what was drawn so far.
	if (glyphIndex >= table.GetGlyphCount())
		throw std::runtime_error("Glyph index out of bounds");
	path.fill_mode = PathFillMode::winding;
	CharstringRun run(table, glyphIndex, scale, path);
	run.Run(table.CharStrings[glyphIndex]);
}

std::unique_ptr<CFFOutlineSource> CreateCFFOutlineSource(const uint8_t* table, uint64_t length)
{
	return std::make_unique<CFFOutlineSourceImpl>(table, length);
}

void RegisterCFFOutlines()
{
	CFFOutlines::SetFactory(&CreateCFFOutlineSource);
}
