// ctest-labels: display
// The launcher as a real window on a 1920 x 1080 virtual X server: where the
// X server puts it (as xwininfo and xprop report), its icon, that the title bar's
// close button ends it as Exit does (result -1, settings written), that a
// settings file listing a folder without a game still opens it, with that
// folder's message on the Folders tab and Play saying there is no game, and
// that folders on the command line without a game are named on standard
// error as the program opens it.

#include "app/gamediscovery.h"
#include "launcher/gamefolderspage.h"
#include "launcher/launcherbuttonbar.h"
#include "launcher/launcherwindow.h"
#include "launcher/playgamepage.h"
#include "widgets/controls/listview.h"
#include "widgets/controls/messagebox.h"
#include "widgets/controls/pushbutton.h"
#include "widgets/controls/tabwidget.h"
#include "widgets/controls/textlabel.h"

#include "launcherfixture.h"
#include "textfixtures.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <SDL.h>

using namespace launchertest;

namespace
{
	// The SDL window with the title, or null.
	SDL_Window* FindWindow(const char* title)
	{
		for (Uint32 id = 1; id < 256; id++)
		{
			SDL_Window* window = SDL_GetWindowFromID(id);
			if (window && std::strcmp(SDL_GetWindowTitle(window), title) == 0)
				return window;
		}
		return nullptr;
	}

	// What the X server says of the window with the title, through xwininfo
	// and xprop.
	struct XWindowInfo
	{
		bool viewable = false;
		int x = -1, y = -1, width = -1, height = -1;
		// The first icon of _NET_WM_ICON: its width and height; -1 for none.
		int iconWidth = -1, iconHeight = -1;
	};

	int NumberAfter(const std::string& text, const std::string& key)
	{
		size_t at = text.find(key);
		return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size());
	}

	XWindowInfo QueryXServer(const std::string& title)
	{
		XWindowInfo info;
		qetest::CommandResult geometry = qetest::RunCommand("xwininfo -name '" + title + "'", "");
		if (geometry.status != 0)
			return info;
		info.viewable = geometry.output.find("Map State: IsViewable") != std::string::npos;
		info.x = NumberAfter(geometry.output, "Absolute upper-left X:");
		info.y = NumberAfter(geometry.output, "Absolute upper-left Y:");
		info.width = NumberAfter(geometry.output, "Width:");
		info.height = NumberAfter(geometry.output, "Height:");
		// xprop draws the icon after a line "Icon (<width> x <height>):".
		qetest::CommandResult icon = qetest::RunCommand("xprop -name '" + title + "' _NET_WM_ICON", "");
		size_t at = icon.output.find("Icon (");
		if (icon.status == 0 && at != std::string::npos)
		{
			info.iconWidth = std::atoi(icon.output.c_str() + at + 6);
			size_t by = icon.output.find(" x ", at);
			if (by != std::string::npos)
				info.iconHeight = std::atoi(icon.output.c_str() + by + 3);
		}
		return info;
	}

	void PushClose(SDL_Window* window)
	{
		SDL_Event close = {};
		close.type = SDL_WINDOWEVENT;
		close.window.windowID = SDL_GetWindowID(window);
		close.window.event = SDL_WINDOWEVENT_CLOSE;
		SDL_PushEvent(&close);
	}

	std::string Quote(const std::string& text)
	{
		std::string quoted = "'";
		for (char c : text)
			quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
		return quoted + "'";
	}

	// Starts the command line in the background and watches the X server for
	// up to 30 seconds (the sanitizer build starts slowly): "fatal" when the
	// fatal-error window shows, "launcher" when the launcher (and the extra
	// window, when one is named) is viewable, "ended" when the program ends
	// first, else "nothing". The program is ended by its process id.
	std::string WatchProgramStart(const std::string& commandLine, const std::string& alsoViewable = "")
	{
		std::string launcherSeen = "xwininfo -name 'Quorvel Engine' 2>/dev/null | grep -q IsViewable";
		if (!alsoViewable.empty())
			launcherSeen += " && xwininfo -name " + Quote(alsoViewable) + " 2>/dev/null | grep -q IsViewable";
		const std::string script =
			commandLine + " & pid=$!\n"
			"seen=nothing\n"
			"for i in $(seq 1 300); do\n"
			"  if xwininfo -name 'Fatal Error - Quorvel Engine' >/dev/null 2>&1; then seen=fatal; break; fi\n"
			"  if " + launcherSeen + "; then seen=launcher; break; fi\n"
			"  if ! kill -0 $pid 2>/dev/null; then seen=ended; break; fi\n"
			"  sleep 0.1\n"
			"done\n"
			"kill $pid 2>/dev/null; wait $pid 2>/dev/null\n"
			"echo $seen\n";
		return qetest::RunCommand("sh -c " + Quote(script), "").output;
	}

	// The message box open over the window, or null.
	MessageBox* OpenMessageBox(Widget& window)
	{
		for (Widget* child = window.FirstChild(); child; child = child->NextSibling())
		{
			if (auto* box = dynamic_cast<MessageBox*>(child); box && box->IsVisible())
				return box;
		}
		return nullptr;
	}

	class LauncherWindowTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			unsetenv("QUORVELWIDGETS_DISPLAY_BACKEND");
			setenv("QUORVELWIDGETS_DPI_SCALE", "1", 1);
			DisplayBackend::Set(DisplayBackend::CreateFromEnvironment());
			InstallToolkitResources();
		}
		void TearDown() override
		{
			RemoveToolkitResources();
			DisplayBackend::Set(nullptr);
			unsetenv("QUORVELWIDGETS_DPI_SCALE");
		}
	};
}

TEST_F(LauncherWindowTest, OpensCentredOnTheScreenAndTheCloseButtonIsExit)
{
	ScratchSettings settings;
	ASSERT_FALSE(settings.Exists());
	EXPECT_EQ(Widget::GetScreenSize().width, 1920);
	EXPECT_EQ(Widget::GetScreenSize().height, 1080);

	XWindowInfo seen;
	bool closed = false;
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	void* timer = DisplayWindow::StartTimer(20, [&]() {
		if (closed)
			return;
		SDL_Window* window = FindWindow("Quorvel Engine");
		if (window)
			seen = QueryXServer("Quorvel Engine");
		bool late = std::chrono::steady_clock::now() > deadline;
		if (window && (seen.viewable || late))
		{
			// The title bar's close button.
			SDL_Event close = {};
			close.type = SDL_WINDOWEVENT;
			close.window.windowID = SDL_GetWindowID(window);
			close.window.event = SDL_WINDOWEVENT_CLOSE;
			SDL_PushEvent(&close);
			closed = true;
		}
		else if (late)
		{
			closed = true;
			DisplayWindow::ExitLoop();
		}
	});

	int result = LauncherWindow::ExecModal();
	DisplayWindow::StopTimer(timer);

	EXPECT_EQ(result, -1);
	ASSERT_TRUE(seen.viewable);
	// (448, 202.5) with halves rounded away from zero.
	EXPECT_EQ(seen.x, 448);
	EXPECT_EQ(seen.y, 203);
	EXPECT_EQ(seen.width, 1024);
	EXPECT_EQ(seen.height, 675);
	// One of the window's icons reached the window manager's property.
	EXPECT_GE(seen.iconWidth, 16) << "no _NET_WM_ICON";
	EXPECT_LE(seen.iconWidth, 256);
	EXPECT_EQ(seen.iconWidth, seen.iconHeight);
	// Closing saved the settings as Exit does.
	EXPECT_TRUE(settings.Exists());
	// The window is gone.
	EXPECT_EQ(FindWindow("Quorvel Engine"), nullptr);
}

TEST_F(LauncherWindowTest, AFolderWithoutAGameInTheSettingsStillOpensTheLauncher)
{
	// The program itself, on this X server, with a settings file whose only
	// folder holds no game: its launcher opens, not the fatal-error window.
	GameInstalls games;
	ScratchSettings settings(SettingsWithFolders({ games.AddEmpty("NoGameHere") }, 0));
	const std::string program = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "QuorvelEngine").string();
	const std::string errors = settings.File() + ".stderr";
	EXPECT_EQ(WatchProgramStart(Quote(program) + " 2>" + Quote(errors)), "launcher\n") << qetest::ReadFileBytes(errors);
}

TEST_F(LauncherWindowTest, FoldersOnTheCommandLineWithoutAGameAreNamedAndTheLauncherOpens)
{
	// The program as the README suggests it, with a folder that does not
	// exist and one that holds no game: standard error says why neither is
	// used, and the launcher opens (whose pages say it too: the launcher
	// tests).
	GameInstalls games;
	const std::string empty = games.AddEmpty("NoGameHere");
	const std::string missing = empty + "/Missing";
	ScratchSettings settings;
	const std::string program = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "QuorvelEngine").string();
	const std::string errors = settings.File() + ".stderr";
	std::filesystem::create_directories(std::filesystem::path(errors).parent_path());
	EXPECT_EQ(WatchProgramStart(Quote(program) + " " + Quote(missing) + " " + Quote(empty) + " 2>" + Quote(errors)), "launcher\n") << qetest::ReadFileBytes(errors);
	const std::string expected = "Not used from the command line: " + missing + ": folder does not exist\n" + "Not used from the command line: " + GetGameFolderMessage(empty) + "\n";
	EXPECT_EQ(qetest::ReadFileBytes(errors).substr(0, expected.size()), expected);
}

TEST_F(LauncherWindowTest, AReadOnlyHomeOpensTheLauncherWithWhySettingsAreNotKept)
{
	// The program as a player runs it, with a home that can't be written
	// and no XDG_DATA_HOME: the launcher opens, and over it the box that
	// says why no settings are kept (its words: the launcher tests).
	const std::string program = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "QuorvelEngine").string();
	qetest::RunUnprivileged([&program] {
		qetest::ScratchFolder scratch("qe-launcher-readonly-home");
		const std::filesystem::path home = scratch / "home";
		std::filesystem::create_directories(home);
		std::filesystem::permissions(home, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
		const std::string errors = (scratch / "stderr.txt").string();
		const std::string commandLine = "env -u XDG_DATA_HOME HOME=" + Quote(home.string()) + " TMPDIR=" + Quote(scratch.Path().string()) + " " + Quote(program) +
			" 2>" + Quote(errors);
		EXPECT_EQ(WatchProgramStart(commandLine, "Launcher settings"), "launcher\n") << qetest::ReadFileBytes(errors);
		EXPECT_FALSE(std::filesystem::exists(home / ".local"));
		std::filesystem::permissions(home, std::filesystem::perms::owner_all);
	});
}

TEST_F(LauncherWindowTest, TheFoldersTabSaysWhyAFolderHoldsNoGameAndPlaySaysThereIsNone)
{
	GameInstalls games;
	const std::string empty = games.AddEmpty("NoGameHere");
	ScratchSettings settings(SettingsWithFolders({ empty }, 0));
	const std::string expectedMessage = GetGameFolderMessage(empty);
	ASSERT_NE(expectedMessage.find(empty + ": no known game executable"), std::string::npos) << expectedMessage;

	auto window = std::make_unique<LauncherWindow>();
	GameFoldersPage* folders = window->GetGameFoldersPage();
	PlayGamePage* play = window->GetPlayGamePage();

	// What the player saw, step by step.
	std::vector<std::string> rowBefore;
	std::string labelBefore;
	int rowsAfter = -1;
	std::string boxTitle;
	std::string boxText;
	bool boxViewable = false;
	std::string prompt;
	int step = 0;
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	void* timer = DisplayWindow::StartTimer(20, [&]() {
		if (std::chrono::steady_clock::now() > deadline)
		{
			step = 99;
			if (SDL_Window* box = FindWindow("Play"))
				PushClose(box);
			DisplayWindow::ExitLoop();
			return;
		}
		if (step == 0 && QueryXServer("Quorvel Engine").viewable)
		{
			window->GetPages()->SetCurrentWidget(folders);
			ListView* list = folders->GetFolderList();
			if (list->GetItemCount() == 1)
				rowBefore = list->GetItem(0);
			labelBefore = folders->GetMessageLabel()->GetText();
			window->GetPages()->SetCurrentWidget(play);
			prompt = play->GetPromptLabel()->GetText();
			// Play runs the message box's loop inside this one.
			step = 1;
			window->Start();
			step = 2;
		}
		else if (step == 1)
		{
			MessageBox* box = OpenMessageBox(*window);
			SDL_Window* boxWindow = FindWindow("Play");
			if (box && boxWindow && QueryXServer("Play").viewable)
			{
				boxViewable = true;
				boxTitle = box->GetWindowTitle();
				boxText = box->GetTextLabel()->GetText();
				PushClose(boxWindow);
				step = 3;
			}
		}
		else if (step == 2)
		{
			window->GetPages()->SetCurrentWidget(folders);
			folders->RemoveFolder();
			rowsAfter = folders->GetFolderList()->GetItemCount();
			step = 4;
			window->Exit();
		}
	});
	window->PlaceOnScreen();
	window->Show();
	DisplayWindow::RunLoop();
	DisplayWindow::StopTimer(timer);
	const int result = window->GetResult();
	window.reset();

	ASSERT_NE(step, 99) << "the launcher or its message box did not show in time";
	EXPECT_EQ(step, 4);
	// The folder, beside it why it holds no game, and the whole message below.
	ASSERT_EQ(rowBefore.size(), 2u);
	EXPECT_EQ(rowBefore[0], empty);
	EXPECT_EQ(empty + ": " + rowBefore[1], expectedMessage);
	EXPECT_EQ(labelBefore, expectedMessage);
	EXPECT_EQ(rowsAfter, 0);
	EXPECT_EQ(prompt, "No known game found. Add the game's install folder (the one that contains System, Maps, Textures) on the Folders tab.");
	// Play said there is no game and why, and the launcher stayed until Exit.
	EXPECT_TRUE(boxViewable);
	EXPECT_EQ(boxTitle, "Play");
	EXPECT_EQ(boxText, "no known game found.\n" + expectedMessage + "\nAdd the game's install folder (the one that contains System, Maps, Textures) on the Folders tab.");
	EXPECT_EQ(result, -1);
	// Exit saved the list without the folder.
	EXPECT_TRUE(settings.Saved().Games.SearchList.IsEmpty());
}
