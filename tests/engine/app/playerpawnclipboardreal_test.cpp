// ctest-labels: gamedata display
// The PlayerPawn clipboard natives on an Engine over a scratch copy of the
// real game: nothing and no error before the game window opens, then a round
// trip through the window's clipboard; and the Deus Ex edit window's copy,
// cut and paste through the same clipboard.

#include "app/engine.h"
#include "app/gamewindow.h"
#include "deusex/windows.h"
#include "launcher/resourceloaderpk3.h"
#include "level/pawn.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "vm/expressionvalue.h"
#include "vm/nativefunctions.h"
#include "widgets/core/displaywindow.h"
#include "widgets/core/resourceloader.h"

#include "deusexclassesinmemory.h"
#include "gamewindowtesting.h"
#include "engineonscratchgame.h"
#include "errorcapture.h"
#include "gamedata.h"
#include "inilines.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <map>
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

TEST(PlayerPawnClipboard, EditWindowCopiesCutsAndPastesThroughTheGameWindow)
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
	engine.OpenWindow();
	ASSERT_NE(engine.Window, nullptr);
	// The window goes before the display it lives on, whatever fails.
	struct WindowCloser
	{
		Engine& engine;
		~WindowCloser() { engine.Window.reset(); }
	} closer{ engine };

	// The Deus Ex window classes in memory beside the game's.
	std::map<std::string, UClass*> classes = enginetest::LayOutDeusExClasses(*engine.Packages);
	enginetest::BindDeusExTables(classes);
	// Made directly: this game registers no Deus Ex native class.
	UEditWindow* edit = GC::New<UEditWindow>(NameString("ClipboardEdit"), classes.at("EditWindow"), ObjectFlags(0));
	edit->Package = engine.Packages->GetPackage("Transient");
	edit->PropertyData.Init(classes.at("EditWindow"));
	auto clipboard = [] {
		char* text = SDL_GetClipboardText();
		std::string copied = text ? text : "";
		SDL_free(text);
		return copied;
	};

	edit->Text() = "hello world";
	edit->SetSelectedArea(6, 5);
	edit->Copy();
	EXPECT_EQ(clipboard(), "world");

	edit->SetInsertionPoint(2, {});
	edit->Copy();
	EXPECT_EQ(clipboard(), "hello world") << "no selection copies the whole text";
	SDL_SetClipboardText("");
	edit->Cut();
	EXPECT_EQ(clipboard(), "hello world");
	EXPECT_EQ(edit->Text(), "hello world") << "and cuts nothing";

	SDL_SetClipboardText("12\r\n34");
	edit->SetInsertionPoint(5, {});
	edit->Paste();
	EXPECT_EQ(edit->Text(), "hello12\r\n34 world") << "the six bytes";
	EXPECT_EQ(edit->insertPos(), 11);

	edit->SetSelectedArea(0, 5);
	SDL_SetClipboardText("Bye");
	edit->Paste();
	EXPECT_EQ(edit->Text(), "Bye12\r\n34 world") << "pasting replaces the selection";
}
