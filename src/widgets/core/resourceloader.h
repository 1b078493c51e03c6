#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The bytes of one font file, with the language it serves (empty: any).
struct FontFileEntry
{
	std::vector<uint8_t> data;
	std::string language;
};

// Supplies font files and other files to the toolkit. One loader is installed
// for the whole process; callers fetch it with Get on each use and keep no
// pointer to it, since it may be replaced at any time.
class ResourceLoader
{
public:
	virtual ~ResourceLoader() = default;

	// The files of a font family, in fallback order.
	virtual std::vector<FontFileEntry> LoadFont(const std::string& name) = 0;

	// The whole file; errors are std::runtime_error.
	virtual std::vector<uint8_t> ReadAllBytes(const std::string& filename) = 0;

	// The installed loader; the default one over the file system until another
	// is set, so there is always one.
	static ResourceLoader* Get();

	// Installs a loader and deletes the previous one. Null puts the default
	// loader back.
	static void Set(std::unique_ptr<ResourceLoader> instance);
};
