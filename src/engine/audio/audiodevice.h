#pragma once

// The audio output device that the audio subsystem object owns and drives.
class AudioDevice
{
public:
	virtual ~AudioDevice() = default;
};
