// ctest-labels: gamedata
// ctest-program: own (it turns the address sanitizer's quarantine off, so that what a failed load frees leaves the resident memory)
// Everything that loading one package file sets up is paid from the file's
// one budget: each object's block, the copies of its class's defaults (their
// dynamic arrays and texts), the arrays read from the file. Files laid out
// byte by byte are opened from the game's Maps folder as a map is, over the
// game data's Core; the packages of the game data load as before, and one let
// go and loaded again and again leaves its budget where it began.
#include "package/exportstream.h"
#include "package/package.h"
#include "package/packagelimits.h"
#include "package/packagemanager.h"
#include "package/scriptarray.h"
#include "package/ufield.h"
#include "package/uobject.h"

#include "errorcapture.h"
#include "gamedata.h"
#include "holderpackage.h"
#include "memorygrowth.h"
#include "mapfilesuite.h"
#include "noquarantine.h"
#include "packagefixture.h"
#include "realgame.h"
#include "scriptpackages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace pkgtest;

namespace
{
	using namespace HolderPackage;
	constexpr int32_t Objects = 16;

	// The class record with tagged defaults in place of the empty list.
	Bytes WithDefaults(Bytes record, const Bytes& defaults)
	{
		record.pop_back();
		PutBytes(record, defaults);
		PutIndex(record, 0);
		return record;
	}

	// The class's export index (1-based) in the files below.
	constexpr int32_t HolderClass = 5;

	// What the exports after the class are.
	enum class After
	{
		// Objects of the class whose data is empty (the end of their tagged
		// list, one byte): each starts as a copy of the defaults.
		EmptyObjects,
		// Classes under it without data: each one's defaults start as a copy
		// of its super class's.
		Subclasses,
		// Objects whose Rows claim 512 elements, 600 bytes stored.
		ClaimingObjects,
	};

	// A package of a class Holder (under Core's Object) with a dynamic array
	// Rows of the 1 MiB struct Wide, whose defaults store that many elements
	// (empty strings), and Objects exports after it.
	Bytes CopiedDefaultsPackage(int32_t elements, After after = After::EmptyObjects)
	{
		Fixture f;
		ImportCore(f);
		auto name = [&](const std::string& text) { return NameOf(f, text); };
		AddWideRows(f);

		Bytes defaults;
		PutIndex(defaults, name("Rows"));
		Bytes value;
		PutIndex(value, elements);
		value.resize(value.size() + size_t(elements) * Labels, 0);
		PutU8(defaults, 0x79);
		PutI32(defaults, int32_t(value.size()));
		PutBytes(defaults, value);
		f.Exports.push_back({ 0, ObjectClass, 0, name("Holder"), 0x00070004, WithDefaults(ClassRecord(ObjectClass, 0, 4, name("Holder")), defaults) });
		Bytes claim;
		PutIndex(claim, name("Rows"));
		PutU8(claim, 0x79);
		PutI32(claim, 602);
		PutIndex(claim, 512);
		claim.resize(claim.size() + 600, 0);
		for (int32_t i = 0; i < Objects; i++)
		{
			const int32_t objectName = name("Thing" + std::to_string(i));
			if (after == After::Subclasses)
				f.Exports.push_back({ 0, HolderClass, 0, objectName, 0x00070004, Bytes{} });
			else
				f.Exports.push_back({ HolderClass, 0, 0, objectName, 0x00070004, after == After::EmptyObjects ? Bytes{ 0 } : claim });
		}
		return f.Build();
	}

	// A package of a class Broad (under Core's Object) with a member of that
	// many strings (32 bytes each in memory), and Objects objects of it whose
	// data is empty: each object's block takes the class's size.
	constexpr int32_t BroadClass = 2;
	Bytes WideObjectsPackage(int32_t strings)
	{
		Fixture f;
		ImportCore(f);
		auto name = [&](const std::string& text) { return NameOf(f, text); };
		f.Exports.push_back({ StrClass, 0, 2, name("Cells"), 0x00070004, PropertyRecord(strings) });
		f.Exports.push_back({ 0, ObjectClass, 0, name("Broad"), 0x00070004, ClassRecord(ObjectClass, 0, 1, name("Broad")) });
		for (int32_t i = 0; i < Objects; i++)
			f.Exports.push_back({ BroadClass, 0, 0, name("Thing" + std::to_string(i)), 0x00070004, Bytes{ 0 } });
		return f.Build();
	}

	const ScriptArray* RowsOf(UObject* object)
	{
		if (!object->HasProperty(NameString("Rows")))
			return nullptr;
		return static_cast<const ScriptArray*>(object->PropertyValueRefByName(NameString("Rows")));
	}

	// What loading every export of the file, in file order, gave: the
	// objects that loaded and the errors of the others, by export index.
	struct FileLoad
	{
		std::vector<UObject*> Loaded;
		std::vector<std::pair<int32_t, std::string>> Refused;
		std::optional<int64_t> Growth;
	};

	FileLoad LoadEveryExport(Package* package, int32_t classExport)
	{
		FileLoad load;
		// The first error of the process reads the symbols for its call
		// stack: that memory is not the load's.
		qetest::ErrorText([] { ThrowError("An error before the measure"); });
		load.Growth = qetest::PeakMemoryGrowth([&] {
			for (int32_t i = 1; i <= int32_t(package->exports.Count); i++)
			{
				UObject* object = nullptr;
				const std::string error = qetest::ErrorText([&] {
					object = package->GetObjectByRef(i);
					if (object)
						object->LoadNow();
				});
				if (i <= classExport)
					EXPECT_EQ(error, "(no error)") << "export " << i;
				else if (error == "(no error)")
					load.Loaded.push_back(object);
				else
					load.Refused.push_back({ i, error });
			}
		});
		Game->Manager().DropPendingLoads(package);
		return load;
	}

	// The "left" figure of a refusal's text: "more than the N left of".
	uint64_t LeftIn(const std::string& text)
	{
		const std::string mark = "more than the ";
		const size_t at = text.find(mark);
		if (at == std::string::npos)
			return UINT64_MAX;
		return std::stoull(text.substr(at + mark.size()));
	}

	// Lets go of the file's Holder objects, which nothing else reaches: how
	// many went.
	size_t ReclaimHolders(Package* package)
	{
		std::vector<Package*> left = { package };
		return Game->Manager().ReclaimUnreferenced(left, [](UObject* object) { return object->Class && object->Class->Name == NameString("Holder"); });
	}

	class LoadBudgetReal : public MapFileSuite
	{
	protected:
		// Opens a file of the 16 objects whose class's defaults hold three
		// 1 MiB elements, as name, and loads every one.
		void LoadCopiedDefaults(const char* name, Package*& package, FileLoad& load)
		{
			ASSERT_NO_THROW(package = OpenMap(name, CopiedDefaultsPackage(3)));
			load = LoadEveryExport(package, HolderClass);
			ASSERT_EQ(load.Loaded.size(), size_t(Objects));
		}
	};
}

// Each new object starts as a copy of its class's defaults, and a copy's
// arrays are paid from the budget of the file whose export makes the object,
// at what the copy takes: 16 objects of one byte each can't set up 16 copies
// of 63 MiB, nor can 16 subclasses without data. The exports past the budget
// are refused, by name with the file, because of what the others hold;
// defaults of 3 MiB copy into every object. An array claimed in an object's
// data past what its bytes can hold is refused before it reaches the budget.
TEST_F(LoadBudgetReal, CopiesOfAClassesDefaultsArePaidFromTheFilesBudget)
{
	struct Case
	{
		const char* what;
		int32_t elements;
		After after;
		bool allLoad;
		// The refusal's words before the object's name, and after the file.
		const char* before;
		std::string claim;
	};
	const std::string copy63 = std::to_string(63 * WideSize) + " bytes of memory";
	const Case cases[] = {
		{ "objects of defaults of 63 x 1 MiB", 63, After::EmptyObjects, false, "Dynamic array of object ", copy63 },
		{ "subclasses of defaults of 63 x 1 MiB", 63, After::Subclasses, false, "Dynamic array of object ", copy63 },
		{ "objects of defaults of 3 x 1 MiB", 3, After::EmptyObjects, true, "", "" },
		{ "objects that claim 512 x 1 MiB", 3, After::ClaimingObjects, false, "", "" },
	};
	int checked = 0;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		const std::string mapName = "Defaults" + std::to_string(checked);
		const Bytes bytes = CopiedDefaultsPackage(c.elements, c.after);
		Package* package = nullptr;
		ASSERT_NO_THROW(package = OpenMap(mapName, bytes));
		const uint64_t budget = PackageLimits::ArrayMemoryFor(bytes.size());
		const uint64_t copy = uint64_t(c.elements) * WideSize;

		const FileLoad load = LoadEveryExport(package, HolderClass);
		ASSERT_EQ(load.Loaded.size() + load.Refused.size(), size_t(Objects));
		for (UObject* object : load.Loaded)
		{
			ASSERT_NE(RowsOf(object), nullptr);
			EXPECT_EQ(RowsOf(object)->Count, uint64_t(c.elements)) << object->Name.ToString();
			EXPECT_GE(object->Package->BudgetShareOf(object), copy) << object->Name.ToString();
		}
		if (c.allLoad)
		{
			EXPECT_EQ(load.Loaded.size(), size_t(Objects));
		}
		else if (c.after == After::ClaimingObjects)
		{
			EXPECT_EQ(load.Refused.size(), size_t(Objects));
		}
		else
		{
			EXPECT_GE(load.Loaded.size(), 1u);
			EXPECT_GE(load.Refused.size(), size_t(Objects - 3));
		}
		for (const auto& [index, text] : load.Refused)
		{
			if (c.after == After::ClaimingObjects)
			{
				// Claimed in the object's data, the array is weighed against
				// the bytes behind its count first: 512 elements of at least
				// 32,768 bytes each can't be there, so nothing is set up.
				EXPECT_TRUE(qetest::StartsWith(text, "Dynamic array count 512 exceeds the ")) << text;
				EXPECT_NE(text.find(" bytes left in " + mapName + ", at 32768 bytes or more an element"), std::string::npos) << text;
				continue;
			}
			// The object and the file are named.
			const std::string object = package->GetName(package->exports[uint64_t(index - 1)].ObjectName).ToString();
			const std::string start = c.before + object + " in " + mapName + " (file " + package->GetPath() + ") claims " + c.claim + ", more than the ";
			EXPECT_TRUE(qetest::StartsWith(text, start)) << text;
			EXPECT_NE(text.find(" left of the " + std::to_string(budget) + " that loading the file may set up"), std::string::npos) << text;
			EXPECT_NE(text.find('\n'), std::string::npos) << "raised without ThrowError";
			if (c.after != After::ClaimingObjects)
			{
				// The copy alone would fit the budget: what the other exports
				// hold leaves too little.
				EXPECT_LT(LeftIn(text), copy) << text;
				EXPECT_LT(copy, budget);
			}
		}
		// What the budget holds is what the live objects hold, and never
		// more than the budget.
		EXPECT_EQ(package->arrayMemory.Used(), SharesOf(package->objects));
		EXPECT_LE(package->arrayMemory.Peak(), budget);
		std::cout << c.what << ": " << load.Loaded.size() << " loaded, " << load.Refused.size() << " refused, budget used " << package->arrayMemory.Used()
				  << " of " << budget;
		if (load.Growth)
			std::cout << ", peak growth " << *load.Growth << " bytes";
		std::cout << "\n";
		if (load.Growth)
		{
			EXPECT_LT(*load.Growth, int64_t(budget + GrowthAllowance(budget)));
		}
		checked++;
	}
	EXPECT_EQ(checked, 4);
}

// Each object's block takes its class's size, up to the 16 MiB a struct may
// take, and is paid from the file's budget: 16 objects of a class 15 MiB wide
// in a file of a few hundred bytes can't set up 240 MiB.
TEST_F(LoadBudgetReal, EachObjectsBlockIsPaidFromTheFilesBudget)
{
	constexpr int32_t strings = 15 * 32768;
	const Bytes bytes = WideObjectsPackage(strings);
	const std::string mapName = "WideObjects";
	Package* package = nullptr;
	ASSERT_NO_THROW(package = OpenMap(mapName, bytes));
	const uint64_t budget = PackageLimits::ArrayMemoryFor(bytes.size());
	const uint64_t block = uint64_t(strings) * sizeof(std::string);

	const FileLoad load = LoadEveryExport(package, BroadClass);
	ASSERT_EQ(load.Loaded.size() + load.Refused.size(), size_t(Objects));
	EXPECT_GE(load.Loaded.size(), 2u);
	EXPECT_GE(load.Refused.size(), size_t(Objects - 3));
	for (UObject* object : load.Loaded)
	{
		EXPECT_GE(object->PropertyData.Size, block);
		EXPECT_GE(object->Package->BudgetShareOf(object), block);
	}
	for (const auto& [index, text] : load.Refused)
	{
		const std::string object = package->GetName(package->exports[uint64_t(index - 1)].ObjectName).ToString();
		EXPECT_TRUE(qetest::StartsWith(text, "Property block of object " + object + " in " + mapName + " (file " + package->GetPath() + ") claims "))
			<< text;
		EXPECT_LT(LeftIn(text), block) << text;
	}
	EXPECT_EQ(package->arrayMemory.Used(), SharesOf(package->objects));
	std::cout << load.Loaded.size() << " objects of " << block << " bytes loaded, " << load.Refused.size() << " refused, budget " << budget;
	if (load.Growth)
		std::cout << ", peak growth " << *load.Growth << " bytes";
	std::cout << "\n";
	if (!load.Growth)
		GTEST_SKIP() << "/proc/self/clear_refs cannot be written here: the memory the loads take cannot be measured";
	EXPECT_LT(*load.Growth, int64_t(budget + GrowthAllowance(budget)));
}

// A save over a package's own file that drops objects from its table leaves
// their shares with them while they live; they go back when the objects go.
TEST_F(LoadBudgetReal, SharesFollowTheirObjectsPastASaveThatDropsThem)
{
	Package* package = nullptr;
	FileLoad load;
	ASSERT_NO_FATAL_FAILURE(LoadCopiedDefaults("DroppedBySave", package, load));
	const std::vector<UObject*> before(package->objects.begin(), package->objects.end());
	const uint64_t used = package->arrayMemory.Used();
	ASSERT_EQ(used, SharesOf(before));
	const uint64_t thingsShare = SharesOf(load.Loaded);
	ASSERT_GE(thingsShare, uint64_t(Objects) * 3 * WideSize);

	// Saved with one of the objects as the root: the others leave the table.
	UObject* root = load.Loaded.front();
	ASSERT_EQ(qetest::ErrorText([&] { package->Save(root); }), "(no error)");
	ASSERT_LT(package->objects.size(), before.size());
	for (size_t i = 1; i < load.Loaded.size(); i++)
		EXPECT_EQ(std::count(package->objects.begin(), package->objects.end(), load.Loaded[i]), 0) << "object " << i << " left the table";
	EXPECT_EQ(package->arrayMemory.Used(), used) << "the dropped objects still live, with their arrays";
	EXPECT_EQ(SharesOf(load.Loaded), thingsShare);

	// Let go (nothing else reaches them), the objects give their shares back,
	// those the table dropped too.
	EXPECT_EQ(ReclaimHolders(package), size_t(Objects));
	EXPECT_EQ(package->arrayMemory.Used(), used - thingsShare);
}

// An object that another package's save lists in its table (carried into
// that file) keeps its share with its own package: a look-up through the
// other table, which makes the object that package's, leaves the share
// where it was, and the object's own package gives it back when it goes.
TEST_F(LoadBudgetReal, ASharedObjectsShareStaysWithItsOwnPackage)
{
	Package* owner = nullptr;
	Package* carrier = nullptr;
	FileLoad ownerLoad, carrierLoad;
	ASSERT_NO_FATAL_FAILURE(LoadCopiedDefaults("ShareOwner", owner, ownerLoad));
	ASSERT_NO_FATAL_FAILURE(LoadCopiedDefaults("ShareCarrier", carrier, carrierLoad));
	UObject* carried = ownerLoad.Loaded.front();
	const uint64_t share = owner->BudgetShareOf(carried);
	ASSERT_GT(share, 0u);
	const uint64_t ownerUsed = owner->arrayMemory.Used();
	const uint64_t carrierUsed = carrier->arrayMemory.Used();

	std::vector<UObject*> table(carrier->objects.begin(), carrier->objects.end());
	table.push_back(carried);
	carrier->KeepBudgetShares(table);
	EXPECT_EQ(owner->BudgetShareOf(carried), share);
	EXPECT_EQ(carrier->BudgetShareOf(carried), 0u);
	// As a look-up through the carrier's table leaves it.
	carried->Package = carrier;
	EXPECT_EQ(owner->BudgetShareOf(carried), share);
	EXPECT_EQ(carrier->BudgetShareOf(carried), 0u);
	for (UObject* object : carrierLoad.Loaded)
		EXPECT_GT(carrier->BudgetShareOf(object), 0u) << "the carrier's own objects keep theirs";

	owner->ForgetObjects({ carried });
	carrier->ForgetObjects({ carried });
	EXPECT_EQ(owner->arrayMemory.Used(), ownerUsed - share);
	EXPECT_EQ(carrier->arrayMemory.Used(), carrierUsed);
	carried->Package = owner;
}

// An object's share past what the word of its heap block's header holds
// (4 GiB) is kept whole beside the others: added to, carried through a save
// that keeps the object listed, and given back whole when the object goes.
TEST_F(LoadBudgetReal, ASharePastWhatItsHeaderWordHoldsIsKeptWhole)
{
	Package* package = nullptr;
	FileLoad load;
	ASSERT_NO_FATAL_FAILURE(LoadCopiedDefaults("LargeShare", package, load));
	UObject* object = load.Loaded.front();
	const uint64_t share = package->BudgetShareOf(object);
	ASSERT_GT(share, 0u);

	// A budget large enough to take it, as a file of 1 GiB would have.
	package->arrayMemory.Resize(uint64_t(1) << 30);
	const uint64_t more = (uint64_t(5) << 30) + 7;
	ASSERT_TRUE(package->arrayMemory.TakeBytes(more));
	package->AddExportShare(object, more - 7);
	EXPECT_EQ(package->BudgetShareOf(object), share + more - 7);
	package->AddExportShare(object, 7);
	EXPECT_EQ(package->BudgetShareOf(object), share + more);

	ASSERT_EQ(qetest::ErrorText([&] { package->Save(object); }), "(no error)");
	ASSERT_EQ(std::count(package->objects.begin(), package->objects.end(), object), 1);
	EXPECT_EQ(package->BudgetShareOf(object), share + more) << "the save keeps it listed";

	const uint64_t used = package->arrayMemory.Used();
	const uint64_t shares = SharesOf(load.Loaded);
	ASSERT_GE(used, shares);
	EXPECT_EQ(ReclaimHolders(package), size_t(Objects));
	EXPECT_EQ(package->arrayMemory.Used(), used - shares);
}

// A package of the game data let go and loaded again, 200 times in one
// process, loads the same objects each time and ends with its budget where
// it began.
TEST_F(LoadBudgetReal, APackageLetGoAndLoadedAgainEndsWithItsBudgetWhereItBegan)
{
	const char* names[] = { "Logo", "DoorsMod" };
	int rounds = 0;
	for (const char* name : names)
	{
		SCOPED_TRACE(name);
		Package* package = Game->Manager().GetPackage(NameString(name));
		ASSERT_NE(package, nullptr);
		const uint64_t start = package->arrayMemory.Used();
		uint64_t firstUse = 0, loadedUse = 0;
		size_t loadedObjects = 0;
		for (int round = 0; round < 200; round++)
		{
			ASSERT_EQ(qetest::ErrorText([&] { package->LoadAllObjects(); }), "(no error)") << "round " << round;
			size_t objects = size_t(std::count_if(package->objects.begin(), package->objects.end(), [](UObject* object) { return object != nullptr; }));
			if (round == 0)
			{
				loadedObjects = objects;
				firstUse = package->arrayMemory.Used();
				ASSERT_GT(loadedObjects, 0u);
				ASSERT_GT(firstUse, start);
			}
			// The first load may also pay for the package's own look-up
			// tables, which it makes on first use and keeps.
			if (round == 1)
			{
				loadedUse = package->arrayMemory.Used();
				ASSERT_LE(loadedUse, firstUse);
				ASSERT_GE(loadedUse + 1024, firstUse);
			}
			ASSERT_EQ(objects, loadedObjects) << "round " << round;
			if (round >= 1)
			{
				ASSERT_EQ(package->arrayMemory.Used(), loadedUse) << "round " << round;
			}
			std::vector<Package*> left = { package };
			ASSERT_EQ(Game->Manager().ReclaimUnreferenced(left, [package](UObject* object) { return object->Package == package; }), loadedObjects)
				<< "round " << round;
			ASSERT_EQ(package->arrayMemory.Used(), start) << "round " << round;
			rounds++;
		}
		std::cout << name << ": " << loadedObjects << " objects loaded 200 times, " << firstUse - start << " bytes of the budget the first time, "
				  << loadedUse - start << " each time after\n";
	}
	EXPECT_EQ(rounds, 400);
}

// How close honest data comes to the limit: every package of the game data
// loaded whole (the script packages whose imports exist, the maps, the
// textures and sounds), and the highest share of its budget that each used
// at any moment.
TEST_F(LoadBudgetReal, EveryPackageOfTheGameDataLoadsWithinItsBudget)
{
	PackageManager& manager = Game->Manager();
	const std::optional<std::filesystem::path> real = qetest::UnrealTournamentFolder();
	ASSERT_TRUE(real);
	enginetest::ScriptPackages scripts = enginetest::LoadScriptPackages(manager, Game->GameFolder(), true);
	std::vector<Package*> packages;
	for (const enginetest::ScriptPackageLoad& load : scripts.Loads)
	{
		// The game data's own, not the files the tests above laid out.
		if (!load.Loaded ||
			(!std::filesystem::exists(*real / "Maps" / load.Loaded->fileName) && !std::filesystem::exists(*real / "System" / load.Loaded->fileName)))
			continue;
		EXPECT_EQ(load.Error, "") << load.Name;
		packages.push_back(load.Loaded);
	}
	// The rest of the packages and the maps (which need packages the data
	// lacks), export by export: one that needs a package the data lacks
	// leaves the others to load.
	auto loadEach = [&](Package* package, const std::string& name) {
		int loaded = 0;
		for (int32_t i = 1; i <= int32_t(package->exports.Count); i++)
		{
			const std::string error = qetest::ErrorText([&] {
				if (UObject* object = package->GetObjectByRef(i))
					object->LoadNow();
			});
			if (error == "(no error)")
				loaded++;
			else
				EXPECT_TRUE(qetest::StartsWith(error, "Could not find")) << name << ": " << error;
		}
		manager.DropPendingLoads(package);
		EXPECT_GT(loaded, 0) << name;
		packages.push_back(package);
	};
	for (const char* folder : { "Textures", "Sounds", "Maps" })
	{
		for (const auto& entry : std::filesystem::directory_iterator(*real / folder))
		{
			const std::string name = entry.path().stem().string();
			Package* package = nullptr;
			ASSERT_EQ(qetest::ErrorText([&] {
				package = std::string(folder) == "Maps" ? manager.FindMapPackage(name) : manager.GetPackage(NameString(name));
			}),
				"(no error)")
				<< name;
			loadEach(package, name);
		}
	}
	std::sort(packages.begin(), packages.end());
	packages.erase(std::unique(packages.begin(), packages.end()), packages.end());

	double highest = 0;
	std::string highestName;
	int withFile = 0;
	for (Package* package : packages)
	{
		if (package->GetPath().empty())
			continue;
		const PackageLimits::ArrayMemoryBudget& budget = package->arrayMemory;
		EXPECT_LE(budget.Peak(), budget.Total()) << package->GetPackageName().ToString();
		EXPECT_GT(budget.Peak(), 0u) << package->GetPackageName().ToString();
		const double share = double(budget.Peak()) / double(budget.Total());
		std::cout << package->GetPackageName().ToString() << ": peak " << budget.Peak() << " of " << budget.Total() << " bytes (" << share * 100 << " %)\n";
		if (share > highest)
		{
			highest = share;
			highestName = package->GetPackageName().ToString();
		}
		withFile++;
	}
	std::cout << "highest share of its budget at any moment: " << highest * 100 << " % (" << highestName << ", of " << withFile << " packages)\n";
	EXPECT_GE(withFile, 29);
	EXPECT_LT(highest, 1.0);
}
