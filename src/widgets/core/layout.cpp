/*
 * Measures and places widgets in a column or a row. The base class keeps the items in order,
 * together with a second list of those it created, which decides what the destructor deletes. Both
 * boxes work alike: the gaps and the outer sizes of the ordinary items are added up, and what is
 * left of the owner's size is split evenly among the stretch items. Sizes can be asked for without
 * an owner, but Update places nothing until there is one.
 */
#include "widgets/core/layout.h"
#include "widgets/core/widget.h"

#include <algorithm>

Layout::Layout(Widget* owner) : OwnerObj(owner)
{
}

Layout::~Layout()
{
	// Only items we made and nobody adopted are ours; adopted ones go with
	// their parent.
	for (Widget* item : MadeItems)
	{
		// Reads the item, so one deleted earlier must have been taken out through RemoveItem
		// first.
		if (!item->Parent())
			delete item;
	}
}

void Layout::AddWidget(Widget* widget)
{
	if (!widget)
		return;
	Items.push_back(widget);
	// Without an owner the widget keeps its parent until SetOwner is called.
	if (OwnerObj)
		widget->SetParent(OwnerObj);
}

void Layout::AddLayout(Layout* layout)
{
	if (!layout)
		return;
	// The wrapper lets a nested layout be measured and placed like any other item.
	Widget* wrapper = new Widget(nullptr, WidgetType::Child);
	wrapper->SetLayout(layout);
	if (OwnerObj)
		wrapper->SetParent(OwnerObj);
	MadeItems.push_back(wrapper);
	Items.push_back(wrapper);
}

void Layout::AddStretch()
{
	Widget* stretch = new Stretch();
	MadeItems.push_back(stretch);
	Items.push_back(stretch);
}

void Layout::SetOwner(Widget* owner)
{
	OwnerObj = owner;
	if (OwnerObj)
	{
		for (Widget* item : Items)
			item->SetParent(OwnerObj);
	}
}

void Layout::RemoveItem(Widget* widget)
{
	// Taken from both lists, so that neither a later pass nor the destructor touches the widget.
	// It is not deleted here.
	Items.erase(std::remove(Items.begin(), Items.end(), widget), Items.end());
	MadeItems.erase(std::remove(MadeItems.begin(), MadeItems.end(), widget), MadeItems.end());
}

double Layout::OuterPreferredWidth(Widget* item)
{
	double w = item->GetFixedWidth() ? *item->GetFixedWidth() : item->GetPreferredWidth();
	return item->GetNoncontentLeft() + w + item->GetNoncontentRight();
}

double Layout::OuterPreferredHeight(Widget* item, double width)
{
	double h = item->GetFixedHeight() ? *item->GetFixedHeight() : item->GetPreferredHeight(width);
	return item->GetNoncontentTop() + h + item->GetNoncontentBottom();
}

double Layout::OuterMinimumHeight(Widget* item)
{
	double h = item->GetFixedHeight() ? *item->GetFixedHeight() : item->GetMinimumHeight();
	return item->GetNoncontentTop() + h + item->GetNoncontentBottom();
}

bool Layout::IsStretch(Widget* item)
{
	return item->GetStretching();
}

double Layout::Gaps() const
{
	// Three items with spacing 4 have two gaps, 8 in all. The empty case is separate because
	// size() - 1 would wrap.
	return Items.empty() ? 0.0 : Spacing * (double)(Items.size() - 1);
}

VBoxLayout::VBoxLayout(Widget* owner) : Layout(owner)
{
	Spacing = 4.0;
}

double VBoxLayout::GetPreferredWidth()
{
	double width = 0.0;
	for (Widget* item : Items)
		width = std::max(width, OuterPreferredWidth(item));
	return width;
}

double VBoxLayout::GetPreferredHeight(double width)
{
	// Stretch items count with their own preferred height here; only Update gives them a share.
	double height = Gaps();
	for (Widget* item : Items)
		height += OuterPreferredHeight(item, width);
	return height;
}

double VBoxLayout::GetMinimumHeight()
{
	double height = Gaps();
	for (Widget* item : Items)
		height += OuterMinimumHeight(item);
	return height;
}

void VBoxLayout::Update()
{
	if (Items.empty() || !OwnerObj)
		return;

	Size content = OwnerObj->GetSize();
	double used = Gaps();
	int stretchCount = 0;
	for (Widget* item : Items)
	{
		if (IsStretch(item))
			stretchCount++;
		else
			used += OuterPreferredHeight(item, content.width);
	}
	// With height 100, spacing 4 and items of 20, stretch and 30, used is 58 and the share 42. The
	// items then start at 0, 24 and 70 and end at 100.
	double share = stretchCount > 0 ? (content.height - used) / stretchCount : 0.0;

	// The list is copied: placing an item runs its code, which must not
	// invalidate the walk.
	std::vector<Widget*> items = Items;
	double y = 0.0;
	for (Widget* item : items)
	{
		double h = IsStretch(item) ? share : OuterPreferredHeight(item, content.width);
		item->SetFrameGeometry(Rect::xywh(0.0, y, content.width, h));
		y += h + Spacing;
	}
}

HBoxLayout::HBoxLayout(Widget* owner) : Layout(owner)
{
	Spacing = 4.0;
}

double HBoxLayout::GetPreferredWidth()
{
	double width = Gaps();
	for (Widget* item : Items)
		width += OuterPreferredWidth(item);
	return width;
}

// An item's height can depend on its width, so this repeats the split that Update makes for the
// given width.
double HBoxLayout::GetPreferredHeight(double width)
{
	if (Items.empty())
		return 0.0;

	double used = Gaps();
	int stretchCount = 0;
	for (Widget* item : Items)
	{
		if (IsStretch(item))
			stretchCount++;
		else
			used += OuterPreferredWidth(item);
	}
	double share = stretchCount > 0 ? (width - used) / stretchCount : 0.0;

	double height = 0.0;
	for (Widget* item : Items)
	{
		double c;
		// The share is an outer width, while the height is asked for a content width: a share of
		// 42 with 5 on either side leaves 32.
		if (IsStretch(item))
			c = std::max(0.0, share - (item->GetNoncontentRight() + item->GetNoncontentLeft()));
		else
			c = item->GetFixedWidth() ? *item->GetFixedWidth() : item->GetPreferredWidth();
		height = std::max(height, OuterPreferredHeight(item, c));
	}
	return height;
}

double HBoxLayout::GetMinimumHeight()
{
	// Items stand side by side, so the tallest one decides and the gaps don't count.
	double height = 0.0;
	for (Widget* item : Items)
		height = std::max(height, OuterMinimumHeight(item));
	return height;
}

void HBoxLayout::Update()
{
	if (Items.empty() || !OwnerObj)
		return;

	Size content = OwnerObj->GetSize();
	double used = Gaps();
	int stretchCount = 0;
	for (Widget* item : Items)
	{
		if (IsStretch(item))
			stretchCount++;
		else
			used += OuterPreferredWidth(item);
	}
	double share = stretchCount > 0 ? (content.width - used) / stretchCount : 0.0;

	// Copied for the same reason as in VBoxLayout::Update.
	std::vector<Widget*> items = Items;
	double x = 0.0;
	for (Widget* item : items)
	{
		double w = IsStretch(item) ? share : OuterPreferredWidth(item);
		item->SetFrameGeometry(Rect::xywh(x, 0.0, w, content.height));
		x += w + Spacing;
	}
}
