#include "launcher/gamefolderspage.h"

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

GameFoldersPage::GameFoldersPage(LauncherWindow* launcher, Widget* parent) : Widget(parent), Launcher(launcher)
{
	Caption = new TextLabel(this);
	FolderList = new ListView(this);
	AddButton = new PushButton(this);
	RemoveButton = new PushButton(this);

	Caption->SetText("Folders to scan for games:");
	AddButton->SetText("Add");
	RemoveButton->SetText("Remove");

	AddButton->OnClick = [this]() { AddFolder(); };
	RemoveButton->OnClick = [this]() { RemoveFolder(); };

	for (const std::string& folder : LauncherSettings::Get().Games.SearchList)
		FolderList->AddItem(folder);

	auto* buttons = new HBoxLayout();
	buttons->AddWidget(AddButton);
	buttons->AddWidget(RemoveButton);
	buttons->AddStretch();

	auto* layout = new VBoxLayout();
	layout->AddWidget(Caption);
	layout->AddWidget(FolderList);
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
	FolderList->AddItem(folder);
	LauncherSettings::Get().Games.SearchList.Add(folder);
	Launcher->UpdatePlayGamePage();
}

void GameFoldersPage::RemoveFolder()
{
	int index = FolderList->GetSelectedItem();
	if (index < 0 || index >= FolderList->GetItemCount())
		return;

	FolderList->RemoveItem(index);

	// The later entries move up one place.
	Array<std::string>& searchList = LauncherSettings::Get().Games.SearchList;
	if ((uint64_t)index < searchList.Size())
	{
		for (uint64_t i = (uint64_t)index; i + 1 < searchList.Size(); i++)
			searchList[i] = std::move(searchList[i + 1]);
		searchList.Pop();
	}
	Launcher->UpdatePlayGamePage();
}
