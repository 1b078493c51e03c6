/*
 * Shows the found games as rows and remembers which one the player wants. The constructor fills
 * the list, restores the stored selection and then hooks up the list's events, so neither step
 * counts as a pick. After that a selection change outside a refill sets PickedRow, and Save writes
 * that row to the settings. Activating a row starts the game through the launcher window.
 */
#include "launcher/playgamepage.h"

#include "launcher/launchergames.h"
#include "launcher/launchersettings.h"
#include "launcher/launcherwindow.h"
#include "widgets/controls/listview.h"
#include "widgets/controls/textlabel.h"
#include "widgets/core/layout.h"

namespace
{
	const char* const SelectPrompt = "Please select a game to play:";
	const char* const NoGamePrompt = "No known game found. Add the game's install folder (the one that contains System, Maps, Textures) on the Folders tab.";
}

PlayGamePage::PlayGamePage(LauncherWindow* launcher, Widget* parent) : Widget(parent), Launcher(launcher)
{
	WelcomeLabel = new TextLabel(this);
	SelectLabel = new TextLabel(this);
	GamesList = new ListView(this);

	GamesList->ShowHeader(true);
	GamesList->SetColumn(0, "Game", 400.0);
	GamesList->SetColumn(1, "Version", 75.0);
	GamesList->SetColumn(2, "Path", 400.0);

	WelcomeLabel->SetText("Welcome to Quorvel Engine!");

	// The layout is set at the end of the constructor, so this first call finds none and skips its
	// update.
	UpdateList();

	int lastSelected = LauncherSettings::Get().Games.LastSelected;
	// The stored row may lie outside a list that has since become shorter; it is then not
	// restored.
	if (lastSelected >= 0 && lastSelected < GamesList->GetItemCount())
	{
		GamesList->SetSelectedItem(lastSelected, true);
		GamesList->ScrollToItem(lastSelected);
	}

	// From here on a change of the selection is the player's pick.
	GamesList->OnChanged = [this](int row) {
		if (!Refilling)
			PickedRow = row;
	};
	GamesList->OnActivated = [this]() { Launcher->Start(); };

	auto* layout = new VBoxLayout();
	layout->AddWidget(WelcomeLabel);
	layout->AddWidget(SelectLabel);
	layout->AddWidget(GamesList);
	SetLayout(layout);
}

PlayGamePage::~PlayGamePage() = default;

void PlayGamePage::UpdateList()
{
	const Array<GameLaunchInfo>& games = SearchLauncherGames();

	Refilling = true;
	// Removed from the last row up, so the indices of the rows still to go don't shift.
	for (int i = GamesList->GetItemCount() - 1; i >= 0; i--)
		GamesList->RemoveItem(i);

	for (const GameLaunchInfo& game : games)
		GamesList->AddItem({ game.GameName, game.VersionText, game.GameFolder });
	Refilling = false;
	PickedRow = -1;

	// A folder named on the command line that holds no game is said first.
	std::string prompt;
	for (const std::string& message : GetLauncherCommandLineFolderMessages())
		prompt += CommandLineFolderNotice(message) + "\n";
	SelectLabel->SetText(prompt + (games.IsEmpty() ? NoGamePrompt : SelectPrompt));
	// The label takes the room its text needs now.
	if (GetLayout())
		GetLayout()->Update();
}

int PlayGamePage::GetSelectedGame() const
{
	// The list keeps row 0 as its selection while it has no rows.
	int selected = GamesList->GetSelectedItem();
	return selected >= 0 && selected < GamesList->GetItemCount() ? selected : -1;
}

void PlayGamePage::PickSelectedGame()
{
	PickedRow = GetSelectedGame();
}

void PlayGamePage::Save()
{
	// PickedRow is -1 without a pick, and also after PickSelectedGame on an empty list; the stored
	// row is then left alone.
	if (PickedRow >= 0 && PickedRow < GamesList->GetItemCount())
		LauncherSettings::Get().Games.LastSelected = PickedRow;
}

void PlayGamePage::OnSetFocus()
{
	GamesList->SetFocus();
}
