/*
 * Prepares a scratch copy of the game for an engine test and reads results back from the running
 * engine. The constructor installs the runtime, edits the copy's ini and packages, and only then
 * makes the Engine and loads Entry, as far as the options ask. LoadEntry works on the Engine that
 * MakeEngine creates, so it can't come first. The window and benchmark variants stop before the
 * Engine and leave that step to their caller.
 */
#include "engineonscratchgame.h"

#include "app/engineclasses.h"
#include "app/engineinstall.h"
#include "level/actor.h"
#include "level/level.h"
#include "native/nativeclasses.h"
#include "native/propertybinding.h"
#include "package/uproperty.h"
#include "package/gamenatives.h"

#include "gamedata.h"
#include "gamelaunch.h"
#include "inilines.h"
#include "standinbotpack.h"

#include <cstdlib>

namespace enginetest
{
	void InstallEngineRuntime()
	{
		InstallEngineSubsystems();
		InstallNativeClasses();
		InstallGameNatives();
		InstallPropertyOffsetBinding();
	}

	ScratchGameOptions EntryGameOptions(bool loadEntry)
	{
		ScratchGameOptions options;
		options.botpack = EntryMapBotpackClasses();
		options.loadEntry = loadEntry;
		return options;
	}

	UActor* FirstActorOfClass(const Engine& engine, const std::string& className)
	{
		for (UActor* actor : engine.Level->Actors)
		{
			// Null slots are skipped. The name must match exactly, so an actor of a derived class
			// is not found.
			if (actor && actor->GetClassName().ToString() == className)
				return actor;
		}
		return nullptr;
	}

	std::vector<std::string> ConsoleMessageLines(const Engine& engine)
	{
		std::vector<std::string> lines;
		UObject* console = engine.Console;
		UProperty* messages = console ? console->GetProperty(NameString("MsgText")) : nullptr;
		if (!messages)
			return lines;
		auto* values = static_cast<uint8_t*>(console->PropertyValueRef(messages));
		// The stride leads from one array element to the next: element 2 starts two strides past
		// the first. The cast is unchecked, so MsgText has to be an array of strings.
		for (int32_t i = 0; i < messages->ArrayDimension; i++)
			lines.push_back(*reinterpret_cast<const std::string*>(values + messages->GetElementStride() * size_t(i)));
		return lines;
	}

	EngineOnScratchGame::EngineOnScratchGame(const std::filesystem::path& realGameFolder, const ScratchGameOptions& options) : scratch(realGameFolder)
	{
		InstallEngineRuntime();
		if (options.plainConsole)
			ReplaceIniLine(scratch.SystemFolder() / "Default.ini", "Console=UTMenu.UTConsole", "Console=Engine.Console");
		if (options.botpack && !options.botpack->empty())
			WriteStandInBotpack(scratch.GameFolder(), *options.botpack);
		// loadEntry makes the Engine even when makeEngine is false, because LoadEntry dereferences
		// it.
		if (options.makeEngine || options.loadEntry)
			MakeEngine();
		if (options.loadEntry)
			LoadEntry();
	}

	void EngineOnScratchGame::MakeEngine()
	{
		engine = std::make_unique<Engine>(UT469dLaunch(scratch.GameFolder()));
	}

	void EngineOnScratchGame::LoadEntry()
	{
		engine->LoadMap(URL("Entry?game=Engine.GameInfo"), {});
	}

	EngineOnScratchGame* BenchmarkScratchGame(const ScratchGameOptions& options)
	{
		// The initialiser runs once, so a null result is kept too: the game folder is not looked
		// up again on later calls.
		static std::unique_ptr<EngineOnScratchGame> game = [&]() -> std::unique_ptr<EngineOnScratchGame> {
			std::optional<std::filesystem::path> real = qetest::UnrealTournamentFolder();
			if (!real)
				return nullptr;
			ScratchGameOptions withoutEngine = options;
			withoutEngine.makeEngine = false;
			withoutEngine.loadEntry = false;
			return std::make_unique<EngineOnScratchGame>(*real, withoutEngine);
		}();
		return game.get();
	}

	namespace
	{
		ScratchGameOptions EntryWindowOptions()
		{
			ScratchGameOptions options = EntryGameOptions();
			options.botpack = RunBotpackClasses();
			options.makeEngine = false;
			return options;
		}
	}

	EntryWindowGame::EntryWindowGame(const std::filesystem::path& realGameFolder, const char* dataName)
		: dataHome(dataName), setup(realGameFolder, EntryWindowOptions())
	{
		// The 1 overwrites a value already set, and the change holds for the whole process.
		setenv("XDG_DATA_HOME", dataHome.Path().c_str(), 1);
		ReplaceIniLine(setup.scratch.SystemFolder() / "Default.ini", "StartupFullscreen=True", "StartupFullscreen=False");
	}

	GameLaunchInfo EntryWindowGame::Launch() const
	{
		GameLaunchInfo launch = UT469dLaunch(setup.scratch.GameFolder());
		launch.Url = "Entry?game=Engine.GameInfo";
		return launch;
	}
}
