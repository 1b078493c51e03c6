// ctest-labels: gamedata
// The sound, noise and bounds natives of script class Actor on actors of the
// real Engine.u, called as the script machine calls them: what PlaySound and
// its companions ask of the audio subsystem (a recording stand-in), MakeNoise
// reaching a listener's HearNoise, and GetBoundingBox.

#include "core/gc.h"
#include "natives/actornatives.h"
#include "package/sounds.h"
#include "package/textures.h"
#include "package/ufield.h"
#include "vm/expressionvalue.h"
#include "vm/frame.h"
#include "vm/nativefunctions.h"

#include "logcapture.h"
#include "recordingaudio.h"
#include "registrationobserver.h"
#include "realworld.h"
#include "runninggamescope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
	using Values = std::vector<ExpressionValue>;

	// Spawns into a world built on the real classes, so the actors have their script properties. A
	// test first calls Register, then Call, which runs a native's body directly on a hand-made
	// array of values.
	class ActorSoundReal : public leveltest::RealWorldTest
	{
	protected:
		void TearDown() override { natives_test::ClearRegistrations(); }

		// Registers the group's rows as the game given does.
		static void Register(const char* game, int32_t majorPatch = 0)
		{
			// The scope ends with this method. It decides which rows are registered; a test that
			// wants the game to stay current while the natives run opens a scope of its own.
			qetest::RunningGameScope scope(game, majorPatch);
			natives_test::ClearRegistrations();
			RegisterActorSoundNatives();
			RegisterActorBoundsNatives();
		}

		static void Call(int32_t index, const char* name, UObject* self, Values& values)
		{
			const NativeFunc* body = index != 0 ? NativeFunctions::FindNative(index) : NativeFunctions::FindNative(NameString(name), NameString("Actor"));
			// ASSERT_TRUE leaves only this method, which must return void for it. The test itself
			// runs on with its values untouched.
			ASSERT_TRUE(body && *body) << name;
			(*body)(self, values.data());
		}

		UActor* NewSoundActor()
		{
			// Location, volume and the two radii all differ, so a value taken from the wrong
			// property shows up in the recorded play.
			UActor* actor = world->Spawn("Actor", vec3(10.0f, 20.0f, 30.0f));
			actor->TransientSoundVolume() = 0.75f;
			actor->TransientSoundRadius() = 1600.0f;
			actor->SoundRadius() = 64;
			return actor;
		}

		USound* NewSound()
		{
			static int counter = 0;
			return GC::New<USound>(NameString("QeRealSound" + std::to_string(++counter)), nullptr, ObjectFlags(0));
		}

		// Builds the seven values of a play call. At most five optionals may be given, or the
		// result would no longer be at index 6.
		static Values PlayValues(USound* sound, std::vector<ExpressionValue> optionals, ExpressionValue result)
		{
			Values values = { ExpressionValue::FromObject(sound) };
			for (ExpressionValue& v : optionals)
				values.push_back(std::move(v));
			// Pads with omitted values up to the result's place: the sound and three optionals
			// make four, so two are added and the result becomes values[6].
			while (values.size() < 6)
				values.push_back(ExpressionValue());
			values.push_back(std::move(result));
			return values;
		}
	};
}

TEST_F(ActorSoundReal, PlaySoundDefaultsToSlotOneAndTheTransientValues)
{
	struct Case
	{
		const char* game;
		int32_t majorPatch;
		int32_t index;
		const char* name;
		float radius;
	};
	const Case cases[] = {
		{ "UnrealTournament", 469, 264, "PlaySound", 1600.0f },
		{ "UnrealTournament", 469, 0, "PlayOwnedSound", 1600.0f },
		{ "UnrealTournament", 469, 0, "DemoPlaySound", 1600.0f },
		// Klingon Honor Guard's radius is the byte SoundRadius, unscaled.
		{ "Klingons", 0, 264, "PlaySound", 64.0f },
		{ "Klingons", 0, 0, "PlayOwnedSound", 64.0f },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::string(c.game) + " " + c.name);
		Register(c.game, c.majorPatch);
		// Register's own scope is already closed here, so this one keeps the game current during
		// the calls.
		qetest::RunningGameScope game(c.game, c.majorPatch);
		// A new recorder for each case, so the counts below start from zero.
		natives_test::RecordingAudio audio;
		UActor* actor = NewSoundActor();
		USound* sound = NewSound();
		Values values = PlayValues(sound, {}, ExpressionValue::FromBool(false));
		Call(c.index, c.name, actor, values);
		EXPECT_TRUE(values[6].ToBool());
		// One id is asked for, with the slot and the no-override flag, and the play must then
		// carry that same id.
		ASSERT_EQ(audio.Ids.size(), 1u);
		EXPECT_EQ(audio.Ids[0].Actor, actor);
		EXPECT_EQ(audio.Ids[0].Slot, 1);
		EXPECT_FALSE(audio.Ids[0].NoOverride);
		ASSERT_EQ(audio.Plays.size(), 1u);
		const natives_test::RecordingAudio::Played& played = audio.Plays[0];
		EXPECT_EQ(played.Actor, actor);
		EXPECT_EQ(played.Id, audio.NextId);
		EXPECT_EQ(played.Sound, sound);
		EXPECT_EQ(played.Location, vec3(10.0f, 20.0f, 30.0f));
		EXPECT_EQ(played.Volume, 0.75f);
		// 1600 is the actor's TransientSoundRadius, 64 its SoundRadius.
		EXPECT_EQ(played.Radius, c.radius);
		EXPECT_EQ(played.Pitch, 1.0f);
		EXPECT_FALSE(played.FollowListener);
		EXPECT_FALSE(played.Loop);

		// The device's answer is the result.
		audio.Answer = false;
		// The preset is now true, the opposite of the refusal, so the false must come from the
		// native.
		Values refused = PlayValues(sound, {}, ExpressionValue::FromBool(true));
		Call(c.index, c.name, actor, refused);
		EXPECT_FALSE(refused[6].ToBool());
	}
}

// Unreal Tournament's Actor declares PlaySound without a result: called the
// way script calls it, with the sound alone, it plays and raises nothing.
TEST_F(ActorSoundReal, PlaySoundDeclaredWithoutResultPlays)
{
	Register("UnrealTournament", 469);
	qetest::RunningGameScope game("UnrealTournament", 469);
	natives_test::RecordingAudio audio;
	UActor* actor = NewSoundActor();
	for (const char* name : { "PlaySound", "PlayOwnedSound", "DemoPlaySound" })
	{
		SCOPED_TRACE(name);
		// Takes the function as the real class declares it and runs it through Frame::Call, so the
		// declared parameters and missing result come into play, which Call above bypasses.
		auto it = actor->Class->ClassFunctions.find(NameString(name));
		ASSERT_NE(it, actor->Class->ClassFunctions.end());
		UFunction* function = it->second;
		// The recorder is shared by the three names, so each one is checked by how much the count
		// grows.
		const size_t before = audio.Plays.size();
		ExpressionValue args[1] = { ExpressionValue::FromObject(NewSound()) };
		std::vector<std::string> logged = qetest::LoggedDuring([&] { Frame::Call(function, actor, args, 1); });
		EXPECT_EQ(audio.Plays.size(), before + 1);
		for (const std::string& line : logged)
			EXPECT_EQ(line.find("Script error"), std::string::npos) << line;
	}
}

TEST_F(ActorSoundReal, PlaySoundPassesWhatIsGiven)
{
	Register("UnrealTournament", 469);
	natives_test::RecordingAudio audio;
	UActor* actor = NewSoundActor();
	// Slot, volume, no-override, radius and pitch, in that order. Each differs from its default
	// (1, 0.75, false, 1600 and 1.0), so an ignored argument would be noticed.
	Values values = PlayValues(NewSound(), { ExpressionValue::FromByte(3), ExpressionValue::FromFloat(0.25f), ExpressionValue::FromBool(true), ExpressionValue::FromFloat(900.0f), ExpressionValue::FromFloat(1.5f) }, ExpressionValue::FromBool(false));
	Call(264, "PlaySound", actor, values);
	ASSERT_EQ(audio.Ids.size(), 1u);
	EXPECT_EQ(audio.Ids[0].Slot, 3);
	EXPECT_TRUE(audio.Ids[0].NoOverride);
	ASSERT_EQ(audio.Plays.size(), 1u);
	EXPECT_EQ(audio.Plays[0].Volume, 0.25f);
	EXPECT_EQ(audio.Plays[0].Radius, 900.0f);
	EXPECT_EQ(audio.Plays[0].Pitch, 1.5f);

	// A no-override flag passed as false stays false.
	Values notSet = PlayValues(NewSound(), { ExpressionValue(), ExpressionValue(), ExpressionValue::FromBool(false) }, ExpressionValue::FromBool(false));
	Call(264, "PlaySound", actor, notSet);
	// The recorder still holds the first call, so this request is the second entry.
	ASSERT_EQ(audio.Ids.size(), 2u);
	EXPECT_FALSE(audio.Ids[1].NoOverride);
}

TEST_F(ActorSoundReal, DeusExHandsTheSoundIdToScript)
{
	Register("DeusEx");
	qetest::RunningGameScope game("DeusEx");
	natives_test::RecordingAudio audio;
	audio.NextId = 0x5672;
	// The device's answer does not matter.
	audio.Answer = false;
	UActor* actor = NewSoundActor();
	Values values = PlayValues(NewSound(), {}, ExpressionValue::FromInt(0));
	Call(264, "PlaySound", actor, values);
	// Script gets the id itself although the device answered false; in the other games that answer
	// would be the result.
	EXPECT_EQ(values[6].ToInt(), 0x5672);
	ASSERT_EQ(audio.Plays.size(), 1u);
	// Deus Ex takes the transient radius, not the byte SoundRadius that Klingons uses.
	EXPECT_EQ(audio.Plays[0].Radius, 1600.0f);
	EXPECT_EQ(audio.Plays[0].Volume, 0.75f);
}

TEST_F(ActorSoundReal, MakeNoiseReachesTheListeners)
{
	Register("UnrealTournament", 469);
	UClass* kind = world->Derived("Pawn", "QeNoiseKind");
	// Makes HearNoise on this class leave an entry in the world's log, which is what the test
	// counts.
	world->Handle(kind, "HearNoise");
	auto* maker = world->Spawn<UPawn>(kind, vec3(), 17.0f, 39.0f, false);
	auto* listener = world->Spawn<UPawn>(kind, vec3(200.0f, 0.0f, 0.0f), 17.0f, 39.0f, false);
	// Both pawns get the same values and share the handler, so the maker would be logged too if
	// its own noise came back to it.
	for (UPawn* pawn : { maker, listener })
	{
		pawn->bIsPlayer() = false;
		pawn->Enemy() = nullptr;
		pawn->HearingThreshold() = 0.0f;
	}
	// The pawn list is linked by hand, maker then listener, and the null nextPawn ends it.
	world->Info->PawnList() = maker;
	maker->nextPawn() = listener;
	listener->nextPawn() = nullptr;
	maker->Instigator() = maker;
	world->Info->NetMode() = 0;
	world->Info->TimeSeconds() = 10.0f;

	Values values = { ExpressionValue::FromFloat(1.0f) };
	Call(512, "MakeNoise", maker, values);
	// Exactly one entry: the listener 200 units away heard the noise, and the maker did not hear
	// itself.
	ASSERT_EQ(world->Log->size(), 1u);
	EXPECT_EQ((*world->Log)[0].Object, listener);
}

TEST_F(ActorSoundReal, GetBoundingBoxGivesTheStoredBoxOrItMovedAndTurned)
{
	Register("UnrealTournament", 469);
	UActor* sprite = world->Spawn("Actor", vec3(10.0f, 20.0f, 30.0f), 10.0f, 10.0f, false);
	sprite->DrawType() = 1;
	auto* texture = UObject::Cast<UTexture>(enginetest::NewTransientObject(world->Manager(), world->Class("Texture"), "QeBoxTexture"));
	texture->USize() = 64;
	texture->VSize() = 32;
	sprite->Texture() = texture;
	sprite->DrawScale() = 2.0f;

	// Presets both corners to -1 and the result to false, so whatever is checked was written by
	// the native. The calls below share one sprite and depend on their order, because a recomputed
	// box stays stored for the next call.
	auto call = [&](ExpressionValue recompute, ExpressionValue location, ExpressionValue rotation, vec3& min, vec3& max) {
		Values values = { ExpressionValue::FromVector(vec3(-1.0f)), ExpressionValue::FromVector(vec3(-1.0f)), recompute, location, rotation, ExpressionValue::FromBool(false) };
		Call(724, "GetBoundingBox", sprite, values);
		min = values[0].ToVector();
		max = values[1].ToVector();
		return values[5].ToBool();
	};
	vec3 min, max;
	// Without arguments: the stored box, not recomputed.
	EXPECT_TRUE(call(ExpressionValue(), ExpressionValue(), ExpressionValue(), min, max));
	EXPECT_EQ(min, vec3());
	EXPECT_EQ(max, vec3());
	// Passing false does the same as leaving the argument out: the box is still the empty one.
	EXPECT_TRUE(call(ExpressionValue::FromBool(false), ExpressionValue(), ExpressionValue(), min, max));
	EXPECT_EQ(max, vec3());
	// Recomputed on request.
	EXPECT_TRUE(call(ExpressionValue::FromBool(true), ExpressionValue(), ExpressionValue(), min, max));
	// The longer texture side, 64, times DrawScale 2 is 128, so the box reaches 64 from Location
	// on each axis: x from 10 - 64 = -54 to 10 + 64 = 74. The shorter side would give only 32.
	EXPECT_EQ(min, vec3(-54.0f, -44.0f, -34.0f));
	EXPECT_EQ(max, vec3(74.0f, 84.0f, 94.0f));
	// A location moves the stored world box by it (turned by the actor's own
	// rotation, none here).
	EXPECT_TRUE(call(ExpressionValue(), ExpressionValue::FromVector(vec3(100.0f, 0.0f, 0.0f)), ExpressionValue(), min, max));
	// Starts from the box stored by the call before: -54 + 100 = 46 and 74 + 100 = 174, with y and
	// z unchanged. The actor's own Location is not added again.
	EXPECT_EQ(min, vec3(46.0f, -44.0f, -34.0f));
	EXPECT_EQ(max, vec3(174.0f, 84.0f, 94.0f));
	// A rotation turns it about the world origin and moves it by the actor's
	// Location: a quarter turn of yaw takes x to y.
	EXPECT_TRUE(call(ExpressionValue(), ExpressionValue(), ExpressionValue::FromRotator(Rotator(0, 16384, 0)), min, max));
	// 16384 is a quarter of the 65536 units of a full turn. The new x is the negated old y, so -44
	// to 84 becomes -84 to 44, and the new y is the old x, -54 to 74. Location is then added,
	// though the stored box already contains it: min.x is 10 - 84 = -74. The tolerance absorbs the
	// rounding of the turn.
	EXPECT_NEAR(min.x, 10.0f - 84.0f, 1e-3f);
	EXPECT_NEAR(max.x, 10.0f + 44.0f, 1e-3f);
	EXPECT_NEAR(min.y, 20.0f - 54.0f, 1e-3f);
	EXPECT_NEAR(max.y, 20.0f + 74.0f, 1e-3f);
	EXPECT_NEAR(min.z, 30.0f - 34.0f, 1e-3f);
	// Yaw leaves z alone, so only Location's 30 is added: 94 + 30 = 124.
	EXPECT_NEAR(max.z, 30.0f + 94.0f, 1e-3f);

	// Self that is no actor.
	Values values = { ExpressionValue::FromVector(vec3()), ExpressionValue::FromVector(vec3()), ExpressionValue(), ExpressionValue(), ExpressionValue(), ExpressionValue::FromBool(false) };
	try
	{
		// The texture is a valid object of another class, so the cast of Self must throw. If the
		// native were not registered, Call would return normally and the failure below would be
		// reported as well.
		Call(724, "GetBoundingBox", texture, values);
		ADD_FAILURE() << "no error";
	}
	catch (const std::exception& e)
	{
		EXPECT_NE(std::string(e.what()).find("to class UActor"), std::string::npos) << e.what();
	}
}
