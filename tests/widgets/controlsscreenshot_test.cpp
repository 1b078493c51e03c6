// ctest-labels: display
// A settings-like window of standard controls under the project's theme and
// the system fonts, shown in a real window on the virtual X server and read
// back from it, equals the golden image kept in the repository pixel for
// pixel: a tab widget on its first page, a list view with a header and a
// selected row, a dropdown showing its chosen entry, a line edit with text,
// check boxes and a radio pair. Nothing has the focus and the pointer is
// outside the window, so no caret and no hover state show.

#include "widgets/controls/checkboxlabel.h"
#include "widgets/controls/dropdown.h"
#include "widgets/controls/lineedit.h"
#include "widgets/controls/listview.h"
#include "widgets/controls/tabwidget.h"
#include "widgets/controls/textlabel.h"
#include "widgets/core/displaywindow.h"
#include "widgets/core/layout.h"
#include "widgets/core/resourceloader.h"
#include "widgets/core/stylesheettheme.h"
#include "widgets/core/truetypefontsource.h"
#include "widgets/core/widget.h"

#include "goldenimage.h"
#include "screenshotwindow.h"
#include "themefolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

namespace
{
	const std::string Goldens = QE_WIDGET_GOLDENS;


	// A row of widgets at their preferred widths, then a stretch.
	HBoxLayout* Row(std::initializer_list<Widget*> widgets)
	{
		auto* row = new HBoxLayout();
		row->SetSpacing(12);
		for (Widget* w : widgets)
			row->AddWidget(w);
		row->AddStretch();
		return row;
	}

	// The first page: the list of saved games and the options beneath it.
	Widget* GamePage(RadioGroup* difficulty)
	{
		Widget* page = new Widget();

		auto* list = new ListView();
		list->SetColumn(0, "Saved game", 170);
		list->SetColumn(1, "Map", 90);
		list->SetColumn(2, "Time", 60);
		list->ShowHeader(true);
		list->AddItem(std::vector<std::string>{ "Harbour at dusk", "Docks", "0:42" });
		list->AddItem(std::vector<std::string>{ "Before the bridge", "Canal", "1:15" });
		list->AddItem(std::vector<std::string>{ "Last stand", "Citadel", "2:03" });
		list->AddItem(std::vector<std::string>{ "Quick save", "Citadel", "2:10" });
		list->SetSelectedItem(1, false);
		list->SetStretching(true);

		auto* resolution = new Dropdown();
		for (const char* mode : { "640 x 480", "800 x 600", "1024 x 768", "1280 x 1024" })
			resolution->AddItem(mode);
		resolution->SetSelectedItem(2);
		resolution->SetFixedWidth(120);

		auto* name = new LineEdit();
		name->SetText("Player One");
		name->SetFixedWidth(150);

		auto* subtitles = new CheckboxLabel();
		subtitles->SetText("Subtitles");
		subtitles->SetChecked(true);
		auto* invert = new CheckboxLabel();
		invert->SetText("Invert mouse");
		auto* vsync = new CheckboxLabel();
		vsync->SetText("Wait for refresh");

		auto* easy = new RadioButtonLabel(difficulty);
		easy->SetText("Easy");
		auto* hard = new RadioButtonLabel(difficulty);
		hard->SetText("Hard");
		hard->SetChecked(true);

		auto* column = new VBoxLayout();
		column->SetSpacing(8);
		column->AddWidget(list);
		column->AddLayout(Row({ resolution, name }));
		column->AddLayout(Row({ subtitles, invert, vsync }));
		column->AddLayout(Row({ easy, hard }));
		page->SetLayout(column);
		return page;
	}
}

TEST(ControlsScreenshot, StandardControlsUnderProjectThemeEqualGolden)
{
	unsetenv("QUORVELWIDGETS_DISPLAY_BACKEND");
	setenv("QUORVELWIDGETS_DPI_SCALE", "1", 1);
	DisplayBackend::Set(DisplayBackend::CreateFromEnvironment());
	// The default loader: the system fonts through fontconfig.
	ResourceLoader::Set(nullptr);
	InstallTrueTypeFontSource();
	WidgetTheme::SetTheme(widgettest::LoadProjectTheme("light"));

	const int width = 420, height = 300;
	{
		RadioGroup difficulty;
		auto window = std::make_unique<widgettest::ScreenshotWindow>();
		window->SetNoncontentSizes(8, 8, 8, 8);

		auto* tabs = new TabWidget();
		tabs->AddTab(GamePage(&difficulty), "Game");
		auto* sound = new TextLabel();
		sound->SetText("Sound settings");
		tabs->AddTab(sound, "Sound");
		auto* controls = new TextLabel();
		controls->SetText("Key bindings");
		tabs->AddTab(controls, "Controls");
		tabs->SetStretching(true);

		auto* column = new VBoxLayout();
		column->AddWidget(tabs);
		window->SetLayout(column);

		std::vector<uint32_t> pixels = window->Capture(width, height);
		ASSERT_FALSE(pixels.empty()) << "the window did not paint at its size";

		// What the picture depends on: no caret, no hover, the first page.
		EXPECT_EQ(window->GetFocusWidget(), nullptr);
		EXPECT_EQ(tabs->GetCurrentIndex(), 0);

		EXPECT_EQ(widgettest::CompareWithGolden(Goldens + "/controls.png", pixels, width, height), "");
	}

	WidgetTheme::SetTheme(nullptr);
	CanvasFontSource::Set(nullptr);
	ResourceLoader::Set(nullptr);
	DisplayBackend::Set(nullptr);
	unsetenv("QUORVELWIDGETS_DPI_SCALE");
}
