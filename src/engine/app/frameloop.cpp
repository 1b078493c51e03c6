// The engine's run: start-up, the frame loop and shutdown.

#include "app/engine.h"
#include "deusex/windows.h"

#include "app/engineclasses.h"
#include "app/gamewindow.h"
#include "app/storyhooks.h"
#include "audio/audioclasses.h"
#include "core/endsignals.h"
#include "core/errors.h"
#include "core/logger.h"
#include "harrypotter/hp2frontend.h"
#include "level/persistentactors.h"
#include "level/actors.h"
#include "level/level.h"
#include "level/pawn.h"
#include "level/scriptevents.h"
#include "package/packagemanager.h"
#include "package/textures.h"
#include "render/renderclasses.h"
#include "render/rendersubsystem.h"

#include <algorithm>
#include <ctime>
#include <time.h>

namespace
{
	// The level time factor of a dilation: never above 25, never below 0.0025.
	float TickFactor(float zoneFactor, float dilation)
	{
		return std::max(0.0025f, std::min(25.0f, zoneFactor * dilation));
	}

	int64_t MonotonicMicroseconds()
	{
		timespec now = {};
		clock_gettime(CLOCK_MONOTONIC, &now);
		return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
	}

	std::tm LocalTimeNow()
	{
		std::time_t now = std::time(nullptr);
		std::tm local = {};
		localtime_r(&now, &local);
		return local;
	}
}

void Engine::Run()
{
	try
	{
		if (!StartRun())
			return;
		while (!IsQuitAsked())
			RunFrame();
		ShutdownRun();
	}
	catch (...)
	{
		// The error ends the run and goes on to the error window: the sounds
		// fall silent first instead of playing on under it.
		if (AudioDev)
		{
			try
			{
				AudioDev->SilenceSounds();
			}
			catch (...)
			{
				// The error on its way matters more.
			}
		}
		throw;
	}
}

bool Engine::StartRun()
{
	LogMessage("Tarnwick 1.11");
	LogMessage("Game: " + LaunchInfo.GameName + " (Version: " + LaunchInfo.VersionText + ")");
	LoadEngineSettings();
	LogMessage("Loaded Engine settings");
	LoadKeyBindings();
	LogMessage("Loaded key bindings");
	LogSystemFileHashes();

	// The second title's own front end chooses the save slot and the start
	// map; its working files of the persistent actors come from that slot.
	if (LaunchInfo.IsHP2())
	{
		if (LaunchInfo.Url.empty() && !HP2::RunFrontEnd())
			return false;
		PersistentActors::ResetWorkingFiles(*Packages);
	}

	OpenWindow();
	if (AudioDev)
		AudioDev->InitAudio();
	Renderer = std::make_unique<RenderSubsystem>(Window->GetRenderDevice());
	if (LaunchInfo.EngineVersion > 219 && !Client->StartupFullscreen)
		Viewport->bWindowsMouseAvailable() = true;
	Window->LockCursor();
	if (Packages->IsKlingonHonorGuard())
	{
		Array<std::string> intro;
		intro.Add("playavi");
		intro.Add("INTRO.AVI");
		intro.Add("N");
		PlayMovie(intro);
	}

	// An end signal need not wait for the maps to load.
	if (EndSignals::Pending() && IsQuitAsked())
		return true;
	if (!LaunchInfo.NoEntryMap)
		LoadEntryMap();
	if (EndSignals::Pending() && IsQuitAsked())
		return true;

	URL localMap = ParseTravelURL(Packages->GetIniValue("System", "URL", "LocalMap", ""));
	if (LaunchInfo.Url.empty())
		LoadMap(localMap, {});
	else
		LoadMap(URL::MakeRelative(localMap, URL(LaunchInfo.Url)), {});
	LoginPlayer();
	if (LaunchInfo.IsHP2())
	{
		// A continued slot, or "--loadgame": the save comes in at the next frame.
		const int32_t loadSlot = StorySave::GetLoadGameSlot();
		if (loadSlot >= 0)
			ClientTravel("?load=" + std::to_string(loadSlot), 0, false);
	}
	return true;
}

bool Engine::IsQuitAsked()
{
	if (!QuitRequested)
	{
		if (int signal = EndSignals::Pending())
		{
			LogMessage(std::string("Ending the run: ") + EndSignals::Name(signal) + " received");
			QuitRequested = true;
		}
	}
	return QuitRequested;
}

float Engine::CalcElapsedSeconds()
{
	int64_t now = SteadyMicroseconds ? SteadyMicroseconds() : MonotonicMicroseconds();
	if (LastFrameTime == 0)
		LastFrameTime = now;
	// A clock that went back reads as a huge unsigned step: one second.
	uint64_t difference = uint64_t(now) - uint64_t(LastFrameTime);
	LastFrameTime = now;
	float seconds = float(double(difference) / 1000000.0);
	return std::max(0.0f, std::min(1.0f, seconds));
}

void Engine::UpdateZoneTimeFactor()
{
	if (!LaunchInfo.IsUnreal227() || !Viewport)
		return;
	UPawn* player = UObject::TryCast<UPawn>(Viewport->Actor());
	if (!player)
		return;
	// A player without replication information or zone keeps the last factor.
	UPlayerReplicationInfo* info = UObject::TryCast<UPlayerReplicationInfo>(player->PlayerReplicationInfo());
	if (!info)
		return;
	UZoneInfo* zone = UObject::TryCast<UZoneInfo>(info->PlayerZone());
	if (!zone)
		return;
	ZoneTimeFactor = zone->ZoneTimeDilation<float>();
}

void Engine::SetLevelClock()
{
	std::tm local = LocalTimeOfDay ? LocalTimeOfDay() : LocalTimeNow();
	// The scripts read the date as a calendar date: the year in full, the
	// month counted from 1.
	LevelInfo->Year() = local.tm_year + 1900;
	LevelInfo->Month() = local.tm_mon + 1;
	LevelInfo->Day() = local.tm_mday;
	LevelInfo->DayOfWeek() = local.tm_wday;
	LevelInfo->Hour() = local.tm_hour;
	LevelInfo->Minute() = local.tm_min;
	LevelInfo->Second() = local.tm_sec;
	LevelInfo->Millisecond() = 0;
}

void Engine::RunFrame()
{
	const bool hp1 = LaunchInfo.IsHP1();
	const bool hp2 = LaunchInfo.IsHP2();
	const bool story = hp1 || hp2;
	const bool entryTicks = EntryLevel && EntryLevel != Level;

	UpdateZoneTimeFactor();
	const float S = CalcElapsedSeconds();
	float entryTime = EntryLevelInfo ? TickFactor(ZoneTimeFactor, EntryLevelInfo->TimeDilation()) * S : 0.0f;
	float D = LevelInfo ? TickFactor(ZoneTimeFactor, LevelInfo->TimeDilation()) * S : 0.0f;
	if (hp2)
		D *= HP1::Mods::GetTimeScale();
	RealTimeTotal += double(S);
	SetEngineRealTime(RealTimeTotal);

	auto advanceClocks = [&](float entryStep, float levelStep) {
		if (entryTicks && EntryLevelInfo)
			EntryLevelInfo->TimeSeconds() += entryStep;
		if (LevelInfo)
		{
			LevelInfo->TimeSeconds() += levelStep;
			Logger::Instance().SetTime(LevelInfo->TimeSeconds());
		}
	};
	if (!hp1)
		advanceClocks(entryTime, D);

	if (LevelInfo)
	{
		SetLevelClock();
		if (LaunchInfo.EngineVersion >= 436)
		{
			LevelInfo->bDropDetail() = false;
			LevelInfo->bAggressiveLOD() = false;
		}
	}

	TickInput(S);

	if (hp1)
	{
		HP1::Mods::UpdateCutsceneSkip(S);
		D *= HP1::Mods::GetTimeScale();
	}
	Paused = LevelInfo && !LevelInfo->Pauser().empty();
	bool levelTickHeld = false;
	if (hp1 && HP1::Mods::IsLevelTickPaused())
	{
		entryTime = 0.0f;
		D = 0.0f;
		levelTickHeld = true;
	}

	int subSteps = 1;
	float stepTime = D;
	if (hp1)
	{
		subSteps = HP1::Mods::GetSubStepCount(D);
		if (subSteps > 0)
		{
			entryTime /= float(subSteps);
			stepTime = D / float(subSteps);
		}
	}

	float frameLevelTime = 0.0f;
	for (int i = 0; i < subSteps; i++)
	{
		if (hp1)
			advanceClocks(entryTime, stepTime);
		Array<ExpressionValue> tickArgs;
		tickArgs.Add(ExpressionValue::FromFloat(stepTime));
		CallEvent(Console, EventName::Tick, std::move(tickArgs));
		if (i == 0 && story)
			HP1::Mods::TickFrame(S);
		if (!levelTickHeld)
		{
			if (entryTicks)
				EntryLevel->TickActors(entryTime, Paused);
			if (Level)
				Level->TickActors(stepTime, Paused);
		}
		if (story && Viewport && Viewport->Actor())
		{
			Array<ExpressionValue> flashArgs;
			flashArgs.Add(ExpressionValue::FromFloat(subSteps <= 1 ? S : stepTime));
			CallEventByName(Viewport->Actor(), NameString("ViewFlash"), std::move(flashArgs));
		}
		frameLevelTime += stepTime;

		bool waiting = (LevelInfo && !LevelInfo->NextURL().empty()) || !PendingTravelURL.Map.empty() || PendingTravelURL.HasOption("load") ||
			PendingTravelURL.HasOption("restart") || PendingSaveSlot != -2 || QuitRequested;
		if (!(hp1 && HP1::Mods::KeepSubStepping() && !waiting))
			break;
	}

	if (hp2 && StorySave::PerformQueuedSave())
		return;

	if (RootWindow)
		RootWindow->Tick(frameLevelTime);
	UpdateView();
	if (AudioDev)
	{
		AudioDev->SetViewport(Viewport);
		AudioDev->Update();
	}
	if (Window && Viewport)
	{
		Viewport->X = 0;
		Viewport->Y = 0;
		Viewport->SizeX = Window->GetPixelWidth();
		Viewport->SizeY = Window->GetPixelHeight();
	}
	if (Renderer)
		Renderer->DrawGame(frameLevelTime);

	ServeFrameRequests(frameLevelTime);
}

void Engine::ServeFrameRequests(float frameLevelTime)
{
	const bool story = LaunchInfo.IsHP1OrHP2();

	if (PendingSaveSlot != -2)
	{
		// A save that fails (a bad slot, a folder that cannot be written, a
		// full disk) costs the save, not the game.
		try
		{
			SaveGame(PendingSaveSlot, PendingSaveDescription);
		}
		catch (const std::exception& e)
		{
			LogMessage(std::string("Could not save game: ") + e.what());
			ShowPlayerMessage("Could not save game: " + ErrorMessageOf(e));
		}
		PendingSaveSlot = -2;
		PendingSaveDescription.clear();
	}

	if (!PendingPlayerMessages.empty() && Viewport && UObject::TryCast<UActor>(Viewport->Actor()))
	{
		const std::vector<std::string> messages = std::move(PendingPlayerMessages);
		PendingPlayerMessages.clear();
		for (const std::string& text : messages)
			ShowPlayerMessage(text);
	}

	if (LevelInfo && !LevelInfo->NextURL().empty())
	{
		LevelInfo->NextSwitchCountdown() -= frameLevelTime;
		if (LevelInfo->NextSwitchCountdown() <= 0.0f)
		{
			URL next(LevelInfo->NextURL());
			if (next.HasOption("restart"))
			{
				PendingTravelType = 2;
				LoadMap(URL(LevelInfo->LevelURL), Level->TravelInfo);
			}
			else if (LevelInfo->bNextItems())
			{
				PendingTravelType = 2;
				std::map<std::string, std::string> travelInfo = CollectTravelInfo(true);
				LoadMap(URL::MakeRelative(LevelInfo->LevelURL, next), travelInfo);
			}
			else
			{
				PendingTravelType = 0;
				LoadMap(URL::MakeRelative(LevelInfo->LevelURL, next), {});
			}
			LoginPlayer();
			if (story)
				LevelInfo->NextURL().clear();
		}
	}

	if (PendingTravelURL.HasOption("restart"))
	{
		LoadMap(URL(LevelInfo->LevelURL), Level->TravelInfo);
		LoginPlayer();
	}

	if (PendingTravelURL.HasOption("load"))
	{
		URL load = PendingTravelURL;
		// Nothing loaded (no save in the slot, or one that failed, told
		// there): the pawn that plays now is not possessed again.
		if (LoadSavedMap(load))
		{
			if (story)
				StoryGame::RefreshActorRegionLeaves();
			LoadGame();
		}
	}

	if (!PendingTravelURL.Map.empty())
	{
		URL travel = PendingTravelURL;
		LogMessage("Client travel to " + travel.ToString());
		std::map<std::string, std::string> travelInfo = CollectTravelInfo(PendingTravelItems);
		LoadMap(travel, travelInfo);
		LoginPlayer();
	}

	if (ReturnToEntry)
	{
		ReturnToEntry = false;
		if (EntryLevel && EntryLevel != Level)
			EnterEntryLevel();
	}
}

void Engine::SaveConfigurations()
{
	if (Packages->systemIniFromGame)
	{
		Client->SaveConfig();
		AudioDev->SaveConfig();
		RenderDev->SaveConfig();
	}
	Packages->SetIniValue("System", "Engine.QuorvelWindowSystem", "WindowSystem", WindowSystem);
	Packages->SaveIniFiles();
}

void Engine::ShutdownRun()
{
	LogMessage("Shutting down...");
	if (Window)
		Window->UnlockCursor();
	LogMessage("Saving configurations...");
	SaveConfigurations();
	LogMessage("Closing window...");
	InputWindow = {};
	ConsoleWindow = {};
	GameWindowPixelSize = nullptr;
	// The renderer draws through the window's device: it goes first, so
	// that nothing is left holding the device the window takes with it.
	Renderer.reset();
	Window.reset();
}
