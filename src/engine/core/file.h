#pragma once

#include "core/array.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// A shared, seekable handle to an open file. Reads and writes transfer the
// whole count or raise an error ("ReadFile failed", "WriteFile failed"); reading
// past the end is an error, never a short read.
class File
{
public:
	virtual ~File() = default;
	virtual int64_t Size() = 0;
	virtual void Read(void* data, uint64_t size) = 0;
	virtual void Write(const void* data, uint64_t size) = 0;
	// origin 0 from the start, 1 from the current position, 2 from the end;
	// any other value counts as 0.
	virtual void Seek(int64_t offset, int origin) = 0;
	virtual int64_t Tell() = 0;
	// Flushes what was written to the disk (DiskFlush::FlushFile); path
	// names the file in the error. A file held in memory has nothing to flush.
	virtual void FlushToDisk(const std::string& path) { (void)path; }

	// Opens an existing file for reading: "Could not open " + path on failure.
	static std::shared_ptr<File> OpenExisting(const std::string& path);
	// The same, with the file's size when it was opened: a whole-file read
	// asks the system once.
	static std::shared_ptr<File> OpenExisting(const std::string& path, int64_t& size);
	// Creates or truncates a file for writing: "Could not create " + path on failure.
	static std::shared_ptr<File> CreateAlways(const std::string& path);

	static Array<uint8_t> ReadAllBytes(const std::string& path);
	static std::string ReadAllText(const std::string& path);
	// Cut at every "\n"; a "\r" before it stays; a final "\n" adds no empty line.
	static Array<std::string> ReadAllLines(const std::string& path);

	// Whole-file writes go to a temporary file beside the target that then
	// replaces it, flushed to disk before the rename and its folder after, so
	// a failure or a power cut leaves the old file in place.
	static void WriteAllBytes(const std::string& path, const void* data, uint64_t size);
	static void WriteAllText(const std::string& path, const std::string& text);
	// The same without the flushes, for a file that nothing a player keeps
	// lives in (a log written again at each run's end): it still replaces
	// the old one whole by a rename, but a power cut may leave neither.
	static void WriteAllTextUnflushed(const std::string& path, const std::string& text);
	// The same for a file only its owner may read and write (mode 0600, whatever
	// the old file's mode); the data reaches the disk before the rename.
	static void WritePrivateText(const std::string& path, const std::string& text);

	// Makes a new, empty file beside target ("<target>.qe<hex>.tmp"),
	// exclusively, so that no other file is ever overwritten: its path, and
	// its open descriptor in fd when given (else it is closed). An empty text
	// with errno set when none can be made.
	static std::string MakeTemporaryBeside(const std::string& target, int* fd = nullptr, unsigned mode = 0666);
	// True for the names MakeTemporaryBeside gives.
	static bool IsTemporaryName(std::string_view fileName);

	// Moves a file, replacing an existing target, also across file systems.
	// Raises std::filesystem::filesystem_error ("rename") on failure.
	static void Rename(const std::string& from, const std::string& to);
	// True when the file was deleted.
	static bool Delete(const std::string& path);
};

// Writes a file as a stream that takes its name only once it is whole: the
// bytes go to a file without a name in the target's folder (where the file
// system has none, to a temporary file beside the target), and Commit flushes
// it to disk and gives it the target's name, replacing an old file and keeping
// that file's permission bits, then flushes the folder. Destroyed before Commit (an error, a writer that gives
// up), it leaves nothing behind and the old file as it was; a process that
// dies while writing leaves nothing either. Writes are buffered; errors raise
// "Could not create " + path or "WriteFile failed".
class StagedFileWriter
{
public:
	explicit StagedFileWriter(const std::string& path);
	~StagedFileWriter();

	StagedFileWriter(const StagedFileWriter&) = delete;
	StagedFileWriter& operator=(const StagedFileWriter&) = delete;

	void Write(const void* data, size_t size);
	void Write(const std::string& text) { Write(text.data(), text.size()); }
	// Bytes handed to the system so far (buffered ones not yet).
	uint64_t BytesWritten() const { return written; }
	// Hands the buffered bytes to the system.
	void Flush();
	void Commit();

private:
	std::string path;
	std::string namedTemp; // empty while the file has no name
	int fd = -1;
	uint64_t written = 0;
	std::unique_ptr<uint8_t[]> buffer;
	size_t bufferUsed = 0;
};
