#pragma once

#include "widgets/core/widget.h"

#include <vector>

// Box layouts: a layout installed on a widget (Widget::SetLayout) answers the
// widget's preferred and minimum sizes and places its children whenever the
// widget's frame changes. Items are widgets, nested layouts (each wrapped in a
// plain widget) and stretch items, which share the room the others leave.
//
// Ownership: the widget a layout is installed on deletes the layout with
// itself; a layout deletes the items it made itself (stretch items and the
// wrappers of nested layouts) that never got a parent. Items that are
// children of the owner are deleted with the owner as its children.
class Layout
{
public:
	explicit Layout(Widget* owner = nullptr);
	virtual ~Layout();

	Layout(const Layout&) = delete;
	Layout& operator=(const Layout&) = delete;

	virtual double GetPreferredWidth() = 0;
	virtual double GetPreferredHeight(double width) = 0;
	virtual double GetMinimumHeight() = 0;
	// Places the items in the owner's content rectangle.
	virtual void Update() = 0;

	// Null does nothing. The widget becomes a child of the owner when there
	// is one.
	void AddWidget(Widget* widget);
	// Null does nothing. Wraps the layout in a plain child widget.
	void AddLayout(Layout* layout);
	// A stretch item; it gets no parent now (SetOwner gives it one).
	void AddStretch();
	void SetSpacing(double spacing) { Spacing = spacing; }
	double GetSpacing() const { return Spacing; }

	// Called by Widget::SetLayout: every item so far becomes a child of it.
	void SetOwner(Widget* owner);
	Widget* GetOwner() const { return OwnerObj; }

	const std::vector<Widget*>& GetItems() const { return Items; }
	// Forgets an item that is going away.
	void RemoveItem(Widget* widget);

protected:
	// Outer sizes of an item: its own size (or fixed size) plus its
	// noncontent sizes.
	static double OuterPreferredWidth(Widget* item);
	static double OuterPreferredHeight(Widget* item, double width);
	static double OuterMinimumHeight(Widget* item);
	static bool IsStretch(Widget* item);
	double Gaps() const;

	std::vector<Widget*> Items;
	Widget* OwnerObj = nullptr;
	double Spacing = 0.0;

private:
	// Items this layout made itself.
	std::vector<Widget*> MadeItems;
};

// Stacks the items from top to bottom, each as wide as the owner's content.
class VBoxLayout : public Layout
{
public:
	explicit VBoxLayout(Widget* owner = nullptr);

	double GetPreferredWidth() override;
	double GetPreferredHeight(double width) override;
	double GetMinimumHeight() override;
	void Update() override;
};

// Places the items from left to right, each as tall as the owner's content.
class HBoxLayout : public Layout
{
public:
	explicit HBoxLayout(Widget* owner = nullptr);

	double GetPreferredWidth() override;
	double GetPreferredHeight(double width) override;
	double GetMinimumHeight() override;
	void Update() override;
};

// A stretch item: a plain child widget with its stretch flag set.
class Stretch : public Widget
{
public:
	Stretch() : Widget(nullptr, WidgetType::Child) { SetStretching(true); }
};
