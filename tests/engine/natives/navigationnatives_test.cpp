// The natives of script class NavigationPoint and of UPak's path-node
// iterators without game data: which games register them, describeSpec over
// a level's reach specs, the iterators' stubs and SetPawn. The script
// properties the natives read and write are bound to a small block of the
// test's own while a test runs.

#include "core/gc.h"
#include "core/logger.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/pawn.h"
#include "level/propertyoffsets_actor.h"
#include "natives/nativeregistrars.h"
#include "natives/pathnodeiterators.h"
#include "natives/propertyoffsets_natives.h"
#include "package/ufield.h"
#include "vm/expressionvalue.h"
#include "vm/frame.h"
#include "vm/nativefunctions.h"

#include "errorcapture.h"
#include "nativecalls.h"
#include "registrationfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using EV = ExpressionValue;
using nativetest::Values;

namespace
{
	constexpr int32_t DescribeSpecIndex = 519;

	// The iterator functions, all bound by name, with the text each stub logs
	// ("" for the ones that log nothing).
	struct IteratorRow
	{
		const char* ClassName;
		const char* Function;
		const char* Logged;
	};

	const IteratorRow IteratorRows[] = {
		{ "PathNodeIterator", "BuildPath", "PathNodeIterator.BuildPath()" },
		{ "PathNodeIterator", "CheckUPak", "" },
		{ "PathNodeIterator", "GetFirst", "PathNodeIterator.GetFirst()" },
		{ "PathNodeIterator", "GetPrevious", "PathNodeIterator.GetPrevious()" },
		{ "PathNodeIterator", "GetCurrent", "PathNodeIterator.GetCurrent()" },
		{ "PathNodeIterator", "GetNext", "PathNodeIterator.GetNext()" },
		{ "PathNodeIterator", "GetLast", "PathNodeIterator.GetLast()" },
		{ "PathNodeIterator", "GetLastVisible", "PathNodeIterator.GetLastVisible()" },
		{ "PawnPathNodeIterator", "SetPawn", "" },
	};

	// What the script machine looks up for a native bound by name: a thunk or
	// a body under the declaring class.
	bool FoundByName(const char* className, const char* function)
	{
		if (NativeFunctions::FindThunk(NameString(function), NameString(className)))
			return true;
		const NativeFunc* body = NativeFunctions::FindNative(NameString(function), NameString(className));
		return body && *body;
	}

	void RegisterNavigationTables()
	{
		RegisterNavigationPointNatives();
		RegisterPathNodeIteratorNatives();
		RegisterPawnPathNodeIteratorNatives();
	}

	class NavigationRegistration : public natives_test::RegistrationFixture<RegisterNavigationTables>
	{
	};

	// Unreal's natives registered, the properties they touch bound to the
	// test's block layout: XLevel, NodeIndex and Pawn.
	class NavigationNatives : public natives_test::RegistrationFixture<RegisterNavigationTables>
	{
	protected:
		static constexpr uint64_t XLevelOffset = 0;
		static constexpr uint64_t NodeIndexOffset = 8;
		static constexpr uint64_t PawnOffset = 16;
		static constexpr uint64_t BlockSize = 24;

		void SetUp() override
		{
			RegistrationFixture::SetUp();
			game = natives_test::LaunchOf(natives_test::LaunchRecords[1]);
			ASSERT_TRUE(game.IsUnreal());
			RegisterFor(game);
			savedActor = PropOffsets_Actor;
			savedIterator = PropOffsets_PathNodeIterator;
			savedPawnIterator = PropOffsets_PawnPathNodeIterator;
			PropOffsets_Actor.XLevel = { XLevelOffset, 1 };
			PropOffsets_PathNodeIterator.NodeIndex = { NodeIndexOffset, 1 };
			PropOffsets_PawnPathNodeIterator.Pawn = { PawnOffset, 1 };
			// Each stub logs its text once per process: start from none logged.
			for (const IteratorRow& row : IteratorRows)
				Logger::Instance().ReportedUnimplemented.erase(row.Logged);
		}

		void TearDown() override
		{
			for (UObject* object : objects)
				object->PropertyData.FreeBuffer();
			PropOffsets_Actor = savedActor;
			PropOffsets_PathNodeIterator = savedIterator;
			PropOffsets_PawnPathNodeIterator = savedPawnIterator;
			RegistrationFixture::TearDown();
		}

		// A new object of class T with a zeroed block of the test's layout.
		template<typename T>
		T* New(const std::string& name)
		{
			T* object = GC::New<T>(NameString(name), nullptr, ObjectFlags(0));
			object->PropertyData.Data = std::calloc(1, BlockSize);
			object->PropertyData.Size = BlockSize;
			objects.push_back(object);
			return object;
		}

		static void Call(const char* className, const char* function, int32_t index, UObject* self, Values& values)
		{
			const NativeFunc* body = index != 0 ? NativeFunctions::FindNative(index) : NativeFunctions::FindNative(NameString(function), NameString(className));
			ASSERT_TRUE(body && *body) << className << "." << function;
			(*body)(self, values.data());
		}

		// describeSpec(index) on self: the four out values.
		struct Described
		{
			UObject* Start;
			UObject* End;
			int32_t Flags;
			int32_t Distance;
		};

		Described DescribeSpec(UObject* self, int32_t index, UObject* preset = nullptr)
		{
			// The out values start as something else, so that every one of them
			// must be written.
			Values values = { EV::FromInt(index), EV::FromObject(preset), EV::FromObject(preset), EV::FromInt(-7), EV::FromInt(-7) };
			Call("NavigationPoint", "describeSpec", DescribeSpecIndex, self, values);
			return { values[1].ToObject(), values[2].ToObject(), values[3].ToInt(), values[4].ToInt() };
		}

		GameLaunchInfo game;
		std::vector<UObject*> objects;
		PropertyOffsets_Actor savedActor;
		PropertyOffsets_PathNodeIterator savedIterator;
		PropertyOffsets_PawnPathNodeIterator savedPawnIterator;
	};
}

// describeSpec is registered for every game under 519; the iterator tables
// for the game id "Unreal" alone, every function bound by name. Elsewhere the
// script machine finds no native for them and reports the unknown function.
TEST_F(NavigationRegistration, TablesFollowTheGame)
{
	for (const natives_test::LaunchRecord& record : natives_test::LaunchRecords)
	{
		SCOPED_TRACE(record.Label);
		GameLaunchInfo game = natives_test::LaunchOf(record);
		RegisterFor(game);

		const NativeFunc* describe = NativeFunctions::FindNative(DescribeSpecIndex);
		EXPECT_TRUE(describe && *describe);

		std::vector<std::string> expected = { "NavigationPoint.describeSpec@519" };
		for (const IteratorRow& row : IteratorRows)
		{
			EXPECT_EQ(FoundByName(row.ClassName, row.Function), game.IsUnreal()) << row.Function;
			if (game.IsUnreal())
				expected.push_back(std::string(row.ClassName) + "." + row.Function + "@0");
		}
		std::vector<std::string> seen;
		for (const auto& r : natives_test::ObservedRegistrations())
			seen.push_back(r.ClassName + "." + r.FunctionName + "@" + std::to_string(r.Index));
		std::sort(expected.begin(), expected.end());
		std::sort(seen.begin(), seen.end());
		EXPECT_EQ(seen, expected);
	}
}

// A script call of an iterator function goes through the script machine's
// look-up: outside "Unreal" it finds no native and ends in the unknown-native
// error; under "Unreal" the same call runs.
TEST_F(NavigationRegistration, IteratorCallOutsideUnrealFindsNoNative)
{
	UClass* iteratorClass = GC::New<UClass>(NameString("PathNodeIterator"), nullptr, ObjectFlags(0));
	UFunction* checkUPak = GC::New<UFunction>(NameString("CheckUPak"), nullptr, ObjectFlags(0));
	checkUPak->FunctionFlags = FunctionFlag::Native;
	checkUPak->NativeArgs = true;
	checkUPak->NativeOwner = iteratorClass;
	checkUPak->OuterStruct = iteratorClass;
	UPakPathNodeIterator* iterator = GC::New<UPakPathNodeIterator>(NameString("CalledIterator"), nullptr, ObjectFlags(0));

	int checked = 0;
	for (const natives_test::LaunchRecord& record : natives_test::LaunchRecords)
	{
		SCOPED_TRACE(record.Label);
		GameLaunchInfo game = natives_test::LaunchOf(record);
		RegisterFor(game);
		nativetest::LoggedLines log;
		Frame::Call(checkUPak, iterator, nullptr, 0);
		const std::vector<std::string> lines = log.Texts();
		EXPECT_EQ(nativetest::AnyContains(lines, "Unknown native function PathNodeIterator.CheckUPak"), !game.IsUnreal());
		EXPECT_EQ(nativetest::AnyContains(lines, "Script error"), !game.IsUnreal());
		checked++;
	}
	EXPECT_EQ(checked, int(std::size(natives_test::LaunchRecords)));
}

// Every spec of Self's level by index; an index outside the array (either
// side), or a Self without a level, gives None, None, 0, 0.
TEST_F(NavigationNatives, DescribeSpecReadsTheLevelsSpecs)
{
	ULevel* level = New<ULevel>("NavLevel");
	UNavigationPoint* a = New<UNavigationPoint>("PathNodeA");
	UNavigationPoint* b = New<UNavigationPoint>("PathNodeB");
	UNavigationPoint* c = New<UNavigationPoint>("PathNodeC");
	for (UNavigationPoint* point : { a, b, c })
		point->XLevel() = level;

	struct Spec
	{
		UNavigationPoint* Start;
		UNavigationPoint* End;
		uint32_t Flags;
		int32_t Distance;
		uint8_t Pruned;
	};
	// A pruned spec is described all the same, and a flag word with the top
	// bit set comes back as the same bits.
	const Spec specs[] = {
		{ a, b, 1, 250, 0 },
		{ b, a, 0x21, 250, 0 },
		{ b, c, 0x80000004u, 1000, 1 },
		{ c, nullptr, 0, 0, 0 },
	};
	for (const Spec& spec : specs)
	{
		ReachSpec link;
		link.Start = spec.Start;
		link.End = spec.End;
		link.Flags = int32_t(spec.Flags);
		link.Distance = spec.Distance;
		link.CollisionRadius = 72;
		link.CollisionHeight = 100;
		link.bPruned = spec.Pruned;
		level->PathLinks.Add(link);
	}

	for (int32_t i = 0; i < int32_t(std::size(specs)); i++)
	{
		SCOPED_TRACE(i);
		Described d = DescribeSpec(c, i, level);
		EXPECT_EQ(d.Start, specs[i].Start);
		EXPECT_EQ(d.End, specs[i].End);
		EXPECT_EQ(uint32_t(d.Flags), specs[i].Flags);
		EXPECT_EQ(d.Distance, specs[i].Distance);
	}

	const int32_t count = int32_t(std::size(specs));
	for (int32_t outside : { -1, count, count + 1, INT32_MIN, INT32_MAX })
	{
		SCOPED_TRACE(outside);
		Described d = DescribeSpec(a, outside, level);
		EXPECT_EQ(d.Start, nullptr);
		EXPECT_EQ(d.End, nullptr);
		EXPECT_EQ(d.Flags, 0);
		EXPECT_EQ(d.Distance, 0);
	}

	// An actor outside any level: no specs at all.
	UNavigationPoint* stray = New<UNavigationPoint>("StrayNode");
	Described d = DescribeSpec(stray, 0, level);
	EXPECT_EQ(d.Start, nullptr);
	EXPECT_EQ(d.Flags, 0);
	EXPECT_EQ(d.Distance, 0);

	// Self must be an actor.
	UObject* plain = GC::New<UObject>(NameString("PlainObject"), nullptr, ObjectFlags(0));
	EXPECT_NE(qetest::ErrorMessage([&] { DescribeSpec(plain, 0); }).find("to class UActor"), std::string::npos);
}

// Each walk finds no node and logs its text once; BuildPath puts the iterator
// back to its first node every time and leaves the caller's vectors alone.
TEST_F(NavigationNatives, IteratorStubs)
{
	UPakPathNodeIterator* iterator = New<UPakPathNodeIterator>("Iterator");
	nativetest::LoggedLines lines;
	for (int pass = 0; pass < 2; pass++)
	{
		SCOPED_TRACE(pass);
		iterator->NodeIndex<int32_t>() = 5;
		const vec3 start(1.0f, 2.0f, 3.0f);
		const vec3 end(-4.0f, 5.0f, 6.0f);
		Values build = { EV::FromVector(start), EV::FromVector(end) };
		Call("PathNodeIterator", "BuildPath", 0, iterator, build);
		EXPECT_EQ(iterator->NodeIndex<int32_t>(), 0);
		EXPECT_EQ(build[0].ToVector(), start);
		EXPECT_EQ(build[1].ToVector(), end);

		Values none;
		Call("PathNodeIterator", "CheckUPak", 0, iterator, none);
		for (const IteratorRow& row : IteratorRows)
		{
			if (std::string(row.Function).rfind("Get", 0) != 0)
				continue;
			Values values = { EV::FromObject(iterator) };
			Call(row.ClassName, row.Function, 0, iterator, values);
			EXPECT_EQ(values[0].ToObject(), nullptr) << row.Function;
		}
	}

	std::vector<std::string> logged = lines.Texts();
	for (const IteratorRow& row : IteratorRows)
	{
		if (*row.Logged == 0)
			continue;
		EXPECT_EQ(std::count(logged.begin(), logged.end(), std::string("Unimplemented: ") + row.Logged), 1) << row.Function;
	}
	EXPECT_EQ(logged.size(), 7u);

	// Self of another class raises the cast error.
	UActor* actor = New<UActor>("NotAnIterator");
	Values values = { EV::FromObject(nullptr) };
	EXPECT_NE(qetest::ErrorMessage([&] { Call("PathNodeIterator", "GetFirst", 0, actor, values); }).find("to class UPakPathNodeIterator"), std::string::npos);
}

// SetPawn takes a pawn or None; any other object raises the cast error naming
// "class UPawn" and leaves Pawn as it was.
TEST_F(NavigationNatives, SetPawn)
{
	UPakPawnPathNodeIterator* iterator = New<UPakPawnPathNodeIterator>("PawnIterator");
	UPawn* pawn = New<UPawn>("Walker");
	UActor* actor = New<UActor>("NotAPawn");
	auto setPawn = [&](UObject* self, UObject* argument) {
		Values values = { EV::FromObject(argument) };
		Call("PawnPathNodeIterator", "SetPawn", 0, self, values);
	};

	setPawn(iterator, pawn);
	EXPECT_EQ(iterator->Pawn<UObject*>(), pawn);
	std::string error = qetest::ErrorMessage([&] { setPawn(iterator, actor); });
	EXPECT_NE(error.find("to class UPawn"), std::string::npos) << error;
	EXPECT_EQ(iterator->Pawn<UObject*>(), pawn);
	setPawn(iterator, nullptr);
	EXPECT_EQ(iterator->Pawn<UObject*>(), nullptr);

	// A plain PathNodeIterator is not a PawnPathNodeIterator.
	UPakPathNodeIterator* plain = New<UPakPathNodeIterator>("PlainIterator");
	EXPECT_NE(qetest::ErrorMessage([&] { setPawn(plain, pawn); }).find("to class UPakPawnPathNodeIterator"), std::string::npos);
}

// Without the UPak classes loaded the properties are unbound: the writes of
// BuildPath and SetPawn raise the property error.
TEST_F(NavigationNatives, UnboundPropertiesRaise)
{
	UPakPawnPathNodeIterator* iterator = New<UPakPawnPathNodeIterator>("UnboundIterator");
	PropOffsets_PathNodeIterator = PropertyOffsets_PathNodeIterator{};
	PropOffsets_PawnPathNodeIterator = PropertyOffsets_PawnPathNodeIterator{};
	Values build = { EV::FromVector(vec3()), EV::FromVector(vec3()) };
	EXPECT_EQ(qetest::ErrorMessage([&] { Call("PathNodeIterator", "BuildPath", 0, iterator, build); }), "Property offset out of bounds!");
	Values set = { EV::FromObject(nullptr) };
	EXPECT_EQ(qetest::ErrorMessage([&] { Call("PawnPathNodeIterator", "SetPawn", 0, iterator, set); }), "Property offset out of bounds!");
}
