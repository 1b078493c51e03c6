// libFuzzer entry point over the resource archive reader: the input is a zip
// archive's bytes, opened as the toolkit opens its archive. Opening must give
// a reader or the reader's error; then every entry the archive lists (the
// first 64), the font files and a name it lacks are read: each gives its
// bytes (no more than the entry cap) or nothing at all, and reading one again gives
// the same. Built and run by tools/fuzz.

#include "fuzzsupport.h"

#include "launcher/resourceloaderpk3.h"

#include <minizip/unzip.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace
{
	constexpr int MaxEntries = 64;
	constexpr size_t MaxEntryBytes = 256u * 1024 * 1024;

	// The names of the archive's entries as minizip lists them, read apart
	// from the reader.
	std::vector<std::string> EntryNames(const std::string& path)
	{
		std::vector<std::string> names;
		unzFile zip = unzOpen64(path.c_str());
		if (!zip)
			return names;
		for (int status = unzGoToFirstFile(zip); status == UNZ_OK && names.size() < MaxEntries; status = unzGoToNextFile(zip))
		{
			char name[512] = {};
			unz_file_info64 info = {};
			if (unzGetCurrentFileInfo64(zip, &info, name, sizeof(name) - 1, nullptr, 0, nullptr, 0) != UNZ_OK)
				break;
			names.push_back(name);
		}
		unzClose(zip);
		return names;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static fuzz::ScratchFile input("Fuzz.pk3");
	input.Write(data, size);
	fuzz::LogScope log;

	std::unique_ptr<ResourceLoaderPK3> loader;
	try
	{
		loader = std::make_unique<ResourceLoaderPK3>(input.Path());
	}
	catch (const std::exception& e)
	{
		fuzz::Report(e);
		return 0;
	}

	std::vector<std::string> names = EntryNames(input.Path());
	names.push_back("qe-no-such-entry.txt");
	for (const std::string& name : names)
	{
		std::vector<uint8_t> bytes;
		bool read = loader->TryReadFile(name, bytes);
		if (bytes.size() > MaxEntryBytes || (!read && !bytes.empty()))
			std::abort();
		// An entry read whole reads the same the second time.
		std::vector<uint8_t> again;
		if (read && (!loader->TryReadFile(name, again) || again != bytes))
			std::abort();
		try
		{
			loader->ReadAllBytes(name);
		}
		catch (const std::exception& e)
		{
			fuzz::Report(e);
		}
	}
	for (const FontFileEntry& font : loader->LoadFont("Noto Sans"))
	{
		if (font.data.size() > MaxEntryBytes)
			std::abort();
	}
	return 0;
}
