// The second story title's save console commands ("savepactors" and
// "loadgame") and the save that its scripts queue through the player's
// bQueuedToSaveGame.

#include "harrypotter/storysave.h"

#include "harrypotter/storyenginehost.h"

#include "audio/audioclasses.h"
#include "core/errors.h"
#include "core/logger.h"
#include "core/namestring.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/persistentactors.h"
#include "package/packagemanager.h"
#include "render/renderhost.h"
#include "vm/scripthooks.h"

#include <cstring>

namespace
{
	namespace fs = std::filesystem;

	// The slot of a "loadgame" word: its leading decimal digits; false when
	// it doesn't start with one or the number passes 32 bits.
	bool LeadingSlot(const std::string& word, int32_t& slot)
	{
		if (word.empty() || word[0] < '0' || word[0] > '9')
			return false;
		int64_t value = 0;
		for (char c : word)
		{
			if (c < '0' || c > '9')
				break;
			value = value * 10 + (c - '0');
			if (value > INT32_MAX)
				return false;
		}
		slot = int32_t(value);
		return true;
	}

	std::string SaveFilePath(const PackageManager* packages, int32_t slot)
	{
		const fs::path folder = packages ? packages->saveFolder : fs::path();
		const std::string extension = packages ? packages->SaveExt : std::string("usa");
		return (folder / ("Save" + std::to_string(slot) + "." + extension)).string();
	}
}

bool StorySave::ExecSaveCommand(const Array<std::string>& words)
{
	if (words.Count >= 1 && CaseInsensitiveEquals(words[0], "savepactors"))
	{
		if (ULevelInfo* levelInfo = LevelHost::Get().CurrentLevelInfo())
		{
			const std::string problem = PersistentActors::SavePersistentActors(RenderHost::Get().CurrentLevel(), levelInfo->LevelEnterText());
			if (!problem.empty())
				NotePersistentActorsNotSaved(problem);
		}
		return true;
	}
	if (words.Count >= 2 && CaseInsensitiveEquals(words[0], "loadgame"))
	{
		int32_t slot = 0;
		// A word without a leading digit, or a number past 32 bits, is taken
		// and does nothing.
		if (!LeadingSlot(words[1], slot))
			return true;
		StoryEngineHost& host = StoryEngineHost::Get();
		PackageManager* packages = host.Packages();
		LogMessage("Loading game... filename: " + SaveFilePath(packages, slot));
		if (packages)
			PersistentActors::ResetWorkingFiles(*packages);
		host.ClientTravel("?load=" + std::to_string(slot));
		return true;
	}
	return false;
}

bool StorySave::PerformQueuedSave()
{
	StoryEngineHost& host = StoryEngineHost::Get();
	if (!host.HasViewport())
		return false;
	UActor* player = RenderHost::Get().ViewportActor();
	if (!player)
		return false;
	const NameString queued("bQueuedToSaveGame");
	if (!GetBoolPropertyByName(player, queued))
		return false;

	LogMessage("Saving game...(before call) Filename: " + SaveFilePath(host.Packages(), 0));
	// Cleared before the save starts: a save that fails is not tried again
	// on the next frame.
	const PropertyOffsetAndMask offset = player->GetPropertyDataOffset(queued);
	if (offset.Offset < 0 || uint64_t(offset.Offset) + 4 > player->PropertyData.Size)
		ThrowError("Property offset out of bounds!");
	uint8_t* at = static_cast<uint8_t*>(player->PropertyData.Data) + offset.Offset;
	uint32_t word = 0;
	std::memcpy(&word, at, sizeof(word));
	word &= ~offset.BitMask;
	std::memcpy(at, &word, sizeof(word));

	SaveGame(0, std::string());
	UQuorvelAudioDevice::ExecAudioCommand("RESTARTSOUNDS");
	return true;
}
