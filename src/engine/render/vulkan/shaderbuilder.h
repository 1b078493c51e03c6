#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class VulkanDevice;

// What an include callback found: the header's name and its text. Both empty
// means "not found"; an empty name with a text reports the text as the
// include's error.
struct ShaderIncludeResult
{
	std::string name;
	std::string text;
};

// Collects the GLSL sources of one shader stage and compiles them to SPIR-V.
class ShaderBuilder
{
public:
	// The GLSL compiler's process-wide initialisation and finalisation; the
	// compiler counts them.
	static void Init();
	static void Deinit();

	// Stages, numbered as the shader types.
	enum Stage
	{
		Vertex = 0,
		TessControl = 1,
		TessEvaluation = 2,
		Geometry = 3,
		Fragment = 4,
		Compute = 5
	};

	// The Vulkan and SPIR-V versions compiled for on an instance of an API
	// version: Vulkan 1.0 and SPIR-V 1.0 below 1.2, else Vulkan 1.2 and
	// SPIR-V 1.4 (as glslang's version codes).
	struct Target
	{
		uint32_t VulkanVersion = 0;
		uint32_t SpirvVersion = 0;
	};
	static Target TargetFor(uint32_t apiVersion);

	// Appends a named source; sources compile in the order added.
	ShaderBuilder& AddSource(const std::string& name, const std::string& code);
	// Sets the stage from a shader type 0 to 5; any other value changes nothing.
	ShaderBuilder& Type(int type);

	// Compiles for the API version of the device's instance.
	std::vector<uint32_t> Create(VulkanDevice* device);
	// Parses, links and converts the sources to SPIR-V words. Failures raise
	// "Shader compile failed: " or "Shader link failed: " with the compiler's
	// log, or "Internal shader compiler error".
	std::vector<uint32_t> Compile(uint32_t apiVersion);

	using IncludeCallback = std::function<ShaderIncludeResult(std::string headerName, std::string includerName, size_t depth)>;

	std::vector<std::pair<std::string, std::string>> Sources;
	// The resolvers of #include <...> and #include "..."; without one, such
	// an include fails to compile.
	IncludeCallback OnIncludeSystem;
	IncludeCallback OnIncludeLocal;
	int ShaderStage = Vertex;
};
