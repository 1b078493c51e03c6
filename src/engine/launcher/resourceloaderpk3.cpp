#include "launcher/resourceloaderpk3.h"

#include "core/directory.h"
#include "core/errors.h"

#include <minizip/unzip.h>

#include <algorithm>

namespace
{
	// Our own entries are small; a directory record that claims more than this
	// is a damaged archive, not a reason to run out of memory.
	constexpr uint64_t MaxEntrySize = 256ull * 1024 * 1024;
	// An entry is inflated this many bytes at a time.
	constexpr size_t ReadChunk = 1024 * 1024;

	// minizip's case-insensitive name comparison.
	constexpr int IgnoreCase = 2;
}

ResourceLoaderPK3::ResourceLoaderPK3() : ResourceLoaderPK3(Directory::ExeFolder() + ArchiveName)
{
}

ResourceLoaderPK3::ResourceLoaderPK3(const std::string& archivePath)
{
	zip = unzOpen64(archivePath.c_str());
	if (!zip)
		ThrowError(std::string("Could not open ") + ArchiveName);
}

ResourceLoaderPK3::~ResourceLoaderPK3()
{
	if (zip)
		unzClose(zip);
}

std::vector<FontFileEntry> ResourceLoaderPK3::LoadFont(const std::string&)
{
	const char* files[] = { "noto/notosans-regular.ttf", "noto/notosansarmenian-regular.ttf", "noto/notosansgeorgian-regular.ttf" };
	std::vector<FontFileEntry> fonts;
	for (const char* file : files)
	{
		FontFileEntry entry;
		if (!TryReadFile(file, entry.data))
			entry.data.clear();
		fonts.push_back(std::move(entry));
	}
	return fonts;
}

std::vector<uint8_t> ResourceLoaderPK3::ReadAllBytes(const std::string& filename)
{
	std::vector<uint8_t> data;
	if (!TryReadFile(filename, data))
		ThrowError("Could not load " + filename);
	return data;
}

bool ResourceLoaderPK3::TryReadFile(const std::string& filename, std::vector<uint8_t>& data)
{
	data.clear();
	if (unzLocateFile(zip, filename.c_str(), IgnoreCase) != UNZ_OK)
		return false;

	unz_file_info64 info = {};
	if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
		return false;
	if (info.uncompressed_size > MaxEntrySize)
		return false;

	if (unzOpenCurrentFile(zip) != UNZ_OK)
		return false;
	// The directory's size is only a claim: the bytes are taken as they
	// inflate, so a damaged record costs no more memory than its data gives.
	bool ok = true;
	while (data.size() < info.uncompressed_size)
	{
		size_t filled = data.size();
		size_t chunk = size_t(std::min<uint64_t>(info.uncompressed_size - filled, ReadChunk));
		data.resize(filled + chunk);
		int read = unzReadCurrentFile(zip, data.data() + filled, unsigned(chunk));
		if (read <= 0)
		{
			ok = false;
			break;
		}
		data.resize(filled + size_t(read));
	}
	// Nothing may follow the size the directory gave.
	if (ok)
	{
		uint8_t extra;
		ok = unzReadCurrentFile(zip, &extra, 1) == 0;
	}
	// Reports a CRC mismatch once the whole entry was read.
	int closed = unzCloseCurrentFile(zip);
	if (!ok || closed != UNZ_OK)
	{
		data.clear();
		return false;
	}
	return true;
}
