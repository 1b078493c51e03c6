#pragma once

// How much the process grows while a piece of code runs: the kernel's peak
// resident size (reset first) against the resident size before the run.

#include <cstdint>
#include <fstream>
#include <string>

namespace qetest
{
	// One "VmRSS:" or "VmHWM:" line of /proc/self/status, in bytes; -1 when
	// it can't be read.
	inline int64_t ProcessStatusBytes(const char* key)
	{
		std::ifstream status("/proc/self/status");
		std::string line;
		const std::string prefix = std::string(key) + ":";
		while (std::getline(status, line))
		{
			if (line.compare(0, prefix.size(), prefix) == 0)
				return std::stoll(line.substr(prefix.size())) * 1024;
		}
		return -1;
	}

	// Resets the peak resident size to the current one; false where the
	// kernel doesn't allow it (the growth can't be measured then).
	inline bool ResetPeakMemory()
	{
		std::ofstream clear("/proc/self/clear_refs");
		clear << "5";
		clear.flush();
		return bool(clear);
	}

	// The bytes the process grew by at its peak while the function ran; -1
	// when that can't be measured.
	template<typename Function>
	int64_t MemoryGrowthDuring(Function&& function)
	{
		if (!ResetPeakMemory())
		{
			function();
			return -1;
		}
		const int64_t before = ProcessStatusBytes("VmRSS");
		function();
		const int64_t peak = ProcessStatusBytes("VmHWM");
		if (before < 0 || peak < 0)
			return -1;
		return peak > before ? peak - before : 0;
	}
}
