// ctest-labels: gamedata
// ctest-program: own (it turns the address sanitizer's quarantine off, so that what a failed load frees leaves the resident memory)
// The dynamic arrays that loading one package file sets up share one memory
// budget, whatever object of the file they belong to: a file of many objects,
// each of which claims nearly the whole budget and then ends short, never has
// more than one claim set up at once, and the same file with its arrays
// stored whole loads every object with every element. The files are laid out
// byte by byte and opened from the game's Maps folder as a map is, over the
// game data's Core.
#include "package/package.h"
#include "package/packagelimits.h"
#include "package/packagemanager.h"
#include "package/scriptarray.h"
#include "package/ufield.h"
#include "package/uobject.h"

#include "errorcapture.h"
#include "gamedata.h"
#include "memorygrowth.h"
#include "packagefixture.h"
#include "realgame.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace pkgtest;

#ifdef __SANITIZE_ADDRESS__
// Freed blocks go back at once instead of waiting in quarantine: the claims
// below are measured by the resident memory they leave behind.
extern "C" const char* __asan_default_options()
{
	return "quarantine_size_mb=0:thread_local_quarantine_size_kb=0:allocator_may_return_null=1";
}
#endif

namespace
{
	std::unique_ptr<enginetest::RealGame> Game;

	class ArrayBudgetReal : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			Game = enginetest::RealGame::FromGameData();
			if (Game)
				Game->Start();
		}

		static void TearDownTestSuite() { Game.reset(); }

		void SetUp() override
		{
			if (!Game)
				QE_GAMEDATA_UNAVAILABLE();
		}
	};

	// A struct of 1 MiB: 32,768 strings, each read from one zero byte when
	// empty.
	constexpr int32_t Labels = 32768;
	constexpr uint64_t WideSize = uint64_t(1) << 20;
	constexpr int32_t Elements = 63;
	constexpr int32_t Objects = 32;
	constexpr int32_t FirstObject = 6;

	// A package of a class Holder (under Core's Object) with a dynamic array
	// Rows of the 1 MiB struct Wide, and Objects objects of it, each of
	// whose Rows claims Elements elements. Stored whole, the elements follow
	// (empty strings); otherwise 99 bytes follow, and the object's data ends
	// there.
	Bytes HolderPackage(bool whole)
	{
		Fixture f;
		f.Names = { "None", "Core", "Package", "Class", "Struct", "StrProperty", "ArrayProperty", "StructProperty", "Object", "Wide", "Cells", "Rows",
			"Holder" };
		auto name = [&](const std::string& text) {
			for (size_t i = 0; i < f.Names.size(); i++)
			{
				if (f.Names[i] == text)
					return int32_t(i);
			}
			f.Names.push_back(text);
			return int32_t(f.Names.size() - 1);
		};
		f.Imports = {
			{ name("Core"), name("Package"), 0, name("Core") },
			{ name("Core"), name("Class"), -1, name("Struct") },
			{ name("Core"), name("Class"), -1, name("StrProperty") },
			{ name("Core"), name("Class"), -1, name("ArrayProperty") },
			{ name("Core"), name("Class"), -1, name("StructProperty") },
			{ name("Core"), name("Class"), -1, name("Object") },
		};
		constexpr int32_t structClass = -2, strClass = -3, arrayClass = -4, structPropertyClass = -5, objectClass = -6;
		auto propertyRecord = [](int32_t dimension) {
			Bytes out;
			PutIndex(out, 0); // no tagged values
			PutIndex(out, 0); // super field
			PutIndex(out, 0); // next
			PutI32(out, dimension);
			PutI32(out, 0); // property flags
			PutIndex(out, 0); // category
			return out;
		};

		// 1: the struct, 2: its member.
		Bytes wide;
		PutIndex(wide, 0);
		PutIndex(wide, 0);
		PutIndex(wide, 0);
		PutIndex(wide, 0);
		PutIndex(wide, 2);
		PutIndex(wide, name("Wide"));
		PutI32(wide, 10);
		PutI32(wide, 0);
		PutI32(wide, 0);
		f.Exports.push_back({ structClass, 0, 0, name("Wide"), 0x00070004, wide });
		f.Exports.push_back({ strClass, 0, 1, name("Cells"), 0x00070004, propertyRecord(Labels) });
		// 3: the array's struct elements, 4: the array, 5: the class. In this
		// order the elements load first and the class last, so that the
		// array's elements are laid out when objects are read.
		Bytes element = propertyRecord(1);
		PutIndex(element, 1);
		f.Exports.push_back({ structPropertyClass, 0, 4, name("Rows"), 0x00070004, element });
		Bytes array = propertyRecord(1);
		PutIndex(array, 3);
		f.Exports.push_back({ arrayClass, 0, 5, name("Rows"), 0x00070004, array });
		f.Exports.push_back({ 0, objectClass, 0, name("Holder"), 0x00070004, ClassRecord(objectClass, 0, 4, name("Holder")) });

		// The objects: a tag of Rows, its count, then what is stored.
		Bytes value;
		PutIndex(value, Elements);
		value.resize(value.size() + (whole ? size_t(Elements) * Labels : 99), 0);
		for (int32_t i = 0; i < Objects; i++)
		{
			Bytes data;
			PutIndex(data, name("Rows"));
			if (value.size() <= 0xFF)
			{
				PutU8(data, 0x59);
				PutU8(data, uint8_t(value.size()));
			}
			else
			{
				PutU8(data, 0x79);
				PutI32(data, int32_t(value.size()));
			}
			PutBytes(data, value);
			if (whole)
				PutIndex(data, 0);
			f.Exports.push_back({ 5, 0, 0, name("Thing" + std::to_string(i)), 0x00070004, data });
		}
		return f.Build();
	}

	// Opens the file as a map of the game's Maps folder.
	Package* OpenMap(const std::string& mapName, const Bytes& bytes)
	{
		WriteFile(Game->GameFolder() / "Maps" / (mapName + ".unr"), bytes);
		return Game->Manager().FindMapPackage(mapName);
	}

	// What the process may grow by beside the budget as it runs the claims.
	// The address sanitizer adds the shadow of the memory set up (an eighth
	// of it) and the blocks its allocator keeps for reuse; a second claim
	// that didn't share the budget would still pass either figure by far.
	uint64_t GrowthAllowance([[maybe_unused]] uint64_t budget)
	{
#ifdef __SANITIZE_ADDRESS__
		return budget / 8 + (32u << 20);
#else
		return 16u << 20;
#endif
	}

	// The shares of the file's budget that the objects hold.
	uint64_t SharesOf(const std::vector<UObject*>& objects)
	{
		uint64_t shares = 0;
		for (UObject* object : objects)
		{
			if (object)
				shares += object->BudgetShare;
		}
		return shares;
	}

	const ScriptArray& RowsOf(UObject* object)
	{
		return *static_cast<const ScriptArray*>(object->PropertyValueRefByName(NameString("Rows")));
	}
}

TEST_F(ArrayBudgetReal, ClaimsOverManyObjectsOfOneFileShareItsBudget)
{
	const Bytes bytes = HolderPackage(false);
	Package* package = nullptr;
	ASSERT_NO_THROW(package = OpenMap("ArrayClaims", bytes));
	const uint64_t budget = PackageLimits::ArrayMemoryFor(bytes.size());

	// The first error of the process reads the symbols for its call stack:
	// that memory is not the claims'.
	qetest::ErrorText([] { ThrowError("An error before the measure"); });
	// Every export is asked for, in file order, as the game asks for a map's
	// objects: the class and its struct first, then the objects.
	std::vector<std::string> errors;
	const std::optional<int64_t> growth = qetest::PeakMemoryGrowth([&] {
		for (int32_t i = 1; i < FirstObject + Objects; i++)
		{
			const std::string error = qetest::ErrorText([&] {
				UObject* object = package->GetObjectByRef(i);
				if (object)
					object->LoadNow();
			});
			if (i >= FirstObject)
				errors.push_back(error);
			else
				EXPECT_EQ(error, "(no error)") << "export " << i;
		}
	});
	Game->Manager().DropPendingLoads(package);

	ASSERT_EQ(errors.size(), size_t(Objects));
	for (size_t i = 0; i < errors.size(); i++)
		EXPECT_NE(errors[i].find("Unexpected end of file"), std::string::npos) << "object " << i << ": " << errors[i];
	// Each load set up its 63 MiB and gave them back as it failed: what the
	// budget still holds is what the live objects hold, each failed object
	// its block alone.
	EXPECT_EQ(package->arrayMemory.Total(), budget);
	EXPECT_EQ(package->arrayMemory.Used(), SharesOf(package->objects));
	for (int32_t i = FirstObject; i < FirstObject + Objects; i++)
	{
		UObject* object = package->objects[size_t(i - 1)];
		ASSERT_NE(object, nullptr);
		EXPECT_EQ(RowsOf(object).Count, 0u);
		EXPECT_EQ(RowsOf(object).Capacity, 0u);
		EXPECT_GE(object->BudgetShare, object->PropertyData.Size) << "object " << i;
		EXPECT_LT(object->BudgetShare, object->PropertyData.Size + 4096) << "object " << i;
	}
	if (!growth)
		GTEST_SKIP() << "/proc/self/clear_refs cannot be written here: the memory the claims take cannot be measured";
	std::cout << "peak growth over " << Objects << " claims: " << *growth << " bytes, budget " << budget << " bytes\n";
	EXPECT_LT(*growth, int64_t(budget + GrowthAllowance(budget)));
}

// The same file with every element stored: every object loads whole, all of
// them at once (the bytes pay for their memory); let go, they give their
// share back, and the file loads whole again.
TEST_F(ArrayBudgetReal, TheSameFileStoredWholeLoadsEveryObjectAgainAndAgain)
{
	const Bytes bytes = HolderPackage(true);
	Package* package = nullptr;
	ASSERT_NO_THROW(package = OpenMap("ArrayWhole", bytes));
	const uint64_t all = uint64_t(Objects) * Elements * WideSize;
	ASSERT_LT(all, PackageLimits::ArrayMemoryFor(bytes.size()));

	int loaded = 0;
	// What the class, its struct and their defaults hold.
	uint64_t classes = 0;
	for (int round = 0; round < 2; round++)
	{
		SCOPED_TRACE("round " + std::to_string(round));
		for (int32_t i = 1; i < FirstObject; i++)
			EXPECT_EQ(qetest::ErrorText([&] { package->GetObjectByRef(i)->LoadNow(); }), "(no error)") << "export " << i;
		if (round == 0)
			classes = package->arrayMemory.Used();
		EXPECT_EQ(package->arrayMemory.Used(), classes);
		for (int32_t i = FirstObject; i < FirstObject + Objects; i++)
		{
			UObject* object = nullptr;
			EXPECT_EQ(qetest::ErrorText([&] {
				object = package->GetObjectByRef(i);
				object->LoadNow();
			}),
				"(no error)");
			ASSERT_NE(object, nullptr);
			ASSERT_EQ(RowsOf(object).Count, uint64_t(Elements));
			loaded++;
		}
		// The arrays, and each object's block beside them.
		EXPECT_EQ(package->arrayMemory.Used(), SharesOf(package->objects));
		EXPECT_GE(package->arrayMemory.Used() - classes, all);
		EXPECT_LT(package->arrayMemory.Used() - classes, all + uint64_t(Objects) * 4096);

		// Let go of the objects (nothing else reaches them): their arrays go
		// back to the file's budget.
		std::vector<Package*> left = { package };
		EXPECT_GE(Game->Manager().ReclaimUnreferenced(left, [](UObject* object) { return object->Class && object->Class->Name == NameString("Holder"); }),
			size_t(Objects));
		EXPECT_EQ(package->arrayMemory.Used(), classes);
	}
	EXPECT_EQ(loaded, 2 * Objects);
}
