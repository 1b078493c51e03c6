#pragma once

#include "widgets/core/resourceloader.h"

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
