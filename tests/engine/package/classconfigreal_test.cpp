// ctest-labels: gamedata
// The class defaults of the real script packages against the real ini and
// localisation files, on a scratch copy of the game folder: for every class
// that loads and every configuration property whose key the game's ini names,
// the default holds the ini's value converted by the type rules; the same for
// localised properties and the .int files. The files are read by awk, not by
// the engine's ini reader.
#include "gamelaunch.h"
#include "native/nativeinstall.h"
#include "scriptpackages.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include "package/objectproperties.h"
#include "package/properties.h"
#include "package/ufield.h"
#include "package/uproperty.h"
#include "package/scriptarray.h"
#include "native/nativeclasses.h"
#include "vm/scriptruntime.h"
#include "gamedata.h"
#include "packagefixture.h"
#include "scratch.h"
#include "scratchgame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
	constexpr uint32_t Config = 0x4000;
	constexpr uint32_t Localized = 0x8000;
	constexpr uint32_t GlobalConfig = 0x40000;

	std::string Lower(std::string text)
	{
		std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
		return text;
	}

	// The first value of every key of an ini-format file, by "section\nkey" in
	// lower case, as awk reads the lines: CR and blanks at the ends removed,
	// comments skipped, the key ends at the first "=" (blanks before it cut),
	// the value starts after the blanks that follow it.
	using IniEntries = std::map<std::string, std::string>;
	// Every value of every key, in the order of the lines.
	using IniLists = std::map<std::string, std::vector<std::string>>;

	IniLists ReadIniLists(const fs::path& file)
	{
		IniLists entries;
		if (!fs::exists(file))
			return entries;
		std::string program =
			"{ sub(/\\r$/, \"\"); sub(/^[ \\t]+/, \"\"); sub(/[ \\t]+$/, \"\") } "
			"/^;/ || /^\\/\\// { next } "
			"/^\\[.*\\]$/ { section = substr($0, 2, length($0) - 2); next } "
			"index($0, \"=\") > 1 { key = substr($0, 1, index($0, \"=\") - 1); sub(/[ \\t]+$/, \"\", key); "
			"value = substr($0, index($0, \"=\") + 1); sub(/^[ \\t]+/, \"\", value); "
			"printf \"%s\\t%s\\t%s\\n\", section, key, value }";
		qetest::CommandResult result = qetest::RunCommand("awk '" + program + "' '" + file.string() + "'", "");
		EXPECT_EQ(result.status, 0) << file;
		std::istringstream lines(result.output);
		std::string line;
		while (std::getline(lines, line))
		{
			size_t first = line.find('\t');
			size_t second = line.find('\t', first + 1);
			if (first == std::string::npos || second == std::string::npos)
				continue;
			std::string id = Lower(line.substr(0, first)) + "\n" + Lower(line.substr(first + 1, second - first - 1));
			entries[id].push_back(line.substr(second + 1));
		}
		return entries;
	}

	// The first value of every key.
	IniEntries ReadIniEntries(const fs::path& file)
	{
		IniEntries entries;
		for (const auto& [id, values] : ReadIniLists(file))
			entries.emplace(id, values.front());
		return entries;
	}

	// One manager for the program: the native-function table is process-wide.
	struct LoadedGame
	{
		std::unique_ptr<qetest::ScratchGameFolder> Scratch;
		std::unique_ptr<PackageManager> Manager;
		std::vector<Package*> Loaded;
		IniEntries SystemIni;
		IniLists SystemIniLists;
		IniEntries UserIni;
		std::map<std::string, IniEntries> IntFiles; // by package name in lower case
	};
	LoadedGame* Game = nullptr;

	class ClassConfigReal : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			auto real = qetest::UnrealTournamentFolder();
			if (!real)
				return;
			Game = new LoadedGame;
			Game->Scratch = std::make_unique<qetest::ScratchGameFolder>(*real);
			fs::path system = Game->Scratch->SystemFolder();

			// Engine.Engine declares MD5Ignore a configuration array of strings;
			// the game's Default.ini leaves it out. A player's ini lists one
			// package a line.
			std::ofstream(system / "Default.ini", std::ios::app) << "\r\n[Engine.Engine]\r\nMD5Ignore=Botpack\r\nMD5Ignore=\r\nmd5ignore=UWindow\r\n";

			InstallScriptRuntime();
			InstallNativeSubsystem();
			InstallNativeClasses();
			GameLaunchInfo info = enginetest::UT469dLaunch(Game->Scratch->GameFolder());
			Game->Manager = std::make_unique<PackageManager>(info);
			PackageManager& manager = *Game->Manager;

			// The game has no UnrealTournament.ini and User.ini: the defaults stand in.
			Game->SystemIni = ReadIniEntries(system / "Default.ini");
			Game->SystemIniLists = ReadIniLists(system / "Default.ini");
			Game->UserIni = ReadIniEntries(system / "DefUser.ini");
			for (const auto& entry : fs::directory_iterator(system))
			{
				if (entry.path().extension() == ".int")
					Game->IntFiles[Lower(entry.path().stem().string())] = ReadIniEntries(entry.path());
			}

			// The script packages whose imports all exist, Core and Engine first.
			enginetest::ScriptPackages packages = enginetest::LoadScriptPackages(manager, Game->Scratch->GameFolder());
			for (const enginetest::ScriptPackageLoad& load : packages.Loads)
			{
				if (load.Loaded)
					Game->Loaded.push_back(load.Loaded);
				else
					std::cout << "could not load " << load.Name << ": " << load.Error << "\n";
			}
		}

		void SetUp() override
		{
			if (!Game)
				QE_GAMEDATA_UNAVAILABLE();
		}

		template<typename Visit>
		void ForEachClass(Visit&& visit)
		{
			for (Package* package : Game->Loaded)
			{
				for (UObject* object : package->objects)
				{
					if (UClass* cls = UObject::TryCast<UClass>(object))
						visit(package, cls);
				}
			}
		}

		// The ini text of one element as the game's own files give it; empty
		// when the file has no value for it.
		static std::string Lookup(const IniEntries& entries, const std::string& section, const std::string& key)
		{
			auto it = entries.find(Lower(section) + "\n" + Lower(key));
			return it != entries.end() ? it->second : std::string();
		}
	};

	// The class among cls and its bases that declares the property.
	UClass* DeclaringClass(UClass* cls, UProperty* property)
	{
		for (UClass* c = cls; c; c = c->SuperClass())
		{
			bool found = false;
			c->ForEachChild([&](UField* child) { found = found || child == property; });
			if (found)
				return c;
		}
		return nullptr;
	}

	std::string KeyOf(UProperty* property, int32_t element)
	{
		return property->ArrayDimension > 1 ? property->Name.ToString() + "[" + std::to_string(element) + "]" : property->Name.ToString();
	}

	int32_t Atoi(const std::string& text)
	{
		errno = 0;
		long long value = std::strtoll(text.c_str(), nullptr, 10);
		return int32_t(std::clamp<long long>(value, INT_MIN, INT_MAX));
	}

	// Whether the value holds what the text gives under the type rules; a text
	// that leaves the value as the package stored it (an unknown enumeration
	// name, a class of a missing package) is not checked: *checked stays false.
	bool Matches(PackageManager& manager, UProperty* property, const void* value, const std::string& text, bool& checked, bool member = false)
	{
		checked = true;
		if (UByteProperty* byteProperty = UObject::TryCast<UByteProperty>(property))
		{
			uint8_t actual = *static_cast<const uint8_t*>(value);
			if (!text.empty() && text[0] >= '0' && text[0] <= '9')
				return actual == uint8_t(Atoi(text) & 0xFF);
			std::string name = text.empty() && member ? std::string("None") : text;
			if (byteProperty->Enum)
			{
				for (uint64_t i = 0; i < byteProperty->Enum->Names.Count; i++)
				{
					if (CaseInsensitiveEquals(byteProperty->Enum->Names[i].ToString(), name))
						return actual == uint8_t(i);
				}
			}
			checked = false;
			return true;
		}
		if (UObject::TryCast<UIntProperty>(property))
			return *static_cast<const int32_t*>(value) == Atoi(text);
		if (UObject::TryCast<UFloatProperty>(property))
			return *static_cast<const float*>(value) == float(std::strtod(text.c_str(), nullptr));
		if (UObject::TryCast<UNameProperty>(property))
			return *static_cast<const NameString*>(value) == NameString(text);
		if (UObject::TryCast<UStrProperty>(property) || UObject::TryCast<UStringProperty>(property))
			return *static_cast<const std::string*>(value) == text;
		if (UBoolProperty* boolProperty = UObject::TryCast<UBoolProperty>(property))
		{
			std::string lower = Lower(text);
			return boolProperty->GetBool(value) == (lower == "1" || lower == "true" || lower == "yes");
		}
		if (UObject::TryCast<UClassProperty>(property))
		{
			size_t dot = text.find('.');
			if (dot == std::string::npos || !manager.HasPackage(NameString(text.substr(0, dot))))
			{
				checked = false;
				return true;
			}
			return *static_cast<UObject* const*>(value) == manager.FindClass(NameString(text));
		}
		if (UStructProperty* structProperty = UObject::TryCast<UStructProperty>(property))
		{
			std::map<NameString, std::string> fields = UClass::ParseStructValue(text);
			bool all = true;
			for (UProperty* m : structProperty->Struct->Properties)
			{
				auto field = fields.find(m->Name);
				bool memberChecked = false;
				all = all && Matches(manager, m, static_cast<const uint8_t*>(value) + m->DataOffset, field != fields.end() ? field->second : std::string(), memberChecked, true);
			}
			return all;
		}
		checked = false;
		return true;
	}

	TEST_F(ClassConfigReal, ConfigurationDefaultsAreTheIniValues)
	{
		PackageManager& manager = *Game->Manager;
		size_t checked = 0;
		std::set<std::string> sections;
		ForEachClass([&](Package* package, UClass* cls) {
			// The classes that a package lacks and the engine adds take the ini
			// values too.
			for (UProperty* property : cls->Properties)
			{
				if (!(property->PropertyFlags & (Config | GlobalConfig)))
					continue;
				UClass* owner = cls;
				if (property->PropertyFlags & GlobalConfig)
					owner = DeclaringClass(cls, property);
				ASSERT_NE(owner, nullptr) << cls->Name.ToString() << "." << property->Name.ToString();
				const IniEntries* entries = nullptr;
				if (owner->ConfigName.IsNone() || owner->ConfigName == "System" || owner->ConfigName == "UnrealTournament")
					entries = &Game->SystemIni;
				else if (owner->ConfigName == "User")
					entries = &Game->UserIni;
				else
					continue; // an ini file that the game data does not have
				std::string section = owner->Package->GetPackageName().ToString() + "." + owner->Name.ToString();

				for (int32_t i = 0; i < std::max(property->ArrayDimension, 1); i++)
				{
					std::string text = Lookup(*entries, section, KeyOf(property, i));
					if (text.empty())
						continue;
					const void* value = cls->PropertyData.ValueRef(property->DataOffset + uint64_t(i) * property->GetElementStride(), property->Size());
					bool compared = false;
					bool same = Matches(manager, property, value, text, compared);
					EXPECT_TRUE(same) << package->GetPackageName().ToString() << "." << cls->Name.ToString() << " [" << section << "] "
									  << KeyOf(property, i) << "=" << text << " gave " << property->ValueToString(const_cast<void*>(value));
					if (compared)
					{
						checked++;
						sections.insert(section);
					}
				}
			}
		});
		std::cout << "compared " << checked << " configuration values in " << sections.size() << " sections:";
		for (const std::string& section : sections)
			std::cout << " " << section;
		std::cout << "\n";
		// Engine.Input, Engine.PlayerPawn, IpDrv.TcpNetDriver and more are in the loaded packages.
		EXPECT_GT(checked, 100u);
		EXPECT_GE(sections.size(), 8u);
	}

	TEST_F(ClassConfigReal, LocalisedDefaultsAreTheIntFileTexts)
	{
		PackageManager& manager = *Game->Manager;
		size_t checked = 0;
		ForEachClass([&](Package* package, UClass* cls) {
			auto file = Game->IntFiles.find(Lower(package->GetPackageName().ToString()));
			if (file == Game->IntFiles.end() || package->exports[uint64_t(cls->ExportIndex)].SerialSize <= 0)
				return;
			for (UProperty* property : cls->Properties)
			{
				// A property that is also configured reads the ini.
				if (!(property->PropertyFlags & Localized) || (property->PropertyFlags & (Config | GlobalConfig)))
					continue;
				for (int32_t i = 0; i < std::max(property->ArrayDimension, 1); i++)
				{
					std::string text = Lookup(file->second, cls->Name.ToString(), KeyOf(property, i));
					if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
						text = text.substr(1, text.size() - 2);
					if (text.empty())
						continue;
					const void* value = cls->PropertyData.ValueRef(property->DataOffset + uint64_t(i) * property->GetElementStride(), property->Size());
					bool compared = false;
					bool same = Matches(manager, property, value, text, compared);
					EXPECT_TRUE(same) << package->GetPackageName().ToString() << "." << cls->Name.ToString() << " " << KeyOf(property, i)
									  << "=" << text << " gave " << property->ValueToString(const_cast<void*>(value));
					if (compared)
						checked++;
				}
			}
		});
		std::cout << "compared " << checked << " localised values\n";
		EXPECT_GT(checked, 30u);
	}

	TEST_F(ClassConfigReal, SavedConfigurationReachesTheIniAndTheLoadedSubclasses)
	{
		PackageManager& manager = *Game->Manager;
		UClass* console = manager.FindClass("Engine.Console");
		ASSERT_NE(console, nullptr);
		ASSERT_TRUE(console->ClassFlags & ClassFlag::Config);
		// HistoryTop is a global configuration value of Console: every loaded
		// subclass follows what the class saves.
		UIntProperty* top = UObject::Cast<UIntProperty>(console->GetProperty("HistoryTop"));
		ASSERT_TRUE(top->PropertyFlags & GlobalConfig);
		int32_t& value = *static_cast<int32_t*>(console->PropertyData.ValueRef(top->DataOffset, 4));
		int32_t was = value;
		value = was + 5;
		ObjectStaticSaveConfig(console);
		NameString ini = console->ConfigName.IsNone() ? NameString("system") : console->ConfigName;
		EXPECT_EQ(manager.GetIniValue(ini, "Engine.Console", "HistoryTop"), std::to_string(was + 5));

		size_t subclasses = 0;
		ForEachClass([&](Package*, UClass* cls) {
			for (UClass* c = cls->SuperClass(); c; c = c->SuperClass())
			{
				if (c != console)
					continue;
				EXPECT_EQ(*static_cast<int32_t*>(cls->PropertyData.ValueRef(top->DataOffset, 4)), was + 5) << cls->Name.ToString();
				subclasses++;
				break;
			}
		});
		EXPECT_GT(subclasses, 0u);
		value = was;
		ObjectStaticSaveConfig(console);
	}

	std::vector<std::string> Strings(const ScriptArray& array)
	{
		std::vector<std::string> values;
		for (uint64_t i = 0; i < array.Count; i++)
			values.push_back(*static_cast<const std::string*>(array.Element(i)));
		return values;
	}

	// The configuration arrays of the loaded classes hold every line of their
	// key, in order: Engine.Engine's MD5Ignore among them.
	TEST_F(ClassConfigReal, ConfigurationArraysHoldEveryLineOfTheirKey)
	{
		size_t arrays = 0;
		size_t elements = 0;
		ForEachClass([&](Package* package, UClass* cls) {
			for (UProperty* property : cls->Properties)
			{
				UArrayProperty* array = UObject::TryCast<UArrayProperty>(property);
				if (!array || !(property->PropertyFlags & Config) || !(cls->ConfigName.IsNone() || cls->ConfigName == "System"))
					continue;
				std::string section = package->GetPackageName().ToString() + "." + cls->Name.ToString();
				auto lines = Game->SystemIniLists.find(Lower(section) + "\n" + Lower(property->Name.ToString()));
				if (lines == Game->SystemIniLists.end())
					continue;
				const ScriptArray& value = *static_cast<const ScriptArray*>(cls->PropertyData.ValueRef(property->DataOffset, property->Size()));
				if (!UObject::TryCast<UStrProperty>(value.ElementProperty))
					continue;
				EXPECT_EQ(Strings(value), lines->second) << section << " " << property->Name.ToString();
				arrays++;
				elements += lines->second.size();
			}
		});
		std::cout << "compared " << arrays << " configuration arrays with " << elements << " elements\n";
		EXPECT_GE(arrays, 1u);
		EXPECT_GE(elements, 3u);
	}

	// Every key that the game's Default.ini repeats (EditPackages of
	// Editor.EditorEngine, ServerActors and ServerPackages of
	// Engine.GameEngine, Paths and Suppress of Core.System, ...) read by a class
	// of that section that declares it a configuration array of strings.
	TEST_F(ClassConfigReal, RepeatedKeysOfTheDefaultIniLoadAsArrays)
	{
		PackageManager& manager = *Game->Manager;
		std::map<std::string, Package*> packages;
		size_t keys = 0;
		size_t elements = 0;
		bool editPackages = false;
		for (const auto& [id, values] : Game->SystemIniLists)
		{
			size_t newline = id.find('\n');
			std::string section = id.substr(0, newline);
			size_t dot = section.find('.');
			if (values.size() < 2 || dot == std::string::npos)
				continue;
			Package*& package = packages[section.substr(0, dot)];
			if (!package)
				package = NewPackageFromStrings(&manager, section.substr(0, dot).c_str(), "");
			UClass* cls = GC::New<UClass>(NameString(section.substr(dot + 1)), nullptr, ObjectFlags(0));
			cls->Package = package;
			UArrayProperty* property = GC::New<UArrayProperty>(NameString(id.substr(newline + 1)), nullptr, ObjectFlags(0));
			property->Inner = GC::New<UStrProperty>(property->Name, nullptr, ObjectFlags(0));
			property->PropertyFlags = Config;
			cls->Properties.Add(property);
			cls->StructSize = property->Size();
			cls->Alignment = 8;
			cls->PropertyData.Init(cls);
			cls->LoadConfigDefaults(cls->PropertyData);

			EXPECT_EQ(Strings(*static_cast<ScriptArray*>(cls->PropertyData.Data)), values) << id;
			keys++;
			elements += values.size();
			editPackages = editPackages || id == "editor.editorengine\neditpackages";
		}
		std::cout << "compared " << keys << " repeated keys with " << elements << " values\n";
		EXPECT_TRUE(editPackages);
		EXPECT_GE(keys, 5u);
		EXPECT_GE(elements, 60u);
	}
}
