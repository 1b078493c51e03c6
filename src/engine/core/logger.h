#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

// One log line: the game time when it was logged, the script context that
// logged it (empty outside script code) and its text without a line break.
struct LogMessageLine
{
	float Time = 0.0f;
	std::string Source;
	std::string Text;
};

// The process-wide log. Calls that log from several threads are serialised;
// reading the lines takes no lock at all. Lines are kept in blocks that never
// move and are never changed once stored, and the count of stored lines is
// published after each line is complete: a reader takes the count and reads
// that many lines, whatever another thread is doing meanwhile, even a thread
// that stopped for good while it held the lock (the crash road writes the log
// of such a thread).
class Logger
{
public:
	static Logger& Instance();

	// Lines logged on threads other than the main thread get an empty source:
	// only the main thread runs script code.
	void LogMessage(const std::string& text);
	void LogUnimplemented(const std::string& text);

	// Stores one line as it is given, then calls LineCallback with it.
	void AddLine(LogMessageLine line);

	// Text form: "[" time "%f" "] " source-or-"<Quorvel Engine>" ": " text "\n".
	void SaveText(const std::string& path);
	// JSON form: an array of [time, source, text] arrays, one per line, of
	// the lines stored when the call began; other threads keep logging
	// meanwhile. The text is written as it is made, never held whole, into a
	// file that takes the path's name only once it is complete
	// (StagedFileWriter): a failure or a process that ends while writing
	// leaves no part of it behind. When given, progress is called with the
	// count of bytes written so far each time a piece reaches the file.
	void SaveJson(const std::string& path, const std::function<void(uint64_t bytesWritten)>& progress = {});

	void SetTime(float time);
	float GetTime();

	// A copy of the lines logged so far.
	std::list<LogMessageLine> GetLines() const;
	// The count of lines logged so far.
	size_t LineCount() const { return count.load(std::memory_order_acquire); }
	// Drops every line. Only while no other thread logs or reads the log
	// (tests and benchmarks keep memory bounded with it).
	void Clear();

	// Called with each line as it is stored, under the logger's lock. Assigned
	// once, before the engine starts.
	std::function<void(const LogMessageLine&)> LineCallback;

	float Time = 0.0f;
	std::unordered_set<std::string> ReportedUnimplemented;

private:
	// The blocks live as long as the process: a thread may log while the
	// program ends.
	Logger() = default;
	std::string TextForm() const;
	// AddLine's work, under the lock.
	void StoreLine(LogMessageLine&& line);

	// Calls visit with each of the first `lines` stored lines, in order.
	template<typename Visit>
	void ForEachLine(size_t lines, Visit&& visit) const;

	// A line is made in its slot when it is stored: a block costs no work
	// for the slots not used yet.
	static constexpr size_t BlockLines = 256;
	struct Block
	{
		alignas(LogMessageLine) unsigned char Storage[BlockLines * sizeof(LogMessageLine)];
		std::atomic<Block*> Next{ nullptr };

		LogMessageLine* Slot(size_t index) { return reinterpret_cast<LogMessageLine*>(Storage) + index; }
		const LogMessageLine* Slot(size_t index) const { return reinterpret_cast<const LogMessageLine*>(Storage) + index; }
	};

	std::recursive_mutex mutex;
	std::atomic<Block*> first{ nullptr };
	Block* last = nullptr; // under the lock
	std::atomic<size_t> count{ 0 };
};

void LogMessage(const std::string& text);
void LogUnimplemented(const std::string& text);

// Cuts at every "\n", removes one "\r" before it, and always keeps the piece
// after the last "\n" (so "" gives one empty line).
std::vector<std::string> SplitLogLines(const std::string& text);

// Reads a log written by Logger::SaveJson.
std::list<LogMessageLine> ReadLogLinesJson(const std::string& path);
