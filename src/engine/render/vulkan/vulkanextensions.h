#pragma once

#include <volk.h>

#include <cstdint>

// Two extensions newer than Debian's Vulkan headers, declared as the
// registry defines them.

// VK_MSFT_layered_driver: which API a layered driver translates to.
#define QE_VK_MSFT_LAYERED_DRIVER_EXTENSION_NAME "VK_MSFT_layered_driver"
inline constexpr VkStructureType QE_VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_LAYERED_DRIVER_PROPERTIES_MSFT = static_cast<VkStructureType>(1000530000);
enum QeVkLayeredDriverUnderlyingApiMSFT : int32_t
{
	QE_VK_LAYERED_DRIVER_UNDERLYING_API_NONE_MSFT = 0,
	QE_VK_LAYERED_DRIVER_UNDERLYING_API_D3D12_MSFT = 1
};
struct QeVkPhysicalDeviceLayeredDriverPropertiesMSFT
{
	VkStructureType sType;
	void* pNext;
	QeVkLayeredDriverUnderlyingApiMSFT underlyingAPI;
};

// VK_EXT_layer_settings: settings handed to a layer at instance creation.
#define QE_VK_EXT_LAYER_SETTINGS_EXTENSION_NAME "VK_EXT_layer_settings"
inline constexpr VkStructureType QE_VK_STRUCTURE_TYPE_LAYER_SETTINGS_CREATE_INFO_EXT = static_cast<VkStructureType>(1000496000);
inline constexpr int32_t QE_VK_LAYER_SETTING_TYPE_INT32_EXT = 1;
struct QeVkLayerSettingEXT
{
	const char* pLayerName;
	const char* pSettingName;
	int32_t type;
	uint32_t valueCount;
	const void* pValues;
};
struct QeVkLayerSettingsCreateInfoEXT
{
	VkStructureType sType;
	const void* pNext;
	uint32_t settingCount;
	const QeVkLayerSettingEXT* pSettings;
};
