#pragma once

#include "widgets/controls/dialog.h"
#include "widgets/core/filechooser.h"
#include "widgets/core/filepickermodel.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class Dropdown;
class LineEdit;
class ListView;
class PushButton;
class TextLabel;

// The toolkit's own file and folder picker: a modal dialog over a
// FilePickerModel. From top to bottom it shows the current folder with an
// "Up" button, the folder's listing (folders first, marked with a trailing
// "/"), the name field ("File name:", or "Folder:" when a folder is picked),
// the type list when the request has filters, a line for the reason a name
// was refused, and the accept and "Cancel" buttons.
//
// A double click or Enter on a row opens a folder or takes a file; clicking
// a file (or, when picking a folder, a folder) puts its name in the field,
// so a highlighted row is always what the accept button takes: a listing
// shown anew highlights only the row the field names. When several files
// may be opened, Ctrl and Shift with a click select several rows, and the
// field names their files quoted ("a.umx" "b.umx").
// The accept button ("Open", "Save" or "Select Folder") and Enter in the
// name field hand the field to FilePickerModel::Accept: a chosen result ends
// the dialog, a folder moves the listing, a refusal shows its reason and the
// dialog stays. "Cancel", Escape and the window's close request end it with
// nothing chosen.
class FilePickerWindow : public Dialog
{
public:
	// Centred over the owner window's frame, or on the screen without one;
	// modal to the owner window.
	FilePickerWindow(const FileChooserRequest& request, DisplayWindow* owner);
	~FilePickerWindow() override;

	// Runs the dialog's modal loop (the backend's loop: every other window
	// keeps painting and its timers run, but the owner takes no input) and
	// returns the chosen absolute paths, or nothing when the user cancelled
	// or the loop ended without a choice.
	std::optional<std::vector<std::string>> Run();

	// What the controls do, callable as the user would.
	void GoUp();
	// A double click or Enter on a row of the listing.
	void ActivateRow(int row);
	// The accept button: true when the dialog ends with a choice.
	bool AcceptName();

	const FilePickerModel& GetModel() const { return Model; }
	// The result of the last accepted name; empty before one.
	const std::optional<std::vector<std::string>>& GetChosen() const { return Chosen; }

	TextLabel* GetPathLabel() const { return PathLabel; }
	PushButton* GetUpButton() const { return UpButton; }
	ListView* GetList() const { return List; }
	LineEdit* GetNameEdit() const { return NameEdit; }
	// Null when the request has no filters.
	Dropdown* GetFilterBox() const { return FilterBox; }
	TextLabel* GetErrorLabel() const { return ErrorLabel; }
	PushButton* GetAcceptButton() const { return AcceptButton; }
	PushButton* GetCancelButton() const { return CancelButton; }

	// Escape cancels (or closes an open type list); other keys go to the
	// focus widget as usual.
	void OnWindowKeyDown(InputKey key) override;

	// The default title and accept caption of a mode.
	static const char* DefaultTitle(FileChooserMode mode);
	static const char* AcceptCaption(FileChooserMode mode);

private:
	// Shows the model's folder, listing and name.
	void Refill();
	void RowSelected(int row);
	// The field names the files of the selected rows, when there are any.
	void NameSelectedFiles();
	void ShowError(const std::string& message);
	void Place(DisplayWindow* owner);

	FilePickerModel Model;
	// The listing as shown, row for row.
	std::vector<FilePickerEntry> Rows;
	std::optional<std::vector<std::string>> Chosen;
	bool Refilling = false;
	// What the name field held when the highlighted rows named it.
	std::string HighlightedName;
	// Ends the loop with the accept button's value.
	std::function<void()> EndWithChoice;

	TextLabel* PathLabel = nullptr;
	PushButton* UpButton = nullptr;
	ListView* List = nullptr;
	TextLabel* NameLabel = nullptr;
	LineEdit* NameEdit = nullptr;
	TextLabel* FilterLabel = nullptr;
	Dropdown* FilterBox = nullptr;
	TextLabel* ErrorLabel = nullptr;
	PushButton* AcceptButton = nullptr;
	PushButton* CancelButton = nullptr;
};
