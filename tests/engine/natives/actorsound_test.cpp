// The sound, noise and bounds natives of script class Actor without game
// data: which rows each game registers (name, index and the number of values
// each reads), and the natives that need no script property of the actor:
// PlaySound and DemoPlaySound of no sound, Deus Ex's StopSound and instant
// volumes, GetSoundDuration, and the Harry Potter titles' placeholders.

#include "core/gc.h"
#include "package/ufield.h"
#include "core/runninggame.h"
#include "level/actor.h"
#include "natives/actornatives.h"
#include "package/sounds.h"
#include "vm/nativefunctions.h"

#include "errorcapture.h"
#include "nativecalls.h"
#include "recordingaudio.h"
#include "registrationobserver.h"
#include "runninggamescope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using nativetest::Values;

namespace
{
	// One registered row: name, index and the values the native reads
	// (parameters and the return value).
	using Row = std::tuple<std::string, int32_t, uint32_t>;

	// Both registrars take no argument and pick their rows by the running game, so a
	// RunningGameScope must be alive when this is called. Tests that only need the natives in
	// place call it and drop the returned set.
	std::set<Row> RegisteredRows()
	{
		// Without clearing first, the rows of the game before would be counted again: Deus Ex's
		// StopSound at 265 would turn up in the set for HP.
		natives_test::ClearRegistrations();
		RegisterActorSoundNatives();
		RegisterActorBoundsNatives();
		std::set<Row> rows;
		for (const natives_test::ObservedRegistration& r : natives_test::ObservedRegistrations())
		{
			EXPECT_EQ(r.ClassName, "Actor") << r.FunctionName;
			// Index 0 marks a native registered by name, which is then found by function and class
			// name instead of by number.
			const NativeThunk* thunk = r.Index != 0 ? NativeFunctions::FindThunk(r.Index) : NativeFunctions::FindThunk(NameString(r.FunctionName), NameString("Actor"));
			// A row without a thunk gets the count 999, which no expected row has, so the set
			// comparison fails instead of a null pointer being read.
			rows.insert({ r.FunctionName, r.Index, thunk ? thunk->ValueCount : 999u });
		}
		return rows;
	}

	// The body of an Actor native, by index or by name.
	bool CallActorNative(int32_t index, const char* name, UObject* self, Values& values)
	{
		// With a nonzero index the name serves only the failure message; with index 0 it is the
		// lookup key.
		const NativeFunc* body = index != 0 ? NativeFunctions::FindNative(index) : NativeFunctions::FindNative(NameString(name), NameString("Actor"));
		EXPECT_TRUE(body && *body) << name << " (" << index << ") is not registered";
		// EXPECT_TRUE records the failure but goes on, so the missing body must be caught here
		// before it is called. Callers assert on the returned false.
		if (!body || !*body)
			return false;
		(*body)(self, values.data());
		return true;
	}

	// The counter gives each actor of the process a name of its own.
	UActor* NewActor()
	{
		static int counter = 0;
		return GC::New<UActor>(NameString("QeSoundActor" + std::to_string(++counter)), nullptr, ObjectFlags(0));
	}

	// Duration is filled in by hand, so GetSoundDuration can answer from the field though the
	// sound holds no data.
	USound* NewSound(float duration)
	{
		static int counter = 0;
		USound* sound = GC::New<USound>(NameString("QeSound" + std::to_string(++counter)), nullptr, ObjectFlags(0));
		sound->Duration = duration;
		return sound;
	}

	// The values of a PlaySound call: the sound, five omitted optionals and
	// the return value.
	Values PlaySoundValues(UObject* sound, ExpressionValue result)
	{
		// Seven values in the order the native reads them, so the result is always at index 6.
		// Callers preset it to something other than the expected answer where they check that the
		// native wrote it.
		return { ExpressionValue::FromObject(sound), ExpressionValue(), ExpressionValue(), ExpressionValue(), ExpressionValue(), ExpressionValue(), result };
	}

	class ActorSound : public ::testing::Test
	{
	protected:
		// Drops the rows, so that a later test in the same process does not find natives it did
		// not register.
		void TearDown() override { natives_test::ClearRegistrations(); }
	};
}

TEST_F(ActorSound, EachGameRegistersItsRows)
{
	// The last number counts the parameters plus a return value if there is one: PlaySound's 7 are
	// the sound, five optionals and the result.
	const std::set<Row> everyGame = {
		{ "PlaySound", 264, 7 },
		{ "PlayOwnedSound", 0, 7 },
		{ "DemoPlaySound", 0, 7 },
		{ "GetSoundDuration", 0, 2 },
		{ "MakeNoise", 512, 1 },
		{ "GetBoundingBox", 724, 6 },
	};
	const std::set<Row> deusEx = {
		{ "StopSound", 265, 1 },
		{ "SetInstantMusicVolume", 270, 1 },
		{ "SetInstantSoundVolume", 268, 1 },
		{ "SetInstantSpeechVolume", 269, 1 },
	};
	// StopSound is at 568 with two values here, but at 265 with one value in Deus Ex, so the name
	// alone does not tell which body a game gets.
	const std::set<Row> storyTitles = {
		{ "StopSound", 568, 2 },
		{ "GetWorldCollisionBox", 286, 2 },
		{ "GetRenderExtent", 274, 1 },
	};
	struct Case
	{
		const char* game;
		int32_t majorPatch;
		const std::set<Row>* extra;
	};
	// Klingons, which adds nothing, comes after the two story titles, so a row left over from them
	// would show as one too many.
	const Case cases[] = {
		{ "UnrealTournament", 469, nullptr },
		{ "Unreal", 227, nullptr },
		{ "DeusEx", 0, &deusEx },
		{ "HP", 0, &storyTitles },
		{ "Game", 0, &storyTitles },
		{ "Klingons", 0, nullptr },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.game);
		qetest::RunningGameScope game(c.game, c.majorPatch);
		std::set<Row> expected = everyGame;
		if (c.extra)
			expected.insert(c.extra->begin(), c.extra->end());
		// Equality of the sets catches a missing row, an extra one, and a right name under a wrong
		// index or value count.
		EXPECT_EQ(RegisteredRows(), expected);
	}
}

TEST_F(ActorSound, NoSoundPlaysNothing)
{
	// Declared outside both blocks, so the checks for no play and no id cover the calls made under
	// either game.
	natives_test::RecordingAudio audio;
	UActor* actor = NewActor();
	{
		qetest::RunningGameScope game("UnrealTournament", 469);
		RegisteredRows();
		for (const char* name : { "PlayOwnedSound", "DemoPlaySound" })
		{
			Values values = PlaySoundValues(nullptr, ExpressionValue::FromBool(true));
			ASSERT_TRUE(CallActorNative(0, name, actor, values));
			EXPECT_FALSE(values[6].ToBool()) << name;
		}
		Values values = PlaySoundValues(nullptr, ExpressionValue::FromBool(true));
		ASSERT_TRUE(CallActorNative(264, "PlaySound", actor, values));
		EXPECT_FALSE(values[6].ToBool());
	}
	{
		qetest::RunningGameScope game("DeusEx");
		RegisteredRows();
		// Deus Ex returns the sound's id as an integer instead of a bool, so the preset is 77 and
		// no sound must turn it into 0.
		Values values = PlaySoundValues(nullptr, ExpressionValue::FromInt(77));
		ASSERT_TRUE(CallActorNative(264, "PlaySound", actor, values));
		EXPECT_EQ(values[6].ToInt(), 0);
	}
	EXPECT_TRUE(audio.Plays.empty());
	EXPECT_TRUE(audio.Ids.empty());

	// Something that is no sound is refused.
	Values values = PlaySoundValues(NewActor(), ExpressionValue::FromInt(0));
	// The rows in force are still those Deus Ex registered in the block above, hence the integer
	// result.
	std::string error = qetest::ErrorMessage([&] { CallActorNative(264, "PlaySound", actor, values); });
	EXPECT_NE(error.find("to class USound"), std::string::npos) << error;
	// So is a Self that is no actor.
	Values noActor = PlaySoundValues(nullptr, ExpressionValue::FromInt(0));
	// The sound is null, which was accepted above, so the error can only come from Self.
	error = qetest::ErrorMessage([&] { CallActorNative(264, "PlaySound", NewSound(1.0f), noActor); });
	EXPECT_NE(error.find("to class UActor"), std::string::npos) << error;
}

TEST_F(ActorSound, DeusExStopsByIdAndSetsTheVolumesAtOnce)
{
	qetest::RunningGameScope game("DeusEx");
	RegisteredRows();
	natives_test::RecordingAudio audio;
	UActor* actor = NewActor();

	Values stop = { ExpressionValue::FromInt(0x4562) };
	ASSERT_TRUE(CallActorNative(265, "StopSound", actor, stop));
	ASSERT_EQ(audio.Stops.size(), 1u);
	EXPECT_EQ(audio.Stops[0].Actor, actor);
	EXPECT_EQ(audio.Stops[0].Id, 0x4562u);

	// Self does not matter to the volumes.
	struct Case
	{
		int32_t index;
		const char* name;
		char setting;
	};
	// The letters are the recorder's marks for the three volumes. The indices do not follow the
	// order listed: 268 is sound, 269 speech and 270 music.
	const Case cases[] = { { 270, "SetInstantMusicVolume", 'M' }, { 268, "SetInstantSoundVolume", 'S' }, { 269, "SetInstantSpeechVolume", 'P' } };
	for (const Case& c : cases)
	{
		Values values = { ExpressionValue::FromByte(200) };
		ASSERT_TRUE(CallActorNative(c.index, c.name, nullptr, values));
		ASSERT_FALSE(audio.Volumes.empty());
		// The byte arrives unscaled: 200 in, 200 recorded.
		EXPECT_EQ(audio.Volumes.back(), std::make_pair(c.setting, uint8_t(200))) << c.name;
	}
	// Three calls, three entries: no native sets a second volume along with its own.
	EXPECT_EQ(audio.Volumes.size(), 3u);
}

TEST_F(ActorSound, GetSoundDurationOfNoSoundIsZero)
{
	qetest::RunningGameScope game("UnrealTournament", 469);
	RegisteredRows();
	UActor* actor = NewActor();
	// The result starts at -1, so a 0 must have been written by the native.
	Values none = { ExpressionValue::FromObject(nullptr), ExpressionValue::FromFloat(-1.0f) };
	ASSERT_TRUE(CallActorNative(0, "GetSoundDuration", actor, none));
	EXPECT_EQ(none[1].ToFloat(), 0.0f);

	// A sound whose length is known gives it without decoding.
	Values known = { ExpressionValue::FromObject(NewSound(2.5f)), ExpressionValue::FromFloat(-1.0f) };
	ASSERT_TRUE(CallActorNative(0, "GetSoundDuration", actor, known));
	EXPECT_EQ(known[1].ToFloat(), 2.5f);

	Values notASound = { ExpressionValue::FromObject(NewActor()), ExpressionValue::FromFloat(-1.0f) };
	std::string error = qetest::ErrorMessage([&] { CallActorNative(0, "GetSoundDuration", actor, notASound); });
	EXPECT_NE(error.find("to class USound"), std::string::npos) << error;
}

TEST_F(ActorSound, StoryTitlePlaceholdersLogOnceAndAnswerTheirDefaults)
{
	// Opened before the loop, so the lines of both titles are counted together.
	nativetest::LoggedLines log;
	for (const char* id : { "HP", "Game" })
	{
		SCOPED_TRACE(id);
		qetest::RunningGameScope game(id);
		RegisteredRows();
		UActor* actor = NewActor();

		Values extent = { ExpressionValue::FromVector(vec3()) };
		ASSERT_TRUE(CallActorNative(274, "GetRenderExtent", actor, extent));
		EXPECT_EQ(extent[0].ToVector(), vec3(100.0f, 100.0f, 100.0f));

		// Two calls under each of two titles make four, yet one line is expected below.
		Values stop = { ExpressionValue(), ExpressionValue() };
		ASSERT_TRUE(CallActorNative(568, "StopSound", actor, stop));
		ASSERT_TRUE(CallActorNative(568, "StopSound", actor, stop));
	}
	// Each text once in the process, whichever title logged it.
	std::vector<std::string> lines = log.Texts();
	// Since a text is logged once per process, a test calling these placeholders earlier in the
	// same process would use up the line and make this count 0.
	EXPECT_EQ(std::count(lines.begin(), lines.end(), "Unimplemented: Actor.GetRenderExtent"), 1);
	EXPECT_EQ(std::count(lines.begin(), lines.end(), "Unimplemented: Actor.StopSound"), 1);
}

TEST_F(ActorSound, StoryTitlesWorldCollisionBoxIsTheLevelsPlaceholder)
{
	qetest::RunningGameScope game("HP");
	RegisteredRows();
	// The script struct BoundingBox: two vectors and a byte, 25 bytes.
	UStruct* layout = GC::New<UStruct>(NameString("BoundingBox"), nullptr, ObjectFlags(0));
	// The size must be set before AllocStructStorage is given the layout.
	layout->StructSize = 25;
	Values values = { ExpressionValue(), ExpressionValue() };
	values[1].AllocStructStorage(layout);
	// Points into the storage held by values[1], so the same pointer shows what the native wrote
	// there.
	auto* data = static_cast<uint8_t*>(ExpressionValue::ToStructRef(values[1]));
	// Filled with 0xFF, so each zero found afterwards, the last byte included, was written by the
	// call.
	std::fill(data, data + 25, uint8_t(0xFF));

	nativetest::LoggedLines log;
	ASSERT_TRUE(CallActorNative(286, "GetWorldCollisionBox", NewActor(), values));
	// Zero corners, not valid.
	EXPECT_TRUE(std::all_of(data, data + 25, [](uint8_t b) { return b == 0; }));
	EXPECT_TRUE(nativetest::AnyContains(log.Texts(), "Unimplemented: Actor.GetWorldCollisionBox"));
}
