/*
 * Moves the open device to the system's default output when that changes or the current one is
 * lost. It works at most once a second, however often it is called.
 */
#include "audio/openaloutputfollower.h"

#include "core/logger.h"

#include <AL/alext.h>

#include <algorithm>

void OpenALOutputFollower::Check(Clock::time_point now)
{
	if (now < nextCheck)
		return;
	nextCheck = now + std::chrono::seconds(1);

	if (!functions.ReopenDevice)
		return;

	ALCint connected = 1;
	functions.GetIntegerv(device, ALC_CONNECTED, 1, &connected);
	const ALCchar* current = functions.GetString(device, ALC_ALL_DEVICES_SPECIFIER);
	const ALCchar* defaultText = functions.GetString(nullptr, ALC_DEFAULT_ALL_DEVICES_SPECIFIER);
	std::string systemDefault = defaultText ? defaultText : "";

	// Comparing with defaultName keeps a failed move from being repeated every second while the
	// old output still works.
	bool changed = current && !systemDefault.empty() && systemDefault != current && systemDefault != defaultName;
	if (connected)
	{
		reconnectInterval = 1;
		if (!changed)
			return;
	}

	defaultName = systemDefault;

	if (!connected)
	{
		nextCheck = now + std::chrono::seconds(reconnectInterval);
		// While the output stays lost, the waits grow to 1, 2, 4, 8, 16 and then 30 seconds; a
		// connected check resets them.
		reconnectInterval = std::min(reconnectInterval * 2, 30);
	}

	const ALCint attributes[] = { ALC_OUTPUT_LIMITER_SOFT, ALC_TRUE, 0 };
	if (functions.ReopenDevice(device, nullptr, attributes))
	{
		const ALCchar* moved = functions.GetString(device, ALC_ALL_DEVICES_SPECIFIER);
		std::string text = "Audio device: now ";
		text += moved ? moved : "";
		if (!connected)
			text += " (the last one was lost)";
		text += ", system default " + systemDefault;
		LogMessage(text);
	}
}
