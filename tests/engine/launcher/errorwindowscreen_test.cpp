// ctest-labels: display
// The fatal-error window as the program opens it (the resource archive's
// fonts and theme, SDL2 on X) on smaller screens, each on a virtual X server
// the test starts for it: 1280 x 720, 1024 x 768, and 1280 x 720 under a
// panel that the work area leaves out. With a 300-character message that
// holds a long path, the window lies wholly in the usable area as the X
// server places it, both buttons lie inside it, no line of the report is
// wider than the view or cut at its top, and the picture equals the golden
// image kept beside the test.

#include "launcher/errorwindow.h"
#include "launcher/logviewer.h"
#include "launcher/widgettoolkit.h"

#include "widgets/controls/pushbutton.h"
#include "widgets/core/canvasfont.h"
#include "widgets/core/displaywindow.h"
#include "widgets/core/widgettheme.h"

#include "environment.h"
#include "geometryprint.h"
#include "ownxserver.h"
#include "goldenimage.h"
#include "screenshotwindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <list>
#include <memory>
#include <string>
#include <vector>

// Last: Xlib's macros would clash with the headers above, and its Font type
// with the toolkit's.
#define Font XlibFont
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef Font

namespace
{
	const std::string Goldens = QE_LAUNCHER_GOLDENS;

	// Where the X server has a window, and its own connection to ask it.
	class XServerView
	{
	public:
		XServerView() : display(XOpenDisplay(nullptr)) {}
		~XServerView()
		{
			if (display)
				XCloseDisplay(display);
		}
		XServerView(const XServerView&) = delete;
		XServerView& operator=(const XServerView&) = delete;

		bool IsOpen() const { return display != nullptr; }

		// The work area a window manager would publish on the root window.
		void PublishWorkArea(std::vector<long> area)
		{
			Atom workArea = XInternAtom(display, "_NET_WORKAREA", False);
			XChangeProperty(display, DefaultRootWindow(display), workArea, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(area.data()), int(area.size()));
			XSync(display, False);
		}

		Rect FindWindow(const std::string& title) { return widgettest::FindShownTopLevel(display, title); }

	private:
		Display* display;
	};

	// The window as ExecModal makes it, counting its paints.
	class PaintCountingErrorWindow : public ErrorWindow
	{
	public:
		PaintCountingErrorWindow() : ErrorWindow(Array<uint8_t>()) {}

		void OnWindowPaint() override
		{
			ErrorWindow::OnWindowPaint();
			Paints++;
		}

		int Paints = 0;
	};

	// 300 characters, most of them a path without a space.
	std::string Message()
	{
		std::string path = "/home/player/Games/UnrealTournament/";
		for (int i = 1; path.size() < 165; i++)
			path += "Folder" + std::to_string(i) + "/";
		path += "DM-Deck16.unr";
		std::string text = "Failed to load the map " + path + ": the package is damaged or from another version of the game; install it again";
		text.resize(std::max<size_t>(text.size(), 300), '.');
		text.resize(300);
		return text;
	}

	std::list<LogMessageLine> Log()
	{
		return {
			{ 0.0f, "", "Log file open" },
			{ 0.125f, "", "Game folder: /home/player/Games/UnrealTournament" },
			{ 1.5f, "Engine.GameInfo.InitGame", "Game class is 'DeathMatchPlus'" },
		};
	}

	// The toolkit as the program sets it up, over the archive beside us,
	// until the object goes: before its X server does, or SDL would find
	// its connection gone and end the process.
	class ProgramToolkit
	{
	public:
		ProgramToolkit() { InitWidgetToolkit("dark"); }
		~ProgramToolkit()
		{
			DisplayBackend::Set(nullptr);
			ShutdownWidgetToolkit();
			CanvasFontSource::Set(nullptr);
			WidgetTheme::SetTheme(nullptr);
		}
		ProgramToolkit(const ProgramToolkit&) = delete;
		ProgramToolkit& operator=(const ProgramToolkit&) = delete;
	};
}

TEST(ErrorWindowScreen, WindowFitsSmallerScreensWithEveryLineAndButtonInside)
{
	struct Case
	{
		const char* name;
		int width;
		int height;
		std::vector<long> workArea; // empty: none published
		const char* golden; // null: no picture compared
	};
	const Case cases[] = {
		{ "1280 x 720", 1280, 720, {}, "errorwindow-1280x720.png" },
		{ "1024 x 768", 1024, 768, {}, "errorwindow-1024x768.png" },
		{ "1280 x 720 under a panel", 1280, 720, { 0, 40, 1280, 680 }, nullptr },
	};
	qetest::ScopedEnvironment scale("QUORVELWIDGETS_DPI_SCALE", "1");
	qetest::ScopedEnvironment backend("QUORVELWIDGETS_DISPLAY_BACKEND", "SDL2");
	// Each server lives to the end, so no later one takes its number while
	// a connection to it is still open.
	std::vector<std::unique_ptr<qetest::OwnXServer>> servers;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		servers.push_back(std::make_unique<qetest::OwnXServer>(c.width, c.height));
		const qetest::OwnXServer& server = *servers.back();
		ASSERT_TRUE(server.IsRunning()) << "Xvfb did not start";
		qetest::ScopedEnvironment display("DISPLAY", server.Name());
		XServerView x;
		ASSERT_TRUE(x.IsOpen());
		Rect usable = Rect::xywh(0, 0, c.width, c.height);
		if (!c.workArea.empty())
		{
			x.PublishWorkArea(c.workArea);
			usable = Rect::xywh(c.workArea[0], c.workArea[1], c.workArea[2], c.workArea[3]);
		}

		ProgramToolkit toolkit;
		{
			auto window = std::make_unique<PaintCountingErrorWindow>();
			window->SetErrorReport(Message(), Log());
			window->PlaceOnScreen();
			window->Show();
			DisplayWindow* native = window->GetDisplayWindow();
			Rect frame = window->GetFrameGeometry();
			int width = (int)std::lround(frame.width);
			int height = (int)std::lround(frame.height);
			ASSERT_TRUE(widgettest::PumpUntil([&] { return window->Paints > 0 && native->GetPixelWidth() == width && native->GetPixelHeight() == height; }));
			int paints = window->Paints;
			native->Update();
			ASSERT_TRUE(widgettest::PumpUntil([&] { return window->Paints > paints; }));

			// Where the X server put it: inside the usable area.
			Rect placed;
			ASSERT_TRUE(widgettest::PumpUntil([&] { return (placed = x.FindWindow("Fatal Error - Quorvel Engine")).width > 0; }));
			EXPECT_EQ(placed.width, width);
			EXPECT_EQ(placed.height, height);
			EXPECT_GE(placed.x, usable.x) << ::testing::PrintToString(placed);
			EXPECT_GE(placed.y, usable.y) << ::testing::PrintToString(placed);
			EXPECT_LE(placed.x + placed.width, usable.x + usable.width) << ::testing::PrintToString(placed);
			EXPECT_LE(placed.y + placed.height, usable.y + usable.height) << ::testing::PrintToString(placed);

			// Both buttons inside the window, side by side.
			Rect copy = window->GetCopyButton()->GetFrameGeometry();
			Rect close = window->GetCloseButton()->GetFrameGeometry();
			for (const Rect& button : { copy, close })
			{
				EXPECT_GE(button.x, 0.0) << ::testing::PrintToString(button);
				EXPECT_LE(button.x + button.width, frame.width) << ::testing::PrintToString(button);
				EXPECT_LE(button.y + button.height, frame.height) << ::testing::PrintToString(button);
			}
			EXPECT_LT(copy.x + copy.width, close.x);

			// The whole report shows: every line as wide as the view at
			// most, the first row below its top edge, the message's last
			// line above its bottom edge.
			LogViewer* viewer = window->GetLogViewer();
			int lines = 0;
			for (const TextSpanLayout& entry : viewer->GetExtraEntries())
			{
				for (const TextLine& line : entry.GetLines())
				{
					EXPECT_LE(line.width, viewer->GetTextWidth()) << entry.GetText();
					lines++;
				}
			}
			EXPECT_GE(lines, 2 + 3) << "the message wraps";
			EXPECT_GE(viewer->GetLogEntries()[0].Time.GetPosition().y, 0.0);
			const TextSpanLayout& last = viewer->GetExtraEntries().Last();
			EXPECT_LE(last.GetPosition().y + last.GetSize().height, viewer->GetHeight());

			if (c.golden)
			{
				std::vector<uint32_t> pixels = widgettest::ReadWindowPixels(native, width, height);
				std::string difference = widgettest::CompareWithGolden(Goldens + "/" + c.golden, pixels, width, height);
				EXPECT_EQ(difference, "");
			}
		}
	}
}
