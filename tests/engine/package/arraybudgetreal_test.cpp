// ctest-labels: gamedata
// ctest-program: own (it turns the address sanitizer's quarantine off, so that what a failed load frees leaves the resident memory)
// The dynamic arrays that loading one package file sets up share one memory
// budget, whatever object of the file they belong to: a file of many objects
// with their arrays stored whole loads every object with every element, and
// gives the budget back as they go. A file of many objects whose arrays each
// claim far more than their own few bytes can hold has every claim refused
// before anything is set up. The files are laid out byte by byte and opened
// from the game's Maps folder as a map is, over the game data's Core.
#include "core/errors.h"
#include "package/package.h"
#include "package/packagelimits.h"
#include "package/packagemanager.h"
#include "package/scriptarray.h"
#include "package/ufield.h"
#include "package/uobject.h"

#include "errorcapture.h"
#include "gamedata.h"
#include "memorygrowth.h"
#include "holderpackage.h"
#include "mapfilesuite.h"
#include "noquarantine.h"
#include "packagefixture.h"
#include "realgame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace pkgtest;

namespace
{
	class ArrayBudgetReal : public MapFileSuite
	{
	};

	constexpr int32_t Labels = HolderPackage::Labels;
	constexpr uint64_t WideSize = HolderPackage::WideSize;
	constexpr int32_t Elements = HolderPackage::Elements;
	constexpr int32_t Objects = 32;
	constexpr int32_t FirstObject = HolderPackage::FirstObject;

	const ScriptArray& RowsOf(UObject* object)
	{
		return *static_cast<const ScriptArray*>(object->PropertyValueRefByName(NameString("Rows")));
	}
}

// 1,000 objects, each of whose Rows claims 63 elements of the 1 MiB struct
// with 99 bytes behind the count, where its data ends: an element takes
// 32,768 bytes at the least, so every claim is refused as its count is read,
// before anything is set up. The budget pays for the objects' blocks alone,
// and the process hardly grows. (How long the
// whole file takes is measured in package_bench.)
TEST_F(ArrayBudgetReal, ShortClaimsOverManyObjectsOfOneFileAreRefusedBeforeAnythingIsSetUp)
{
	constexpr int32_t objects = 1000;
	const Bytes bytes = HolderPackage::Build(false, objects);
	Package* package = nullptr;
	ASSERT_NO_THROW(package = OpenMap("ArrayClaims", bytes));
	const uint64_t budget = PackageLimits::ArrayMemoryFor(bytes.size());

	// The first error of the process reads the symbols for its call stack:
	// that memory is not the claims'.
	qetest::ErrorText([] { ThrowError("An error before the measure"); });
	// Every export is asked for, in file order, as the game asks for a map's
	// objects: the class and its struct first, then the objects.
	std::vector<std::string> errors;
	uint64_t mostUsed = 0;
	const std::optional<int64_t> growth = qetest::PeakMemoryGrowth([&] {
		for (int32_t i = 1; i < FirstObject + objects; i++)
		{
			// The message alone, raised through ThrowError: naming the frames
			// of 1,000 call stacks would take seconds.
			std::string error = "(no error)";
			try
			{
				UObject* object = package->GetObjectByRef(i);
				if (object)
					object->LoadNow();
			}
			catch (const std::exception& e)
			{
				error = dynamic_cast<const RaisedError*>(&e) ? ErrorMessageOf(e) : std::string("raised without ThrowError: ") + e.what();
			}
			mostUsed = std::max(mostUsed, package->arrayMemory.Used());
			if (i >= FirstObject)
				errors.push_back(error);
			else
				EXPECT_EQ(error, "(no error)") << "export " << i;
		}
	});
	Game->Manager().DropPendingLoads(package);

	ASSERT_EQ(errors.size(), size_t(objects));
	const std::string refused = "Dynamic array count 63 exceeds the " + std::to_string(HolderPackage::ShortClaimBytes) + " bytes left in ArrayClaims, at " +
		std::to_string(Labels) + " bytes or more an element";
	int refusals = 0;
	for (size_t i = 0; i < errors.size(); i++)
	{
		const std::string expected = refused + " (while loading Holder ArrayClaims.Thing" + std::to_string(i) + ")";
		EXPECT_EQ(errors[i], expected) << "object " << i;
		refusals += errors[i] == expected;
	}
	EXPECT_EQ(refusals, objects);
	// No array was set up: what the budget holds is what the live objects
	// hold, each refused object its block alone.
	EXPECT_LT(mostUsed, budget);
	EXPECT_EQ(package->arrayMemory.Total(), budget);
	EXPECT_EQ(package->arrayMemory.Used(), SharesOf(package->objects));
	for (int32_t i = FirstObject; i < FirstObject + objects; i++)
	{
		UObject* object = package->objects[size_t(i - 1)];
		ASSERT_NE(object, nullptr);
		EXPECT_EQ(RowsOf(object).Count, 0u);
		EXPECT_EQ(RowsOf(object).Capacity, 0u);
		EXPECT_GE(object->Package->BudgetShareOf(object), object->PropertyData.Size) << "object " << i;
		EXPECT_LT(object->Package->BudgetShareOf(object), object->PropertyData.Size + 4096) << "object " << i;
	}
	if (!growth)
		GTEST_SKIP() << "/proc/self/clear_refs cannot be written here: the memory the claims take cannot be measured";
	std::cout << "peak growth over " << objects << " short claims: " << *growth << " bytes\n";
	EXPECT_LT(*growth, int64_t(GrowthAllowance(0)));
}

// The same file with every element stored: every object loads whole, all of
// them at once (the bytes pay for their memory); let go, they give their
// share back, and the file loads whole again.
TEST_F(ArrayBudgetReal, TheSameFileStoredWholeLoadsEveryObjectAgainAndAgain)
{
	const Bytes bytes = HolderPackage::Build(true, Objects);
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
