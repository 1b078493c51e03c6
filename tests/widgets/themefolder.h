#pragma once

// The project theme for tests. It names its pictures by their paths in the
// program's resource archive ("theme/images/..."), which are also their paths
// under the toolkit's source folder, the folder above the one of Theme.css.
// While a ThemeFolder lives the current folder is that one, so the default
// resource loader finds the pictures when the theme is built.

#include "widgets/core/stylesheettheme.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace widgettest
{
	class ThemeFolder
	{
	public:
		explicit ThemeFolder(const std::string& themeCss) : Previous(std::filesystem::current_path())
		{
			std::filesystem::current_path(std::filesystem::absolute(themeCss).parent_path().parent_path());
		}
		~ThemeFolder() { std::filesystem::current_path(Previous); }

		ThemeFolder(const ThemeFolder&) = delete;
		ThemeFolder& operator=(const ThemeFolder&) = delete;

	private:
		std::filesystem::path Previous;
	};

	// The project's Theme.css: QE_THEME_CSS where the build names it, else
	// found through QE_SOURCE_DIR, which CTest sets for every test.
	inline std::string ProjectThemePath()
	{
#ifdef QE_THEME_CSS
		return QE_THEME_CSS;
#else
		const char* source = std::getenv("QE_SOURCE_DIR");
		return std::string(source ? source : ".") + "/src/widgets/theme/Theme.css";
#endif
	}

	// The project theme built under the name, with its pictures.
	inline std::unique_ptr<StylesheetTheme> LoadProjectTheme(const std::string& themeName)
	{
		std::string path = ProjectThemePath();
		ThemeFolder folder(path);
		return StylesheetTheme::LoadResource(std::filesystem::absolute(path).string(), themeName);
	}
}
