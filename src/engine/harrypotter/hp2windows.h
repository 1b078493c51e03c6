#pragma once

#include "core/array.h"
#include "widgets/core/widget.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class AudioDevice;
class AudioSource;
class Font;
class Image;
class Timer;

// The windows of the second story title's start: a window with a message
// loop of its own, a splash picture, and the front end with its pages of
// simple controls drawn over the title's own pictures.
namespace HP2
{
	// The front end's clock: steady-clock nanoseconds, or what a test's
	// FrontEndSoundPlayer::Clock reads.
	int64_t FrontEndClock();

	// A top-level window that runs the toolkit's message loop until one of
	// its operations ends it, with a 50 ms tick while the loop runs.
	class ModalWindow : public Widget
	{
	public:
		explicit ModalWindow(WidgetType type);
		~ModalWindow() override;

		// Runs the loop until EndModal.
		void RunModal();
		// Ends a running loop; nothing when none runs.
		void EndModal();
		// Whether the player closed the window.
		bool IsClosed() const { return Closed; }
		bool IsRunning() const { return Running; }

	protected:
		// The close control: closed, and the loop ends.
		void OnClose() override;
		// Every 50 ms while the loop runs; nothing here.
		virtual void OnTimer() {}

		bool Closed = false;
		Timer* TickTimer = nullptr;
		bool Running = false;
	};

	// One splash picture, scaled over the whole window on black, until the
	// deadline (steady-clock nanoseconds) has passed, a key is pressed or a
	// mouse button clicked.
	class SplashWindow : public ModalWindow
	{
	public:
		SplashWindow(std::shared_ptr<Image> image, WidgetType type);
		~SplashWindow() override;

		void SetDeadline(int64_t nanoseconds) { Deadline = nanoseconds; }
		int64_t GetDeadline() const { return Deadline; }

	protected:
		void OnPaint(Canvas* canvas) override;
		bool OnMouseDown(const Point& pos, InputKey key) override;
		void OnKeyDown(InputKey key) override;
		void OnTimer() override;

	private:
		std::shared_ptr<Image> Picture;
		int64_t Deadline = 0;
	};

	enum class PageItemKind : int
	{
		Button = 0,
		// A button whose text keeps the normal colour when it is disabled.
		SlotButton = 1,
		CheckBox = 2,
		RadioButton = 3,
		// Its value in percent, 0 to 100.
		Slider = 4,
		ListBox = 5,
		Label = 6
	};

	// One control of a page, in window units.
	struct PageItem
	{
		PageItemKind Kind = PageItemKind::Label;
		double X = 0.0;
		double Y = 0.0;
		double Width = 0.0;
		double Height = 0.0;
		std::string Text;
		bool Enabled = true;
		bool Checked = false;
		int32_t Value = 0;
		std::shared_ptr<Image> Picture;
		// The rows of a list box, the selected one (-1 none) and the first shown.
		std::vector<std::string> Entries;
		int32_t Selected = -1;
		int32_t Top = 0;
		// Run when the left button is released over a pressed item.
		std::function<void()> Action;

		bool Contains(double px, double py) const { return X <= px && px < X + Width && Y <= py && py < Y + Height; }
	};

	// One screen of the front end.
	struct Page
	{
		std::string Title;
		double TitleX = 0.0;
		double TitleY = 0.0;
		double TitleWidth = 0.0;
		double TitleHeight = 0.0;
		bool ShowTitle = true;
		// Help text at the foot of the window.
		std::string Instructions;
		// Shown on the accept button when not empty.
		std::string AcceptText;
		std::vector<PageItem> Items;
		// Run by the accept button and the Enter key.
		std::function<void()> AcceptAction;
	};

	// One of the six save slots: its folder, whether it holds no save, and
	// the thumbnail beside its save.
	struct SaveSlot
	{
		std::filesystem::path Folder;
		bool Empty = true;
		std::shared_ptr<Image> Thumbnail;
	};

	// The front end's button sounds from the Help folder, played one at a
	// time as the music stream of an audio device of its own: a request
	// while the last sound still plays (its length + 50 ms) is dropped.
	class FrontEndSoundPlayer
	{
	public:
		FrontEndSoundPlayer() = default;
		// Stops the last sound and closes the device.
		~FrontEndSoundPlayer();
		FrontEndSoundPlayer(const FrontEndSoundPlayer&) = delete;
		FrontEndSoundPlayer& operator=(const FrontEndSoundPlayer&) = delete;

		// Opens the device (44100 Hz, 8 channels, 16 music buffers of 256) at
		// full music volume; "HP2 front end: no sound: " + why when it can't,
		// and then no sound plays.
		void Init();
		// Plays the WAVE file of the Help folder (any letter case), and with
		// wait returns only when it has played out. A missing file is skipped
		// silently; one that can't be read or decoded logs
		// "HP2 front end: can't play " + name + ": " + why.
		void Play(const std::string& name, bool wait);
		// "Rollover1.wav" when rand() is odd, else "Rollover0.wav".
		void PlayRollover(bool wait);
		// "Button<rand() % 3>.wav".
		void PlayButton(bool wait);

		AudioDevice* GetDevice() const { return Device.get(); }
		int64_t GetBusyUntil() const { return BusyUntil; }

		// How the device is made, what the front end's clock reads (steady-clock
		// nanoseconds; the splashes' deadlines too) and how a wait sleeps until
		// a time; tests put their own here. Null clock and sleep: the steady
		// clock and this thread.
		using DeviceFactory = std::function<std::unique_ptr<AudioDevice>(int, int, int, int)>;
		static DeviceFactory CreateDevice;
		// The decoder of a sound file's bytes (WAVE).
		using SourceFactory = std::function<std::unique_ptr<AudioSource>(Array<uint8_t>)>;
		static SourceFactory CreateSource;
		static inline std::function<int64_t()> Clock;
		static inline std::function<void(int64_t)> SleepUntil;

	private:
		std::unique_ptr<AudioDevice> Device;
		int64_t BusyUntil = 0;
	};

	// The front end: a stack of pages over the background picture, the back
	// and accept buttons at the foot, six save slots and the button sounds.
	// When its loop has ended, Chosen tells whether a slot was chosen, and
	// then NewGame and Slot which.
	class FrontEndWindow : public ModalWindow
	{
	public:
		// Pictures, icons, the two foot buttons, the sound device, the slot
		// scan and the main menu, in that order.
		FrontEndWindow();
		~FrontEndWindow() override;

		// The page stack: the top page is shown and its title is the window's.
		void PushPage(Page page);
		// With two pages or more: a button sound, and the page below shows.
		void PopPage();
		// Runs the top page's accept action (a copy of it).
		void AcceptPage();

		// Item 0 is the back button (two pages or more), 1 the accept button
		// (the top page has an accept text), 2 + i item i of the top page;
		// null for anything else.
		PageItem* GetItem(int index);
		// The first enabled item other than a label that holds the point, and
		// its index; null and -1 for none.
		PageItem* HitTest(const Point& pos, int& index);
		void SetSliderFromX(PageItem& item, double px);

		// The pages.
		Page MainMenuPage();
		Page NewGamePage();
		Page LoadGamePage();
		Page OptionsPage();
		Page SoundPage();
		Page VideoPage();

		// Their actions.
		void QuitFrontEnd();
		void StartNewGameInSlot(int slot);
		void LoadSlot(int slot);
		void ApplySoundOptions(int soundIndex, int musicIndex);
		void ApplyVideoOptions(const std::vector<std::pair<int32_t, int32_t>>& resolutions, int listIndex, int checkBoxIndex);

		// The slots of the save folder: each "Slot<n>" made when missing;
		// empty unless "Save0.<SaveExt>" is a regular file of some size, and an
		// empty slot's files deleted; a used slot's "Save0.bmp" as its thumbnail.
		void ScanSlots();
		// Deletes the regular files of the slot's folder (folders stay) and
		// marks it empty.
		void ClearSlot(int slot);

		const std::vector<Page>& GetPages() const { return Pages; }
		const SaveSlot& GetSlot(int slot) const { return Slots[slot]; }
		int GetPressed() const { return Pressed; }
		FrontEndSoundPlayer& GetSoundPlayer() { return Sounds; }

		// The outcome.
		bool Chosen = false;
		bool NewGame = false;
		int32_t Slot = 0;

	protected:
		void OnPaint(Canvas* canvas) override;
		bool OnMouseDown(const Point& pos, InputKey key) override;
		bool OnMouseUp(const Point& pos, InputKey key) override;
		bool OnMouseWheel(const Point& pos, InputKey key) override;
		void OnMouseMove(const Point& pos) override;
		void OnMouseLeave() override;
		void OnKeyDown(InputKey key) override;
		void OnGeometryChanged() override;
		void OnClose() override;

	private:
		void DrawItem(Canvas* canvas, const PageItem& item, bool pressed);
		void DrawText(Canvas* canvas, double x, double y, double width, double height, const std::string& text, const Colorf& color, bool centred);
		// A menu button at the y in dialog units that opens the builder's page
		// (disabled without one).
		void AddMenuButton(Page& page, const std::string& section, double y, const std::string& key, const std::string& defaultText, std::function<Page()> builder);
		void AddVolumeSlider(Page& page, const std::string& section, double labelY, double sliderY, double rangeY, const std::string& key, const std::string& defaultText, uint8_t volume);
		Page SlotPage(const std::string& section, const std::string& defaultTitle, bool loading);

		bool SizeFixed = false;
		std::vector<Page> Pages;
		PageItem BackItem;
		PageItem AcceptItem;
		SaveSlot Slots[7];
		FrontEndSoundPlayer Sounds;
		int Pressed = -1;
		bool Dragging = false;
		std::shared_ptr<Font> TextFont;
		std::shared_ptr<Image> Background;
		std::shared_ptr<Image> ButtonUp;
		std::shared_ptr<Image> ButtonThumbUp;
		std::shared_ptr<Image> ButtonThumbDown;
		std::shared_ptr<Image> SliderTrack;
		std::shared_ptr<Image> SliderKnob;
		std::shared_ptr<Image> CheckBoxOn;
		std::shared_ptr<Image> CheckBoxOff;
		std::shared_ptr<Image> RadioOn;
		std::shared_ptr<Image> RadioOff;
	};
}
