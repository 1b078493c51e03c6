#pragma once

#include "widgets/core/filedialogs.h"

#include <optional>
#include <string>
#include <vector>

// What the pickers ask of whatever shows them: the desktop's own chooser or
// the toolkit's picker window.

enum class FileChooserMode
{
	OpenFile,
	SaveFile,
	OpenFolder
};

// Everything a picker was configured with, taken when it is shown.
struct FileChooserRequest
{
	FileChooserMode mode = FileChooserMode::OpenFile;
	std::string title;
	std::string initialDirectory;
	// The proposed name; it may carry a folder.
	std::string filename;
	std::string defaultExtension;
	std::vector<FileDialogFilter> filters;
	// Counted from 0; outside the list means the first filter.
	int filterIndex = 0;
	bool multiSelect = false;
};

class FileChooser
{
public:
	virtual ~FileChooser() = default;

	// Shows the chooser and waits for the user, serving the caller's windows
	// meanwhile. The chosen absolute paths (at least one), or nothing when
	// the user cancelled. Failures raise std::runtime_error.
	virtual std::optional<std::vector<std::string>> Choose(const FileChooserRequest& request) = 0;
};
