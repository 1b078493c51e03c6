/*
 * Finds the session bus, opens a private connection to it and asks the desktop portal which
 * version of its file chooser interface it offers. OpenSessionBus gets its address from
 * SessionBusAddress, and PortalFileChooserVersion then works on the registered connection.
 * Failures come back as an empty address, a null connection or version 0, and the libdbus error
 * text is dropped.
 */
#include "widgets/window/portal/portalbus.h"

#include <sys/stat.h>

#include <cstdlib>

namespace
{
	// Pairs dbus_error_init with dbus_error_free on each return path; operator& lets it stand
	// where libdbus wants a DBusError*.
	class ScopedError
	{
	public:
		ScopedError() { dbus_error_init(&error); }
		~ScopedError() { dbus_error_free(&error); }
		ScopedError(const ScopedError&) = delete;
		ScopedError& operator=(const ScopedError&) = delete;

		DBusError* operator&() { return &error; }
		bool IsSet() const { return dbus_error_is_set(&error); }

	private:
		DBusError error;
	};

	// How long a portal may take to say what it is.
	const int QueryTimeoutMilliseconds = 2000;
}

std::string SessionBusAddress()
{
	const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
	if (address && *address)
		return address;
	const char* runtime = std::getenv("XDG_RUNTIME_DIR");
	if (!runtime || *runtime != '/')
		return {};
	std::string socket = std::string(runtime) + "/bus";
	struct stat info;
	if (stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
		return {};
	// With XDG_RUNTIME_DIR=/run/user/1000 this gives "unix:path=/run/user/1000/bus".
	return "unix:path=" + socket;
}

DBusConnectionPtr OpenSessionBus()
{
	std::string address = SessionBusAddress();
	if (address.empty())
		return nullptr;

	dbus_threads_init_default();
	ScopedError error;
	DBusConnection* raw = dbus_connection_open_private(address.c_str(), &error);
	if (!raw)
		return nullptr;
	// Owned from here on, so a failed registration below also closes the private connection.
	DBusConnectionPtr bus(raw);
	dbus_connection_set_exit_on_disconnect(raw, FALSE);
	if (!dbus_bus_register(raw, &error))
		return nullptr;
	return bus;
}

uint32_t PortalFileChooserVersion(DBusConnection* bus)
{
	ScopedError error;
	if (!dbus_bus_name_has_owner(bus, PortalBusName, &error) || error.IsSet())
		return 0;

	DBusMessagePtr call(dbus_message_new_method_call(PortalBusName, PortalObjectPath, "org.freedesktop.DBus.Properties", "Get"));
	if (!call)
		return 0;
	const char* interfaceName = PortalFileChooserInterface;
	const char* property = "version";
	if (!dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &interfaceName, DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID))
		return 0;

	DBusMessagePtr reply(dbus_connection_send_with_reply_and_block(bus, call.get(), QueryTimeoutMilliseconds, &error));
	if (!reply)
		return 0;

	DBusMessageIter args;
	DBusMessageIter variant;
	if (!dbus_message_iter_init(reply.get(), &args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_VARIANT)
		return 0;
	dbus_message_iter_recurse(&args, &variant);
	// dbus_message_iter_get_basic writes by the wire type, so the type is checked before reading
	// into a 32-bit variable.
	if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_UINT32)
		return 0;
	dbus_uint32_t version = 0;
	dbus_message_iter_get_basic(&variant, &version);
	return version;
}
