#pragma once

// What the launcher tests share: the project theme and fonts, a resource
// loader over the launcher's picture folder, a scratch data folder for the
// settings file (with the application's game discovery behind the Games
// page), and made-up game installs whose executables stand for a
// known release while the fixture lives.

#include "app/gamediscovery.h"
#include "app/gameidentification.h"
#include "launcher/launchersettings.h"
#include "app/sha1.h"
#include "widgets/core/canvasfont.h"
#include "widgets/core/resourceloader.h"
#include "widgets/core/resourceloader_posix.h"
#include "widgets/core/stylesheettheme.h"
#include "widgets/core/truetypefontsource.h"
#include "widgets/core/widgettheme.h"

#include "environment.h"
#include "scratch.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace launchertest
{
	// Pictures from the launcher's folder (the theme's own, "theme/...", from
	// the toolkit's folder above Theme.css, and the message boxes' icons from
	// the theme's icon folder), fonts from the system. A withheld name is
	// missing.
	class FolderResourceLoader : public ResourceLoader
	{
	public:
		explicit FolderResourceLoader(std::set<std::string> withheld = {}) : Withheld(std::move(withheld)) {}

		std::vector<FontFileEntry> LoadFont(const std::string& name) override { return ResourceLoaderPosix().LoadFont(name); }

		std::vector<uint8_t> ReadAllBytes(const std::string& name) override
		{
			std::string folder = name.rfind("theme/", 0) == 0 ? std::filesystem::path(QE_THEME_CSS).parent_path().parent_path().string() : QE_LAUNCHER_ICONS;
			std::ifstream file(folder + "/" + name, std::ios::binary);
			if (!file && name.rfind("theme/", 0) != 0)
				file.open((std::filesystem::path(QE_THEME_CSS).parent_path() / "icons" / name).string(), std::ios::binary);
			if (Withheld.count(name) || !file)
				throw std::runtime_error("Could not load " + name);
			return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
		}

	private:
		std::set<std::string> Withheld;
	};

	inline void InstallToolkitResources(std::set<std::string> withheld = {})
	{
		ResourceLoader::Set(std::make_unique<FolderResourceLoader>(std::move(withheld)));
		std::ifstream file(QE_THEME_CSS);
		std::stringstream text;
		text << file.rdbuf();
		WidgetTheme::SetTheme(std::make_unique<StylesheetTheme>(text.str(), "dark"));
		InstallTrueTypeFontSource();
	}

	inline void RemoveToolkitResources()
	{
		CanvasFontSource::Set(nullptr);
		WidgetTheme::SetTheme(nullptr);
		ResourceLoader::Set(nullptr);
	}

	// XDG_DATA_HOME in a scratch folder while the object lives, and the
	// process-wide launcher settings read afresh from the settings file there
	// (written first when text is given).
	class ScratchSettings
	{
	public:
		explicit ScratchSettings(const std::string& text = {}) : scratch("qe-launcher"), dataHome(scratch.Path())
		{
			// The Games page searches through the application's game discovery.
			InstallLauncherGameDiscovery();
			if (!text.empty())
			{
				std::filesystem::create_directories(scratch.Path() / "QuorvelEngine");
				std::ofstream(File(), std::ios::binary) << text;
			}
			Reload();
		}
		~ScratchSettings()
		{
			LauncherSettings::Get() = LauncherSettings(std::string());
			FoundGames.Clear();
		}
		ScratchSettings(const ScratchSettings&) = delete;
		ScratchSettings& operator=(const ScratchSettings&) = delete;

		std::string File() const { return (scratch.Path() / "QuorvelEngine" / "Settings.json").string(); }
		bool Exists() const { return std::filesystem::exists(File()); }
		// What the file holds now, read as the program reads it.
		LauncherSettings Saved() const { return LauncherSettings(File()); }
		void Reload() { LauncherSettings::Get() = LauncherSettings(GetLauncherSettingsPath()); }

	private:
		qetest::ScratchFolder scratch;
		qetest::ScopedDataHome dataHome;
	};

	// Made-up installs: "<root>/<name>/System/UnrealTournament.exe" with a text
	// of its own, whose digest stands for Unreal Tournament 469d.
	class GameInstalls
	{
	public:
		GameInstalls() : scratch("qe-launcher-games") {}

		std::string Add(const std::string& name)
		{
			std::filesystem::path folder = scratch.Path() / name;
			std::filesystem::create_directories(folder / "System");
			std::filesystem::path exe = folder / "System" / "UnrealTournament.exe";
			std::ofstream(exe, std::ios::binary) << "launcher test executable " << name;
			known.push_back(std::make_unique<ExtraGameDigest>(SHA1File(exe.string()), UnrealTournament469d));
			return folder.string();
		}

		// A folder that holds no game.
		std::string AddEmpty(const std::string& name)
		{
			std::filesystem::create_directories(scratch.Path() / name);
			return (scratch.Path() / name).string();
		}

	private:
		qetest::ScratchFolder scratch;
		std::vector<std::unique_ptr<ExtraGameDigest>> known;
	};

	// A settings file's JSON text with a search list.
	inline std::string SettingsWithFolders(const std::vector<std::string>& folders, int lastSelected, const std::string& renderDevice = "{}")
	{
		std::string list;
		for (const std::string& folder : folders)
			list += (list.empty() ? "\"" : ", \"") + folder + "\"";
		return "{ \"RenderDevice\": " + renderDevice + ", \"Games\": { \"SearchList\": [" + list + "], \"LastSelected\": " + std::to_string(lastSelected) + " } }";
	}
}
