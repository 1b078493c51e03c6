// Push buttons, text labels and image boxes under the project's theme, driven
// by scripted window events on the in-memory backend: what counts as a click
// (drags off and back, keys with and without their press), the repaint before
// the click, the sizes the controls ask for and where an image box draws.

#include "widgets/controls/imagebox.h"
#include "widgets/controls/pushbutton.h"
#include "widgets/controls/textlabel.h"
#include "widgets/core/canvas.h"
#include "widgets/core/image.h"
#include "widgets/core/stylesheettheme.h"
#include "widgets/core/truetypefontsource.h"
#include "widgets/core/widget.h"

#include "memorybackend.h"
#include "themefolder.h"

#include "geometryprint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

using namespace widgettest;

namespace
{
	// A canvas that records the device rectangles of what is drawn.
	class RecordingCanvas : public Canvas
	{
	public:
		struct Tile
		{
			char kind; // 'f' fill, 't' texture, 'g' glyph
			Rect rect;
		};

		// The texture carries its size but no pixels, which is enough here because the draw calls
		// note where they draw, not what.
		std::unique_ptr<CanvasTexture> CreateTexture(int width, int height, const void*, ImageFormat) override
		{
			auto texture = std::make_unique<CanvasTexture>();
			texture->Width = width;
			texture->Height = height;
			return texture;
		}
		// Lines leave no record, so a test that reads Tiles sees fills, textures and glyphs alone.
		void DrawLineAntialiased(float, float, float, float, const Colorf&) override {}
		void FillTile(float x, float y, float w, float h, const Colorf&) override { Tiles.push_back({ 'f', Rect::xywh(x, y, w, h) }); }
		void DrawTile(CanvasTexture*, float x, float y, float w, float h, float, float, float, float, const Colorf&) override { Tiles.push_back({ 't', Rect::xywh(x, y, w, h) }); }
		void DrawGlyph(CanvasTexture*, float x, float y, float w, float h, float, float, float, float, const Colorf&) override { Tiles.push_back({ 'g', Rect::xywh(x, y, w, h) }); }

		// Keeps the order of drawing, so the first rectangle returned is the first one drawn of
		// that kind.
		std::vector<Rect> Of(char kind) const
		{
			std::vector<Rect> rects;
			for (const Tile& t : Tiles)
			{
				if (t.kind == kind)
					rects.push_back(t.rect);
			}
			return rects;
		}

		std::vector<Tile> Tiles;
	};

	class ControlTest : public ::testing::Test
	{
	protected:
		// The window comes last because it is built on the installed backend, theme and fonts;
		// TearDown takes them away in the opposite order.
		void SetUp() override
		{
			auto backend = std::make_unique<MemoryBackend>();
			// DisplayBackend::Set takes ownership, so this plain pointer holds good until TearDown
			// removes the backend.
			Backend = backend.get();
			DisplayBackend::Set(std::move(backend));
			WidgetTheme::SetTheme(widgettest::LoadProjectTheme("light"));
			InstallTrueTypeFontSource();
			Window = std::make_unique<Widget>(nullptr, WidgetType::Window);
			Window->SetFrameGeometry(0, 0, 400, 300);
		}
		void TearDown() override
		{
			// CallLog may still point to a test's local vector, which is already gone when
			// TearDown runs. It is cleared before the window is destroyed so that nothing more is
			// logged there.
			CallLog = nullptr;
			Window.reset();
			CanvasFontSource::Set(nullptr);
			WidgetTheme::SetTheme(nullptr);
			DisplayBackend::Set(nullptr);
		}

		MemoryBackend* Backend = nullptr;
		std::unique_ptr<Widget> Window;
	};

	// One scripted window event. Positions are in window coordinates.
	struct Step
	{
		enum Kind
		{
			Down,
			Up,
			Move,
			KeyDown,
			KeyUp,
			Focus, // the button takes focus
			Leave  // the pointer leaves the window
		} kind;
		// Key steps in the tables pass 0, 0 here merely to reach the key that follows; RunSteps
		// uses the position for Down, Up and Move.
		double x = 0, y = 0;
		// Down and Up steps may leave this out and mean the left button. Move, Focus and Leave
		// ignore it.
		InputKey key = InputKey::LeftMouse;
	};

	// Events go to the window and not straight to the button, so finding the widget under the
	// pointer and passing keys to the focused one are tested too. The focus argument is used by
	// Focus steps alone.
	void RunSteps(Widget& window, Widget* focus, const std::vector<Step>& steps)
	{
		for (const Step& s : steps)
		{
			switch (s.kind)
			{
			case Step::Down: window.OnWindowMouseDown(Point(s.x, s.y), s.key); break;
			case Step::Up: window.OnWindowMouseUp(Point(s.x, s.y), s.key); break;
			case Step::Move: window.OnWindowMouseMove(Point(s.x, s.y)); break;
			case Step::KeyDown: window.OnWindowKeyDown(s.key); break;
			case Step::KeyUp: window.OnWindowKeyUp(s.key); break;
			case Step::Focus: focus->SetFocus(); break;
			case Step::Leave: window.OnWindowMouseLeave(); break;
			}
		}
	}

	// finalState is the button's style state after the last step: empty at rest, "hover" under the
	// pointer, "down" while a press is held.
	struct ClickCase
	{
		const char* name;
		std::vector<Step> steps;
		int clicks;
		const char* finalState;
	};

	// Dragging off drops the press for good, so coming back and releasing gives no click. The
	// keyboard clicks on release alone: Space or Enter let go on the focused button counts once,
	// even when the press happened before the focus or not at all, while Space going down just
	// sets the "down" state.
	TEST_F(ControlTest, PushButtonClicksOnlyForACompletePressOrAKeyUp)
	{
		// The button's frame is (10, 10, 100, 30); (50, 20) is on it, (300,
		// 200) is off it.
		const ClickCase cases[] = {
			{ "press and release", { { Step::Move, 50, 20 }, { Step::Down, 50, 20 }, { Step::Up, 50, 20 } }, 1, "" },
			{ "any mouse button", { { Step::Move, 50, 20 }, { Step::Down, 50, 20, InputKey::RightMouse }, { Step::Up, 50, 20, InputKey::RightMouse } }, 1, "" },
			{ "dragged off, released off", { { Step::Move, 50, 20 }, { Step::Down, 50, 20 }, { Step::Move, 300, 200 }, { Step::Up, 300, 200 } }, 0, "" },
			{ "dragged off and back, released on", { { Step::Move, 50, 20 }, { Step::Down, 50, 20 }, { Step::Move, 300, 200 }, { Step::Move, 50, 20 }, { Step::Up, 50, 20 } }, 0, "hover" },
			{ "pointer left the window", { { Step::Move, 50, 20 }, { Step::Down, 50, 20 }, { Step::Leave }, { Step::Up, 50, 20 } }, 0, "" },
			{ "release without a press", { { Step::Move, 50, 20 }, { Step::Up, 50, 20 } }, 0, "hover" },
			{ "space down and up", { { Step::Focus }, { Step::KeyDown, 0, 0, InputKey::Space }, { Step::KeyUp, 0, 0, InputKey::Space } }, 1, "" },
			{ "space up alone", { { Step::Focus }, { Step::KeyUp, 0, 0, InputKey::Space } }, 1, "" },
			{ "space pressed before focus", { { Step::KeyDown, 0, 0, InputKey::Space }, { Step::Focus }, { Step::KeyUp, 0, 0, InputKey::Space } }, 1, "" },
			{ "enter up", { { Step::Focus }, { Step::KeyUp, 0, 0, InputKey::Enter } }, 1, "" },
			{ "space down only", { { Step::Focus }, { Step::KeyDown, 0, 0, InputKey::Space } }, 0, "down" },
			{ "other key", { { Step::Focus }, { Step::KeyDown, 0, 0, InputKey::A }, { Step::KeyUp, 0, 0, InputKey::A } }, 0, "" },
			{ "space without focus", { { Step::KeyUp, 0, 0, InputKey::Space } }, 0, "" },
		};
		// Each case gets a fresh window, so that focus, hover or a half-finished press does not
		// leak into the next one.
		for (const ClickCase& c : cases)
		{
			Window = std::make_unique<Widget>(nullptr, WidgetType::Window);
			Window->SetFrameGeometry(0, 0, 400, 300);
			auto* button = new PushButton(Window.get());
			button->SetFrameGeometry(10, 10, 100, 30);
			int clicks = 0;
			button->OnClick = [&]() { clicks++; };

			RunSteps(*Window, button, c.steps);
			EXPECT_EQ(clicks, c.clicks) << c.name;
			// A completed mouse click leaves the button at rest although the pointer is still on
			// it. A release over it without a click leaves "hover", unless the pointer had left
			// the window before.
			EXPECT_EQ(button->GetStyleState(), c.finalState) << c.name;
		}
	}

	TEST_F(ControlTest, PushButtonRepaintsAtRestBeforeItsClickRuns)
	{
		auto* button = new PushButton(Window.get());
		button->SetFrameGeometry(10, 10, 100, 30);
		std::vector<std::string> calls;
		CallLog = &calls;
		std::string stateSeen;
		button->OnClick = [&]() {
			calls.push_back("click");
			stateSeen = button->GetStyleState();
		};

		Window->OnWindowMouseDown(Point(50, 20), InputKey::LeftMouse);
		// Drops what the setup and the press logged, so that the first "present" found below
		// belongs to the release.
		calls.clear();
		Window->OnWindowMouseUp(Point(50, 20), InputKey::LeftMouse);
		auto present = std::find(calls.begin(), calls.end(), "present");
		auto click = std::find(calls.begin(), calls.end(), "click");
		// Without this check a missing click would be end(), and any "present" would compare as
		// earlier. A missing "present" is itself end() and fails the comparison that follows.
		ASSERT_NE(click, calls.end());
		EXPECT_LT(present, click);
		EXPECT_EQ(stateSeen, "");
	}

	// The handler frees the button while the button's own key handling is still on the stack, so
	// the control may not use its members once OnClick has been called.
	TEST_F(ControlTest, PushButtonThatItsClickDeletesIsNotTouchedAfterwards)
	{
		auto* button = new PushButton(Window.get());
		button->SetFrameGeometry(10, 10, 100, 30);
		int clicks = 0;
		button->OnClick = [&]() {
			// Counted before the delete, because the lambda is stored in the button's OnClick and
			// can be destroyed along with it.
			clicks++;
			delete button;
		};
		button->SetFocus();
		Window->OnWindowKeyUp(InputKey::Space);
		EXPECT_EQ(clicks, 1);
		// An empty child list shows that the deleted button also unlinked itself from its parent.
		EXPECT_EQ(Window->FirstChild(), nullptr);
	}

	TEST_F(ControlTest, PushButtonSizeFollowsItsCaptionAboveTheMinimum)
	{
		auto* button = new PushButton(Window.get());
		Canvas* canvas = button->GetCanvas();
		Rect line = canvas->MeasureText(button->GetFont(), "");
		// Empty text still measures one line high when a font is present, so a zero height points
		// to the font and not to the button.
		ASSERT_GT(line.height, 0.0) << "the theme's font did not load";

		EXPECT_EQ(button->GetPreferredWidth(), 100.0);
		EXPECT_EQ(button->GetMinimumHeight(), std::max(20.0, line.height));

		const std::string caption = "A caption much wider than one hundred units of text";
		button->SetText(caption);
		double wide = canvas->MeasureText(button->GetFont(), caption).width;
		// Makes sure the caption is past the floor of 100; otherwise the next check would see only
		// the minimum. The comparison there is exact, so the button adds no margin to the text
		// width.
		ASSERT_GT(wide, 100.0);
		EXPECT_EQ(button->GetPreferredWidth(), wide);
		EXPECT_EQ(button->GetText(), caption);
	}

	TEST_F(ControlTest, TextLabelWrapsAtTheWidthItIsGiven)
	{
		auto* label = new TextLabel(Window.get());
		const std::string text = "several words that make a line wide enough to wrap";
		label->SetText(text);
		double oneLine = label->GetMinimumHeight();
		double wide = label->GetPreferredWidth();
		ASSERT_GT(oneLine, 1.0);

		Canvas* canvas = label->GetCanvas();
		// The tolerance accepts a label from exactly the text's width up to two units more.
		EXPECT_NEAR(wide, canvas->MeasureText(label->GetFont(), text).width + 1.0, 1.0);
		EXPECT_EQ(label->GetPreferredHeight(wide + 10.0), oneLine);
		// The label's height holds up to one unit beyond the text, which is taken off before
		// doubling. With oneLine at 16 the bound is 2 x 15 = 30, out of reach for a label that
		// stayed on one line.
		EXPECT_GT(label->GetPreferredHeight(wide / 3.0), 2.0 * (oneLine - 1.0));
	}

	TEST_F(ControlTest, TextLabelAlignsItsLineInTheBox)
	{
		// The x of the first glyph for left, centre and right, and the y of
		// the glyphs for top, centre, bottom and an unknown value (top).
		auto paint = [&](int horizontal, int vertical) {
			auto canvas = std::make_unique<RecordingCanvas>();
			// The window owns the canvas after SetCanvas; rec stays usable until the next call of
			// paint puts another canvas in its place.
			RecordingCanvas* rec = canvas.get();
			Window->SetCanvas(std::move(canvas));
			auto* label = new TextLabel(Window.get());
			label->SetFrameGeometry(0, 0, 400, 100);
			label->SetText("Wi");
			label->SetTextAlignment(horizontal);
			label->SetVerticalAlignment(vertical);
			Window->OnWindowPaint();
			// A label left behind would be painted again by the next call, and its glyph could
			// come first in the list.
			delete label;
			std::vector<Rect> glyphs = rec->Of('g');
			return glyphs.empty() ? Rect() : glyphs.front();
		};
		Rect left = paint(0, 0);
		Rect centre = paint(1, 0);
		Rect right = paint(2, 0);
		EXPECT_LT(left.x, 20.0);
		// Text of width w in a box of width W is shifted by (W - w) / 2 when centred and by W - w
		// at the right, so the centre shift is half the right one whatever the font.
		EXPECT_NEAR(centre.x - left.x, (right.x - left.x) / 2.0, 2.0);
		EXPECT_GT(right.x, 370.0);

		Rect top = paint(0, 0);
		Rect middle = paint(0, 1);
		Rect bottom = paint(0, 2);
		Rect unknown = paint(0, 7);
		EXPECT_LT(top.y, 20.0);
		EXPECT_NEAR(middle.y - top.y, (bottom.y - top.y) / 2.0, 1.0);
		EXPECT_GT(bottom.y, 70.0);
		EXPECT_EQ(unknown.y, top.y);
	}

	struct ImageSizeCase
	{
		int imageWidth, imageHeight; // 0: no image
		double fixedWidth, fixedHeight; // 0: not set
		double preferredWidth, minimumHeight;
	};

	// A side that is not fixed follows the fixed one in the image's proportions: 96 x 32 with
	// height 48 asks for 96 x 48 / 32 = 144, with width 48 for 48 x 32 / 96 = 16. With both sides
	// fixed the proportions no longer matter, and without an image an unfixed side is 0.
	TEST_F(ControlTest, ImageBoxAsksForTheImageSizeOrItsProportionalSide)
	{
		const ImageSizeCase cases[] = {
			{ 96, 32, 0, 0, 96, 32 },
			{ 96, 32, 0, 48, 144, 48 },
			{ 96, 32, 48, 0, 48, 16 },
			{ 96, 32, 20, 30, 20, 30 },
			{ 0, 0, 0, 0, 0, 0 },
			{ 0, 0, 40, 0, 40, 0 },
			// An image without pixels asks for nothing rather than dividing
			// by zero.
			{ 0, 5, 0, 10, 0, 10 },
		};
		for (const ImageSizeCase& c : cases)
		{
			ImageBox box;
			// Either side alone is enough, so that 0 x 5 makes an image without pixels while 0 x 0
			// leaves the box without any image.
			if (c.imageWidth || c.imageHeight)
				box.SetImage(Image::Create(c.imageWidth, c.imageHeight, ImageFormat::R8G8B8A8, nullptr));
			if (c.fixedWidth)
				box.SetFixedWidth(c.fixedWidth);
			if (c.fixedHeight)
				box.SetFixedHeight(c.fixedHeight);
			EXPECT_EQ(box.GetPreferredWidth(), c.preferredWidth) << c.imageWidth << "x" << c.imageHeight << " fixed " << c.fixedWidth << "," << c.fixedHeight;
			EXPECT_EQ(box.GetMinimumHeight(), c.minimumHeight) << c.imageWidth << "x" << c.imageHeight << " fixed " << c.fixedWidth << "," << c.fixedHeight;
		}
	}

	// Mode 0 centres the image at its own size: x = 10 + (100 - 200) / 2 = -40. Mode 1 shrinks it
	// to fit, by 0.5 to 100 x 50, with y = 10 + (100 - 50) / 2 = 35. Mode 2 covers the box; the
	// height already fits, so its factor is 1 and the result equals mode 0. The unknown mode 3
	// draws nothing.
	TEST_F(ControlTest, ImageBoxPlacesTheImageByScaleMode)
	{
		struct ModeCase
		{
			int mode;
			std::vector<Rect> drawn;
		};
		// A 200 x 100 image in a 100 x 100 box at (10, 10).
		const ModeCase cases[] = {
			{ 0, { Rect::xywh(-40, 10, 200, 100) } },
			{ 1, { Rect::xywh(10, 35, 100, 50) } },
			{ 2, { Rect::xywh(-40, 10, 200, 100) } },
			{ 3, {} },
		};
		std::shared_ptr<Image> image = Image::Create(200, 100, ImageFormat::R8G8B8A8, nullptr);
		for (const ModeCase& c : cases)
		{
			auto canvas = std::make_unique<RecordingCanvas>();
			RecordingCanvas* rec = canvas.get();
			Window->SetCanvas(std::move(canvas));
			auto* box = new ImageBox(Window.get());
			box->SetFrameGeometry(10, 10, 100, 100);
			box->SetImage(image);
			box->SetScaleMode(c.mode);
			Window->OnWindowPaint();
			// Looking at textures alone keeps any fills the theme paints behind the box out of the
			// comparison.
			EXPECT_EQ(rec->Of('t'), c.drawn) << "mode " << c.mode;
			delete box;
		}
	}
}
