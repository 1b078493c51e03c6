// ctest-labels: display
// A nested widget tree under a fixture theme, shown in a real window on the
// virtual X server and read back from it, equals the golden image kept in the
// repository, pixel for pixel: backgrounds, borders, a nine-slice frame,
// state selectors, a style override and box layouts, all painted by the
// toolkit's own software canvas.

#include "widgets/core/displaywindow.h"
#include "widgets/core/layout.h"
#include "widgets/core/resourceloader.h"
#include "widgets/core/stylesheettheme.h"
#include "widgets/core/widget.h"

#include "goldenimage.h"
#include "screenshotwindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>

namespace
{
	const std::string Fixtures = QE_WIDGET_FIXTURES;
	const std::string Goldens = QE_WIDGET_GOLDENS;

	// Serves the fixture folder's files; fonts are not needed here.
	class FixtureLoader : public ResourceLoader
	{
	public:
		std::vector<FontFileEntry> LoadFont(const std::string&) override { return {}; }
		std::vector<uint8_t> ReadAllBytes(const std::string& filename) override
		{
			std::ifstream file(Fixtures + "/" + filename, std::ios::binary);
			if (!file)
				throw std::runtime_error("no fixture " + filename);
			return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
		}
	};

	Widget* Swatch(Widget* parent, const char* state, double width, double height)
	{
		Widget* w = new Widget(parent);
		w->SetStyleClass("swatch");
		w->SetStyleState(state);
		w->SetFixedWidth(width);
		w->SetFixedHeight(height);
		return w;
	}
}

TEST(WidgetScreenshot, NestedTreeUnderFixtureThemeEqualsGolden)
{
	unsetenv("QUORVELWIDGETS_DISPLAY_BACKEND");
	setenv("QUORVELWIDGETS_DPI_SCALE", "1", 1);
	DisplayBackend::Set(DisplayBackend::CreateFromEnvironment());
	ResourceLoader::Set(std::make_unique<FixtureLoader>());
	{
		std::ifstream css(Fixtures + "/screenshot-theme.css");
		ASSERT_TRUE(css) << "fixture theme missing";
		std::string text((std::istreambuf_iterator<char>(css)), {});
		WidgetTheme::SetTheme(std::make_unique<StylesheetTheme>(text, "light"));
	}

	const int width = 200, height = 140;
	{
		auto window = std::make_unique<widgettest::ScreenshotWindow>();
		window->SetStyleClass("panel");

		// Top row: a nine-slice frame holding three swatches in the three
		// states, then a stretch.
		Widget* frame = new Widget();
		frame->SetStyleClass("framed");
		frame->SetFixedHeight(40);
		auto* row = new HBoxLayout();
		row->SetSpacing(3);
		row->AddWidget(Swatch(nullptr, "", 30, 32));
		row->AddWidget(Swatch(nullptr, "hover", 30, 32));
		row->AddWidget(Swatch(nullptr, "down", 30, 32));
		row->AddStretch();
		frame->SetLayout(row);

		// Middle: a panel inside a panel, the inner one with an overridden
		// background and a swatch of its own placed by hand.
		Widget* outer = new Widget();
		outer->SetStyleClass("panel");
		outer->SetFixedHeight(50);
		Widget* inner = new Widget(outer);
		inner->SetStyleClass("panel");
		inner->SetStyleOverride("background-color", StyleValue(Colorf(1.0f, 0.9f, 0.4f, 1.0f)));
		inner->SetFrameGeometry(10, 4, 80, 30);
		Widget* dot = Swatch(inner, "hover", 12, 12);
		dot->SetFrameGeometry(2, 2, 12, 12);

		// Bottom: a stretching swatch fills what is left.
		Widget* fill = new Widget();
		fill->SetStyleClass("swatch");
		fill->SetStretching(true);

		auto* column = new VBoxLayout();
		column->SetSpacing(4);
		column->AddWidget(frame);
		column->AddWidget(outer);
		column->AddWidget(fill);
		window->SetLayout(column);

		std::vector<uint32_t> pixels = window->Capture(width, height);
		ASSERT_FALSE(pixels.empty()) << "the window did not paint at its size";

		EXPECT_EQ(widgettest::CompareWithGolden(Goldens + "/widgettree.png", pixels, width, height), "");
	}

	WidgetTheme::SetTheme(nullptr);
	ResourceLoader::Set(nullptr);
	DisplayBackend::Set(nullptr);
	unsetenv("QUORVELWIDGETS_DPI_SCALE");
}
