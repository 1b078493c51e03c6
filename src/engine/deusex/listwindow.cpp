// The list window: rows of text fields in columns, kept natively, drawn a
// line per row with the focus row and the selected rows marked, and picked
// by a click.

#include "deusex/graphicscontext.h"
#include "deusex/windows.h"
#include "deusex/windowwalk.h"

#include "core/gc.h"
#include "core/logger.h"
#include "package/sounds.h"
#include "package/textures.h"
#include "vm/scripterrors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

namespace
{
	// More columns than a script could use: a count past it is taken as one
	// the memory cannot hold.
	constexpr int64_t MaxColumns = int64_t(1) << 24;

	// The height of a row in the font: its "X" and a unit above and below.
	float LineHeight(UFont* font)
	{
		// A glyph 10 units high gives rows of 12. Drawing and the preferred height both use this
		// figure, so the space asked for matches the space filled.
		return float(font->GetGlyph('X').VSize) + 2.0f;
	}
}

// The defaults are set before the base class runs its own InitWindow, so whatever that does
// already finds them in place and can change them.
void UListWindow::InitWindow()
{
	bIsSelectable() = true;
	// -1 stands for no row: it equals no position in DrawWindow, and GetFocusRow answers 0 for it.
	focusLine() = -1;
	anchorLine() = -1;
	lastIndex() = -1;
	bMultiSelect() = true;
	focusThickness() = 1.0f;
	UWindow::InitWindow();
}

// Cuts the text at each semicolon and keeps empty fields between two of them: "a;;c" gives "a", ""
// and "c". An empty text gives no fields at all.
std::vector<std::string> UListWindow::SplitFields(const std::string& text)
{
	std::vector<std::string> fields;
	size_t start = 0;
	for (size_t i = 0; i < text.size(); i++)
	{
		if (text[i] == ';')
		{
			fields.emplace_back(text, start, i - start);
			start = i + 1;
		}
	}
	// The rest counts as a field only if it holds something, so "a;" gives one field and not two.
	if (start < text.size())
		fields.emplace_back(text, start);
	return fields;
}

// Rows and columns live in native vectors, so the objects they point to have to be reported to the
// collector here. An object pointer added to either struct needs its own mark, or the object can
// be collected while the list still holds it.
GCBlock* UListWindow::MarkReferences(GCBlock* head)
{
	head = UWindow::MarkReferences(head);
	for (const ListRow& row : Rows)
		head = GC::Mark(head, row.clientObject);
	for (const ListColumn& column : Columns)
		head = GC::Mark(head, column.font);
	return head;
}

// Searches from the front. The pointer leads into Rows and is good only until a row is added or
// removed, so callers use it at once and don't keep it.
ListRow* UListWindow::FindRow(int32_t id)
{
	for (ListRow& row : Rows)
	{
		if (row.id == id)
			return &row;
	}
	return nullptr;
}

// Null for a negative or too large column, which the setters take as nothing to do and the getters
// as a default answer. The pointer does not outlive a change of the column count.
ListColumn* UListWindow::FindColumn(int32_t column)
{
	if (column < 0 || size_t(column) >= Columns.size())
		return nullptr;
	return &Columns[size_t(column)];
}

int32_t UListWindow::AddRow(const std::string& text, std::optional<int32_t> clientInt)
{
	ListRow row;
	row.id = nextRowId;
	row.fields = SplitFields(text);
	row.clientInt = clientInt.value_or(0);
	Rows.push_back(std::move(row));
	// The id is used up only after the row is in the list, so a failed insertion leaves the
	// counter as it was.
	nextRowId++;
	// Measuring is put off until the next draw: a hundred rows added in one go cost one pass over
	// the list, not a hundred.
	ColumnsNeedSizing = true;
	return Rows.back().id;
}

void UListWindow::DeleteRow(int32_t id)
{
	auto found = std::find_if(Rows.begin(), Rows.end(), [id](const ListRow& row) { return row.id == id; });
	if (found == Rows.end())
		return;
	// Later rows move up one position and keep their ids. With ids 1, 2 and 3, deleting 2 takes
	// the row with id 3 from position 2 to position 1.
	Rows.erase(found);
	ColumnsNeedSizing = true;
}

void UListWindow::ModifyRow(int32_t id, const std::string& text)
{
	if (ListRow* row = FindRow(id))
	{
		row->fields = SplitFields(text);
		ColumnsNeedSizing = true;
	}
}

void UListWindow::DeleteAllRows()
{
	Rows.clear();
	nextRowId = 1;
	ColumnsNeedSizing = true;
}

void UListWindow::SetField(int32_t id, int32_t column, const std::string& text)
{
	if (!FindColumn(column))
		return;
	ListRow* row = FindRow(id);
	if (!row)
		return;
	// A row may hold fewer fields than there are columns. Setting column 3 of a row with one field
	// grows it to four, with empty texts in columns 1 and 2.
	if (row->fields.size() < size_t(column) + 1)
		row->fields.resize(size_t(column) + 1);
	row->fields[size_t(column)] = text;
	ColumnsNeedSizing = true;
}

std::string UListWindow::GetField(int32_t id, int32_t column)
{
	ListRow* row = FindRow(id);
	// Checked against the row's own fields and not the column count, so a text given to AddRow can
	// be read back even where no column shows it.
	if (!row || column < 0 || size_t(column) >= row->fields.size())
		return {};
	return row->fields[size_t(column)];
}

void UListWindow::SetFieldValue(int32_t id, int32_t column, float value)
{
	// The widest float printed with six decimals takes 47 bytes.
	char text[64];
	std::snprintf(text, sizeof(text), "%f", double(value));
	SetField(id, column, text);
}

float UListWindow::GetFieldValue(int32_t id, int32_t column)
{
	// atof reads the leading number and ignores what follows, so "12 apples" gives 12. A value
	// below the six stored decimals, such as 0.0000001, comes back as 0.
	return float(std::atof(GetField(id, column).c_str()));
}

int32_t UListWindow::IndexToRowId(int32_t index)
{
	if (index < 0 || size_t(index) >= Rows.size())
		return -1;
	return Rows[size_t(index)].id;
}

int32_t UListWindow::RowIdToIndex(int32_t id)
{
	for (size_t i = 0; i < Rows.size(); i++)
	{
		if (Rows[i].id == id)
			return int32_t(i);
	}
	return -1;
}

void UListWindow::SetRowClientInt(int32_t id, int32_t value)
{
	if (ListRow* row = FindRow(id))
	{
		row->clientInt = value;
		ColumnsNeedSizing = true;
	}
}

int32_t UListWindow::GetRowClientInt(int32_t id)
{
	ListRow* row = FindRow(id);
	return row ? row->clientInt : 0;
}

void UListWindow::SetRowClientObject(int32_t id, UObject* object)
{
	if (ListRow* row = FindRow(id))
	{
		row->clientObject = object;
		ColumnsNeedSizing = true;
	}
}

UObject* UListWindow::GetRowClientObject(int32_t id)
{
	ListRow* row = FindRow(id);
	return row ? row->clientObject : nullptr;
}

void UListWindow::SelectRow(int32_t id, std::optional<bool> select)
{
	if (ListRow* row = FindRow(id))
		row->bSelected = select.value_or(true);
}

void UListWindow::SelectAllRows(std::optional<bool> select)
{
	for (ListRow& row : Rows)
		row.bSelected = select.value_or(true);
}

void UListWindow::ToggleRowSelection(int32_t id)
{
	if (ListRow* row = FindRow(id))
	{
		row->bSelected = !row->bSelected;
		ColumnsNeedSizing = true;
	}
}

bool UListWindow::IsRowSelected(int32_t id)
{
	ListRow* row = FindRow(id);
	return row && row->bSelected;
}

int32_t UListWindow::GetSelectedRow()
{
	for (const ListRow& row : Rows)
	{
		if (row.bSelected)
			return row.id;
	}
	return 0;
}

int32_t UListWindow::GetNumSelectedRows()
{
	return int32_t(std::count_if(Rows.begin(), Rows.end(), [](const ListRow& row) { return row.bSelected; }));
}

void UListWindow::SetRow(int32_t id, std::optional<bool> select, std::optional<bool> clearOthers)
{
	// Clearing comes first, or it would undo the selection below. With the defaults an unknown id
	// therefore leaves nothing selected.
	if (clearOthers.value_or(true))
		SelectAllRows(false);
	if (select.value_or(true))
	{
		if (ListRow* row = FindRow(id))
			row->bSelected = true;
	}
}

void UListWindow::SetFocusRow(int32_t id)
{
	// The focus is kept as a position, not an id. An unknown id becomes -1 and so clears the
	// focus.
	focusLine() = RowIdToIndex(id);
}

int32_t UListWindow::GetFocusRow()
{
	const int32_t line = focusLine();
	// The stored position can lie past the end once rows have been deleted, so it is checked on
	// each read.
	if (line < 0 || size_t(line) >= Rows.size())
		return 0;
	return Rows[size_t(line)].id;
}

void UListWindow::SetNumColumns(int32_t count)
{
	// Has to come before the conversion to size_t, which would turn -1 into an enormous count.
	if (count < 0)
		RaiseScriptError("ListWindow.SetNumColumns: the count " + std::to_string(count) + " is negative");
	try
	{
		// Thrown so that an absurd count ends in the same script error as a real allocation
		// failure. 16777216 is the largest count let through.
		if (count > MaxColumns)
			throw std::bad_alloc();
		// Columns below the new count keep their settings, added ones start with the defaults, and
		// those past the count are dropped.
		Columns.resize(size_t(count));
	}
	catch (const std::bad_alloc&)
	{
		RaiseScriptError("ListWindow.SetNumColumns: no memory for " + std::to_string(count) + " columns");
	}
}

void UListWindow::SetColumnTitle(int32_t column, const std::string& title)
{
	if (ListColumn* c = FindColumn(column))
		c->title = title;
}

std::string UListWindow::GetColumnTitle(int32_t column)
{
	ListColumn* c = FindColumn(column);
	return c ? c->title : std::string();
}

void UListWindow::SetColumnWidth(int32_t column, float width)
{
	if (ListColumn* c = FindColumn(column))
		c->width = width;
}

float UListWindow::GetColumnWidth(int32_t column)
{
	ListColumn* c = FindColumn(column);
	return c ? c->width : 0.0f;
}

void UListWindow::SetColumnAlignment(int32_t column, uint8_t alignment)
{
	if (ListColumn* c = FindColumn(column))
		c->alignment = alignment;
}

uint8_t UListWindow::GetColumnAlignment(int32_t column)
{
	ListColumn* c = FindColumn(column);
	return c ? c->alignment : 0;
}

void UListWindow::SetColumnColor(int32_t column, const Color& color)
{
	if (ListColumn* c = FindColumn(column))
		c->color = color;
}

Color UListWindow::GetColumnColor(int32_t column)
{
	ListColumn* c = FindColumn(column);
	return c ? c->color : Color(255, 255, 255, 255);
}

void UListWindow::SetColumnFont(int32_t column, UObject* font)
{
	if (ListColumn* c = FindColumn(column))
		c->font = UObject::Cast<UFont>(font);
}

UObject* UListWindow::GetColumnFont(int32_t column)
{
	ListColumn* c = FindColumn(column);
	return c ? c->font : nullptr;
}

void UListWindow::SetColumnType(int32_t column, uint8_t type, std::optional<std::string> format)
{
	if (ListColumn* c = FindColumn(column))
	{
		c->type = type;
		c->format = std::move(format);
	}
}

uint8_t UListWindow::GetColumnType(int32_t column)
{
	ListColumn* c = FindColumn(column);
	return c ? c->type : 0;
}

void UListWindow::HideColumn(int32_t column, std::optional<bool> hide)
{
	if (ListColumn* c = FindColumn(column))
		c->bHidden = hide.value_or(true);
}

bool UListWindow::IsColumnHidden(int32_t column)
{
	ListColumn* c = FindColumn(column);
	return c && c->bHidden;
}

void UListWindow::SetFieldMargins(float column, float row)
{
	colMargin() = column;
	rowMargin() = row;
}

void UListWindow::SetHighlightTexture(UObject* texture)
{
	highlightTexture() = UObject::Cast<UTexture>(texture);
}

void UListWindow::SetFocusTexture(UObject* texture)
{
	focusTexture() = UObject::Cast<UTexture>(texture);
}

void UListWindow::SetListSounds(std::optional<UObject*> activate, std::optional<UObject*> move)
{
	if (activate)
		ActivateSound() = UObject::Cast<USound>(*activate);
	if (move)
		moveSound() = UObject::Cast<USound>(*move);
}

void UListWindow::EnableAutoSort(std::optional<bool> sort)
{
	// The flag is stored so that IsAutoSortEnabled answers what the script set, but the rows keep
	// their order.
	bAutoSort() = sort.value_or(true);
	LogUnimplemented("ListWindow.EnableAutoSort");
}

// Fills in only the dimensions the parent has not fixed, and only where it passed a place for
// them. The base class runs last, so it sees the figures worked out here. Ten rows of 12 units ask
// for a height of 120; without a font the height is 0.
void UListWindow::ParentRequestedPreferredSize(bool widthGiven, float* width, bool heightGiven, float* height)
{
	if (!widthGiven && width)
	{
		float total = 0.0f;
		for (const ListColumn& column : Columns)
			total += column.width;
		*width = total;
	}
	if (!heightGiven && height)
	{
		UFont* font = UObject::TryCast<UFont>(normalFont());
		*height = font ? float(Rows.size()) * LineHeight(font) : 0.0f;
	}
	UWindow::ParentRequestedPreferredSize(widthGiven, width, heightGiven, height);
}

// Takes the focus, lets the base class handle the click first, and otherwise selects the row under
// the pointer and reports it. Clicks that hit no row still count as handled and leave the
// selection alone.
bool UListWindow::MouseButtonPressed(float x, float y, uint8_t key, int32_t count)
{
	SetFocusWindow(this);
	if (UWindow::MouseButtonPressed(x, y, key, count))
		return true;
	// The row height is the one DrawWindow stored last. Until a draw has set it there is nothing
	// to divide by; the negated test also turns away a value that is not a number.
	const float size = lineSize();
	if (!(size > 0.0f))
		return true;
	// With rows of 12 units a click at y = 30 gives 2.5, rounded down to 2: the third row.
	const float line = std::floor(y / size);
	if (!(line >= 0.0f) || line >= float(Rows.size()))
		return true;
	const size_t index = size_t(line);
	for (ListRow& row : Rows)
		row.bSelected = false;
	Rows[index].bSelected = true;
	focusLine() = int32_t(index);
	const int32_t selected = GetNumSelectedRows();
	// Both values are taken before the walk, because a handler may change the rows and Rows[index]
	// might then be another row or none.
	const int32_t focusId = Rows[index].id;
	WindowWalk walk;
	// The list itself is asked first, then each parent in turn, until one answers that it has
	// dealt with the change.
	for (UWindow* window = this; window; window = window->GetParent())
	{
		walk.Step();
		if (window->ListSelectionChanged(this, selected, focusId))
			break;
	}
	return true;
}

void UListWindow::MeasureColumns()
{
	UGC* gc = UObject::TryCast<UGC>(GetGC());
	if (!gc)
		return;
	gc->SetFonts(normalFont(), normalFont());
	// Cleared only once there is a context to measure with. Without one the flag stays set and the
	// next draw tries again.
	ColumnsNeedSizing = false;
	UGC::GlyphScope glyphs(gc);
	for (size_t c = 0; c < Columns.size(); c++)
	{
		float widest = 0.0f;
		for (const ListRow& row : Rows)
		{
			if (c >= row.fields.size())
				continue;
			float width = 0.0f;
			float height = 0.0f;
			gc->GetTextExtent(100000.0f, width, height, row.fields[c]);
			widest = std::max(widest, width);
		}
		// The margin is counted on both sides: a widest text of 50 with a margin of 4 gives 58. A
		// column without any text gets 8.
		Columns[c].width = 2.0f * colMargin() + widest;
	}
}

void UListWindow::DrawWindow(UObject* gc)
{
	// Runs before the rows are drawn, so new widths already apply in this pass.
	if (bAutoExpandColumns() && ColumnsNeedSizing && normalFont())
		MeasureColumns();
	UFont* font = UObject::TryCast<UFont>(normalFont());
	if (!font)
		return;
	const float size = LineHeight(font);
	// Kept for MouseButtonPressed, which has to divide by the same height the rows were drawn
	// with.
	lineSize() = size;
	UGC* context = UObject::TryCast<UGC>(gc);
	if (!context)
		return;
	context->bWordWrap() = false;
	UGC::GlyphScope glyphs(context);

	const float margin = colMargin();
	const float width = Width();
	for (size_t i = 0; i < Rows.size(); i++)
	{
		const ListRow& row = Rows[i];
		const float y = float(i) * size;
		// Both sides are widened to a signed type, so a focus line of -1 stays -1 and matches no
		// row.
		if (int64_t(i) == int64_t(focusLine()))
		{
			context->SetTextColor(HighlightTextColor);
			context->SetTileColor(focusColor());
			if (focusTexture())
				context->DrawPattern(0.0f, y, width, size, 0.0f, 0.0f, focusTexture());
		}
		if (row.bSelected)
		{
			const float t = focusThickness();
			context->SetTextColor(HighlightTextColor);
			context->SetTileColor(highlightColor());
			// Drawn after the focus pattern and inset by the thickness, so on a row with both the
			// focus shows as a frame. A thickness of 1 on a row of 200 by 12 leaves 198 by 10; the
			// lower bound of 0 stops a large thickness from giving a negative size.
			if (highlightTexture())
				context->DrawPattern(t, y + t, std::max(0.0f, width - 2.0f * t), std::max(0.0f, size - 2.0f * t), 0.0f, 0.0f, highlightTexture());
		}
		else
		{
			context->SetTextColor(TextColor());
			context->SetTileColor(tileColor());
		}

		float x = margin;
		for (size_t c = 0; c < Columns.size(); c++)
		{
			const ListColumn& column = Columns[c];
			// Skips the step to the right as well, so a hidden column leaves no gap.
			if (column.bHidden)
				continue;
			if (c < row.fields.size())
			{
				UObject* columnFont = column.font ? column.font : normalFont();
				context->SetFonts(columnFont, columnFont);
				context->SetAlignments(column.alignment, 1);
				// x already stands one margin inside the column, so the width less one margin ends
				// the text at the column's edge. A width of 58 with a margin of 4 leaves 54.
				// Columns no wider than their two margins show no text.
				if (column.width > 2.0f * margin)
					context->DrawText(x, y, column.width - margin, size, row.fields[c]);
			}
			// Outside the test for a field, so a row with a missing field still keeps its later
			// columns in line.
			x += column.width;
		}
	}
}
