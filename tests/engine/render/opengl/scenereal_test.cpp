// ctest-labels: display gamedata
// CTF-Coret's level model drawn through the OpenGL device from three of its
// player starts, with GL's debug output on: the renderer loads the level's
// real textures (and their palettes and levels) as it meets them, builds the
// light maps from the level's lights, opens the sky, and no GL error comes.

#include "glfixture.h"

#include "render/actordrawing.h"
#include "render/rendersubsystem.h"

#include "gamedata.h"
#include "scenerealfixture.h"

#include <iostream>
#include <memory>
#include <set>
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

		void TearDown() override
		{
			SceneDrawSteps::Install(nullptr);
			host.reset();
			renderer.reset();
			tally.reset();
			DeviceTest::TearDown();
		}

		std::unique_ptr<scenereal::SurfaceTallyDevice> tally;
		std::unique_ptr<RenderSubsystem> renderer;
		std::unique_ptr<scenereal::SceneRealHost> host;
	};
}

TEST_F(GLSceneReal, CoretDrawsFromThreePlayerStartsWithItsRealTextures)
{
	ASSERT_EQ(CoretWorld->CoretViews.size(), 3u);
	tally = std::make_unique<scenereal::SurfaceTallyDevice>(Renderer.get());
	renderer = std::make_unique<RenderSubsystem>(tally.get());
	host = std::make_unique<scenereal::SceneRealHost>(*CoretWorld, renderer.get());
	host->Width = Window->GetPixelWidth();
	host->Height = Window->GetPixelHeight();
	host->Level = CoretWorld->Coret;
	SceneDrawSteps::Install(&GetActorDrawing());

	int64_t surfaces = 0;
	int64_t real = 0;
	for (const scenereal::ScenePoint& point : CoretWorld->CoretViews)
	{
		SCOPED_TRACE(point.Label);
		host->View = point;
		tally->Surfaces = tally->RealTextureSurfaces = tally->LightMappedSurfaces = 0;
		tally->Lock(vec4(0.5f, 0.5f, 0.5f, 1.0f), vec4(0.0f, 0.0f, 0.0f, 1.0f), vec4(0.0f, 0.0f, 0.0f, 1.0f), nullptr, nullptr);
		renderer->DrawScene();
		tally->Unlock(true);
		const std::vector<uint32_t> pixels = Pixels();
		std::set<uint32_t> colours;
		for (uint32_t pixel : pixels)
			colours.insert(pixel & 0xFFFFFF);
		std::cout << point.Label << ": " << tally->Surfaces << " surfaces, " << tally->RealTextureSurfaces << " with a real texture, "
				  << tally->LightMappedSurfaces << " light-mapped; " << colours.size() << " colours" << std::endl;
		EXPECT_GE(tally->Surfaces, 50);
		EXPECT_GE(tally->RealTextureSurfaces * 10, tally->Surfaces * 9);
		EXPECT_GE(tally->LightMappedSurfaces * 2, tally->Surfaces);
		EXPECT_GT(colours.size(), 500u) << "textured, lit walls are not a few flat colours";
		EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
		surfaces += tally->Surfaces;
		real += tally->RealTextureSurfaces;
	}
	// 374 surfaces drawn from the three starts, 370 of them with a real
	// texture (the scene checks count the same on the recording device).
	EXPECT_GE(surfaces, 350);
	EXPECT_GE(real, 340);
}
