// ctest-labels: gamedata
// The natives of class Actor against the real Engine.u, with the engine's
// registrars run by the manager's start-up: every native function that Actor
// declares finds its body, with the parameter list of the package; the map
// and localisation lists of the real game; the core natives and the traces
// on actors of the real Engine.u in a walled room and on DM-Fetid's level
// model; and the latent Sleep called through the script machine.

#include "app/engineinstall.h"
#include "core/logger.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/collisionhash.h"
#include "level/pawn.h"
#include "natives/objectservices.h"
#include "package/meshes.h"
#include "package/textures.h"
#include "level/scriptevents.h"
#include "native/propertybinding.h"
#include "natives/actornatives.h"
#include "package/gamenatives.h"
#include "package/package.h"
#include "package/ufield.h"
#include "vm/expressionvalue.h"
#include "vm/frame.h"
#include "vm/nativefunctions.h"

#include "declarednatives.h"
#include "gamedata.h"
#include "runninggamescope.h"
#include "nativecalls.h"
#include "fetidworld.h"
#include "realmap.h"
#include "realworld.h"
#include "registrationobserver.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

using EV = ExpressionValue;
using nativetest::Values;

namespace
{
	// A step through one of the game's lists: from the current entry in the
	// direction given among the entries that start with the prefix, to the
	// expected one.
	struct ListStep
	{
		const char* prefix;
		const char* current;
		int32_t direction;
		const char* expected;
	};

	class ActorNativesReal : public leveltest::FetidWorldTest
	{
	protected:
		void SetUp() override
		{
			FetidWorldTest::SetUp();
			if (HasFatalFailure() || IsSkipped())
				return;
			leveltest::BspBuilder(world->Model).AddRoom(vec3(-1000.0f), vec3(1000.0f), true);
			actorClass = world->Class("Actor");
		}

		PackageManager& Manager() { return leveltest::SharedGame()->Manager(); }

		UFunction* ActorFunction(const char* name)
		{
			auto it = actorClass->ClassFunctions.find(NameString(name));
			return it == actorClass->ClassFunctions.end() ? nullptr : it->second;
		}

		// The registered body of an Actor native, by index or (0) by name.
		static void Call(int32_t index, const char* name, UObject* self, Values& values)
		{
			const NativeFunc* body = index > 0 ? NativeFunctions::FindNative(index) : NativeFunctions::FindNative(NameString(name), NameString("Actor"));
			ASSERT_TRUE(body && *body) << name;
			(*body)(self, values.data());
		}

		UClass* actorClass = nullptr;
	};

	// Where this game's Actor declares a native with another parameter list
	// than the body reads, on purpose: PlaySound and its companions return
	// no result here, and the body writes its result only where one is
	// declared; VisibleCollidingActors takes a sixth argument
	// (bAddOtherRadius) that the loop does not use.
	const std::set<std::string> KnownDifferences = { "PlaySound", "PlayOwnedSound", "DemoPlaySound", "VisibleCollidingActors" };

}

// Every native of Actor has a body under its index or its name, and a typed
// body reads as many values as the function has parameters (with its result).
TEST_F(ActorNativesReal, EveryDeclaredNativeResolves)
{
	const enginetest::DeclaredNatives natives = enginetest::CheckDeclaredNatives(actorClass, "Actor", KnownDifferences);
	EXPECT_GT(natives.Count, 50);
	EXPECT_TRUE(natives.Missing.empty()) << "natives of Actor without a body:" << enginetest::ListedLines(natives.Missing);
	EXPECT_TRUE(natives.Mismatched.empty()) << "natives whose parameters differ:" << enginetest::ListedLines(natives.Mismatched);
}

// The map folder and the localisation files of the real game.
TEST_F(ActorNativesReal, ListsOfTheRealGame)
{
	UActor* actor = world->Spawn("Actor", vec3());
	UFunction* getMapName = ActorFunction("GetMapName");
	ASSERT_NE(getMapName, nullptr);
	const ListStep maps[] = {
		{ "DM", "", 1, "DM-Fetid.unr" },
		// Only the exact spelling is found: the first entry again.
		{ "DM", "dm-fetid", 1, "DM-Fetid.unr" },
		{ "dm-", "None", -1, "DM-Fetid.unr" },
		{ "CTF", "", 1, "CTF-Coret.unr" },
		{ "CTF", "CTF-Coret.unr", -1, "CTF-Coret.unr" },
		// No map starts so: nothing.
		{ "DOM", "", 1, "" },
	};
	for (const ListStep& c : maps)
	{
		SCOPED_TRACE(std::string(c.prefix) + " / " + c.current);
		EV args[] = { EV::FromString(c.prefix), EV::FromString(c.current), EV::FromInt(c.direction) };
		EXPECT_EQ(Frame::Call(getMapName, actor, args, 3).ToString(), c.expected);
	}

	Values gameType{ EV::FromString("Botpack.TournamentGameInfo"), EV::FromInt(0), EV::FromString("") };
	Call(0, "GetNextInt", actor, gameType);
	EXPECT_EQ(gameType[2].ToString(), "BotPack.DeathMatchPlus");
	Values outside{ EV::FromString("Botpack.TournamentGameInfo"), EV::FromInt(100000), EV::FromString("stale") };
	Call(0, "GetNextInt", actor, outside);
	EXPECT_EQ(outside[2].ToString(), "");

	Values player{ EV::FromString("Botpack.TournamentPlayer"), EV::FromInt(0), EV::FromString(""), EV::FromString("") };
	Call(0, "GetNextIntDesc", actor, player);
	EXPECT_EQ(player[2].ToString(), "BotPack.TMale1");
	EXPECT_EQ(player[3].ToString(), "Male Commando");
}

// Stepping through the lists: the neighbours of the current entry, wrapping
// at both ends; skins matched by a prefix after the last "/", letter case
// counting for the prefix but not for the current skin. The game's own
// lists get entries of the test's for the while.
TEST_F(ActorNativesReal, ListsStepAndWrap)
{
	UActor* actor = world->Spawn("Actor", vec3());
	PackageManager& manager = Manager();
	const Array<std::string> maps = manager.mapFiles;
	manager.mapFiles.Add("DM-Alpha.unr");
	manager.mapFiles.Add("dm-Beta.unr");
	struct MapCase
	{
		const char* current;
		int32_t direction;
		const char* expected;
	};
	const MapCase steps[] = {
		{ "DM-Fetid.unr", 1, "DM-Alpha.unr" },
		{ "DM-Fetid.unr", -1, "dm-Beta.unr" },
		{ "dm-Beta.unr", 1, "DM-Fetid.unr" },
		{ "DM-Alpha.unr", 2, "DM-Fetid.unr" },
		{ "DM-Beta.unr", 1, "DM-Fetid.unr" },
	};
	for (const MapCase& c : steps)
	{
		SCOPED_TRACE(std::string(c.current) + " " + std::to_string(c.direction));
		Values values{ EV::FromString("DM-"), EV::FromString(c.current), EV::FromInt(c.direction), EV::FromString("") };
		Call(539, "GetMapName", actor, values);
		EXPECT_EQ(values[3].ToString(), c.expected);
	}
	manager.mapFiles = maps;

	Array<IntObjectDesc>& skins = manager.GetIntObjects(NameString("Texture"));
	const Array<IntObjectDesc> before = skins;
	for (const char* name : { "QeSkins.cmdo1", "QeSkins.cmdo2", "QeSkins.Other", "QeSkins.cmdo3" })
	{
		IntObjectDesc skin;
		skin.Name = NameString(name);
		skin.Class = NameString("Texture");
		skin.Description = std::string("Skin ") + name;
		skins.Add(skin);
	}
	const ListStep skinSteps[] = {
		{ "QeSkins.cmdo", "", 1, "QeSkins.cmdo1" },
		{ "Commando/QeSkins.cmdo", "qeskins.CMDO1", 1, "QeSkins.cmdo2" },
		{ "QeSkins.cmdo", "QeSkins.cmdo3", 1, "QeSkins.cmdo1" },
		{ "QeSkins.cmdo", "QeSkins.cmdo1", -1, "QeSkins.cmdo3" },
		{ "QeSkins.cmdo", "QeSkins.Other", 1, "QeSkins.cmdo1" },
		{ "qeskins.cmdo", "", 1, "" },
	};
	for (const ListStep& c : skinSteps)
	{
		SCOPED_TRACE(std::string(c.prefix) + " / " + c.current);
		Values values{ EV::FromString(c.prefix), EV::FromString(c.current), EV::FromInt(c.direction), EV::FromString("stale"), EV::FromString("stale") };
		Call(545, "GetNextSkin", actor, values);
		EXPECT_EQ(values[3].ToString(), c.expected);
		EXPECT_EQ(values[4].ToString(), *c.expected ? std::string("Skin ") + c.expected : std::string());
	}
	skins = before;
}

// The cases of the core natives, each through its registered body.
TEST_F(ActorNativesReal, CoreNatives)
{
	UActor* actor = world->Spawn("Actor", vec3(0.0f, 0.0f, 0.0f), 20.0f, 20.0f, true);
	actor->bCollideWorld() = true;

	// A negative rate stops the timer; the loop flag is kept.
	actor->TimerRate() = 5.0f;
	actor->TimerCounter() = 2.0f;
	Values timer{ EV::FromFloat(-1.0f), EV::FromBool(true) };
	Call(280, "SetTimer", actor, timer);
	EXPECT_EQ(actor->TimerRate(), 0.0f);
	EXPECT_EQ(actor->TimerCounter(), 0.0f);
	EXPECT_TRUE(actor->bTimerLoop());

	// A zero move is made in full; a move into a wall at right angles is
	// blocked and does not slide.
	Values still{ EV::FromVector(vec3()), EV::FromBool(false) };
	Call(266, "Move", actor, still);
	EXPECT_TRUE(still[1].ToBool());
	world->Place(actor, vec3(900.0f, 0.0f, 0.0f));
	Values intoWall{ EV::FromVector(vec3(200.0f, 0.0f, 0.0f)), EV::FromBool(false) };
	Call(3969, "MoveSmooth", actor, intoWall);
	EXPECT_TRUE(intoWall[1].ToBool());
	EXPECT_LT(actor->Location().x, 1000.0f - 19.0f);
	EXPECT_EQ(actor->Location().y, 0.0f);
	EXPECT_EQ(actor->Location().z, 0.0f);
	Values free{ EV::FromVector(vec3(-100.0f, 0.0f, 0.0f)), EV::FromBool(true) };
	Call(3969, "MoveSmooth", actor, free);
	EXPECT_FALSE(free[1].ToBool()) << "a move made in full answers false";

	// Without a mesh: the engine's default texture.
	UObject* defaultTexture = Manager().GetPackage(NameString("Engine"))->GetUObject(NameString("Texture"), NameString("DefaultTexture"));
	ASSERT_NE(defaultTexture, nullptr);
	actor->Mesh() = nullptr;
	actor->Skin() = nullptr;
	Values texture{ EV(), EV::FromObject(nullptr) };
	Call(1013, "GetMeshTexture", actor, texture);
	EXPECT_EQ(texture[1].ToObject(), defaultTexture);

	// Only a decal has been rendered.
	Values rendered{ EV::FromFloat(7.0f) };
	Call(723, "LastRendered", actor, rendered);
	EXPECT_EQ(rendered[0].ToFloat(), 0.0f);
	auto* decal = UObject::Cast<UDecal>(world->Spawn("Decal", vec3(), 1.0f, 1.0f, false));
	decal->LastRenderedTime() = 12.5f;
	Call(723, "LastRendered", decal, rendered);
	EXPECT_EQ(rendered[0].ToFloat(), 12.5f);

	// The map part of the level's URL; no viewport and no engine console.
	world->Info->LevelURL = URL("DM-Fetid?Game=Botpack.DeathMatchPlus");
	actor->Level() = world->Info;
	Values map{ EV::FromString("") };
	Call(547, "GetURLMap", actor, map);
	EXPECT_EQ(map[0].ToString(), "DM-Fetid");
	Values pawn{ EV::FromObject(actor) };
	Call(720, "GetPlayerPawn", actor, pawn);
	EXPECT_EQ(pawn[0].ToObject(), nullptr);
	Values command{ EV::FromString("get ini:Engine.Engine.GameRenderDevice"), EV::FromString("stale") };
	Call(0, "ConsoleCommand", actor, command);
	EXPECT_EQ(command[1].ToString(), "");

	// Spawn of no class logs and gives None.
	std::vector<std::string> spawnLog;
	{
		nativetest::LoggedLines log;
		Values none{ EV::FromObject(nullptr), EV(), EV(), EV(), EV(), EV::FromObject(actor) };
		Call(278, "Spawn", actor, none);
		EXPECT_EQ(none[5].ToObject(), nullptr);
		spawnLog = log.Texts();
	}
	EXPECT_TRUE(nativetest::AnyContains(spawnLog, "Could not spawn class: null"));
}

namespace
{
	// The engine as the Actor natives see it: a level, a viewport's actor and
	// a console that echoes.
	class TestHost : public ObjectNativesHost
	{
	public:
		ULevelBase* CurrentLevel() override { return Level; }
		UObject* ViewportActor() override { return Viewed; }
		std::string ConsoleCommand(const std::string& command) override { return "ran " + command; }

		ULevelBase* Level = nullptr;
		UObject* Viewed = nullptr;
	};

	struct HostScope
	{
		explicit HostScope(ObjectNativesHost* host) { ObjectNativesHost::Install(host); }
		~HostScope() { ObjectNativesHost::Install(nullptr); }
	};
}

// GetPlayerPawn: the viewport's actor, else the first player pawn of the
// level with a Player; ConsoleCommand answers what the engine answers.
TEST_F(ActorNativesReal, PlayerPawnAndConsoleThroughTheEngine)
{
	TestHost host;
	HostScope scope(&host);
	host.Level = world->Level;
	UActor* actor = world->Spawn("Actor", vec3());
	auto* idle = world->Spawn<UPlayerPawn>(world->Class("PlayerPawn"), vec3(100.0f, 0.0f, 0.0f), 17.0f, 39.0f, false);
	auto* playing = world->Spawn<UPlayerPawn>(world->Class("PlayerPawn"), vec3(200.0f, 0.0f, 0.0f), 17.0f, 39.0f, false);
	idle->Player() = nullptr;
	playing->Player() = actor;

	Values pawn{ EV::FromObject(nullptr) };
	Call(720, "GetPlayerPawn", actor, pawn);
	EXPECT_EQ(pawn[0].ToObject(), playing);
	host.Viewed = idle;
	Call(720, "GetPlayerPawn", actor, pawn);
	EXPECT_EQ(pawn[0].ToObject(), idle);

	Values command{ EV::FromString("stat fps"), EV::FromString("") };
	Call(0, "ConsoleCommand", actor, command);
	EXPECT_EQ(command[1].ToString(), "ran stat fps");
}

// GetMeshTexture: MultiSkins first, then the mesh's own texture; slot 0 and a
// missing texture give way to Skin; then Texture; then the default texture.
TEST_F(ActorNativesReal, MeshTextureChoice)
{
	UActor* actor = world->Spawn("Actor", vec3());
	Package* engine = Manager().GetPackage(NameString("Engine"));
	UObject* defaultTexture = engine->GetUObject(NameString("Texture"), NameString("DefaultTexture"));
	auto* a = UObject::Cast<UTexture>(engine->GetUObject(NameString("Texture"), NameString("S_Actor")));
	auto* b = UObject::Cast<UTexture>(engine->GetUObject(NameString("Texture"), NameString("S_Light")));
	auto* c = UObject::Cast<UTexture>(engine->GetUObject(NameString("Texture"), NameString("S_Inventory")));
	ASSERT_TRUE(a && b && c && defaultTexture);
	UMesh* mesh = GC::New<UMesh>(NameString("QeTextureMesh"), nullptr, ObjectFlags(0));
	mesh->Textures.Add(a);
	mesh->Textures.Add(nullptr);
	mesh->Textures.Add(b);
	actor->Mesh() = mesh;
	actor->Skin() = nullptr;
	actor->Texture() = nullptr;
	for (int i = 0; i < 8; i++)
		actor->MultiSkins()[i] = nullptr;

	auto texture = [&](std::optional<int32_t> slot) {
		Values values{ slot ? EV::FromInt(*slot) : EV(), EV::FromObject(nullptr) };
		Call(1013, "GetMeshTexture", actor, values);
		return values[1].ToObject();
	};
	EXPECT_EQ(texture(std::nullopt), a);
	EXPECT_EQ(texture(2), b);
	EXPECT_EQ(texture(1), defaultTexture) << "nothing for the slot, no Skin, no Texture";
	EXPECT_EQ(texture(3), defaultTexture) << "past the mesh's textures";
	EXPECT_EQ(texture(-1), defaultTexture);
	actor->Texture() = c;
	EXPECT_EQ(texture(1), c);
	actor->Skin() = b;
	EXPECT_EQ(texture(0), b) << "slot 0 takes the Skin";
	EXPECT_EQ(texture(1), b) << "a missing texture takes the Skin";
	EXPECT_EQ(texture(2), b);
	actor->MultiSkins()[2] = c;
	EXPECT_EQ(texture(2), c) << "a multi-skin wins over the mesh's texture";
}

// The collision flags left out keep their values; owner and base are set
// with their events; Error logs and destroys; IsOverlapping needs actors.
TEST_F(ActorNativesReal, CollisionOwnerBaseAndError)
{
	UActor* actor = world->Spawn("Actor", vec3(), 20.0f, 20.0f, true);
	actor->bBlockActors() = true;
	actor->bBlockPlayers() = false;
	Values flags{ EV(), EV::FromBool(false), EV() };
	Call(262, "SetCollision", actor, flags);
	EXPECT_TRUE(actor->bCollideActors());
	EXPECT_FALSE(actor->bBlockActors());
	EXPECT_FALSE(actor->bBlockPlayers());
	Values size{ EV::FromFloat(30.0f), EV::FromFloat(40.0f), EV::FromBool(false) };
	Call(283, "SetCollisionSize", actor, size);
	EXPECT_TRUE(size[2].ToBool());
	EXPECT_EQ(actor->CollisionRadius(), 30.0f);
	EXPECT_EQ(actor->CollisionHeight(), 40.0f);

	UActor* other = world->Spawn("Actor", vec3(10.0f, 0.0f, 0.0f), 20.0f, 20.0f, true);
	Values overlap{ EV::FromObject(other), EV::FromBool(false) };
	Call(718, "IsOverlapping", actor, overlap);
	EXPECT_TRUE(overlap[1].ToBool());
	Values none{ EV::FromObject(nullptr), EV::FromBool(true) };
	Call(718, "IsOverlapping", actor, none);
	EXPECT_FALSE(none[1].ToBool());
	UObject* texture = Manager().GetPackage(NameString("Engine"))->GetUObject(NameString("Texture"), NameString("DefaultTexture"));
	Values notActor{ EV::FromObject(texture), EV::FromBool(true) };
	EXPECT_THROW(Call(718, "IsOverlapping", actor, notActor), std::exception);

	Values owner{ EV::FromObject(other) };
	Call(272, "SetOwner", actor, owner);
	EXPECT_EQ(actor->Owner(), other);
	EXPECT_EQ(other->Children.Count, 1u);
	Values base{ EV::FromObject(other) };
	Call(298, "SetBase", actor, base);
	EXPECT_EQ(actor->Base(), other);

	UActor* doomed = world->Spawn("Actor", vec3(500.0f, 0.0f, 0.0f));
	std::vector<std::string> lines;
	{
		nativetest::LoggedLines log;
		Values message{ EV::FromString("out of ammo") };
		Call(233, "Error", doomed, message);
		lines = log.Texts();
	}
	EXPECT_TRUE(nativetest::AnyContains(lines, "Error: out of ammo"));
	EXPECT_TRUE(doomed->bDeleteMe());
	UActor* fixed = world->Spawn("Actor", vec3(-500.0f, 0.0f, 0.0f));
	fixed->bNoDelete() = true;
	Values refused{ EV::FromBool(true) };
	Call(279, "Destroy", fixed, refused);
	EXPECT_FALSE(refused[0].ToBool());
	EXPECT_FALSE(fixed->bDeleteMe());
}

// Sleep through the script machine: the wait is set on the state frame and
// the actor's tick releases it once LatentFloat falls below half a tick.
TEST_F(ActorNativesReal, SleepWaitsThroughTheTicks)
{
	UFunction* sleep = ActorFunction("Sleep");
	ASSERT_NE(sleep, nullptr);
	UActor* actor = world->Spawn("Actor", vec3(), 10.0f, 10.0f, false);
	actor->Role() = 0;
	actor->Physics() = 0;
	actor->StateFrame = std::make_shared<Frame>(actor, nullptr, 0, true, nullptr);

	EV seconds[] = { EV::FromFloat(0.04f) };
	Frame::Call(sleep, actor, seconds, 1);
	EXPECT_EQ(actor->StateFrame->LatentAction, 2);
	EXPECT_FLOAT_EQ(actor->LatentFloat(), 0.04f);
	actor->Tick(0.02f);
	EXPECT_EQ(actor->StateFrame->LatentAction, 2) << "0.02 left is not below 0.01";
	actor->Tick(0.02f);
	EXPECT_EQ(actor->StateFrame->LatentAction, 0);

	// FinishInterpolation waits while the actor interpolates.
	actor->bInterpolating() = true;
	Frame::Call(ActorFunction("FinishInterpolation"), actor, nullptr, 0);
	EXPECT_EQ(actor->StateFrame->LatentAction, 4);
	actor->Tick(0.02f);
	EXPECT_EQ(actor->StateFrame->LatentAction, 4);
	actor->bInterpolating() = false;
	actor->Tick(0.02f);
	EXPECT_EQ(actor->StateFrame->LatentAction, 0);

	// Without state code nothing waits.
	UActor* stateless = world->Spawn("Actor", vec3(), 10.0f, 10.0f, false);
	Frame::Call(sleep, stateless, seconds, 1);
	EXPECT_EQ(stateless->StateFrame, nullptr);
	EXPECT_FLOAT_EQ(stateless->LatentFloat(), 0.04f);

	// On an object that is no actor: the cast error, as a script error.
	UObject* texture = Manager().GetPackage(NameString("Engine"))->GetUObject(NameString("Texture"), NameString("DefaultTexture"));
	nativetest::LoggedLines log;
	Frame::Call(sleep, texture, seconds, 1);
	bool castError = false;
	for (const std::string& line : log.Texts())
		castError |= line.find("Could not cast object DefaultTexture (class Texture) to class UActor") != std::string::npos;
	EXPECT_TRUE(castError);
}

// Trace and the traces of Unreal Tournament through their bodies: nothing in
// the way gives None, the end and no normal; a ChallengeHUD sees zones.
TEST_F(ActorNativesReal, TraceNatives)
{
	UActor* tracer = world->Spawn("Actor", vec3(), 10.0f, 10.0f, true);
	Values empty{ EV::FromVector(vec3(1.0f)), EV::FromVector(vec3(1.0f)), EV::FromVector(vec3(500.0f, 0.0f, 0.0f)), EV(), EV(), EV(), EV::FromObject(tracer) };
	Call(277, "Trace", tracer, empty);
	EXPECT_EQ(empty[6].ToObject(), nullptr);
	EXPECT_EQ(empty[0].ToVector(), vec3(500.0f, 0.0f, 0.0f));
	EXPECT_EQ(empty[1].ToVector(), vec3());

	// The wall, from an explicit start.
	Values wall{ EV::FromVector(vec3()), EV::FromVector(vec3()), EV::FromVector(vec3(0.0f, 2000.0f, 0.0f)), EV::FromVector(vec3(0.0f, 500.0f, 0.0f)), EV::FromBool(false), EV(), EV::FromObject(nullptr) };
	Call(277, "Trace", tracer, wall);
	EXPECT_EQ(wall[6].ToObject(), world->Info);
	EXPECT_NEAR(wall[0].ToVector().y, 1000.0f, 1.5f);
	EXPECT_EQ(wall[0].ToVector().x, 0.0f);
	EXPECT_EQ(wall[1].ToVector(), vec3(0.0f, -1.0f, 0.0f));

	UActor* zone = world->Spawn("ZoneInfo", vec3(300.0f, 0.0f, 0.0f), 20.0f, 20.0f, true);
	UClass* challenge = enginetest::NewDerivedClass(world->Class("HUD"), "ChallengeHUD");
	UActor* hud = world->Spawn(challenge, vec3(), 10.0f, 10.0f, false);
	Values seen{ EV::FromVector(vec3()), EV::FromVector(vec3()), EV::FromVector(vec3(500.0f, 0.0f, 0.0f)), EV(), EV(), EV(), EV::FromObject(nullptr) };
	Call(277, "Trace", hud, seen);
	EXPECT_EQ(seen[6].ToObject(), zone);
	Call(277, "Trace", tracer, seen);
	EXPECT_EQ(seen[6].ToObject(), nullptr) << "another actor looks through the zone";

	Values fast{ EV::FromVector(vec3(500.0f, 0.0f, 0.0f)), EV(), EV::FromBool(false) };
	Call(548, "FastTrace", tracer, fast);
	EXPECT_TRUE(fast[2].ToBool());
	Values blocked{ EV::FromVector(vec3(0.0f, 0.0f, -1500.0f)), EV(), EV::FromBool(true) };
	Call(548, "FastTrace", tracer, blocked);
	EXPECT_FALSE(blocked[2].ToBool());
}

// Unreal 227's TraceThisActor never reports the tracer itself; Deus Ex's
// ParabolicTrace with its arguments left out takes no time and stays put.
TEST_F(ActorNativesReal, TracesOfOtherGames)
{
	UActor* tracer = world->Spawn("Actor", vec3(), 50.0f, 50.0f, true);
	{
		qetest::RunningGameScope unreal227("Unreal", 227, 9);
		natives_test::ClearRegistrations();
		RegisterActorTraceNatives();
		Values through{ EV::FromVector(vec3(100.0f, 0.0f, 0.0f)), EV::FromVector(vec3(-100.0f, 0.0f, 0.0f)), EV::FromVector(vec3()), EV::FromVector(vec3()), EV(), EV::FromBool(true) };
		Call(1739, "TraceThisActor", tracer, through);
		EXPECT_FALSE(through[5].ToBool()) << "the tracer's own cylinder is not hit";
		Values toWall{ EV::FromVector(vec3(2000.0f, 0.0f, 0.0f)), EV::FromVector(vec3()), EV::FromVector(vec3()), EV(), EV(), EV::FromBool(false) };
		Call(1739, "TraceThisActor", tracer, toWall);
		EXPECT_TRUE(toWall[5].ToBool());
		EXPECT_NEAR(toWall[2].ToVector().x, 1000.0f, 1.5f);
	}
	{
		qetest::RunningGameScope deusEx("DeusEx", 1112, 0);
		natives_test::ClearRegistrations();
		RegisterActorTraceNatives();
		tracer->Location() = vec3(10.0f, 20.0f, 30.0f);
		Values values(14);
		values[0] = EV::FromVector(vec3(1.0f, 1.0f, 1.0f));
		values[10] = EV::FromFloat(5.0f);
		Call(722, "ParabolicTrace", tracer, values);
		EXPECT_EQ(values[10].ToFloat(), 0.0f);
		EXPECT_EQ(values[0].ToVector(), vec3(10.0f, 20.0f, 30.0f));
	}
	// Back to the game's own registration for the other tests.
	natives_test::ClearRegistrations();
	Manager().RegisterGameNatives();
	ASSERT_NE(NativeFunctions::FindNative(277), nullptr);
}

// A trace straight down from each of DM-Fetid's player starts hits the
// level's geometry, owned by the LevelInfo, at start + (end - start) x t, t
// being the first hit of the level's hash.
TEST_F(ActorNativesReal, TraceDownFromFetidsPlayerStarts)
{
	ASSERT_NE(Fetid->Level, nullptr);
	ASSERT_EQ(Fetid->Starts.size(), leveltest::FetidMap::PlayerStarts);
	world->Level->Collision.Init(world->Info, world->Level, Fetid->Level);
	size_t hits = 0;
	for (UActor* start : Fetid->Starts)
	{
		const vec3 from = start->Location();
		const vec3 to = from - vec3(0.0f, 0.0f, 2000.0f);
		SCOPED_TRACE(std::to_string(from.x) + ", " + std::to_string(from.y) + ", " + std::to_string(from.z));
		UActor* tracer = world->Spawn("Actor", from, 17.0f, 39.0f, false);
		Values down{ EV::FromVector(vec3()), EV::FromVector(vec3()), EV::FromVector(to), EV(), EV(), EV(), EV::FromObject(nullptr) };
		Call(277, "Trace", tracer, down);

		TraceFilter filter;
		filter.Movers = true;
		filter.World = true;
		CollisionHit expected = world->Level->Collision.TraceFirstHit(from, to, tracer, vec3(), filter);
		ASSERT_LT(expected.Time, 1.0f) << "a player start stands above a floor";
		EXPECT_EQ(down[6].ToObject(), world->Info);
		EXPECT_EQ(down[0].ToVector(), from + (to - from) * expected.Time);
		EXPECT_GT(down[1].ToVector().z, 0.7f) << "a floor faces up";
		hits++;
	}
	EXPECT_EQ(hits, leveltest::FetidMap::PlayerStarts);
}
