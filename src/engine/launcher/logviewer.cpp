#include "launcher/logviewer.h"

#include "core/largepages.h"

#include "widgets/controls/scrollbar.h"
#include "widgets/core/canvas.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
	Colorf Rgb(int r, int g, int b)
	{
		return Colorf::fromRgba8(r, g, b);
	}

	const double TimeColumnWidth = 100.0;
	// The source column takes 30% of the view, between these widths.
	const double SourceColumnMinWidth = 150.0;
	const double SourceColumnMaxWidth = 400.0;

	double SourceColumnWidth(double textWidth)
	{
		return std::clamp(textWidth * 0.3, SourceColumnMinWidth, SourceColumnMaxWidth);
	}
}

namespace
{
	// The longest time text: a sign, 19 digits and the point.
	constexpr size_t LogTimeTextSize = 24;

	static_assert(std::endian::native == std::endian::little, "the time text is put together in a little-endian word");

	// The eight decimal digits of a value below 100,000,000 as text in a
	// word, the first digit in its lowest byte: the value is cut into halves
	// of four digits, each half into two pairs, each pair into two digits,
	// every step on all lanes of the word at once (each multiplication stays
	// within its lane).
	uint64_t EightDigits(uint32_t value)
	{
		const uint64_t quads = value / 10000 | uint64_t(value % 10000) << 32;
		const uint64_t high = (quads * 5243 >> 19) & 0x0000007F0000007F; // quads / 100
		const uint64_t pairs = high | (quads - high * 100) << 16;
		const uint64_t tens = (pairs * 103 >> 10) & 0x000F000F000F000F; // pairs / 10
		const uint64_t digits = tens | (pairs - tens * 10) << 8;
		return digits + 0x3030303030303030;
	}

	// The digits of a magnitude of milliseconds in the general way, for any
	// length; returns the length written.
	[[gnu::noinline]] size_t WriteLongLogTime(char* out, uint64_t magnitude)
	{
		// At least four digits, a point before the last three.
		char digits[LogTimeTextSize];
		size_t count = 4;
		char* end = std::to_chars(digits, digits + sizeof(digits), magnitude).ptr;
		if ((size_t)(end - digits) < count)
		{
			size_t written = (size_t)(end - digits);
			std::memmove(digits + count - written, digits, written);
			std::memset(digits, '0', count - written);
		}
		else
		{
			count = (size_t)(end - digits);
		}
		std::memcpy(out, digits, count - 3);
		out[count - 3] = '.';
		std::memcpy(out + count - 2, digits + count - 3, 3);
		return count + 1;
	}

	// A time far from the usual: no number, or 27 hours and more either way.
	[[gnu::noinline]] size_t WriteUnusualLogTime(char* out, double ms)
	{
		ms = std::trunc(ms);
		if (std::isnan(ms))
			ms = 0.0;
		// Far beyond any run's length; keeps the conversion defined.
		ms = std::clamp(ms, -1e18, 1e18);
		int64_t value = (int64_t)ms;
		size_t length = 0;
		if (value < 0)
			out[length++] = '-';
		return length + WriteLongLogTime(out + length, value < 0 ? (uint64_t)(-value) : (uint64_t)value);
	}

	// FormatLogTime into a buffer of LogTimeTextSize bytes; returns the
	// length. Bytes past the text may be written too.
	size_t WriteLogTime(char* out, float seconds)
	{
		const double ms = (double)seconds * 1000.0;
		if (!(std::fabs(ms) < 100000000.0)) [[unlikely]]
			return WriteUnusualLogTime(out, ms);
		// The conversion truncates toward zero.
		const int32_t value = (int32_t)ms;
		const uint32_t magnitude = value < 0 ? uint32_t(-value) : uint32_t(value);
		size_t length = 0;
		if (value < 0)
			out[length++] = '-';

		// Below 27 hours, the same few steps for every time, in a register:
		// the eight digits of the milliseconds (five of seconds, three after
		// the point), the point put in, then the seconds' leading zeros
		// shifted out down to one digit. The text is then one store (two from
		// 10,000 seconds on).
		const uint64_t text = EightDigits(magnitude);
		const uint64_t withPoint = (text & 0xFFFFFFFFFF) | uint64_t('.') << 40 | (text >> 40) << 48;
		const uint64_t lastDigit = text >> 56;
		const unsigned skip = unsigned(magnitude < 10000) + unsigned(magnitude < 100000) + unsigned(magnitude < 1000000) + unsigned(magnitude < 10000000);
		// The last digit moves into the word as far as the skipped zeros
		// made room (in two shifts: none is as wide as the word).
		const uint64_t shifted = withPoint >> (8 * skip) | lastDigit << 32 << (32 - 8 * skip);
		std::memcpy(out + length, &shifted, 8);
		if (skip == 0)
			out[length + 8] = char(lastDigit);
		return length + 9 - skip;
	}
}

std::string FormatLogTime(float seconds)
{
	char text[LogTimeTextSize];
	return std::string(text, WriteLogTime(text, seconds));
}

const std::string& LogLineSource(const LogMessageLine& line)
{
	static const std::string engineSource = "<Quorvel Engine>";
	return line.Source.empty() ? engineSource : line.Source;
}

LogViewer::LogViewer(Widget* parent) : Widget(parent)
{
	LargeFont = Font::Create("Poppins", 17.0);
	SmallFont = Font::Create("Poppins", 13.0);
	SetNoncontentSizes(8.0, 8.0, 3.0, 8.0);
	ScrollbarObj = new Scrollbar(this);
	ScrollbarObj->OnScroll = [this]() { Update(); };
}

LogViewer::~LogViewer() = default;

void LogViewer::AddExtraEntry(const std::string& text, const std::shared_ptr<Font>& font, const Colorf& color)
{
	TextSpanLayout layout;
	layout.AddText(text, font, color);
	layout.SetBreakLongWords(true);
	ExtraEntries.Add(std::move(layout));
}

void LogViewer::ShowLog(const std::string& message, const std::list<LogMessageLine>& lines)
{
	ExtraEntries.Clear();

	// The entries of the log shown before are filled again in place: their
	// text and line buffers are reused, so that a refill costs the same per
	// line however long the log. Each column keeps its one font.
	const uint64_t kept = LogEntries.Size();
	if (lines.size() > kept)
	{
		// New rows are written at once: their pages are brought in with one
		// call rather than one fault each.
		LogEntries.Reserve(lines.size());
		PrefaultPages(LogEntries.Data + kept, size_t(lines.size() - kept) * sizeof(LogEntry));
	}
	LogEntries.Resize(lines.size());
	const Colorf timeColor = Rgb(200, 200, 200);
	const Colorf sourceColor = Rgb(170, 170, 255);
	const Colorf textColor = Rgb(255, 255, 255);
	// A long log's rows lie beyond the caches, and each row is read and
	// written in a few scattered steps: the lines of the row a few ahead are
	// asked for early, for writing, so that they arrive while this one is
	// filled.
	constexpr uint64_t RowsAhead = 8;
	const uint64_t count = LogEntries.Size();
	uint64_t index = 0;
	for (const LogMessageLine& line : lines)
	{
		if (index + RowsAhead < count)
		{
			const char* ahead = reinterpret_cast<const char*>(&LogEntries[index + RowsAhead]);
			for (size_t offset = 0; offset < sizeof(LogEntry); offset += 64)
				__builtin_prefetch(ahead + offset, 1);
			__builtin_prefetch(ahead + sizeof(LogEntry) - 1, 1);
		}

		char time[LogTimeTextSize];
		const std::string_view timeText(time, WriteLogTime(time, line.Time));

		LogEntry& entry = LogEntries[index++];
		entry.Time.SetText(timeText, SmallFont, timeColor);
		entry.Source.SetText(LogLineSource(line), SmallFont, sourceColor);
		entry.Text.SetText(line.Text, SmallFont, textColor);
		if (index > kept)
		{
			entry.Time.SetBreakLongWords(true);
			entry.Source.SetBreakLongWords(true);
			entry.Text.SetBreakLongWords(true);
		}
	}

	AddExtraEntry(" ", LargeFont, Rgb(255, 255, 170));
	AddExtraEntry("Execution could not continue.", LargeFont, Rgb(255, 170, 170));

	// One line per "\n"; a "\r" before it goes, an empty line keeps a line's
	// height, and a final "\n" adds nothing.
	size_t start = 0;
	while (start < message.size())
	{
		size_t end = message.find('\n', start);
		size_t next = end == std::string::npos ? message.size() : end + 1;
		if (end == std::string::npos)
			end = message.size();
		std::string line = message.substr(start, end - start);
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		if (line.empty())
			line = " ";
		AddExtraEntry(line, SmallFont, Rgb(255, 255, 170));
		start = next;
	}

	double total = (double)GetEntryCount();
	ScrollbarObj->SetRanges(0.0, total, 1.0, 100.0);
	ScrollbarObj->SetPosition(total - 1.0);
	Update();
}

void LogViewer::ScrollDown(int n)
{
	ScrollbarObj->SetPosition(std::min(ScrollbarObj->GetMax(), ScrollbarObj->GetPosition() + n));
	Update();
}

void LogViewer::ScrollUp(int n)
{
	ScrollbarObj->SetPosition(std::max(0.0, ScrollbarObj->GetPosition() - n));
	Update();
}

void LogViewer::OnPaintFrame(Canvas* canvas)
{
	Rect frame = GetFrameGeometry();
	canvas->FillRect(Rect::xywh(0.0, 0.0, frame.width, frame.height), Rgb(38, 38, 38));
}

double LogViewer::GetTextWidth() const
{
	return std::max(0.0, GetWidth() - ScrollbarObj->GetPreferredWidth());
}

double LogViewer::GetTextColumnLeft() const
{
	return TimeColumnWidth + SourceColumnWidth(GetTextWidth());
}

double LogViewer::LayoutEntry(Canvas* canvas, uint64_t index, double textWidth)
{
	uint64_t logCount = LogEntries.Size();
	if (index >= logCount)
	{
		TextSpanLayout& layout = ExtraEntries[index - logCount];
		layout.Layout(canvas, textWidth);
		return layout.GetSize().height;
	}
	double sourceWidth = SourceColumnWidth(textWidth);
	LogEntry& entry = LogEntries[index];
	entry.Time.Layout(canvas, TimeColumnWidth);
	entry.Source.Layout(canvas, sourceWidth);
	entry.Text.Layout(canvas, std::max(0.0, textWidth - TimeColumnWidth - sourceWidth));
	return std::max({ entry.Time.GetSize().height, entry.Source.GetSize().height, entry.Text.GetSize().height });
}

double LogViewer::GetEntriesWidth(double limit)
{
	Canvas* canvas = GetCanvas();
	double width = 0.0;
	for (uint64_t i = 0; i < GetEntryCount() && width < limit; i++)
	{
		if (i < LogEntries.Size())
		{
			LogEntry& entry = LogEntries[i];
			double source = std::min(entry.Source.GetPreferredSize(canvas).width + 10.0, SourceColumnMaxWidth);
			width = std::max(width, TimeColumnWidth + source + entry.Text.GetPreferredSize(canvas).width);
		}
		else
		{
			width = std::max(width, ExtraEntries[i - LogEntries.Size()].GetPreferredSize(canvas).width);
		}
	}
	return std::min(limit, std::ceil(width) + ScrollbarObj->GetPreferredWidth());
}

double LogViewer::GetEntriesHeight(double width, double limit)
{
	Canvas* canvas = GetCanvas();
	double textWidth = std::max(0.0, width - ScrollbarObj->GetPreferredWidth());
	double height = 0.0;
	for (uint64_t i = GetEntryCount(); i > 0 && height < limit; i--)
		height += LayoutEntry(canvas, i - 1, textWidth);
	return std::min(limit, std::ceil(height));
}

double LogViewer::GetPreferredWidth()
{
	return GetEntriesWidth(std::numeric_limits<double>::infinity());
}

double LogViewer::GetPreferredHeight(double width)
{
	return GetEntriesHeight(width, std::numeric_limits<double>::infinity());
}

void LogViewer::OnPaint(Canvas* canvas)
{
	double textWidth = GetTextWidth();
	double textLeft = GetTextColumnLeft();
	double y = GetHeight();

	uint64_t logCount = LogEntries.Size();
	uint64_t total = GetEntryCount();
	double first = std::round(ScrollbarObj->GetPosition() + 1.0);
	uint64_t i = first <= 0.0 ? 0 : std::min(total, (uint64_t)first);
	while (i > 0 && y > 0.0)
	{
		uint64_t index = i - 1;
		y -= LayoutEntry(canvas, index, textWidth);
		if (index >= logCount)
		{
			TextSpanLayout& layout = ExtraEntries[index - logCount];
			layout.SetPosition(Point(0.0, y));
			layout.DrawLayout(canvas);
		}
		else
		{
			LogEntry& entry = LogEntries[index];
			entry.Time.SetPosition(Point(0.0, y));
			entry.Source.SetPosition(Point(TimeColumnWidth, y));
			entry.Text.SetPosition(Point(textLeft, y));
			entry.Time.DrawLayout(canvas);
			entry.Source.DrawLayout(canvas);
			entry.Text.DrawLayout(canvas);
		}
		i--;
	}
}

bool LogViewer::OnMouseWheel(const Point& pos, InputKey key)
{
	(void)pos;
	if (key == InputKey::MouseWheelUp)
		ScrollUp(4);
	else if (key == InputKey::MouseWheelDown)
		ScrollDown(4);
	return true;
}

void LogViewer::OnKeyDown(InputKey key)
{
	switch (key)
	{
	case InputKey::PageUp:
		ScrollUp(20);
		break;
	case InputKey::PageDown:
		ScrollDown(20);
		break;
	case InputKey::End:
		ScrollbarObj->SetPosition(ScrollbarObj->GetMax());
		Update();
		break;
	case InputKey::Home:
		ScrollbarObj->SetPosition(0.0);
		Update();
		break;
	case InputKey::Up:
		ScrollUp(4);
		break;
	case InputKey::Down:
		ScrollDown(4);
		break;
	default:
		break;
	}
}

void LogViewer::OnGeometryChanged()
{
	double s = ScrollbarObj->GetPreferredWidth();
	ScrollbarObj->SetFrameGeometry(Rect::xywh(GetWidth() - s, 0.0, s, GetHeight()));
}
