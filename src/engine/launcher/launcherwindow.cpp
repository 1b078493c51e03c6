#include "launcher/launcherwindow.h"

#include "launcher/launchersettings.h"
#include "launcher/gamefolderspage.h"
#include "launcher/launcherbanner.h"
#include "launcher/launcherbuttonbar.h"
#include "launcher/playgamepage.h"
#include "launcher/videosettingspage.h"
#include "widgets/controls/tabwidget.h"
#include "widgets/core/image.h"
#include "widgets/core/layout.h"

#include <memory>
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
	Size screen = Widget::GetScreenSize();
	auto window = std::make_unique<LauncherWindow>();
	window->SetFrameGeometry((screen.width - WindowWidth) / 2.0, (screen.height - WindowHeight) / 2.0, WindowWidth, WindowHeight);
	window->Show();
	DisplayWindow::RunLoop();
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

void LauncherWindow::SaveSettings()
{
	PlayGame->Save();
	VideoSettings->Save();
	LauncherSettings::Get().Save();
}

void LauncherWindow::Start()
{
	SaveSettings();
	Result = PlayGame->GetSelectedGame();
	DisplayWindow::ExitLoop();
}

void LauncherWindow::Exit()
{
	SaveSettings();
	Result = -1;
	DisplayWindow::ExitLoop();
}

void LauncherWindow::OnClose()
{
	Exit();
}

void LauncherWindow::UpdatePlayGamePage()
{
	PlayGame->UpdateList();
}
