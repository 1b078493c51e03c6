#pragma once

#include <memory>
#include <string>
#include <vector>

class Widget;

// The system's file and folder pickers, as the display backend creates them
// for an owner window. A caller configures one, calls Show, reads the result
// and deletes it. Setters only store their argument: nothing is shown before
// Show. Text is UTF-8.

// One entry of a picker's type list: a description and its patterns, such
// as "*.zip" or "*.unr;*.umx" (several separated by semicolons).
struct FileDialogFilter
{
	std::string description;
	std::string pattern;
};

// One or several existing files.
class OpenFileDialog
{
public:
	virtual ~OpenFileDialog() = default;

	// The first chosen file, or an empty string when none was chosen.
	virtual std::string GetFilename() = 0;
	// The files the last successful Show chose, in the picker's order.
	virtual std::vector<std::string> GetFilenames() = 0;
	virtual void SetMultiSelect(bool multiselect) = 0;
	// The name proposed in the picker's name field.
	virtual void SetFilename(const std::string& filename) = 0;
	// Tried when a typed name without extension names no file ("txt" or ".txt").
	virtual void SetDefaultExtension(const std::string& extension) = 0;
	virtual void AddFilter(const std::string& description, const std::string& pattern) = 0;
	virtual void ClearFilters() = 0;
	// The filter shown first, counted from 0; outside the list the first one.
	virtual void SetFilterIndex(int index) = 0;
	virtual void SetInitialDirectory(const std::string& path) = 0;
	virtual void SetTitle(const std::string& newtitle) = 0;
	// False when the user cancels; the chosen files then stay as they were.
	virtual bool Show() = 0;
};

// The name of a file to write.
class SaveFileDialog
{
public:
	virtual ~SaveFileDialog() = default;

	// A picker over the owner's window (null owner: no window), as the
	// display backend makes it.
	static std::unique_ptr<SaveFileDialog> Create(Widget* owner);

	// The chosen file; empty until a Show succeeds.
	virtual std::string GetFilename() = 0;
	// The name proposed in the picker's name field.
	virtual void SetFilename(const std::string& filename) = 0;
	// Added to a chosen name that has no extension.
	virtual void SetDefaultExtension(const std::string& extension) = 0;
	virtual void AddFilter(const std::string& description, const std::string& pattern) = 0;
	virtual void ClearFilters() = 0;
	virtual void SetFilterIndex(int index) = 0;
	virtual void SetInitialDirectory(const std::string& path) = 0;
	virtual void SetTitle(const std::string& newtitle) = 0;
	// False when the user cancels; the chosen file then stays as it was.
	virtual bool Show() = 0;
};

// An existing folder.
class OpenFolderDialog
{
public:
	virtual ~OpenFolderDialog() = default;

	// A picker over the owner's window (null owner: no window), as the
	// display backend makes it.
	static std::unique_ptr<OpenFolderDialog> Create(Widget* owner);

	// The chosen folder; empty until a Show succeeds.
	virtual std::string GetSelectedPath() = 0;
	virtual void SetInitialDirectory(const std::string& path) = 0;
	virtual void SetTitle(const std::string& newtitle) = 0;
	// False when the user cancels; the chosen folder then stays as it was.
	virtual bool Show() = 0;
};
