// The layout of the extension windows: window units of the viewport, the
// layout pass over a tree under the Engine's root, and the size protocol
// between parents and children, each step's events recorded by name.
#include "deusex/windowunits.h"
#include "core/mat.h"
#include "render/renderhost.h"
#include "render/sceneview.h"
#include "render/viewportwindows.h"

#include "windowfixture.h"

namespace
{
	// The Engine's viewport and root window as the layout sees them.
	struct FakeRender : RenderHost
	{
		int32_t ViewportWidth() override { return width; }
		int32_t ViewportHeight() override { return height; }
		UObject* RootWindow() override { return root; }
		int32_t width = 800;
		int32_t height = 600;
		UObject* root = nullptr;
	};

	class WindowLayout : public dxtest::WindowFixture
	{
	protected:
		void SetUp() override
		{
			WindowFixture::SetUp();
			render.root = root;
			RenderHost::Install(&render);
			InstallWindowHost(&host);
		}

		void TearDown() override
		{
			InstallWindowHost(nullptr);
			RenderHost::Install(nullptr);
			WindowFixture::TearDown();
		}

		struct Host : WindowHost
		{
			UProperty* FloatRefProperty() override { return property; }
			UFloatProperty* property = GC::New<UFloatProperty>(NameString(), nullptr, ObjectFlags(0));
		} host;
		FakeRender render;
	};
}

// The units and the root with a full-width child, for 4:3, 16:9, 5:4 and
// square viewports.
TEST_F(WindowLayout, UnitsRootAndFullWidthChild)
{
	struct Case
	{
		int32_t width;
		int32_t height;
		float scale;
		float virtualHeight;
		float rootWidth;
		float rootOffset;
		float childWidth;
		float childOffset;
	};
	const Case cases[] = {
		{ 800, 600, 1, 600, 800, 0, 800, 0 },
		{ 1024, 768, 1, 768, 1024, 0, 1024, 0 },
		// The wide area: 960 units centred on the 720-unit root.
		{ 1920, 1080, 2, 540, 720, 120, 960, -120 },
		// The root is wider than the 640 units of the screen.
		{ 1280, 1024, 2, 512, 683, -21.5f, 640, 0 },
		// Narrower than 4:3: no widening, the child starts at the root's edge.
		{ 1024, 1024, 2, 512, 683, -85.5f, 512, 0 },
	};
	UWindow* child = Child(root, "child");
	child->SetWindowAlignments(3, 3);
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
		render.width = c.width;
		render.height = c.height;
		WindowUnits units = WindowUnitsFor(c.width, c.height);
		EXPECT_EQ(units.Scale, c.scale);
		EXPECT_EQ(GetWindowScale(), c.scale);
		EXPECT_EQ(ViewportWindows::Get().WindowScale(c.height), c.scale);
		EXPECT_EQ(units.VirtualHeight, c.virtualHeight);
		EXPECT_EQ(units.VirtualWidth, c.rootWidth);
		root->ApplyAlignment();
		EXPECT_EQ(root->Width(), c.rootWidth);
		EXPECT_EQ(root->Height(), c.virtualHeight);
		EXPECT_EQ(root->AlignOffsetX, c.rootOffset);
		EXPECT_EQ(child->Width(), c.childWidth);
		EXPECT_EQ(child->Height(), c.virtualHeight);
		EXPECT_EQ(child->AlignOffsetX, c.childOffset);
	}
	// A new viewport size reconfigures the root on the next pass.
	Events();
	render.width = 800;
	render.height = 600;
	Handle(classes.at("Window"), "ConfigurationChanged", {});
	root->ApplyAlignment();
	EXPECT_EQ(Events(), (Lines{ "root.ConfigurationChanged()", "child.ConfigurationChanged()" }));
	root->ApplyAlignment();
	EXPECT_EQ(Events(), Lines{});
}

// At 1920x1080 the root's render viewport carries the root's offset.
TEST_F(WindowLayout, RenderViewportStartsAtTheRootOffset)
{
	render.width = 1920;
	render.height = 1080;
	root->ApplyAlignment();
	ViewportWindows::Get().SetRenderViewport(root, 0, 0, 720, 540);
	RootRenderViewport viewport;
	ASSERT_TRUE(ViewportWindows::Get().GetRenderViewport(root, viewport));
	EXPECT_EQ(viewport.OffsetX, 120.0f);
	EXPECT_EQ(viewport.OffsetY, 0.0f);
	EXPECT_EQ(viewport.Width, 720.0f);
	UWindow* child = Child(root, "child");
	child->SetPos(10, 20);
	root->ApplyAlignment();
	EXPECT_EQ(ViewportWindows::Get().ToRootCoordinates(child, root, vec2(1, 2)), vec2(11 - 120, 22));
}

// The root's render viewport as the scene's frame sees it at 1920x1080:
// scaled by 2 and carried 120 units right with the root; a reset lets the
// scene fill the viewport and keeps the rectangle.
TEST_F(WindowLayout, RenderViewportPlacesTheSceneFrame)
{
	render.width = 1920;
	render.height = 1080;
	root->ApplyAlignment();
	ASSERT_EQ(root->AlignOffsetX, 120.0f);
	auto frame = [] {
		SceneView view;
		view.SetupFrame(mat4::Identity());
		return std::vector<int32_t>{ view.Frame.X, view.Frame.Y, view.Frame.Width, view.Frame.Height };
	};
	root->SetRenderViewport(100, 50, 200, 150);
	EXPECT_TRUE(root->RenderViewportSet);
	EXPECT_EQ(frame(), (std::vector<int32_t>{ 440, 100, 400, 300 }));
	root->ResetRenderViewport();
	EXPECT_FALSE(root->RenderViewportSet);
	EXPECT_EQ(frame(), (std::vector<int32_t>{ 0, 0, 1920, 1080 }));
	const PropertyOffsets_RootWindow& p = PropOffsets_RootWindow;
	EXPECT_EQ(PropertyRef<float>(root, p.renderX), 100.0f);
	EXPECT_EQ(PropertyRef<float>(root, p.renderY), 50.0f);
	EXPECT_EQ(PropertyRef<float>(root, p.renderWidth), 200.0f);
	EXPECT_EQ(PropertyRef<float>(root, p.renderHeight), 150.0f);

	// The renderer's calls reach the same operations; the whole root from
	// 0 takes the full width and height.
	ViewportWindows::Get().SetRenderViewport(root, 0, 0, 720, 540);
	EXPECT_EQ(frame(), (std::vector<int32_t>{ 0, 0, 1920, 1080 }));
	ViewportWindows::Get().SetRenderViewport(root, -120, 10, 960, 100);
	EXPECT_EQ(frame(), (std::vector<int32_t>{ 0, 20, 1920, 200 }));
	ViewportWindows::Get().ClearRenderViewport(root);
	EXPECT_FALSE(root->RenderViewportSet);
	EXPECT_EQ(PropertyRef<float>(root, p.renderX), -120.0f);
}

// The size protocol: preferred sizes asked with the hard-coded side given,
// WindowReady once a window and its parents are visible, configuration and
// the questions up the tree.
TEST_F(WindowLayout, SizeProtocol)
{
	std::vector<std::string> asked;
	Handle(classes.at("Window"), "WindowReady", {});
	Handle(classes.at("Window"), "ConfigurationChanged", {});
	Handle(classes.at("Window"), "ParentRequestedPreferredSize",
		{ { "bWidthSpecified", "BoolProperty" }, { "preferredWidth", "FloatProperty", true }, { "bHeightSpecified", "BoolProperty" }, { "preferredHeight", "FloatProperty", true } },
		[&](UObject* window, ExpressionValue* values) {
			asked.push_back(labels[window] + " at " + std::to_string(int(enginetest::OutFloat(values[1]))));
			if (!values[0].ToBool())
				enginetest::OutFloat(values[1]) = 40.0f;
			enginetest::OutFloat(values[3]) = enginetest::OutFloat(values[1]) / 5.0f;
		});
	root->ApplyAlignment();
	Events();

	struct Case
	{
		const char* label;
		std::function<void()> step;
		Lines events;
	};
	UWindow* sized = nullptr;
	UWindow* hidden = nullptr;
	UWindow* inner = nullptr;
	const Case cases[] = {
		// A hard-coded width: asked for its height at exactly that width.
		{ "hard-coded width", [&] { sized = Child(root, "sized"); sized->SetWidth(150); root->ApplyAlignment(); },
			{ "sized.InitWindow()", "root.ChildAdded(sized)", "sized.ParentRequestedPreferredSize(true,&,false,&)", "sized.ConfigurationChanged()", "sized.WindowReady()" } },
		// Hidden windows wait for WindowReady, with their subtree.
		{ "hidden", [&] { hidden = Child(root, "hidden", false); inner = Child(hidden, "inner"); root->ApplyAlignment(); },
			{ "hidden.InitWindow()", "root.ChildAdded(hidden)", "inner.InitWindow()", "hidden.ChildAdded(inner)", "root.DescendantAdded(inner)",
				"hidden.ParentRequestedPreferredSize(false,&,false,&)" } },
		// Still new when shown: sized again, then laid out and ready.
		{ "shown", [&] { hidden->Show(); root->ApplyAlignment(); },
			{ "hidden.VisibilityChanged(true)", "hidden.ParentRequestedPreferredSize(false,&,false,&)", "hidden.ConfigurationChanged()",
				"inner.ParentRequestedPreferredSize(false,&,false,&)",
				"inner.ConfigurationChanged()", "inner.WindowReady()", "hidden.WindowReady()" } },
		{ "a pass with nothing new", [&] { root->ApplyAlignment(); }, {} },
		// SetPos moves without reconfiguring.
		{ "SetPos", [&] { sized->SetPos(5, 6); root->ApplyAlignment(); }, {} },
		// A configured window keeps its size; centring becomes left alignment.
		{ "ConfigureChild", [&] { inner->SetWindowAlignments(1, 2); inner->ConfigureChild(3, 4, 70, 80); root->ApplyAlignment(); },
			{ "inner.ConfigurationChanged()" } },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.label);
		c.step();
		EXPECT_EQ(Events(), c.events);
	}
	// The hard-coded width is what the script is asked at.
	EXPECT_EQ(asked.front(), "sized at 150");
	EXPECT_EQ(sized->Width(), 150.0f);
	EXPECT_EQ(sized->Height(), 30.0f);
	EXPECT_EQ(sized->lastQueryHeight(), 30.0f);
	EXPECT_EQ(sized->AlignOffsetX, 5.0f);
	EXPECT_EQ(sized->AlignOffsetY, 6.0f);
	EXPECT_EQ(hidden->Width(), 40.0f);
	EXPECT_EQ(inner->winHAlign(), 0);
	EXPECT_EQ(inner->winVAlign(), 2);
	EXPECT_EQ(inner->Width(), 70.0f);
	EXPECT_EQ(inner->AlignOffsetX, 3.0f);
	// Bottom alignment keeps Y a distance from the parent's bottom.
	EXPECT_EQ(inner->AlignOffsetY, hidden->Height() - 80.0f - 4.0f);

	// A hard-coded height answers without asking the script.
	sized->SetHeight(12);
	EXPECT_EQ(sized->QueryPreferredHeight(99), 12.0f);
	EXPECT_EQ(Events(), Lines{});
}

// AskParentForReconfigure marks and asks each window above, nearest first,
// passing the asking window, and stops at the first true answer.
TEST_F(WindowLayout, AskParentForReconfigureStopsAtTheFirstTrue)
{
	UWindow* a = Child(root, "a");
	UWindow* b = Child(a, "b");
	UWindow* c = Child(b, "c");
	Answer(classes.at("Window"), "ChildRequestedReconfiguration", { { "Child", "ObjectProperty" } }, [&](UObject* window) { return window == a; });
	for (UWindow* w : std::initializer_list<UWindow*>{ root, a, b, c })
		w->bNeedsReconfigure() = false;
	Events();
	c->AskParentForReconfigure();
	EXPECT_EQ(Events(), (Lines{ "b.ChildRequestedReconfiguration(c)", "a.ChildRequestedReconfiguration(c)" }));
	EXPECT_FALSE(c->bNeedsReconfigure());
	EXPECT_TRUE(b->bNeedsReconfigure());
	EXPECT_TRUE(a->bNeedsReconfigure());
	EXPECT_FALSE(root->bNeedsReconfigure());

	// Showing an area goes to the parent, absent values the window's own.
	Handle(classes.at("Window"), "ChildRequestedShowArea",
		{ { "Child", "ObjectProperty" }, { "X", "FloatProperty" }, { "Y", "FloatProperty" }, { "W", "FloatProperty" }, { "H", "FloatProperty" } });
	c->SetPos(7, 8);
	c->Width() = 30;
	c->Height() = 40;
	c->AskParentToShowArea(1);
	root->AskParentToShowArea();
	EXPECT_EQ(Events(), (Lines{ "b.ChildRequestedShowArea(c,1,8,30,40)" }));
}

// The camera of a viewport window comes from its bound properties; other
// windows have none.
TEST_F(WindowLayout, ViewportWindowCamera)
{
	UWindow* plain = Child(root, "plain");
	auto* viewport = UObject::Cast<UViewportWindow>(root->NewChild(classes.at("ViewportWindow")));
	viewport->Width() = 320;
	viewport->Height() = 200;
	PropertyBool(viewport, PropOffsets_ViewportWindow.bClearZ) = true;
	PropertyRef<UObject*>(viewport, PropOffsets_ViewportWindow.originActor) = plain;
	ViewportWindowCamera camera;
	EXPECT_FALSE(ViewportWindows::Get().GetCamera(plain, camera));
	ASSERT_TRUE(ViewportWindows::Get().GetCamera(viewport, camera));
	EXPECT_EQ(camera.Width, 320.0f);
	EXPECT_EQ(camera.Height, 200.0f);
	EXPECT_TRUE(camera.bClearZ);
	EXPECT_FALSE(camera.bUseEyeHeight);
	// Not an actor: no origin.
	EXPECT_EQ(camera.OriginActor, nullptr);
}

// A window whose ConfigurationChanged sets its text child's margins to the
// values the child holds: the tree is laid out once, and the passes after it
// find nothing to do. Margins that do change lay it out once more, then it
// settles.
TEST_F(WindowLayout, ConfigurationChangedSettingTheSameMarginsSettles)
{
	UWindow* panel = Child(root, "panel");
	auto* text = UObject::Cast<UTextWindow>(panel->NewChild(classes.at("TextWindow")));
	labels[text] = "text";
	float margin = 2.0f;
	text->hMargin() = margin;
	text->vMargin() = 3.0f;
	Handle(classes.at("Window"), "ConfigurationChanged", {}, [&](UObject* window, ExpressionValue*) {
		if (window == panel)
			text->SetTextMargins(margin, 3.0f);
	});
	Events();
	auto configured = [&] {
		int count = 0;
		for (const std::string& line : Events())
			count += line.ends_with(".ConfigurationChanged()");
		return count;
	};
	root->ApplyAlignment();
	EXPECT_EQ(configured(), 3) << "root, panel and text, once";
	for (int frame = 0; frame < 4; frame++)
	{
		root->ApplyAlignment();
		EXPECT_EQ(configured(), 0) << "frame " << frame;
	}

	margin = 5.0f;
	panel->AskParentForReconfigure();
	root->ApplyAlignment();
	EXPECT_EQ(text->hMargin(), 5.0f);
	EXPECT_GT(configured(), 0);
	root->ApplyAlignment();
	EXPECT_GT(configured(), 0) << "the new margins lay the tree out once more";
	for (int frame = 0; frame < 4; frame++)
	{
		root->ApplyAlignment();
		EXPECT_EQ(configured(), 0) << "frame " << frame;
	}
}
