#pragma once

#include "core/array.h"

#include <string>

// The second story title's sound console commands and its sound switch.
namespace StoryAudio
{
	// The command's words, the first compared ignoring case: "MUTESOUNDS"
	// and "UNMUTESOUNDS" silence and restore the sound channels (the music
	// plays on); "SETVOLUMES" takes words "sound=<fraction>" and
	// "music=<fraction>" for the running audio object's volumes (words it
	// cannot use are skipped). Those give true; any other command is the
	// audio object's own (pausing and restarting sounds).
	bool ExecSoundCommand(const Array<std::string>& words);
}

namespace HP2
{
	// Sound switched off in the System ini ([Engine.GameEngine]
	// UseSound=False): the same switch that silences the sound channels.
	bool IsSoundDisabled();
}
