// ctest-labels: gamedata
// The story titles' loading screen on an engine over the real game: one
// stand-alone frame on the engine's renderer in which the console's
// "DrawLevelInfo" shows the level's enter text on the script canvas.

#include "app/engine.h"
#include "app/engineclasses.h"
#include "app/storyhooks.h"
#include "level/actors.h"
#include "render/renderclasses.h"
#include "render/rendersubsystem.h"
#include "core/gc.h"
#include "package/objectproperties.h"
#include "package/properties.h"
#include "vm/functionlookup.h"

#include "engineonscratchgame.h"
#include "eventhandlers.h"
#include "gamedata.h"
#include "recordingrenderdevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

TEST(LoadingScreen, StoryLoadingScreenShowsTheEnterTextThroughTheConsole)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	enginetest::EngineOnScratchGame game(realFolder, enginetest::EntryGameOptions(true));
	Engine& engine = *game.engine;
	ASSERT_NE(engine.LevelInfo, nullptr);
	ASSERT_NE(engine.Console, nullptr);
	ASSERT_NE(engine.ScriptCanvas, nullptr);

	// Without a renderer (no window yet) there is nothing to draw on.
	engine.Renderer.reset();
	EXPECT_EQ(TakeLoadingScreenAge(), -1.0f);
	DrawStoryLoadingScreen(engine.LevelInfo);
	EXPECT_EQ(TakeLoadingScreenAge(), -1.0f) << "no level change made one due";

	qetest::RecordingRenderDevice device;
	engine.Renderer = std::make_unique<RenderSubsystem>(&device);
	engine.LevelInfo->LevelEnterText() = "Entering the test level";

	// This game's console has no DrawLevelInfo of its own (the story titles'
	// consoles have): a handler taking a canvas and a string stands in.
	ASSERT_EQ(FindVirtualFunction(engine.Console, NameString("DrawLevelInfo")), nullptr);
	UFunction* signature = GC::New<UFunction>(NameString("DrawLevelInfo"), nullptr, ObjectFlags(0));
	UProperty* canvasParm = GC::New<UObjectProperty>(NameString("C"), nullptr, ObjectFlags(0));
	UProperty* textParm = GC::New<UStrProperty>(NameString("S"), nullptr, ObjectFlags(0));
	canvasParm->PropertyFlags = PropertyFlag::Parm;
	textParm->PropertyFlags = PropertyFlag::Parm;
	signature->Properties.Add(canvasParm);
	signature->Properties.Add(textParm);
	auto log = std::make_shared<enginetest::EventLog>();
	{
		enginetest::RecordingHandler handler(engine.Console->Class, "DrawLevelInfo", signature, log);
		// The level change makes the screen due (the viewport has no player
		// here, so nothing fades); a LevelInfo missing draws nothing and
		// keeps it due.
		engine.LevelInfo->LevelAction() = 2;
		FadeOutScreenForLevelChange();
		EXPECT_EQ(engine.LevelInfo->LevelAction(), 0);
		DrawStoryLoadingScreen(nullptr);
		EXPECT_TRUE(device.Names().empty());
		DrawStoryLoadingScreen(engine.LevelInfo);
		// Shown once.
		DrawStoryLoadingScreen(engine.LevelInfo);
	}
	const float age = TakeLoadingScreenAge();
	EXPECT_GE(age, 0.0f);
	EXPECT_LT(age, 5.0f);
	EXPECT_EQ(TakeLoadingScreenAge(), -1.0f);
	engine.Renderer.reset();

	EXPECT_EQ(device.Names(), (std::vector<std::string>{ "Lock", "SetSceneFrame", "Unlock" }));
	ASSERT_EQ(log->size(), 1u);
	EXPECT_EQ((*log)[0].Object, static_cast<UObject*>(engine.Console));
	ASSERT_EQ((*log)[0].Args.size(), 2u);
	EXPECT_EQ((*log)[0].Args[0].ToObject(), static_cast<UObject*>(engine.ScriptCanvas));
	EXPECT_EQ((*log)[0].Args[1].ToString(), "Entering the test level");
}
