#pragma once

#include "widgets/core/resourceloader.h"

#include <cstdint>
#include <string>
#include <vector>

// The toolkit's resource loader over the program's zip archive
// "QuorvelEngine.pk3". Entries are named by their whole path with "/"
// between folders ("theme/Theme.css"), letter case ignored. Nothing is
// cached: every request inflates the entry anew. Main thread only.
class ResourceLoaderPK3 : public ResourceLoader
{
public:
	// The archive beside the program. Raises "Could not open QuorvelEngine.pk3"
	// when it is missing, unreadable or no zip file.
	ResourceLoaderPK3();
	// The archive at that path (UTF-8); the same error when it can't be opened.
	explicit ResourceLoaderPK3(const std::string& archivePath);
	~ResourceLoaderPK3() override;
	ResourceLoaderPK3(const ResourceLoaderPK3&) = delete;
	ResourceLoaderPK3& operator=(const ResourceLoaderPK3&) = delete;

	// Every family is drawn from the three Noto Sans files (Latin and the
	// rest, Armenian, Georgian), in that order, with empty language tags. A
	// missing file gives an entry with no bytes.
	std::vector<FontFileEntry> LoadFont(const std::string& name) override;

	// The entry's bytes; raises "Could not load " + name when it is missing or
	// damaged.
	std::vector<uint8_t> ReadAllBytes(const std::string& filename) override;

	// Fills data with the entry's bytes; false, with data empty, when the
	// entry is missing or can't be inflated whole (its CRC included).
	bool TryReadFile(const std::string& filename, std::vector<uint8_t>& data);

	static constexpr const char* ArchiveName = "QuorvelEngine.pk3";

private:
	void* zip = nullptr;
};
