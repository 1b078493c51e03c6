#pragma once

#include <AL/alc.h>

#include <functional>
#include <string>

// The ALC calls through which a device follows the system's default output.
// A device fills the table from OpenAL; tests fill it with their own
// functions. Without the reopen call (a library without the extension
// "ALC_SOFT_reopen_device") the device stays where it opened.
struct OpenALDeviceFunctions
{
	std::function<void(ALCdevice* device, ALCenum param, ALCsizei size, ALCint* values)> GetIntegerv;
	std::function<const ALCchar*(ALCdevice* device, ALCenum param)> GetString;
	// Moves an open device, its context, sources and buffers with it, to
	// another output; null when the library cannot.
	std::function<ALCboolean(ALCdevice* device, const ALCchar* name, const ALCint* attributes)> ReopenDevice;

	// The calls of the OpenAL library the program links, with the reopen call
	// when the device offers it.
	static OpenALDeviceFunctions ForDevice(ALCdevice* device);
};

// The text of an OpenAL error code ("AL_INVALID_VALUE", ...; "AL_UNKNOWN_ERROR"
// for a code OpenAL does not define).
std::string GetALErrorName(int error);
