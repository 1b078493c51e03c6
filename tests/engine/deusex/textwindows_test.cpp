// The text window's operations without a font: its text changes and what
// they ask of the parent, its pieces of text, its setters and its
// accelerator text.
#include "deusex/windows.h"
#include "natives/objectservices.h"
#include "package/nativeclass.h"
#include "package/sounds.h"

#include "nativecalls.h"
#include "windowfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{
	using nativetest::LoggedLines;
	using qetest::ErrorMessage;

	// A text window that counts TextAssigned.
	class CountingTextWindow : public UTextWindow
	{
	public:
		using UTextWindow::UTextWindow;
		void TextAssigned() override { Assigned++; }
		int Assigned = 0;
	};

	// Keeps one counting text window under a labelled parent. The window has no script children
	// and no layout of its own, so the tests can tell exactly which calls notify the parent.
	class TextWindows : public dxtest::WindowFixture
	{
	protected:
		void SetUp() override
		{
			WindowFixture::SetUp();
			parent = Child(root, "parent");
			// The handler answers true, and the tests expect the request in the parent's line
			// alone, with no line for the root above it.
			Answer(classes.at("Window"), "ChildRequestedReconfiguration", { { "childWin", "ObjectProperty" } }, [](UObject*) { return true; });
			// The window is built by hand because NewChild would make the registered class, not
			// the counting subclass. Package, property storage and owner therefore have to be
			// filled in here, the storage before the owner is written into it.
			text = GC::New<CountingTextWindow>(NameString("Text"), classes.at("TextWindow"), ObjectFlags(0));
			text->Package = manager->GetPackage(NameString("Transient"));
			text->PropertyData.Init(classes.at("TextWindow"));
			text->parentOwner() = parent;
			labels[text] = "text";
			// Events hands back the recorded calls and empties the record. Calling it last drops
			// what the set-up raised, so each test starts from an empty list.
			Events();
		}

		UWindow* parent = nullptr;
		CountingTextWindow* text = nullptr;
	};
}

TEST_F(TextWindows, ChangesOfTheTextAskForANewLayout)
{
	// A real change calls TextAssigned once and asks the parent once; the counter and the event
	// list are checked together so that neither can drift alone.
	text->SetText("abc");
	EXPECT_EQ(text->Assigned, 1);
	EXPECT_EQ(Events(), Lines{ "parent.ChildRequestedReconfiguration(text)" });

	text->SetText("abc");
	text->AppendText("");
	EXPECT_EQ(text->Assigned, 1) << "the same text and an empty append change nothing";
	EXPECT_TRUE(Events().empty());

	// Appending "de" to "abc" goes the same way as a new text: second TextAssigned, length 5, one
	// more request to the parent.
	text->AppendText("de");
	EXPECT_EQ(text->Assigned, 2);
	EXPECT_EQ(text->GetText(), "abcde");
	EXPECT_EQ(text->GetTextLength(), 5);
	EXPECT_EQ(Events(), Lines{ "parent.ChildRequestedReconfiguration(text)" });

	// Clearing counts as a change because the window held "abcde"; only an empty append, or a text
	// equal to the held one, is ignored.
	text->SetText("");
	EXPECT_EQ(text->Assigned, 3);
	EXPECT_EQ(text->GetTextLength(), 0);
}

TEST_F(TextWindows, GetTextPartGivesTheRestForAnEndBeforeTheStart)
{
	struct Case
	{
		int32_t start, count;
		std::string part;
	};
	// The end is start plus count, and a start below 0 is then taken as 0: -2 with 5 ends at 3 and
	// gives "abc". An end before the start gives the rest, so 2 with -1 gives "cdef" and -5 with 2
	// gives the whole text. A count past the end is cut, as 4 with 100 gives "ef". The last two
	// rows hold the extreme integers, where the sum must not break the result.
	const Case cases[] = {
		{ -2, 5, "abc" },
		{ 2, -1, "cdef" },
		{ 6, 3, "" },
		{ 0, 6, "abcdef" },
		{ 1, 2, "bc" },
		{ 4, 100, "ef" },
		{ -5, 2, "abcdef" },
		{ 3, 0x7FFFFFFF, "def" },
		{ int32_t(0x80000000), 3, "abcdef" },
	};
	// Written straight into the field, so the test does not depend on SetText.
	text->Text() = "abcdef";
	for (const Case& c : cases)
	{
		// Starting from "old" shows that the output is replaced even when the part is empty, as
		// for start 6.
		std::string part = "old";
		EXPECT_EQ(text->GetTextPart(c.start, c.count, part), int32_t(c.part.size())) << c.start << " " << c.count;
		EXPECT_EQ(part, c.part) << c.start << " " << c.count;
	}
	// Start 6, the length, is still allowed and gives an empty part; start 7 is past it and
	// raises. The output must keep its old value, so nothing may be written before the position is
	// checked.
	std::string part = "old";
	EXPECT_EQ(ErrorMessage([&] { text->GetTextPart(7, 1, part); }), "invalid string position");
	EXPECT_EQ(part, "old");
}

TEST_F(TextWindows, SettersStoreAndAskForANewLayout)
{
	// Seven setters give seven requests. SetLines stores 1 and 4 first, so that SetMinLines(2) and
	// SetMaxLines(6) are changes too and each ask again.
	text->SetTextAlignments(2, 1);
	text->SetTextMargins(3.0f, 4.5f);
	text->SetLines(1, 4);
	text->SetMinLines(2);
	text->SetMaxLines(6);
	text->SetMinWidth(40.0f);
	text->SetWordWrap(true);
	EXPECT_EQ(text->HAlign(), 2);
	EXPECT_EQ(text->VAlign(), 1);
	EXPECT_EQ(text->hMargin(), 3.0f);
	EXPECT_EQ(text->vMargin(), 4.5f);
	EXPECT_EQ(text->minLines(), 2);
	EXPECT_EQ(text->MaxLines(), 6);
	EXPECT_EQ(text->MinWidth(), 40.0f);
	EXPECT_TRUE(text->bWordWrap());
	EXPECT_EQ(Events().size(), 7u);

	// An unimplemented call is logged once per name, and the logger remembers the names beyond one
	// test. Forgetting the name here keeps the count right whatever ran before.
	Logger::Instance().ReportedUnimplemented.erase("TextWindow.ResetLines");
	LoggedLines logged;
	text->ResetLines();
	text->ResetLines();
	EXPECT_EQ(logged.Texts(), std::vector<std::string>{ "Unimplemented: TextWindow.ResetLines" });
	// ResetLines leaves the line limits alone; the 2 set above is still there.
	EXPECT_EQ(text->minLines(), 2);
}

// Every setter given the values the window holds writes nothing and asks
// no new layout; one value changed, even the second of a pair, is stored
// and asks once.
TEST_F(TextWindows, SettersGivenTheCurrentValuesAskForNothing)
{
	// One row per setter: a call that repeats the held values, a call that changes one of them,
	// and a check of the stored result. For pairs the check also covers the value that was not
	// changed.
	struct Case
	{
		const char* setter;
		std::function<void()> same;
		std::function<void()> changed;
		std::function<bool()> stored;
	};
	const Case cases[] = {
		{ "SetText", [&] { text->SetText("held"); }, [&] { text->SetText("held!"); }, [&] { return text->Text() == "held!"; } },
		{ "SetWordWrap", [&] { text->SetWordWrap(true); }, [&] { text->SetWordWrap(false); }, [&] { return !text->bWordWrap(); } },
		{ "SetTextAlignments", [&] { text->SetTextAlignments(2, 1); }, [&] { text->SetTextAlignments(2, 3); },
			[&] { return text->HAlign() == 2 && text->VAlign() == 3; } },
		{ "SetTextMargins", [&] { text->SetTextMargins(3.0f, 4.5f); }, [&] { text->SetTextMargins(3.0f, 5.0f); },
			[&] { return text->hMargin() == 3.0f && text->vMargin() == 5.0f; } },
		{ "SetLines", [&] { text->SetLines(2, 6); }, [&] { text->SetLines(1, 6); }, [&] { return text->minLines() == 1 && text->MaxLines() == 6; } },
		{ "SetMinLines", [&] { text->SetMinLines(2); }, [&] { text->SetMinLines(3); }, [&] { return text->minLines() == 3; } },
		{ "SetMaxLines", [&] { text->SetMaxLines(6); }, [&] { text->SetMaxLines(0); }, [&] { return text->MaxLines() == 0; } },
		{ "SetMinWidth", [&] { text->SetMinWidth(40.0f); }, [&] { text->SetMinWidth(-1.0f); }, [&] { return text->MinWidth() == -1.0f; } },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.setter);
		// Each row starts from the same held values, since the row before changed one. They are
		// written through the field references, which raise no request, so the event list stays
		// empty until the setter runs.
		text->Text() = "held";
		text->bWordWrap() = true;
		text->HAlign() = 2;
		text->VAlign() = 1;
		text->hMargin() = 3.0f;
		text->vMargin() = 4.5f;
		text->minLines() = 2;
		text->MaxLines() = 6;
		text->MinWidth() = 40.0f;
		text->Assigned = 0;
		// Called twice, so that a setter which only stays quiet on its first or second call would
		// still show up in the list.
		c.same();
		c.same();
		EXPECT_EQ(Events(), Lines{});
		EXPECT_EQ(text->Assigned, 0);
		c.changed();
		EXPECT_TRUE(c.stored());
		// Exactly one request, even for setters of two values such as SetTextMargins, where only
		// the second value moves from 4.5 to 5.
		EXPECT_EQ(Events(), Lines{ "parent.ChildRequestedReconfiguration(text)" });
	}
}

TEST_F(TextWindows, TextAsAcceleratorTakesTheKeyAtTheCall)
{
	// The accelerator is the character after the "|&" mark, so this text gives 'S' and not the 'L'
	// it begins with.
	text->Text() = "Load or |&Save";
	// An omitted argument must act as true. The key is cleared before each pass so that the second
	// cannot succeed on the first one's result.
	for (std::optional<bool> enable : { std::optional<bool>(), std::optional<bool>(true) })
	{
		text->acceleratorKey() = 0;
		text->EnableTextAsAccelerator(enable);
		EXPECT_EQ(text->acceleratorKey(), int32_t('S'));
	}
	// The key is read from the text only while EnableTextAsAccelerator runs. SetText("|&Quit")
	// does not look for a new mark, so the key stays 'S' until the next call; false clears it to
	// 0.
	text->SetText("|&Quit");
	EXPECT_EQ(text->acceleratorKey(), int32_t('S')) << "a later text keeps the key";
	text->EnableTextAsAccelerator(false);
	EXPECT_EQ(text->acceleratorKey(), 0);
}

namespace
{
	// Holds a log window directly under the root. Time moves only through the ticks a test makes,
	// so expiry can be checked to the exact second.
	class TextLog : public dxtest::WindowFixture
	{
	protected:
		void SetUp() override
		{
			WindowFixture::SetUp();
			log = UObject::Cast<UTextLogWindow>(root->NewChild(classes.at("TextLogWindow")));
			Events();
		}

		// The texts of the lines still held, oldest first, for comparing the whole log at once.
		std::vector<std::string> Texts()
		{
			std::vector<std::string> texts;
			for (const TextLogLine& line : log->Lines)
				texts.push_back(line.Text);
			return texts;
		}

		UTextLogWindow* log = nullptr;
	};

	const Color Red(255, 0, 0, 255);
}

TEST_F(TextLog, LinesLeaveOnceTheClockPassesTheirExpiry)
{
	// A line's expiry is the clock when it is added plus the time-out of that moment: 0 + 3 = 3.
	// It leaves only when the clock is greater than 3, so it survives the third tick and goes at
	// the fourth.
	log->SetTextTimeout(3.0f);
	log->AddLog("first", Red);
	ASSERT_EQ(log->Lines.Count, 1u);
	EXPECT_EQ(log->Lines[0].TextColor, Red);
	for (int tick = 1; tick <= 3; tick++)
	{
		log->Tick(1.0f);
		EXPECT_EQ(Texts(), std::vector<std::string>{ "first" }) << "clock " << tick << " is not past 3";
	}
	log->Tick(1.0f);
	EXPECT_TRUE(Texts().empty());
	// The clock keeps running when the log becomes empty, since the expiry of later lines is
	// counted from it.
	EXPECT_EQ(log->Time, 4.0f);
}

TEST_F(TextLog, PausedClockStandsStill)
{
	// The line gets its expiry of 2 while the clock stands at 0. Five paused ticks add nothing;
	// after the pause the clock reads 1 and 2, where the line stays, and then 3, where it goes.
	log->SetTextTimeout(2.0f);
	log->PauseLog(true);
	log->AddLog("paused", Red);
	for (int tick = 0; tick < 5; tick++)
		log->Tick(1.0f);
	EXPECT_EQ(log->Time, 0.0f);
	EXPECT_EQ(Texts(), std::vector<std::string>{ "paused" });
	log->PauseLog(false);
	log->Tick(1.0f);
	log->Tick(1.0f);
	EXPECT_EQ(Texts(), std::vector<std::string>{ "paused" });
	log->Tick(1.0f);
	EXPECT_TRUE(Texts().empty()) << "two seconds of unpaused ticks after it was added";
}

TEST_F(TextLog, ALongFirstLineKeepsShorterOnesBehindIt)
{
	// Expiry is tested from the oldest line on and stops at the first one not yet due. "long"
	// expires at 10 and the short ones at 1, yet all three stay while the clock is at 10; at 10.5
	// the first is due and the others follow in the same tick.
	log->SetTextTimeout(10.0f);
	log->AddLog("long", Red);
	log->SetTextTimeout(1.0f);
	log->AddLog("short", Red);
	log->AddLog("short too", Red);
	EXPECT_EQ(log->Lines[0].ExpiryTime, 10.0f) << "a lower time-out leaves the line added before";
	for (int tick = 0; tick < 10; tick++)
		log->Tick(1.0f);
	EXPECT_EQ(Texts(), (std::vector<std::string>{ "long", "short", "short too" }));
	log->Tick(0.5f);
	EXPECT_TRUE(Texts().empty()) << "all expired lines at the top leave at once";

	// Added at 10.5 with the time-out of 1, this line expires at 11.5, so it is still there at 11.
	log->AddLog("after", Red);
	log->Tick(0.5f);
	EXPECT_EQ(Texts(), std::vector<std::string>{ "after" });
}

TEST_F(TextLog, StorageGrowsByTwicePlusTwoAndClearKeepsIt)
{
	// A full store grows to twice its capacity plus two: 0 to 2, 2 to 6, 6 to 14. The third line
	// causes the step to 6 and the seventh the step to 14.
	const uint64_t capacities[] = { 2, 2, 6, 6, 6, 6, 14, 14 };
	for (uint64_t capacity : capacities)
	{
		log->AddLog("line", Red);
		EXPECT_EQ(log->Lines.Capacity, capacity) << log->Lines.Count;
	}
	// Clearing drops the lines but not the storage, so the next line goes in without growing it.
	log->ClearLog();
	EXPECT_EQ(log->Lines.Count, 0u);
	EXPECT_EQ(log->Lines.Capacity, 14u);
	log->AddLog("again", Red);
	EXPECT_EQ(log->Lines.Capacity, 14u);
	EXPECT_TRUE(Events().empty()) << "no change of the log asks for a new layout";
}

namespace
{
	// Fixture for buttons, toggles and check boxes in a parent under the root. Script answers are
	// switched through stopAt and scriptTakesPress, which the handlers read when called, so a test
	// can change them halfway.
	class Buttons : public dxtest::WindowFixture
	{
	protected:
		void SetUp() override
		{
			WindowFixture::SetUp();
			UClass* window = classes.at("Window");
			// A handler answers true only for the window in stopAt, which ends the walk from the
			// button up through its owners. While stopAt is null every window answers false and
			// the walk reaches the root.
			Answer(window, "ButtonActivated", { { "buttonPressed", "ObjectProperty" } }, [this](UObject* w) { return w == stopAt; });
			Answer(window, "ToggleChanged", { { "button", "ObjectProperty" }, { "bNewToggle", "BoolProperty" } }, [this](UObject* w) { return w == stopAt; });
			Answer(window, "MouseButtonPressed", { { "pointX", "FloatProperty" }, { "pointY", "FloatProperty" }, { "button", "ByteProperty" }, { "numClicks", "IntProperty" } },
				[this](UObject*) { return scriptTakesPress; });
			parent = Child(root, "parent");
			parent->bIsSensitive() = true;
		}

		// Makes a child of the parent, 40 by 20 in size and sensitive, and labels it for the event
		// lines. Events raised by its creation are dropped before it is returned.
		template<typename T>
		T* Make(const char* cls, const std::string& label)
		{
			T* made = UObject::Cast<T>(parent->NewChild(classes.at(cls)));
			made->bIsSensitive() = true;
			made->Width() = 40.0f;
			made->Height() = 20.0f;
			labels[made] = label;
			Events();
			return made;
		}

		// Only the events of the names given.
		Lines Only(const Lines& lines, const std::string& event)
		{
			Lines kept;
			for (const std::string& line : lines)
			{
				// The dot and the bracket make it match the whole event name: asking for
				// "ButtonPressed" would not keep a line of "MouseButtonPressed".
				if (line.find("." + event + "(") != std::string::npos)
					kept.push_back(line);
			}
			return kept;
		}

		UWindow* parent = nullptr;
		UObject* stopAt = nullptr;
		bool scriptTakesPress = false;
	};
}

TEST_F(Buttons, DragOutAndBackInActivatesOnceAtTheRelease)
{
	UButtonWindow* button = Make<UButtonWindow>("ButtonWindow", "button");
	EXPECT_TRUE(button->bIsSelectable());
	// The press takes the focus and puts the button down, but activation waits for the release.
	EXPECT_TRUE(button->MouseButtonPressed(5.0f, 5.0f, 1, 1));
	EXPECT_TRUE(button->bButtonPressed());
	EXPECT_EQ(button->GetFocusWindow(), button);
	// With a width of 40, x = 50 is outside and lifts the button while the mouse is still held.
	// Moving to (39, 19), the last whole position inside, puts it down again.
	button->MouseMoved(50.0f, 5.0f);
	EXPECT_FALSE(button->bButtonPressed());
	button->MouseMoved(39.0f, 19.0f);
	EXPECT_TRUE(button->bButtonPressed());
	// Drops the events so far, so that the activation found below can only come from the release.
	Events();
	EXPECT_TRUE(button->MouseButtonReleased(39.0f, 19.0f, 1, 1));
	EXPECT_FALSE(button->bButtonPressed());
	EXPECT_FALSE(button->bMousePressed());
	EXPECT_EQ(Only(Events(), "ButtonActivated"), (Lines{ "button.ButtonActivated(button)", "parent.ButtonActivated(button)", "root.ButtonActivated(button)" }));

	// Released outside: no activation.
	button->MouseButtonPressed(5.0f, 5.0f, 1, 1);
	// x = 40 equals the width and already counts as outside; the inside runs from 0 up to, but not
	// including, 40.
	button->MouseMoved(40.0f, 5.0f);
	Events();
	button->MouseButtonReleased(40.0f, 5.0f, 1, 1);
	EXPECT_FALSE(button->bButtonPressed());
	EXPECT_TRUE(Only(Events(), "ButtonActivated").empty());

	// A script that takes the press keeps the button up; the focus moved.
	scriptTakesPress = true;
	// The focus is cleared first; otherwise the last check would pass on the focus left by the
	// earlier presses. It shows that the focus moves even when the script takes the press.
	root->FocusWindow() = nullptr;
	EXPECT_TRUE(button->MouseButtonPressed(5.0f, 5.0f, 1, 1));
	EXPECT_FALSE(button->bButtonPressed());
	EXPECT_FALSE(button->bMousePressed());
	EXPECT_EQ(button->GetFocusWindow(), button);
}

TEST_F(Buttons, ActivationAndPressStopWhereAnOwnerAnswers)
{
	UButtonWindow* button = Make<UButtonWindow>("ButtonWindow", "button");
	// The parent's true ends the walk, so no line for the root follows. ActivateButton and
	// PressButton must raise the same lines; each call to Events empties the record between them.
	stopAt = parent;
	button->ActivateButton(7);
	Lines activated = Only(Events(), "ButtonActivated");
	button->PressButton({});
	EXPECT_EQ(Only(Events(), "ButtonActivated"), activated);
	EXPECT_EQ(activated, (Lines{ "button.ButtonActivated(button)", "parent.ButtonActivated(button)" }));
}

TEST_F(Buttons, StateRecordsBySensitivityFocusAndPress)
{
	UButtonWindow* button = Make<UButtonWindow>("ButtonWindow", "button");
	// A second window able to hold the focus, so that the rows without focus have somewhere else
	// to put it.
	UWindow* other = Child(parent, "other");
	other->bIsSensitive() = true;
	other->bIsSelectable() = true;
	struct Case
	{
		bool sensitive, focus, pressed;
		int record; // 1 to 6
	};
	// For a sensitive button the record is 1, plus 2 with the focus, plus 1 when pressed: focus
	// and press give 1 + 2 + 1 = 4. An insensitive button leaves that scheme and uses 5, or 6 in
	// the row with both set.
	const Case cases[] = {
		{ true, false, false, 1 },
		{ true, false, true, 2 },
		{ true, true, false, 3 },
		{ true, true, true, 4 },
		{ false, false, false, 5 },
		{ false, true, true, 6 },
	};
	for (const Case& c : cases)
	{
		root->FocusWindow() = c.focus ? static_cast<UWindow*>(button) : other;
		button->bIsSensitive() = c.sensitive;
		button->bButtonPressed() = c.pressed;
		// StateLookIndex counts from 0 while the table counts from 1, hence the added 1.
		EXPECT_EQ(button->StateLookIndex() + 1, c.record) << c.sensitive << c.focus << c.pressed;
	}
}

TEST_F(Buttons, SettersTakeOnlyWhatIsGiven)
{
	UButtonWindow* button = Make<UButtonWindow>("ButtonWindow", "button");
	button->bAutoRepeat() = true;
	button->repeatTime() = 5.0f;
	button->initialDelay() = 0.5f;
	// Only the rate is given. The omitted delay keeps its 0.5 and the repeat stays on, but the
	// running repeatTime goes from 5 back to 0 on any such call.
	button->EnableAutoRepeat({}, {}, 0.25f);
	EXPECT_TRUE(button->bAutoRepeat());
	EXPECT_EQ(button->repeatTime(), 0.0f);
	EXPECT_EQ(button->initialDelay(), 0.5f);
	EXPECT_EQ(button->repeatRate(), 0.25f);
	button->EnableRightMouseClick({});
	EXPECT_TRUE(button->bEnableRightMouseClick());

	const Color red(255, 0, 0, 255);
	// Empty entries leave their record alone: only records 1 and 5, counted from 0, turn red, and
	// record 0 keeps its white.
	std::optional<Color> colors[6] = { {}, red, {}, {}, {}, red };
	button->SetTextColors(colors);
	EXPECT_EQ(button->StateLooks[1].TextColor, red);
	EXPECT_EQ(button->StateLooks[5].TextColor, red);
	EXPECT_EQ(button->StateLooks[0].TextColor, Color(255, 255, 255, 255));
	EXPECT_EQ(button->StateLooks[1].Tint, Color(255, 255, 255, 255)) << "the button colour is apart";
}

TEST_F(Buttons, ToggleAnnouncesOnlyAChange)
{
	UToggleWindow* toggle = Make<UToggleWindow>("ToggleWindow", "toggle");
	toggle->SetToggle(false);
	EXPECT_FALSE(toggle->GetToggle());
	EXPECT_TRUE(Only(Events(), "ToggleChanged").empty()) << "a new toggle is off already";

	// The change is announced from the toggle up to the root, and the toggle itself is passed
	// along as the sender with its new value.
	toggle->ChangeToggle();
	EXPECT_TRUE(toggle->GetToggle());
	EXPECT_EQ(Only(Events(), "ToggleChanged"), (Lines{ "toggle.ToggleChanged(toggle,true)", "parent.ToggleChanged(toggle,true)", "root.ToggleChanged(toggle,true)" }));

	stopAt = parent;
	toggle->SetToggle(false);
	EXPECT_EQ(Only(Events(), "ToggleChanged"), (Lines{ "toggle.ToggleChanged(toggle,false)", "parent.ToggleChanged(toggle,false)" }))
		<< "the parent's true stops the walk";

	USound* sound = AllocNativeObject<USound>(NameString("QeClick"), nullptr, ObjectFlags(0));
	// An omitted sound leaves its slot as it was, here null, while the other is stored.
	toggle->SetToggleSounds({}, sound);
	EXPECT_EQ(toggle->enableSound(), nullptr);
	EXPECT_EQ(toggle->disableSound(), sound);
	// An object of the wrong class raises, and the slot must still be null afterwards, so the
	// class is checked before anything is stored.
	EXPECT_NE(ErrorMessage([&] { toggle->SetToggleSounds(toggle, {}); }), "(no error)") << "a window is no sound";
	EXPECT_EQ(toggle->enableSound(), nullptr);
}

TEST_F(Buttons, CheckboxClickFlipsAndAnnouncesTwice)
{
	UCheckboxWindow* box = Make<UCheckboxWindow>("CheckboxWindow", "box");
	stopAt = parent;
	// The press only takes the focus. It neither puts the box down nor calls the script's
	// MouseButtonPressed, unlike that of a plain button.
	EXPECT_TRUE(box->MouseButtonPressed(1.0f, 1.0f, 1, 1));
	EXPECT_EQ(box->GetFocusWindow(), box);
	EXPECT_FALSE(box->bButtonPressed());
	EXPECT_TRUE(Only(Events(), "MouseButtonPressed").empty()) << "the check box raises no script press";
	// The release flips the box without looking at position or button: (100, 100) lies outside the
	// 40 by 20 window and the button is 2.
	EXPECT_TRUE(box->MouseButtonReleased(100.0f, 100.0f, 2, 1));
	EXPECT_TRUE(box->GetToggle());
	// One flip sends the whole announcement twice, and each walk ends at the parent, which answers
	// true. Code that reacts to ToggleChanged must cope with the repeat.
	EXPECT_EQ(Only(Events(), "ToggleChanged"), (Lines{ "box.ToggleChanged(box,true)", "parent.ToggleChanged(box,true)", "box.ToggleChanged(box,true)",
													"parent.ToggleChanged(box,true)" }));
	// No press comes before this release, and the box still flips back.
	box->MouseButtonReleased(1.0f, 1.0f, 1, 1);
	EXPECT_FALSE(box->GetToggle());
}

TEST_F(TextLog, ComputerWindowPrintsIntoItsBuffer)
{
	UComputerWindow* computer = UObject::Cast<UComputerWindow>(root->NewChild(classes.at("ComputerWindow")));
	// The second argument asks for a line break after the text, and leaving it out means none:
	// "A", then "B" with a break, then "C" give "AB\nC".
	computer->Print("A", {});
	computer->Print("B", true);
	computer->Print("C", false);
	EXPECT_EQ(computer->Text, "AB\nC");
	computer->ClearScreen();
	EXPECT_EQ(computer->Text, "");

	// As these names are logged once only, they are forgotten first; otherwise an earlier report
	// would leave the counts below at 0.
	Logger::Instance().ReportedUnimplemented.erase("ComputerWindow.PrintLn");
	Logger::Instance().ReportedUnimplemented.erase("ComputerWindow.IsPaused");
	LoggedLines logged;
	computer->LogUnprovided("PrintLn");
	computer->LogUnprovided("PrintLn");
	EXPECT_FALSE(computer->IsPaused());
	EXPECT_FALSE(computer->IsBufferFlushed());
	EXPECT_EQ(computer->GetThrottle(), 0.0f);
	EXPECT_EQ(computer->Text, "");
	std::vector<std::string> lines = logged.Texts();
	EXPECT_EQ(std::count(lines.begin(), lines.end(), "Unimplemented: ComputerWindow.PrintLn"), 1);
	EXPECT_EQ(std::count(lines.begin(), lines.end(), "Unimplemented: ComputerWindow.IsPaused"), 1);

	computer->ShowTextCursor({});
	EXPECT_TRUE(computer->bShowCursor());
	computer->SetTextSize(80, 25);
	EXPECT_EQ(computer->textCols(), 80);
	EXPECT_EQ(computer->textRows(), 25);
	// The wrong class raises before the font is stored, so it stays null, which the size check
	// below relies on.
	EXPECT_NE(ErrorMessage([&] { computer->SetTextFont(root); }), "(no error)") << "a window is no font";
	EXPECT_EQ(computer->textFont(), nullptr);

	// Without a font the size is what came in.
	float width = 7.0f;
	float height = 9.0f;
	computer->ParentRequestedPreferredSize(false, &width, false, &height);
	EXPECT_EQ(width, 7.0f);
	EXPECT_EQ(height, 9.0f);
}

namespace
{
	// A clipboard in memory behind the object natives' host.
	struct ClipboardHost : ObjectNativesHost
	{
		std::string GetClipboardText() override { return clipboard; }
		void SetClipboardText(const std::string& text) override { clipboard = text; }
		std::string clipboard;
	};

	// Holds an edit window under the root and an in-memory clipboard in place of the system's.
	// TextChanged and EditActivated are answered false, so their lines appear for the edit window
	// and then for the root.
	class EditWindows : public dxtest::WindowFixture
	{
	protected:
		void SetUp() override
		{
			WindowFixture::SetUp();
			UClass* window = classes.at("Window");
			Answer(window, "TextChanged", { { "edit", "ObjectProperty" }, { "bModified", "BoolProperty" } }, [](UObject*) { return false; });
			Answer(window, "EditActivated", { { "edit", "ObjectProperty" }, { "bModified", "BoolProperty" } }, [](UObject*) { return false; });
			Answer(window, "KeyPressed", { { "key", "StrProperty" } }, [this](UObject*) { return scriptTakesKey; });
			edit = UObject::Cast<UEditWindow>(root->NewChild(classes.at("EditWindow")));
			labels[edit] = "edit";
			ObjectNativesHost::Install(&clipboard);
			Events();
		}

		void TearDown() override
		{
			// The installed host is a member of this fixture, so it must be removed before the
			// fixture is destroyed, or later clipboard calls would reach a dead object.
			ObjectNativesHost::Install(nullptr);
			WindowFixture::TearDown();
		}

		// The text and the positions as "text|caret|start|end".
		std::string State()
		{
			return edit->Text() + "|" + std::to_string(edit->insertPos()) + "|" + std::to_string(edit->selectStart()) + "|" +
				std::to_string(edit->selectEnd());
		}

		// Writes the fields directly, without events or clamping, so a test can also set positions
		// outside the text. Modified is cleared so that events carrying it start from false.
		void Put(const std::string& text, int32_t caret, int32_t start, int32_t end)
		{
			edit->Text() = text;
			edit->insertPos() = caret;
			edit->selectStart() = start;
			edit->selectEnd() = end;
			edit->Modified = false;
		}

		UEditWindow* edit = nullptr;
		ClipboardHost clipboard;
		bool scriptTakesKey = false;
	};
}

TEST_F(EditWindows, InitWindowMakesItEditable)
{
	EXPECT_TRUE(edit->bIsSelectable());
	EXPECT_TRUE(edit->bEditable());
	EXPECT_FALSE(edit->bSingleLine());
	EXPECT_EQ(edit->blinkPeriod(), 0.5f);
}

TEST_F(EditWindows, EditsAsOneTable)
{
	struct Case
	{
		const char* what;
		std::string text;
		int32_t caret, start, end;
		bool singleLine;
		std::function<void(UEditWindow*)> edit;
		std::string after; // "text|caret|start|end"
		Lines events;
	};
	const Lines changed{ "edit.TextChanged(edit,true)", "root.TextChanged(edit,true)" };
	// Builds the edit for a row from a movement code; with select true the start of the selection
	// stays and only its end follows the caret.
	auto move = [](uint8_t m, bool select = false) { return [m, select](UEditWindow* e) { e->MoveInsertionPoint(m, select); }; };
	auto insert = [](const char* text) { return [text](UEditWindow* e) { e->InsertText(std::string(text)); }; };
	// Word moves stop at the end of a word: in "abc def" code 5 goes from 0 to 3 and on to 7, and
	// code 4 from 7 to 3, not 4. Selecting left from 5 gives start 5 and end 4, so the start may
	// lie behind the end. Deletes that remove nothing still raise TextChanged. A caret of 9 in
	// "abc" is clamped to 3 before inserting, and a selection from -4 to 2 removes "ab".
	const Case cases[] = {
		{ "word right from 0", "abc def", 0, 0, 0, false, move(5), "abc def|3|3|3", {} },
		{ "word right from 3", "abc def", 3, 3, 3, false, move(5), "abc def|7|7|7", {} },
		{ "word left from 7", "abc def", 7, 7, 7, false, move(4), "abc def|3|3|3", {} },
		{ "word left from 3", "abc def", 3, 3, 3, false, move(4), "abc def|0|0|0", {} },
		{ "word left from 4", "abc def", 4, 4, 4, false, move(4), "abc def|3|3|3", {} },
		{ "left selecting keeps the anchor", "abcdef", 5, 5, 5, false, move(2, true), "abcdef|4|5|4", {} },
		{ "line end of a multi-line window", "abc", 1, 1, 1, false, move(7), "abc|1|1|1", {} },
		{ "line end of a single line", "abc", 1, 1, 1, true, move(7), "abc|3|3|3", {} },
		{ "move 8 does nothing", "abc", 1, 1, 1, false, move(8), "abc|1|1|1", {} },
		{ "insert at the caret", "abc", 1, 1, 1, false, insert("X"), "aXbc|2|2|2", changed },
		{ "insert over a selection", "abcdef", 3, 1, 3, false, insert("X"), "aXdef|2|2|2", changed },
		{ "|n on a single line activates", "abc", 1, 1, 1, true, insert("|n"), "abc|1|1|1", { "edit.EditActivated(edit,false)", "root.EditActivated(edit,false)" } },
		{ "|n on many lines is two bytes", "abc", 1, 1, 1, false, insert("|n"), "a|nbc|3|3|3", changed },
		{ "delete backwards at 0", "abc", 0, 0, 0, false, [](UEditWindow* e) { e->DeleteChar(true); }, "abc|0|0|0", changed },
		{ "delete forwards at the end", "abc", 3, 3, 3, false, [](UEditWindow* e) { e->DeleteChar({}); }, "abc|3|3|3", changed },
		{ "delete backwards", "abc", 2, 2, 2, false, [](UEditWindow* e) { e->DeleteChar(true); }, "ac|1|1|1", changed },
		{ "delete a selection", "abcdef", 5, 1, 5, false, [](UEditWindow* e) { e->DeleteChar({}); }, "af|1|1|1", changed },
		{ "a key of 128 or more is swallowed", "abc", 1, 1, 1, false, [](UEditWindow* e) { EXPECT_TRUE(e->KeyPressed("\xC3\xA9")); }, "abc|1|1|1",
			{ "edit.KeyPressed(\"\xC3\xA9\")" } },
		{ "a control key is swallowed", "abc", 1, 1, 1, false, [](UEditWindow* e) { EXPECT_TRUE(e->KeyPressed("\t")); }, "abc|1|1|1",
			{ "edit.KeyPressed(\"\t\")" } },
		{ "a typed key is inserted", "abc", 3, 3, 3, false, [](UEditWindow* e) { EXPECT_TRUE(e->KeyPressed("d")); }, "abcd|4|4|4",
			{ "edit.KeyPressed(\"d\")", "edit.TextChanged(edit,true)", "root.TextChanged(edit,true)" } },
		// Positions a script or a save set outside the text are clamped.
		{ "a caret past the end", "abc", 9, 9, 9, false, insert("X"), "abcX|4|4|4", changed },
		{ "a selection below 0", "abc", -4, -4, 2, false, [](UEditWindow* e) { e->DeleteChar({}); }, "c|0|0|0", changed },
	};
	for (const Case& c : cases)
	{
		Put(c.text, c.caret, c.start, c.end);
		// All rows share one window, so the single-line flag is set for each; the events are
		// dropped afterwards so that only the edit itself is compared.
		edit->bSingleLine() = c.singleLine;
		Events();
		c.edit(edit);
		EXPECT_EQ(State(), c.after) << c.what;
		EXPECT_EQ(Events(), c.events) << c.what;
	}
}

TEST_F(EditWindows, TypedKeysNeedEditingAndTheScriptFirst)
{
	Put("abc", 3, 3, 3);
	edit->bEditable() = false;
	// False says the key was not used. InsertText does not look at bEditable, so code can still
	// fill a window the user cannot type in.
	EXPECT_FALSE(edit->KeyPressed("d"));
	EXPECT_EQ(edit->Text(), "abc");
	edit->InsertText(std::string("d"));
	EXPECT_EQ(edit->Text(), "abcd") << "only typed keys need editing";
	edit->bEditable() = true;
	// When the script's KeyPressed answers true the key counts as handled, so the call returns
	// true although the text stays the same.
	scriptTakesKey = true;
	EXPECT_TRUE(edit->KeyPressed("e"));
	EXPECT_EQ(edit->Text(), "abcd");
}

TEST_F(EditWindows, SetTextPutsTheCaretAtTheEnd)
{
	edit->SetText("hello");
	EXPECT_EQ(State(), "hello|5|5|5");
	edit->SetInsertionPoint(2, {});
	edit->SetText("hello");
	EXPECT_EQ(State(), "hello|2|2|2") << "the same text leaves the caret";
	// The arguments are a start and a count: 1 + 10 = 11 is cut to the length 5, and the caret
	// goes to the end of the selection.
	edit->SetSelectedArea(1, 10);
	EXPECT_EQ(State(), "hello|5|1|5");
	int32_t start = -1;
	int32_t count = -1;
	// Moving to 0 while selecting keeps the start at 1 and sets the end to 0. GetSelectedArea puts
	// the two in order and reports start 0 and count 1.
	edit->SetInsertionPoint(0, true);
	edit->GetSelectedArea(start, count);
	EXPECT_EQ(start, 0);
	EXPECT_EQ(count, 1);
}

TEST_F(EditWindows, ClipboardCopyCutAndPaste)
{
	Put("hello world", 5, 0, 5);
	edit->Copy();
	EXPECT_EQ(clipboard.clipboard, "hello");

	Put("hello world", 3, 3, 3);
	edit->Copy();
	EXPECT_EQ(clipboard.clipboard, "hello world") << "no selection copies the whole text";
	// Emptied so that the next check proves Cut filled the clipboard itself. Without a selection
	// Cut copies everything but removes nothing.
	clipboard.clipboard.clear();
	edit->Cut();
	EXPECT_EQ(clipboard.clipboard, "hello world");
	EXPECT_EQ(State(), "hello world|3|3|3") << "and cuts nothing";

	Put("hello world", 11, 5, 11);
	edit->Cut();
	EXPECT_EQ(clipboard.clipboard, " world");
	EXPECT_EQ(State(), "hello|5|5|5");

	// The return and line feed go in unchanged, so the caret moves from 5 by six bytes to 11.
	clipboard.clipboard = "12\r\n34";
	edit->Paste();
	EXPECT_EQ(State(), "hello12\r\n34|11|11|11") << "six bytes, control characters and all";

	Put("abcdef", 4, 1, 4);
	clipboard.clipboard = "X";
	edit->Paste();
	EXPECT_EQ(State(), "aXef|2|2|2") << "pasting replaces the selection";
	EXPECT_TRUE(edit->Modified);
}

TEST_F(EditWindows, CaretBlinksByItsPeriod)
{
	edit->SetInsertionPoint(0, {});
	std::string shown;
	// With a period of 0.5 the delay after each tick is -0.25, -0.5, 0.5, 0.25, 0, -0.25, -0.5,
	// 0.5. The quarter steps are exact in binary, so the comparison with 0 does not suffer from
	// rounding.
	for (int tick = 0; tick < 8; tick++)
	{
		edit->Tick(0.25f);
		shown += edit->blinkDelay() < 0.0f ? '1' : '0';
	}
	// Shown while the clock is below 0: from -0.25 to -0.5, then it jumps
	// to 0.5 and counts down; at 0 itself the caret is still hidden.
	EXPECT_EQ(shown, "11000110");
}

TEST_F(EditWindows, CursorAnswersByClass)
{
	UWindow* plain = Child(root, "plain");
	UModalWindow* modal = UObject::Cast<UModalWindow>(root->NewChild(classes.at("ModalWindow")));
	// Two loaded classes serve as cursor objects; the test only needs two different pointers to
	// compare.
	UObject* cursor = classes.at("Window");
	UObject* shadow = classes.at("EditWindow");
	const Color tint(1, 2, 3, 4);
	const Color editTint(5, 6, 7, 8);
	// All four windows get the same defaults, so any difference in the answers comes from their
	// class alone.
	for (UWindow* window : { plain, static_cast<UWindow*>(modal), static_cast<UWindow*>(root), static_cast<UWindow*>(edit) })
	{
		window->defaultCursor() = cursor;
		window->defaultCursorShadow() = shadow;
		window->defaultCursorColor() = tint;
		window->defaultHotX() = 3.0f;
		window->defaultHotY() = 4.0f;
	}
	// The edit window's own pair is the default pair swapped, so answering with the wrong fields
	// would be noticed.
	edit->editCursor() = shadow;
	edit->editCursorShadow() = cursor;
	edit->editCursorColor() = editTint;

	struct Case
	{
		const char* what;
		UWindow* window;
		UObject* cursor;
		Color color;
		UObject* shadow;
		float hotX, hotY;
	};
	// A plain window ignores its default fields and answers no cursor, white and 0. Modal and root
	// windows answer with them. The edit window uses its own cursor, shadow and colour but takes
	// the hot spot from the defaults.
	const Case cases[] = {
		{ "plain", plain, nullptr, Color(255, 255, 255, 255), nullptr, 0.0f, 0.0f },
		{ "modal", modal, cursor, tint, shadow, 3.0f, 4.0f },
		{ "root", root, cursor, tint, shadow, 3.0f, 4.0f },
		{ "edit", edit, shadow, editTint, cursor, 3.0f, 4.0f },
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(c.window->GetCursor(), c.cursor) << c.what;
		EXPECT_EQ(c.window->GetCursorColor(), c.color) << c.what;
		EXPECT_EQ(c.window->GetCursorShadow(), c.shadow) << c.what;
		EXPECT_EQ(c.window->GetCursorHotX(), c.hotX) << c.what;
		EXPECT_EQ(c.window->GetCursorHotY(), c.hotY) << c.what;
	}
}
