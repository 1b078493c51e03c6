#pragma once

#include <cstdint>
#include <string>

class AudioDevice;

// What the audio subsystem object shares with the second story title's own
// audio code: the volume texts of its settings, the muting of its sounds and
// its music mixer, which that title's code installs.

// The "%f" text of value / 255.
std::string FormatVolumeByte(uint8_t value);
// A float from the start of the text (blanks before it skipped, text after
// it ignored), clamped to 0..1, times 255 and rounded half away from zero;
// the default when nothing converts or the value is not a finite float.
uint8_t ParseVolumeByte(const std::string& text, uint8_t defaultValue);

// Whether the second story title's sounds are silent: muted by its console
// command, or sound switched off in the System ini ([Engine.GameEngine]
// UseSound=False, which the engine passes on at start-up).
bool AreSoundsMuted();
void SetSoundsMuted(bool muted);
void SetSoundSwitchedOff(bool off);
// Sound switched off in the System ini alone (it silences the music too).
bool IsSoundSwitchedOff();

// The second story title's music mixer, advanced once per frame in place of
// the song update. The base plays nothing and gives the volume byte / 255.
class StoryMusicMixer
{
public:
	virtual ~StoryMusicMixer() = default;

	// Hands the mixer to the device on its first call, advances its fades and
	// returns the music volume for the device.
	virtual float UpdateMixer(AudioDevice* /*device*/, uint8_t musicVolume) { return float(musicVolume) / 255.0f; }

	static StoryMusicMixer& Get()
	{
		static StoryMusicMixer none;
		return installed ? *installed : none;
	}
	// Installs a mixer (kept by pointer; null removes it).
	static void Install(StoryMusicMixer* mixer) { installed = mixer; }

private:
	static inline StoryMusicMixer* installed = nullptr;
};
