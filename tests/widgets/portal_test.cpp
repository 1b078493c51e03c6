// The desktop portal's file chooser against a fake portal on a private
// session bus of the test's own, and the fallback to the toolkit's picker
// where no portal answers.

#include "widgets/core/chooserdialogs.h"
#include "widgets/core/filepicker.h"
#include "widgets/window/portal/portalconversions.h"
#include "widgets/window/portal/portalfilechooser.h"

#include "memorybackend.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <dbus/dbus.h>

#include <signal.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace
{
	const char* const PortalName = "org.freedesktop.portal.Desktop";
	const char* const PortalPath = "/org/freedesktop/portal/desktop";
	const char* const ChooserInterface = "org.freedesktop.portal.FileChooser";

	// A dbus-daemon of the test's own, listening in a scratch folder and
	// owning no services.
	class PrivateBus
	{
	public:
		PrivateBus()
		{
			std::ofstream(folder / "bus.conf") << "<busconfig><type>session</type>"
				<< "<listen>unix:dir=" << folder.Path().string() << "</listen>"
				<< "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
				<< "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
			qetest::CommandResult result = qetest::RunCommand("dbus-daemon --config-file='" + (folder / "bus.conf").string() + "' --print-address=1 --print-pid=1 --fork", "");
			std::istringstream lines(result.output);
			std::getline(lines, address);
			lines >> pid;
			if (result.status != 0 || address.empty() || pid <= 0)
				throw std::runtime_error("dbus-daemon did not start: " + result.output);
		}

		~PrivateBus()
		{
			kill(pid, SIGTERM);
		}

		qetest::ScratchFolder folder{ "qe-bus" };
		std::string address;
		pid_t pid = 0;
	};

	// What the fake portal does with a chooser request.
	enum class Behaviour
	{
		Respond,          // accept it, then send the scripted response
		RespondElsewhere, // the same under a request path of its own making
		Refuse,           // answer the call with an error
		Quit,             // accept it, then give up the portal's name
		Wait              // accept it and never answer
	};

	// One chooser call as the fake portal saw it.
	struct SeenCall
	{
		std::string method;
		std::string parentWindow;
		std::string title;
		std::map<std::string, bool> flags;
		std::map<std::string, std::string> strings;
		std::string currentFolder; // the bytes, closing NUL included
		std::vector<std::pair<std::string, std::vector<std::string>>> filters;
		std::string currentFilter;
	};

	std::vector<std::string> Globs(DBusMessageIter* filterStruct)
	{
		std::vector<std::string> globs;
		DBusMessageIter list, item;
		dbus_message_iter_recurse(filterStruct, &list);
		for (; dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_STRUCT; dbus_message_iter_next(&list))
		{
			dbus_message_iter_recurse(&list, &item);
			dbus_uint32_t kind = 99;
			dbus_message_iter_get_basic(&item, &kind);
			dbus_message_iter_next(&item);
			const char* glob = nullptr;
			dbus_message_iter_get_basic(&item, &glob);
			globs.push_back((kind == 0 ? "" : "?kind ") + std::string(glob));
		}
		return globs;
	}

	std::pair<std::string, std::vector<std::string>> ReadFilter(DBusMessageIter* filter)
	{
		DBusMessageIter fields;
		dbus_message_iter_recurse(filter, &fields);
		const char* name = nullptr;
		dbus_message_iter_get_basic(&fields, &name);
		dbus_message_iter_next(&fields);
		return { name, Globs(&fields) };
	}

	SeenCall ReadCall(DBusMessage* message)
	{
		SeenCall call;
		call.method = dbus_message_get_member(message);
		DBusMessageIter args, dict;
		dbus_message_iter_init(message, &args);
		const char* text = nullptr;
		dbus_message_iter_get_basic(&args, &text);
		call.parentWindow = text;
		dbus_message_iter_next(&args);
		dbus_message_iter_get_basic(&args, &text);
		call.title = text;
		dbus_message_iter_next(&args);
		dbus_message_iter_recurse(&args, &dict);
		for (; dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&dict))
		{
			DBusMessageIter entry, value;
			dbus_message_iter_recurse(&dict, &entry);
			const char* key = nullptr;
			dbus_message_iter_get_basic(&entry, &key);
			dbus_message_iter_next(&entry);
			dbus_message_iter_recurse(&entry, &value);
			char* signature = dbus_message_iter_get_signature(&value);
			std::string type = signature;
			dbus_free(signature);
			if (type == "b")
			{
				dbus_bool_t flag = FALSE;
				dbus_message_iter_get_basic(&value, &flag);
				call.flags[key] = flag;
			}
			else if (type == "s")
			{
				dbus_message_iter_get_basic(&value, &text);
				call.strings[key] = text;
			}
			else if (type == "ay")
			{
				DBusMessageIter bytes;
				dbus_message_iter_recurse(&value, &bytes);
				const char* data = nullptr;
				int length = 0;
				dbus_message_iter_get_fixed_array(&bytes, &data, &length);
				call.currentFolder.assign(data, length);
			}
			else if (type == "a(sa(us))")
			{
				DBusMessageIter list;
				dbus_message_iter_recurse(&value, &list);
				for (; dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_STRUCT; dbus_message_iter_next(&list))
					call.filters.push_back(ReadFilter(&list));
			}
			else if (type == "(sa(us))")
			{
				call.currentFilter = ReadFilter(&value).first;
			}
			else
			{
				call.strings[key] = "unexpected type " + type;
			}
		}
		return call;
	}

	// A portal on its own connection and thread: it answers the version
	// query and the chooser calls as scripted, and records what it saw.
	class FakePortal
	{
	public:
		explicit FakePortal(const std::string& address, uint32_t version = 4) : version(version)
		{
			dbus_threads_init_default();
			DBusError error;
			dbus_error_init(&error);
			bus = dbus_connection_open_private(address.c_str(), &error);
			if (!bus || !dbus_bus_register(bus, &error))
				throw std::runtime_error("The fake portal could not connect");
			dbus_connection_set_exit_on_disconnect(bus, FALSE);
			if (dbus_bus_request_name(bus, PortalName, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
				throw std::runtime_error("The fake portal could not own its name");
			thread = std::thread([this] { Serve(); });
		}

		~FakePortal()
		{
			stop = true;
			thread.join();
			// Released before the next test's portal asks for the name.
			dbus_bus_release_name(bus, PortalName, nullptr);
			dbus_connection_close(bus);
			dbus_connection_unref(bus);
		}

		// The script, set before the call.
		Behaviour behaviour = Behaviour::Respond;
		uint32_t responseCode = 0;
		std::vector<std::string> uris;
		std::chrono::milliseconds delay{ 0 };
		// Which interfaces' version it knows: none makes it a portal without
		// a file chooser.
		bool hasFileChooser = true;

		std::vector<SeenCall> Calls()
		{
			std::lock_guard<std::mutex> lock(mutex);
			return calls;
		}

		std::vector<std::string> ClosedRequests()
		{
			std::lock_guard<std::mutex> lock(mutex);
			return closed;
		}

	private:
		void Serve()
		{
			while (!stop)
			{
				dbus_connection_read_write(bus, 10);
				while (DBusMessage* message = dbus_connection_pop_message(bus))
				{
					Handle(message);
					dbus_message_unref(message);
				}
				if (!pendingHandle.empty() && std::chrono::steady_clock::now() >= pendingTime)
				{
					SendResponse();
					pendingHandle.clear();
				}
			}
		}

		void Handle(DBusMessage* message)
		{
			if (dbus_message_is_method_call(message, "org.freedesktop.DBus.Properties", "Get"))
			{
				const char* interfaceName = nullptr;
				const char* property = nullptr;
				dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &interfaceName, DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID);
				if (!hasFileChooser || std::string(interfaceName) != ChooserInterface || std::string(property) != "version")
				{
					Reply(dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_INTERFACE, "No such interface"));
					return;
				}
				DBusMessage* reply = dbus_message_new_method_return(message);
				DBusMessageIter args, variant;
				dbus_message_iter_init_append(reply, &args);
				dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, "u", &variant);
				dbus_message_iter_append_basic(&variant, DBUS_TYPE_UINT32, &version);
				dbus_message_iter_close_container(&args, &variant);
				Reply(reply);
				return;
			}
			if (dbus_message_is_method_call(message, "org.freedesktop.portal.Request", "Close"))
			{
				std::lock_guard<std::mutex> lock(mutex);
				closed.push_back(dbus_message_get_path(message));
				return;
			}
			if (dbus_message_is_method_call(message, ChooserInterface, "OpenFile") || dbus_message_is_method_call(message, ChooserInterface, "SaveFile"))
			{
				SeenCall call = ReadCall(message);
				{
					std::lock_guard<std::mutex> lock(mutex);
					calls.push_back(call);
				}
				if (behaviour == Behaviour::Refuse)
				{
					Reply(dbus_message_new_error(message, DBUS_ERROR_ACCESS_DENIED, "Not today"));
					return;
				}
				std::string sender = dbus_message_get_sender(message);
				std::string handle;
				if (behaviour == Behaviour::RespondElsewhere)
				{
					handle = std::string(PortalPath) + "/request/elsewhere/r" + std::to_string(calls.size());
				}
				else
				{
					std::string client = sender.substr(1);
					for (char& c : client)
						c = c == '.' ? '_' : c;
					handle = std::string(PortalPath) + "/request/" + client + "/" + call.strings["handle_token"];
				}
				DBusMessage* reply = dbus_message_new_method_return(message);
				const char* path = handle.c_str();
				dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID);
				Reply(reply);
				if (behaviour == Behaviour::Quit)
				{
					dbus_bus_release_name(bus, PortalName, nullptr);
				}
				else if (behaviour != Behaviour::Wait)
				{
					pendingHandle = handle;
					pendingSender = sender;
					pendingTime = std::chrono::steady_clock::now() + delay;
				}
			}
		}

		void SendResponse()
		{
			DBusMessage* signal = dbus_message_new_signal(pendingHandle.c_str(), "org.freedesktop.portal.Request", "Response");
			dbus_message_set_destination(signal, pendingSender.c_str());
			DBusMessageIter args, dict, entry, variant, list;
			dbus_message_iter_init_append(signal, &args);
			dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &responseCode);
			dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
			if (responseCode == 0)
			{
				const char* key = "uris";
				dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
				dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
				dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &variant);
				dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &list);
				for (const std::string& uri : uris)
				{
					const char* text = uri.c_str();
					dbus_message_iter_append_basic(&list, DBUS_TYPE_STRING, &text);
				}
				dbus_message_iter_close_container(&variant, &list);
				dbus_message_iter_close_container(&entry, &variant);
				dbus_message_iter_close_container(&dict, &entry);
			}
			dbus_message_iter_close_container(&args, &dict);
			Reply(signal);
		}

		void Reply(DBusMessage* message)
		{
			dbus_connection_send(bus, message, nullptr);
			dbus_connection_flush(bus);
			dbus_message_unref(message);
		}

		DBusConnection* bus = nullptr;
		uint32_t version;
		std::thread thread;
		std::atomic<bool> stop{ false };
		std::mutex mutex;
		std::vector<SeenCall> calls;
		std::vector<std::string> closed;
		std::string pendingHandle;
		std::string pendingSender;
		std::chrono::steady_clock::time_point pendingTime;
	};

	// Records that it was asked and answers with one path.
	class SpyChooser : public FileChooser
	{
	public:
		explicit SpyChooser(int* asked) : asked(asked) {}
		std::optional<std::vector<std::string>> Choose(const FileChooserRequest&) override
		{
			++*asked;
			return std::vector<std::string>{ "/from/the/picker" };
		}
		int* asked;
	};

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
			setenv("DBUS_SESSION_BUS_ADDRESS", bus->address.c_str(), 1);
		}

		void TearDown() override
		{
			DisplayBackend::Set(nullptr);
		}

		// A portal chooser whose fallback only counts.
		std::unique_ptr<FileChooser> Chooser(const std::string& parent = "")
		{
			return std::make_unique<PortalFileChooser>(parent, std::make_unique<SpyChooser>(&fallbackAsked));
		}

		static PrivateBus* bus;
		int fallbackAsked = 0;
	};

	PrivateBus* Portal::bus = nullptr;
}

TEST_F(Portal, OpenFileSendsTheSettingsAndReturnsDecodedPaths)
{
	FakePortal portal(bus->address);
	portal.uris = { "file:///tmp/a%20b/Map%C3%A9.unr", "file://localhost/tmp/c%25.unr" };
	EXPECT_TRUE(DesktopPortalAnswers());
	std::unique_ptr<FileChooser> chooser = CreateDesktopFileChooser(nullptr, "x11:1a00007");
	ASSERT_NE(dynamic_cast<PortalFileChooser*>(chooser.get()), nullptr);

	std::unique_ptr<OpenFileDialog> dialog = CreateChooserOpenFileDialog(std::move(chooser));
	dialog->SetTitle("Pick maps");
	dialog->SetMultiSelect(true);
	dialog->SetInitialDirectory("/tmp/maps/../games");
	dialog->AddFilter("Maps", "*.unr");
	dialog->AddFilter("Music", "*.umx; *.S3M");
	dialog->AddFilter("All files", "*.*");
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
	EXPECT_EQ(call.strings.size(), 1u);
	EXPECT_EQ(call.currentFolder, std::string("/tmp/games", 11));
	using Filter = std::pair<std::string, std::vector<std::string>>;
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
	EXPECT_EQ(calls[0].flags, (std::map<std::string, bool>{ { "modal", true } }));
	EXPECT_TRUE(calls[0].currentFolder.empty());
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
	for (uint32_t code : { 1u, 2u })
	{
		portal.responseCode = code;
		EXPECT_FALSE(dialog->Show()) << "response " << code;
		EXPECT_EQ(dialog->GetFilename(), "/saves/first.zip") << "response " << code;
	}
	EXPECT_EQ(portal.Calls().size(), 3u);
	EXPECT_EQ(fallbackAsked, 0);
}

TEST_F(Portal, AnswerUnderAnotherRequestPathStillArrives)
{
	FakePortal portal(bus->address);
	portal.behaviour = Behaviour::RespondElsewhere;
	portal.uris = { "file:///x/y.umx" };
	std::unique_ptr<OpenFileDialog> dialog = CreateChooserOpenFileDialog(Chooser());
	ASSERT_TRUE(dialog->Show());
	EXPECT_EQ(dialog->GetFilename(), "/x/y.umx");
}

TEST_F(Portal, CallersWindowsAreServedWhileTheChooserIsOpen)
{
	FakePortal portal(bus->address);
	portal.delay = std::chrono::milliseconds(500);
	portal.uris = { "file:///x/y.umx" };
	DisplayBackend::Set(std::make_unique<widgettest::MemoryBackend>());
	int ticks = 0;
	DisplayBackend::Get()->StartTimer(10, [&] { ticks++; });

	std::unique_ptr<OpenFileDialog> dialog = CreateChooserOpenFileDialog(Chooser());
	ASSERT_TRUE(dialog->Show());
	// The memory backend fires its timers once per ProcessEvents; half a
	// second of waiting in 50 ms steps serves it many times.
	EXPECT_GE(ticks, 3);
}

TEST_F(Portal, AnErrorWhileWaitingClosesTheRequest)
{
	FakePortal portal(bus->address);
	portal.behaviour = Behaviour::Wait;
	DisplayBackend::Set(std::make_unique<widgettest::MemoryBackend>());
	int ticks = 0;
	DisplayBackend::Get()->StartTimer(10, [&] {
		if (++ticks == 5)
			throw std::runtime_error("handler failed");
	});

	std::unique_ptr<OpenFileDialog> dialog = CreateChooserOpenFileDialog(Chooser());
	EXPECT_THROW(dialog->Show(), std::runtime_error);
	for (int i = 0; i < 100 && portal.ClosedRequests().empty(); i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	std::vector<std::string> closed = portal.ClosedRequests();
	ASSERT_EQ(closed.size(), 1u);
	EXPECT_NE(closed[0].find(portal.Calls().at(0).strings.at("handle_token")), std::string::npos) << closed[0];
}

TEST_F(Portal, PortalQuittingWhileOpenIsAnError)
{
	FakePortal portal(bus->address);
	portal.behaviour = Behaviour::Quit;
	std::unique_ptr<OpenFolderDialog> dialog = CreateChooserOpenFolderDialog(Chooser());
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
		std::unique_ptr<FakePortal> portal;
		if (c.portal)
		{
			portal = std::make_unique<FakePortal>(bus->address, c.version);
			portal->hasFileChooser = c.hasFileChooser;
			portal->behaviour = c.behaviour;
		}
		fallbackAsked = 0;
		FileChooserRequest request;
		request.mode = c.mode;
		std::optional<std::vector<std::string>> paths = Chooser()->Choose(request);
		EXPECT_EQ(fallbackAsked, 1) << c.what;
		EXPECT_EQ(paths, std::vector<std::string>{ "/from/the/picker" }) << c.what;
		EXPECT_EQ(portal ? portal->Calls().size() : 0u, c.callsSeen) << c.what;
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
	setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (empty / "bus").string()).c_str(), 1);
	EXPECT_FALSE(DesktopPortalAnswers());
	unsetenv("DBUS_SESSION_BUS_ADDRESS");
	setenv("XDG_RUNTIME_DIR", empty.Path().c_str(), 1);
	EXPECT_FALSE(DesktopPortalAnswers());

	// Through the backend, with no display: the toolkit's picker, whose
	// window cannot open without an installed backend.
	unsetenv("QUORVELWIDGETS_DISPLAY_BACKEND");
	std::unique_ptr<DisplayBackend> backend = DisplayBackend::CreateFromEnvironment();
	ASSERT_TRUE(backend->IsSDL2());
	std::unique_ptr<SaveFileDialog> save = backend->CreateSaveFileDialog(nullptr);
	ASSERT_NE(save, nullptr);
	save->SetFilename("report.zip");
	EXPECT_THROW(save->Show(), std::runtime_error);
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
