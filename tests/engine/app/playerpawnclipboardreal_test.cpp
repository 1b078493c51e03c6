// ctest-labels: gamedata display
// The PlayerPawn clipboard natives on an Engine over a scratch copy of the
// real game: nothing and no error before the game window opens, then a round
// trip through the window's clipboard.

#include "app/engine.h"
#include "app/gamewindow.h"
#include "launcher/resourceloaderpk3.h"
#include "level/pawn.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "vm/expressionvalue.h"
#include "vm/nativefunctions.h"
#include "widgets/core/displaywindow.h"
#include "widgets/core/resourceloader.h"

#include "gamewindowtesting.h"
#include "engineonscratchgame.h"
#include "errorcapture.h"
#include "gamedata.h"
#include "inilines.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using EV = ExpressionValue;

namespace
{
	using enginetest::DisplayScope;

	void CallNative(const char* name, UObject* self, std::vector<EV>& values)
	{
		const NativeFunc* body = NativeFunctions::FindNative(NameString(name), NameString("PlayerPawn"));
		ASSERT_TRUE(body && *body) << name;
		(*body)(self, values.data());
	}
}

TEST(PlayerPawnClipboard, RoundTripsThroughTheGameWindow)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	enginetest::ScratchGameOptions options = enginetest::EntryGameOptions();
	options.makeEngine = false;
	enginetest::EngineOnScratchGame game(realFolder, options);
	enginetest::ReplaceIniLine(game.scratch.SystemFolder() / "Default.ini", "StartupFullscreen=True", "StartupFullscreen=False");
	DisplayScope display;
	game.MakeEngine();
	Engine& engine = *game.engine;
	engine.LoadEngineSettings();

	UClass* playerClass = engine.Packages->FindClass("Engine.PlayerPawn");
	ASSERT_NE(playerClass, nullptr);
	UObject* pawn = engine.Packages->GetPackage("Transient")->NewObject("ClipboardPawn", playerClass, ObjectFlags(0), true);

	auto paste = [&] {
		std::vector<EV> values{ EV::FromString("stale") };
		CallNative("PasteFromClipboard", pawn, values);
		return values[0].ToString();
	};
	auto copy = [&](const char* text) {
		std::vector<EV> values{ EV::FromString(text) };
		CallNative("CopyToClipboard", pawn, values);
	};

	// No window yet: nothing copied, nothing pasted, no error.
	ASSERT_EQ(engine.Window, nullptr);
	EXPECT_EQ(qetest::ErrorMessage([&] { copy("before the window"); }), "(no error)");
	EXPECT_EQ(paste(), "");

	engine.OpenWindow();
	ASSERT_NE(engine.Window, nullptr);
	copy("open DM-Deck16?Name=Bob");
	EXPECT_EQ(paste(), "open DM-Deck16?Name=Bob");
	EXPECT_EQ(engine.Window->GetClipboardText(), "open DM-Deck16?Name=Bob");
	engine.Window.reset();
	EXPECT_EQ(paste(), "");
}
