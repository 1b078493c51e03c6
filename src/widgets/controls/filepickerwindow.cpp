#include "widgets/controls/filepickerwindow.h"
#include "widgets/controls/dropdown.h"
#include "widgets/controls/lineedit.h"
#include "widgets/controls/listview.h"
#include "widgets/controls/pushbutton.h"
#include "widgets/controls/textlabel.h"
#include "widgets/core/filepicker.h"
#include "widgets/core/layout.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>

namespace
{
	// The window's outer size when the screen has room for it.
	constexpr double PickerWidth = 640.0;
	constexpr double PickerHeight = 440.0;
	// The smallest client area user resizing leaves.
	constexpr double MinimumWidth = 420.0;
	constexpr double MinimumHeight = 300.0;
	// The reason a name was refused stands out in red.
	const Colorf ErrorColor(0xB3 / 255.0f, 0x26 / 255.0f, 0x1E / 255.0f, 1.0f);

	HBoxLayout* Row(std::initializer_list<Widget*> widgets)
	{
		auto* row = new HBoxLayout();
		for (Widget* widget : widgets)
			row->AddWidget(widget);
		return row;
	}
}

FilePickerWindow::FilePickerWindow(const FileChooserRequest& request, DisplayWindow* owner)
	: Dialog(OwnerDisplayWindow{ owner }), Model(FilePickerChooser::ModelFor(request))
{
	const FileChooserMode mode = Model.Mode();
	SetWindowTitle(request.title.empty() ? DefaultTitle(mode) : request.title);

	PathLabel = new TextLabel(this);
	PathLabel->SetStretching(true);
	UpButton = new PushButton(this);
	UpButton->SetText("Up");
	UpButton->OnClick = [this]() { GoUp(); };

	List = new ListView(this);
	// Several files are chosen with Ctrl and Shift, as in any list.
	List->SetMultiSelect(mode == FileChooserMode::OpenFile && request.multiSelect);
	List->OnChanged = [this](int row) { RowSelected(row); };
	List->OnActivated = [this]() { ActivateRow(List->GetSelectedItem()); };

	NameLabel = new TextLabel(this);
	NameLabel->SetText(mode == FileChooserMode::OpenFolder ? "Folder:" : "File name:");
	NameEdit = new LineEdit(this);
	NameEdit->SetStretching(true);
	NameEdit->OnEnter = [this]() { AcceptName(); };
	// A name typed over the highlighted row's takes the highlight away.
	NameEdit->OnAfterKey = [this]() {
		if (NameEdit->GetText() != HighlightedName && !List->GetSelectedItems().empty())
			List->ClearSelection();
	};

	if (!Model.Filters().empty())
	{
		FilterLabel = new TextLabel(this);
		FilterLabel->SetText("Files of type:");
		FilterBox = new Dropdown(this);
		FilterBox->SetStretching(true);
		// The type row sits near the bottom: its list opens upwards, over
		// the listing, and scrolls past eight types.
		FilterBox->SetDropBelow(false);
		FilterBox->SetMaxVisibleItems(8);
		for (const FileDialogFilter& filter : Model.Filters())
			FilterBox->AddItem(filter.description.empty() ? filter.pattern : filter.description);
		FilterBox->SetSelectedItem(Model.FilterIndex());
		FilterBox->OnChanged = [this](int index) {
			Model.SetName(NameEdit->GetText());
			Model.SelectFilter(index);
			Refill();
		};
	}

	ErrorLabel = new TextLabel(this);
	ErrorLabel->SetStyleOverride("color", StyleValue(ErrorColor));

	AcceptButton = AddDialogButton(DialogButton::Ok);
	AcceptButton->SetText(AcceptCaption(mode));
	// The button's own click ends the loop with its value: it runs only once
	// the model has chosen.
	EndWithChoice = AcceptButton->OnClick;
	AcceptButton->OnClick = [this]() { AcceptName(); };
	CancelButton = AddDialogButton(DialogButton::Cancel);

	// The two captions in front of the fields take the same width, so the
	// fields line up.
	double labelWidth = NameLabel->GetPreferredWidth();
	if (FilterLabel)
		labelWidth = std::max(labelWidth, FilterLabel->GetPreferredWidth());
	NameLabel->SetFixedWidth(labelWidth);
	if (FilterLabel)
		FilterLabel->SetFixedWidth(labelWidth);

	auto* buttonRow = new HBoxLayout();
	buttonRow->AddStretch();
	buttonRow->AddWidget(AcceptButton);
	buttonRow->AddWidget(CancelButton);

	auto* mainLayout = new VBoxLayout();
	mainLayout->SetSpacing(6.0);
	mainLayout->AddLayout(Row({ PathLabel, UpButton }));
	mainLayout->AddWidget(List);
	mainLayout->AddLayout(Row({ NameLabel, NameEdit }));
	if (FilterBox)
		mainLayout->AddLayout(Row({ FilterLabel, FilterBox }));
	mainLayout->AddWidget(ErrorLabel);
	mainLayout->AddLayout(buttonRow);
	SetLayout(mainLayout);
	SetNoncontentSizes(10.0, 10.0, 10.0, 10.0);

	Refill();
	Place(owner);

	// Picking a folder starts in the listing, naming a file in its field.
	if (mode == FileChooserMode::OpenFolder)
		List->GetBody()->SetFocus();
	else
		NameEdit->SetFocus();
}

FilePickerWindow::~FilePickerWindow() = default;

const char* FilePickerWindow::DefaultTitle(FileChooserMode mode)
{
	switch (mode)
	{
	case FileChooserMode::OpenFile: return "Open";
	case FileChooserMode::SaveFile: return "Save As";
	case FileChooserMode::OpenFolder: return "Select Folder";
	}
	return "";
}

const char* FilePickerWindow::AcceptCaption(FileChooserMode mode)
{
	switch (mode)
	{
	case FileChooserMode::OpenFile: return "Open";
	case FileChooserMode::SaveFile: return "Save";
	case FileChooserMode::OpenFolder: return "Select Folder";
	}
	return "";
}

void FilePickerWindow::Place(DisplayWindow* owner)
{
	Size screen = DisplayWindow::GetScreenSize();
	double width = std::min(PickerWidth, screen.width);
	double height = std::min(PickerHeight, screen.height);
	double x, y;
	if (owner)
	{
		Rect frame = owner->GetWindowFrame();
		x = (frame.width - width) / 2.0 + frame.x;
		y = (frame.height - height) / 2.0 + frame.y;
	}
	else
	{
		x = (screen.width - width) / 2.0;
		y = (screen.height - height) / 2.0;
	}
	SetFrameGeometry(x, y, width, height);

	double scale = GetDpiScale();
	GetDisplayWindow()->SetMinimumClientSize((int)std::lround(MinimumWidth * scale), (int)std::lround(MinimumHeight * scale));
}

std::optional<std::vector<std::string>> FilePickerWindow::Run()
{
	Chosen.reset();
	Exec();
	return Chosen;
}

void FilePickerWindow::Refill()
{
	// Emptying the list moves its selection; that is no choice of the user's.
	Refilling = true;
	while (List->GetItemCount() > 0)
		List->RemoveItem(-1);
	Rows = Model.Entries();
	for (const FilePickerEntry& entry : Rows)
		List->AddItem(entry.isFolder ? entry.name + "/" : entry.name);
	List->ScrollToItem(0);
	// A highlighted row is what the accept button takes: the row the name
	// field names, or none.
	List->ClearSelection();
	HighlightedName.clear();
	for (size_t i = 0; i < Rows.size(); i++)
	{
		if (!Model.Name().empty() && Rows[i].name == Model.Name())
		{
			List->SetSelectedItem((int)i, false);
			List->ScrollToItem((int)i);
			HighlightedName = Model.Name();
			break;
		}
	}
	Refilling = false;

	PathLabel->SetText(Model.Folder());
	if (NameEdit->GetText() != Model.Name())
		NameEdit->SetText(Model.Name());
}

void FilePickerWindow::ShowError(const std::string& message)
{
	if (ErrorLabel->GetText() == message)
		return;
	// The line takes the room its text needs, out of the listing's.
	ErrorLabel->SetText(message);
	if (Layout* layout = GetLayout())
		layout->Update();
	Update();
}

void FilePickerWindow::RowSelected(int row)
{
	if (Refilling || row < 0 || row >= (int)Rows.size())
		return;
	if (List->IsMultiSelect())
	{
		NameSelectedFiles();
		return;
	}
	const FilePickerEntry& entry = Rows[(size_t)row];
	// A folder names the choice only when a folder is picked; otherwise the
	// name typed so far stays.
	if (entry.isFolder && Model.Mode() != FileChooserMode::OpenFolder)
		return;
	Model.Select({ entry.name });
	NameEdit->SetText(Model.Name());
	HighlightedName = NameEdit->GetText();
}

void FilePickerWindow::NameSelectedFiles()
{
	// The files among the selected rows; folders name nothing here.
	std::vector<std::string> names;
	for (int row : List->GetSelectedItems())
	{
		if (!Rows[(size_t)row].isFolder)
			names.push_back(Rows[(size_t)row].name);
	}
	if (names.empty())
	{
		// The last file taken away takes its name from the field, unless
		// the user typed it.
		if (!HighlightedName.empty() && NameEdit->GetText() == HighlightedName)
		{
			Model.SetName("");
			NameEdit->SetText("");
		}
		HighlightedName.clear();
		return;
	}
	Model.Select(names);
	NameEdit->SetText(Model.Name());
	HighlightedName = NameEdit->GetText();
}

void FilePickerWindow::ActivateRow(int row)
{
	if (row < 0 || row >= (int)Rows.size())
		return;
	const FilePickerEntry entry = Rows[(size_t)row];
	if (!entry.isFolder)
	{
		// A file among several selected takes them all.
		if (List->IsMultiSelect() && List->IsItemSelected(row))
		{
			NameSelectedFiles();
		}
		else
		{
			Model.Select({ entry.name });
			NameEdit->SetText(Model.Name());
		}
		AcceptName();
		return;
	}

	Model.SetName(NameEdit->GetText());
	if (!Model.Enter(entry.name))
	{
		ShowError(Model.LastError());
		return;
	}
	ShowError("");
	Refill();
}

void FilePickerWindow::GoUp()
{
	Model.SetName(NameEdit->GetText());
	if (Model.GoUp())
	{
		ShowError("");
		Refill();
	}
	else if (Model.Folder() != "/")
	{
		ShowError(Model.LastError());
	}
}

bool FilePickerWindow::AcceptName()
{
	Model.SetName(NameEdit->GetText());
	FilePickerAnswer answer = Model.Accept();
	switch (answer.kind)
	{
	case FilePickerAnswer::Kind::Chosen:
		Chosen = std::move(answer.paths);
		ShowError("");
		if (EndWithChoice)
			EndWithChoice();
		return true;
	case FilePickerAnswer::Kind::Navigated:
		ShowError("");
		Refill();
		return false;
	case FilePickerAnswer::Kind::Rejected:
		ShowError(answer.message);
		return false;
	}
	return false;
}

void FilePickerWindow::OnWindowKeyDown(InputKey key)
{
	if (key != InputKey::Escape)
	{
		Dialog::OnWindowKeyDown(key);
		return;
	}

	// Escape closes an open type list first, then the picker.
	if (FilterBox && FilterBox->IsOpen())
	{
		FilterBox->CloseDropdown();
		FilterBox->SetFocus();
		return;
	}
	if (CancelButton->OnClick)
	{
		std::function<void()> cancel = CancelButton->OnClick;
		cancel();
	}
}

std::optional<std::vector<std::string>> FilePickerChooser::Choose(const FileChooserRequest& request)
{
	FilePickerWindow window(request, owner);
	return window.Run();
}
