// The fatal-error window on the widget tests' in-memory display backend, in
// the project's theme with real fonts: the log view's rows and scrolling, the
// plain-text report, the buttons, and Save Report through a scripted file
// picker, with the saved zip read back by Python's zipfile module.

#include "launcher/errorwindow.h"
#include "launcher/logviewer.h"
#include "launcher/reportzip.h"

#include "core/file.h"
#include "widgets/controls/messagebox.h"
#include "widgets/controls/pushbutton.h"
#include "widgets/controls/scrollbar.h"
#include "widgets/controls/textlabel.h"
#include "widgets/core/resourceloader_posix.h"
#include "widgets/core/stylesheettheme.h"
#include "widgets/core/truetypefontsource.h"

#include "geometryprint.h"
#include "glyphcanvas.h"
#include "memorybackend.h"
#include "scratch.h"

#include "themefolder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace widgettest;

namespace
{
	// Appends one PNG chunk: big-endian data length, four-letter type, data, then a checksum. The
	// length counts the data alone, so IEND, which has none, stores 0 and still takes 12 bytes.
	void PutChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data)
	{
		// Writes the highest byte first, as PNG demands whatever the byte order of the machine:
		// 256 becomes 0, 0, 1, 0.
		auto put32 = [&](uint32_t v) {
			for (int shift = 24; shift >= 0; shift -= 8)
				png.push_back((uint8_t)(v >> shift));
		};
		put32((uint32_t)data.size());
		// Taken after the length is written, because the checksum covers the type and the data but
		// not the length.
		size_t start = png.size();
		png.insert(png.end(), type, type + 4);
		png.insert(png.end(), data.begin(), data.end());
		put32((uint32_t)crc32(0, png.data() + start, (uInt)(png.size() - start)));
	}

	// A grey RGBA square, as an icon file of the resource archive.
	std::vector<uint8_t> MakePng(int size)
	{
		// Uncompressed picture data: a 16-pixel square gives 16 rows of 1 + 64 bytes, 1040 in all.
		std::vector<uint8_t> raw;
		for (int y = 0; y < size; y++)
		{
			// Each PNG row starts with a filter byte; 0 means the pixel bytes that follow are
			// stored as they are.
			raw.push_back(0);
			for (int x = 0; x < size * 4; x++)
				raw.push_back(128);
		}
		// compress needs the room available on entry and overwrites this variable with the size it
		// really used, so the buffer starts at the upper bound and is cut down afterwards. Without
		// the cut, the IDAT chunk would end in stray zeros.
		uLongf packedSize = compressBound((uLong)raw.size());
		std::vector<uint8_t> packed(packedSize);
		compress(packed.data(), &packedSize, raw.data(), (uLong)raw.size());
		packed.resize(packedSize);

		std::vector<uint8_t> png = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
		std::vector<uint8_t> header;
		// Runs twice, for width and then height, each as four big-endian bytes. Only the low two
		// are filled in, so the size must stay below 65536.
		for (int i = 0; i < 2; i++)
			header.insert(header.end(), { 0, 0, (uint8_t)(size >> 8), (uint8_t)size });
		header.insert(header.end(), { 8, 6, 0, 0, 0 });
		PutChunk(png, "IHDR", header);
		PutChunk(png, "IDAT", packed);
		PutChunk(png, "IEND", {});
		return png;
	}

	// The system's sans-serif font for every family (as the resource archive
	// serves one font for all), and the files the test puts in.
	class TestLoader : public ResourceLoader
	{
	public:
		// The requested family is ignored, so text measures the same whichever family the theme
		// names.
		std::vector<FontFileEntry> LoadFont(const std::string&) override { return Fonts.LoadFont("system"); }
		std::vector<uint8_t> ReadAllBytes(const std::string& filename) override
		{
			// A file the test did not put in raises an error that carries its name, which is what
			// MissingIconStopsTheWindowWithItsName looks for in the error that reaches it.
			auto it = Files.find(filename);
			if (it == Files.end())
				throw std::runtime_error("Could not load " + filename);
			return it->second;
		}

		ResourceLoaderPosix Fonts;
		std::map<std::string, std::vector<uint8_t>> Files;
	};

	// What the scripted save picker was asked and what it answers.
	struct PickerScript
	{
		bool Answer = true;
		// May be empty together with a true Answer: the picker then reports success but hands back
		// no file name, which is the "empty choice" case of the failed saves.
		std::string Path;
		int Shows = 0;
		std::vector<std::pair<std::string, std::string>> Filters;
		std::string Filename;
		std::string DefaultExtension;
	};

	// Passes what it is told to the PickerScript, which outlives it, so a test can still read the
	// filters and names after the dialog is gone. The setters with empty bodies take values that
	// no test looks at.
	class ScriptedSaveDialog : public SaveFileDialog
	{
	public:
		explicit ScriptedSaveDialog(PickerScript* script) : Script(script) {}

		std::string GetFilename() override { return Chosen; }
		void SetFilename(const std::string& filename) override { Script->Filename = filename; }
		void SetDefaultExtension(const std::string& extension) override { Script->DefaultExtension = extension; }
		void AddFilter(const std::string& description, const std::string& pattern) override { Script->Filters.push_back({ description, pattern }); }
		void ClearFilters() override { Script->Filters.clear(); }
		void SetFilterIndex(int) override {}
		void SetInitialDirectory(const std::string&) override {}
		void SetTitle(const std::string&) override {}
		bool Show() override
		{
			Script->Shows++;
			// On a cancelled dialog Chosen keeps its empty value, so GetFilename never returns the
			// scripted path unless the answer was yes.
			if (Script->Answer)
				Chosen = Script->Path;
			return Script->Answer;
		}

		// Not owned; it points into the PickerBackend, which must outlive the dialog.
		PickerScript* Script;
		std::string Chosen;
	};

	// The in-memory backend with a scripted save picker; it counts requests
	// to leave the loop and remembers the hosts of the windows it made.
	class PickerBackend : public MemoryBackend
	{
	public:
		std::unique_ptr<DisplayWindow> Create(DisplayWindowHost* host, WidgetType type, DisplayWindow* owner, RenderAPI api) override
		{
			// Recorded for every window, message boxes included, so the length of the list shows
			// whether an action opened another window.
			Hosts.push_back(host);
			return MemoryBackend::Create(host, type, owner, api);
		}
		// Only counts; the request is not passed on to the base class.
		void ExitLoop() override { ExitRequests++; }
		std::unique_ptr<SaveFileDialog> CreateSaveFileDialog(DisplayWindow*) override
		{
			// Returning null stands for a system that has no file dialog.
			if (NoPicker)
				return nullptr;
			return std::make_unique<ScriptedSaveDialog>(&Script);
		}

		bool NoPicker = false;
		PickerScript Script;
		int ExitRequests = 0;
		// Pointers that are not owned and are not removed when a window goes. Look through them
		// only while the windows live, or clear the list first, as the failed-save test does for
		// each case.
		std::vector<DisplayWindowHost*> Hosts;
	};

	// Three rows that cover an empty source, an ordinary one, and one of 60 characters that is
	// wider than its column. The times are exact in binary, so their printed text leaves no room
	// for rounding.
	std::list<LogMessageLine> SampleLog()
	{
		return {
			{ 0.0f, "", "Log file open" },
			{ 0.5f, "Engine.GameInfo.InitGame", "Game class is 'DeathMatchPlus'" },
			{ 2.25f, std::string(60, 's'), "A long source" },
		};
	}

	// Installs the global backend, theme, fonts and resources before each test and removes them
	// afterwards. The tests keep their windows in local variables, so these are destroyed while
	// the globals they use are still in place.
	class ErrorWindowTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			auto backend = std::make_unique<PickerBackend>();
			// The plain pointer is taken before ownership moves to the global slot; it stays valid
			// until TearDown resets that slot.
			Backend = backend.get();
			DisplayBackend::Set(std::move(backend));
			WidgetTheme::SetTheme(widgettest::LoadProjectTheme("dark"));
			InstallTrueTypeFontSource();
			auto loader = std::make_unique<TestLoader>();
			// The window's icons in each size; erasing a single one is enough to make ExecModal
			// fail.
			for (int size : { 16, 24, 32, 48, 64, 128, 256 })
				loader->Files["quorvel-engine-icon-" + std::to_string(size) + ".png"] = MakePng(size);
			loader->Files["ErrorIcon.png"] = MakePng(32);
			Loader = loader.get();
			ResourceLoader::Set(std::move(loader));
		}
		void TearDown() override
		{
			ResourceLoader::Set(nullptr);
			CanvasFontSource::Set(nullptr);
			WidgetTheme::SetTheme(nullptr);
			DisplayBackend::Set(nullptr);
		}

		// A window as ExecModal places it, with a report of the sample log.
		std::unique_ptr<ErrorWindow> MakeWindow(Array<uint8_t> dump, const std::string& message = "Something broke")
		{
			// The dump is moved in and must be given at construction, since it decides which
			// button the window gets.
			auto window = std::make_unique<ErrorWindow>(std::move(dump));
			window->SetErrorReport(message, SampleLog());
			// The fixed 1500 x 800 size is what the button positions in ButtonsDependOnTheDump are
			// worked out from.
			window->SetFrameGeometry(210, 140, 1500, 800);
			return window;
		}

		static Array<uint8_t> SomeDump()
		{
			// 70000 bytes, more than 16 bits can count. The low byte of i * 7 repeats every 256
			// bytes, and mixing in i >> 8 makes neighbouring blocks differ, so a lost or swapped
			// block would show in the comparison.
			Array<uint8_t> dump;
			for (int i = 0; i < 70000; i++)
				dump.Add((uint8_t)((i * 7) ^ (i >> 8)));
			return dump;
		}

		// A click on the button's middle, as its window reports it.
		static void Click(Widget* window, PushButton* button)
		{
			// MapTo gives a point relative to the window's content; the content's own offset is
			// added because the window receives its mouse events in frame coordinates.
			Point p = button->MapTo(window, Point(button->GetWidth() / 2, button->GetHeight() / 2)) + window->GetContentGeometry().pos();
			window->OnWindowMouseMove(p);
			window->OnWindowMouseDown(p, InputKey::LeftMouse);
			window->OnWindowMouseUp(p, InputKey::LeftMouse);
		}

		// The next turn of the message loop runs the action once.
		static void OnNextLoop(std::function<void()> action)
		{
			// The callback needs the timer's id to stop it, but the id exists only once StartTimer
			// has returned. The shared slot is captured empty and filled in afterwards, and copies
			// of the callback all see the same slot.
			auto id = std::make_shared<void*>(nullptr);
			*id = DisplayWindow::StartTimer(0, [id, action]() {
				// Stopped before the action runs, so an action that turns the message loop itself
				// is not started a second time.
				DisplayWindow::StopTimer(*id);
				action();
			});
		}

		// The texts of the entries below the log rows: the spacer, the heading and the message
		// lines.
		static std::vector<std::string> ExtraTexts(const LogViewer* viewer)
		{
			std::vector<std::string> texts;
			for (const TextSpanLayout& layout : viewer->GetExtraEntries())
				texts.push_back(layout.GetText());
			return texts;
		}

		// Both objects belong to the global slots set in SetUp; these pointers only give the tests
		// access to them.
		PickerBackend* Backend = nullptr;
		TestLoader* Loader = nullptr;
	};

	TEST(FormatLogTime, WholeMillisecondsWithAtLeastFourDigits)
	{
		// Times are cut, not rounded: 0.0625 s is 62.5 ms and gives 0.062. The float nearest
		// 12345.678 lies slightly below it, hence 12345.677. A negative time under one millisecond
		// loses its sign, and a value that is not a number counts as zero.
		const struct
		{
			float seconds;
			const char* text;
		} cases[] = {
			{ 0.0f, "0.000" },
			{ 0.0625f, "0.062" },
			{ 0.5f, "0.500" },
			{ 2.25f, "2.250" },
			{ 0.001f, "0.001" },
			{ 0.0009f, "0.000" },
			{ 59.9999f, "59.999" },
			{ 12345.678f, "12345.677" },
			{ -0.5f, "-0.500" },
			{ -0.0004f, "0.000" },
			{ std::numeric_limits<float>::quiet_NaN(), "0.000" },
		};
		for (const auto& c : cases)
			EXPECT_EQ(FormatLogTime(c.seconds), c.text) << c.seconds;
		// Far out of range it stays a number.
		EXPECT_EQ(FormatLogTime(std::numeric_limits<float>::infinity()), "1000000000000000.000");
	}

	// The time text the way the rule reads, through the C library's own
	// number printing.
	std::string LogTimeByTheRule(float seconds)
	{
		// Widening to double first keeps the float's exact value, so the multiplication does not
		// round a time up to the next millisecond in float precision.
		double ms = std::trunc((double)seconds * 1000.0);
		// Has to come before the clamp, which would let a NaN through, and it would then be
		// printed as letters.
		if (std::isnan(ms))
			ms = 0.0;
		// Turns the infinities into a printable number: 1e18 ms has 19 digits and becomes
		// 1000000000000000.000.
		ms = std::clamp(ms, -1e18, 1e18);
		char printed[64];
		std::snprintf(printed, sizeof(printed), "%.0f", std::fabs(ms));
		std::string digits = printed;
		// Leaves at least one digit before the point: 62 becomes "0062" and then "0.062".
		if (digits.size() < 4)
			digits.insert(0, 4 - digits.size(), '0');
		// The sign is taken from the cut milliseconds, not from the seconds: -0.0004 s is cut to
		// negative zero, which is not below 0.0, so no minus appears.
		return (ms < 0.0 ? "-" : "") + digits.substr(0, digits.size() - 3) + "." + digits.substr(digits.size() - 3);
	}

	// Every count of digits, on both sides of each power of ten (where the
	// leading zeros and the number of digits change) and of 27 hours (where
	// a longer way of writing takes over), of either sign, and times spread
	// over the whole range of floats.
	TEST(FormatLogTime, AgreesWithTheRuleAtEveryLength)
	{
		std::vector<float> times;
		for (double power = 1.0; power <= 1e16; power *= 10.0)
		{
			for (float sign : { 1.0f, -1.0f })
			{
				float at = sign * (float)(power / 1000.0);
				// From each power of ten, 40 neighbouring floats are taken towards zero and 40
				// away from it, the power itself counting in both. Seventeen powers with two signs
				// give 2720 times.
				float below = at, above = at;
				for (int step = 0; step < 40; step++)
				{
					times.push_back(below);
					times.push_back(above);
					below = std::nextafter(below, 0.0f);
					// The infinity carries the sign, so "above" means larger in magnitude for
					// negative times too.
					above = std::nextafter(above, sign * std::numeric_limits<float>::infinity());
				}
			}
		}
		uint32_t bits = 12345;
		for (int i = 0; i < 200000; i++)
		{
			// Unsigned arithmetic wraps, so every run walks through the same bit patterns and a
			// failure can be repeated.
			bits = bits * 1664525u + 1013904223u;
			float value;
			// Reads the bits as a float without converting the number, which also yields huge,
			// tiny and NaN values.
			std::memcpy(&value, &bits, sizeof(value));
			times.push_back(value);
		}
		for (float t : { 0.0f, -0.0f, 99999.999f, -99999.999f, 100000.0f, 1e-30f, std::numeric_limits<float>::max(), -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::quiet_NaN() })
			times.push_back(t);

		size_t checked = 0;
		for (float t : times)
		{
			// Stops at the first mismatch and prints the time in hexadecimal, which names the
			// exact float where a rounded decimal might not.
			ASSERT_EQ(FormatLogTime(t), LogTimeByTheRule(t)) << std::hexfloat << t;
			checked++;
		}
		EXPECT_GT(checked, 200000u);
	}

	TEST(ErrorReportText, ColumnsArePaddedAndNeverCut)
	{
		// An empty source is printed as <Quorvel Engine>. Short sources are padded so that the
		// texts line up, while the 60-character one stays whole and pushes its text to the right,
		// with one space between. A report without rows still begins with the blank line.
		std::string report = BuildErrorReportText("Bad thing\nsecond line", SampleLog());
		std::string expected =
			"0.000      <Quorvel Engine>                                   Log file open\n"
			"0.500      Engine.GameInfo.InitGame                           Game class is 'DeathMatchPlus'\n"
			"2.250      " + std::string(60, 's') + " A long source\n"
			"\nExecution could not continue.\nBad thing\nsecond line\n";
		EXPECT_EQ(report, expected);

		EXPECT_EQ(BuildErrorReportText("M", {}), "\nExecution could not continue.\nM\n");
	}

	// A line feed ends a line, and a carriage return at the end of a line is dropped, while one
	// inside a line is kept. A final line feed adds no further line, so "A\n" gives one line and
	// "A\n\n" two. Blank lines become a single space.
	TEST_F(ErrorWindowTest, MessageBecomesOneViewerLinePerLine)
	{
		const struct
		{
			const char* message;
			std::vector<std::string> lines;
		} cases[] = {
			{ "A\r\n\r\nB", { "A", " ", "B" } },
			{ "A\n", { "A" } },
			{ "A\n\n", { "A", " " } },
			{ "", {} },
			{ "\n", { " " } },
			{ "one\rtwo", { "one\rtwo" } },
			{ "x\r", { "x" } },
		};
		for (const auto& c : cases)
		{
			auto window = MakeWindow({}, c.message);
			// These two entries precede every message, even an empty one.
			std::vector<std::string> expected = { " ", "Execution could not continue." };
			expected.insert(expected.end(), c.lines.begin(), c.lines.end());
			EXPECT_EQ(ExtraTexts(window->GetLogViewer()), expected) << c.message;
		}
	}

	TEST_F(ErrorWindowTest, LogRowsShowTimeSourceAndText)
	{
		auto window = MakeWindow({});
		// A reference to the viewer's own array, so the checks after the next SetErrorReport read
		// the refilled rows without fetching them again.
		const Array<LogViewer::LogEntry>& rows = window->GetLogViewer()->GetLogEntries();
		ASSERT_EQ(rows.Size(), 3u);
		EXPECT_EQ(rows[1].Time.GetText(), "0.500");
		EXPECT_EQ(rows[1].Source.GetText(), "Engine.GameInfo.InitGame");
		EXPECT_EQ(rows[1].Text.GetText(), "Game class is 'DeathMatchPlus'");
		EXPECT_EQ(rows[0].Source.GetText(), "<Quorvel Engine>");
		EXPECT_EQ(rows[2].Source.GetText(), std::string(60, 's'));

		// A shorter log fills the rows again in place: nothing of the old text stays.
		window->SetErrorReport("Again", { { 2.0f, "", "One line" } });
		ASSERT_EQ(rows.Size(), 1u);
		EXPECT_EQ(rows[0].Time.GetText(), "2.000");
		EXPECT_EQ(rows[0].Source.GetText(), "<Quorvel Engine>");
		EXPECT_EQ(rows[0].Text.GetText(), "One line");
		// One span shows that the reused layout was emptied before the new text went in, not added
		// to.
		EXPECT_EQ(rows[0].Text.GetSpans().size(), 1u);

		// A new report replaces the old one.
		window->SetErrorReport("Other", {});
		EXPECT_EQ(window->GetLogViewer()->GetLogEntries().Size(), 0u);
		EXPECT_EQ(ExtraTexts(window->GetLogViewer()), (std::vector<std::string>{ " ", "Execution could not continue.", "Other" }));
		EXPECT_EQ(window->GetReportText(), "\nExecution could not continue.\nOther\n");
	}

	TEST_F(ErrorWindowTest, ButtonsDependOnTheDump)
	{
		// An empty dump gives a window with Close and no Save Report; a filled one swaps the two.
		auto plain = MakeWindow({});
		ASSERT_NE(plain->GetCloseButton(), nullptr);
		EXPECT_EQ(plain->GetSaveButton(), nullptr);
		EXPECT_EQ(plain->GetCopyButton()->GetText(), "Copy to clipboard");
		EXPECT_EQ(plain->GetCloseButton()->GetText(), "Close");

		auto crash = MakeWindow(SomeDump());
		EXPECT_EQ(crash->GetCloseButton(), nullptr);
		ASSERT_NE(crash->GetSaveButton(), nullptr);
		EXPECT_EQ(crash->GetSaveButton()->GetText(), "Save Report");
		EXPECT_EQ(crash->GetDump().Size(), 70000u);

		// Copy at the left, the other button 20 from the right edge, the view
		// above them.
		for (ErrorWindow* window : { plain.get(), crash.get() })
		{
			// Exactly one of the two exists, as checked above, and both take the same place.
			PushButton* right = window->GetSaveButton() ? window->GetSaveButton() : window->GetCloseButton();
			Rect copy = window->GetCopyButton()->GetFrameGeometry();
			Rect other = right->GetFrameGeometry();
			EXPECT_EQ(copy.x, 20);
			EXPECT_EQ(copy.width, 170);
			// 1500 less the 100 of the button and the margin of 20 puts its left edge at 1380.
			EXPECT_EQ(other.x, 1500 - 120);
			EXPECT_EQ(other.width, 100);
			EXPECT_EQ(copy.y, other.y);
			EXPECT_EQ(copy.y + copy.height, 800 - 15);
			EXPECT_GE(copy.height, 20);
			EXPECT_EQ(window->GetLogViewer()->GetFrameGeometry().height, copy.y - 20);
		}
	}

	TEST_F(ErrorWindowTest, CopyPutsTheReportOnTheClipboardAndCloseLeavesTheLoop)
	{
		auto window = MakeWindow({});
		// Relies on PickerBackend handing window creation on to MemoryBackend; the cast itself
		// checks nothing.
		auto* native = static_cast<MemoryWindow*>(window->GetDisplayWindow());
		Click(window.get(), window->GetCopyButton());
		EXPECT_EQ(native->Clipboard, window->GetReportText());
		EXPECT_EQ(native->Clipboard, BuildErrorReportText("Something broke", SampleLog()));

		EXPECT_EQ(Backend->ExitRequests, 0);
		Click(window.get(), window->GetCloseButton());
		EXPECT_EQ(Backend->ExitRequests, 1);

		// The window's close event leaves the loop and keeps the window.
		window->OnWindowClose();
		// Run before the count is read, so that a request put off to the loop's next turn is
		// counted as well.
		Backend->FireTimers();
		EXPECT_EQ(Backend->ExitRequests, 2);
		// Reads from the window after its close event, so it must still exist at this point.
		EXPECT_EQ(window->GetCopyButton()->GetText(), "Copy to clipboard");
	}

	TEST_F(ErrorWindowTest, ViewOpensAtTheEndAndKeysScrollWithinTheEntries)
	{
		auto window = MakeWindow({}, "first\nlast");
		LogViewer* viewer = window->GetLogViewer();
		Scrollbar* bar = viewer->GetScrollbar();
		// Positions are entry indexes: three log rows plus spacer, heading and two message lines
		// make seven entries, so the last position is 6.
		const double last = (double)viewer->GetEntryCount() - 1;
		EXPECT_EQ(viewer->GetEntryCount(), 3u + 4u);
		EXPECT_EQ(bar->GetPosition(), last);
		EXPECT_TRUE(viewer->HasFocus());

		// Painted from the bottom up: the last message line ends at the
		// view's bottom edge, the lines above it follow without gaps.
		window->OnWindowPaint();
		const TextSpanLayout& lastLine = viewer->GetExtraEntries().Last();
		EXPECT_NEAR(lastLine.GetPosition().y + lastLine.GetSize().height, viewer->GetHeight(), 1e-9);
		// Index 2 is the line "first", after the spacer and the heading.
		const TextSpanLayout& before = viewer->GetExtraEntries()[2];
		EXPECT_NEAR(before.GetPosition().y + before.GetSize().height, lastLine.GetPosition().y, 1e-9);
		EXPECT_GT(lastLine.GetSize().height, 0);
		// The log rows sit in their columns.
		const LogViewer::LogEntry& row = viewer->GetLogEntries()[1];
		EXPECT_EQ(row.Time.GetPosition().x, 0);
		EXPECT_EQ(row.Source.GetPosition().x, 100);
		EXPECT_EQ(row.Text.GetPosition().x, 500);

		// Arrow keys and the wheel move by four entries and stop at the ends: Up from 5 gives 1,
		// Up from 0 stays at 0. A page covers at least the whole of this short list, and Left does
		// nothing.
		const struct
		{
			InputKey key;
			double from;
			double to;
		} cases[] = {
			{ InputKey::PageDown, last, last },
			{ InputKey::Down, last, last },
			{ InputKey::Up, 0, 0 },
			{ InputKey::PageUp, 5, 0 },
			{ InputKey::Up, 5, 1 },
			{ InputKey::Down, 1, 5 },
			{ InputKey::PageDown, 0, last },
			{ InputKey::Home, 4, 0 },
			{ InputKey::End, 2, last },
			{ InputKey::MouseWheelUp, 6, 2 },
			{ InputKey::MouseWheelDown, 2, 6 },
			{ InputKey::Left, 3, 3 },
		};
		for (const auto& c : cases)
		{
			// Each case sets its own start, so none depends on where the one before it stopped.
			bar->SetPosition(c.from);
			if (c.key == InputKey::MouseWheelUp || c.key == InputKey::MouseWheelDown)
				window->OnWindowMouseWheel(Point(300, 300), c.key);
			else
				window->OnWindowKeyDown(c.key);
			EXPECT_EQ(bar->GetPosition(), c.to) << (int)c.key << " from " << c.from;
		}

		// Scrolled to the top, the first log row ends at the bottom edge.
		bar->SetPosition(0);
		window->OnWindowPaint();
		const LogViewer::LogEntry& first = viewer->GetLogEntries()[0];
		EXPECT_NEAR(first.Time.GetPosition().y + first.Time.GetSize().height, viewer->GetHeight(), 1e-9);
	}

	TEST_F(ErrorWindowTest, SaveReportWritesTheDumpThenTheLogAsAZip)
	{
		qetest::ScratchFolder folder;
		std::string path = (folder / "My Report.zip").string();
		// Set before the click, because the dialog reads the path when it is shown.
		Backend->Script.Path = path;

		auto window = MakeWindow(SomeDump());
		Click(window.get(), window->GetSaveButton());

		EXPECT_EQ(Backend->Script.Shows, 1);
		EXPECT_EQ(Backend->Script.Filters, (std::vector<std::pair<std::string, std::string>>{ { "Crash Report Zip Files", "*.zip" }, { "All Files", "*.*" } }));
		EXPECT_EQ(Backend->Script.Filename, "CrashReport.zip");
		EXPECT_EQ(Backend->Script.DefaultExtension, "zip");

		// The path holds a space, so it is quoted for the shell.
		qetest::CommandResult listing = qetest::RunCommand("python3 -m zipfile -l '" + path + "'", "");
		ASSERT_EQ(listing.status, 0);
		size_t dumpAt = listing.output.find("minidump.dmp");
		size_t logAt = listing.output.find("log.txt");
		ASSERT_NE(dumpAt, std::string::npos);
		ASSERT_NE(logAt, std::string::npos);
		EXPECT_LT(dumpAt, logAt);

		// Exactly these two entries in this order, intact, holding the dump
		// and what the copy button copies.
		std::string out = (folder / "out").string();
		// testzip returns None when every checksum matches, which explains the first word of the
		// expected output. The entries are unpacked into a folder of their own for the byte
		// comparison.
		qetest::CommandResult check = qetest::RunCommand("python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); print(z.testzip()); print(\" \".join(i.filename for i in z.infolist())); z.extractall(sys.argv[2])' '" + path + "' '" + out + "'", "");
		ASSERT_EQ(check.status, 0) << check.output;
		EXPECT_EQ(check.output, "None\nminidump.dmp log.txt\n");
		EXPECT_EQ(File::ReadAllText(out + "/log.txt"), window->GetReportText());
		Array<uint8_t> dump = File::ReadAllBytes(out + "/minidump.dmp");
		const Array<uint8_t>& original = window->GetDump();
		ASSERT_EQ(dump.Size(), original.Size());
		EXPECT_TRUE(std::equal(dump.begin(), dump.end(), original.begin()));
		// Written through a temporary file beside it, which is gone.
		int files = 0;
		// Looks at the top folder only, so the unpacked files in "out" are not counted and the zip
		// is the one file expected. A temporary file left behind would make it two.
		for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
			files += entry.is_regular_file() ? 1 : 0;
		EXPECT_EQ(files, 1);
	}

	TEST_F(ErrorWindowTest, CancelledPickerWritesNothing)
	{
		qetest::ScratchFolder folder;
		Backend->Script.Answer = false;
		Backend->Script.Path = (folder / "CrashReport.zip").string();
		auto window = MakeWindow(SomeDump());
		// Counted after the error window was made, so that any further window shows as a
		// difference.
		size_t windows = Backend->Hosts.size();
		Click(window.get(), window->GetSaveButton());
		EXPECT_EQ(Backend->Script.Shows, 1);
		EXPECT_FALSE(std::filesystem::exists(Backend->Script.Path));
		// No message box was made.
		EXPECT_EQ(Backend->Hosts.size(), windows);
	}

	TEST_F(ErrorWindowTest, FailedSaveSaysWhyInAMessageBox)
	{
		qetest::ScratchFolder folder;
		// A file where a folder should be: no one can write there.
		File::WriteAllText((folder / "blocker").string(), "x");
		const std::string unwritable = (folder / "blocker" / "CrashReport.zip").string();

		const struct
		{
			const char* name;
			bool picker;
			std::string path;
			std::vector<std::string> says;
		} cases[] = {
			{ "unwritable target", true, unwritable, { "could not be saved to " + unwritable + ".", "Could not create " + unwritable } },
			{ "no picker", false, "", { "no file dialog" } },
			{ "empty choice", true, "", { "no file was chosen" } },
		};
		for (const auto& c : cases)
		{
			Backend->NoPicker = !c.picker;
			Backend->Script.Path = c.path;
			// Drops the hosts of the previous case, whose windows are gone, before the callback
			// below casts every entry.
			Backend->Hosts.clear();
			auto window = MakeWindow(SomeDump());
			std::string shownTitle;
			std::string shownText;
			int boxes = 0;
			// Set up before the click, because the box is open only while the click is being
			// handled: by the time Click returns, the texts must already have been copied out.
			OnNextLoop([&]() {
				for (DisplayWindowHost* host : Backend->Hosts)
				{
					// The error window is in the list as well, and the cast passes over it.
					if (auto* box = dynamic_cast<MessageBox*>(host))
					{
						boxes++;
						shownTitle = box->GetWindowTitle();
						shownText = box->GetTextLabel()->GetText();
					}
				}
			});
			Click(window.get(), window->GetSaveButton());

			EXPECT_EQ(boxes, 1) << c.name;
			EXPECT_EQ(shownTitle, "Save Report") << c.name;
			for (const std::string& part : c.says)
				EXPECT_NE(shownText.find(part), std::string::npos) << c.name << ": " << shownText;
			// Only the reason, not the call stack behind it.
			EXPECT_EQ(shownText.find("at "), std::string::npos) << c.name << ": " << shownText;
			// The window stays, with its dump, for another try.
			EXPECT_EQ(window->GetDump().Size(), 70000u) << c.name;
			EXPECT_EQ(Backend->ExitRequests, 0) << c.name;
		}
		// A path that leads through an ordinary file counts as not existing, so this gives false
		// and does not throw.
		EXPECT_FALSE(std::filesystem::exists(unwritable));
	}

	TEST_F(ErrorWindowTest, ExecModalCentresTheWindowAndDestroysItAfterTheLoop)
	{
		std::vector<std::string> calls;
		// The backend's global log points at a local vector, so it is set back to null once the
		// modal call is over.
		CallLog = &calls;
		Rect frame;
		std::string title;
		std::string report;
		// Copies what the test needs while the window is open, since ExecModal destroys it before
		// returning. A failed ASSERT in here leaves only the callback; the frame then stays unset
		// and the size checks below fail too.
		OnNextLoop([&]() {
			ASSERT_FALSE(Backend->Hosts.empty());
			auto* window = dynamic_cast<ErrorWindow*>(Backend->Hosts.front());
			ASSERT_NE(window, nullptr);
			frame = window->GetFrameGeometry();
			title = window->GetWindowTitle();
			report = window->GetReportText();
		});
		ErrorWindow::ExecModal("Oops", SampleLog(), {});
		CallLog = nullptr;

		// A short report: a window about as large as its rows.
		EXPECT_GE(frame.height, ErrorWindow::MinHeight);
		EXPECT_LT(frame.height, 300);
		EXPECT_GE(frame.width, ErrorWindow::MinWidth);
		EXPECT_LT(frame.width, 1000);
		// The usable area is 1920 x 1080 here, so equal space is left on both sides.
		EXPECT_DOUBLE_EQ(frame.x, (1920 - frame.width) / 2);
		EXPECT_DOUBLE_EQ(frame.y, (1080 - frame.height) / 2);
		EXPECT_EQ(title, "Fatal Error - Quorvel Engine");
		EXPECT_EQ(report, BuildErrorReportText("Oops", SampleLog()));
		ASSERT_FALSE(calls.empty());
		EXPECT_NE(std::find(calls.begin(), calls.end(), "show"), calls.end());
		EXPECT_EQ(calls.back(), "destroy");
	}

	TEST_F(ErrorWindowTest, WindowFitsTheScreenAndEveryLineOfTheReportFitsTheView)
	{
		// 300 characters, most of them a path without spaces.
		std::string path = "/home/player/Games/UnrealTournament/";
		// Stops at 229 characters at most. With the 34 before the path and the 21 after it that
		// makes 284, so the padding count below cannot fall under zero.
		while (path.size() < 220)
			path += "Folder" + std::to_string(path.size()) + "/";
		std::string message = "Failed to load 'DM-Deck16][' from " + path + ": the file is damaged";
		message += std::string(300 - message.size(), '!');
		ASSERT_EQ(message.size(), 300u);

		std::list<LogMessageLine> longLog;
		for (int i = 0; i < 400; i++)
			longLog.push_back({ 0.01f * (float)i, "Engine.GameInfo", "Line " + std::to_string(i) });

		struct Case
		{
			const char* name;
			Rect usable;
			std::list<LogMessageLine> lines;
			std::string message;
			// Decides whether the checks at the top edge apply; a report that is too long opens at
			// its end, with its first rows scrolled out of view.
			bool allShown; // the whole report fits the window
			Size size; // 0: only bounded by the screen
		};
		// Widths stop at MaxWidth or at the screen less 8, and heights at MaxHeight or the screen
		// less 40: 480 x 360 gives 472 x 320. The panel case starts at y 27 and is 693 high, which
		// adds up to 720.
		const Case cases[] = {
			{ "1920 x 1080", Rect::xywh(0, 0, 1920, 1080), SampleLog(), message, true, Size(ErrorWindow::MaxWidth, 0) },
			{ "short report", Rect::xywh(0, 0, 1920, 1080), {}, "Oops", true, Size(ErrorWindow::MinWidth, ErrorWindow::MinHeight) },
			{ "long log", Rect::xywh(0, 0, 1920, 1080), longLog, message, false, Size(ErrorWindow::MaxWidth, ErrorWindow::MaxHeight) },
			{ "1280 x 720 under a panel", Rect::xywh(0, 27, 1280, 693), SampleLog(), message, true, Size(1280 - 8, 0) },
			{ "1024 x 768", Rect::xywh(0, 0, 1024, 768), SampleLog(), message, true, Size(1024 - 8, 0) },
			{ "640 x 480", Rect::xywh(0, 0, 640, 480), SampleLog(), message, true, Size(640 - 8, 0) },
			{ "480 x 360", Rect::xywh(0, 0, 480, 360), SampleLog(), message, false, Size(480 - 8, 360 - 40) },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.name);
			Backend->UsableArea = c.usable;
			auto window = std::make_unique<ErrorWindow>(Array<uint8_t>());
			// The window takes ownership in the next line; the plain pointer stays for reading the
			// recorded glyphs and is valid as long as the window lives.
			auto* canvas = new GlyphRecordingCanvas();
			window->SetCanvas(std::unique_ptr<Canvas>(canvas));
			window->SetErrorReport(c.message, c.lines);
			window->PlaceOnScreen();

			Rect frame = window->GetFrameGeometry();
			EXPECT_TRUE(LiesWithin(frame, c.usable)) << ::testing::PrintToString(frame);
			if (c.size.width > 0)
			{
				EXPECT_EQ(frame.width, c.size.width);
			}
			if (c.size.height > 0)
			{
				EXPECT_EQ(frame.height, c.size.height);
			}

			// Both buttons inside the window, side by side.
			Rect client = Rect::xywh(0, 0, frame.width, frame.height);
			Rect copy = window->GetCopyButton()->GetFrameGeometry();
			Rect close = window->GetCloseButton()->GetFrameGeometry();
			EXPECT_TRUE(LiesWithin(copy, client)) << ::testing::PrintToString(copy);
			EXPECT_TRUE(LiesWithin(close, client)) << ::testing::PrintToString(close);
			EXPECT_LT(copy.x + copy.width, close.x);

			// Every line of every row and of the message within the text
			// width; where the report fits, the first row begins at the top.
			window->OnWindowPaint();
			LogViewer* viewer = window->GetLogViewer();
			double textWidth = viewer->GetTextWidth();
			for (const TextSpanLayout& entry : viewer->GetExtraEntries())
			{
				for (const TextLine& line : entry.GetLines())
					EXPECT_LE(line.width, textWidth + 1e-9) << entry.GetText();
			}
			if (c.allShown)
			{
				EXPECT_GE(viewer->GetExtraEntries()[0].GetPosition().y, 0.0);
				if (!c.lines.empty())
				{
					const LogViewer::LogEntry& first = viewer->GetLogEntries()[0];
					EXPECT_GE(first.Time.GetPosition().y, 0.0);
				}
			}

			// The glyphs above the buttons lie in the view's text area: none
			// past its right edge, and none cut at the top or bottom where
			// the report fits.
			Rect view = viewer->GetContentGeometry();
			// Uses the text width, not the width of the view, so a glyph running past the wrapping
			// limit is caught even when it is still inside the view.
			Rect textArea = Rect::xywh(view.x, view.y, textWidth, view.height);
			// Keeps the loop below from passing on an empty recording. The limit is lower for the
			// four-letter message.
			ASSERT_GT(canvas->Glyphs.size(), c.message.size() < 10 ? 20u : 250u);
			for (const Rect& glyph : canvas->Glyphs)
			{
				// Glyphs from the top of the buttons downwards are button labels, not report text.
				if (glyph.y >= copy.y)
					continue;
				EXPECT_LE(glyph.x + glyph.width, textArea.x + textArea.width + 1) << ::testing::PrintToString(glyph);
				if (c.allShown)
				{
					EXPECT_TRUE(LiesWithin(glyph, textArea)) << ::testing::PrintToString(glyph);
				}
			}
		}
	}

	TEST_F(ErrorWindowTest, MissingIconStopsTheWindowWithItsName)
	{
		Loader->Files.erase("quorvel-engine-icon-48.png");
		try
		{
			ErrorWindow::ExecModal("Oops", {}, {});
			// FAIL returns from the test and does not throw, so the handler below does not swallow
			// it.
			FAIL() << "no error";
		}
		catch (const std::exception& error)
		{
			EXPECT_NE(std::string(error.what()).find("quorvel-engine-icon-48.png"), std::string::npos) << error.what();
		}
	}

	TEST(ReportZip, EmptyDumpAndLargeTextRoundTrip)
	{
		qetest::ScratchFolder folder;
		std::string text;
		// 20000 lines of 6 characters plus their digits make 208890 bytes, so the expected output
		// is "0 208890 8".
		for (int i = 0; i < 20000; i++)
			text += "line " + std::to_string(i) + "\n";
		// An empty dump still gets its entry, which reads back with length 0.
		Array<uint8_t> zip = BuildReportZip({}, text);
		std::string path = (folder / "r.zip").string();
		File::WriteAllBytes(path, zip.Data, zip.Size());
		qetest::CommandResult read = qetest::RunCommand("python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); print(len(z.read(\"minidump.dmp\")), len(z.read(\"log.txt\")), z.getinfo(\"log.txt\").compress_type)' '" + path + "'", "");
		ASSERT_EQ(read.status, 0) << read.output;
		// Deflated (method 8).
		EXPECT_EQ(read.output, "0 " + std::to_string(text.size()) + " 8\n");
	}
}
