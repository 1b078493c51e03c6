// The natives of script classes GameInfo and LevelInfo without game data:
// which rows each game registers (and how many values each reads), the kill
// messages, Unreal 227's colour codes and stubs, the URL queries and the zone
// look-up with its None and wrong-class arguments.

#include "core/gc.h"
#include "core/logger.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/model.h"
#include "level/propertyoffsets_actor.h"
#include "natives/nativeregistrars.h"
#include "package/ufield.h"
#include "package/uproperty.h"
#include "vm/expressionvalue.h"
#include "vm/frame.h"
#include "vm/nativefunctions.h"

#include "errorcapture.h"
#include "objectfixture.h"
#include "nativecalls.h"
#include "registrationfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using EV = ExpressionValue;
using nativetest::Values;

namespace
{
	void RegisterGameInfoTables()
	{
		RegisterGameInfoNatives();
		RegisterLevelInfoNatives();
	}

	// Class.Function@index -> values read (-1: a body without a typed entry).
	using Rows = std::map<std::string, int>;

	Rows ExpectedRows(const GameLaunchInfo& game)
	{
		Rows rows = {
			{ "GameInfo.GetNetworkNumber@0", 1 },
			{ "GameInfo.ParseKillMessage@0", 5 },
			{ "LevelInfo.GetAddressURL@0", 1 },
			{ "LevelInfo.GetLocalURL@0", 1 },
			{ "LevelInfo.InitEventManager@650", 0 },
		};
		// The 469 releases of Unreal Tournament declare one more.
		if (game.IsUnrealTournament469())
			rows["GameInfo.GetMutatorList@0"] = 1;
		if (game.IsUnreal227())
		{
			// The second GetNetworkNumber replaces the first under the same name.
			rows["GameInfo.GetNetworkNumber@0"] = 2;
			rows["GameInfo.ParseKillMessage@0"] = 6;
			rows["GameInfo.LoadTravelInventory@920"] = 2;
			rows["GameInfo.MakeColorCode@0"] = 2;
			rows["GameInfo.StripColorCodes@0"] = 1;
			rows["LevelInfo.GetLocZone@1709"] = -1;
			rows["LevelInfo.AllocateObj@1710"] = 3;
			rows["LevelInfo.FreeObject@1711"] = 2;
		}
		return rows;
	}

	const NativeFunc* Body(const std::string& cls, const std::string& function, int32_t index)
	{
		return index != 0 ? NativeFunctions::FindNative(index) : NativeFunctions::FindNative(NameString(function), NameString(cls));
	}

	const NativeThunk* Thunk(const std::string& cls, const std::string& function, int32_t index)
	{
		return index != 0 ? NativeFunctions::FindThunk(index) : NativeFunctions::FindThunk(NameString(function), NameString(cls));
	}

	class GameInfoTables : public natives_test::RegistrationFixture<RegisterGameInfoTables>
	{
	protected:
		static constexpr uint64_t XLevelOffset = 0;
		static constexpr uint64_t BlockSize = 8;

		void SetUp() override
		{
			RegistrationFixture::SetUp();
			savedActor = PropOffsets_Actor;
			PropOffsets_Actor.XLevel = { XLevelOffset, 1 };
		}

		void TearDown() override
		{
			for (UObject* object : objects)
				object->PropertyData.FreeBuffer();
			PropOffsets_Actor = savedActor;
			RegistrationFixture::TearDown();
		}

		void Register(int record)
		{
			game = natives_test::LaunchOf(natives_test::LaunchRecords[record]);
			RegisterFor(game);
		}

		template<typename T>
		T* New(const std::string& name)
		{
			T* object = GC::New<T>(NameString(name), nullptr, ObjectFlags(0));
			object->PropertyData.Data = std::calloc(1, BlockSize);
			object->PropertyData.Size = BlockSize;
			objects.push_back(object);
			return object;
		}

		static void Call(const char* cls, const char* function, int32_t index, UObject* self, Values& values)
		{
			const NativeFunc* body = Body(cls, function, index);
			ASSERT_TRUE(body && *body) << cls << "." << function;
			(*body)(self, values.data());
		}

		// A value of the script struct PointRegion (object, int, byte).
		static EV RegionValue()
		{
			static UStruct* layout = [] {
				UStruct* s = GC::New<UStruct>(NameString("PointRegion"), nullptr, ObjectFlags(0));
				// The script struct's size: the fields without the native padding.
				s->StructSize = 13;
				return s;
			}();
			EV value;
			value.AllocStructStorage(layout);
			auto* data = static_cast<uint8_t*>(EV::ToStructRef(value));
			const int32_t stale = -5;
			std::memcpy(data + offsetof(PointRegion, iLeaf), &stale, sizeof(stale));
			data[offsetof(PointRegion, ZoneNumber)] = 99;
			return value;
		}

		// The three fields of a PointRegion value, read one by one.
		static PointRegion RegionOf(const EV& value)
		{
			const auto* data = static_cast<const uint8_t*>(EV::ToStructRef(value));
			PointRegion region;
			std::memcpy(&region.Zone, data + offsetof(PointRegion, Zone), sizeof(region.Zone));
			std::memcpy(&region.iLeaf, data + offsetof(PointRegion, iLeaf), sizeof(region.iLeaf));
			region.ZoneNumber = data[offsetof(PointRegion, ZoneNumber)];
			return region;
		}

		GameLaunchInfo game;
		std::vector<UObject*> objects;
		PropertyOffsets_Actor savedActor;
	};

	int FindRecord(const char* label)
	{
		for (size_t i = 0; i < std::size(natives_test::LaunchRecords); i++)
		{
			if (std::string(natives_test::LaunchRecords[i].Label) == label)
				return int(i);
		}
		ADD_FAILURE() << label;
		return 0;
	}
}

// Every game has GetNetworkNumber, ParseKillMessage and the three LevelInfo
// rows; Unreal Tournament 469 adds GetMutatorList, Unreal 227 adds its rows (and replaces two), patch 11 its own
// GetLocZone. Outside 227 the script machine finds no native for them.
TEST_F(GameInfoTables, RowsFollowTheGame)
{
	for (const natives_test::LaunchRecord& record : natives_test::LaunchRecords)
	{
		SCOPED_TRACE(record.Label);
		GameLaunchInfo launch = natives_test::LaunchOf(record);
		RegisterFor(launch);
		Rows expected = ExpectedRows(launch);

		std::map<std::string, int> seen;
		for (const auto& r : natives_test::ObservedRegistrations())
			seen[r.ClassName + "." + r.FunctionName + "@" + std::to_string(r.Index)]++;
		// GetNetworkNumber goes in twice for 227: the second replaces the first.
		std::map<std::string, int> expectedCounts;
		for (const auto& [row, values] : expected)
			expectedCounts[row] = 1;
		if (launch.IsUnreal227())
			expectedCounts["GameInfo.GetNetworkNumber@0"] = 2;
		EXPECT_EQ(seen, expectedCounts);

		for (const auto& [row, values] : expected)
		{
			const size_t dot = row.find('.');
			const size_t at = row.find('@');
			const std::string cls = row.substr(0, dot);
			const std::string function = row.substr(dot + 1, at - dot - 1);
			const int32_t index = std::stoi(row.substr(at + 1));
			const NativeFunc* body = Body(cls, function, index);
			ASSERT_TRUE(body && *body) << row;
			const NativeThunk* thunk = Thunk(cls, function, index);
			if (values >= 0)
			{
				ASSERT_TRUE(thunk && *thunk) << row;
				EXPECT_EQ(thunk->ValueCount, uint32_t(values)) << row;
			}
		}
		for (int32_t index : { 920, 1709, 1710, 1711 })
		{
			const NativeFunc* body = NativeFunctions::FindNative(index);
			EXPECT_EQ(body && *body, launch.IsUnreal227()) << index;
		}
		const NativeFunc* strip = Body("GameInfo", "StripColorCodes", 0);
		EXPECT_EQ(strip && *strip, launch.IsUnreal227());
	}
}

// The kill-message substitution, before and in Unreal 227 (whose form takes
// an optional bool more and logs that once).
TEST_F(GameInfoTables, ParseKillMessage)
{
	struct Case
	{
		const char* Killer;
		const char* Victim;
		const char* Weapon;
		const char* Template;
		const char* Expected;
	};
	const Case cases[] = {
		{ "A", "B", "C", "%k killed %o with %w.", "A killed B with C." },
		{ "A", "B", "C", "100%", "100%" },
		{ "A", "B", "C", "%x", "x" },
		{ "A", "B", "C", "%%k", "A" },
		{ "A", "B", "C", "% k", " k" },
		{ "A", "B", "C", "%", "%" },
		{ "A", "B", "C", "", "" },
		{ "50%o", "B", "C", "%k / %o", "50%o / B" },
		{ "", "", "", "%k%o%w", "" },
		{ "K", "V", "W", "%w%w%%o%", "WWV%" },
	};
	for (const char* label : { "Unreal Tournament 469d", "Unreal 227i" })
	{
		SCOPED_TRACE(label);
		Register(FindRecord(label));
		Logger::Instance().ReportedUnimplemented.erase("GameInfo.ParseKillMessage() - U227 optional parameter bFemale");
		nativetest::LoggedLines log;
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.Template);
			Values values = { EV::FromString(c.Killer), EV::FromString(c.Victim), EV::FromString(c.Weapon), EV::FromString(c.Template) };
			if (game.IsUnreal227())
				values.push_back(EV::FromBool(true));
			values.push_back(EV::FromString("stale"));
			Call("GameInfo", "ParseKillMessage", 0, nullptr, values);
			EXPECT_EQ(values.back().ToString(), c.Expected);
		}
		std::vector<std::string> lines = log.Texts();
		EXPECT_EQ(std::count(lines.begin(), lines.end(), "Unimplemented: GameInfo.ParseKillMessage() - U227 optional parameter bFemale"), game.IsUnreal227() ? 1 : 0);
	}
}

// MakeColorCode and StripColorCodes, each alone and one after the other.
TEST_F(GameInfoTables, ColorCodes)
{
	Register(FindRecord("Unreal 227i"));
	struct MakeCase
	{
		Color Value;
		const char* Code;
	};
	const MakeCase makes[] = {
		{ Color(255, 0, 128, 255), "#ff0080ff" },
		{ Color(1, 2, 3, 4), "#01020304" },
		{ Color(0, 0, 0, 0), "#00000000" },
		{ Color(16, 15, 160, 9), "#100fa009" },
	};
	for (const MakeCase& m : makes)
	{
		Values values = { EV::FromColor(m.Value), EV::FromString("") };
		Call("GameInfo", "MakeColorCode", 0, nullptr, values);
		EXPECT_EQ(values[1].ToString(), m.Code);

		// Inserted into a text without "#", stripping gives the text back.
		Values strip = { EV::FromString("Red" + values[1].ToString() + " team") };
		Call("GameInfo", "StripColorCodes", 0, nullptr, strip);
		EXPECT_EQ(strip[0].ToString(), "Red team");
	}
	// A None colour is taken as black and transparent.
	Values none = { EV(), EV::FromString("") };
	Call("GameInfo", "MakeColorCode", 0, nullptr, none);
	EXPECT_EQ(none[1].ToString(), "#00000000");

	struct StripCase
	{
		const char* Text;
		const char* Expected;
	};
	const StripCase strips[] = {
		{ "##########", "" },
		{ "x#12", "x" },
		{ "plain text", "plain text" },
		{ "", "" },
		{ "#ff0080ffA#01020304B", "AB" },
		{ "a#12#45678bc", "abc" },
		{ "a#1234567#12345678b", "a12345678b" },
		{ "#", "" },
	};
	for (const StripCase& s : strips)
	{
		Values values = { EV::FromString(s.Text) };
		Call("GameInfo", "StripColorCodes", 0, nullptr, values);
		EXPECT_EQ(values[0].ToString(), s.Expected) << s.Text;
	}
	// The string must be a variable of the caller.
	Values wrong = { EV::FromInt(3) };
	EXPECT_EQ(qetest::ErrorMessage([&] { Call("GameInfo", "StripColorCodes", 0, nullptr, wrong); }), "Accessed mismatched value type");
	Values colourWrong = { EV::FromString("red"), EV::FromString("") };
	EXPECT_EQ(qetest::ErrorMessage([&] { Call("GameInfo", "MakeColorCode", 0, nullptr, colourWrong); }), "Not a color value");
}

// GetNetworkNumber answers "0" outside Unreal 227 and "" in it; 469's
// GetMutatorList names no mutator of an object without any (silently); the
// travel inventory is never loaded and no object is allocated; each logs its
// text.
TEST_F(GameInfoTables, StubsByGame)
{
	const char* texts[] = { "GetNetworkNumber", "GameInfo.GetNetworkNumber() [U227]", "GameInfo.LoadTravelInventory() [U227]",
		"LevelInfo.AllocateObj() [U227]", "LevelInfo.FreeObject() [U227]", "LevelInfo.InitEventManager" };
	for (const char* text : texts)
		Logger::Instance().ReportedUnimplemented.erase(text);
	nativetest::LoggedLines log;
	UObject* object = New<UObject>("AnyObject");

	Register(FindRecord("Unreal Tournament 469d"));
	Values number = { EV::FromString("stale") };
	Call("GameInfo", "GetNetworkNumber", 0, object, number);
	EXPECT_EQ(number[0].ToString(), "0");
	Values mutators = { EV::FromString("stale") };
	Call("GameInfo", "GetMutatorList", 0, object, mutators);
	EXPECT_EQ(mutators[0].ToString(), "");
	Values none;
	Call("LevelInfo", "InitEventManager", 650, object, none);

	Register(FindRecord("Unreal 227k"));
	Values number227 = { EV::FromObject(object), EV::FromString("stale") };
	Call("GameInfo", "GetNetworkNumber", 0, nullptr, number227);
	EXPECT_EQ(number227[1].ToString(), "");
	Values travel = { EV::FromObject(object), EV::FromBool(true) };
	Call("GameInfo", "LoadTravelInventory", 920, nullptr, travel);
	EXPECT_FALSE(travel[1].ToBool());
	Values allocate = { EV::FromObject(object), EV::FromObject(object), EV::FromObject(object) };
	Call("LevelInfo", "AllocateObj", 1710, nullptr, allocate);
	EXPECT_EQ(allocate[2].ToObject(), nullptr);
	Values freeObject = { EV::FromObject(object), EV() };
	Call("LevelInfo", "FreeObject", 1711, nullptr, freeObject);

	std::vector<std::string> lines = log.Texts();
	for (const char* text : texts)
		EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("Unimplemented: ") + text), 1) << text;
	EXPECT_EQ(std::count(lines.begin(), lines.end(), "Unimplemented: GameInfo.GetMutatorList() [469]"), 0);
}

// The URL of the loaded map: host and port (the default port included), and
// the whole URL; Self must be a LevelInfo.
TEST_F(GameInfoTables, URLQueries)
{
	Register(FindRecord("Unreal Tournament 469d"));
	ULevelInfo* info = New<ULevelInfo>("UrlLevelInfo");
	info->LevelURL.Host = "10.0.0.2";
	info->LevelURL.Map = "DM-Deck16][";
	Values address = { EV::FromString("") };
	Call("LevelInfo", "GetAddressURL", 0, info, address);
	EXPECT_EQ(address[0].ToString(), "10.0.0.2:7777");
	info->LevelURL.Port = 7778;
	Call("LevelInfo", "GetAddressURL", 0, info, address);
	EXPECT_EQ(address[0].ToString(), "10.0.0.2:7778");

	Values local = { EV::FromString("") };
	Call("LevelInfo", "GetLocalURL", 0, info, local);
	EXPECT_EQ(local[0].ToString(), info->LevelURL.ToString());
	EXPECT_NE(local[0].ToString().find("DM-Deck16]["), std::string::npos);

	UActor* actor = New<UActor>("NotALevelInfo");
	std::string error = qetest::ErrorMessage([&] { Call("LevelInfo", "GetAddressURL", 0, actor, address); });
	EXPECT_TRUE(qetest::StartsWith(error, "Could not cast object NotALevelInfo")) << error;
	EXPECT_NE(error.find(") to class ULevelInfo"), std::string::npos) << error;
}

// GetLocZone of Unreal 227: the region of a LevelInfo without a level is its
// own zone; None gives the empty region; the first value must be a LevelInfo
// and patch 11's actor an actor. A declaration that starts with the location
// works on Self.
TEST_F(GameInfoTables, GetLocZone)
{
	ULevelInfo* info = New<ULevelInfo>("ZoneLevelInfo");
	UActor* actor = New<UActor>("SomeActor");
	UObject* plain = New<UObject>("PlainObject");
	const vec3 location(10.0f, 20.0f, 30.0f);

	for (const char* label : { "Unreal 227i", "Unreal 227k" })
	{
		SCOPED_TRACE(label);
		Register(FindRecord(label));
		const bool withActor = game.IsUnreal227Patch11();
		auto call = [&](EV first, EV second, EV actorValue) {
			Values values = { first, second };
			if (withActor)
				values.push_back(actorValue);
			values.push_back(RegionValue());
			Call("LevelInfo", "GetLocZone", 1709, nullptr, values);
			return RegionOf(values.back());
		};

		PointRegion own = call(EV::FromObject(info), EV::FromVector(location), EV());
		EXPECT_EQ(own.Zone, info);
		EXPECT_EQ(own.iLeaf, 0);
		EXPECT_EQ(own.ZoneNumber, 0);

		PointRegion none = call(EV(), EV::FromVector(location), EV());
		EXPECT_EQ(none.Zone, nullptr);
		EXPECT_EQ(none.iLeaf, 0);
		EXPECT_EQ(none.ZoneNumber, 0);

		std::string error = qetest::ErrorMessage([&] { call(EV::FromObject(actor), EV::FromVector(location), EV()); });
		EXPECT_NE(error.find("Could not cast object SomeActor (class "), std::string::npos) << error;
		EXPECT_NE(error.find(") to class ULevelInfo"), std::string::npos) << error;

		// Without the leading object: the LevelInfo is Self.
		Values selfForm = { EV::FromVector(location) };
		if (withActor)
			selfForm.push_back(EV());
		selfForm.push_back(RegionValue());
		Call("LevelInfo", "GetLocZone", 1709, info, selfForm);
		EXPECT_EQ(RegionOf(selfForm.back()).Zone, info);

		if (withActor)
		{
			Logger::Instance().ReportedUnimplemented.erase("ULevelInfo.GetLocZone() - U227k optional parameter InActor");
			nativetest::LoggedLines log;
			EXPECT_EQ(call(EV::FromObject(info), EV::FromVector(location), EV::FromObject(actor)).Zone, info);
			EXPECT_EQ(call(EV::FromObject(info), EV::FromVector(location), EV::FromObject(actor)).Zone, info);
			std::vector<std::string> lines = log.Texts();
			EXPECT_EQ(std::count(lines.begin(), lines.end(), "Unimplemented: ULevelInfo.GetLocZone() - U227k optional parameter InActor"), 1);
			error = qetest::ErrorMessage([&] { call(EV::FromObject(info), EV::FromVector(location), EV::FromObject(plain)); });
			EXPECT_NE(error.find(") to class UActor"), std::string::npos) << error;
		}
	}
}

// A script call of an Unreal 227 row in another game finds no native: the
// script machine reports the unknown function, by index or by name.
TEST_F(GameInfoTables, AbsentRowsAreUnknownNatives)
{
	Register(FindRecord("Unreal Tournament 469d"));
	struct Case
	{
		const char* Class;
		const char* Function;
		int32_t Index;
	};
	const Case cases[] = {
		{ "LevelInfo", "GetLocZone", 1709 },
		{ "LevelInfo", "AllocateObj", 1710 },
		{ "GameInfo", "MakeColorCode", 0 },
		{ "GameInfo", "StripColorCodes", 0 },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.Function);
		UClass* owner = GC::New<UClass>(NameString(c.Class), nullptr, ObjectFlags(0));
		UFunction* function = GC::New<UFunction>(NameString(c.Function), nullptr, ObjectFlags(0));
		function->FunctionFlags = FunctionFlag::Native;
		function->NativeIndex = c.Index;
		function->NativeArgs = true;
		function->NativeOwner = owner;
		nativetest::LoggedLines log;
		Frame::CallNative(function, New<UObject>("Caller"), nullptr, 0);
		EXPECT_TRUE(nativetest::AnyContains(log.Texts(), std::string("Unknown native function ") + c.Class + "." + c.Function));
	}
}

// 469's GetMutatorList: the mutators chained after the base mutator, by
// their classes' names; a chain that comes back ends there.
TEST_F(GameInfoTables, MutatorListFollowsTheChainAfterTheBase)
{
	Register(FindRecord("Unreal Tournament 469d"));
	UProperty* base = objtest::NewProperty<UObjectProperty>("BaseMutator", 0);
	UProperty* next = objtest::NewProperty<UObjectProperty>("NextMutator", 8);
	auto object = [&](const char* className, const char* name) { return objtest::NewObjectOf(objtest::NewClass(className, { base, next }, 16), name); };
	UObject* game = object("DeathMatchFixture", "Game");
	UObject* own = object("DMMutator", "Base");
	UObject* instagib = object("InstaGibDM", "First");
	UObject* gravity = object("LowGrav", "Second");
	auto link = [&](UObject* from, const char* property, UObject* to) { from->SetObjectPropertyByName(NameString(property), to); };
	auto list = [&] {
		Values values = { EV::FromString("stale") };
		Call("GameInfo", "GetMutatorList", 0, game, values);
		return values[0].ToString();
	};
	EXPECT_EQ(list(), "");
	link(game, "BaseMutator", own);
	EXPECT_EQ(list(), "");
	link(own, "NextMutator", instagib);
	link(instagib, "NextMutator", gravity);
	EXPECT_EQ(list(), "InstaGibDM, LowGrav");
	link(gravity, "NextMutator", instagib);
	EXPECT_EQ(list(), "InstaGibDM, LowGrav");
}
