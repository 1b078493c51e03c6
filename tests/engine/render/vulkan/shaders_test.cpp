// ctest-labels: display
// The device's shaders: their sources, the GLSL compilation to SPIR-V, and
// the modules the driver and the validation layer accept.

#include "lavapipe.h"

#include "launcher/launchersettings.h"
#include "render/vulkan/shaderbuilder.h"
#include "render/vulkan/vulkaninstance.h"
#include "render/vulkan/vulkanrenderdevice.h"
#include "render/vulkan/vulkanshaders.h"
#include "widgets/core/widget.h"

#include <glslang/Public/ShaderLang.h>

#include <stdexcept>

namespace
{
	// A SPIR-V module starts with this fixed magic number. Its second word is the version, with
	// the major number in bits 16 to 23 and the minor in bits 8 to 15, so 1.4 reads 0x00010400.
	constexpr uint32_t ShaderSpirvMagic = 0x07230203;
	constexpr uint32_t ShaderSpirv10 = 0x00010000;
	constexpr uint32_t ShaderSpirv14 = 0x00010400;

	// The text of the error an action raises; empty when it raises none.
	std::string ShaderErrorText(const std::function<void()>& action)
	{
		// Only types derived from std::exception become text; a thrown int would pass through and
		// end the test. An exception whose message is empty looks the same as no exception.
		try
		{
			action();
		}
		catch (const std::exception& e)
		{
			return e.what();
		}
		return {};
	}

	// The compiler's process-wide state around a test that compiles without a
	// device.
	class ShaderCompileTest : public ::testing::Test
	{
	protected:
		// Each test runs inside its own pair of Init and Deinit. Builders are locals of the test
		// bodies, so they are gone before TearDown.
		void SetUp() override { ShaderBuilder::Init(); }
		void TearDown() override { ShaderBuilder::Deinit(); }

		// A builder of one source: the device's prefix and defines before a
		// text of the test's own.
		static ShaderBuilder FragmentOf(const std::string& name, const std::string& text, const std::string& defines = "")
		{
			ShaderBuilder builder;
			builder.Type(ShaderBuilder::Fragment);
			builder.AddSource(name, VulkanShaderManager::LoadShaderCode("shaders/None", defines) + text);
			return builder;
		}
	};

	// Every shader of a manager with the name it is known by.
	std::vector<std::pair<std::string, const std::vector<uint32_t>*>> AllManagerShaders(const VulkanShaderManager& shaders)
	{
		// The entries point at the manager's own vectors, so the list may be used only while the
		// manager lives. The names serve as failure traces.
		std::vector<std::pair<std::string, const std::vector<uint32_t>*>> all = {
			{ "VertexShader", &shaders.VertexShader },
			{ "FragmentShader", &shaders.FragmentShader },
			{ "FragmentShaderAlphaTest", &shaders.FragmentShaderAlphaTest },
			{ "PPStep", &shaders.PPStep },
		};
		for (int i = 0; i < VulkanShaderManager::NumPresentVariants; i++)
			all.push_back({ "Present" + std::to_string(i), &shaders.Present[i] });
		all.push_back({ "BloomExtract", &shaders.BloomExtract });
		all.push_back({ "BloomCombine", &shaders.BloomCombine });
		all.push_back({ "BlurVertical", &shaders.BlurVertical });
		all.push_back({ "BlurHorizontal", &shaders.BlurHorizontal });
		return all;
	}

	// Runs a device on the software driver with the validation layer on. Besides its own
	// expectations, a test fails for each validation line that appears between the start of SetUp
	// and the device's destruction in TearDown.
	class VulkanShadersTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The list of lines is not emptied between tests, so its length now marks where this
			// test's own lines begin.
			ValidationBefore = vulkantest::ValidationLines().size();
			// A failed assertion ends SetUp and skips the test body, but TearDown still runs; the
			// pointers it resets may then be null.
			ASSERT_TRUE(vulkantest::UseLavapipe()) << "Mesa's lavapipe driver is not installed";
			// The setting has to be in place before the device is constructed, since the instance
			// is created along with it.
			LauncherSettings::Get().RenderDevice.UseDebugLayer = true;
			Window = vulkantest::OpenVulkanWindow();
			Renderer = std::make_unique<VulkanRenderDevice>(Window.get());
			ASSERT_TRUE(Renderer->Device && Renderer->Shaders);
			// Without an active layer no line would ever arrive, and the check in TearDown would
			// pass without having tested anything.
			ASSERT_TRUE(Renderer->Device->Instance->DebugLayerActive);
		}

		void TearDown() override
		{
			// The device goes before the window it was built on, and before the lines are read, so
			// complaints about its destruction count too.
			Renderer.reset();
			Window.reset();
			LauncherSettings::Get().RenderDevice.UseDebugLayer = false;
			std::vector<std::string> lines = vulkantest::ValidationLines();
			for (size_t i = ValidationBefore; i < lines.size(); i++)
				ADD_FAILURE() << lines[i];
		}

		// Every shader of the manager becomes a module on the device, each of
		// the given SPIR-V version.
		void ExpectModulesAccepted(const VulkanShaderManager& shaders, uint32_t spirvVersion)
		{
			auto all = AllManagerShaders(shaders);
			// Four scene and post-process shaders, sixteen present variants and four bloom and
			// blur shaders make 24. A failed assertion leaves only this helper, not the test that
			// called it.
			ASSERT_EQ(all.size(), 24u);
			for (const auto& [name, words] : all)
			{
				SCOPED_TRACE(name);
				// Five words are the length of a SPIR-V header; a shorter vector must not be
				// indexed below.
				ASSERT_GE(words->size(), 5u);
				EXPECT_EQ((*words)[0], ShaderSpirvMagic);
				EXPECT_EQ((*words)[1], spirvVersion);

				VkShaderModuleCreateInfo info = {};
				info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
				// Vulkan takes the size in bytes although the code is passed as 32-bit words.
				info.codeSize = words->size() * sizeof(uint32_t);
				info.pCode = words->data();
				VkShaderModule module = VK_NULL_HANDLE;
				// Success only tells that the driver took the module. What the validation layer
				// objects to is gathered as lines and reported in TearDown.
				EXPECT_EQ(vkCreateShaderModule(Renderer->Device->device, &info, nullptr, &module), VK_SUCCESS);
				if (module != VK_NULL_HANDLE)
					vkDestroyShaderModule(Renderer->Device->device, module, nullptr);
			}
		}

		// The window is declared before the renderer, so that even without the resets in TearDown
		// the members would be destroyed in the right order, renderer first.
		std::unique_ptr<Widget> Window;
		std::unique_ptr<VulkanRenderDevice> Renderer;
		size_t ValidationBefore = 0;
	};
}

TEST_F(VulkanShadersTest, AllShadersCompileToModulesTheValidationLayerAccepts)
{
	// The instance asks for API 1.2: Vulkan 1.2 and SPIR-V 1.4.
	ASSERT_EQ(Renderer->Device->Instance->ApiVersion, static_cast<uint32_t>(VK_API_VERSION_1_2));
	ExpectModulesAccepted(*Renderer->Shaders, ShaderSpirv14);

	// The variants differ: each present variant is its own program, and the
	// alpha test and the two blur directions change the code.
	const VulkanShaderManager& shaders = *Renderer->Shaders;
	// Starting j at i + 1 compares each pair once: 16 variants give 16 * 15 / 2 = 120 comparisons.
	for (int i = 0; i < VulkanShaderManager::NumPresentVariants; i++)
		for (int j = i + 1; j < VulkanShaderManager::NumPresentVariants; j++)
			EXPECT_NE(shaders.Present[i], shaders.Present[j]) << i << " " << j;
	EXPECT_NE(shaders.FragmentShader, shaders.FragmentShaderAlphaTest);
	EXPECT_NE(shaders.BlurVertical, shaders.BlurHorizontal);
}

TEST_F(VulkanShadersTest, AnInstanceOfApi11GetsSpirv10)
{
	std::shared_ptr<VulkanInstance> instance = Renderer->Device->Instance;
	// The version is changed only while the second manager compiles. ShaderErrorText catches what
	// the constructor throws, so the old value is back before an assertion can leave the test.
	const uint32_t saved = instance->ApiVersion;
	instance->ApiVersion = VK_API_VERSION_1_1;
	std::unique_ptr<VulkanShaderManager> shaders;
	std::string error = ShaderErrorText([&] { shaders = std::make_unique<VulkanShaderManager>(Renderer.get()); });
	instance->ApiVersion = saved;
	ASSERT_EQ(error, "");
	// The modules are created on the same device as before; a device of a newer API version also
	// takes older SPIR-V.
	ExpectModulesAccepted(*shaders, ShaderSpirv10);
}

TEST(VulkanShaderSources, PlainVertexSourceIsPrefixDefinesLineAndFile)
{
	const std::string prefix = "\n\t\t#version 450\n\t\t#extension GL_ARB_separate_shader_objects : enable\n\t";
	ASSERT_EQ(prefix.size(), 70u);
	const std::string extension = "#extension GL_EXT_nonuniform_qualifier : enable\r\n";
	const std::string file = VulkanShaderManager::LoadFile("shaders/Scene.vert");
	// An unknown name loads as an empty string, so this makes sure that the comparison below
	// covers a real source.
	ASSERT_NE(file.find("void main()"), std::string::npos);
	EXPECT_EQ(VulkanShaderManager::LoadShaderCode("shaders/Scene.vert", extension), prefix + extension + "\r\n#line 1\r\n" + file);
}

TEST(VulkanShaderSources, OnlyTheSevenNamesGiveAFile)
{
	for (const char* name : { "shaders/Scene.vert", "shaders/Scene.frag", "shaders/PPStep.vert", "shaders/Present.frag", "shaders/BloomExtract.frag",
			 "shaders/BloomCombine.frag", "shaders/Blur.frag" })
		EXPECT_NE(VulkanShaderManager::LoadFile(name).find("void main()"), std::string::npos) << name;
	// Names match exactly: another case, a trailing blank, a missing folder or a cut suffix finds
	// nothing. The blur has one file although the manager holds two blur shaders, so
	// "BlurVertical" is no file either.
	for (const char* name : { "shaders/scene.vert", "shaders/Scene.vert ", "Scene.vert", "shaders/Scene.ver", "shaders/BlurVertical.frag", "" })
		EXPECT_EQ(VulkanShaderManager::LoadFile(name), "") << name;
}

TEST(VulkanShaderSources, PresentVariantDefines)
{
	// The variant number is a set of bits. Bit 0 adds HDR_MODE, bit 1 picks XOPENGL over D3D9, and
	// the two bits above give the colour correction: 0 none, otherwise the mode plus one. 13 is
	// binary 1101: HDR, D3D9, and 3 for COLOR_CORRECT_MODE2. The names come in that order.
	const struct
	{
		int variant;
		std::vector<std::string> names;
	} cases[] = {
		{ 0, { "GAMMA_MODE_D3D9" } },
		{ 1, { "HDR_MODE", "GAMMA_MODE_D3D9" } },
		{ 2, { "GAMMA_MODE_XOPENGL" } },
		{ 4, { "GAMMA_MODE_D3D9", "COLOR_CORRECT_MODE0" } },
		{ 10, { "GAMMA_MODE_XOPENGL", "COLOR_CORRECT_MODE1" } },
		{ 13, { "HDR_MODE", "GAMMA_MODE_D3D9", "COLOR_CORRECT_MODE2" } },
		{ 15, { "HDR_MODE", "GAMMA_MODE_XOPENGL", "COLOR_CORRECT_MODE2" } },
	};
	for (const auto& c : cases)
		EXPECT_EQ(VulkanShaderManager::PresentDefineNames(c.variant), c.names) << c.variant;
	EXPECT_EQ(VulkanShaderManager::PresentDefines(13), "#define HDR_MODE\r\n#define GAMMA_MODE_D3D9\r\n#define COLOR_CORRECT_MODE2\r\n");
}

TEST(VulkanShaderSources, ApiVersionChoosesTheTarget)
{
	// The switch lies at 1.2. A high patch number does not lift 1.1 over it, because the patch
	// sits in the bits below the minor number, and 1.3 still gets the 1.2 target.
	const struct
	{
		uint32_t api;
		uint32_t vulkan;
		uint32_t spirv;
	} cases[] = {
		{ VK_API_VERSION_1_0, glslang::EShTargetVulkan_1_0, glslang::EShTargetSpv_1_0 },
		{ VK_API_VERSION_1_1, glslang::EShTargetVulkan_1_0, glslang::EShTargetSpv_1_0 },
		{ VK_MAKE_VERSION(1, 1, 999), glslang::EShTargetVulkan_1_0, glslang::EShTargetSpv_1_0 },
		{ VK_API_VERSION_1_2, glslang::EShTargetVulkan_1_2, glslang::EShTargetSpv_1_4 },
		{ VK_API_VERSION_1_3, glslang::EShTargetVulkan_1_2, glslang::EShTargetSpv_1_4 },
	};
	for (const auto& c : cases)
	{
		ShaderBuilder::Target target = ShaderBuilder::TargetFor(c.api);
		EXPECT_EQ(target.VulkanVersion, c.vulkan) << std::hex << c.api;
		EXPECT_EQ(target.SpirvVersion, c.spirv) << std::hex << c.api;
	}
}

TEST_F(ShaderCompileTest, SpirvVersionFollowsTheApiVersion)
{
	ShaderBuilder builder = FragmentOf("test.frag", "layout(location = 0) out vec4 outColor;\nvoid main() { outColor = vec4(1.0); }\n");
	// One builder compiles twice, so Compile must leave its sources as they were and take the
	// target from its argument alone.
	std::vector<uint32_t> old = builder.Compile(VK_API_VERSION_1_1);
	std::vector<uint32_t> current = builder.Compile(VK_API_VERSION_1_2);
	ASSERT_GE(old.size(), 5u);
	ASSERT_GE(current.size(), 5u);
	EXPECT_EQ(old[0], ShaderSpirvMagic);
	EXPECT_EQ(old[1], ShaderSpirv10);
	EXPECT_EQ(current[1], ShaderSpirv14);
}

TEST_F(ShaderCompileTest, ErrorsCountLinesFromTheFilesStart)
{
	ShaderBuilder builder = FragmentOf("shaders/Broken.frag", "layout(location = 0) out vec4 outColor;\nvoid main() {\n\toutColor = undefinedThing;\n}\n",
		"#extension GL_EXT_nonuniform_qualifier : enable\r\n#define ALPHATEST");
	std::string error = ShaderErrorText([&] { builder.Compile(VK_API_VERSION_1_2); });
	// Searching backwards from position 0 can match only at the start, so this is a test for the
	// prefix.
	EXPECT_EQ(error.rfind("Shader compile failed: ", 0), 0u) << error;
	EXPECT_NE(error.find("shaders/Broken.frag:3:"), std::string::npos) << error;
	EXPECT_NE(error.find("undefinedThing"), std::string::npos) << error;
}

TEST_F(ShaderCompileTest, UnknownFileFailsToCompile)
{
	ShaderBuilder builder;
	builder.Type(ShaderBuilder::Vertex);
	// Loading an unknown name does not throw, or the test would fail here, outside
	// ShaderErrorText. The source is then only the prefix, and the error comes from the missing
	// main.
	builder.AddSource("shaders/Missing.vert", VulkanShaderManager::LoadShaderCode("shaders/Missing.vert", ""));
	std::string error = ShaderErrorText([&] { builder.Compile(VK_API_VERSION_1_2); });
	EXPECT_NE(error.find("entry point"), std::string::npos) << error;
}

TEST_F(ShaderCompileTest, IncludesGoThroughTheCallbacksOnly)
{
	const std::string text = "#extension GL_GOOGLE_include_directive : require\n#include \"common.glsl\"\n"
							 "layout(location = 0) out vec4 outColor;\nvoid main() { outColor = commonColor(); }\n";
	const std::string common = "vec4 commonColor() { return vec4(0.5); }\n";

	// Without callbacks every include fails.
	ShaderBuilder plain = FragmentOf("test.frag", text);
	std::string error = ShaderErrorText([&] { plain.Compile(VK_API_VERSION_1_2); });
	EXPECT_EQ(error.rfind("Shader compile failed: ", 0), 0u) << error;
	EXPECT_NE(error.find("common.glsl"), std::string::npos) << error;

	// A local resolver does not answer an include in angle brackets.
	const std::string angled = "#extension GL_GOOGLE_include_directive : require\n#include <common.glsl>\n"
							   "layout(location = 0) out vec4 outColor;\nvoid main() { outColor = commonColor(); }\n";
	ShaderBuilder localOnly = FragmentOf("test.frag", angled);
	// This resolver would hand over the right text if it were asked, so the failure shows that it
	// was not.
	localOnly.OnIncludeLocal = [&](std::string, std::string, size_t) { return ShaderIncludeResult{ "common.glsl", common }; };
	EXPECT_EQ(ShaderErrorText([&] { localOnly.Compile(VK_API_VERSION_1_2); }).rfind("Shader compile failed: ", 0), 0u);

	// A local resolver gets the header's and the includer's names.
	ShaderBuilder local = FragmentOf("test.frag", text);
	std::vector<std::string> asked;
	local.OnIncludeLocal = [&](std::string header, std::string includer, size_t depth) {
		asked.push_back(header + " " + includer + " " + std::to_string(depth));
		return ShaderIncludeResult{ header, common };
	};
	std::vector<uint32_t> words;
	EXPECT_EQ(ShaderErrorText([&] { words = local.Compile(VK_API_VERSION_1_2); }), "");
	EXPECT_FALSE(words.empty());
	// The includer is the name given to AddSource, and an include written directly in that source
	// has depth 1. The single entry also shows that one Compile asks once.
	EXPECT_EQ(asked, std::vector<std::string>{ "common.glsl test.frag 1" });

	// A system resolver answers both kinds: the compiler asks it when the
	// local one finds nothing.
	ShaderBuilder system = FragmentOf("test.frag", text);
	system.OnIncludeSystem = [&](std::string, std::string, size_t) { return ShaderIncludeResult{ "common.glsl", common }; };
	EXPECT_EQ(ShaderErrorText([&] { system.Compile(VK_API_VERSION_1_2); }), "");

	// A resolver that throws reports its message as the include's error; one
	// that finds nothing leaves the compiler's own message.
	ShaderBuilder throwing = FragmentOf("test.frag", angled);
	throwing.OnIncludeSystem = [](std::string, std::string, size_t) -> ShaderIncludeResult { throw std::runtime_error("no header called that"); };
	error = ShaderErrorText([&] { throwing.Compile(VK_API_VERSION_1_2); });
	EXPECT_NE(error.find("no header called that"), std::string::npos) << error;

	ShaderBuilder empty = FragmentOf("test.frag", text);
	// A default-constructed result is how a resolver says that it found nothing.
	empty.OnIncludeLocal = [](std::string, std::string, size_t) { return ShaderIncludeResult{}; };
	error = ShaderErrorText([&] { empty.Compile(VK_API_VERSION_1_2); });
	EXPECT_EQ(error.rfind("Shader compile failed: ", 0), 0u) << error;
	EXPECT_NE(error.find("common.glsl"), std::string::npos) << error;

	ShaderBuilder other = FragmentOf("test.frag", text);
	other.OnIncludeLocal = [](std::string, std::string, size_t) -> ShaderIncludeResult { throw 42; };
	// ShaderErrorText cannot catch a thrown int, so getting the prefix back shows that the builder
	// itself turned it into a compile error.
	EXPECT_EQ(ShaderErrorText([&] { other.Compile(VK_API_VERSION_1_2); }).rfind("Shader compile failed: ", 0), 0u);
}
