#pragma once

#include "widgets/core/filechooser.h"
#include "widgets/core/filedialogs.h"

#include <string>
#include <vector>

// One line of the picker's folder listing.
struct FilePickerEntry
{
	std::string name;
	bool isFolder = false;
};

// What the picker made of its name field when the user pressed the accept
// button.
struct FilePickerAnswer
{
	enum class Kind
	{
		Chosen,    // paths holds the result: the picker closes
		Navigated, // the name was a folder and the listing moved into it
		Rejected   // message says why, for the user
	};
	Kind kind = Kind::Rejected;
	std::vector<std::string> paths;
	std::string message;
};

// The toolkit's own picker without its window: the folder shown and its
// listing, the filters, and the name field with what accepting it gives.
//
// The listing holds folders first, then files, each sorted as people expect:
// letter case aside and numbers by value ("map2" before "map10"). Names that
// start with a dot are hidden unless asked for; files show only when they
// match the filter in use, and not at all when a folder is picked. Folder
// paths are absolute without a trailing separator ("/" for the root).
class FilePickerModel
{
public:
	explicit FilePickerModel(FileChooserMode mode);

	FileChooserMode Mode() const { return mode; }

	// Takes the request's settings and opens its folder: the folder of a
	// proposed name that carries one (taken from the initial directory when
	// relative), else the initial directory, else the working folder; a
	// folder that does not exist gives its nearest existing parent. The name
	// field gets the proposed name without its folder.
	void Start(const FileChooserRequest& request);

	const std::string& Folder() const { return folder; }
	const std::vector<FilePickerEntry>& Entries() const { return entries; }
	// Why the last change of folder failed; empty after one that worked.
	const std::string& LastError() const { return lastError; }

	// Shows another folder, relative to the current one unless absolute. A
	// folder that cannot be listed leaves everything as it was and returns
	// false, with the reason in LastError.
	bool SetFolder(const std::string& path);
	// Lists the current folder again.
	bool Refresh();
	// To the parent folder; false at the root. In folder mode every change of
	// folder empties the name field, which names a subfolder there.
	bool GoUp();
	// Into a subfolder of the listing.
	bool Enter(const std::string& name);

	void SetShowHidden(bool show);
	bool ShowHidden() const { return showHidden; }

	void SetFilters(std::vector<FileDialogFilter> filters);
	const std::vector<FileDialogFilter>& Filters() const { return filters; }
	// The filter in use, counted from 0: an index outside the list picks the
	// first filter. -1 when there are none, and then every file shows.
	void SelectFilter(int index);
	int FilterIndex() const { return filterIndex; }

	void SetDefaultExtension(const std::string& extension) { defaultExtension = extension; }
	void SetMultiSelect(bool enable) { multiSelect = enable; }

	// The name field as typed.
	void SetName(const std::string& text) { name = text; }
	const std::string& Name() const { return name; }
	// Clicked entries: one name goes into the field as it is, several go in
	// quoted ("a.umx" "b.umx"), the way Accept reads them back.
	void Select(const std::vector<std::string>& names);

	// What the accept button does with the name field. Opening a file wants
	// existing files (a name without extension also tries the default
	// extension); saving wants an existing folder for the name and adds the
	// default extension to a name without one; picking a folder takes the
	// named subfolder, or the current folder when the field is empty. A name
	// that is a folder moves the listing there instead, except in folder
	// mode.
	FilePickerAnswer Accept();

	// Whether a file name matches a filter pattern: globs with * and ?,
	// separated by semicolons, ASCII letter case ignored. "*.*" matches
	// every name, as does an empty pattern.
	static bool MatchesPattern(const std::string& filename, const std::string& pattern);
	// The listing's order of two names.
	static bool NameBefore(const std::string& a, const std::string& b);
	// The path with ".extension" added when its last part has no extension
	// (a leading dot alone does not count); unchanged when the extension is
	// empty. The extension may be given with or without its dot.
	static std::string WithDefaultExtension(const std::string& path, const std::string& extension);

private:
	bool List(const std::string& path);
	void Rebuild();
	bool Shows(const FilePickerEntry& entry) const;
	std::string Resolve(const std::string& text) const;
	std::vector<std::string> NamesInField() const;

	FileChooserMode mode;
	std::string folder;
	std::vector<FilePickerEntry> all;
	std::vector<FilePickerEntry> entries;
	std::string lastError;
	bool showHidden = false;
	std::vector<FileDialogFilter> filters;
	int filterIndex = -1;
	std::string defaultExtension;
	bool multiSelect = false;
	std::string name;
};
