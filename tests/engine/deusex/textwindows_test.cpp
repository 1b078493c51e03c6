// The text window's operations without a font: its text changes and what
// they ask of the parent, its pieces of text, its setters and its
// accelerator text.
#include "deusex/windows.h"

#include "nativecalls.h"
#include "windowfixture.h"

#include <gtest/gtest.h>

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

	class TextWindows : public dxtest::WindowFixture
	{
	protected:
		void SetUp() override
		{
			WindowFixture::SetUp();
			parent = Child(root, "parent");
			Answer(classes.at("Window"), "ChildRequestedReconfiguration", { { "childWin", "ObjectProperty" } }, [](UObject*) { return true; });
			text = GC::New<CountingTextWindow>(NameString("Text"), classes.at("TextWindow"), ObjectFlags(0));
			text->Package = manager->GetPackage(NameString("Transient"));
			text->PropertyData.Init(classes.at("TextWindow"));
			text->parentOwner() = parent;
			labels[text] = "text";
			Events();
		}

		UWindow* parent = nullptr;
		CountingTextWindow* text = nullptr;
	};
}

TEST_F(TextWindows, ChangesOfTheTextAskForANewLayout)
{
	text->SetText("abc");
	EXPECT_EQ(text->Assigned, 1);
	EXPECT_EQ(Events(), Lines{ "parent.ChildRequestedReconfiguration(text)" });

	text->SetText("abc");
	text->AppendText("");
	EXPECT_EQ(text->Assigned, 1) << "the same text and an empty append change nothing";
	EXPECT_TRUE(Events().empty());

	text->AppendText("de");
	EXPECT_EQ(text->Assigned, 2);
	EXPECT_EQ(text->GetText(), "abcde");
	EXPECT_EQ(text->GetTextLength(), 5);
	EXPECT_EQ(Events(), Lines{ "parent.ChildRequestedReconfiguration(text)" });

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
	text->Text() = "abcdef";
	for (const Case& c : cases)
	{
		std::string part = "old";
		EXPECT_EQ(text->GetTextPart(c.start, c.count, part), int32_t(c.part.size())) << c.start << " " << c.count;
		EXPECT_EQ(part, c.part) << c.start << " " << c.count;
	}
	std::string part = "old";
	EXPECT_EQ(ErrorMessage([&] { text->GetTextPart(7, 1, part); }), "invalid string position");
	EXPECT_EQ(part, "old");
}

TEST_F(TextWindows, SettersStoreAndAskForANewLayout)
{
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

	Logger::Instance().ReportedUnimplemented.erase("TextWindow.ResetLines");
	LoggedLines logged;
	text->ResetLines();
	text->ResetLines();
	EXPECT_EQ(logged.Texts(), std::vector<std::string>{ "Unimplemented: TextWindow.ResetLines" });
	EXPECT_EQ(text->minLines(), 2);
}

TEST_F(TextWindows, TextAsAcceleratorTakesTheKeyAtTheCall)
{
	text->Text() = "Load or |&Save";
	for (std::optional<bool> enable : { std::optional<bool>(), std::optional<bool>(true) })
	{
		text->acceleratorKey() = 0;
		text->EnableTextAsAccelerator(enable);
		EXPECT_EQ(text->acceleratorKey(), int32_t('S'));
	}
	text->SetText("|&Quit");
	EXPECT_EQ(text->acceleratorKey(), int32_t('S')) << "a later text keeps the key";
	text->EnableTextAsAccelerator(false);
	EXPECT_EQ(text->acceleratorKey(), 0);
}

namespace
{
	class TextLog : public dxtest::WindowFixture
	{
	protected:
		void SetUp() override
		{
			WindowFixture::SetUp();
			log = UObject::Cast<UTextLogWindow>(root->NewChild(classes.at("TextLogWindow")));
			Events();
		}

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
	EXPECT_EQ(log->Time, 4.0f);
}

TEST_F(TextLog, PausedClockStandsStill)
{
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

	log->AddLog("after", Red);
	log->Tick(0.5f);
	EXPECT_EQ(Texts(), std::vector<std::string>{ "after" });
}

TEST_F(TextLog, StorageGrowsByTwicePlusTwoAndClearKeepsIt)
{
	const uint64_t capacities[] = { 2, 2, 6, 6, 6, 6, 14, 14 };
	for (uint64_t capacity : capacities)
	{
		log->AddLog("line", Red);
		EXPECT_EQ(log->Lines.Capacity, capacity) << log->Lines.Count;
	}
	log->ClearLog();
	EXPECT_EQ(log->Lines.Count, 0u);
	EXPECT_EQ(log->Lines.Capacity, 14u);
	log->AddLog("again", Red);
	EXPECT_EQ(log->Lines.Capacity, 14u);
	EXPECT_TRUE(Events().empty()) << "no change of the log asks for a new layout";
}
