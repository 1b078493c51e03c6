#pragma once

#include "core/mat.h"
#include "core/vec.h"
#include "render/sceneconstants.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class VulkanRenderDevice;

// One vertex of the scene shaders (80 bytes, vertex-buffer binding 0).
struct SceneVertex
{
	// Flag bits: 1 light map, 2 macro texture, 4 detail texture, 8 fog map,
	// 16 fog colour in TexCoord2/TexCoord3, 32 actor brightening, 64 light map once.
	uint32_t Flags = 0;
	vec3 Position;
	vec2 TexCoord;
	vec2 TexCoord2;
	vec2 TexCoord3;
	vec2 TexCoord4;
	vec4 Color;
	// Bindless slots: base texture, macro texture, detail texture or fog map, light map.
	ivec4 TextureBinds;
};
static_assert(sizeof(SceneVertex) == 80);


// One GLSL file built into the program: its virtual name ("shaders/...") and
// its text.
struct VulkanShaderFile
{
	const char* Name;
	const char* Text;
	size_t Size;
};
extern const VulkanShaderFile VulkanShaderFiles[];
extern const size_t VulkanShaderFileCount;

// The SPIR-V of every shader of the device, compiled from the GLSL sources
// built into the program when the device is created.
class VulkanShaderManager
{
public:
	explicit VulkanShaderManager(VulkanRenderDevice* renderer);
	~VulkanShaderManager();
	VulkanShaderManager(const VulkanShaderManager&) = delete;
	VulkanShaderManager& operator=(const VulkanShaderManager&) = delete;

	static constexpr int NumPresentVariants = 16;

	std::vector<uint32_t> VertexShader;
	std::vector<uint32_t> FragmentShader;
	std::vector<uint32_t> FragmentShaderAlphaTest;
	std::vector<uint32_t> PPStep;
	std::array<std::vector<uint32_t>, NumPresentVariants> Present;
	std::vector<uint32_t> BloomExtract;
	std::vector<uint32_t> BloomCombine;
	std::vector<uint32_t> BlurVertical;
	std::vector<uint32_t> BlurHorizontal;

	// The full GLSL source of a shader: the version prefix, the defines, a
	// line directive so that messages count lines from the file's start, and
	// the file's text.
	static std::string LoadShaderCode(const std::string& file, const std::string& defines);
	// The text of a virtual shader file; empty for any other name.
	static std::string LoadFile(const std::string& name);

	// The define names of a present variant (0 to 15): bit 0 HDR, bit 1 the
	// gamma mode, bits 2-3 the colour correction mode plus one.
	static std::vector<std::string> PresentDefineNames(int variant);
	// The defines text of a present variant: one "#define" line for each name.
	static std::string PresentDefines(int variant);

private:
	std::vector<uint32_t> CompileShader(int type, const std::string& sourceName, const std::string& file, const std::string& defines);


	VulkanRenderDevice* renderer = nullptr;
};
