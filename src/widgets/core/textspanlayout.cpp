// Text span layout: words measured through the canvas, broken into lines and
// aligned.

#include "widgets/core/textspanlayout.h"

#include <algorithm>
#include <cstdint>

namespace
{
	// A width that never wraps.
	constexpr double UnboundedWidth = 1879048192.0;

	// A carriage return counts too: SplitWords breaks only at spaces, tabs and line feeds, so one
	// before a line feed can form a word of its own.
	bool IsWhiteSpace(char c)
	{
		return c == ' ' || c == '\t' || c == '\r' || c == '\n';
	}

	// False for the continuation bytes of a UTF-8 sequence.
	bool IsCharacterStart(char c)
	{
		// In the two bytes C3 A9, the second masked with C0 gives 80, so only the first counts as
		// a start.
		return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
	}
}

// A layout of one run that was never laid out: its text, the run and the
// settings in the run's tail, and the pointer to the block.
static_assert(sizeof(void*) != 8 || sizeof(TextSpanLayout) <= 96, "a text layout of one run is meant to take 96 bytes");

// Copies the runs only. The new list gets a block of its own just when the runs live there; lines
// and position in the other block are left to the copy constructor of TextSpanLayout.
TextSpanList::TextSpanList(const TextSpanList& other) : First(other.First), State(other.State)
{
	if (other.State == Spilled)
		GetBlock().Spans = other.Extra->Spans;
}

TextSpanList& TextSpanList::operator=(const TextSpanList& other)
{
	if (this != &other)
	{
		// Copying into a local first means that a failed allocation leaves this list unchanged;
		// the move that follows cannot throw.
		TextSpanList copy(other);
		*this = std::move(copy);
	}
	return *this;
}

TextSpanList::TextSpanList(TextSpanList&& other) noexcept : Extra(std::move(other.Extra)), First(std::move(other.First)), State(other.State)
{
	// The block and the run have gone to the new list, so the source must read as empty rather
	// than refer to them.
	other.State = None;
}

TextSpanList& TextSpanList::operator=(TextSpanList&& other) noexcept
{
	Extra = std::move(other.Extra);
	First = std::move(other.First);
	State = other.State;
	other.State = None;
	return *this;
}

TextSpanList::~TextSpanList() = default;

TextSpanList::Block& TextSpanList::GetBlock()
{
	if (!Extra)
		Extra = std::make_unique<Block>();
	return *Extra;
}

// The first run is kept in the object itself and the second moves both into the block, so a list
// of one run needs no allocation. Outside the Spilled state the block's vector has to be empty, or
// older runs would turn up in front of these two.
void TextSpanList::push_back(TextSpan span)
{
	if (State == None)
	{
		First = std::move(span);
		State = Inline;
	}
	else if (State == Inline)
	{
		// Room for both first, so that a failed allocation leaves the list
		// as it was.
		std::vector<TextSpan>& spans = GetBlock().Spans;
		spans.reserve(2);
		spans.push_back(std::move(First));
		spans.push_back(std::move(span));
		State = Spilled;
	}
	else
	{
		Extra->Spans.push_back(std::move(span));
	}
}

void TextSpanList::clear()
{
	// Lets go of the font at once instead of holding it until another run takes the place. The
	// block itself stays, with its lines, its position and the vector's capacity.
	First.font.reset();
	if (Extra)
		Extra->Spans.clear();
	State = None;
}

TextSpanLayout::TextSpanLayout(const TextSpanLayout& other) : Text(other.Text), Spans(other.Spans), Alignment(other.Alignment), BreakLongWords(other.BreakLongWords)
{
	// Lines and position are copied only where the other layout has a block, so copying a layout
	// that has none does not allocate one for them.
	if (const TextSpanList::Block* placed = other.Placed())
	{
		TextSpanList::Block& block = Place();
		block.Lines = placed->Lines;
		block.Position = placed->Position;
	}
}

TextSpanLayout& TextSpanLayout::operator=(const TextSpanLayout& other)
{
	if (this != &other)
	{
		TextSpanLayout copy(other);
		*this = std::move(copy);
	}
	return *this;
}

void TextSpanLayout::SetAlign(TextAlign alignment)
{
	const int value = int(alignment);
	// The alignment is stored in one signed byte. A value outside -128 to 127 becomes -1, since a
	// plain cast would turn 256 into 0 and so into a different alignment.
	Alignment = value >= INT8_MIN && value <= INT8_MAX ? int8_t(value) : int8_t(-1);
}

void TextSpanLayout::SetPosition(const Point& position)
{
	Place().Position = position;
}

const std::vector<TextLine>& TextSpanLayout::GetLines() const
{
	// A layout without a block answers with a shared empty list, so asking for the lines never
	// allocates.
	static const std::vector<TextLine> noLines;
	return Placed() ? Placed()->Lines : noLines;
}

const Point& TextSpanLayout::GetPosition() const
{
	static const Point origin;
	return Placed() ? Placed()->Position : origin;
}

// Runs are byte ranges that follow each other without gaps: after "ab" and "cde" they are 0 to 2
// and 2 to 5. The start is the size of the text before it grows, so the range has to be taken
// before the append. Lines from an earlier layout stay as they were until the next one.
void TextSpanLayout::AddText(std::string_view text, std::shared_ptr<Font> font, const Colorf& color, int id)
{
	TextSpan span;
	span.font = std::move(font);
	span.color = color;
	span.start = Text.size();
	span.end = span.start + text.size();
	span.id = id;
	Spans.push_back(std::move(span));
	Text += text;
}

void TextSpanLayout::Clear()
{
	Spans.clear();
	Text.clear();
	// Clearing the list of runs leaves the lines in the block, and those hold ranges into the text
	// that is now gone. The position is kept.
	if (Spans.Extra)
		Spans.Extra->Lines.clear();
}

void TextSpanLayout::SetText(std::string_view text, const std::shared_ptr<Font>& font, const Colorf& color, int id)
{
	if (Spans.size() != 1)
	{
		Clear();
		AddText(text, font, color, id);
		return;
	}
	// The run's font reference is kept where it is the same font: refilling
	// many layouts (the rows of a log view) does not let it go and take it
	// again for each.
	TextSpan& span = Spans.front();
	if (span.font != font)
		span.font = font;
	span.color = color;
	span.start = 0;
	span.end = text.size();
	span.id = id;
	Text.assign(text.data(), text.size());
	// The old lines hold byte ranges of the previous text and must not outlive it.
	if (Spans.Extra)
		Spans.Extra->Lines.clear();
}

std::string TextSpanLayout::Slice(size_t start, size_t end) const
{
	end = std::min(end, Text.size());
	if (start >= end)
		return {};
	return Text.substr(start, end - start);
}

// Cuts the text into byte ranges that cover it completely and in order. "ab  c" and a line feed
// give 0-2, 2-4, 4-5 and 5-6. Each line feed is a word by itself, so two in a row end two lines.
// The separators are ASCII, so a cut never falls inside a UTF-8 sequence.
std::vector<std::pair<size_t, size_t>> TextSpanLayout::SplitWords() const
{
	std::vector<std::pair<size_t, size_t>> words;
	size_t q = 0;
	while (q < Text.size())
	{
		char c = Text[q];
		size_t end = q + 1;
		if (c == ' ' || c == '\t')
		{
			// A run of one kind: spaces and tabs never share a word.
			while (end < Text.size() && Text[end] == c)
				end++;
		}
		else if (c != '\n')
		{
			while (end < Text.size() && Text[end] != ' ' && Text[end] != '\t' && Text[end] != '\n')
				end++;
		}
		words.emplace_back(q, end);
		q = end;
	}
	return words;
}

void TextSpanLayout::CacheMetrics(BreakState& state, Canvas* canvas, size_t spanIndex)
{
	state.CachedSpan = (int)spanIndex;
	state.CachedMetrics = canvas->GetFontMetrics(Spans[spanIndex].font);
}

// Measures the bytes from start to end, which may cross several runs, and makes one piece per run
// with x counted from the start of the word. For "foobar" with "foo" and "bar" in two runs that is
// two pieces and two completed runs. "spanIndex" must be the run that holds "start"; the caller
// adds the completed runs to it to get the run of the next word.
TextSpanLayout::TextWord TextSpanLayout::MeasureWord(BreakState& state, Canvas* canvas, size_t start, size_t end, size_t spanIndex)
{
	TextWord word;
	word.start = start;
	word.end = end;
	// The cached metrics must belong to the run being measured. An earlier call may have moved the
	// cache on to a later run, as the trial measurements of AppendBrokenWord do when they start
	// again from the same place.
	if (spanIndex < Spans.size() && (int)spanIndex != state.CachedSpan)
		CacheMetrics(state, canvas, spanIndex);

	bool lineFeed = end == start + 1 && Text[start] == '\n';
	size_t r = start;
	double offset = 0.0;
	size_t i = spanIndex;
	while (r != end && i < Spans.size())
	{
		const TextSpan& span = Spans[i];
		size_t pieceEnd = std::min(end, span.end);
		// A line feed is measured as a space: it has the font's height but
		// no glyph of its own.
		std::string piece = lineFeed ? std::string(" ") : Slice(r, pieceEnd);
		double w = canvas->MeasureText(span.font, piece).width;

		word.width += w;
		word.height = std::max(word.height, state.CachedMetrics.height + state.CachedMetrics.external_leading);
		word.ascent = std::max(word.ascent, state.CachedMetrics.ascent);
		word.descent = std::max(word.descent, state.CachedMetrics.descent);

		TextBlock block;
		block.font = span.font;
		block.color = span.color;
		block.id = span.id;
		block.start = r;
		block.end = pieceEnd;
		block.ascent = state.CachedMetrics.ascent;
		block.descent = state.CachedMetrics.descent;
		block.x = offset;
		block.width = w;
		word.pieces.push_back(std::move(block));

		// Only a run that is used up counts as completed. A word that ends inside a run leaves the
		// index there for the next word.
		if (pieceEnd == span.end)
		{
			i++;
			word.spansCompleted++;
			if (i < Spans.size())
				CacheMetrics(state, canvas, i);
		}
		offset += w;
		r = pieceEnd;
	}
	return word;
}

void TextSpanLayout::AppendWord(BreakState& state, const TextWord& word)
{
	for (const TextBlock& piece : word.pieces)
	{
		// Works on a copy, with x turned from an offset in the word into one in the line.
		TextBlock block = piece;
		block.x = piece.x + state.PenX;
		state.CurrentLine.blocks.push_back(std::move(block));
	}
	state.PenX += word.width;
	state.CurrentLine.height = std::max(state.CurrentLine.height, word.height);
	state.CurrentLine.ascent = std::max(state.CurrentLine.ascent, word.ascent);
}

void TextSpanLayout::EndLine(BreakState& state)
{
	// Trailing white space takes no width: the line ends at its last visible
	// block.
	state.CurrentLine.width = state.PenX;
	for (auto it = state.CurrentLine.blocks.rbegin(); it != state.CurrentLine.blocks.rend(); ++it)
	{
		std::string text = Slice(it->start, it->end);
		bool visible = std::any_of(text.begin(), text.end(), [](char c) { return !IsWhiteSpace(c); });
		if (visible)
		{
			// Alignment works with this width, so spaces that hang past the edge do not shift the
			// visible text.
			state.CurrentLine.width = it->x + it->width;
			break;
		}
		it->width = 0.0;
	}
	Place().Lines.push_back(std::move(state.CurrentLine));
	// The line was moved from, so the next one starts from a fresh object with the pen back at the
	// left.
	state.CurrentLine = TextLine();
	state.PenX = 0.0;
}

void TextSpanLayout::BreakLines(Canvas* canvas, double maxWidth)
{
	if (Spans.Extra)
		Spans.Extra->Lines.clear();
	// Without runs there are no lines at all. With at least one run there is at least one line,
	// even for an empty text, because of the EndLine after the loop.
	if (Spans.empty())
		return;

	BreakState state;
	size_t spanIndex = 0;

	for (const auto& [start, end] : SplitWords())
	{
		// Remembers the run the word starts in, since the index moves past the word right away and
		// AppendBrokenWord has to measure from the start again.
		size_t wordSpan = spanIndex;
		TextWord word = MeasureWord(state, canvas, start, end, spanIndex);
		spanIndex += word.spansCompleted;

		char first = Text[start];
		if (first == '\n')
		{
			// The line feed adds its height but no block, so a blank line is still as tall as its
			// font.
			state.CurrentLine.height = std::max(state.CurrentLine.height, word.height);
			state.CurrentLine.ascent = std::max(state.CurrentLine.ascent, word.ascent);
			EndLine(state);
		}
		else if (state.PenX + word.width <= maxWidth)
		{
			AppendWord(state, word);
		}
		else if (first == ' ')
		{
			// Spaces may hang past the width.
			AppendWord(state, word);
		}
		else if (BreakLongWords && word.width > maxWidth)
		{
			// A word that has to be split starts on a line of its own. Its last piece leaves that
			// line open, so the words after it can follow there.
			if (state.PenX > 0.0)
				EndLine(state);
			AppendBrokenWord(state, canvas, start, end, wordSpan, maxWidth);
		}
		else
		{
			// A word wider than the width is not split: alone at the start
			// of a line it stays there.
			if (!(word.width > maxWidth && state.PenX == 0.0))
				EndLine(state);
			AppendWord(state, word);
		}
	}
	EndLine(state);
}

// Puts as many characters on each line as fit and ends each line but the last. Each round cuts at
// least one character after "pos", so the loop finishes even when the width is smaller than a
// single character.
void TextSpanLayout::AppendBrokenWord(BreakState& state, Canvas* canvas, size_t start, size_t end, size_t spanIndex, double maxWidth)
{
	size_t pos = start;
	while (pos < end)
	{
		// The places between characters after pos, found only as far as the
		// search below asks: a line takes a small part of a long word.
		std::vector<size_t> cuts;
		// Makes sure that cuts[k], the end of the piece with k + 1 characters, is known; false
		// when the word has fewer. Continuation bytes are stepped over so that no cut splits a
		// UTF-8 character.
		auto reaches = [&](size_t k) {
			while (cuts.size() <= k)
			{
				size_t i = cuts.empty() ? pos : cuts.back();
				if (i >= end)
					return false;
				for (i++; i < end && !IsCharacterStart(Text[i]); i++)
				{
				}
				cuts.push_back(i);
			}
			return true;
		};
		auto fits = [&](size_t k) { return MeasureWord(state, canvas, pos, cuts[k], spanIndex).width <= maxWidth; };

		// The most characters that fit, at least one even where that one is
		// wider than the width: doubling steps find a count that does not
		// fit, halving ones the last that does.
		size_t low = 0;
		size_t high = 0;
		for (size_t step = 1;; step *= 2)
		{
			if (!reaches(low + step))
			{
				high = cuts.size();
				break;
			}
			if (!fits(low + step))
			{
				high = low + step;
				break;
			}
			low += step;
		}
		while (high - low > 1)
		{
			size_t middle = low + (high - low) / 2;
			if (fits(middle))
				low = middle;
			else
				high = middle;
		}
		reaches(low);
		size_t cut = cuts[low];

		if (cut < end)
		{
			// Prefers to break a path after a slash or backslash, as long as the line stays at
			// least half full. With a width of 100 and 10 per character, "aaaaaa/bbbbbb" would be
			// cut after 10 characters; the slash gives a piece of 7 characters, 70 wide, so the
			// line ends after it. A slash after two characters would give only 30 and the cut
			// stays at 10.
			for (size_t i = cut - 1; i > pos; i--)
			{
				char c = Text[i - 1];
				if (c != '/' && c != '\\')
					continue;
				if (MeasureWord(state, canvas, pos, i, spanIndex).width >= maxWidth * 0.5)
					cut = i;
				break;
			}
		}

		TextWord piece = MeasureWord(state, canvas, pos, cut, spanIndex);
		spanIndex += piece.spansCompleted;
		AppendWord(state, piece);
		pos = cut;
		if (pos < end)
			EndLine(state);
	}
}

void TextSpanLayout::Layout(Canvas* canvas, double width)
{
	// Breaking gives the blocks new offsets from the left edge, which is why the shifts below can
	// simply be added each time.
	BreakLines(canvas, width);
	if (!Spans.Extra)
		return;

	std::vector<TextLine>& lines = Spans.Extra->Lines;
	switch (TextAlign(Alignment))
	{
	case TextAlign::right:
		for (TextLine& line : lines)
		{
			// Never negative, so a line wider than the layout starts at the left edge instead of
			// before it. For a width of 200 and a line of 120, right alignment shifts by 80 and
			// centring by 40.
			double free = std::max(0.0, width - line.width);
			for (TextBlock& block : line.blocks)
				block.x += free;
		}
		break;
	case TextAlign::center:
		for (TextLine& line : lines)
		{
			double shift = std::max(0.0, (width - line.width) * 0.5);
			for (TextBlock& block : line.blocks)
				block.x += shift;
		}
		break;
	case TextAlign::justify:
		if (lines.size() >= 2)
		{
			// The last line keeps its natural spacing. In the others the free width is handed out
			// in equal steps over the blocks, those of spaces included: 30 free over four blocks
			// shifts them by 0, 10, 20 and 30. Fewer than two blocks are skipped, as the division
			// would be by zero.
			for (size_t l = 0; l + 1 < lines.size(); l++)
			{
				TextLine& line = lines[l];
				size_t count = line.blocks.size();
				if (count < 2)
					continue;
				double free = std::max(0.0, width - line.width);
				for (size_t j = 0; j < count; j++)
					line.blocks[j].x += (double)j * free / (double)(count - 1);
			}
		}
		break;
	default:
		break;
	}
}

Size TextSpanLayout::GetPreferredSize(Canvas* canvas)
{
	// This replaces the lines of an earlier Layout with unwrapped, unaligned ones, so Layout has
	// to run again before drawing at a given width.
	BreakLines(canvas, UnboundedWidth);
	Rect box = GetBoundingBox();
	return Size(box.width, box.height);
}

Rect TextSpanLayout::GetBoundingBox() const
{
	// The limits start out reversed, so the first block found replaces all of them.
	double minX = UnboundedWidth, minY = UnboundedWidth;
	double maxX = -UnboundedWidth, maxY = -UnboundedWidth;
	bool any = false;
	const Point& position = GetPosition();
	double y = position.y;
	for (const TextLine& line : GetLines())
	{
		// A line without blocks does not widen the box but still moves y down. A blank line
		// between two lines of text therefore counts towards the height, while one after the last
		// text does not.
		if (!line.blocks.empty())
		{
			for (const TextBlock& block : line.blocks)
			{
				double left = position.x + block.x;
				double right = left + block.width;
				minX = std::min(minX, left);
				maxX = std::max(maxX, right);
			}
			minY = std::min(minY, y);
			maxY = std::max(maxY, y + line.height);
			any = true;
		}
		y += line.height;
	}
	if (!any)
		return Rect(position.x, position.y, 0.0, 0.0);
	return Rect(minX, minY, maxX - minX, maxY - minY);
}

Size TextSpanLayout::GetSize() const
{
	Rect box = GetBoundingBox();
	return Size(box.width, box.height);
}

void TextSpanLayout::DrawLayout(Canvas* canvas) const
{
	const Point& position = GetPosition();
	double y = position.y;
	for (const TextLine& line : GetLines())
	{
		// Blocks are placed at the top of the line plus the line's largest ascent, so runs in
		// fonts of different sizes are drawn at the same y. The text is cut from the stored string
		// only now, by the ranges the blocks hold.
		for (const TextBlock& block : line.blocks)
			canvas->DrawText(block.font, Point(position.x + block.x, y + line.ascent), Slice(block.start, block.end), block.color);
		y += line.height;
	}
}
