#pragma once

// How much the process's resident memory grows while an action runs, peak
// included: the kernel's high-water mark (VmHWM) is reset by writing "5" to
// /proc/self/clear_refs, and the mark after the action is compared with the
// resident size (VmRSS) before it. Memory the action sets up and gives back
// still counts.

#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace qetest
{
	// A field of /proc/self/status given in kB ("VmRSS", "VmHWM"), in bytes;
	// nothing when it cannot be read.
	inline std::optional<int64_t> ProcessStatusBytes(const std::string& field)
	{
		std::ifstream status("/proc/self/status");
		std::string line;
		const std::string prefix = field + ":";
		while (std::getline(status, line))
		{
			if (line.compare(0, prefix.size(), prefix) == 0)
				return int64_t(std::stoll(line.substr(prefix.size()))) * 1024;
		}
		return std::nullopt;
	}

	// The growth in bytes of the resident memory's peak over its size before
	// the action; nothing when the peak cannot be reset here (no writable
	// /proc/self/clear_refs), so that the caller can skip with the reason.
	inline std::optional<int64_t> PeakMemoryGrowth(const std::function<void()>& action)
	{
		{
			std::ofstream clear("/proc/self/clear_refs");
			if (!clear)
				return std::nullopt;
			clear << "5";
			clear.flush();
			if (!clear)
				return std::nullopt;
		}
		const std::optional<int64_t> before = ProcessStatusBytes("VmRSS");
		action();
		const std::optional<int64_t> peak = ProcessStatusBytes("VmHWM");
		if (!before || !peak)
			return std::nullopt;
		return *peak - *before;
	}
}
