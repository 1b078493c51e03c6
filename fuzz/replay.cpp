// The main of a fuzz target built as a plain program, without libFuzzer (the
// normal and the sanitizer build make one of each target, and CTest runs it as
// fuzz.<target>): every file given, and every file of every folder given, in
// name order, goes to the target's LLVMFuzzerTestOneInput once, after its
// LLVMFuzzerInitialize when it has one. A crash, a sanitizer's finding or an
// abort of the target fails the run as it would fail the fuzzer; a run that
// found no input at all fails too, so that it cannot pass on nothing.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" [[gnu::weak]] int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace
{
	bool Read(const fs::path& path, std::vector<uint8_t>& bytes)
	{
		std::ifstream file(path, std::ios::binary);
		if (!file)
			return false;
		bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
		return !file.bad();
	}
}

int main(int argc, char** argv)
{
	if (argc < 2)
	{
		std::fprintf(stderr, "usage: %s <file or folder>...\n", argv[0]);
		return 2;
	}

	std::vector<fs::path> inputs;
	for (int i = 1; i < argc; i++)
	{
		fs::path given = argv[i];
		std::error_code ec;
		if (fs::is_directory(given, ec))
		{
			std::vector<fs::path> files;
			for (const fs::directory_entry& entry : fs::directory_iterator(given, ec))
			{
				if (entry.is_regular_file(ec))
					files.push_back(entry.path());
			}
			if (ec)
			{
				std::fprintf(stderr, "Could not list %s: %s\n", given.c_str(), ec.message().c_str());
				return 1;
			}
			std::sort(files.begin(), files.end());
			inputs.insert(inputs.end(), files.begin(), files.end());
		}
		else if (fs::is_regular_file(given, ec))
		{
			inputs.push_back(given);
		}
		else
		{
			std::fprintf(stderr, "No file or folder %s\n", given.c_str());
			return 1;
		}
	}
	if (inputs.empty())
	{
		std::fprintf(stderr, "No input in the folders given\n");
		return 1;
	}

	if (LLVMFuzzerInitialize)
		LLVMFuzzerInitialize(&argc, &argv);

	std::vector<uint8_t> bytes;
	for (const fs::path& input : inputs)
	{
		if (!Read(input, bytes))
		{
			std::fprintf(stderr, "Could not read %s\n", input.c_str());
			return 1;
		}
		// The input's own block, sized exactly, as libFuzzer passes it: a read
		// past its end is a heap overflow the address sanitizer sees.
		std::vector<uint8_t> exact(bytes.begin(), bytes.end());
		std::fprintf(stderr, "%s (%zu bytes)\n", input.c_str(), exact.size());
		LLVMFuzzerTestOneInput(exact.data(), exact.size());
	}
	std::printf("%zu inputs ran\n", inputs.size());
	return 0;
}
