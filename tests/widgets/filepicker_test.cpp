// The toolkit's own picker window over a real temporary folder tree, driven
// by scripted window events on the in-memory backend under the project's
// theme: choosing through the listing and the name field in the three modes,
// refused names that keep the window open, the ways of cancelling, the type
// list, and the pickers that windows built from widgets open for themselves.
//
// The in-memory backend's loop fires its timers once and returns, so each
// script runs from a timer that the modal loop of the picker fires.

#include "widgets/controls/dropdown.h"
#include "widgets/controls/dropdownlist.h"
#include "widgets/controls/filepickerwindow.h"
#include "widgets/controls/lineedit.h"
#include "widgets/controls/listview.h"
#include "widgets/controls/pushbutton.h"
#include "widgets/controls/textlabel.h"
#include "widgets/core/chooserdialogs.h"
#include "widgets/core/filepicker.h"
#include "widgets/core/stylesheettheme.h"
#include "widgets/core/truetypefontsource.h"
#include "widgets/core/widget.h"

#include "memorybackend.h"
#include "scratch.h"
#include "themefolder.h"

#include "geometryprint.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace widgettest;
namespace fs = std::filesystem;

namespace
{
	// The in-memory backend with the own picker behind its file dialogs. It
	// keeps the hosts of the windows it made (the newest is the picker while
	// one runs) and the owners the dialogs were asked for.
	class PickerBackend : public MemoryBackend
	{
	public:
		std::unique_ptr<DisplayWindow> Create(DisplayWindowHost* host, WidgetType type, DisplayWindow* owner, RenderAPI renderAPI) override
		{
			Hosts.push_back(host);
			return MemoryBackend::Create(host, type, owner, renderAPI);
		}
		std::unique_ptr<OpenFileDialog> CreateOpenFileDialog(DisplayWindow* owner) override
		{
			DialogOwners.push_back(owner);
			return CreateChooserOpenFileDialog(std::make_unique<FilePickerChooser>(owner));
		}
		std::unique_ptr<SaveFileDialog> CreateSaveFileDialog(DisplayWindow* owner) override
		{
			DialogOwners.push_back(owner);
			return CreateChooserSaveFileDialog(std::make_unique<FilePickerChooser>(owner));
		}
		std::unique_ptr<OpenFolderDialog> CreateOpenFolderDialog(DisplayWindow* owner) override
		{
			DialogOwners.push_back(owner);
			return CreateChooserOpenFolderDialog(std::make_unique<FilePickerChooser>(owner));
		}

		// A picker that asks its loop to end counts here.
		void ExitLoop() override { ExitRequests++; }

		std::vector<DisplayWindowHost*> Hosts;
		std::vector<DisplayWindow*> DialogOwners;
		int ExitRequests = 0;
	};

	using Script = std::function<void(FilePickerWindow&)>;

	// Client-area position of a point of a widget of the picker.
	Point At(FilePickerWindow& picker, Widget* target, const Point& local)
	{
		return target->MapTo(&picker, local) + picker.GetContentGeometry().pos();
	}

	Point Centre(Widget* target)
	{
		return Point(target->GetWidth() / 2.0, target->GetHeight() / 2.0);
	}

	void ClickAt(FilePickerWindow& picker, const Point& p)
	{
		picker.OnWindowMouseMove(p);
		picker.OnWindowMouseDown(p, InputKey::LeftMouse);
		picker.OnWindowMouseUp(p, InputKey::LeftMouse);
	}

	void Click(FilePickerWindow& picker, Widget* target)
	{
		ClickAt(picker, At(picker, target, Centre(target)));
	}

	int RowOf(FilePickerWindow& picker, const std::string& text)
	{
		ListView* list = picker.GetList();
		for (int i = 0; i < list->GetItemCount(); i++)
		{
			if (list->GetItem(i).back() == text)
				return i;
		}
		ADD_FAILURE() << "no row " << text;
		return -1;
	}

	Point RowPoint(FilePickerWindow& picker, ListView* list, int row)
	{
		return At(picker, list->GetBody(), Point(10.0, row * ListView::RowHeight + ListView::RowHeight / 2.0));
	}

	void ClickRow(FilePickerWindow& picker, const std::string& text)
	{
		ClickAt(picker, RowPoint(picker, picker.GetList(), RowOf(picker, text)));
	}

	void DoubleClickRow(FilePickerWindow& picker, const std::string& text)
	{
		Point p = RowPoint(picker, picker.GetList(), RowOf(picker, text));
		ClickAt(picker, p);
		picker.OnWindowMouseDoubleclick(p, InputKey::LeftMouse);
		picker.OnWindowMouseUp(p, InputKey::LeftMouse);
	}

	void Key(FilePickerWindow& picker, InputKey key)
	{
		picker.OnWindowKeyDown(key);
		picker.OnWindowKeyUp(key);
	}

	// Clicks into the name field, selects all with Ctrl+A and types.
	void TypeName(FilePickerWindow& picker, const std::string& text)
	{
		Click(picker, picker.GetNameEdit());
		auto* window = dynamic_cast<MemoryWindow*>(picker.GetDisplayWindow());
		window->KeysDown.insert(InputKey::Ctrl);
		Key(picker, InputKey::A);
		window->KeysDown.erase(InputKey::Ctrl);
		for (char c : text)
			picker.OnWindowKeyChar(std::string(1, c));
	}

	std::vector<std::string> Rows(FilePickerWindow& picker)
	{
		std::vector<std::string> rows;
		for (int i = 0; i < picker.GetList()->GetItemCount(); i++)
			rows.push_back(picker.GetList()->GetItem(i).back());
		return rows;
	}

	void Touch(const fs::path& path)
	{
		std::ofstream(path) << "x";
	}

	// A game folder: maps in a subfolder, music, a readme and a hidden file.
	class FilePickerTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			auto backend = std::make_unique<PickerBackend>();
			Backend = backend.get();
			DisplayBackend::Set(std::move(backend));
			WidgetTheme::SetTheme(widgettest::LoadProjectTheme("light"));
			InstallTrueTypeFontSource();

			for (const char* folder : { "Maps", "Music", "Maps/Old", "Music/Live" })
				fs::create_directory(root / folder);
			for (const char* file : { "readme.txt", "Intro.umx", ".hidden", "Maps/CTF-Face.unr", "Maps/DM-Deck16.unr", "Music/Title.umx" })
				Touch(root / file);
		}
		void TearDown() override
		{
			CallLog = nullptr;
			CanvasFontSource::Set(nullptr);
			WidgetTheme::SetTheme(nullptr);
			DisplayBackend::Set(nullptr);
		}

		// Runs the script from the picker's modal loop, on the next Show.
		void OnNextShow(Script script)
		{
			auto id = std::make_shared<void*>(nullptr);
			PickerBackend* backend = Backend;
			*id = DisplayWindow::StartTimer(0, [backend, id, script]() {
				DisplayWindow::StopTimer(*id);
				auto* picker = dynamic_cast<FilePickerWindow*>(backend->Hosts.back());
				ASSERT_NE(picker, nullptr) << "no picker window is running";
				script(*picker);
			});
		}

		std::string At(const std::string& name) const { return (root / name).string(); }

		PickerBackend* Backend = nullptr;
		qetest::ScratchFolder scratch{ "qe-filepicker" };
		fs::path root = fs::canonical(scratch.Path());
	};
}

TEST_F(FilePickerTest, OpenModeDoubleClicksIntoASubfolderAndChoosesAFile)
{
	std::unique_ptr<OpenFileDialog> dialog = CreateChooserOpenFileDialog(std::make_unique<FilePickerChooser>(nullptr));
	dialog->SetInitialDirectory(root.string());
	dialog->SetTitle("Open a map");

	bool reachedEnd = false;
	OnNextShow([&](FilePickerWindow& picker) {
		EXPECT_EQ(picker.GetWindowTitle(), "Open a map");
		EXPECT_EQ(picker.GetAcceptButton()->GetText(), "Open");
		EXPECT_EQ(picker.GetCancelButton()->GetText(), "Cancel");
		EXPECT_EQ(picker.GetFilterBox(), nullptr);
		EXPECT_EQ(picker.GetPathLabel()->GetText(), root.string());
		EXPECT_EQ(Rows(picker), (std::vector<std::string>{ "Maps/", "Music/", "Intro.umx", "readme.txt" }));

		// A click on a folder leaves the name field alone; on a file it
		// names the file.
		ClickRow(picker, "Music/");
		EXPECT_EQ(picker.GetNameEdit()->GetText(), "");
		ClickRow(picker, "readme.txt");
		EXPECT_EQ(picker.GetNameEdit()->GetText(), "readme.txt");

		DoubleClickRow(picker, "Maps/");
		EXPECT_EQ(picker.GetPathLabel()->GetText(), At("Maps"));
		EXPECT_EQ(Rows(picker), (std::vector<std::string>{ "Old/", "CTF-Face.unr", "DM-Deck16.unr" }));
		EXPECT_FALSE(picker.GetChosen());

		// Up and back down, by the button and by Enter on the row.
		Click(picker, picker.GetUpButton());
		EXPECT_EQ(picker.GetPathLabel()->GetText(), root.string());
		ClickRow(picker, "Maps/");
		Key(picker, InputKey::Enter);
		EXPECT_EQ(picker.GetPathLabel()->GetText(), At("Maps"));

		DoubleClickRow(picker, "DM-Deck16.unr");
		reachedEnd = true;
	});
	ASSERT_TRUE(dialog->Show());
	EXPECT_EQ(dialog->GetFilename(), At("Maps/DM-Deck16.unr"));
	EXPECT_EQ(dialog->GetFilenames(), (std::vector<std::string>{ At("Maps/DM-Deck16.unr") }));
	EXPECT_TRUE(reachedEnd);
}

TEST_F(FilePickerTest, ARefusedNameShowsWhyAndKeepsThePickerOpen)
{
	std::unique_ptr<OpenFileDialog> dialog = CreateChooserOpenFileDialog(std::make_unique<FilePickerChooser>(nullptr));
	dialog->SetInitialDirectory(root.string());
	dialog->SetDefaultExtension("txt");

	OnNextShow([&](FilePickerWindow& picker) {
		TypeName(picker, "missing.unr");
		Key(picker, InputKey::Enter);
		EXPECT_EQ(picker.GetErrorLabel()->GetText(), "File not found: missing.unr");
		EXPECT_FALSE(picker.GetChosen());
		EXPECT_EQ(Backend->ExitRequests, 0);
		// The line makes room for its text.
		TextLabel* error = picker.GetErrorLabel();
		EXPECT_GT(error->GetPreferredHeight(error->GetWidth()), 10.0);
		EXPECT_GE(error->GetHeight(), error->GetPreferredHeight(error->GetWidth()));

		// A folder typed in the field moves the listing and clears both.
		TypeName(picker, "Music");
		Click(picker, picker.GetAcceptButton());
		EXPECT_EQ(picker.GetPathLabel()->GetText(), At("Music"));
		EXPECT_EQ(picker.GetErrorLabel()->GetText(), "");
		EXPECT_EQ(picker.GetNameEdit()->GetText(), "");
		EXPECT_FALSE(picker.GetChosen());
		EXPECT_EQ(Backend->ExitRequests, 0);

		// The default extension finds "readme.txt".
		TypeName(picker, "../readme");
		Click(picker, picker.GetAcceptButton());
		EXPECT_TRUE(picker.GetChosen());
		EXPECT_EQ(Backend->ExitRequests, 1);
		EXPECT_EQ(picker.GetResult(), (int)DialogButton::Ok);
	});
	ASSERT_TRUE(dialog->Show());
	EXPECT_EQ(dialog->GetFilename(), At("readme.txt"));
}

TEST_F(FilePickerTest, SaveModeTakesATypedNameWithTheDefaultExtension)
{
	struct Case
	{
		const char* typed;
		const char* expected; // relative to the folder tree
	};
	const Case cases[] = {
		{ "report", "report.zip" },
		{ "report.txt", "report.txt" },
		{ "Maps/report", "Maps/report.zip" },
		// An existing file is taken as it is: there is no overwrite prompt.
		{ "readme.txt", "readme.txt" },
	};
	for (const Case& c : cases)
	{
		std::unique_ptr<SaveFileDialog> dialog = CreateChooserSaveFileDialog(std::make_unique<FilePickerChooser>(nullptr));
		dialog->SetInitialDirectory(root.string());
		dialog->SetFilename("crash");
		dialog->SetDefaultExtension("zip");

		OnNextShow([&](FilePickerWindow& picker) {
			EXPECT_EQ(picker.GetWindowTitle(), "Save As");
			EXPECT_EQ(picker.GetAcceptButton()->GetText(), "Save");
			EXPECT_EQ(picker.GetNameEdit()->GetText(), "crash") << c.typed;
			TypeName(picker, c.typed);
			Click(picker, picker.GetAcceptButton());
		});
		ASSERT_TRUE(dialog->Show()) << c.typed;
		EXPECT_EQ(dialog->GetFilename(), At(c.expected)) << c.typed;
	}
}

TEST_F(FilePickerTest, FolderModeReturnsTheCurrentOrTheSelectedFolder)
{
	struct Case
	{
		const char* name;
		Script script;
		const char* expected; // relative to the folder tree, "" for itself
	};
	const Case cases[] = {
		{ "accepted at once", [](FilePickerWindow& picker) { Click(picker, picker.GetAcceptButton()); }, "" },
		{ "a subfolder clicked", [](FilePickerWindow& picker) {
			 ClickRow(picker, "Music/");
			 EXPECT_EQ(picker.GetNameEdit()->GetText(), "Music");
			 Click(picker, picker.GetAcceptButton());
		 },
			"Music" },
		// Opening a folder empties the name: nothing in the new listing is
		// chosen until the user clicks it.
		{ "opened by a double click, then accepted", [](FilePickerWindow& picker) {
			 ClickRow(picker, "Maps/");
			 DoubleClickRow(picker, "Music/");
			 EXPECT_EQ(picker.GetNameEdit()->GetText(), "");
			 EXPECT_EQ(Rows(picker), (std::vector<std::string>{ "Live/" }));
			 Click(picker, picker.GetAcceptButton());
		 },
			"Music" },
		{ "a missing folder typed, then a real one", [](FilePickerWindow& picker) {
			 TypeName(picker, "Gone");
			 Key(picker, InputKey::Enter);
			 EXPECT_EQ(picker.GetErrorLabel()->GetText(), "Folder not found: Gone");
			 EXPECT_FALSE(picker.GetChosen());
			 TypeName(picker, "Maps/Old");
			 Key(picker, InputKey::Enter);
		 },
			"Maps/Old" },
	};
	for (const Case& c : cases)
	{
		std::unique_ptr<OpenFolderDialog> dialog = CreateChooserOpenFolderDialog(std::make_unique<FilePickerChooser>(nullptr));
		dialog->SetInitialDirectory(root.string());
		OnNextShow([&](FilePickerWindow& picker) {
			EXPECT_EQ(picker.GetAcceptButton()->GetText(), "Select Folder");
			// Only folders show, and the listing has the focus.
			EXPECT_EQ(Rows(picker), (std::vector<std::string>{ "Maps/", "Music/" })) << c.name;
			EXPECT_TRUE(picker.GetList()->GetBody()->HasFocus()) << c.name;
			c.script(picker);
		});
		ASSERT_TRUE(dialog->Show()) << c.name;
		EXPECT_EQ(dialog->GetSelectedPath(), *c.expected ? At(c.expected) : root.string()) << c.name;
	}
}

// Ctrl and Shift with clicks choose several files when the dialog allows
// it; folders among the rows name nothing.
TEST_F(FilePickerTest, MultiSelectChoosesSeveralFilesWithCtrlAndShift)
{
	for (const char* file : { "Maps/AS-Frigate.unr", "Maps/DM-Morpheus.unr" })
		Touch(root / file);
	struct Case
	{
		const char* name;
		Script script;
		std::vector<std::string> expected; // relative to Maps
	};
	auto clickWith = [](FilePickerWindow& picker, const std::string& row, std::set<InputKey> keys) {
		auto* window = dynamic_cast<MemoryWindow*>(picker.GetDisplayWindow());
		window->KeysDown = keys;
		ClickRow(picker, row);
		window->KeysDown.clear();
	};
	const Case cases[] = {
		{ "Ctrl-click two files, then Open", [&](FilePickerWindow& picker) {
			 clickWith(picker, "CTF-Face.unr", {});
			 clickWith(picker, "DM-Morpheus.unr", { InputKey::Ctrl });
			 EXPECT_EQ(picker.GetNameEdit()->GetText(), "\"CTF-Face.unr\" \"DM-Morpheus.unr\"");
			 Click(picker, picker.GetAcceptButton());
		 },
			{ "CTF-Face.unr", "DM-Morpheus.unr" } },
		{ "Shift-click a range, a folder with Ctrl, then Enter on the list", [&](FilePickerWindow& picker) {
			 clickWith(picker, "AS-Frigate.unr", {});
			 clickWith(picker, "DM-Deck16.unr", { InputKey::Shift });
			 clickWith(picker, "Old/", { InputKey::Ctrl });
			 Key(picker, InputKey::Enter);
			 // Enter on a folder opens it: back up, and take the files.
			 EXPECT_EQ(picker.GetPathLabel()->GetText(), At("Maps/Old"));
			 Click(picker, picker.GetUpButton());
			 clickWith(picker, "AS-Frigate.unr", {});
			 clickWith(picker, "DM-Deck16.unr", { InputKey::Shift });
			 Key(picker, InputKey::Enter);
		 },
			{ "AS-Frigate.unr", "CTF-Face.unr", "DM-Deck16.unr" } },
		{ "Ctrl takes one away again", [&](FilePickerWindow& picker) {
			 clickWith(picker, "AS-Frigate.unr", {});
			 clickWith(picker, "DM-Deck16.unr", { InputKey::Ctrl });
			 clickWith(picker, "AS-Frigate.unr", { InputKey::Ctrl });
			 EXPECT_EQ(picker.GetNameEdit()->GetText(), "DM-Deck16.unr");
			 // The last one away empties the field.
			 clickWith(picker, "DM-Deck16.unr", { InputKey::Ctrl });
			 EXPECT_EQ(picker.GetNameEdit()->GetText(), "");
			 clickWith(picker, "DM-Deck16.unr", { InputKey::Ctrl });
			 Click(picker, picker.GetAcceptButton());
		 },
			{ "DM-Deck16.unr" } },
	};
	for (const Case& c : cases)
	{
		std::unique_ptr<OpenFileDialog> dialog = CreateChooserOpenFileDialog(std::make_unique<FilePickerChooser>(nullptr));
		dialog->SetInitialDirectory(At("Maps"));
		dialog->SetMultiSelect(true);
		OnNextShow([&](FilePickerWindow& picker) {
			// Nothing is highlighted before the user picks a row.
			EXPECT_TRUE(picker.GetList()->GetSelectedItems().empty()) << c.name;
			c.script(picker);
		});
		ASSERT_TRUE(dialog->Show()) << c.name;
		std::vector<std::string> expected;
		for (const std::string& name : c.expected)
			expected.push_back(At("Maps/" + name));
		EXPECT_EQ(dialog->GetFilenames(), expected) << c.name;
	}

	// Without multi-select Ctrl changes nothing: one file.
	std::unique_ptr<OpenFileDialog> dialog = CreateChooserOpenFileDialog(std::make_unique<FilePickerChooser>(nullptr));
	dialog->SetInitialDirectory(At("Maps"));
	OnNextShow([&](FilePickerWindow& picker) {
		clickWith(picker, "CTF-Face.unr", {});
		clickWith(picker, "DM-Deck16.unr", { InputKey::Ctrl });
		EXPECT_EQ(picker.GetList()->GetSelectedItems().size(), 1u);
		Click(picker, picker.GetAcceptButton());
	});
	ASSERT_TRUE(dialog->Show());
	EXPECT_EQ(dialog->GetFilenames(), (std::vector<std::string>{ At("Maps/DM-Deck16.unr") }));
}

// The row that shows highlighted is what Select Folder takes, also when it
// is the only one and the first the list would select anyway.
TEST_F(FilePickerTest, FolderModeTakesTheHighlightedOnlyEntry)
{
	struct Case
	{
		const char* name;
		Script script;
		const char* expected; // relative to Music, "" for itself
	};
	const Case cases[] = {
		{ "clicked", [](FilePickerWindow& picker) { ClickRow(picker, "Live/"); }, "Live" },
		{ "reached with the Down key", [](FilePickerWindow& picker) { Key(picker, InputKey::Down); }, "Live" },
		{ "nothing highlighted", [](FilePickerWindow&) {}, "" },
		// The highlight goes with the name it stood for.
		{ "clicked, then the name cleared", [](FilePickerWindow& picker) {
			 ClickRow(picker, "Live/");
			 TypeName(picker, "");
			 Key(picker, InputKey::Delete);
			 EXPECT_EQ(picker.GetNameEdit()->GetText(), "");
			 EXPECT_TRUE(picker.GetList()->GetSelectedItems().empty());
		 },
			"" },
	};
	for (const Case& c : cases)
	{
		std::unique_ptr<OpenFolderDialog> dialog = CreateChooserOpenFolderDialog(std::make_unique<FilePickerChooser>(nullptr));
		dialog->SetInitialDirectory(At("Music"));
		OnNextShow([&](FilePickerWindow& picker) {
			ASSERT_EQ(Rows(picker), (std::vector<std::string>{ "Live/" })) << c.name;
			EXPECT_EQ(picker.GetList()->GetSelectedItem(), -1) << c.name;
			c.script(picker);
			if (*c.expected)
			{
				EXPECT_EQ(picker.GetList()->GetSelectedItems(), (std::vector<int>{ 0 })) << c.name;
				EXPECT_EQ(picker.GetNameEdit()->GetText(), c.expected) << c.name;
			}
			Click(picker, picker.GetAcceptButton());
		});
		ASSERT_TRUE(dialog->Show()) << c.name;
		EXPECT_EQ(dialog->GetSelectedPath(), *c.expected ? At(std::string("Music/") + c.expected) : At("Music")) << c.name;
	}
}

TEST_F(FilePickerTest, CancellingReturnsFalseAndKeepsThePreviousName)
{
	struct Case
	{
		const char* name;
		Script script;
		int exitRequests; // 1 when the picker ended its loop itself
	};
	const Case cases[] = {
		{ "cancel button", [](FilePickerWindow& picker) { Click(picker, picker.GetCancelButton()); }, 1 },
		// The name field has the focus and would take the key itself.
		{ "escape", [](FilePickerWindow& picker) {
			 TypeName(picker, "other");
			 Key(picker, InputKey::Escape);
		 },
			1 },
		{ "window closed", [](FilePickerWindow& picker) {
			 TypeName(picker, "other");
			 picker.OnWindowClose();
		 },
			1 },
		{ "a refused name, then cancel", [](FilePickerWindow& picker) {
			 TypeName(picker, "Nowhere/other");
			 Key(picker, InputKey::Enter);
			 EXPECT_EQ(picker.GetErrorLabel()->GetText(), "Folder not found: " + (picker.GetModel().Folder() + "/Nowhere"));
			 Click(picker, picker.GetCancelButton());
		 },
			1 },
		// The loop ended without the user: no choice either.
		{ "loop ended", nullptr, 0 },
	};
	for (const Case& c : cases)
	{
		std::unique_ptr<SaveFileDialog> dialog = CreateChooserSaveFileDialog(std::make_unique<FilePickerChooser>(nullptr));
		dialog->SetInitialDirectory(root.string());
		dialog->SetDefaultExtension("zip");

		if (c.script)
			OnNextShow(c.script);
		Backend->ExitRequests = 0;
		EXPECT_FALSE(dialog->Show()) << c.name;
		EXPECT_EQ(dialog->GetFilename(), "") << c.name;
		EXPECT_EQ(Backend->ExitRequests, c.exitRequests) << c.name;

		OnNextShow([](FilePickerWindow& picker) {
			TypeName(picker, "first");
			Key(picker, InputKey::Enter);
		});
		ASSERT_TRUE(dialog->Show()) << c.name;
		ASSERT_EQ(dialog->GetFilename(), At("first.zip")) << c.name;

		if (c.script)
			OnNextShow(c.script);
		Backend->ExitRequests = 0;
		EXPECT_FALSE(dialog->Show()) << c.name;
		EXPECT_EQ(dialog->GetFilename(), At("first.zip")) << c.name;
		EXPECT_EQ(Backend->ExitRequests, c.exitRequests) << c.name;
	}
}

TEST_F(FilePickerTest, TheTypeListChangesWhatIsListed)
{
	std::unique_ptr<OpenFileDialog> dialog = CreateChooserOpenFileDialog(std::make_unique<FilePickerChooser>(nullptr));
	dialog->SetInitialDirectory(root.string());
	dialog->AddFilter("Text files", "*.txt");
	dialog->AddFilter("Music", "*.umx");
	dialog->AddFilter("", "*.*");
	dialog->SetFilterIndex(1);

	OnNextShow([&](FilePickerWindow& picker) {
		Dropdown* types = picker.GetFilterBox();
		ASSERT_NE(types, nullptr);
		EXPECT_EQ(types->GetText(), "Music");
		EXPECT_EQ(Rows(picker), (std::vector<std::string>{ "Maps/", "Music/", "Intro.umx" }));

		// Open the list and pick the third type (shown by its pattern).
		Click(picker, types);
		ASSERT_TRUE(types->IsOpen());
		ClickAt(picker, RowPoint(picker, types->GetList(), 2));
		EXPECT_FALSE(types->IsOpen());
		EXPECT_EQ(types->GetText(), "*.*");
		EXPECT_EQ(Rows(picker), (std::vector<std::string>{ "Maps/", "Music/", "Intro.umx", "readme.txt" }));

		// Escape closes an open type list, not the picker.
		Click(picker, types);
		ASSERT_TRUE(types->IsOpen());
		Key(picker, InputKey::Escape);
		EXPECT_FALSE(types->IsOpen());

		// The type follows into other folders; a typed name survives it.
		TypeName(picker, "readme");
		Click(picker, types);
		ASSERT_TRUE(types->IsOpen());
		ClickAt(picker, RowPoint(picker, types->GetList(), 0));
		EXPECT_EQ(Rows(picker), (std::vector<std::string>{ "Maps/", "Music/", "readme.txt" }));
		EXPECT_EQ(picker.GetNameEdit()->GetText(), "readme");
		DoubleClickRow(picker, "Music/");
		EXPECT_EQ(Rows(picker), (std::vector<std::string>{ "Live/" }));
		Click(picker, picker.GetUpButton());
		DoubleClickRow(picker, "readme.txt");
	});
	ASSERT_TRUE(dialog->Show());
	EXPECT_EQ(dialog->GetFilename(), At("readme.txt"));
}

TEST_F(FilePickerTest, WidgetWindowsOpenThePickerOverThemselves)
{
	Widget owner(nullptr, WidgetType::Window);
	owner.SetFrameGeometry(100, 50, 800, 600);

	std::unique_ptr<SaveFileDialog> save = SaveFileDialog::Create(&owner);
	ASSERT_NE(save, nullptr);
	EXPECT_EQ(Backend->DialogOwners.back(), owner.GetDisplayWindow());
	save->SetInitialDirectory(root.string());
	save->SetFilename("crash");
	save->SetDefaultExtension("zip");
	Rect frame;
	OnNextShow([&](FilePickerWindow& picker) {
		frame = picker.GetFrameGeometry();
		Key(picker, InputKey::Enter);
	});
	ASSERT_TRUE(save->Show());
	EXPECT_EQ(save->GetFilename(), At("crash.zip"));
	// Centred over the owner's frame.
	EXPECT_EQ(frame, Rect::xywh(180, 130, 640, 440));

	// A child widget stands for its window; without an owner the picker is
	// centred on the screen.
	auto* button = new PushButton(&owner);
	for (Widget* ownerWidget : { (Widget*)button, (Widget*)nullptr })
	{
		std::unique_ptr<OpenFolderDialog> folder = OpenFolderDialog::Create(ownerWidget);
		ASSERT_NE(folder, nullptr);
		EXPECT_EQ(Backend->DialogOwners.back(), ownerWidget ? owner.GetDisplayWindow() : nullptr);
		folder->SetInitialDirectory(At("Maps"));
		OnNextShow([&](FilePickerWindow& picker) {
			frame = picker.GetFrameGeometry();
			ClickRow(picker, "Old/");
			Key(picker, InputKey::Enter);
			Click(picker, picker.GetAcceptButton());
		});
		ASSERT_TRUE(folder->Show());
		EXPECT_EQ(folder->GetSelectedPath(), At("Maps/Old"));
		EXPECT_EQ(frame, ownerWidget ? Rect::xywh(180, 130, 640, 440) : Rect::xywh(640, 320, 640, 440));
	}
}

TEST(FilePickerWithoutBackend, ShowingRaisesAndKeepsTheResult)
{
	// Nothing can show a window: that is an error, not a cancelled picker.
	DisplayBackend::Set(nullptr);
	std::unique_ptr<SaveFileDialog> dialog = CreateChooserSaveFileDialog(std::make_unique<FilePickerChooser>(nullptr));
	dialog->SetFilename("report.zip");
	EXPECT_THROW(dialog->Show(), std::runtime_error);
	EXPECT_EQ(dialog->GetFilename(), "");
}
