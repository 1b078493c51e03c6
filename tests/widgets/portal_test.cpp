// The desktop portal's file chooser against a fake portal on a private
// session bus of the test's own, and the fallback to the toolkit's picker
// where no portal answers.

#include "widgets/core/chooserdialogs.h"
#include "widgets/core/filepicker.h"
#include "widgets/window/portal/portalconversions.h"
#include "widgets/window/portal/portalfilechooser.h"

#include "fakeportal.h"
#include "memorybackend.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <map>
#include <stdexcept>
#include <thread>

namespace
{
	using widgettest::Behaviour;
	using widgettest::FakePortal;
	using widgettest::PrivateBus;
	using widgettest::SeenCall;

	// Records that it was asked and answers with one path.
	class SpyChooser : public FileChooser
	{
	public:
		// The counter stays the caller's and must outlive the chooser, which writes through the
		// pointer on every Choose.
		explicit SpyChooser(int* asked) : asked(asked) {}
		std::optional<std::vector<std::string>> Choose(const FileChooserRequest&) override
		{
			++*asked;
			return std::vector<std::string>{ "/from/the/picker" };
		}
		int* asked;
	};

	// All tests of the suite share one private bus, while each test puts its own FakePortal on it.
	// That portal is a local of the test body, so it leaves with the test and the next one starts
	// without it.
	class Portal : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite() { bus = new PrivateBus(); }
		static void TearDownTestSuite()
		{
			delete bus;
			bus = nullptr;
		}

		void SetUp() override
		{
			// Set again before every test, because WithoutABusTheBackendsPickersFallBack points
			// the variable elsewhere and then unsets it.
			setenv("DBUS_SESSION_BUS_ADDRESS", bus->address.c_str(), 1);
		}

		void TearDown() override
		{
			// Drops the backend that some tests install. Their timers capture locals of the test
			// body by reference, so no events may be served from that backend once the body has
			// returned.
			DisplayBackend::Set(nullptr);
		}

		// A portal chooser whose fallback only counts.
		std::unique_ptr<FileChooser> Chooser(const std::string& parent = "")
		{
			// The spy counts into the fixture's fallbackAsked, so a count of 0 after Show tells
			// that the portal path alone produced the result.
			return std::make_unique<PortalFileChooser>(nullptr, parent, std::make_unique<SpyChooser>(&fallbackAsked));
		}

		static PrivateBus* bus;
		// GoogleTest builds a new fixture object for each test, so the count starts at 0 without a
		// reset in SetUp.
		int fallbackAsked = 0;
	};

	PrivateBus* Portal::bus = nullptr;
}

TEST_F(Portal, OpenFileSendsTheSettingsAndReturnsDecodedPaths)
{
	FakePortal portal(bus->address);
	// The first URI holds an escaped space and the two UTF-8 bytes C3 A9, the second a localhost
	// host and an escaped percent sign. Both must come back as plain paths, in this order.
	portal.uris = { "file:///tmp/a%20b/Map%C3%A9.unr", "file://localhost/tmp/c%25.unr" };
	EXPECT_TRUE(DesktopPortalAnswers());
	std::unique_ptr<FileChooser> chooser = CreateDesktopFileChooser(nullptr, "x11:1a00007");
	ASSERT_NE(dynamic_cast<PortalFileChooser*>(chooser.get()), nullptr);

	std::unique_ptr<OpenFileDialog> dialog = CreateChooserOpenFileDialog(std::move(chooser));
	dialog->SetTitle("Pick maps");
	dialog->SetMultiSelect(true);
	// The detour through ".." must be resolved before the folder is sent: the portal is expected
	// to see /tmp/games.
	dialog->SetInitialDirectory("/tmp/maps/../games");
	dialog->AddFilter("Maps", "*.unr");
	dialog->AddFilter("Music", "*.umx; *.S3M");
	dialog->AddFilter("All files", "*.*");
	// Filter indices count from 0, so 1 selects "Music", which is checked as currentFilter below.
	dialog->SetFilterIndex(1);
	ASSERT_TRUE(dialog->Show());
	EXPECT_EQ(dialog->GetFilenames(), (std::vector<std::string>{ "/tmp/a b/Map\xC3\xA9.unr", "/tmp/c%.unr" }));
	EXPECT_EQ(dialog->GetFilename(), "/tmp/a b/Map\xC3\xA9.unr");

	std::vector<SeenCall> calls = portal.Calls();
	ASSERT_EQ(calls.size(), 1u);
	const SeenCall& call = calls[0];
	EXPECT_EQ(call.method, "OpenFile");
	EXPECT_EQ(call.parentWindow, "x11:1a00007");
	EXPECT_EQ(call.title, "Pick maps");
	EXPECT_EQ(call.flags, (std::map<std::string, bool>{ { "modal", true }, { "multiple", true } }));
	EXPECT_FALSE(call.strings.at("handle_token").empty());
	// The handle token is the only string option, so an open request carries no current_name.
	EXPECT_EQ(call.strings.size(), 1u);
	// The folder travels as bytes with their terminating zero: "/tmp/games" has 10 characters, and
	// the length 11 takes in the zero.
	EXPECT_EQ(call.currentFolder, std::string("/tmp/games", 11));
	using Filter = std::pair<std::string, std::vector<std::string>>;
	// Each letter turns into a bracket pair of both cases while digits stay, so "*.S3M" gives
	// "*.[sS]3[mM]". "*.*" becomes "*", which also matches names without a dot.
	EXPECT_EQ(call.filters, (std::vector<Filter>{
		{ "Maps", { "*.[uU][nN][rR]" } },
		{ "Music", { "*.[uU][mM][xX]", "*.[sS]3[mM]" } },
		{ "All files", { "*" } } }));
	EXPECT_EQ(call.currentFilter, "Music");
	EXPECT_EQ(fallbackAsked, 0);
}

TEST_F(Portal, SaveAndFolderRequests)
{
	FakePortal portal(bus->address);
	portal.uris = { "file:///home/player/report" };
	std::unique_ptr<SaveFileDialog> save = CreateChooserSaveFileDialog(Chooser());
	save->SetFilename("crash.zip");
	save->SetDefaultExtension("zip");
	ASSERT_TRUE(save->Show());
	// The name the user typed without extension gets the default one.
	EXPECT_EQ(save->GetFilename(), "/home/player/report.zip");

	portal.uris = { "file:///games/Unreal%20Tournament" };
	std::unique_ptr<OpenFolderDialog> folder = CreateChooserOpenFolderDialog(Chooser());
	folder->SetInitialDirectory("/games");
	ASSERT_TRUE(folder->Show());
	EXPECT_EQ(folder->GetSelectedPath(), "/games/Unreal Tournament");

	std::vector<SeenCall> calls = portal.Calls();
	ASSERT_EQ(calls.size(), 2u);
	EXPECT_EQ(calls[0].method, "SaveFile");
	EXPECT_EQ(calls[0].strings["current_name"], "crash.zip");
	// A save request leaves "multiple" out altogether, whereas the folder request below sends it
	// as false.
	EXPECT_EQ(calls[0].flags, (std::map<std::string, bool>{ { "modal", true } }));
	EXPECT_TRUE(calls[0].currentFolder.empty());
	// Choosing a folder has no method of its own: it is OpenFile with the "directory" option set.
	EXPECT_EQ(calls[1].method, "OpenFile");
	EXPECT_EQ(calls[1].flags, (std::map<std::string, bool>{ { "modal", true }, { "directory", true }, { "multiple", false } }));
	EXPECT_EQ(calls[1].currentFolder, std::string("/games", 7));
	EXPECT_TRUE(calls[1].filters.empty());
	EXPECT_EQ(fallbackAsked, 0);
}

TEST_F(Portal, CancelledRequestKeepsThePreviousName)
{
	FakePortal portal(bus->address);
	portal.uris = { "file:///saves/first.zip" };
	std::unique_ptr<SaveFileDialog> dialog = CreateChooserSaveFileDialog(Chooser());
	ASSERT_TRUE(dialog->Show());
	// In the portal protocol response 1 means the user cancelled and 2 that the dialog ended some
	// other way. Both make Show return false without an error.
	for (uint32_t code : { 1u, 2u })
	{
		portal.responseCode = code;
		EXPECT_FALSE(dialog->Show()) << "response " << code;
		EXPECT_EQ(dialog->GetFilename(), "/saves/first.zip") << "response " << code;
	}
	// One accepted request and two refused ones. A cancelled dialog must not bring up the
	// fallback, or the user would be asked twice.
	EXPECT_EQ(portal.Calls().size(), 3u);
	EXPECT_EQ(fallbackAsked, 0);
}

TEST_F(Portal, AnswerUnderAnotherRequestPathStillArrives)
{
	FakePortal portal(bus->address);
	// A chooser that listened only on the request path it expected beforehand would miss this
	// answer.
	portal.behaviour = Behaviour::RespondElsewhere;
	portal.uris = { "file:///x/y.umx" };
	std::unique_ptr<OpenFileDialog> dialog = CreateChooserOpenFileDialog(Chooser());
	ASSERT_TRUE(dialog->Show());
	EXPECT_EQ(dialog->GetFilename(), "/x/y.umx");
}

TEST_F(Portal, CallersWindowsAreServedWhileTheChooserIsOpen)
{
	FakePortal portal(bus->address);
	// The answer comes once the caller's timer ran three times; the delay is
	// only a guard for a chooser that serves nothing while it waits.
	portal.delay = std::chrono::seconds(60);
	portal.uris = { "file:///x/y.umx" };
	// The backend has to be in place before StartTimer and Show, since both the timer and the
	// waiting chooser rely on it.
	DisplayBackend::Set(std::make_unique<widgettest::MemoryBackend>());
	int ticks = 0;
	DisplayBackend::Get()->StartTimer(10, [&] {
		if (++ticks == 3)
			portal.Answer();
	});

	std::unique_ptr<OpenFileDialog> dialog = CreateChooserOpenFileDialog(Chooser());
	ASSERT_TRUE(dialog->Show());
	// The memory backend fires its timers once per ProcessEvents.
	EXPECT_GE(ticks, 3);
}

TEST_F(Portal, AnErrorWhileWaitingClosesTheRequest)
{
	FakePortal portal(bus->address);
	// With no answer coming, the exception from the fifth tick is what ends Show. It has to pass
	// through the chooser's wait to the caller.
	portal.behaviour = Behaviour::Wait;
	DisplayBackend::Set(std::make_unique<widgettest::MemoryBackend>());
	int ticks = 0;
	DisplayBackend::Get()->StartTimer(10, [&] {
		if (++ticks == 5)
			throw std::runtime_error("handler failed");
	});

	std::unique_ptr<OpenFileDialog> dialog = CreateChooserOpenFileDialog(Chooser());
	EXPECT_THROW(dialog->Show(), std::runtime_error);
	// A guard of a minute for the bus to carry the close.
	for (int i = 0; i < 6000 && portal.ClosedRequests().empty(); i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	std::vector<std::string> closed = portal.ClosedRequests();
	ASSERT_EQ(closed.size(), 1u);
	// The token sent with the call is part of the request's object path, which ties the closed
	// request to this very OpenFile call.
	EXPECT_NE(closed[0].find(portal.Calls().at(0).strings.at("handle_token")), std::string::npos) << closed[0];
}

TEST_F(Portal, PortalQuittingWhileOpenIsAnError)
{
	FakePortal portal(bus->address);
	portal.behaviour = Behaviour::Quit;
	std::unique_ptr<OpenFolderDialog> dialog = CreateChooserOpenFolderDialog(Chooser());
	// A plain try block instead of EXPECT_THROW, so that the message can be compared too.
	try
	{
		dialog->Show();
		ADD_FAILURE() << "no error";
	}
	catch (const std::runtime_error& error)
	{
		EXPECT_STREQ(error.what(), "The desktop portal quit while its file chooser was open");
	}
	EXPECT_EQ(dialog->GetSelectedPath(), "");
	// A portal lost after the dialog opened is reported as an error. Only a portal that never took
	// the request leads to the fallback.
	EXPECT_EQ(fallbackAsked, 0);
}

TEST_F(Portal, FallsBackToThePickerWhereThePortalDoesNotAnswer)
{
	struct Case
	{
		const char* what;
		bool portal;
		bool hasFileChooser;
		uint32_t version;
		Behaviour behaviour;
		FileChooserMode mode;
		// How many calls reach the portal before the fallback: 0 where the chooser can tell
		// beforehand, 1 where the portal itself turns the call down.
		size_t callsSeen;
	};
	const Case cases[] = {
		{ "no portal on the bus", false, false, 0, Behaviour::Respond, FileChooserMode::OpenFile, 0 },
		{ "a portal without a file chooser", true, false, 4, Behaviour::Respond, FileChooserMode::SaveFile, 0 },
		{ "a portal too old for folders", true, true, 2, Behaviour::Respond, FileChooserMode::OpenFolder, 0 },
		{ "a portal that refuses the call", true, true, 4, Behaviour::Refuse, FileChooserMode::OpenFile, 1 },
	};
	for (const Case& c : cases)
	{
		// Lives for one pass of the loop, so the portal of one row is gone before the next row
		// begins.
		std::unique_ptr<FakePortal> portal;
		if (c.portal)
		{
			portal = std::make_unique<FakePortal>(bus->address, c.version);
			portal->hasFileChooser = c.hasFileChooser;
			portal->behaviour = c.behaviour;
		}
		// The rows share one fixture object, so the count is cleared by hand.
		fallbackAsked = 0;
		FileChooserRequest request;
		request.mode = c.mode;
		std::optional<std::vector<std::string>> paths = Chooser()->Choose(request);
		EXPECT_EQ(fallbackAsked, 1) << c.what;
		EXPECT_EQ(paths, std::vector<std::string>{ "/from/the/picker" }) << c.what;
		EXPECT_EQ(portal ? portal->Calls().size() : 0u, c.callsSeen) << c.what;
		// True for the first two rows, where the check made up front already fails and the
		// toolkit's picker is chosen directly. The other two rows fall back only inside Choose.
		if (!c.hasFileChooser)
		{
			EXPECT_FALSE(DesktopPortalAnswers()) << c.what;
			std::unique_ptr<FileChooser> chosen = CreateDesktopFileChooser(nullptr, "");
			EXPECT_NE(dynamic_cast<FilePickerChooser*>(chosen.get()), nullptr) << c.what;
		}
	}
}

TEST_F(Portal, WithoutABusTheBackendsPickersFallBack)
{
	qetest::ScratchFolder empty("qe-nobus");
	// The scratch folder holds no socket of that name, so connecting fails.
	setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (empty / "bus").string()).c_str(), 1);
	EXPECT_FALSE(DesktopPortalAnswers());
	unsetenv("DBUS_SESSION_BUS_ADDRESS");
	// Without the address variable, D-Bus clients look for a socket named "bus" in the runtime
	// folder. Pointing that at the empty folder keeps the test off the real session bus of whoever
	// runs it.
	setenv("XDG_RUNTIME_DIR", empty.Path().c_str(), 1);
	EXPECT_FALSE(DesktopPortalAnswers());

	// Through the backend, with no display: the toolkit's picker, whose
	// window cannot open without an installed backend.
	unsetenv("QUORVELWIDGETS_DISPLAY_BACKEND");
	// Kept in a local and not passed to DisplayBackend::Set, so no backend counts as installed
	// when the pickers try to open.
	std::unique_ptr<DisplayBackend> backend = DisplayBackend::CreateFromEnvironment();
	ASSERT_TRUE(backend->IsSDL2());
	std::unique_ptr<SaveFileDialog> save = backend->CreateSaveFileDialog(nullptr);
	ASSERT_NE(save, nullptr);
	save->SetFilename("report.zip");
	EXPECT_THROW(save->Show(), std::runtime_error);
	// The suggested name is not a result: after a failed Show the filename is empty, not
	// "report.zip".
	EXPECT_EQ(save->GetFilename(), "");
	std::unique_ptr<OpenFileDialog> open = backend->CreateOpenFileDialog(nullptr);
	ASSERT_NE(open, nullptr);
	EXPECT_THROW(open->Show(), std::runtime_error);
	std::unique_ptr<OpenFolderDialog> folder = backend->CreateOpenFolderDialog(nullptr);
	ASSERT_NE(folder, nullptr);
	EXPECT_THROW(folder->Show(), std::runtime_error);
	EXPECT_EQ(folder->GetSelectedPath(), "");
}

TEST(PortalConversions, FileUrisBecomePaths)
{
	struct Case
	{
		const char* uri;
		const char* path; // null: an error
	};
	// The errors cover a remote host, another scheme, a missing path, a cut or non-hexadecimal
	// escape, and %00, which would end the path early as a C string.
	const Case cases[] = {
		{ "file:///home/player/UT/System", "/home/player/UT/System" },
		{ "file:///a%20b/%C3%A9t%C3%A9.unr", "/a b/\xC3\xA9t\xC3\xA9.unr" },
		{ "file://localhost/x", "/x" },
		{ "file:///100%25", "/100%" },
		{ "file:///", "/" },
		{ "file://server/share/x", nullptr },
		{ "https://example.com/x", nullptr },
		{ "file:relative", nullptr },
		{ "file://", nullptr },
		{ "file:///bad%2", nullptr },
		{ "file:///bad%zz", nullptr },
		{ "file:///nul%00here", nullptr },
	};
	for (const Case& c : cases)
	{
		if (c.path)
			EXPECT_EQ(PathFromFileUri(c.uri), c.path) << c.uri;
		else
			EXPECT_THROW(PathFromFileUri(c.uri), std::runtime_error) << c.uri;
	}
}

TEST(PortalConversions, PatternsBecomeGlobsOfBothCases)
{
	struct Case
	{
		const char* pattern;
		std::vector<std::string> globs;
	};
	// Semicolons separate patterns, spaces around them are dropped, and a list with nothing in it
	// means all files. Bracket sets are copied unchanged, and a "]" directly after "[" or "[!"
	// belongs to the set: in "[]a]b" the set is "[]a]" and only the b is widened. Bytes outside
	// ASCII stay as they are.
	const Case cases[] = {
		{ "*.zip", { "*.[zZ][iI][pP]" } },
		{ "*.UNR; *.umx", { "*.[uU][nN][rR]", "*.[uU][mM][xX]" } },
		{ "*.*", { "*" } },
		{ "", { "*" } },
		{ ";;", { "*" } },
		{ "save?.[0-9]", { "[sS][aA][vV][eE]?.[0-9]" } },
		{ "[]a]b", { "[]a][bB]" } },
		{ "[!]x]y", { "[!]x][yY]" } },
		{ "\xC3\xA9.txt", { "\xC3\xA9.[tT][xX][tT]" } },
	};
	for (const Case& c : cases)
		EXPECT_EQ(PortalGlobs(c.pattern), c.globs) << c.pattern;
}
