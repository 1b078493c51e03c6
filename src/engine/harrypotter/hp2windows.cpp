// The second story title's windows: the modal loop, the splash picture and
// the front end's page stack, drawing and input.

#include "harrypotter/hp2windows.h"

#include "core/runninggame.h"
#include "harrypotter/hp2frontend.h"
#include "launcher/gameicons.h"
#include "widgets/core/canvas.h"
#include "widgets/core/canvasfont.h"
#include "widgets/core/image.h"
#include "widgets/core/textspanlayout.h"
#include "widgets/core/timer.h"

#include <algorithm>
#include <cmath>

namespace
{
	// Draws and runs the front end's windows. RunModal blocks in the display loop until EndModal
	// leaves it, with a repeating timer calling OnTimer meanwhile. The splash ends on a click, a
	// key or its deadline. The front-end window keeps a stack of pages and shows the top one;
	// mouse input goes through HitTest and GetItem, which number the shared Back and Accept
	// buttons and the page's items in one sequence. Pressed holds such a number between mouse down
	// and mouse up, and painting reads it too.
	const Colorf WindowColor = Colorf::fromRgba8(12, 11, 9);
	const Colorf TextColor = Colorf::fromRgba8(255, 255, 255);
	const Colorf GreyColor = Colorf::fromRgba8(128, 128, 128);
	const Colorf SelectionColor = Colorf::fromRgba8(40, 60, 140);
	const Colorf SplashColor = Colorf::fromRgba8(0, 0, 0);

	constexpr int EscapeKey = 0x1B;
	constexpr int EnterKey = 0x0D;

	// Halves away from zero.
	double Nearest(double value)
	{
		return std::round(value);
	}
}

// ---- The modal loop

HP2::ModalWindow::ModalWindow(WidgetType type) : Widget(nullptr, type)
{
	TickTimer = new Timer(this);
}

HP2::ModalWindow::~ModalWindow() = default;

void HP2::ModalWindow::RunModal()
{
	// Set before the loop starts, since EndModal does nothing while it is false.
	Running = true;
	TickTimer->FuncExpired = [this]() { OnTimer(); };
	TickTimer->Start(50, true);
	DisplayWindow::RunLoop();
	TickTimer->Stop();
	Running = false;
	// The program is asked to end: as a close of the window.
	if (DisplayBackend::LoopsEnded())
		Closed = true;
}

void HP2::ModalWindow::EndModal()
{
	// Makes a second call harmless to other loops: once the window has stopped running, a late
	// click or timer tick can't ask for another loop exit.
	if (!Running)
		return;
	Running = false;
	DisplayWindow::ExitLoop();
}

void HP2::ModalWindow::OnClose()
{
	Closed = true;
	EndModal();
}

// ---- The splash picture

HP2::SplashWindow::SplashWindow(std::shared_ptr<Image> image, WidgetType type) : ModalWindow(type), Picture(std::move(image))
{
	SetFocus();
}

HP2::SplashWindow::~SplashWindow() = default;

void HP2::SplashWindow::OnPaint(Canvas* canvas)
{
	const Rect whole = Rect::xywh(0.0, 0.0, GetWidth(), GetHeight());
	canvas->FillRect(whole, SplashColor);
	if (Picture)
		canvas->DrawImage(Picture, whole);
}

bool HP2::SplashWindow::OnMouseDown(const Point& /*pos*/, InputKey /*key*/)
{
	EndModal();
	return true;
}

void HP2::SplashWindow::OnKeyDown(InputKey /*key*/)
{
	EndModal();
}

void HP2::SplashWindow::OnTimer()
{
	// Deadline is compared with FrontEndClock, so it has to be in that clock's nanoseconds. It is
	// checked only on timer ticks, so the splash can outlast it by about one tick.
	if (FrontEndClock() >= Deadline)
		EndModal();
}

// ---- The front-end window

HP2::FrontEndWindow::FrontEndWindow() : ModalWindow(WidgetType::Window)
{
	TextFont = Font::Create("NotoSans", 12.0);
	const std::filesystem::path help = FindHelpFolder();
	Background = LoadBitmapImage(help, "Background.bmp");
	ButtonUp = LoadBitmapImage(help, "ButtonUp.bmp");
	ButtonThumbUp = LoadBitmapImage(help, "ButtonThumbUp.bmp");
	ButtonThumbDown = LoadBitmapImage(help, "ButtonThumbDown.bmp");
	SliderTrack = LoadBitmapImage(help, "HP2Slider.bmp");
	SliderKnob = LoadBitmapImage(help, "HP2SliderKnob.bmp");
	CheckBoxOn = LoadBitmapImage(help, "CheckBoxOn.bmp");
	CheckBoxOff = LoadBitmapImage(help, "CheckBoxOff.bmp");
	RadioOn = LoadBitmapImage(help, "RadioOn.bmp");
	RadioOff = LoadBitmapImage(help, "RadioOff.bmp");

	std::vector<std::shared_ptr<Image>> icons = LoadGameIcons(RunningGame().GameFolder, RunningGame().GameExecutableName);
	if (!icons.empty())
		SetWindowIcon(icons);

	// Back and Accept belong to the window, not to a page, so one pair serves the whole stack.
	// GetItem decides whether the top page shows them.
	BackItem.Kind = PageItemKind::Button;
	BackItem.X = 96.0;
	BackItem.Y = 409.5;
	BackItem.Width = 127.5;
	BackItem.Height = 61.75;
	BackItem.Text = LocalizeOrDefault("HPMenu", "All", "Back_Button_0000", "Back");
	BackItem.Picture = ButtonUp;
	BackItem.Action = [this]() { PopPage(); };

	AcceptItem.Kind = PageItemKind::Button;
	AcceptItem.X = 256.5;
	AcceptItem.Y = 409.5;
	AcceptItem.Width = 127.5;
	AcceptItem.Height = 61.75;
	AcceptItem.Picture = ButtonUp;
	AcceptItem.Action = [this]() { AcceptPage(); };

	Sounds.Init();
	// Reading the slots also changes the disk: slot folders are created, and files in slots
	// without a save are removed. It is done before the first page is built.
	ScanSlots();
	PushPage(MainMenuPage());
	SetFocus();
}

HP2::FrontEndWindow::~FrontEndWindow() = default;

void HP2::FrontEndWindow::PushPage(Page page)
{
	Pages.push_back(std::move(page));
	SetWindowTitle(Pages.back().Title);
	// Pressed numbers an item of the page that was on top, so it would point at an unrelated item
	// of the new one.
	Pressed = -1;
	Update();
}

void HP2::FrontEndWindow::PopPage()
{
	// The first page is never popped, which keeps Pages.back() valid below.
	if (Pages.size() < 2)
		return;
	Sounds.PlayButton(false);
	Pages.pop_back();
	SetWindowTitle(Pages.back().Title);
	Pressed = -1;
	Update();
}

void HP2::FrontEndWindow::AcceptPage()
{
	if (Pages.empty())
		return;
	// The action may pop or replace the page that holds it.
	std::function<void()> action = Pages.back().AcceptAction;
	if (action)
		action();
}

// Maps the shared numbering to an item: 0 is Back, 1 is Accept, and the page's items start at 2,
// so 5 is Items[3]. Back exists only with a page beneath, Accept only when the page names a text
// for it. The pointer may dangle once a page is pushed or popped.
HP2::PageItem* HP2::FrontEndWindow::GetItem(int index)
{
	if (Pages.empty())
		return nullptr;
	Page& top = Pages.back();
	if (index == 0)
		return Pages.size() >= 2 ? &BackItem : nullptr;
	if (index == 1)
		return top.AcceptText.empty() ? nullptr : &AcceptItem;
	if (index >= 2 && size_t(index - 2) < top.Items.size())
		return &top.Items[size_t(index - 2)];
	return nullptr;
}

HP2::PageItem* HP2::FrontEndWindow::HitTest(const Point& pos, int& index)
{
	const int count = Pages.empty() ? 0 : int(Pages.back().Items.size());
	// Lowest number wins, so Back and Accept take a click before any page item they overlap.
	// Labels and disabled items are passed over and let the click reach a later item.
	for (int i = 0; i < 2 + count; i++)
	{
		PageItem* item = GetItem(i);
		if (!item || item->Kind == PageItemKind::Label || !item->Enabled)
			continue;
		if (item->Contains(pos.x, pos.y))
		{
			index = i;
			return item;
		}
	}
	index = -1;
	return nullptr;
}

void HP2::FrontEndWindow::SetSliderFromX(PageItem& item, double px)
{
	const double knobWidth = SliderKnob ? double(SliderKnob->GetWidth()) : 11.0;
	// Puts the knob's centre under the pointer. With X 100, width 111 and an 11 wide knob, px
	// 155.5 gives (155.5 - 105.5) / 100 = 0.5, so the value is 50. The lower bound of 1.0 prevents
	// a division by zero when the item is no wider than its knob.
	double t = (px - (knobWidth / 2.0 + item.X)) / std::max(1.0, item.Width - knobWidth);
	t = std::clamp(t, 0.0, 1.0);
	item.Value = int32_t(Nearest(t * 100.0));
	Update();
}

// ---- Drawing

void HP2::FrontEndWindow::DrawText(Canvas* canvas, double x, double y, double width, double height, const std::string& text, const Colorf& color, bool centred)
{
	TextSpanLayout layout;
	layout.AddText(text, TextFont, color);
	if (centred)
	{
		// The large width keeps the text from wrapping, so the measured size is that of the
		// unbroken text to be centred.
		layout.Layout(canvas, 10000.0);
		const Size size = layout.GetSize();
		layout.SetPosition(Point(x + (width - size.width) / 2.0, y + (height - size.height) / 2.0));
	}
	else
	{
		layout.Layout(canvas, width);
		layout.SetPosition(Point(x, y));
	}
	layout.DrawLayout(canvas);
}

void HP2::FrontEndWindow::DrawItem(Canvas* canvas, const PageItem& item, bool pressed)
{
	const Colorf textColor = item.Enabled ? TextColor : GreyColor;
	auto drawOwnSize = [&](const std::shared_ptr<Image>& image, double x, double y) {
		canvas->DrawImage(image, Rect::xywh(x, y, double(image->GetWidth()), double(image->GetHeight())));
	};
	switch (item.Kind)
	{
	case PageItemKind::Button:
	case PageItemKind::SlotButton:
	{
		const double offset = pressed ? 1.0 : 0.0;
		if (item.Picture)
		{
			const double iw = double(item.Picture->GetWidth());
			const double ih = double(item.Picture->GetHeight());
			drawOwnSize(item.Picture, Nearest((item.Width - iw) / 2.0 + item.X + offset), Nearest((item.Height - ih) / 2.0 + item.Y + offset));
		}
		// A disabled slot button keeps the normal text colour; only a plain button turns grey.
		const bool normal = item.Enabled || item.Kind == PageItemKind::SlotButton;
		DrawText(canvas, item.X + offset, item.Y + offset, item.Width, item.Height, item.Text, normal ? TextColor : GreyColor, true);
		break;
	}
	case PageItemKind::CheckBox:
	case PageItemKind::RadioButton:
	{
		const bool box = item.Kind == PageItemKind::CheckBox;
		const std::shared_ptr<Image>& image = box ? (item.Checked ? CheckBoxOn : CheckBoxOff) : (item.Checked ? RadioOn : RadioOff);
		// Without a picture, 12 units are still kept free, so the text starts at X + 17 and
		// doesn't slide to the left edge.
		const double iw = image ? double(image->GetWidth()) : 12.0;
		const double ih = image ? double(image->GetHeight()) : 12.0;
		if (image)
			drawOwnSize(image, item.X, Nearest((item.Height - ih) / 2.0 + item.Y));
		DrawText(canvas, item.X + iw + 5.0, item.Y - 2.0, item.Width - iw - 5.0, item.Height + 4.0, item.Text, textColor, false);
		break;
	}
	case PageItemKind::Slider:
		if (SliderTrack)
		{
			const double tw = double(SliderTrack->GetWidth());
			const double th = double(SliderTrack->GetHeight());
			drawOwnSize(SliderTrack, Nearest((item.Width - tw) / 2.0 + item.X), Nearest((item.Height - th) / 2.0 + item.Y));
		}
		if (SliderKnob)
		{
			const double kw = double(SliderKnob->GetWidth());
			const double kh = double(SliderKnob->GetHeight());
			// The inverse of SetSliderFromX: value 50 in a 111 wide item with an 11 wide knob puts
			// the knob's left edge at X + 50 and its centre at X + 55.5.
			drawOwnSize(SliderKnob, Nearest((item.Width - kw) * double(item.Value) / 100.0 + item.X), Nearest((item.Height - kh) / 2.0 + item.Y));
		}
		break;
	case PageItemKind::ListBox:
	{
		canvas->FillRect(Rect::xywh(item.X, item.Y, item.Width, item.Height), WindowColor);
		canvas->FillRect(Rect::xywh(item.X, item.Y, item.Width, 1.0), GreyColor);
		canvas->FillRect(Rect::xywh(item.X, item.Y + item.Height - 1.0, item.Width, 1.0), GreyColor);
		canvas->FillRect(Rect::xywh(item.X, item.Y, 1.0, item.Height), GreyColor);
		canvas->FillRect(Rect::xywh(item.X + item.Width - 1.0, item.Y, 1.0, item.Height), GreyColor);
		// Cuts off a last row that only partly fits. The break below leaves just the loop, so the
		// matching PopClip still runs.
		canvas->PushClip(Rect::xywh(item.X, item.Y, item.Width, item.Height));
		for (int32_t row = std::max(0, item.Top); size_t(row) < item.Entries.size(); row++)
		{
			// Rows are 16 high below a 1 unit border: with Top 3, row 5 starts at Y + 33.
			// OnMouseDown reverses this sum, so the two must change together.
			const double rowY = item.Y + 1.0 + double(row - item.Top) * 16.0;
			if (rowY >= item.Y + item.Height)
				break;
			if (row == item.Selected)
				canvas->FillRect(Rect::xywh(item.X + 1.0, rowY, item.Width - 2.0, 16.0), SelectionColor);
			DrawText(canvas, item.X + 5.0, rowY, item.Width - 6.0, 16.0, item.Entries[size_t(row)], TextColor, false);
		}
		canvas->PopClip();
		break;
	}
	case PageItemKind::Label:
		DrawText(canvas, item.X, item.Y, item.Width, item.Height, item.Text, textColor, false);
		break;
	}
}

void HP2::FrontEndWindow::OnPaint(Canvas* canvas)
{
	canvas->FillRect(Rect::xywh(0.0, 0.0, GetWidth(), GetHeight()), WindowColor);
	if (Background)
	{
		canvas->PushClip(Rect::xywh(0.0, 0.0, 478.5, 409.5));
		canvas->DrawImage(Background, Rect::xywh(0.0, 0.0, double(Background->GetWidth()), double(Background->GetHeight())));
		canvas->PopClip();
	}
	if (Pages.empty())
		return;
	const Page& top = Pages.back();
	if (top.ShowTitle)
		DrawText(canvas, top.TitleX, top.TitleY, top.TitleWidth, top.TitleHeight, top.Title, TextColor, false);
	// The 2 is the offset of page items in GetItem's numbering.
	for (size_t i = 0; i < top.Items.size(); i++)
		DrawItem(canvas, top.Items[i], Pressed == int(i) + 2);
	// The shared button takes its text from the top page at each paint, so changing pages needs no
	// separate update.
	AcceptItem.Text = top.AcceptText;
	if (Pages.size() >= 2)
		DrawItem(canvas, BackItem, Pressed == 0);
	if (!top.AcceptText.empty())
		DrawItem(canvas, AcceptItem, Pressed == 1);

	TextSpanLayout instructions;
	instructions.AddText(top.Instructions, TextFont, TextColor);
	instructions.Layout(canvas, 408.0);
	instructions.SetPosition(Point(36.0, 489.125));
	instructions.DrawLayout(canvas);
}

// ---- Input

bool HP2::FrontEndWindow::OnMouseDown(const Point& pos, InputKey key)
{
	if (key != InputKey::LeftMouse)
		return false;
	int index = -1;
	PageItem* item = HitTest(pos, index);
	// A left click that hits nothing still counts as handled.
	if (!item)
		return true;
	if (item->Kind == PageItemKind::ListBox)
	{
		// With Y 100 and Top 3, a click at 135 gives 34 / 16, cut to 2, so row 5. A click below
		// the last entry leaves the selection alone.
		const int32_t row = item->Top + int32_t((pos.y - item->Y - 1.0) / 16.0);
		if (row >= 0 && size_t(row) < item->Entries.size())
			item->Selected = row;
	}
	else
	{
		// Pressing only marks the item; its action waits for the release. List boxes never get
		// here, so they select on the press and have no release step.
		Pressed = index;
		if (item->Kind == PageItemKind::Slider)
		{
			Dragging = true;
			SetSliderFromX(*item, pos.x);
		}
	}
	Update();
	return true;
}

void HP2::FrontEndWindow::OnMouseMove(const Point& pos)
{
	// The drag follows the pressed item without testing the pointer against it, so the slider
	// keeps moving when the pointer strays above or below.
	if (!Dragging || Pressed < 0)
		return;
	if (PageItem* item = GetItem(Pressed))
		SetSliderFromX(*item, pos.x);
}

bool HP2::FrontEndWindow::OnMouseUp(const Point& pos, InputKey key)
{
	if (key != InputKey::LeftMouse || Pressed < 0)
		return false;
	const int index = Pressed;
	// Cleared before any action runs, since an action may change the page stack and the number
	// would then mean another item.
	Pressed = -1;
	Dragging = false;
	PageItem* item = GetItem(index);
	// Releasing outside the item cancels the click. A slider keeps the value it was dragged to,
	// but its action is not run.
	if (item && item->Contains(pos.x, pos.y))
	{
		if (item->Kind == PageItemKind::CheckBox)
		{
			item->Checked = !item->Checked;
		}
		else if (item->Kind == PageItemKind::RadioButton)
		{
			// All radio buttons of a page form one group: checking one unchecks the rest. Their
			// own Action is not run here, unlike a button's.
			for (PageItem& other : Pages.back().Items)
			{
				if (other.Kind == PageItemKind::RadioButton)
					other.Checked = &other == item;
			}
			Sounds.PlayButton(false);
		}
		else if (item->Action)
		{
			// The action may replace the page that holds the item.
			std::function<void()> action = item->Action;
			action();
		}
	}
	Update();
	return true;
}

void HP2::FrontEndWindow::OnMouseLeave()
{
	if (Pressed < 0)
		return;
	// Forgets the press, so a later release does nothing. A slider keeps its last value.
	Pressed = -1;
	Dragging = false;
	Update();
}

bool HP2::FrontEndWindow::OnMouseWheel(const Point& pos, InputKey key)
{
	int index = -1;
	PageItem* item = HitTest(pos, index);
	if (!item || item->Kind != PageItemKind::ListBox)
		return false;
	// 0.0625 is 1/16, the row height. A box 100 high counts 6 full rows, so with 20 entries Top
	// can go up to 14; a list that fits stays at 0.
	const int32_t visible = std::max(1, int32_t(item->Height * 0.0625));
	const int32_t lastTop = std::max(0, int32_t(item->Entries.size()) - visible);
	const int32_t newTop = key == InputKey::MouseWheelUp ? item->Top - 1 : item->Top + 1;
	item->Top = std::clamp(newTop, 0, lastTop);
	Update();
	return true;
}

void HP2::FrontEndWindow::OnKeyDown(InputKey key)
{
	if (int(key) == EscapeKey)
	{
		if (Pages.size() >= 2)
			PopPage();
		else
			QuitFrontEnd();
	}
	else if (int(key) == EnterKey)
	{
		// Enter works only where the Accept button is shown, the same test GetItem makes.
		if (!Pages.empty() && !Pages.back().AcceptText.empty())
			AcceptPage();
	}
}

void HP2::FrontEndWindow::OnClose()
{
	// Replaces the base version, so closing this window clears Chosen and does not set Closed
	// here.
	Chosen = false;
	EndModal();
}

void HP2::FrontEndWindow::OnGeometryChanged()
{
	if (SizeFixed)
		return;
	const Size size = GetSize();
	if (size.width >= 479.0 && size.height >= 535.0)
	{
		// Set before the resizable flag changes, so a geometry change caused by that call returns
		// at the top. Until the window first reaches 479 by 535, it stays resizable.
		SizeFixed = true;
		if (DisplayWindow* window = GetDisplayWindow())
			window->SetResizable(false);
	}
}
