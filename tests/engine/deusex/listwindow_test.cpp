// The list window through its natives: row ids, the fields split from a
// row text, field values, column defaults and settings, selection and
// focus, the click on a row, the counts a script cannot have, and the
// stubs. Drawing with a real font is in graphicscontextreal_test.cpp.
#include "deusex/windows.h"

#include "drawfixture.h"
#include "nativecalls.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace
{
	using nativetest::CallNative;
	using nativetest::Values;
	using EV = ExpressionValue;

	// The tests share one tree, root > parent > list, rebuilt in SetUp. Natives are called by
	// index with one value per parameter and, where the native returns something, one more value
	// for the result. The tests read that result back at its position, so the value passed there
	// is often one the native must overwrite.
	class ListWindows : public dxtest::DrawFixture
	{
	protected:
		void SetUp() override
		{
			DrawFixture::SetUp();
			// A fatal failure in the base SetUp only returns from that function, so without this
			// check the lines below would go on with a root and classes that may not be set.
			if (HasFatalFailure())
				return;
			parent = Child(root, "parent");
			list = UObject::Cast<UListWindow>(parent->NewChild(classes.at("ListWindow")));
			// Recorded event lines begin with this label, as in
			// "list.MouseButtonPressed(3,25,1,2)".
			labels[list] = "list";
			// Throws away the events raised while the windows were made, so that a test sees only
			// those it causes itself.
			Events();
		}

		// Adds a row through native 1730 and gives back its id, read from the third value. The
		// empty second value stands for an argument the script left out.
		int32_t AddRow(const std::string& text)
		{
			Values result = CallNative(1730, list, EV::FromString(std::string(text)), EV(), EV::FromInt(0));
			return result[2].ToInt();
		}

		// Reads one field as text; a column past the row's last field comes back as an empty
		// string.
		std::string Field(int32_t id, int32_t column) { return CallNative(1735, list, EV::FromInt(id), EV::FromInt(column), EV::FromString(""))[2].ToString(); }

		UWindow* parent = nullptr;
		UListWindow* list = nullptr;
	};

	bool Contains(const std::string& text, const std::string& part)
	{
		return text.find(part) != std::string::npos;
	}
}

TEST_F(ListWindows, RowIdsAndFields)
{
	// InitWindow's defaults.
	EXPECT_TRUE(list->bIsSelectable());
	EXPECT_EQ(list->focusLine(), -1);
	EXPECT_TRUE(list->bMultiSelect());
	EXPECT_EQ(list->focusThickness(), 1.0f);

	EXPECT_EQ(AddRow("x;y"), 1);
	EXPECT_EQ(AddRow("b"), 2);
	// Removes row 1 while row 2 stays, so a counter based on the number of rows would hand out 2
	// again; the next id has to be 3.
	CallNative(1731, list, EV::FromInt(1));
	EXPECT_EQ(AddRow("c"), 3) << "ids are not reused";
	// Native 1720 turns a position into an id and 1721 does the reverse. With rows 2 and 3 left,
	// position 0 holds id 2 and id 3 sits at position 1; position 5 is past the end and gives -1.
	EXPECT_EQ(CallNative(1720, list, EV::FromInt(0), EV::FromInt(0))[1].ToInt(), 2);
	EXPECT_EQ(CallNative(1720, list, EV::FromInt(5), EV::FromInt(0))[1].ToInt(), -1);
	EXPECT_EQ(CallNative(1721, list, EV::FromInt(3), EV::FromInt(0))[1].ToInt(), 1);
	CallNative(1733, list);
	EXPECT_EQ(CallNative(1740, list, EV::FromInt(-1))[0].ToInt(), 0);
	EXPECT_EQ(AddRow("a"), 1) << "DeleteAllRows starts the ids again";

	struct Split
	{
		const char* text;
		std::vector<std::string> fields;
	};
	// A semicolon ends a field rather than separating two, so "a;b;" has two fields and ";" has
	// one empty one, while text after the last semicolon still counts. An empty text makes a row
	// with no fields.
	for (const Split& s : { Split{ "a;;b", { "a", "", "b" } }, Split{ "a;b;", { "a", "b" } }, Split{ ";", { "" } }, Split{ "", {} }, Split{ "x;y", { "x", "y" } } })
	{
		int32_t id = AddRow(s.text);
		EXPECT_EQ(list->Rows.back().fields, s.fields) << s.text;
		// Runs one step past the last field on purpose, to check that the missing field reads as
		// empty.
		for (size_t i = 0; i <= s.fields.size(); i++)
			EXPECT_EQ(Field(id, int32_t(i)), i < s.fields.size() ? s.fields[i] : "") << s.text << " " << i;
	}

	// SetField pads the row only within the columns; values print with %f.
	CallNative(1760, list, EV::FromInt(5));
	int32_t id = AddRow("x");
	// The row has only field 0, so writing field 3 must first fill 1 and 2 with empty strings.
	CallNative(1734, list, EV::FromInt(id), EV::FromInt(3), EV::FromString("v"));
	EXPECT_EQ(list->Rows.back().fields, (std::vector<std::string>{ "x", "", "", "v" }));
	CallNative(1734, list, EV::FromInt(id), EV::FromInt(5), EV::FromString("w"));
	EXPECT_EQ(list->Rows.back().fields.size(), 4u) << "column 5 of five does not exist";
	// No row has id 99; the call must return without raising an error.
	CallNative(1734, list, EV::FromInt(99), EV::FromInt(0), EV::FromString("w"));
	struct Value
	{
		float value;
		const char* text;
		float read;
	};
	// These numbers are exact in binary and within six decimals, so they survive the trip through
	// text and can be compared without a tolerance.
	for (const Value& v : { Value{ 0.25f, "0.250000", 0.25f }, Value{ 2.25f, "2.250000", 2.25f }, Value{ -2.0f, "-2.000000", -2.0f } })
	{
		CallNative(1736, list, EV::FromInt(id), EV::FromInt(1), EV::FromFloat(v.value));
		EXPECT_EQ(Field(id, 1), v.text);
		EXPECT_EQ(CallNative(1737, list, EV::FromInt(id), EV::FromInt(1), EV::FromFloat(0))[2].ToFloat(), v.read);
	}
	// Reading a value parses the leading number and ignores the rest, so "12abc" gives 12. A field
	// that does not exist gives 0, not the -1 passed in.
	CallNative(1734, list, EV::FromInt(id), EV::FromInt(2), EV::FromString("12abc"));
	EXPECT_EQ(CallNative(1737, list, EV::FromInt(id), EV::FromInt(2), EV::FromFloat(-1))[2].ToFloat(), 12.0f);
	EXPECT_EQ(CallNative(1737, list, EV::FromInt(id), EV::FromInt(9), EV::FromFloat(-1))[2].ToFloat(), 0.0f);

	// Client values; unknown ids read the defaults.
	CallNative(1722, list, EV::FromInt(id), EV::FromInt(77));
	CallNative(1724, list, EV::FromInt(id), EV::FromObject(parent));
	EXPECT_EQ(CallNative(1723, list, EV::FromInt(id), EV::FromInt(0))[1].ToInt(), 77);
	EXPECT_EQ(CallNative(1725, list, EV::FromInt(id), EV::FromObject(nullptr))[1].ToObject(), parent);
	// The results start as 5 and the list itself, so 0 and None show that the native writes its
	// defaults for an unknown id.
	EXPECT_EQ(CallNative(1723, list, EV::FromInt(-4), EV::FromInt(5))[1].ToInt(), 0);
	EXPECT_EQ(CallNative(1725, list, EV::FromInt(-4), EV::FromObject(list))[1].ToObject(), nullptr);
}

TEST_F(ListWindows, Columns)
{
	// Two defaults differ here: a column that does not exist reads opaque white, while a column
	// just made by SetNumColumns reads all zeros, alpha included.
	Values white = CallNative(1772, list, EV::FromInt(-1), EV::FromColor(Color(1, 2, 3, 4)));
	EXPECT_EQ(white[1].ToColor(), Color(255, 255, 255, 255));
	CallNative(1760, list, EV::FromInt(2));
	EXPECT_EQ(CallNative(1772, list, EV::FromInt(1), EV::FromColor(Color(1, 2, 3, 4)))[1].ToColor(), Color(0, 0, 0, 0));
	EXPECT_EQ(CallNative(1768, list, EV::FromInt(99), EV::FromFloat(5))[1].ToFloat(), 0.0f);

	CallNative(1765, list, EV::FromInt(0), EV::FromString("Name"));
	CallNative(1767, list, EV::FromInt(0), EV::FromFloat(40.0f));
	CallNative(1769, list, EV::FromInt(1), EV::FromByte(2));
	CallNative(1777, list, EV::FromInt(1));
	// Column 7 is outside the two columns: the width is dropped and no column is added, as the
	// size check further down confirms.
	CallNative(1767, list, EV::FromInt(7), EV::FromFloat(3.0f));
	EXPECT_EQ(CallNative(1766, list, EV::FromInt(0), EV::FromString(""))[1].ToString(), "Name");
	EXPECT_EQ(CallNative(1770, list, EV::FromInt(1), EV::FromByte(0))[1].ToByte(), 2);
	EXPECT_TRUE(CallNative(1778, list, EV::FromInt(1), EV::FromBool(false))[1].ToBool());
	// True is passed in the result's place, so False has to come from the native's answer for a
	// missing column.
	EXPECT_FALSE(CallNative(1778, list, EV::FromInt(5), EV::FromBool(true))[1].ToBool());

	// A type without a format clears the format.
	CallNative(1775, list, EV::FromInt(0), EV::FromByte(3), EV::FromString("%d"));
	// The format is optional, which keeps "no format given" apart from an empty format string.
	EXPECT_EQ(list->Columns[0].format, std::optional<std::string>("%d"));
	CallNative(1775, list, EV::FromInt(0), EV::FromByte(4));
	EXPECT_FALSE(list->Columns[0].format.has_value());
	EXPECT_EQ(CallNative(1776, list, EV::FromInt(0), EV::FromByte(0))[1].ToByte(), 4);

	// A font must be a font, for a column that exists only.
	EXPECT_TRUE(Contains(qetest::ErrorMessage([&] { CallNative(1773, list, EV::FromInt(0), EV::FromObject(parent)); }), "Could not cast object"));
	// The same wrong object raises nothing here, because the column is looked up before the object
	// is cast. None is accepted for a column that exists and reads back as None.
	CallNative(1773, list, EV::FromInt(9), EV::FromObject(parent));
	CallNative(1773, list, EV::FromInt(0), EV::FromObject(nullptr));
	EXPECT_EQ(CallNative(1774, list, EV::FromInt(0), EV::FromObject(list))[1].ToObject(), nullptr);

	// A colour must be a colour: nothing is stored.
	CallNative(1771, list, EV::FromInt(0), EV::FromColor(Color(9, 8, 7, 6)));
	EXPECT_TRUE(Contains(qetest::ErrorMessage([&] { CallNative(1771, list, EV::FromInt(0), EV::FromInt(5)); }), "Not a color value"));
	EXPECT_EQ(list->Columns[0].color, Color(9, 8, 7, 6));

	// Counts a column list cannot have are script errors that change nothing.
	for (int32_t count : { -1, INT_MAX })
	{
		std::string error = qetest::ErrorText([&] { CallNative(1760, list, EV::FromInt(count)); });
		EXPECT_TRUE(Contains(error, "ListWindow.SetNumColumns")) << count << ": " << error;
		EXPECT_EQ(list->Columns.size(), 2u) << count;
	}
	// SetNumColumns alone does not ask for a new measurement.
	list->ColumnsNeedSizing = false;
	CallNative(1760, list, EV::FromInt(3));
	EXPECT_FALSE(list->ColumnsNeedSizing);
	EXPECT_EQ(CallNative(1761, list, EV::FromInt(0))[0].ToInt(), 3);
}

TEST_F(ListWindows, SelectionAndFocus)
{
	int32_t ids[4];
	for (int i = 0; i < 4; i++)
		ids[i] = AddRow("r" + std::to_string(i));
	// Collects the selected ids in the order of the rows, not in the order they were selected:
	// selecting the third row and then the first gives first, third.
	auto selected = [&] {
		std::vector<int32_t> rows;
		for (const ListRow& row : list->Rows)
		{
			if (row.bSelected)
				rows.push_back(row.id);
		}
		return rows;
	};

	CallNative(1742, list, EV::FromInt(ids[2]));
	CallNative(1742, list, EV::FromInt(ids[0]));
	EXPECT_EQ(selected(), (std::vector<int32_t>{ ids[0], ids[2] })) << "SelectRow adds to the selection";
	EXPECT_EQ(CallNative(1747, list, EV::FromInt(0))[0].ToInt(), ids[0]) << "the first in display order";
	EXPECT_EQ(CallNative(1741, list, EV::FromInt(0))[0].ToInt(), 2);
	// With its flags left out, native 1751 replaces the whole selection by this row. With both
	// flags False, as in the next call, the selection stays as it was.
	CallNative(1751, list, EV::FromInt(ids[3]));
	EXPECT_EQ(selected(), (std::vector<int32_t>{ ids[3] }));
	CallNative(1751, list, EV::FromInt(ids[1]), EV::FromBool(false), EV::FromBool(false));
	EXPECT_EQ(selected(), (std::vector<int32_t>{ ids[3] }));
	CallNative(1745, list, EV::FromInt(ids[3]));
	EXPECT_TRUE(selected().empty());
	// Without an argument native 1743 selects all rows, and with False it clears them. The first
	// selected id then reads 0, which cannot be mistaken for a row because ids start at 1.
	CallNative(1743, list);
	EXPECT_EQ(selected().size(), 4u);
	CallNative(1743, list, EV::FromBool(false));
	EXPECT_EQ(CallNative(1747, list, EV::FromInt(5))[0].ToInt(), 0);

	CallNative(1755, list, EV::FromInt(ids[2]));
	// focusLine holds a position, while the natives speak in ids: the third row is position 2 but
	// id 3. An unknown id removes the focus, giving position -1 and id 0.
	EXPECT_EQ(list->focusLine(), 2);
	EXPECT_EQ(CallNative(1756, list, EV::FromInt(0))[0].ToInt(), ids[2]);
	CallNative(1755, list, EV::FromInt(999));
	EXPECT_EQ(list->focusLine(), -1);
	EXPECT_EQ(CallNative(1756, list, EV::FromInt(5))[0].ToInt(), 0);
	EXPECT_TRUE(Events().empty()) << "selection natives raise nothing";
}

TEST_F(ListWindows, AClickSelectsTheRowUnderIt)
{
	Handle(classes.at("Window"), "MouseButtonPressed", { { "pointX", "FloatProperty" }, { "pointY", "FloatProperty" }, { "button", "ByteProperty" }, { "numClicks", "IntProperty" } });
	// The handler answers True only for the parent. The event goes to the list first and climbs
	// until a window answers True, so the expected lines end at the parent and the root is not
	// told.
	Answer(classes.at("Window"), "ListSelectionChanged", { { "List", "ObjectProperty" }, { "numSelections", "IntProperty" }, { "focusRowId", "IntProperty" } },
		[this](UObject* object) { return object == parent; });
	for (int i = 0; i < 10; i++)
		AddRow("row" + std::to_string(i));
	// Selected beforehand so that the click has something to replace; the count of 1 below fails
	// if this row stays selected.
	list->Rows[5].bSelected = true;

	// Before a drawing sets the line size, nothing is picked.
	list->lineSize() = 0.0f;
	// With a line size of 0 no row can be worked out from y. The click still counts as handled,
	// but the focus stays at -1.
	EXPECT_TRUE(list->MouseButtonPressed(3.0f, 25.0f, 1, 1));
	EXPECT_EQ(list->focusLine(), -1);
	Events();

	list->lineSize() = 10.0f;
	struct Click
	{
		float y;
		int32_t focus;
		Lines events;
	};
	// With ten rows of height 10, y 25 falls in row 2, whose id is 3, and the event carries one
	// selection and that id. At 150 the row would be 15, past the end. At -0.5 plain truncation
	// would give row 0, so negative positions need their own test. Both misses leave focus and
	// selection alone and raise no selection event.
	const Click clicks[] = {
		{ 25.0f, 2,
			{ "list.MouseButtonPressed(3,25,1,2)", "list.ListSelectionChanged(list,1,3)", "parent.ListSelectionChanged(list,1,3)" } },
		{ 150.0f, 2, { "list.MouseButtonPressed(3,150,1,2)" } },
		{ -0.5f, 2, { "list.MouseButtonPressed(3,-0.5,1,2)" } },
	};
	for (const Click& click : clicks)
	{
		EXPECT_TRUE(list->MouseButtonPressed(3.0f, click.y, 1, 2));
		EXPECT_EQ(list->focusLine(), click.focus) << click.y;
		EXPECT_EQ(Events(), click.events) << click.y;
		EXPECT_EQ(root->FocusWindow(), list);
		EXPECT_EQ(list->GetNumSelectedRows(), 1) << click.y;
		EXPECT_TRUE(list->Rows[2].bSelected);
	}
}

TEST_F(ListWindows, WithoutAFontNothingIsDrawn)
{
	CallNative(1760, list, EV::FromInt(1));
	CallNative(1767, list, EV::FromInt(0), EV::FromFloat(40.0f));
	for (int i = 0; i < 3; i++)
		AddRow("row");
	CallNative(1792, list);
	EXPECT_TRUE(CallNative(1793, list, EV::FromBool(false))[0].ToBool());
	// Takes the font away after the rows and the column are in place, so the missing font is the
	// reason nothing is drawn.
	list->normalFont() = nullptr;
	device.Clear();
	list->DrawWindow(gc);
	EXPECT_TRUE(device.Log.empty());
	// The flag must stay set, or a later drawing with a font would skip the measuring.
	EXPECT_TRUE(list->ColumnsNeedSizing) << "nothing measured without a font";
	float width = -1.0f;
	float height = -1.0f;
	// The width comes from the column's own 40 units and needs no font. The height is 0 despite
	// three rows, and starting from -1 shows that both values were written.
	list->QueryPreferredSize(width, height);
	EXPECT_EQ(width, 40.0f);
	EXPECT_EQ(height, 0.0f);
}

TEST_F(ListWindows, SettingsAndStubs)
{
	CallNative(1800, list, EV::FromFloat(3.0f), EV::FromFloat(2.0f));
	EXPECT_EQ(list->colMargin(), 3.0f);
	EXPECT_EQ(list->rowMargin(), 2.0f);
	CallNative(1804, list, EV::FromColor(Color(1, 2, 3, 4)));
	EXPECT_EQ(list->HighlightTextColor, Color(1, 2, 3, 4));
	CallNative(1794, list, EV::FromBool(false));
	EXPECT_FALSE(CallNative(1795, list, EV::FromBool(true))[0].ToBool());
	CallNative(1785, list);
	EXPECT_TRUE(list->bHotKeys());
	EXPECT_TRUE(Contains(qetest::ErrorMessage([&] { CallNative(1805, list, EV::FromObject(parent)); }), "Could not cast object"));
	EXPECT_TRUE(Contains(qetest::ErrorMessage([&] { CallNative(1811, list, EV::FromObject(parent)); }), "Could not cast object"));

	nativetest::LoggedLines logged;
	// The setting and the result passed to native 1791 both start as True, so the False read back
	// is not left over from either.
	list->bAutoSort() = true;
	CallNative(1790, list, EV::FromBool(false));
	EXPECT_FALSE(CallNative(1791, list, EV::FromBool(true))[0].ToBool());
	// Called twice because a stub reports itself only once; the count below must be 1.
	for (int i = 0; i < 2; i++)
		CallNative(1784, list);
	Values page = CallNative(1802, list, EV::FromInt(9));
	EXPECT_EQ(page[0].ToInt(), 0);
	Values margins = CallNative(1801, list, EV::FromFloat(5.0f), EV::FromFloat(6.0f));
	EXPECT_EQ(margins[0].ToFloat(), 5.0f) << "left as the caller passed it";
	int sorts = 0;
	for (const std::string& line : logged.Texts())
		sorts += line == "Unimplemented: ListWindow.Sort";
	EXPECT_EQ(sorts, 1);
	EXPECT_TRUE(nativetest::AnyContains(logged.Texts(), "Unimplemented: ListWindow.EnableAutoSort"));
}
