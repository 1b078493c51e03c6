#include "render/vulkan/shaderbuilder.h"

#include <glslang/Public/ShaderLang.h>

void ShaderBuilder::Init()
{
	glslang::InitializeProcess();
}

void ShaderBuilder::Deinit()
{
	glslang::FinalizeProcess();
}

ShaderBuilder& ShaderBuilder::AddSource(const std::string& name, const std::string& code)
{
	Sources.emplace_back(name, code);
	return *this;
}

ShaderBuilder& ShaderBuilder::Type(int type)
{
	if (type >= Vertex && type <= Compute)
		ShaderStage = type;
	return *this;
}
