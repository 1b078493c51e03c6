/*
 * Holds the state behind a file picker and decides what confirming it does, without any window
 * code. Start takes the request and lists the first folder that can be read; List reads a folder
 * into all, and Rebuild derives the visible entries from it when the folder, the filter or the
 * hidden setting changes. Accept resolves the text of the name field against the current folder
 * and answers with chosen paths, a move into a folder, or a rejection and its message. A folder
 * that cannot be read leaves the current folder and entries untouched and puts the reason in
 * lastError.
 */
#include "widgets/core/filepickermodel.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
	// Folds A to Z only and leaves the bytes of other UTF-8 characters alone, so the result does
	// not depend on the locale.
	char LowerAscii(char c)
	{
		return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
	}

	bool IsDigit(char c)
	{
		return c >= '0' && c <= '9';
	}

	bool IsSpace(char c)
	{
		return c == ' ' || c == '\t' || c == '\r' || c == '\n';
	}

	std::string Trim(const std::string& text)
	{
		size_t begin = 0;
		size_t end = text.size();
		while (begin < end && IsSpace(text[begin]))
			begin++;
		while (end > begin && IsSpace(text[end - 1]))
			end--;
		return text.substr(begin, end - begin);
	}

	// The bytes of the UTF-8 character that starts at pos; a stray byte
	// counts alone.
	size_t CharLength(const std::string& text, size_t pos)
	{
		// Continuation bytes have the bit form 10xxxxxx, which the mask tests: "é" (C3 A9) gives
		// 2.
		size_t length = 1;
		while (pos + length < text.size() && (static_cast<unsigned char>(text[pos + length]) & 0xC0) == 0x80)
			length++;
		return length;
	}

	// One glob against a whole name: * any run, ? one character, letter
	// case ignored.
	bool GlobMatch(const std::string& name, const std::string& glob)
	{
		// Walks both strings once and keeps only the last star to fall back on. For "a.tar.gz"
		// against "*.gz" the star first takes nothing, then grows at each mismatch until it covers
		// "a.tar" and ".gz" matches the rest.
		size_t n = 0, g = 0;
		size_t starGlob = std::string::npos, starName = 0;
		while (n < name.size())
		{
			if (g < glob.size() && glob[g] == '*')
			{
				starGlob = g++;
				starName = n;
			}
			else if (g < glob.size() && glob[g] == '?')
			{
				n += CharLength(name, n);
				g++;
			}
			else if (g < glob.size() && LowerAscii(glob[g]) == LowerAscii(name[n]))
			{
				n++;
				g++;
			}
			else if (starGlob != std::string::npos)
			{
				// The last star takes one more character and the glob is retried after it.
				// Stepping by whole characters keeps a later ? from starting in the middle of one.
				g = starGlob + 1;
				starName += CharLength(name, starName);
				n = starName;
			}
			else
			{
				return false;
			}
		}
		// The name is used up, so only stars, which match nothing here, may remain: "a*" matches
		// "a".
		while (g < glob.size() && glob[g] == '*')
			g++;
		return g == glob.size();
	}

	std::vector<std::string> SplitPatterns(const std::string& pattern)
	{
		std::vector<std::string> globs;
		size_t start = 0;
		// The last piece ends at pattern.size(), which moves start past it and ends the loop.
		// Empty pieces are dropped, so "*.unr; *.umx;" gives two globs.
		while (start <= pattern.size())
		{
			size_t end = pattern.find(';', start);
			if (end == std::string::npos)
				end = pattern.size();
			std::string glob = Trim(pattern.substr(start, end - start));
			if (!glob.empty())
				globs.push_back(glob);
			start = end + 1;
		}
		return globs;
	}

	// Absolute, without "." and ".." parts, without a trailing separator.
	std::string Normal(const fs::path& path)
	{
		// Works on the text alone and follows no links. List and Start compare paths as strings,
		// so each folder needs this one spelling: "/a/b/../c/" becomes "/a/c", and "/" keeps its
		// slash.
		std::string text = path.lexically_normal().string();
		while (text.size() > 1 && text.back() == '/')
			text.pop_back();
		return text.empty() ? std::string("/") : text;
	}

	std::string HomeFolder()
	{
		const char* home = std::getenv("HOME");
		// A relative HOME counts as unset, because callers need an absolute folder.
		return (home && *home == '/') ? home : "/";
	}

	std::string WorkingFolder()
	{
		std::error_code ec;
		fs::path cwd = fs::current_path(ec);
		return ec ? HomeFolder() : cwd.string();
	}

	// "~" and "~/..." name the home folder.
	std::string ExpandHome(const std::string& text)
	{
		// Only the tilde is cut, so "~/maps" keeps its slash after the home folder; "~name" stays
		// as typed.
		if (text == "~" || text.rfind("~/", 0) == 0)
			return HomeFolder() + text.substr(1);
		return text;
	}

	std::string Quoted(const std::string& text)
	{
		return "\"" + text + "\"";
	}

	enum class Kind
	{
		Missing,
		Folder,
		File,
		Other
	};

	Kind KindOf(const std::string& path)
	{
		std::error_code ec;
		// Follows links, so a link to a folder is a Folder. A broken link, or a path whose status
		// cannot be read, counts as Missing.
		fs::file_status status = fs::status(path, ec);
		if (ec || !fs::exists(status))
			return Kind::Missing;
		if (fs::is_directory(status))
			return Kind::Folder;
		if (fs::is_regular_file(status))
			return Kind::File;
		return Kind::Other;
	}

	FilePickerAnswer Rejected(const std::string& message)
	{
		FilePickerAnswer answer;
		answer.kind = FilePickerAnswer::Kind::Rejected;
		answer.message = message;
		return answer;
	}

	FilePickerAnswer Chosen(std::vector<std::string> paths)
	{
		FilePickerAnswer answer;
		answer.kind = FilePickerAnswer::Kind::Chosen;
		answer.paths = std::move(paths);
		return answer;
	}
}

FilePickerModel::FilePickerModel(FileChooserMode mode) : mode(mode)
{
}

void FilePickerModel::Start(const FileChooserRequest& request)
{
	filters = request.filters;
	// Needs the new filters in place, since the index is checked against them.
	SelectFilter(request.filterIndex);
	defaultExtension = request.defaultExtension;
	multiSelect = request.mode == FileChooserMode::OpenFile && request.multiSelect;

	fs::path base = WorkingFolder();
	// Joining with an absolute path replaces the base, so only a relative initial directory hangs
	// from the working folder.
	if (!request.initialDirectory.empty())
		base = base / ExpandHome(request.initialDirectory);

	fs::path start = base;
	name.clear();
	if (mode != FileChooserMode::OpenFolder && !request.filename.empty())
	{
		// A folder in the proposed name moves the start: with base "/home/u", "maps/a.txt" starts
		// in "/home/u/maps" with "a.txt" in the field.
		fs::path proposed = ExpandHome(request.filename);
		name = proposed.filename().string();
		if (proposed.has_parent_path())
			start = base / proposed.parent_path();
	}

	std::string path = Normal(start);
	// Climbs to the nearest folder that can be listed: if "/a/b/c" does not exist, "/a/b" is tried
	// next. The parent of "/" is "/" itself, which ends the climb even if the root cannot be read.
	while (!List(path))
	{
		std::string parent = Normal(fs::path(path).parent_path());
		if (parent == path)
			break;
		path = parent;
	}
}

bool FilePickerModel::SetFolder(const std::string& path)
{
	return List(Resolve(path));
}

bool FilePickerModel::Refresh()
{
	return List(folder);
}

bool FilePickerModel::GoUp()
{
	if (folder == "/")
		return false;
	return List(Normal(fs::path(folder).parent_path()));
}

bool FilePickerModel::Enter(const std::string& entryName)
{
	// Searches the visible entries only, so a hidden folder cannot be entered while hidden names
	// are off.
	for (const FilePickerEntry& entry : entries)
	{
		if (entry.isFolder && entry.name == entryName)
			return List(Normal(fs::path(folder) / entryName));
	}
	lastError = "No folder \"" + entryName + "\" here";
	return false;
}

bool FilePickerModel::List(const std::string& path)
{
	std::error_code ec;
	fs::directory_iterator it(path, ec);
	// Collected apart from the members, which change only once the whole folder has been read.
	std::vector<FilePickerEntry> found;
	// A failed increment sets ec and ends the loop, so the check below tells a broken read from a
	// finished one.
	for (; !ec && it != fs::directory_iterator(); it.increment(ec))
	{
		// Has its own error code so that one unreadable entry is skipped without failing the
		// folder. Entries that are neither folder nor regular file, such as sockets, are left out.
		std::error_code typeError;
		fs::file_status status = it->status(typeError);
		if (typeError)
			continue; // a broken link or one we may not follow
		if (fs::is_directory(status))
			found.push_back({ it->path().filename().string(), true });
		else if (fs::is_regular_file(status))
			found.push_back({ it->path().filename().string(), false });
	}
	if (ec)
	{
		lastError = "Cannot open folder \"" + path + "\": " + ec.message();
		return false;
	}

	std::sort(found.begin(), found.end(), [](const FilePickerEntry& a, const FilePickerEntry& b) {
		if (a.isFolder != b.isFolder)
			return a.isFolder;
		return NameBefore(a.name, b.name);
	});

	// Must run before folder changes. After a real move the old text would name something inside
	// the new folder; Refresh passes the same path and so keeps the text.
	if (mode == FileChooserMode::OpenFolder && path != folder)
		name.clear();
	folder = path;
	lastError.clear();
	all = std::move(found);
	Rebuild();
	return true;
}

void FilePickerModel::Rebuild()
{
	entries.clear();
	for (const FilePickerEntry& entry : all)
	{
		if (Shows(entry))
			entries.push_back(entry);
	}
}

bool FilePickerModel::Shows(const FilePickerEntry& entry) const
{
	// Comes first, so it hides dot folders as well as dot files. Folders then skip the filter, or
	// a pattern such as "*.zip" would leave no way to navigate.
	if (!showHidden && !entry.name.empty() && entry.name[0] == '.')
		return false;
	if (entry.isFolder)
		return true;
	if (mode == FileChooserMode::OpenFolder)
		return false;
	return filterIndex < 0 || MatchesPattern(entry.name, filters[filterIndex].pattern);
}

void FilePickerModel::SetShowHidden(bool show)
{
	showHidden = show;
	Rebuild();
}

void FilePickerModel::SetFilters(std::vector<FileDialogFilter> newFilters)
{
	filters = std::move(newFilters);
	// Checks the old index against the new list: index 3 with two filters left becomes 0.
	SelectFilter(filterIndex);
}

void FilePickerModel::SelectFilter(int index)
{
	// Keeps filterIndex at -1 exactly when there are no filters and otherwise inside the list;
	// Shows indexes the list relying on this.
	if (filters.empty())
		filterIndex = -1;
	else if (index < 0 || index >= static_cast<int>(filters.size()))
		filterIndex = 0;
	else
		filterIndex = index;
	Rebuild();
}

void FilePickerModel::Select(const std::vector<std::string>& names)
{
	// A single name stays unquoted unless it has outer spaces, which NamesInField would trim away.
	// Several names are written as "a" "b", the form NamesInField splits again.
	if (names.size() == 1 && Trim(names[0]) == names[0])
	{
		name = names[0];
		return;
	}
	name.clear();
	for (const std::string& entryName : names)
	{
		if (!name.empty())
			name += ' ';
		name += Quoted(entryName);
	}
}

std::vector<std::string> FilePickerModel::NamesInField() const
{
	std::string text = Trim(name);
	if (text.empty())
		return {};
	// Without a leading quote the whole text is one name, inner spaces included.
	if (text[0] != '"')
		return { text };

	// Quoted names separated by spaces; anything else makes it one name.
	std::vector<std::string> names;
	size_t pos = 0;
	while (pos < text.size())
	{
		if (IsSpace(text[pos]))
		{
			pos++;
			continue;
		}
		// For the text "a" "b c" the first pass takes a, the space is skipped, and the second pass
		// takes b c. Bare text or an unclosed quote finds no close and returns the whole text as
		// one name.
		size_t close = text[pos] == '"' ? text.find('"', pos + 1) : std::string::npos;
		if (close == std::string::npos)
			return { text };
		names.push_back(text.substr(pos + 1, close - pos - 1));
		pos = close + 1;
	}
	return names;
}

std::string FilePickerModel::Resolve(const std::string& text) const
{
	// Absolute text replaces the current folder; relative text is joined to it, so "../x" in
	// "/a/b" gives "/a/x".
	return Normal(fs::path(folder) / ExpandHome(text));
}

FilePickerAnswer FilePickerModel::Accept()
{
	std::vector<std::string> names = NamesInField();

	if (mode == FileChooserMode::OpenFolder)
	{
		// An empty field picks the folder being shown.
		if (names.empty())
			return Chosen({ folder });
		if (names.size() > 1)
			return Rejected("Choose one folder.");
		std::string path = Resolve(names[0]);
		switch (KindOf(path))
		{
		case Kind::Folder: return Chosen({ path });
		case Kind::Missing: return Rejected("Folder not found: " + names[0]);
		default: return Rejected("Not a folder: " + names[0]);
		}
	}

	if (names.empty())
		return Rejected("");

	if (names.size() > 1)
	{
		if (mode != FileChooserMode::OpenFile || !multiSelect)
			return Rejected(mode == FileChooserMode::SaveFile ? "Enter one file name." : "Choose one file.");
		// Nothing is returned until each name has passed, so one bad name rejects the whole
		// selection. A folder among several names is refused, not entered.
		std::vector<std::string> paths;
		for (const std::string& entryName : names)
		{
			std::string path = Resolve(entryName);
			Kind kind = KindOf(path);
			if (kind == Kind::Missing)
				return Rejected("File not found: " + entryName);
			if (kind != Kind::File)
				return Rejected("Not a file: " + entryName);
			paths.push_back(path);
		}
		return Chosen(std::move(paths));
	}

	std::string path = Resolve(names[0]);
	Kind kind = KindOf(path);
	// Resolve has dropped the trailing slash, so the typed text is tested: otherwise "new/" would
	// be taken for a file called "new".
	if (kind != Kind::Folder && names[0].back() == '/')
		return Rejected("Folder not found: " + names[0]);
	if (kind == Kind::Folder)
	{
		if (!List(path))
			return Rejected(lastError);
		// The typed name has been used up by the move; left in place, the next Accept would
		// resolve it again inside the new folder.
		name.clear();
		FilePickerAnswer answer;
		answer.kind = FilePickerAnswer::Kind::Navigated;
		return answer;
	}

	if (mode == FileChooserMode::OpenFile)
	{
		// An existing file with the exact name wins; the extension is tried only when nothing has
		// that name. With "txt", "notes" then finds "notes.txt".
		if (kind == Kind::File)
			return Chosen({ path });
		if (kind == Kind::Missing)
		{
			std::string extended = WithDefaultExtension(path, defaultExtension);
			if (extended != path && KindOf(extended) == Kind::File)
				return Chosen({ extended });
			return Rejected("File not found: " + names[0]);
		}
		return Rejected("Not a file: " + names[0]);
	}

	// Saving: the file need not exist, its folder must.
	std::string extended = WithDefaultExtension(path, defaultExtension);
	// Checks the name with its extension, since that is the path returned. An existing regular
	// file is accepted like a new name; nothing here asks about overwriting.
	Kind extendedKind = KindOf(extended);
	if (extendedKind == Kind::Folder || extendedKind == Kind::Other)
		return Rejected("Not a file: " + fs::path(extended).filename().string());
	std::string parent = Normal(fs::path(extended).parent_path());
	if (KindOf(parent) != Kind::Folder)
		return Rejected("Folder not found: " + parent);
	return Chosen({ extended });
}

bool FilePickerModel::MatchesPattern(const std::string& filename, const std::string& pattern)
{
	std::vector<std::string> globs = SplitPatterns(pattern);
	if (globs.empty())
		return true;
	for (const std::string& glob : globs)
	{
		// "*.*" is taken as every file; as a plain glob it would demand a dot and drop "README".
		if (glob == "*.*" || GlobMatch(filename, glob))
			return true;
	}
	return false;
}

bool FilePickerModel::NameBefore(const std::string& a, const std::string& b)
{
	// Orders names the way people read numbers: "map2" comes before "map10", because the digit run
	// 2 is shorter than 10. Letter case counts only as a last resort.
	size_t i = 0, j = 0;
	while (i < a.size() && j < b.size())
	{
		if (IsDigit(a[i]) && IsDigit(b[j]))
		{
			// Numbers by value: skip leading zeros, then the longer run is
			// larger, else the first differing digit decides.
			while (i < a.size() && a[i] == '0')
				i++;
			while (j < b.size() && b[j] == '0')
				j++;
			size_t startA = i, startB = j;
			while (i < a.size() && IsDigit(a[i]))
				i++;
			while (j < b.size() && IsDigit(b[j]))
				j++;
			size_t lengthA = i - startA, lengthB = j - startB;
			if (lengthA != lengthB)
				return lengthA < lengthB;
			// Runs of equal length without leading zeros sort as text just as they do by value, so
			// no conversion can overflow on a long run.
			int order = a.compare(startA, lengthA, b, startB, lengthB);
			if (order != 0)
				return order < 0;
			// Both positions are already past their digits; the increments below would skip a
			// character.
			continue;
		}
		char ca = LowerAscii(a[i]), cb = LowerAscii(b[j]);
		// Compared unsigned so that non-ASCII bytes sort after ASCII on platforms where char is
		// signed.
		if (ca != cb)
			return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb);
		i++;
		j++;
	}
	// Exactly one name is used up, and it goes first: "map" before "map1".
	if ((i < a.size()) != (j < b.size()))
		return j < b.size();
	return a < b; // the same to a reader: any fixed order will do
}

std::string FilePickerModel::WithDefaultExtension(const std::string& path, const std::string& extension)
{
	std::string ext = extension;
	// Lets "txt" and ".txt" mean the same.
	while (!ext.empty() && ext[0] == '.')
		ext.erase(0, 1);
	if (ext.empty())
		return path;
	// Only the last part counts, so the dot in "/a.b/file" is not taken for an extension.
	size_t slash = path.rfind('/');
	std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
	if (last.empty() || last == "." || last == "..")
		return path;
	size_t dot = last.rfind('.');
	// A dot at the very start marks a hidden name, not an extension: ".profile" with "txt" becomes
	// ".profile.txt".
	if (dot != std::string::npos && dot > 0 && dot + 1 < last.size())
		return path;
	// A name that ends in a dot gets no second one: "notes." becomes "notes.txt".
	return (dot != std::string::npos && dot > 0 && dot + 1 == last.size()) ? path + ext : path + "." + ext;
}
