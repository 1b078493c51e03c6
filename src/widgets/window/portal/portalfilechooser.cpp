/*
 * Shows the desktop's own file chooser through the portal and falls back to another chooser when
 * the portal can't serve the request. CreateDesktopFileChooser wraps the toolkit's picker only if
 * a portal answers. Choose then opens a bus connection for each request, blocks the owner's input
 * and lets PortalRequest subscribe, send the call built by BuildCall and pump both bus and window
 * events until the Response signal arrives. The URIs in that signal become local paths. Broken
 * messages, a lost connection or a portal that quits raise std::runtime_error out of Choose.
 */
#include "widgets/window/portal/portalfilechooser.h"
#include "widgets/window/portal/portalbus.h"
#include "widgets/window/portal/portalconversions.h"

#include "widgets/core/displaywindow.h"
#include "widgets/core/filepicker.h"
#include "widgets/core/filepickermodel.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <utility>

namespace
{
	// How often the caller's windows are served while the chooser is open.
	const int ServeIntervalMilliseconds = 50;
	// How long the portal may take to accept the request.
	const std::chrono::seconds ReplyTimeout(30);

	// The libdbus building calls guarded here return false when memory runs out, hence the one
	// fixed text. The exception leaves BuildCall, whose DBusMessagePtr then releases the
	// half-built message.
	void Check(dbus_bool_t ok)
	{
		if (!ok)
			throw std::runtime_error("Out of memory building a desktop portal request");
	}

	// D-Bus strings must be valid UTF-8, and libdbus treats anything else as a caller's error, so
	// the text is checked before it is appended. The returned pointer is into text and lives only
	// as long as text does.
	const char* Utf8(const std::string& text, const char* what)
	{
		if (!dbus_validate_utf8(text.c_str(), nullptr))
			throw std::runtime_error(std::string("The file picker's ") + what + " is not valid UTF-8");
		return text.c_str();
	}

	void AppendString(DBusMessageIter* iter, const std::string& text, const char* what)
	{
		const char* value = Utf8(text, what);
		Check(dbus_message_iter_append_basic(iter, DBUS_TYPE_STRING, &value));
	}

	// One entry of the options dictionary; fill() appends the variant's value.
	template<typename Fill>
	void AddOption(DBusMessageIter* dict, const char* key, const char* signature, Fill fill)
	{
		DBusMessageIter entry, variant;
		// The containers nest as dictionary entry, then variant, and must be closed in the reverse
		// order. The signature has to describe exactly what fill() appends.
		Check(dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry));
		Check(dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key));
		Check(dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant));
		fill(&variant);
		Check(dbus_message_iter_close_container(&entry, &variant));
		Check(dbus_message_iter_close_container(dict, &entry));
	}

	void AddBoolOption(DBusMessageIter* dict, const char* key, bool value)
	{
		AddOption(dict, key, "b", [&](DBusMessageIter* variant) {
			// libdbus reads a boolean through a pointer to the 32-bit dbus_bool_t, so the address
			// of a C++ bool would not do.
			dbus_bool_t flag = value ? TRUE : FALSE;
			Check(dbus_message_iter_append_basic(variant, DBUS_TYPE_BOOLEAN, &flag));
		});
	}

	void AddStringOption(DBusMessageIter* dict, const char* key, const std::string& value)
	{
		AddOption(dict, key, "s", [&](DBusMessageIter* variant) { AppendString(variant, value, key); });
	}

	// A path as the portal takes it: its bytes with a closing NUL.
	void AddPathOption(DBusMessageIter* dict, const char* key, const std::string& path)
	{
		// Sent as a byte array rather than a string because a Unix path need not be valid UTF-8;
		// it therefore skips the check in Utf8. The length of size() + 1 takes in the NUL that
		// c_str() provides.
		AddOption(dict, key, "ay", [&](DBusMessageIter* variant) {
			DBusMessageIter bytes;
			Check(dbus_message_iter_open_container(variant, DBUS_TYPE_ARRAY, "y", &bytes));
			const char* data = path.c_str();
			Check(dbus_message_iter_append_fixed_array(&bytes, DBUS_TYPE_BYTE, &data, static_cast<int>(path.size() + 1)));
			Check(dbus_message_iter_close_container(variant, &bytes));
		});
	}

	// One filter as (sa(us)): its name and its globs (kind 0).
	void AppendFilter(DBusMessageIter* iter, const FileDialogFilter& filter)
	{
		DBusMessageIter filterStruct, globs;
		Check(dbus_message_iter_open_container(iter, DBUS_TYPE_STRUCT, nullptr, &filterStruct));
		AppendString(&filterStruct, filter.description, "filter description");
		Check(dbus_message_iter_open_container(&filterStruct, DBUS_TYPE_ARRAY, "(us)", &globs));
		for (const std::string& glob : PortalGlobs(filter.pattern))
		{
			DBusMessageIter globStruct;
			dbus_uint32_t kind = 0;
			Check(dbus_message_iter_open_container(&globs, DBUS_TYPE_STRUCT, nullptr, &globStruct));
			Check(dbus_message_iter_append_basic(&globStruct, DBUS_TYPE_UINT32, &kind));
			AppendString(&globStruct, glob, "filter pattern");
			Check(dbus_message_iter_close_container(&globs, &globStruct));
		}
		Check(dbus_message_iter_close_container(&filterStruct, &globs));
		Check(dbus_message_iter_close_container(iter, &filterStruct));
	}

	void AddFilterOptions(DBusMessageIter* dict, const FileChooserRequest& request)
	{
		if (request.filters.empty())
			return;
		AddOption(dict, "filters", "a(sa(us))", [&](DBusMessageIter* variant) {
			DBusMessageIter list;
			Check(dbus_message_iter_open_container(variant, DBUS_TYPE_ARRAY, "(sa(us))", &list));
			for (const FileDialogFilter& filter : request.filters)
				AppendFilter(&list, filter);
			Check(dbus_message_iter_close_container(variant, &list));
		});
		// An index outside the list selects the first filter. The list is not empty here, so index
		// 0 exists.
		int index = request.filterIndex;
		if (index < 0 || index >= static_cast<int>(request.filters.size()))
			index = 0;
		// Repeats the whole filter instead of its index. AppendFilter builds it from the same data
		// as the list entry, so the two are equal.
		AddOption(dict, "current_filter", "(sa(us))", [&](DBusMessageIter* variant) { AppendFilter(variant, request.filters[index]); });
	}

	// Relative folders are resolved against the process's current directory, and "." and ".."
	// parts are folded: "/games/maps/../saves" becomes "/games/saves". If resolving fails, the
	// folder is passed on as given.
	std::string AbsoluteFolder(const std::string& folder)
	{
		std::error_code ec;
		std::filesystem::path path = std::filesystem::absolute(folder, ec);
		return ec ? folder : path.lexically_normal().string();
	}

	// The process id and a counter keep tokens apart within a connection's lifetime and beyond:
	// the first two requests of process 4711 end in "4711_1" and "4711_2". The token becomes an
	// element of an object path, so it may hold only ASCII letters, digits and underscores.
	std::string NewHandleToken()
	{
		static std::atomic<unsigned> counter{ 0 };
		return "quorvel_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
	}

	// The object path the portal gives a request made with this token.
	std::string RequestPath(DBusConnection* bus, const std::string& token)
	{
		// The bus must be registered, as OpenSessionBus leaves it, or there is no unique name to
		// read. The name ":1.42" becomes "1_42", since object paths allow neither ':' nor '.'.
		std::string sender = dbus_bus_get_unique_name(bus);
		if (!sender.empty() && sender[0] == ':')
			sender.erase(0, 1);
		for (char& c : sender)
		{
			if (c == '.')
				c = '_';
		}
		return std::string(PortalObjectPath) + "/request/" + sender + "/" + token;
	}

	void AddMatch(DBusConnection* bus, const std::string& rule)
	{
		DBusError error;
		dbus_error_init(&error);
		// Passing an error makes libdbus wait for the bus to confirm the rule, so the match is in
		// force once this returns.
		dbus_bus_add_match(bus, rule.c_str(), &error);
		if (dbus_error_is_set(&error))
		{
			std::string message = std::string("Could not watch the desktop portal: ") + error.message;
			dbus_error_free(&error);
			throw std::runtime_error(message);
		}
	}

	void AddResponseMatch(DBusConnection* bus, const std::string& path)
	{
		AddMatch(bus, "type='signal',interface='" + std::string(PortalRequestInterface) + "',member='Response',path='" + path + "'");
	}

	DBusMessagePtr BuildCall(const FileChooserRequest& request, const std::string& parentWindow, const std::string& token)
	{
		bool save = request.mode == FileChooserMode::SaveFile;
		// There is no separate method for folders: OpenFolder calls OpenFile and adds the
		// "directory" option below.
		DBusMessagePtr call(dbus_message_new_method_call(PortalBusName, PortalObjectPath, PortalFileChooserInterface, save ? "SaveFile" : "OpenFile"));
		if (!call)
			Check(FALSE);

		DBusMessageIter args, dict;
		// The arguments go in the order the portal's methods define: parent window, title, then
		// the options dictionary.
		dbus_message_iter_init_append(call.get(), &args);
		AppendString(&args, parentWindow, "owner window");
		AppendString(&args, request.title, "title");
		Check(dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict));
		AddStringOption(&dict, "handle_token", token);
		AddBoolOption(&dict, "modal", true);

		std::string folder = request.initialDirectory;
		if (request.mode == FileChooserMode::OpenFolder)
		{
			AddBoolOption(&dict, "directory", true);
			AddBoolOption(&dict, "multiple", false);
		}
		else
		{
			if (!save)
				AddBoolOption(&dict, "multiple", request.multiSelect);
			AddFilterOptions(&dict, request);
			std::filesystem::path proposed(request.filename);
			// Only the last part of the name is proposed; its folder part moves into the start
			// folder. With initial directory "/games" and filename "maps/a.unr", the name is
			// "a.unr" and the folder "/games/maps". An absolute folder part replaces the initial
			// directory altogether.
			if (save && !request.filename.empty())
				AddStringOption(&dict, "current_name", proposed.filename().string());
			if (proposed.has_parent_path())
				folder = (std::filesystem::path(folder) / proposed.parent_path()).string();
		}
		if (!folder.empty())
			AddPathOption(&dict, "current_folder", AbsoluteFolder(folder));
		Check(dbus_message_iter_close_container(&args, &dict));
		return call;
	}

	struct Response
	{
		// Choose takes any code but 0 as no choice, so a Response not yet filled in can't pass for
		// a success.
		uint32_t code = 2;
		std::vector<std::string> uris;
	};

	Response ReadResponse(DBusMessage* signal)
	{
		Response response;
		DBusMessageIter args;
		if (!dbus_message_iter_init(signal, &args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_UINT32)
			throw std::runtime_error("The desktop portal sent a malformed response");
		dbus_message_iter_get_basic(&args, &response.code);
		// A response without a dictionary keeps its code and an empty list, which Choose also
		// turns into no choice.
		if (!dbus_message_iter_next(&args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_ARRAY)
			return response;

		DBusMessageIter dict;
		dbus_message_iter_recurse(&args, &dict);
		// At the end of a container the argument type reads as invalid, which ends this loop and
		// the one over the URIs.
		for (; dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&dict))
		{
			DBusMessageIter entry, variant, list;
			dbus_message_iter_recurse(&dict, &entry);
			if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING)
				continue;
			const char* key = nullptr;
			dbus_message_iter_get_basic(&entry, &key);
			// The order of the tests matters: dbus_message_iter_next moves the entry from its key
			// to its value, and only then can the variant be checked.
			if (std::string(key) != "uris" || !dbus_message_iter_next(&entry) || dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_VARIANT)
				continue;
			dbus_message_iter_recurse(&entry, &variant);
			if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_ARRAY)
				continue;
			dbus_message_iter_recurse(&variant, &list);
			for (; dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_STRING; dbus_message_iter_next(&list))
			{
				const char* uri = nullptr;
				dbus_message_iter_get_basic(&list, &uri);
				// Copied into a std::string, because the text belongs to the message, which is
				// released once it is handled.
				response.uris.push_back(uri);
			}
		}
		return response;
	}

	bool OwnerLeft(DBusMessage* signal)
	{
		const char* name = nullptr;
		const char* oldOwner = nullptr;
		const char* newOwner = nullptr;
		if (!dbus_message_get_args(signal, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &oldOwner, DBUS_TYPE_STRING, &newOwner, DBUS_TYPE_INVALID))
			return false;
		// An empty new owner means that nobody holds the name now. A handover to another owner has
		// a non-empty one and returns false.
		return std::string(name) == PortalBusName && *newOwner == '\0';
	}

	void ServeEvents()
	{
		if (DisplayBackend* backend = DisplayBackend::Get())
			backend->ProcessEvents();
	}

	// One request to the portal, from the call to its Response.
	class PortalRequest
	{
	public:
		explicit PortalRequest(DBusConnection* bus) : bus(bus) {}
		PortalRequest(const PortalRequest&) = delete;
		PortalRequest& operator=(const PortalRequest&) = delete;

		~PortalRequest()
		{
			// A chooser left open by an error goes away with it.
			if (accepted && !response)
			{
				DBusMessagePtr close(dbus_message_new_method_call(PortalBusName, handle.c_str(), PortalRequestInterface, "Close"));
				if (close)
				{
					dbus_message_set_no_reply(close.get(), TRUE);
					dbus_connection_send(bus, close.get(), nullptr);
					dbus_connection_flush(bus);
				}
			}
		}

		// The response, or nothing when the portal refused the call.
		std::optional<Response> Run(const FileChooserRequest& request, const std::string& parentWindow)
		{
			std::string token = NewHandleToken();
			handle = RequestPath(bus, token);
			// Both matches are set before the call is sent. The portal may emit Response as soon
			// as it has the call, and a signal without a matching rule would not be delivered
			// here.
			AddResponseMatch(bus, handle);
			AddMatch(bus, std::string("type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='") + PortalBusName + "'");

			DBusMessagePtr call = BuildCall(request, parentWindow, token);
			// Fills in the serial by which Handle recognises the reply to this call.
			if (!dbus_connection_send(bus, call.get(), &serial))
				throw std::runtime_error("Could not send the request to the desktop portal");
			dbus_connection_flush(bus);

			auto deadline = std::chrono::steady_clock::now() + ReplyTimeout;
			while (!response)
			{
				// The program is asked to end: as a chooser cancelled.
				if (DisplayBackend::LoopsEnded())
					return std::nullopt;
				ServeEvents();
				// Waits up to 50 ms for bus traffic, so with a quiet bus the window events are
				// served about 20 times a second. It only reads into the queue; the loop below
				// takes the messages out.
				if (!dbus_connection_read_write(bus, ServeIntervalMilliseconds))
					throw std::runtime_error("The connection to the desktop portal was lost");
				while (DBusMessagePtr message{ dbus_connection_pop_message(bus) })
				{
					if (!Handle(message.get()))
						return std::nullopt;
				}
				// The 30 seconds apply only until the portal accepts the call. After that the user
				// may keep the chooser open for as long as they like.
				if (!accepted && std::chrono::steady_clock::now() > deadline)
					return std::nullopt;
			}
			// What came in while the chooser was open is served while the
			// caller still keeps it from the owner.
			ServeEvents();
			return response;
		}

	private:
		// False when the portal refused the call.
		bool Handle(DBusMessage* message)
		{
			int type = dbus_message_get_type(message);
			// This is the answer to the method call and carries just the request's path; the
			// user's choice comes later in the Response signal. An error reply makes Run return
			// nothing, which sends Choose to its fallback.
			if (!accepted && dbus_message_get_reply_serial(message) == serial)
			{
				if (type == DBUS_MESSAGE_TYPE_ERROR)
					return false;
				if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN)
				{
					accepted = true;
					const char* path = nullptr;
					if (dbus_message_get_args(message, nullptr, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID) && handle != path)
					{
						// A portal that predates handle tokens names its own.
						handle = path;
						AddResponseMatch(bus, handle);
					}
				}
				return true;
			}
			if (type != DBUS_MESSAGE_TYPE_SIGNAL)
				return true;
			// The path test keeps out the Response of any other request.
			if (dbus_message_is_signal(message, PortalRequestInterface, "Response") && dbus_message_has_path(message, handle.c_str()))
			{
				response = ReadResponse(message);
				return true;
			}
			if (dbus_message_is_signal(message, "org.freedesktop.DBus", "NameOwnerChanged") && OwnerLeft(message))
				throw std::runtime_error("The desktop portal quit while its file chooser was open");
			if (dbus_message_is_signal(message, DBUS_INTERFACE_LOCAL, "Disconnected"))
				throw std::runtime_error("The connection to the desktop portal was lost");
			return true;
		}

		// Not owned. It must outlive this object, since the destructor may still send Close on it.
		DBusConnection* bus;
		// First the path predicted from the token, later the one the portal returned if that
		// differs. Response is matched against it and Close is sent to it.
		std::string handle;
		dbus_uint32_t serial = 0;
		bool accepted = false;
		std::optional<Response> response;
	};
}

PortalFileChooser::PortalFileChooser(DisplayWindow* owner, std::string parentWindow, std::unique_ptr<FileChooser> fallback)
	: owner(owner), parentWindow(std::move(parentWindow)), fallback(std::move(fallback))
{
}

std::optional<std::vector<std::string>> PortalFileChooser::Choose(const FileChooserRequest& request)
{
	// Asks anew on each call, since the portal may have come or gone since this chooser was
	// created.
	DBusConnectionPtr bus = OpenSessionBus();
	uint32_t version = bus ? PortalFileChooserVersion(bus.get()) : 0;
	// Folders need the "directory" option of version 3.
	if (version == 0 || (request.mode == FileChooserMode::OpenFolder && version < 3))
		return fallback ? fallback->Choose(request) : std::nullopt;

	std::optional<Response> response;
	{
		// The owner takes no input until the portal answers, as under the
		// toolkit's own picker; the desktop keeps the chooser above it.
		std::unique_ptr<WindowInputBlock> block = owner ? owner->BlockInput() : nullptr;
		// Declared after the input block and so destroyed before it: if Run throws, a chooser
		// still open is told to close before the owner takes input again.
		PortalRequest portalRequest(bus.get());
		response = portalRequest.Run(request, parentWindow);
	}
	// A refused call or one not accepted in time ends up here. The input block is already gone, so
	// the fallback starts with the owner as it was.
	if (!response)
		return fallback ? fallback->Choose(request) : std::nullopt;
	if (response->code != 0)
		return std::nullopt;

	std::vector<std::string> paths;
	// One URI that is not a local file raises an error for the whole choice; no shortened list is
	// returned.
	for (const std::string& uri : response->uris)
		paths.push_back(PathFromFileUri(uri));
	if (paths.empty())
		return std::nullopt;
	// The list is not empty at this point, so front() is valid and resize(1) can only shorten it.
	// Saving uses the first path alone, with the request's default extension passed along.
	if (request.mode == FileChooserMode::SaveFile)
		paths = { FilePickerModel::WithDefaultExtension(paths.front(), request.defaultExtension) };
	else if (request.mode == FileChooserMode::OpenFolder || !request.multiSelect)
		paths.resize(1);
	return paths;
}

// Opens a connection just for this question and closes it on return.
bool DesktopPortalAnswers()
{
	DBusConnectionPtr bus = OpenSessionBus();
	return bus && PortalFileChooserVersion(bus.get()) > 0;
}

std::unique_ptr<FileChooser> CreateDesktopFileChooser(DisplayWindow* owner, const std::string& parentWindow)
{
	// Made first because both outcomes need it: returned as it is without a portal, or handed over
	// as the portal chooser's fallback.
	std::unique_ptr<FileChooser> picker = std::make_unique<FilePickerChooser>(owner);
	if (!DesktopPortalAnswers())
		return picker;
	return std::make_unique<PortalFileChooser>(owner, parentWindow, std::move(picker));
}
