/*
 * Reads whole files through POSIX calls and asks fontconfig which file serves a system font.
 * LoadFont turns a family name into a path, through MatchFontFile for the two generic names, and
 * hands that path to ReadAllBytes. Failures leave as std::runtime_error, after the descriptor or
 * pattern held at that point has been released.
 */
#include "widgets/core/resourceloader_posix.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
	// One call moves at most this many bytes; the kernel caps a transfer a
	// little below 2 GiB anyway.
	constexpr size_t MaxTransfer = 0x7FFFF000;

	// Closes the descriptor on every way out of the scope, throws included. Copying is deleted
	// because two owners would close the same number twice.
	class FileDescriptor
	{
	public:
		explicit FileDescriptor(int fd) : Fd(fd) {}
		~FileDescriptor() { close(Fd); }
		FileDescriptor(const FileDescriptor&) = delete;
		FileDescriptor& operator=(const FileDescriptor&) = delete;
		int Fd;
	};
}

FontFileMatch MatchFontFile(const std::string& patternText)
{
	// fontconfig's data are released at exit, so that a leak checker sees
	// nothing left behind.
	static const bool initialized = [] {
		// The static keeps this result, so a failed start is not retried: later calls throw as
		// well.
		if (FcInit() == FcFalse)
			return false;
		std::atexit([] { FcFini(); });
		return true;
	}();
	if (!initialized)
		throw std::runtime_error("FcInit failed");

	FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(patternText.c_str()));
	if (!pattern)
		throw std::runtime_error("FcNameParse failed");
	// Both substitutions have to precede FcFontMatch, which expects a pattern already completed by
	// the configuration and the defaults.
	FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
	FcDefaultSubstitute(pattern);
	FcResult result = FcResultNoMatch;
	FcPattern* match = FcFontMatch(nullptr, pattern, &result);
	FcPatternDestroy(pattern);
	if (!match)
		throw std::runtime_error("FcFontMatch failed");

	FcChar8* file = nullptr;
	if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch || !file)
	{
		FcPatternDestroy(match);
		throw std::runtime_error("FcPatternGetString(FC_FILE) failed");
	}
	FontFileMatch found;
	// The string belongs to the match, so it is copied before the match is destroyed.
	found.Path = reinterpret_cast<const char*>(file);
	// Stays 0 when the match carries no index; 0x20001 would give face 1.
	int index = 0;
	// The high bits of the index name a variable font's instance, not a face.
	if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch)
		found.FaceIndex = index & 0xFFFF;
	FcPatternDestroy(match);
	return found;
}

std::vector<FontFileEntry> ResourceLoaderPosix::LoadFont(const std::string& name)
{
	FontFileEntry entry;
	if (name == "system")
		entry.data = ReadAllBytes(MatchFontFile("sans-serif").Path);
	else if (name == "monospace")
		entry.data = ReadAllBytes(MatchFontFile("monospace").Path);
	else
		entry.data = ReadAllBytes(name + ".ttf");
	std::vector<FontFileEntry> entries;
	entries.push_back(std::move(entry));
	return entries;
}

std::vector<uint8_t> ResourceLoaderPosix::ReadAllBytes(const std::string& filename)
{
	int fd;
	do
	{
		fd = open(filename.c_str(), O_RDONLY | O_CLOEXEC);
	} while (fd < 0 && errno == EINTR);
	if (fd < 0)
		throw std::runtime_error("Could not open " + filename);
	FileDescriptor file(fd);

	struct stat st;
	if (fstat(fd, &st) != 0)
		throw std::runtime_error("GetFileSizeEx failed");
	if (S_ISDIR(st.st_mode))
		throw std::runtime_error("Could not open " + filename);

	std::vector<uint8_t> buffer((size_t)st.st_size);
	// A read may deliver less than was asked, so the loop continues from the count reached. An
	// empty file skips it.
	size_t done = 0;
	while (done < buffer.size())
	{
		size_t want = buffer.size() - done;
		ssize_t result = read(fd, buffer.data() + done, want < MaxTransfer ? want : MaxTransfer);
		if (result < 0 && errno == EINTR)
			continue;
		// At least one byte is always requested, so 0 means the file ended before the size fstat
		// gave.
		if (result <= 0)
			throw std::runtime_error("ReadFile failed"); // an error, or the file ended early
		done += (size_t)result;
	}
	return buffer;
}
