// Class defaults from the ini and localisation files, and configuration saved
// back: classes laid out by hand in a package of a small game folder whose
// Default.ini and TestPkg.int the tests write.
#include "objectfixture.h"

#include "package/objectproperties.h"
#include "package/properties.h"
#include "package/ufield.h"
#include "package/uproperty.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/scriptarray.h"

#include "errorcapture.h"
#include "logcapture.h"
#include "scratch.h"
#include "textfixtures.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using objtest::NewProperty;
using objtest::ValueIn;

namespace
{
	constexpr uint32_t Config = 0x4000;
	constexpr uint32_t Localized = 0x8000;
	constexpr uint32_t GlobalConfig = 0x40000;

	const char* SystemIni =
		"[Core.System]\n"
		"Paths=../System/*.u\n"
		"SavePath=../Save\n"
		"\n"
		"[URL]\n"
		"MapExt=unr\n"
		"SaveExt=usa\n"
		"\n"
		"[Engine.Engine]\n"
		"Language=int\n"
		"\n"
		"[TestPkg.Settings]\n"
		"Speed=9\n"
		"Speeds[0]=1\n"
		"Speeds[2]=3\n"
		"Speeds=99\n"
		"Stored=\n"
		"Caption=FromIni\n"
		"Shared=99\n"
		"\n"
		"[TestPkg.Base]\n"
		"Shared=3\n"
		"\n"
		"[TestPkg.Lists]\n"
		"Names=Core\n"
		"Names=Engine\n"
		"Counts=3\n"
		"names=\n"
		"; Names=Commented\n"
		"Names=Editor\n"
		"Counts=-7\n"
		"Counts=x\n"
		"Targets=Engine.Actor\n";

	const char* LocalisationFile =
		"[Settings]\n"
		"Title=\"Hello, there\"\n"
		"Caption=FromInt\n"
		"Stored=FromInt\n"
		"\n"
		"[Lists]\n"
		"Titles=\"First, one\"\n"
		"Titles=Second\n";

	template<typename T>
	T* ConfigProperty(const char* name, uint64_t offset, uint32_t flags, int32_t arrayDimension = 1)
	{
		T* property = NewProperty<T>(name, offset, arrayDimension);
		property->PropertyFlags = flags;
		return property;
	}

	UBoolProperty* BoolProperty(const char* name, uint64_t offset, uint32_t mask, uint32_t flags)
	{
		UBoolProperty* property = ConfigProperty<UBoolProperty>(name, offset, flags);
		property->BitMask = mask;
		return property;
	}

	UEnum* ModeEnum()
	{
		UEnum* enumeration = GC::New<UEnum>(NameString("EMode"), nullptr, ObjectFlags(0));
		for (const char* name : { "MODE_Off", "MODE_Low", "MODE_High" })
			enumeration->Names.Add(NameString(name));
		return enumeration;
	}

	// A game folder with the system ini and the localisation file above, a
	// manager over it, and the package "TestPkg" (no file, open in the manager)
	// that holds the classes the tests build.
	class ClassConfig : public ::testing::Test
	{
	protected:
		ClassConfig() : folder("qe-classconfig")
		{
			qetest::WriteFileBytes(System() / "Default.ini", SystemIni);
			qetest::WriteFileBytes(System() / "DefUser.ini", "[Engine.Input]\nF1=\n");
			qetest::WriteFileBytes(System() / "TestPkg.int", LocalisationFile);

			OpenManager();

			// Properties have the Object layout, so that "Outer" names their declarer.
			objectClass = GC::New<UClass>(NameString("Object"), nullptr, ObjectFlags(0));
			objectClass->PropertyData.Init(objectClass);
		}

		// A manager over the game folder with a new package TestPkg. The
		// manager before it writes its ini files first, and stays alive for the
		// classes built with it.
		void OpenManager()
		{
			if (manager)
			{
				manager->SaveIniFiles();
				retired.push_back(std::move(manager));
			}
			GameLaunchInfo info = objtest::UT469d();
			info.GameFolder = (folder / "Game").string();
			manager = std::make_unique<PackageManager>(info);

			package = NewPackageFromStrings(manager.get(), "TestPkg", "");
			package->version = 69;
			package->names.Clear();
			NameIndex("None");
			auto root = std::make_unique<GCRoot>();
			root->Link();
			root->Object = package;
			manager->packages[NameString("TestPkg")] = std::move(root);
		}

		std::filesystem::path System() const
		{
			std::filesystem::create_directories(folder / "Game" / "System");
			return folder / "Game" / "System";
		}

		int32_t NameIndex(const std::string& text)
		{
			NameString name(text);
			for (uint64_t i = 0; i < package->names.Count; i++)
			{
				if (package->names[i].Name == name)
					return int32_t(i);
			}
			package->names.Add(NameTableEntry{ name, 0 });
			return int32_t(package->names.Count - 1);
		}

		// A class of TestPkg: the base's properties first, then its own (declared
		// by it), laid out by hand in a block of the given size; its defaults are
		// built from the base's. It is an export of the package.
		UClass* NewClass(const char* name, UClass* base, std::initializer_list<UProperty*> own, uint64_t size, uint32_t classFlags = 0)
		{
			UClass* cls = GC::New<UClass>(NameString(name), base, ObjectFlags(0));
			cls->Package = package;
			cls->ClassFlags |= classFlags;
			if (base)
				cls->Properties = base->Properties;
			objtest::StructLayout layout(cls);
			for (UProperty* property : own)
			{
				layout.AddOwn(property);
				property->PropertyData.Init(objectClass);
				property->SetObjectPropertyByName("Outer", cls);
			}
			layout.Size(size, 8);
			cls->PropertyData.Init(cls);

			ExportTableEntry entry;
			entry.ObjectName = NameIndex(name);
			package->exports.Add(entry);
			package->objects.resize(package->exports.Count, nullptr);
			package->objects.back() = cls;
			return cls;
		}

		UObject* NewObjectOf(UClass* cls, const char* name)
		{
			UObject* object = GC::New<UObject>(NameString(name), cls, ObjectFlags(0));
			object->Package = package;
			object->PropertyData.Init(cls);
			return object;
		}

		std::string Ini(const char* section, const char* key)
		{
			return manager->GetIniValue("system", section, key);
		}

		qetest::ScratchFolder folder;
		std::vector<std::unique_ptr<PackageManager>> retired;
		std::unique_ptr<PackageManager> manager;
		Package* package = nullptr;
		UClass* objectClass = nullptr;
	};

	TEST_F(ClassConfig, BaseDefaultsThenStoredValuesThenIniThenLocalisation)
	{
		UClass* base = NewClass("Base", nullptr, { ConfigProperty<UIntProperty>("Speed", 0, Config) }, 8);
		ValueIn<int32_t>(base, base->Properties[0]) = 5;

		UIntProperty* stored = ConfigProperty<UIntProperty>("Stored", 4, Config);
		UIntProperty* speeds = ConfigProperty<UIntProperty>("Speeds", 8, Config, 3);
		UStrProperty* title = ConfigProperty<UStrProperty>("Title", 24, Localized);
		UStringProperty* caption = ConfigProperty<UStringProperty>("Caption", 56, Config | Localized);
		UIntProperty* plain = ConfigProperty<UIntProperty>("Plain", 88, 0);
		UClass* settings = NewClass("Settings", base, { stored, speeds, title, caption, plain }, 96);
		UProperty* speed = settings->Properties[0];
		// The base's value came with Init; the package's stored values come next.
		ASSERT_EQ(ValueIn<int32_t>(settings, speed), 5);
		ValueIn<int32_t>(settings, stored) = 7;
		for (int i = 0; i < 3; i++)
			ValueIn<int32_t>(settings, speeds, i) = 8;
		ValueIn<std::string>(settings, title) = "stored title";
		ValueIn<int32_t>(settings, plain) = 6;

		settings->LoadConfigDefaults(settings->PropertyData);

		// An inherited configuration property is read under the subclass's section.
		EXPECT_EQ(ValueIn<int32_t>(settings, speed), 9);
		// An empty ini value keeps the stored value; the localisation file is not
		// asked for a configuration property.
		EXPECT_EQ(ValueIn<int32_t>(settings, stored), 7);
		// Elements are read as Speeds[i]; a missing element keeps its value.
		EXPECT_EQ(ValueIn<int32_t>(settings, speeds, 0), 1);
		EXPECT_EQ(ValueIn<int32_t>(settings, speeds, 1), 8);
		EXPECT_EQ(ValueIn<int32_t>(settings, speeds, 2), 3);
		EXPECT_EQ(ValueIn<std::string>(settings, title), "Hello, there");
		// Configuration and localised at once: the ini wins.
		EXPECT_EQ(ValueIn<std::string>(settings, caption), "FromIni");
		EXPECT_EQ(ValueIn<int32_t>(settings, plain), 6);

		// The base's own section has no Speed: it keeps its value.
		base->LoadConfigDefaults(base->PropertyData);
		EXPECT_EQ(ValueIn<int32_t>(base, base->Properties[0]), 5);

		// New objects copy the result.
		UObject* object = NewObjectOf(settings, "Probe");
		EXPECT_EQ(ValueIn<int32_t>(object, speed), 9);
		EXPECT_EQ(ValueIn<std::string>(object, title), "Hello, there");
	}

	TEST_F(ClassConfig, GlobalConfigurationIsReadUnderTheDeclaringClass)
	{
		UIntProperty* shared = ConfigProperty<UIntProperty>("Shared", 0, GlobalConfig);
		UClass* base = NewClass("Base", nullptr, { shared }, 8);
		UClass* settings = NewClass("Settings", base, {}, 8);

		settings->LoadConfigDefaults(settings->PropertyData);
		// [TestPkg.Settings] says 99, the declarer's [TestPkg.Base] says 3.
		EXPECT_EQ(ValueIn<int32_t>(settings, shared), 3);

		// A declarer that is not a class: the property is skipped.
		ValueIn<int32_t>(settings, shared) = 0;
		shared->SetObjectPropertyByName("Outer", objtest::NewStruct("NotAClass"));
		settings->LoadConfigDefaults(settings->PropertyData);
		EXPECT_EQ(ValueIn<int32_t>(settings, shared), 0);
	}

	// A section that the file lacks, met first, hides no other section of the
	// same file: the declarer's missing section comes before and after the
	// class's own, which is there.
	TEST_F(ClassConfig, MissingSectionOfADeclarerLeavesTheClassSectionReadable)
	{
		UIntProperty* shared = ConfigProperty<UIntProperty>("Shared", 0, GlobalConfig);
		UIntProperty* also = ConfigProperty<UIntProperty>("Stored", 4, GlobalConfig);
		UClass* lonely = NewClass("Lonely", nullptr, { shared, also }, 8);
		UIntProperty* speed = ConfigProperty<UIntProperty>("Speed", 8, Config);
		UIntProperty* later = ConfigProperty<UIntProperty>("Later", 12, GlobalConfig);
		UClass* settings = NewClass("Settings", lonely, { speed, later }, 16);
		later->SetObjectPropertyByName("Outer", lonely);
		ValueIn<int32_t>(settings, shared) = 1;
		ValueIn<int32_t>(settings, later) = 2;

		settings->LoadConfigDefaults(settings->PropertyData);
		// [TestPkg.Lonely] is missing: its global values stay; [TestPkg.Settings] gives Speed.
		EXPECT_EQ(ValueIn<int32_t>(settings, shared), 1);
		EXPECT_EQ(ValueIn<int32_t>(settings, later), 2);
		EXPECT_EQ(ValueIn<int32_t>(settings, speed), 9);
	}

	// Sections and keys are matched in any letter case, also when the section's
	// header comes again later in the file; an element is read only under its
	// own index, and keys beyond the array's range reach nothing. Global
	// properties of two declarers, in turn, each read their declarer's file.
	TEST_F(ClassConfig, SectionsAndKeysInAnyCaseElementsOnlyInRange)
	{
		qetest::WriteFileBytes(System() / "Mixed.ini",
			"[testpkg.CASED]\n"
			"speed=4\n"
			"Speeds[01]=55\n"
			"SPEEDS[1]=21\n"
			"Speeds[3]=99\n"
			"Speeds[-1]=98\n"
			"[Other]\n"
			"Next=1\n"
			"[TESTPKG.cased]\n"
			"speeds[2]=22\n"
			"[TestPkg.First]\n"
			"One=11\n"
			"three=13\n"
			"Two=90\n");

		UIntProperty* speed = ConfigProperty<UIntProperty>("Speed", 0, Config);
		UIntProperty* speeds = ConfigProperty<UIntProperty>("Speeds", 4, Config, 3);
		UIntProperty* next = ConfigProperty<UIntProperty>("Next", 16, Config);
		UClass* cased = NewClass("Cased", nullptr, { speed, speeds, next }, 24);
		cased->ConfigName = NameString("Mixed");
		for (int i = 0; i < 3; i++)
			ValueIn<int32_t>(cased, speeds, i) = 8;
		ValueIn<int32_t>(cased, next) = 7;

		cased->LoadConfigDefaults(cased->PropertyData);
		EXPECT_EQ(ValueIn<int32_t>(cased, speed), 4);
		EXPECT_EQ(ValueIn<int32_t>(cased, speeds, 0), 8);
		EXPECT_EQ(ValueIn<int32_t>(cased, speeds, 1), 21);
		EXPECT_EQ(ValueIn<int32_t>(cased, speeds, 2), 22);
		EXPECT_EQ(ValueIn<int32_t>(cased, next), 7);

		// First (in Mixed.ini) declares One and Three, Second (in the system
		// ini) Two; the subclass reads them in the order One, Two, Three.
		UIntProperty* one = ConfigProperty<UIntProperty>("One", 0, GlobalConfig);
		UIntProperty* three = ConfigProperty<UIntProperty>("Three", 4, GlobalConfig);
		UIntProperty* two = ConfigProperty<UIntProperty>("Two", 8, GlobalConfig);
		UClass* first = NewClass("First", nullptr, { one, three }, 16);
		first->ConfigName = NameString("Mixed");
		UClass* second = NewClass("Second", first, { two }, 16);
		UClass* sub = NewClass("Sub", second, {}, 16);
		sub->Properties = Array<UProperty*>{ one, two, three };
		manager->SetIniValue("system", "TestPkg.Second", "Two", "12");
		manager->SetIniValue("system", "TestPkg.Sub", "Three", "80");

		sub->LoadConfigDefaults(sub->PropertyData);
		EXPECT_EQ(ValueIn<int32_t>(sub, one), 11);
		EXPECT_EQ(ValueIn<int32_t>(sub, two), 12);
		EXPECT_EQ(ValueIn<int32_t>(sub, three), 13);
	}

	// Each text goes through the ini into a property of one type.
	class TextConversion : public ClassConfig
	{
	protected:
		TextConversion()
		{
			byteProperty->Enum = ModeEnum();
			cls = NewClass("Conv", nullptr,
				{ intProperty, byteProperty, floatProperty, nameProperty, BoolProperty("bFirst", 16, 1, Config), boolProperty }, 32);
		}

		// The value of key after the text was set in the ini and the defaults read it.
		template<typename T>
		T Converted(UProperty* property, const std::string& text, T start)
		{
			ValueIn<T>(cls, property) = start;
			manager->SetIniValue("system", "TestPkg.Conv", property->Name, text);
			cls->LoadConfigDefaults(cls->PropertyData);
			return ValueIn<T>(cls, property);
		}

		UIntProperty* intProperty = ConfigProperty<UIntProperty>("Count", 0, Config);
		UByteProperty* byteProperty = ConfigProperty<UByteProperty>("Mode", 4, Config);
		UFloatProperty* floatProperty = ConfigProperty<UFloatProperty>("Ratio", 8, Config);
		UNameProperty* nameProperty = ConfigProperty<UNameProperty>("Tag", 20, Config);
		// Shares its word with bFirst.
		UBoolProperty* boolProperty = BoolProperty("bSecond", 16, 2, Config);
		UClass* cls = nullptr;
	};

	TEST_F(TextConversion, IntegersAsAtoiReadsThem)
	{
		const std::pair<const char*, int32_t> cases[] = {
			{ "42", 42 }, { "  -7 apples", -7 }, { "+15", 15 }, { "abc", 0 }, { "\t12", 12 },
			{ "99999999999", INT_MAX }, { "-99999999999", INT_MIN }, { "3.9", 3 },
		};
		for (const auto& [text, expected] : cases)
			EXPECT_EQ(Converted<int32_t>(intProperty, text, 1234), expected) << text;
	}

	TEST_F(TextConversion, BytesByNumberOrEnumerationName)
	{
		const std::pair<const char*, uint8_t> cases[] = {
			{ "2", 2 }, { "300", 44 }, { "MODE_Low", 1 }, { "mode_high", 2 }, { "MODE_OFF", 0 },
			// Unknown names and texts that do not start with a digit change nothing.
			{ "MODE_Turbo", 77 }, { "-1", 77 }, { " 2", 77 },
		};
		for (const auto& [text, expected] : cases)
			EXPECT_EQ(Converted<uint8_t>(byteProperty, text, 77), expected) << text;

		// Without an enumeration a name changes nothing.
		byteProperty->Enum = nullptr;
		EXPECT_EQ(Converted<uint8_t>(byteProperty, "MODE_Low", 77), 77);
	}

	TEST_F(TextConversion, FloatsAsAtofReadsThemInAnyLocale)
	{
		const std::pair<const char*, float> cases[] = {
			{ "0.5", 0.5f }, { "-2.25e1", -22.5f }, { "7", 7.0f }, { "x", 0.0f }, { "1.5abc", 1.5f },
		};
		for (const auto& [text, expected] : cases)
			EXPECT_EQ(Converted<float>(floatProperty, text, 99.0f), expected) << text;
		EXPECT_TRUE(std::isinf(Converted<float>(floatProperty, "1e300", 0.0f)));

		qetest::CommaDecimalLocale comma;
		if (!comma.active)
			GTEST_SKIP() << "no comma-decimal locale could be built";
		EXPECT_EQ(Converted<float>(floatProperty, "0.5", 99.0f), 0.5f);
	}

	TEST_F(TextConversion, BoolsAndNames)
	{
		const std::pair<const char*, bool> cases[] = {
			{ "Yes", true }, { "TRUE", true }, { "1", true }, { "true", true },
			{ "on", false }, { "0", false }, { "False", false }, { "yes please", false },
		};
		for (const auto& [text, expected] : cases)
		{
			// Each starts from the opposite value; the other bool of the word stays set.
			uint32_t start = expected ? 1u : 3u;
			uint32_t word = Converted<uint32_t>(boolProperty, text, start);
			EXPECT_EQ((word & 2) != 0, expected) << text;
			EXPECT_EQ(word & 1, 1u) << text;
		}

		EXPECT_EQ(Converted<NameString>(nameProperty, "SomeTag", NameString()).ToString(), "SomeTag");
	}

	// Struct values in the ini: "(Member=value,...)".
	class StructValues : public ClassConfig
	{
	protected:
		StructValues()
		{
			spot = objtest::NewStruct("Spot");
			UByteProperty* kind = NewProperty<UByteProperty>("Kind", 60);
			kind->Enum = ModeEnum();
			UBoolProperty* flag = NewProperty<UBoolProperty>("bFlag", 56);
			objtest::StructLayout(spot)
				.AddOwn(NewProperty<UIntProperty>("X", 0))
				.AddOwn(NewProperty<UIntProperty>("Y", 4))
				.AddOwn(NewProperty<UFloatProperty>("Scale", 8))
				.AddOwn(NewProperty<UNameProperty>("Who", 12))
				.AddOwn(NewProperty<UStrProperty>("Label", 24))
				.AddOwn(flag)
				.AddOwn(kind)
				.AddOwn(NewProperty<UObjectProperty>("Target", 64))
				.Size(72, 8);
			property = ConfigProperty<UStructProperty>("Where", 0, Config);
			property->Struct = spot;
			cls = NewClass("Holder", nullptr, { property }, 72);
		}

		// Sets every member to a value that no case gives, then reads the text.
		void Read(const std::string& text)
		{
			X() = 11;
			Y() = 12;
			Member<float>(8) = 13.0f;
			Member<NameString>(12) = NameString("Old");
			Member<std::string>(24) = "old";
			Member<uint32_t>(56) = 1;
			Member<uint8_t>(60) = 2;
			Member<UObject*>(64) = cls;
			manager->SetIniValue("system", "TestPkg.Holder", "Where", text);
			cls->LoadConfigDefaults(cls->PropertyData);
		}

		template<typename T>
		T& Member(uint64_t offset) { return *reinterpret_cast<T*>(static_cast<uint8_t*>(cls->PropertyData.Data) + offset); }
		int32_t& X() { return Member<int32_t>(0); }
		int32_t& Y() { return Member<int32_t>(4); }

		UStruct* spot = nullptr;
		UStructProperty* property = nullptr;
		UClass* cls = nullptr;
	};

	TEST_F(StructValues, MembersTheTextLeavesOutBecomeEmpty)
	{
		Read("(X=1,Y=2)");
		EXPECT_EQ(X(), 1);
		EXPECT_EQ(Y(), 2);
		EXPECT_EQ(Member<float>(8), 0.0f);
		EXPECT_TRUE(Member<NameString>(12).IsNone());
		EXPECT_EQ(Member<std::string>(24), "");
		EXPECT_EQ(Member<uint32_t>(56), 0u);
		// An empty text is looked up as the name None, which the enumeration lacks.
		EXPECT_EQ(Member<uint8_t>(60), 2);
		// Object members are never set from text.
		EXPECT_EQ(Member<UObject*>(64), cls);
	}

	TEST_F(StructValues, EveryMemberType)
	{
		Read("(X=-4,Y=5,Scale=0.25,Who=Somebody,Label=\"a, b\",bFlag=yes,Kind=MODE_low,Target=None)");
		EXPECT_EQ(X(), -4);
		EXPECT_EQ(Y(), 5);
		EXPECT_EQ(Member<float>(8), 0.25f);
		EXPECT_EQ(Member<NameString>(12).ToString(), "Somebody");
		// Quotes removed; a comma inside them does not end the value.
		EXPECT_EQ(Member<std::string>(24), "a, b");
		EXPECT_EQ(Member<uint32_t>(56), 1u);
		EXPECT_EQ(Member<uint8_t>(60), 1);
		EXPECT_EQ(Member<UObject*>(64), cls);
	}

	TEST_F(StructValues, TextWithoutParenthesesEmptiesEveryMember)
	{
		Read("X=1,Y=2");
		EXPECT_EQ(X(), 0);
		EXPECT_EQ(Y(), 0);
		EXPECT_EQ(Member<float>(8), 0.0f);
		EXPECT_TRUE(Member<NameString>(12).IsNone());
		EXPECT_EQ(Member<std::string>(24), "");
		EXPECT_EQ(Member<uint32_t>(56), 0u);
	}

	TEST_F(StructValues, UnsupportedMemberTypeIsLoggedOnceAndTheOtherMembersRead)
	{
		// A struct inside a struct, between two ints.
		UStructProperty* position = NewProperty<UStructProperty>("Pos", 4);
		position->Struct = objtest::NewVectorStruct();
		UStruct* nested = objtest::NewStruct("Nested");
		objtest::StructLayout(nested).AddOwn(NewProperty<UIntProperty>("X", 0)).AddOwn(position).AddOwn(NewProperty<UIntProperty>("Y", 16)).Size(20, 4);
		UStructProperty* wide = ConfigProperty<UStructProperty>("Wide", 0, Config);
		wide->Struct = nested;
		UClass* holder = NewClass("WideHolder", nullptr, { wide }, 24);
		uint8_t* data = static_cast<uint8_t*>(holder->PropertyData.Data);
		*reinterpret_cast<float*>(data + 4) = 2.5f;
		manager->SetIniValue("system", "TestPkg.WideHolder", "Wide", "(X=1,Pos=9,Y=2)");

		std::vector<std::string> logged = qetest::LoggedDuring([&] {
			EXPECT_EQ(qetest::ErrorMessage([&] { holder->LoadConfigDefaults(holder->PropertyData); }), "(no error)");
			holder->LoadConfigDefaults(holder->PropertyData);
		});
		EXPECT_EQ(*reinterpret_cast<int32_t*>(data), 1);
		EXPECT_EQ(*reinterpret_cast<float*>(data + 4), 2.5f);
		EXPECT_EQ(*reinterpret_cast<int32_t*>(data + 16), 2);
		EXPECT_EQ(logged, std::vector<std::string>({ "config keyword used on unsupported struct member property type (member Pos of property Wide of class "
													 "TestPkg.WideHolder); the value is left as it is" }));
	}

	TEST(ClassConfigParse, StructValueText)
	{
		using Fields = std::map<std::string, std::string>;
		const std::pair<const char*, Fields> cases[] = {
			{ "(X=1,Y=2)", { { "X", "1" }, { "Y", "2" } } },
			{ "(A=\"x, y\",B=3)", { { "A", "x, y" }, { "B", "3" } } },
			// Blanks are kept, a repeated key keeps its later value.
			{ "( A = 1 ,A=2)", { { " A ", " 1 " }, { "A", "2" } } },
			{ "(A=1,A=2)", { { "A", "2" } } },
			{ "X=1", {} },
			{ "(", {} },
			{ "()", {} },
			// An unclosed quote ends the reading; the pairs before it stay.
			{ "(A=1,B=\"open)", { { "A", "1" } } },
			// A value that runs to the end without , or ) ends it too.
			{ "(A=1,B=2", {} },
		};
		for (const auto& [text, expected] : cases)
		{
			Fields actual;
			for (const auto& [key, value] : UClass::ParseStructValue(text))
				actual[key.ToString()] = value;
			EXPECT_EQ(actual, expected) << text;
		}
	}

	TEST_F(ClassConfig, ClassReferences)
	{
		UClassProperty* game = ConfigProperty<UClassProperty>("GameClass", 0, Config);
		UClass* cls = NewClass("Refs", nullptr, { game }, 8);
		UClass* target = NewClass("Target", nullptr, {}, 8);
		UObject* marker = objtest::NewStruct("Marker");

		struct Case
		{
			const char* text;
			UObject* expected;
		};
		const Case cases[] = {
			{ "TestPkg.Target", target },
			{ "testpkg.target", target },
			// The package exports no such class: null.
			{ "TestPkg.Missing", nullptr },
			// A missing package, or no ".": unchanged, without an error.
			{ "NoSuchPackage.Target", marker },
			{ "Target", marker },
		};
		for (const Case& c : cases)
		{
			ValueIn<UObject*>(cls, game) = marker;
			manager->SetIniValue("system", "TestPkg.Refs", "GameClass", c.text);
			EXPECT_NO_THROW(cls->LoadConfigDefaults(cls->PropertyData)) << c.text;
			EXPECT_EQ(ValueIn<UObject*>(cls, game), c.expected) << c.text;
		}
	}

	TEST_F(ClassConfig, UnsupportedPropertyTypeIsLoggedOnceOnlyForAValue)
	{
		UObjectProperty* target = ConfigProperty<UObjectProperty>("Target", 0, Config);
		UIntProperty* speed = ConfigProperty<UIntProperty>("Speed", 8, Config);
		UClass* cls = NewClass("Settings", nullptr, { target, speed }, 16);
		ValueIn<UObject*>(cls, target) = cls;
		auto load = [&](UClass* loaded) {
			return qetest::LoggedDuring(
				[&] { EXPECT_EQ(qetest::ErrorMessage([&] { loaded->LoadConfigDefaults(loaded->PropertyData); }), "(no error)"); });
		};

		// Missing, then empty: ignored.
		EXPECT_TRUE(load(cls).empty());
		manager->SetIniValue("system", "TestPkg.Settings", "Target", "");
		EXPECT_TRUE(load(cls).empty());

		// A value: the property is named once, and the class's other values are read.
		manager->SetIniValue("system", "TestPkg.Settings", "Target", "Engine.Actor");
		EXPECT_EQ(load(cls), std::vector<std::string>({ "config keyword used on unsupported property type (property Target of class TestPkg.Settings); "
														"the value is left as it is" }));
		EXPECT_EQ(ValueIn<UObject*>(cls, target), cls);
		EXPECT_EQ(ValueIn<int32_t>(cls, speed), 9);
		EXPECT_TRUE(load(cls).empty());

		// A localised one says so.
		UClass* localized = NewClass("Settings", nullptr, { ConfigProperty<UObjectProperty>("Title", 0, Localized) }, 8);
		EXPECT_EQ(load(localized), std::vector<std::string>({ "localize keyword used on unsupported property type (property Title of class "
															  "TestPkg.Settings); the value is left as it is" }));
	}

	TEST_F(ClassConfig, OffsetOutsideTheBlockRaises)
	{
		UIntProperty* far = ConfigProperty<UIntProperty>("Far", 4, Config);
		UClass* cls = NewClass("Broken", nullptr, { far }, 8);
		far->DataOffset = 8;
		EXPECT_EQ(qetest::ErrorMessage([&] { cls->LoadConfigDefaults(cls->PropertyData); }),
			"Property offset out of bounds!: TestPkg.Broken.Far, 4 bytes at offset 8 in a block of 8 bytes");
		// A value that starts inside but runs past the end is refused too.
		far->DataOffset = 6;
		manager->SetIniValue("system", "TestPkg.Broken", "Far", "1");
		EXPECT_EQ(qetest::ErrorMessage([&] { cls->LoadConfigDefaults(cls->PropertyData); }),
			"Property offset out of bounds!: TestPkg.Broken.Far, 4 bytes at offset 6 in a block of 8 bytes");
	}

	// Of a missing section an array has no keys, yet each element must lie in
	// the block as when its key is looked for; of a section that is there,
	// each element is looked for under its own key. A global array whose
	// declarer's section is missing leaves the class's own section readable.
	TEST_F(ClassConfig, ArrayElementsOfAnySectionAreCheckedAgainstTheBlock)
	{
		UIntProperty* speeds = ConfigProperty<UIntProperty>("Speeds", 0, Config, 3);
		UClass* cls = NewClass("Arrays", nullptr, { speeds }, 16);
		auto load = [&] { return qetest::ErrorMessage([&] { cls->LoadConfigDefaults(cls->PropertyData); }); };
		auto values = [&] {
			std::vector<int32_t> result;
			for (int i = 0; i < 3; i++)
				result.push_back(ValueIn<int32_t>(cls, speeds, i));
			return result;
		};
		for (int i = 0; i < 3; i++)
			ValueIn<int32_t>(cls, speeds, i) = 5;

		EXPECT_EQ(load(), "(no error)");
		EXPECT_EQ(values(), (std::vector<int32_t>{ 5, 5, 5 }));

		// The last element runs past the block: raised with the section
		// missing and with it there, after the elements before it took their values.
		speeds->DataOffset = 8;
		EXPECT_EQ(load(), "Property offset out of bounds!: TestPkg.Arrays.Speeds, 4 bytes at offset 16 in a block of 16 bytes");
		manager->SetIniValue("system", "TestPkg.Arrays", "Speeds[1]", "7");
		EXPECT_EQ(load(), "Property offset out of bounds!: TestPkg.Arrays.Speeds, 4 bytes at offset 16 in a block of 16 bytes");
		EXPECT_EQ(ValueIn<int32_t>(cls, speeds, 1), 7);

		speeds->DataOffset = 0;
		manager->SetIniValue("system", "TestPkg.Arrays", "Speeds[2]", "9");
		EXPECT_EQ(load(), "(no error)");
		EXPECT_EQ(values(), (std::vector<int32_t>{ 5, 7, 9 }));

		// Shared[2], global, of Lonely (no section); then Own[2] of Arrays2.
		UIntProperty* shared = ConfigProperty<UIntProperty>("Shared", 0, GlobalConfig, 2);
		UClass* lonely = NewClass("Lonely", nullptr, { shared }, 8);
		UIntProperty* own = ConfigProperty<UIntProperty>("Own", 8, Config, 2);
		UClass* second = NewClass("Arrays2", lonely, { own }, 16);
		manager->SetIniValue("system", "TestPkg.Arrays2", "Own[1]", "3");
		manager->SetIniValue("system", "TestPkg.Arrays2", "Shared[1]", "4");
		second->LoadConfigDefaults(second->PropertyData);
		EXPECT_EQ(ValueIn<int32_t>(second, shared, 0), 0);
		EXPECT_EQ(ValueIn<int32_t>(second, shared, 1), 0);
		EXPECT_EQ(ValueIn<int32_t>(second, own, 0), 0);
		EXPECT_EQ(ValueIn<int32_t>(second, own, 1), 3);
	}

	TEST_F(ClassConfig, SaveConfigWritesTheIniTextOfEachType)
	{
		UByteProperty* mode = ConfigProperty<UByteProperty>("Mode", 0, Config);
		mode->Enum = ModeEnum();
		UIntProperty* count = ConfigProperty<UIntProperty>("Count", 4, Config);
		UIntProperty* speeds = ConfigProperty<UIntProperty>("Speeds", 8, Config, 2);
		UFloatProperty* half = ConfigProperty<UFloatProperty>("Half", 16, Config);
		UFloatProperty* one = ConfigProperty<UFloatProperty>("One", 20, Config);
		UBoolProperty* on = BoolProperty("bOn", 24, 1, Config);
		UBoolProperty* off = BoolProperty("bOff", 24, 2, Config);
		UNameProperty* tag = ConfigProperty<UNameProperty>("Tag", 28, Config);
		UStrProperty* text = ConfigProperty<UStrProperty>("Text", 40, Config);
		UStrProperty* title = ConfigProperty<UStrProperty>("Title", 72, Localized);
		UObjectProperty* target = ConfigProperty<UObjectProperty>("Target", 104, Config);
		UClass* cls = NewClass("Saver", nullptr, { mode, count, speeds, half, one, on, off, tag, text, title, target }, 112, ClassFlag::Config);

		UObject* object = NewObjectOf(cls, "Saved");
		ValueIn<uint8_t>(object, mode) = 2;
		ValueIn<int32_t>(object, count) = -3;
		ValueIn<int32_t>(object, speeds, 0) = 10;
		ValueIn<int32_t>(object, speeds, 1) = 20;
		ValueIn<float>(object, half) = 0.5f;
		ValueIn<float>(object, one) = 1.0f;
		ValueIn<uint32_t>(object, on) = 1;
		ValueIn<NameString>(object, tag) = NameString("MyTag");
		ValueIn<std::string>(object, text) = "some text";
		ValueIn<std::string>(object, title) = "not saved";
		ValueIn<UObject*>(object, target) = cls;

		ObjectSaveConfig(object);

		const std::pair<const char*, std::string> expected[] = {
			{ "Mode", "2" }, { "Count", "-3" }, { "Speeds[0]", "10" }, { "Speeds[1]", "20" },
			{ "Half", qetest::PrintfFixed(0.5) }, { "One", qetest::PrintfFixed(1.0) },
			{ "bOn", "True" }, { "bOff", "False" }, { "Tag", "MyTag" }, { "Text", "some text" },
			{ "Title", "" }, { "Target", "" },
		};
		for (const auto& [key, value] : expected)
			EXPECT_EQ(Ini("TestPkg.Saver", key), value) << key;
		EXPECT_EQ(Ini("TestPkg.Saver", "Half"), "0.500000");

		// The class's defaults took the saved values.
		EXPECT_EQ(ValueIn<int32_t>(cls, count), -3);
		EXPECT_EQ(ValueIn<float>(cls, half), 0.5f);
		EXPECT_EQ(ValueIn<uint32_t>(cls, on) & 3u, 1u);

		// The values reach the engine's own copy of the system ini.
		manager->SaveIniFiles();
		std::string written = qetest::ReadFileBytes(System() / "QE-UnrealTournament.ini");
		for (const char* line : { "[TestPkg.Saver]\n", "Half=0.500000\n", "One=1.000000\n", "bOn=True\n", "bOff=False\n", "Count=-3\n", "Speeds[1]=20\n" })
			EXPECT_NE(written.find(line), std::string::npos) << line;
	}

	TEST_F(ClassConfig, SaveConfigOfAClassWithoutTheConfigFlagDoesNothing)
	{
		UIntProperty* count = ConfigProperty<UIntProperty>("Count", 0, Config);
		UClass* cls = NewClass("Quiet", nullptr, { count }, 8);
		UObject* object = NewObjectOf(cls, "Loud");
		ValueIn<int32_t>(object, count) = 5;
		ObjectSaveConfig(object);
		ObjectStaticSaveConfig(cls);
		EXPECT_EQ(Ini("TestPkg.Quiet", "Count"), "");
		EXPECT_EQ(ValueIn<int32_t>(cls, count), 0);
	}

	TEST_F(ClassConfig, SavingRefreshesTheClassesTheValuesReach)
	{
		UIntProperty* speed = ConfigProperty<UIntProperty>("Speed", 0, Config);
		UIntProperty* shared = ConfigProperty<UIntProperty>("Shared", 4, GlobalConfig);
		UClass* base = NewClass("Base", nullptr, { speed, shared }, 8, ClassFlag::Config);
		// Its section names Speed (9) and Shared (99).
		UClass* settings = NewClass("Settings", base, {}, 8);
		// No section of its own.
		UClass* quiet = NewClass("QuietChild", base, {}, 8);
		UIntProperty* otherSpeed = ConfigProperty<UIntProperty>("Speed", 0, Config);
		UClass* other = NewClass("Unrelated", nullptr, { otherSpeed }, 8, ClassFlag::Config);
		ValueIn<int32_t>(settings, speed) = 0;
		ValueIn<int32_t>(quiet, speed) = 5;
		ValueIn<int32_t>(other, otherSpeed) = 123;
		UObject* earlier = NewObjectOf(settings, "Earlier");

		UObject* object = NewObjectOf(base, "Changed");
		ValueIn<int32_t>(object, speed) = 11;
		ValueIn<int32_t>(object, shared) = 42;
		ObjectSaveConfig(object);

		EXPECT_EQ(Ini("TestPkg.Base", "Speed"), "11");
		EXPECT_EQ(Ini("TestPkg.Base", "Shared"), "42");
		EXPECT_EQ(ValueIn<int32_t>(base, speed), 11);
		EXPECT_EQ(ValueIn<int32_t>(base, shared), 42);
		// Subclasses read their own sections again; the global value follows the save.
		EXPECT_EQ(ValueIn<int32_t>(settings, speed), 9);
		EXPECT_EQ(ValueIn<int32_t>(settings, shared), 42);
		EXPECT_EQ(ValueIn<int32_t>(quiet, speed), 5);
		EXPECT_EQ(ValueIn<int32_t>(quiet, shared), 42);
		// Other classes and existing objects are left alone.
		EXPECT_EQ(ValueIn<int32_t>(other, otherSpeed), 123);
		EXPECT_EQ(ValueIn<int32_t>(earlier, shared), 0);

		// StaticSaveConfig saves the class's own defaults.
		ValueIn<int32_t>(settings, speed) = 21;
		ObjectStaticSaveConfig(settings);
		EXPECT_EQ(Ini("TestPkg.Settings", "Speed"), "21");
		EXPECT_EQ(ValueIn<int32_t>(settings, speed), 21);
	}

	TEST_F(ClassConfig, SavingAGlobalPropertyOfASubclassRefreshesTheDeclarersOtherSubclasses)
	{
		UIntProperty* shared = ConfigProperty<UIntProperty>("Shared", 0, GlobalConfig);
		UClass* base = NewClass("Base", nullptr, { shared }, 8, ClassFlag::Config);
		UClass* settings = NewClass("Settings", base, {}, 8);
		UClass* sibling = NewClass("Sibling", base, {}, 8);

		ValueIn<int32_t>(settings, shared) = 64;
		ObjectStaticSaveConfig(settings);

		EXPECT_EQ(Ini("TestPkg.Base", "Shared"), "64");
		EXPECT_EQ(Ini("TestPkg.Settings", "Shared"), "99");
		EXPECT_EQ(ValueIn<int32_t>(base, shared), 64);
		EXPECT_EQ(ValueIn<int32_t>(sibling, shared), 64);
	}

	// Dynamic arrays in the ini: one Key=Value line per element, in order, in
	// the section of the class; localised ones the same in the .int file.
	class ConfigArrays : public ClassConfig
	{
	protected:
		// An array property of the given element type at the offset.
		template<typename Element>
		UArrayProperty* ArrayProperty(const char* name, uint64_t offset, uint32_t flags)
		{
			UArrayProperty* property = ConfigProperty<UArrayProperty>(name, offset, flags);
			property->Inner = NewProperty<Element>(name);
			return property;
		}

		// TestPkg.Lists: config array<string> Names, config array<int> Counts,
		// localised array<string> Titles, config array<string> Kept (no ini key)
		// and config array<object> Targets.
		UClass* NewLists()
		{
			names = ArrayProperty<UStrProperty>("Names", 0, Config);
			counts = ArrayProperty<UIntProperty>("Counts", 32, Config);
			titles = ArrayProperty<UStrProperty>("Titles", 64, Localized);
			kept = ArrayProperty<UStrProperty>("Kept", 96, Config);
			targets = ArrayProperty<UObjectProperty>("Targets", 128, Config);
			return NewClass("Lists", nullptr, { names, counts, titles, kept, targets }, 160, ClassFlag::Config);
		}

		static std::vector<std::string> Strings(UObject* object, UProperty* property)
		{
			const ScriptArray& array = ValueIn<ScriptArray>(object, property);
			std::vector<std::string> values;
			for (uint64_t i = 0; i < array.Count; i++)
				values.push_back(*static_cast<const std::string*>(array.Element(i)));
			return values;
		}

		static std::vector<int32_t> Ints(UObject* object, UProperty* property)
		{
			const ScriptArray& array = ValueIn<ScriptArray>(object, property);
			std::vector<int32_t> values;
			for (uint64_t i = 0; i < array.Count; i++)
				values.push_back(*static_cast<const int32_t*>(array.Element(i)));
			return values;
		}

		static void SetStrings(UObject* object, UProperty* property, const std::vector<std::string>& values)
		{
			ScriptArray& array = ValueIn<ScriptArray>(object, property);
			array.SetSize(int64_t(values.size()));
			for (size_t i = 0; i < values.size(); i++)
				*static_cast<std::string*>(array.Element(i)) = values[i];
		}

		static void SetInts(UObject* object, UProperty* property, const std::vector<int32_t>& values)
		{
			ScriptArray& array = ValueIn<ScriptArray>(object, property);
			array.SetSize(int64_t(values.size()));
			for (size_t i = 0; i < values.size(); i++)
				*static_cast<int32_t*>(array.Element(i)) = values[i];
		}

		UArrayProperty* names = nullptr;
		UArrayProperty* counts = nullptr;
		UArrayProperty* titles = nullptr;
		UArrayProperty* kept = nullptr;
		UArrayProperty* targets = nullptr;
	};

	TEST_F(ConfigArrays, EveryLineOfTheKeyIsAnElementInOrder)
	{
		UClass* lists = NewLists();
		SetStrings(lists, names, { "stored" });
		SetStrings(lists, kept, { "stored", "too" });
		std::vector<std::string> logged = qetest::LoggedDuring([&] {
			EXPECT_EQ(qetest::ErrorMessage([&] { lists->LoadConfigDefaults(lists->PropertyData); }), "(no error)");
			// Read again, the lines replace the elements instead of adding to them.
			lists->LoadConfigDefaults(lists->PropertyData);
		});

		// Lines of the key in any case, between other keys; an empty line is an
		// empty element, a comment none.
		EXPECT_EQ(Strings(lists, names), std::vector<std::string>({ "Core", "Engine", "", "Editor" }));
		EXPECT_EQ(Ints(lists, counts), std::vector<int32_t>({ 3, -7, 0 }));
		// Localised texts lose their quotes.
		EXPECT_EQ(Strings(lists, titles), std::vector<std::string>({ "First, one", "Second" }));
		// A key that the ini lacks leaves the stored elements.
		EXPECT_EQ(Strings(lists, kept), std::vector<std::string>({ "stored", "too" }));
		// Elements that no text can set: the array stays, its class loads, one line says so.
		EXPECT_EQ(ValueIn<ScriptArray>(lists, targets).Count, 0u);
		EXPECT_EQ(logged, std::vector<std::string>({ "config keyword used on unsupported property type (elements of property Targets of class "
													 "TestPkg.Lists); the value is left as it is" }));

		// New objects copy the elements.
		UObject* object = NewObjectOf(lists, "Copy");
		EXPECT_EQ(Strings(object, names), std::vector<std::string>({ "Core", "Engine", "", "Editor" }));
	}

	TEST_F(ConfigArrays, SavedElementsRoundTripThroughTheIniFile)
	{
		UClass* lists = NewLists();
		UObject* object = NewObjectOf(lists, "Saved");
		SetStrings(object, names, { "Zeta", "Alpha", "", "Mid", "Last" });
		SetInts(object, counts, { 5, -1 });
		SetStrings(object, titles, { "not saved" });
		ObjectSaveConfig(object);

		auto iniValues = [&](const char* key) {
			Array<std::string> values = manager->GetIniValues("system", "TestPkg.Lists", key);
			return std::vector<std::string>(values.begin(), values.end());
		};
		EXPECT_EQ(iniValues("Names"), std::vector<std::string>({ "Zeta", "Alpha", "", "Mid", "Last" }));
		EXPECT_EQ(iniValues("Counts"), std::vector<std::string>({ "5", "-1" }));
		EXPECT_TRUE(iniValues("Titles").empty());
		// The class's defaults took the saved elements.
		EXPECT_EQ(Strings(lists, names), std::vector<std::string>({ "Zeta", "Alpha", "", "Mid", "Last" }));
		EXPECT_EQ(Ints(lists, counts), std::vector<int32_t>({ 5, -1 }));

		// Written out and read back by a new manager, in order.
		OpenManager();
		UClass* reread = NewLists();
		reread->LoadConfigDefaults(reread->PropertyData);
		EXPECT_EQ(Strings(reread, names), std::vector<std::string>({ "Zeta", "Alpha", "", "Mid", "Last" }));
		EXPECT_EQ(Ints(reread, counts), std::vector<int32_t>({ 5, -1 }));

		// A shorter list loses its other lines in the file; an emptied one all
		// of them, and the class's defaults follow.
		UObject* shorter = NewObjectOf(reread, "Shorter");
		SetStrings(shorter, names, { "Only" });
		SetInts(shorter, counts, {});
		ObjectSaveConfig(shorter);
		EXPECT_EQ(Ints(reread, counts), std::vector<int32_t>());
		OpenManager();
		std::string written = qetest::ReadFileBytes(System() / "QE-UnrealTournament.ini");
		size_t section = written.find("[TestPkg.Lists]\n");
		ASSERT_NE(section, std::string::npos) << written;
		std::string lines = written.substr(section, written.find("\n[", section + 1) - section);
		EXPECT_EQ(lines.find("Names=Only\n"), lines.rfind("Names="));
		EXPECT_EQ(lines.find("Counts="), std::string::npos) << lines;
		UClass* third = NewLists();
		third->LoadConfigDefaults(third->PropertyData);
		EXPECT_EQ(Strings(third, names), std::vector<std::string>({ "Only" }));
	}
}
