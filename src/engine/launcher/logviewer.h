#pragma once

#include "core/array.h"
#include "core/logger.h"
#include "widgets/core/textspanlayout.h"
#include "widgets/core/widget.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>

class Font;
class Scrollbar;

// A log time in seconds as the fatal-error report prints it: whole
// milliseconds (truncated toward zero), at least four digits, a point before
// the last three ("0.000", "0.062", "2.250"). A negative time keeps its sign
// in front; a time that is no number prints as "0.000".
std::string FormatLogTime(float seconds);

// The source a log line shows: its own, or "<Quorvel Engine>" for a line
// logged outside script code (as the log file writes it).
const std::string& LogLineSource(const LogMessageLine& line);

// The scrolling view of the fatal-error window: one row per log line (time,
// source and text in three columns), then a spacer, "Execution could not
// continue." and the lines of the error message. Text wraps within its
// column, a word too long for it (a path) over several lines. The source
// column takes 30% of the text width, at least 150 and at most 400 units.
// The scroll position is the index of the entry that sits at the bottom
// edge; the view opens at the last one. Painting walks up from there and
// stops at the top edge, so its cost does not grow with the length of the
// log.
class LogViewer : public Widget
{
public:
	// The entries of the view, from the top.
	struct LogEntry
	{
		TextSpanLayout Time;
		TextSpanLayout Source;
		TextSpanLayout Text;
	};

	explicit LogViewer(Widget* parent);
	~LogViewer() override;

	// Replaces all entries and scrolls to the last one.
	void ShowLog(const std::string& message, const std::list<LogMessageLine>& lines);

	// Moves the position down by n entries, stopping at the last one.
	void ScrollDown(int n);
	// Moves the position up by n entries, stopping at the first one.
	void ScrollUp(int n);

	Scrollbar* GetScrollbar() const { return ScrollbarObj; }
	// The log rows, then the extra rows (spacer, the line that ends the run,
	// the message's lines).
	const Array<LogEntry>& GetLogEntries() const { return LogEntries; }
	const Array<TextSpanLayout>& GetExtraEntries() const { return ExtraEntries; }
	uint64_t GetEntryCount() const { return LogEntries.Size() + ExtraEntries.Size(); }

	// The content width that shows every entry without wrapping (the
	// scrollbar included), at most the limit: measuring stops there.
	double GetEntriesWidth(double limit);
	// The height of the entries wrapped in that content width, the last
	// ones first, at most the limit: measuring stops there.
	double GetEntriesHeight(double width, double limit);
	// Both without a limit.
	double GetPreferredWidth() override;
	double GetPreferredHeight(double width) override;

	// Where the text of the entries fits: the content width less the
	// scrollbar, and the left edge of a log row's text column.
	double GetTextWidth() const;
	double GetTextColumnLeft() const;

	void OnPaintFrame(Canvas* canvas) override;
	void OnPaint(Canvas* canvas) override;
	bool OnMouseWheel(const Point& pos, InputKey key) override;
	void OnKeyDown(InputKey key) override;
	void OnGeometryChanged() override;

private:
	void AddExtraEntry(const std::string& text, const std::shared_ptr<Font>& font, const Colorf& color);
	// Lays the entry out in the text width and answers its height.
	double LayoutEntry(Canvas* canvas, uint64_t index, double textWidth);

	Scrollbar* ScrollbarObj = nullptr;
	std::shared_ptr<Font> LargeFont;
	std::shared_ptr<Font> SmallFont;
	Array<LogEntry> LogEntries;
	Array<TextSpanLayout> ExtraEntries;
};
