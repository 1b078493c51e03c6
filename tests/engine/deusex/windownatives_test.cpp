// The natives of script classes Window and GC, called by index through the
// native table with script values: the census of both registrars, the
// bodies' defaults and out values, their errors, and the stubs.
#include "deusex/deusexregistrars.h"
#include "vm/nativefunctions.h"

#include "drawfixture.h"
#include "nativecalls.h"

#include <gtest/gtest.h>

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

	class WindowNatives : public DrawFixture
	{
	};

	bool Contains(const std::string& text, const std::string& part)
	{
		return text.find(part) != std::string::npos;
	}
}

TEST_F(WindowNatives, Census)
{
	std::map<int32_t, std::string> entered;
	NativeFunctions::SetRegistrationObserver([&](const NameString& cls, const NameString& function, int32_t index) {
		entered[index] = cls.ToString() + "." + function.ToString();
	});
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
			EXPECT_TRUE(index >= 1409 && index <= 1499 && index != 1494) << name << " " << index;
		}
		else
		{
			EXPECT_TRUE(name.starts_with("GC.")) << name;
			gcIndices.insert(index);
		}
	}
	EXPECT_EQ(windowCount, 90);
	EXPECT_EQ(entered.count(1494), 0u);
	const std::set<int32_t> expectedGC = { 1200, 1210, 1211, 1212, 1213, 1214, 1215, 1216, 1217, 1218, 1219, 1220, 1221, 1230, 1231, 1240, 1241, 1242,
		1243, 1244, 1245, 1246, 1247, 1248, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 1259, 1260, 1261, 1262, 1270, 1271, 1272, 1280, 1281, 1282,
		1283, 1284, 1285, 1286, 1287, 1288, 1289, 1295 };
	EXPECT_EQ(gcIndices, expectedGC);
	EXPECT_EQ(entered[1284], "GC.DrawTexture");
	EXPECT_EQ(entered[1285], "GC.DrawPattern");

	// DrawTexture and DrawPattern run one body.
	const NativeThunk* texture = NativeFunctions::FindThunk(1284);
	const NativeThunk* pattern = NativeFunctions::FindThunk(1285);
	ASSERT_TRUE(texture && pattern);
	EXPECT_EQ(texture->Function, pattern->Function);

	std::string error = qetest::ErrorMessage([] { RegisterWindowNatives(); });
	EXPECT_TRUE(error.starts_with("Attempted to assign native index 1497 to Window.AddActorRef")) << error;

	// Another game binds none of them.
	std::vector<std::string> utEntries = enginetest::NativesAnotherGameRegisters({ "Window", "GC" });
	EXPECT_TRUE(utEntries.empty()) << utEntries.front();
}

TEST_F(WindowNatives, WindowBodies)
{
	UWindow* a = Child(root, "A");
	UWindow* b = Child(root, "B");
	for (UWindow* w : { a, b })
	{
		w->bIsSelectable() = true;
		w->bIsSensitive() = true;
	}

	const std::pair<const char*, int32_t> accelerators[] = { { "|&Cancel", 'C' }, { "Cancel|&", 0 }, { "", 0 }, { "|&a|&b", 'a' } };
	for (const auto& [text, key] : accelerators)
	{
		CallNative(1439, a, EV::FromString(text));
		EXPECT_EQ(a->acceleratorKey(), key) << text;
	}

	root->SetRootFocusWindow(a);
	Events();
	for (int32_t index : { 1442, 1443, 1446, 1447 })
	{
		Values result = CallNative(index, b, EV::FromObject(nullptr));
		EXPECT_EQ(result[0].ToObject(), a) << index;
		EXPECT_EQ(root->FocusWindow(), a) << index;
	}
	EXPECT_TRUE(Events().empty());

	// Hide on the focus window: the focus is gone before VisibilityChanged.
	UObject* focusSeen = a;
	Handle(classes.at("Window"), "VisibilityChanged", { { "bVisible", "BoolProperty" } }, [&](UObject*, ExpressionValue*) { focusSeen = root->FocusWindow(); });
	CallNative(1414, a);
	EXPECT_EQ(focusSeen, nullptr);
	EXPECT_FALSE(a->bIsVisible());
	// Show without its argument shows.
	CallNative(1413, a);
	EXPECT_TRUE(a->bIsVisible());

	Values cr = CallNative(1482, a, EV::FromString("x"));
	EXPECT_EQ(cr[0].ToString(), "\r\n");

	a->lastQueryWidth() = 77.0f;
	a->SetHeight(12.0f);
	Values height = CallNative(1464, a, EV::FromFloat(10.0f), EV::FromFloat(0.0f));
	EXPECT_EQ(height[1].ToFloat(), 12.0f);
	EXPECT_EQ(a->lastQueryHeight(), 12.0f);
	EXPECT_EQ(a->lastQueryWidth(), 77.0f);

	Values gcA = CallNative(1485, a, EV::FromObject(nullptr));
	Values gcB = CallNative(1485, b, EV::FromObject(nullptr));
	EXPECT_EQ(gcA[0].ToObject(), gc);
	EXPECT_EQ(gcB[0].ToObject(), gc);

	// AddTimer: without a name -1, then ids from 0; an omitted loop flag is off.
	Values unnamed = CallNative(1490, b, EV::FromFloat(1.0f), EV(), EV(), EV(), EV::FromInt(5));
	EXPECT_EQ(unnamed[4].ToInt(), -1);
	Values named = CallNative(1490, b, EV::FromFloat(1.0f), EV(), EV(), EV::FromName(NameString("Ping")), EV::FromInt(5));
	EXPECT_EQ(named[4].ToInt(), 0);
	ASSERT_EQ(b->Timers.count(0), 1u);
	EXPECT_FALSE(b->Timers[0].Loop);

	// SetCursorPos: from the window's coordinates to the root's, kept in
	// the screen; the window under the pointer becomes the mouse window. The
	// move lays the root out again first, so b keeps its place through the
	// layout's own values.
	b->SetConfiguration(10.0f, 20.0f, 50.0f, 50.0f);
	root->ApplyAlignment();
	CallNative(1453, b, EV::FromFloat(5.0f), EV::FromFloat(6.0f));
	EXPECT_EQ(root->MouseX(), 15.0f);
	EXPECT_EQ(root->MouseY(), 26.0f);
	EXPECT_EQ(root->lastMouseWindow(), b);
	CallNative(1453, b, EV::FromFloat(5000.0f), EV::FromFloat(-100.0f));
	EXPECT_EQ(root->MouseX(), 800.0f);
	EXPECT_EQ(root->MouseY(), 0.0f);
	EXPECT_EQ(root->prevMouseX(), 15.0f);
	EXPECT_EQ(root->lastMouseWindow(), root);

	// Errors: an out value without a variable, Self of another class, a
	// value of the wrong kind.
	EXPECT_TRUE(Contains(qetest::ErrorMessage([&] { CallNative(1485, a); }), "Accessed None"));
	EXPECT_TRUE(Contains(qetest::ErrorMessage([&] { CallNative(1485, gc, EV::FromObject(nullptr)); }), "Could not cast object gc (class GC) to class UWindow"));
	EXPECT_TRUE(Contains(qetest::ErrorMessage([&] { CallNative(1430, a, EV::FromString("x"), EV::FromFloat(0), EV::FromFloat(0), EV::FromFloat(0)); }),
		"Not a float compatible value"));
}

TEST_F(WindowNatives, GCBodies)
{
	nativetest::LoggedLines logged;
	for (int i = 0; i < 2; i++)
	{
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
	CallNative(1242, gc, EV::FromObject(nullptr));
	EXPECT_EQ(gc->normalFont(), nullptr);
	EXPECT_EQ(gc->boldFont(), nullptr);
	CallNative(1282, gc, EV::FromFloat(0), EV::FromFloat(0), EV::FromFloat(100), EV::FromFloat(100), EV::FromString("Hello"));
	Values extent = CallNative(1280, gc, EV::FromFloat(0), EV::FromFloat(-1), EV::FromFloat(-1), EV::FromString("Hello"));
	EXPECT_EQ(extent[1].ToFloat(), 0.0f);
	EXPECT_EQ(extent[2].ToFloat(), 0.0f);
	Values fontHeight = CallNative(1281, gc, EV::FromBool(true), EV::FromFloat(-1));
	EXPECT_EQ(fontHeight[1].ToFloat(), 0.0f);
	EXPECT_TRUE(device.Log.empty());

	// Setters and getters through their bindings; an omitted baseline value
	// keeps the old one.
	CallNative(1256, gc, EV::FromByte(2), EV::FromByte(3));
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
	EXPECT_TRUE(Contains(qetest::ErrorMessage([&] { CallNative(1230, gc, EV::FromString("red")); }), "Not a color value"));

	// The borders must be the caller's variable.
	Values borders(14, EV::FromFloat(0.0f));
	borders[8] = EV::FromObject(nullptr);
	borders[9] = EV();
	borders[10] = EV();
	std::string bordersError = qetest::ErrorText([&] { CallNative(1289, gc, borders); });
	EXPECT_TRUE(Contains(bordersError, "DrawBorders needs")) << bordersError;
}
