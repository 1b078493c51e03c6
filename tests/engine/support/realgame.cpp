/*
 * Keeps a package manager over a scratch copy of the real game folder, built by the first Start
 * and reused by later ones. TryStart and TryPrepare run work on the game and turn a standard
 * exception into false and a stored message. With a run-as id the process-wide running game points
 * at a member of this object, so the destructor has to point it elsewhere.
 */
#include "realgame.h"
#include "native/nativeinstall.h"

#include "core/runninggame.h"

#include "gamelaunch.h"

#include "native/nativeclasses.h"
#include "vm/scriptruntime.h"

#include "gamedata.h"

#include <exception>

namespace enginetest
{
	RealGame::RealGame(const std::filesystem::path& realGameFolder) : scratch(realGameFolder)
	{
	}

	// The manager goes before the copy it works in.
	RealGame::~RealGame()
	{
		if (manager && &RunningGame() == &runningAs)
			SetRunningGame(&manager->GetLaunchInfo());
		manager.reset();
	}

	std::unique_ptr<RealGame> RealGame::FromGameData()
	{
		auto real = qetest::UnrealTournamentFolder();
		if (!real)
			return nullptr;
		return std::make_unique<RealGame>(*real);
	}

	PackageManager& RealGame::Start()
	{
		if (!manager)
		{
			InstallScriptRuntime();
			InstallNativeSubsystem();
			InstallNativeClasses();
			manager = std::make_unique<PackageManager>(UT469dLaunch(GameFolder()));
			if (!runAs.empty())
			{
				// The manager is already built from its own launch record, so the changed
				// executable name reaches only this copy.
				runningAs = manager->GetLaunchInfo();
				runningAs.GameExecutableName = runAs;
				SetRunningGame(&runningAs);
			}
		}
		return *manager;
	}

	bool RealGame::TryStart(const std::function<void(PackageManager&)>& then)
	{
		try
		{
			PackageManager& started = Start();
			if (then)
				then(started);
			return true;
		}
		catch (const std::exception& e)
		{
			error = e.what();
			return false;
		}
	}

	bool RealGame::TryPrepare(const std::function<void(RealGame&)>& prepare)
	{
		try
		{
			prepare(*this);
			return true;
		}
		catch (const std::exception& e)
		{
			error = e.what();
			return false;
		}
	}
}
