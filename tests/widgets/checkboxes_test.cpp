// Check boxes and radio buttons driven by scripted window events on the
// in-memory backend under the project's theme: clicks, cancelled presses and
// Space, the callbacks of a radio group in their order, buttons and groups
// destroyed in either order, and where the indicator is drawn.

#include "widgets/controls/checkboxlabel.h"
#include "widgets/core/canvas.h"
#include "widgets/core/stylesheettheme.h"
#include "widgets/core/truetypefontsource.h"
#include "widgets/core/widget.h"

#include "memorybackend.h"
#include "themefolder.h"

#include "geometryprint.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

using namespace widgettest;

namespace
{
	// Records the filled device rectangles.
	class FillRecordingCanvas : public Canvas
	{
	public:
		std::unique_ptr<CanvasTexture> CreateTexture(int width, int height, const void*, ImageFormat) override
		{
			auto texture = std::make_unique<CanvasTexture>();
			texture->Width = width;
			texture->Height = height;
			return texture;
		}
		void DrawLineAntialiased(float, float, float, float, const Colorf&) override {}
		void FillTile(float x, float y, float w, float h, const Colorf&) override { Fills.push_back(Rect::xywh(x, y, w, h)); }
		void DrawTile(CanvasTexture*, float, float, float, float, float, float, float, float, const Colorf&) override {}
		void DrawGlyph(CanvasTexture*, float x, float, float, float, float, float, float, float, const Colorf&) override { GlyphX.push_back(x); }

		std::vector<Rect> Fills;
		std::vector<float> GlyphX;
	};

	class CheckboxTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			DisplayBackend::Set(std::make_unique<MemoryBackend>());
			WidgetTheme::SetTheme(widgettest::LoadProjectTheme("light"));
			InstallTrueTypeFontSource();
			Window = std::make_unique<Widget>(nullptr, WidgetType::Window);
			Window->SetFrameGeometry(0, 0, 400, 300);
		}
		void TearDown() override
		{
			Window.reset();
			CanvasFontSource::Set(nullptr);
			WidgetTheme::SetTheme(nullptr);
			DisplayBackend::Set(nullptr);
		}

		// A click at a point of the window, with the move a pointer makes first.
		void Click(double x, double y)
		{
			Window->OnWindowMouseMove(Point(x, y));
			Window->OnWindowMouseDown(Point(x, y), InputKey::LeftMouse);
			Window->OnWindowMouseUp(Point(x, y), InputKey::LeftMouse);
		}

		std::unique_ptr<Widget> Window;
	};

	TEST_F(CheckboxTest, CheckBoxTogglesOnAClickOrASpaceKeyUp)
	{
		auto* box = new CheckboxLabel(Window.get());
		box->SetFrameGeometry(10, 10, 200, 20);
		box->SetText("Option");
		std::vector<bool> changes;
		box->OnChange = [&](bool checked) { changes.push_back(checked); };

		Click(20, 20);
		EXPECT_TRUE(box->GetChecked());
		EXPECT_TRUE(box->HasFocus());

		// Pressed, dragged off and released back on: cancelled by the leave.
		Window->OnWindowMouseDown(Point(20, 20), InputKey::LeftMouse);
		Window->OnWindowMouseMove(Point(300, 200));
		Window->OnWindowMouseMove(Point(20, 20));
		Window->OnWindowMouseUp(Point(20, 20), InputKey::LeftMouse);
		EXPECT_TRUE(box->GetChecked());

		// Space on key-up alone, whether or not its press reached the box.
		Window->OnWindowKeyUp(InputKey::Space);
		EXPECT_FALSE(box->GetChecked());
		Window->OnWindowKeyUp(InputKey::Enter);
		EXPECT_FALSE(box->GetChecked());

		box->SetChecked(true);
		EXPECT_EQ(changes, (std::vector<bool>{ true, false }));
	}

	TEST_F(CheckboxTest, RadioGroupReportsEveryButtonThenTheGroupOnce)
	{
		RadioGroup group;
		std::vector<std::string> calls;
		RadioButtonLabel* buttons[3];
		for (int i = 0; i < 3; i++)
		{
			buttons[i] = new RadioButtonLabel(&group, Window.get());
			buttons[i]->SetFrameGeometry(10, 10 + 30 * i, 200, 20);
			std::string name = "b" + std::to_string(i);
			buttons[i]->OnChange = [&calls, name](bool checked) { calls.push_back(name + (checked ? " on" : " off")); };
		}
		group.OnChanged = [&](RadioButtonLabel* checked) {
			for (int i = 0; i < 3; i++)
			{
				if (checked == buttons[i])
					calls.push_back("group b" + std::to_string(i));
			}
		};
		ASSERT_EQ(group.GetButtons().size(), 3u);

		Click(20, 50); // the middle one
		EXPECT_EQ(calls, (std::vector<std::string>{ "b1 on", "b0 off", "b2 off", "group b1" }));
		EXPECT_FALSE(buttons[0]->GetChecked());
		EXPECT_TRUE(buttons[1]->GetChecked());
		EXPECT_FALSE(buttons[2]->GetChecked());

		// Clicking the checked one changes nothing.
		calls.clear();
		Click(20, 50);
		EXPECT_TRUE(calls.empty());

		// Space chooses the focused one.
		buttons[2]->SetFocus();
		Window->OnWindowKeyUp(InputKey::Space);
		EXPECT_EQ(calls, (std::vector<std::string>{ "b2 on", "b0 off", "b1 off", "group b2" }));

		// Setting leaves the others alone and fires nothing.
		calls.clear();
		buttons[0]->SetChecked(true);
		EXPECT_TRUE(buttons[0]->GetChecked());
		EXPECT_TRUE(buttons[2]->GetChecked());
		EXPECT_TRUE(calls.empty());
	}

	TEST_F(CheckboxTest, DestroyedRadioButtonLeavesItsGroup)
	{
		RadioGroup group;
		auto* a = new RadioButtonLabel(&group, Window.get());
		auto* b = new RadioButtonLabel(&group, Window.get());
		auto* c = new RadioButtonLabel(&group, Window.get());
		b->SetChecked(true);
		delete b;
		EXPECT_EQ(group.GetButtons(), (std::vector<RadioButtonLabel*>{ a, c }));

		// Under the address sanitizer a listed dead button would show here.
		int groupCalls = 0;
		group.OnChanged = [&](RadioButtonLabel*) { groupCalls++; };
		a->Select();
		c->Select();
		EXPECT_EQ(groupCalls, 2);
		EXPECT_FALSE(a->GetChecked());
		EXPECT_TRUE(c->GetChecked());
	}

	TEST_F(CheckboxTest, GroupDestroyedFirstLetsGoOfItsButtons)
	{
		auto group = std::make_unique<RadioGroup>();
		auto* a = new RadioButtonLabel(group.get(), Window.get());
		auto* b = new RadioButtonLabel(group.get(), Window.get());
		group.reset();
		EXPECT_EQ(a->GetGroup(), nullptr);
		a->Select();
		b->Select();
		EXPECT_TRUE(a->GetChecked());
		EXPECT_TRUE(b->GetChecked());
		// The buttons go with the window after the group.
	}

	TEST_F(CheckboxTest, IndicatorIsATenUnitSquareSixPixelsAboveTheGridFittedCentre)
	{
		auto canvas = std::make_unique<FillRecordingCanvas>();
		FillRecordingCanvas* rec = canvas.get();
		Window->SetCanvas(std::move(canvas));

		auto* box = new CheckboxLabel(Window.get());
		box->SetFrameGeometry(20, 30, 200, 24);
		box->SetText("Label");
		// The squares drawn where the theme's pictures are taken away.
		box->SetStyleOverride("checked-image", StyleValue(std::shared_ptr<Image>()));
		box->SetStyleOverride("unchecked-image", StyleValue(std::shared_ptr<Image>()));

		FontMetrics m = box->GetCanvas()->GetFontMetrics(box->GetFont());
		ASSERT_GT(m.height, 0.0) << "the theme's font did not load";
		double baseline = (24 - m.height) / 2 + m.ascent;
		double c = box->GridFitPosition(baseline - 5);

		struct PaintCase
		{
			bool checked;
			std::vector<Rect> squares; // in the box's content coordinates
		};
		const PaintCase cases[] = {
			{ false, { Rect::xywh(0, c - 6, 10, 10), Rect::xywh(1, c - 5, 8, 8) } },
			{ true, { Rect::xywh(0, c - 6, 10, 10), Rect::xywh(1, c - 5, 8, 8), Rect::xywh(2, c - 4, 6, 6) } },
		};
		for (const PaintCase& pc : cases)
		{
			box->SetChecked(pc.checked);
			rec->Fills.clear();
			rec->GlyphX.clear();
			Window->OnWindowPaint();

			std::vector<Rect> expected;
			for (const Rect& r : pc.squares)
				expected.push_back(Rect::xywh(20 + r.x, 30 + r.y, r.width, r.height));
			// The window's own background may come first.
			ASSERT_GE(rec->Fills.size(), expected.size());
			std::vector<Rect> last(rec->Fills.end() - expected.size(), rec->Fills.end());
			EXPECT_EQ(last, expected) << "checked " << pc.checked;

			// The label starts 14 units in (the glyph's own bearing aside).
			ASSERT_FALSE(rec->GlyphX.empty());
			EXPECT_NEAR(rec->GlyphX.front(), 20 + 14, 2.0);
		}

		double labelWidth = box->GetCanvas()->MeasureText(box->GetFont(), "Label").width;
		EXPECT_EQ(box->GetPreferredWidth(), labelWidth + 12 + 1);
		EXPECT_EQ(box->GetMinimumHeight(), std::max(m.height, 12.0));
	}
}
