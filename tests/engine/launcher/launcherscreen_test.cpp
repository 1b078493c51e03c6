// ctest-labels: display
// The launcher as the program opens it (the resource archive's fonts and
// theme, SDL2 on X) on a 640 x 480 screen of a virtual X server of its own:
// the X server shows the whole window on the screen, and on every page each
// shown control lies inside its parent and so on the screen; no page offers
// a render device this build lacks.

#include "launcher/launcherbanner.h"
#include "launcher/launchersettings.h"
#include "launcher/launcherwindow.h"
#include "launcher/gamefolderspage.h"
#include "launcher/playgamepage.h"
#include "launcher/videosettingspage.h"
#include "launcher/widgettoolkit.h"

#include "widgets/controls/checkboxlabel.h"
#include "widgets/controls/imagebox.h"
#include "widgets/controls/pushbutton.h"
#include "widgets/controls/tabwidget.h"
#include "widgets/controls/textlabel.h"
#include "widgets/core/canvasfont.h"
#include "widgets/core/displaywindow.h"
#include "widgets/core/widgettheme.h"

#include "environment.h"
#include "geometryprint.h"
#include "ownxserver.h"
#include "scratch.h"
#include "screenshotwindow.h"
#include "xreadback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#define Font XlibFont
#include <X11/Xlib.h>
#undef Font

namespace
{
	// The launcher window counting its paints.
	class PaintCountingLauncher : public LauncherWindow
	{
	public:
		void OnWindowPaint() override
		{
			LauncherWindow::OnWindowPaint();
			Paints++;
		}

		int Paints = 0;
	};

	// The text a control shows, for the controls that show one.
	std::string TextOf(Widget* widget)
	{
		if (auto* label = dynamic_cast<TextLabel*>(widget))
			return label->GetText();
		if (auto* check = dynamic_cast<CheckboxLabel*>(widget))
			return check->GetText();
		if (auto* radio = dynamic_cast<RadioButtonLabel*>(widget))
			return radio->GetText();
		if (auto* button = dynamic_cast<PushButton*>(widget))
			return button->GetText();
		return {};
	}
}

TEST(LauncherScreen, EveryPageFitsA640By480ScreenAndOffersOnlyThisBuildsDevices)
{
	qetest::ScopedEnvironment scale("QUORVELWIDGETS_DPI_SCALE", "1");
	qetest::ScopedEnvironment backend("QUORVELWIDGETS_DISPLAY_BACKEND", "SDL2");
	qetest::OwnXServer server(640, 480);
	ASSERT_TRUE(server.IsRunning()) << "Xvfb did not start";
	qetest::ScopedEnvironment displayName("DISPLAY", server.Name());
	Display* x = XOpenDisplay(nullptr);
	ASSERT_NE(x, nullptr);

	qetest::ScratchFolder data("qe-launcher-screen");
	qetest::ScopedDataHome dataHome(data.Path());
	LauncherSettings::Get() = LauncherSettings(GetLauncherSettingsPath());

	InitWidgetToolkit("dark");
	{
		auto window = std::make_unique<PaintCountingLauncher>();
		window->PlaceOnScreen();
		window->Show();
		DisplayWindow* native = window->GetDisplayWindow();
		Rect frame = window->GetFrameGeometry();
		const int width = (int)std::lround(frame.width);
		const int height = (int)std::lround(frame.height);
		ASSERT_TRUE(widgettest::PumpUntil([&] { return window->Paints > 0 && native->GetPixelWidth() == width && native->GetPixelHeight() == height; }));

		// The X server shows the whole window on the screen.
		Rect placed;
		ASSERT_TRUE(widgettest::PumpUntil([&] { return (placed = widgettest::FindShownTopLevel(x, "Quorvel Engine")).width > 0; }));
		EXPECT_EQ(placed.width, width);
		EXPECT_EQ(placed.height, height);
		EXPECT_GE(placed.x, 0.0) << ::testing::PrintToString(placed);
		EXPECT_GE(placed.y, 0.0) << ::testing::PrintToString(placed);
		EXPECT_LE(placed.x + placed.width, 640.0) << ::testing::PrintToString(placed);
		EXPECT_LE(placed.y + placed.height, 480.0) << ::testing::PrintToString(placed);

		int checked = 0;
		std::vector<std::string> texts;
		std::function<void(Widget*)> check = [&](Widget* widget) {
			for (Widget* child = widget->FirstChild(); child; child = child->NextSibling())
			{
				// The banner's picture alone may run past the banner's right end.
				if (child->IsHidden() || child->IsTopLevel() || child == window->GetBanner()->GetImage())
					continue;
				Rect box = child->GetFrameGeometry();
				EXPECT_GE(box.x, 0.0) << TextOf(child) << " " << ::testing::PrintToString(box);
				EXPECT_GE(box.y, 0.0) << TextOf(child) << " " << ::testing::PrintToString(box);
				EXPECT_LE(box.x + box.width, widget->GetWidth() + 1e-9) << TextOf(child) << " " << ::testing::PrintToString(box);
				EXPECT_LE(box.y + box.height, widget->GetHeight() + 1e-9) << TextOf(child) << " " << ::testing::PrintToString(box);
				// A control squeezed to nothing is not on screen either.
				if (!TextOf(child).empty())
				{
					EXPECT_GT(box.width, 0.0) << TextOf(child);
					EXPECT_GT(box.height, 0.0) << TextOf(child);
				}
				texts.push_back(TextOf(child));
				checked++;
				check(child);
			}
		};
		for (Widget* page : { (Widget*)window->GetPlayGamePage(), (Widget*)window->GetGameFoldersPage(), (Widget*)window->GetVideoSettingsPage() })
		{
			window->GetPages()->SetCurrentWidget(page);
			int paints = window->Paints;
			native->Update();
			ASSERT_TRUE(widgettest::PumpUntil([&] { return window->Paints > paints; }));
			check(window.get());
		}
		EXPECT_GT(checked, 60);
		// The video page's last control made it: the bottom is not cut off.
		EXPECT_NE(std::find(texts.begin(), texts.end(), "Reset to defaults"), texts.end());
		EXPECT_NE(std::find(texts.begin(), texts.end(), "Vulkan"), texts.end());
		EXPECT_NE(std::find(texts.begin(), texts.end(), "OpenGL"), texts.end());
		for (const std::string& text : texts)
		{
			EXPECT_EQ(text.find("Direct3D"), std::string::npos) << text;
			EXPECT_EQ(text.find("D3D11"), std::string::npos) << text;
		}
	}
	// The toolkit goes before its X server does.
	DisplayBackend::Set(nullptr);
	ShutdownWidgetToolkit();
	CanvasFontSource::Set(nullptr);
	WidgetTheme::SetTheme(nullptr);
	LauncherSettings::Get() = LauncherSettings(std::string());
	XCloseDisplay(x);
}
