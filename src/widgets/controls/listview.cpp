/*
 * Shows rows of text cells under optional column titles and turns clicks, the wheel and keys into
 * a selection and a scroll position. The body widget holds no rows: it paints from the view's rows
 * and the header's columns, and sends presses and keys back to the view. The scroll position lives
 * in the scrollbar, where painting, hit testing and ScrollToItem read it. Rows and Marked must
 * keep the same length, in single-select mode too, since both are indexed by row. A change in the
 * number of rows or in the body's height has to be followed by RefreshScrollRange.
 */
#include "widgets/controls/listview.h"
#include "widgets/controls/scrollbar.h"
#include "widgets/core/canvas.h"

#include <algorithm>
#include <cmath>

// The header.

ListViewHeader::ListViewHeader(Widget* parent) : Widget(parent)
{
	SetStyleClass("listview-header");
	// One column exists from the start, so the first cell of each row is drawn even if SetColumn
	// is never called; its width of 0 does no harm because the last column takes the rest of the
	// body.
	Columns.push_back(Column());
}

void ListViewHeader::OnPaint(Canvas* canvas)
{
	std::shared_ptr<Font> font = GetFont();
	Colorf color = GetStyleColor("color");
	double x = 0.0;
	for (const Column& column : Columns)
	{
		canvas->DrawText(font, Point(x, 15.0), column.text, color);
		x += column.width;
	}
}

// The body.

ListViewBody::ListViewBody(Widget* parent, ListView* view) : Widget(parent), View(view)
{
	SetStyleClass("listview-body");
}

void ListViewBody::OnPaint(Canvas* canvas)
{
	const double w = GetWidth();
	const double h = GetHeight();
	const Colorf color = GetStyleColor("color");
	const Colorf selectionColor = GetStyleColor("selection-color");
	const Colorf selectionBackground = GetStyleColor("selection-background");
	const std::shared_ptr<Font> font = GetFont();
	const double scroll = View->ScrollbarObj->GetPosition();

	// Stands in for a selected row so that its padding and frame come from the style sheet;
	// without a themed style the body's own selection-background fills the row.
	PseudoWidget item("listview-item");
	item.SetStyleState("selected");
	const double itemLeft = item.GetNoncontentLeft();
	const double itemRight = item.GetNoncontentRight();
	const bool themedItem = item.HasThemeStyle();

	const std::vector<ListViewHeader::Column>& columns = View->Header->GetColumns();
	const auto& rows = View->Rows;

	// Only the rows that reach into the body: y + 20 >= 0 and y < h.
	double first = std::floor((scroll - ListView::RowHeight) / ListView::RowHeight);
	// The estimate starts a row early and is kept from going negative before the cast to size_t.
	// At scroll 50 it gives row 1, whose y of -30 ends above the body and is skipped below; row 2
	// at y -10 is the first drawn.
	size_t i = first > 0.0 ? (size_t)first : 0;
	for (; i < rows.size(); i++)
	{
		double y = (double)i * ListView::RowHeight - scroll;
		if (y >= h)
			break;
		if (y + ListView::RowHeight < 0.0)
			continue;

		bool selected = View->IsItemSelected((int)i);
		if (selected)
		{
			Rect box = Rect::xywh(0.0, y, w, ListView::RowHeight);
			if (themedItem)
				item.PaintStyleFrame(canvas, box);
			else
				canvas->FillRect(box, selectionBackground);
		}

		const std::vector<std::string>& cells = rows[i];
		// Cells beyond the last column are not drawn, and a short row leaves its remaining columns
		// blank.
		size_t n = std::min(columns.size(), cells.size());
		double x = itemLeft + 2.0;
		for (size_t j = 0; j < n; j++)
		{
			// The last column ignores its set width and runs to the right padding. With widths 100
			// and 50, a body 300 wide and no padding, x goes 2, 102 and the last cell gets 198.
			double cellWidth = j + 1 == columns.size() ? std::max(0.0, w - itemRight - x) : columns[j].width;
			// A cell too long for its column ends in "…" where it is cut.
			const double room = std::max(0.0, cellWidth - 5.0);
			canvas->PushClip(Rect::xywh(x, y, room, ListView::RowHeight));
			canvas->DrawText(font, Point(x, y + 15.0), canvas->FitText(font, cells[j], room), selected ? selectionColor : color);
			canvas->PopClip();
			x += cellWidth;
		}
	}
}

bool ListViewBody::OnMouseDown(const Point& pos, InputKey key)
{
	SetFocus();
	if (key != InputKey::LeftMouse)
		return true;

	int index = View->RowAt(pos);
	// Remembered even when it is -1, since a following double click compares its own row with this
	// one.
	View->PressedRow = index;
	if (index >= 0 && View->MultiSelect)
	{
		// Scrolling comes after the hit test, which depends on the old position, and before
		// OnChanged, so index is not used again once the owner's callback has run.
		View->ScrollToItem(index);
		View->ChooseRows(index, GetKeyState(InputKey::Ctrl), GetKeyState(InputKey::Shift));
	}
	else if (index >= 0)
	{
		View->ScrollToItem(index);
		if (index != View->Selected)
		{
			View->Selected = index;
			View->Update();
			if (View->OnChanged)
				View->OnChanged(index);
		}
	}
	return true;
}

bool ListViewBody::OnMouseDoubleclick(const Point& pos, InputKey key)
{
	// Quick clicks that choose rows one by one are no activation.
	if (View->MultiSelect && key == InputKey::LeftMouse)
	{
		int row = View->RowAt(pos);
		// A press on row 3 followed quickly by one on row 4 arrives as a double click; the rows
		// differ, so it is treated as a second press.
		if (row != View->PressedRow || GetKeyState(InputKey::Ctrl) || GetKeyState(InputKey::Shift))
			return OnMouseDown(pos, key);
	}
	if (key == InputKey::LeftMouse && View->OnActivated)
		View->OnActivated();
	return true;
}

bool ListViewBody::OnMouseWheel(const Point& pos, InputKey key)
{
	(void)pos;
	Scrollbar* bar = View->ScrollbarObj;
	if (key == InputKey::MouseWheelUp)
		bar->SetPosition(std::max(0.0, bar->GetPosition() - ListView::RowHeight));
	else if (key == InputKey::MouseWheelDown)
		bar->SetPosition(std::min(bar->GetMax(), bar->GetPosition() + ListView::RowHeight));
	return true;
}

void ListViewBody::OnKeyDown(InputKey key)
{
	// The body takes the focus on a click, so keys arrive here although the view handles them.
	View->OnKeyDown(key);
}

void ListViewBody::OnLostFocus()
{
	View->OnBodyLostFocus();
}

// The list view.

ListView::ListView(Widget* parent) : Widget(parent)
{
	SetStyleClass("listview");
	SetStretching(true);

	ScrollbarObj = new Scrollbar(this);
	// Moving the bar needs only a repaint, as no row stores its position.
	ScrollbarObj->OnScroll = [this]() { Update(); };
	Header = new ListViewHeader(this);
	Header->Hide();
	Body = new ListViewBody(this, this);
}

ListView::~ListView() = default;

void ListView::AddItem(const std::string& text, int index, int column)
{
	// Column 2 gives two empty cells and then the text; a negative column counts as 0.
	std::vector<std::string> cells((size_t)std::max(column, 0) + 1);
	cells.back() = text;
	AddItem(cells, index);
}

void ListView::AddItem(const std::vector<std::string>& cells, int index)
{
	if (index < 0 || index >= (int)Rows.size())
	{
		Rows.push_back(cells);
		Marked.push_back(0);
	}
	else
	{
		Rows.insert(Rows.begin() + index, cells);
		Marked.insert(Marked.begin() + index, 0);
		// The selected row moved down one place: keep naming it.
		if (index <= Selected)
			Selected++;
		if (index <= Anchor)
			Anchor++;
	}
	RefreshScrollRange();
	Update();
}

void ListView::RemoveItem(int index)
{
	if (Rows.empty() || index >= (int)Rows.size())
		return;
	if (index < 0)
		index = (int)Rows.size() - 1;

	Rows.erase(Rows.begin() + index);
	Marked.erase(Marked.begin() + index);
	// With its row gone the anchor is dropped, and the next Shift range starts from the selected
	// row instead.
	if (index == Anchor)
		Anchor = -1;
	else if (index < Anchor)
		Anchor--;

	if (Selected < 0)
	{
		// Nothing was selected, and nothing is.
	}
	else if (index == Selected)
	{
		// The selected row is gone: row 0 takes its place, and the owner
		// hears of it unless no row is left to name.
		Selected = 0;
		// Marks on other rows are cleared as well, so row 0 ends up selected alone.
		if (MultiSelect && !Rows.empty())
		{
			std::fill(Marked.begin(), Marked.end(), 0);
			Marked[0] = 1;
		}
		Update();
		if (!Rows.empty() && OnChanged)
			OnChanged(0);
	}
	else if (index < Selected)
	{
		// The selected row moved up one place: keep naming it.
		Selected--;
	}
	// When the last row goes this leaves 0, not -1, so in single-select mode the next row added
	// shows as selected.
	if (Selected >= 0)
		Selected = std::clamp(Selected, 0, std::max(0, (int)Rows.size() - 1));

	RefreshScrollRange();
	Update();
}

void ListView::SetColumn(int index, const std::string& text, double width)
{
	if (index < 0)
		return;
	// Columns skipped over are created with no text and zero width.
	if ((int)Header->Columns.size() < index + 1)
		Header->Columns.resize((size_t)index + 1);
	Header->Columns[(size_t)index] = { text, width };
	OnGeometryChanged();
	Update();
}

void ListView::ShowHeader(bool value)
{
	if (value == Header->IsVisible())
		return;
	if (value)
		Header->Show();
	else
		Header->Hide();
	OnGeometryChanged();
	Update();
}

void ListView::SetSelectedItem(int index, bool notify)
{
	if (index < 0 || index >= (int)Rows.size())
		return;
	if (MultiSelect)
	{
		// The row alone: a change of the rows selected counts too.
		std::vector<int> before = GetSelectedItems();
		// With rows 2 and 5 marked and 5 the selected item, choosing 5 again still counts as a
		// change, because row 2 loses its mark.
		if (index == Selected && before.size() == 1 && before[0] == index)
			return;
		std::fill(Marked.begin(), Marked.end(), 0);
		Marked[(size_t)index] = 1;
		Anchor = index;
	}
	else if (index == Selected)
	{
		return;
	}
	Selected = index;
	Update();
	if (notify && OnChanged)
		OnChanged(index);
}

void ListView::ClearSelection()
{
	Selected = -1;
	Anchor = -1;
	std::fill(Marked.begin(), Marked.end(), 0);
	Update();
}

void ListView::SetMultiSelect(bool enable)
{
	if (enable == MultiSelect)
		return;
	MultiSelect = enable;
	// The marks are not kept up to date by single-select changes, so they are rebuilt here from
	// the selected row.
	std::fill(Marked.begin(), Marked.end(), 0);
	Anchor = -1;
	if (Selected >= 0 && Selected < (int)Rows.size())
	{
		Marked[(size_t)Selected] = 1;
		Anchor = Selected;
	}
	Update();
}

std::vector<int> ListView::GetSelectedItems() const
{
	std::vector<int> rows;
	for (int i = 0; i < (int)Rows.size(); i++)
	{
		if (IsItemSelected(i))
			rows.push_back(i);
	}
	return rows;
}

bool ListView::IsItemSelected(int index) const
{
	if (index < 0 || index >= (int)Rows.size())
		return false;
	// Each mode has its own source: the marks in multi-select, the single index otherwise.
	return MultiSelect ? Marked[(size_t)index] != 0 : index == Selected;
}

// The index must name an existing row, as it is used on Marked unchecked. The marks and selected
// item are copied first so that a choice that changes nothing stays silent.
void ListView::ChooseRows(int index, bool toggle, bool range)
{
	const std::vector<char> before = Marked;
	const int previous = Selected;
	if (range)
	{
		int from = Anchor >= 0 && Anchor < (int)Rows.size() ? Anchor : (Selected >= 0 && Selected < (int)Rows.size() ? Selected : index);
		if (!toggle)
			std::fill(Marked.begin(), Marked.end(), 0);
		for (int i = std::min(from, index); i <= std::max(from, index); i++)
			Marked[(size_t)i] = 1;
		// The anchor stays put while the range changes: from anchor 2, Shift at 5 marks 2 to 5,
		// and Shift at 3 then leaves only 2 and 3.
		Anchor = from;
	}
	else if (toggle)
	{
		Marked[(size_t)index] = Marked[(size_t)index] ? 0 : 1;
		Anchor = index;
	}
	else
	{
		std::fill(Marked.begin(), Marked.end(), 0);
		Marked[(size_t)index] = 1;
		Anchor = index;
	}
	// This follows the user even when a toggle has just unmarked the row, so the selected item may
	// be a row that is not selected.
	Selected = index;
	if (Marked == before && Selected == previous)
		return;
	Update();
	if (OnChanged)
		OnChanged(index);
}

int ListView::RowAt(const Point& pos) const
{
	// At scroll 30 a point at y 15 lies in row 2 (45 / 20, rounded down). Rounding down before the
	// cast keeps a point just above the first row from being taken for row 0.
	double row = std::floor((ScrollbarObj->GetPosition() + pos.y) / RowHeight);
	if (row >= 0.0 && row < (double)Rows.size())
		return (int)row;
	return -1;
}

void ListView::ScrollToItem(int index)
{
	if (index < 0)
		return;
	double y = index * RowHeight;
	double position = ScrollbarObj->GetPosition();
	// The rows show in the body, below the header when it is shown.
	double h = Body->GetHeight();
	// Scrolls no further than needed: up until the row is at the top, or down until it is at the
	// bottom. In a body 100 high at position 0, row 7 ends at 160 and the position becomes 60.
	if (position > y)
		ScrollbarObj->SetPosition(y);
	else if (y + RowHeight > position + h)
		ScrollbarObj->SetPosition(std::max(0.0, y + RowHeight - h));
}

void ListView::SelectByUser(int index)
{
	if (MultiSelect)
	{
		ChooseRows(index, false, GetKeyState(InputKey::Shift));
		ScrollToItem(index);
		return;
	}
	// There is no test for an unchanged row here; the key handlers call this only with a different
	// one.
	Selected = index;
	Update();
	if (OnChanged)
		OnChanged(index);
	ScrollToItem(index);
}

double ListView::GetPreferredWidth()
{
	double width = 0.0;
	if (Header->Columns.empty())
	{
		Canvas* canvas = GetCanvas();
		std::shared_ptr<Font> font = Body->GetFont();
		for (const std::vector<std::string>& row : Rows)
		{
			double rowWidth = 0.0;
			for (const std::string& cell : row)
				rowWidth += canvas->MeasureText(font, cell).width;
			width = std::max(width, rowWidth);
		}
	}
	else
	{
		for (const ListViewHeader::Column& column : Header->Columns)
			width += column.width;
	}
	return width + 20.0 + ScrollbarObj->GetPreferredWidth();
}

double ListView::GetMinimumHeight()
{
	return (double)Rows.size() * RowHeight + 20.0;
}

void ListView::OnKeyDown(InputKey key)
{
	const int count = (int)Rows.size();
	switch (key)
	{
	case InputKey::Enter:
		if (OnActivated)
			OnActivated();
		break;
	case InputKey::Down:
		// With nothing selected (-1) this picks row 0. On the last row it only brings the
		// selection back into view.
		if (Selected + 1 < count)
			SelectByUser(Selected + 1);
		else
			ScrollToItem(Selected);
		break;
	case InputKey::Up:
		if (Selected > 0 && Selected - 1 < count)
			SelectByUser(Selected - 1);
		else
			ScrollToItem(Selected);
		break;
	case InputKey::Home:
		if (Selected != 0 && count > 0)
			SelectByUser(0);
		else
			ScrollToItem(Selected);
		break;
	case InputKey::End:
		if (Selected + 1 < count)
			SelectByUser(count - 1);
		else
			ScrollToItem(Selected);
		break;
	case InputKey::PageUp:
	case InputKey::PageDown:
	{
		double h = GetHeight();
		if (h <= 0.0 || count == 0)
			break;
		// At least one row, so the keys still move in a very low list. A height of 110 gives 5.5,
		// rounded to a step of 6.
		int step = std::max(1, (int)std::lround(h / RowHeight));
		int n = key == InputKey::PageUp ? std::max(0, Selected - step) : std::min(count - 1, Selected + step);
		// Already at the end the key was heading for, so the owner is not told again.
		if (n != Selected)
		{
			if (MultiSelect)
				ChooseRows(n, false, GetKeyState(InputKey::Shift));
			else
				SetSelectedItem(n, true);
		}
		ScrollToItem(Selected);
		break;
	}
	default:
		break;
	}
}

void ListView::OnGeometryChanged()
{
	const double w = GetWidth();
	const double h = GetHeight();
	double headerHeight = 0.0;
	if (Header->IsVisible())
		headerHeight = Header->GetNoncontentTop() + Header->GetNoncontentBottom() + Header->GetMinimumHeight();
	double sw = ScrollbarObj->GetPreferredWidth();
	double left = std::max(0.0, w - sw);

	Header->SetFrameGeometry(Rect::xywh(0.0, 0.0, left, headerHeight));
	Body->SetFrameGeometry(Rect::xywh(0.0, headerHeight, left, std::max(0.0, h - headerHeight)));
	ScrollbarObj->SetFrameGeometry(Rect::xywh(left, 0.0, sw, h));
	// Comes last because the range uses the body's height, which has just been set.
	RefreshScrollRange();
}

void ListView::RefreshScrollRange()
{
	ScrollbarObj->SetRanges(Body->GetHeight(), (double)Rows.size() * RowHeight);
}
