// ctest-labels: display
// The toolkit's own picker over an owner window on the SDL2 backend, driven
// by real X input (the XTEST extension moves the server's pointer, presses
// its buttons and keys): the owner takes no input while the picker is open
// and the picker is transient for it; Ctrl with clicks chooses two files; a
// folder picker takes its highlighted only entry. Also the desktop portal's
// chooser over the owner, with a fake portal on a private bus: the parent
// window it is given, and the owner taking no input until it answers.

#include "widgets/controls/filepickerwindow.h"
#include "widgets/controls/lineedit.h"
#include "widgets/controls/listview.h"
#include "widgets/controls/pushbutton.h"
#include "widgets/core/chooserdialogs.h"
#include "widgets/core/filepicker.h"
#include "widgets/core/truetypefontsource.h"
#include "widgets/core/widget.h"
#include "widgets/window/sdl2/sdl2displaybackend.h"
#include "widgets/window/sdl2/sdl2displaywindow.h"
#include "widgets/window/portal/portalfilechooser.h"
#include "widgets/window/sdl2/sdl2portalparent.h"

#include "environment.h"
#include "fakeportal.h"
#include "scratch.h"
#include "screenshotwindow.h"
#include "themefolder.h"
#include "xinput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace
{
	// The SDL2 backend, keeping the hosts of the windows it makes: the newest
	// is the picker while one runs.
	class RecordingSDL2Backend : public SDL2DisplayBackend
	{
	public:
		std::unique_ptr<DisplayWindow> Create(DisplayWindowHost* host, WidgetType type, DisplayWindow* owner, RenderAPI renderAPI) override
		{
			Hosts.push_back(host);
			return SDL2DisplayBackend::Create(host, type, owner, renderAPI);
		}
		std::vector<DisplayWindowHost*> Hosts;
	};

	// A window that writes down every input its native window hands it.
	class OwnerWindow : public Widget
	{
	public:
		OwnerWindow() : Widget(nullptr, WidgetType::Window) {}

		std::vector<std::string> Input;

		void OnWindowMouseMove(const Point& pos) override { Record("move", pos); }
		void OnWindowMouseDown(const Point& pos, InputKey key) override { Record("down", pos, key); }
		void OnWindowMouseDoubleclick(const Point& pos, InputKey key) override { Record("doubleclick", pos, key); }
		void OnWindowMouseUp(const Point& pos, InputKey key) override { Record("up", pos, key); }
		void OnWindowMouseWheel(const Point& pos, InputKey key) override { Record("wheel", pos, key); }
		void OnWindowKeyDown(InputKey key) override { Input.push_back("keydown " + std::to_string((int)key)); }
		void OnWindowKeyUp(InputKey key) override { Input.push_back("keyup " + std::to_string((int)key)); }
		void OnWindowKeyChar(std::string chars) override { Input.push_back("char " + chars); }
		void OnWindowClose() override { Input.push_back("close"); }

	private:
		void Record(const char* what, const Point& pos, InputKey key = InputKey::None)
		{
			char text[96];
			std::snprintf(text, sizeof(text), "%s %g,%g key %d", what, pos.x, pos.y, (int)key);
			Input.push_back(text);
		}
	};

	unsigned long XWindowOf(DisplayWindow* window)
	{
		auto* sdl2 = dynamic_cast<SDL2DisplayWindow*>(window);
		return sdl2 ? (unsigned long)sdl2->GetX11Window() : 0;
	}

	void Touch(const fs::path& path)
	{
		std::ofstream(path) << "x";
	}

	class ModalPickerTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			unsetenv("QUORVELWIDGETS_DISPLAY_BACKEND");
			setenv("QUORVELWIDGETS_DPI_SCALE", "1", 1);
			auto backend = std::make_unique<RecordingSDL2Backend>();
			Backend = backend.get();
			DisplayBackend::Set(std::move(backend));
			WidgetTheme::SetTheme(widgettest::LoadProjectTheme("light"));
			InstallTrueTypeFontSource();
			ASSERT_TRUE(xinput::Open()) << "no X server with XTEST answers";

			for (const char* folder : { "Maps", "Maps/Old", "Music", "Music/Live" })
				fs::create_directory(root / folder);
			for (const char* file : { "Maps/CTF-Face.unr", "Maps/DM-Deck16.unr", "Maps/DM-Morpheus.unr" })
				Touch(root / file);

			Owner = std::make_unique<OwnerWindow>();
			Owner->SetWindowTitle("Modal picker owner");
			Owner->SetFrameGeometry(100, 100, 1000, 700);
			Owner->Show();
			ASSERT_TRUE(PumpUntil([&] { return xinput::Viewable(XWindowOf(Owner->GetDisplayWindow())); }));
		}

		void TearDown() override
		{
			Owner.reset();
			CanvasFontSource::Set(nullptr);
			WidgetTheme::SetTheme(nullptr);
			DisplayBackend::Set(nullptr);
			unsetenv("QUORVELWIDGETS_DPI_SCALE");
		}

		static bool PumpUntil(const std::function<bool()>& condition) { return widgettest::PumpUntil(condition); }

		// Runs what the backend has for a tenth of a second.
		static void Drain()
		{
			auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
			while (std::chrono::steady_clock::now() < end)
			{
				DisplayWindow::ProcessEvents();
				std::this_thread::sleep_for(std::chrono::milliseconds(2));
			}
		}

		// The screen position of a point of a widget of a top-level widget.
		void ScreenPoint(Widget* top, Widget* target, const Point& local, int& screenX, int& screenY) const
		{
			// The DPI scale is 1: units are pixels.
			Point client = target->MapTo(top, local) + top->GetContentGeometry().pos();
			xinput::ToScreen(XWindowOf(top->GetDisplayWindow()), (int)client.x, (int)client.y, screenX, screenY);
		}

		static void ClickAt(int screenX, int screenY) { xinput::Click(screenX, screenY); }

		// Gives the window the keyboard focus and lets the window system
		// settle: SDL takes a click that follows a change of focus within
		// 10 ms for the click that changed it, and drops it.
		static void FocusOn(unsigned long window)
		{
			xinput::SetInputFocus(window);
			ASSERT_TRUE(PumpUntil([&] { return xinput::FocusedWindow() == window; }));
			Drain();
		}

		void Click(Widget* top, Widget* target) const
		{
			int sx, sy;
			ScreenPoint(top, target, Point(target->GetWidth() / 2.0, target->GetHeight() / 2.0), sx, sy);
			ClickAt(sx, sy);
		}

		void ClickRow(FilePickerWindow& picker, const std::string& text) const
		{
			ListView* list = picker.GetList();
			for (int row = 0; row < list->GetItemCount(); row++)
			{
				if (list->GetItem(row).back() == text)
				{
					int sx, sy;
					ScreenPoint(&picker, list->GetBody(), Point(10.0, (row + 0.5) * ListView::RowHeight), sx, sy);
					ClickAt(sx, sy);
					return;
				}
			}
			ADD_FAILURE() << "no row " << text;
		}

		// Runs the script from the picker's modal loop once its window shows
		// with the keyboard focus.
		void OnNextShow(std::function<void(FilePickerWindow&)> script)
		{
			auto id = std::make_shared<void*>(nullptr);
			*id = DisplayWindow::StartTimer(0, [this, id, script]() {
				DisplayWindow::StopTimer(*id);
				RunScript(script);
				// A script that failed half-way leaves no picker running.
				DisplayWindow::ExitLoop();
			});
		}

		void RunScript(const std::function<void(FilePickerWindow&)>& script)
		{
			auto* picker = dynamic_cast<FilePickerWindow*>(Backend->Hosts.back());
			ASSERT_NE(picker, nullptr) << "no picker window is running";
			unsigned long pickerWindow = XWindowOf(picker->GetDisplayWindow());
			ASSERT_TRUE(PumpUntil([&] { return xinput::Viewable(pickerWindow); }));
			FocusOn(pickerWindow);
			script(*picker);
		}

		RecordingSDL2Backend* Backend = nullptr;
		std::unique_ptr<OwnerWindow> Owner;
		qetest::ScratchFolder scratch{ "qe-modalpicker" };
		fs::path root = fs::canonical(scratch.Path());
	};
}

TEST_F(ModalPickerTest, TheOwnerTakesNoInputAndCtrlClicksChooseTwoFiles)
{
	std::unique_ptr<OpenFileDialog> dialog = CreateChooserOpenFileDialog(std::make_unique<FilePickerChooser>(Owner->GetDisplayWindow()));
	dialog->SetInitialDirectory((root / "Maps").string());
	dialog->SetMultiSelect(true);

	const unsigned long ownerWindow = XWindowOf(Owner->GetDisplayWindow());
	bool reachedEnd = false;
	OnNextShow([&](FilePickerWindow& picker) {
		const unsigned long pickerWindow = XWindowOf(picker.GetDisplayWindow());
		// A window manager keeps the picker above its owner.
		EXPECT_EQ(xinput::TransientFor(pickerWindow), ownerWindow);
		Drain();
		Owner->Input.clear();

		// A click on the owner, beside the picker, brings the picker back
		// with the keyboard focus.
		FocusOn(ownerWindow);
		int sx, sy;
		ScreenPoint(Owner.get(), Owner.get(), Point(20, 20), sx, sy);
		ClickAt(sx, sy);
		EXPECT_TRUE(PumpUntil([&] { return xinput::FocusedWindow() == pickerWindow; }));

		// Keys typed into the owner and its close button do nothing either.
		FocusOn(ownerWindow);
		xinput::Key("a", true);
		xinput::Key("a", false);
		xinput::SendClose(ownerWindow);

		// The picker's first row click comes in after all of that.
		FocusOn(pickerWindow);
		ClickRow(picker, "CTF-Face.unr");
		ASSERT_TRUE(PumpUntil([&] { return picker.GetList()->GetSelectedItems().size() == 1; }));
		EXPECT_EQ(Owner->Input, std::vector<std::string>{});

		// Ctrl with a click adds the second file, quick as it follows.
		xinput::Key("Control_L", true);
		ClickRow(picker, "DM-Morpheus.unr");
		xinput::Key("Control_L", false);
		ASSERT_TRUE(PumpUntil([&] { return picker.GetList()->GetSelectedItems().size() == 2; }));
		EXPECT_EQ(picker.GetNameEdit()->GetText(), "\"CTF-Face.unr\" \"DM-Morpheus.unr\"");

		Click(&picker, picker.GetAcceptButton());
		EXPECT_TRUE(PumpUntil([&] { return picker.GetChosen().has_value(); }));
		reachedEnd = true;
	});
	ASSERT_TRUE(dialog->Show());
	EXPECT_TRUE(reachedEnd);
	EXPECT_EQ(dialog->GetFilenames(), (std::vector<std::string>{ (root / "Maps/CTF-Face.unr").string(), (root / "Maps/DM-Morpheus.unr").string() }));
	EXPECT_EQ(Owner->Input, std::vector<std::string>{});

	// Once the picker is gone the owner hears its clicks again.
	Drain();
	int sx, sy;
	ScreenPoint(Owner.get(), Owner.get(), Point(20, 20), sx, sy);
	ClickAt(sx, sy);
	EXPECT_TRUE(PumpUntil([&] {
		for (const std::string& line : Owner->Input)
		{
			if (line == "down 20,20 key 1")
				return true;
		}
		return false;
	}));
}

TEST_F(ModalPickerTest, SelectFolderTakesTheHighlightedOnlyEntry)
{
	std::unique_ptr<OpenFolderDialog> dialog = CreateChooserOpenFolderDialog(std::make_unique<FilePickerChooser>(Owner->GetDisplayWindow()));
	dialog->SetInitialDirectory((root / "Music").string());

	OnNextShow([&](FilePickerWindow& picker) {
		ASSERT_EQ(picker.GetList()->GetItemCount(), 1);
		ClickRow(picker, "Live/");
		ASSERT_TRUE(PumpUntil([&] { return picker.GetList()->GetSelectedItems() == std::vector<int>{ 0 }; }));
		Click(&picker, picker.GetAcceptButton());
		EXPECT_TRUE(PumpUntil([&] { return picker.GetChosen().has_value(); }));
	});
	ASSERT_TRUE(dialog->Show());
	EXPECT_EQ(dialog->GetSelectedPath(), (root / "Music/Live").string());
}

TEST_F(ModalPickerTest, ThePortalIsGivenTheOwnersXWindow)
{
	// The owner's X window, found by its title among the server's windows.
	unsigned long found = xinput::FindTopLevel("Modal picker owner");
	ASSERT_NE(found, 0u);

	char expected[32];
	std::snprintf(expected, sizeof(expected), "x11:%lx", found);
	EXPECT_EQ(PortalParentWindow(Owner->GetDisplayWindow()), expected);
	EXPECT_EQ(PortalParentWindow(nullptr), "");
}

TEST_F(ModalPickerTest, TheOwnerTakesNoInputUntilThePortalsChooserAnswers)
{
	widgettest::PrivateBus bus;
	qetest::ScopedEnvironment session("DBUS_SESSION_BUS_ADDRESS", bus.address);
	widgettest::FakePortal portal(bus.address);
	portal.behaviour = widgettest::Behaviour::Wait;
	portal.uris = { "file://" + (root / "Music").string() };
	// Else the backend would open its own picker.
	ASSERT_TRUE(DesktopPortalAnswers());

	// A window beside the owner that nothing blocks: once it hears a close
	// sent after some input, the X server has delivered that input and the
	// backend has handled it.
	OwnerWindow witness;
	witness.SetFrameGeometry(100, 850, 200, 100);
	witness.Show();
	const unsigned long witnessWindow = XWindowOf(witness.GetDisplayWindow());
	ASSERT_TRUE(PumpUntil([&] { return xinput::Viewable(witnessWindow); }));
	auto heard = [](const OwnerWindow& window, const std::string& line) {
		return std::find(window.Input.begin(), window.Input.end(), line) != window.Input.end();
	};
	auto settle = [&] {
		witness.Input.clear();
		xinput::SendClose(witnessWindow);
		return PumpUntil([&] { return heard(witness, "close"); });
	};

	// A click, a key and the close button on the owner. Each click goes to
	// a place of its own, so that none makes a double click of another.
	const unsigned long ownerWindow = XWindowOf(Owner->GetDisplayWindow());
	auto sendToOwner = [&](const Point& clickAt) {
		FocusOn(ownerWindow);
		int sx, sy;
		ScreenPoint(Owner.get(), Owner.get(), clickAt, sx, sy);
		ClickAt(sx, sy);
		xinput::Key("a", true);
		xinput::Key("a", false);
		xinput::SendClose(ownerWindow);
	};

	bool reachedEnd = false;
	void* timer = nullptr;
	// Runs from the events the chooser serves while it waits.
	timer = DisplayWindow::StartTimer(0, [&] {
		DisplayWindow::StopTimer(timer);
		[&] {
			ASSERT_TRUE(PumpUntil([&] { return portal.Calls().size() == 1; })) << "the portal saw no request";
			Drain();
			Owner->Input.clear();
			sendToOwner(Point(20, 20));
			ASSERT_TRUE(settle());
			EXPECT_EQ(Owner->Input, std::vector<std::string>{});

			// What comes in just before the answer goes nowhere either, also
			// when the answer is there as the chooser next looks: no events
			// are served until then.
			sendToOwner(Point(120, 20));
			portal.Answer();
			auto end = std::chrono::steady_clock::now() + widgettest::DisplayGuard;
			while (portal.ResponsesSent() == 0 && std::chrono::steady_clock::now() < end)
				std::this_thread::sleep_for(std::chrono::milliseconds(2));
			ASSERT_EQ(portal.ResponsesSent(), 1);
			// Time for the bus to pass it on; shorter only makes the check
			// weaker.
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
			reachedEnd = true;
		}();
		// A script that failed half-way still ends the request.
		portal.Answer();
	});
	std::unique_ptr<OpenFolderDialog> dialog = OpenFolderDialog::Create(Owner.get());
	ASSERT_TRUE(dialog->Show());
	EXPECT_TRUE(reachedEnd);
	EXPECT_EQ(dialog->GetSelectedPath(), (root / "Music").string());
	ASSERT_EQ(portal.Calls().size(), 1u);
	EXPECT_EQ(portal.Calls()[0].parentWindow, PortalParentWindow(Owner->GetDisplayWindow()));
	ASSERT_TRUE(settle());
	EXPECT_EQ(Owner->Input, std::vector<std::string>{});
	// The owner's close button ended neither the program nor the request.
	EXPECT_TRUE(portal.ClosedRequests().empty());

	// With the chooser answered the owner hears all of it again.
	sendToOwner(Point(220, 20));
	ASSERT_TRUE(settle());
	for (const char* line : { "down 220,20 key 1", "up 220,20 key 1", "keydown 65", "keyup 65", "close" })
		EXPECT_TRUE(heard(*Owner, line)) << line;
}
