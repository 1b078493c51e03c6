// ctest-program: own
// ctest-labels: gamedata
// The real Core and Engine packages loaded whole while their scripts are parsed
// in the background, then each script parsed again on the main thread: the
// same statements either way. Its own program, so that the thread sanitizer
// build can run it: the loading thread and the parsing thread share the jobs,
// the operands and the code.
#include "native/nativeclasses.h"
#include "native/nativeinstall.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/ufield.h"
#include "vm/backgroundparse.h"
#include "vm/bytecode.h"
#include "vm/expressionprinter.h"
#include "vm/nativefunctions.h"
#include "vm/scriptruntime.h"

#include "gamedata.h"
#include "gamelaunch.h"
#include "realgame.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
	std::vector<std::string> Printed(const Bytecode& code)
	{
		std::vector<std::string> lines;
		for (Expression* statement : code.Statements)
			lines.push_back(PrintPrettyExpression::ToString(statement));
		return lines;
	}

	TEST(BackgroundParseReal, CoreAndEngineParseAsOnTheMainThread)
	{
		std::unique_ptr<enginetest::RealGame> real = enginetest::RealGame::FromGameData();
		if (!real)
			QE_GAMEDATA_UNAVAILABLE();
		InstallScriptRuntime();
		InstallNativeSubsystem();
		InstallNativeClasses();
		BackgroundParse::SetEnabled(true);
		NativeFunctions::FunctionTable() = Array<UFunction*>();

		const std::filesystem::path game = real->GameFolder();
		PackageManager manager(enginetest::UT469dLaunch(game));
		manager.AddPackageFile("Core", (game / "System" / "Core.u").string());
		manager.AddPackageFile("Engine", (game / "System" / "Engine.u").string());
		const uint64_t handedOverBefore = BackgroundParse::ScriptsHandedOver();
		std::vector<Package*> packages;
		for (const char* name : { "Core", "Engine" })
		{
			Package* package = manager.GetPackage(NameString(name), NameString());
			package->LoadAllObjects();
			packages.push_back(package);
		}
		const uint64_t handedOver = BackgroundParse::ScriptsHandedOver() - handedOverBefore;

		uint64_t scripts = 0;
		uint64_t statements = 0;
		for (Package* package : packages)
		{
			for (UObject* object : package->objects)
			{
				UStruct* s = object ? UObject::TryCast<UStruct>(object) : nullptr;
				if (!s || s->Code.Count == 0)
					continue;
				SCOPED_TRACE(s->GetPathName());
				ASSERT_NE(s->Bytecode, nullptr);
				Bytecode again(s->Code, package);
				std::vector<std::string> lines = Printed(*s->Bytecode);
				EXPECT_EQ(lines, Printed(again));
				// The map from code offsets finds the same statements.
				for (uint64_t i = 0; i < again.Statements.Count; i++)
				{
					const int32_t offset = again.StatementOffset(int64_t(i));
					EXPECT_EQ(s->Bytecode->StatementOffset(int64_t(i)), offset);
					if (offset >= 0)
					{
						EXPECT_EQ(s->Bytecode->StatementIndexAt(uint16_t(offset)), int64_t(i));
					}
				}
				scripts++;
				statements += lines.size();
			}
		}
		// Every script of the two packages went through the background, and
		// there are thousands.
		EXPECT_EQ(handedOver, scripts);
		EXPECT_GE(scripts, 1500u);
		EXPECT_GE(statements, 10000u);
	}
}
