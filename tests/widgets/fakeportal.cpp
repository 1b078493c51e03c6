/*
 * Plays the desktop portal's file chooser on a bus of its own, so that a client's D-Bus calls can
 * be recorded and answered as a test dictates. PrivateBus starts the daemon whose address a
 * FakePortal then connects to. One thread runs Serve, which hands incoming messages to Handle and,
 * once a request is due, sends its outcome through SendResponse. The recorded calls and closed
 * requests are shared with the test's thread under the mutex.
 */
#include "fakeportal.h"

#include <signal.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace
{
	const char* const PortalName = "org.freedesktop.portal.Desktop";
	const char* const PortalPath = "/org/freedesktop/portal/desktop";
	const char* const ChooserInterface = "org.freedesktop.portal.FileChooser";

	using widgettest::SeenCall;

	// Expects the iterator on an a(us) array. Kind 0 is a glob and is kept as it is, another kind
	// is marked: (0, "*.png") gives "*.png", (1, "image/png") gives "?kind image/png".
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

	// Expects the iterator on a (sa(us)) struct; stepping past the name leaves the inner iterator
	// on the array that Globs enters.
	std::pair<std::string, std::vector<std::string>> ReadFilter(DBusMessageIter* filter)
	{
		DBusMessageIter fields;
		dbus_message_iter_recurse(filter, &fields);
		const char* name = nullptr;
		dbus_message_iter_get_basic(&fields, &name);
		dbus_message_iter_next(&fields);
		return { name, Globs(&fields) };
	}

	// The arguments are read in their fixed order: parent window, title, options. Options are
	// sorted by D-Bus type, not by key, so a byte array becomes the current folder whatever its
	// key. The strings read belong to the message and are copied before Serve releases it.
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
			// libdbus allocates the signature for the caller, so it is copied and given back with
			// dbus_free.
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
				// The explicit length keeps a terminating zero the client sent: "/tmp" with its
				// terminator is stored as 5 bytes.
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
				// Recorded instead of skipped, so that a test comparing the strings notices it.
				call.strings[key] = "unexpected type " + type;
			}
		}
		return call;
	}
}

namespace widgettest
{
	PrivateBus::PrivateBus()
	{
		// The temporary stream closes at the end of this statement, so the file is complete before
		// the daemon reads it.
		std::ofstream(folder / "bus.conf") << "<busconfig><type>session</type>"
			<< "<listen>unix:dir=" << folder.Path().string() << "</listen>"
			<< "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
			<< "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
		qetest::CommandResult result = qetest::RunCommand("dbus-daemon --config-file='" + (folder / "bus.conf").string() + "' --print-address=1 --print-pid=1 --fork", "");
		std::istringstream lines(result.output);
		// The address is the first line of output, the process id follows it.
		std::getline(lines, address);
		lines >> pid;
		// A pid of 0 or below must not get as far as kill, which would take it for a group of
		// processes.
		if (result.status != 0 || address.empty() || pid <= 0)
			throw std::runtime_error("dbus-daemon did not start: " + result.output);
	}

	PrivateBus::~PrivateBus()
	{
		kill(pid, SIGTERM);
	}

	FakePortal::FakePortal(const std::string& address, uint32_t version) : version(version)
	{
		// The connection is set up on the constructing thread and then used on the serving one.
		dbus_threads_init_default();
		DBusError error;
		dbus_error_init(&error);
		// A private connection is not shared with other users of libdbus in this process, and has
		// to be closed explicitly before its last reference goes.
		bus = dbus_connection_open_private(address.c_str(), &error);
		if (!bus || !dbus_bus_register(bus, &error))
			throw std::runtime_error("The fake portal could not connect");
		dbus_connection_set_exit_on_disconnect(bus, FALSE);
		// Without queueing, a name that is already taken fails here at once instead of waiting for
		// its owner to leave.
		if (dbus_bus_request_name(bus, PortalName, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
			throw std::runtime_error("The fake portal could not own its name");
		// Started last, when the connection is ready and the name is owned.
		thread = std::thread([this] { Serve(); });
	}

	FakePortal::~FakePortal()
	{
		// Serve uses the connection, so its thread has to end before anything is released.
		stop = true;
		thread.join();
		// Released before the next test's portal asks for the name.
		dbus_bus_release_name(bus, PortalName, nullptr);
		dbus_connection_close(bus);
		dbus_connection_unref(bus);
	}

	std::vector<SeenCall> FakePortal::Calls()
	{
		std::lock_guard<std::mutex> lock(mutex);
		return calls;
	}

	std::vector<std::string> FakePortal::ClosedRequests()
	{
		std::lock_guard<std::mutex> lock(mutex);
		return closed;
	}

	void FakePortal::Serve()
	{
		while (!stop)
		{
			// The 10 ms limit bounds how late an idle loop notices stop, answerNow or a due
			// response.
			dbus_connection_read_write(bus, 10);
			while (DBusMessage* message = dbus_connection_pop_message(bus))
			{
				Handle(message);
				dbus_message_unref(message);
			}
			if (!pendingHandle.empty() && (answerNow || std::chrono::steady_clock::now() >= pendingTime))
			{
				SendResponse();
				// An empty handle means nothing is pending, so each request is answered at most
				// once.
				pendingHandle.clear();
				responsesSent++;
			}
		}
	}

	// Runs on the serving thread. Messages that match none of the cases, such as the bus's own
	// signals, are dropped.
	void FakePortal::Handle(DBusMessage* message)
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
			// Only noted by its object path; a pending response stays pending.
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
				// A path without the client's token, numbered by the calls so far, which the
				// client can learn only from the reply.
				handle = std::string(PortalPath) + "/request/elsewhere/r" + std::to_string(calls.size());
			}
			else
			{
				// The path follows from the caller's unique name and token: ":1.42" with token
				// "t1" ends in "/request/1_42/t1".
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
				// The reply has gone out, but the name's owner vanishes and no response will
				// follow.
				dbus_bus_release_name(bus, PortalName, nullptr);
			}
			else
			{
				pendingHandle = handle;
				pendingSender = sender;
				// With Wait the time never comes, so only answerNow releases the response.
				pendingTime = behaviour == Behaviour::Wait ? std::chrono::steady_clock::time_point::max() : std::chrono::steady_clock::now() + delay;
			}
		}
	}

	void FakePortal::SendResponse()
	{
		DBusMessage* signal = dbus_message_new_signal(pendingHandle.c_str(), "org.freedesktop.portal.Request", "Response");
		dbus_message_set_destination(signal, pendingSender.c_str());
		DBusMessageIter args, dict, entry, variant, list;
		dbus_message_iter_init_append(signal, &args);
		dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &responseCode);
		dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
		// Other codes carry an empty dictionary. The nested containers have to be closed innermost
		// first.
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

	// Takes over the caller's reference, for signals as well as replies. The flush writes the
	// message out before Serve goes on.
	void FakePortal::Reply(DBusMessage* message)
	{
		dbus_connection_send(bus, message, nullptr);
		dbus_connection_flush(bus);
		dbus_message_unref(message);
	}
}
