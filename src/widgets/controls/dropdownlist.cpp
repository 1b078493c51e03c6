/*
 * The popup and the list each keep a pointer back to their dropdown, and the destructor notice,
 * keys and focus loss reach it only while that pointer is set, so ForgetOwner cuts them off.
 */
#include "widgets/controls/dropdownlist.h"
#include "widgets/controls/dropdown.h"

DropdownPopup::DropdownPopup(Widget* window, Dropdown* owner) : Widget(window), Owner(owner)
{
}

DropdownPopup::~DropdownPopup()
{
	if (Owner)
		Owner->OnPopupDestroyed();
}

void DropdownPopup::ForgetOwner()
{
	Owner = nullptr;
}

DropdownList::DropdownList(Widget* parent, Dropdown* owner) : ListView(parent), Owner(owner)
{
}

DropdownList::~DropdownList() = default;

void DropdownList::OnKeyDown(InputKey key)
{
	// A closed list waiting to be deleted no longer serves its dropdown.
	if (Owner)
		Owner->OnKeyDown(key);
}

void DropdownList::OnBodyLostFocus()
{
	if (Owner)
		Owner->OnListLostFocus();
}
