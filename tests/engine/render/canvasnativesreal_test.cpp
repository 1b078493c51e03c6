// ctest-labels: gamedata
// The Canvas natives against the real Engine.u of Unreal Tournament 469:
// every native that the registrar enters for that game names, under its
// index, the same native function of class Canvas that the package declares
// (by name for those without an index), with as many values as the function
// has parameters; and every native function the package's Canvas declares
// has a body.

#include "package/package.h"
#include "package/packagemanager.h"
#include "package/ufield.h"
#include "package/uproperty.h"
#include "render/canvasnatives.h"
#include "vm/nativefunctions.h"

#include "gamedata.h"
#include "realgame.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
	struct CanvasRealRegistration
	{
		std::string FunctionName;
		int32_t Index = 0;
	};

	struct CanvasRealGame
	{
		std::unique_ptr<enginetest::RealGame> Real;
		UClass* Canvas = nullptr;
		// What the registrar entered under the game's own launch record.
		std::vector<CanvasRealRegistration> Registrations;
	};

	CanvasRealGame* CanvasReal = nullptr;

	class CanvasNativesReal : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			std::unique_ptr<enginetest::RealGame> real = enginetest::RealGame::FromGameData();
			if (!real)
				return;
			CanvasReal = new CanvasRealGame;
			CanvasReal->Real = std::move(real);
			CanvasReal->Real->TryStart([](PackageManager& manager) {
				Package* engine = manager.GetPackage(NameString("Engine"));
				CanvasReal->Canvas = engine ? engine->GetUClass(NameString("Canvas")) : nullptr;

				// The Canvas natives alone, under the running game's record.
				NativeFunctions::ClearNativeTables();
				NativeFunctions::SetRegistrationObserver([](const NameString& className, const NameString& funcName, int32_t index) {
					if (className == NameString("Canvas"))
						CanvasReal->Registrations.push_back({ funcName.ToString(), index });
				});
				CanvasNatives::RegisterFunctions();
				NativeFunctions::SetRegistrationObserver({});
			});
		}

		static void TearDownTestSuite()
		{
			NativeFunctions::SetRegistrationObserver({});
			delete CanvasReal;
			CanvasReal = nullptr;
		}

		void SetUp() override
		{
			if (!CanvasReal)
				QE_GAMEDATA_UNAVAILABLE();
			ASSERT_TRUE(CanvasReal->Real->Started()) << CanvasReal->Real->Error();
			ASSERT_TRUE(CanvasReal->Real->Error().empty()) << CanvasReal->Real->Error();
			ASSERT_NE(CanvasReal->Canvas, nullptr);
		}

		static UFunction* CanvasFunction(const std::string& name)
		{
			auto it = CanvasReal->Canvas->ClassFunctions.find(NameString(name));
			return it == CanvasReal->Canvas->ClassFunctions.end() ? nullptr : it->second;
		}

		static uint32_t CanvasParameterValues(UFunction* function)
		{
			uint32_t count = 0;
			for (UProperty* property : function->Properties)
				count += (property->PropertyFlags & PropertyFlag::Parm) != 0;
			return count;
		}
	};
}

// Each registration names the package's native of that index (or, without
// one, of that name), and its body reads the function's parameters.
TEST_F(CanvasNativesReal, EachIndexNamesTheSameFunctionInEngine)
{
	ASSERT_TRUE(CanvasReal->Real->Manager().GetLaunchInfo().IsUnrealTournament469());
	int checked = 0;
	int byName = 0;
	for (const CanvasRealRegistration& r : CanvasReal->Registrations)
	{
		SCOPED_TRACE(r.FunctionName + " (" + std::to_string(r.Index) + ")");
		UFunction* function = CanvasFunction(r.FunctionName);
		ASSERT_NE(function, nullptr) << "Engine.Canvas declares no function of this name";
		EXPECT_TRUE(function->FunctionFlags & FunctionFlag::Native);
		EXPECT_EQ(function->NativeIndex, r.Index);
		const NativeThunk* thunk = r.Index > 0 ? NativeFunctions::FindThunk(r.Index) : NativeFunctions::FindThunk(function->Name, NameString("Canvas"));
		ASSERT_TRUE(thunk && *thunk);
		EXPECT_EQ(thunk->ValueCount, CanvasParameterValues(function));
		if (r.Index > 0)
		{
			// The loaded function table holds the same function under the index.
			const Array<UFunction*>& table = NativeFunctions::FunctionTable();
			ASSERT_LT(size_t(r.Index), size_t(table.Size()));
			EXPECT_EQ(table[r.Index], function);
		}
		else
		{
			byName++;
		}
		checked++;
	}
	// DrawClippedActor, DrawPortal, DrawText, DrawTextClipped, DrawTile,
	// DrawTileClipped, DrawActor, StrLen and TextSize by index; CreateFont
	// and GetDesktopDPI by name.
	EXPECT_EQ(checked, 11);
	EXPECT_EQ(byName, 2);
}

// No native function of the package's Canvas is left without a body.
TEST_F(CanvasNativesReal, EveryDeclaredNativeHasABody)
{
	std::vector<std::string> missing;
	int natives = 0;
	for (const auto& [name, function] : CanvasReal->Canvas->ClassFunctions)
	{
		if (!function || !(function->FunctionFlags & FunctionFlag::Native))
			continue;
		natives++;
		const NativeFunc* body = function->NativeIndex > 0 ? NativeFunctions::FindNative(function->NativeIndex) : NativeFunctions::FindNative(name, NameString("Canvas"));
		if (!body || !*body)
			missing.push_back(name.ToString() + " (" + std::to_string(function->NativeIndex) + ")");
	}
	EXPECT_EQ(natives, 11);
	std::string text;
	for (const std::string& m : missing)
		text += "\n  " + m;
	EXPECT_TRUE(missing.empty()) << "natives of Canvas without a body:" << text;
}
