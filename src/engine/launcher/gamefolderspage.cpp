/*
 * Lists the game folders and edits the settings' search list, rebuilding the rows after each
 * change instead of patching them. RefillList does that work: it examines the command line's
 * folders, then the search list's, and fills Messages in row order, so one number indexes both.
 * CommandLineRows marks the border, and a row minus CommandLineRows is the index in the search
 * list. AddFolder and RemoveFolder change the settings first, then refill, then have the launcher
 * update its play page.
 */
#include "launcher/gamefolderspage.h"

#include "launcher/launchergames.h"
#include "launcher/launchersettings.h"
#include "launcher/launcherwindow.h"
#include "widgets/controls/listview.h"
#include "widgets/controls/pushbutton.h"
#include "widgets/controls/textlabel.h"
#include "widgets/core/filedialogs.h"
#include "widgets/core/layout.h"

#include <memory>
#include <string>
#include <utility>

namespace
{
	constexpr double FolderColumnWidth = 400.0;

	// The message without the folder's name in front, which the row shows
	// beside it already.
	std::string WithoutFolder(const std::string& message, const std::string& folder)
	{
		// The folder is cut only when ": " or a space follows it: for "/games/a", the message
		// "/games/a: no game" gives "no game", while "/games/abc is missing" stays whole. An empty
		// folder would match the start of any message, so it is ruled out first.
		if (folder.empty() || message.compare(0, folder.size(), folder) != 0)
			return message;
		std::string rest = message.substr(folder.size());
		if (rest.compare(0, 2, ": ") == 0)
			return rest.substr(2);
		if (rest.compare(0, 1, " ") == 0)
			return rest.substr(1);
		return message;
	}

	const char* const CommandLineNote = "given on the command line";
}

GameFoldersPage::GameFoldersPage(LauncherWindow* launcher, Widget* parent) : Widget(parent), Launcher(launcher)
{
	Caption = new TextLabel(this);
	FolderList = new ListView(this);
	MessageLabel = new TextLabel(this);
	AddButton = new PushButton(this);
	RemoveButton = new PushButton(this);

	Caption->SetText("Folders to scan for games:");
	AddButton->SetText("Add");
	RemoveButton->SetText("Remove");

	// The folder, then why it holds no known game.
	FolderList->SetColumn(0, {}, FolderColumnWidth);
	FolderList->SetColumn(1, {}, FolderColumnWidth);

	AddButton->OnClick = [this]() { AddFolder(); };
	RemoveButton->OnClick = [this]() { RemoveFolder(); };
	FolderList->OnChanged = [this](int) { ShowSelectedMessage(); };

	// Needs the list and the label, but runs before SetLayout; hence the check for a layout in
	// ShowSelectedMessage.
	RefillList(0);

	auto* buttons = new HBoxLayout();
	buttons->AddWidget(AddButton);
	buttons->AddWidget(RemoveButton);
	buttons->AddStretch();

	auto* layout = new VBoxLayout();
	layout->AddWidget(Caption);
	layout->AddWidget(FolderList);
	layout->AddWidget(MessageLabel);
	layout->AddLayout(buttons);
	SetLayout(layout);
}

GameFoldersPage::~GameFoldersPage() = default;

void GameFoldersPage::AddFolder()
{
	std::unique_ptr<OpenFolderDialog> dialog = OpenFolderDialog::Create(this);
	if (!dialog)
		return;
	dialog->SetTitle("Select Game Folder");
	if (!dialog->Show())
		return;

	std::string folder = dialog->GetSelectedPath();
	Array<std::string>& searchList = LauncherSettings::Get().Games.SearchList;
	searchList.Add(folder);
	// The new folder is the last row: with 2 command-line rows and 3 search entries after the Add,
	// that is row 2 + 3 - 1 = 4.
	RefillList(CommandLineRows + (int)searchList.Size() - 1);
	Launcher->UpdatePlayGamePage();
}

void GameFoldersPage::RemoveFolder()
{
	int row = FolderList->GetSelectedItem();
	// Refuses the command line's rows, and also a negative row, as CommandLineRows is at least 0.
	if (row < CommandLineRows || row >= FolderList->GetItemCount())
		return;

	// The later entries move up one place.
	uint64_t index = (uint64_t)(row - CommandLineRows);
	Array<std::string>& searchList = LauncherSettings::Get().Games.SearchList;
	if (index < searchList.Size())
	{
		// Removing index 1 of a, b, c moves c into place 1, and Pop then drops the leftover last
		// place.
		for (uint64_t i = index; i + 1 < searchList.Size(); i++)
			searchList[i] = std::move(searchList[i + 1]);
		searchList.Pop();
	}
	// As the list itself does when its selected row goes: row 0.
	RefillList(0);
	Launcher->UpdatePlayGamePage();
}

// The reference points into Messages, so it holds only until the next RefillList; the static
// string gives the empty case something to refer to.
const std::string& GameFoldersPage::GetSelectedMessage() const
{
	static const std::string none;
	int selected = FolderList->GetSelectedItem();
	return selected >= 0 && (size_t)selected < Messages.size() ? Messages[(size_t)selected] : none;
}

void GameFoldersPage::RefillList(int selected)
{
	Messages.clear();
	// Goes from the last row to the first so that the numbers of the rows still to be removed
	// don't shift.
	for (int i = FolderList->GetItemCount() - 1; i >= 0; i--)
		FolderList->RemoveItem(i);
	const Array<std::string>& commandLine = GetLauncherCommandLineFolders();
	for (const std::string& folder : commandLine)
	{
		Messages.push_back(CheckLauncherGameFolder(folder));
		std::string reason = WithoutFolder(Messages.back(), folder);
		FolderList->AddItem({ folder, reason.empty() ? std::string(CommandLineNote) : std::string(CommandLineNote) + "; " + reason });
	}
	// Must be set before ShowSelectedMessage runs below, which tells the command line's rows by
	// it.
	CommandLineRows = (int)commandLine.Size();
	for (const std::string& folder : LauncherSettings::Get().Games.SearchList)
	{
		Messages.push_back(CheckLauncherGameFolder(folder));
		FolderList->AddItem({ folder, WithoutFolder(Messages.back(), folder) });
	}
	if (selected < 0 || selected >= FolderList->GetItemCount())
		selected = 0;
	FolderList->SetSelectedItem(selected, false);
	FolderList->ScrollToItem(selected);
	// Called directly so that the label also follows a changed message when the selected row's
	// number is the same as before.
	ShowSelectedMessage();
}

void GameFoldersPage::ShowSelectedMessage()
{
	std::string text = GetSelectedMessage();
	int selected = FolderList->GetSelectedItem();
	// The note goes on a line of its own below the folder's message, or stands alone when there is
	// none.
	if (selected >= 0 && selected < CommandLineRows)
		text += std::string(text.empty() ? "" : "\n") + "This folder was given on the command line: it is examined in this run only; it is not saved and can't be removed here.";
	MessageLabel->SetText(text);
	// The label takes the room its text needs now, not what the last one did.
	if (GetLayout())
		GetLayout()->Update();
}
