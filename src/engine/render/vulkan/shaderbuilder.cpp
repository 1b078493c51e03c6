/*
 * Turns the GLSL sources added to a builder into SPIR-V by way of glslang. AddSource and Type
 * gather the input and return the builder so that calls can be chained; Create takes the API
 * version from the device's instance and hands it to Compile, which parses, links and converts.
 * While parsing, glslang calls back into the includer class, which asks the builder's two
 * callbacks for header text. Init has to run before the first compile, and Deinit after the last.
 */
#include "render/vulkan/shaderbuilder.h"

#include "render/vulkan/vulkandevice.h"
#include "render/vulkan/vulkanerror.h"
#include "render/vulkan/vulkaninstance.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include <exception>
#include <memory>

// The compiler's include interface over one builder's callbacks.
class GLSLCompilerIncluderImpl : public glslang::TShader::Includer
{
public:
	explicit GLSLCompilerIncluderImpl(ShaderBuilder* builder) : builder(builder) {}

	IncludeResult* includeSystem(const char* headerName, const char* includerName, size_t inclusionDepth) override
	{
		return Resolve(builder->OnIncludeSystem, headerName, includerName, inclusionDepth);
	}

	IncludeResult* includeLocal(const char* headerName, const char* includerName, size_t inclusionDepth) override
	{
		return Resolve(builder->OnIncludeLocal, headerName, includerName, inclusionDepth);
	}

	// glslang calls this once it is done with a result. The text lives in the ShaderIncludeResult
	// behind userData, so both objects go together here and not earlier.
	void releaseInclude(IncludeResult* result) override
	{
		if (result)
		{
			delete static_cast<ShaderIncludeResult*>(result->userData);
			delete result;
		}
	}

	~GLSLCompilerIncluderImpl() override = default;

private:
	// Both kinds of include end up here. Exceptions from a callback stop at this function and do
	// not unwind through the compiler; a null return tells glslang that the header was not found.
	static IncludeResult* Resolve(const ShaderBuilder::IncludeCallback& callback, const char* headerName, const char* includerName, size_t inclusionDepth)
	{
		if (!callback)
			return nullptr;

		auto result = std::make_unique<ShaderIncludeResult>();
		try
		{
			*result = callback(headerName ? headerName : "", includerName ? includerName : "", inclusionDepth);
		}
		catch (const std::exception& e)
		{
			// The exception's message takes the place of the header text, and the empty name marks
			// it as an error.
			result->name.clear();
			result->text = e.what();
		}
		catch (...)
		{
			return nullptr;
		}

		if (result->name.empty() && result->text.empty())
			return nullptr;

		// An empty header name makes the compiler report the text as the
		// include's error.
		ShaderIncludeResult* data = result.release();
		// IncludeResult keeps only a pointer and a length for the text, so data must outlive it;
		// passing data as userData lets releaseInclude find and delete it.
		return new IncludeResult(data->name, data->text.data(), data->text.size(), data);
	}

	ShaderBuilder* builder = nullptr;
};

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

ShaderBuilder::Target ShaderBuilder::TargetFor(uint32_t apiVersion)
{
	// The choice has two steps: a 1.1 instance still gets the 1.0 pair, and a 1.3 instance gets
	// the 1.2 pair.
	Target target;
	if (apiVersion < VK_MAKE_VERSION(1, 2, 0))
	{
		target.VulkanVersion = glslang::EShTargetVulkan_1_0;
		target.SpirvVersion = glslang::EShTargetSpv_1_0;
	}
	else
	{
		target.VulkanVersion = glslang::EShTargetVulkan_1_2;
		target.SpirvVersion = glslang::EShTargetSpv_1_4;
	}
	return target;
}

std::vector<uint32_t> ShaderBuilder::Create(VulkanDevice* device)
{
	return Compile(device->Instance->ApiVersion);
}

std::vector<uint32_t> ShaderBuilder::Compile(uint32_t apiVersion)
{
	// These arrays point into the strings of Sources, so an include callback must not add or
	// change sources while the parse runs.
	std::vector<const char*> texts;
	std::vector<int> lengths;
	std::vector<const char*> names;
	for (const auto& source : Sources)
	{
		names.push_back(source.first.c_str());
		texts.push_back(source.second.c_str());
		lengths.push_back(static_cast<int>(source.second.size()));
	}

	// The cast holds because Stage has the same numbers as glslang's EShLanguage, from 0 for
	// vertex to 5 for compute.
	const EShLanguage stage = static_cast<EShLanguage>(ShaderStage);
	auto shader = std::make_unique<glslang::TShader>(stage);
	shader->setStringsWithLengthsAndNames(texts.data(), lengths.data(), names.data(), static_cast<int>(texts.size()));

	const Target target = TargetFor(apiVersion);
	shader->setEnvInput(glslang::EShSourceGlsl, stage, glslang::EShClientVulkan, 100);
	shader->setEnvClient(glslang::EShClientVulkan, static_cast<glslang::EShTargetClientVersion>(target.VulkanVersion));
	shader->setEnvTarget(glslang::EShTargetSpv, static_cast<glslang::EShTargetLanguageVersion>(target.SpirvVersion));

	GLSLCompilerIncluderImpl includer(this);
	// 110 is the version assumed for a source without a #version line; the two false arguments let
	// the source's own version and profile stand.
	if (!shader->parse(GetDefaultResources(), 110, ENoProfile, false, false, EShMsgVulkanRules, includer))
		VulkanError(std::string("Shader compile failed: ") + shader->getInfoLog());

	// The program refers to the shader without owning it. Being declared later, it is destroyed
	// first, as glslang needs.
	auto program = std::make_unique<glslang::TProgram>();
	program->addShader(shader.get());
	if (!program->link(EShMsgDefault))
		VulkanError(std::string("Shader link failed: ") + program->getInfoLog());

	glslang::TIntermediate* intermediate = program->getIntermediate(stage);
	if (!intermediate)
		VulkanError("Internal shader compiler error");

	glslang::SpvOptions options;
	options.generateDebugInfo = false;
	options.stripDebugInfo = false;
	options.disableOptimizer = false;
	options.optimizeSize = true;
	options.disassemble = false;
	options.validate = false;

	// The converter's messages are not kept.
	spv::SpvBuildLogger logger;
	std::vector<unsigned int> spirv;
	glslang::GlslangToSpv(*intermediate, spirv, &logger, &options);
	return std::vector<uint32_t>(spirv.begin(), spirv.end());
}
