/*
 * Compiles the built-in GLSL files to SPIR-V when constructed and keeps the words for the pipeline
 * builders. CompileShader gets its source from LoadShaderCode, which puts version, extensions and
 * defines in front of the text found by LoadFile. One file can thus yield several shaders, as with
 * the alpha test, the blur directions and the present variants.
 */
#include "render/vulkan/vulkanshaders.h"

#include "render/vulkan/shaderbuilder.h"
#include "render/vulkan/vulkanrenderdevice.h"

namespace
{
	const char* const SceneShaderExtension = "#extension GL_EXT_nonuniform_qualifier : enable\r\n";
}

VulkanShaderManager::VulkanShaderManager(VulkanRenderDevice* renderer) : renderer(renderer)
{
	// Stays outside the try block, so Deinit runs only after an Init that succeeded.
	ShaderBuilder::Init();
	try
	{
		VertexShader = CompileShader(ShaderBuilder::Vertex, "shaders/Scene.vert", "shaders/Scene.vert", SceneShaderExtension);
		FragmentShader = CompileShader(ShaderBuilder::Fragment, "shaders/Scene.frag", "shaders/Scene.frag", SceneShaderExtension);
		FragmentShaderAlphaTest = CompileShader(ShaderBuilder::Fragment, "shaders/Scene.frag", "shaders/Scene.frag",
			"#extension GL_EXT_nonuniform_qualifier : enable\r\n#define ALPHATEST");
		PPStep = CompileShader(ShaderBuilder::Vertex, "shaders/PPStep.vert", "shaders/PPStep.vert", "");
		for (int i = 0; i < NumPresentVariants; i++)
			Present[i] = CompileShader(ShaderBuilder::Fragment, "shaders/Present.frag", "shaders/Present.frag", PresentDefines(i));
		BloomExtract = CompileShader(ShaderBuilder::Fragment, "shaders/BloomExtract.frag", "shaders/BloomExtract.frag", "");
		BloomCombine = CompileShader(ShaderBuilder::Fragment, "shaders/BloomCombine.frag", "shaders/BloomCombine.frag", "");
		// Both blurs come from Blur.frag and differ only in the define; the separate source names
		// tell them apart in compiler messages.
		BlurVertical = CompileShader(ShaderBuilder::Fragment, "shaders/BlurVertical.frag", "shaders/Blur.frag", "#define BLUR_VERTICAL");
		BlurHorizontal = CompileShader(ShaderBuilder::Fragment, "shaders/BlurHorizontal.frag", "shaders/Blur.frag", "#define BLUR_HORIZONTAL");
	}
	catch (...)
	{
		// The destructor does not run for a constructor that throws: the
		// compiler's initialisation is paired here.
		ShaderBuilder::Deinit();
		throw;
	}
}

VulkanShaderManager::~VulkanShaderManager()
{
	ShaderBuilder::Deinit();
}

std::vector<uint32_t> VulkanShaderManager::CompileShader(int type, const std::string& sourceName, const std::string& file, const std::string& defines)
{
	ShaderBuilder builder;
	builder.Type(type);
	builder.AddSource(sourceName, LoadShaderCode(file, defines));
	return builder.Create(renderer->Device.get());
}

std::string VulkanShaderManager::LoadShaderCode(const std::string& file, const std::string& defines)
{
	// GLSL accepts only white space and comments before the version directive, and extensions must
	// precede ordinary code, so this prefix and the defines go ahead of the file's text.
	std::string code = "\n\t\t#version 450\n\t\t#extension GL_ARB_separate_shader_objects : enable\n\t";
	code += defines;
	// The leading line break ends the last define, as some callers pass defines without one.
	code += "\r\n#line 1\r\n";
	code += LoadFile(file);
	return code;
}

std::string VulkanShaderManager::LoadFile(const std::string& name)
{
	for (size_t i = 0; i < VulkanShaderFileCount; i++)
	{
		if (name == VulkanShaderFiles[i].Name)
			return std::string(VulkanShaderFiles[i].Text, VulkanShaderFiles[i].Size);
	}
	// No error is raised here: an unknown name leaves a source of just the prefix and defines.
	return {};
}

// Variant 13 (binary 1101), for example, gives HDR_MODE, GAMMA_MODE_D3D9 and, as 13 >> 2 is 3,
// COLOR_CORRECT_MODE2. Variant 0 gives only the gamma define.
std::vector<std::string> VulkanShaderManager::PresentDefineNames(int variant)
{
	std::vector<std::string> names;
	if (variant & 1)
		names.push_back("HDR_MODE");
	names.push_back((variant & 2) ? "GAMMA_MODE_XOPENGL" : "GAMMA_MODE_D3D9");
	switch ((variant >> 2) & 3)
	{
	case 1: names.push_back("COLOR_CORRECT_MODE0"); break;
	case 2: names.push_back("COLOR_CORRECT_MODE1"); break;
	case 3: names.push_back("COLOR_CORRECT_MODE2"); break;
	default: break;
	}
	return names;
}

std::string VulkanShaderManager::PresentDefines(int variant)
{
	std::string defines;
	for (const std::string& name : PresentDefineNames(variant))
		defines += "#define " + name + "\r\n";
	return defines;
}
