/*
 * Brings up a Vulkan instance and records what its physical devices offer. The builder gathers
 * versions, extensions and the debug wish; its Create hands them to the VulkanInstance
 * constructor, which starts the shader compiler, loads Vulkan and runs CreateInstance. That picks
 * layers and extensions, tries the API versions in order, attaches the debug messenger and ends by
 * reading the devices. A failure on the way releases what was made and is thrown on. The debug
 * callback keeps its state in statics shared by the whole process.
 */
#include "render/vulkan/vulkaninstance.h"
#include "render/vulkan/vulkanerror.h"
#include "render/vulkan/shaderbuilder.h"

#include <cstring>
#include <mutex>

namespace
{
	// Cuts the text at each separator and keeps empty pieces, so there is one piece more than
	// there are separators: "a | b | c" cut at " | " gives three, and an empty text gives one
	// empty piece. The separator must not be empty, as find would then match at the same place
	// forever.
	std::vector<std::string> SplitString(const std::string& text, const std::string& separator)
	{
		std::vector<std::string> pieces;
		size_t start = 0;
		while (true)
		{
			size_t pos = text.find(separator, start);
			if (pos == std::string::npos)
				break;
			pieces.push_back(text.substr(start, pos - start));
			start = pos + separator.size();
		}
		pieces.push_back(text.substr(start));
		return pieces;
	}
}

// A driver recognises a chained structure by its type alone, so each type is set before the
// structure can be linked into a query.
VulkanDeviceFeatures::VulkanDeviceFeatures()
{
	BufferDeviceAddress.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_BUFFER_DEVICE_ADDRESS_FEATURES;
	AccelerationStructure.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR;
	RayQuery.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_QUERY_FEATURES_KHR;
	DescriptorIndexing.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DESCRIPTOR_INDEXING_FEATURES;
	Fault.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FAULT_FEATURES_EXT;
	GraphicsPipelineLibrary.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_GRAPHICS_PIPELINE_LIBRARY_FEATURES_EXT;
}

// The chain holds addresses inside this object, so the object must stay in place until the chain
// has been used. Because next is a reference, the caller's pointer moves along too and can go on
// to append further structures.
void VulkanDeviceFeatures::LinkExtensionStructures(const void**& next, const std::function<bool(const char*)>& has)
{
	// Writes the structure's address where the chain now ends, then makes that structure's own
	// next pointer the new end.
	auto link = [&](auto& structure) {
		*next = &structure;
		next = const_cast<const void**>(&structure.pNext);
	};
	if (has(VK_KHR_BUFFER_DEVICE_ADDRESS_EXTENSION_NAME))
		link(BufferDeviceAddress);
	if (has(VK_KHR_ACCELERATION_STRUCTURE_EXTENSION_NAME))
		link(AccelerationStructure);
	if (has(VK_KHR_RAY_QUERY_EXTENSION_NAME))
		link(RayQuery);
	if (has(VK_EXT_DESCRIPTOR_INDEXING_EXTENSION_NAME))
		link(DescriptorIndexing);
	if (has(VK_EXT_DEVICE_FAULT_EXTENSION_NAME))
		link(Fault);
	if (has(VK_EXT_GRAPHICS_PIPELINE_LIBRARY_EXTENSION_NAME))
		link(GraphicsPipelineLibrary);
}

// Copies of this object would otherwise carry pointers into the object they were copied from.
void VulkanDeviceFeatures::UnlinkExtensionStructures()
{
	BufferDeviceAddress.pNext = nullptr;
	AccelerationStructure.pNext = nullptr;
	RayQuery.pNext = nullptr;
	DescriptorIndexing.pNext = nullptr;
	Fault.pNext = nullptr;
	GraphicsPipelineLibrary.pNext = nullptr;
}

VulkanPhysicalDevice::VulkanPhysicalDevice()
{
	AccelerationStructureProperties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_PROPERTIES_KHR;
	DescriptorIndexingProperties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DESCRIPTOR_INDEXING_PROPERTIES;
	LayeredDriverProperties.sType = QE_VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_LAYERED_DRIVER_PROPERTIES_MSFT;
	GraphicsPipelineLibraryProperties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_GRAPHICS_PIPELINE_LIBRARY_PROPERTIES_EXT;
}

// Compares the whole name with each listed extension, so Extensions must be filled before this is
// asked; on an empty list the answer is false.
bool VulkanPhysicalDevice::HasExtension(const std::string& name) const
{
	for (const VkExtensionProperties& ext : Extensions)
	{
		if (name == ext.extensionName)
			return true;
	}
	return false;
}

/////////////////////////////////////////////////////////////////////////////

VulkanInstanceBuilder::VulkanInstanceBuilder()
{
	// Newest first, since CreateInstance stops at the first version that succeeds.
	ApiVersionsToTry = { VK_API_VERSION_1_2, VK_API_VERSION_1_1, VK_API_VERSION_1_0 };
	// Optional names are enabled just when the loader lists them, so their absence does not fail
	// the creation.
	OptionalExtensions.insert(VK_KHR_GET_SURFACE_CAPABILITIES_2_EXTENSION_NAME);
	OptionalExtensions.insert(VK_KHR_GET_PHYSICAL_DEVICE_PROPERTIES_2_EXTENSION_NAME);
}

VulkanInstanceBuilder& VulkanInstanceBuilder::RequireExtensions(const std::vector<std::string>& extensions)
{
	// The names go into a set, so a name required twice is passed to Vulkan once.
	for (const std::string& ext : extensions)
		RequiredExtensions.insert(ext);
	return *this;
}

VulkanInstanceBuilder& VulkanInstanceBuilder::OptionalSwapchainColorspace()
{
	OptionalExtensions.insert(VK_EXT_SWAPCHAIN_COLOR_SPACE_EXTENSION_NAME);
	return *this;
}

VulkanInstanceBuilder& VulkanInstanceBuilder::DebugLayer(bool enable)
{
	WantDebugLayer = enable;
	return *this;
}

// The instance receives copies of the lists, so the builder can be changed or used again
// afterwards.
std::shared_ptr<VulkanInstance> VulkanInstanceBuilder::Create()
{
	return std::make_shared<VulkanInstance>(ApiVersionsToTry, RequiredExtensions, OptionalExtensions, WantDebugLayer);
}

/////////////////////////////////////////////////////////////////////////////

VulkanInstance::VulkanInstance(std::vector<uint32_t> apiVersionsToTry, std::set<std::string> requiredExtensions, std::set<std::string> optionalExtensions, bool wantDebugLayer)
	: ApiVersionsToTry(std::move(apiVersionsToTry)), RequiredExtensions(std::move(requiredExtensions)), OptionalExtensions(std::move(optionalExtensions)), WantDebugLayer(wantDebugLayer)
{
	// Stands before the try block: if Init itself throws, the handler's Deinit does not run for
	// it.
	ShaderBuilder::Init();
	try
	{
		// Must come first, because volk's function pointers, among them those CreateInstance calls
		// for layers and extensions, are null until the Vulkan loader is found.
		if (volkInitialize() != VK_SUCCESS)
			VulkanError("Unable to find Vulkan");
		if (volkGetInstanceVersion() == 0)
			VulkanError("Vulkan not supported");
		CreateInstance();
	}
	catch (...)
	{
		// The destructor does not run for an object whose constructor throws, so the handles made
		// so far are released by hand.
		ReleaseResources();
		// The compiler's initialisation is balanced here as in the destructor.
		ShaderBuilder::Deinit();
		throw;
	}
}

VulkanInstance::~VulkanInstance()
{
	ReleaseResources();
	// The instance initialised the shader compiler for the process; it
	// finalises it too, so that the compiler's count returns to zero.
	ShaderBuilder::Deinit();
}

// The messenger belongs to the instance and has to go before it. Both handles are tested and then
// cleared, so this works after a partial start and does nothing on a second call.
void VulkanInstance::ReleaseResources()
{
	if (DebugMessenger)
		vkDestroyDebugUtilsMessengerEXT(Instance, DebugMessenger, nullptr);
	DebugMessenger = VK_NULL_HANDLE;
	if (Instance)
		vkDestroyInstance(Instance, nullptr);
	Instance = VK_NULL_HANDLE;
}

void VulkanInstance::CreateInstance()
{
	// Vulkan lists are read in two calls, one for the count and one for the data. The second
	// resize trims the list if fewer entries came back than were counted.
	uint32_t count = 0;
	vkEnumerateInstanceLayerProperties(&count, nullptr);
	AvailableLayers.resize(count);
	vkEnumerateInstanceLayerProperties(&count, AvailableLayers.data());
	AvailableLayers.resize(count);

	count = 0;
	vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr);
	AvailableExtensions.resize(count);
	vkEnumerateInstanceExtensionProperties(nullptr, &count, AvailableExtensions.data());
	AvailableExtensions.resize(count);

	// Required extensions are enabled without looking at the available list; if one is missing,
	// vkCreateInstance refuses and the check after the version loop raises the error.
	EnabledExtensions = RequiredExtensions;

	bool debugLayerFound = false;
	if (WantDebugLayer)
	{
		// A missing validation layer is no error: the instance is then made without it. The debug
		// utils extension is added together with the layer, because the messenger created later
		// needs it.
		for (const VkLayerProperties& layer : AvailableLayers)
		{
			if (std::strcmp(layer.layerName, "VK_LAYER_KHRONOS_validation") == 0)
			{
				EnabledLayers.insert("VK_LAYER_KHRONOS_validation");
				EnabledExtensions.insert(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
				debugLayerFound = true;
				break;
			}
		}
	}

	// A translation layer to another graphics API that is not found on this
	// platform; kept for where it exists.
	bool moltenVKFound = false;
	// These three live outside the loop because the create info points to layerSettings, which
	// points to setting, which points to the number; all must last until vkCreateInstance returns.
	int32_t argumentBuffers = 2;
	QeVkLayerSettingEXT setting = {};
	QeVkLayerSettingsCreateInfoEXT layerSettings = {};
	for (const VkLayerProperties& layer : AvailableLayers)
	{
		if (std::strcmp(layer.layerName, "MoltenVK") == 0)
		{
			EnabledLayers.insert("MoltenVK");
			EnabledExtensions.insert(QE_VK_EXT_LAYER_SETTINGS_EXTENSION_NAME);
			setting.pLayerName = "MoltenVK";
			setting.pSettingName = "MVK_CONFIG_USE_METAL_ARGUMENT_BUFFERS";
			setting.type = QE_VK_LAYER_SETTING_TYPE_INT32_EXT;
			setting.valueCount = 1;
			setting.pValues = &argumentBuffers;
			layerSettings.sType = QE_VK_STRUCTURE_TYPE_LAYER_SETTINGS_CREATE_INFO_EXT;
			layerSettings.settingCount = 1;
			layerSettings.pSettings = &setting;
			moltenVKFound = true;
			break;
		}
	}

	// Walks the available list rather than the wishes, so an optional name the loader does not
	// know is left out instead of making the creation fail.
	for (const VkExtensionProperties& ext : AvailableExtensions)
	{
		if (OptionalExtensions.count(ext.extensionName))
			EnabledExtensions.insert(ext.extensionName);
	}

	// The pointers refer to the strings inside the two sets, so no name may be removed from them
	// before the instance is created.
	std::vector<const char*> layerNames, extensionNames;
	for (const std::string& name : EnabledLayers)
		layerNames.push_back(name.c_str());
	for (const std::string& name : EnabledExtensions)
		extensionNames.push_back(name.c_str());

	// With an empty version list the loop does not run, and this start value makes the check below
	// raise an error.
	VkResult result = VK_ERROR_INITIALIZATION_FAILED;
	// Any failure moves on to the next version, so if all of them fail the error names the result
	// of the last try. With the builder's list, a loader that refuses 1.2 and accepts 1.1 leaves
	// ApiVersion at 1.1.
	for (uint32_t apiVersion : ApiVersionsToTry)
	{
		VkApplicationInfo appInfo = {};
		appInfo.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
		appInfo.pApplicationName = "Pelloran";
		appInfo.applicationVersion = VK_MAKE_VERSION(1, 0, 0);
		appInfo.pEngineName = "Pelloran";
		appInfo.engineVersion = VK_MAKE_VERSION(1, 0, 0);
		appInfo.apiVersion = apiVersion;

		VkInstanceCreateInfo createInfo = {};
		createInfo.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
		createInfo.pNext = moltenVKFound ? &layerSettings : nullptr;
		createInfo.pApplicationInfo = &appInfo;
		createInfo.enabledLayerCount = static_cast<uint32_t>(layerNames.size());
		createInfo.ppEnabledLayerNames = layerNames.data();
		createInfo.enabledExtensionCount = static_cast<uint32_t>(extensionNames.size());
		createInfo.ppEnabledExtensionNames = extensionNames.data();

		result = vkCreateInstance(&createInfo, nullptr, &Instance);
		if (result >= VK_SUCCESS)
		{
			ApiVersion = apiVersion;
			break;
		}
		// The handle cannot be relied on after a failed call; clearing it keeps ReleaseResources
		// from destroying something that was not created.
		Instance = VK_NULL_HANDLE;
	}
	CheckVulkanError(result, "Could not create vulkan instance");

	// Loads the functions that belong to an instance. The messenger, the device queries and the
	// clean-up below all call through them.
	volkLoadInstance(Instance);

	if (debugLayerFound)
	{
		VkDebugUtilsMessengerCreateInfoEXT createInfo = {};
		createInfo.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
		// Warnings and errors alone are asked for, so information and verbose messages do not
		// reach the callback through this messenger.
		createInfo.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
		createInfo.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
		createInfo.pfnUserCallback = &VulkanInstance::DebugCallback;
		createInfo.pUserData = this;
		VkResult messengerResult = vkCreateDebugUtilsMessengerEXT(Instance, &createInfo, nullptr, &DebugMessenger);
		CheckVulkanError(messengerResult, "vkCreateDebugUtilsMessengerEXT failed");
		DebugLayerActive = true;
	}

	// Needs ApiVersion from the loop above, which decides how the devices are queried.
	PhysicalDevices = EnumeratePhysicalDevices(Instance, ApiVersion);
}

std::vector<VulkanPhysicalDevice> VulkanInstance::EnumeratePhysicalDevices(VkInstance instance, uint32_t apiVersion)
{
	uint32_t deviceCount = 0;
	VkResult result = vkEnumeratePhysicalDevices(instance, &deviceCount, nullptr);
	// A driver that cannot start is treated as having no devices: the caller gets an empty list
	// here, while other errors are raised.
	if (result == VK_ERROR_INITIALIZATION_FAILED)
		return {};
	CheckVulkanError(result, "vkEnumeratePhysicalDevices failed");
	if (deviceCount == 0)
		return {};

	std::vector<VkPhysicalDevice> handles(deviceCount);
	// If devices appeared since the count, the result is the positive "incomplete", which passes
	// the check; the resize below then keeps just the handles that were written.
	result = vkEnumeratePhysicalDevices(instance, &deviceCount, handles.data());
	CheckVulkanError(result, "vkEnumeratePhysicalDevices failed (2)");
	handles.resize(deviceCount);

	// Sized once, before the loop, so that no element moves while the query chains point into it.
	std::vector<VulkanPhysicalDevice> devices(handles.size());
	for (size_t i = 0; i < handles.size(); i++)
	{
		VulkanPhysicalDevice& dev = devices[i];
		dev.Device = handles[i];

		uint32_t queueFamilyCount = 0;
		vkGetPhysicalDeviceQueueFamilyProperties(dev.Device, &queueFamilyCount, nullptr);
		dev.QueueFamilies.resize(queueFamilyCount);
		vkGetPhysicalDeviceQueueFamilyProperties(dev.Device, &queueFamilyCount, dev.QueueFamilies.data());
		dev.QueueFamilies.resize(queueFamilyCount);

		// The extension list has to be read before the chains are built, since HasExtension
		// decides which structures are linked.
		uint32_t extensionCount = 0;
		vkEnumerateDeviceExtensionProperties(dev.Device, nullptr, &extensionCount, nullptr);
		dev.Extensions.resize(extensionCount);
		vkEnumerateDeviceExtensionProperties(dev.Device, nullptr, &extensionCount, dev.Extensions.data());
		dev.Extensions.resize(extensionCount);

		vkGetPhysicalDeviceMemoryProperties(dev.Device, &dev.MemoryProperties);

		// The properties2 and features2 functions became core in 1.1, so a 1.0 instance uses the
		// older calls and its extension structures keep their zero values, even when the device
		// lists the extensions.
		if (apiVersion == VK_API_VERSION_1_0)
		{
			vkGetPhysicalDeviceProperties(dev.Device, &dev.Properties);
			vkGetPhysicalDeviceFeatures(dev.Device, &dev.Features.Features);
		}
		else
		{
			VkPhysicalDeviceProperties2 properties = {};
			properties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
			// Points at the place where the next address is to be written. A device with
			// acceleration structures and descriptor indexing, but neither of the other two, gets
			// properties, then AccelerationStructureProperties, then DescriptorIndexingProperties,
			// then null. A structure whose extension is not listed must stay out of the chain.
			void** next = &properties.pNext;
			auto link = [&](auto& structure) { *next = &structure; next = &structure.pNext; };
			if (dev.HasExtension(VK_KHR_ACCELERATION_STRUCTURE_EXTENSION_NAME))
				link(dev.AccelerationStructureProperties);
			if (dev.HasExtension(VK_EXT_DESCRIPTOR_INDEXING_EXTENSION_NAME))
				link(dev.DescriptorIndexingProperties);
			if (dev.HasExtension(QE_VK_MSFT_LAYERED_DRIVER_EXTENSION_NAME))
				link(dev.LayeredDriverProperties);
			if (dev.HasExtension(VK_EXT_GRAPHICS_PIPELINE_LIBRARY_EXTENSION_NAME))
				link(dev.GraphicsPipelineLibraryProperties);
			vkGetPhysicalDeviceProperties2(dev.Device, &properties);

			VkPhysicalDeviceFeatures2 features = {};
			features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
			const void** featuresNext = const_cast<const void**>(&features.pNext);
			dev.Features.LinkExtensionStructures(featuresNext, [&](const char* name) { return dev.HasExtension(name); });
			vkGetPhysicalDeviceFeatures2(dev.Device, &features);

			// The core values arrive in the local wrappers and are copied out; the extension
			// values were written straight into the device's own structures.
			dev.Properties = properties.properties;
			dev.Features.Features = features.features;

			// Cleared because these pointers address fields of this very element and would be
			// wrong in a copy of it.
			dev.AccelerationStructureProperties.pNext = nullptr;
			dev.DescriptorIndexingProperties.pNext = nullptr;
			dev.LayeredDriverProperties.pNext = nullptr;
			dev.GraphicsPipelineLibraryProperties.pNext = nullptr;
			dev.Features.UnlinkExtensionStructures();
		}
	}
	return devices;
}

// Shortens a message, adds the names of the objects involved and logs it if it is new. A null data
// or message pointer is treated as an empty text.
VkBool32 VulkanInstance::DebugCallback(VkDebugUtilsMessageSeverityFlagBitsEXT severity, VkDebugUtilsMessageTypeFlagsEXT, const VkDebugUtilsMessengerCallbackDataEXT* data, void*)
{
	static std::mutex mutex;
	static std::set<std::string>* seenMessages = nullptr;
	static int printedCount = 0;

	// Messages can come from several threads at once; the lock guards the set and the counter, and
	// is held through the logging as well.
	std::unique_lock<std::mutex> lock(mutex);

	std::string text = (data && data->pMessage) ? data->pMessage : "";
	std::vector<std::string> parts = SplitString(text, " | ");
	std::string message;
	// Just a text of exactly three pieces is shortened; any other is logged whole and without
	// object names. "A | B | C. The Vulkan spec states: D" with one object named "shadow" and one
	// unnamed becomes "C. (shadow, <noname>)".
	if (parts.size() == 3)
	{
		message = parts[2];
		size_t pos = message.find("The Vulkan spec states:");
		if (message.size() >= 23 && pos != std::string::npos)
			message = message.substr(0, pos);
		while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
			message.pop_back();
		if (data->objectCount > 0 && data->pObjects)
		{
			message += " (";
			for (uint32_t i = 0; i < data->objectCount; i++)
			{
				if (i > 0)
					message += ", ";
				const char* name = data->pObjects[i].pObjectName;
				message += name ? name : "<noname>";
			}
			message += ")";
		}
	}
	else
	{
		message = text;
	}

	// Never freed: messages may arrive from any thread until the process ends.
	if (!seenMessages)
		seenMessages = new std::set<std::string>();
	// The comparison uses the finished text, object names included, so the same complaint about
	// another named object counts as new. After twenty printed messages new ones are dropped too.
	if (seenMessages->count(message) == 0 && printedCount < 20)
	{
		printedCount++;
		seenMessages->insert(message);
		const char* tag = "vulkan";
		// Tested from the most severe down, so a value with several bits set gets the strongest
		// tag.
		if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT)
			tag = "vulkan error";
		else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT)
			tag = "vulkan warning";
		else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT)
			tag = "vulkan info";
		else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_VERBOSE_BIT_EXT)
			tag = "vulkan verbose";
		VulkanPrintLog(tag, message);
	}
	// False lets the Vulkan call that caused the message carry on; true would ask for it to be
	// aborted.
	return VK_FALSE;
}
