// ctest-labels: gamedata
// The Object natives for objects, configuration and localisation called
// through the real declarations of Core.Object (Unreal Tournament 469) with
// the script machine's Frame::Call, on a scratch copy of the game folder:
// DynamicLoadObject of a real texture, the log of a missing package, Localize
// against the real Engine.int and SaveConfig into the engine's copy of the
// system ini.

#include "natives/objectnatives.h"
#include "app/engineinstall.h"

#include "core/logger.h"
#include "package/ufield.h"
#include "package/uproperty.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "vm/expressionvalue.h"
#include "vm/frame.h"
#include "vm/nativefunctions.h"

#include "gamedata.h"
#include "nativecalls.h"
#include "realgame.h"
#include "textfixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace nativetest;
using EV = ExpressionValue;

namespace
{
	// Holds the one started game that the tests of this suite share. Real owns it; Manager points
	// at the object Real->Start() refers to and Object at a class found through that manager, so
	// neither pointer is deleted here.
	struct LoadedGame
	{
		std::unique_ptr<enginetest::RealGame> Real;
		PackageManager* Manager = nullptr;
		UClass* Object = nullptr;
	};
	// Null means no game data was found, which SetUp checks before each test.
	LoadedGame* Game = nullptr;

	class ObjectsReal : public ::testing::Test
	{
	protected:
		// Runs once, before the first test of the suite. What a test changes in the engine stays
		// visible to the tests after it, such as the MaxSpectators default set to 7 in the last
		// one.
		static void SetUpTestSuite()
		{
			std::unique_ptr<enginetest::RealGame> real = enginetest::RealGame::FromGameData();
			if (!real)
				return;
			Game = new LoadedGame;
			Game->Real = std::move(real);
			InstallEngineSubsystems();
			Game->Manager = &Game->Real->Start();
			// The tables are shared by the whole process. Clearing them before the two
			// registrations drops what was there, so a lookup in a test cannot succeed through an
			// older entry.
			NativeFunctions::ClearNativeTables();
			RegisterObjectObjectNatives(ObjectNativeBlock::EveryGame);
			RegisterObjectConfigNatives(ObjectNativeBlock::EveryGame);
			Game->Object = Game->Manager->FindClass(NameString("Core.Object"));
		}

		// Also runs when no game data was found; delete on a null pointer does nothing. The tables
		// are emptied again so that no later suite in the same program inherits these natives.
		static void TearDownTestSuite()
		{
			delete Game;
			Game = nullptr;
			NativeFunctions::ClearNativeTables();
		}

		void SetUp() override
		{
			// The macro has to leave SetUp, because the next check dereferences Game.
			if (!Game)
				QE_GAMEDATA_UNAVAILABLE();
			ASSERT_NE(Game->Object, nullptr);
		}

		// Answers null for an unknown name instead of failing, so that each caller can report the
		// name it asked for.
		static UFunction* ObjectFunction(const char* name)
		{
			auto found = Game->Object->ClassFunctions.find(NameString(name));
			return found == Game->Object->ClassFunctions.end() ? nullptr : found->second;
		}

		// A call of Core.Object's function as script makes it.
		static EV Call(const char* function, UObject* self, Values args)
		{
			// An ASSERT macro only works in a function returning void, so a missing function is
			// recorded with EXPECT_NE and an empty value is returned by hand.
			UFunction* func = ObjectFunction(function);
			EXPECT_NE(func, nullptr) << function;
			if (!func)
				return EV();
			return Frame::Call(func, self, args.data(), args.size());
		}

		// A missing class is recorded as a failure, but the null pointer is still returned and the
		// test goes on.
		static UClass* Class(const char* name)
		{
			UClass* cls = Game->Manager->FindClass(NameString(name));
			EXPECT_NE(cls, nullptr) << name;
			return cls;
		}
	};

	TEST_F(ObjectsReal, TheRealDeclarationsReachTheRegisteredNatives)
	{
		const char* names[] = {
			"ClassIsChildOf", "Disable", "DynamicLoadObject", "Enable", "EqualEqual_ObjectObject", "GetEnum", "GetStateName",
			"GotoState", "IsA", "IsInState", "NotEqual_ObjectObject",
			"GetPropertyText", "Localize", "Log", "ResetConfig", "SaveConfig", "SetPropertyText", "StaticSaveConfig", "Warn",
		};
		for (const char* name : names)
		{
			UFunction* func = ObjectFunction(name);
			ASSERT_NE(func, nullptr) << name;
			// Functions declared with a native index are found by number. Those with index 0 are
			// found by their own name together with the class name Object, so both lookup paths
			// are covered by the one list.
			const NativeFunc* body = func->NativeIndex != 0 ? NativeFunctions::FindNative(func->NativeIndex) : NativeFunctions::FindNative(func->Name, NameString("Object"));
			EXPECT_TRUE(body && *body) << name << " (" << func->NativeIndex << ")";
		}

		LoggedLines log;
		// PlayerPawn derives from Actor, so exchanging the two operands has to turn the answer
		// around.
		EXPECT_TRUE(Call("ClassIsChildOf", Game->Object, { EV::FromObject(Class("Engine.PlayerPawn")), EV::FromObject(Class("Engine.Actor")) }).ToBool());
		EXPECT_FALSE(Call("ClassIsChildOf", Game->Object, { EV::FromObject(Class("Engine.Actor")), EV::FromObject(Class("Engine.PlayerPawn")) }).ToBool());
		// The object asked is the class Engine.Texture itself, not a texture, hence it is a Class.
		EXPECT_TRUE(Call("IsA", Class("Engine.Texture"), { EV::FromName(NameString("Class")) }).ToBool());
		EXPECT_FALSE(AnyContains(log.Texts(), "Script error")) << log.Texts().front();
	}

	TEST_F(ObjectsReal, DynamicLoadObjectFindsATextureByEverySpelling)
	{
		UClass* texture = Class("Engine.Texture");
		LoggedLines log;
		// The trailing bool is left out here and passed as false in the loop below; both forms
		// must be accepted.
		UObject* loaded = Call("DynamicLoadObject", Game->Object, { EV::FromString("Engine.DefaultTexture"), EV::FromObject(texture) }).ToObject();
		ASSERT_NE(loaded, nullptr);
		EXPECT_EQ(loaded->Name.ToString(), "DefaultTexture");
		EXPECT_TRUE(loaded->IsA(NameString("Texture")));
		EXPECT_EQ(loaded->Package->GetPackageName(), NameString("Engine"));

		// Every spelling is compared with the pointer from the first load, so a second copy of the
		// texture would fail. Case does not matter, and a group that does not match does not
		// prevent the find.
		const char* spellings[] = { "engine.defaulttexture", "ENGINE.DEFAULTTEXTURE", "Engine.AnyGroup.DefaultTexture" };
		for (const char* spelling : spellings)
			EXPECT_EQ(Call("DynamicLoadObject", Game->Object, { EV::FromString(spelling), EV::FromObject(texture), EV::FromBool(false) }).ToObject(), loaded) << spelling;
		// A base class of the object's class finds it too.
		EXPECT_EQ(Call("DynamicLoadObject", Game->Object, { EV::FromString("Engine.DefaultTexture"), EV::FromObject(Class("Core.Object")) }).ToObject(), loaded);
		EXPECT_TRUE(log.Texts().empty()) << log.Texts().front();

		// The wrong class: nothing, with the reason.
		LoggedLines wrong;
		// The texture was already loaded above, yet the class still has to fit: Texture is not a
		// Sound. Comparing the whole list also demands that exactly one line is logged.
		EXPECT_EQ(Call("DynamicLoadObject", Game->Object, { EV::FromString("Engine.DefaultTexture"), EV::FromObject(Class("Engine.Sound")) }).ToObject(), nullptr);
		EXPECT_EQ(wrong.Texts(), std::vector<std::string>({ "Object.DynamicLoadObject: could not load 'Engine.DefaultTexture': package Engine has no Sound named DefaultTexture" }));
	}

	TEST_F(ObjectsReal, AMissingPackageIsToldWithItsFoldersOnce)
	{
		UClass* texture = Class("Engine.Texture");
		LoggedLines first;
		EXPECT_EQ(Call("DynamicLoadObject", Game->Object, { EV::FromString("QeMissingTextures.Rock"), EV::FromObject(texture) }).ToObject(), nullptr);
		std::vector<std::string> lines = first.Texts();
		// Guards the access to lines[0]. The first report holds the reason, the heading about the
		// lookup and at least one folder.
		ASSERT_GE(lines.size(), 3u);
		EXPECT_EQ(lines[0], "Object.DynamicLoadObject: could not load 'QeMissingTextures.Rock': Could not find package 'QeMissingTextures'.");
		EXPECT_TRUE(AnyContains(lines, "Packages are looked up by name"));
		// The System folder of the copy is among the folders listed.
		EXPECT_TRUE(AnyContains(lines, "  " + Game->Real->SystemFolder().string() + "   (Paths=../System/*.u)"));
		EXPECT_FALSE(AnyContains(lines, "Check that"));
		// Neither the script nor the native call stack reaches the log.
		EXPECT_FALSE(AnyContains(lines, "call stack"));
		EXPECT_FALSE(AnyContains(lines, " at "));

		// Another object of the same missing package gives only the reason, without the folder
		// list. The first half therefore relies on no earlier test having asked for
		// QeMissingTextures.
		LoggedLines second;
		EXPECT_EQ(Call("DynamicLoadObject", Game->Object, { EV::FromString("QeMissingTextures.Stone"), EV::FromObject(texture) }).ToObject(), nullptr);
		EXPECT_EQ(second.Texts(), std::vector<std::string>({ "Object.DynamicLoadObject: could not load 'QeMissingTextures.Stone': Could not find package 'QeMissingTextures'." }));
	}

	TEST_F(ObjectsReal, LocalizeGivesTheTextOfEngineInt)
	{
		// The file is searched as raw bytes, so the expected lines below carry their \r\n endings.
		std::string file = qetest::ReadFileBytes(Game->Real->SystemFolder() / "Engine.int");
		struct Case
		{
			const char* Section;
			const char* Key;
			// The line as it stands in the file, checked first so that a different Engine.int is
			// noticed before the native is blamed. Null marks a key without such a line, where
			// Localize answers an empty string.
			const char* Line;
			const char* Expected;
		};
		// The second case asks in lower case for a key the file spells M_Activated. The quotes are
		// removed, but the space inside them stays.
		const Case cases[] = {
			{ "Errors", "NetOpen", "NetOpen=Error opening file\r\n", "Error opening file" },
			{ "inventory", "m_activated", "M_Activated=\" activated\"\r\n", " activated" },
			{ "Errors", "QeNoSuchKey", nullptr, "" },
		};
		for (const Case& c : cases)
		{
			if (c.Line)
			{
				ASSERT_NE(file.find(c.Line), std::string::npos) << c.Line;
			}
			EV text = Call("Localize", Game->Object, { EV::FromString(c.Section), EV::FromString(c.Key), EV::FromString("Engine") });
			EXPECT_EQ(text.ToString(), c.Expected) << c.Key;
		}
		// A package name that is a path reaches no file.
		EXPECT_EQ(Call("Localize", Game->Object, { EV::FromString("Errors"), EV::FromString("NetOpen"), EV::FromString("../System/Engine") }).ToString(), "");
	}

	TEST_F(ObjectsReal, SaveConfigWritesTheClassDefaultsIntoTheIni)
	{
		UClass* gameInfo = Class("Engine.GameInfo");
		ASSERT_TRUE(gameInfo->ClassFlags & ClassFlag::Config);
		UProperty* property = gameInfo->GetProperty(NameString("MaxSpectators"));
		// One of the two bits is enough to pass; both need not be set.
		ASSERT_TRUE(property->PropertyFlags & (0x4000 | 0x40000));

		// The object is the class itself, so the text goes to the class defaults that
		// StaticSaveConfig then saves. It is read back in lower case to show that property names
		// ignore case.
		Call("SetPropertyText", gameInfo, { EV::FromString("MaxSpectators"), EV::FromString("7") });
		EXPECT_EQ(Call("GetPropertyText", gameInfo, { EV::FromString("maxspectators") }).ToString(), "7");
		Call("StaticSaveConfig", gameInfo, {});
		// Asks the manager for the value before SaveIniFiles is called, so this checks the ini as
		// the manager holds it, and the part below checks the file.
		EXPECT_EQ(Game->Manager->GetIniValue(NameString("system"), NameString("Engine.GameInfo"), NameString("MaxSpectators")), "7");

		Game->Manager->SaveIniFiles();
		std::string written = qetest::ReadFileBytes(Game->Manager->userFolder / "QE-UnrealTournament.ini");
		size_t section = written.find("[Engine.GameInfo]");
		ASSERT_NE(section, std::string::npos);
		// The section ends at the next bracket that starts a line, so one inside a value does not
		// cut it short. The last section has no such bracket and runs to the end of the file.
		size_t next = written.find("\n[", section + 1);
		std::string body = written.substr(section, next == std::string::npos ? std::string::npos : next - section);
		// The leading newline ties the key to the start of a line, so a longer key that merely
		// ends in MaxSpectators does not match.
		EXPECT_NE(body.find("\nMaxSpectators=7"), std::string::npos) << body;
		// The other keys of the section stay.
		EXPECT_NE(body.find("\nbLowGore=False"), std::string::npos) << body;
	}
}
