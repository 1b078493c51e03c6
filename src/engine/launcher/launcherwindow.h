#pragma once

#include "widgets/core/widget.h"

#include <string>

class GameFoldersPage;
class LauncherBanner;
class LauncherButtonbar;
class PlayGamePage;
class TabWidget;
class VideoSettingsPage;

// The window in which the player picks the game to run and sets the video
// settings: a banner, the tabs "Games", "Folders" and "Video Settings", and a
// bar with Play and Exit. Both ways out (and closing the window) save the
// launcher settings first.
class LauncherWindow : public Widget
{
public:
	// Opens the launcher centred on the screen (PlaceOnScreen), tells in a
	// message box over it what went wrong reading the settings (once per
	// run, LauncherSettings::TakeLoadProblem), runs the message loop until
	// the player leaves and returns the index of the chosen game in the
	// found-games list, or -1 when no game is to run. When the toolkit's
	// loops are ended (the program is asked to end, DisplayBackend::EndLoops)
	// the launcher ends as closing it does, unless Play was chosen already.
	// Errors raised while the window is built or shown destroy it and pass on
	// to the caller; without a display that is DisplayUnavailableError.
	static int ExecModal();

	// 1024 x 675, or less where the usable area of the screen is smaller
	// (Widget::FitWindowFrame), centred on that area.
	void PlaceOnScreen();

	static constexpr double MinBannerHeight = 40.0;
	// The title of the message boxes that tell of the settings file.
	static constexpr const char* SettingsProblemTitle = "Launcher settings";

	// Loads the window icons and the banner through the installed resource
	// loader; a missing one raises the loader's error.
	LauncherWindow();
	~LauncherWindow() override;

	// Play (also a double click or Enter on a game): saves the settings, takes
	// the selected game as the result and leaves the loop. With no game
	// listed it says so in a message box (NoGameText) instead, and the
	// launcher stays open.
	void Start();
	// Exit (also closing the window): saves the settings, the result is -1,
	// and the loop ends. Both ways out go on when the settings can't be
	// saved: the reason is logged, and told in a message box unless there is
	// no settings file to save to (told when the launcher opened).
	void Exit();
	// Searches the games again and refills the Games page.
	void UpdatePlayGamePage();

	// Why Play has no game: "no known game found.", the folder messages of
	// the last game search, one a line, and where to add the game's folder.
	static std::string NoGameText();

	// -1 until Play sets it to the selected game.
	int GetResult() const { return Result; }

	LauncherBanner* GetBanner() const { return Banner; }
	TabWidget* GetPages() const { return Pages; }
	LauncherButtonbar* GetButtonbar() const { return Buttonbar; }
	PlayGamePage* GetPlayGamePage() const { return PlayGame; }
	VideoSettingsPage* GetVideoSettingsPage() const { return VideoSettings; }
	GameFoldersPage* GetGameFoldersPage() const { return GameFolders; }

protected:
	// What Exit does; the window itself stays until ExecModal destroys it.
	void OnClose() override;
	// Where the window is too short for the current page, the banner gives
	// up height (down to MinBannerHeight) so that the page and the buttons
	// keep theirs.
	void OnGeometryChanged() override;

private:
	void SaveSettings();

	LauncherBanner* Banner = nullptr;
	TabWidget* Pages = nullptr;
	LauncherButtonbar* Buttonbar = nullptr;
	PlayGamePage* PlayGame = nullptr;
	VideoSettingsPage* VideoSettings = nullptr;
	GameFoldersPage* GameFolders = nullptr;
	int Result = -1;
};
