// ctest-labels: display gamedata
// CTF-Coret's level model drawn through the Vulkan device from three of its
// player starts, with the validation layer on: the renderer loads the
// level's real textures (and their palettes and levels) as it meets them,
// builds the light maps from the level's lights, opens the sky, and the
// frames end without a complaint of the layer.

#include "renderdevicefixture.h"

#include "gamedata.h"
#include "scenerealfixture.h"

#include <memory>
#include <string>

namespace
{
	std::unique_ptr<scenereal::SceneRealWorld> CoretWorld;
	std::string CoretWorldError;

	class VulkanSceneReal : public vulkantest::RenderDeviceTest
	{
	protected:
		static void SetUpTestSuite()
		{
			if (auto real = qetest::UnrealTournamentFolder())
				CoretWorld = scenereal::SceneRealWorld::Open(*real, CoretWorldError);
		}

		static void TearDownTestSuite() { CoretWorld.reset(); }

		void SetUp() override
		{
			QE_REQUIRE_GAMEDATA(game);
			ASSERT_TRUE(CoretWorld) << CoretWorldError;
			vulkantest::RenderDeviceTest::SetUp();
		}
	};
}

TEST_F(VulkanSceneReal, CoretDrawsFromThreePlayerStartsWithItsRealTextures)
{
	scenereal::DrawCoretViewsWithRealTextures(*CoretWorld, Renderer.get(), Window->GetPixelWidth(), Window->GetPixelHeight(), vec4(0.0f, 0.0f, 0.0f, 0.0f),
		[this] { return Pixels(); });
}
