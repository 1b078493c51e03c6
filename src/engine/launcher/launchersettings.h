#pragma once

#include "core/array.h"

#include <cstdint>
#include <string>
#include <vector>

enum class RenderDeviceType : int32_t
{
	Vulkan = 0,
	D3D11 = 1,
	D3D12 = 2,
	OpenGL = 3
};

enum class AntialiasMode : int32_t
{
	Off = 0,
	MSAA2x = 1,
	MSAA4x = 2
};

enum class LightMode : int32_t
{
	Normal = 0,
	OneX = 1,
	BrighterActors = 2
};

enum class GammaMode : int32_t
{
	D3D9 = 0,
	XOpenGL = 1
};

// The Discord application id that rich presence names when neither the
// settings nor "--discord-app" give one. It is a made-up number in the form
// of an id (19 digits): no Discord application is registered under it, so
// Discord shows the presence only once the player gives the id of an
// application registered with Discord.
inline constexpr const char* DefaultDiscordApplicationId = "1318712045310640239";

// The launcher's settings that outlive a run, kept in the JSON file
// "QuorvelEngine/Settings.json" in the user's data folder.
class LauncherSettings
{
public:
	// The process-wide instance, read from the file on first use.
	static LauncherSettings& Get();

	// The defaults, then what the settings file says. Reading never fails: a
	// missing file gives the defaults; a file that can't be read or holds no
	// JSON object gives the defaults, and a value of the wrong type or text
	// its own default. Either is logged and kept for the player to be told
	// (TakeLoadProblem), and the file is kept aside under its name with
	// ".bad" added (".bad.2" to ".bad.9" where an earlier run left another
	// file there) before any save can replace it.
	LauncherSettings();
	// The same over a file of the caller's choice (tests, tools).
	explicit LauncherSettings(std::string path);

	// Writes every member to the file, through a temporary file that then
	// replaces it, readable by the user only. Raises the errors of the data
	// folder, of creating its folder and of writing the file.
	void Save();

	struct RenderDeviceSettings
	{
		RenderDeviceType Type = RenderDeviceType::Vulkan;
		bool UseVSync = true;
		AntialiasMode Antialias = AntialiasMode::MSAA4x;
		LightMode Light = LightMode::Normal;
		GammaMode Gamma = GammaMode::D3D9;
		bool GammaCorrectScreenshots = false;
		bool Hdr = false;
		int32_t HdrScale = 128;
		bool Bloom = false;
		int32_t BloomAmount = 128;
		bool UseDebugLayer = false;
	} RenderDevice;

	struct GamesSettings
	{
		// Game folders to examine, in order (UTF-8 paths).
		Array<std::string> SearchList;
		// The index of the game selected last in the launcher; -1 for none.
		int32_t LastSelected = -1;
	} Games;

	struct DiscordSettings
	{
		// The application id of rich presence ("--discord-app" wins over
		// it); empty turns rich presence off.
		std::string ApplicationId = DefaultDiscordApplicationId;
	} Discord;

	// The file this instance reads and writes; empty when the data folder could
	// not be had (Save then raises its error).
	const std::string& Path() const { return path; }

	// What the player is to be told of the reading, once (the launcher shows
	// it when it opens): the settings could not be read, the defaults are
	// used and where the old file was kept; which values were reset; or why
	// none can be kept in this run. Empty when the file was read whole or did
	// not exist; taking it empties it.
	std::string TakeLoadProblem();

private:
	void Load();
	// Tells of a file that gave no settings (the text when it was read) and
	// moves it aside.
	void KeepUnreadFile(const std::string* text, const std::string& fault);
	// Tells of the values that were reset and keeps a copy of the file aside.
	void KeepPartlyReadFile(const std::string& text, const std::vector<std::string>& reset);

	std::string LoadProblem;

	std::string path;
};

// The settings file: the user's data folder joined with "QuorvelEngine/Settings.json".
std::string GetLauncherSettingsPath();
