#pragma once

#include "widgets/core/widget.h"

#include <functional>
#include <string>
#include <vector>

class DropdownList;
class DropdownPopup;

// A box that shows the selected entry of a list of strings and, when opened,
// a list just below (or above) itself to pick another from. The list lives in
// an overlay child of the dropdown's top-level window widget; closing it
// hides the overlay at once and deletes it from the message loop, so it may
// close from inside the list's own handlers.
class Dropdown : public Widget
{
public:
	explicit Dropdown(Widget* parent = nullptr);
	~Dropdown() override;

	// Appended when index is negative or past the end, otherwise inserted
	// before item index (the selection stays on its item). The first item
	// becomes the selection. Closes an open list.
	void AddItem(const std::string& text, int index = -1);
	// Clamped to the items (-1 without items); OnChanged when it changed.
	void SetSelectedItem(int index);
	int GetSelectedItem() const { return Selected; }
	// The selected item's text, empty when nothing is selected.
	const std::string& GetText() const { return ShownText; }
	int GetItemCount() const { return (int)Items.size(); }

	// 0 shows every item; more items than this scroll.
	void SetMaxVisibleItems(int count) { MaxVisibleItems = count; }
	int GetMaxVisibleItems() const { return MaxVisibleItems; }
	// False opens the list above the dropdown.
	void SetDropBelow(bool value) { DropBelow = value; }

	// False when already open, without items or outside a window.
	bool OpenDropdown();
	// False when not open.
	bool CloseDropdown();
	// Takes the list's selected row, closes the list and takes the focus.
	void CommitListSelection();

	bool IsOpen() const { return Open; }
	Widget* GetPopup() const;
	DropdownList* GetList() const { return List; }

	std::function<void(int)> OnChanged;

	double GetPreferredWidth() override;
	double GetMinimumHeight() override { return 22.0; }
	void OnPaint(Canvas* canvas) override;
	bool OnMouseDown(const Point& pos, InputKey key) override;
	void OnKeyDown(InputKey key) override;
	void OnGeometryChanged() override;
	void OnLostFocus() override;

private:
	int VisibleRows() const;
	double ListHeight() const;
	// The popup went away with its window before the dropdown closed it.
	void OnPopupDestroyed();
	// Forgets the popup, hides it and has the loop delete it.
	void DismissPopup();
	// The focus is leaving the open list.
	void OnListLostFocus();
	bool PointerInPopup() const;

	std::vector<std::string> Items;
	int Selected = -1;
	std::string ShownText;
	bool Open = false;
	DropdownPopup* Popup = nullptr;
	DropdownList* List = nullptr;
	int MaxVisibleItems = 0;
	bool DropBelow = true;

	friend class DropdownPopup;
	friend class DropdownList;
};
