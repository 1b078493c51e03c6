// The natives of script class PlayerPawn without game data: IsPressing is
// registered for Unreal 227 alone and answers from the engine's held buttons.

#include "core/gc.h"
#include "level/pawn.h"
#include "natives/nativeregistrars.h"
#include "natives/objectservices.h"
#include "vm/expressionvalue.h"
#include "vm/nativefunctions.h"

#include "errorcapture.h"
#include "registrationfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
	// Both tests look the native up through this one constant, so the registration check and the
	// call check stay on the same slot.
	constexpr int32_t IsPressingIndex = 549;

	// An engine whose only held button is on the key F.
	class HeldOnF : public ObjectNativesHost
	{
	public:
		// The key arrives as a byte, so 'F' is 70 and the 'G' used below is 71; a wrong or dropped
		// argument would change the answer.
		bool IsButtonKeyHeld(uint8_t key) override { return key == 'F'; }
	};

	class PlayerPawnNatives : public natives_test::RegistrationFixture<RegisterPlayerPawnNatives>
	{
	};
}

TEST_F(PlayerPawnNatives, IsPressingIsRegisteredForUnreal227Only)
{
	for (const natives_test::LaunchRecord& record : natives_test::LaunchRecords)
	{
		SCOPED_TRACE(record.Label);
		GameLaunchInfo game = natives_test::LaunchOf(record);
		RegisterFor(game);
		// FindNative gives a pointer to a function object, and either can be empty. The next line
		// tests both, so a null pointer and an unfilled slot count alike as not registered.
		const NativeFunc* body = NativeFunctions::FindNative(IsPressingIndex);
		bool registered = body && *body;
		EXPECT_EQ(registered, game.IsUnreal227());
		std::vector<std::string> names;
		for (const auto& r : natives_test::ObservedRegistrations())
			names.push_back(r.ClassName + "." + r.FunctionName);
		// A filled slot does not say whose body is in it. Counting the observed names ties the
		// slot to PlayerPawn.IsPressing and also shows a double registration.
		EXPECT_EQ(std::count(names.begin(), names.end(), "PlayerPawn.IsPressing"), game.IsUnreal227() ? 1 : 0);
	}
}

TEST_F(PlayerPawnNatives, IsPressingAsksTheEngineForTheKey)
{
	// The record is picked by its position, so the assertion on the next line stops the test if
	// the order of LaunchRecords changes.
	GameLaunchInfo game = natives_test::LaunchOf(natives_test::LaunchRecords[2]);
	ASSERT_TRUE(game.IsUnreal227());
	RegisterFor(game);
	const NativeFunc* body = NativeFunctions::FindNative(IsPressingIndex);
	ASSERT_TRUE(body && *body);

	UPlayerPawn* pawn = GC::New<UPlayerPawn>(NameString("PressingPawn"), nullptr, ObjectFlags(0));
	auto call = [&](UObject* self, ExpressionValue key) {
		// values[0] is the argument and values[1] the result, which the body writes in place. The
		// result starts as false, so a true answer must come from the native.
		std::vector<ExpressionValue> values = { std::move(key), ExpressionValue::FromBool(false) };
		(*body)(self, values.data());
		return values[1].ToBool();
	};

	// Without an engine nothing is held.
	EXPECT_FALSE(call(pawn, ExpressionValue::FromByte('F')));
	HeldOnF host;
	ObjectNativesHost::Install(&host);
	EXPECT_TRUE(call(pawn, ExpressionValue::FromByte('F')));
	EXPECT_FALSE(call(pawn, ExpressionValue::FromByte('G')));
	EXPECT_EQ(qetest::ErrorMessage([&] { call(pawn, ExpressionValue()); }), "Accessed None");
	// The int has the same number as the byte that worked above, 70, and is still refused: the
	// native wants a byte value and does not convert.
	EXPECT_EQ(qetest::ErrorMessage([&] { call(pawn, ExpressionValue::FromInt('F')); }), "Accessed mismatched value type");
	UActor* notAPlayer = GC::New<UActor>(NameString("NotAPlayer"), nullptr, ObjectFlags(0));
	EXPECT_NE(qetest::ErrorMessage([&] { call(notAPlayer, ExpressionValue::FromByte('F')); }), "");
	// The installed host is a local of this test, so it has to be taken out before it goes out of
	// scope.
	ObjectNativesHost::Install(nullptr);
}
