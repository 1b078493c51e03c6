// The natives of script classes Window and GC, called by index through the
// native table with script values: the census of both registrars, the
// bodies' defaults and out values, their errors, and the stubs.
#include "deusex/deusexregistrars.h"
#include "core/logger.h"
#include "vm/nativefunctions.h"

#include "drawfixture.h"
#include "nativecalls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
	using dxtest::DrawFixture;
	using nativetest::CallNative;
	using nativetest::Values;
	using EV = ExpressionValue;

	// Adds nothing to DrawFixture. The tests below share its root, gc, device and classes, and
	// give the suite their own name.
	class WindowNatives : public DrawFixture
	{
	};

	// A match at position 0 counts too, since only npos means not found. An empty part is found in
	// any text.
	bool Contains(const std::string& text, const std::string& part)
	{
		return text.find(part) != std::string::npos;
	}
}

// Runs the two registrars on emptied tables while an observer notes what they enter, then checks
// the indices by class, two names by index, the thunks behind them, and the error for an index
// that is taken.
TEST_F(WindowNatives, Census)
{
	// Keyed by index, so the counts below are counts of distinct indices.
	std::map<int32_t, std::string> entered;
	// The observer holds a reference to the local map, so it is replaced by an empty one as soon
	// as the registrars have run.
	NativeFunctions::SetRegistrationObserver([&](const NameString& cls, const NameString& function, int32_t index) {
		entered[index] = cls.ToString() + "." + function.ToString();
	});
	// An index that is already taken raises an error, as the second RegisterWindowNatives below
	// shows, so the tables are emptied before the registrars run.
	NativeFunctions::ClearNativeTables();
	RegisterWindowNatives();
	RegisterGCNatives();
	NativeFunctions::SetRegistrationObserver({});

	int windowCount = 0;
	std::set<int32_t> gcIndices;
	for (const auto& [index, name] : entered)
	{
		if (name.starts_with("Window."))
		{
			windowCount++;
			// 1409 to 1499 are 91 indices, and without 1494 they are 90. Together with the count
			// of 90 below, this proves that the whole range is taken, with no need to list it.
			EXPECT_TRUE(index >= 1409 && index <= 1499 && index != 1494) << name << " " << index;
		}
		else
		{
			// A name that is not of Window must be of GC, so an entry made under a third class
			// name fails here.
			EXPECT_TRUE(name.starts_with("GC.")) << name;
			gcIndices.insert(index);
		}
	}
	EXPECT_EQ(windowCount, 90);
	// Asked with count, because entered[1494] would add an empty entry to the map.
	EXPECT_EQ(entered.count(1494), 0u);
	// The GC indices have gaps, so they are listed and compared as a whole set. That catches a
	// missing index as well as an extra one.
	const std::set<int32_t> expectedGC = { 1200, 1210, 1211, 1212, 1213, 1214, 1215, 1216, 1217, 1218, 1219, 1220, 1221, 1230, 1231, 1240, 1241, 1242,
		1243, 1244, 1245, 1246, 1247, 1248, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 1259, 1260, 1261, 1262, 1270, 1271, 1272, 1280, 1281, 1282,
		1283, 1284, 1285, 1286, 1287, 1288, 1289, 1295 };
	EXPECT_EQ(gcIndices, expectedGC);
	// The set only shows that these indices are taken; the names show which function each of the
	// two belongs to.
	EXPECT_EQ(entered[1284], "GC.DrawTexture");
	EXPECT_EQ(entered[1285], "GC.DrawPattern");

	// DrawTexture and DrawPattern run one body.
	const NativeThunk* texture = NativeFunctions::FindThunk(1284);
	// Both thunks are asserted before their Function is read, since a null one would end the whole
	// test program instead of this test.
	const NativeThunk* pattern = NativeFunctions::FindThunk(1285);
	ASSERT_TRUE(texture && pattern);
	EXPECT_EQ(texture->Function, pattern->Function);

	// The tables still hold the entries made above, so registering Window again stops at its first
	// clash. The message names the index and the function, here 1497 and AddActorRef.
	std::string error = qetest::ErrorMessage([] { RegisterWindowNatives(); });
	EXPECT_TRUE(error.starts_with("Attempted to assign native index 1497 to Window.AddActorRef")) << error;

	// Another game binds none of them.
	std::vector<std::string> utEntries = enginetest::NativesAnotherGameRegisters({ "Window", "GC" });
	// The text after << is evaluated only when the check fails, so front() is not called on an
	// empty vector.
	EXPECT_TRUE(utEntries.empty()) << utEntries.front();
}

// The container windows', the root's and the list's registrars: each
// class's count and indices, the viewport's unused indices left free.
TEST_F(WindowNatives, ContainerAndListCensus)
{
	// Grouped by the class name passed at registration, so a native entered under the wrong class
	// shows up in two places: missing in one set and extra in another.
	std::map<std::string, std::set<int32_t>> byClass;
	NativeFunctions::SetRegistrationObserver([&](const NameString& cls, const NameString& /*function*/, int32_t index) {
		byClass[cls.ToString()].insert(index);
	});
	// The nine registrars share one emptied table, so an index claimed by two of these classes
	// would raise the error for a taken index.
	NativeFunctions::ClearNativeTables();
	for (void (*registrar)() : { RegisterScrollAreaWindowNatives, RegisterTileWindowNatives, RegisterViewportWindowNatives, RegisterRootWindowNatives,
			 RegisterScaleManagerWindowNatives, RegisterScaleWindowNatives, RegisterListWindowNatives, RegisterLargeTextWindowNatives, RegisterClipWindowNatives })
		registrar();
	NativeFunctions::SetRegistrationObserver({});

	// Both ends belong to the range: range(1700, 1703) holds four indices.
	auto range = [](int32_t first, int32_t last) {
		std::set<int32_t> indices;
		for (int32_t i = first; i <= last; i++)
			indices.insert(i);
		return indices;
	};
	// 17 indices from 1940 to 1956, less the five free ones, leave the 12 expected in counts.
	std::set<int32_t> viewport = range(1940, 1956);
	for (int32_t free : { 1944, 1949, 1952, 1953, 1954 })
		viewport.erase(free);
	// The nine further ranges hold 8, 8, 2, 2, 3, 14, 7, 6 and 13 indices. With the 6 here that
	// makes the 69 expected in counts.
	std::set<int32_t> list = range(1720, 1725);
	for (const std::set<int32_t>& part : { range(1730, 1737), range(1740, 1747), range(1750, 1751), range(1755, 1756), range(1760, 1762), range(1765, 1778),
			 range(1780, 1786), range(1790, 1795), range(1800, 1812) })
		list.insert(part.begin(), part.end());
	const std::map<std::string, std::set<int32_t>> expected = { { "ScrollAreaWindow", range(1700, 1703) }, { "TileWindow", range(1535, 1545) },
		{ "ViewportWindow", viewport }, { "RootWindow", range(1510, 1524) }, { "ScaleManagerWindow", range(1660, 1668) }, { "ScaleWindow", range(1620, 1653) },
		{ "ListWindow", list }, { "LargeTextWindow", { 1860 } }, { "ClipWindow", range(1680, 1691) } };
	// The sizes are written out separately from the ranges, so a slip in a range of the expected
	// table does not pass just because a registrar has the same slip.
	const std::map<std::string, size_t> counts = { { "ScrollAreaWindow", 4 }, { "TileWindow", 11 }, { "ViewportWindow", 12 }, { "RootWindow", 15 },
		{ "ScaleManagerWindow", 9 }, { "ScaleWindow", 34 }, { "ListWindow", 69 }, { "LargeTextWindow", 1 }, { "ClipWindow", 12 } };
	// Comparing the whole maps also fails when a registrar enters something under a class name
	// that is not listed.
	EXPECT_EQ(byClass, expected);
	for (const auto& [cls, count] : counts)
		EXPECT_EQ(byClass[cls].size(), count) << cls;

	std::vector<std::string> utEntries = enginetest::NativesAnotherGameRegisters(
		{ "ScrollAreaWindow", "TileWindow", "ViewportWindow", "RootWindow", "ScaleManagerWindow", "ScaleWindow", "ListWindow", "LargeTextWindow", "ClipWindow" });
	EXPECT_TRUE(utEntries.empty()) << utEntries.front();
}

// The edge cases of the root's, the scale's and the clip window's natives.
TEST_F(WindowNatives, RootScaleAndClipBodies)
{
	const PropertyOffsets_RootWindow& p = PropOffsets_RootWindow;
	// The flag starts false, so the true read back through 1513 shows that 1512 takes an omitted
	// argument as true. The false passed to 1513 only fills the slot its result is written to.
	PropertyBool(root, p.bRender) = false;
	CallNative(1512, root);
	EXPECT_TRUE(CallNative(1513, root, EV::FromBool(false))[0].ToBool());
	CallNative(1512, root, EV::FromBool(false));
	EXPECT_FALSE(PropertyBool(root, p.bRender));
	// Slot 1 goes in holding root and must come back as None, which shows that the result is
	// written and not just left alone.
	Values snapshot = CallNative(1524, root, EV(), EV::FromObject(root));
	EXPECT_EQ(snapshot[1].ToObject(), nullptr);

	UScaleManagerWindow* manager = UObject::Cast<UScaleManagerWindow>(root->NewChild(classes.at("ScaleManagerWindow")));
	UButtonWindow* dec = UObject::Cast<UButtonWindow>(manager->NewChild(classes.at("ButtonWindow")));
	UButtonWindow* inc = UObject::Cast<UButtonWindow>(manager->NewChild(classes.at("ButtonWindow")));
	CallNative(1660, manager, EV::FromObject(dec), EV::FromObject(inc));
	// None leaves a button as it was, so the first stays dec while the second changes from inc to
	// dec. One button may hold both places.
	CallNative(1660, manager, EV::FromObject(nullptr), EV::FromObject(dec));
	EXPECT_EQ(manager->decButton(), dec);
	EXPECT_EQ(manager->incButton(), dec);
	// dec is a ButtonWindow, which 1662 does not accept, so the conversion of the argument raises
	// the error.
	EXPECT_TRUE(Contains(qetest::ErrorMessage([&] { CallNative(1662, manager, EV::FromObject(dec)); }), "Could not cast object"));

	// Counts the positions cannot take are script errors that change nothing;
	// a colour must be a colour.
	UScaleWindow* scale = UObject::Cast<UScaleWindow>(manager->NewChild(classes.at("ScaleWindow")));
	// Three ticks are the known state that the refused calls below must leave in place.
	CallNative(1636, scale, EV::FromInt(3));
	// One count below zero and the largest int32_t. The script error names the function, and 1637
	// still reads 3 afterwards.
	for (int32_t count : { -1, 2147483647 })
	{
		std::string error = qetest::ErrorText([&] { CallNative(1636, scale, EV::FromInt(count)); });
		EXPECT_TRUE(Contains(error, "ScaleWindow.SetNumTicks")) << count << ": " << error;
		EXPECT_EQ(CallNative(1637, scale, EV::FromInt(0))[0].ToInt(), 3) << count;
	}
	// The largest int is refused as a tick position too, and the tick count stays 3.
	EXPECT_TRUE(Contains(qetest::ErrorText([&] { CallNative(1648, scale, EV::FromInt(2147483647), EV::FromString("x")); }), "ScaleWindow.SetEnumeration"));
	EXPECT_EQ(scale->GetNumTicks(), 3);
	scale->scaleColor() = Color(1, 2, 3, 4);
	// An int is not converted to a colour. The error comes before the setter runs, so the colour
	// set on the line above survives.
	EXPECT_TRUE(Contains(qetest::ErrorMessage([&] { CallNative(1632, scale, EV::FromInt(7)); }), "Not a color value"));
	EXPECT_EQ(scale->scaleColor(), Color(1, 2, 3, 4));
	// SetThumbSpan without a value changes nothing; 0 is tick mode.
	scale->spanRange() = 6;
	CallNative(1638, scale);
	// The 0 passed in only fills the result slot, so the 6 must come from the window.
	EXPECT_EQ(CallNative(1639, scale, EV::FromInt(0))[0].ToInt(), 6);
	CallNative(1638, scale, EV::FromInt(0));
	EXPECT_FALSE(scale->bSpanThumb());

	// The clip window's child position: rounded halves away from zero; 0, 0
	// without a child.
	UClipWindow* clip = UObject::Cast<UClipWindow>(root->NewChild(classes.at("ClipWindow")));
	CallNative(1680, clip, EV::FromInt(5), EV::FromInt(5));
	// The slots go in holding 9, so the zeros read back were written by the native. The 5, 5 set
	// without a child is not reported either.
	Values none = CallNative(1681, clip, EV::FromInt(9), EV::FromInt(9));
	EXPECT_EQ(none[0].ToInt(), 0);
	EXPECT_EQ(none[1].ToInt(), 0);
	// root only fills the result slot; without a child the answer None replaces it.
	EXPECT_EQ(CallNative(1691, clip, EV::FromObject(root))[0].ToObject(), nullptr);
	UWindow* child = Child(clip, "child");
	struct Position
	{
		float x, y;
		int32_t rx, ry;
	};
	// The halves tell the rounding rules apart. 2.5 gives 3, where rounding to even would give 2,
	// and -2.5 gives -3, where adding 0.5 and cutting off would give -2. 1.49 shows that less than
	// a half goes towards zero.
	for (const Position& c : { Position{ -3.0f, 7.0f, -3, 7 }, Position{ 2.5f, -2.5f, 3, -3 }, Position{ 1.49f, -0.5f, 1, -1 } })
	{
		// The fields are set directly because a fraction is needed, while 1680 is called with
		// ints.
		clip->ChildX = c.x;
		clip->ChildY = c.y;
		Values position = CallNative(1681, clip, EV::FromInt(0), EV::FromInt(0));
		EXPECT_EQ(position[0].ToInt(), c.rx) << c.x;
		EXPECT_EQ(position[1].ToInt(), c.ry) << c.y;
	}
	// Whole numbers, negative ones included, come back unchanged from the setter through the
	// getter.
	CallNative(1680, clip, EV::FromInt(-3), EV::FromInt(7));
	Values roundTrip = CallNative(1681, clip, EV::FromInt(0), EV::FromInt(0));
	EXPECT_EQ(roundTrip[0].ToInt(), -3);
	EXPECT_EQ(roundTrip[1].ToInt(), 7);
	EXPECT_EQ(CallNative(1691, clip, EV::FromObject(nullptr))[0].ToObject(), child);

	// An omitted flag keeps its value here: the height stays false in the first call and the width
	// stays true in the second. This differs from 1512 above, where an omitted flag means true.
	clip->bForceChildHeight() = false;
	CallNative(1689, clip, EV::FromBool(true));
	EXPECT_TRUE(clip->bForceChildWidth());
	EXPECT_FALSE(clip->bForceChildHeight());
	CallNative(1689, clip);
	EXPECT_TRUE(clip->bForceChildWidth());

	nativetest::LoggedLines logged;
	// The same value in four slots shows whether the native writes to its out variables, and 11
	// must still be there after two calls.
	Values units(4, EV::FromInt(11));
	for (int i = 0; i < 2; i++)
		nativetest::CallNative(1688, clip, units);
	EXPECT_EQ(units[0].ToInt(), 11);
	int reports = 0;
	for (const std::string& line : logged.Texts())
		reports += line == "Unimplemented: ClipWindow.GetUnitSize";
	// Two calls give one line, because the notice for a native is logged once and not per call.
	EXPECT_EQ(reports, 1);

	// The viewport's setters with nothing given change nothing.
	UViewportWindow* viewport = UObject::Cast<UViewportWindow>(root->NewChild(classes.at("ViewportWindow")));
	// gc serves as a marker that a write would replace. One flag starts true and the other false,
	// so neither a default of true nor one of false could go unnoticed.
	viewport->originActor() = gc;
	viewport->bUseEyeHeight() = true;
	viewport->bEnableViewport() = false;
	CallNative(1940, viewport);
	EXPECT_EQ(viewport->originActor(), gc);
	EXPECT_TRUE(viewport->bUseEyeHeight());
	EXPECT_FALSE(viewport->bEnableViewport());
	// Only the location is given, so the enable flag must stay false.
	CallNative(1941, viewport, EV::FromVector(vec3(1.0f, 2.0f, 3.0f)));
	EXPECT_EQ(viewport->Location().y, 2.0f);
	EXPECT_FALSE(viewport->bEnableViewport());
	CallNative(1956, viewport, EV::FromBool(false));
	EXPECT_FALSE(viewport->bClearZ());
}

// The steps build on one another: the focus given to a is what hiding takes away later, and the
// cursor part relies on the place given to b just before it.
TEST_F(WindowNatives, WindowBodies)
{
	UWindow* a = Child(root, "A");
	UWindow* b = Child(root, "B");
	for (UWindow* w : { a, b })
	{
		w->bIsSelectable() = true;
		w->bIsSensitive() = true;
	}

	// The key keeps its case, so |&Cancel gives C and not c. A marker with nothing after it and an
	// empty text both give 0, which also clears the key of the case before. With two markers the
	// first one counts.
	const std::pair<const char*, int32_t> accelerators[] = { { "|&Cancel", 'C' }, { "Cancel|&", 0 }, { "", 0 }, { "|&a|&b", 'a' } };
	for (const auto& [text, key] : accelerators)
	{
		CallNative(1439, a, EV::FromString(text));
		EXPECT_EQ(a->acceleratorKey(), key) << text;
	}

	// The focus events of this call are taken out of the log, so that the check after the loop
	// sees only what the four natives cause.
	root->SetRootFocusWindow(a);
	Events();
	// Called on b while a has the focus, the four natives answer with the focus window and not
	// with Self. The None passed in is the slot for that answer.
	for (int32_t index : { 1442, 1443, 1446, 1447 })
	{
		Values result = CallNative(index, b, EV::FromObject(nullptr));
		EXPECT_EQ(result[0].ToObject(), a) << index;
		EXPECT_EQ(root->FocusWindow(), a) << index;
	}
	// The focus not only ends up on a, it never left it: no focus event was sent on the way.
	EXPECT_TRUE(Events().empty());

	// Hide on the focus window: the focus is gone before VisibilityChanged.
	UObject* focusSeen = a;
	// focusSeen starts as a, so None afterwards proves both that the handler ran and that the
	// focus was already gone when it did.
	Handle(classes.at("Window"), "VisibilityChanged", { { "bVisible", "BoolProperty" } }, [&](UObject*, ExpressionValue*) { focusSeen = root->FocusWindow(); });
	CallNative(1414, a);
	EXPECT_EQ(focusSeen, nullptr);
	EXPECT_FALSE(a->bIsVisible());
	// Show without its argument shows.
	CallNative(1413, a);
	EXPECT_TRUE(a->bIsVisible());

	// The text passed in fills the result slot and is replaced by two characters, carriage return
	// and line feed.
	Values cr = CallNative(1482, a, EV::FromString("x"));
	EXPECT_EQ(cr[0].ToString(), "\r\n");

	// 77 is a marker. With a hard-coded height of 12, asking for the height at width 10 answers 12
	// and records it as the last height, but the 10 is not recorded as the last width.
	a->lastQueryWidth() = 77.0f;
	a->SetHeight(12.0f);
	Values height = CallNative(1464, a, EV::FromFloat(10.0f), EV::FromFloat(0.0f));
	EXPECT_EQ(height[1].ToFloat(), 12.0f);
	EXPECT_EQ(a->lastQueryHeight(), 12.0f);
	EXPECT_EQ(a->lastQueryWidth(), 77.0f);

	// Both windows answer with the same context, so there is one GC for the tree and not one per
	// window.
	Values gcA = CallNative(1485, a, EV::FromObject(nullptr));
	Values gcB = CallNative(1485, b, EV::FromObject(nullptr));
	EXPECT_EQ(gcA[0].ToObject(), gc);
	EXPECT_EQ(gcB[0].ToObject(), gc);

	// AddTimer: without a name -1, then ids from 0; an omitted loop flag is off.
	Values unnamed = CallNative(1490, b, EV::FromFloat(1.0f), EV(), EV(), EV(), EV::FromInt(5));
	// Slot 4 goes in holding 5, so the -1 was written by the native.
	EXPECT_EQ(unnamed[4].ToInt(), -1);
	Values named = CallNative(1490, b, EV::FromFloat(1.0f), EV(), EV(), EV::FromName(NameString("Ping")), EV::FromInt(5));
	// The refused call used up no id, so the first named timer gets 0.
	EXPECT_EQ(named[4].ToInt(), 0);
	// Asserted first, so the lookup on the next line reads a timer that exists.
	ASSERT_EQ(b->Timers.count(0), 1u);
	EXPECT_FALSE(b->Timers[0].Loop);

	// SetCursorPos: from the window's coordinates to the root's, kept in
	// the screen; the window under the pointer becomes the mouse window. The
	// move lays the root out again first, so b keeps its place through the
	// layout's own values.
	b->SetConfiguration(10.0f, 20.0f, 50.0f, 50.0f);
	root->ApplyAlignment();
	// b stands at 10, 20 in the root, so 5, 6 in b becomes 15, 26 in the root.
	CallNative(1453, b, EV::FromFloat(5.0f), EV::FromFloat(6.0f));
	EXPECT_EQ(root->MouseX(), 15.0f);
	EXPECT_EQ(root->MouseY(), 26.0f);
	EXPECT_EQ(root->lastMouseWindow(), b);
	// 10 + 5000 and 20 - 100 give 5010 and -80, which are held to 800 and 0. The limit is the
	// width itself, not the last pixel.
	CallNative(1453, b, EV::FromFloat(5000.0f), EV::FromFloat(-100.0f));
	EXPECT_EQ(root->MouseX(), 800.0f);
	EXPECT_EQ(root->MouseY(), 0.0f);
	// The previous position is the one before this move, 15 from the call above.
	EXPECT_EQ(root->prevMouseX(), 15.0f);
	// b spans 10 to 60 across, so at X 800 the pointer has left it and root takes over as the
	// mouse window.
	EXPECT_EQ(root->lastMouseWindow(), root);

	// Errors: an out value without a variable, Self of another class, a
	// value of the wrong kind.
	EXPECT_TRUE(Contains(qetest::ErrorMessage([&] { CallNative(1485, a); }), "Accessed None"));
	EXPECT_TRUE(Contains(qetest::ErrorMessage([&] { CallNative(1485, gc, EV::FromObject(nullptr)); }), "Could not cast object gc (class GC) to class UWindow"));
	EXPECT_TRUE(Contains(qetest::ErrorMessage([&] { CallNative(1430, a, EV::FromString("x"), EV::FromFloat(0), EV::FromFloat(0), EV::FromFloat(0)); }),
		"Not a float compatible value"));
}

// Out slots go in holding values such as 5 or -1 that differ from the expected answer, so a native
// that writes nothing cannot pass.
TEST_F(WindowNatives, GCBodies)
{
	// Created before the calls, since it has to be in place when the line is logged.
	nativetest::LoggedLines logged;
	for (int i = 0; i < 2; i++)
	{
		// The result is 0 on both calls, so pushing does not count up.
		Values pushed = CallNative(1271, gc, EV::FromInt(5));
		EXPECT_EQ(pushed[0].ToInt(), 0);
	}
	int pushLines = 0;
	for (const std::string& line : logged.Texts())
		pushLines += line == "Unimplemented: GC.PushGC";
	EXPECT_EQ(pushLines, 1);

	// DrawActor draws nothing, whatever it is given.
	CallNative(1288, gc, EV::FromObject(root), EV::FromBool(true));
	// SetFont(None): no text and no extent.
	gc->bDrawEnabled() = true;
	// Drawing was switched on just before, so the empty device log below is due to the missing
	// font and not to disabled drawing.
	CallNative(1242, gc, EV::FromObject(nullptr));
	EXPECT_EQ(gc->normalFont(), nullptr);
	EXPECT_EQ(gc->boldFont(), nullptr);
	CallNative(1282, gc, EV::FromFloat(0), EV::FromFloat(0), EV::FromFloat(100), EV::FromFloat(100), EV::FromString("Hello"));
	// Slot 0 is the input; slots 1 and 2 are the extents, which start at -1 and must be written as
	// 0.
	Values extent = CallNative(1280, gc, EV::FromFloat(0), EV::FromFloat(-1), EV::FromFloat(-1), EV::FromString("Hello"));
	EXPECT_EQ(extent[1].ToFloat(), 0.0f);
	EXPECT_EQ(extent[2].ToFloat(), 0.0f);
	Values fontHeight = CallNative(1281, gc, EV::FromBool(true), EV::FromFloat(-1));
	EXPECT_EQ(fontHeight[1].ToFloat(), 0.0f);
	// Covers both the DrawActor call and the text drawn without a font.
	EXPECT_TRUE(device.Log.empty());

	// Setters and getters through their bindings; an omitted baseline value
	// keeps the old one.
	CallNative(1256, gc, EV::FromByte(2), EV::FromByte(3));
	// Two different values, 2 and 3, so a swap of the two alignments would show.
	Values alignments = CallNative(1257, gc, EV::FromByte(0), EV::FromByte(0));
	EXPECT_EQ(alignments[0].ToByte(), 2);
	EXPECT_EQ(alignments[1].ToByte(), 3);
	gc->underlineHeight() = 4.0f;
	CallNative(1262, gc, EV::FromFloat(1.5f));
	EXPECT_EQ(gc->baselineOffset(), 1.5f);
	EXPECT_EQ(gc->underlineHeight(), 4.0f);
	CallNative(1260, gc, EV::FromBool(true));
	Values special = CallNative(1261, gc, EV::FromBool(false));
	EXPECT_TRUE(special[0].ToBool());
	// The name of a colour is not parsed: text in the place of a colour raises the conversion
	// error.
	EXPECT_TRUE(Contains(qetest::ErrorMessage([&] { CallNative(1230, gc, EV::FromString("red")); }), "Not a color value"));

	// The borders must be the caller's variable.
	Values borders(14, EV::FromFloat(0.0f));
	// The 14 slots start as floats. Slot 8 then gets an object, and slots 9 and 10 are left
	// without a value, so the borders come without a variable to read them from.
	borders[8] = EV::FromObject(nullptr);
	borders[9] = EV();
	borders[10] = EV();
	std::string bordersError = qetest::ErrorText([&] { CallNative(1289, gc, borders); });
	EXPECT_TRUE(Contains(bordersError, "DrawBorders needs")) << bordersError;
}

// The natives the windows and the context do not provide follow the call
// model of the others: Self of another class raises the cast error, a value
// of the wrong kind the conversion error, both before anything is logged;
// given what they expect, they report themselves once and write only the
// result their table gives (an out variable keeps its value).
TEST_F(WindowNatives, UnprovidedNativesCastSelfAndConvertTheirArguments)
{
	UObject* clip = root->NewChild(classes.at("ClipWindow"));
	UObject* list = root->NewChild(classes.at("ListWindow"));
	// A value of type nothing, which stands for an argument the script left out.
	const EV none;
	const EV word = EV::FromString("x");
	const EV one = EV::FromInt(1);
	const EV yes = EV::FromBool(true);
	const EV half = EV::FromFloat(0.5f);
	const EV thing = EV::FromObject(root);
	struct Case
	{
		int32_t index;
		// Used three ways: as the trace label, as the text of the expected report, and as the key
		// under which the logger remembers having reported it.
		const char* text;
		UObject* self;
		// An existing object of an unrelated class, so the cast fails because of its class and not
		// because it is None.
		UObject* wrongSelf;
		Values given;
		// The given values with one of the wrong kind, and the error it
		// raises; none for a native without arguments.
		Values wrong;
		// Null skips the conversion step, for natives that take nothing or have only a result
		// slot.
		const char* conversionError;
	};
	// The wrong value is often not the first one, which shows that later arguments are converted
	// too. Numbers do not pass as bools: RootWindow.LockMouse with 0.5 in its second slot fails.
	// An out slot without a variable, as in ClipWindow.GetUnitSize, raises Accessed None instead
	// of a kind error.
	const Case cases[] = {
		{ 1200, "GC.Intersect", gc, root, { half, half, half, half }, { half, word, half, half }, "Not a float compatible value" },
		{ 1270, "GC.CopyGC", gc, root, { thing }, { one }, "Not an object value" },
		{ 1271, "GC.PushGC", gc, root, { EV::FromInt(7) }, {}, nullptr },
		{ 1272, "GC.PopGC", gc, root, { one }, { word }, "Not an int compatible value" },
		{ 1288, "GC.DrawActor", gc, root, { thing, yes, none, yes, half, none, thing }, { thing, one }, "Not a bool value" },
		{ 1521, "RootWindow.LockMouse", root, gc, { yes, none }, { none, half }, "Not a bool value" },
		{ 1523, "RootWindow.SetSnapshotSize", root, gc, { half, half }, { half, thing }, "Not a float compatible value" },
		{ 1524, "RootWindow.GenerateSnapshot", root, gc, { yes, thing }, { one, thing }, "Not a bool value" },
		{ 1682, "ClipWindow.SetUnitSize", clip, gc, { one, one }, { one, word }, "Not an int compatible value" },
		{ 1683, "ClipWindow.SetUnitWidth", clip, gc, { one }, { word }, "Not an int compatible value" },
		{ 1684, "ClipWindow.SetUnitHeight", clip, gc, { one }, { word }, "Not an int compatible value" },
		{ 1685, "ClipWindow.ResetUnitSize", clip, gc, {}, {}, nullptr },
		{ 1686, "ClipWindow.ResetUnitWidth", clip, gc, {}, {}, nullptr },
		{ 1687, "ClipWindow.ResetUnitHeight", clip, gc, {}, {}, nullptr },
		{ 1688, "ClipWindow.GetUnitSize", clip, gc, { EV::FromInt(11), EV::FromInt(12), EV::FromInt(13), EV::FromInt(14) }, { one, one, one, none }, "Accessed None" },
		{ 1690, "ClipWindow.EnableSnapToUnits", clip, gc, { yes }, { one }, "Not a bool value" },
		{ 1744, "ListWindow.SelectToRow", list, gc, { one, yes, none, yes }, { one, yes, word }, "Not a bool value" },
		{ 1750, "ListWindow.MoveRow", list, gc, { EV::FromByte(2), none, none, none }, { word }, "Not a byte compatible value" },
		{ 1762, "ListWindow.ResizeColumns", list, gc, { yes }, { half }, "Not a bool value" },
		{ 1780, "ListWindow.SetSortColumn", list, gc, { one, yes, yes }, { one, one }, "Not a bool value" },
		{ 1781, "ListWindow.AddSortColumn", list, gc, { one, none, yes }, { thing }, "Not an int compatible value" },
		{ 1782, "ListWindow.RemoveSortColumn", list, gc, { one }, { word }, "Not an int compatible value" },
		{ 1783, "ListWindow.ResetSortColumns", list, gc, { none }, { word }, "Not a bool value" },
		{ 1784, "ListWindow.Sort", list, gc, {}, {}, nullptr },
		{ 1801, "ListWindow.GetFieldMargins", list, gc, { EV::FromFloat(5.0f), EV::FromFloat(6.0f) }, { half, none }, "Accessed None" },
		{ 1802, "ListWindow.GetPageSize", list, gc, { EV::FromInt(9) }, {}, nullptr },
		{ 1810, "ListWindow.ShowFocusRow", list, gc, {}, {}, nullptr },
		{ 1812, "ListWindow.PlayListSound", list, gc, { thing, none, half }, { thing, word }, "Not a float compatible value" },
	};
	const std::string report = "Unimplemented: ";
	// The whole line must be equal, so a longer name that begins with the same text is not
	// counted.
	auto reports = [&](const nativetest::LoggedLines& logged, const std::string& text) {
		const std::vector<std::string> lines = logged.Texts();
		return std::count(lines.begin(), lines.end(), report + text);
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.text);
		const NativeThunk* thunk = NativeFunctions::FindThunk(c.index);
		// An assertion and not an expectation, because ValueCount is read from the thunk below.
		ASSERT_NE(thunk, nullptr) << "registered through the typed binding";
		// The logger reports a text only once and remembers it across tests, and PushGC and
		// GetUnitSize are also called by the tests above. Forgetting the text here lets the report
		// appear again.
		Logger::Instance().ReportedUnimplemented.erase(c.text);
		nativetest::LoggedLines logged;

		Values values = c.given;
		// Fills up to the number of values the thunk expects with absent ones. The max keeps the
		// given values when there are more of them than that.
		values.resize(std::max<size_t>(values.size(), thunk->ValueCount));
		// The arguments are the valid ones, so only Self can be the cause of the error.
		const std::string cast = qetest::ErrorMessage([&] { nativetest::CallNative(c.index, c.wrongSelf, values); });
		EXPECT_TRUE(cast.starts_with("Could not cast object " + c.wrongSelf->Name.ToString() + " (class ")) << cast;
		if (c.conversionError)
		{
			Values wrong = c.wrong;
			wrong.resize(std::max<size_t>(wrong.size(), thunk->ValueCount));
			EXPECT_EQ(qetest::ErrorMessage([&] { nativetest::CallNative(c.index, c.self, wrong); }), c.conversionError);
		}
		// Counted after both failed calls: neither the cast nor the conversion error may leave a
		// report behind.
		EXPECT_EQ(reports(logged, c.text), 0) << "nothing reported before the body runs";

		for (int call = 0; call < 2; call++)
		{
			// Filled afresh for the second call, because the first may have written a result into
			// its slots.
			values = c.given;
			values.resize(std::max<size_t>(values.size(), thunk->ValueCount));
			// ErrorMessage answers with this text when nothing was raised.
			EXPECT_EQ(qetest::ErrorMessage([&] { nativetest::CallNative(c.index, c.self, values); }), "(no error)");
		}
		EXPECT_EQ(reports(logged, c.text), 1);
		// Out variables that the table leaves alone keep their values; a
		// result is written as the table gives it.
		for (size_t i = 0; i < c.given.size(); i++)
		{
			const EV& before = c.given[i];
			// These two have an int result in their only slot: 7 and 9 go in, and 0 comes back.
			if (c.index == 1271 || c.index == 1802)
			{
				EXPECT_EQ(values[i].ToInt(), 0);
			}
			else if (c.index == 1524 && i == 1)
			{
				// The object result of GenerateSnapshot: root goes in and None comes back.
				EXPECT_EQ(values[i].ToObject(), nullptr);
			}
			else if (before.GetType() == ExpressionValueType::Int)
			{
				// GetUnitSize goes in with 11, 12, 13 and 14, so values written to the wrong slot
				// would show as well as values overwritten.
				EXPECT_EQ(values[i].ToInt(), before.ToInt()) << i;
			}
			else if (before.GetType() == ExpressionValueType::Float)
			{
				EXPECT_EQ(values[i].ToFloat(), before.ToFloat()) << i;
			}
		}
	}
}
