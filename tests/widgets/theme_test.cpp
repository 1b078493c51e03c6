// The widget theme: the order in which a style looks a property up, the
// values of absent and wrong-kind properties, fonts per state, the installed
// theme, and the painting of a widget's box.
#include "widgets/core/bitmapcanvas.h"
#include "widgets/core/resourceloader.h"
#include "widgets/core/stylesheettheme.h"
#include "widgets/core/widgettheme.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

// Colours print as their four channels in failure messages.
static void PrintTo(const Colorf& c, std::ostream* out)
{
	*out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

namespace
{
	Colorf Rgb8(int r, int g, int b) { return Colorf::fromRgba8(r, g, b); }

	// The colour a widget of class "pushbutton" reads in the state "hover".
	struct LookupCase
	{
		const char* css;
		Colorf expected;
	};

	TEST(WidgetStyleLookup, FallsBackFromStateToEmptyAndFromClassToWidget)
	{
		const LookupCase cases[] = {
			// Only "widget" sets it.
			{ "widget { color: #010101; }", Rgb8(1, 1, 1) },
			// ("widget", state) before ("widget", empty).
			{ "widget { color: #010101; } widget:hover { color: #020202; }", Rgb8(2, 2, 2) },
			// (class, empty) before ("widget", state).
			{ "widget:hover { color: #020202; } pushbutton { color: #030303; }", Rgb8(3, 3, 3) },
			// (class, state) before everything.
			{ "pushbutton:hover { color: #040404; } pushbutton { color: #030303; } widget:hover { color: #020202; }", Rgb8(4, 4, 4) },
			// Another state of the class does not count.
			{ "pushbutton:down { color: #050505; } widget { color: #010101; }", Rgb8(1, 1, 1) },
			// Nothing sets it.
			{ "pushbutton:down { color: #050505; }", Colorf(0.0f, 0.0f, 0.0f, 0.0f) },
		};
		for (const LookupCase& c : cases)
		{
			SCOPED_TRACE(c.css);
			StylesheetTheme theme(c.css, "dark");
			WidgetStyle* style = theme.GetStyle("pushbutton");
			ASSERT_NE(style, nullptr);
			EXPECT_EQ(style->GetColor("hover", "color"), c.expected);
		}
	}

	TEST(WidgetStyleLookup, EmptyStateLooksOnlyAtEmptyStates)
	{
		StylesheetTheme theme("widget:hover { color: #020202; } pushbutton:hover { color: #040404; }", "dark");
		WidgetStyle* style = theme.GetStyle("pushbutton");
		EXPECT_EQ(style->FindProperty("", "color"), nullptr);
		EXPECT_EQ(style->GetColor("", "color"), Colorf::transparent());
	}

	TEST(WidgetStyleLookup, UnknownClassGetsTheWidgetStyle)
	{
		StylesheetTheme theme("widget { color: #010101; } lineedit { color: #020202; }", "dark");
		WidgetStyle* widget = theme.GetStyle("widget");
		ASSERT_NE(widget, nullptr);
		EXPECT_EQ(widget->GetParent(), nullptr);
		EXPECT_EQ(theme.GetStyle("no-such-class"), widget);
		EXPECT_EQ(theme.FindStyle("no-such-class"), nullptr);
		EXPECT_EQ(theme.GetStyle("lineedit")->GetParent(), widget);

		// A theme without a "widget" style has nothing for unknown classes.
		WidgetTheme empty;
		EXPECT_EQ(empty.GetStyle("widget"), nullptr);
		EXPECT_EQ(empty.GetStyle("pushbutton"), nullptr);
	}

	TEST(WidgetStyleValues, AbsentPropertiesReadAsEmptyValues)
	{
		StylesheetTheme theme("", "dark");
		WidgetStyle* style = theme.GetStyle("pushbutton");
		ASSERT_NE(style, nullptr);
		EXPECT_FALSE(style->GetBool("hover", "border-center-image-slice"));
		EXPECT_EQ(style->GetNumber("hover", "font-size"), 0.0);
		EXPECT_EQ(style->GetString("hover", "font-family"), "");
		EXPECT_EQ(style->GetColor("hover", "color"), Colorf(0.0f, 0.0f, 0.0f, 0.0f));
		EXPECT_EQ(style->GetImage("hover", "border-image-source"), nullptr);
	}

	TEST(WidgetStyleValues, WrongKindRaisesBadVariantAccess)
	{
		StylesheetTheme theme("widget { font-size: #ffffff; color: 12; flag: \"yes\"; font-family: 13; }", "dark");
		WidgetStyle* style = theme.GetStyle("widget");
		EXPECT_THROW(style->GetNumber("", "font-size"), std::bad_variant_access);
		EXPECT_THROW(style->GetColor("", "color"), std::bad_variant_access);
		EXPECT_THROW(style->GetBool("", "flag"), std::bad_variant_access);
		EXPECT_THROW(style->GetImage("", "color"), std::bad_variant_access);
		// The font reads "font-size" and "font-family" by kind too.
		EXPECT_THROW(style->GetFont(""), std::bad_variant_access);
		// The right kind still reads.
		EXPECT_EQ(style->GetNumber("", "color"), 12.0);
	}

	TEST(WidgetStyleFonts, BuiltOncePerStateFromFamilyAndSize)
	{
		StylesheetTheme theme("widget { font-family: \"Noto Sans\"; font-size: 13; } widget:hover { font-size: 15; }", "dark");
		WidgetStyle* style = theme.GetStyle("widget");
		std::shared_ptr<Font> normal = style->GetFont("");
		ASSERT_NE(normal, nullptr);
		EXPECT_EQ(normal->GetName(), "Noto Sans");
		EXPECT_EQ(normal->GetHeight(), 13.0);
		std::shared_ptr<Font> hover = style->GetFont("hover");
		EXPECT_EQ(hover->GetName(), "Noto Sans");
		EXPECT_EQ(hover->GetHeight(), 15.0);

		// Later changes do not reach a font already built.
		style->SetNumber("", "font-size", 20.0);
		EXPECT_EQ(style->GetFont(""), normal);
		EXPECT_EQ(style->GetFont("")->GetHeight(), 13.0);
		EXPECT_EQ(style->GetFont("down")->GetHeight(), 20.0);

		// Without the properties: the empty family and size 0.
		StylesheetTheme bare("", "dark");
		std::shared_ptr<Font> font = bare.GetStyle("widget")->GetFont("");
		EXPECT_EQ(font->GetName(), "");
		EXPECT_EQ(font->GetHeight(), 0.0);
	}

	class CountedTheme : public WidgetTheme
	{
	public:
		explicit CountedTheme(int* destroyed) : Destroyed(destroyed) {}
		~CountedTheme() override { (*Destroyed)++; }
		int* Destroyed;
	};

	TEST(WidgetThemeInstall, SetReplacesAndDeletesThePreviousTheme)
	{
		int destroyed = 0;
		WidgetTheme::SetTheme(nullptr);
		EXPECT_EQ(WidgetTheme::GetTheme(), nullptr);

		auto first = std::make_unique<CountedTheme>(&destroyed);
		WidgetTheme* firstPtr = first.get();
		WidgetTheme::SetTheme(std::move(first));
		EXPECT_EQ(WidgetTheme::GetTheme(), firstPtr);

		auto second = std::make_unique<CountedTheme>(&destroyed);
		WidgetTheme* secondPtr = second.get();
		WidgetTheme::SetTheme(std::move(second));
		EXPECT_EQ(destroyed, 1);
		EXPECT_EQ(WidgetTheme::GetTheme(), secondPtr);

		WidgetTheme::SetTheme(nullptr);
		EXPECT_EQ(destroyed, 2);
		EXPECT_EQ(WidgetTheme::GetTheme(), nullptr);
	}

	TEST(WidgetThemeInstall, RegisterStyleReplacesTheStyleOfTheName)
	{
		WidgetTheme theme;
		WidgetStyle* widget = theme.RegisterStyle(std::make_unique<BasicWidgetStyle>(), "widget");
		WidgetStyle* first = theme.RegisterStyle(std::make_unique<BasicWidgetStyle>(widget), "pushbutton");
		first->SetNumber("", "font-size", 1.0);
		WidgetStyle* second = theme.RegisterStyle(std::make_unique<BasicWidgetStyle>(widget), "pushbutton");
		EXPECT_EQ(theme.GetStyle("pushbutton"), second);
		EXPECT_EQ(second->GetNumber("", "font-size"), 0.0);
		EXPECT_EQ(theme.GetStyles().size(), 2u);
	}

	// The software canvas, recording the device-pixel primitives it is asked
	// for instead of drawing them.
	class RecordingCanvas : public BitmapCanvas
	{
	public:
		struct Call
		{
			char kind; // 'F' fill, 'T' textured tile
			float x, y, w, h;
			float u, v, uw, uh;
			Colorf color;
		};

		void FillTile(float x, float y, float width, float height, const Colorf& color) override
		{
			Calls.push_back({ 'F', x, y, width, height, 0, 0, 0, 0, color });
		}
		void DrawTile(CanvasTexture*, float x, float y, float width, float height, float u, float v, float uvwidth, float uvheight, const Colorf& color) override
		{
			Calls.push_back({ 'T', x, y, width, height, u, v, uvwidth, uvheight, color });
		}

		std::vector<Call> Calls;
	};

	std::string Describe(const std::vector<RecordingCanvas::Call>& calls)
	{
		std::string out;
		char line[160];
		for (const RecordingCanvas::Call& c : calls)
		{
			if (c.kind == 'F')
				snprintf(line, sizeof(line), "F %g,%g %gx%g a=%g\n", c.x, c.y, c.w, c.h, c.color.a);
			else
				snprintf(line, sizeof(line), "T %g,%g %gx%g <- %g,%g %gx%g\n", c.x, c.y, c.w, c.h, c.u, c.v, c.uw, c.uh);
			out += line;
		}
		return out;
	}

	struct PaintCase
	{
		const char* name;
		const char* css;
		double width, height;
		const char* expected;
	};

	TEST(BasicWidgetStylePaint, BackgroundBordersAndBorderImage)
	{
		const PaintCase cases[] = {
			{ "nothing set", "", 10, 6, "" },
			{ "transparent background", "box { background-color: rgba(255, 0, 0, 0); }", 10, 6, "" },
			{ "background", "box { background-color: #ff0000; }", 10, 6, "F 0,0 10x6 a=1\n" },
			// Top, bottom, left, right; one device pixel; alpha above 0 only.
			{ "borders", "box { border-left-color: #111; border-top-color: rgba(0, 0, 0, 0.5); border-right-color: #333; border-bottom-color: #444; }", 10, 6,
				"F 0,0 10x1 a=0.5\nF 0,5 10x1 a=1\nF 0,0 1x6 a=1\nF 9,0 1x6 a=1\n" },
			{ "one border", "box { border-right-color: #333; border-top-color: transparent; }", 10, 6, "F 9,0 1x6 a=1\n" },
			// A 6 x 6 image (the loader serves a red SVG square), slices of 0:
			// nothing unless the centre is filled, and then the whole image
			// over the box.
			{ "image, no slices", "box { border-image-source: url(img.svg); }", 12, 9, "" },
			{ "image, no slices, fill", "box { border-image-source: url(img.svg); border-center-image-slice: true; }", 12, 9, "T 0,0 12x9 <- 0,0 6x6\n" },
			// Slices 1, 2, 3, 1 (top, right, bottom, left), widths 2, 3, 1, 4:
			// eight cells, centre skipped.
			{ "nine slices",
				"box { border-image-source: url(img.svg); border-top-image-slice: 1; border-right-image-slice: 2; border-bottom-image-slice: 3; border-left-image-slice: 1;"
				" border-top-image-width: 2; border-right-image-width: 3; border-bottom-image-width: 1; border-left-image-width: 4; }",
				20, 10,
				"T 0,0 4x2 <- 0,0 1x1\nT 4,0 13x2 <- 1,0 3x1\nT 17,0 3x2 <- 4,0 2x1\n"
				"T 0,2 4x7 <- 0,1 1x2\nT 17,2 3x7 <- 4,1 2x2\n"
				"T 0,9 4x1 <- 0,3 1x3\nT 4,9 13x1 <- 1,3 3x3\nT 17,9 3x1 <- 4,3 2x3\n" },
			// Slices round halves away from zero, stop at the image's size and
			// vanish below one pixel; the centre drawn with the fill flag.
			{ "slices rounded and limited",
				"box { border-image-source: url(img.svg); border-center-image-slice: true; border-top-image-slice: 0.6; border-bottom-image-slice: -2; border-left-image-slice: 2.5; border-right-image-slice: 9;"
				" border-top-image-width: 1; border-left-image-width: 1; border-right-image-width: 1; }",
				10, 10,
				"T 0,0 1x1 <- 0,0 3x1\nT 9,0 1x1 <- 0,0 6x1\nT 0,1 1x9 <- 0,1 3x5\nT 9,1 1x9 <- 0,1 6x5\n" },
		};

		struct ImageLoader : ResourceLoader
		{
			std::vector<FontFileEntry> LoadFont(const std::string&) override { return {}; }
			std::vector<uint8_t> ReadAllBytes(const std::string&) override
			{
				const char* svg = "<svg xmlns='http://www.w3.org/2000/svg' width='6' height='6'><rect width='6' height='6' fill='red'/></svg>";
				return std::vector<uint8_t>(svg, svg + strlen(svg));
			}
		};

		for (const PaintCase& c : cases)
		{
			SCOPED_TRACE(c.name);
			ResourceLoader::Set(std::make_unique<ImageLoader>());
			StylesheetTheme theme(c.css, "dark");
			ResourceLoader::Set(nullptr);

			RecordingCanvas canvas;
			canvas.Begin(Colorf(1.0f, 1.0f, 1.0f, 1.0f));
			ThemeStyleSource source(theme.GetStyle("box"), "");
			theme.GetStyle("box")->Paint(source, &canvas, Size(c.width, c.height));
			EXPECT_EQ(Describe(canvas.Calls), c.expected);
		}
	}

	TEST(BasicWidgetStylePaint, BorderIsOneDevicePixelAtAnyScale)
	{
		struct Target : CanvasTarget
		{
			int GetPixelWidth() const override { return 30; }
			int GetPixelHeight() const override { return 30; }
			double GetDpiScale() const override { return 1.5; }
			void PresentBitmap(int, int, const uint32_t*) override {}
		} target;

		StylesheetTheme theme("box { border-top-color: #000; border-right-color: #000; }", "dark");
		RecordingCanvas canvas;
		canvas.Attach(&target);
		canvas.Begin(Colorf(1.0f, 1.0f, 1.0f, 1.0f));
		ThemeStyleSource source(theme.GetStyle("box"), "", 1.5);
		EXPECT_DOUBLE_EQ(source.SnapSizeToPixels(1.0), 1.0 / 1.5);
		theme.GetStyle("box")->Paint(source, &canvas, Size(10, 8));
		EXPECT_EQ(Describe(canvas.Calls), "F 0,0 15x1 a=1\nF 14,0 1x12 a=1\n");
		canvas.Detach();
	}

	// A style source whose own values win over the theme, as a widget's
	// overrides do.
	class OverridingSource : public ThemeStyleSource
	{
	public:
		using ThemeStyleSource::ThemeStyleSource;
		Colorf GetStyleColor(const std::string& name) const override
		{
			if (name == "background-color")
				return Colorf(0.0f, 0.0f, 1.0f, 0.25f);
			return ThemeStyleSource::GetStyleColor(name);
		}
	};

	TEST(BasicWidgetStylePaint, ReadsEveryPropertyThroughTheSource)
	{
		StylesheetTheme theme("box { background-color: #ff0000; border-left-color: #00ff00; }", "dark");
		RecordingCanvas canvas;
		canvas.Begin(Colorf(1.0f, 1.0f, 1.0f, 1.0f));
		OverridingSource source(theme.GetStyle("box"), "");
		theme.GetStyle("box")->Paint(source, &canvas, Size(4, 4));
		EXPECT_EQ(Describe(canvas.Calls), "F 0,0 4x4 a=0.25\nF 0,0 1x4 a=1\n");
	}
}
