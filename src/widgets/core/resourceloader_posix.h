#pragma once

#include "widgets/core/resourceloader.h"

#include <string>

// A font file fontconfig chose, and the index of the face in it (0 unless
// the file is a collection).
struct FontFileMatch
{
	std::string Path;
	int FaceIndex = 0;
};

// fontconfig's choice for a pattern in its name syntax, such as "sans-serif"
// or "DejaVu Sans": fontconfig substitutes a font for a name it does not know.
// Raises a runtime error when fontconfig fails or matches no file.
FontFileMatch MatchFontFile(const std::string& patternText);

// The default resource loader: files through POSIX, system fonts through
// fontconfig.
//
// ReadAllBytes takes the path unchanged (relative to the current folder) and
// raises "Could not open <path>" when the file can't be opened (or is a
// folder), "ReadFile failed" when reading fails or ends early.
//
// LoadFont: "system" is fontconfig's choice for "sans-serif", "monospace" its
// choice for "monospace"; any other name reads name + ".ttf" through
// ReadAllBytes. The result is one entry with an empty language.
class ResourceLoaderPosix : public ResourceLoader
{
public:
	std::vector<FontFileEntry> LoadFont(const std::string& name) override;
	std::vector<uint8_t> ReadAllBytes(const std::string& filename) override;
};
