// The keyboard focus of the extension windows and the root's routing of
// keys and text: focus searches and moves, accelerator keys, the focus change
// with its events, and which windows hear a key, recorded by name.
#include "windowfixture.h"

namespace
{
	struct KeyHost : WindowHost
	{
		UProperty* FloatRefProperty() override { return nullptr; }
		bool IsKeyHeld(uint8_t key) override { return key == 0x12 && alt; }
		bool alt = false;
	};

	class WindowFocus : public dxtest::WindowFixture
	{
	protected:
		void SetUp() override
		{
			WindowFixture::SetUp();
			InstallWindowHost(&keys);
			modal = UObject::Cast<UModalWindow>(root->NewChild(classes.at("ModalWindow")));
			labels[modal] = "modal";
		}

		void TearDown() override
		{
			InstallWindowHost(nullptr);
			WindowFixture::TearDown();
		}

		UWindow* Selectable(UWindow* parent, const std::string& label, bool sensitive = true, bool visible = true)
		{
			UWindow* window = Child(parent, label, visible);
			window->bIsSelectable() = true;
			window->bIsSensitive() = sensitive;
			return window;
		}

		// Handlers of the key events, answering true on the windows listed.
		void HandleKeys(const std::vector<UWindow*>& takers = {})
		{
			auto takes = [takers](UObject* window) { return std::find(takers.begin(), takers.end(), window) != takers.end(); };
			UClass* window = classes.at("Window");
			Answer(window, "KeyPressed", { { "Text", "StrProperty" } }, takes);
			Answer(window, "AcceleratorKeyPressed", { { "Key", "StrProperty" } }, takes);
			Answer(window, "RawKeyPressed", { { "Key", "ByteProperty" }, { "State", "ByteProperty" }, { "bRepeat", "BoolProperty" } }, takes);
			Answer(window, "VirtualKeyPressed", { { "Key", "ByteProperty" }, { "bRepeat", "BoolProperty" } }, takes);
		}

		KeyHost keys;
		UModalWindow* modal = nullptr;
	};
}

// The focus searches and moves among siblings.
TEST_F(WindowFocus, SearchesAndMoves)
{
	UWindow* a = Selectable(modal, "a");
	UWindow* b = Selectable(modal, "b", false);
	UWindow* c = Selectable(modal, "c");
	UWindow* d = Selectable(modal, "d", true, false);
	Events();
	// No focus: the root picks the modal window's first selectable window.
	EXPECT_EQ(c->MoveFocusDown(), a);
	EXPECT_EQ(Events(), (Lines{ "a.FocusEnteredWindow()", "modal.FocusEnteredDescendant(a)", "root.FocusEnteredDescendant(a)" }));
	// Down skips the insensitive b; an invisible sibling may take the focus.
	EXPECT_EQ(a->MoveFocusDown(), c);
	EXPECT_EQ(Events(), (Lines{ "a.FocusLeftWindow()", "c.FocusEnteredWindow()" }));
	EXPECT_EQ(a->MoveFocusDown(), d);
	Events();
	// At the last child the focus stays; up skips b again.
	EXPECT_EQ(a->MoveFocusDown(), d);
	EXPECT_EQ(a->MoveFocusUp(), c);
	EXPECT_EQ(a->MoveFocusUp(), a);
	EXPECT_EQ(a->MoveFocusUp(), a);
	EXPECT_EQ(a->MoveFocusLeft(), a);
	EXPECT_TRUE(a->IsFocusWindow());
	EXPECT_FALSE(b->IsFocusWindow());
	(void)b;

	// The window itself before a child that also qualifies.
	UWindow* parent = Selectable(modal, "parent");
	Selectable(parent, "inner");
	EXPECT_TRUE(parent->FocusFirstSelectable());
	EXPECT_EQ(root->FocusWindow(), parent);

	// Out of the tree nothing moves and nothing is found.
	UWindow* loose = Selectable(modal, "loose");
	loose->DetachFromParent();
	EXPECT_EQ(loose->MoveFocusDown(), nullptr);
	EXPECT_EQ(loose->MoveFocusLeft(), nullptr);
	EXPECT_EQ(loose->GetFocusWindow(), nullptr);
	EXPECT_FALSE(loose->SetFocusWindow(a));
	EXPECT_FALSE(loose->FocusFirstSelectable() && loose->IsFocusWindow());
	EXPECT_EQ(root->FocusWindow(), parent);
}

// The focus change: events from the old window up to the common ancestor and
// from it down to the new one.
TEST_F(WindowFocus, FocusChangeEvents)
{
	UWindow* a = Selectable(modal, "a");
	UWindow* b = Selectable(modal, "b");
	UWindow* a1 = Selectable(a, "a1");
	root->SetRootFocusWindow(a);
	Events();
	struct Case
	{
		const char* label;
		UWindow* to;
		Lines events;
	};
	const Case cases[] = {
		{ "the same window", a, {} },
		{ "between siblings", b, { "a.FocusLeftWindow()", "b.FocusEnteredWindow()" } },
		{ "into a cousin", a1, { "b.FocusLeftWindow()", "a1.FocusEnteredWindow()", "a.FocusEnteredDescendant(a1)" } },
		{ "from child to parent", a, { "a1.FocusLeftWindow()", "a.FocusEnteredWindow()" } },
		{ "to nothing", nullptr, { "a.FocusLeftWindow()", "modal.FocusLeftDescendant(a)", "root.FocusLeftDescendant(a)" } },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.label);
		EXPECT_TRUE(root->SetRootFocusWindow(c.to));
		EXPECT_EQ(Events(), c.events);
		EXPECT_EQ(root->FocusWindow(), c.to);
	}
	EXPECT_EQ(FindCommonAncestor(a1, b), modal);
	EXPECT_EQ(FindCommonAncestor(a1, a), a);
	EXPECT_EQ(FindCommonAncestor(a1, nullptr), nullptr);

	// Hiding a modal window remembers the focus in it and gives it up.
	root->SetRootFocusWindow(a1);
	Events();
	modal->Hide();
	EXPECT_EQ(modal->preferredFocus(), a1);
	EXPECT_EQ(root->FocusWindow(), nullptr);
	EXPECT_EQ(Events(), (Lines{ "a1.FocusLeftWindow()", "a.FocusLeftDescendant(a1)", "modal.FocusLeftDescendant(a1)", "root.FocusLeftDescendant(a1)",
		"modal.VisibilityChanged(false)" }));
}

// The accelerator key from a window's text.
TEST_F(WindowFocus, AcceleratorText)
{
	UWindow* button = Child(modal, "button");
	struct Case
	{
		const char* text;
		int32_t key;
		bool dirty;
	};
	const Case cases[] = {
		{ "E|&xit", 'x', true },
		{ "E|&xit again", 'x', false },
		{ "Exit|&", 0, true },
		{ "|&a and |&b", 'a', true },
		{ "Exit", 0, true },
		{ "", 0, false },
		{ "\xE9|&\xE8", int32_t(static_cast<signed char>('\xE8')), true },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.text);
		modal->bDirtyAccelerators() = false;
		button->SetAcceleratorText(c.text);
		EXPECT_EQ(button->acceleratorKey(), c.key);
		EXPECT_EQ(bool(modal->bDirtyAccelerators()), c.dirty);
	}
	// Without a modal window above, only the key is stored.
	UWindow* loose = Child(root, "loose");
	loose->DetachFromParent();
	loose->SetAcceleratorText("|&q");
	EXPECT_EQ(loose->acceleratorKey(), 'q');
}

// Which windows hear a key or text, and what the root answers the Engine.
TEST_F(WindowFocus, KeyRouting)
{
	UWindow* w = Selectable(modal, "w");
	w->SetAcceleratorText("|&x");
	modal->Hide();
	modal->preferredFocus() = w;
	HandleKeys();
	Events();
	// No focus window and no visible modal window: the hidden modal window
	// still counts as open.
	EXPECT_TRUE(root->OnKeyDown('Q'));
	EXPECT_EQ(Events(), Lines{});
	modal->DetachFromParent();
	EXPECT_FALSE(root->OnKeyChar("q"));
	EXPECT_FALSE(root->OnKeyDown('Q'));
	EXPECT_FALSE(root->OnKeyUp('Q'));
	EXPECT_EQ(Events(), Lines{});

	// A visible modal window with a preferred focus: the first press focuses
	// it and offers the key up the chain; nobody takes it, the root does.
	// (Linked back as the root's top child.)
	modal->parentOwner() = root;
	modal->Raise();
	ASSERT_EQ(root->firstChild(), modal);
	modal->Show();
	Events();
	EXPECT_TRUE(root->OnKeyDown('Q'));
	EXPECT_EQ(Events(), (Lines{ "w.FocusEnteredWindow()", "modal.FocusEnteredDescendant(w)", "root.FocusEnteredDescendant(w)",
		"w.RawKeyPressed(81,1,false)", "modal.RawKeyPressed(81,1,false)", "root.RawKeyPressed(81,1,false)",
		"w.VirtualKeyPressed(81,false)", "modal.VirtualKeyPressed(81,false)", "root.VirtualKeyPressed(81,false)" }));
	EXPECT_TRUE(root->OnKeyUp('Q'));
	EXPECT_EQ(Events(), (Lines{ "w.RawKeyPressed(81,3,false)", "modal.RawKeyPressed(81,3,false)", "root.RawKeyPressed(81,3,false)" }));
	EXPECT_TRUE(root->OnKeyChar("q"));
	EXPECT_EQ(Events(), (Lines{ "w.KeyPressed(\"q\")", "modal.KeyPressed(\"q\")", "root.KeyPressed(\"q\")" }));

	// Alt held: the focus window's own accelerator, whatever the key.
	handlers.clear();
	HandleKeys({ w });
	keys.alt = true;
	EXPECT_TRUE(root->OnKeyDown('Q'));
	EXPECT_EQ(Events(), (Lines{ "w.AcceleratorKeyPressed(\"x\")" }));
	// A window that takes the raw key ends the offer there.
	keys.alt = false;
	handlers.clear();
	HandleKeys({ modal });
	EXPECT_TRUE(root->OnKeyDown('Q'));
	EXPECT_EQ(Events(), (Lines{ "w.RawKeyPressed(81,1,false)", "modal.RawKeyPressed(81,1,false)" }));
}
