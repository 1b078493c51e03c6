/*
 * Times SHA-1 in two ways: over a 64 MB file, reading included, and over a buffer already in
 * memory. The gap between their byte rates shows what file access costs.
 */
#include "app/sha1.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace
{
	// A 64 MB file of random bytes in the temporary folder, made once.
	const std::string& LargeFile()
	{
		static const std::string path = [] {
			// The process id keeps runs at the same time from sharing a file.
			std::string file = (std::filesystem::temp_directory_path() / ("qe-sha1-bench-" + std::to_string(getpid()))).string();
			std::mt19937_64 generator(1);
			std::ofstream out(file, std::ios::binary);
			std::string block(1 << 20, '\0');
			for (int i = 0; i < 64; i++)
			{
				// The block's 1,048,576 bytes divide evenly by 8, so the last copy ends exactly at
				// its end.
				for (size_t j = 0; j < block.size(); j += 8)
				{
					uint64_t value = generator();
					std::memcpy(&block[j], &value, 8);
				}
				out.write(block.data(), (std::streamsize)block.size());
			}
			return file;
		}();
		return path;
	}

	struct RemoveAtExit
	{
		~RemoveAtExit() { std::remove(LargeFile().c_str()); }
	} removeAtExit;

	void SHA1File64MB(benchmark::State& state)
	{
		const std::string& file = LargeFile();
		for (auto _ : state)
		{
			std::string digest = SHA1File(file);
			benchmark::DoNotOptimize(digest);
		}
		state.SetBytesProcessed((int64_t)state.iterations() * (64 << 20));
	}
	BENCHMARK(SHA1File64MB)->Unit(benchmark::kMillisecond);

	// The compression alone, on bytes already in memory.
	void SHA1InMemory(benchmark::State& state)
	{
		std::string bytes((size_t)state.range(0), 'x');
		for (auto _ : state)
		{
			sha1::SHA1 hash;
			hash.Add(bytes.data(), bytes.size());
			uint8_t digest[20];
			hash.Final(digest);
			benchmark::DoNotOptimize(digest);
		}
		state.SetBytesProcessed((int64_t)state.iterations() * state.range(0));
	}
	// 64 bytes fill one SHA-1 block and padding adds a second, so fixed costs weigh heavily; at 1
	// MiB, 16,384 data blocks hide them.
	BENCHMARK(SHA1InMemory)->Arg(64)->Arg(1 << 20);
}
