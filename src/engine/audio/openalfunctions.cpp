/*
 * Builds the table of ALC calls used to follow the default output, and turns OpenAL error codes
 * into text for messages.
 */
#include "audio/openalfunctions.h"

#include <AL/al.h>

namespace
{
	using ReopenDeviceFunction = ALCboolean (*)(ALCdevice* device, const ALCchar* name, const ALCint* attributes);
}

OpenALDeviceFunctions OpenALDeviceFunctions::ForDevice(ALCdevice* device)
{
	OpenALDeviceFunctions functions;
	functions.GetIntegerv = alcGetIntegerv;
	functions.GetString = alcGetString;
	if (alcIsExtensionPresent(device, "ALC_SOFT_reopen_device"))
	{
		// The reopen call is an extension, so its address is looked up at run time. If either step
		// fails, the entry stays empty, which the follower tests before using it.
		auto reopen = reinterpret_cast<ReopenDeviceFunction>(alcGetProcAddress(device, "alcReopenDeviceSOFT"));
		if (reopen)
			functions.ReopenDevice = reopen;
	}
	return functions;
}

std::string GetALErrorName(int error)
{
	switch (error)
	{
	case AL_NO_ERROR: return "AL_NO_ERROR";
	case AL_INVALID_NAME: return "AL_INVALID_NAME";
	case AL_INVALID_ENUM: return "AL_INVALID_ENUM";
	case AL_INVALID_VALUE: return "AL_INVALID_VALUE";
	case AL_INVALID_OPERATION: return "AL_INVALID_OPERATION";
	case AL_OUT_OF_MEMORY: return "AL_OUT_OF_MEMORY";
	default: return "AL_UNKNOWN_ERROR";
	}
}
