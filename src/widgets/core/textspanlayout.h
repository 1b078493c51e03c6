#pragma once

#include "widgets/core/canvas.h"
#include "widgets/core/geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A paragraph of rich text: runs of UTF-8 text, each with its own font,
// colour and id, broken into lines at a width and aligned. Build it, lay it
// out against a canvas (all measuring goes through the canvas, so layout and
// drawing agree), then ask its size or draw it. A plain value: copies share
// only the fonts.

enum class TextAlign : int
{
	left = 0,
	right = 1,
	center = 2,
	justify = 3 // spreads every line but the last over the width
};

// One run of text: bytes [start, end) of the layout's text.
struct TextSpan
{
	std::shared_ptr<Font> font;
	Colorf color;
	size_t start = 0;
	size_t end = 0;
	int id = -1;
};

// A word, or the part of a word that lies in one run, placed on a line.
struct TextBlock
{
	std::shared_ptr<Font> font;
	Colorf color;
	size_t start = 0;
	size_t end = 0;
	double ascent = 0.0;
	double descent = 0.0;
	double x = 0.0; // from the line's left edge
	double width = 0.0;
	int id = -1;
};

struct TextLine
{
	double width = 0.0;
	double height = 0.0;
	double ascent = 0.0; // the baseline's distance below the line's top
	std::vector<TextBlock> blocks; // left to right
};

// The runs of a layout, in order. The first is kept in the list itself, so
// that a layout of one run (a label, a column of a log row) owns no block
// for it; from the second run on, all of them live in a block out of line,
// the one in which the layout keeps its lines and position.
class TextSpanList
{
public:
	TextSpanList() = default;
	// The copy holds the runs only.
	TextSpanList(const TextSpanList& other);
	TextSpanList& operator=(const TextSpanList& other);
	// The list moved from is left empty, without a block.
	TextSpanList(TextSpanList&& other) noexcept;
	TextSpanList& operator=(TextSpanList&& other) noexcept;
	~TextSpanList();

	size_t size() const { return State == Spilled ? Extra->Spans.size() : State; }
	bool empty() const { return State == None; }
	const TextSpan* begin() const { return State == Spilled ? Extra->Spans.data() : &First; }
	const TextSpan* end() const { return begin() + size(); }
	const TextSpan& operator[](size_t index) const { return begin()[index]; }
	TextSpan& front() { return State == Spilled ? Extra->Spans.front() : First; }

	void push_back(TextSpan span);
	// Lets go of the runs' fonts; the block keeps its room.
	void clear();

private:
	friend class TextSpanLayout;

	// What a layout keeps out of line: every run once there are two or
	// more, and the lines and position once it is laid out or placed.
	struct Block
	{
		std::vector<TextSpan> Spans;
		std::vector<TextLine> Lines;
		Point Position;
	};

	// Where the runs are: none, the first in the list, all in the block.
	enum : uint8_t
	{
		None = 0,
		Inline = 1,
		Spilled = 2
	};

	Block& GetBlock();

	std::unique_ptr<Block> Extra;
	// The state sits in the run's spare bytes at its end, and the layout's
	// own small members after it.
	[[no_unique_address]] TextSpan First;
	uint8_t State = None;
};

class TextSpanLayout
{
public:
	TextSpanLayout() = default;
	TextSpanLayout(const TextSpanLayout& other);
	TextSpanLayout& operator=(const TextSpanLayout& other);
	TextSpanLayout(TextSpanLayout&&) noexcept = default;
	TextSpanLayout& operator=(TextSpanLayout&&) noexcept = default;
	~TextSpanLayout() = default;

	// Appends a run; the lines change only at the next layout.
	void AddText(std::string_view text, std::shared_ptr<Font> font, const Colorf& color, int id = -1);
	// Removes the runs, the text and the lines; position and alignment stay.
	void Clear();
	// Clear, then AddText: the text as the one run. A layout refilled this
	// way with the font it already holds keeps its reference to the font
	// instead of letting it go and taking it again.
	void SetText(std::string_view text, const std::shared_ptr<Font>& font, const Colorf& color, int id = -1);

	void SetAlign(TextAlign alignment);
	// Off (the default): a word wider than the width stays whole, alone on
	// its line. On: such a word starts a line of its own and is broken over
	// as many lines as it needs, each as full as the width allows, between
	// any two characters; a break after a "/" or "\\" is taken instead where
	// that line still fills half the width (paths break at their folders).
	void SetBreakLongWords(bool enable) { BreakLongWords = enable; }
	bool GetBreakLongWords() const { return BreakLongWords; }
	void SetPosition(const Point& position);

	// Breaks the text into lines no wider than the width (a word wider than
	// it stays whole unless SetBreakLongWords) and aligns them.
	void Layout(Canvas* canvas, double width);
	// The size of the text laid out on lines that never wrap. The lines stay
	// broken that way, unaligned.
	Size GetPreferredSize(Canvas* canvas);

	// The box of the placed blocks, at the position.
	Rect GetBoundingBox() const;
	Size GetSize() const;

	// Draws the lines at the position.
	void DrawLayout(Canvas* canvas) const;

	const std::string& GetText() const { return Text; }
	const TextSpanList& GetSpans() const { return Spans; }
	const std::vector<TextLine>& GetLines() const;
	const Point& GetPosition() const;
	TextAlign GetAlign() const { return TextAlign(Alignment); }

private:
	struct TextWord
	{
		size_t start = 0;
		size_t end = 0;
		double width = 0.0;
		double height = 0.0;
		double ascent = 0.0;
		double descent = 0.0;
		int spansCompleted = 0;
		std::vector<TextBlock> pieces; // x relative to the word's start
	};

	// What breaking keeps while it runs: the metrics of the run measured last
	// and the line being filled. It lives on the stack of BreakLines.
	struct BreakState
	{
		int CachedSpan = -1;
		FontMetrics CachedMetrics;
		TextLine CurrentLine;
		double PenX = 0.0;
	};

	std::vector<std::pair<size_t, size_t>> SplitWords() const;
	TextWord MeasureWord(BreakState& state, Canvas* canvas, size_t start, size_t end, size_t spanIndex);
	void BreakLines(Canvas* canvas, double maxWidth);
	void AppendWord(BreakState& state, const TextWord& word);
	// Places a word wider than the width over lines of its own.
	void AppendBrokenWord(BreakState& state, Canvas* canvas, size_t start, size_t end, size_t spanIndex, double maxWidth);
	void EndLine(BreakState& state);
	void CacheMetrics(BreakState& state, Canvas* canvas, size_t spanIndex);
	// Bytes [start, end) of the text, cut at its end.
	std::string Slice(size_t start, size_t end) const;
	// The lines and the position live in the runs' block, made when the
	// layout is first laid out or placed: a layout that only holds the text
	// of one run (a row of a long log that was never shown) is 96 bytes and
	// owns no block.
	TextSpanList::Block& Place() { return Spans.GetBlock(); }
	const TextSpanList::Block* Placed() const { return Spans.Extra.get(); }

	std::string Text;
	// Alignment and long-word breaking sit in the list's spare bytes.
	[[no_unique_address]] TextSpanList Spans;
	// The alignment as given, where it fits in a byte (every other value is
	// kept as -1: both lay out as left).
	int8_t Alignment = 0;
	bool BreakLongWords = false;
};
