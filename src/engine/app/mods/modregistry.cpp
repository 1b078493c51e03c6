#include "app/mods/modregistry.h"

#include "core/commandline.h"
#include "core/logger.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace HP1::Mods
{
	namespace
	{
		const ModInfo ModTable[] = {
			{ "cutscene-skip", true, "HP1", nullptr, nullptr, "Space skips cutscenes" },
			{ "storybook-skip", true, "HP1", nullptr, nullptr, "Space skips storybooks" },
			{ "discord", true, "HP1", nullptr, "--no-discord", "Discord Rich Presence" },
			{ "fast-forward", true, "HP1, HP2", nullptr, nullptr, "hold Shift to run 2.5x as fast" },
			{ "frame-limit", true, "HP1, HP2", nullptr, nullptr, "at most --fps=<n> (60) frames a second" },
			{ "texture-overrides", true, "HP1, HP2", nullptr, nullptr, "Textures/<package>/<group>/<name>.dds packs" },
			{ "free-cam", false, "HP1", nullptr, nullptr, "camera-relative movement and independent mouse orbit" },
			{ "improved-movement", true, "HP1", nullptr, "--classic-movement", "HP2's controls: strafe, move while aiming" },
			{ "splash-skip", true, "HP1, HP2", "--skip-splash", nullptr, "no logo screens at start" },
			{ "intro-skip", false, "HP1", "--skip-intro", nullptr, "New Game goes straight to Lev_Tut1" },
			{ "loading-screen-hold", true, "HP1", nullptr, nullptr, "the loading screen stays up at least 3.5 s" },
		};

		// The states of the run, in table order; empty until the first IsOn.
		std::vector<bool>& States()
		{
			static std::vector<bool> states;
			return states;
		}

		std::string OptionValue(const std::string& option)
		{
			const CommandLine* commandLine = CommandLine::Get();
			return commandLine ? commandLine->GetArg({}, option, {}) : std::string();
		}

		bool SwitchPresent(const char* option)
		{
			const CommandLine* commandLine = CommandLine::Get();
			return option && commandLine && commandLine->HasArg({}, option);
		}

		std::vector<std::string> SplitList(const std::string& list)
		{
			std::vector<std::string> elements;
			size_t start = 0;
			while (true)
			{
				size_t comma = list.find(',', start);
				elements.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
				if (comma == std::string::npos)
					return elements;
				start = comma + 1;
			}
		}
	}

	std::span<const ModInfo> GetModTable()
	{
		return ModTable;
	}

	bool ListContains(const std::string& list, const std::string& name)
	{
		for (const std::string& element : SplitList(list))
		{
			if (element == name)
				return true;
		}
		return false;
	}

	bool ResolveFromCommandLine(const ModInfo& mod)
	{
		std::string on = OptionValue("--mod");
		std::string off = OptionValue("--no-mod");
		if (ListContains(off, mod.id))
			return false;
		if (ListContains(on, mod.id))
			return true;
		if (SwitchPresent(mod.offSwitch))
			return false;
		if (SwitchPresent(mod.onSwitch))
			return true;
		if (ListContains(off, "all"))
			return false;
		if (SwitchPresent("--vanilla"))
			return false;
		if (ListContains(on, "all"))
			return true;
		return mod.defaultOn;
	}

	void CheckModList(const std::string& option)
	{
		std::string value = OptionValue(option);
		if (value.empty())
			return;
		for (const std::string& element : SplitList(value))
		{
			if (element == "all")
				continue;
			bool known = false;
			for (const ModInfo& mod : ModTable)
				known = known || element == mod.id;
			if (!known)
				LogMessage(option + ": no mod named '" + element + "' (--list-mods lists them)");
		}
	}

	bool IsOn(const char* id)
	{
		std::vector<bool>& states = States();
		if (states.empty())
		{
			for (const ModInfo& mod : ModTable)
				states.push_back(ResolveFromCommandLine(mod));
			CheckModList("--mod");
			CheckModList("--no-mod");
		}
		for (size_t i = 0; i < std::size(ModTable); i++)
		{
			if (std::strcmp(ModTable[i].id, id) == 0)
				return states[i];
		}
		LogMessage(std::string("Mods::IsOn: no mod named '") + id + "'");
		return false;
	}

	std::string ListMods()
	{
		std::string text = "Mods: --mod=<id,...> turns them on, --no-mod=<id,...> off (all: every mod), --vanilla turns off every one not named\n";
		// The columns are as wide as their longest entry, and at least 18
		// and 9 wide.
		int idWidth = 18;
		int gamesWidth = 9;
		for (const ModInfo& mod : ModTable)
		{
			idWidth = std::max(idWidth, int(std::strlen(mod.id)));
			gamesWidth = std::max(gamesWidth, int(std::strlen(mod.games)));
		}
		for (const ModInfo& mod : ModTable)
		{
			char line[256];
			std::snprintf(line, sizeof(line), "  %-*s %-*s default %-3s now %-3s %s\n", idWidth, mod.id, gamesWidth, mod.games,
				mod.defaultOn ? "on" : "off", ResolveFromCommandLine(mod) ? "on" : "off", mod.description);
			text += line;
		}
		return text;
	}
}
