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
// the header's column widths place the cells even while it is hidden.
//
// The selection is a row index, 0 while there are no rows. Removing rows
// keeps the selection on the row it named; removing the selected row itself
// selects row 0.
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
	// Nothing for the current selection or an index outside the rows.
	void SetSelectedItem(int index, bool notify);
	void ScrollToItem(int index);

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
	void SelectByUser(int index);

	ListViewHeader* Header = nullptr;
	ListViewBody* Body = nullptr;
	Scrollbar* ScrollbarObj = nullptr;
	std::vector<std::vector<std::string>> Rows;
	int Selected = 0;

	friend class ListViewBody;
};
