// The animation rows of class Actor for each kind of launch record: which
// name holds which native index with how many script values, and what the
// Harry Potter titles' placeholders answer before their own natives take
// the indices over.

#include "core/gc.h"
#include "core/runninggame.h"
#include "level/actor.h"
#include "level/propertyoffsets_actor.h"
#include "natives/actornatives.h"
#include "package/objectproperties.h"
#include "package/properties.h"
#include "package/uproperty.h"
#include "vm/expressionvalue.h"
#include "vm/nativefunctions.h"

#include "errorcapture.h"
#include "logcapture.h"
#include "objectfixture.h"
#include "registrationobserver.h"
#include "runninggamescope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace
{
	// Compares the rows that RegisterActorAnimationNatives leaves for a launch record with tables
	// of expected rows, then calls some registered bodies directly, without script code.
	// Registrations are shared state, so a test clears them, opens a RunningGameScope and only
	// then registers, because the choice of rows depends on the running game. Bodies are looked up
	// by index and get a bare array of values; results come back through property references to
	// local variables.
	struct Row
	{
		const char* Name;
		int32_t Index;
		uint32_t Values;
	};

	const std::vector<Row> EveryGame = {
		{ "TweenAnim", 294, 2 },
		{ "HasAnim", 263, 2 },
		{ "GetAnimGroup", 293, 2 },
	};
	const std::vector<Row> NotHarryPotter = {
		{ "PlayAnim", 259, 3 },
		{ "LoopAnim", 260, 4 },
		{ "IsAnimating", 282, 1 },
		{ "FinishAnim", 261, 0 },
	};
	const std::vector<Row> DeusEx = {
		{ "PlayBlendAnim", 1010, 4 },
		{ "TweenBlendAnim", 1012, 3 },
	};
	// Four names and indices repeat those of NotHarryPotter with more values, for example PlayAnim
	// 5 against 3 and FinishAnim 1 against 0. A game must therefore list one of the two tables and
	// not both, or Expected would hold two rows for one index.
	const std::vector<Row> HarryPotter = {
		{ "PlayAnim", 259, 5 },
		{ "LoopAnim", 260, 6 },
		{ "IsAnimating", 282, 2 },
		{ "FinishAnim", 261, 1 },
		{ "CreateAnimChannel", 265, 5 },
		{ "BoneNumber", 268, 2 },
		{ "BoneName", 269, 2 },
		{ "BonePos", 257, 2 },
	};

	struct Game
	{
		const char* Id;
		int32_t Major;
		int32_t Minor;
		std::vector<const std::vector<Row>*> Rows;
	};

	std::vector<Row> Expected(const Game& game)
	{
		std::vector<Row> rows;
		for (const std::vector<Row>* part : game.Rows)
			rows.insert(rows.end(), part->begin(), part->end());
		// Both sides are sorted by index, so neither the order of the tables nor that of the
		// registrations matters and rows can be compared pairwise. For HP the first is BonePos at
		// 257.
		std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.Index < b.Index; });
		return rows;
	}

	// Registers the group under the game and gives back what went in,
	// ordered by index, with each body's value count.
	std::vector<Row> Registered(const Game& game, std::vector<std::string>& names)
	{
		natives_test::ClearRegistrations();
		qetest::RunningGameScope scope(game.Id, game.Major, game.Minor);
		RegisterActorAnimationNatives();
		std::vector<Row> rows;
		for (const natives_test::ObservedRegistration& r : natives_test::ObservedRegistrations())
		{
			EXPECT_EQ(r.ClassName, "Actor") << r.FunctionName;
			const NativeThunk* thunk = NativeFunctions::FindThunk(r.Index);
			names.push_back(r.FunctionName);
			// Row keeps a bare pointer into the string just stored in names, so that vector must
			// outlive the rows and must not reallocate. A row without a thunk gets ~0u, which
			// matches no table and fails the comparison.
			rows.push_back({ names.back().c_str(), r.Index, thunk ? thunk->ValueCount : ~0u });
		}
		std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.Index < b.Index; });
		return rows;
	}

	class ActorAnimationNatives : public ::testing::Test
	{
	protected:
		void TearDown() override { natives_test::ClearRegistrations(); }
	};
}

TEST_F(ActorAnimationNatives, RowsPerGame)
{
	const Game games[] = {
		{ "UnrealTournament", 469, 0, { &EveryGame, &NotHarryPotter } },
		{ "Unreal", 226, 0, { &EveryGame, &NotHarryPotter } },
		{ "Unreal", 227, 9, { &EveryGame, &NotHarryPotter } },
		{ "Unreal", 227, 11, { &EveryGame, &NotHarryPotter } },
		{ "DeusEx", 0, 0, { &EveryGame, &NotHarryPotter, &DeusEx } },
		{ "Klingons", 0, 0, { &EveryGame, &NotHarryPotter } },
		{ "HP", 0, 0, { &EveryGame, &HarryPotter } },
		{ "Game", 0, 0, { &EveryGame, &HarryPotter } },
	};
	for (const Game& game : games)
	{
		SCOPED_TRACE(std::string(game.Id) + " " + std::to_string(game.Major) + "." + std::to_string(game.Minor));
		std::vector<std::string> names;
		// Room for more than the longest list, 3 + 8 = 11 rows for HP. Growing the vector would
		// move short strings and leave the Name pointers of earlier rows dangling.
		names.reserve(64);
		std::vector<Row> got = Registered(game, names);
		std::vector<Row> want = Expected(game);
		ASSERT_EQ(got.size(), want.size());
		for (size_t i = 0; i < want.size(); i++)
		{
			EXPECT_STREQ(got[i].Name, want[i].Name);
			EXPECT_EQ(got[i].Index, want[i].Index) << want[i].Name;
			EXPECT_EQ(got[i].Values, want[i].Values) << want[i].Name;
		}
	}
}

TEST_F(ActorAnimationNatives, PlaceholdersOfTheHarryPotterTitles)
{
	natives_test::ClearRegistrations();
	qetest::RunningGameScope scope("HP");
	RegisterActorAnimationNatives();

	// Self must be an actor, whatever the placeholder does; nothing is
	// logged for a call that does not get that far.
	UObject* notActor = GC::New<UObject>(NameString("NotAnActor"), nullptr, ObjectFlags(0));
	for (int32_t index : { 259, 260, 261 })
	{
		SCOPED_TRACE(index);
		const NativeFunc* body = NativeFunctions::FindNative(index);
		ASSERT_TRUE(body && *body);
		// The body receives no count, so the array is longer than any row here reads, at most 6
		// values; the rest stay empty.
		std::vector<ExpressionValue> values(14);
		values[0] = ExpressionValue::FromName(NameString("Run"));
		std::string error;
		std::vector<std::string> lines = qetest::LoggedDuring([&] { error = qetest::ErrorMessage([&] { (*body)(notActor, values.data()); }); });
		EXPECT_TRUE(error.starts_with("Could not cast object NotAnActor")) << error;
		EXPECT_TRUE(error.ends_with(") to class UActor")) << error;
		EXPECT_TRUE(lines.empty());
	}
}

namespace
{
	// An actor whose animation properties live in a small block of the test's
	// own while the binding lives: AnimRate, then the word of bAnimLoop and
	// bAnimFinished.
	class BoundAnimationActor
	{
	public:
		BoundAnimationActor()
		{
			saved = PropOffsets_Actor;
			// AnimRate takes the first 4 bytes of the block and both flags share the word at byte
			// 4 in different bits, which makes up the 8 bytes allocated below. Other offsets are
			// left as they were, so a body that touches another actor property would reach outside
			// this layout.
			PropOffsets_Actor.AnimRate = { 0, 1 };
			PropOffsets_Actor.bAnimLoop = { 4, 1 };
			PropOffsets_Actor.bAnimFinished = { 4, 2 };
			Actor = GC::New<UActor>(NameString("PlaceholderActor"), nullptr, ObjectFlags(0));
			Actor->PropertyData.Data = std::calloc(1, 8);
			Actor->PropertyData.Size = 8;
		}
		~BoundAnimationActor()
		{
			Actor->PropertyData.FreeBuffer();
			PropOffsets_Actor = saved;
		}
		// A copy would share Actor and free its buffer a second time.
		BoundAnimationActor(const BoundAnimationActor&) = delete;
		BoundAnimationActor& operator=(const BoundAnimationActor&) = delete;

		UActor* Actor = nullptr;

	private:
		PropertyOffsets_Actor saved;
	};

	bool LoggedLine(const std::vector<std::string>& lines, const std::string& text)
	{
		return std::find(lines.begin(), lines.end(), text) != lines.end();
	}
}

TEST_F(ActorAnimationNatives, PlaceholderAnswersOfTheHarryPotterTitles)
{
	natives_test::ClearRegistrations();
	qetest::RunningGameScope scope("Game");
	RegisterActorAnimationNatives();
	BoundAnimationActor bound;
	UActor* actor = bound.Actor;
	using EV = ExpressionValue;
	// Takes the values by copy and pads them to 14, so omitted arguments read as empty. A result
	// still reaches the test, because PropertyRef points at the caller's variable.
	auto call = [&](int32_t index, std::vector<EV> values) {
		values.resize(14);
		return qetest::LoggedDuring([&] { (*NativeFunctions::FindNative(index))(actor, values.data()); });
	};

	// IsAnimating answers from AnimRate.
	uint32_t flag = 0;
	UBoolProperty* boolVariable = objtest::NewProperty<UBoolProperty>("B", 0);
	boolVariable->BitMask = 1;
	actor->AnimRate() = 0.5f;
	std::vector<std::string> lines = call(282, { EV(), EV::PropertyRef(&flag, boolVariable) });
	EXPECT_EQ(flag, 1u);
	actor->AnimRate() = 0.0f;
	// The flag is 1 from the call before, so 0 proves a write. The answer follows AnimRate even
	// when a channel is named.
	call(282, { EV::FromName(NameString("Channel")), EV::PropertyRef(&flag, boolVariable) });
	EXPECT_EQ(flag, 0u);

	// FinishAnim acts: a loop plays to its end (no state code to wait).
	actor->bAnimLoop() = true;
	actor->bAnimFinished() = true;
	call(261, {});
	EXPECT_FALSE(actor->bAnimLoop());
	EXPECT_FALSE(actor->bAnimFinished());

	// PlayAnim and LoopAnim do nothing.
	actor->AnimRate() = 0.25f;
	call(259, { EV::FromName(NameString("Run")), EV::FromFloat(2.0f) });
	call(260, { EV::FromName(NameString("Run")), EV::FromFloat(2.0f) });
	EXPECT_EQ(actor->AnimRate(), 0.25f);
	EXPECT_FALSE(actor->bAnimLoop());

	// The bone queries answer nothing.
	int32_t number = 7;
	// Starting from 7 shows that 0 is written and not merely left over; bone below starts as Head
	// for the same reason.
	call(268, { EV::FromName(NameString("Head")), EV::PropertyRef(&number, objtest::NewProperty<UIntProperty>("N", 0)) });
	EXPECT_EQ(number, 0);
	NameString bone("Head");
	call(269, { EV::FromInt(3), EV::PropertyRef(&bone, objtest::NewProperty<UNameProperty>("M", 0)) });
	EXPECT_TRUE(bone.IsNone());

	// An animation channel of no class is no actor.
	UObject* channel = actor;
	// The first value, the class, is empty and the last receives the result. channel starts as the
	// actor, so null shows that the result was written even though nothing was spawned.
	lines = call(265, { EV(), EV::FromByte(1), EV::FromName(NameString("Arm")), EV(), EV::PropertyRef(&channel, objtest::NewProperty<UObjectProperty>("C", 0)) });
	EXPECT_EQ(channel, nullptr);
	EXPECT_TRUE(LoggedLine(lines, "Could not spawn class: null"));
	EXPECT_TRUE(LoggedLine(lines, "Unimplemented: Actor.CreateAnimChannel"));
}
