// The natives of script class Object for configuration, property text,
// localisation, the log and the clock, on a small game folder written by the
// tests (XDG_DATA_HOME points into it too) with a package "TestPkg" whose
// classes are laid out by hand.

#include "natives/objectnatives.h"
#include "natives/objectservices.h"

#include "package/properties.h"
#include "package/ufield.h"
#include "package/uproperty.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include "errorcapture.h"
#include "objectfixture.h"
#include "nativecalls.h"
#include "runninggamescope.h"
#include "scratch.h"
#include "textfixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace nativetest;
using qetest::ErrorMessage;
using EV = ExpressionValue;
namespace fs = std::filesystem;

namespace
{
	// The flag on Count, Flags and Tag but not on Title. SaveConfig writes the properties that
	// carry it, so Title's text stays out of the ini until a test sets the flag on it too.
	constexpr uint32_t ConfigFlag = 0x4000;

	// Start puts this in front of a test's own ini text. It ends with a blank line and a newline,
	// so the added text can open a section of its own.
	const char* CoreSystem =
		"[Core.System]\n"
		"Paths=../System/*.u\n"
		"SavePath=../Save\n"
		"\n"
		"[URL]\n"
		"MapExt=unr\n"
		"SaveExt=usa\n"
		"\n";

	// One value in quotes and one without: Localize gives back the first with its quotes taken off
	// and its comma kept, and the second as it stands.
	const char* Localisation =
		"[Settings]\n"
		"Title=\"Hello, there\"\n"
		"Plain=Just text\n";

	// Sets XDG_DATA_HOME for the object's life.
	class DataHomeScope
	{
	public:
		explicit DataHomeScope(const fs::path& folder)
		{
			// The text is copied into oldValue because the pointer from getenv may no longer hold
			// once setenv has run. hadOld is kept apart so that a variable set to an empty text is
			// told from one that was not set.
			const char* old = std::getenv("XDG_DATA_HOME");
			hadOld = old != nullptr;
			if (old)
				oldValue = old;
			fs::create_directories(folder);
			setenv("XDG_DATA_HOME", folder.c_str(), 1);
		}
		// Puts the environment back as it was, which means removing the variable if it was unset
		// before: an empty value would not be the same state for the next test.
		~DataHomeScope()
		{
			if (hadOld)
				setenv("XDG_DATA_HOME", oldValue.c_str(), 1);
			else
				unsetenv("XDG_DATA_HOME");
		}
		// A copy would restore the variable a second time, at the end of its own life, so copying
		// is ruled out.
		DataHomeScope(const DataHomeScope&) = delete;
		DataHomeScope& operator=(const DataHomeScope&) = delete;

	private:
		bool hadOld = false;
		std::string oldValue;
	};

	// A clock that moves when a test assigns Clock, so AppSeconds can be checked against exact
	// numbers. It has to be installed with ObjectNativesHost::Install before the native sees it.
	class ClockHost : public ObjectNativesHost
	{
	public:
		double EngineClock() override { return Clock; }
		double Clock = 0.0;
	};

	// Gives each test a scratch game folder and freshly registered natives. The package, its
	// classes and the manager do not exist until the test calls Start, so members such as object
	// stay null in tests that need no game data.
	class ObjectConfig : public ::testing::Test
	{
	protected:
		ObjectConfig() : folder("qe-natives-config"), dataHome(folder / "DataHome")
		{
			// The native tables are static and outlive a test, so they are emptied before the
			// blocks are registered. The UnrealTournament block is left out here; the test that
			// needs it clears the tables and registers its own choice.
			NativeFunctions::ClearNativeTables();
			for (ObjectNativeBlock block : { ObjectNativeBlock::EveryGame, ObjectNativeBlock::Unreal227, ObjectNativeBlock::HarryPotter, ObjectNativeBlock::Nerf })
				RegisterObjectConfigNatives(block);
			Write("System/DefUser.ini", "[Engine.Input]\nF1=\n");
			Write("System/TestPkg.int", Localisation);
			// What a path made of a script's package name would reach.
			Write("TestPkg.int", "[Settings]\nTitle=Trap\n");
			Write("System/Sub/TestPkg.int", "[Settings]\nTitle=Trap\n");
		}

		~ObjectConfig() override
		{
			// The host is a local of the test body and is gone by the time this runs, so its
			// pointer is taken out before another test can call a native that asks for the clock.
			ObjectNativesHost::Install(nullptr);
			NativeFunctions::ClearNativeTables();
		}

		// The game sits beside DataHome in the scratch folder, so a walk over the whole scratch
		// folder covers both places.
		fs::path Game() const { return folder / "Game"; }

		// The path is relative to the game folder. Missing parent folders are made first, since
		// opening a file for writing does not create them.
		void Write(const std::string& relativePath, const std::string& text) const
		{
			fs::path path = Game() / relativePath;
			fs::create_directories(path.parent_path());
			qetest::WriteFileBytes(path, text);
		}

		// The manager over the game folder whose Default.ini has [Core.System]
		// and the given text, and the package TestPkg open in it.
		void Start(const std::string& systemIni = {})
		{
			// Default.ini is written before the manager is made, so the manager finds this test's
			// text however early it reads the file.
			Write("System/Default.ini", std::string(CoreSystem) + systemIni);
			GameLaunchInfo info = objtest::UT469d();
			info.GameFolder = Game().string();
			manager = std::make_unique<PackageManager>(info);

			package = NewPackageFromStrings(manager.get(), "TestPkg", "");
			package->version = 69;
			// The package is built in memory, so it is entered in the manager's table by hand,
			// held by a linked root under the name TestPkg.
			auto root = std::make_unique<GCRoot>();
			root->Link();
			root->Object = package;
			manager->packages[NameString("TestPkg")] = std::move(root);

			// The offsets lay out an instance by hand: Count at 0, Flags[0] at 4 and Flags[1] at
			// 8, Tag at 16, Title at 24, and 56 as the class's size, which leaves 32 bytes for the
			// string. A new property must not overlap these, and the size given in NewClass must
			// grow with it.
			count = Property<UIntProperty>("Count", 0, ConfigFlag);
			flags = Property<UBoolProperty>("Flags", 4, ConfigFlag, 2);
			tag = Property<UNameProperty>("Tag", 16, ConfigFlag);
			title = Property<UStrProperty>("Title", 24, 0);
			// Two classes with the same properties, differing in the Config class flag: Settings
			// is saved, Quiet is not, although its Count carries the property flag as well.
			settings = NewClass("Settings", ClassFlag::Config);
			quiet = NewClass("Quiet", 0);
			object = NewObject(settings, "Settings0");
		}

		template<typename T>
		T* Property(const char* name, uint64_t offset, uint32_t propertyFlags, int32_t dimension = 1)
		{
			T* property = objtest::NewProperty<T>(name, offset, dimension);
			property->PropertyFlags = propertyFlags;
			return property;
		}

		UClass* NewClass(const char* name, uint32_t classFlags)
		{
			// The classes share the same four property objects, so one pointer such as count reads
			// the value from an instance of any of them, or from the class itself for its default.
			// A flag changed on a property therefore changes it for all these classes.
			UClass* cls = objtest::NewClass(name, { count, flags, tag, title }, 56);
			cls->Package = package;
			cls->ClassFlags = classFlags;
			return cls;
		}

		UObject* NewObject(UClass* cls, const char* name)
		{
			UObject* result = objtest::NewObjectOf(cls, name);
			result->Package = package;
			return result;
		}

		// Asks the manager for the ini value in use, which shows a change before SaveIniFiles has
		// written it. A missing key or section reads as an empty string.
		std::string Ini(const char* section, const char* key) { return manager->GetIniValue("system", section, key); }

		std::string CallString(int32_t index, const char* name, Values values)
		{
			// The result is the last slot, after the parameters. It starts as "stale" so that a
			// native which leaves its result alone cannot pass for one that answered with an empty
			// string.
			values.push_back(EV::FromString("stale"));
			CallNative(index, "Object", name, object, values);
			return values.back().ToString();
		}

		// folder is declared before dataHome because dataHome's path is built from it. Members are
		// destroyed in reverse, so the environment is restored before the scratch folder object
		// goes.
		qetest::ScratchFolder folder;
		DataHomeScope dataHome;
		std::unique_ptr<PackageManager> manager;
		Package* package = nullptr;
		UIntProperty* count = nullptr;
		UBoolProperty* flags = nullptr;
		UNameProperty* tag = nullptr;
		UStrProperty* title = nullptr;
		UClass* settings = nullptr;
		UClass* quiet = nullptr;
		UObject* object = nullptr;
	};

	TEST_F(ObjectConfig, EachRowIsRegisteredAtItsIndex)
	{
		const std::pair<const char*, int32_t> rows[] = {
			{ "GetPropertyText", 0 }, { "Localize", 0 }, { "Log", 231 }, { "ResetConfig", 0 }, { "SaveConfig", 536 },
			{ "SetPropertyText", 0 }, { "StaticSaveConfig", 0 }, { "Warn", 232 },
			{ "AppInEditor", 645 }, { "AppSeconds", 643 }, { "ClearConfig", 537 }, { "ExportFullProperties", 0 },
			{ "GetDefaultObject", 637 }, { "ImportFullProperties", 0 },
			{ "GetLanguage", 0 }, { "SetConfigString", 739 }, { "GetConfigString", 740 },
		};
		for (const auto& [name, index] : rows)
			FindNative(index, "Object", name);
		// Of the seventeen rows, eight have index 0 and are found by name, and that is the size
		// expected here. The nine with an index do not count towards it, so a new native without
		// an index raises this number.
		EXPECT_EQ(NativeFunctions::NativeMap().size(), 8u);
	}

	TEST_F(ObjectConfig, SaveConfigWritesTheConfigPropertiesOfSelf)
	{
		Start();
		objtest::ValueIn<int32_t>(object, count) = 3;
		objtest::ValueIn<uint32_t>(object, flags, 0) = 1;
		objtest::ValueIn<uint32_t>(object, flags, 1) = 0;
		objtest::ValueIn<NameString>(object, tag) = NameString("Blue");
		objtest::ValueIn<std::string>(object, title) = "not configuration";
		UObject* silent = NewObject(quiet, "Quiet0");
		objtest::ValueIn<int32_t>(silent, count) = 4;

		Values none;
		ASSERT_TRUE(CallNative(536, "Object", "SaveConfig", object, none));
		ASSERT_TRUE(CallNative(536, "Object", "SaveConfig", silent, none));

		// An array property gets one key per element, with its index in brackets, while a single
		// value such as Count uses the bare name. Title has no config flag, so its key reads as
		// empty.
		const std::pair<const char*, const char*> expected[] = { { "Count", "3" }, { "Flags[0]", "True" }, { "Flags[1]", "False" }, { "Tag", "Blue" }, { "Title", "" } };
		for (const auto& [key, value] : expected)
			EXPECT_EQ(Ini("TestPkg.Settings", key), value) << key;
		EXPECT_EQ(Ini("TestPkg.Quiet", "Count"), "");
		// The class's defaults follow what was saved.
		EXPECT_EQ(objtest::ValueIn<int32_t>(settings, count), 3);

		// StaticSaveConfig saves the defaults of the class it runs on.
		objtest::ValueIn<int32_t>(settings, count) = 8;
		// Self is the class here, not an instance: the 8 just put in its defaults is saved,
		// although the object still holds 3.
		ASSERT_TRUE(CallNative(0, "Object", "StaticSaveConfig", settings, none));
		EXPECT_EQ(Ini("TestPkg.Settings", "Count"), "8");

		// Written at shutdown into the engine's own copy of the system ini.
		manager->SaveIniFiles();
		std::string written = qetest::ReadFileBytes(Game() / "System" / "QE-UnrealTournament.ini");
		for (const char* line : { "[TestPkg.Settings]\n", "Count=8\n", "Flags[0]=True\n", "Flags[1]=False\n", "Tag=Blue\n" })
			EXPECT_NE(written.find(line), std::string::npos) << line;
		EXPECT_EQ(written.find("[TestPkg.Quiet]"), std::string::npos);
		// Saving leaves the shipped Default.ini alone, which matters because GetDefaultValue reads
		// it for the original values.
		EXPECT_EQ(qetest::ReadFileBytes(Game() / "System" / "Default.ini").find("TestPkg"), std::string::npos);
	}

	// The 469 releases' ClearConfig and StaticClearConfig take the class's
	// configuration keys (or the one named) out of the ini; GetDefaultValue
	// reads a property's value in the game's default ini, else the class's
	// default value.
	TEST_F(ObjectConfig, ClearConfigAndDefaultValuesOf469)
	{
		Start("[TestPkg.Settings]\nCount=5\nFlags[0]=True\nFlags[1]=True\nTag=Red\n[TestPkg.Other]\nCount=1\n");
		{
			// The natives of Unreal Tournament 469, without Unreal 227's.
			qetest::RunningGameScope game("UnrealTournament", 469);
			// The running game is set just while the natives are registered. The tables keep the
			// registration after the scope ends, and the calls below rely on that.
			NativeFunctions::ClearNativeTables();
			RegisterObjectConfigNatives(ObjectNativeBlock::EveryGame);
			RegisterObjectConfigNatives(ObjectNativeBlock::UnrealTournament);
		}
		// ClearConfig is called by its index 537, and the static form, which has none, by name
		// with index 0. The assertion leaves this lambda alone on failure, not the test around it.
		auto clear = [&](UObject* self, const char* name, EV property) {
			Values values{ property };
			ASSERT_TRUE(CallNative(name == std::string("ClearConfig") ? 537 : 0, "Object", name, self, values)) << name;
		};
		// A class without configuration changes nothing.
		clear(NewObject(quiet, "Quiet0"), "ClearConfig", EV());
		EXPECT_EQ(Ini("TestPkg.Settings", "Count"), "5");

		objtest::ValueIn<int32_t>(object, count) = 6;
		// The key is found whatever its case: "count" removes Count, while Tag and the Count of
		// another section stay.
		clear(object, "ClearConfig", EV::FromString("count"));
		EXPECT_EQ(Ini("TestPkg.Settings", "Count"), "");
		EXPECT_EQ(Ini("TestPkg.Settings", "Tag"), "Red");
		EXPECT_EQ(Ini("TestPkg.Other", "Count"), "1");
		// The values in memory stay.
		EXPECT_EQ(objtest::ValueIn<int32_t>(object, count), 6);
		clear(object, "ClearConfig", EV::FromString("Title"));
		// With no property named, all the configuration keys of the class go, including both
		// elements of Flags.
		clear(settings, "StaticClearConfig", EV());
		for (const char* key : { "Flags[0]", "Flags[1]", "Tag" })
			EXPECT_EQ(Ini("TestPkg.Settings", key), "") << key;
		EXPECT_EQ(Ini("TestPkg.Other", "Count"), "1");
		manager->SaveIniFiles();
		const std::string written = qetest::ReadFileBytes(Game() / "System" / "QE-UnrealTournament.ini");
		EXPECT_EQ(written.find("Tag=Red"), std::string::npos) << written;
		EXPECT_EQ(written.find("[TestPkg.Quiet]"), std::string::npos) << written;
		EXPECT_NE(written.find("[TestPkg.Other]\nCount=1"), std::string::npos) << written;

		// The default ini holds what the game shipped, whatever the ini in use says now.
		manager->SetIniValue("system", "TestPkg.Settings", "Count", "9");
		objtest::ValueIn<std::string>(settings, title) = "Hello";
		objtest::ValueIn<int32_t>(settings, count) = 9;
		struct Case
		{
			UObject* Object;
			const char* Property;
			EV Index;
			bool Found;
			const char* Value;
		};
		// Flags has two elements, so index 1 is found and index 2 is not; a negative index, an
		// unknown name and a None object are not found either. Quiet has no section in the default
		// ini, so its Count falls back to the class default, 0.
		const Case cases[] = {
			{ object, "Count", EV(), true, "5" },
			{ settings, "count", EV(), true, "5" },
			{ object, "Flags", EV::FromInt(1), true, "True" },
			{ object, "Title", EV(), true, "Hello" },
			{ NewObject(quiet, "Quiet1"), "Count", EV(), true, "0" },
			{ object, "Flags", EV::FromInt(2), false, "" },
			{ object, "Count", EV::FromInt(-1), false, "" },
			{ object, "Missing", EV(), false, "" },
			{ nullptr, "Count", EV(), false, "" },
		};
		for (const Case& c : cases)
		{
			// The slots are the text handed back, the object, the property name, the index and the
			// result. The text and the result start at wrong values, so the native must write
			// both, also when nothing is found.
			Values values{ EV::FromString("stale"), EV::FromObject(c.Object), EV::FromString(c.Property), c.Index, EV::FromBool(!c.Found) };
			ASSERT_TRUE(CallNative(0, "Object", "GetDefaultValue", object, values)) << c.Property;
			EXPECT_EQ(values.back().ToBool(), c.Found) << c.Property;
			EXPECT_EQ(values[0].ToString(), c.Value) << c.Property;
		}
	}

	TEST_F(ObjectConfig, SaveConfigRefusesAnIniNameThatIsAPath)
	{
		Start();
		const char* names[] = { "../Evil", "Sub/Evil", "..\\Evil" };
		for (const char* name : names)
		{
			// ConfigName chooses the ini file a class is saved in, so a name with a folder in it
			// could lead out of the system folder. The backslash form is refused as well, even
			// where the platform takes it for an ordinary character.
			settings->ConfigName = NameString(name);
			Values none;
			EXPECT_TRUE(qetest::StartsWith(ErrorMessage([&] { CallNative(536, "Object", "SaveConfig", object, none); }), "Invalid ini file name")) << name;
		}
		manager->SaveIniFiles();
		for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder.Path()))
			EXPECT_EQ(entry.path().filename().string().find("Evil"), std::string::npos) << entry.path();
	}

	TEST_F(ObjectConfig, SaveConfigOfUnreal227Patch11TakesAFlagItIgnores)
	{
		Start();
		qetest::RunningGameScope game("Unreal", 227, 11);
		game.info.EngineVersion = 227;
		NativeFunctions::ClearNativeTables();
		// Registered again because the parameters SaveConfig takes depend on the game running at
		// registration: this one has a flag, which the other tests call without.
		RegisterObjectConfigNatives(ObjectNativeBlock::EveryGame);

		objtest::ValueIn<int32_t>(object, count) = 21;
		LoggedLines log;
		Values flag{ EV::FromBool(true) };
		CallNative(536, "Object", "SaveConfig", object, flag);
		Values omitted{ EV() };
		CallNative(536, "Object", "SaveConfig", object, omitted);
		// The two calls, one with the flag and one with it omitted, leave a single line between
		// them. The flag does not hold the write back: Count still reaches the ini.
		EXPECT_EQ(log.Texts(), std::vector<std::string>({ "Unimplemented: Object.SaveConfig() [U227k - bNoWriteINI parameter not implemented]" }));
		EXPECT_EQ(Ini("TestPkg.Settings", "Count"), "21");
	}

	TEST_F(ObjectConfig, PropertyTextByName)
	{
		Start();
		objtest::ValueIn<int32_t>(object, count) = 3;
		objtest::ValueIn<std::string>(object, title) = "A title";
		EXPECT_EQ(CallString(0, "GetPropertyText", { EV::FromString("count") }), "3");
		// The type's own text form: a string in quotes, which SetPropertyText takes back.
		std::string titleText = CallString(0, "GetPropertyText", { EV::FromString("Title") });
		EXPECT_EQ(titleText, "\"A title\"");
		// The text just read, quotes included, goes back in and gives the same title, so the
		// quotes belong to the text form and not to the value.
		Values back{ EV::FromString("Title"), EV::FromString(std::string(titleText)) };
		CallNative(0, "Object", "SetPropertyText", object, back);
		EXPECT_EQ(objtest::ValueIn<std::string>(object, title), "A title");
		// Not a property: empty, not an error.
		EXPECT_EQ(CallString(0, "GetPropertyText", { EV::FromString("Nothing") }), "");

		Values set{ EV::FromString("COUNT"), EV::FromString("17") };
		CallNative(0, "Object", "SetPropertyText", object, set);
		EXPECT_EQ(objtest::ValueIn<int32_t>(object, count), 17);
		Values setName{ EV::FromString("Tag"), EV::FromString("Green") };
		CallNative(0, "Object", "SetPropertyText", object, setName);
		EXPECT_EQ(objtest::ValueIn<NameString>(object, tag), NameString("Green"));

		Values missing{ EV::FromString("Nothing"), EV::FromString("1") };
		// Reading an unknown property gives an empty text, but writing one is an error, and the
		// message names the object and the property.
		EXPECT_EQ(ErrorMessage([&] { CallNative(0, "Object", "SetPropertyText", object, missing); }), "Object Property 'Settings0.Nothing' not found");
	}

	TEST_F(ObjectConfig, LocalizeReadsTheLanguageFileAndNoOtherPath)
	{
		Start();
		auto localize = [&](const std::string& section, const std::string& key, const std::string& packageName) {
			return CallString(0, "Localize", { EV::FromString(std::string(section)), EV::FromString(std::string(key)), EV::FromString(std::string(packageName)) });
		};
		EXPECT_EQ(localize("Settings", "Title", "TestPkg"), "Hello, there");
		EXPECT_EQ(localize("settings", "PLAIN", "testpkg"), "Just text");
		EXPECT_EQ(localize("Settings", "Missing", "TestPkg"), "");
		EXPECT_EQ(localize("Settings", "Title", "NoSuchPkg"), "");

		// A file with the title "Trap" waits where these paths would lead: beside the System
		// folder, in System/Sub and here in Outside. An empty answer therefore means that the name
		// was refused, not that no file was there.
		Write("Outside/TestPkg.int", "[Settings]\nTitle=Trap\n");
		const std::string unsafe[] = { "../TestPkg", "..\\TestPkg", "Sub/TestPkg", (Game() / "Outside" / "TestPkg").string(), "..", "" };
		for (const std::string& name : unsafe)
			EXPECT_EQ(localize("Settings", "Title", name), "") << name;
	}

	TEST_F(ObjectConfig, ConfigStringsReachOnlyPlainIniFiles)
	{
		Start();
		auto get = [&](const char* section, const char* key, const std::string& file) {
			return CallString(740, "GetConfigString", { EV::FromString(section), EV::FromString(key), EV::FromString(std::string(file)) });
		};
		auto set = [&](const char* section, const char* key, const char* value, const std::string& file) {
			Values values{ EV::FromString(section), EV::FromString(key), EV::FromString(value), EV::FromString(std::string(file)) };
			CallNative(739, "Object", "SetConfigString", object, values);
		};

		// The file may be named with or without its extension and in any case; the three spellings
		// reach the same system ini.
		for (const char* name : { "System.ini", "system", "System" })
			EXPECT_EQ(get("Core.System", "SavePath", name), "../Save") << name;
		EXPECT_EQ(get("Core.System", "Missing", "System"), "");
		EXPECT_EQ(get("Nothing", "Here", "Nerf.ini"), "");

		set("Arena", "Score", "12", "Nerf.ini");
		EXPECT_EQ(get("arena", "SCORE", "Nerf"), "12");
		manager->SaveIniFiles();
		EXPECT_NE(qetest::ReadFileBytes(Game() / "System" / "Nerf.ini").find("Score=12"), std::string::npos);

		// Unlike Localize, which answers such names with an empty text, both config string natives
		// raise an error. The empty name is among those refused.
		const std::string unsafe[] = { "../Evil.ini", "..\\Evil", "Sub/Evil.ini", (folder / "Evil").string(), "", "/Evil" };
		for (const std::string& name : unsafe)
		{
			EXPECT_TRUE(qetest::StartsWith(ErrorMessage([&] { get("A", "B", name); }), "Invalid ini file name")) << name;
			EXPECT_TRUE(qetest::StartsWith(ErrorMessage([&] { set("A", "B", "C", name); }), "Invalid ini file name")) << name;
		}
		manager->SaveIniFiles();
		for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder.Path()))
			EXPECT_EQ(entry.path().filename().string().find("Evil"), std::string::npos) << entry.path();
	}

	// A script's value with line breaks is written as one value: saved and read
	// again, it comes back as it was, and no other section gains a key. A
	// section or key name with a line break is refused and logged.
	TEST_F(ObjectConfig, ScriptValuesWithLineBreaksStayOneValue)
	{
		Start("[Engine.Engine]\nGameRenderDevice=Old.Device\n");
		// Written to the ini as it stands, this value would become three lines, and the last would
		// give GameRenderDevice a second value in a section the script did not name.
		const std::string injection = "Bob\n[Engine.Engine]\nGameRenderDevice=Evil";
		// Title needs the config flag here so that SaveConfig writes a string property. The
		// property is shared, so the flag holds for Settings and Other alike.
		title->PropertyFlags = ConfigFlag;
		UClass* other = NewClass("Other", ClassFlag::Config);
		UObject* otherObject = NewObject(other, "Other0");

		struct Case
		{
			const char* how;
			std::function<void()> write;
			const char* section;
			const char* key;
		};
		const Case cases[] = {
			{ "SetConfigString",
				[&] {
					Values values{ EV::FromString("TestPkg.Settings"), EV::FromString("Name"), EV::FromString(std::string(injection)), EV::FromString("System") };
					CallNative(739, "Object", "SetConfigString", object, values);
				},
				"TestPkg.Settings", "Name" },
			{ "SaveConfig of a string property",
				[&] {
					objtest::ValueIn<std::string>(object, title) = injection;
					Values none;
					CallNative(536, "Object", "SaveConfig", object, none);
				},
				"TestPkg.Settings", "Title" },
			{ "SetPropertyText, then SaveConfig",
				[&] {
					Values set{ EV::FromString("Title"), EV::FromString(std::string(injection)) };
					CallNative(0, "Object", "SetPropertyText", otherObject, set);
					Values none;
					CallNative(536, "Object", "SaveConfig", otherObject, none);
				},
				"TestPkg.Other", "Title" },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.how);
			c.write();
			// This reads the value still in memory; the second loop over the same cases checks it
			// after a trip through the file.
			EXPECT_EQ(Ini(c.section, c.key), injection);
		}

		// Names with line breaks: nothing is written, and the log says why.
		const std::pair<const char*, const char*> refused[] = { { "TestPkg.Settings", "Key\n[Engine.Engine]\nGameRenderDevice" },
			{ "TestPkg.Settings\n[Engine.Engine]", "GameRenderDevice" }, { "TestPkg.Settings]", "Key" } };
		// The third name has no line break but a closing bracket, which would end the section's
		// header early, and it is refused too. Each refusal logs one line and raises no error.
		for (const auto& [section, key] : refused)
		{
			LoggedLines log;
			Values values{ EV::FromString(section), EV::FromString(key), EV::FromString("Evil"), EV::FromString("System") };
			CallNative(739, "Object", "SetConfigString", object, values);
			ASSERT_EQ(log.Texts().size(), 1u) << section << "|" << key;
			EXPECT_TRUE(qetest::StartsWith(log.Texts()[0], "Did not write [")) << log.Texts()[0];
		}
		manager->SaveIniFiles();

		// Read again by a manager of its own.
		GameLaunchInfo info = objtest::UT469d();
		info.GameFolder = Game().string();
		PackageManager again(info);
		// GetIniValues returns all the values under a key, so an added GameRenderDevice line would
		// show up as a second entry beside Old.Device.
		Array<std::string> devices = again.GetIniValues("System", "Engine.Engine", "GameRenderDevice");
		EXPECT_EQ(std::vector<std::string>(devices.begin(), devices.end()), std::vector<std::string>{ "Old.Device" });
		for (const Case& c : cases)
		{
			Array<std::string> values = again.GetIniValues("System", c.section, c.key);
			EXPECT_EQ(std::vector<std::string>(values.begin(), values.end()), std::vector<std::string>{ injection }) << c.how;
		}
		EXPECT_EQ(again.GetIniValue("System", "TestPkg.Settings", "Key"), "");
		std::string written = qetest::ReadFileBytes(Game() / "System" / "QE-UnrealTournament.ini");
		// The saved value ends in a quote after "Evil", so that word directly before a line end
		// would mean a value had been written raw.
		EXPECT_EQ(written.find("Evil\n"), std::string::npos);
		// In the file the value opens with a backslash and a quote, has its line breaks spelled as
		// a backslash and an n, and closes with a plain quote, which keeps it on one line.
		EXPECT_NE(written.find("Name=\\\"Bob\\n[Engine.Engine]\\nGameRenderDevice=Evil\"\n"), std::string::npos) << written;
	}

	TEST_F(ObjectConfig, LanguageOfTheSystemIni)
	{
		Start("[Engine.Engine]\nLanguage=det\n");
		EXPECT_EQ(CallString(0, "GetLanguage", {}), "det");
	}

	TEST_F(ObjectConfig, LanguageWithoutTheKeyIsInt)
	{
		Start();
		EXPECT_EQ(CallString(0, "GetLanguage", {}), "int");
	}

	TEST_F(ObjectConfig, LogAndWarnLines)
	{
		struct Case
		{
			int32_t Index;
			const char* Name;
			Values Arguments;
			std::vector<std::string> Lines;
		};
		// An omitted tag and a tag of None differ: the first logs the bare text, the second puts
		// "[None]" before it. A line break in the text gives two log lines.
		const Case cases[] = {
			{ 231, "Log", { EV::FromString("x"), EV() }, { "x" } },
			{ 231, "Log", { EV::FromString("x"), EV::FromName(NameString("Net")) }, { "[Net] x" } },
			{ 231, "Log", { EV::FromString("x"), EV::FromName(NameString()) }, { "[None] x" } },
			{ 231, "Log", { EV::FromString("one\ntwo"), EV() }, { "one", "two" } },
			{ 232, "Warn", { EV::FromString("x") }, { "Warning: x" } },
		};
		for (const Case& c : cases)
		{
			// The cases are const and a native takes its slots as writable values, so it works on
			// a copy.
			Values values = c.Arguments;
			LoggedLines log;
			CallNative(c.Index, "Object", c.Name, nullptr, values);
			EXPECT_EQ(log.Texts(), c.Lines) << c.Name;
		}
	}

	TEST_F(ObjectConfig, StubsClockAndEditorFlag)
	{
		struct Stub
		{
			const char* Name;
			int32_t Index;
			const char* Text;
		};
		const Stub stubs[] = {
			{ "ResetConfig", 0, "Object.ResetConfig" },
			{ "ClearConfig", 537, "Object.ClearConfig() [U227]" },
			{ "ExportFullProperties", 0, "Object.ExportFullProperties() [U227]" },
			{ "ImportFullProperties", 0, "Object.ImportFullProperties() [U227]" },
			{ "GetDefaultObject", 637, "Object.GetDefaultObject() [U227]" },
		};
		for (const Stub& stub : stubs)
		{
			LoggedLines log;
			Values values{ EV::FromString(""), EV::FromObject(nullptr), EV::FromObject(nullptr) };
			// Two calls must leave one line, since a stub reports itself the first time alone.
			CallNative(stub.Index, "Object", stub.Name, nullptr, values);
			CallNative(stub.Index, "Object", stub.Name, nullptr, values);
			EXPECT_EQ(log.Texts(), std::vector<std::string>({ std::string("Unimplemented: ") + stub.Text })) << stub.Name;
			EXPECT_EQ(values[0].ToString(), "");
			EXPECT_EQ(values[1].ToObject(), nullptr);
		}

		auto seconds = [] {
			Values values{ EV::FromFloat(-1.0f) };
			CallNative(643, "Object", "AppSeconds", nullptr, values);
			return values[0].ToFloat();
		};
		// With no host installed the clock reads 0, and the -1 put in the slot shows that the
		// native wrote it.
		EXPECT_EQ(seconds(), 0.0f);
		ClockHost host;
		ObjectNativesHost::Install(&host);
		host.Clock = 12.5;
		EXPECT_EQ(seconds(), 12.5f);
		// A year of seconds, 31536000.25, is more than a float can hold exactly: its steps there
		// are 2 wide, so the quarter is lost. The expected value goes through the same conversion
		// for that reason.
		host.Clock = 86400.0 * 365 + 0.25;
		EXPECT_EQ(seconds(), float(86400.0 * 365 + 0.25));

		Values editor{ EV::FromBool(true) };
		CallNative(645, "Object", "AppInEditor", nullptr, editor);
		EXPECT_FALSE(editor[0].ToBool());
	}
}
