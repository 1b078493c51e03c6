// libFuzzer entry point over the script bytecode reader. The input's first
// byte chooses the game whose token set is read (bits 0-1: Unreal Tournament,
// Unreal 227, the first and the second Harry Potter title) and the package
// version (bits 2-3: the package's own, 61, 64 or 68); the rest is one
// function's script in its in-memory form, read against the real Core package
// of the game data, whose objects and names the references resolve to (every
// object of Core is loaded first, so an input only reads). Reading must give
// the statements or an error; then every statement prints and the offset map
// and statement look-ups answer. Built and run by tools/fuzz.

#include "fuzzgame.h"
#include "fuzzsupport.h"

#include "core/runninggame.h"
#include "native/nativeclasses.h"
#include "native/nativeinstall.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "vm/bytecode.h"
#include "vm/expressionprinter.h"
#include "vm/vminstall.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace
{
	struct World
	{
		Package* core = nullptr;
		int32_t ownVersion = 0;
		GameLaunchInfo games[4];

		World()
		{
			InstallNativeSubsystem();
			InstallVmSubsystem();
			InstallNativeClasses();
			PackageManager& manager = fuzz::Manager();
			try
			{
				core = manager.GetPackage("Core");
				core->LoadAllObjects();
			}
			catch (const std::exception& e)
			{
				std::fprintf(stderr, "Core did not load: %s\n", e.what());
				std::exit(1);
			}
			ownVersion = core->version;
			games[0] = manager.GetLaunchInfo();
			games[1] = games[0];
			games[1].GameExecutableName = "Unreal";
			games[1].GameName = "Unreal";
			games[1].EngineVersion = 227;
			games[1].MajorPatch = 227;
			games[1].MinorPatch = 11;
			games[2] = games[0];
			games[2].GameExecutableName = "HP";
			games[2].GameName = "Harry Potter";
			games[3] = games[0];
			games[3].GameExecutableName = "Game";
			games[3].GameName = "Harry Potter II";
		}
	};

	World* world = nullptr;
}

// Core loads before the first input, outside its time limit.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	world = new World;
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
		return 0;
	fuzz::LogScope log;
	static const int32_t versions[] = { 0, 61, 64, 68 };
	uint8_t control = data[0];
	int32_t version = versions[(control >> 2) & 3];
	world->core->version = version ? version : world->ownVersion;
	SetRunningGame(&world->games[control & 3]);

	try
	{
		Bytecode code(data + 1, uint32_t(size - 1), world->core);
		for (Expression* statement : code.Statements)
			PrintPrettyExpression::ToString(statement);
		for (const auto& [offset, node] : code.OffsetMap)
		{
			int64_t index = code.StatementIndexAt(offset);
			if (index >= int64_t(code.Statements.Count))
				std::abort();
			if (index >= 0)
				code.StatementOffset(index);
		}
		code.FindLabel("Begin");
	}
	catch (const std::exception& e)
	{
		fuzz::Report(e);
	}

	world->core->version = world->ownVersion;
	SetRunningGame(&world->games[0]);
	return 0;
}
