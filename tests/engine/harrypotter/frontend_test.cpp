// ctest-labels: gamedata display
// The second title's splash screens and front end on a virtual X server, over
// an Engine on a scratch copy of the real game: a Help folder of pictures
// written here and sounds made with sox, synthetic Startup and HPMenu texts.
// The player's keys and clicks are SDL events pushed at the windows from a
// timer of the message loop. And the front-end sounds on a device that only
// records, under a clock of the test's own.

#include "harrypotter/hp2frontend.h"
#include "harrypotter/hp2windows.h"

#include "app/engine.h"
#include "app/engineclasses.h"
#include "audio/audioclasses.h"
#include "audio/audiodevice.h"
#include "audio/audiosource.h"
#include "audio/storyaudio.h"
#include "core/commandline.h"
#include "launcher/widgettoolkit.h"
#include "package/packagemanager.h"
#include "render/renderhost.h"
#include "widgets/controls/messagebox.h"
#include "widgets/controls/pushbutton.h"
#include "widgets/core/canvasfont.h"
#include "widgets/core/displaywindow.h"
#include "widgets/core/widgettheme.h"

#include "engineonscratchgame.h"
#include "environment.h"
#include "gamedata.h"
#include "logcapture.h"
#include "scratch.h"
#include "textfixtures.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
	namespace fs = std::filesystem;

	// A 24-bit bottom-up BMP of one colour.
	std::string SolidBmp(int width, int height, uint8_t red, uint8_t green, uint8_t blue)
	{
		// Each row is padded to a multiple of four bytes, as BMP requires: a 110-pixel row has 330
		// bytes of colour and a stride of (330 + 3) & ~3 = 332.
		const int stride = (width * 3 + 3) & ~3;
		const uint32_t pixelBytes = uint32_t(stride * height);
		std::string out;
		// BMP numbers are little-endian, so the low byte goes first; u32 writes its low half and
		// then its high half through u16.
		auto u16 = [&](uint32_t v) { out += char(v & 0xff); out += char((v >> 8) & 0xff); };
		auto u32 = [&](uint32_t v) { u16(v & 0xffff); u16(v >> 16); };
		out += "BM";
		// 54 is the 14-byte file header plus the 40-byte info header. It is added to the pixel
		// bytes for the file size here and stands alone below as the offset of the pixels.
		u32(54 + pixelBytes);
		u32(0);
		u32(54);
		u32(40);
		u32(uint32_t(width));
		// A positive height marks the rows as bottom-up. With a single colour the order of the
		// rows makes no difference to the picture.
		u32(uint32_t(height));
		u16(1);
		u16(24);
		u32(0);
		u32(pixelBytes);
		u32(2835);
		u32(2835);
		u32(0);
		u32(0);
		for (int y = 0; y < height; y++)
		{
			std::string row;
			for (int x = 0; x < width; x++)
			{
				// A 24-bit BMP stores its pixels as blue, green, red, the reverse of the
				// parameters.
				row += char(blue);
				row += char(green);
				row += char(red);
			}
			// Fills the row up to the stride with zero bytes; without it the rows of the 110-pixel
			// pictures would each start two bytes too early.
			row.resize(size_t(stride), '\0');
			out += row;
		}
		return out;
	}

	// A device that plays nothing and notes every music stream it is handed:
	// its length in sample frames, -1 for none.
	struct SpyDevice : AudioDevice
	{
		// The list is borrowed and must outlive the device, which may still write to it while it
		// is being torn down.
		explicit SpyDevice(std::vector<int64_t>* played) : Played(played) {}
		// The source is owned by the parameter, so it is destroyed when the call returns; only its
		// length is kept for the test to compare.
		void PlayMusic(std::unique_ptr<AudioSource> source) override { Played->push_back(source ? source->GetSamples() : -1); }
		void SetMusicVolume(float volume) override { Volume = volume; }
		std::vector<int64_t>* Played;
		float Volume = 0.0f;
	};

	// A source that reports no frequency; notes when it goes.
	struct NoFrequencySource : AudioSource
	{
		explicit NoFrequencySource(bool* released) : Released(released) {}
		// The flag lives in the test, so it can still be read after the player has destroyed the
		// source.
		~NoFrequencySource() override { *Released = true; }
		// Zero is the value under test: a length in seconds cannot be worked out from 100 samples
		// at no frequency.
		int GetFrequency() override { return 0; }
		int GetChannels() override { return 1; }
		int64_t GetSamples() override { return 100; }
		void SeekToSample(uint64_t) override {}
		int64_t ReadSamples(float*, int64_t) override { return 0; }
		bool* Released;
	};

	// "splash-skip" as the test wants it; every other fix off.
	struct FixHost : RenderHost
	{
		bool IsFixOn(const char* id) override { return SplashSkip && std::strcmp(id, "splash-skip") == 0; }
		bool SplashSkip = true;
	};

	SDL_Window* WindowTitled(const std::string& title)
	{
		// SDL counts window IDs up from 1 and gives null for an ID whose window is gone, so the
		// scan passes over gaps. A window with an ID of 512 or above would not be found.
		for (Uint32 id = 1; id < 512; id++)
		{
			SDL_Window* window = SDL_GetWindowFromID(id);
			if (window && title == SDL_GetWindowTitle(window))
				return window;
		}
		return nullptr;
	}

	// A window of the size (a splash is as big as its picture).
	SDL_Window* WindowSized(int width, int height)
	{
		for (Uint32 id = 1; id < 512; id++)
		{
			SDL_Window* window = SDL_GetWindowFromID(id);
			int w = 0;
			int h = 0;
			if (window)
				SDL_GetWindowSize(window, &w, &h);
			// Hidden windows don't count, so a match means that the splash is on the screen and
			// not merely created.
			if (window && w == width && h == height && (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN))
				return window;
		}
		return nullptr;
	}

	void PushKey(SDL_Window* window, SDL_Scancode scancode, SDL_Keycode sym)
	{
		// SDL_PushEvent copies the event into the queue, so the same variable can be changed into
		// the release, which keeps the window and the key of the press.
		SDL_Event event = {};
		event.type = SDL_KEYDOWN;
		event.key.windowID = SDL_GetWindowID(window);
		event.key.state = SDL_PRESSED;
		event.key.keysym.scancode = scancode;
		event.key.keysym.sym = sym;
		SDL_PushEvent(&event);
		event.type = SDL_KEYUP;
		event.key.state = SDL_RELEASED;
		SDL_PushEvent(&event);
	}

	void PushMouseButton(SDL_Window* window, Uint32 type, int x, int y)
	{
		SDL_Event event = {};
		event.type = type;
		event.button.windowID = SDL_GetWindowID(window);
		event.button.button = SDL_BUTTON_LEFT;
		// The state is derived from the type so that the two fields of the event cannot disagree.
		event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
		event.button.clicks = 1;
		event.button.x = x;
		event.button.y = y;
		SDL_PushEvent(&event);
	}

	void PushMotion(SDL_Window* window, int x, int y)
	{
		SDL_Event event = {};
		event.type = SDL_MOUSEMOTION;
		event.motion.windowID = SDL_GetWindowID(window);
		// The left button is reported as held in every motion pushed here, as in a drag. The
		// coordinates may lie outside the window, even below zero.
		event.motion.state = SDL_BUTTON_LMASK;
		event.motion.x = x;
		event.motion.y = y;
		SDL_PushEvent(&event);
	}

	void Click(SDL_Window* window, int x, int y)
	{
		PushMouseButton(window, SDL_MOUSEBUTTONDOWN, x, y);
		PushMouseButton(window, SDL_MOUSEBUTTONUP, x, y);
	}

	void PushClose(SDL_Window* window)
	{
		// Asks for the close through the queue as the title bar would, so the window's own
		// handling of it runs; nothing is destroyed here.
		SDL_Event event = {};
		event.type = SDL_WINDOWEVENT;
		event.window.windowID = SDL_GetWindowID(window);
		event.window.event = SDL_WINDOWEVENT_CLOSE;
		SDL_PushEvent(&event);
	}

	// Steps run in turn from a 20 ms timer of the message loop; a step
	// returns true when it has done its part. After a minute (a guard: a
	// script takes a second or two) every window is asked to close, so a
	// stuck front end ends the test instead of hanging.
	class Script
	{
	public:
		// A script has to be built before the call that runs the message loop, since that call
		// blocks until the windows are done. The steps capture the test's locals by reference, so
		// those must be declared before the script.
		explicit Script(std::vector<std::function<bool()>> steps) : Steps(std::move(steps))
		{
			Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
			// The timer's callback holds this object's address. That is why the class can't be
			// copied and why the destructor stops the timer.
			Id = DisplayWindow::StartTimer(20, [this]() { Tick(); });
		}
		~Script() { DisplayWindow::StopTimer(Id); }
		Script(const Script&) = delete;
		Script& operator=(const Script&) = delete;

		// How many steps were done.
		size_t Done() const { return Next; }
		// Tests assert on this first: after a timeout the windows were closed by force, and the
		// other results would mean little.
		bool TimedOut() const { return Late; }

	private:
		void Tick()
		{
			// A tick that arrives while a step is still on the stack returns at once, so a step is
			// not entered twice and the next one doesn't start early.
			if (Running)
				return;
			if (std::chrono::steady_clock::now() > Deadline)
			{
				// Later ticks come here again and repeat the request, so windows that appear after
				// the first round are asked to close too.
				Late = true;
				for (Uint32 id = 1; id < 512; id++)
				{
					if (SDL_Window* window = SDL_GetWindowFromID(id))
						PushClose(window);
				}
				return;
			}
			// A step may run a message box's loop inside this one.
			Running = true;
			// At most one step is finished per tick, which leaves the message loop 20 ms to handle
			// the events it pushed. A step that returns false is tried again at the next tick;
			// once all are done the ticks do nothing.
			if (Next < Steps.size() && Steps[Next]())
				Next++;
			Running = false;
		}

		std::vector<std::function<bool()>> Steps;
		size_t Next = 0;
		bool Running = false;
		bool Late = false;
		std::chrono::steady_clock::time_point Deadline;
		void* Id = nullptr;
	};

	// Where the controls are, in window units (the window's pixels at scale 1).
	struct Spot
	{
		int x, y;
	};
	// The main menu and the options page lay their buttons out alike, 68 units apart, so spots of
	// the two pages share coordinates. What a click hits depends on the page shown, which is why
	// the steps wait for a title first.
	constexpr Spot NewGameButton = { 123, 232 };
	constexpr Spot LoadGameButton = { 123, 300 };
	constexpr Spot OptionsButton = { 123, 368 };
	constexpr Spot VideoButton = { 123, 232 };
	constexpr Spot SoundButton = { 123, 300 };
	constexpr Spot JoystickButton = { 123, 368 };
	constexpr Spot AcceptButton = { 320, 440 };
	// Entry 0 is a filler so that the slot's number, 1 to 6, is the index. The slots stand in two
	// rows of three, 144 units apart across and 108 down.
	constexpr Spot SlotSpots[7] = { { 0, 0 }, { 96, 247 }, { 240, 247 }, { 384, 247 }, { 96, 355 }, { 240, 355 }, { 384, 355 } };
	constexpr Spot NoSoundBox = { 100, 237 };
	constexpr Spot SoundSlider = { 164, 308 };

	void ClickAt(SDL_Window* window, Spot spot)
	{
		Click(window, spot.x, spot.y);
	}

	// The pictures of the Help folder; the splashes have sizes of their own.
	constexpr int EASplashWidth = 200, EASplashHeight = 100;
	// The two sizes differ from each other and from the 480 x 536 front end, since WindowSized
	// tells the windows apart by size alone.
	constexpr int WBSplashWidth = 240, WBSplashHeight = 120;

	class FrontEnd : public ::testing::Test
	{
	protected:
		// Builds one engine and one set of files for the whole suite, so what a test changes in
		// them is seen by the next one unless it is put back. Without the real game's folder Game
		// stays null, and SetUp and both teardowns test for that.
		static void SetUpTestSuite()
		{
			auto real = qetest::UnrealTournamentFolder();
			if (!real)
				return;
			enginetest::ScratchGameOptions options = enginetest::EntryGameOptions();
			Game = new enginetest::EngineOnScratchGame(*real, options);
			const fs::path game = Game->scratch.GameFolder();
			const fs::path help = game / "help";
			fs::create_directories(help);
			qetest::WriteFileBytes(help / "EALogo1.bmp", SolidBmp(EASplashWidth, EASplashHeight, 200, 0, 0));
			qetest::WriteFileBytes(help / "WBLEGAL.bmp", SolidBmp(WBSplashWidth, WBSplashHeight, 0, 0, 200));
			qetest::WriteFileBytes(help / "Background.bmp", SolidBmp(480, 410, 30, 40, 60));
			qetest::WriteFileBytes(help / "ButtonUp.bmp", SolidBmp(120, 56, 90, 70, 20));
			qetest::WriteFileBytes(help / "ButtonThumbUp.bmp", SolidBmp(110, 80, 20, 90, 20));
			qetest::WriteFileBytes(help / "ButtonThumbDown.bmp", SolidBmp(110, 80, 90, 20, 20));
			qetest::WriteFileBytes(help / "HP2Slider.bmp", SolidBmp(200, 8, 128, 128, 128));
			qetest::WriteFileBytes(help / "HP2SliderKnob.bmp", SolidBmp(12, 20, 250, 250, 250));
			qetest::WriteFileBytes(help / "CheckBoxOn.bmp", SolidBmp(12, 12, 0, 250, 0));
			qetest::WriteFileBytes(help / "CheckBoxOff.bmp", SolidBmp(12, 12, 250, 0, 0));
			// Not a bitmap: logged once, drawn as nothing.
			qetest::WriteFileBytes(help / "RadioOn.bmp", "not a bitmap");
			for (const char* name : { "Button0.wav", "Button1.wav", "Button2.wav", "Rollover0.wav", "Rollover1.wav" })
			{
				// 0.1 s at 22050 Hz is 2205 sample frames, the length by which a test later
				// recognises these sounds in Played.
				qetest::CommandResult made = qetest::RunCommand("sox -n -r 22050 -c 1 -b 16 '" + (help / name).string() + "' synth 0.1 sine 440", "");
				ASSERT_EQ(made.status, 0) << made.output;
			}
			const fs::path system = Game->scratch.SystemFolder();
			// The titles are wordings of the test's own, so finding a window by one also shows
			// that the text was read from here. Keys left out, such as the Load Game button's, let
			// the tests see the built-in defaults.
			qetest::WriteFileBytes(system / "Startup.int",
				"[IDDIALOG_FrontEndPageMainMenu]\r\nIDC_Title=Front End\r\nIDC_NewGame=Start Anew\r\n"
				"[IDDIALOG_FrontEndPageNewGame]\r\nIDC_Title=Choose a Slot\r\nIDC_SlotEmpty=Free\r\n"
				"[IDDIALOG_FrontEndPageLoadGame]\r\nIDC_Title=Continue a Slot\r\n"
				"[IDDIALOG_FrontEndPageConfigSound]\r\nIDC_Title=Sound Test Page\r\n"
				"[IDDIALOG_FrontEndPageConfigVideo]\r\nIDC_Title=Video Test Page\r\n");
			qetest::WriteFileBytes(system / "HPMenu.int", "[All]\r\nSelect_Game_0002=Replace This Game\r\nInGameMenu_0025=Leave\r\n");

			// At scale 1 a window unit is a pixel, so the Spot coordinates can be used directly in
			// SDL events. The environment is set before the toolkit starts.
			setenv("QUORVELWIDGETS_DPI_SCALE", "1", 1);
			unsetenv("QUORVELWIDGETS_DISPLAY_BACKEND");
			InitWidgetToolkit("dark");
		}

		static void TearDownTestSuite()
		{
			if (!Game)
				return;
			// The widgets' global state is dropped first and the engine is deleted last, after the
			// toolkit has shut down.
			DisplayBackend::Set(nullptr);
			ShutdownWidgetToolkit();
			CanvasFontSource::Set(nullptr);
			WidgetTheme::SetTheme(nullptr);
			delete Game;
			Game = nullptr;
		}

		void SetUp() override
		{
			if (!Game)
				QE_GAMEDATA_UNAVAILABLE();
			Engine& engine = *Game->engine;
			// RunFrontEnd points saveFolder at the chosen slot, so the root is remembered here for
			// the checks and for TearDown to put back.
			SaveFolder = engine.Packages->saveFolder;
			// Slots left by an earlier test would change which ones are empty. Removing a folder
			// that isn't there is not an error.
			fs::remove_all(SaveFolder);
			// The start URL and the chosen save are results of a run that live outside the window;
			// they are cleared so that a test can't pass on its predecessor's.
			engine.LaunchInfo.Url.clear();
			HP2::SetFrontEndLoadSlot(-1);
			Before = &RenderHost::Get();
			RenderHost::Install(&Fixes);
			// The maker captures this fixture, and each device it makes writes to Played. TearDown
			// must replace it before the fixture goes, or a later player would write into a dead
			// object.
			HP2::FrontEndSoundPlayer::CreateDevice = [this](int, int, int, int) { return std::make_unique<SpyDevice>(&Played); };
		}

		void TearDown() override
		{
			// googletest calls TearDown even when SetUp skipped the test, and then there is no
			// engine and no earlier host to put back.
			if (!Game)
				return;
			Game->engine->Packages->saveFolder = SaveFolder;
			RenderHost::Install(Before);
			HP2::FrontEndSoundPlayer::CreateDevice = AudioDevice::Create;
			// The clock and the sleep of the sound test capture its locals by reference, which are
			// gone by now, so the hooks are cleared.
			HP2::FrontEndSoundPlayer::Clock = nullptr;
			HP2::FrontEndSoundPlayer::SleepUntil = nullptr;
			// A test may have installed a command line from its own stack; the pointer must not
			// stay for the next test.
			CommandLine::Set(nullptr);
		}

		Engine& TheEngine() { return *Game->engine; }
		PackageManager& Packages() { return *Game->engine->Packages; }
		fs::path Help() const { return Game->scratch.GameFolder() / "help"; }

		// A front-end window as RunFrontEnd places it, run until it ends,
		// while the script plays.
		void RunWindow(HP2::FrontEndWindow& window)
		{
			const Size screen = Widget::GetScreenSize();
			// Centres the window: on a 1920 x 1080 screen its corner is at (1440 / 2, 544 / 2) =
			// (720, 272).
			window.SetFrameGeometry((screen.width - 480.0) / 2.0, (screen.height - 536.0) / 2.0, 480.0, 536.0);
			window.Show();
			// Blocks until the window ends, so the script must already be running when this is
			// called.
			window.RunModal();
		}

		static inline enginetest::EngineOnScratchGame* Game = nullptr;
		fs::path SaveFolder;
		FixHost Fixes;
		RenderHost* Before = nullptr;
		std::vector<int64_t> Played;
	};
}

TEST_F(FrontEnd, WithSplashSkipTheFrontEndComesFirstAndEscapeQuits)
{
	std::vector<std::string> firstTitles;
	Script script({
		[&]() {
			SDL_Window* window = WindowTitled("Front End");
			if (!window)
				return false;
			// No splash window was ever seen before it.
			firstTitles.push_back(SDL_GetWindowTitle(window));
			EXPECT_EQ(WindowSized(EASplashWidth, EASplashHeight), nullptr);
			EXPECT_EQ(WindowSized(WBSplashWidth, WBSplashHeight), nullptr);
			PushKey(window, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
			return true;
		},
	});
	bool started = true;
	// The run happens inside LoggedDuring so that its log lines can be checked; it returns once
	// Escape has closed the main menu, with false because no game was chosen.
	std::vector<std::string> lines = qetest::LoggedDuring([&]() { started = HP2::RunFrontEnd(); });
	ASSERT_FALSE(script.TimedOut());
	EXPECT_EQ(script.Done(), 1u);
	EXPECT_FALSE(started);
	EXPECT_NE(std::find(lines.begin(), lines.end(), "HP2 front end: Quit"), lines.end());
	// The one line is for RadioOn.bmp, which exists but can't be decoded. Pictures that are absent
	// from the folder log nothing and so don't add to the count.
	EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.rfind("HP2 front end: can't read ", 0) == 0; }), 1);
	// The six slot folders are there, all empty; nothing else changed.
	for (int n = 1; n <= 6; n++)
		EXPECT_TRUE(fs::is_directory(SaveFolder / ("Slot" + std::to_string(n)))) << n;
	// Quitting must leave the root as the save folder; only choosing a slot moves it.
	EXPECT_EQ(Packages().saveFolder, SaveFolder);
	EXPECT_TRUE(TheEngine().LaunchInfo.Url.empty());
	EXPECT_EQ(StorySave::GetLoadGameSlot(), -1);
}

TEST_F(FrontEnd, AZeroWaitSkipsTheFirstSplashAndAKeyEndsTheSecond)
{
	Fixes.SplashSkip = false;
	Packages().SetIniValue(NameString("System"), NameString("FrontEnd"), NameString("EASplashWaitTime"), "0");
	// A wait of ten minutes that only the key can have ended in a minute.
	Packages().SetIniValue(NameString("System"), NameString("FrontEnd"), NameString("WBSplashWaitTime"), "600");
	std::chrono::steady_clock::time_point shown;
	double splashSeconds = -1.0;
	bool firstSeen = false;
	Script script({
		[&]() {
			// Looked at on every tick and remembered, since the first splash would be gone again
			// by the time the second is found.
			firstSeen = firstSeen || WindowSized(EASplashWidth, EASplashHeight);
			SDL_Window* splash = WindowSized(WBSplashWidth, WBSplashHeight);
			if (!splash)
				return false;
			// The time is taken before the key is pushed, so the measured span holds the whole
			// reaction to it.
			shown = std::chrono::steady_clock::now();
			PushKey(splash, SDL_SCANCODE_A, SDLK_a);
			return true;
		},
		[&]() {
			SDL_Window* window = WindowTitled("Front End");
			if (!window)
				return false;
			splashSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - shown).count();
			PushKey(window, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
			return true;
		},
	});
	const bool started = HP2::RunFrontEnd();
	// The waits are put back before the first assertion: a failing ASSERT leaves the test at once,
	// and the shared settings would keep the ten-minute wait for later tests.
	Packages().SetIniValue(NameString("System"), NameString("FrontEnd"), NameString("EASplashWaitTime"), "3");
	Packages().SetIniValue(NameString("System"), NameString("FrontEnd"), NameString("WBSplashWaitTime"), "3");
	ASSERT_FALSE(script.TimedOut());
	EXPECT_EQ(script.Done(), 2u);
	EXPECT_FALSE(firstSeen);
	// The key ended the second splash long before its wait ran out.
	EXPECT_GE(splashSeconds, 0.0);
	// The value starts at -1, so being at least zero shows that the second step ran, and being
	// under 60 that the 600 s wait was cut short.
	EXPECT_LT(splashSeconds, 60.0);
	EXPECT_FALSE(started);
}

TEST_F(FrontEnd, ClosingASplashEndsTheRunWithoutTheFrontEnd)
{
	Fixes.SplashSkip = false;
	bool frontEndSeen = false;
	Script script({
		[&]() {
			SDL_Window* splash = WindowSized(EASplashWidth, EASplashHeight);
			if (!splash)
				return false;
			PushClose(splash);
			return true;
		},
		[&]() {
			frontEndSeen = frontEndSeen || WindowTitled("Front End");
			// This step is a watch and never finishes: it looks for the front end on each tick
			// until the run ends. That is why the number of steps done isn't checked here.
			return false;
		},
	});
	bool started = true;
	std::vector<std::string> lines = qetest::LoggedDuring([&]() { started = HP2::RunFrontEnd(); });
	ASSERT_FALSE(script.TimedOut());
	EXPECT_FALSE(started);
	EXPECT_FALSE(frontEndSeen);
	// Closing a splash ends the run by another path than quitting the front end, and the missing
	// line tells the two apart, as both return false.
	EXPECT_EQ(std::find(lines.begin(), lines.end(), "HP2 front end: Quit"), lines.end());
	// The front end never ran: no slot folder was made.
	EXPECT_FALSE(fs::exists(SaveFolder / "Slot1"));
}

TEST_F(FrontEnd, ANewGameInSlotThreeStartsPrivetDriveInThatSlot)
{
	Script script({
		[&]() {
			SDL_Window* window = WindowTitled("Front End");
			if (!window)
				return false;
			ClickAt(window, NewGameButton);
			return true;
		},
		[&]() {
			// The window takes the title of the page it shows, so this title is the sign that the
			// first click was handled.
			SDL_Window* window = WindowTitled("Choose a Slot");
			if (!window)
				return false;
			ClickAt(window, SlotSpots[3]);
			return true;
		},
	});
	bool started = false;
	std::vector<std::string> lines = qetest::LoggedDuring([&]() { started = HP2::RunFrontEnd(); });
	ASSERT_FALSE(script.TimedOut());
	EXPECT_TRUE(started);
	const fs::path slot3 = SaveFolder / "Slot3";
	EXPECT_NE(std::find(lines.begin(), lines.end(), "Save Slot Path: " + slot3.string()), lines.end());
	EXPECT_EQ(std::find(lines.begin(), lines.end(), "HP2 front end: Quit"), lines.end());
	// Choosing a slot moves the save folder into it, so that the new game's saves land there. The
	// URL then names the map to start on, and the load slot stays at -1 because nothing is to be
	// loaded.
	EXPECT_EQ(Packages().saveFolder, slot3);
	EXPECT_EQ(TheEngine().LaunchInfo.Url, "PrivetDr.unr");
	EXPECT_EQ(StorySave::GetLoadGameSlot(), -1);

	// "--loadgame" speaks when the front end chose no save.
	Array<std::string> args;
	// The front end left its own choice at -1, so the lookup falls through to the command line and
	// gives 2.
	args.Add("--loadgame=2");
	CommandLine commandLine(args);
	CommandLine::Set(&commandLine);
	EXPECT_EQ(StorySave::GetLoadGameSlot(), 2);
}

TEST_F(FrontEnd, ContinuingSlotFiveLoadsSaveZeroThereAndEmptySlotsCannotBePressed)
{
	fs::create_directories(SaveFolder / "Slot5");
	// Any content will do: the scan takes a slot as used when its Save0.usa has a size above zero
	// and doesn't parse it.
	qetest::WriteFileBytes(SaveFolder / "Slot5" / "Save0.usa", "saved game");
	qetest::WriteFileBytes(SaveFolder / "Slot5" / "Save0.bmp", SolidBmp(100, 75, 10, 200, 10));
	std::string titleAfterEmptyClick;
	Script script({
		[&]() {
			SDL_Window* window = WindowTitled("Front End");
			if (!window)
				return false;
			ClickAt(window, LoadGameButton);
			return true;
		},
		[&]() {
			SDL_Window* window = WindowTitled("Continue a Slot");
			if (!window)
				return false;
			// An empty slot does nothing; the page stays.
			ClickAt(window, SlotSpots[1]);
			return true;
		},
		[&]() {
			// By this tick the click on the empty slot has been handled. Had it been accepted, the
			// run would have ended in Slot1 and this step would not have found the page.
			SDL_Window* window = WindowTitled("Continue a Slot");
			if (!window)
				return false;
			titleAfterEmptyClick = SDL_GetWindowTitle(window);
			ClickAt(window, SlotSpots[5]);
			return true;
		},
	});
	const bool started = HP2::RunFrontEnd();
	ASSERT_FALSE(script.TimedOut());
	EXPECT_TRUE(started);
	EXPECT_EQ(titleAfterEmptyClick, "Continue a Slot");
	EXPECT_EQ(Packages().saveFolder, SaveFolder / "Slot5");
	// A continued game is passed on as a save number and not as a URL: the URL stays empty and the
	// load slot is 0, looked up in the slot's own folder.
	EXPECT_TRUE(TheEngine().LaunchInfo.Url.empty());
	EXPECT_EQ(StorySave::GetLoadGameSlot(), 0);
	// The chosen save is the one the "?load=0" travel opens.
	EXPECT_EQ(qetest::ReadFileBytes(Packages().saveFolder / "Save0.usa"), "saved game");
}

// A save into a slot that a process ended midway is completed (its journal
// was named: the slot holds the new save) or cleaned (it was not: what it
// staged goes) before the slots are shown.
TEST_F(FrontEnd, ASaveEndedMidwayIsCompletedOrCleanedBeforeItsSlotIsShown)
{
	const fs::path slot3 = SaveFolder / "Slot3";
	const fs::path slot6 = SaveFolder / "Slot6";
	fs::create_directories(slot3);
	fs::create_directories(slot6);
	qetest::WriteFileBytes(slot3 / "Save0.usa.qe00000000000000aa.tmp", "new game");
	// The journal names the staged file and the name it is to get, separated by tabs, and closes
	// with an end line. With it present the move can be finished; Slot6 has a staged file and no
	// journal, so nothing says that its save was complete.
	qetest::WriteFileBytes(slot3 / "SaveCommit.journal", "QuorvelSaveCommit 1\nmove\tSave0.usa.qe00000000000000aa.tmp\tSave0.usa\nend\n");
	qetest::WriteFileBytes(slot6 / "Save0.usa.qe00000000000000bb.tmp", "half a game");

	// Constructing the window is enough: it repairs and scans the slots before any page is shown,
	// so no message loop is needed.
	HP2::FrontEndWindow window;
	EXPECT_FALSE(window.GetSlot(3).Empty);
	EXPECT_EQ(qetest::ReadFileBytes(slot3 / "Save0.usa"), "new game");
	EXPECT_FALSE(fs::exists(slot3 / "SaveCommit.journal"));
	EXPECT_TRUE(window.GetSlot(6).Empty);
	// The staged half goes from the disk as well, so it can't be picked up by a later scan.
	EXPECT_TRUE(fs::is_empty(slot6));
}

TEST_F(FrontEnd, AUsedSlotAsksBeforeItIsReplaced)
{
	const fs::path slot2 = SaveFolder / "Slot2";
	// The subfolder holds a file with the same name as one beside it, to show that replacing a
	// slot deletes the files directly in it and doesn't go down into folders.
	fs::create_directories(slot2 / "cache");
	qetest::WriteFileBytes(slot2 / "Save0.usa", "saved game");
	qetest::WriteFileBytes(slot2 / "Save0.bmp", SolidBmp(100, 75, 10, 200, 10));
	qetest::WriteFileBytes(slot2 / "PrivetDr_pa.usa", "actors");
	qetest::WriteFileBytes(slot2 / "cache" / "PrivetDr_pa.usa", "working actors");
	// A save of no size leaves its slot empty, and the scan empties it.
	fs::create_directories(SaveFolder / "Slot4");
	qetest::WriteFileBytes(SaveFolder / "Slot4" / "Save0.usa", "");
	qetest::WriteFileBytes(SaveFolder / "Slot4" / "Save0.bmp", SolidBmp(4, 4, 1, 2, 3));

	// The test owns the window here and doesn't go through RunFrontEnd, so that the steps can
	// search its child widgets and read its state while it runs.
	HP2::FrontEndWindow window;
	EXPECT_TRUE(window.GetSlot(4).Empty);
	EXPECT_FALSE(fs::exists(SaveFolder / "Slot4" / "Save0.bmp"));
	EXPECT_FALSE(window.GetSlot(2).Empty);
	EXPECT_TRUE(window.GetSlot(2).Thumbnail);

	std::vector<std::string> answers = { "No", "Yes" };
	std::vector<std::string> boxTitles;
	bool filesKeptAfterNo = false;
	auto answer = [&](const std::string& button) {
		// The button's text is copied because the parameter is gone when the step runs later; the
		// rest is captured by reference and outlives the script.
		return [&, button]() {
			SDL_Window* boxWindow = WindowTitled("Replace This Game");
			if (!boxWindow)
				return false;
			for (Widget* child = window.FirstChild(); child; child = child->NextSibling())
			{
				auto* box = dynamic_cast<MessageBox*>(child);
				// Boxes are children of the window, and one that was already answered may still be
				// in the list, so hidden ones are passed over.
				if (!box || !box->IsVisible())
					continue;
				boxTitles.push_back(box->GetWindowTitle());
				for (PushButton* pushButton : box->GetButtons())
				{
					if (pushButton->GetText() != button)
						continue;
					// The button's centre is translated into the box's coordinates, which are
					// those of its own SDL window at scale 1. The click therefore doesn't depend
					// on how the box lays out its buttons.
					const Point at = pushButton->MapTo(box, Point(pushButton->GetWidth() / 2.0, pushButton->GetHeight() / 2.0));
					Click(boxWindow, int(at.x), int(at.y));
					return true;
				}
			}
			return false;
		};
	};
	Script script({
		[&]() {
			SDL_Window* main = WindowTitled("Front End");
			if (!main)
				return false;
			ClickAt(main, NewGameButton);
			return true;
		},
		[&]() {
			SDL_Window* page = WindowTitled("Choose a Slot");
			if (!page)
				return false;
			ClickAt(page, SlotSpots[2]);
			return true;
		},
		answer("No"),
		[&]() {
			// Back on the page with every file in place.
			SDL_Window* page = WindowTitled("Choose a Slot");
			// The page keeps its title while the box is open, so the box's absence has to be
			// tested too; otherwise this step could run before the answer was handled.
			if (!page || WindowTitled("Replace This Game"))
				return false;
			// The window still running shows that No only dismissed the question. The second click
			// must then ask again and not remember the answer.
			filesKeptAfterNo = fs::exists(slot2 / "Save0.usa") && fs::exists(slot2 / "Save0.bmp") && fs::exists(slot2 / "PrivetDr_pa.usa") && window.IsRunning();
			ClickAt(page, SlotSpots[2]);
			return true;
		},
		answer("Yes"),
	});
	RunWindow(window);
	ASSERT_FALSE(script.TimedOut());
	EXPECT_EQ(script.Done(), 5u);
	EXPECT_EQ(boxTitles, std::vector<std::string>({ "Replace This Game", "Replace This Game" }));
	EXPECT_TRUE(filesKeptAfterNo);
	// The choice is left in the window's fields for its caller to act on: a new game, in slot 2.
	EXPECT_TRUE(window.Chosen);
	EXPECT_TRUE(window.NewGame);
	EXPECT_EQ(window.Slot, 2);
	// Every file of the slot went; the working files' folder stayed.
	EXPECT_FALSE(fs::exists(slot2 / "Save0.usa"));
	EXPECT_FALSE(fs::exists(slot2 / "Save0.bmp"));
	EXPECT_FALSE(fs::exists(slot2 / "PrivetDr_pa.usa"));
	EXPECT_EQ(qetest::ReadFileBytes(slot2 / "cache" / "PrivetDr_pa.usa"), "working actors");
}

TEST_F(FrontEnd, SoundOptionsStoreUseSoundAndTheVolumes)
{
	UQuorvelAudioDevice* audio = TheEngine().AudioDev;
	// Known values to start from, so that the page's slider reading and the volumes stored on
	// accepting can be compared with fixed numbers.
	audio->SoundVolume = 128;
	audio->MusicVolume = 64;
	SetSoundSwitchedOff(false);
	Packages().SetIniValue(NameString("System"), NameString("Engine.GameEngine"), NameString("UseSound"), "True");

	HP2::FrontEndWindow window;
	int32_t sliderShown = -1;
	bool joystickWent = false;
	Script script({
		[&]() {
			SDL_Window* main = WindowTitled("Front End");
			if (!main)
				return false;
			ClickAt(main, OptionsButton);
			return true;
		},
		[&]() {
			SDL_Window* options = WindowTitled("Options");
			if (!options)
				return false;
			// The Joystick button is disabled: nothing opens.
			ClickAt(options, JoystickButton);
			// Both clicks go out in one step, the disabled button's first. If that one had opened
			// a page, the count of pages in the next step would not be three: main menu, options
			// and sound.
			ClickAt(options, SoundButton);
			return true;
		},
		[&]() {
			SDL_Window* sound = WindowTitled("Sound Test Page");
			if (!sound)
				return false;
			joystickWent = window.GetPages().size() != 3;
			// Read before the clicks below are handled, so it is what the page took from the
			// settings. Item 2 is the slider that SoundSlider points at.
			sliderShown = window.GetPages().back().Items[2].Value;
			// Ticking the box changes nothing by itself; accepting stores it and goes back to the
			// options page, where the next step waits.
			ClickAt(sound, NoSoundBox);
			ClickAt(sound, AcceptButton);
			return true;
		},
		[&]() {
			SDL_Window* options = WindowTitled("Options");
			if (!options)
				return false;
			// Escape goes back one page while there is one; on the main menu in the next step it
			// ends the window.
			PushKey(options, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
			return true;
		},
		[&]() {
			SDL_Window* main = WindowTitled("Front End");
			if (!main)
				return false;
			PushKey(main, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
			return true;
		},
	});
	RunWindow(window);
	const std::string useSound = Packages().GetIniValue(NameString("System"), NameString("Engine.GameEngine"), NameString("UseSound"));
	const bool switchedOff = IsSoundSwitchedOff();
	// The switch is global, so it is read and then put back on before the assertions, where a
	// failing ASSERT could leave the test early.
	SetSoundSwitchedOff(false);
	ASSERT_FALSE(script.TimedOut());
	EXPECT_EQ(script.Done(), 5u);
	EXPECT_FALSE(joystickWent);
	EXPECT_EQ(sliderShown, 50);
	EXPECT_EQ(useSound, "False");
	EXPECT_TRUE(switchedOff);
	// Accepting writes the volumes back through the slider's scale of 0 to 100. Untouched sliders
	// must give 128 and 64 again, with no loss from rounding.
	EXPECT_EQ(audio->SoundVolume, 128);
	EXPECT_EQ(audio->MusicVolume, 64);
	EXPECT_FALSE(window.Chosen);
	// The button sounds went to the front end's own device (those within
	// 0.15 s of the one before were dropped): 0.1 s at 22050 Hz.
	ASSERT_GE(Played.size(), 1u);
	EXPECT_EQ(Played[0], 2205);
}

TEST_F(FrontEnd, VideoOptionsSelectTheCurrentSizeAndStoreBothViewports)
{
	UQuorvelClient* client = TheEngine().Client;
	// The windowed and the fullscreen size start out different, so the test can see which one the
	// list selects and that both are overwritten.
	client->StartupFullscreen = false;
	client->WindowedViewportX = 1024;
	client->WindowedViewportY = 768;
	client->FullscreenViewportX = 1920;
	client->FullscreenViewportY = 1080;

	HP2::FrontEndWindow window;
	std::vector<std::string> entries;
	int32_t selected = -2;
	int32_t top = -2;
	bool windowChecked = false;
	std::string chosenEntry;
	Script script({
		[&]() {
			SDL_Window* main = WindowTitled("Front End");
			if (!main)
				return false;
			ClickAt(main, OptionsButton);
			return true;
		},
		[&]() {
			SDL_Window* options = WindowTitled("Options");
			if (!options)
				return false;
			ClickAt(options, VideoButton);
			return true;
		},
		[&]() {
			SDL_Window* video = WindowTitled("Video Test Page");
			if (!video)
				return false;
			const HP2::PageItem& list = window.GetPages().back().Items[3];
			// The list is a reference into the page, and accepting takes that page away, so
			// everything needed later is copied now.
			entries = list.Entries;
			selected = list.Selected;
			top = list.Top;
			windowChecked = window.GetPages().back().Items[4].Checked;
			// The first row shown: one above the current size.
			if (top >= 0 && size_t(top) < entries.size())
				chosenEntry = entries[size_t(top)];
			// Hits the first row that the list shows, which is the entry just remembered and not
			// the size already selected; a store that did nothing would be noticed.
			Click(video, 150, 308);
			ClickAt(video, AcceptButton);
			return true;
		},
		[&]() {
			SDL_Window* options = WindowTitled("Options");
			if (!options)
				return false;
			// Ends the window from inside its own loop without choosing a game, wherever the pages
			// stand.
			window.QuitFrontEnd();
			return true;
		},
	});
	RunWindow(window);
	ASSERT_FALSE(script.TimedOut());
	EXPECT_EQ(script.Done(), 4u);
	// There must be a smaller entry above the current size, or the row clicked would be the
	// selected one.
	ASSERT_GE(selected, 1);
	ASSERT_LT(size_t(selected), entries.size());
	EXPECT_EQ(entries[size_t(selected)], "1024x768");
	// The list opens scrolled so that one row is visible above the selection, which makes the
	// clicked row selected - 1.
	EXPECT_EQ(top, selected - 1);
	EXPECT_TRUE(windowChecked);
	ASSERT_FALSE(chosenEntry.empty());
	const std::string stored = std::to_string(client->WindowedViewportX) + "x" + std::to_string(client->WindowedViewportY);
	EXPECT_EQ(stored, chosenEntry);
	// One choice sets both viewports: the 1920 x 1080 given above is replaced by the size picked
	// for the window.
	EXPECT_EQ(client->FullscreenViewportX, client->WindowedViewportX);
	EXPECT_EQ(client->FullscreenViewportY, client->WindowedViewportY);
	EXPECT_FALSE(client->StartupFullscreen);
	// The client's settings reached the ini.
	EXPECT_EQ(Packages().GetIniValue(NameString("System"), NameString(client->ConfigName), NameString("WindowedViewportX")), std::to_string(client->WindowedViewportX));
	// One coordinate of each viewport is compared with the ini, in the section named by the
	// client's ConfigName, so settings changed in memory alone would fail.
	EXPECT_EQ(Packages().GetIniValue(NameString("System"), NameString(client->ConfigName), NameString("FullscreenViewportY")), std::to_string(client->FullscreenViewportY));
}

TEST_F(FrontEnd, DraggingASliderPastItsEndsGivesZeroAndAHundred)
{
	HP2::FrontEndWindow window;
	std::vector<int32_t> values;
	// Looked up anew on each call, since it reads the page on top at that moment. Each step
	// samples it before pushing more events, so a sample shows what the previous step's events
	// did.
	auto sliderValue = [&]() { return window.GetPages().back().Items[2].Value; };
	Script script({
		[&]() {
			SDL_Window* main = WindowTitled("Front End");
			if (!main)
				return false;
			ClickAt(main, OptionsButton);
			return true;
		},
		[&]() {
			SDL_Window* options = WindowTitled("Options");
			if (!options)
				return false;
			ClickAt(options, SoundButton);
			return true;
		},
		[&]() {
			SDL_Window* sound = WindowTitled("Sound Test Page");
			if (!sound)
				return false;
			PushMouseButton(sound, SDL_MOUSEBUTTONDOWN, SoundSlider.x, SoundSlider.y);
			// 40 units left of the window, with the button held: the slider keeps following the
			// mouse out there and stops at 0.
			PushMotion(sound, -40, SoundSlider.y);
			return true;
		},
		[&]() {
			values.push_back(sliderValue());
			// Past the right end and 30 units below the slider: while it is held only the
			// horizontal position counts, and the value stops at 100.
			PushMotion(WindowTitled("Sound Test Page"), 470, SoundSlider.y + 30);
			return true;
		},
		[&]() {
			values.push_back(sliderValue());
			SDL_Window* sound = WindowTitled("Sound Test Page");
			PushMouseButton(sound, SDL_MOUSEBUTTONUP, 470, SoundSlider.y + 30);
			// Back at the place where the drag began, after the release. The motion still claims a
			// held button, so a slider that trusted it would move away from 100.
			PushMotion(sound, SoundSlider.x, SoundSlider.y);
			return true;
		},
		[&]() {
			// Released outside: the value stays, nothing runs.
			values.push_back(sliderValue());
			window.QuitFrontEnd();
			return true;
		},
	});
	RunWindow(window);
	ASSERT_FALSE(script.TimedOut());
	EXPECT_EQ(values, std::vector<int32_t>({ 0, 100, 100 }));
	// The release outside the window still ended the press; no item is left held.
	EXPECT_EQ(window.GetPressed(), -1);
}

TEST_F(FrontEnd, SoundsPlayOneAtATimeOnTheFrontEndsOwnDevice)
{
	// 0.4 s sounds for this case.
	for (const char* name : { "Button0.wav", "Button1.wav", "Button2.wav" })
	{
		// Four times the usual length: 0.4 s x 22050 Hz = 8820 frames. The files belong to the
		// whole suite, so the short ones are made again further down.
		qetest::CommandResult made = qetest::RunCommand("sox -n -r 22050 -c 1 -b 16 '" + (Help() / name).string() + "' synth 0.4 sine 440", "");
		ASSERT_EQ(made.status, 0) << made.output;
	}
	// The player's time is in nanoseconds, so this is one second. The clock reads the variable by
	// reference, and time moves only when the test adds to it.
	int64_t now = 1000000000;
	HP2::FrontEndSoundPlayer::Clock = [&]() { return now; };
	std::vector<int64_t> slept;
	// Notes the time that would be waited for and returns at once, so the test neither waits nor
	// depends on the speed of the machine.
	HP2::FrontEndSoundPlayer::SleepUntil = [&](int64_t time) { slept.push_back(time); };

	{
		HP2::FrontEndSoundPlayer player;
		player.Init();
		ASSERT_NE(player.GetDevice(), nullptr);
		// The cast holds because SetUp's maker produces SpyDevice objects. The volume starts at 0
		// there, so 1 was set by Init.
		EXPECT_EQ(static_cast<SpyDevice*>(player.GetDevice())->Volume, 1.0f);

		std::vector<std::string> lines = qetest::LoggedDuring([&]() {
			player.PlayButton(false);
			// The player counts as busy for the sound's 0.4 s and 0.05 s more: 450,000,000 ns.
			EXPECT_EQ(player.GetBusyUntil(), now + 450000000);
			// One millisecond before the busy time ends: this request is dropped, not queued.
			now += 449000000;
			player.PlayButton(false);
			// Now exactly at its end, which already counts as free, so the third request plays.
			now += 1000000;
			player.PlayButton(true);
		});
		EXPECT_TRUE(lines.empty());
		// The first and the third: 0.4 s at 22050 Hz each.
		EXPECT_EQ(Played, std::vector<int64_t>({ 8820, 8820 }));
		EXPECT_EQ(player.GetBusyUntil(), now + 450000000);
		// Just the request made with true waits, and until the end of its own busy time; the two
		// made with false return without sleeping.
		EXPECT_EQ(slept, std::vector<int64_t>({ now + 450000000 }));

		// A source without a frequency goes unplayed, silently, and the player
		// stays free.
		now += 500000000;
		bool released = false;
		HP2::FrontEndSoundPlayer::CreateSource = [&](Array<uint8_t>) { return std::make_unique<NoFrequencySource>(&released); };
		// The clock is 50 ms past the end of the last sound, so the request below reaches the
		// source and isn't dropped as too early. The busy time is kept to show that a failed sound
		// doesn't extend it.
		const int64_t busy = player.GetBusyUntil();
		lines = qetest::LoggedDuring([&]() { player.PlayRollover(false); });
		// Put back at once: the maker refers to a local of this block, and the next sounds need
		// the real reader.
		HP2::FrontEndSoundPlayer::CreateSource = AudioSource::CreateWav;
		EXPECT_TRUE(released);
		EXPECT_TRUE(lines.empty());
		EXPECT_EQ(player.GetBusyUntil(), busy);
		EXPECT_EQ(Played.size(), 2u);

		// A file that is no sound says so and goes on.
		qetest::WriteFileBytes(Help() / "Button1.wav", "not a sound");
		// All three files are spoiled because the test doesn't fix which of them a button press
		// picks; the check of the message leaves the number open for the same reason.
		qetest::WriteFileBytes(Help() / "Button0.wav", "not a sound");
		qetest::WriteFileBytes(Help() / "Button2.wav", "not a sound");
		lines = qetest::LoggedDuring([&]() { player.PlayButton(false); });
		ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
		// rfind from position 0 looks at the start of the line alone, so this is a prefix test.
		EXPECT_EQ(lines[0].rfind("HP2 front end: can't play Button", 0), 0u) << lines[0];
		EXPECT_NE(lines[0].find(".wav: Could not open wav file"), std::string::npos) << lines[0];
	}
	// The device was handed an empty stream as it went.
	EXPECT_EQ(Played.back(), -1);

	// Without a Help folder nothing plays and nothing is said.
	fs::rename(Help(), Help().parent_path() / "help.away");
	// Cleared after the first player is gone, so the list will hold just what the second player's
	// device receives.
	Played.clear();
	std::vector<std::string> lines;
	{
		HP2::FrontEndSoundPlayer player;
		player.Init();
		lines = qetest::LoggedDuring([&]() {
			player.PlayButton(true);
			player.PlayRollover(true);
		});
		// Zero means that no sound was ever started, so there was no end to wait for although both
		// requests asked for it.
		EXPECT_EQ(player.GetBusyUntil(), 0);
	}
	fs::rename(Help().parent_path() / "help.away", Help());
	for (const char* name : { "Button0.wav", "Button1.wav", "Button2.wav" })
		qetest::RunCommand("sox -n -r 22050 -c 1 -b 16 '" + (Help() / name).string() + "' synth 0.1 sine 440", "");
	EXPECT_TRUE(lines.empty());
	// The device was made even without the folder, and the single entry is the empty stream it
	// gets when the player goes.
	EXPECT_EQ(Played, std::vector<int64_t>({ -1 }));

	// A device that can't be made: logged, and every request finds none.
	HP2::FrontEndSoundPlayer::CreateDevice = [](int, int, int, int) -> std::unique_ptr<AudioDevice> { throw std::runtime_error("no output"); };
	HP2::FrontEndSoundPlayer silent;
	// Init catches the exception and turns its text into the log line; the player stays usable,
	// without a device.
	lines = qetest::LoggedDuring([&]() { silent.Init(); });
	EXPECT_EQ(lines, std::vector<std::string>({ "HP2 front end: no sound: no output" }));
	silent.PlayButton(false);
	EXPECT_EQ(silent.GetBusyUntil(), 0);
}

TEST_F(FrontEnd, WithoutAHelpFolderTheWindowStillHasItsPagesAndButtons)
{
	fs::rename(Help(), Help().parent_path() / "help.gone");
	std::vector<std::string> lines;
	std::unique_ptr<HP2::FrontEndWindow> window;
	// The folder is away just while the window is built, then goes back before the checks, as the
	// suite shares it. The pictures stay missing all the same, as the back button's null Picture
	// shows below.
	lines = qetest::LoggedDuring([&]() { window = std::make_unique<HP2::FrontEndWindow>(); });
	fs::rename(Help().parent_path() / "help.gone", Help());
	// Missing pictures are no error.
	EXPECT_TRUE(lines.empty()) << ::testing::PrintToString(lines);

	// The main menu alone: no back button, "Leave" on the accept button, and
	// going back changes nothing.
	ASSERT_EQ(window->GetPages().size(), 1u);
	EXPECT_EQ(window->GetWindowTitle(), "Front End");
	// Item 0 is the back button and item 1 the accept button; GetItem gives null for one that the
	// current page doesn't have. The main menu has the second alone, the options page the first
	// alone.
	EXPECT_EQ(window->GetItem(0), nullptr);
	ASSERT_NE(window->GetItem(1), nullptr);
	EXPECT_EQ(window->GetPages().back().AcceptText, "Leave");
	EXPECT_EQ(window->GetPages().back().Items[0].Text, "Start Anew");
	// The synthetic texts have no entry for this button, so the built-in label appears, while the
	// one above it comes from Startup.int.
	EXPECT_EQ(window->GetPages().back().Items[1].Text, "Load Game");
	// The last page is not popped, so the window can't be left without a page to draw.
	window->PopPage();
	EXPECT_EQ(window->GetPages().size(), 1u);

	// A second page brings the back button, its text the default; the
	// Joystick button is disabled and no hit finds it.
	window->PushPage(window->OptionsPage());
	EXPECT_EQ(window->GetWindowTitle(), "Options");
	ASSERT_NE(window->GetItem(0), nullptr);
	EXPECT_EQ(window->GetItem(0)->Text, "Back");
	EXPECT_EQ(window->GetItem(0)->Picture, nullptr);
	EXPECT_EQ(window->GetItem(1), nullptr);
	const HP2::PageItem& joystick = window->GetPages().back().Items[2];
	EXPECT_EQ(joystick.Text, "Joystick");
	EXPECT_FALSE(joystick.Enabled);
	// Starts at a value that no hit gives, so the -1 below was written by HitTest and not left
	// over.
	int index = 99;
	// The point lies 5 units inside the button's corner, so it is the disabled state and not the
	// position that makes it miss.
	EXPECT_EQ(window->HitTest(Point(joystick.X + 5.0, joystick.Y + 5.0), index), nullptr);
	EXPECT_EQ(index, -1);
	// The back button is found at its place under the page's items, and the index handed out is
	// the one that GetItem takes.
	EXPECT_EQ(window->HitTest(Point(100.0, 420.0), index), window->GetItem(0));
	EXPECT_EQ(index, 0);
	window->PopPage();
	EXPECT_EQ(window->GetWindowTitle(), "Front End");
}
