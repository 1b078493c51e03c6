/*
 * Shows the selected item's text and opens a popup list to choose another. Opening creates a popup
 * and a list filled with a copy of the items; a pick travels from the list's callbacks through
 * CommitListSelection to SetSelectedItem, which stores it and calls OnChanged. Open, Popup and
 * List describe the same popup and are set and cleared together. Every way of closing first makes
 * the popup and list forget this owner, since they may outlive the link.
 */
#include "widgets/controls/dropdown.h"
#include "widgets/controls/dropdownlist.h"
#include "widgets/core/canvas.h"

#include <algorithm>

Dropdown::Dropdown(Widget* parent) : Widget(parent)
{
	SetStyleClass("dropdown");
	SetFocus();
}

Dropdown::~Dropdown()
{
	if (Popup)
	{
		DropdownPopup* popup = Popup;
		// Both links are cut before hiding, so no late callback reaches a dropdown that is being
		// destroyed.
		List->ForgetOwner();
		popup->ForgetOwner();
		Popup = nullptr;
		List = nullptr;
		popup->Hide();
		popup->DeleteLater();
	}
}

Widget* Dropdown::GetPopup() const
{
	return Popup;
}

void Dropdown::AddItem(const std::string& text, int index)
{
	// An index outside the items, including one equal to their count, appends.
	if (index < 0 || index >= (int)Items.size())
	{
		Items.push_back(text);
	}
	else
	{
		Items.insert(Items.begin() + index, text);
		// Keeps the same item selected without a callback: with item 1 selected, an insertion at 0
		// makes it item 2.
		if (Selected >= index)
			Selected++;
	}

	if (Selected < 0 && !Items.empty())
		SetSelectedItem(0);
	// The open list has its own copy of the items, which is now out of date.
	if (Open)
		CloseDropdown();
	Update();
}

void Dropdown::SetSelectedItem(int index)
{
	if (index < 0)
		index = 0;
	// With no items this turns 0 into -1, which means no selection and an empty text.
	if (index >= (int)Items.size())
		index = (int)Items.size() - 1;
	if (index == Selected)
		return;

	Selected = index;
	ShownText = index >= 0 ? Items[(size_t)index] : std::string();
	if (OnChanged)
		OnChanged(index);
	// The callback may have closed the list.
	if (Open && List)
	{
		List->ScrollToItem(index);
		List->SetSelectedItem(index, false);
	}
	Update();
}

int Dropdown::VisibleRows() const
{
	int count = (int)Items.size();
	// A limit of 0 or less shows all rows; a limit of 8 shows 8 of 20 items, but all 5 of 5.
	return MaxVisibleItems > 0 && MaxVisibleItems < count ? MaxVisibleItems : count;
}

double Dropdown::ListHeight() const
{
	return VisibleRows() * ListView::RowHeight + 20.0;
}

bool Dropdown::OpenDropdown()
{
	if (Open || Items.empty())
		return false;
	Widget* window = Window();
	if (!window)
		return false;

	Open = true;
	Popup = new DropdownPopup(window, this);
	DropdownList* list = new DropdownList(Popup, this);
	List = list;
	for (const std::string& item : Items)
		list->AddItem(item, -1, 0);
	list->SetSelectedItem(Selected, true);

	// A pick in the list closes it from inside the list's own handler; the
	// callbacks reach the dropdown only while the list still serves it.
	list->OnActivated = [list]() {
		if (Dropdown* owner = list->GetOwner())
			owner->CommitListSelection();
	};
	list->OnChanged = [list](int) {
		if (Dropdown* owner = list->GetOwner())
			owner->CommitListSelection();
	};

	list->SetFrameGeometry(Rect::xywh(0.0, 0.0, GetNoncontentLeft() + GetWidth() + GetNoncontentRight(), ListHeight()));
	// Places the popup before it is shown; this works only because Open and Popup are already set.
	OnGeometryChanged();
	Popup->Show();
	list->ScrollToItem(Selected);
	return true;
}

bool Dropdown::CloseDropdown()
{
	if (!Open || !Popup)
		return false;

	bool focusInside = false;
	// Must be asked before DismissPopup, which clears Popup.
	if (Widget* focus = GetFocusWidget())
		focusInside = focus == Popup || Popup->IsAncestorOf(focus);
	DismissPopup();

	// The keyboard must not stay with a list that is going away.
	if (focusInside)
		SetFocus();
	Update();
	return true;
}

void Dropdown::DismissPopup()
{
	// The local keeps the popup reachable after the members are cleared; clearing them first makes
	// a nested close return early.
	DropdownPopup* popup = Popup;
	List->ForgetOwner();
	popup->ForgetOwner();
	Popup = nullptr;
	List = nullptr;
	Open = false;

	// Out of sight and out of the hit test now; deleted from the loop, since
	// this may run inside the list's own event handler.
	popup->Hide();
	popup->OnWindowClose();
}

void Dropdown::OnPopupDestroyed()
{
	// The popup is already going away here, so it is neither hidden nor closed again.
	if (List)
		List->ForgetOwner();
	Popup = nullptr;
	List = nullptr;
	Open = false;
}

void Dropdown::CommitListSelection()
{
	// OnChanged may close the list during this call; CloseDropdown then finds nothing open and
	// returns false.
	if (List)
		SetSelectedItem(List->GetSelectedItem());
	CloseDropdown();
	SetFocus();
}

double Dropdown::GetPreferredWidth()
{
	Canvas* canvas = GetCanvas();
	std::shared_ptr<Font> font = GetFont();
	double widest = 0.0;
	for (const std::string& item : Items)
		widest = std::max(widest, canvas->MeasureText(font, item).width);
	return widest + 10.0 + 16.0;
}

void Dropdown::OnPaint(Canvas* canvas)
{
	const double w = GetWidth();
	const double h = GetHeight();
	std::shared_ptr<Font> font = GetFont();
	struct VerticalTextAlign v = canvas->VerticalTextAlign(font);
	canvas->DrawText(font, Point(7.0, (h - (v.bottom - v.top)) / 2.0 + v.baseline), ShownText, GetStyleColor("color"));

	if (std::shared_ptr<Image> arrow = GetStyleImage("arrow-image"))
	{
		double aw = GetStyleDouble("arrow-image-width");
		double ah = GetStyleDouble("arrow-image-height");
		canvas->DrawImage(arrow, Rect::xywh(w - aw, (h - ah) / 2.0, aw, ah));
	}
	else
	{
		Colorf color = GetStyleColor("arrow-color");
		// The drawn arrow is 8 high and centred: a height of 20 gives a top of 6 and a tip at 14.
		double top = (h - 8.0) / 2.0;
		Point a(w - 3.0, top);
		Point b(w - 11.0, top);
		Point c(w - 7.0, top + 8.0);
		canvas->DrawLine(a, b, color);
		canvas->DrawLine(b, c, color);
		canvas->DrawLine(c, a, color);
	}
}

bool Dropdown::OnMouseDown(const Point& pos, InputKey key)
{
	(void)pos;
	if (key != InputKey::LeftMouse)
		return false;
	if (Open)
	{
		CloseDropdown();
		SetFocus();
	}
	else
	{
		SetFocus();
		OpenDropdown();
	}
	return true;
}

void Dropdown::OnKeyDown(InputKey key)
{
	const int count = (int)Items.size();
	// Without a limit a page is the whole list, so one page key reaches the first or last item.
	const int step = MaxVisibleItems != 0 ? MaxVisibleItems : count;
	switch (key)
	{
	case InputKey::Enter:
	case InputKey::Space:
		if (Open)
			CloseDropdown();
		else
			OpenDropdown();
		break;
	case InputKey::PageUp: SetSelectedItem(Selected - step); break;
	case InputKey::PageDown: SetSelectedItem(Selected + step); break;
	// The keys rely on the clamping in SetSelectedItem: count becomes the last index, and 2 - 8
	// becomes 0.
	case InputKey::End: SetSelectedItem(count); break;
	case InputKey::Home: SetSelectedItem(0); break;
	case InputKey::Up: SetSelectedItem(Selected - 1); break;
	case InputKey::Down: SetSelectedItem(Selected + 1); break;
	default: break;
	}
}

void Dropdown::OnGeometryChanged()
{
	if (!Open || !Popup)
		return;

	Widget* window = Popup->Parent();
	Point p = MapTo(window, Point(0.0, 0.0));
	double left = GetNoncontentLeft();
	double x = p.x - left;
	double height = ListHeight();
	// The list overlaps the dropdown's frame by one unit. With p.y = 300, height 20, borders of 3
	// and a list of 120, it starts at 322 below or at 178 above.
	double y = DropBelow ? p.y + GetHeight() + GetNoncontentBottom() - 1.0 : p.y - (GetNoncontentTop() + height - 1.0);
	Popup->SetFrameGeometry(Rect::xywh(x, y, left + GetWidth() + GetNoncontentRight(), height));
}

bool Dropdown::PointerInPopup() const
{
	Widget* hover = GetHoverWidget();
	return Popup && hover && (hover == Popup || Popup->IsAncestorOf(hover));
}

void Dropdown::OnLostFocus()
{
	if (!Open || !Popup)
		return;
	// A press inside the list moves the focus there: the list stays open.
	if (PointerInPopup())
		return;
	CloseDropdown();
}

void Dropdown::OnListLostFocus()
{
	// A press on the dropdown itself closes the list through its own
	// handler; a press elsewhere takes the focus away from both.
	if (!Open || !Popup || PointerInPopup() || GetHoverWidget() == this)
		return;
	// CloseDropdown is not used here, as it could pull the focus back from the widget that the
	// user has just chosen.
	DismissPopup();
	Update();
}
