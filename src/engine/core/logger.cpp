#include "core/logger.h"

#include "core/file.h"
#include "core/json.h"
#include "core/numbertext.h"
#include "core/scriptruntime.h"

#include <algorithm>
#include <charconv>
#include <new>
#include <limits>
#include <thread>

namespace
{
	// Set while the program starts, on the thread that runs main. The script
	// frames that name a line's source belong to that thread alone; lines that
	// other threads (the music thread) log have an empty source.
	const std::thread::id MainThreadId = std::this_thread::get_id();

	// A double out of the float range becomes an infinity rather than
	// undefined behaviour.
	float ToFloat(double value)
	{
		if (value > std::numeric_limits<float>::max())
			return std::numeric_limits<float>::infinity();
		if (value < -std::numeric_limits<float>::max())
			return -std::numeric_limits<float>::infinity();
		return static_cast<float>(value);
	}
}

Logger& Logger::Instance()
{
	static Logger logger;
	return logger;
}

template<typename Visit>
void Logger::ForEachLine(size_t lines, Visit&& visit) const
{
	const Block* block = first.load(std::memory_order_acquire);
	for (size_t i = 0; i < lines && block; i++)
	{
		size_t slot = i % BlockLines;
		visit(*block->Slot(slot));
		if (slot == BlockLines - 1)
			block = block->Next.load(std::memory_order_acquire);
	}
}

void Logger::AddLine(LogMessageLine line)
{
	std::lock_guard<std::recursive_mutex> lock(mutex);
	StoreLine(std::move(line));
}

void Logger::StoreLine(LogMessageLine&& line)
{
	size_t index = count.load(std::memory_order_relaxed);
	size_t slot = index % BlockLines;
	if (slot == 0)
	{
		// A new block is linked in before any line of it is counted.
		Block* block = new Block;
		if (last)
			last->Next.store(block, std::memory_order_release);
		else
			first.store(block, std::memory_order_release);
		last = block;
	}
	LogMessageLine& stored = *new (last->Slot(slot)) LogMessageLine(std::move(line));
	count.store(index + 1, std::memory_order_release);
	if (LineCallback)
		LineCallback(stored);
}

void Logger::LogMessage(const std::string& text)
{
	std::string source;
	if (std::this_thread::get_id() == MainThreadId)
		source = ScriptRuntime::Get().LogSource();

	std::vector<std::string> pieces = SplitLogLines(text);

	// The lines of one message stay together.
	std::lock_guard<std::recursive_mutex> lock(mutex);
	for (std::string& piece : pieces)
		StoreLine(LogMessageLine{ Time, source, std::move(piece) });
}

void Logger::LogUnimplemented(const std::string& text)
{
	std::lock_guard<std::recursive_mutex> lock(mutex);
	if (ReportedUnimplemented.insert(text).second)
		LogMessage("Unimplemented: " + text);
}

void Logger::SetTime(float time)
{
	std::lock_guard<std::recursive_mutex> lock(mutex);
	Time = time;
}

float Logger::GetTime()
{
	std::lock_guard<std::recursive_mutex> lock(mutex);
	return Time;
}

std::list<LogMessageLine> Logger::GetLines() const
{
	std::list<LogMessageLine> lines;
	ForEachLine(LineCount(), [&](const LogMessageLine& line) { lines.push_back(line); });
	return lines;
}

void Logger::Clear()
{
	std::lock_guard<std::recursive_mutex> lock(mutex);
	Block* block = first.exchange(nullptr);
	size_t lines = count.exchange(0);
	last = nullptr;
	while (block)
	{
		for (size_t i = 0; i < BlockLines && i < lines; i++)
			block->Slot(i)->~LogMessageLine();
		lines -= std::min(lines, BlockLines);
		Block* next = block->Next.load();
		delete block;
		block = next;
	}
}

std::string Logger::TextForm() const
{
	std::string out;
	ForEachLine(LineCount(), [&](const LogMessageLine& line) {
		out.push_back('[');
		AppendFixedText(out, line.Time);
		out += "] ";
		out += line.Source.empty() ? "<Quorvel Engine>" : line.Source;
		out += ": ";
		out += line.Text;
		out.push_back('\n');
	});
	return out;
}

void Logger::SaveText(const std::string& path)
{
	// A log, written again at each run's end: nothing a player keeps is in
	// it, so it is not flushed to the disk.
	File::WriteAllTextUnflushed(path, TextForm());
}

void Logger::SaveJson(const std::string& path, const std::function<void(uint64_t bytesWritten)>& progress)
{
	StagedFileWriter out(path);
	uint64_t reported = 0;
	auto report = [&]
	{
		if (progress && out.BytesWritten() != reported)
		{
			reported = out.BytesWritten();
			progress(reported);
		}
	};
	out.Write("[", 1);
	bool firstLine = true;
	std::string piece;
	ForEachLine(LineCount(), [&](const LogMessageLine& line) {
		piece.assign(firstLine ? "\n" : ",\n");
		firstLine = false;
		JsonValue item = JsonValue::MakeArray();
		item.Items().Add(JsonValue::MakeNumber(line.Time));
		item.Items().Add(JsonValue::MakeString(line.Source));
		item.Items().Add(JsonValue::MakeString(line.Text));
		piece += item.ToJson(false);
		out.Write(piece);
		report();
	});
	out.Write("\n]\n", 3);
	out.Commit();
	report();
}

void LogMessage(const std::string& text)
{
	Logger::Instance().LogMessage(text);
}

void LogUnimplemented(const std::string& text)
{
	Logger::Instance().LogUnimplemented(text);
}

std::vector<std::string> SplitLogLines(const std::string& text)
{
	std::vector<std::string> lines;
	size_t start = 0;
	while (true)
	{
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
		{
			lines.push_back(text.substr(start));
			return lines;
		}
		size_t length = end - start;
		if (length > 0 && text[end - 1] == '\r')
			length--;
		lines.push_back(text.substr(start, length));
		start = end + 1;
	}
}

std::list<LogMessageLine> ReadLogLinesJson(const std::string& path)
{
	JsonValue document = JsonValue::Parse(File::ReadAllText(path));
	std::list<LogMessageLine> lines;
	if (document.Type() != JsonArray)
		return lines;

	for (const JsonValue& item : document.Items())
	{
		// Only [time, source, text] items are lines. A time the writer could not
		// write as a number (NaN, infinity) comes back as null: keep the line.
		if (item.Type() != JsonArray || item.Items().Count != 3)
			continue;
		const JsonValue& time = item.Items()[0];
		const JsonValue& source = item.Items()[1];
		const JsonValue& text = item.Items()[2];
		if ((time.Type() != JsonNumber && time.Type() != JsonNull) || source.Type() != JsonString || text.Type() != JsonString)
			continue;

		LogMessageLine line;
		line.Time = time.Type() == JsonNumber ? ToFloat(time.Number()) : std::numeric_limits<float>::quiet_NaN();
		line.Source = source.String();
		line.Text = text.String();
		lines.push_back(std::move(line));
	}
	return lines;
}
