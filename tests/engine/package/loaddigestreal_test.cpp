// ctest-labels: gamedata
// Every package of the game data loaded whole, written out as text (each
// export's name, class, outer and flags, its property values, and for script
// structs their code and parsed expression trees) and hashed per package. The
// stored digests were taken from the loader before its reading was reworked:
// whatever the loader does to go faster, it must build the same objects.
#include "level/levelinstall.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/scriptprescan.h"
#include "package/uproperty.h"
#include "package/ufield.h"
#include "vm/backgroundparse.h"
#include "vm/bytecode.h"
#include "vm/nativefunctions.h"
#include "vm/expressionprinter.h"

#include "gamedata.h"
#include "gamepackagefiles.h"
#include "realgame.h"
#include "scriptpackages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>

namespace
{
	std::string FirstLine(const std::string& text)
	{
		return text.substr(0, text.find('\n'));
	}

	uint64_t Fnv1a(const std::string& text)
	{
		uint64_t hash = 14695981039346656037ull;
		for (unsigned char c : text)
		{
			hash ^= c;
			hash *= 1099511628211ull;
		}
		return hash;
	}

	std::string Hex(uint64_t value)
	{
		char text[17];
		std::snprintf(text, sizeof(text), "%016llx", (unsigned long long)value);
		return text;
	}

	struct PackageDump
	{
		std::string Text;
		size_t Objects = 0;
		size_t Values = 0;
		size_t Trees = 0;
		// Structs with code.
		size_t Scripts = 0;
	};

	std::string NameOf(UObject* object)
	{
		return object ? object->GetPathName() : std::string("None");
	}

	void DumpValues(PackageDump& dump, const PropertyDataBlock& block)
	{
		UStruct* layout = block.Struct;
		if (!layout || !block.Data)
			return;
		for (uint64_t i = 0; i < layout->Properties.Count; i++)
		{
			UProperty* p = layout->Properties[i];
			for (int32_t e = 0; e < p->ArrayDimension; e++)
			{
				dump.Text += "  " + p->Name.ToString() + "[" + std::to_string(e) + "]=";
				try
				{
					void* value = block.ValueRef(p->DataOffset + uint64_t(e) * p->GetElementStride(), p->Size());
					dump.Text += p->ValueToString(value);
				}
				catch (const std::exception& ex)
				{
					dump.Text += "!" + FirstLine(ex.what());
				}
				dump.Text += "\n";
				dump.Values++;
			}
		}
	}

	void DumpStruct(PackageDump& dump, UStruct* s)
	{
		dump.Text += "  super " + NameOf(s->BaseStruct) + " size " + std::to_string(s->StructSize) + " align " + std::to_string(s->Alignment) +
			" code " + std::to_string(s->Code.Count) + " " + Hex(Fnv1a(std::string(reinterpret_cast<const char*>(s->Code.Data), s->Code.Count))) + "\n";
		for (uint64_t i = 0; i < s->Properties.Count; i++)
		{
			UProperty* p = s->Properties[i];
			dump.Text += "  property " + p->Name.ToString() + " at " + std::to_string(p->DataOffset) + " x" + std::to_string(p->ArrayDimension) + "\n";
		}
		if (!s->Bytecode)
			return;
		for (Expression* statement : s->Bytecode->Statements)
		{
			dump.Text += "  | " + PrintPrettyExpression::ToString(statement) + "\n";
			dump.Trees++;
		}
	}

	PackageDump Dump(Package* package)
	{
		PackageDump dump;
		for (uint64_t i = 0; i < package->objects.size(); i++)
		{
			UObject* object = package->objects[i];
			dump.Text += std::to_string(i) + " ";
			if (!object)
			{
				dump.Text += "(none)\n";
				continue;
			}
			dump.Objects++;
			dump.Text += NameOf(object) + " class " + NameOf(object->Class) + " flags " + std::to_string(uint32_t(object->Flags)) + "\n";
			if (UStruct* s = UObject::TryCast<UStruct>(object))
			{
				DumpStruct(dump, s);
				if (s->Code.Count > 0)
					dump.Scripts++;
			}
			DumpValues(dump, object->PropertyData);
		}
		return dump;
	}

	struct Expected
	{
		const char* Package;
		size_t Objects;
		const char* Digest;
	};

	// Taken with the loader that read each export with its own file read; those
	// of AmbModern, CTF, Coret_FX, Detail, FractalFX, PlayrShp, ShaneSky,
	// UTtech2 and XbpFX, which came with the data later, with the loader of
	// their day, the same in every way below.
	const Expected ExpectedDigests[] = {
		{ "AmbModern", 127, "c57bef3b9aae608a" },
		{ "Announcer", 39, "e3cfbb1247704f12" },
		{ "CTF", 117, "433c9457f8ea0beb" },
		{ "Core", 803, "17f45da022d6c973" },
		{ "Coret_FX", 96, "919fbd7422545bb5" },
		{ "Detail", 51, "d2ed48c326ea414c" },
		{ "DoorsMod", 62, "372ac9db4321a6cc" },
		{ "Engine", 5690, "e98e8654a34682e8" },
		{ "Fire", 111, "d6158b93ed83e878" },
		{ "FractalFX", 26, "1995a80862d1640e" },
		{ "GenFX", 255, "38c7bbe2c73c6b2c" },
		{ "IpDrv", 174, "01acc508d1cd8663" },
		{ "LadderFonts", 39, "b541461c1177326c" },
		{ "Logo", 10, "64be4d01251d4d80" },
		{ "Palettes", 168, "b7530460af464756" },
		{ "PlayrShp", 233, "9fd4f528322fa6fd" },
		{ "ShaneSky", 26, "f3ce53ba38752e0f" },
		{ "UBrowser", 2044, "58462e37ddc67566" },
		{ "UTBrowser", 102, "59e564641d14ed5a" },
		{ "UTtech2", 122, "be3d9e25daa967df" },
		{ "UWeb", 170, "724856a7b57f7424" },
		{ "UWindow", 3694, "ea221718a7c99817" },
		{ "UWindowFonts", 53, "b514b22ab3aad9fb" },
		// Needs the packages GenFluid and XFX, which the data lacks: the error
		// is what is compared.
		{ "XbpFX", 0, "cc74412eb90d761d" },
		{ "credits", 46, "65e2cbc9cffe6d4b" },
		{ "epiccustommodels", 31, "3f5dce7c7bf6afb3" },
	};

	// Scripts parsed in the background while the objects go on loading, or on
	// the main thread as each struct loads; their tokens walked by the loader,
	// or ahead on a thread of their own (racing the loads, or all walked
	// before the loads begin): the same objects every way.
	enum class Walks
	{
		ByTheLoader,
		Racing,
		AllAhead,
	};

	struct LoadWay
	{
		bool Background;
		Walks ScriptWalks;
	};

	class LoadDigest : public ::testing::TestWithParam<LoadWay>
	{
	protected:
		~LoadDigest() override
		{
			BackgroundParse::SetEnabled(true);
			ScriptPrescan::SetEnabled(prescanDefault);
		}

		const bool prescanDefault = ScriptPrescan::Enabled();
	};

	TEST_P(LoadDigest, EveryPackageLoadsToTheSameObjects)
	{
		std::unique_ptr<enginetest::RealGame> real = enginetest::RealGame::FromGameData();
		if (!real)
			QE_GAMEDATA_UNAVAILABLE();
		const bool background = GetParam().Background;
		const Walks walks = GetParam().ScriptWalks;
		BackgroundParse::SetEnabled(background);
		ScriptPrescan::SetEnabled(walks != Walks::ByTheLoader);
		const uint64_t handedOverBefore = BackgroundParse::ScriptsHandedOver();
		const uint64_t takenBefore = ScriptPrescan::ScriptsTaken();
		// The natives of a load before hold their indices process-wide.
		NativeFunctions::FunctionTable() = Array<UFunction*>();
		InstallLevelSubsystem();
		PackageManager& manager = real->Start();
		if (walks == Walks::AllAhead)
		{
			// Every package opened and its scripts walked before any loads.
			for (const auto& [name, path] : enginetest::GamePackageFiles(real->GameFolder()))
			{
				try
				{
					Package* package = manager.GetPackage(NameString(name), NameString());
					if (package->scriptPrescan)
						package->scriptPrescan->WaitUntilDone();
				}
				catch (const std::exception&)
				{
					// Its load fails below, and its error is what is compared.
				}
			}
		}
		enginetest::ScriptPackages scripts = enginetest::LoadScriptPackages(manager, real->GameFolder(), true);

		// The script packages and maps first, as the game loads them, then every
		// other package file (textures, sounds) that is not skipped.
		std::map<std::string, std::string> results;
		for (const enginetest::ScriptPackageLoad& load : scripts.Loads)
			results[load.Name] = load.Loaded ? std::string() : "!" + load.Error;
		for (const auto& [name, path] : enginetest::GamePackageFiles(real->GameFolder()))
		{
			if (results.count(name) || scripts.Skipped.count(name))
				continue;
			try
			{
				manager.GetPackage(NameString(name), NameString())->LoadAllObjects();
				results[name] = std::string();
			}
			catch (const std::exception& e)
			{
				results[name] = "!" + FirstLine(e.what());
				manager.pendingLoads = Array<UObject*>();
			}
		}

		std::map<std::string, PackageDump> dumps;
		size_t objects = 0, values = 0, trees = 0, scriptCount = 0;
		for (const auto& [name, error] : results)
		{
			PackageDump& dump = dumps[name];
			if (!error.empty())
			{
				dump.Text = error + "\n";
				continue;
			}
			dump = Dump(manager.GetPackage(NameString(name), NameString()));
			objects += dump.Objects;
			values += dump.Values;
			trees += dump.Trees;
			scriptCount += dump.Scripts;
		}
		std::cout << "dumped " << dumps.size() << " packages: " << objects << " objects, " << values << " property values, " << trees
				  << " statement trees\n";

		std::map<std::string, const Expected*> expected;
		for (const Expected& e : ExpectedDigests)
			expected[e.Package] = &e;
		std::filesystem::path dumpFolder = std::filesystem::temp_directory_path() / "qe-loaddigest";
		for (const auto& [name, dump] : dumps)
		{
			SCOPED_TRACE(name);
			std::string digest = Hex(Fnv1a(dump.Text));
			auto it = expected.find(name);
			if (it == expected.end())
			{
				ADD_FAILURE() << "no stored digest for package " << name << " (" << dump.Objects << " objects, digest " << digest << "): " << dump.Text.substr(0, 200);
				continue;
			}
			EXPECT_EQ(dump.Objects, it->second->Objects);
			if (digest != it->second->Digest)
			{
				// The dump, for a diff against one written by the older loader.
				std::filesystem::create_directories(dumpFolder);
				std::ofstream(dumpFolder / (name + ".txt")) << dump.Text;
				ADD_FAILURE() << "package " << name << " loads differently: digest " << digest << ", dump in " << (dumpFolder / (name + ".txt")).string();
			}
		}
		EXPECT_EQ(dumps.size(), std::size(ExpectedDigests));

		// What the digests cover: every package file of the data but those that
		// need a package it lacks (the maps among them), with thousands of
		// objects, values and trees.
		EXPECT_EQ(dumps.size(), enginetest::GamePackageFiles(real->GameFolder()).size() - scripts.Skipped.size());
		EXPECT_GE(objects, 14000u);
		EXPECT_GE(values, 250000u);
		EXPECT_GE(trees, 20000u);

		// The scripts went the way asked for: thousands of them through the
		// background, or none.
		const uint64_t handedOver = BackgroundParse::ScriptsHandedOver() - handedOverBefore;
		if (background)
			EXPECT_GE(handedOver, 2000u);
		else
			EXPECT_EQ(handedOver, 0u);

		// The tokens were walked the way asked for: with all walked ahead,
		// every script of the loads came from there (thousands); none without.
		const uint64_t taken = ScriptPrescan::ScriptsTaken() - takenBefore;
		std::cout << taken << " of " << scriptCount << " scripts taken walked ahead\n";
		EXPECT_GE(scriptCount, 2500u);
		if (walks == Walks::AllAhead)
		{
			EXPECT_EQ(taken, scriptCount);
		}
		else if (walks == Walks::ByTheLoader)
		{
			EXPECT_EQ(taken, 0u);
		}
	}

	INSTANTIATE_TEST_SUITE_P(EveryWay, LoadDigest,
		::testing::Values(LoadWay{ true, Walks::ByTheLoader }, LoadWay{ false, Walks::ByTheLoader }, LoadWay{ true, Walks::Racing },
			LoadWay{ true, Walks::AllAhead }),
		[](const ::testing::TestParamInfo<LoadWay>& info) {
			std::string name = info.param.Background ? "InTheBackground" : "OnTheMainThread";
			switch (info.param.ScriptWalks)
			{
			case Walks::ByTheLoader:
				return name;
			case Walks::Racing:
				return name + "WalkedAheadMeanwhile";
			case Walks::AllAhead:
				return name + "AllWalkedAhead";
			}
			return name;
		});
}
