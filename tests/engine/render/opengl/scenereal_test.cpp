// ctest-labels: display gamedata
// CTF-Coret's level model drawn through the OpenGL device from three of its
// player starts, with GL's debug output on: the renderer loads the level's
// real textures (and their palettes and levels) as it meets them, builds the
// light maps from the level's lights, opens the sky, and no GL error comes.

#include "glfixture.h"

#include "gamedata.h"
#include "scenerealfixture.h"

#include <memory>
#include <string>

using namespace opengltest;

namespace
{
	std::unique_ptr<scenereal::SceneRealWorld> CoretWorld;
	std::string CoretWorldError;

	class GLSceneReal : public DeviceTest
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
			DeviceTest::SetUp();
		}
	};
}

TEST_F(GLSceneReal, CoretDrawsFromThreePlayerStartsWithItsRealTextures)
{
	scenereal::DrawCoretViewsWithRealTextures(*CoretWorld, Renderer.get(), Window->GetPixelWidth(), Window->GetPixelHeight(), vec4(0.0f, 0.0f, 0.0f, 1.0f),
		[this] { return Pixels(); }, [this] { EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR)); });
}
