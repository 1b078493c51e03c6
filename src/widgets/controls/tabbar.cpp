/*
 * Lays out a row of tabs sized by their content and keeps at most one of them active. A press on a
 * tab runs its OnClick, which AddTab points at OnTabClicked; that moves the active state and then
 * tells the owner, while SetCurrentIndex makes the same switch silently. Tabs are addressed by
 * their place in the list, and -1 stands for none.
 */
#include "widgets/controls/tabbar.h"
#include "widgets/core/canvas.h"
#include "widgets/core/image.h"
#include "widgets/core/textspanlayout.h"

#include <algorithm>

// The label.

TabBarTabLabel::TabBarTabLabel(Widget* parent) : Widget(parent)
{
}

void TabBarTabLabel::SetText(const std::string& text)
{
	if (Text == text)
		return;
	Text = text;
	Update();
}

// The colour plays no part in measuring. The spare unit keeps the box wider than the text, so
// OnPaint's layout at this width has some slack.
double TabBarTabLabel::GetPreferredWidth()
{
	TextSpanLayout layout;
	layout.AddText(Text, GetFont(), Colorf(0.0f, 0.0f, 0.0f, 1.0f), -1);
	return layout.GetPreferredSize(GetCanvas()).width + 1.0;
}

double TabBarTabLabel::GetMinimumHeight()
{
	TextSpanLayout layout;
	layout.AddText(Text, GetFont(), Colorf(0.0f, 0.0f, 0.0f, 1.0f), -1);
	return layout.GetPreferredSize(GetCanvas()).height + 1.0;
}

void TabBarTabLabel::OnPaint(Canvas* canvas)
{
	TextSpanLayout layout;
	layout.AddText(Text, GetFont(), GetStyleColor("color"), -1);
	layout.Layout(canvas, GetWidth());
	// Centring needs the height that Layout has just computed.
	layout.SetPosition(Point(0.0, (GetHeight() - layout.GetSize().height) / 2.0));
	layout.DrawLayout(canvas);
}

// The icon.

TabBarTabIcon::TabBarTabIcon(Widget* parent) : Widget(parent)
{
}

void TabBarTabIcon::SetImage(std::shared_ptr<Image> image)
{
	// Compares pointers, so an image changed in place causes no repaint here.
	if (ImageObj == image)
		return;
	ImageObj = std::move(image);
	Update();
}

double TabBarTabIcon::GetPreferredWidth()
{
	return ImageObj ? (double)ImageObj->GetWidth() : 0.0;
}

double TabBarTabIcon::GetMinimumHeight()
{
	return ImageObj ? (double)ImageObj->GetHeight() : 0.0;
}

void TabBarTabIcon::OnPaint(Canvas* canvas)
{
	if (!ImageObj)
		return;
	double w = ImageObj->GetWidth();
	double h = ImageObj->GetHeight();
	// The offset turns negative for an image larger than the box: 48 in a box of 32 starts at -8.
	canvas->DrawImage(ImageObj, Point((GetWidth() - w) / 2.0, (GetHeight() - h) / 2.0));
}

// One tab.

TabBarTab::TabBarTab(Widget* parent) : Widget(parent)
{
	SetStyleClass("tabbar-tab");
}

TabBarTab::~TabBarTab() = default;

void TabBarTab::SetIcon(const std::shared_ptr<Image>& icon)
{
	if (!icon)
	{
		if (Icon)
		{
			delete Icon;
			Icon = nullptr;
			OnGeometryChanged();
		}
		return;
	}
	if (!Icon)
	{
		Icon = new TabBarTabIcon(this);
		// The label moves by 37 when an icon comes or goes. Swapping one image for another needs
		// no layout, as the icon box has a fixed size.
		OnGeometryChanged();
	}
	Icon->SetImage(icon);
}

void TabBarTab::SetText(const std::string& text)
{
	if (text.empty())
	{
		if (Label)
		{
			delete Label;
			Label = nullptr;
		}
		OnGeometryChanged();
		return;
	}
	if (!Label)
	{
		Label = new TabBarTabLabel(this);
		OnGeometryChanged();
	}
	Label->SetText(text);
}

void TabBarTab::SetActive(bool value)
{
	if (Active == value)
		return;
	Active = value;
	SetStyleState(value ? "active" : "");
}

double TabBarTab::GetPreferredWidth()
{
	// 32 for the icon and a gap of 5, the same 37 at which OnGeometryChanged starts the label; the
	// two must agree. With a label of 60 this gives 97.
	return (Icon ? 37.0 : 0.0) + (Label ? Label->GetPreferredWidth() : 0.0);
}

bool TabBarTab::OnMouseDown(const Point& pos, InputKey key)
{
	(void)pos;
	(void)key;
	if (OnClick)
		OnClick();
	return true;
}

bool TabBarTab::OnMouseUp(const Point& pos, InputKey key)
{
	(void)pos;
	(void)key;
	return true;
}

void TabBarTab::OnMouseMove(const Point& pos)
{
	(void)pos;
	if (GetStyleState().empty())
		SetStyleState("hover");
}

void TabBarTab::OnMouseLeave()
{
	if (GetStyleState() == "hover")
		SetStyleState("");
	Update();
}

void TabBarTab::OnGeometryChanged()
{
	const double w = GetWidth();
	const double h = GetHeight();
	double x = 0.0;
	if (Icon)
	{
		Icon->SetFrameGeometry(Rect::xywh(0.0, (h - 32.0) / 2.0, 32.0, 32.0));
		x = 37.0;
	}
	if (Label)
	{
		double lh = Label->GetMinimumHeight();
		Label->SetFrameGeometry(Rect::xywh(x, (h - lh) / 2.0, std::max(0.0, w - x), lh));
	}
}

// The spacers.

TabBarSpacer::TabBarSpacer(Widget* parent) : Widget(parent)
{
	SetStyleClass("tabbar-spacer");
}

// The bar.

TabBar::TabBar(Widget* parent) : Widget(parent)
{
	SetStyleClass("tabbar");
	LeftSpacer = new TabBarSpacer(this);
	RightSpacer = new TabBarSpacer(this);
}

TabBar::~TabBar() = default;

int TabBar::AddTab(const std::shared_ptr<Image>& icon, const std::string& label)
{
	auto* tab = new TabBarTab(this);
	tab->SetIcon(icon);
	tab->SetText(label);
	tab->OnClick = [this, tab]() { OnTabClicked(tab); };
	Tabs.push_back(tab);

	int index = (int)Tabs.size() - 1;
	if (CurrentIndex == -1)
	{
		CurrentIndex = index;
		tab->SetActive(true);
	}
	OnGeometryChanged();
	return index;
}

void TabBar::SetCurrentIndex(int index)
{
	if (index < 0 || index >= (int)Tabs.size() || index == CurrentIndex)
		return;
	if (CurrentIndex != -1)
		Tabs[(size_t)CurrentIndex]->SetActive(false);
	CurrentIndex = index;
	Tabs[(size_t)index]->SetActive(true);
}

void TabBar::OnTabClicked(TabBarTab* tab)
{
	auto it = std::find(Tabs.begin(), Tabs.end(), tab);
	int index = it == Tabs.end() ? -1 : (int)(it - Tabs.begin());
	if (index == CurrentIndex)
		return;
	if (CurrentIndex != -1)
		Tabs[(size_t)CurrentIndex]->SetActive(false);
	CurrentIndex = index;
	if (index != -1)
		Tabs[(size_t)index]->SetActive(true);
	// Runs last, so a handler reads the new index.
	if (OnCurrentChanged)
		OnCurrentChanged();
}

void TabBar::OnGeometryChanged()
{
	const double w = GetWidth();
	const double h = GetHeight();
	double spacer = GetStyleDouble("spacer-left");
	LeftSpacer->SetFrameGeometry(Rect::xywh(0.0, 0.0, spacer, h));
	double x = spacer;
	for (TabBarTab* tab : Tabs)
	{
		// The preferred width covers the content only, so the frame adds the non-content space on
		// both sides. Tabs are not shrunk to fit: in a bar of 300 with a left spacer of 10 and
		// tabs of 100 and 120, they start at 10 and 110 and the right spacer gets 70; when the
		// tabs overrun the bar it gets 0.
		double tw = tab->GetPreferredWidth() + tab->GetNoncontentLeft() + tab->GetNoncontentRight();
		tab->SetFrameGeometry(Rect::xywh(x, 0.0, tw, h));
		x += tw;
	}
	RightSpacer->SetFrameGeometry(Rect::xywh(x, 0.0, std::max(0.0, w - x), h));
}
