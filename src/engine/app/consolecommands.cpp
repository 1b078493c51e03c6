// Console commands: the engine's fixed table of command words, the "get" and
// "set" of settings and key bindings, map travel by name, and the actor
// look-up of the level by name and class.

#include "app/engine.h"
#include "package/inifile.h"
#include "app/keynames.h"
#include "app/enginehosts.h"

#include "app/engineclasses.h"
#include "app/netclasses.h"
#include "audio/audioclasses.h"
#include "core/errors.h"
#include "core/logger.h"
#include "core/namestring.h"
#include "harrypotter/storyaudiocommands.h"
#include "harrypotter/storygame.h"
#include "harrypotter/storysave.h"
#include "level/actors.h"
#include "level/level.h"
#include "package/packagemanager.h"
#include "package/propertyoffset.h"
#include "package/ufield.h"
#include "render/renderclasses.h"
#include "render/rendersubsystem.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <exception>
#include <string>

namespace
{
	// The key names by key code (the input code's table) as strings.
	const std::string& ConsoleKeyName(uint8_t code)
	{
		static const std::array<std::string, 256> names = [] {
			std::array<std::string, 256> table;
			for (size_t i = 0; i < table.size(); i++)
				table[i] = KeyNames[i];
			return table;
		}();
		return names[code];
	}

	bool IsConsoleBlank(char c)
	{
		return c == ' ' || c == '\t';
	}

	std::string AsciiLower(std::string text)
	{
		for (char& c : text)
		{
			if (c >= 'A' && c <= 'Z')
				c = char(c - 'A' + 'a');
		}
		return text;
	}

	bool EqualsIgnoreAsciiCase(const std::string& a, const std::string& b)
	{
		return a.size() == b.size() && AsciiLower(a) == AsciiLower(b);
	}

	// The word as a decimal integer as the standard conversion reads it
	// (leading blanks, a sign, digits; what follows is ignored); false when it
	// holds no number or one out of range.
	bool ReadDecimal(const std::string& word, int32_t& value)
	{
		const char* start = word.c_str();
		char* end = nullptr;
		errno = 0;
		long number = std::strtol(start, &end, 10);
		if (end == start || errno == ERANGE || number < INT32_MIN || number > INT32_MAX)
			return false;
		value = int32_t(number);
		return true;
	}


	// The command line after its first three words, trimmed of spaces and tabs.
	std::string TextAfterThreeWords(const std::string& line)
	{
		size_t i = 0;
		for (int word = 0; word < 3; word++)
		{
			while (i < line.size() && IsConsoleBlank(line[i]))
				i++;
			while (i < line.size() && !IsConsoleBlank(line[i]))
				i++;
		}
		size_t first = i;
		size_t last = line.size();
		while (first < last && IsConsoleBlank(line[first]))
			first++;
		while (last > first && IsConsoleBlank(line[last - 1]))
			last--;
		return line.substr(first, last - first);
	}

	// The key name of a binding: the key table's spelling for one of its
	// names in any letter case (the bindings are looked up by that spelling),
	// else the word as typed.
	std::string BindingKeyName(const std::string& word)
	{
		for (int code = 0; code < 256; code++)
		{
			const std::string& name = ConsoleKeyName(uint8_t(code));
			if (!name.empty() && EqualsIgnoreAsciiCase(name, word))
				return name;
		}
		return word;
	}

	// The file name without its last extension.
	std::string FileStem(const std::string& fileName)
	{
		size_t dot = fileName.rfind('.');
		return dot == std::string::npos ? fileName : fileName.substr(0, dot);
	}
}

std::string Engine::Hosts::ConsoleCommand(const std::string& command)
{
	uint32_t handledWord = 0;
	return engine->ConsoleCommand(nullptr, command, BitfieldBool(&handledWord, 1));
}

std::string Engine::Hosts::ConsoleCommandFound(const std::string& command, bool& found)
{
	uint32_t handledWord = 0;
	std::string answer = engine->ConsoleCommand(nullptr, command, BitfieldBool(&handledWord, 1));
	found = handledWord != 0;
	return answer;
}

UActor* Engine::FindLevelActor(const NameString& objectName, const NameString& classPath)
{
	if (!Level)
		return nullptr;
	for (UActor* actor : Level->Actors)
	{
		if (actor && actor->Name == objectName && actor->GetQualifiedClassName() == classPath)
			return actor;
	}
	return nullptr;
}

std::string Engine::ResolveClassName(const std::string& text)
{
	// The old client's class name stands for the client's settings: read as
	// the ini reference "ini:Engine.ViewportManager" it would name the key
	// ViewportManager of a section "Engine" that no game has.
	if (text == "windrv.windowsclient")
		return Client ? Client->ConfigName : std::string();
	if (text.size() < 4 || text.compare(0, 4, "ini:") != 0)
		return text;

	size_t dot = text.rfind('.');
	if (dot == std::string::npos || dot < 4)
		ThrowError("Parse error");
	std::string section = text.substr(4, dot - 4);
	std::string key = text.substr(dot + 1);
	if (NameString(section) == NameString("Engine.Engine"))
	{
		if ((key == "GameRenderDevice" || key == "WindowedRenderDevice") && RenderDev)
			return RenderDev->ConfigName;
		if (key == "AudioDevice" && AudioDev)
			return AudioDev->ClassPath;
		if (key == "NetworkDevice" && NetDev)
			return NetDev->ConfigName;
		if (key == "ViewportManager" && Client)
			return Client->ConfigName;
	}
	return Packages->GetIniValue(NameString("system"), NameString(section), NameString(key));
}

namespace
{
	// The subsystem settings object whose class path is the class name,
	// tried in the order render device, audio device, network device, client.
	UObject* SettingsObjectOfClass(Engine& engine, const NameString& className)
	{
		if (engine.RenderDev && className == NameString(engine.RenderDev->ConfigName))
			return engine.RenderDev;
		if (engine.AudioDev && className == NameString(engine.AudioDev->ClassPath))
			return engine.AudioDev;
		if (engine.NetDev && className == NameString(engine.NetDev->ConfigName))
			return engine.NetDev;
		if (engine.Client && className == NameString(engine.Client->ConfigName))
			return engine.Client;
		return nullptr;
	}

	std::string GetConsoleProperty(Engine& engine, const Array<std::string>& words, const std::string& command)
	{
		NameString className(engine.ResolveClassName(words[1]));
		NameString property(words[2]);
		UClass* cls = engine.Packages->FindClass(className);
		if (!cls)
		{
			LogMessage("Could not find class '" + className.ToString() + "': " + command);
			return {};
		}
		if (UObject* settings = SettingsObjectOfClass(engine, className))
			return settings->GetPropertyAsString(property);
		try
		{
			return cls->GetPropertyAsString(property);
		}
		catch (const std::exception&)
		{
			LogMessage("Could not get property '" + property.ToString() + "': " + command);
			return {};
		}
	}

	void SetConsoleProperty(Engine& engine, const Array<std::string>& words, const std::string& command)
	{
		NameString className(engine.ResolveClassName(words[1]));
		NameString property(words[2]);
		const std::string& value = words[3];
		if (engine.LaunchInfo.IsDeusEx() && className == NameString("inputext"))
		{
			std::string keyName = BindingKeyName(words[2]);
			std::string binding = IniSingleLineValue(value);
			engine.KeyBindings[keyName] = binding;
			engine.Packages->SetIniValue(NameString("user"), NameString("Engine.Input"), NameString(keyName), binding);
			return;
		}
		UClass* cls = engine.Packages->FindClass(className);
		if (!cls)
		{
			LogMessage("Could not find class '" + className.ToString() + "': " + command);
			return;
		}
		// The settings objects write the value into the System ini.
		if (UObject* settings = SettingsObjectOfClass(engine, className))
		{
			settings->SetPropertyFromString(property, IniSingleLineValue(value));
			return;
		}
		try
		{
			cls->SetPropertyFromString(property, value);
		}
		catch (const std::exception&)
		{
			LogMessage("Could not set property '" + property.ToString() + "': " + command);
		}
	}
}

std::string Engine::ConsoleCommand(UObject* caller, const std::string& command, BitfieldBool handled)
{
	(void)caller;
	handled = false;
	Array<std::string> words = SplitWords(command);
	if (words.Count == 0)
		return {};
	std::string word = AsciiLower(words[0]);
	const size_t count = words.Count;
	handled = true;

	// The story titles' words: "snap" and "mlod" say nothing, "savegame"
	// saves at once, "getres" lists the resolutions the options page offers,
	// and "open" and "start" also take a save slot file's name.
	if (LaunchInfo.IsHP1OrHP2())
	{
		if (StoryGame::IsSnapOrMlodCommand(words))
			return {};
		if (word == "savegame" && (count == 2 || count == 3))
		{
			int32_t slot = 0;
			if (ReadDecimal(words[1], slot))
				StorySave::SaveGame(slot, count == 3 ? words[2] : std::string());
			return {};
		}
		if (word == "getres")
			return StoryGame::GetResolutionList();
		if ((word == "open" || word == "start") && count == 2)
		{
			URL url(words[1]);
			bool isMap = false;
			for (const std::string& file : Packages->mapFiles)
				isMap = isMap || EqualsIgnoreAsciiCase(FileStem(file), url.Map);
			if (!isMap)
			{
				const std::string load = StorySave::SaveNameToLoadUrl(url.Map);
				if (!load.empty())
				{
					ClientTravel(load, 0, false);
					return {};
				}
			}
		}
	}

	if (word == "exit" || word == "quit")
	{
		QuitRequested = true;
		return {};
	}
	if (word == "timedemo" && count == 2)
	{
		if (Renderer)
			Renderer->ShowTimedemo = words[1] == "1";
		return {};
	}
	if (word == "stat" && count == 2)
	{
		if (Renderer)
		{
			Renderer->ShowRenderStats = words[1] == "render";
			Renderer->ShowAudioStats = words[1] == "audio";
		}
		return {};
	}
	if (word == "collisiondebug" && count == 2)
	{
		if (Renderer)
			Renderer->ShowCollisionDebug = words[1] == "1";
		return {};
	}
	if (word == "dxwindowdebug" && LaunchInfo.IsDeusEx())
	{
		DxWindowDebug = !DxWindowDebug;
		return {};
	}
	if (word == "showlog")
		return {};
	if (word == "getres")
		return ConsoleWindow.GetResolutions ? ConsoleWindow.GetResolutions() : std::string();
	if (word == "getcolordepths")
		return "32 16";
	if (word == "getcurrentres")
	{
		int32_t width = ConsoleWindow.GetPixelWidth ? ConsoleWindow.GetPixelWidth() : 0;
		int32_t height = ConsoleWindow.GetPixelHeight ? ConsoleWindow.GetPixelHeight() : 0;
		return std::to_string(width) + "x" + std::to_string(height);
	}
	if (word == "isfullscreen")
		return ConsoleWindow.IsFullscreen && ConsoleWindow.IsFullscreen() ? "True" : "False";
	if (word == "getcurrentcolordepth")
		return "32";
	if (word == "getping" || word == "getloss")
		return "0";
	if (word == "keyname" && count == 2)
	{
		// A word that is no number has no key name.
		int32_t code = 0;
		if (!ReadDecimal(words[1], code))
			return {};
		return ConsoleKeyName(uint8_t(code & 255));
	}
	if (word == "keybinding" && count == 2)
		return KeyBindings[words[1]];
	if ((word == "open" || word == "start") && count == 2)
	{
		URL url(words[1]);
		for (const std::string& file : Packages->mapFiles)
		{
			if (EqualsIgnoreAsciiCase(FileStem(file), url.Map))
			{
				ClientTravel(url.ToString(), 0, false);
				return {};
			}
		}
		LogMessage("Couldn't find map " + words[1]);
		return {};
	}
	if (word == "switchlevel" && count == 2)
	{
		URL url(words[1]);
		std::string difficulty = url.GetOption("difficulty");
		if (difficulty.empty() && LevelInfo)
			difficulty = LevelInfo->LevelURL.GetOption("difficulty");
		if (difficulty.empty() && GameInfo)
			difficulty = std::to_string(int(GameInfo->Difficulty()));
		if (!difficulty.empty())
			url.AddOption("difficulty=" + difficulty);
		for (const std::string& file : Packages->mapFiles)
		{
			if (EqualsIgnoreAsciiCase(FileStem(file), url.Map))
			{
				if (LevelInfo)
					LevelInfo->NextURL() = url.ToString();
				return {};
			}
		}
		LogMessage("Couldn't find map " + words[1]);
		return {};
	}
	if (word == "savegame" && (count == 2 || count == 3))
	{
		int32_t slot = 0;
		if (!ReadDecimal(words[1], slot))
			return {};
		PendingSaveSlot = slot;
		if (count == 3)
			PendingSaveDescription = words[2];
		return {};
	}
	if (word == "get" && count == 3)
		return GetConsoleProperty(*this, words, command);
	if (word == "set" && count >= 3 && EqualsIgnoreAsciiCase(ResolveClassName(words[1]), "input"))
	{
		std::string keyName = BindingKeyName(words[2]);
		std::string binding = IniSingleLineValue(TextAfterThreeWords(command));
		KeyBindings[keyName] = binding;
		Packages->SetIniValue(NameString("user"), NameString("Engine.Input"), NameString(keyName), binding);
		Packages->SaveIniFiles();
		return {};
	}
	if (word == "set" && count == 4)
	{
		SetConsoleProperty(*this, words, command);
		return {};
	}
	if (word == "setres" && count == 2)
	{
		if (ConsoleWindow.SetResolution)
			ConsoleWindow.SetResolution(words[1]);
		return {};
	}
	if (word == "togglefullscreen")
	{
		bool fullscreen = ConsoleWindow.IsFullscreen && ConsoleWindow.IsFullscreen();
		int32_t width = 0;
		int32_t height = 0;
		if (Client)
		{
			width = fullscreen ? Client->WindowedViewportX : Client->FullscreenViewportX;
			height = fullscreen ? Client->WindowedViewportY : Client->FullscreenViewportY;
		}
		if (ConsoleWindow.ToggleFullscreen)
			ConsoleWindow.ToggleFullscreen(width, height);
		if (Viewport)
		{
			Viewport->X = 0;
			Viewport->Y = 0;
			Viewport->SizeX = width;
			Viewport->SizeY = height;
		}
		return {};
	}
	if (word == "prsq")
		return "mpgameplay";
	if (word == "os")
		return "Windows";
	if (word == "getsplash")
		return SplashFlag ? "true" : "false";
	if (word == "setsplash")
	{
		SplashFlag = true;
		return {};
	}
	if (word == "playavi")
	{
		if (ConsoleWindow.PlayMovie)
			ConsoleWindow.PlayMovie(words);
		else
			PlayMovie(words);
		return {};
	}
	if (word == "flush")
	{
		if (Renderer && ConsoleWindow.FlushRenderDevice)
			ConsoleWindow.FlushRenderDevice();
		return {};
	}

	// The second story title's sound commands: muting the sounds, setting
	// the volumes, pausing and restarting the sounds.
	if (LaunchInfo.IsHP2() && StoryAudio::ExecSoundCommand(words))
		return {};
	// Its persistent actors and the load of a save slot.
	if (LaunchInfo.IsHP2() && StorySave::ExecSaveCommand(words))
		return {};

	if (ExecCommand(words))
		return {};
	LogMessage("Unknown command: " + command);
	handled = false;
	return {};
}
