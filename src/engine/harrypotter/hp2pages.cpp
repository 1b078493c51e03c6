// The second story title's front-end pages: Main Menu, New Game, Load Game,
// Options, Sound Options and Video Options, their texts from the title's
// "Startup" and "HPMenu" localisation files and their actions.

#include "harrypotter/hp2windows.h"

#include "audio/audioclasses.h"
#include "audio/storyaudio.h"
#include "harrypotter/hp2frontend.h"
#include "harrypotter/storyaudiocommands.h"
#include "harrypotter/storyenginehost.h"
#include "harrypotter/storygame.h"
#include "package/packagemanager.h"
#include "widgets/controls/messagebox.h"

#include <algorithm>
#include <cmath>

namespace
{
	// Dialog units to window units.
	constexpr double DialogX = 6.0 / 4.0;
	// A row at 124 dialog units is drawn at 124 * 1.625 = 201.5.
	constexpr double DialogY = 13.0 / 8.0;

	constexpr const char* MainMenuSection = "IDDIALOG_FrontEndPageMainMenu";
	constexpr const char* NewGameSection = "IDDIALOG_FrontEndPageNewGame";
	constexpr const char* LoadGameSection = "IDDIALOG_FrontEndPageLoadGame";
	constexpr const char* OptionsSection = "IDDIALOG_FrontEndPageConfig";
	constexpr const char* SoundSection = "IDDIALOG_FrontEndPageConfigSound";
	constexpr const char* VideoSection = "IDDIALOG_FrontEndPageConfigVideo";

	// StartNewGameInSlot compares the answer of MessageBox::Question with this; any other answer
	// counts as a no.
	constexpr int YesButton = 8;

	std::string Startup(const std::string& section, const std::string& key, const std::string& defaultText)
	{
		return HP2::LocalizeOrDefault("Startup", section, key, defaultText);
	}

	std::string Menu(const std::string& key, const std::string& defaultText)
	{
		return HP2::LocalizeOrDefault("HPMenu", "All", key, defaultText);
	}

	// A page with its title, where it is drawn, and its instructions.
	HP2::Page NewPage(const std::string& section, const std::string& defaultTitle, double titleY, bool showTitle)
	{
		// The title's position and size are in window units already, unlike the rows passed to
		// AddMenuButton and AddVolumeSlider.
		HP2::Page page;
		page.Title = Startup(section, "IDC_Title", defaultTitle);
		page.TitleX = 36.0;
		page.TitleY = titleY;
		page.TitleWidth = 406.5;
		page.TitleHeight = 16.25;
		page.ShowTitle = showTitle;
		page.Instructions = Startup(section, "IDC_Instructions", "");
		return page;
	}

	HP2::PageItem NewItem(HP2::PageItemKind kind, double x, double y, double width, double height, std::string text)
	{
		HP2::PageItem item;
		item.Kind = kind;
		item.X = x;
		item.Y = y;
		item.Width = width;
		item.Height = height;
		item.Text = std::move(text);
		return item;
	}

	uint8_t VolumeByte(int32_t percent)
	{
		// Turns a slider's percent back into a byte: 40 gives 102, and 50 gives 127.5, rounded to
		// 128. The limits are long because lround returns a long.
		return uint8_t(std::clamp(std::lround(double(percent) * 255.0 / 100.0), 0L, 255L));
	}
}

void HP2::FrontEndWindow::AddMenuButton(Page& page, const std::string& section, double y, const std::string& key, const std::string& defaultText, std::function<Page()> builder)
{
	// Only y is in dialog units here; the other measures are window units.
	PageItem item = NewItem(PageItemKind::Button, 60.0, y * DialogY, 127.5, 61.75, Startup(section, key, defaultText));
	item.Picture = ButtonUp;
	// Without a builder the button is shown disabled and gets no action, as for "Joystick".
	item.Enabled = bool(builder);
	if (builder)
	{
		// The builder is copied into the action and runs at the click, not now, so the new page
		// shows the slots and settings as they are at that moment.
		item.Action = [this, builder]() {
			Sounds.PlayButton(false);
			PushPage(builder());
		};
	}
	page.Items.push_back(std::move(item));
}

// Adds four items in a fixed order: caption, slider, "Low", "High". SoundPage gives
// ApplySoundOptions the sliders' positions by number, so adding or moving an item here means
// changing those numbers.
void HP2::FrontEndWindow::AddVolumeSlider(Page& page, const std::string& section, double labelY, double sliderY, double rangeY, const std::string& key, const std::string& defaultText, uint8_t volume)
{
	page.Items.push_back(NewItem(PageItemKind::Label, 51.0, labelY * DialogY, 420.0, 16.25, Startup(section, key, defaultText)));
	PageItem slider = NewItem(PageItemKind::Slider, 60.0, sliderY * DialogY, 208.5, 24.375, {});
	// The byte is shown as a percent: 128 gives 50, which VolumeByte turns back into 128. Other
	// bytes can shift slightly, as 101 steps can't hold 256 values: 100 shows as 39 and is saved
	// as 99.
	slider.Value = int32_t(std::lround(double(volume) * 100.0 / 255.0));
	page.Items.push_back(std::move(slider));
	page.Items.push_back(NewItem(PageItemKind::Label, 60.0, rangeY * DialogY, 181.5, 16.25, Menu("Options_0005", "Low")));
	page.Items.push_back(NewItem(PageItemKind::Label, 241.5, rangeY * DialogY, 229.5, 16.25, Menu("Options_0002", "High")));
}

HP2::Page HP2::FrontEndWindow::MainMenuPage()
{
	Page page = NewPage(MainMenuSection, "Main Menu", 173.875, false);
	page.AcceptText = Menu("InGameMenu_0025", "Quit");
	// On the main page the accept button leaves the front end.
	page.AcceptAction = [this]() { QuitFrontEnd(); };
	// Rows 42 dialog units apart are 68.25 window units apart, which leaves 6.5 between buttons
	// 61.75 high.
	AddMenuButton(page, MainMenuSection, 124.0, "IDC_NewGame", "New Game", [this]() { return NewGamePage(); });
	AddMenuButton(page, MainMenuSection, 166.0, "IDC_LoadGame", "Load Game", [this]() { return LoadGamePage(); });
	AddMenuButton(page, MainMenuSection, 208.0, "IDC_Options", "Options", [this]() { return OptionsPage(); });
	return page;
}

HP2::Page HP2::FrontEndWindow::SlotPage(const std::string& section, const std::string& defaultTitle, bool loading)
{
	struct SlotBox
	{
		double x, y, width, height;
	};
	// In dialog units, two rows of three. The first box becomes x 36, y 201.5, width 121.5 and
	// height 92.625.
	static const SlotBox boxes[6] = {
		{ 24, 124, 81, 57 }, { 120, 124, 80, 57 }, { 215, 124, 82, 57 },
		{ 24, 190, 81, 57 }, { 120, 190, 80, 57 }, { 215, 190, 82, 57 },
	};
	Page page = NewPage(section, defaultTitle, 175.5, true);
	const std::string emptyText = Startup(section, "IDC_SlotEmpty", "Empty");
	const std::string usedText = Startup(section, "IDC_SlotUsed", "Used");
	// Slots are numbered from 1, in Slots as well as in the folder names, while the boxes count
	// from 0.
	for (int n = 1; n <= 6; n++)
	{
		const SlotBox& box = boxes[n - 1];
		const SaveSlot& slot = Slots[n];
		PageItem item = NewItem(PageItemKind::SlotButton, box.x * DialogX, box.y * DialogY, box.width * DialogX, box.height * DialogY,
			std::to_string(n) + " - " + (slot.Empty ? emptyText : usedText));
		if (!slot.Empty)
			item.Picture = slot.Thumbnail;
		else
			item.Picture = loading ? ButtonThumbDown : ButtonThumbUp;
		if (loading)
		{
			// An empty slot can't be chosen for loading, and LoadSlot relies on that. The new game
			// page leaves used slots open and asks before replacing them.
			item.Enabled = !slot.Empty;
			// The number is captured by value, because n has changed or is gone by the time of the
			// click.
			item.Action = [this, n]() { LoadSlot(n); };
		}
		else
		{
			item.Action = [this, n]() { StartNewGameInSlot(n); };
		}
		page.Items.push_back(std::move(item));
	}
	return page;
}

HP2::Page HP2::FrontEndWindow::NewGamePage()
{
	return SlotPage(NewGameSection, "New Game", false);
}

HP2::Page HP2::FrontEndWindow::LoadGamePage()
{
	return SlotPage(LoadGameSection, "Loading Game", true);
}

HP2::Page HP2::FrontEndWindow::OptionsPage()
{
	Page page = NewPage(OptionsSection, "Options", 175.5, false);
	AddMenuButton(page, OptionsSection, 124.0, "IDC_VideoConfig", "Video", [this]() { return VideoPage(); });
	AddMenuButton(page, OptionsSection, 166.0, "IDC_SoundConfig", "Sound", [this]() { return SoundPage(); });
	AddMenuButton(page, OptionsSection, 208.0, "IDC_JoystickConfig", "Joystick", nullptr);
	return page;
}

HP2::Page HP2::FrontEndWindow::SoundPage()
{
	Page page = NewPage(SoundSection, "Sound Options", 198.25, true);
	page.AcceptText = Menu("Shared_Menu_0008", "OK");
	// The positions of the two sliders: the check box is item 0, the sound volume's four items are
	// 1 to 4 and the music volume's are 5 to 8, so the sliders are 2 and 6.
	page.AcceptAction = [this]() { ApplySoundOptions(2, 6); };
	PageItem noSound = NewItem(PageItemKind::CheckBox, 51.0, 230.75, 313.5, 13.0, Startup(SoundSection, "IDC_NoSound", "Disable all sound"));
	noSound.Checked = IsSoundDisabled();
	page.Items.push_back(std::move(noSound));
	// Without a running device both sliders start at 0; ApplySoundOptions then doesn't write them
	// back, so these zeros are never saved.
	UQuorvelAudioDevice* audio = UQuorvelAudioDevice::Running();
	AddVolumeSlider(page, SoundSection, 172.0, 182.0, 198.0, "IDC_SoundVolume", "Sound Volume", audio ? audio->SoundVolume : 0);
	AddVolumeSlider(page, SoundSection, 209.0, 220.0, 234.0, "IDC_MusicVolume", "Music Volume", audio ? audio->MusicVolume : 0);
	return page;
}

HP2::Page HP2::FrontEndWindow::VideoPage()
{
	Page page = NewPage(VideoSection, "Video Options", 201.5, true);
	page.AcceptText = Menu("Shared_Menu_0008", "OK");

	// The items are added in a fixed order: the two renderers are 0 and 1, the caption 2, the list
	// 3 and the window check box 4. The accept action below names the last two by number.
	PageItem direct3D = NewItem(PageItemKind::RadioButton, 60.0, 232.375, 364.5, 16.25, Startup(VideoSection, "IDC_D3DRenderer", "Direct3D Renderer"));
	direct3D.Checked = true;
	page.Items.push_back(std::move(direct3D));
	PageItem software = NewItem(PageItemKind::RadioButton, 60.0, 251.875, 364.5, 16.25, Startup(VideoSection, "IDC_SoftwareRenderer", "Software Renderer"));
	software.Enabled = false;
	page.Items.push_back(std::move(software));
	page.Items.push_back(NewItem(PageItemKind::Label, 60.0, 279.5, 364.5, 19.5, Startup(VideoSection, "IDC_Resolution", "Desired Resolution")));

	const StoryVideoSettings settings = StoryEngineHost::Get().VideoSettings();
	// The size of the mode in use is the one to mark in the list: the fullscreen size when the
	// game starts fullscreen, else the windowed one.
	const std::pair<int32_t, int32_t> current = settings.StartupFullscreen
		? std::make_pair(settings.FullscreenViewportX, settings.FullscreenViewportY)
		: std::make_pair(settings.WindowedViewportX, settings.WindowedViewportY);
	std::vector<std::pair<int32_t, int32_t>> resolutions = StoryGame::BuildResolutionList(GetDpiScale(), current.first, current.second);
	PageItem list = NewItem(PageItemKind::ListBox, 60.0, 299.0, 319.5, 56.875, {});
	for (size_t i = 0; i < resolutions.size(); i++)
	{
		list.Entries.push_back(std::to_string(resolutions[i].first) + "x" + std::to_string(resolutions[i].second));
		// When no entry equals the current size, Selected keeps the value it started with.
		if (resolutions[i] == current)
			list.Selected = int32_t(i);
	}
	// Scrolls so that one entry shows above the selected one: 5 selected gives top 4. It stays at
	// 0 for the first entry or for none.
	list.Top = std::max(0, list.Selected - 1);
	page.Items.push_back(std::move(list));

	PageItem window = NewItem(PageItemKind::CheckBox, 60.0, 368.875, 364.5, 16.25,
		Startup(VideoSection, "IDC_Window", "Run the game in a window (rather than fullscreen)"));
	window.Checked = !settings.StartupFullscreen;
	page.Items.push_back(std::move(window));

	// The action keeps its own copy of the resolutions, so a list position chosen later still
	// refers to the same sizes the entries were made from.
	page.AcceptAction = [this, resolutions]() { ApplyVideoOptions(resolutions, 3, 4); };
	return page;
}

void HP2::FrontEndWindow::QuitFrontEnd()
{
	// The window is hidden and the pending events are handled before the sound call, so it is off
	// the screen first.
	Hide();
	DisplayWindow::ProcessEvents();
	Sounds.PlayRollover(true);
	// RunFrontEnd takes this as quitting and returns false.
	Chosen = false;
	EndModal();
}

void HP2::FrontEndWindow::StartNewGameInSlot(int slot)
{
	Sounds.PlayRollover(false);
	if (!Slots[slot].Empty)
	{
		const int answer = MessageBox::Question(this, Menu("Select_Game_0001", "Are you sure you want to replace this game?"), Menu("Select_Game_0002", "Replace Game"));
		// Declining leaves the slot untouched and the page open.
		if (answer != YesButton)
			return;
	}
	// Reached only for an empty slot or after a yes, because what the slot held is given up here.
	ClearSlot(slot);
	Sounds.PlayButton(false);
	// The three results must be set before EndModal: RunFrontEnd reads them as soon as RunModal
	// returns.
	Chosen = true;
	NewGame = true;
	Slot = slot;
	EndModal();
}

void HP2::FrontEndWindow::LoadSlot(int slot)
{
	Sounds.PlayRollover(false);
	Chosen = true;
	NewGame = false;
	Slot = slot;
	EndModal();
}

void HP2::FrontEndWindow::ApplySoundOptions(int soundIndex, int musicIndex)
{
	// Refers to the page on top of the stack, which PopPage takes away. The values are therefore
	// all read before that call, which comes last.
	Page& page = Pages.back();
	const bool disabled = page.Items[0].Checked;
	// The same switch the sound-off test of the running title reads.
	SetSoundSwitchedOff(disabled);
	PackageManager* packages = StoryEngineHost::Get().Packages();
	// The entry says the opposite of the check box: a ticked "Disable all sound" stores "False".
	if (packages)
		packages->SetIniValue(NameString("System"), NameString("Engine.GameEngine"), NameString("UseSound"), disabled ? "False" : "True");
	UQuorvelAudioDevice* audio = UQuorvelAudioDevice::Running();
	if (audio)
	{
		audio->SoundVolume = VolumeByte(page.Items[size_t(soundIndex)].Value);
		audio->MusicVolume = VolumeByte(page.Items[size_t(musicIndex)].Value);
		audio->SaveConfig();
	}
	// Comes after the UseSound entry is set and the device has saved its settings.
	if (packages)
		packages->SaveIniFiles();
	Sounds.PlayRollover(false);
	PopPage();
}

void HP2::FrontEndWindow::ApplyVideoOptions(const std::vector<std::pair<int32_t, int32_t>>& resolutions, int listIndex, int checkBoxIndex)
{
	Page& page = Pages.back();
	// Starts from the present settings, so fields this page doesn't offer are handed back
	// unchanged.
	StoryVideoSettings settings = StoryEngineHost::Get().VideoSettings();
	const int32_t selected = page.Items[size_t(listIndex)].Selected;
	// With nothing selected, both sizes stay as they were and only the window choice is applied.
	if (selected >= 0 && size_t(selected) < resolutions.size())
	{
		// The chosen size goes to both modes, so switching between window and fullscreen keeps it:
		// 1024x768 is stored twice.
		settings.FullscreenViewportX = settings.WindowedViewportX = resolutions[size_t(selected)].first;
		settings.FullscreenViewportY = settings.WindowedViewportY = resolutions[size_t(selected)].second;
	}
	settings.StartupFullscreen = !page.Items[size_t(checkBoxIndex)].Checked;
	// The settings are handed to the host before the ini files are written.
	StoryEngineHost::Get().SaveVideoSettings(settings);
	if (PackageManager* packages = StoryEngineHost::Get().Packages())
		packages->SaveIniFiles();
	Sounds.PlayRollover(false);
	PopPage();
}
