// Text span layout over a software canvas whose fonts are made in the test:
// family "A" has 10-unit glyphs (ascent 8, descent 2, leading 1), family "B"
// 6-unit glyphs (ascent 12, descent 4, leading 2), so every width and height
// below can be worked out by hand.

#include "widgets/core/bitmapcanvas.h"
#include "widgets/core/textspanlayout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace
{
	// Every code point has a glyph: a one-pixel image at the pen on the
	// baseline and the family's advance.
	class FixedFontFile : public CanvasFontFile
	{
	public:
		FixedFontFile(int advance, CanvasFontFileMetrics metrics) : Advance(advance), Metrics(metrics) {}

		uint32_t GetGlyphIndex(uint32_t codepoint) override { return codepoint; }
		CanvasFontFileMetrics GetFontMetrics(double) override { return Metrics; }
		CanvasGlyphImage LoadGlyph(uint32_t, double) override
		{
			CanvasGlyphImage image;
			image.advanceWidth = Advance * 3;
			image.width = 3;
			image.height = 1;
			image.coverage.assign(3, 255);
			return image;
		}

	private:
		int Advance;
		CanvasFontFileMetrics Metrics;
	};

	class FixedFontSource : public CanvasFontSource
	{
	public:
		std::vector<std::unique_ptr<CanvasFontFile>> OpenFamily(const std::string& family) override
		{
			std::vector<std::unique_ptr<CanvasFontFile>> files;
			if (family == "A")
				files.push_back(std::make_unique<FixedFontFile>(10, CanvasFontFileMetrics { 8, 2, 1 }));
			else if (family == "B")
				files.push_back(std::make_unique<FixedFontFile>(6, CanvasFontFileMetrics { 12, 4, 2 }));
			return files;
		}
	};

	// Remembers where each glyph was drawn and in which colour.
	class RecordingCanvas : public BitmapCanvas
	{
	public:
		struct Draw
		{
			float x;
			float y;
			Colorf color;
		};

		void DrawGlyph(CanvasTexture*, float x, float y, float, float, float, float, float, float, const Colorf& color) override
		{
			Draws.push_back({ x, y, color });
		}

		std::vector<Draw> Draws;
	};

	class TextLayout : public ::testing::Test
	{
	protected:
		void SetUp() override { CanvasFontSource::Set(std::make_unique<FixedFontSource>()); }
		void TearDown() override { CanvasFontSource::Set(nullptr); }

		RecordingCanvas Canvas;
		std::shared_ptr<Font> A = Font::Create("A", 10.0);
		std::shared_ptr<Font> B = Font::Create("B", 16.0);
		Colorf Red = Colorf(1.0f, 0.0f, 0.0f);
		Colorf Blue = Colorf(0.0f, 0.0f, 1.0f);
	};

	// The text of each block of each line, "|" between blocks and "/"
	// between lines.
	std::string Blocks(const TextSpanLayout& layout)
	{
		std::string out;
		for (size_t l = 0; l < layout.GetLines().size(); l++)
		{
			if (l)
				out += "/";
			const TextLine& line = layout.GetLines()[l];
			for (size_t b = 0; b < line.blocks.size(); b++)
			{
				if (b)
					out += "|";
				out += layout.GetText().substr(line.blocks[b].start, line.blocks[b].end - line.blocks[b].start);
			}
		}
		return out;
	}

	TEST_F(TextLayout, EmptyLayouts)
	{
		TextSpanLayout none;
		none.Layout(&Canvas, 100.0);
		EXPECT_TRUE(none.GetLines().empty());
		EXPECT_EQ(none.GetSize(), Size(0.0, 0.0));
		none.DrawLayout(&Canvas);
		EXPECT_TRUE(Canvas.Draws.empty());

		TextSpanLayout emptyRun;
		emptyRun.AddText("", A, Red);
		emptyRun.SetPosition(Point(4.0, 5.0));
		emptyRun.Layout(&Canvas, 100.0);
		ASSERT_EQ(emptyRun.GetLines().size(), 1u);
		EXPECT_TRUE(emptyRun.GetLines()[0].blocks.empty());
		EXPECT_EQ(emptyRun.GetSize(), Size(0.0, 0.0));
		EXPECT_EQ(emptyRun.GetBoundingBox(), Rect(4.0, 5.0, 0.0, 0.0));
	}

	TEST_F(TextLayout, BreaksLines)
	{
		struct Case
		{
			const char* text;
			double width;
			const char* blocks;
			std::vector<double> lineWidths;
			Size size;
		};
		const Case cases[] =
		{
			// The first word and its space fit, the second word does not:
			// the trailing space takes no width.
			{ "ab cd", 45.0, "ab| /cd", { 20.0, 20.0 }, Size(20.0, 22.0) },
			{ "ab cd", 50.0, "ab| |cd", { 50.0 }, Size(50.0, 11.0) },
			// Spaces hang past the width.
			{ "ab   cd", 25.0, "ab|   /cd", { 20.0, 20.0 }, Size(20.0, 22.0) },
			// A word wider than the width stays whole, alone on its line.
			{ "abcdef ghijkl", 30.0, "abcdef| /ghijkl", { 60.0, 60.0 }, Size(60.0, 22.0) },
			// Tabs are words like any other: they wrap, and never join spaces.
			{ "ab\t\tcd", 35.0, "ab/\t\t/cd", { 20.0, 20.0, 20.0 }, Size(20.0, 33.0) },
			{ "a  \tb", 1000.0, "a|  |\t|b", { 50.0 }, Size(50.0, 11.0) },
			// Line feeds end lines and add no block; an empty line keeps the
			// font's height and leading and counts between lines with text.
			{ "a\n\nb", 1000.0, "a//b", { 10.0, 0.0, 10.0 }, Size(10.0, 33.0) },
			// A text ending in a line feed ends with an empty line of height
			// 0, outside the box.
			{ "a\n", 1000.0, "a/", { 10.0, 0.0 }, Size(10.0, 11.0) },
			// A line of white space only keeps its pen width, its blocks none.
			{ "   ", 1000.0, "   ", { 30.0 }, Size(0.0, 11.0) },
			// Carriage returns and UTF-8 bytes belong to words.
			{ "a\r\nb\xc3\xa9 c", 1000.0, "a\r/b\xc3\xa9| |c", { 20.0, 40.0 }, Size(40.0, 22.0) },
		};
		for (const Case& c : cases)
		{
			TextSpanLayout layout;
			layout.AddText(c.text, A, Red);
			layout.Layout(&Canvas, c.width);
			EXPECT_EQ(Blocks(layout), c.blocks) << c.text;
			std::vector<double> widths;
			for (const TextLine& line : layout.GetLines())
				widths.push_back(line.width);
			EXPECT_EQ(widths, c.lineWidths) << c.text;
			EXPECT_EQ(layout.GetSize(), c.size) << c.text;
		}
	}

	TEST_F(TextLayout, BreaksLongWordsWhenAsked)
	{
		struct Case
		{
			const char* text;
			double width;
			const char* blocks;
			std::vector<double> lineWidths;
		};
		const Case cases[] =
		{
			{ "abcdefgh", 30.0, "abc/def/gh", { 30.0, 30.0, 20.0 } },
			// The long word starts a line of its own; its last piece takes
			// the words after it as any line does.
			{ "x abcdefgh y", 30.0, "x| /abc/def/gh| /y", { 10.0, 30.0, 30.0, 20.0, 10.0 } },
			// A word that fits a line of its own is not broken.
			{ "x abc", 30.0, "x| /abc", { 10.0, 30.0 } },
			// After a folder separator where that line keeps half the width.
			{ "C:\\Games\\UnrealTournament", 100.0, "C:\\Games\\/UnrealTour/nament", { 90.0, 100.0, 60.0 } },
			{ "/usr/local/share", 80.0, "/usr//local//share", { 50.0, 60.0, 50.0 } },
			// A separator too near the start is passed over.
			{ "a\\bcdefghijk", 60.0, "a\\bcde/fghijk", { 60.0, 60.0 } },
			// A character wider than the width still makes progress.
			{ "abc", 5.0, "a/b/c", { 10.0, 10.0, 10.0 } },
			// Breaks fall between characters, never inside one.
			{ "\xc3\xa9\xc3\xa9\xc3\xa9", 20.0, "\xc3\xa9\xc3\xa9/\xc3\xa9", { 20.0, 10.0 } },
		};
		for (const Case& c : cases)
		{
			TextSpanLayout layout;
			layout.AddText(c.text, A, Red);
			layout.SetBreakLongWords(true);
			layout.Layout(&Canvas, c.width);
			EXPECT_EQ(Blocks(layout), c.blocks) << c.text;
			std::vector<double> widths;
			for (const TextLine& line : layout.GetLines())
				widths.push_back(line.width);
			EXPECT_EQ(widths, c.lineWidths) << c.text;
		}

		// A word across two runs breaks where the widths of both say, and
		// each piece keeps its run's font.
		TextSpanLayout runs;
		runs.AddText("abc", A, Red);
		runs.AddText("def", B, Blue);
		runs.SetBreakLongWords(true);
		runs.Layout(&Canvas, 40.0);
		EXPECT_EQ(Blocks(runs), "abc|d/ef");
		ASSERT_EQ(runs.GetLines().size(), 2u);
		EXPECT_EQ(runs.GetLines()[0].width, 36.0);
		EXPECT_EQ(runs.GetLines()[0].blocks[1].font, B);
		EXPECT_EQ(runs.GetLines()[1].blocks[0].font, B);
		EXPECT_EQ(runs.GetLines()[1].blocks[0].x, 0.0);
		EXPECT_EQ(runs.GetLines()[1].width, 12.0);
	}

	TEST_F(TextLayout, LineGeometry)
	{
		TextSpanLayout layout;
		layout.AddText("ab cd", A, Red, 7);
		layout.Layout(&Canvas, 45.0);
		const std::vector<TextLine>& lines = layout.GetLines();
		ASSERT_EQ(lines.size(), 2u);
		EXPECT_EQ(lines[0].height, 11.0);
		EXPECT_EQ(lines[0].ascent, 8.0);
		ASSERT_EQ(lines[0].blocks.size(), 2u);
		EXPECT_EQ(lines[0].blocks[1].x, 20.0);
		EXPECT_EQ(lines[0].blocks[1].width, 0.0);
		EXPECT_EQ(lines[1].blocks[0].x, 0.0);
		EXPECT_EQ(lines[1].blocks[0].width, 20.0);
		EXPECT_EQ(lines[1].blocks[0].ascent, 8.0);
		EXPECT_EQ(lines[1].blocks[0].descent, 2.0);
		EXPECT_EQ(lines[1].blocks[0].id, 7);
		EXPECT_EQ(lines[1].blocks[0].color, Red);
	}

	TEST_F(TextLayout, RunsOfDifferentFonts)
	{
		// One word across two runs: two blocks with their own fonts, and the
		// line takes the larger metrics.
		TextSpanLayout layout;
		layout.AddText("xx ab", A, Red);
		layout.AddText("cd", B, Blue, 3);
		layout.Layout(&Canvas, 40.0);
		EXPECT_EQ(Blocks(layout), "xx| /ab|cd");
		const TextLine& second = layout.GetLines().at(1);
		EXPECT_EQ(second.blocks[0].font, A);
		EXPECT_EQ(second.blocks[1].font, B);
		EXPECT_EQ(second.blocks[1].x, 20.0);
		EXPECT_EQ(second.blocks[1].width, 12.0);
		EXPECT_EQ(second.blocks[1].ascent, 12.0);
		EXPECT_EQ(second.blocks[1].id, 3);
		EXPECT_EQ(second.blocks[1].color, Blue);
		EXPECT_EQ(second.width, 32.0);
		EXPECT_EQ(second.height, 18.0);
		EXPECT_EQ(second.ascent, 12.0);
		EXPECT_EQ(layout.GetLines()[0].height, 11.0);

		// An empty run between two others still gives its metrics to the
		// word it lies in.
		TextSpanLayout empty;
		empty.AddText("a", A, Red);
		empty.AddText("", B, Blue);
		empty.AddText("b", A, Red);
		empty.Layout(&Canvas, 100.0);
		ASSERT_EQ(empty.GetLines().size(), 1u);
		EXPECT_EQ(Blocks(empty), "a||b");
		EXPECT_EQ(empty.GetLines()[0].height, 18.0);
		EXPECT_EQ(empty.GetLines()[0].width, 20.0);
	}

	TEST_F(TextLayout, Alignment)
	{
		struct Case
		{
			TextAlign align;
			const char* text;
			double width;
			std::vector<double> xs; // of every block, line after line
		};
		const Case cases[] =
		{
			{ TextAlign::left, "ab", 50.0, { 0.0 } },
			{ TextAlign::right, "ab", 50.0, { 30.0 } },
			{ TextAlign::right, "abcdef", 30.0, { 0.0 } },
			{ TextAlign::center, "ab", 50.0, { 15.0 } },
			{ TextAlign::center, "abcdef", 30.0, { 0.0 } },
			{ (TextAlign)9, "ab", 50.0, { 0.0 } },
			// The trailing space is not part of the line's width.
			{ TextAlign::right, "ab cd", 45.0, { 25.0, 45.0, 25.0 } },
			// Justify spreads the free width over the gaps of every line but
			// the last; white-space blocks count.
			{ TextAlign::justify, "aa bb cc dd", 75.0, { 0.0, 20.0 + 25.0 / 3.0, 30.0 + 50.0 / 3.0, 75.0, 0.0, 20.0, 30.0 } },
			{ TextAlign::justify, "abcdefgh\nij", 50.0, { 0.0, 0.0 } },
			{ TextAlign::justify, "aa bb", 100.0, { 0.0, 20.0, 30.0 } },
		};
		for (const Case& c : cases)
		{
			TextSpanLayout layout;
			layout.AddText(c.text, A, Red);
			layout.SetAlign(c.align);
			layout.Layout(&Canvas, c.width);
			std::vector<double> xs;
			for (const TextLine& line : layout.GetLines())
				for (const TextBlock& block : line.blocks)
					xs.push_back(block.x);
			ASSERT_EQ(xs.size(), c.xs.size()) << c.text;
			for (size_t i = 0; i < xs.size(); i++)
				EXPECT_DOUBLE_EQ(xs[i], c.xs[i]) << c.text << " block " << i;
		}
	}

	TEST_F(TextLayout, PreferredSizeIsOneLine)
	{
		TextSpanLayout layout;
		layout.AddText("ab cd ", A, Red);
		layout.AddText("ef", B, Blue);
		layout.SetAlign(TextAlign::right);
		layout.SetPosition(Point(100.0, 100.0));
		EXPECT_EQ(layout.GetPreferredSize(&Canvas), Size(72.0, 18.0));
		ASSERT_EQ(layout.GetLines().size(), 1u);
		// Unaligned: the first block stays at the left.
		EXPECT_EQ(layout.GetLines()[0].blocks[0].x, 0.0);
		EXPECT_EQ(layout.GetBoundingBox(), Rect(100.0, 100.0, 72.0, 18.0));
	}

	TEST_F(TextLayout, DrawsEachBlockAtItsBaseline)
	{
		TextSpanLayout layout;
		layout.AddText("ab ", A, Red);
		layout.AddText("c", B, Blue);
		layout.AddText("\nd", A, Red);
		layout.SetPosition(Point(5.0, 7.0));
		layout.Layout(&Canvas, 1000.0);
		ASSERT_EQ(layout.GetLines().size(), 2u);
		layout.DrawLayout(&Canvas);

		// Line 1: ascent 12 (from B), height 18; line 2 starts 18 lower.
		struct Expected
		{
			float x;
			float y;
			Colorf color;
		};
		const Expected expected[] =
		{
			{ 5.0f, 19.0f, Red }, { 15.0f, 19.0f, Red }, { 25.0f, 19.0f, Red }, { 35.0f, 19.0f, Blue },
			{ 5.0f, 33.0f, Red },
		};
		ASSERT_EQ(Canvas.Draws.size(), std::size(expected));
		for (size_t i = 0; i < std::size(expected); i++)
		{
			EXPECT_EQ(Canvas.Draws[i].x, expected[i].x) << i;
			EXPECT_EQ(Canvas.Draws[i].y, expected[i].y) << i;
			EXPECT_EQ(Canvas.Draws[i].color, expected[i].color) << i;
		}
	}

	TEST_F(TextLayout, LinesChangeOnlyAtTheNextLayout)
	{
		TextSpanLayout layout;
		layout.AddText("ab", A, Red);
		layout.SetAlign(TextAlign::center);
		layout.SetPosition(Point(1.0, 2.0));
		layout.Layout(&Canvas, 40.0);
		layout.AddText(" cd", A, Red);
		EXPECT_EQ(Blocks(layout), "ab");

		TextSpanLayout copy = layout;
		copy.Layout(&Canvas, 1000.0);
		EXPECT_EQ(Blocks(copy), "ab| |cd");
		EXPECT_EQ(Blocks(layout), "ab");

		// Clear keeps position and alignment.
		layout.Clear();
		EXPECT_TRUE(layout.GetLines().empty());
		EXPECT_EQ(layout.GetText(), "");
		layout.AddText("ab", A, Red);
		layout.Layout(&Canvas, 40.0);
		EXPECT_EQ(layout.GetBoundingBox(), Rect(11.0, 2.0, 20.0, 11.0));
	}
	// SetText ends as Clear then AddText would, whatever the layout held;
	// with the font it already holds it takes no second reference.
	TEST_F(TextLayout, SetTextReplacesTheRuns)
	{
		Colorf negativeZero = Colorf(-0.0f, 0.0f, 1.0f);
		const struct
		{
			const char* name;
			std::vector<std::tuple<std::string, std::shared_ptr<Font>, Colorf, int>> runs;
			bool laidOut;
		} cases[] = {
			{ "empty", {}, false },
			{ "one run, same font and colour", { { "old words here", A, Red, -1 } }, true },
			{ "one run, other font, colour and id", { { "x", B, Blue, 7 } }, true },
			{ "one run, colour differing only in sign", { { "x", A, negativeZero, -1 } }, false },
			{ "two runs", { { "ab ", A, Red, -1 }, { "cd", B, Blue, 3 } }, true },
		};
		for (const auto& c : cases)
		{
			for (const auto& [text, font, color, id] : { std::tuple<std::string, std::shared_ptr<Font>, Colorf, int>{ "new text", A, Blue, -1 }, { "", B, Colorf(-0.0f, 0.0f, 1.0f), 5 } })
			{
				TextSpanLayout set;
				TextSpanLayout expected;
				for (TextSpanLayout* layout : { &set, &expected })
				{
					layout->SetAlign(TextAlign::right);
					layout->SetPosition(Point(3.0, 4.0));
					for (const auto& [runText, runFont, runColor, runId] : c.runs)
						layout->AddText(runText, runFont, runColor, runId);
					if (c.laidOut)
						layout->Layout(&Canvas, 30.0);
				}
				set.SetText(text, font, color, id);
				expected.Clear();
				expected.AddText(text, font, color, id);

				SCOPED_TRACE(std::string(c.name) + " -> \"" + text + "\"");
				EXPECT_EQ(set.GetText(), expected.GetText());
				EXPECT_TRUE(set.GetLines().empty());
				EXPECT_EQ(set.GetPosition(), Point(3.0, 4.0));
				EXPECT_EQ(set.GetAlign(), TextAlign::right);
				ASSERT_EQ(set.GetSpans().size(), 1u);
				const TextSpan& span = set.GetSpans()[0];
				const TextSpan& want = expected.GetSpans()[0];
				EXPECT_EQ(span.font, want.font);
				EXPECT_EQ(std::memcmp(&span.color, &want.color, sizeof(Colorf)), 0);
				EXPECT_EQ(span.start, want.start);
				EXPECT_EQ(span.end, want.end);
				EXPECT_EQ(span.id, want.id);

				set.Layout(&Canvas, 30.0);
				expected.Layout(&Canvas, 30.0);
				EXPECT_EQ(Blocks(set), Blocks(expected));
				EXPECT_EQ(set.GetBoundingBox(), expected.GetBoundingBox());
			}
		}

		// Refilled with its own font, a layout holds one reference to it, as
		// before.
		TextSpanLayout layout;
		layout.AddText("first", A, Red);
		long references = A.use_count();
		layout.SetText("second", A, Red);
		EXPECT_EQ(A.use_count(), references);
		layout.SetText("third", B, Red);
		EXPECT_EQ(A.use_count(), references - 1);
		EXPECT_EQ(layout.GetText(), "third");
	}
	// Everything a layout holds, as text: runs, lines with their blocks and
	// the position.
	std::string Dump(const TextSpanLayout& layout)
	{
		std::string out = "text '" + layout.GetText() + "' at " + std::to_string(layout.GetPosition().x) + "," + std::to_string(layout.GetPosition().y);
		for (const TextSpan& span : layout.GetSpans())
			out += " run " + std::to_string(span.start) + "-" + std::to_string(span.end) + " id " + std::to_string(span.id) + " font " + std::to_string((uintptr_t)span.font.get()) + " colour " + std::to_string(span.color.r) + "," + std::to_string(span.color.b);
		for (const TextLine& line : layout.GetLines())
		{
			out += " / line " + std::to_string(line.width) + "x" + std::to_string(line.height);
			for (const TextBlock& block : line.blocks)
				out += " [" + std::to_string(block.start) + "-" + std::to_string(block.end) + " at " + std::to_string(block.x) + "]";
		}
		return out;
	}

	// Copies and moves of layouts with none, one and several runs, laid out
	// and placed or not: a copy holds the same and stays apart from the
	// original; a layout moved into holds what the original held.
	TEST_F(TextLayout, CopiesAndMovesKeepRunsLinesAndPosition)
	{
		const std::vector<std::vector<std::string>> runSets = { {}, { "one run" }, { "ab ", "cd" }, { "a", "b c", "d" } };
		for (const auto& runs : runSets)
		{
			for (int state = 0; state < 3; state++)
			{
				TextSpanLayout original;
				for (size_t i = 0; i < runs.size(); i++)
					original.AddText(runs[i], i % 2 ? B : A, i % 2 ? Blue : Red, (int)i);
				if (state >= 1)
					original.Layout(&Canvas, 25.0);
				if (state >= 2)
					original.SetPosition(Point(7.0, 9.0));
				std::string before = Dump(original);
				SCOPED_TRACE(before);
				EXPECT_EQ(original.GetSpans().size(), runs.size());

				TextSpanLayout copy = original;
				EXPECT_EQ(Dump(copy), before);
				TextSpanLayout assigned;
				assigned.AddText("to be replaced", B, Blue);
				assigned.Layout(&Canvas, 100.0);
				assigned = original;
				EXPECT_EQ(Dump(assigned), before);

				// Changing the copy leaves the original as it was.
				copy.AddText(" more", A, Red);
				copy.SetPosition(Point(1.0, 1.0));
				copy.Layout(&Canvas, 1000.0);
				EXPECT_EQ(Dump(original), before);
				EXPECT_EQ(copy.GetSpans().size(), runs.size() + 1);

				TextSpanLayout moved = std::move(assigned);
				EXPECT_EQ(Dump(moved), before);
				TextSpanLayout moveAssigned;
				moveAssigned.AddText("x", A, Red);
				moveAssigned.AddText("y", B, Red);
				moveAssigned = std::move(moved);
				EXPECT_EQ(Dump(moveAssigned), before);

				// Cleared and filled again, the layout holds only the new run.
				original.Clear();
				original.AddText("new", B, Red, 4);
				ASSERT_EQ(original.GetSpans().size(), 1u);
				EXPECT_EQ(original.GetSpans()[0].font, B);
				EXPECT_EQ(original.GetSpans()[0].end, 3u);
				EXPECT_EQ(original.GetSpans()[0].id, 4);
				EXPECT_TRUE(original.GetLines().empty());
			}
		}
	}

	// Each block's text and where it starts on its line.
	std::string PlacedBlocks(const TextSpanLayout& layout)
	{
		std::string out;
		for (const TextLine& line : layout.GetLines())
		{
			out += "/";
			for (const TextBlock& block : line.blocks)
				out += " " + layout.GetText().substr(block.start, block.end - block.start) + "@" + std::to_string(block.x);
		}
		return out;
	}

	// The alignment and long-word breaking are set apart from the runs: no
	// change of the runs, lines or position (a first, second and third run,
	// a refill, a clear, a layout, a copy or a move) touches them, and a
	// layout keeps drawing by them afterwards.
	TEST_F(TextLayout, AlignmentAndLongWordBreakingOutlastEveryChangeOfRuns)
	{
		const struct
		{
			const char* name;
			void (*change)(TextSpanLayout& layout, RecordingCanvas* canvas, const std::shared_ptr<Font>& a, const std::shared_ptr<Font>& b);
		} changes[] = {
			{ "a first run", [](TextSpanLayout& l, RecordingCanvas*, const std::shared_ptr<Font>& a, const std::shared_ptr<Font>&) { l.AddText("abcdefgh", a, Colorf(1, 0, 0)); } },
			{ "a second and third run", [](TextSpanLayout& l, RecordingCanvas*, const std::shared_ptr<Font>& a, const std::shared_ptr<Font>& b) {
				 l.AddText("abcdefgh", a, Colorf(1, 0, 0), 1);
				 l.AddText("ij", b, Colorf(0, 0, 1), 2);
				 l.AddText("klmnopqr", a, Colorf(0, 1, 0), 3);
			 } },
			{ "a refill over several runs", [](TextSpanLayout& l, RecordingCanvas*, const std::shared_ptr<Font>& a, const std::shared_ptr<Font>& b) {
				 l.AddText("ab", a, Colorf(1, 0, 0));
				 l.AddText("cd", b, Colorf(1, 0, 0));
				 l.SetText("abcdefgh", b, Colorf(0, 0, 1), 9);
			 } },
			{ "a clear after a layout", [](TextSpanLayout& l, RecordingCanvas* c, const std::shared_ptr<Font>& a, const std::shared_ptr<Font>&) {
				 l.AddText("abcdefgh", a, Colorf(1, 0, 0));
				 l.Layout(c, 35.0);
				 l.Clear();
				 l.AddText("abcdefgh", a, Colorf(1, 0, 0));
			 } },
			{ "a position", [](TextSpanLayout& l, RecordingCanvas*, const std::shared_ptr<Font>& a, const std::shared_ptr<Font>&) {
				 l.SetPosition(Point(2.0, 3.0));
				 l.AddText("abcdefgh", a, Colorf(1, 0, 0));
			 } },
			{ "a copy and a move", [](TextSpanLayout& l, RecordingCanvas* c, const std::shared_ptr<Font>& a, const std::shared_ptr<Font>& b) {
				 l.AddText("abcd", a, Colorf(1, 0, 0));
				 l.AddText("efgh", b, Colorf(1, 0, 0));
				 l.Layout(c, 35.0);
				 TextSpanLayout copy = l;
				 l = TextSpanLayout();
				 l = std::move(copy);
			 } },
		};
		const TextAlign aligns[] = { TextAlign::left, TextAlign::right, TextAlign::center, TextAlign::justify, (TextAlign)9, (TextAlign)-7 };
		for (const auto& c : changes)
		{
			for (TextAlign align : aligns)
			{
				for (bool breakWords : { false, true })
				{
					TextSpanLayout layout;
					layout.SetAlign(align);
					layout.SetBreakLongWords(breakWords);
					c.change(layout, &Canvas, A, B);
					SCOPED_TRACE(std::string(c.name) + ", alignment " + std::to_string((int)align) + (breakWords ? ", breaking" : ""));
					EXPECT_EQ(layout.GetAlign(), align);
					EXPECT_EQ(layout.GetBreakLongWords(), breakWords);

					// The same runs set up with the settings last lay out alike.
					TextSpanLayout fresh;
					c.change(fresh, &Canvas, A, B);
					fresh.SetAlign(align);
					fresh.SetBreakLongWords(breakWords);
					layout.Layout(&Canvas, 35.0);
					fresh.Layout(&Canvas, 35.0);
					EXPECT_EQ(PlacedBlocks(layout), PlacedBlocks(fresh));
					EXPECT_FALSE(layout.GetLines().empty());
				}
			}
		}

		// An alignment beyond what the layout keeps lays out as left, as any
		// other unknown value does.
		TextSpanLayout far;
		far.SetAlign((TextAlign)1000);
		far.AddText("ab", A, Red);
		far.Layout(&Canvas, 50.0);
		EXPECT_EQ(PlacedBlocks(far), "/ ab@" + std::to_string(0.0));
	}
}
