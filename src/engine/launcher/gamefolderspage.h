#pragma once

#include "widgets/core/widget.h"

#include <string>
#include <vector>

class LauncherWindow;
class ListView;
class PushButton;
class TextLabel;

// The "Folders" page: the folders named on the command line, then the
// launcher settings' search list, one folder a row, each beside why it holds
// no known game (the game search's message for it, without the folder's own
// name in front; the command line's marked as such), and the selected
// folder's whole message below the list. Adding and removing change the
// settings' list at once, examine the folders again and search the games
// again; nothing is saved from here, and the command line's folders are
// neither saved nor removed.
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
	// ones moving up; nothing when the list is empty or the folder is one of
	// the command line's.
	void RemoveFolder();

	// The selected folder's message; empty when it holds a game or the list
	// is empty.
	const std::string& GetSelectedMessage() const;

	ListView* GetFolderList() const { return FolderList; }
	TextLabel* GetMessageLabel() const { return MessageLabel; }
	PushButton* GetAddButton() const { return AddButton; }
	PushButton* GetRemoveButton() const { return RemoveButton; }

private:
	// Examines every listed folder again and refills the rows, then selects
	// the row given (row 0 when it is no row).
	void RefillList(int selected);
	void ShowSelectedMessage();

	LauncherWindow* Launcher = nullptr;
	TextLabel* Caption = nullptr;
	ListView* FolderList = nullptr;
	TextLabel* MessageLabel = nullptr;
	// One per row: why that folder holds no known game, or empty.
	std::vector<std::string> Messages;
	// The first rows: the folders named on the command line.
	int CommandLineRows = 0;
	PushButton* AddButton = nullptr;
	PushButton* RemoveButton = nullptr;
};
