#pragma once

#include "widgets/core/widget.h"

class LauncherWindow;
class ListView;
class PushButton;
class TextLabel;

// The "Folders" page: the launcher settings' search list, one folder a row.
// Adding and removing change the settings' list at once and search the games
// again; nothing is saved from here.
class GameFoldersPage : public Widget
{
public:
	GameFoldersPage(LauncherWindow* launcher, Widget* parent);
	~GameFoldersPage() override;

	// Asks for a folder with the platform's folder picker and appends it to
	// the list and the search list (also when it is listed already).
	// Cancelling changes nothing.
	void AddFolder();
	// Removes the selected folder from the list and the search list, the later
	// ones moving up; nothing when the list is empty.
	void RemoveFolder();

	ListView* GetFolderList() const { return FolderList; }
	PushButton* GetAddButton() const { return AddButton; }
	PushButton* GetRemoveButton() const { return RemoveButton; }

private:
	LauncherWindow* Launcher = nullptr;
	TextLabel* Caption = nullptr;
	ListView* FolderList = nullptr;
	PushButton* AddButton = nullptr;
	PushButton* RemoveButton = nullptr;
};
