#pragma once

#include <dbus/dbus.h>

#include <cstdint>
#include <memory>
#include <string>

// The session bus as the desktop portal's client sees it.

inline constexpr const char* PortalBusName = "org.freedesktop.portal.Desktop";
inline constexpr const char* PortalObjectPath = "/org/freedesktop/portal/desktop";
inline constexpr const char* PortalFileChooserInterface = "org.freedesktop.portal.FileChooser";
inline constexpr const char* PortalRequestInterface = "org.freedesktop.portal.Request";

struct DBusMessageUnref
{
	void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using DBusMessagePtr = std::unique_ptr<DBusMessage, DBusMessageUnref>;

struct DBusConnectionClose
{
	void operator()(DBusConnection* connection) const
	{
		dbus_connection_close(connection);
		dbus_connection_unref(connection);
	}
};
using DBusConnectionPtr = std::unique_ptr<DBusConnection, DBusConnectionClose>;

// DBUS_SESSION_BUS_ADDRESS, else the per-user bus socket in
// XDG_RUNTIME_DIR; empty when there is neither. Never starts a bus.
std::string SessionBusAddress();

// A connection of our own to the session bus, or null when no bus answers.
// Losing it later never ends the process.
DBusConnectionPtr OpenSessionBus();

// The version of the FileChooser interface of the portal on this bus; 0
// when nobody owns the portal's name or its owner has no file chooser.
uint32_t PortalFileChooserVersion(DBusConnection* bus);
