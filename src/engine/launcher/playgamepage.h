#pragma once

#include "widgets/core/widget.h"

class LauncherWindow;
class ListView;
class TextLabel;

// The "Games" page: one row per found game (name, version, folder), in the
// order of the found-games list, so a row index is an index into that list.
// Activating a row is the same as pressing Play.
class PlayGamePage : public Widget
{
public:
	// Searches the games and selects the one chosen last time, when it is
	// still a row.
	PlayGamePage(LauncherWindow* launcher, Widget* parent);
	~PlayGamePage() override;

	// Searches the games again and refills the list. The prompt above it
	// says why each folder named on the command line that holds no game is
	// not used, then asks to select a game, or, with none found, says where
	// to add one. A row picked before no longer counts as picked: the rows
	// changed.
	void UpdateList();
	// The selected row, or -1 when no row is selected (an empty list).
	int GetSelectedGame() const;
	// Takes the selected row as picked (Play takes the game it runs).
	void PickSelectedGame();
	// Remembers the row the player picked (a click or key that selected it,
	// or Play) as the last selected game. Without a pick the setting keeps
	// its value, also when the list shows row 0 selected in place of a
	// stored row that no longer exists.
	void Save();

	ListView* GetGameList() const { return GamesList; }
	TextLabel* GetPromptLabel() const { return SelectLabel; }

protected:
	void OnSetFocus() override;

private:
	LauncherWindow* Launcher = nullptr;
	TextLabel* WelcomeLabel = nullptr;
	TextLabel* SelectLabel = nullptr;
	ListView* GamesList = nullptr;
	// The row the player picked in this launcher, -1 for none.
	int PickedRow = -1;
	// True while the list is refilled: the selection moves without a pick.
	bool Refilling = false;
};
