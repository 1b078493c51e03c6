/*
 * Runs the launcher window and answers with the selected game's number, or -1 for none. ExecModal
 * shows the window, tells of a settings problem and runs the loop until Start or Exit, which save
 * the settings, set Result and end the loop. Closing the window goes through Exit as well. On a
 * change of geometry the banner gives up height to the pages.
 */
#include "launcher/launcherwindow.h"

#include "core/logger.h"
#include "launcher/launchersettings.h"
#include "launcher/gamefolderspage.h"
#include "launcher/launcherbanner.h"
#include "launcher/launcherbuttonbar.h"
#include "launcher/launchergames.h"
#include "launcher/playgamepage.h"
#include "launcher/videosettingspage.h"
#include "widgets/controls/messagebox.h"
#include "widgets/controls/tabwidget.h"
#include "widgets/core/image.h"
#include "widgets/core/layout.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
	const char* const IconNames[] = {
		"quorvel-engine-icon-16.png",
		"quorvel-engine-icon-24.png",
		"quorvel-engine-icon-32.png",
		"quorvel-engine-icon-48.png",
		"quorvel-engine-icon-64.png",
		"quorvel-engine-icon-128.png",
		"quorvel-engine-icon-256.png",
	};

	constexpr double WindowWidth = 1024.0;
	constexpr double WindowHeight = 675.0;
}

int LauncherWindow::ExecModal()
{
	auto window = std::make_unique<LauncherWindow>();
	window->PlaceOnScreen();
	window->Show();
	// Settings that could not be read, or can't be kept, are told once, over
	// the launcher, before the player uses it.
	std::string problem = LauncherSettings::Get().TakeLoadProblem();
	if (!problem.empty())
	{
		MessageBox box(window.get(), SettingsProblemTitle, problem, 3, (int)DialogButton::Ok);
		box.Exec();
	}
	DisplayWindow::RunLoop();
	// When the backend has ended its loops and no game was picked, Exit runs here so that the
	// settings are still saved.
	if (DisplayBackend::LoopsEnded() && window->GetResult() < 0)
		window->Exit();
	return window->GetResult();
}

LauncherWindow::LauncherWindow() : Widget(nullptr, WidgetType::Window, RenderAPI::Unspecified)
{
	SetWindowTitle("Quorvel Engine");

	std::vector<std::shared_ptr<Image>> icons;
	for (const char* name : IconNames)
		icons.push_back(Image::LoadResource(name, 1.0));
	SetWindowIcon(icons);

	Banner = new LauncherBanner(this);
	Pages = new TabWidget(this);
	Buttonbar = new LauncherButtonbar(this);
	PlayGame = new PlayGamePage(this, this);
	VideoSettings = new VideoSettingsPage(this);
	GameFolders = new GameFoldersPage(this, this);

	Pages->AddTab(PlayGame, "Games");
	Pages->AddTab(GameFolders, "Folders");
	Pages->AddTab(VideoSettings, "Video Settings");

	Pages->SetCurrentWidget(PlayGame);
	PlayGame->SetFocus();

	auto* layout = new VBoxLayout();
	layout->AddWidget(Banner);
	layout->AddWidget(Pages);
	layout->AddWidget(Buttonbar);
	layout->SetSpacing(0.0);
	SetLayout(layout);
}

LauncherWindow::~LauncherWindow() = default;

void LauncherWindow::PlaceOnScreen()
{
	SetFrameGeometry(FitWindowFrame(Size(WindowWidth, WindowHeight)));
}

void LauncherWindow::SaveSettings()
{
	PlayGame->Save();
	VideoSettings->Save();
	LauncherSettings& settings = LauncherSettings::Get();
	try
	{
		settings.Save();
	}
	catch (const std::exception& e)
	{
		// Not keeping the settings is no reason to stop the game. Without a
		// settings file the player was told when the launcher opened.
		std::string reason = e.what();
		// Without a line break find answers npos, and substr keeps the whole text.
		reason = reason.substr(0, reason.find('\n'));
		LogMessage("Launcher settings: not saved: " + reason);
		if (!settings.Path().empty())
		{
			MessageBox box(this, SettingsProblemTitle, "The launcher's settings could not be saved: " + reason, 3, (int)DialogButton::Ok);
			box.Exec();
		}
	}
}

std::string LauncherWindow::NoGameText()
{
	std::string text = "no known game found.";
	for (const std::string& message : GetLauncherFolderMessages())
		text += "\n" + message;
	return text + "\nAdd the game's install folder (the one that contains System, Maps, Textures) on the Folders tab.";
}

void LauncherWindow::Start()
{
	// The loop goes on running here, so the player can add a folder and press Play again.
	if (PlayGame->GetSelectedGame() < 0)
	{
		MessageBox box(this, "Play", NoGameText(), 1, (int)DialogButton::Ok);
		box.Exec();
		return;
	}
	PlayGame->PickSelectedGame();
	SaveSettings();
	// Set before the loop ends, since ExecModal reads it once RunLoop has returned.
	Result = PlayGame->GetSelectedGame();
	DisplayWindow::ExitLoop();
}

void LauncherWindow::Exit()
{
	SaveSettings();
	Result = -1;
	DisplayWindow::ExitLoop();
}

void LauncherWindow::OnGeometryChanged()
{
	// The constructor sets the layout last; until then there is nothing to fit.
	if (!Banner || !Pages || !GetLayout())
		return;
	// The layout has just placed everything with the banner as it is.
	double current = Banner->GetFrameGeometry().height;
	double full = Banner->GetMinimumHeight();
	// Every page gets the room the current one has.
	Widget* shown = Pages->GetCurrentWidget();
	if (!shown)
		return;
	double needed = 0.0;
	for (Widget* page : { (Widget*)PlayGame, (Widget*)GameFolders, (Widget*)VideoSettings })
		needed = std::max(needed, page->GetMinimumHeight());
	double shortfall = needed - shown->GetFrameGeometry().height;
	// With the banner at its full 200 and a page that needs 400 but has 350, the shortfall is 50
	// and the banner shrinks to 150, or to MinBannerHeight if that is more. With room to spare the
	// shortfall is negative and the banner grows back, at most to full. The inner min keeps the
	// lower bound from exceeding the upper one, which clamp requires.
	double wanted = std::clamp(current - shortfall, std::min(MinBannerHeight, full), full);
	if (wanted == current)
		return;
	// At full height the fixed height is taken off, so the banner follows its picture again.
	Banner->SetFixedHeight(wanted < full ? std::optional<double>(wanted) : std::nullopt);
	GetLayout()->Update();
}

void LauncherWindow::OnClose()
{
	Exit();
}

void LauncherWindow::UpdatePlayGamePage()
{
	PlayGame->UpdateList();
}
