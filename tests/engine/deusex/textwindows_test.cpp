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
