/*
 * Installs the toolkit's process-wide services in order: the archive loader must be set before the
 * stylesheet is read through it, and shutdown removes only that loader.
 */
#include "launcher/widgettoolkit.h"

#include "launcher/resourceloaderpk3.h"

#include "widgets/core/displaywindow.h"
#include "widgets/core/stylesheettheme.h"
#include "widgets/core/truetypefontsource.h"

void InitWidgetToolkit(const std::string& themeName)
{
	DisplayBackend::Set(DisplayBackend::CreateFromEnvironment());
	ResourceLoader::Set(std::make_unique<ResourceLoaderPK3>());
	// Text is drawn with the archive's fonts through the toolkit's own reader.
	InstallTrueTypeFontSource();
	// If this raises, the backend and the loader set above stay installed.
	std::vector<uint8_t> bytes = ResourceLoader::Get()->ReadAllBytes("theme/Theme.css");
	std::string text(bytes.begin(), bytes.end());
	WidgetTheme::SetTheme(std::make_unique<StylesheetTheme>(text, themeName));
}

void ShutdownWidgetToolkit()
{
	ResourceLoader::Set(nullptr);
}
