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
	// asks to select a game, or, with none found, says where to add one.
	void UpdateList();
	// The selected row, or -1 when no row is selected (an empty list).
	int GetSelectedGame() const;
	// Remembers the selected row as the last selected game; without one the
	// setting keeps its value.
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
};
