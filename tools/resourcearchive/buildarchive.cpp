// Builds the program's resource archive: a zip file of the entries named on
// the command line. Run by the build.
//
//   buildarchive <archive> <entry>=<file> ...
//
// Entries are stored deflated with a fixed time stamp, so the same inputs give
// the same archive. The archive is written beside the target and renamed over
// it when complete.

#include <minizip/zip.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
	std::vector<uint8_t> ReadFile(const std::string& path)
	{
		std::ifstream in(path, std::ios::binary);
		if (!in)
			throw std::runtime_error("Could not open " + path);
		return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

	void AddEntry(zipFile zip, const std::string& name, const std::vector<uint8_t>& data)
	{
		zip_fileinfo info = {};
		info.tmz_date.tm_year = 2026;
		info.tmz_date.tm_mon = 0;
		info.tmz_date.tm_mday = 1;
		if (zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_BEST_COMPRESSION, 0) != ZIP_OK)
			throw std::runtime_error("Could not add " + name);
		if (!data.empty() && zipWriteInFileInZip(zip, data.data(), unsigned(data.size())) != ZIP_OK)
			throw std::runtime_error("Could not write " + name);
		if (zipCloseFileInZip(zip) != ZIP_OK)
			throw std::runtime_error("Could not finish " + name);
	}
}

int main(int argc, char** argv)
{
	if (argc < 2)
	{
		std::fprintf(stderr, "usage: buildarchive <archive> <entry>=<file> ...\n");
		return 2;
	}
	std::string target = argv[1];
	std::string partial = target + ".tmp";
	zipFile zip = zipOpen64(partial.c_str(), APPEND_STATUS_CREATE);
	if (!zip)
	{
		std::fprintf(stderr, "buildarchive: could not create %s\n", partial.c_str());
		return 1;
	}
	try
	{
		for (int i = 2; i < argc; i++)
		{
			std::string arg = argv[i];
			size_t equals = arg.find('=');
			if (equals == std::string::npos || equals == 0)
				throw std::runtime_error("not an <entry>=<file> pair: " + arg);
			AddEntry(zip, arg.substr(0, equals), ReadFile(arg.substr(equals + 1)));
		}
		if (zipClose(zip, nullptr) != ZIP_OK)
			throw std::runtime_error("Could not finish the archive");
		zip = nullptr;
		std::filesystem::rename(partial, target);
	}
	catch (const std::exception& e)
	{
		if (zip)
			zipClose(zip, nullptr);
		std::remove(partial.c_str());
		std::fprintf(stderr, "buildarchive: %s\n", e.what());
		return 1;
	}
	return 0;
}
