// The core natives of script class Actor: spawning and destroying, moving and
// colliding, timers and the latent waits, the queries, the map, skin and
// localisation lists, the colour operators, Deus Ex's biased rotation and the
// natives the engine answers with a stub.

#include "natives/actornatives.h"

#include "natives/actorarithmetic.h"
#include "natives/actorlists.h"
#include "natives/objectnatives.h"
#include "natives/objectservices.h"

#include "core/errors.h"
#include "core/logger.h"
#include "core/random.h"
#include "core/runninggame.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/pawn.h"
#include "package/meshes.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/textures.h"
#include "package/ufield.h"
#include "vm/frame.h"
#include "vm/nativebinding.h"
#include "vm/nativefunctions.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace
{
	const char* const ActorClass = "Actor";

	// The latent actions of class Actor, as the state frame holds them.
	constexpr int32_t LatentSleep = 2;
	// No native in this namespace waits on this one; it is here for RegisterActorLatentActions.
	// The three values are used both when a wait is set and when the actions are registered, so
	// the two uses must share these constants.
	constexpr int32_t LatentFinishAnim = 3;
	constexpr int32_t LatentFinishInterpolation = 4;

	// Self of an Actor native: the cast error for any other object.
	UActor* SelfActor(UObject* self)
	{
		// The cast can come back null, and that is turned into an error here. Callers may
		// therefore use the returned pointer without a test.
		UActor* actor = UObject::Cast<UActor>(self);
		if (!actor)
			ThrowError("Accessed None");
		return actor;
	}

	/////////////////////////////////////////////////////////////////////////
	// Spawning and destruction

	void Spawn(UObject* self, UObject* spawnClass, std::optional<UObject*> owner, const std::optional<NameString>& tag, const std::optional<vec3>& location, const std::optional<Rotator>& rotation, UObject*& result)
	{
		UActor* spawner = SelfActor(self);
		UClass* cls = UObject::Cast<UClass>(spawnClass);
		UActor* newOwner = owner ? UObject::Cast<UActor>(*owner) : nullptr;
		// Tag, place and turn go on as pointers, null when left out, so Spawn can tell a missing
		// argument from a zero one: a location given as (0, 0, 0) arrives as a pointer to that
		// vector, not as null. The pointers lead into this call's own arguments.
		result = spawner->Spawn(cls, newOwner, tag ? &*tag : nullptr, location ? &*location : nullptr, rotation ? &*rotation : nullptr);
	}

	void Destroy(UObject* self, BitfieldBool& result)
	{
		result = SelfActor(self)->Destroy();
	}

	void Error(UObject* self, const std::string& message)
	{
		// Self is resolved before anything is logged, so a call without an actor ends in the cast
		// error and leaves no message. The result of Destroy is dropped, since the script function
		// returns nothing.
		UActor* actor = SelfActor(self);
		LogMessage("Error: " + message);
		actor->Destroy();
	}

	/////////////////////////////////////////////////////////////////////////
	// Movement and collision

	void Move(UObject* self, const vec3& delta, BitfieldBool& result)
	{
		result = SelfActor(self)->Move(delta);
	}

	void MoveSmooth(UObject* self, const vec3& delta, BitfieldBool& result)
	{
		result = SelfActor(self)->MoveSmooth(delta);
	}

	void SetLocation(UObject* self, const vec3& location, BitfieldBool& result)
	{
		result = SelfActor(self)->SetLocation(location);
	}

	void SetRotation(UObject* self, const Rotator& rotation, BitfieldBool& result)
	{
		result = SelfActor(self)->SetRotation(rotation);
	}

	void SetCollisionSize(UObject* self, float radius, float height, BitfieldBool& result)
	{
		result = SelfActor(self)->SetCollisionSize(radius, height);
	}

	void SetCollision(UObject* self, std::optional<bool> collideActors, std::optional<bool> blockActors, std::optional<bool> blockPlayers)
	{
		UActor* actor = SelfActor(self);
		// A flag left out keeps the actor's present value. For an actor that blocks players but
		// not actors, a call giving only collideActors as true passes on true, false, true.
		actor->SetCollision(collideActors.value_or(actor->bCollideActors()), blockActors.value_or(actor->bBlockActors()), blockPlayers.value_or(actor->bBlockPlayers()));
	}

	void SetBase(UObject* self, UObject* newBase)
	{
		UActor* actor = SelfActor(self);
		actor->SetBase(UObject::Cast<UActor>(newBase), true);
	}

	void SetOwner(UObject* self, UObject* newOwner)
	{
		UActor* actor = SelfActor(self);
		actor->SetOwner(UObject::Cast<UActor>(newOwner));
	}

	void SetPhysics(UObject* self, uint8_t mode)
	{
		SelfActor(self)->SetPhysics(mode);
	}

	// Deus Ex's form takes an object as well, which changes nothing.
	void SetPhysicsDeusEx(UObject* self, uint8_t mode, std::optional<UObject*> ignored)
	{
		(void)ignored;
		SelfActor(self)->SetPhysics(mode);
	}

	void AutonomousPhysics(UObject* self, float deltaSeconds)
	{
		// Steps the actor's physics within this call, by the interval the script chooses.
		SelfActor(self)->TickPhysics(deltaSeconds);
	}

	void IsOverlapping(UObject* self, UObject* other, BitfieldBool& result)
	{
		UActor* actor = SelfActor(self);
		UActor* otherActor = UObject::Cast<UActor>(other);
		// None as the other actor answers false without asking the actor. Self is resolved first,
		// so a missing self is an error even then.
		result = otherActor && actor->IsOverlapping(otherActor);
	}

	/////////////////////////////////////////////////////////////////////////
	// Timers and latent waits

	void SetTimer(UObject* self, float rate, bool loop)
	{
		UActor* actor = SelfActor(self);
		// Each call starts the count again: a timer that had counted 1.5 of 2 seconds goes back to
		// 0. A rate of zero or less is stored as 0, and so is NaN, because the comparison fails
		// for it.
		actor->TimerCounter() = 0.0f;
		actor->TimerRate() = rate > 0.0f ? rate : 0.0f;
		actor->bTimerLoop() = loop;
	}

	// The state code waits on the action; an object without state code does
	// not wait.
	void WaitOn(UActor* actor, int32_t latentAction)
	{
		if (Frame* frame = actor->StateFrame.get())
			frame->SetLatentAction(latentAction);
	}

	void Sleep(UObject* self, float seconds)
	{
		UActor* actor = SelfActor(self);
		// The duration is stored before the wait is set, so it is in place once the state code is
		// waiting on it. For an actor without a state frame the value is still stored, but nothing
		// waits.
		actor->LatentFloat() = seconds;
		WaitOn(actor, LatentSleep);
	}

	void FinishInterpolation(UObject* self)
	{
		// No duration is stored, unlike Sleep: the wait carries only the action's number, and its
		// end is decided elsewhere.
		WaitOn(SelfActor(self), LatentFinishInterpolation);
	}

	/////////////////////////////////////////////////////////////////////////
	// Queries

	void GetPlayerPawn(UObject* self, UObject*& result)
	{
		(void)self;
		// The actor of the viewport comes first. The search through the level is the fallback for
		// when the host names none.
		ObjectNativesHost& host = ObjectNativesHost::Get();
		if (UObject* viewed = host.ViewportActor())
		{
			result = viewed;
			return;
		}
		// None is set before the search, so both a missing level and a search without a match
		// leave a defined answer.
		result = nullptr;
		ULevelBase* level = host.CurrentLevel();
		if (!level)
			return;
		for (UActor* actor : level->Actors)
		{
			// The first player pawn in list order that has a Player wins. A pawn of the right
			// class without one is passed over, so the order of the level's actors matters when
			// several qualify.
			auto* player = UObject::TryCast<UPlayerPawn>(actor);
			if (player && player->Player())
			{
				result = player;
				return;
			}
		}
	}

	void PlayerCanSeeMe(UObject* self, BitfieldBool& result)
	{
		result = SelfActor(self)->PlayerCanSeeMe();
	}

	void InStasis(UObject* self, BitfieldBool& result)
	{
		UActor* actor = SelfActor(self);
		// Either flag is enough.
		result = actor->bStasis() || actor->bForceStasis();
	}

	void LastRendered(UObject* self, float& result)
	{
		// Only decals supply a time here; for an actor of another class the answer is 0.0, which a
		// script cannot tell from a decal whose time is 0.
		auto* decal = UObject::TryCast<UDecal>(SelfActor(self));
		result = decal ? decal->LastRenderedTime() : 0.0f;
	}

	void IsOSVer2kOrXP(UObject* self, BitfieldBool& result)
	{
		(void)self;
		// A constant answer: the system the engine runs on is not consulted.
		result = true;
	}

	void GetURLMap(UObject* self, std::string& result)
	{
		// The map name comes from the level info the actor refers to, not from the host's current
		// level. Without a level info the string is empty.
		auto* levelInfo = UObject::TryCast<ULevelInfo>(SelfActor(self)->Level());
		result = levelInfo ? levelInfo->LevelURL.Map : std::string();
	}

	void GetMeshTexture(UObject* self, std::optional<int32_t> slotArgument, UObject*& result)
	{
		UActor* actor = SelfActor(self);
		const int32_t slot = slotArgument.value_or(0);
		auto* mesh = UObject::TryCast<UMesh>(actor->Mesh());
		// With four mesh textures, slots 0 to 3 go on; -1 or 4 gets the engine's default texture
		// at once, as does an actor without a mesh. Skin and Texture are not consulted in that
		// case.
		if (!mesh || slot < 0 || uint64_t(slot) >= mesh->Textures.Count)
		{
			result = EngineDefaultTexture(actor);
			return;
		}
		// The actor's own skin for the slot is preferred over the mesh's texture. The steps below
		// rely on found staying null when neither exists.
		UObject* found = actor->GetMultiSkin(slot);
		if (!found)
			found = mesh->Textures[slot];
		// Skin fills a slot that has nothing, and in slot 0 it replaces even what was found. With
		// both a MultiSkin and a Skin set, slot 0 gives Skin while slot 1 gives the MultiSkin.
		// Moving this test ahead of the two lookups would lose that difference.
		if ((!found || slot == 0) && actor->Skin())
			found = actor->Skin();
		// Texture is tried only after the MultiSkin, the mesh texture and Skin have all come up
		// empty; the engine's default is the last resort, as for a bad slot.
		if (!found)
			found = actor->Texture();
		result = found ? found : EngineDefaultTexture(actor);
	}

	/////////////////////////////////////////////////////////////////////////
	// Lists (static: Self is ignored)

	void GetMapName(UObject* self, const std::string& prefix, const std::string& currentMap, int32_t direction, std::string& result)
	{
		result = NextMapName(RunningPackageManager(self), prefix, currentMap, direction);
	}

	void GetNextSkin(UObject* self, const std::string& prefix, const std::string& currentSkin, int32_t direction, std::string& skinName, std::string& skinDescription)
	{
		NextSkin(RunningPackageManager(self), prefix, currentSkin, direction, skinName, skinDescription);
	}

	void GetNextSkinOld(UObject* self, const std::string& prefix, const std::string& currentSkin, int32_t direction, std::string& skinName)
	{
		// This form has no output for the description, but NextSkin writes one, so a local takes
		// it and is dropped. The skin name is found exactly as in GetNextSkin.
		std::string description;
		NextSkin(RunningPackageManager(self), prefix, currentSkin, direction, skinName, description);
	}

	void GetNextInt(UObject* self, const std::string& metaClass, int32_t number, std::string& result)
	{
		// Same lookup as GetNextIntDesc, with the description dropped because this script function
		// does not return it.
		std::string description;
		IntEntry(RunningPackageManager(self), metaClass, number, result, description);
	}

	void GetNextIntDesc(UObject* self, const std::string& metaClass, int32_t number, std::string& entry, std::string& description)
	{
		IntEntry(RunningPackageManager(self), metaClass, number, entry, description);
	}

	/////////////////////////////////////////////////////////////////////////
	// Colour operators (Self is ignored)

	void Add_ColorColor(const Color& a, const Color& b, Color& result)
	{
		// These operators have no self parameter, so the 3 in their registration counts the two
		// operands and the result. The sum is capped rather than wrapped: channels of 200 and 100
		// give 255.
		result = AddColors(a, b);
	}

	void Subtract_ColorColor(const Color& a, const Color& b, Color& result)
	{
		// The order of the operands matters: 50 minus 100 gives 0, the reverse gives 50.
		result = SubtractColors(a, b);
	}

	void Multiply_ColorFloat(const Color& color, float factor, Color& result)
	{
		result = ScaleColor(color, factor);
	}

	void Multiply_FloatColor(float factor, const Color& color, Color& result)
	{
		// Same call as Multiply_ColorFloat with the operands swapped, so both spellings of the
		// product give the same colour, alpha untouched.
		result = ScaleColor(color, factor);
	}

	/////////////////////////////////////////////////////////////////////////
	// Deus Ex

	void RandomBiasedRotation(UObject* self, int32_t centralYaw, float yawDistribution, int32_t centralPitch, float pitchDistribution, Rotator& result)
	{
		(void)self;
		// The draws are taken in separate statements to fix their order, yaw first. C++ does not
		// specify the order in which function arguments are evaluated, so drawing inside the call
		// below could swap the two. With a distribution of 0, a draw of 0 turns the yaw by -32768
		// units.
		const int yawDraw = RuntimeRand();
		const int pitchDraw = RuntimeRand();
		result = BiasedRotation(centralYaw, yawDistribution, yawDraw, centralPitch, pitchDistribution, pitchDraw);
	}

	/////////////////////////////////////////////////////////////////////////
	// Stubs

	// CreateTextureFromScreenShot takes a viewport; anything else is refused
	// before the stub answers None.
	void CreateTextureFromScreenShot(UObject* self, UObject* viewport, UObject*& result)
	{
		(void)self;
		// None passes this test and gets the stub's answer; only an object of another class is
		// refused, before anything is logged.
		if (viewport && !viewport->IsA(NameString("Viewport")))
			UObject::ThrowCastError(viewport, "UViewport");
		LogUnimplemented("Actor.CreateTextureFromScreenShot");
		result = nullptr;
	}

	// Builds the qualified name, such as Actor.AISendEvent, so the table below names only the
	// function. A stub that has to hand the script a value passes a result with a position and a
	// value; by default there is none.
	void RegisterStub(const char* function, int32_t index, const StubResult& result = StubResult::Nothing())
	{
		std::string text = std::string(ActorClass) + "." + function;
		RegisterObjectStub(ActorClass, function, index, text.c_str(), result);
	}

	void RegisterStubs()
	{
		// Index 0 stands for a native without a number of its own. Several functions share it, so
		// it cannot tell them apart; UnrealScript finds such natives by name, and the names must
		// match the script exactly.
		RegisterStub("GetCacheEntry", 0, StubResult::At(3, ExpressionValue::FromBool(false)));
		RegisterStub("MoveCacheEntry", 0, StubResult::At(2, ExpressionValue::FromBool(false)));
		RegisterStub("LinkSkelAnim", 0);
		// Fixed answers whatever the actor: scripts read a light level of 1.0 and a visibility of
		// 0.0.
		RegisterStub("AIGetLightLevel", 700, StubResult::At(1, ExpressionValue::FromFloat(1.0f)));
		RegisterStub("AIVisibility", 701, StubResult::At(1, ExpressionValue::FromFloat(0.0f)));
		RegisterStub("AISetEventCallback", 710);
		RegisterStub("AIClearEventCallback", 711);
		RegisterStub("AISendEvent", 713);
		RegisterStub("AIStartEvent", 714);
		RegisterStub("AIEndEvent", 715);
		RegisterStub("AIClearEvent", 716);
	}

	// Unreal Tournament 469's package-map natives. The map lists the
	// packages a server sends its clients; a game without a network has
	// none: nothing is added and no package is in it.
	void AddToPackageMap(UObject*, std::optional<std::string>, BitfieldBool& result)
	{
		result = false;
	}

	void IsInPackageMap(UObject*, std::optional<std::string>, std::optional<bool>, BitfieldBool& result)
	{
		result = false;
	}

	void RegisterUnrealTournament469Stubs()
	{
		RegisterVMNativeFunc_2(ActorClass, "AddToPackageMap", &AddToPackageMap, 1718);
		RegisterVMNativeFunc_3(ActorClass, "IsInPackageMap", &IsInPackageMap, 1719);
	}

	// The story titles' placeholders until their own natives replace them.
	void RegisterStoryTitlePlaceholders()
	{
		// Two of these are functions of their own because a plain stub would not do:
		// CreateTextureFromScreenShot checks its argument first, and IsOSVer2kOrXP answers true
		// without logging.
		RegisterStub("CreateTextureFromBMP", 321);
		RegisterVMNativeFunc_2(ActorClass, "CreateTextureFromScreenShot", &CreateTextureFromScreenShot, 322);
		RegisterStub("SaveObjectAsFile", 323, StubResult::At(2, ExpressionValue::FromBool(false)));
		RegisterStub("LoadObjectAsFile", 324, StubResult::At(2, ExpressionValue::FromBool(false)));
		RegisterStub("SaveGameSaveInfo", 325, StubResult::At(2, ExpressionValue::FromBool(false)));
		RegisterStub("LoadGameSaveInfo", 326, StubResult::At(2, ExpressionValue::FromBool(false)));
		RegisterVMNativeFunc_1(ActorClass, "IsOSVer2kOrXP", &IsOSVer2kOrXP, 327);
	}

	void RegisterColorOperators(const GameLaunchInfo& game)
	{
		// The same operators have other numbers in each group: 551 multiplies a float by a colour
		// in patch 11 but adds two colours in the games of the second branch. The wrong set would
		// run the wrong operator without any error. An Unreal that is not patch 11 gets none of
		// them.
		if (game.IsUnreal227Patch11())
		{
			RegisterVMNativeFunc_3(ActorClass, "Add_ColorColor", &Add_ColorColor, 552);
			RegisterVMNativeFunc_3(ActorClass, "Subtract_ColorColor", &Subtract_ColorColor, 550);
			RegisterVMNativeFunc_3(ActorClass, "Multiply_ColorFloat", &Multiply_ColorFloat, 553);
			RegisterVMNativeFunc_3(ActorClass, "Multiply_FloatColor", &Multiply_FloatColor, 551);
		}
		else if (!game.IsUnreal())
		{
			RegisterVMNativeFunc_3(ActorClass, "Add_ColorColor", &Add_ColorColor, 551);
			RegisterVMNativeFunc_3(ActorClass, "Subtract_ColorColor", &Subtract_ColorColor, 549);
			RegisterVMNativeFunc_3(ActorClass, "Multiply_ColorFloat", &Multiply_ColorFloat, 552);
			RegisterVMNativeFunc_3(ActorClass, "Multiply_FloatColor", &Multiply_FloatColor, 550);
		}
	}
}

// Stands outside the unnamed namespace, so code in other files can call it too. Self is resolved
// only for the error on a missing actor; the command itself goes to the host, which does not learn
// which actor sent it.
void ActorConsoleCommand(UObject* self, const std::string& command, std::string& result)
{
	SelfActor(self);
	result = ObjectNativesHost::Get().ConsoleCommand(command);
}

// Reads the running game once and binds accordingly, so the game must be known before this is
// called. Where a script function changed its parameters between games, the name and index stay
// and only the bound function and its parameter count differ.
void RegisterActorCoreNatives()
{
	const GameLaunchInfo& game = RunningGame();

	RegisterVMNativeFunc_1(ActorClass, "AutonomousPhysics", &AutonomousPhysics, 3971);
	RegisterVMNativeFunc_2(ActorClass, "ConsoleCommand", &ActorConsoleCommand, 0);
	RegisterVMNativeFunc_1(ActorClass, "Destroy", &Destroy, 279);
	RegisterVMNativeFunc_1(ActorClass, "Error", &Error, 233);
	RegisterVMNativeFunc_0(ActorClass, "FinishInterpolation", &FinishInterpolation, 301);
	RegisterVMNativeFunc_4(ActorClass, "GetMapName", &GetMapName, 539);
	RegisterVMNativeFunc_2(ActorClass, "GetMeshTexture", &GetMeshTexture, 1013);
	RegisterVMNativeFunc_3(ActorClass, "GetNextInt", &GetNextInt, 0);
	RegisterVMNativeFunc_4(ActorClass, "GetNextIntDesc", &GetNextIntDesc, 0);
	// From engine version 220 on, GetNextSkin also returns a description and has five parameters;
	// below that it has four. The count has to agree with the script's declaration, so the two
	// forms cannot stand in for each other.
	if (game.EngineVersion >= 220)
		RegisterVMNativeFunc_5(ActorClass, "GetNextSkin", &GetNextSkin, 545);
	else
		RegisterVMNativeFunc_4(ActorClass, "GetNextSkin", &GetNextSkinOld, 545);
	RegisterVMNativeFunc_1(ActorClass, "GetPlayerPawn", &GetPlayerPawn, 720);
	RegisterVMNativeFunc_1(ActorClass, "GetURLMap", &GetURLMap, 547);
	RegisterVMNativeFunc_2(ActorClass, "IsOverlapping", &IsOverlapping, 718);
	RegisterVMNativeFunc_1(ActorClass, "LastRendered", &LastRendered, 723);
	RegisterVMNativeFunc_2(ActorClass, "Move", &Move, 266);
	RegisterVMNativeFunc_2(ActorClass, "MoveSmooth", &MoveSmooth, 3969);
	RegisterVMNativeFunc_1(ActorClass, "PlayerCanSeeMe", &PlayerCanSeeMe, 532);
	RegisterVMNativeFunc_1(ActorClass, "SetBase", &SetBase, 298);
	RegisterVMNativeFunc_3(ActorClass, "SetCollision", &SetCollision, 262);
	RegisterVMNativeFunc_3(ActorClass, "SetCollisionSize", &SetCollisionSize, 283);
	RegisterVMNativeFunc_2(ActorClass, "SetLocation", &SetLocation, 267);
	RegisterVMNativeFunc_1(ActorClass, "SetOwner", &SetOwner, 272);
	// Deus Ex declares a second parameter for SetPhysics, so it needs its own binding although
	// both forms do the same.
	if (game.IsDeusEx())
		RegisterVMNativeFunc_2(ActorClass, "SetPhysics", &SetPhysicsDeusEx, 3970);
	else
		RegisterVMNativeFunc_1(ActorClass, "SetPhysics", &SetPhysics, 3970);
	RegisterVMNativeFunc_2(ActorClass, "SetRotation", &SetRotation, 299);
	RegisterVMNativeFunc_2(ActorClass, "SetTimer", &SetTimer, 280);
	RegisterVMNativeFunc_1(ActorClass, "Sleep", &Sleep, 256);
	RegisterVMNativeFunc_6(ActorClass, "Spawn", &Spawn, 278);

	// The stubs are bound for whatever game is running, the AI functions included;
	// RegisterColorOperators picks its numbers by the game itself.
	RegisterStubs();
	RegisterColorOperators(game);

	// These three tests are independent additions, not alternatives: each adds natives to the set
	// bound above and replaces none of it.
	if (game.IsDeusEx())
	{
		RegisterVMNativeFunc_1(ActorClass, "InStasis", &InStasis, 721);
		RegisterVMNativeFunc_5(ActorClass, "RandomBiasedRotation", &RandomBiasedRotation, 717);
	}
	if (game.IsHP1() || game.IsHP2())
		RegisterStoryTitlePlaceholders();
	if (game.IsUnrealTournament469())
		RegisterUnrealTournament469Stubs();
}

// Each number is one above the index of the native that starts the wait: Sleep is 256 and its
// action 257, FinishAnim 261 and 262, FinishInterpolation 301 and 302. They are registered apart
// from the functions, so 262 can also be the index of SetCollision.
void RegisterActorLatentActions()
{
	NativeFunctions::RegisterLatentAction(302, LatentFinishInterpolation);
	NativeFunctions::RegisterLatentAction(257, LatentSleep);
	NativeFunctions::RegisterLatentAction(262, LatentFinishAnim);
}
