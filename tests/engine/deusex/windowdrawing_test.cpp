// The drawing pass over a window tree at 1600x1200 (window scale 2): the
// order of the windows' drawing events, each window's clip rectangle and the
// graphics context each DrawWindow starts from; the window scale, the style
// table and the clip stack of the graphics context; the base window's
// background and outline; timers, Tick and ChangeStyle.
#include "deusex/windowunits.h"
#include "package/textures.h"

#include "drawfixture.h"
#include "nativecalls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
	using dxtest::DrawFixture;
	using Clip = UGC::ClipRectangle;

	// What a drawing event saw of the graphics context.
	struct Seen
	{
		// The window's label, a dot and the event name, such as "A.DrawWindow"; SeenOf looks
		// entries up by this exact text.
		std::string Event;
		Clip ClipRect;
		uint8_t Style = 0;
		bool DrawEnabled = false;
		bool WordWrap = false;
		Color TileColor;
		Color TextColor;
		UObject* NormalFont = nullptr;
		float OriginX = 0.0f;
		float OriginY = 0.0f;
	};

	class WindowDrawing : public DrawFixture
	{
	protected:
		void SetUp() override
		{
			// A fatal failure in the base SetUp only returns from that function, so it has to be
			// asked for here before classes and gc are used.
			DrawFixture::SetUp();
			if (HasFatalFailure())
				return;
			// A height of 1200 falls in the band of 900 to 1499 and gives window scale 2, so the
			// clip rectangles and outline below are in pixels at twice the window units.
			hosts.width = 1600;
			hosts.height = 1200;
			for (const char* event : { "DrawWindow", "PostDrawWindow" })
			{
				std::string name = event;
				Handle(classes.at("Window"), event, { { "gc", "ObjectProperty" } }, [this, name](UObject* object, ExpressionValue*) {
					// The values are listed in the order of Seen's fields, so a field added or
					// moved there must be matched here. The copy is taken before the context is
					// changed below.
					Seen seen{ Label(object) + "." + name, gc->ClipRect, gc->Style(), bool(gc->bDrawEnabled()), bool(gc->bWordWrap()), gc->tileColor(),
						gc->TextColor(), gc->normalFont(), gc->OriginX, gc->OriginY };
					// The local hides the member of the same name, hence the explicit this.
					this->seen.push_back(seen);
					// Each window leaves the context changed for the next.
					gc->SetStyle(3);
					// These values differ from what the tests expect at the start of an event
					// (style 0, word wrap on, the window's own colour and origin), so a pass that
					// did not set the context up again before each event would fail.
					gc->bWordWrap() = false;
					gc->tileColor() = Color(9, 9, 9, 9);
					gc->OriginX = -1.0f;
				});
			}
		}

		std::vector<std::string> SeenEvents() const
		{
			std::vector<std::string> events;
			for (const Seen& s : seen)
				events.push_back(s.Event);
			return events;
		}

		// Returns the first entry with this name. A missing one records a failure without stopping
		// the test and yields a default entry, static so that the reference outlives the call. A
		// found reference points into the vector and is lost once that is cleared or grows.
		const Seen& SeenOf(const std::string& event) const
		{
			for (const Seen& s : seen)
			{
				if (s.Event == event)
					return s;
			}
			static Seen none;
			ADD_FAILURE() << event << " was not seen";
			return none;
		}

		// Filled by the handlers in the order the events run, and cleared by a test that runs a
		// second pass.
		std::vector<Seen> seen;
	};

	void ExpectClip(const Clip& clip, float left, float top, float right, float bottom)
	{
		EXPECT_FLOAT_EQ(clip.Left, left);
		EXPECT_FLOAT_EQ(clip.Top, top);
		EXPECT_FLOAT_EQ(clip.Right, right);
		EXPECT_FLOAT_EQ(clip.Bottom, bottom);
	}
}

TEST_F(WindowDrawing, PassDrawsParentsBeforeChildrenClippedToTheirAncestors)
{
	UFont* font = GC::New<UFont>(NameString("WindowFont"), nullptr, ObjectFlags(0));
	UWindow* a = Placed(root, "A", 10.0f, 20.0f, 100.0f, 50.0f);
	// Positions are relative to the parent: B's 90, 40 inside A's 10, 20 gives 100, 60 in the
	// root.
	UWindow* b = Placed(a, "B", 90.0f, 40.0f, 50.0f, 50.0f);
	UWindow* c = Placed(a, "C", 0.0f, 0.0f, 10.0f, 10.0f);
	a->normalFont() = font;
	a->TextColor() = Color(1, 2, 3, 4);
	c->tileColor() = Color(5, 6, 7, 8);
	// A leftover clip from before the pass. If the pass kept it, every window would be cut down to
	// at most one pixel.
	gc->PushClipRect({ 0.0f, 0.0f, 1.0f, 1.0f });
	// The script's clip record, its four floats, is cleared by the reset.
	float* scriptClip = &PropertyRef<float>(gc, PropOffsets_GC.gcClipRect);
	for (int i = 0; i < 4; i++)
		scriptClip[i] = 7.0f;
	gc->gcCount() = 3;

	DrawRootWindow(*renderer);
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(scriptClip[i], 0.0f) << i;
	EXPECT_EQ(gc->gcCount(), 0);

	// A window's post event comes after its whole subtree, and siblings run in the order they were
	// created, B before C.
	EXPECT_EQ(SeenEvents(), std::vector<std::string>({ "root.DrawWindow", "A.DrawWindow", "B.DrawWindow", "B.PostDrawWindow", "C.DrawWindow",
								"C.PostDrawWindow", "A.PostDrawWindow", "root.PostDrawWindow" }));
	ExpectClip(SeenOf("root.DrawWindow").ClipRect, 0.0f, 0.0f, 1600.0f, 1200.0f);
	ExpectClip(SeenOf("A.DrawWindow").ClipRect, 20.0f, 40.0f, 220.0f, 140.0f);
	// The same rectangle as before the children, which shows that the clips of B and C were popped
	// again.
	ExpectClip(SeenOf("A.PostDrawWindow").ClipRect, 20.0f, 40.0f, 220.0f, 140.0f);
	// B at (100, 60) to (150, 110), cut at A's right and bottom edges.
	ExpectClip(SeenOf("B.DrawWindow").ClipRect, 200.0f, 120.0f, 220.0f, 140.0f);
	EXPECT_TRUE(gc->ClipStack.empty());
	ExpectClip(gc->ClipRect, 0.0f, 0.0f, 1600.0f, 1200.0f);

	for (const Seen& s : seen)
	{
		SCOPED_TRACE(s.Event);
		EXPECT_EQ(s.Style, 0);
		EXPECT_TRUE(s.DrawEnabled);
		EXPECT_TRUE(s.WordWrap);
	}
	const Seen& drawA = SeenOf("A.DrawWindow");
	EXPECT_EQ(drawA.NormalFont, font);
	EXPECT_EQ(drawA.TextColor.B, 3);
	// A sets no tile colour of its own; the 9 left by the root's handler would show up here.
	EXPECT_EQ(drawA.TileColor.R, 255);
	EXPECT_FLOAT_EQ(drawA.OriginX, 10.0f);
	EXPECT_FLOAT_EQ(drawA.OriginY, 20.0f);
	const Seen& drawC = SeenOf("C.DrawWindow");
	EXPECT_EQ(drawC.TileColor.G, 6);
	// C sets no font, so null here means that neither A's nor B's drawing leaked into it or was
	// inherited.
	EXPECT_EQ(drawC.NormalFont, nullptr);
	EXPECT_EQ(drawC.TextColor.R, 255);
	EXPECT_FLOAT_EQ(drawC.OriginX, 10.0f);
	// B's own DrawWindow handler left the origin at -1, so the origin must be set again before the
	// post event too.
	EXPECT_FLOAT_EQ(SeenOf("B.PostDrawWindow").OriginX, 100.0f);
	EXPECT_FLOAT_EQ(SeenOf("B.PostDrawWindow").OriginY, 60.0f);

	// The frame first: the full viewport's, then a clear depth buffer.
	ASSERT_GE(device.Log.size(), 2u);
	EXPECT_EQ(device.Log[0].Name, "SetSceneFrame");
	EXPECT_EQ(device.Log[1].Name, "ClearZ");

	// A hidden window hides its whole subtree.
	seen.clear();
	a->bIsVisible() = false;
	DrawRootWindow(*renderer);
	EXPECT_EQ(SeenEvents(), std::vector<std::string>({ "root.DrawWindow", "root.PostDrawWindow" }));
	(void)b;
}

TEST_F(WindowDrawing, PrepareLaysTheTreeOutAndGivesTheFocus)
{
	UWindow* modal = root->NewChild(classes.at("ModalWindow"));
	labels[modal] = "Modal";
	UWindow* a = Child(modal, "A");
	a->SetConfiguration(5.0f, 6.0f, 10.0f, 20.0f);
	a->bIsSelectable() = true;
	PrepareRootWindow(*renderer);
	EXPECT_EQ(a->AlignOffsetX, 5.0f);
	EXPECT_EQ(a->AlignOffsetY, 6.0f);
	EXPECT_EQ(a->Width(), 10.0f);
	EXPECT_EQ(root->FocusWindow(), a);
}

TEST_F(WindowDrawing, NoRootDrawsNothing)
{
	hosts.root = nullptr;
	DrawRootWindow(*renderer);
	PrepareRootWindow(*renderer);
	EXPECT_TRUE(device.Log.empty());
	EXPECT_TRUE(seen.empty());
}

TEST_F(WindowDrawing, WindowScaleAndStyleTable)
{
	// Heights on both sides of each step: the scale goes to 2 at 900 and to 3 at 1500, and never
	// below 1 for the smaller heights.
	const std::pair<int32_t, float> scales[] = { { 599, 1.0f }, { 600, 1.0f }, { 899, 1.0f }, { 900, 2.0f }, { 1499, 2.0f }, { 1500, 3.0f }, { 1800, 3.0f } };
	for (const auto& [height, scale] : scales)
	{
		hosts.height = height;
		EXPECT_EQ(GetWindowScale(), scale) << height;
	}

	struct Row
	{
		uint8_t Style;
		bool DrawEnabled, Masked, Translucent, Modulated, TextTranslucent;
		int32_t Flags;
	};
	// Each style from a context with every switch on and both flag words set.
	const Row rows[] = {
		{ 0, false, true, true, true, true, 0 },
		{ 1, true, false, false, false, false, 0 },
		{ 2, true, true, false, false, false, 0 },
		{ 3, true, false, true, false, false, 0 },
		{ 4, true, false, false, true, false, 0 },
		{ 7, true, true, true, true, true, 0x40000 },
	};
	for (const Row& row : rows)
	{
		// The cast makes the trace print a number; a uint8_t would be printed as a character.
		SCOPED_TRACE(int(row.Style));
		// Everything is switched on again for each row, so a switch that is still on afterwards
		// was either set or left alone. Style 0 only turns drawing off and clears the flag words,
		// while 7 leaves all of it as it was.
		gc->bDrawEnabled() = true;
		gc->bMasked() = true;
		gc->bTranslucent() = true;
		gc->bModulated() = true;
		gc->bTextTranslucent() = true;
		gc->bSmoothed() = true;
		gc->PolyFlags() = 0x40000;
		gc->textPolyFlags() = 0x40000;
		gc->SetStyle(row.Style);
		EXPECT_EQ(gc->Style(), row.Style);
		EXPECT_EQ(bool(gc->bDrawEnabled()), row.DrawEnabled);
		EXPECT_EQ(bool(gc->bMasked()), row.Masked);
		EXPECT_EQ(bool(gc->bTranslucent()), row.Translucent);
		EXPECT_EQ(bool(gc->bModulated()), row.Modulated);
		EXPECT_EQ(bool(gc->bTextTranslucent()), row.TextTranslucent);
		EXPECT_EQ(gc->PolyFlags(), row.Flags);
		EXPECT_EQ(gc->textPolyFlags(), row.Flags);
		EXPECT_TRUE(gc->bSmoothed());
	}

	// Tile and text poly flags.
	gc->SetStyle(1);
	gc->bSmoothed() = false;
	EXPECT_EQ(gc->GetTilePolyFlags(), 0x800u);
	EXPECT_EQ(gc->GetTextPolyFlags(), 0x802u);
	gc->SetStyle(2);
	gc->bSmoothed() = true;
	// The extra flags go in after SetStyle, which clears both flag words for styles 0 to 4. Here
	// 0x10000 joins the 0x2 of style 2.
	gc->PolyFlags() = 0x10000;
	EXPECT_EQ(gc->GetTilePolyFlags(), 0x10002u);
	gc->SetStyle(4);
	gc->bTextTranslucent() = true;
	gc->textPolyFlags() = 0x20000;
	EXPECT_EQ(gc->GetTilePolyFlags(), 0x40u);
	// 0x20000 from the text flags, 0x40 from style 4 and 0x800, which text has even with smoothing
	// on. The translucent text switch adds no 0x4 while the style is modulated.
	EXPECT_EQ(gc->GetTextPolyFlags(), 0x20840u);
	gc->SetStyle(3);
	gc->bTextTranslucent() = true;
	EXPECT_EQ(gc->GetTilePolyFlags(), 0x4u);
	EXPECT_EQ(gc->GetTextPolyFlags(), 0x804u);
}

TEST_F(WindowDrawing, ClipStack)
{
	gc->SetClipRect({ 0.0f, 0.0f, 100.0f, 100.0f });
	// A pop without a push keeps the rectangle and reads nothing below the stack.
	gc->PopClipRect();
	ExpectClip(gc->ClipRect, 0.0f, 0.0f, 100.0f, 100.0f);
	gc->PushClipRect({ 50.0f, -10.0f, 150.0f, 40.0f });
	// The pushed rectangle is intersected with the current one: left max(0, 50), top max(0, -10),
	// right min(100, 150), bottom min(100, 40).
	ExpectClip(gc->ClipRect, 50.0f, 0.0f, 100.0f, 40.0f);
	// Disjoint: a rectangle of no width.
	gc->PushClipRect({ 200.0f, 10.0f, 300.0f, 20.0f });
	// The right edge would be min(100, 300) = 100, left of 200, so it is raised to the left edge
	// and the width never goes negative.
	ExpectClip(gc->ClipRect, 200.0f, 10.0f, 200.0f, 20.0f);
	gc->PopClipRect();
	gc->PopClipRect();
	ExpectClip(gc->ClipRect, 0.0f, 0.0f, 100.0f, 100.0f);
	gc->PushClipRect({ 1.0f, 1.0f, 2.0f, 2.0f });
	// Setting a rectangle outright also drops everything that was pushed.
	gc->SetClipRect({ 0.0f, 0.0f, 10.0f, 10.0f });
	EXPECT_TRUE(gc->ClipStack.empty());
}

TEST_F(WindowDrawing, BackgroundNoneAndOutline)
{
	UWindow* a = Placed(root, "A", 10.0f, 20.0f, 100.0f, 50.0f);
	a->SetBackground(nullptr);
	EXPECT_TRUE(a->bDrawRawBackground());
	a->backgroundStyle() = 2;
	a->DrawBackground(gc);
	EXPECT_TRUE(Calls("DrawTile").empty());
	// The background's style reached the context.
	EXPECT_EQ(gc->Style(), 2);
	a->DrawWindow(gc);
	EXPECT_TRUE(Calls("DrawTile").empty());

	// No pass has run to place the context at the window, so the origin is set by hand, in window
	// units.
	gc->OriginX = 10.0f;
	gc->OriginY = 20.0f;

	a->DrawOutline(gc);
	std::vector<qetest::RecordedRenderCall> lines = Calls("Draw2DLine");
	// Fatal, because the loop below indexes four lines.
	ASSERT_EQ(lines.size(), 4u);
	// Screen pixels at scale 2: (20, 40) to (220, 140); top, bottom, left, right.
	const float expected[4][4] = { { 20, 40, 220, 40 }, { 20, 140, 220, 140 }, { 20, 40, 20, 140 }, { 220, 40, 220, 140 } };
	for (size_t i = 0; i < 4; i++)
	{
		EXPECT_FLOAT_EQ(lines[i].LinePoints[0].x, expected[i][0]);
		EXPECT_FLOAT_EQ(lines[i].LinePoints[0].y, expected[i][1]);
		EXPECT_FLOAT_EQ(lines[i].LinePoints[1].x, expected[i][2]);
		EXPECT_FLOAT_EQ(lines[i].LinePoints[1].y, expected[i][3]);
		EXPECT_FLOAT_EQ(lines[i].LinePoints[0].z, 1.0f);
		EXPECT_EQ(lines[i].Colors[0], vec4(1.0f, 1.0f, 1.0f, 1.0f));
	}
}

TEST_F(WindowDrawing, TimersAndTick)
{
	UClass* window = classes.at("Window");
	std::vector<std::string> fired;
	UWindow* a = Child(root, "A");
	UWindow* b = Child(a, "B");
	// Captured by reference, so the test can choose the timer to remove after the handlers are
	// installed; -1 removes none.
	int32_t removeOnFire = -1;
	for (const char* function : { "OneShot", "Looping", "EveryTick", "Remover" })
	{
		std::string name = function;
		Handle(window, function, { { "ClientData", "IntProperty" } }, [&fired, name, &removeOnFire](UObject* object, ExpressionValue* values) {
			fired.push_back(name + ":" + std::to_string(values[0].ToInt()));
			if (name == "Remover" && removeOnFire >= 0)
				UObject::Cast<UWindow>(object)->RemoveTimer(removeOnFire);
		});
	}
	Handle(window, "Tick", { { "DeltaTime", "FloatProperty" } });
	// The script class handles the probe event.
	window->ProbeEventMask = ~uint64_t(0);

	// Without a function name: -1, and the ids still start at 0.
	EXPECT_EQ(a->AddTimer(1.0f), -1);
	int32_t oneShot = a->AddTimer(0.5f, false, 7, NameString("OneShot"));
	EXPECT_EQ(oneShot, 0);
	// Two steps of 0.25 add up to exactly 0.5 in floating point, so the timer has to fire when its
	// time reaches zero, not only once it has passed it.
	a->Tick(0.25f);
	EXPECT_TRUE(fired.empty());
	a->Tick(0.25f);
	EXPECT_EQ(fired, std::vector<std::string>({ "OneShot:7" }));
	EXPECT_EQ(a->Timers.count(oneShot), 0u);

	fired.clear();
	int32_t looping = a->AddTimer(0.1f, true, 1, NameString("Looping"));
	// One long tick catches up: the timer fires at 0.1, 0.2 and 0.3, with 0.05 left until the
	// next.
	a->Tick(0.35f);
	EXPECT_EQ(fired, std::vector<std::string>({ "Looping:1", "Looping:1", "Looping:1" }));
	// Checked fatally first, since indexing a missing id would add an entry.
	ASSERT_EQ(a->Timers.count(looping), 1u);
	EXPECT_NEAR(a->Timers[looping].TimeLeft, 0.05f, 1e-5f);
	a->RemoveTimer(looping);

	fired.clear();
	// A zero interval fires once per tick, whatever the tick's length, instead of looping forever
	// in the catch-up.
	b->AddTimer(0.0f, true, 2, NameString("EveryTick"));
	// The script's Tick only where it is enabled, yet children tick.
	Events();
	a->bTickEnabled() = false;
	a->Tick(1.0f);
	a->Tick(1.0f);
	EXPECT_EQ(fired, std::vector<std::string>({ "EveryTick:2", "EveryTick:2" }));
	EXPECT_EQ(Events(), Lines({ "B.EveryTick(2)", "B.EveryTick(2)" }));
	b->bTickEnabled() = true;
	a->Tick(0.5f);
	// A window's script Tick runs before its timers.
	EXPECT_EQ(Events(), Lines({ "B.Tick(0.5)", "B.EveryTick(2)" }));
	b->Timers.clear();

	// A timer that removes another one collected in the same tick, and its own.
	fired.clear();
	int32_t remover = a->AddTimer(0.1f, false, 3, NameString("Remover"));
	// Both timers are due in the same tick. The first to fire removes this one, which must then
	// stay silent although it was already collected.
	int32_t victim = a->AddTimer(0.1f, false, 4, NameString("OneShot"));
	removeOnFire = victim;
	a->Tick(0.2f);
	EXPECT_EQ(fired, std::vector<std::string>({ "Remover:3" }));
	EXPECT_TRUE(a->Timers.empty());
	// A looping timer that removes itself while firing must not be put back for its next round.
	int32_t self = a->AddTimer(0.1f, true, 5, NameString("Remover"));
	removeOnFire = self;
	a->Tick(0.25f);
	EXPECT_TRUE(a->Timers.empty());
	(void)remover;
}

TEST_F(WindowDrawing, ChangeStyleReachesEveryWindowInPreOrder)
{
	UWindow* a = Child(root, "A");
	Child(a, "A1", false);
	Child(a, "A2");
	UWindow* b = Child(root, "B", false);
	Child(b, "B1");
	Handle(classes.at("Window"), "StyleChanged", {});
	// Reading the events also empties the log, so only those of the call below are compared.
	Events();
	// Called on B, yet the change starts at the root and reaches A's branch as well.
	b->ChangeStyle();
	EXPECT_EQ(Events(), Lines({ "root.StyleChanged()", "A.StyleChanged()", "A1.StyleChanged()", "A2.StyleChanged()", "B.StyleChanged()", "B1.StyleChanged()" }));
}
