#pragma once

#include "widgets/core/widget.h"

#include <functional>
#include <string>
#include <vector>

class ListView;
class Scrollbar;

// The column titles above a list view's rows (hidden unless asked for).
class ListViewHeader : public Widget
{
public:
	struct Column
	{
		std::string text;
		double width = 0.0;
	};

	explicit ListViewHeader(Widget* parent);

	const std::vector<Column>& GetColumns() const { return Columns; }

	double GetMinimumHeight() override { return 20.0; }
	void OnPaint(Canvas* canvas) override;

private:
	std::vector<Column> Columns;

	friend class ListView;
};

// The area that shows the rows; it passes its keys to the list view.
class ListViewBody : public Widget
{
public:
	ListViewBody(Widget* parent, ListView* view);

	void OnPaint(Canvas* canvas) override;
	bool OnMouseDown(const Point& pos, InputKey key) override;
	bool OnMouseDoubleclick(const Point& pos, InputKey key) override;
	bool OnMouseWheel(const Point& pos, InputKey key) override;
	void OnKeyDown(InputKey key) override;
	void OnLostFocus() override;

private:
	ListView* View = nullptr;
};

// Rows of text cells in columns, 20 units high, one row selected, with a
// vertical scrollbar, an optional column header, keyboard navigation and
// activation (Enter or a double click). Cell j of a row belongs to column j;
// the header's column widths place the cells even while it is hidden. A cell
// wider than its column is cut short with "…".
//
// The selection is a row index, 0 while there are no rows. Removing rows
// keeps the selection on the row it named; removing the selected row itself
// selects row 0. ClearSelection leaves no row selected (index -1) until the
// user or SetSelectedItem picks one.
//
// With multi-select on, several rows can be selected: a click selects its
// row alone, Ctrl with a click adds the row or takes it away, Shift with a
// click (or with a key that moves the selection) selects every row from the
// anchor (the row last clicked without Shift) to this one, Ctrl and Shift
// together add that range. The selected item is then the row the user moved
// to last, and OnChanged hears of it whenever the rows selected change. A
// double click with Ctrl or Shift held, or on another row than the press
// before it, counts as one more click.
class ListView : public Widget
{
public:
	static constexpr double RowHeight = 20.0;

	explicit ListView(Widget* parent = nullptr);
	~ListView() override;

	// A row with column + 1 cells, the text in the last. Appended when index
	// is negative or past the end, otherwise inserted before row index.
	void AddItem(const std::string& text, int index = -1, int column = 0);
	void AddItem(const std::vector<std::string>& cells, int index = -1);
	// A negative index removes the last row; an index past the end nothing.
	void RemoveItem(int index = -1);
	// Grows the header to index + 1 columns when needed.
	void SetColumn(int index, const std::string& text, double width);
	void ShowHeader(bool value);
	// Nothing for the current selection or an index outside the rows. With
	// multi-select on the row becomes the only one selected.
	void SetSelectedItem(int index, bool notify);
	// No row selected; the owner hears nothing of it.
	void ClearSelection();
	void ScrollToItem(int index);

	// Off at first. Turning it either way leaves the selected item selected
	// alone.
	void SetMultiSelect(bool enable);
	bool IsMultiSelect() const { return MultiSelect; }
	// The selected rows in ascending order.
	std::vector<int> GetSelectedItems() const;
	bool IsItemSelected(int index) const;

	// -1 when no row is selected.
	int GetSelectedItem() const { return Selected; }
	int GetItemCount() const { return (int)Rows.size(); }
	const std::vector<std::string>& GetItem(int index) const { return Rows.at(index); }

	ListViewHeader* GetHeader() const { return Header; }
	ListViewBody* GetBody() const { return Body; }
	Scrollbar* GetScrollbar() const { return ScrollbarObj; }

	// The new selected row, after the user changed it.
	std::function<void(int)> OnChanged;
	// Enter or a double click.
	std::function<void()> OnActivated;

	double GetPreferredWidth() override;
	double GetMinimumHeight() override;
	void OnKeyDown(InputKey key) override;
	void OnGeometryChanged() override;

protected:
	// The rows' area lost the keyboard focus.
	virtual void OnBodyLostFocus() {}

private:
	void RefreshScrollRange();
	// Selects a row for the user: notification, then the row scrolls into view.
	// With multi-select on, Shift held extends the selection from the anchor.
	void SelectByUser(int index);
	// A multi-select choice of the user: the row alone, toggled (Ctrl) or the
	// range from the anchor (Shift), added to the rest when both are held.
	// Notifies when anything changed.
	void ChooseRows(int index, bool toggle, bool range);
	// The row under a point of the body, or -1.
	int RowAt(const Point& pos) const;

	ListViewHeader* Header = nullptr;
	ListViewBody* Body = nullptr;
	Scrollbar* ScrollbarObj = nullptr;
	std::vector<std::vector<std::string>> Rows;
	int Selected = 0;
	bool MultiSelect = false;
	// With multi-select on: a mark for each row, and the anchor of Shift's
	// ranges (-1 for none).
	std::vector<char> Marked;
	int Anchor = -1;
	// The row the last press in the body landed on.
	int PressedRow = -1;

	friend class ListViewBody;
};
