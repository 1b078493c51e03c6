// ctest-labels: gamedata
// The natives of class Object against the real Core package: with the engine's
// registrars run by the manager's start-up, every native function that Object
// declares finds its body, by native index or (index 0) by name, and the body
// under an index is the one registered under the function's own name. A few
// operators then run through the real functions.

#include "core/logger.h"
#include "app/engineinstall.h"
#include "package/ufield.h"
#include "package/gamenatives.h"
#include "package/gamenatives.h"
#include "package/package.h"
#include "vm/expressionvalue.h"
#include "vm/frame.h"
#include "vm/nativefunctions.h"

#include "gamedata.h"
#include "realgame.h"
#include "registrationobserver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
	struct StartedCore
	{
		std::unique_ptr<enginetest::RealGame> Real;
		UClass* Object = nullptr;
		// Name of the Object registration under each native index.
		std::map<int32_t, std::string> NameAtIndex;
	};
	StartedCore* Core = nullptr;

	class ObjectNativesReal : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			std::unique_ptr<enginetest::RealGame> real = enginetest::RealGame::FromGameData();
			if (!real)
				return;
			Core = new StartedCore;
			Core->Real = std::move(real);
			InstallEngineSubsystems();
			InstallGameNatives();
			natives_test::ObservedRegistrations().clear();
			PackageManager& manager = Core->Real->Start();
			for (const natives_test::ObservedRegistration& r : natives_test::ObservedRegistrations())
			{
				if (r.Index > 0 && NameString(r.ClassName) == NameString("Object"))
					Core->NameAtIndex[r.Index] = r.FunctionName;
			}
			Core->Object = manager.GetPackage(NameString("Core"))->GetUClass("Object");
		}

		static void TearDownTestSuite()
		{
			delete Core;
			Core = nullptr;
			InstallGameNativeRegistrars(nullptr);
		}

		void SetUp() override
		{
			if (!Core)
				QE_GAMEDATA_UNAVAILABLE();
			ASSERT_NE(Core->Object, nullptr);
		}

		static UFunction* Function(const char* name)
		{
			auto it = Core->Object->ClassFunctions.find(NameString(name));
			return it == Core->Object->ClassFunctions.end() ? nullptr : it->second;
		}

		static ExpressionValue Call(const char* name, std::vector<ExpressionValue> args)
		{
			UFunction* function = Function(name);
			EXPECT_NE(function, nullptr) << name;
			if (!function)
				return ExpressionValue();
			return Frame::Call(function, Core->Object, args.data(), args.size());
		}
	};

	// Every native that the Core package of 469 declares has a body.
	const std::set<std::string> NotProvidedFor469 = {};

	// Lists every native function of Object that finds no body, or whose index
	// holds a body registered under another name. With the whole table of
	// Object natives registered, only the natives above have no body.
	TEST_F(ObjectNativesReal, EveryDeclaredNativeResolves)
	{
		ASSERT_FALSE(Core->NameAtIndex.empty()) << "the registration observer saw nothing: is the program linked with --wrap?";

		std::vector<std::string> missing;
		std::vector<std::string> misnamed;
		int natives = 0;
		for (const auto& [name, function] : Core->Object->ClassFunctions)
		{
			if (!function || !(function->FunctionFlags & FunctionFlag::Native))
				continue;
			natives++;
			std::string text = name.ToString() + " (" + std::to_string(function->NativeIndex) + ")";
			if (function->NativeIndex > 0)
			{
				if (!NativeFunctions::FindNative(function->NativeIndex))
					missing.push_back(text);
				else if (NameString(Core->NameAtIndex[function->NativeIndex]) != name)
					misnamed.push_back(text + " holds " + Core->NameAtIndex[function->NativeIndex]);
			}
			else if (!NativeFunctions::FindNative(name, NameString("Object")))
			{
				missing.push_back(text);
			}
		}
		EXPECT_GT(natives, 150);

		std::string missingText;
		for (const std::string& m : missing)
			missingText += "\n  " + m;
		std::string misnamedText;
		for (const std::string& m : misnamed)
			misnamedText += "\n  " + m;
		EXPECT_EQ(std::set<std::string>(missing.begin(), missing.end()), NotProvidedFor469) << missing.size() << " of " << natives << " natives of Object have no body:" << missingText;
		EXPECT_TRUE(misnamed.empty()) << "natives under another name's index:" << misnamedText;
	}

	// The operators run through the real functions: the parameter lists of the
	// package and of the bindings agree.
	TEST_F(ObjectNativesReal, OperatorsRunThroughTheRealFunctions)
	{
		ExpressionValue sum = Call("Add_IntInt", { ExpressionValue::FromInt(2147483647), ExpressionValue::FromInt(1) });
		EXPECT_EQ(sum.GetType(), ExpressionValueType::Int);
		EXPECT_EQ(sum.ToInt(), -2147483647 - 1);

		EXPECT_EQ(Call("Divide_IntInt", { ExpressionValue::FromInt(7), ExpressionValue::FromInt(0) }).ToInt(), 0);
		EXPECT_EQ(Call("LessLess_IntInt", { ExpressionValue::FromInt(1), ExpressionValue::FromInt(33) }).ToInt(), 2);

		ExpressionValue scaled = Call("Multiply_VectorFloat", { ExpressionValue::FromVector(vec3(1.0f, -2.0f, 3.0f)), ExpressionValue::FromFloat(2.0f) });
		ASSERT_EQ(scaled.GetType(), ExpressionValueType::Vector);
		EXPECT_EQ(scaled.ToVector(), vec3(2.0f, -4.0f, 6.0f));

		ExpressionValue equal = Call("EqualEqual_FloatFloat", { ExpressionValue::FromFloat(0.5f), ExpressionValue::FromFloat(0.50000006f) });
		ASSERT_EQ(equal.GetType(), ExpressionValueType::Bool);
		EXPECT_TRUE(equal.ToBool());

		ExpressionValue turned = Call("LessLess_VectorRotator", { ExpressionValue::FromVector(vec3(1.0f, 0.0f, 0.0f)), ExpressionValue::FromRotator(Rotator(0, 16384, 0)) });
		EXPECT_NEAR(turned.ToVector().x, 0.0f, 1e-6f);
		EXPECT_NEAR(turned.ToVector().y, -1.0f, 1e-6f);

		ExpressionValue both = Call("AndAnd_BoolBool", { ExpressionValue::FromBool(true), ExpressionValue::FromBool(true) });
		EXPECT_TRUE(both.ToBool());
		ExpressionValue rotator = Call("Multiply_RotatorFloat", { ExpressionValue::FromRotator(Rotator(100, 200, -300)), ExpressionValue::FromFloat(0.5f) });
		EXPECT_EQ(rotator.ToRotator().Pitch, 50);
		EXPECT_EQ(rotator.ToRotator().Yaw, 100);
		EXPECT_EQ(rotator.ToRotator().Roll, -150);
	}
}
