#pragma once

#include "audio/openalfunctions.h"

#include <chrono>
#include <string>

// Keeps an OpenAL device on the system's default output: once a second it
// asks whether the device is still connected and which output is the
// default, and moves the device when the default changed or the device was
// lost. A lost device is tried again after 1, 2, 4, 8, 16 and then every 30
// seconds; a changed default whose move failed is not tried again until the
// default changes once more. Nothing is raised; a successful move is logged.
// Called under the device mutex, as every other OpenAL call.
class OpenALOutputFollower
{
public:
	using Clock = std::chrono::steady_clock;

	OpenALOutputFollower(ALCdevice* device, OpenALDeviceFunctions functions) : device(device), functions(std::move(functions)) {}

	void Check(Clock::time_point now);

private:
	ALCdevice* device;
	OpenALDeviceFunctions functions;
	Clock::time_point nextCheck{};
	// The default output last acted on.
	std::string defaultName;
	int reconnectInterval = 1;
};
