#include "launcher/logviewer.h"

#include "widgets/controls/scrollbar.h"
#include "widgets/core/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
	Colorf Rgb(int r, int g, int b)
	{
		return Colorf::fromRgba8(r, g, b);
	}

	const double TimeColumnWidth = 100.0;
	const double SourceColumnWidth = 400.0;
	const double TextColumnLeft = 500.0;
}

std::string FormatLogTime(float seconds)
{
	double ms = std::trunc((double)seconds * 1000.0);
	if (std::isnan(ms))
		ms = 0.0;
	// Far beyond any run's length; keeps the conversion defined.
	ms = std::clamp(ms, -1e18, 1e18);
	int64_t value = (int64_t)ms;

	std::string sign;
	if (value < 0)
	{
		sign = "-";
		value = -value;
	}
	std::string digits = std::to_string(value);
	if (digits.size() < 4)
		digits.insert(0, 4 - digits.size(), '0');
	digits.insert(digits.size() - 3, ".");
	return sign + digits;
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
	ExtraEntries.Add(std::move(layout));
}

void LogViewer::ShowLog(const std::string& message, const std::list<LogMessageLine>& lines)
{
	LogEntries.Clear();
	ExtraEntries.Clear();

	LogEntries.Reserve(lines.size());
	for (const LogMessageLine& line : lines)
	{
		LogEntry entry;
		entry.Time.AddText(FormatLogTime(line.Time), SmallFont, Rgb(200, 200, 200));
		entry.Source.AddText(LogLineSource(line), SmallFont, Rgb(170, 170, 255));
		entry.Text.AddText(line.Text, SmallFont, Rgb(255, 255, 255));
		LogEntries.Add(std::move(entry));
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

void LogViewer::OnPaint(Canvas* canvas)
{
	double width = GetWidth();
	double textWidth = width - ScrollbarObj->GetFrameGeometry().width;
	double y = GetHeight();

	uint64_t logCount = LogEntries.Size();
	uint64_t total = GetEntryCount();
	double first = std::round(ScrollbarObj->GetPosition() + 1.0);
	uint64_t i = first <= 0.0 ? 0 : std::min(total, (uint64_t)first);
	while (i > 0 && y > 0.0)
	{
		uint64_t index = i - 1;
		if (index >= logCount)
		{
			TextSpanLayout& layout = ExtraEntries[index - logCount];
			layout.Layout(canvas, textWidth);
			y -= layout.GetSize().height;
			layout.SetPosition(Point(0.0, y));
			layout.DrawLayout(canvas);
		}
		else
		{
			LogEntry& entry = LogEntries[index];
			entry.Time.Layout(canvas, TimeColumnWidth);
			entry.Source.Layout(canvas, SourceColumnWidth);
			entry.Text.Layout(canvas, textWidth - TextColumnLeft);
			y -= std::max({ entry.Time.GetSize().height, entry.Source.GetSize().height, entry.Text.GetSize().height });
			entry.Time.SetPosition(Point(0.0, y));
			entry.Source.SetPosition(Point(TimeColumnWidth, y));
			entry.Text.SetPosition(Point(TextColumnLeft, y));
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
