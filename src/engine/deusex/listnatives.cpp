// The natives of script classes ListWindow and LargeTextWindow: each casts
// Self to its class, takes its arguments as its binding converts them (all
// of them before the body runs) and calls the window's operation. Sorting,
// row moves, range selection, page size, column resizing and list sounds
// are not provided: those natives cast Self and convert their arguments
// like the others, then log their name once and change nothing.

#include "deusex/deusexregistrars.h"

#include "deusex/windows.h"
#include "deusex/nativeregistration.h"
#include "vm/nativebinding.h"
#include "vm/scripterrors.h"

#include <optional>
#include <string>

namespace
{
	using OptBool = std::optional<bool>;

	// Turns Self into a list window for the wrappers below. An object of another class raises
	// inside Cast, so a null result here means Self was None. The wrappers dereference the result
	// without a check of their own, so they depend on the raise leaving this function.
	UListWindow* List(UObject* self)
	{
		UListWindow* list = UObject::Cast<UListWindow>(self);
		if (!list)
			RaiseScriptError("Accessed None");
		return list;
	}

	// Rows and fields.
	void AddRow(UObject* self, const std::string& text, std::optional<int32_t> clientInt, int32_t& result) { result = List(self)->AddRow(text, clientInt); }
	// Rows are named by id here, not by position. An id that no row carries is ignored, so
	// deleting the same row twice does no harm.
	void DeleteRow(UObject* self, int32_t id) { List(self)->DeleteRow(id); }
	void ModifyRow(UObject* self, int32_t id, const std::string& text) { List(self)->ModifyRow(id, text); }
	// Also restarts the row ids at 1, so an id a script kept from before the call can name a
	// different row afterwards.
	void DeleteAllRows(UObject* self) { List(self)->DeleteAllRows(); }
	// The column must already exist: text for a column at or past the count set with SetNumColumns
	// is dropped without an error.
	void SetField(UObject* self, int32_t id, int32_t column, const std::string& text) { List(self)->SetField(id, column, text); }
	void GetField(UObject* self, int32_t id, int32_t column, std::string& result) { result = List(self)->GetField(id, column); }
	// The number is stored as text with six decimals, so 2.5 becomes the field "2.500000" and is
	// drawn that way.
	void SetFieldValue(UObject* self, int32_t id, int32_t column, float value) { List(self)->SetFieldValue(id, column, value); }
	// Parses the field's text back into a number. A missing row, a missing field and a text that
	// is not a number all answer 0.
	void GetFieldValue(UObject* self, int32_t id, int32_t column, float& result) { result = List(self)->GetFieldValue(id, column); }
	void GetNumRows(UObject* self, int32_t& result) { result = List(self)->GetNumRows(); }
	// Positions start at 0 and shift when an earlier row is deleted, while ids stay. A position
	// outside the list answers -1.
	void IndexToRowId(UObject* self, int32_t index, int32_t& result) { result = List(self)->IndexToRowId(index); }
	void RowIdToIndex(UObject* self, int32_t id, int32_t& result) { result = List(self)->RowIdToIndex(id); }
	void SetRowClientInt(UObject* self, int32_t id, int32_t value) { List(self)->SetRowClientInt(id, value); }
	// An unknown id answers 0, which a script can't tell from a row whose value is 0.
	void GetRowClientInt(UObject* self, int32_t id, int32_t& result) { result = List(self)->GetRowClientInt(id); }
	// The row holds the object itself, and the list marks it for the garbage collector for as long
	// as the row exists.
	void SetRowClientObject(UObject* self, int32_t id, UObject* object) { List(self)->SetRowClientObject(id, object); }
	void GetRowClientObject(UObject* self, int32_t id, UObject*& result) { result = List(self)->GetRowClientObject(id); }

	// Selection and focus.
	void GetNumSelectedRows(UObject* self, int32_t& result) { result = List(self)->GetNumSelectedRows(); }
	// The optional is handed on as it came. The list reads an omitted argument as true, so
	// SelectRow(id) selects and SelectRow(id, false) deselects.
	void SelectRow(UObject* self, int32_t id, OptBool select) { List(self)->SelectRow(id, select); }
	void SelectAllRows(UObject* self, OptBool select) { List(self)->SelectAllRows(select); }
	void ToggleRowSelection(UObject* self, int32_t id) { List(self)->ToggleRowSelection(id); }
	void IsRowSelected(UObject* self, int32_t id, BitfieldBool& result) { result = List(self)->IsRowSelected(id); }
	// With several rows selected this is the first in list order; with none it is 0, not the -1
	// that the position lookups use.
	void GetSelectedRow(UObject* self, int32_t& result) { result = List(self)->GetSelectedRow(); }
	// The fourth parameter is ignored but has to stay in the signature, because the binding
	// converts one script argument for each C++ parameter and the native is registered with four.
	void SetRow(UObject* self, int32_t id, OptBool select, OptBool clearOthers, OptBool /*unused*/) { List(self)->SetRow(id, select, clearOthers); }
	// As in SetRow, the two unnamed parameters are there for the binding. The list turns the id
	// into a position, and an unknown id leaves no row in focus.
	void SetFocusRow(UObject* self, int32_t id, OptBool /*unused*/, OptBool /*unused*/) { List(self)->SetFocusRow(id); }
	void GetFocusRow(UObject* self, int32_t& result) { result = List(self)->GetFocusRow(); }

	// Columns.
	void SetNumColumns(UObject* self, int32_t count) { List(self)->SetNumColumns(count); }
	void GetNumColumns(UObject* self, int32_t& result) { result = List(self)->GetNumColumns(); }
	void SetColumnTitle(UObject* self, int32_t column, const std::string& title) { List(self)->SetColumnTitle(column, title); }
	void GetColumnTitle(UObject* self, int32_t column, std::string& result) { result = List(self)->GetColumnTitle(column); }
	// With automatic column widths on, a width set here lasts until the next measuring, which a
	// change to the rows brings about at the following draw.
	void SetColumnWidth(UObject* self, int32_t column, float width) { List(self)->SetColumnWidth(column, width); }
	void GetColumnWidth(UObject* self, int32_t column, float& result) { result = List(self)->GetColumnWidth(column); }
	void SetColumnAlignment(UObject* self, int32_t column, uint8_t alignment) { List(self)->SetColumnAlignment(column, alignment); }
	void GetColumnAlignment(UObject* self, int32_t column, uint8_t& result) { result = List(self)->GetColumnAlignment(column); }
	void SetColumnColor(UObject* self, int32_t column, Color color) { List(self)->SetColumnColor(column, color); }
	void GetColumnColor(UObject* self, int32_t column, Color& result) { result = List(self)->GetColumnColor(column); }
	// The font arrives as a plain object and is cast by the list, and only when the column exists.
	// With None the column falls back to the window's normal font.
	void SetColumnFont(UObject* self, int32_t column, UObject* font) { List(self)->SetColumnFont(column, font); }
	void GetColumnFont(UObject* self, int32_t column, UObject*& result) { result = List(self)->GetColumnFont(column); }

	// The format is taken by value so that it can be moved down into the column. An omitted format
	// is passed on as such and replaces the one the column had.
	void SetColumnType(UObject* self, int32_t column, uint8_t type, std::optional<std::string> format)
	{
		List(self)->SetColumnType(column, type, std::move(format));
	}

	void GetColumnType(UObject* self, int32_t column, uint8_t& result) { result = List(self)->GetColumnType(column); }
	void HideColumn(UObject* self, int32_t column, OptBool hide) { List(self)->HideColumn(column, hide); }
	void IsColumnHidden(UObject* self, int32_t column, BitfieldBool& result) { result = List(self)->IsColumnHidden(column); }
	void SetFieldMargins(UObject* self, float column, float row) { List(self)->SetFieldMargins(column, row); }
	void SetDelimiter(UObject* self, const std::string& delimiter) { List(self)->Delimiter() = delimiter; }

	// Sorting, switches, looks and sounds.
	void EnableAutoSort(UObject* self, OptBool sort) { List(self)->EnableAutoSort(sort); }
	void IsAutoSortEnabled(UObject* self, BitfieldBool& result) { result = bool(List(self)->bAutoSort()); }
	// This switch and the ones like it write the window's property directly, so the omitted
	// argument is given its meaning, true, here and not in a list method.
	void EnableHotKeys(UObject* self, OptBool enable) { List(self)->bHotKeys() = enable.value_or(true); }
	void SetHotKeyColumn(UObject* self, int32_t column) { List(self)->hotKeyCol() = column; }
	// Sets the flag and measures nothing itself. DrawWindow sizes the columns when the flag is on
	// and a change to the rows is still waiting to be measured.
	void EnableAutoExpandColumns(UObject* self, OptBool enable) { List(self)->bAutoExpandColumns() = enable.value_or(true); }
	void IsAutoExpandColumnsEnabled(UObject* self, BitfieldBool& result) { result = bool(List(self)->bAutoExpandColumns()); }
	void EnableMultiSelect(UObject* self, OptBool enable) { List(self)->bMultiSelect() = enable.value_or(true); }
	void IsMultiSelectEnabled(UObject* self, BitfieldBool& result) { result = bool(List(self)->bMultiSelect()); }
	void SetHighlightTextColor(UObject* self, Color color) { List(self)->HighlightTextColor = color; }
	// None takes the texture away, and selected rows are then drawn without a pattern behind them.
	// An object that is not a texture raises in the list's cast.
	void SetHighlightTexture(UObject* self, UObject* texture) { List(self)->SetHighlightTexture(texture); }
	void SetHighlightColor(UObject* self, Color color) { List(self)->highlightColor() = color; }
	void SetFocusTexture(UObject* self, UObject* texture) { List(self)->SetFocusTexture(texture); }
	void SetFocusColor(UObject* self, Color color) { List(self)->focusColor() = color; }
	// DrawWindow insets the highlight of a selected row by this much on each side, so a larger
	// value leaves a smaller highlight.
	void SetFocusThickness(UObject* self, float thickness) { List(self)->focusThickness() = thickness; }

	// The optional keeps an omitted argument apart from None: omitted leaves the present sound
	// alone, None removes it.
	void SetListSounds(UObject* self, std::optional<UObject*> activate, std::optional<UObject*> move) { List(self)->SetListSounds(activate, move); }

	// The sorting, moving and paging the list does not provide.
	template<NativeText Text, typename... Args>
	void ListUnprovided(UObject* self, Args... args)
	{
		// Fixes the class to UListWindow, so a registration names only the text and the parameter
		// kinds. Those kinds have to be spelled out there, since the binding reads them from the
		// function's type and nothing else supplies them. A kind given as a reference stays a
		// reference through the pack.
		UnprovidedNative<UListWindow, Text, Args...>(self, args...);
	}

	// Has a body of its own, unlike the other unprovided natives, because it gives its out
	// parameter a definite value.
	void GetPageSize(UObject* self, int32_t& result)
	{
		// The pack is empty, as the result is handled here. This call also checks Self, so a wrong
		// Self raises before the result is written.
		ListUnprovided<"ListWindow.GetPageSize">(self);
		result = 0;
	}

	// Belongs to LargeTextWindow, so it casts Self to that class and can't use List. The spacing
	// is converted by the binding but not passed on: the window's operation takes no argument.
	void SetVerticalSpacing(UObject* self, std::optional<float> /*spacing*/)
	{
		ULargeTextWindow* window = UObject::Cast<ULargeTextWindow>(self);
		if (!window)
			RaiseScriptError("Accessed None");
		window->SetVerticalSpacing();
	}
}

// The digit in each registration call is the number of parameters after Self, with a return value
// counted as the last one: GetField has id, column and result, so it uses the form for three. The
// closing number is the native index. UnrealScript writes that index into the function's
// declaration, so it can't be changed on this side alone.
void RegisterListWindowNatives()
{
	const char* const L = "ListWindow";
	RegisterVMNativeFunc_3(L, "AddRow", &AddRow, 1730);
	// Three parameter kinds are listed after the text, which matches the form for three. Adding or
	// dropping a kind means changing the form too.
	RegisterVMNativeFunc_3(L, "AddSortColumn", &ListUnprovided<"ListWindow.AddSortColumn", int32_t, OptBool, OptBool>, 1781);
	RegisterVMNativeFunc_0(L, "DeleteAllRows", &DeleteAllRows, 1733);
	RegisterVMNativeFunc_1(L, "DeleteRow", &DeleteRow, 1731);
	RegisterVMNativeFunc_1(L, "EnableAutoExpandColumns", &EnableAutoExpandColumns, 1792);
	RegisterVMNativeFunc_1(L, "EnableAutoSort", &EnableAutoSort, 1790);
	RegisterVMNativeFunc_1(L, "EnableHotKeys", &EnableHotKeys, 1785);
	RegisterVMNativeFunc_1(L, "EnableMultiSelect", &EnableMultiSelect, 1794);
	RegisterVMNativeFunc_2(L, "GetColumnAlignment", &GetColumnAlignment, 1770);
	RegisterVMNativeFunc_2(L, "GetColumnColor", &GetColumnColor, 1772);
	RegisterVMNativeFunc_2(L, "GetColumnFont", &GetColumnFont, 1774);
	RegisterVMNativeFunc_2(L, "GetColumnTitle", &GetColumnTitle, 1766);
	RegisterVMNativeFunc_2(L, "GetColumnType", &GetColumnType, 1776);
	RegisterVMNativeFunc_2(L, "GetColumnWidth", &GetColumnWidth, 1768);
	RegisterVMNativeFunc_3(L, "GetField", &GetField, 1735);
	// The two float references are out parameters. The body writes neither, so they keep what the
	// binding put there.
	RegisterVMNativeFunc_2(L, "GetFieldMargins", &ListUnprovided<"ListWindow.GetFieldMargins", float&, float&>, 1801);
	RegisterVMNativeFunc_3(L, "GetFieldValue", &GetFieldValue, 1737);
	RegisterVMNativeFunc_1(L, "GetFocusRow", &GetFocusRow, 1756);
	RegisterVMNativeFunc_1(L, "GetNumColumns", &GetNumColumns, 1761);
	RegisterVMNativeFunc_1(L, "GetNumRows", &GetNumRows, 1740);
	RegisterVMNativeFunc_1(L, "GetNumSelectedRows", &GetNumSelectedRows, 1741);
	RegisterVMNativeFunc_1(L, "GetPageSize", &GetPageSize, 1802);
	RegisterVMNativeFunc_2(L, "GetRowClientInt", &GetRowClientInt, 1723);
	RegisterVMNativeFunc_2(L, "GetRowClientObject", &GetRowClientObject, 1725);
	RegisterVMNativeFunc_1(L, "GetSelectedRow", &GetSelectedRow, 1747);
	RegisterVMNativeFunc_2(L, "HideColumn", &HideColumn, 1777);
	RegisterVMNativeFunc_2(L, "IndexToRowId", &IndexToRowId, 1720);
	RegisterVMNativeFunc_1(L, "IsAutoExpandColumnsEnabled", &IsAutoExpandColumnsEnabled, 1793);
	RegisterVMNativeFunc_1(L, "IsAutoSortEnabled", &IsAutoSortEnabled, 1791);
	RegisterVMNativeFunc_2(L, "IsColumnHidden", &IsColumnHidden, 1778);
	RegisterVMNativeFunc_1(L, "IsMultiSelectEnabled", &IsMultiSelectEnabled, 1795);
	RegisterVMNativeFunc_2(L, "IsRowSelected", &IsRowSelected, 1746);
	RegisterVMNativeFunc_2(L, "ModifyRow", &ModifyRow, 1732);
	RegisterVMNativeFunc_4(L, "MoveRow", &ListUnprovided<"ListWindow.MoveRow", uint8_t, OptBool, OptBool, OptBool>, 1750);
	RegisterVMNativeFunc_3(L, "PlayListSound", &ListUnprovided<"ListWindow.PlayListSound", UObject*, std::optional<float>, std::optional<float>>, 1812);
	RegisterVMNativeFunc_1(L, "RemoveSortColumn", &ListUnprovided<"ListWindow.RemoveSortColumn", int32_t>, 1782);
	RegisterVMNativeFunc_1(L, "ResetSortColumns", &ListUnprovided<"ListWindow.ResetSortColumns", OptBool>, 1783);
	RegisterVMNativeFunc_1(L, "ResizeColumns", &ListUnprovided<"ListWindow.ResizeColumns", OptBool>, 1762);
	RegisterVMNativeFunc_2(L, "RowIdToIndex", &RowIdToIndex, 1721);
	RegisterVMNativeFunc_1(L, "SelectAllRows", &SelectAllRows, 1743);
	RegisterVMNativeFunc_2(L, "SelectRow", &SelectRow, 1742);
	RegisterVMNativeFunc_4(L, "SelectToRow", &ListUnprovided<"ListWindow.SelectToRow", int32_t, OptBool, OptBool, OptBool>, 1744);
	RegisterVMNativeFunc_2(L, "SetColumnAlignment", &SetColumnAlignment, 1769);
	RegisterVMNativeFunc_2(L, "SetColumnColor", &SetColumnColor, 1771);
	RegisterVMNativeFunc_2(L, "SetColumnFont", &SetColumnFont, 1773);
	RegisterVMNativeFunc_2(L, "SetColumnTitle", &SetColumnTitle, 1765);
	RegisterVMNativeFunc_3(L, "SetColumnType", &SetColumnType, 1775);
	RegisterVMNativeFunc_2(L, "SetColumnWidth", &SetColumnWidth, 1767);
	RegisterVMNativeFunc_1(L, "SetDelimiter", &SetDelimiter, 1803);
	RegisterVMNativeFunc_3(L, "SetField", &SetField, 1734);
	RegisterVMNativeFunc_2(L, "SetFieldMargins", &SetFieldMargins, 1800);
	RegisterVMNativeFunc_3(L, "SetFieldValue", &SetFieldValue, 1736);
	RegisterVMNativeFunc_1(L, "SetFocusColor", &SetFocusColor, 1808);
	RegisterVMNativeFunc_3(L, "SetFocusRow", &SetFocusRow, 1755);
	RegisterVMNativeFunc_1(L, "SetFocusTexture", &SetFocusTexture, 1807);
	RegisterVMNativeFunc_1(L, "SetFocusThickness", &SetFocusThickness, 1809);
	RegisterVMNativeFunc_1(L, "SetHighlightColor", &SetHighlightColor, 1806);
	RegisterVMNativeFunc_1(L, "SetHighlightTextColor", &SetHighlightTextColor, 1804);
	RegisterVMNativeFunc_1(L, "SetHighlightTexture", &SetHighlightTexture, 1805);
	RegisterVMNativeFunc_1(L, "SetHotKeyColumn", &SetHotKeyColumn, 1786);
	RegisterVMNativeFunc_2(L, "SetListSounds", &SetListSounds, 1811);
	RegisterVMNativeFunc_1(L, "SetNumColumns", &SetNumColumns, 1760);
	// Four parameters although the body uses three: the ignored one still counts.
	RegisterVMNativeFunc_4(L, "SetRow", &SetRow, 1751);
	RegisterVMNativeFunc_2(L, "SetRowClientInt", &SetRowClientInt, 1722);
	RegisterVMNativeFunc_2(L, "SetRowClientObject", &SetRowClientObject, 1724);
	RegisterVMNativeFunc_3(L, "SetSortColumn", &ListUnprovided<"ListWindow.SetSortColumn", int32_t, OptBool, OptBool>, 1780);
	// No kinds follow the text, so the native takes Self alone.
	RegisterVMNativeFunc_0(L, "ShowFocusRow", &ListUnprovided<"ListWindow.ShowFocusRow">, 1810);
	RegisterVMNativeFunc_0(L, "Sort", &ListUnprovided<"ListWindow.Sort">, 1784);
	RegisterVMNativeFunc_1(L, "ToggleRowSelection", &ToggleRowSelection, 1745);
}

void RegisterLargeTextWindowNatives()
{
	RegisterVMNativeFunc_1("LargeTextWindow", "SetVerticalSpacing", &SetVerticalSpacing, 1860);
}
