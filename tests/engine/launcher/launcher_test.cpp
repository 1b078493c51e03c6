// The launcher on the in-memory display backend, driven by scripted clicks and
// keys inside its message loop: what it returns, what it writes to the
// settings file on each way out, the Games, Folders and Video Settings pages,
// and the window's own set-up (title, icons, frame, banner, button bar) and
// its fit to smaller screens.

#include "launcher/gamefolderspage.h"
#include "launcher/launcherbanner.h"
#include "launcher/launcherbuttonbar.h"
#include "launcher/launcherwindow.h"
#include "launcher/playgamepage.h"
#include "launcher/videosettingspage.h"
#include "widgets/controls/checkboxlabel.h"
#include "widgets/controls/dropdown.h"
#include "widgets/controls/imagebox.h"
#include "widgets/controls/lineedit.h"
#include "widgets/controls/listview.h"
#include "widgets/controls/messagebox.h"
#include "widgets/controls/pushbutton.h"
#include "widgets/controls/tabwidget.h"
#include "widgets/controls/textlabel.h"
#include "widgets/core/image.h"

#include "core/commandline.h"
#include "widgets/core/canvas.h"

#include "glyphcanvas.h"
#include "launcherfixture.h"
#include "logcapture.h"
#include "textfixtures.h"
#include "unprivileged.h"
#include "memorybackend.h"

#include "geometryprint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace launchertest;

namespace
{
	// A folder picker that answers what the test queued: a path, or cancel
	// for an empty answer.
	class QueuedFolderDialog : public OpenFolderDialog
	{
	public:
		QueuedFolderDialog(std::deque<std::string>& answers, std::vector<std::string>& titles) : Answers(answers), Titles(titles) {}

		std::string GetSelectedPath() override { return Chosen; }
		void SetInitialDirectory(const std::string&) override {}
		void SetTitle(const std::string& title) override { Title = title; }
		bool Show() override
		{
			Titles.push_back(Title);
			std::string answer = Answers.empty() ? std::string() : Answers.front();
			if (!Answers.empty())
				Answers.pop_front();
			if (answer.empty())
				return false;
			Chosen = answer;
			return true;
		}

	private:
		std::deque<std::string>& Answers;
		std::vector<std::string>& Titles;
		std::string Title;
		std::string Chosen;
	};

	// The in-memory backend with a message loop that runs the test's script
	// once, windows whose hosts it remembers, and a scripted folder picker.
	class ScriptedBackend : public widgettest::MemoryBackend
	{
	public:
		std::unique_ptr<DisplayWindow> Create(DisplayWindowHost* host, WidgetType type, DisplayWindow* owner, RenderAPI api) override
		{
			Hosts.push_back(host);
			return MemoryBackend::Create(host, type, owner, api);
		}
		void RunLoop() override
		{
			Loops++;
			Depth++;
			if (Depth == 1 && OpeningBox)
			{
				// The first loop is the message box over the launcher, the
				// window made last.
				auto opening = std::move(OpeningBox);
				OpeningBox = nullptr;
				auto* box = dynamic_cast<MessageBox*>(Hosts.back());
				ASSERT_NE(box, nullptr) << "no message box before the launcher's loop";
				opening(*box);
			}
			else if (Depth == 1 && Script)
				Script();
			else if (Depth > 1 && NestedLoop)
				NestedLoop();
			Depth--;
		}
		void ExitLoop() override { Exits++; }
		std::unique_ptr<OpenFolderDialog> CreateOpenFolderDialog(DisplayWindow*) override
		{
			return std::make_unique<QueuedFolderDialog>(FolderAnswers, DialogTitles);
		}

		// The launcher window of the running loop.
		LauncherWindow* Launcher() const
		{
			for (DisplayWindowHost* host : Hosts)
			{
				if (auto* window = dynamic_cast<LauncherWindow*>(host))
					return window;
			}
			return nullptr;
		}

		std::function<void()> Script;
		// Runs in place of the loop of a message box shown before the
		// launcher's own loop, once.
		std::function<void(MessageBox&)> OpeningBox;
		// Runs in place of a loop inside the launcher's (a message box's).
		std::function<void()> NestedLoop;
		int Depth = 0;
		std::vector<DisplayWindowHost*> Hosts;
		int Loops = 0;
		int Exits = 0;
		std::deque<std::string> FolderAnswers;
		std::vector<std::string> DialogTitles;
	};

	class LauncherTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			auto backend = std::make_unique<ScriptedBackend>();
			Backend = backend.get();
			DisplayBackend::Set(std::move(backend));
			InstallToolkitResources();
		}
		void TearDown() override
		{
			widgettest::CallLog = nullptr;
			RemoveToolkitResources();
			DisplayBackend::Set(nullptr);
		}

		// Runs the launcher with the script inside its loop.
		int Run(std::function<void(LauncherWindow&)> script)
		{
			// Only windows of this run: earlier ones are gone.
			Backend->Hosts.clear();
			Backend->Script = [this, script]() {
				LauncherWindow* window = Backend->Launcher();
				ASSERT_NE(window, nullptr);
				script(*window);
			};
			return LauncherWindow::ExecModal();
		}

		ScriptedBackend* Backend = nullptr;
	};

	// A left click in the middle of a widget, through the window's events.
	void Click(LauncherWindow& window, Widget* widget, double y = -1.0)
	{
		Point p = widget->MapTo(&window, Point(widget->GetWidth() / 2.0, y < 0.0 ? widget->GetHeight() / 2.0 : y));
		window.OnWindowMouseMove(p);
		window.OnWindowMouseDown(p, InputKey::LeftMouse);
		window.OnWindowMouseUp(p, InputKey::LeftMouse);
	}

	// A click on a row of a list view's rows area.
	void ClickRow(LauncherWindow& window, ListView* list, int row)
	{
		Click(window, list->GetBody(), row * ListView::RowHeight + ListView::RowHeight / 2.0);
	}

	void ShowTab(LauncherWindow& window, Widget* page)
	{
		window.GetPages()->SetCurrentWidget(page);
	}

	PushButton* Play(LauncherWindow& window) { return window.GetButtonbar()->GetPlayButton(); }
	PushButton* ExitButton(LauncherWindow& window) { return window.GetButtonbar()->GetExitButton(); }
}

TEST_F(LauncherTest, TheWindowIsCentredTitledAndCarriesTheSevenIcons)
{
	ScratchSettings settings;
	Rect frame;
	std::vector<int> iconSizes;
	std::string title;
	std::vector<std::string> tabs;
	int result = Run([&](LauncherWindow& window) {
		frame = window.GetDisplayWindow()->GetWindowFrame();
		title = window.GetWindowTitle();
		for (const auto& icon : window.GetWindowIcon())
			iconSizes.push_back(icon->GetWidth() == icon->GetHeight() ? icon->GetWidth() : -1);
		EXPECT_EQ(window.GetPages()->GetCurrentWidget(), window.GetPlayGamePage());
		EXPECT_EQ(window.GetFocusWidget(), window.GetPlayGamePage()->GetGameList());
		Click(window, ExitButton(window));
	});
	EXPECT_EQ(result, -1);
	EXPECT_EQ(frame, Rect::xywh(448, 202.5, 1024, 675));
	EXPECT_EQ(title, "Quorvel Engine");
	EXPECT_EQ(iconSizes, (std::vector<int>{ 16, 24, 32, 48, 64, 128, 256 }));
	EXPECT_EQ(Backend->Loops, 1);
	EXPECT_EQ(Backend->Exits, 1);
}

TEST_F(LauncherTest, BannerIsAsTallAsItsPictureAndTheButtonBarAddsItsMargins)
{
	ScratchSettings settings;
	Run([&](LauncherWindow& window) {
		LauncherBanner* banner = window.GetBanner();
		LauncherButtonbar* bar = window.GetButtonbar();
		int pictureHeight = banner->GetImage()->GetImage()->GetHeight();
		EXPECT_EQ(pictureHeight, 128);
		EXPECT_EQ(banner->GetMinimumHeight(), pictureHeight);
		EXPECT_EQ(banner->GetFrameGeometry(), Rect::xywh(0, 0, 1024, pictureHeight));
		EXPECT_EQ(banner->GetImage()->GetFrameGeometry(), Rect::xywh(0, 0, 1024, pictureHeight));

		double buttons = std::max(Play(window)->GetMinimumHeight(), ExitButton(window)->GetMinimumHeight());
		EXPECT_EQ(bar->GetMinimumHeight(), buttons + 15.0);
		// The bar lies along the bottom, Play at its left and Exit at its right.
		Rect barFrame = bar->GetFrameGeometry();
		EXPECT_EQ(barFrame.y + barFrame.height, 675.0);
		EXPECT_EQ(Play(window)->GetFrameGeometry().x, 0.0);
		EXPECT_EQ(ExitButton(window)->GetFrameGeometry().x + ExitButton(window)->GetFrameGeometry().width, bar->GetWidth());
		window.Exit();
	});
}

TEST_F(LauncherTest, EachWayToPlayReturnsTheChosenRowAndSavesIt)
{
	struct Case
	{
		const char* name;
		std::function<void(LauncherWindow&, ListView*)> play;
	};
	const Case cases[] = {
		{ "the Play button", [](LauncherWindow& w, ListView*) { Click(w, Play(w)); } },
		{ "Enter on the game list", [](LauncherWindow& w, ListView*) { w.OnWindowKeyDown(InputKey::Enter); } },
		{ "a double click on the row", [](LauncherWindow& w, ListView* list) {
			 Point p = list->GetBody()->MapTo(&w, Point(20, ListView::RowHeight * 1.5));
			 w.OnWindowMouseDoubleclick(p, InputKey::LeftMouse);
		 } },
	};
	for (const Case& c : cases)
	{
		GameInstalls games;
		std::vector<std::string> folders = { games.Add("First"), games.Add("Second"), games.Add("Third") };
		ScratchSettings settings(SettingsWithFolders(folders, 0));
		int result = Run([&](LauncherWindow& window) {
			ListView* list = window.GetPlayGamePage()->GetGameList();
			ASSERT_EQ(list->GetItemCount(), 3);
			EXPECT_EQ(list->GetSelectedItem(), 0);
			ClickRow(window, list, 1);
			c.play(window, list);
		});
		EXPECT_EQ(result, 1) << c.name;
		ASSERT_EQ(FoundGames.Size(), 3u);
		EXPECT_EQ(FoundGames[1].GameFolder, folders[1]) << c.name;
		EXPECT_EQ(settings.Saved().Games.LastSelected, 1) << c.name;
	}
}

TEST_F(LauncherTest, PlayWithNoGameSaysWhyAndTheLauncherStaysOpen)
{
	GameInstalls games;
	std::string empty = games.AddEmpty("NoGameHere");
	std::string missing = empty + "/Missing";
	ScratchSettings settings(SettingsWithFolders({ empty, missing }, 4, R"({ "Hdr": false })"));
	const std::string expected = "no known game found.\n" + GetGameFolderMessage(empty) + "\n" + GetGameFolderMessage(missing) +
		"\nAdd the game's install folder (the one that contains System, Maps, Textures) on the Folders tab.";
	std::vector<std::pair<std::string, std::string>> boxes;
	// The message box is the window made last.
	Backend->NestedLoop = [&]() {
		if (auto* box = dynamic_cast<MessageBox*>(Backend->Hosts.back()))
			boxes.push_back({ box->GetWindowTitle(), box->GetTextLabel()->GetText() });
	};
	int result = Run([&](LauncherWindow& window) {
		PlayGamePage* page = window.GetPlayGamePage();
		EXPECT_EQ(page->GetGameList()->GetItemCount(), 0);
		EXPECT_EQ(page->GetSelectedGame(), -1);
		EXPECT_EQ(page->GetPromptLabel()->GetText(), "No known game found. Add the game's install folder (the one that contains System, Maps, Textures) on the Folders tab.");
		window.GetVideoSettingsPage()->GetHdrCheckbox()->SetChecked(true);
		Click(window, Play(window));
		// Still open, nothing saved yet.
		EXPECT_EQ(Backend->Exits, 0);
		EXPECT_FALSE(settings.Saved().RenderDevice.Hdr);
		ASSERT_EQ(boxes.size(), 1u);
		EXPECT_EQ(boxes[0].first, "Play");
		EXPECT_EQ(boxes[0].second, expected);
		Click(window, ExitButton(window));
	});
	EXPECT_EQ(result, -1);
	EXPECT_EQ(Backend->Exits, 1);
	LauncherSettings saved = settings.Saved();
	EXPECT_EQ(saved.Games.LastSelected, 4);
	EXPECT_TRUE(saved.RenderDevice.Hdr);
	ASSERT_EQ(saved.Games.SearchList.Size(), 2u);
	EXPECT_EQ(saved.Games.SearchList[0], empty);
}

TEST_F(LauncherTest, TheFoldersPageSaysWhyEachFolderHoldsNoGameAndRemovesIt)
{
	GameInstalls games;
	const std::string game = games.Add("Game");
	const std::string empty = games.AddEmpty("Empty");
	const std::string missing = empty + "/Missing";
	ScratchSettings settings(SettingsWithFolders({ game, empty, missing, "" }, 0));
	Backend->FolderAnswers = { empty };
	Run([&](LauncherWindow& window) {
		GameFoldersPage* page = window.GetGameFoldersPage();
		ListView* list = page->GetFolderList();
		ShowTab(window, page);
		EXPECT_EQ(window.GetPlayGamePage()->GetGameList()->GetItemCount(), 1);

		// Each folder beside why it holds no game, without its name again.
		struct Row
		{
			std::string folder;
			std::string beside;
			std::string message;
		};
		const Row rows[] = {
			{ game, "", "" },
			{ empty, GetGameFolderMessage(empty).substr(empty.size() + 2), GetGameFolderMessage(empty) },
			{ missing, "folder does not exist", missing + ": folder does not exist" },
			{ "", "no folder given", "no folder given" },
		};
		ASSERT_EQ(list->GetItemCount(), 4);
		for (int i = 0; i < 4; i++)
		{
			EXPECT_EQ(list->GetItem(i), (std::vector<std::string>{ rows[i].folder, rows[i].beside })) << i;
			ClickRow(window, list, i);
			EXPECT_EQ(page->GetSelectedMessage(), rows[i].message) << i;
			EXPECT_EQ(page->GetMessageLabel()->GetText(), rows[i].message) << i;
		}
		EXPECT_NE(rows[1].beside.find("no known game executable"), std::string::npos) << rows[1].beside;

		// Removed one after another; the rest keep their messages.
		ClickRow(window, list, 1);
		Click(window, page->GetRemoveButton());
		ASSERT_EQ(list->GetItemCount(), 3);
		EXPECT_EQ(list->GetItem(1), (std::vector<std::string>{ missing, "folder does not exist" }));
		EXPECT_EQ(list->GetSelectedItem(), 0);
		EXPECT_EQ(page->GetMessageLabel()->GetText(), "");
		ClickRow(window, list, 2);
		Click(window, page->GetRemoveButton());
		ClickRow(window, list, 1);
		EXPECT_EQ(page->GetMessageLabel()->GetText(), rows[2].message);
		Click(window, page->GetRemoveButton());
		ASSERT_EQ(list->GetItemCount(), 1);
		EXPECT_EQ(list->GetItem(0)[0], game);
		EXPECT_EQ(window.GetPlayGamePage()->GetGameList()->GetItemCount(), 1);

		// An added folder is selected, its message shown at once.
		Click(window, page->GetAddButton());
		ASSERT_EQ(list->GetItemCount(), 2);
		EXPECT_EQ(list->GetSelectedItem(), 1);
		EXPECT_EQ(page->GetMessageLabel()->GetText(), rows[1].message);
		Click(window, ExitButton(window));
	});
	LauncherSettings saved = settings.Saved();
	ASSERT_EQ(saved.Games.SearchList.Size(), 2u);
	EXPECT_EQ(saved.Games.SearchList[0], game);
	EXPECT_EQ(saved.Games.SearchList[1], empty);
}

// A settings file with values of the wrong type: the launcher opens with the
// values that read, says once over itself which were reset, and after Exit
// (which rewrote the file) says nothing at the next start.
TEST_F(LauncherTest, SettingsThatWereResetAreToldOnceOverTheLauncher)
{
	GameInstalls games;
	const std::string game = games.Add("Game");
	const std::string text = R"({ "RenderDevice": { "Bloom": "yes", "Hdr": true, "HdrScale": 64 }, "Games": { "SearchList": [")" + game + R"(", 5], "LastSelected": 0 } })";
	ScratchSettings settings(text);
	std::vector<std::string> told;
	Backend->OpeningBox = [&](MessageBox& box) { told.push_back(box.GetWindowTitle() + ": " + box.GetTextLabel()->GetText()); };
	Run([&](LauncherWindow& window) {
		VideoSettingsPage* video = window.GetVideoSettingsPage();
		EXPECT_TRUE(video->GetHdrCheckbox()->GetChecked());
		EXPECT_FALSE(video->GetBloomCheckbox()->GetChecked());
		EXPECT_EQ(video->GetHdrScaleEdit()->GetText(), "64");
		EXPECT_EQ(window.GetPlayGamePage()->GetGameList()->GetItemCount(), 1);
		Click(window, ExitButton(window));
	});
	ASSERT_EQ(told.size(), 1u);
	EXPECT_EQ(told[0], "Launcher settings: These launcher settings could not be read and were reset to their defaults: Bloom (\"yes\"), SearchList item 2 (5). "
		"The other settings were kept; the old file is kept as " + settings.File() + ".bad.");
	EXPECT_EQ(qetest::ReadFileBytes(settings.File() + ".bad"), text);

	// The next start reads the file Exit wrote: no box opens.
	Backend->OpeningBox = nullptr;
	settings.Reload();
	std::vector<std::string> calls;
	widgettest::CallLog = &calls;
	Run([&](LauncherWindow& window) {
		EXPECT_TRUE(window.GetVideoSettingsPage()->GetHdrCheckbox()->GetChecked());
		Click(window, ExitButton(window));
	});
	widgettest::CallLog = nullptr;
	EXPECT_EQ(std::count(calls.begin(), calls.end(), std::string("title ") + LauncherWindow::SettingsProblemTitle), 0);
	EXPECT_EQ(std::count(calls.begin(), calls.end(), "title Quorvel Engine"), 1);
	EXPECT_EQ(settings.Saved().RenderDevice.HdrScale, 64);
}

// Folders named on the command line that hold no game: the Games page says
// why each is not used, above its prompt; the Folders tab lists them first,
// marked, with their reasons. Remove leaves them, and Exit does not save
// them.
TEST_F(LauncherTest, FoldersFromTheCommandLineThatHoldNoGameAreToldAndListed)
{
	GameInstalls games;
	const std::string game = games.Add("Game");
	const std::string empty = games.AddEmpty("Empty");
	const std::string missing = empty + "/Missing";
	CommandLine commandLine(Array<std::string>{ missing, empty });
	CommandLine::Set(&commandLine);
	ScratchSettings settings(SettingsWithFolders({ game }, 0));
	const std::string emptyReason = GetGameFolderMessage(empty).substr(empty.size() + 2);
	const std::string notices = "Not used from the command line: " + missing + ": folder does not exist\n" +
		"Not used from the command line: " + GetGameFolderMessage(empty) + "\n";
	const std::string note = "This folder was given on the command line: it is examined in this run only; it is not saved and can't be removed here.";
	Run([&](LauncherWindow& window) {
		PlayGamePage* play = window.GetPlayGamePage();
		// The search list's game is found, since no folder of the command line holds one.
		EXPECT_EQ(play->GetGameList()->GetItemCount(), 1);
		EXPECT_EQ(play->GetPromptLabel()->GetText(), notices + "Please select a game to play:");

		GameFoldersPage* page = window.GetGameFoldersPage();
		ListView* list = page->GetFolderList();
		ShowTab(window, page);
		ASSERT_EQ(list->GetItemCount(), 3);
		EXPECT_EQ(list->GetItem(0), (std::vector<std::string>{ missing, "given on the command line; folder does not exist" }));
		EXPECT_EQ(list->GetItem(1), (std::vector<std::string>{ empty, "given on the command line; " + emptyReason }));
		EXPECT_EQ(list->GetItem(2), (std::vector<std::string>{ game, "" }));
		EXPECT_EQ(page->GetMessageLabel()->GetText(), missing + ": folder does not exist\n" + note);

		// Remove leaves the command line's folders.
		for (int row : { 0, 1 })
		{
			ClickRow(window, list, row);
			Click(window, page->GetRemoveButton());
			EXPECT_EQ(list->GetItemCount(), 3) << row;
		}
		EXPECT_EQ(LauncherSettings::Get().Games.SearchList.Size(), 1u);

		// Without the search list's game nothing is found, and the prompt
		// still says why.
		ClickRow(window, list, 2);
		Click(window, page->GetRemoveButton());
		ASSERT_EQ(list->GetItemCount(), 2);
		EXPECT_EQ(play->GetGameList()->GetItemCount(), 0);
		EXPECT_EQ(play->GetPromptLabel()->GetText(),
			notices + "No known game found. Add the game's install folder (the one that contains System, Maps, Textures) on the Folders tab.");

		// An added folder goes after them, into the search list.
		Backend->FolderAnswers = { game };
		Click(window, page->GetAddButton());
		ASSERT_EQ(list->GetItemCount(), 3);
		EXPECT_EQ(list->GetSelectedItem(), 2);
		EXPECT_EQ(list->GetItem(2)[0], game);
		EXPECT_EQ(page->GetMessageLabel()->GetText(), "");
		Click(window, ExitButton(window));
	});
	CommandLine::Set(nullptr);
	LauncherSettings saved = settings.Saved();
	ASSERT_EQ(saved.Games.SearchList.Size(), 1u);
	EXPECT_EQ(saved.Games.SearchList[0], game);
}

// On the Folders page a folder's reason is drawn under the list as soon as
// the folder is added, and the reason beside it, longer than its column,
// ends in an ellipsis inside the column.
TEST_F(LauncherTest, TheFoldersPageDrawsANewFoldersReasonAtOnceAndCutsItWithAnEllipsis)
{
	GameInstalls games;
	const std::string empty = games.AddEmpty("Empty");
	ScratchSettings settings;
	Backend->FolderAnswers = { empty };
	Run([&](LauncherWindow& window) {
		auto* canvas = new widgettest::GlyphRecordingCanvas();
		window.SetCanvas(std::unique_ptr<Canvas>(canvas));
		GameFoldersPage* page = window.GetGameFoldersPage();
		ShowTab(window, page);
		window.OnWindowPaint();
		Click(window, page->GetAddButton());
		window.OnWindowPaint();

		// The whole message, below the list, in the room it needs.
		TextLabel* label = page->GetMessageLabel();
		const std::string message = GetGameFolderMessage(empty);
		ASSERT_EQ(label->GetText(), message);
		ASSERT_GT(message.size(), 100u);
		Rect labelBox(label->MapTo(&window, Point(0, 0)), label->GetSize());
		ListView* list = page->GetFolderList();
		Rect listBox(list->MapTo(&window, Point(0, 0)), list->GetSize());
		EXPECT_GE(labelBox.y, listBox.y + listBox.height);
		// (Frames are snapped to whole pixels.)
		EXPECT_GE(label->GetHeight() + 1.0, label->GetPreferredHeight(label->GetWidth()));
		size_t inLabel = 0;
		for (const Rect& glyph : canvas->Glyphs)
			inLabel += widgettest::LiesWithin(glyph, labelBox) ? 1 : 0;
		size_t inked = (size_t)std::count_if(message.begin(), message.end(), [](char c) { return c != ' '; });
		EXPECT_GE(inLabel, inked);

		// Row 0's reason: right of the folder's 400-unit column, inside the
		// rows' area less the cell's 5-unit gap, and its last glyph is "…".
		ListViewBody* body = list->GetBody();
		Rect bodyBox(body->MapTo(&window, Point(0, 0)), body->GetSize());
		const std::string reason = list->GetItem(0)[1];
		ASSERT_GT(canvas->MeasureText(body->GetFont(), reason).width, bodyBox.width - 400.0);
		std::vector<size_t> row;
		for (size_t i = 0; i < canvas->Glyphs.size(); i++)
		{
			const Rect& glyph = canvas->Glyphs[i];
			if (glyph.y >= bodyBox.y && glyph.y < bodyBox.y + ListView::RowHeight && glyph.x >= bodyBox.x + 400.0)
				row.push_back(i);
		}
		ASSERT_GT(row.size(), 20u);
		size_t beyond = (size_t)std::count_if(row.begin(), row.end(), [&](size_t i) {
			return canvas->Glyphs[i].x + canvas->Glyphs[i].width > bodyBox.x + bodyBox.width - 5.0 + 1.0;
		});
		EXPECT_EQ(beyond, 0u) << "glyphs past the column's end, of " << row.size();
		auto picture = canvas->Pictures[row.back()];
		canvas->DrawText(body->GetFont(), Point(0, 100), "\xE2\x80\xA6", Colorf(1, 1, 1, 1));
		EXPECT_EQ(picture, canvas->Pictures.back()) << "the reason does not end in an ellipsis";
		window.Exit();
	});
}

TEST_F(LauncherTest, ClosingTheWindowIsExit)
{
	GameInstalls games;
	std::vector<std::string> folders = { games.Add("A"), games.Add("B") };
	std::string texts[2];
	int results[2] = { 0, 0 };
	for (int way = 0; way < 2; way++)
	{
		ScratchSettings settings(SettingsWithFolders(folders, 0));
		results[way] = Run([&](LauncherWindow& window) {
			ClickRow(window, window.GetPlayGamePage()->GetGameList(), 1);
			window.GetVideoSettingsPage()->GetBloomAmountEdit()->SetText("77");
			if (way == 0)
			{
				Click(window, ExitButton(window));
			}
			else
			{
				// The window stays until ExecModal is done with it: closing
				// schedules no deletion.
				size_t timers = Backend->Timers.size();
				window.OnWindowClose();
				EXPECT_EQ(Backend->Timers.size(), timers);
			}
		});
		ASSERT_TRUE(settings.Exists());
		std::ifstream file(settings.File());
		std::stringstream text;
		text << file.rdbuf();
		texts[way] = text.str();
		EXPECT_EQ(settings.Saved().Games.LastSelected, 1);
		EXPECT_EQ(settings.Saved().RenderDevice.BloomAmount, 77);
	}
	EXPECT_EQ(results[0], -1);
	EXPECT_EQ(results[1], -1);
	EXPECT_EQ(texts[0], texts[1]);
}

TEST_F(LauncherTest, TheLastSelectedGameIsSelectedWhenItIsStillARow)
{
	struct Case
	{
		int games;
		int lastSelected;
		int selected;
	};
	// The list's own selection is row 0 while no other row is chosen.
	const Case cases[] = { { 3, 2, 2 }, { 2, 2, 0 }, { 3, -1, 0 }, { 0, 0, -1 } };
	for (const Case& c : cases)
	{
		GameInstalls games;
		std::vector<std::string> folders;
		for (int i = 0; i < c.games; i++)
			folders.push_back(games.Add("Game" + std::to_string(i)));
		ScratchSettings settings(SettingsWithFolders(folders, c.lastSelected));
		int result = Run([&](LauncherWindow& window) {
			PlayGamePage* page = window.GetPlayGamePage();
			EXPECT_EQ(page->GetGameList()->GetItemCount(), c.games);
			EXPECT_EQ(page->GetSelectedGame(), c.selected) << c.games << " games, last " << c.lastSelected;
			window.Start();
		});
		EXPECT_EQ(result, c.selected);
	}
}

TEST_F(LauncherTest, TheGameListShowsNameVersionAndFolderUnderItsHeaders)
{
	GameInstalls games;
	std::string folder = games.Add("Tournament");
	ScratchSettings settings(SettingsWithFolders({ folder }, 0));
	Run([&](LauncherWindow& window) {
		ListView* list = window.GetPlayGamePage()->GetGameList();
		ASSERT_TRUE(list->GetHeader()->IsVisible());
		std::vector<std::pair<std::string, double>> columns;
		for (const auto& column : list->GetHeader()->GetColumns())
			columns.push_back({ column.text, column.width });
		EXPECT_EQ(columns, (std::vector<std::pair<std::string, double>>{ { "Game", 400 }, { "Version", 75 }, { "Path", 400 } }));
		ASSERT_EQ(list->GetItemCount(), 1);
		EXPECT_EQ(list->GetItem(0), (std::vector<std::string>{ FoundGames[0].GameName, FoundGames[0].VersionText, folder }));
		EXPECT_FALSE(FoundGames[0].GameName.empty());
		window.Exit();
	});
}

// A folder whose path holds a character beyond U+FFFF is written as a
// surrogate pair, comes back as the same bytes, and its game stays listed.
TEST_F(LauncherTest, AFolderWithACharacterBeyondTheBasicPlaneStaysListed)
{
	GameInstalls games;
	std::string folder = games.Add("Smile \xF0\x9F\x98\x80 Game");
	ScratchSettings settings(SettingsWithFolders({ folder }, 0));
	for (int round = 0; round < 2; round++)
	{
		SCOPED_TRACE(round == 0 ? "as first written" : "as the launcher saved it");
		Run([&](LauncherWindow& window) {
			ListView* list = window.GetPlayGamePage()->GetGameList();
			ASSERT_EQ(list->GetItemCount(), 1);
			EXPECT_EQ(list->GetItem(0)[2], folder);
			ASSERT_EQ(window.GetGameFoldersPage()->GetFolderList()->GetItemCount(), 1);
			EXPECT_EQ(window.GetGameFoldersPage()->GetFolderList()->GetItem(0)[0], folder);
			window.Exit();
		});
		LauncherSettings saved = settings.Saved();
		ASSERT_EQ(saved.Games.SearchList.Size(), 1u);
		EXPECT_EQ(saved.Games.SearchList[0], folder);
		settings.Reload();
	}
	std::ifstream file(settings.File(), std::ios::binary);
	std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
	EXPECT_NE(text.find("Smile \\ud83d\\ude00 Game"), std::string::npos) << text;
}

// A settings file that is no JSON is kept aside as Settings.json.bad, with
// its bytes, and the launcher opens with the defaults: the log has the
// reason, and the player is told once, over the launcher, where the old file
// was kept.
TEST_F(LauncherTest, ACorruptSettingsFileIsKeptAsideAndThePlayerIsToldOnce)
{
	const std::string corrupt = "{ \"RenderDevice\": { \"Type\": \"OpenGL\", }, \"Games\": {";
	std::vector<std::string> logged;
	std::unique_ptr<ScratchSettings> settings;
	logged = qetest::LoggedDuring([&] { settings = std::make_unique<ScratchSettings>(corrupt); });
	const std::string aside = settings->File() + ".bad";
	const std::string fault = "Unexpected character in JSON data at offset 38";
	ASSERT_EQ(logged.size(), 1u);
	EXPECT_EQ(logged[0], "Launcher settings: " + settings->File() + " can't be read, the defaults are used: " + fault + "; the file is kept as " + aside);
	EXPECT_FALSE(settings->Exists());
	std::ifstream file(aside, std::ios::binary);
	EXPECT_EQ(std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()), corrupt);

	EXPECT_EQ(LauncherSettings::Get().RenderDevice.Type, RenderDeviceType::Vulkan);
	std::vector<std::pair<std::string, std::string>> told;
	bool launcherShown = false;
	Backend->OpeningBox = [&](MessageBox& box) {
		told.push_back({ box.GetWindowTitle(), box.GetTextLabel()->GetText() });
		launcherShown = Backend->Launcher() && Backend->Launcher()->IsVisible();
	};
	int result = Run([&](LauncherWindow& window) {
		EXPECT_TRUE(window.GetVideoSettingsPage()->GetVulkanButton()->GetChecked());
		EXPECT_EQ(window.GetPlayGamePage()->GetGameList()->GetItemCount(), 0);
		window.Exit();
	});
	EXPECT_EQ(result, -1);
	ASSERT_EQ(told.size(), 1u);
	EXPECT_EQ(told[0].first, "Launcher settings");
	EXPECT_EQ(told[0].second, "The launcher's settings could not be read (" + fault + "). The defaults are used; the old file is kept as " + aside + ".");
	EXPECT_TRUE(launcherShown);
	EXPECT_EQ(Backend->Loops, 2);

	// The launcher saved its defaults in the file's place; the old bytes stay aside.
	EXPECT_TRUE(settings->Exists());
	EXPECT_EQ(settings->Saved().RenderDevice.Type, RenderDeviceType::Vulkan);
	std::ifstream again(aside, std::ios::binary);
	EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), corrupt);

	// Told once: the launcher opened again in this run has no box before its
	// own loop.
	Backend->Loops = 0;
	bool ran = false;
	Run([&](LauncherWindow& window) {
		ran = true;
		window.Exit();
	});
	EXPECT_TRUE(ran);
	EXPECT_EQ(Backend->Loops, 1);
}

// A home the player can't write, with no XDG_DATA_HOME: the launcher still
// opens, tells why no settings are kept in words that name the folder, the
// reason and the remedy, and both ways out go on without a settings file.
TEST_F(LauncherTest, AReadOnlyHomeOpensTheLauncherAndSaysWhySettingsAreNotKept)
{
	qetest::RunUnprivileged([this] {
		qetest::ScratchFolder scratch("qe-launcher-readonly-home");
		const std::filesystem::path home = scratch / "home";
		std::filesystem::create_directories(home);
		std::filesystem::permissions(home, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
		qetest::ScopedEnvironment homeVariable("HOME", home.string());
		std::optional<std::string> dataHome;
		if (const char* value = std::getenv("XDG_DATA_HOME"))
			dataHome = value;
		unsetenv("XDG_DATA_HOME");
		InstallLauncherGameDiscovery();
		LauncherSettings::Get() = LauncherSettings();

		for (int way = 0; way < 2; way++)
		{
			SCOPED_TRACE(way == 0 ? "Exit" : "Play");
			GameInstalls games;
			std::string folder = games.Add("Game");
			if (way == 1)
				LauncherSettings::Get() = LauncherSettings();
			LauncherSettings::Get().Games.SearchList.Add(folder);
			std::vector<std::string> told;
			Backend->OpeningBox = [&](MessageBox& box) { told.push_back(box.GetTextLabel()->GetText()); };
			std::vector<std::string> logged;
			int result = -2;
			logged = qetest::LoggedDuring([&] {
				result = Run([&](LauncherWindow& window) {
					ASSERT_EQ(window.GetPlayGamePage()->GetGameList()->GetItemCount(), 1);
					if (way == 0)
						Click(window, ExitButton(window));
					else
						Click(window, Play(window));
				});
			});
			EXPECT_EQ(result, way == 0 ? -1 : 0);
			ASSERT_EQ(told.size(), 1u);
			EXPECT_EQ(told[0], "The launcher's settings can't be kept in this run. The data folder " + (home / ".local" / "share").string() +
				" can't be made: Permission denied. Set XDG_DATA_HOME to a folder you can write to keep saves, settings and logs there.");
			EXPECT_NE(std::find_if(logged.begin(), logged.end(), [](const std::string& line) { return line.rfind("Launcher settings: not saved: The data folder ", 0) == 0; }),
				logged.end());
			EXPECT_FALSE(std::filesystem::exists(home / ".local"));
			FoundGames.Clear();
		}
		Backend->OpeningBox = nullptr;
		LauncherSettings::Get() = LauncherSettings(std::string());
		if (dataHome)
			setenv("XDG_DATA_HOME", dataHome->c_str(), 1);
		std::filesystem::permissions(home, std::filesystem::perms::owner_all);
	});
}

// "LastSelected" changes only when the player picks a row (or plays one):
// a stored row past the end shows row 0 selected but keeps its value.
TEST_F(LauncherTest, OnlyAPickWritesLastSelected)
{
	struct Case
	{
		const char* name;
		int lastSelected;
		std::function<void(LauncherWindow&, ListView*)> act;
		int saved;
	};
	const Case cases[] = {
		{ "Exit without a pick", 7, [](LauncherWindow& w, ListView*) { Click(w, ExitButton(w)); }, 7 },
		{ "closing without a pick", 7, [](LauncherWindow& w, ListView*) { w.OnWindowClose(); }, 7 },
		{ "a click on row 1, then Exit", 7, [](LauncherWindow& w, ListView* list) { ClickRow(w, list, 1); Click(w, ExitButton(w)); }, 1 },
		{ "Down to row 1, then Exit", 7, [](LauncherWindow& w, ListView*) { w.OnWindowKeyDown(InputKey::Down); Click(w, ExitButton(w)); }, 1 },
		{ "Play without a pick runs row 0", 7, [](LauncherWindow& w, ListView*) { Click(w, Play(w)); }, 0 },
		{ "the stored row, Exit", 1, [](LauncherWindow& w, ListView*) { Click(w, ExitButton(w)); }, 1 },
		{ "-1 stays without a pick", -1, [](LauncherWindow& w, ListView*) { Click(w, ExitButton(w)); }, -1 },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		GameInstalls games;
		ScratchSettings settings(SettingsWithFolders({ games.Add("First"), games.Add("Second") }, c.lastSelected));
		Run([&](LauncherWindow& window) {
			ListView* list = window.GetPlayGamePage()->GetGameList();
			ASSERT_EQ(list->GetItemCount(), 2);
			c.act(window, list);
		});
		EXPECT_EQ(settings.Saved().Games.LastSelected, c.saved);
	}
}

TEST_F(LauncherTest, NumberFieldsReadTheLeadingIntegerAndSaturate)
{
	struct Case
	{
		const char* text;
		int value;
	};
	const Case cases[] = {
		{ "12abc", 12 },
		{ "abc", 0 },
		{ "", 0 },
		{ "  -7", -7 },
		{ "+5x", 5 },
		{ "2147483647", INT_MAX },
		{ "99999999999999999999", INT_MAX },
		{ "-99999999999999999999", INT_MIN },
	};
	for (const Case& c : cases)
	{
		ScratchSettings settings;
		Run([&](LauncherWindow& window) {
			window.GetVideoSettingsPage()->GetHdrScaleEdit()->SetText(c.text);
			window.GetVideoSettingsPage()->GetBloomAmountEdit()->SetText(c.text);
			window.Exit();
		});
		LauncherSettings saved = settings.Saved();
		EXPECT_EQ(saved.RenderDevice.HdrScale, c.value) << '"' << c.text << '"';
		EXPECT_EQ(saved.RenderDevice.BloomAmount, c.value) << '"' << c.text << '"';
	}
}

TEST_F(LauncherTest, TheVideoPageShowsTheFileAndResetRestoresTheDefaults)
{
	ScratchSettings settings(SettingsWithFolders({}, -1,
		R"({ "Type": "OpenGL", "UseVSync": false, "Antialias": "MSAA2x", "Light": "OneX", "Gamma": "XOpenGL",
		     "GammaCorrectScreenshots": true, "Hdr": true, "HdrScale": 50, "Bloom": true, "BloomAmount": 60, "UseDebugLayer": true })"));
	Run([&](LauncherWindow& window) {
		VideoSettingsPage* page = window.GetVideoSettingsPage();
		EXPECT_FALSE(page->GetVulkanButton()->GetChecked());
		EXPECT_TRUE(page->GetOpenGLButton()->GetChecked());
		EXPECT_FALSE(page->GetVSyncCheckbox()->GetChecked());
		EXPECT_EQ(page->GetAntialiasList()->GetText(), "MSAA 2x");
		EXPECT_EQ(page->GetLightList()->GetText(), "1x blending");
		EXPECT_EQ(page->GetGammaList()->GetText(), "XOpenGL");
		EXPECT_TRUE(page->GetGammaCorrectScreenshotsCheckbox()->GetChecked());
		EXPECT_TRUE(page->GetHdrCheckbox()->GetChecked());
		EXPECT_EQ(page->GetHdrScaleEdit()->GetText(), "50");
		EXPECT_TRUE(page->GetBloomCheckbox()->GetChecked());
		EXPECT_EQ(page->GetBloomAmountEdit()->GetText(), "60");
		EXPECT_TRUE(page->GetDebugLayerCheckbox()->GetChecked());

		ShowTab(window, page);
		Click(window, page->GetResetButton());
		EXPECT_TRUE(page->GetVulkanButton()->GetChecked());
		EXPECT_FALSE(page->GetOpenGLButton()->GetChecked());
		// The settings change only when the launcher is left.
		EXPECT_EQ(LauncherSettings::Get().RenderDevice.Type, RenderDeviceType::OpenGL);
		Click(window, ExitButton(window));
	});
	LauncherSettings saved = settings.Saved();
	EXPECT_EQ(saved.RenderDevice.Type, RenderDeviceType::Vulkan);
	EXPECT_TRUE(saved.RenderDevice.UseVSync);
	EXPECT_EQ(saved.RenderDevice.Antialias, AntialiasMode::Off);
	EXPECT_EQ(saved.RenderDevice.Light, LightMode::Normal);
	EXPECT_EQ(saved.RenderDevice.Gamma, GammaMode::D3D9);
	EXPECT_TRUE(saved.RenderDevice.GammaCorrectScreenshots);
	EXPECT_FALSE(saved.RenderDevice.Hdr);
	EXPECT_EQ(saved.RenderDevice.HdrScale, 128);
	EXPECT_FALSE(saved.RenderDevice.Bloom);
	EXPECT_EQ(saved.RenderDevice.BloomAmount, 128);
	EXPECT_FALSE(saved.RenderDevice.UseDebugLayer);
}

// Only the devices this build has are offered; a stored device it lacks
// checks neither button and stays in the file (a stored "D3D11" starts
// Vulkan).
TEST_F(LauncherTest, RenderDeviceButtonsOfferOnlyThisBuildsDevicesAndAStoredOtherStays)
{
	for (auto [text, type] : { std::pair{ "D3D12", RenderDeviceType::D3D12 }, { "D3D11", RenderDeviceType::D3D11 } })
	{
		SCOPED_TRACE(text);
		ScratchSettings settings(SettingsWithFolders({}, -1, std::string(R"({ "Type": ")") + text + "\" }"));
		Run([&](LauncherWindow& window) {
			VideoSettingsPage* page = window.GetVideoSettingsPage();
			EXPECT_FALSE(page->GetVulkanButton()->GetChecked());
			EXPECT_FALSE(page->GetOpenGLButton()->GetChecked());
			window.Exit();
		});
		EXPECT_EQ(settings.Saved().RenderDevice.Type, type);
	}
	{
		ScratchSettings settings;
		Run([&](LauncherWindow& window) {
			VideoSettingsPage* page = window.GetVideoSettingsPage();
			ShowTab(window, page);
			// The device buttons: Vulkan and OpenGL, and no other.
			std::vector<std::string> devices;
			std::function<void(Widget*)> collect = [&](Widget* widget) {
				if (auto* button = dynamic_cast<RadioButtonLabel*>(widget))
					devices.push_back(button->GetText());
				for (Widget* inner = widget->FirstChild(); inner; inner = inner->NextSibling())
					collect(inner);
			};
			collect(page);
			EXPECT_EQ(devices, (std::vector<std::string>{ "Vulkan", "OpenGL" }));
			EXPECT_TRUE(page->GetVulkanButton()->GetChecked());
			Click(window, page->GetOpenGLButton());
			EXPECT_FALSE(page->GetVulkanButton()->GetChecked());
			EXPECT_TRUE(page->GetOpenGLButton()->GetChecked());
			// A drop-down's choice goes in by its item.
			page->GetLightList()->SetSelectedItem(2);
			window.Exit();
		});
		EXPECT_EQ(settings.Saved().RenderDevice.Type, RenderDeviceType::OpenGL);
		EXPECT_EQ(settings.Saved().RenderDevice.Light, LightMode::BrighterActors);
	}
}

TEST_F(LauncherTest, AddingAFolderListsItAtOnceAndTwiceWhenAddedTwice)
{
	GameInstalls games;
	std::string folder = games.Add("Found");
	ScratchSettings settings;
	Backend->FolderAnswers = { folder, "", folder };
	Run([&](LauncherWindow& window) {
		GameFoldersPage* page = window.GetGameFoldersPage();
		ShowTab(window, page);
		EXPECT_EQ(window.GetPlayGamePage()->GetGameList()->GetItemCount(), 0);

		Click(window, page->GetAddButton());
		EXPECT_EQ(page->GetFolderList()->GetItemCount(), 1);
		// The Games page searched again at once.
		ASSERT_GE(window.GetPlayGamePage()->GetGameList()->GetItemCount(), 1);
		EXPECT_EQ(window.GetPlayGamePage()->GetGameList()->GetItem(0)[2], folder);

		// Cancelled: nothing changes.
		Click(window, page->GetAddButton());
		EXPECT_EQ(page->GetFolderList()->GetItemCount(), 1);
		EXPECT_EQ(LauncherSettings::Get().Games.SearchList.Size(), 1u);

		Click(window, page->GetAddButton());
		ASSERT_EQ(page->GetFolderList()->GetItemCount(), 2);
		EXPECT_EQ(page->GetFolderList()->GetItem(0)[0], folder);
		EXPECT_EQ(page->GetFolderList()->GetItem(1)[0], folder);
		EXPECT_EQ(window.GetPlayGamePage()->GetGameList()->GetItemCount(), (int)FoundGames.Size());
		Click(window, ExitButton(window));
	});
	EXPECT_EQ(Backend->DialogTitles, (std::vector<std::string>{ "Select Game Folder", "Select Game Folder", "Select Game Folder" }));
	LauncherSettings saved = settings.Saved();
	ASSERT_EQ(saved.Games.SearchList.Size(), 2u);
	EXPECT_EQ(saved.Games.SearchList[0], folder);
	EXPECT_EQ(saved.Games.SearchList[1], folder);
}

TEST_F(LauncherTest, RemovingAFolderKeepsTheOthersInOrder)
{
	GameInstalls games;
	std::vector<std::string> folders = { games.Add("One"), games.Add("Two"), games.Add("Three") };
	ScratchSettings settings(SettingsWithFolders(folders, 0));
	Run([&](LauncherWindow& window) {
		GameFoldersPage* page = window.GetGameFoldersPage();
		ShowTab(window, page);
		EXPECT_EQ(window.GetPlayGamePage()->GetGameList()->GetItemCount(), 3);
		ClickRow(window, page->GetFolderList(), 1);
		Click(window, page->GetRemoveButton());

		ListView* list = page->GetFolderList();
		ASSERT_EQ(list->GetItemCount(), 2);
		EXPECT_EQ(list->GetItem(0)[0], folders[0]);
		EXPECT_EQ(list->GetItem(1)[0], folders[2]);
		// The Games page no longer finds the removed folder's game.
		ListView* gameList = window.GetPlayGamePage()->GetGameList();
		ASSERT_EQ(gameList->GetItemCount(), 2);
		EXPECT_EQ(gameList->GetItem(0)[2], folders[0]);
		EXPECT_EQ(gameList->GetItem(1)[2], folders[2]);
		Click(window, ExitButton(window));
	});
	LauncherSettings saved = settings.Saved();
	ASSERT_EQ(saved.Games.SearchList.Size(), 2u);
	EXPECT_EQ(saved.Games.SearchList[0], folders[0]);
	EXPECT_EQ(saved.Games.SearchList[1], folders[2]);
}

TEST_F(LauncherTest, RemoveOnAnEmptyFolderListDoesNothing)
{
	ScratchSettings settings;
	Run([&](LauncherWindow& window) {
		GameFoldersPage* page = window.GetGameFoldersPage();
		ShowTab(window, page);
		Click(window, page->GetRemoveButton());
		EXPECT_EQ(page->GetFolderList()->GetItemCount(), 0);
		EXPECT_TRUE(LauncherSettings::Get().Games.SearchList.IsEmpty());
		window.Exit();
	});
	EXPECT_TRUE(settings.Saved().Games.SearchList.IsEmpty());
}

TEST_F(LauncherTest, AMissingPictureStopsTheLauncherAndLeavesNoWindow)
{
	for (const char* missing : { "banner.png", "quorvel-engine-icon-48.png" })
	{
		RemoveToolkitResources();
		InstallToolkitResources({ missing });
		ScratchSettings settings;
		std::vector<std::string> calls;
		widgettest::CallLog = &calls;
		try
		{
			LauncherWindow::ExecModal();
			ADD_FAILURE() << missing << ": no error";
		}
		catch (const std::exception& e)
		{
			EXPECT_EQ(std::string(e.what()), std::string("Could not load ") + missing);
		}
		widgettest::CallLog = nullptr;
		EXPECT_EQ(std::count(calls.begin(), calls.end(), "destroy"), 1) << missing;
		EXPECT_EQ(std::count(calls.begin(), calls.end(), "show"), 0) << missing;
		EXPECT_FALSE(settings.Exists()) << missing;
	}
	EXPECT_EQ(Backend->Loops, 0);
}

TEST_F(LauncherTest, OnASmallerScreenTheWindowShrinksAndEveryControlStaysInside)
{
	ScratchSettings settings;
	struct Case
	{
		const char* name;
		Rect usable;
		Rect frame;
		bool fullBanner;
	};
	const Case cases[] = {
		{ "1920 x 1080", Rect::xywh(0, 0, 1920, 1080), Rect::xywh(448, 202.5, 1024, 675), true },
		// Room is kept for a title bar above (36) and borders around (4).
		{ "1280 x 720", Rect::xywh(0, 0, 1280, 720), Rect::xywh(128, 36, 1024, 675), true },
		{ "1024 x 768 under a panel", Rect::xywh(0, 24, 1024, 744), Rect::xywh(4, 60, 1016, 675), true },
		{ "800 x 600", Rect::xywh(0, 0, 800, 600), Rect::xywh(4, 36, 792, 560), true },
		// Too short for every page: the banner gives up height.
		{ "640 x 480", Rect::xywh(0, 0, 640, 480), Rect::xywh(4, 36, 632, 440), false },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		Backend->UsableArea = c.usable;
		Run([&](LauncherWindow& window) {
			EXPECT_EQ(window.GetFrameGeometry(), c.frame);
			double banner = window.GetBanner()->GetFrameGeometry().height;
			if (c.fullBanner)
			{
				EXPECT_EQ(banner, 128.0);
			}
			else
			{
				EXPECT_LT(banner, 128.0);
				EXPECT_GE(banner, LauncherWindow::MinBannerHeight);
			}

			// On every page each shown widget (the buttons, the lists, the
			// video settings down to "Reset to defaults") lies inside its
			// parent, and so inside the window, where nothing covers it. The
			// banner's picture alone may run past the banner's right end.
			int checked = 0;
			std::function<void(Widget*)> check = [&](Widget* widget) {
				for (Widget* child = widget->FirstChild(); child; child = child->NextSibling())
				{
					if (child->IsHidden() || child->IsTopLevel() || child == window.GetBanner()->GetImage())
						continue;
					Rect frame = child->GetFrameGeometry();
					EXPECT_GE(frame.x, 0.0) << ::testing::PrintToString(frame);
					EXPECT_GE(frame.y, 0.0) << ::testing::PrintToString(frame);
					EXPECT_LE(frame.x + frame.width, widget->GetWidth() + 1e-9) << ::testing::PrintToString(frame);
					EXPECT_LE(frame.y + frame.height, widget->GetHeight() + 1e-9) << ::testing::PrintToString(frame);
					checked++;
					check(child);
				}
			};
			for (Widget* page : { (Widget*)window.GetPlayGamePage(), (Widget*)window.GetGameFoldersPage(), (Widget*)window.GetVideoSettingsPage() })
			{
				ShowTab(window, page);
				check(&window);
			}
			EXPECT_GT(checked, 60);
			window.Exit();
		});
	}
}
