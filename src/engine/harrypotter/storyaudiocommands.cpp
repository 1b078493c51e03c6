// The second story title's sound console commands.

#include "harrypotter/storyaudiocommands.h"

#include "audio/audioclasses.h"
#include "audio/storyaudio.h"
#include "core/namestring.h"

// Returning false for an empty list also protects the read of words[0].
bool StoryAudio::ExecSoundCommand(const Array<std::string>& words)
{
	if (words.Count == 0)
		return false;
	const std::string& command = words[0];
	if (CaseInsensitiveEquals(command, "MUTESOUNDS"))
	{
		SetSoundsMuted(true);
		return true;
	}
	if (CaseInsensitiveEquals(command, "UNMUTESOUNDS"))
	{
		SetSoundsMuted(false);
		return true;
	}
	if (CaseInsensitiveEquals(command, "SETVOLUMES"))
	{
		for (uint64_t i = 1; i < words.Count; i++)
		{
			const std::string& word = words[i];
			// Only the first equals sign splits the word: "sound=0.5" gives key "sound" and value
			// "0.5". A word without one is skipped and the rest are still read.
			const size_t equals = word.find('=');
			UQuorvelAudioDevice* audio = UQuorvelAudioDevice::Running();
			if (equals == std::string::npos || !audio)
				continue;
			const std::string key = word.substr(0, equals);
			const std::string value = word.substr(equals + 1);
			if (CaseInsensitiveEquals(key, "SOUND"))
				audio->SoundVolume = ParseVolumeByte(value, audio->SoundVolume);
			else if (CaseInsensitiveEquals(key, "MUSIC"))
				audio->MusicVolume = ParseVolumeByte(value, audio->MusicVolume);
		}
		// The command counts as handled even when no audio object runs or no word was usable.
		return true;
	}

	// The audio object's own commands compare the whole command text.
	std::string text = words[0];
	// Rebuilds the text with single spaces, so words "A" and "B" become "A B"; the first word
	// keeps its original case.
	for (uint64_t i = 1; i < words.Count; i++)
		text += " " + words[i];
	return UQuorvelAudioDevice::ExecAudioCommand(text);
}

bool HP2::IsSoundDisabled()
{
	return IsSoundSwitchedOff();
}
