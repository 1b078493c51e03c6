#pragma once

// Small helpers the fuzz targets share: a scratch file of this process that
// holds the input for readers that open files, and a scope that gives back
// the heap objects an input made.

#include "core/gc.h"
#include "core/logger.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fuzz
{
	// With QE_FUZZ_VERBOSE set, the first line of each error an input raised
	// goes to the standard error: to see what a seed reaches.
	inline void Report(const std::exception& e)
	{
		static const bool verbose = std::getenv("QE_FUZZ_VERBOSE") != nullptr;
		if (verbose)
		{
			std::string text = e.what();
			std::fprintf(stderr, "error: %s\n", text.substr(0, text.find('\n')).c_str());
		}
	}

	// A file in the temporary folder named for the process, removed when the
	// process ends normally; Write replaces its bytes.
	class ScratchFile
	{
	public:
		explicit ScratchFile(const std::string& fileName)
		{
			std::filesystem::path folder = std::filesystem::temp_directory_path() / ("qe-fuzz-" + std::to_string(getpid()));
			std::filesystem::create_directories(folder);
			path = folder / fileName;
			Folder() = folder;
			static bool registered = [] { return std::atexit([] { std::error_code ec; std::filesystem::remove_all(Folder(), ec); }) == 0; }();
			(void)registered;
		}

		void Write(const uint8_t* data, size_t size) const
		{
			std::ofstream file(path, std::ios::binary | std::ios::trunc);
			file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
			if (!file.good())
			{
				std::fprintf(stderr, "Could not write %s\n", path.c_str());
				std::abort();
			}
		}

		std::string Path() const { return path.string(); }

	private:
		static std::filesystem::path& Folder()
		{
			static std::filesystem::path folder;
			return folder;
		}

		std::filesystem::path path;
	};

	// The log keeps every line for the life of the process: the lines an input
	// logged go when it ends.
	class LogScope
	{
	public:
		LogScope() = default;
		~LogScope() { Logger::Instance().Clear(); }
		LogScope(const LogScope&) = delete;
		LogScope& operator=(const LogScope&) = delete;
	};

	// The object heap keeps every object for the life of the process. Objects
	// made while the scope lives and referenced by nothing older (the target
	// makes sure of that) are destroyed, newest first, and their blocks given
	// back when it ends, so that a long run does not grow without end.
	class HeapScope
	{
	public:
		HeapScope() : oldest(GC::FirstBlock()) {}
		~HeapScope()
		{
			while (GC::FirstBlock() && GC::FirstBlock() != oldest)
			{
				GCBlock* block = GC::FirstBlock();
				block->Object()->~GCObject();
				GC::Release(block);
			}
		}
		HeapScope(const HeapScope&) = delete;
		HeapScope& operator=(const HeapScope&) = delete;

	private:
		GCBlock* oldest;
	};
}
