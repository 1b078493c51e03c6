// The Deus Ex player natives over the stand-in classes in memory: the save
// request, the root window from the System ini, the two window passes, the
// transient objects and the game directory, the version text and the stubs.
#include "gameclassesfixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
	using nativetest::CallNative;
	using nativetest::LoggedLines;
	using qetest::ErrorMessage;
	using EV = ExpressionValue;

	// Adds a player object to the base fixture's classes and hosts. gameHosts records what the
	// natives ask of the engine, such as saves and a new root window, so the tests check requests
	// rather than their effects.
	class PlayerNatives : public dxtest::GameClassFixture
	{
	protected:
		void SetUp() override
		{
			GameClassFixture::SetUp();
			// Stops here when the base setup failed fatally, since New depends on what it
			// prepares.
			if (HasFatalFailure())
				return;
			player = UObject::Cast<UDeusExPlayer>(New("DeusExPlayer", "JCDenton"));
		}

		// Writes the ini key from which native 1052 takes the class of the root window, so it must
		// be called before that native.
		void SetRootClass(const std::string& path)
		{
			manager->SetIniValue(NameString("System"), NameString("Engine.Engine"), NameString("Root"), path);
		}

		// Calls a native whose only value is its result and returns the object made. The call runs
		// on the player unless another object is given.
		UObject* Made(int32_t index, UObject* self = nullptr) { return CallNative(index, self ? self : player, EV::FromObject(nullptr))[0].ToObject(); }

		UDeusExPlayer* player = nullptr;
	};
}

TEST_F(PlayerNatives, SaveGameAsksTheEngineForASave)
{
	CallNative(3011, player, EV::FromInt(3), EV::FromString("A"));
	CallNative(3011, player, EV::FromInt(4), EV::FromString("B"));
	// The description is left out here, and the request must then carry an empty string.
	CallNative(3011, player, EV::FromInt(3));
	using Saves = std::vector<std::pair<int32_t, std::string>>;
	EXPECT_EQ(gameHosts.saves, (Saves{ { 3, "A" }, { 4, "B" }, { 3, "" } }));
	// Calls the native on a pawn that is no player. The cast must fail before the request is
	// passed on, so the number of saves stays at 3.
	std::string error = ErrorMessage([&] { CallNative(3011, gameHosts.map->NewObject(NameString("Pawn"), classes.at("ScriptedPawn"), ObjectFlags(0), true), EV::FromInt(1)); });
	EXPECT_TRUE(error.find("UDeusExPlayer") != std::string::npos) << error;
	EXPECT_EQ(gameHosts.saves.size(), 3u);
}

TEST_F(PlayerNatives, InitRootWindowMakesTheClassTheIniNames)
{
	// No Root key: nothing made, nothing said.
	LoggedLines quiet;
	CallNative(1052, player, EV());
	EXPECT_EQ(gameHosts.root, nullptr);
	EXPECT_TRUE(quiet.Texts().empty());
	// A class name that cannot be found leaves the root unset and raises no error. The events are
	// emptied afterwards, so the InitWindow line below can only come from the window made next.
	SetRootClass("Extension.NoSuchWindow");
	CallNative(1052, player, EV());
	EXPECT_EQ(gameHosts.root, nullptr);
	Events();

	SetRootClass("Extension.RootWindow");
	CallNative(1052, player, EV());
	URootWindow* made = gameHosts.root;
	ASSERT_TRUE(made);
	// The fixture's own root window must not be taken for the new one. The new window is linked in
	// three places that have to agree: the engine host, the player's RootWindow property and the
	// window's parentPawn.
	EXPECT_NE(made, root);
	EXPECT_EQ(made->Name.ToString(), "dxRootWindow");
	EXPECT_EQ(made->Package, manager->GetTransientPackage());
	EXPECT_EQ(uint32_t(made->Flags), 0x4000u);
	EXPECT_EQ(PropertyRef<UObject*>(player, PropOffsets_PlayerPawnExt.RootWindow), made);
	EXPECT_EQ(made->parentPawn(), player);
	EXPECT_EQ(Events(), Lines{ "dxRootWindow.InitWindow()" });

	// A second call makes another one.
	CallNative(1052, player, EV());
	// The earlier window is not reused, and the player's property must move to the new one
	// together with the host.
	EXPECT_NE(gameHosts.root, made);
	EXPECT_EQ(PropertyRef<UObject*>(player, PropOffsets_PlayerPawnExt.RootWindow), gameHosts.root);

	// A class that is no root window raises the cast error.
	gameHosts.root = nullptr;
	SetRootClass("Extension.TextWindow");
	std::string error = ErrorMessage([&] { CallNative(1052, player, EV()); });
	EXPECT_TRUE(error.starts_with("Could not cast object dxRootWindow (class TextWindow) to ") && error.find("URootWindow") != std::string::npos) << error;
	EXPECT_EQ(gameHosts.root, nullptr);
}

TEST_F(PlayerNatives, TheWindowPassesRunOnTheEnginesRootWindow)
{
	// The child sits two levels below the root, so its position and focus show that the pass works
	// through the whole tree and not just the root's direct children.
	UWindow* modal = root->NewChild(classes.at("ModalWindow"));
	UWindow* child = Child(modal, "child");
	child->SetConfiguration(5.0f, 6.0f, 10.0f, 20.0f);
	child->bIsSelectable() = true;
	CallNative(1050, player, EV());
	EXPECT_EQ(child->AlignOffsetX, 5.0f) << "the pre-render pass laid the tree out";
	EXPECT_EQ(root->FocusWindow(), child);
	// Compares sizes instead of expecting an exact log, since only the fact that this pass adds
	// drawing calls matters here.
	size_t before = device.Log.size();
	CallNative(1051, player, EV());
	EXPECT_GT(device.Log.size(), before) << "the drawing pass drew";

	// Without a root window, nothing.
	hosts.root = nullptr;
	before = device.Log.size();
	CallNative(1050, player, EV());
	CallNative(1051, player, EV());
	EXPECT_EQ(device.Log.size(), before);

	// The canvas must be None or a canvas.
	for (int32_t index : { 1050, 1051 })
	{
		// The root window is still unset at this point, so the error also shows that the canvas is
		// checked before the missing root ends the call.
		std::string error = ErrorMessage([&] { CallNative(index, player, EV::FromObject(player)); });
		EXPECT_TRUE(error.starts_with("Could not cast object JCDenton (class DeusExPlayer) to ") && error.find("UCanvas") != std::string::npos) << error;
	}
}

TEST_F(PlayerNatives, TransientObjectsAreNewEachTimeTheGameDirectoryOncePerPlayer)
{
	struct Case
	{
		int32_t Index;
		const char* Class;
		const char* Name;
	};
	for (const Case& c : { Case{ 3002, "ConHistory", "ConHistory" }, Case{ 3003, "ConHistoryEvent", "ConHistoryEvent" }, Case{ 3010, "DeusExLog", "DeusExLog" },
			 Case{ 3014, "DataVaultImageNote", "DataVaultImageNote" }, Case{ 3015, "DumpLocation", "DumpLocation" } })
	{
		UObject* first = Made(c.Index);
		// The second object gets the same name in the same package as the first. It must still be
		// a new object, not the first one found again by name.
		UObject* second = Made(c.Index);
		ASSERT_TRUE(first && second) << c.Name;
		EXPECT_NE(first, second) << c.Name;
		for (UObject* made : { first, second })
		{
			EXPECT_EQ(made->Name.ToString(), c.Name);
			EXPECT_EQ(made->Class, classes.at(c.Class));
			EXPECT_EQ(made->Package, manager->GetTransientPackage());
			EXPECT_EQ(uint32_t(made->Flags), 0x4000u);
		}
	}

	UObject* directory = Made(3013);
	ASSERT_TRUE(directory);
	EXPECT_EQ(directory->Name.ToString(), "GameDirectory");
	EXPECT_TRUE(UObject::TryCast<UDXGameDirectory>(directory));
	// Unlike the objects above, the directory is kept: a second call returns the same one. The
	// second player gets its own, which rules out a single directory shared by all players.
	EXPECT_EQ(Made(3013), directory);
	UObject* other = New("DeusExPlayer", "Paul");
	UObject* otherDirectory = Made(3013, other);
	EXPECT_NE(otherDirectory, directory);
	EXPECT_EQ(Made(3013, other), otherDirectory);
}

TEST_F(PlayerNatives, VersionStubsAndTheUnusedTexture)
{
	EXPECT_EQ(CallNative(1099, player, EV::FromString(""))[0].ToString(), "1.112fm. Quorvel Engine Edition!");
	CallNative(3016, player, EV::FromObject(player));

	// Made before the log is captured, so that only the stubs' lines are compared.
	UObject* dump = Made(3015);
	{
		LoggedLines logged;
		// The second call must add no line, which is why the expected log has five lines for six
		// calls. The results are 0, an empty string and False, even where True was passed in.
		EXPECT_EQ(CallNative(3023, dump, EV::FromInt(7))[0].ToInt(), 0);
		EXPECT_EQ(CallNative(3023, dump, EV::FromInt(7))[0].ToInt(), 0);
		EXPECT_EQ(CallNative(3035, dump, EV::FromString("x"))[0].ToString(), "");
		EXPECT_EQ(CallNative(3024, dump, EV::FromString("file"), EV::FromBool(true))[1].ToBool(), false);
		// These two stubs run on the player although their log lines name other classes, so they
		// must not depend on the object they are called on.
		CallNative(4003, player, EV::FromString("key"), EV::FromString("x"));
		CallNative(3017, player, EV::FromFloat(0.5f));
		EXPECT_EQ(logged.Texts(), (Lines{ "Unimplemented: DumpLocation.GetDumpFileCount", "Unimplemented: DumpLocation.GetCurrentUser",
									   "Unimplemented: DumpLocation.OpenDumpFile", "Unimplemented: DebugInfo.GetString",
									   "Unimplemented: ParticleIterator.UpdateParticles" }));
	}
	LoggedLines logged;
	// The result starts as "Junk", so None shows that the stub writes it.
	EXPECT_TRUE(CallNative(3001, player, EV::FromString("Flag"), EV::FromBool(true), EV::FromName(NameString("Junk")))[2].ToName().IsNone());
	CallNative(3012, player, EV());
	CallNative(3012, player, EV());
	EXPECT_EQ(logged.Texts(), (Lines{ "Unimplemented: DeusExPlayer.SetBoolFlagFromString", "Unimplemented: DeusExPlayer.DeleteSaveGameFiles" }));
}
