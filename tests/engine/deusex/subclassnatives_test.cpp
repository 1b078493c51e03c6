// The natives of the text, text log, toggle, border, button, check box, radio
// box, modal, edit and computer windows and the placeholders of TimeDemo,
// WebRequest and WebResponse, called through the native table with script
// values: their census, omitted optional arguments, casts and conversions
// that store nothing, and the stubs that log once.
#include "deusex/deusexregistrars.h"
#include "package/nativeclass.h"
#include "package/sounds.h"
#include "package/textures.h"
#include "vm/nativefunctions.h"

#include "drawfixture.h"
#include "nativecalls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
	using nativetest::CallNative;
	using nativetest::LoggedLines;
	using nativetest::Values;
	using EV = ExpressionValue;

	// The fixture puts the windows under test below root, through parent unless a test names
	// another place. Labels name the windows in the recorded event lines, and Events() hands those
	// lines over and empties the record, so what a test reads is what happened since the last
	// call.
	class SubclassNatives : public dxtest::DrawFixture
	{
	protected:
		// The base has to set up first, since the lines after it use classes and root. The script
		// events are answered before the first window is made.
		void SetUp() override
		{
			DrawFixture::SetUp();
			UClass* window = classes.at("Window");
			// The answer is true for the window in stopAt and false for the rest. While stopAt is
			// null no window matches, so an event climbs from its window through parent to root; a
			// true answer ends the climb.
			Answer(window, "ButtonActivated", { { "buttonPressed", "ObjectProperty" } }, [this](UObject* w) { return w == stopAt; });
			Answer(window, "ToggleChanged", { { "button", "ObjectProperty" }, { "bNewToggle", "BoolProperty" } }, [this](UObject* w) { return w == stopAt; });
			Answer(window, "TextChanged", { { "edit", "ObjectProperty" }, { "bModified", "BoolProperty" } }, [](UObject*) { return false; });
			parent = Child(root, "parent");
			// Drops the events that making parent caused, so a test's first reading starts empty.
			Events();
		}

		// Makes a window of the named script class and returns it as T; the cast ties the two
		// together, so T must be that class or a base of it. The label is stored before the test
		// uses the window, and the closing Events() drops whatever creation recorded.
		template<typename T>
		T* Make(const char* cls, const std::string& label, UWindow* under = nullptr)
		{
			T* made = UObject::Cast<T>((under ? under : parent)->NewChild(classes.at(cls)));
			labels[made] = label;
			Events();
			return made;
		}

		// Objects of the resource classes, for the casts.
		template<typename T>
		T* Resource(const char* name)
		{
			// The tests compare these objects by address and pass them through casts, so a name
			// and a native type are enough and no image, sound or font data is needed.
			return AllocNativeObject<T>(NameString(name), nullptr, ObjectFlags(0));
		}

		// How often the text was logged as unimplemented since the lines.
		static int Reports(const LoggedLines& lines, const std::string& text)
		{
			std::vector<std::string> texts = lines.Texts();
			// Compares whole lines, not parts of them: a report for WebRequest.GetVariableCount
			// does not add to the count for WebRequest.GetVariable, though its text begins the
			// same way.
			return int(std::count(texts.begin(), texts.end(), "Unimplemented: " + text));
		}

		// Forgets that the texts were reported, so each test sees the first report.
		static void Unreported(std::initializer_list<const char*> texts)
		{
			// The set belongs to the one Logger instance and outlives a test. Without the erase, a
			// stub already reported by an earlier test in the same process would stay silent and
			// its count would be 0 instead of 1.
			for (const char* text : texts)
				Logger::Instance().ReportedUnimplemented.erase(text);
		}

		UWindow* parent = nullptr;
		// The window whose ButtonActivated and ToggleChanged answer true; null lets both events
		// run up to root.
		UObject* stopAt = nullptr;
	};

	bool Contains(const std::string& text, const std::string& part)
	{
		return text.find(part) != std::string::npos;
	}

	EV Object(UObject* object) { return EV::FromObject(object); }
}

// Checks the registration tables themselves: the observer notes what the registrars enter, and
// those entries are compared with the expected classes, number ranges, names and value counts.
TEST_F(SubclassNatives, Census)
{
	std::vector<std::pair<std::string, int32_t>> entered;
	NativeFunctions::SetRegistrationObserver([&](const NameString& cls, const NameString& function, int32_t index) {
		entered.push_back({ cls.ToString() + "." + function.ToString(), index });
	});
	// Emptied first, so the thunks looked up further down are ones entered by the registrars
	// called here.
	NativeFunctions::ClearNativeTables();
	RegisterTextLogWindowNatives();
	RegisterTextWindowNatives();
	RegisterTimeDemoNatives();
	RegisterToggleWindowNatives();
	RegisterWebRequestNatives();
	RegisterWebResponseNatives();
	RegisterBorderWindowNatives();
	RegisterButtonWindowNatives();
	RegisterCheckboxWindowNatives();
	RegisterRadioBoxWindowNatives();
	RegisterModalWindowNatives();
	RegisterEditWindowNatives();
	RegisterComputerWindowNatives();
	// The observer holds a reference to the local list, so it must be taken off before the test
	// returns; a later registration would otherwise write into a list that is gone.
	NativeFunctions::SetRegistrationObserver({});

	struct Row
	{
		const char* Class;
		int32_t First;
		int32_t Last;
		int Count;
	};
	// First and Last bound the numbers inclusively, and Count may be smaller than the span:
	// EditWindow covers 1880 to 1921, 42 numbers, but has 31 natives. A range of 0 to 0 demands
	// index 0, used by the classes whose natives are found by name.
	const Row rows[] = { { "TextLogWindow", 1570, 1573, 4 }, { "TextWindow", 1550, 1564, 15 }, { "ToggleWindow", 1610, 1613, 4 },
		{ "BorderWindow", 1530, 1534, 5 }, { "ButtonWindow", 1590, 1598, 9 }, { "CheckboxWindow", 1840, 1844, 5 }, { "RadioBoxWindow", 1820, 1820, 1 },
		{ "ModalWindow", 1500, 1501, 2 }, { "EditWindow", 1880, 1921, 31 }, { "ComputerWindow", 1970, 2002, 33 }, { "TimeDemo", 0, 0, 3 },
		{ "WebRequest", 0, 0, 5 }, { "WebResponse", 0, 0, 4 } };
	std::map<std::string, std::vector<std::pair<std::string, int32_t>>> byClass;
	std::set<int32_t> indices;
	for (const auto& [name, index] : entered)
	{
		byClass[name.substr(0, name.find('.'))].push_back({ name.substr(name.find('.') + 1), index });
		// Index 0 is shared by all natives bound by name, so uniqueness is asked of the other
		// numbers alone.
		if (index != 0)
		{
			EXPECT_TRUE(indices.insert(index).second) << name << " " << index;
		}
	}
	// Must come before the loop, because byClass[row.Class] adds an empty entry for an absent
	// class and would change the size. Such a class then also fails its own count with 0.
	EXPECT_EQ(byClass.size(), std::size(rows));
	for (const Row& row : rows)
	{
		SCOPED_TRACE(row.Class);
		const auto& natives = byClass[row.Class];
		EXPECT_EQ(int(natives.size()), row.Count);
		for (size_t i = 0; i < natives.size(); i++)
		{
			EXPECT_TRUE(natives[i].second >= row.First && natives[i].second <= row.Last) << natives[i].first << " " << natives[i].second;
			// Each registrar goes in alphabetical order of the script names.
			if (i > 0)
			{
				EXPECT_LT(natives[i - 1].first, natives[i].first);
			}
		}
	}
	// These eleven numbers are the gaps in the EditWindow range: 42 numbers less 11 leaves the 31
	// natives of its row.
	for (int32_t free : { 1893, 1894, 1897, 1898, 1899, 1903, 1904, 1913, 1914, 1918, 1919 })
		EXPECT_EQ(indices.count(free), 0u) << free;
	const std::map<std::string, std::vector<std::string>> placeholders = { { "TimeDemo", { "CloseFile", "OpenFile", "WriteToFile" } },
		{ "WebRequest", { "AddVariable", "DecodeBase64", "GetVariable", "GetVariableCount", "GetVariableNumber" } },
		{ "WebResponse", { "ClearSubst", "IncludeBinaryFile", "IncludeUHTM", "Subst" } } };
	// The vectors are compared in registration order, so a placeholder entered out of place fails
	// just as a missing one does.
	for (const auto& [cls, functions] : placeholders)
	{
		std::vector<std::string> names;
		for (const auto& [function, index] : byClass[cls])
			names.push_back(function);
		EXPECT_EQ(names, functions) << cls;
	}
	// Ranges and counts would not notice two natives of one class with their numbers swapped;
	// these pairs tie a number to its name.
	const std::map<int32_t, std::string> spotChecks = { { 1554, "TextWindow.GetTextPart" }, { 1501, "ModalWindow.IsCurrentModal" },
		{ 1598, "ButtonWindow.PressButton" }, { 1908, "EditWindow.SetSelectedAreaTextColor" }, { 1975, "ComputerWindow.SetTextTiming" },
		{ 2001, "ComputerWindow.EnableWordWrap" }, { 1820, "RadioBoxWindow.GetEnabledToggle" } };
	for (const auto& [index, name] : spotChecks)
	{
		auto found = std::find_if(entered.begin(), entered.end(), [&](const auto& e) { return e.second == index; });
		ASSERT_NE(found, entered.end()) << index;
		EXPECT_EQ(found->first, name);
	}

	// The values each reads: its parameters, the result last.
	const std::map<int32_t, uint32_t> valueCounts = { { 1570, 2 }, { 1571, 0 }, { 1572, 1 }, { 1573, 1 }, { 1550, 1 }, { 1551, 1 }, { 1552, 1 },
		{ 1553, 1 }, { 1554, 4 }, { 1555, 1 }, { 1556, 2 }, { 1557, 2 }, { 1558, 2 }, { 1559, 1 }, { 1560, 1 }, { 1561, 0 }, { 1562, 1 }, { 1563, 0 },
		{ 1564, 1 }, { 1610, 0 }, { 1611, 1 }, { 1612, 1 }, { 1613, 2 }, { 1530, 9 }, { 1531, 4 }, { 1532, 1 }, { 1533, 1 }, { 1534, 5 }, { 1590, 1 },
		{ 1591, 1 }, { 1592, 6 }, { 1593, 6 }, { 1594, 6 }, { 1595, 3 }, { 1596, 1 }, { 1597, 2 }, { 1598, 1 }, { 1840, 4 }, { 1841, 1 }, { 1842, 1 },
		{ 1843, 1 }, { 1844, 1 }, { 1820, 1 }, { 1500, 1 }, { 1501, 1 }, { 1880, 2 }, { 1881, 2 }, { 1882, 1 }, { 1883, 2 }, { 1884, 2 }, { 1885, 1 },
		{ 1886, 1 }, { 1887, 1 }, { 1888, 1 }, { 1889, 1 }, { 1890, 0 }, { 1891, 1 }, { 1892, 1 }, { 1895, 1 }, { 1896, 1 }, { 1900, 4 }, { 1901, 2 },
		{ 1902, 2 }, { 1905, 2 }, { 1906, 3 }, { 1907, 2 }, { 1908, 1 }, { 1909, 3 }, { 1910, 0 }, { 1911, 0 }, { 1912, 0 }, { 1915, 0 }, { 1916, 0 },
		{ 1917, 0 }, { 1920, 4 }, { 1921, 3 }, { 1970, 6 }, { 1971, 2 }, { 1972, 2 }, { 1973, 4 }, { 1974, 1 }, { 1975, 1 }, { 1976, 1 }, { 1977, 3 },
		{ 1978, 1 }, { 1979, 1 }, { 1980, 1 }, { 1981, 1 }, { 1982, 1 }, { 1983, 1 }, { 1984, 1 }, { 1985, 0 }, { 1986, 1 }, { 1987, 2 }, { 1988, 0 },
		{ 1989, 4 }, { 1990, 2 }, { 1991, 7 }, { 1992, 1 }, { 1993, 2 }, { 1994, 1 }, { 1995, 1 }, { 1996, 0 }, { 1997, 1 }, { 1998, 1 }, { 1999, 1 },
		{ 2000, 0 }, { 2001, 1 }, { 2002, 1 } };
	// The rows add up to 121 natives, 12 of them with index 0, which leaves 109 numbers. Equal
	// sizes, together with a thunk found for every key, mean that no numbered native lacks an
	// expected count. A new native needs an entry here as well as in its row.
	EXPECT_EQ(valueCounts.size(), indices.size());
	for (const auto& [index, count] : valueCounts)
	{
		const NativeThunk* thunk = NativeFunctions::FindThunk(index);
		ASSERT_NE(thunk, nullptr) << index;
		EXPECT_EQ(thunk->ValueCount, count) << index;
	}

	std::vector<std::string> utEntries = enginetest::NativesAnotherGameRegisters({ "TextLogWindow", "TextWindow", "ToggleWindow", "BorderWindow", "ButtonWindow",
		"CheckboxWindow", "RadioBoxWindow", "ModalWindow", "EditWindow", "ComputerWindow", "TimeDemo", "WebRequest", "WebResponse" });
	// The message is built just when the check fails, which is when the list has an entry, so
	// front() is not reached on an empty list.
	EXPECT_TRUE(utEntries.empty()) << utEntries.front();
}

// Runs one sequence over natives that take an optional bool: an omitted argument means true, and a
// value of the wrong type leaves the old state. Read looks at the window's own state rather than
// asking another native.
TEST_F(SubclassNatives, OmittedSwitchesTurnOn)
{
	struct Case
	{
		const char* Class;
		int32_t Index;
		std::function<bool(UWindow*)> Read;
	};
	const PropertyOffsets_BorderWindow& border = PropOffsets_BorderWindow;
	const Case cases[] = {
		{ "BorderWindow", 1532, [&](UWindow* w) { return bool(PropertyBool(w, border.bMarginsFromBorder)); } },
		{ "BorderWindow", 1533, [&](UWindow* w) { return bool(PropertyBool(w, border.bResizeable)); } },
		{ "ButtonWindow", 1596, [](UWindow* w) { return bool(UObject::Cast<UButtonWindow>(w)->bEnableRightMouseClick()); } },
		{ "CheckboxWindow", 1842, [](UWindow* w) { return bool(UObject::Cast<UCheckboxWindow>(w)->bRightSide()); } },
		{ "EditWindow", 1885, [](UWindow* w) { return bool(UObject::Cast<UEditWindow>(w)->bEditable()); } },
		{ "EditWindow", 1887, [](UWindow* w) { return bool(UObject::Cast<UEditWindow>(w)->bSingleLine()); } },
		{ "EditWindow", 1889, [](UWindow* w) { return bool(UObject::Cast<UEditWindow>(w)->bUppercaseOnly()); } },
		{ "EditWindow", 1891, [](UWindow* w) { return UObject::Cast<UEditWindow>(w)->HasTextChanged(); } },
		{ "ComputerWindow", 1980, [](UWindow* w) { return bool(UObject::Cast<UComputerWindow>(w)->bShowCursor()); } },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Index);
		UWindow* window = Make<UWindow>(c.Class, c.Class);
		// Switching off first makes the next call's effect visible, whatever the window started
		// with.
		CallNative(c.Index, window, EV::FromBool(false));
		EXPECT_FALSE(c.Read(window));
		CallNative(c.Index, window);
		EXPECT_TRUE(c.Read(window));
		// An int 0 read loosely as a bool would turn the switch off. The state is still on
		// afterwards, so the conversion raised before the store.
		EXPECT_EQ(qetest::ErrorMessage([&] { CallNative(c.Index, window, EV::FromInt(0)); }), "Not a bool value");
		EXPECT_TRUE(c.Read(window));
		CallNative(c.Index, window, EV::FromBool(false));
		EXPECT_FALSE(c.Read(window));
	}
}

TEST_F(SubclassNatives, TextLogAndToggle)
{
	UTextWindow* text = Make<UTextWindow>("TextWindow", "text");
	CallNative(1550, text, EV::FromString("abcdef"));
	// The slots follow the script signature with the result last: start 2, count 3, the text
	// handed back, the returned length. From "abcdef" that gives "cde" and 3, read from the
	// returned Values.
	Values part = CallNative(1554, text, EV::FromInt(2), EV::FromInt(3), EV::FromString(""), EV::FromInt(0));
	EXPECT_EQ(part[2].ToString(), "cde");
	EXPECT_EQ(part[3].ToInt(), 3);
	EXPECT_EQ(CallNative(1553, text, EV::FromInt(0))[0].ToInt(), 6);
	// Start 7 lies beyond the 6 characters, and the native raises an error instead of handing back
	// an empty text.
	std::string beyond = qetest::ErrorMessage([&] { CallNative(1554, text, EV::FromInt(7), EV::FromInt(1), EV::FromString("kept"), EV::FromInt(0)); });
	EXPECT_TRUE(Contains(beyond, "invalid string position")) << beyond;
	text->Text() = "|&Cancel";
	// With the argument omitted the accelerator is on and comes from the character after the
	// ampersand, here C; false sets it back to 0.
	CallNative(1564, text);
	EXPECT_EQ(text->acceleratorKey(), 'C');
	CallNative(1564, text, EV::FromBool(false));
	EXPECT_EQ(text->acceleratorKey(), 0);

	UTextLogWindow* log = Make<UTextLogWindow>("TextLogWindow", "log");
	// The 4.0 has to be given before the line is added, because the line takes its expiry time
	// when it is made.
	CallNative(1572, log, EV::FromFloat(4.0f));
	CallNative(1570, log, EV::FromString("hello"), EV::FromColor(Color(1, 2, 3, 4)));
	ASSERT_EQ(log->Lines.Size(), 1u);
	EXPECT_EQ(log->Lines[0].TextColor, Color(1, 2, 3, 4));
	EXPECT_EQ(log->Lines[0].ExpiryTime, 4.0f);
	// A colour given an int: nothing is added.
	EXPECT_EQ(qetest::ErrorMessage([&] { CallNative(1570, log, EV::FromString("x"), EV::FromInt(5)); }), "Not a color value");
	EXPECT_EQ(log->Lines.Size(), 1u);

	UToggleWindow* toggle = Make<UToggleWindow>("ToggleWindow", "toggle");
	// The one value of 1612 is its result slot. Filling it with the opposite of the expected
	// answer shows that the native wrote it; the getters below are called the same way.
	EXPECT_FALSE(CallNative(1612, toggle, EV::FromBool(true))[0].ToBool());
	// The toggle is already off, so setting it off announces nothing; the flip by 1610 turns it on
	// and causes the single chain of ToggleChanged lines expected below.
	CallNative(1611, toggle, EV::FromBool(false));
	CallNative(1610, toggle);
	EXPECT_TRUE(toggle->GetToggle());
	std::vector<std::string> toggled;
	for (const std::string& line : Events())
	{
		if (Contains(line, ".ToggleChanged("))
			toggled.push_back(line);
	}
	EXPECT_EQ(toggled, (std::vector<std::string>{ "toggle.ToggleChanged(toggle,true)", "parent.ToggleChanged(toggle,true)", "root.ToggleChanged(toggle,true)" }));
	USound* sound = Resource<USound>("QeToggleSound");
	// EV() stands for an omitted argument. The first sound stays null while the second is stored,
	// so leaving one out does not shift the other.
	CallNative(1613, toggle, EV(), Object(sound));
	EXPECT_EQ(toggle->enableSound(), nullptr);
	EXPECT_EQ(toggle->disableSound(), sound);
}

TEST_F(SubclassNatives, PlaceholdersLogOnceAndAnswerNothing)
{
	Unreported({ "WebRequest.GetVariableCount", "WebRequest.GetVariable", "TimeDemo.WriteToFile" });
	LoggedLines logged;
	for (int i = 0; i < 2; i++)
	{
		// The 7 in the result slot must be replaced by 0 on both calls, though the second one logs
		// nothing.
		Values count = { EV::FromString("name"), EV::FromInt(7) };
		ASSERT_TRUE(CallNative(0, "WebRequest", "GetVariableCount", nullptr, count));
		EXPECT_EQ(count[1].ToInt(), 0);
	}
	EXPECT_EQ(Reports(logged, "WebRequest.GetVariableCount"), 1);

	// The optional default is not used; the arguments are not read.
	Values variable = { EV::FromString("name"), EV::FromString("fallback"), EV::FromString("old") };
	CallNative(0, "WebRequest", "GetVariable", nullptr, variable);
	EXPECT_EQ(variable[2].ToString(), "");
	// These placeholders ignore what is in their argument slots, unlike the stubs of
	// ComputerWindow, which convert their arguments before they report.
	Values write = { EV::FromInt(3) };
	CallNative(0, "TimeDemo", "WriteToFile", root, write);
	EXPECT_EQ(Reports(logged, "WebRequest.GetVariable"), 1);
	EXPECT_EQ(Reports(logged, "TimeDemo.WriteToFile"), 1);
}

TEST_F(SubclassNatives, BorderStoresOnlyWhatIsGiven)
{
	UWindow* border = Make<UWindow>("BorderWindow", "border");
	UTexture* old = Resource<UTexture>("QeOldPiece");
	UTexture* piece = Resource<UTexture>("QePiece");
	const PropertyOffsets_BorderWindow& p = PropOffsets_BorderWindow;
	const PropertyOffset* pieces[] = { &p.borderTopLeft, &p.borderTopRight, &p.borderBottomLeft, &p.borderBottomRight, &p.borderLeft, &p.borderRight,
		&p.borderTop, &p.borderBottom, &p.center };
	// All nine pieces start with a known texture, so an omitted argument that stored null would
	// show.
	for (const PropertyOffset* property : pieces)
		PropertyRef<UObject*>(border, *property) = old;
	// Cleared here so the check further down can tell that none of the calls in between set it.
	parent->bNeedsReconfigure() = false;

	CallNative(1530, border, EV(), EV(), Object(piece));
	for (const PropertyOffset* property : pieces)
		EXPECT_EQ(PropertyRef<UObject*>(border, *property), property == &p.borderBottomLeft ? piece : old);

	// The margins come in the order left, right, top. The omitted right one stays 0, and the int 8
	// is accepted for a float and stored as 8.0.
	CallNative(1531, border, EV::FromFloat(10.0f), EV(), EV::FromInt(8));
	EXPECT_EQ(PropertyRef<float>(border, p.childLeftMargin), 10.0f);
	EXPECT_EQ(PropertyRef<float>(border, p.childRightMargin), 0.0f);
	EXPECT_EQ(PropertyRef<float>(border, p.childTopMargin), 8.0f);
	CallNative(1532, border);
	EXPECT_TRUE(PropertyBool(border, p.bMarginsFromBorder));
	CallNative(1533, border);
	EXPECT_TRUE(PropertyBool(border, p.bResizeable));
	CallNative(1533, border, EV::FromBool(false));
	EXPECT_FALSE(PropertyBool(border, p.bResizeable));
	EXPECT_FALSE(parent->bNeedsReconfigure()) << "the natives ask for no layout";

	// A sound among the cursors: the one before it is stored, none after.
	std::string error = qetest::ErrorMessage([&] { CallNative(1534, border, Object(piece), Object(Resource<USound>("QeNoCursor")), Object(piece)); });
	// The cursor native converts and stores one argument at a time, so a failure keeps the earlier
	// ones. The button colours, the check box textures and the edit caret behave differently:
	// there a bad argument leaves everything as it was.
	EXPECT_TRUE(Contains(error, "to class UTexture")) << error;
	EXPECT_EQ(PropertyRef<UObject*>(border, p.MoveCursor), piece);
	EXPECT_EQ(PropertyRef<UObject*>(border, p.vMoveCursor), nullptr);
}

TEST_F(SubclassNatives, ButtonEdgeCases)
{
	UButtonWindow* button = Make<UButtonWindow>("ButtonWindow", "button");
	button->bAutoRepeat() = true;
	button->initialDelay() = 0.5f;
	button->repeatRate() = 0.1f;
	button->repeatTime() = 3.0f;
	// With all arguments omitted the repeat switch, delay and rate keep their values, but the
	// running repeat time still goes from 3.0 back to 0.
	CallNative(1595, button);
	EXPECT_TRUE(button->bAutoRepeat());
	EXPECT_EQ(button->initialDelay(), 0.5f);
	EXPECT_EQ(button->repeatRate(), 0.1f);
	EXPECT_EQ(button->repeatTime(), 0.0f);
	CallNative(1596, button);
	EXPECT_TRUE(button->bEnableRightMouseClick());

	const Color old(9, 9, 9, 9);
	const Color blue(0, 0, 255, 255);
	for (ButtonStateLook& look : button->StateLooks)
		look.Tint = old;
	CallNative(1593, button, EV::FromColor(blue), EV(), EV::FromColor(blue), EV::FromColor(blue), EV::FromColor(blue), EV::FromColor(blue));
	// Argument order is the order of StateLooks. The second argument was omitted, so index 1 keeps
	// the old tint and the other five turn blue.
	for (int i = 0; i < 6; i++)
		EXPECT_EQ(button->StateLooks[i].Tint, i == 1 ? old : blue) << i;

	// A colour given an int raises before anything is stored.
	for (ButtonStateLook& look : button->StateLooks)
		look.TextColor = old;
	EXPECT_EQ(qetest::ErrorMessage([&] { CallNative(1594, button, EV::FromColor(blue), EV::FromInt(3)); }), "Not a color value");
	EXPECT_EQ(button->StateLooks[0].TextColor, old);

	// PressButton() activates as ActivateButton(1) does; the button's own
	// true stops the walk.
	CallNative(1598, button);
	// Takes the first call's lines out of the record before the second call; otherwise the
	// comparison would set one activation against two.
	Lines pressed = Events();
	CallNative(1590, button, EV::FromByte(1));
	EXPECT_EQ(pressed, Events());
	EXPECT_EQ(pressed, (Lines{ "button.ButtonActivated(button)", "parent.ButtonActivated(button)", "root.ButtonActivated(button)" }));
	stopAt = button;
	CallNative(1598, button);
	EXPECT_EQ(Events(), (Lines{ "button.ButtonActivated(button)" }));

	USound* sound = Resource<USound>("QePress");
	CallNative(1597, button, Object(sound));
	EXPECT_EQ(button->pressSound(), sound);
	// "(no error)" is what the helper gives when nothing was raised, so this asks for some error
	// without fixing its wording.
	EXPECT_FALSE(qetest::ErrorMessage([&] { CallNative(1597, button, EV(), Object(button)); }) == "(no error)") << "a window is no sound";
	EXPECT_EQ(button->clickSound(), nullptr);
	// Self of another class.
	std::string error = qetest::ErrorMessage([&] { CallNative(1598, parent); });
	EXPECT_TRUE(Contains(error, "to class UButtonWindow")) << error;
}

TEST_F(SubclassNatives, CheckboxRadioBoxAndModal)
{
	UCheckboxWindow* box = Make<UCheckboxWindow>("CheckboxWindow", "box");
	box->checkboxColor() = Color(1, 2, 3, 4);
	// Here an omitted colour is stored as all zeros, whereas the button natives leave a colour
	// alone when its argument is omitted.
	CallNative(1844, box, EV());
	EXPECT_EQ(box->checkboxColor(), Color(0, 0, 0, 0));
	UTexture* on = Resource<UTexture>("QeOn");
	box->textureWidth() = 5.0f;
	// The wrong object comes first and valid values follow. Neither the texture nor the width 16
	// arrives, and the width stays 5.
	std::string error = qetest::ErrorMessage([&] { CallNative(1840, box, Object(Resource<USound>("QeNotABox")), Object(on), EV::FromFloat(16.0f)); });
	EXPECT_TRUE(Contains(error, "to class UTexture")) << error;
	EXPECT_EQ(box->toggleOff(), nullptr);
	EXPECT_EQ(box->toggleOn(), nullptr);
	EXPECT_EQ(box->textureWidth(), 5.0f);
	// Omitted arguments keep their fields: the width stays 5 while the fourth argument sets the
	// height to 12.
	CallNative(1840, box, EV(), Object(on), EV(), EV::FromFloat(12.0f));
	EXPECT_EQ(box->toggleOn(), on);
	EXPECT_EQ(box->textureWidth(), 5.0f);
	EXPECT_EQ(box->textureHeight(), 12.0f);
	CallNative(1842, box);
	EXPECT_TRUE(box->bRightSide());

	Unreported({ "RadioBoxWindow.GetEnabledToggle" });
	LoggedLines logged;
	UWindow* radio = Make<UWindow>("RadioBoxWindow", "radio");
	// The stub answers null even though the result slot held a real window, and two calls leave
	// one report.
	for (int i = 0; i < 2; i++)
		EXPECT_EQ(CallNative(1820, radio, Object(box))[0].ToObject(), nullptr);
	EXPECT_EQ(Reports(logged, "RadioBoxWindow.GetEnabledToggle"), 1);

	// The root's children from the top: a visible plain window, a hidden
	// modal window, then the modal window asked.
	UModalWindow* self = Make<UModalWindow>("ModalWindow", "self", root);
	UModalWindow* hidden = Make<UModalWindow>("ModalWindow", "hidden", root);
	hidden->bIsVisible() = false;
	Child(root, "plain");
	// The search passes over the plain window, which is not modal, and the hidden one, which is
	// not visible, and so reaches self.
	EXPECT_TRUE(CallNative(1501, self, EV::FromBool(false))[0].ToBool());
	EXPECT_FALSE(CallNative(1501, hidden, EV::FromBool(true))[0].ToBool());
	// Once visible, this window lies above self because it was made later, so the two answers
	// change places.
	hidden->bIsVisible() = true;
	EXPECT_FALSE(CallNative(1501, self, EV::FromBool(true))[0].ToBool());
	EXPECT_TRUE(CallNative(1501, hidden, EV::FromBool(false))[0].ToBool());
	// Without a root window.
	UWindow* top = UObject::Cast<UWindow>(manager->GetPackage(NameString("Transient"))->NewObject(NameString("Top"), classes.at("Window"), ObjectFlags(0), true));
	UModalWindow* rootless = Make<UModalWindow>("ModalWindow", "rootless", top);
	// The window's topmost ancestor is a plain Window in the Transient package, not a root window,
	// so there is no list of children to search and the answer is false.
	EXPECT_FALSE(CallNative(1501, rootless, EV::FromBool(true))[0].ToBool());

	CallNative(1500, self, EV::FromByte(2));
	EXPECT_EQ(self->focusMode(), 2);
}

TEST_F(SubclassNatives, EditPositionsAndEdits)
{
	UEditWindow* edit = Make<UEditWindow>("EditWindow", "edit");
	// Edit windows also take the natives of the text window; 1550 sets the text that the positions
	// below refer to.
	CallNative(1550, edit, EV::FromString("abcdef"));
	// Caret positions are held between 0 and the text length: -5 becomes 0, and 99 becomes 6 for
	// "abcdef".
	CallNative(1881, edit, EV::FromInt(-5));
	EXPECT_EQ(edit->insertPos(), 0);
	EXPECT_EQ(CallNative(1882, edit, EV::FromInt(9))[0].ToInt(), 0);
	CallNative(1881, edit, EV::FromInt(99));
	EXPECT_EQ(edit->insertPos(), 6);

	// The ends are limited to the text but not sorted: 2 and -5 are stored as start 2 and end 0,
	// and the caret goes to the end given, 0.
	CallNative(1883, edit, EV::FromInt(2), EV::FromInt(-5));
	EXPECT_EQ(edit->selectStart(), 2);
	EXPECT_EQ(edit->selectEnd(), 0);
	EXPECT_EQ(edit->insertPos(), 0);
	// Reading the selection back does sort it, so the stored 2 and 0 come out as 0 and 2.
	Values area = CallNative(1884, edit, EV::FromInt(-1), EV::FromInt(-1));
	EXPECT_EQ(area[0].ToInt(), 0);
	EXPECT_EQ(area[1].ToInt(), 2);

	// The text omitted: true and no change.
	Events();
	// Resets the changed flag, so the false read after the empty insertion shows that the
	// insertion did not set it.
	CallNative(1890, edit);
	EXPECT_TRUE(CallNative(1900, edit, EV(), EV(), EV(), EV::FromBool(false))[3].ToBool());
	EXPECT_EQ(edit->Text(), "abcdef");
	EXPECT_FALSE(CallNative(1892, edit, EV::FromBool(true))[0].ToBool());

	// Inserting over the selection leaves the caret after the insertion,
	// not at the end of the text.
	EXPECT_TRUE(CallNative(1900, edit, EV::FromString("X"), EV(), EV(), EV::FromBool(false))[3].ToBool());
	// The selection from 0 to 2 covers "ab", which X replaces. Caret and both selection ends then
	// meet at 1, right after the X.
	EXPECT_EQ(edit->Text(), "Xcdef");
	EXPECT_EQ(edit->insertPos(), 1);
	EXPECT_EQ(edit->selectStart(), 1);
	EXPECT_EQ(edit->selectEnd(), 1);
	EXPECT_TRUE(CallNative(1892, edit, EV::FromBool(false))[0].ToBool());
	EXPECT_EQ(Events(), (Lines{ "edit.TextChanged(edit,true)", "parent.TextChanged(edit,true)", "root.TextChanged(edit,true)" }));
	// With true the character before the caret goes: the caret stood at 1, so X is removed and the
	// caret moves to 0.
	CallNative(1901, edit, EV::FromBool(true));
	EXPECT_EQ(edit->Text(), "cdef");
	EXPECT_EQ(edit->insertPos(), 0);

	// A colour given an int stores neither argument.
	UTexture* caret = Resource<UTexture>("QeCaret");
	EXPECT_EQ(qetest::ErrorMessage([&] { CallNative(1905, edit, Object(caret), EV::FromInt(1)); }), "Not a color value");
	EXPECT_EQ(edit->insertTexture(), nullptr);
	// The colour may be omitted; the texture is stored all the same.
	CallNative(1905, edit, Object(caret));
	EXPECT_EQ(edit->insertTexture(), caret);
	CallNative(1885, edit, EV::FromBool(false));
	EXPECT_FALSE(CallNative(1886, edit, EV::FromBool(true))[0].ToBool());
	CallNative(1887, edit);
	EXPECT_TRUE(CallNative(1888, edit, EV::FromBool(false))[0].ToBool());
}

TEST_F(SubclassNatives, ComputerBufferSettingsAndStubs)
{
	UComputerWindow* computer = Make<UComputerWindow>("ComputerWindow", "computer");
	CallNative(1987, computer, EV::FromString("abc"));
	// The second argument adds a line break after the text. The first call omitted it, so "de"
	// joins "abc" on the same line.
	CallNative(1987, computer, EV::FromString("de"), EV::FromBool(true));
	EXPECT_EQ(computer->Text, "abcde\n");

	// ClearLine is forgotten too, since its expected count is 0: had an earlier test reported it,
	// that zero would prove nothing.
	Unreported({ "ComputerWindow.PrintLn", "ComputerWindow.IsPaused", "ComputerWindow.GetThrottle", "ComputerWindow.ClearLine" });
	LoggedLines logged;
	// Two calls to the stub leave the buffer as it was and give one report.
	CallNative(1988, computer);
	CallNative(1988, computer);
	EXPECT_EQ(computer->Text, "abcde\n");
	EXPECT_FALSE(CallNative(1997, computer, EV::FromBool(true))[0].ToBool());
	EXPECT_EQ(CallNative(1999, computer, EV::FromFloat(5.0f))[0].ToFloat(), 0.0f);
	// This native is silent rather than a reporting stub, so no logged line may mention it at all.
	CallNative(2001, computer, EV::FromBool(false));
	EXPECT_EQ(Reports(logged, "ComputerWindow.PrintLn"), 1);
	EXPECT_EQ(Reports(logged, "ComputerWindow.IsPaused"), 1);
	EXPECT_EQ(Reports(logged, "ComputerWindow.GetThrottle"), 1);
	EXPECT_FALSE(nativetest::AnyContains(logged.Texts(), "EnableWordWrap"));
	// A stub converts its arguments all the same.
	EXPECT_EQ(qetest::ErrorMessage([&] { CallNative(1986, computer, EV::FromString("x")); }), "Not an int compatible value");
	// The int conversion fails before the stub reaches its report, so a bad call leaves no line.
	EXPECT_EQ(Reports(logged, "ComputerWindow.ClearLine"), 0);

	UFont* font = Resource<UFont>("QeTerminalFont");
	CallNative(1973, computer, Object(font), EV::FromInt(8), EV::FromInt(16), EV());
	EXPECT_EQ(computer->textFont(), font);
	std::string error = qetest::ErrorMessage([&] { CallNative(1973, computer, Object(Resource<UTexture>("QeNoFont")), EV::FromInt(8), EV::FromInt(16), EV()); });
	EXPECT_TRUE(Contains(error, "to class UFont")) << error;
	// The failed cast raises before the store, so the font set by the earlier call stays.
	EXPECT_EQ(computer->textFont(), font);

	CallNative(1971, computer, EV::FromInt(80), EV::FromInt(24));
	EXPECT_EQ(computer->textCols(), 80);
	EXPECT_EQ(computer->textRows(), 24);
	CallNative(1975, computer, EV::FromFloat(0.25f));
	EXPECT_EQ(computer->eventTimeInterval(), 0.25f);
	CallNative(1980, computer);
	EXPECT_TRUE(computer->bShowCursor());
	EXPECT_EQ(qetest::ErrorMessage([&] { CallNative(1974, computer, EV::FromInt(2)); }), "Not a color value");
	// Clears the buffer, which had held "abcde" and its line break through all the settings calls
	// above.
	CallNative(1985, computer);
	EXPECT_EQ(computer->Text, "");
}
