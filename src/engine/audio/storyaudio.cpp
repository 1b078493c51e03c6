/*
 * Converts volume bytes to and from settings text, and keeps two independent mute flags that
 * AreSoundsMuted combines, so clearing one does not undo the other.
 */
#include "audio/storyaudio.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
	bool soundsMuted = false;
	bool soundSwitchedOff = false;
}

std::string FormatVolumeByte(uint8_t value)
{
	char text[64];
	std::snprintf(text, sizeof(text), "%f", double(float(value) / 255.0f));
	return text;
}

uint8_t ParseVolumeByte(const std::string& text, uint8_t defaultValue)
{
	const char* start = text.c_str();
	char* end = nullptr;
	// strtof sets errno on a range error but does not clear it, so an old ERANGE would otherwise
	// reject good text.
	errno = 0;
	const float value = std::strtof(start, &end);
	if (end == start || errno == ERANGE || !std::isfinite(value))
		return defaultValue;
	const float clamped = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
	return uint8_t(std::lround(clamped * 255.0f));
}

bool AreSoundsMuted()
{
	return soundsMuted || soundSwitchedOff;
}

void SetSoundsMuted(bool muted)
{
	soundsMuted = muted;
}

void SetSoundSwitchedOff(bool off)
{
	soundSwitchedOff = off;
}

bool IsSoundSwitchedOff()
{
	return soundSwitchedOff;
}
