// ctest-labels: gamedata
// The Engine on a scratch copy of the real game: its objects in "Transient",
// the console from the ini, the links between console, canvas and viewport,
// the log of the run, and a construction that fails.

#include "app/engine.h"
#include "app/engineclasses.h"
#include "app/netclasses.h"
#include "audio/audioclasses.h"
#include "deusex/consys.h"
#include "deusex/deusexclasses.h"
#include "deusex/graphicscontext.h"
#include "core/logger.h"
#include "deusex/windowhost.h"
#include "package/properties.h"
#include "package/gamenatives.h"
#include "native/propertybinding.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/textures.h"
#include "render/renderclasses.h"
#include "vm/scriptruntime.h"

#include "deusexpackages.h"
#include "engineonscratchgame.h"
#include "inilines.h"
#include "gamedata.h"
#include "logcapture.h"
#include "gamelaunch.h"
#include "scratchgame.h"
#include "textfixtures.h"

#include "errorcapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
	namespace fs = std::filesystem;

	// "[" + a number with six decimals + "] " + a source without ": " + ": " + text.
	bool HasLogLineForm(const std::string& line)
	{
		if (line.empty() || line[0] != '[')
			return false;
		size_t close = line.find("] ");
		size_t dot = line.find('.');
		if (close == std::string::npos || dot == std::string::npos || dot > close || close - dot != 7)
			return false;
		for (size_t i = 1; i < close; i++)
		{
			bool digit = line[i] >= '0' && line[i] <= '9';
			if (!digit && !(i == dot) && !(i == 1 && line[i] == '-'))
				return false;
		}
		size_t colon = line.find(": ", close + 2);
		return colon != std::string::npos && colon > close + 2;
	}

}

TEST(Engine, LaunchRecordPredicatesCompareGameIdsExactly)
{
	struct Case
	{
		const char* gameId;
		int32_t patchMajor;
		int32_t patchMinor;
		// Unreal, 227, 227 patch 11, Tournament, Tournament 469, Deus Ex, Klingon, HP1, HP2, either HP.
		const char* answers;
	};
	const Case cases[] = {
		{ "", 0, 0, "0000000000" },
		{ "Unreal", 226, 0, "1000000000" },
		{ "Unreal", 227, 11, "1110000000" },
		{ "Unreal", 227, 10, "1100000000" },
		{ "unreal", 227, 11, "0000000000" },
		{ "UnrealTournament", 436, 0, "0001000000" },
		{ "UnrealTournament", 469, 4, "0001100000" },
		{ "ut-bin", 469, 0, "0001100000" },
		{ "ut-bin-x86", 469, 0, "0001100000" },
		{ "ut-bin-x64", 469, 0, "0001100000" },
		// The 64-bit Linux build under the name discovery gives it and the older one.
		{ "ut-bin-amd64", 469, 0, "0001100000" },
		{ "ut-amd64", 469, 0, "0001100000" },
		{ "ut-bin-arm64", 469, 0, "0000000000" },
		{ "DeusEx", 1112, 0, "0000010000" },
		{ "deusex", 1112, 0, "0000000000" },
		{ "Klingons", 219, 0, "0000001000" },
		{ "Khg", 219, 0, "0000001000" },
		{ "khg", 219, 0, "0000000000" },
		{ "HP", 433, 0, "0000000101" },
		{ "Game", 433, 0, "0000000011" },
	};
	for (const Case& c : cases)
	{
		GameLaunchInfo info;
		info.GameExecutableName = c.gameId;
		info.MajorPatch = c.patchMajor;
		info.MinorPatch = c.patchMinor;
		// The engine version decides none of them.
		info.EngineVersion = 300;
		const bool answers[] = { info.IsUnreal(), info.IsUnreal227(), info.IsUnreal227Patch11(), info.IsUnrealTournament(), info.IsUnrealTournament469(),
			info.IsDeusEx(), info.IsKlingonHonorGuard(), info.IsHP1(), info.IsHP2(), info.IsHP1OrHP2() };
		std::string text;
		for (bool answer : answers)
			text += answer ? '1' : '0';
		EXPECT_EQ(text, c.answers) << c.gameId << " " << c.patchMajor;
	}
}

TEST(Engine, ConsoleClassPathSplitsAtTheFirstDot)
{
	struct Case
	{
		const char* value;
		const char* package;
		const char* className;
	};
	const Case cases[] = {
		{ "UTMenu.UTConsole", "UTMenu", "UTConsole" },
		{ "Pkg.Sub.Name", "Pkg", "Sub.Name" },
		{ "Console", "Console", "Console" },
		{ "", "", "" },
	};
	for (const Case& c : cases)
	{
		ConsoleClassPath path = SplitConsoleClassPath(c.value);
		EXPECT_EQ(path.package, c.package) << c.value;
		EXPECT_EQ(path.className, c.className) << c.value;
	}
}

// One test for the whole real-game run: the natives of Core register
// process-wide, so the failing and the working construction share it.
TEST(Engine, ConstructsOnTheRealGame)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	qetest::ScratchGameFolder scratch(realFolder);
	enginetest::InstallEngineRuntime();

	// The game's own console class lives in a package that the data lacks.
	std::string error = qetest::ErrorText([&] { Engine engine(enginetest::UT469dLaunch(scratch.GameFolder())); });
	EXPECT_NE(error.find("Could not find package 'UTMenu'"), std::string::npos) << error;
	EXPECT_EQ(Engine::Instance, nullptr);

	ASSERT_TRUE(enginetest::ReplaceIniLine(scratch.SystemFolder() / "Default.ini", "Console=UTMenu.UTConsole", "Console=Engine.Console"));
	fs::path lastRun = scratch.DataHome() / "QuorvelEngine" / "QE-Log-LastRun.txt";
	fs::remove(lastRun);
	{
		Engine engine(enginetest::UT469dLaunch(scratch.GameFolder()));
		EXPECT_EQ(Engine::Instance, &engine);

		struct Expected
		{
			UObject* object;
			const char* name;
			const char* className;
		};
		const Expected objects[] = {
			{ (UObject*)engine.GameEngine, "gameengine", "GameEngine" },
			{ (UObject*)engine.AudioDev, "audiodev", "QuorvelAudioDevice" },
			{ (UObject*)engine.RenderDev, "renderdev", "QuorvelRenderDevice" },
			{ (UObject*)engine.NetDev, "netdev", "QuorvelNetworkDevice" },
			{ (UObject*)engine.Client, "client", "QuorvelClient" },
			{ (UObject*)engine.Viewport, "viewport", "Viewport" },
			{ (UObject*)engine.ScriptCanvas, "canvas", "Canvas" },
			{ (UObject*)engine.Console, "console", "Console" },
		};
		for (const Expected& e : objects)
		{
			ASSERT_NE(e.object, nullptr) << e.name;
			EXPECT_EQ(e.object->Name.ToString(), e.name);
			EXPECT_EQ(e.object->GetClassName().ToString(), e.className) << e.name;
			EXPECT_EQ(e.object->Package->GetPackageName().ToString(), "Transient") << e.name;
			EXPECT_EQ(e.object->Flags & 0x4000u, 0x4000u) << e.name;
		}
		// Each is the engine's own native class (the casts above would have raised).
		EXPECT_NE(dynamic_cast<UQuorvelClient*>((UObject*)engine.Client), nullptr);
		EXPECT_EQ(engine.Client->GetPropertyAsString("Class"), "class'Engine.QuorvelClient'");

		EXPECT_EQ(engine.Console->Viewport(), engine.Viewport);
		EXPECT_EQ(engine.ScriptCanvas->Viewport(), engine.Viewport);
		EXPECT_EQ(engine.Viewport->Console(), engine.Console);

		ASSERT_NE(engine.DefaultTexture, nullptr);
		EXPECT_EQ(engine.DefaultTexture->Name.ToString(), "DefaultTexture");
		ASSERT_NE(engine.FloatRefProperty, nullptr);
		EXPECT_TRUE(engine.FloatRefProperty->Name.IsNone());
		// The extension windows type their events' out floats with it.
		ASSERT_NE(GetWindowHost(), nullptr);
		EXPECT_EQ(GetWindowHost()->FloatRefProperty(), engine.FloatRefProperty);

		// Deus Ex's objects stay null for every other game.
		EXPECT_EQ(engine.GraphicsContext, nullptr);
		EXPECT_EQ(engine.DXSaveInfo, nullptr);
		EXPECT_EQ(engine.ConMissionList, nullptr);
		EXPECT_EQ(engine.DeusExPackage, nullptr);

		EXPECT_EQ(engine.PendingSaveSlot, -2);
		EXPECT_EQ(engine.PendingTravelURL.Map, "Index.unr");
		EXPECT_FLOAT_EQ(engine.ViewFOV, 95.0f);

		LogMessage("Engine checked for " + engine.LaunchInfo.GameName + " " + engine.LaunchInfo.VersionText);
	}
	EXPECT_EQ(Engine::Instance, nullptr);
	EXPECT_EQ(GetWindowHost(), nullptr);

	// The log of the run: one "[<time %f>] <source>: <text>" line per log line.
	std::string text = qetest::ReadFileBytes(lastRun);
	ASSERT_FALSE(text.empty());
	EXPECT_NE(text.find("<Quorvel Engine>: Engine checked for Unreal Tournament 469d"), std::string::npos);
	size_t start = 0;
	while (start < text.size())
	{
		size_t end = text.find('\n', start);
		ASSERT_NE(end, std::string::npos);
		std::string line = text.substr(start, end - start);
		EXPECT_TRUE(HasLogLineForm(line)) << line;
		start = end + 1;
	}
}

// Deus Ex on the stand-in packages, its Core's Object laid out as the game's
// own: the Engine holds the graphics context "gc" drawing on the script
// canvas, the save information and the conversation missions' list.
TEST(Engine, HoldsTheDeusExObjectsOnTheStandIns)
{
	QE_REQUIRE_GAMEDATA(realFolder);
	qetest::ScratchGameFolder scratch(realFolder);
	enginetest::InstallEngineRuntime();
	ASSERT_TRUE(enginetest::ReplaceIniLine(scratch.SystemFolder() / "Default.ini", "Console=UTMenu.UTConsole", "Console=Engine.Console"));
	enginetest::WriteDeusExStandIns(scratch.GameFolder());

	// With the 469 releases' Core the game's Object is too large.
	std::string error = qetest::ErrorText([&] { Engine engine(enginetest::DeusEx1112fmLaunch(scratch.GameFolder())); });
	EXPECT_NE(error.find("UObject unexpected size!"), std::string::npos) << error;
	EXPECT_EQ(Engine::Instance, nullptr);

	enginetest::WriteDeusExCore(scratch.GameFolder());
	Engine engine(enginetest::DeusEx1112fmLaunch(scratch.GameFolder()));
	struct Expected
	{
		UObject* object;
		const char* name;
		const char* classPath;
		const char* package;
	};
	const Expected objects[] = {
		{ (UObject*)engine.GraphicsContext, "gc", "Extension.GC", "Transient" },
		{ (UObject*)engine.DXSaveInfo, "DeusExSaveInfo", "DeusEx.DeusExSaveInfo", "Transient" },
		{ (UObject*)engine.ConMissionList, "ConMissionList", "ConSys.ConversationMissionList", "DeusExConText" },
	};
	for (const Expected& e : objects)
	{
		SCOPED_TRACE(e.name);
		ASSERT_NE(e.object, nullptr);
		EXPECT_EQ(e.object->Name.ToString(), e.name);
		EXPECT_EQ(e.object->Class->Package->GetPackageName().ToString() + "." + e.object->GetClassName().ToString(), e.classPath);
		EXPECT_EQ(e.object->Package->GetPackageName().ToString(), e.package);
	}
	// Native objects of the engine's own classes (the casts would have raised).
	EXPECT_NE(dynamic_cast<UGC*>((UObject*)engine.GraphicsContext), nullptr);
	EXPECT_NE(dynamic_cast<UDXSaveInfo*>((UObject*)engine.DXSaveInfo), nullptr);
	EXPECT_NE(dynamic_cast<UConversationMissionList*>((UObject*)engine.ConMissionList), nullptr);
	EXPECT_EQ(engine.GraphicsContext->GetObjectPropertyByName("Canvas"), (UObject*)engine.ScriptCanvas);
	ASSERT_NE(engine.DeusExPackage, nullptr);
	EXPECT_EQ(engine.DeusExPackage->GetPackageName().ToString(), "DeusEx");
	// The window host hands the context out.
	ASSERT_NE(GetWindowHost(), nullptr);
	EXPECT_EQ(GetWindowHost()->GraphicsContext(), (UObject*)engine.GraphicsContext);
	// Object has Deus Ex's layout, and the classes above it follow.
	UClass* object = engine.Packages->GetPackage("Core")->GetUClass("Object");
	ASSERT_NE(object, nullptr);
	EXPECT_EQ(object->StructSize, 56u);
}
