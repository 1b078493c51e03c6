#pragma once

#include "widgets/core/widgettheme.h"

#include <memory>
#include <string>

// The theme built from stylesheet text. The same text can carry several
// themes: a selector with a theme class (".dark") counts only for the theme of
// that name, one without counts for every theme. Universal rules define
// custom properties ("--accent: #3060c0"), which values use as
// var(--accent). A value is a boolean (true or false), a number without unit
// (13, -3), a quoted string, an image url(...) loaded through the resource
// loader, or a colour; anything else is ignored. Errors loading an image
// leave the constructor.
class StylesheetTheme : public WidgetTheme
{
public:
	StylesheetTheme(const std::string& text, const std::string& themeName);

	// The theme from a stylesheet file read through the resource loader
	// (for example "theme/Theme.css").
	static std::unique_ptr<StylesheetTheme> LoadResource(const std::string& filename, const std::string& themeName);

	// Declarations that stored nothing: a value that fits no kind, or that
	// became empty when its custom properties were substituted.
	int GetIgnoredDeclarations() const { return IgnoredDeclarations; }

private:
	int IgnoredDeclarations = 0;
};
