// ctest-labels: gamedata
#include "native/nativeclasses.h"
#include "app/engineinstall.h"

#include "package/package.h"
#include "package/packagemanager.h"

#include "gamedata.h"
#include "gamelaunch.h"
#include "scratchgame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
	// The class exports of a package file: class name -> super class name
	// ("None" for none).
	std::map<std::string, std::string> ClassExports(Package* package)
	{
		std::map<std::string, std::string> classes;
		for (uint64_t i = 0; i < package->exports.Count; i++)
		{
			const ExportTableEntry& entry = package->exports[i];
			if (entry.ClassRef != 0)
				continue;
			std::string super = "None";
			if (entry.SuperRef > 0)
				super = package->GetName(package->GetExport(entry.SuperRef - 1).ObjectName).ToString();
			else if (entry.SuperRef < 0)
				super = package->GetName(package->GetImport(entry.SuperRef)->ObjectName).ToString();
			classes[NameString(package->GetName(entry.ObjectName)).ToString()] = super;
		}
		return classes;
	}

	class GameClasses : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			InstallEngineSubsystems();
			InstallNativeClasses();
		}
		void TearDown() override { PackageManager::InstallNativeClassRegistrar(nullptr); }
	};

	// Unreal Tournament's own packages define every class that the engine
	// registers for them, with the registered super class; only the engine's
	// own device classes are missing, and opening Engine adds them.
	TEST_F(GameClasses, TheGamesPackagesDefineTheRegisteredClasses)
	{
		QE_REQUIRE_GAMEDATA(data);
		qetest::ScratchGameFolder scratch(data);
		const std::filesystem::path game = scratch.GameFolder();
		const GameLaunchInfo info = enginetest::UT469dLaunch(game);
		PackageManager manager(info);

		const std::set<std::string> engineOwn = { "QuorvelRenderDevice", "QuorvelAudioDevice", "QuorvelNetworkDevice", "QuorvelClient" };
		const char* packages[] = { "Core", "Engine", "IpDrv" };
		int checked = 0;
		for (const char* packageName : packages)
		{
			SCOPED_TRACE(packageName);
			const std::string path = (game / "System" / (std::string(packageName) + ".u")).string();

			// The file as it is: opened without any registered class.
			std::map<std::string, std::string> fileClasses;
			uint64_t exportsInFile = 0;
			{
				PackageManager::InstallNativeClassRegistrar(nullptr);
				PackageManager plain(info);
				Package* file = NewPackage(&plain, NameString(packageName), path);
				fileClasses = ClassExports(file);
				exportsInFile = file->exports.Count;
				InstallEngineSubsystems();
				InstallNativeClasses();
			}

			// A registered class the file defines has the super class the file
			// gives it; one it lacks is appended, in registry order.
			std::vector<std::string> missing;
			for (const auto& [key, entry] : manager.nativeClasses)
			{
				if (!(entry.Package == packageName))
					continue;
				checked++;
				auto it = fileClasses.find(key.ToString());
				if (it == fileClasses.end())
					missing.push_back(key.ToString());
				else
					EXPECT_EQ(it->second, entry.Super.ToString()) << key.ToString();
			}
			for (const std::string& name : engineOwn)
			{
				bool isMissing = std::find(missing.begin(), missing.end(), name) != missing.end();
				EXPECT_EQ(isMissing, std::string(packageName) == "Engine") << name;
			}

			Package* package = NewPackage(&manager, NameString(packageName), path);
			ASSERT_EQ(package->exports.Count, exportsInFile + missing.size());
			EXPECT_EQ(package->objects.size(), package->exports.Count);
			std::map<std::string, std::string> classes = ClassExports(package);
			for (size_t i = 0; i < missing.size(); i++)
			{
				const ExportTableEntry& entry = package->exports[exportsInFile + i];
				const NativeClassEntry& native = manager.nativeClasses.at(NameString(missing[i]));
				EXPECT_EQ(package->GetName(entry.ObjectName).ToString(), missing[i]);
				EXPECT_EQ(entry.ClassRef, 0);
				EXPECT_EQ(entry.OuterRef, 0);
				EXPECT_EQ(entry.ObjectFlags, 0x4000000);
				EXPECT_EQ(entry.SerialSize, 0);
				// The super reference, when the package has one for the super class,
				// names the registered super class.
				if (entry.SuperRef != 0 || native.Super.IsNone())
				{
					EXPECT_EQ(classes.at(missing[i]), native.Super.ToString()) << missing[i];
				}
			}
		}
		// Core 27, Engine 98, IpDrv 3.
		EXPECT_EQ(checked, 128);
	}
}
