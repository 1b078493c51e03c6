// Points between windows, world locations in windows, the window under a point, the mouse grab, and the
// root's routing of mouse buttons and wheel steps, recorded by name.
#include "core/logger.h"
#include "core/mat.h"
#include "package/textures.h"
#include "render/renderhost.h"
#include "render/rendersubsystem.h"

#include "nativecalls.h"
#include "windowfixture.h"

namespace
{
	class WindowPointer : public dxtest::WindowFixture
	{
	protected:
		void SetUp() override
		{
			WindowFixture::SetUp();
			root->Width() = 640;
			root->Height() = 480;
			root->AlignOffsetX = 80; // the root's own offset enters no conversion
		}

		// A visible, sensitive child at (x, y) of the size given.
		UWindow* Placed(UWindow* parent, const std::string& label, float x, float y, float width, float height)
		{
			UWindow* window = Child(parent, label);
			window->AlignOffsetX = x;
			window->AlignOffsetY = y;
			window->Width() = width;
			window->Height() = height;
			return window;
		}

		void HandleMouse(const std::vector<UWindow*>& takers = {})
		{
			auto takes = [takers](UObject* window) { return std::find(takers.begin(), takers.end(), window) != takers.end(); };
			UClass* window = classes.at("Window");
			Answer(window, "RawMouseButtonPressed", { { "X", "FloatProperty" }, { "Y", "FloatProperty" }, { "Key", "ByteProperty" }, { "State", "ByteProperty" } }, takes);
			Answer(window, "MouseButtonPressed", { { "X", "FloatProperty" }, { "Y", "FloatProperty" }, { "Key", "ByteProperty" }, { "Count", "IntProperty" } }, takes);
			Answer(window, "MouseButtonReleased", { { "X", "FloatProperty" }, { "Y", "FloatProperty" }, { "Key", "ByteProperty" }, { "Count", "IntProperty" } }, takes);
		}

		void Pointer(float x, float y)
		{
			root->MouseX() = x;
			root->MouseY() = y;
		}
	};
}

TEST_F(WindowPointer, ConversionsAndHitTests)
{
	UWindow* a = Placed(root, "a", 10, 20, 100, 100);
	UWindow* b = Placed(root, "b", 50, 60, 100, 100);
	UWindow* b1 = Placed(b, "b1", 5, 5, 10, 10);
	UWindow* hidden = Placed(b, "hidden", 0, 0, 100, 100);
	hidden->Hide();
	Placed(hidden, "under", 0, 0, 100, 100);

	EXPECT_EQ(ConvertCoordinates(b1, vec2(0, 0), b1), vec2(0, 0));
	EXPECT_EQ(ConvertCoordinates(b1, vec2(1, 2), b), vec2(6, 7));
	EXPECT_EQ(ConvertCoordinates(b1, vec2(1, 2), a), vec2(46, 47));
	// A None window counts as a top window.
	EXPECT_EQ(ConvertCoordinates(nullptr, vec2(1, 2), b), vec2(-49, -58));
	EXPECT_EQ(ConvertCoordinates(b, vec2(1, 2), nullptr), vec2(51, 62));

	struct Case
	{
		float x;
		float y;
		const char* found;
		float relX;
		float relY;
	};
	const Case cases[] = {
		// Overlapping siblings: the later one is on top; the hidden window
		// and its child are passed over.
		{ 70, 80, "b", 20, 20 },
		{ 56, 66, "b1", 1, 1 },
		{ 15, 25, "a", 5, 5 },
		// The right and the bottom edge are outside.
		{ 150, 100, "root", 150, 100 },
		{ 149, 100, "b", 99, 40 },
		{ 15, 120, "root", 15, 120 },
		{ 15, 119, "a", 5, 99 },
		{ 5, 5, "root", 5, 5 },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
		float relX = -1;
		float relY = -1;
		// Asked of any window, the search covers the tree from its top.
		UWindow* found = b1->FindWindow(c.x - 55, c.y - 65, relX, relY);
		EXPECT_EQ(Label(found), c.found);
		EXPECT_EQ(relX, c.relX);
		EXPECT_EQ(relY, c.relY);
	}
	EXPECT_TRUE(a->IsPointInWindow(0, 99.5f));
	EXPECT_FALSE(a->IsPointInWindow(100, 0));
	EXPECT_FALSE(a->IsPointInWindow(0, 100));

	float x = -1;
	float y = -1;
	Pointer(60, 70);
	b1->GetCursorPos(x, y);
	EXPECT_EQ(vec2(x, y), vec2(5, 5));
	hidden->DetachFromParent();
	hidden->GetCursorPos(x, y);
	EXPECT_EQ(vec2(x, y), vec2(0, 0));

	// The cursor a window supplies: only the parts given are stored; the
	// base window's queries answer without them.
	b->defaultHotY() = 4;
	b->SetDefaultCursor(nullptr, std::nullopt, 3.0f);
	EXPECT_EQ(b->defaultCursor(), nullptr);
	EXPECT_EQ(b->defaultHotX(), 3.0f);
	EXPECT_EQ(b->defaultHotY(), 4.0f);
	EXPECT_EQ(b->GetCursorHotX(), 0.0f);
	EXPECT_EQ(b->GetCursorColor().A, 255);
	// Not a texture: the cast fails.
	EXPECT_ANY_THROW(b->SetDefaultCursor(a));

	// Any window releases the grab.
	b1->GrabMouse();
	EXPECT_EQ(root->grabbedWindow(), b1);
	a->UngrabMouse();
	EXPECT_EQ(root->grabbedWindow(), nullptr);
}

TEST_F(WindowPointer, MouseRouting)
{
	UWindow* parent = Placed(root, "parent", 10, 20, 200, 200);
	UWindow* child = Placed(parent, "child", 5, 6, 50, 50);
	UWindow* other = Placed(root, "other", 300, 300, 50, 50);
	HandleMouse();
	Events();
	struct Case
	{
		const char* label;
		std::function<void()> setup;
		std::function<bool()> entry;
		bool answer;
		Lines events;
	};
	const Case cases[] = {
		// Nobody takes it and no modal window is open: false, up the chain,
		// each window given the point in its own coordinates.
		{ "press over the child", [&] { Pointer(20, 30); }, [&] { return root->OnMouseButtonDown(1); }, false,
			{ "child.RawMouseButtonPressed(5,4,1,1)", "child.MouseButtonPressed(5,4,1,1)", "parent.MouseButtonPressed(10,10,1,1)",
				"root.MouseButtonPressed(20,30,1,1)" } },
		// An insensitive window hears nothing of a press, a raw release only.
		{ "press on an insensitive window", [&] { child->DisableWindow(); Events(); }, [&] { return root->OnMouseButtonDown(1); }, false, {} },
		{ "release on it", [] {}, [&] { return root->OnMouseButtonUp(1); }, false, { "child.RawMouseButtonPressed(5,4,1,3)" } },
		// The grab: a press elsewhere goes to the grabbed window in its
		// coordinates; the right release keeps the grab, the left one ends it.
		{ "press while grabbed", [&] { child->EnableWindow(); other->GrabMouse(); Events(); Pointer(20, 30); }, [&] { return root->OnMouseButtonDown(2); }, false,
			{ "other.RawMouseButtonPressed(-280,-270,2,1)", "other.MouseButtonPressed(-280,-270,2,1)", "root.MouseButtonPressed(20,30,2,1)" } },
		{ "right release", [] {}, [&] { return root->OnMouseButtonUp(2); }, false,
			{ "other.RawMouseButtonPressed(-280,-270,2,3)", "other.MouseButtonReleased(-280,-270,2,1)", "root.MouseButtonReleased(20,30,2,1)" } },
		{ "left release", [] {}, [&] { return root->OnMouseButtonUp(1); }, false,
			{ "other.RawMouseButtonPressed(-280,-270,1,3)", "other.MouseButtonReleased(-280,-270,1,1)", "root.MouseButtonReleased(20,30,1,1)" } },
		// The grab is gone: the next press goes to the window under the pointer.
		{ "press after the grab", [] {}, [&] { return root->OnMouseButtonDown(1); }, false,
			{ "child.RawMouseButtonPressed(5,4,1,1)", "child.MouseButtonPressed(5,4,1,1)", "parent.MouseButtonPressed(10,10,1,1)",
				"root.MouseButtonPressed(20,30,1,1)" } },
		// A wheel step nobody takes: false and no release.
		{ "untaken wheel step", [] {}, [&] { return root->OnMouseWheel(0xEC); }, false,
			{ "child.RawMouseButtonPressed(5,4,236,1)", "child.MouseButtonPressed(5,4,236,1)", "parent.MouseButtonPressed(10,10,236,1)",
				"root.MouseButtonPressed(20,30,236,1)" } },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.label);
		c.setup();
		EXPECT_EQ(c.entry(), c.answer);
		EXPECT_EQ(Events(), c.events);
	}
	EXPECT_EQ(root->grabbedWindow(), nullptr);

	// A parent that takes the press ends it there; a taken wheel step is
	// followed by its release; a selectable window takes the focus.
	handlers.clear();
	HandleMouse({ parent });
	Handle(classes.at("Window"), "FocusEnteredWindow", {});
	child->bIsSelectable() = true;
	EXPECT_TRUE(root->OnMouseWheel(0xED));
	EXPECT_EQ(Events(), (Lines{ "child.RawMouseButtonPressed(5,4,237,1)", "child.FocusEnteredWindow()", "child.MouseButtonPressed(5,4,237,1)",
		"parent.MouseButtonPressed(10,10,237,1)", "child.RawMouseButtonPressed(5,4,237,3)", "child.MouseButtonReleased(5,4,237,1)",
		"parent.MouseButtonReleased(10,10,237,1)" }));
	EXPECT_FALSE(root->CapturesMouse());
}

namespace
{
	// The Engine's viewport and the renderer whose last scene is projected.
	struct ProjectingRender : RenderHost
	{
		RenderSubsystem* Renderer() override { return &renderer; }
		int32_t ViewportWidth() override { return width; }
		int32_t ViewportHeight() override { return height; }
		RenderSubsystem renderer{ nullptr };
		int32_t width = 800;
		int32_t height = 600;
	};
}

// A world location projected onto the root's area and into a window: the
// identity view and projection put a point ahead of the eye at the centre.
TEST_F(WindowPointer, WorldLocationsInWindows)
{
	ProjectingRender render;
	RenderHost::Install(&render);
	UWindow* window = Placed(root, "window", 390, 290, 20, 20);
	float x = -7;
	float y = -7;
	EXPECT_TRUE(window->ConvertVectorToCoordinates(vec3(0, 0, 2), x, y));
	EXPECT_EQ(vec2(x, y), vec2(10, 10));
	// Off the window: written, but false.
	render.renderer.View.Frame.WorldToView = mat4::Translate(0.5f, 0, 0);
	EXPECT_FALSE(window->ConvertVectorToCoordinates(vec3(0, 0, 2), x, y));
	EXPECT_EQ(vec2(x, y), vec2(210, 10));
	// Behind or too close to the eye, a zero-size viewport, no root: false,
	// nothing written.
	x = -7;
	y = -7;
	EXPECT_FALSE(window->ConvertVectorToCoordinates(vec3(0, 0, 0.5f), x, y));
	render.height = 0;
	EXPECT_FALSE(window->ConvertVectorToCoordinates(vec3(0, 0, 2), x, y));
	render.height = 600;
	window->DetachFromParent();
	EXPECT_FALSE(window->ConvertVectorToCoordinates(vec3(0, 0, 2), x, y));
	EXPECT_EQ(vec2(x, y), vec2(-7, -7));
	RenderHost::Install(nullptr);
}

namespace
{
	// A 1920x1080 screen: window scale 2, the 720x540 root placed 120 units
	// in from the left of the 960-unit-wide screen.
	struct WideScreen : RenderHost
	{
		int32_t ViewportWidth() override { return 1920; }
		int32_t ViewportHeight() override { return 1080; }
		UObject* RootWindow() override { return root; }
		UObject* root = nullptr;
	};

	class WidePointer : public dxtest::WindowFixture
	{
	protected:
		void SetUp() override
		{
			WindowFixture::SetUp();
			screen.root = root;
			RenderHost::Install(&screen);
			UClass* window = classes.at("Window");
			Handle(window, "MouseMoved", { { "X", "FloatProperty" }, { "Y", "FloatProperty" } });
			Handle(window, "MouseEnteredWindow", {});
			Handle(window, "MouseLeftWindow", {});
		}

		void TearDown() override
		{
			RenderHost::Install(nullptr);
			WindowFixture::TearDown();
		}

		// A child that the layout keeps at (x, y) with that size.
		UWindow* Configured(UWindow* parent, const std::string& label, float x, float y, float width, float height)
		{
			UWindow* window = Child(parent, label);
			window->SetConfiguration(x, y, width, height);
			return window;
		}

		WideScreen screen;
	};
}

// The root's first layout pass centres the pointer on the root before the
// script hears WindowReady.
TEST_F(WidePointer, WindowReadyCentresThePointer)
{
	Handle(classes.at("Window"), "WindowReady", {});
	Events();
	root->ApplyAlignment();
	EXPECT_EQ(root->AlignOffsetX, 120.0f);
	EXPECT_EQ(vec2(root->MouseX(), root->MouseY()), vec2(360, 270));
	EXPECT_EQ(root->lastMouseWindow(), root);
	EXPECT_EQ(Events(), (Lines{ "root.MouseEnteredWindow()", "root.MouseMoved(360,270)", "root.WindowReady()" }));
	// Only the first pass.
	root->ApplyAlignment();
	EXPECT_EQ(Events(), Lines{});
}

// A new root is visible and sensitive and shows the cursor before its
// script hears InitWindow.
TEST_F(WidePointer, InitWindowShowsTheRootAndTheCursor)
{
	root->bIsVisible() = false;
	root->bIsSensitive() = false;
	root->bCursorVisible() = false;
	Events();
	root->InitWindow();
	EXPECT_TRUE(root->bIsVisible());
	EXPECT_TRUE(root->bIsSensitive());
	EXPECT_TRUE(root->bCursorVisible());
	EXPECT_EQ(Events(), Lines{ "root.InitWindow()" });
}

// Relative motion: only while a modal window is open and the cursor is
// shown; the pointer is kept on the screen, which reaches 120 units left
// and right of the root.
TEST_F(WidePointer, RelativeMotionIsKeptOnTheScreen)
{
	root->ApplyAlignment();
	UWindow* modal = root->NewChild(classes.at("ModalWindow"));
	struct Case
	{
		const char* label;
		std::function<void()> setup;
		int32_t dx;
		int32_t dy;
		bool taken;
		float x;
		float y;
	};
	const Case cases[] = {
		{ "no modal window: the Engine keeps the motion", [&] { modal->DetachFromParent(); }, -400, 0, false, 360, 270 },
		{ "a modal window: half the pixels", [&] { root->bCursorVisible() = true; modal = root->NewChild(classes.at("ModalWindow")); }, -400, 20, true, 160, 280 },
		{ "past the left edge: minus the root's offset", [] {}, -10000, 0, true, -120, 280 },
		{ "past the right and the bottom edge", [] {}, 100000, 100000, true, 840, 540 },
		{ "cursor hidden: still taken, no move", [&] { root->ShowCursor(false); }, -400, -400, true, 840, 540 },
		{ "shown again", [&] { root->ShowCursor(); }, -400, -400, true, 640, 340 },
		{ "past the top edge", [] {}, 0, -10000, true, 640, 0 },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.label);
		c.setup();
		EXPECT_EQ(root->OnRawMouseMove(c.dx, c.dy), c.taken);
		EXPECT_EQ(vec2(root->MouseX(), root->MouseY()), vec2(c.x, c.y));
	}
	EXPECT_EQ(vec2(root->prevMouseX(), root->prevMouseY()), vec2(640, 340));
}

// The windows the pointer leaves and enters, and the one it moves over.
TEST_F(WidePointer, MotionBetweenWindows)
{
	// The root's children are placed on the whole screen: root coordinates
	// are 120 units less.
	UWindow* parent = Configured(root, "parent", 220, 100, 200, 200);
	UWindow* child = Configured(parent, "child", 10, 10, 50, 50);
	UWindow* other = Configured(root, "other", 520, 100, 50, 50);
	root->ApplyAlignment();
	ASSERT_EQ(parent->AlignOffsetX, 100.0f);
	Events();
	struct Case
	{
		const char* label;
		std::function<void()> setup;
		float x;
		float y;
		Lines events;
	};
	const Case cases[] = {
		{ "over the root", [] {}, 50, 50, { "root.MouseMoved(50,50)" } },
		{ "root into the parent", [] {}, 150, 250, { "parent.MouseEnteredWindow()", "parent.MouseMoved(50,150)" } },
		{ "parent into its child: nothing left", [] {}, 115, 115, { "child.MouseEnteredWindow()", "child.MouseMoved(5,5)" } },
		{ "child into its parent", [] {}, 105, 105, { "child.MouseLeftWindow()", "parent.MouseEnteredWindow()", "parent.MouseMoved(5,5)" } },
		{ "back into the child", [] {}, 120, 130, { "child.MouseEnteredWindow()", "child.MouseMoved(10,20)" } },
		{ "child to a window beside its parent: each window up to the common one", [] {}, 410, 120,
			{ "child.MouseLeftWindow()", "parent.MouseLeftWindow()", "other.MouseEnteredWindow()", "other.MouseMoved(10,20)" } },
		{ "left of the root", [] {}, -500, 20, { "other.MouseLeftWindow()", "root.MouseEnteredWindow()", "root.MouseMoved(-120,20)" } },
		// A grabbed window gets the motion wherever the pointer is.
		{ "grabbed", [&] { parent->GrabMouse(); }, 50, 60, { "parent.MouseEnteredWindow()", "parent.MouseMoved(-50,-40)" } },
		// The last window taken out of the tree hears nothing.
		{ "the last window taken out", [&] { root->UngrabMouse(); root->MoveMouse(115, 115); Events(); child->DetachFromParent(); }, 150, 250,
			{ "parent.MouseEnteredWindow()", "parent.MouseMoved(50,150)" } },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.label);
		c.setup();
		root->MoveMouse(c.x, c.y);
		EXPECT_EQ(Events(), c.events);
	}
	EXPECT_EQ(root->lastMouseWindow(), parent);

	// The SetCursorPos native's body: from the window's coordinates.
	other->SetCursorPos(1, 2);
	EXPECT_EQ(vec2(root->MouseX(), root->MouseY()), vec2(401, 102));
	EXPECT_EQ(Events(), (Lines{ "parent.MouseLeftWindow()", "other.MouseEnteredWindow()", "other.MouseMoved(1,2)" }));

	// A last mouse window that is not a window fails the cast.
	root->lastMouseWindow() = manager->GetPackage(NameString("Transient"))->NewObject(NameString("notAWindow"), classes.at("GC"), ObjectFlags(0), true);
	EXPECT_ANY_THROW(root->MoveMouse(50, 50));
}

// The settings the scripts keep on the root: an absent texture or colour
// leaves its property, an absent switch is true, only textures are taken,
// and the snapshot and mouse-lock operations only log their notice once.
TEST_F(WindowPointer, RootSettings)
{
	const PropertyOffsets_RootWindow& p = PropOffsets_RootWindow;
	UTexture* edit = GC::New<UTexture>(NameString("edit"), nullptr, ObjectFlags(0));
	UTexture* move = GC::New<UTexture>(NameString("move"), nullptr, ObjectFlags(0));
	UTexture* corner = GC::New<UTexture>(NameString("corner"), nullptr, ObjectFlags(0));
	auto texture = [&](PropertyOffset offset) { return PropertyRef<UObject*>(root, offset); };

	root->SetDefaultEditCursor(edit);
	root->SetDefaultEditCursor(std::nullopt);
	EXPECT_EQ(texture(p.defaultEditCursor), edit);
	root->SetDefaultMovementCursors(move, std::nullopt, move, std::nullopt, corner);
	root->SetDefaultMovementCursors(std::nullopt, corner);
	EXPECT_EQ(texture(p.DefaultMoveCursor), move);
	EXPECT_EQ(texture(p.defaultHorizontalMoveCursor), corner);
	EXPECT_EQ(texture(p.defaultVerticalMoveCursor), move);
	EXPECT_EQ(texture(p.defaultTopLeftMoveCursor), nullptr);
	EXPECT_EQ(texture(p.defaultTopRightMoveCursor), corner);
	// None clears; a window is no texture.
	root->SetDefaultEditCursor(nullptr);
	EXPECT_EQ(texture(p.defaultEditCursor), nullptr);
	UWindow* window = Child(root, "window");
	EXPECT_ANY_THROW(root->SetDefaultMovementCursors(std::nullopt, std::nullopt, std::nullopt, window));
	EXPECT_ANY_THROW(root->SetRawBackground(window));

	root->SetRawBackground(edit, Color(1, 2, 3, 4));
	root->SetRawBackground(std::nullopt);
	root->SetRawBackground(std::nullopt, Color(5, 6, 7, 8));
	EXPECT_EQ(texture(p.rawBackground), edit);
	const Color raw = PropertyRef<Color>(root, p.rawColor);
	EXPECT_EQ(std::vector<int>({ raw.R, raw.G, raw.B, raw.A }), std::vector<int>({ 5, 6, 7, 8 }));
	root->SetRawBackgroundSize(320, 240);
	EXPECT_EQ(PropertyRef<float>(root, p.rawBackgroundWidth), 320.0f);
	EXPECT_EQ(PropertyRef<float>(root, p.rawBackgroundHeight), 240.0f);

	// The switches: off when given false, on when given true or nothing.
	struct Switch
	{
		const char* name;
		std::function<void(std::optional<bool>)> set;
		std::function<bool()> read;
	};
	const Switch switches[] = {
		{ "rendering", [&](std::optional<bool> on) { root->EnableRendering(on); }, [&] { return root->IsRenderingEnabled(); } },
		{ "positional sound", [&](std::optional<bool> on) { root->EnablePositionalSound(on); }, [&] { return root->IsPositionalSoundEnabled(); } },
		{ "stretched background", [&](std::optional<bool> on) { root->StretchRawBackground(on); }, [&] { return bool(PropertyBool(root, p.bStretchRawBackground)); } },
		{ "cursor", [&](std::optional<bool> on) { root->ShowCursor(on); }, [&] { return bool(root->bCursorVisible()); } },
	};
	for (const Switch& sw : switches)
	{
		SCOPED_TRACE(sw.name);
		sw.set(false);
		EXPECT_FALSE(sw.read());
		sw.set(std::nullopt);
		EXPECT_TRUE(sw.read());
		sw.set(false);
		sw.set(true);
		EXPECT_TRUE(sw.read());
	}
	// Each switch is its own bit.
	root->EnableRendering(false);
	EXPECT_TRUE(root->IsPositionalSoundEnabled());
	EXPECT_TRUE(root->bCursorVisible());

	for (const char* name : { "RootWindow.LockMouse", "RootWindow.SetSnapshotSize", "RootWindow.GenerateSnapshot" })
		Logger::Instance().ReportedUnimplemented.erase(name);
	nativetest::LoggedLines logged;
	for (int i = 0; i < 2; i++)
	{
		root->LockMouse(true, false);
		root->SetSnapshotSize();
		EXPECT_EQ(root->GenerateSnapshot(), nullptr);
	}
	EXPECT_EQ(logged.Texts(),
		(std::vector<std::string>{ "Unimplemented: RootWindow.LockMouse", "Unimplemented: RootWindow.SetSnapshotSize", "Unimplemented: RootWindow.GenerateSnapshot" }));
}
