#pragma once

// Points the Vulkan loader at Mesa's software driver (lavapipe) alone, by
// its manifest in the system's driver folders; false when it is not there.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qetest
{
	inline bool PointVulkanAtLavapipe()
	{
		for (const char* folder : { "/usr/share/vulkan/icd.d", "/etc/vulkan/icd.d" })
		{
			std::error_code ec;
			for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
			{
				if (entry.path().filename().string().rfind("lvp_icd", 0) == 0)
				{
					setenv("VK_ICD_FILENAMES", entry.path().c_str(), 1);
					return true;
				}
			}
		}
		return false;
	}
}
