#pragma once

#include "widgets/controls/listview.h"

class Dropdown;

// The overlay that holds an open dropdown's list: a plain child of the
// dropdown's top-level window widget, drawn over the other widgets. It and
// its dropdown forget each other when either goes first.
class DropdownPopup : public Widget
{
public:
	DropdownPopup(Widget* window, Dropdown* owner);
	~DropdownPopup() override;

	Dropdown* GetOwner() const { return Owner; }
	// Called by the dropdown when it closes the popup or goes away.
	void ForgetOwner();

private:
	Dropdown* Owner = nullptr;
};

// The list of an open dropdown. Keys pressed in it go to the dropdown.
class DropdownList : public ListView
{
public:
	DropdownList(Widget* parent, Dropdown* owner);
	~DropdownList() override;

	Dropdown* GetOwner() const { return Owner; }
	void ForgetOwner() { Owner = nullptr; }

	void OnKeyDown(InputKey key) override;

protected:
	// The focus left the list for a widget elsewhere: the list closes.
	void OnBodyLostFocus() override;

private:
	Dropdown* Owner = nullptr;
};
