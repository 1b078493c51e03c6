// The extension window tree over the stand-in window classes laid out in
// memory: creating, destroying, reordering, showing and querying windows,
// and the events each step raises, recorded by name.
#include "windowfixture.h"

namespace
{
	class WindowTree : public dxtest::WindowFixture
	{
	};
}

// The events of building and taking down a tree, case by case.
TEST_F(WindowTree, EventsOfBuildingAndDestroying)
{
	UWindow* a = nullptr;
	UWindow* b = nullptr;
	UWindow* a1 = nullptr;
	UWindow* a2 = nullptr;
	struct Case
	{
		const char* label;
		std::function<void()> step;
		Lines events;
	};
	const Case cases[] = {
		// InitWindow on the child, ChildAdded on its parent; the root has no
		// parent to tell.
		{ "first child", [&] { a = Child(root, "a"); }, { "a.InitWindow()", "root.ChildAdded(a)" } },
		{ "hidden second child", [&] { b = Child(root, "b", false); }, { "b.InitWindow()", "root.ChildAdded(b)" } },
		// DescendantAdded above the parent, never on the parent itself.
		{ "grandchild", [&] { a1 = Child(a, "a1"); }, { "a1.InitWindow()", "a.ChildAdded(a1)", "root.DescendantAdded(a1)" } },
		{ "second grandchild", [&] { a2 = Child(a, "a2"); }, { "a2.InitWindow()", "a.ChildAdded(a2)", "root.DescendantAdded(a2)" } },
		// The parent hears both removal events.
		{ "destroy a grandchild", [&] { a1->Destroy(); },
			{ "a.ChildRemoved(a1)", "a.DescendantRemoved(a1)", "root.DescendantRemoved(a1)", "a1.DestroyWindow()" } },
		// The focus window under a destroyed window loses the focus silently.
		{ "destroy the focus window's parent", [&] { root->FocusWindow() = a2; a->Destroy(); },
			{ "root.ChildRemoved(a)", "root.DescendantRemoved(a)", "a.DestroyWindow()" } },
		{ "NewChild(None) makes nothing", [&] { EXPECT_EQ(root->NewChild(nullptr), nullptr); }, {} },
		{ "show a visible window", [&] { root->Show(); }, {} },
		{ "hide a hidden one", [&] { b->Hide(); }, {} },
		{ "show the hidden one", [&] { b->Show(); }, { "b.VisibilityChanged(true)" } },
		{ "disable twice", [&] { b->DisableWindow(); b->DisableWindow(); }, { "b.SensitivityChanged(false)" } },
		{ "destroy all children", [&] { root->DestroyAllChildren(); }, { "root.ChildRemoved(b)", "root.DescendantRemoved(b)", "b.DestroyWindow()" } },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.label);
		c.step();
		EXPECT_EQ(Events(), c.events);
	}
	EXPECT_EQ(root->FocusWindow(), nullptr);
	EXPECT_EQ(root->firstChild(), nullptr);
	EXPECT_EQ(root->lastChild(), nullptr);
	// The destroyed window keeps its own children linked under it.
	EXPECT_EQ(a->firstChild(), a2);
	EXPECT_EQ(a2->parentOwner(), a);
	EXPECT_EQ(a->parentOwner(), nullptr);
}

// InitWindow sets the colours and style before the script's InitWindow runs,
// so the script's values win.
TEST_F(WindowTree, InitWindowDefaultsBeforeTheScript)
{
	handlers.clear();
	Color seen;
	uint8_t seenStyle = 0;
	Handle(classes.at("Window"), "InitWindow", {}, [&](UObject* object, ExpressionValue*) {
		UWindow* window = UObject::Cast<UWindow>(object);
		seen = window->TextColor();
		seenStyle = window->backgroundStyle();
		window->TextColor() = Color(1, 2, 3, 4);
	});
	UWindow* child = Child(root, "child");
	EXPECT_EQ(seen.R, 255);
	EXPECT_EQ(seen.A, 255);
	EXPECT_EQ(seenStyle, 3);
	EXPECT_EQ(child->TextColor().R, 1);
	EXPECT_EQ(child->tileColor().G, 255);
	EXPECT_EQ(child->defaultCursorColor().B, 255);
	EXPECT_TRUE(child->bIsVisible());
	EXPECT_TRUE(child->bIsSensitive());
	// No script answers RawKeyPressed: false.
	EXPECT_FALSE(child->RawKeyPressed(0x41, 1, false));
}

// The sibling list under NewChild, Raise and Lower, and the queries.
TEST_F(WindowTree, OrderAndQueries)
{
	UWindow* a = Child(root, "a");
	UWindow* b = Child(root, "b", false);
	UWindow* c = Child(root, "c");
	auto order = [&] {
		std::string text;
		for (UWindow* w = root->GetBottomChild(false); w; w = w->GetHigherSibling(false))
			text += Label(w);
		std::string back;
		for (UWindow* w = root->GetTopChild(false); w; w = w->GetLowerSibling(false))
			back = Label(w) + back;
		EXPECT_EQ(text, back);
		return text;
	};
	EXPECT_EQ(order(), "abc");
	c->Raise();
	EXPECT_EQ(order(), "abc");
	a->Lower();
	EXPECT_EQ(order(), "abc");
	a->Raise();
	EXPECT_EQ(order(), "bca");
	a->Lower();
	EXPECT_EQ(order(), "abc");
	EXPECT_EQ(root->firstChild(), a);
	EXPECT_EQ(root->lastChild(), c);
	// Visible only by default: b is hidden.
	EXPECT_EQ(a->GetHigherSibling(), c);
	EXPECT_EQ(c->GetLowerSibling(), a);
	c->Hide();
	EXPECT_EQ(root->GetTopChild(), a);
	EXPECT_EQ(root->GetTopChild(false), c);
	// An only child stays first and last.
	UWindow* only = Child(a, "only");
	only->Raise();
	only->Lower();
	EXPECT_EQ(a->firstChild(), only);
	EXPECT_EQ(a->lastChild(), only);
	// Visible below: the hidden c with a visible child.
	UWindow* shown = Child(c, "shown");
	EXPECT_FALSE(c->IsVisible());
	EXPECT_TRUE(c->IsVisible(true));
	EXPECT_EQ(shown->GetRootWindow(), root);
	EXPECT_EQ(shown->GetModalWindow(), root);
	EXPECT_EQ(shown->GetTabGroupWindow(), root);
	EXPECT_EQ(shown->GetPlayerPawn(), nullptr);
	// Out of the tree: no root, no modal window.
	c->DetachFromParent();
	EXPECT_EQ(shown->GetRootWindow(), nullptr);
	EXPECT_EQ(shown->GetModalWindow(), nullptr);
	EXPECT_EQ(order(), "ab");
	(void)b;
}

// Links a script made into a loop end the walk with a script error.
TEST_F(WindowTree, LinkCyclesRaiseInsteadOfHanging)
{
	UWindow* a = Child(root, "a", false);
	UWindow* b = Child(a, "b");
	// A script error, as a native that catches it would see it.
	auto raised = [](const std::function<void()>& step) {
		std::string text = qetest::ErrorText(step);
		BreakState = 0;
		return qetest::StartsWith(text, "Script execution error:") && text.find("The window links form a cycle") != std::string::npos;
	};
	a->nextSibling() = a;
	EXPECT_TRUE(raised([&] { a->GetHigherSibling(); }));
	b->parentOwner() = b;
	EXPECT_TRUE(raised([&] { b->GetRootWindow(); }));
	Events();
	// Nothing is made or told before the loop is found.
	EXPECT_TRUE(raised([&] { b->NewChild(classes.at("Window")); }));
	EXPECT_EQ(b->firstChild(), nullptr);
	EXPECT_EQ(Events(), Lines{});
}

// Out floats reach the script as references typed by the host's float
// property: what the script assigns lands in the caller's variable, and a
// script that assigns nothing leaves it. Without a host they pass as None.
TEST_F(WindowTree, OutFloatsThroughTheHost)
{
	struct FakeHost : WindowHost
	{
		UProperty* FloatRefProperty() override { return property; }
		UFloatProperty* property = GC::New<UFloatProperty>(NameString(), nullptr, ObjectFlags(0));
	} host;
	std::vector<bool> passed;
	Handle(classes.at("Window"), "ParentRequestedPreferredSize",
		{ { "bWidthSpecified", "BoolProperty" }, { "preferredWidth", "FloatProperty", true }, { "bHeightSpecified", "BoolProperty" }, { "preferredHeight", "FloatProperty", true } },
		[&](UObject*, ExpressionValue* values) {
			passed.push_back(values[1].IsReference());
			if (values[1].IsReference())
				enginetest::OutFloat(values[1]) = 64.0f;
		});
	UWindow* child = Child(root, "child");
	float width = 10.0f;
	float height = 20.0f;
	InstallWindowHost(&host);
	child->ParentRequestedPreferredSize(true, &width, false, &height);
	InstallWindowHost(nullptr);
	EXPECT_EQ(width, 64.0f);
	EXPECT_EQ(height, 20.0f);
	child->ParentRequestedPreferredSize(true, &width, false, &height);
	// The script's own variable, not the caller's: nothing lands.
	EXPECT_EQ(width, 64.0f);
	EXPECT_EQ(passed, (std::vector<bool>{ true, false }));
}
