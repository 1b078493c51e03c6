#pragma once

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

// The process-wide log. Calls from several threads are serialised.
class Logger
{
public:
	static Logger& Instance();

	// Lines logged on threads other than the main thread get an empty source:
	// only the main thread runs script code.
	void LogMessage(const std::string& text);
	void LogUnimplemented(const std::string& text);

	// Text form: "[" time "%f" "] " source-or-"<Quorvel Engine>" ": " text "\n".
	void SaveText(const std::string& path);
	// JSON form: an array of [time, source, text] arrays, one per line. The
	// text is written as it is made, never held whole, into a file that takes
	// the path's name only once it is complete (StagedFileWriter): a failure
	// or a process that ends while writing leaves no part of it behind. When
	// given, progress is called with the count of bytes written so far each
	// time a piece reaches the file. Other threads wait to log while the lines
	// are written.
	void SaveJson(const std::string& path, const std::function<void(uint64_t bytesWritten)>& progress = {});

	void SetTime(float time);
	float GetTime();

	// A copy of the lines logged so far.
	std::list<LogMessageLine> GetLines();

	// Called with each line as it is stored, under the logger's lock. Assigned
	// once, before the engine starts.
	std::function<void(const LogMessageLine&)> LineCallback;

	float Time = 0.0f;
	std::list<LogMessageLine> Lines;
	std::unordered_set<std::string> ReportedUnimplemented;

private:
	Logger() = default;
	std::string TextForm();

	std::recursive_mutex mutex;
};

void LogMessage(const std::string& text);
void LogUnimplemented(const std::string& text);

// Cuts at every "\n", removes one "\r" before it, and always keeps the piece
// after the last "\n" (so "" gives one empty line).
std::vector<std::string> SplitLogLines(const std::string& text);

// Reads a log written by Logger::SaveJson.
std::list<LogMessageLine> ReadLogLinesJson(const std::string& path);
