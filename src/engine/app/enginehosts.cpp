/*
 * Connects the lower libraries to the running engine, which they reach through host interfaces.
 * One Hosts object implements them all; its overrides read an Engine member or forward to an
 * Engine method, and many give a neutral answer such as null or 0 while the object behind them
 * does not exist. InstallHosts creates that object and registers it with each library, together
 * with a few separate hooks. RemoveHosts withdraws the registrations before it frees the object,
 * because the libraries are given raw pointers.
 */
#include "app/enginehosts.h"

#include "app/engineclasses.h"
#include "app/gamewindow.h"
#include "app/mods/envautomation.h"
#include "app/mods/modframe.h"
#include "app/mods/modregistry.h"
#include "audio/audioclasses.h"
#include "deusex/windows.h"
#include "harrypotter/storyrenderhooks.h"
#include "render/renderhooks.h"
#include "render/rendersubsystem.h"
#include "level/actor.h"
#include "level/actors.h"
#include "level/playertickhooks.h"
#include "package/textures.h"

namespace
{
	// A free function because the texture hook takes a plain function pointer with no object
	// attached, which is why it finds the engine through Engine::Instance.
	float CurrentLevelTimeSeconds()
	{
		Engine* engine = Engine::Instance;
		if (!engine || !engine->LevelInfo)
			return 0.0f;
		return engine->LevelInfo->TimeSeconds();
	}

	// The renderer's seam for the first title's fix overlays.
	struct ModOverlayHooks : StoryRenderHooks
	{
		void DrawModOverlays(UCanvas* canvas) override { HP1::Mods::DrawOverlays(canvas); }
		void TakeScheduledShots(RenderDevice* device) override { HP1::EnvHooks::RunFrameHooks(device); }
	};

	// The static is built at the first call and lives until the program exits, so the pointer
	// given to RenderStoryHooks stays valid while it is installed.
	ModOverlayHooks& ModOverlays()
	{
		static ModOverlayHooks hooks;
		return hooks;
	}
}

double Engine::Hosts::EngineClock()
{
	// Real seconds added up by RunFrame, at most 1 per frame and without time dilation. With a
	// combined time factor of 0.5, a frame of 0.02 s adds 0.02 here but 0.01 to the level's
	// TimeSeconds.
	return engine->RealTimeTotal;
}

ULevel* Engine::Hosts::CurrentLevel()
{
	return engine->Level;
}

UActor* Engine::Hosts::ViewportActor()
{
	// PlayerActor repeats this lookup, so a change to how the player is found has to be made in
	// both.
	return engine->Viewport ? UObject::TryCast<UActor>(engine->Viewport->Actor()) : nullptr;
}

UActor* Engine::Hosts::ViewActor()
{
	return engine->ViewActor;
}

UActor* Engine::Hosts::ViewportPawn(UViewport* viewport)
{
	return viewport ? UObject::TryCast<UActor>(viewport->Actor()) : nullptr;
}

bool Engine::Hosts::IsCutsceneSkipRunning()
{
	return HP1::Mods::IsCutsceneSkipRunning();
}

ULevelInfo* Engine::Hosts::CurrentLevelInfo()
{
	return engine->LevelInfo;
}

Package* Engine::Hosts::LevelPackage()
{
	return engine->LevelPackage;
}

UActor* Engine::Hosts::PlayerActor()
{
	return engine->Viewport ? UObject::TryCast<UActor>(engine->Viewport->Actor()) : nullptr;
}

void Engine::Hosts::TellPlayer(const std::string& text)
{
	// Messages keep their order. ServeFrameRequests moves the list out before showing it, so a
	// message added meanwhile waits for a later frame.
	engine->PendingPlayerMessages.push_back(text);
}

bool Engine::Hosts::IsButtonKeyHeld(uint8_t key)
{
	return engine->IsButtonKeyHeld(key);
}

void Engine::Hosts::ClientTravel(const std::string& url, uint8_t travelType, bool items)
{
	engine->ClientTravel(url, travelType, items);
}

UObject* Engine::Hosts::EntryLevelInfo()
{
	return engine->EntryLevelInfo;
}

std::string Engine::Hosts::GetClipboardText()
{
	return engine->Window ? engine->Window->GetClipboardText() : std::string();
}

void Engine::Hosts::SetClipboardText(const std::string& text)
{
	if (engine->Window)
		engine->Window->SetClipboardText(text);
}

RenderSubsystem* Engine::Hosts::Renderer()
{
	// The engine keeps ownership. The pointer is null until StartRun creates the renderer and
	// again after ShutdownRun resets it, so callers should not hold on to it.
	return engine->Renderer.get();
}

Widget* Engine::Hosts::GameWindowWidget()
{
	return engine->Window.get();
}

int32_t Engine::Hosts::ViewportWidth()
{
	return engine->Viewport ? engine->Viewport->SizeX : 0;
}

int32_t Engine::Hosts::ViewportHeight()
{
	return engine->Viewport ? engine->Viewport->SizeY : 0;
}

UCanvas* Engine::Hosts::Canvas()
{
	return engine->ScriptCanvas;
}

UObject* Engine::Hosts::Console()
{
	return engine->Console;
}

bool Engine::Hosts::ConsoleNoDrawWorld()
{
	return engine->Console && engine->Console->bNoDrawWorld();
}

void Engine::Hosts::SetConsoleFrame(float frameX, float frameY)
{
	if (!engine->Console)
		return;
	engine->Console->FrameX() = frameX;
	engine->Console->FrameY() = frameY;
}

float Engine::Hosts::ClientBrightness()
{
	return engine->Client ? engine->Client->Brightness : 0.5f;
}

vec3 Engine::Hosts::ViewLocation()
{
	return engine->ViewLocation;
}

Rotator Engine::Hosts::ViewRotation()
{
	return engine->ViewRotation;
}

float Engine::Hosts::ViewFOV()
{
	return engine->ViewFOV;
}

int64_t Engine::Hosts::LastFrameTime()
{
	// Microseconds from the steady clock, not seconds like EngineClock; 0 means that no frame has
	// been timed yet.
	return engine->LastFrameTime;
}

UActor* Engine::Hosts::GetZoneInfo(int32_t zoneNumber)
{
	return engine->GetZoneInfo(zoneNumber);
}

UObject* Engine::Hosts::RootWindow()
{
	return engine->RootWindow;
}

void Engine::Hosts::DumpAudioChannels(std::vector<std::string>& lines)
{
	if (engine->AudioDev)
		engine->AudioDev->DumpChannels(lines);
}

bool Engine::Hosts::IsFixOn(const char* id)
{
	return HP1::Mods::IsOn(id);
}

UProperty* Engine::Hosts::FloatRefProperty()
{
	return engine->FloatRefProperty;
}

bool Engine::Hosts::IsKeyHeld(uint8_t virtualKey)
{
	return engine->Window && engine->Window->GetKeyState(InputKey(virtualKey));
}

UObject* Engine::Hosts::GraphicsContext()
{
	return engine->GraphicsContext;
}

bool Engine::Hosts::WindowDebug()
{
	return engine->DxWindowDebug;
}

bool Engine::Hosts::HasViewport()
{
	return engine->Viewport != nullptr;
}

PackageManager* Engine::Hosts::Packages()
{
	return engine->Packages.get();
}

void Engine::Hosts::SaveGame(int32_t slot, const std::string& description)
{
	// Saves at once, and an error reaches the caller. RequestSave instead leaves the work to
	// ServeFrameRequests, which catches the error and tells the player.
	engine->SaveGame(slot, description);
}

std::string Engine::Hosts::PrepareSaveFolder()
{
	return engine->PrepareSaveFolder();
}

void Engine::Hosts::SaveGameInto(int32_t slot, const std::string& description, SaveCommit& commit)
{
	engine->SaveGame(slot, description, &commit);
}

void Engine::Hosts::UpdateView()
{
	engine->UpdateView();
}

void Engine::Hosts::ClientTravel(const std::string& url)
{
	// Travel type 0 without items, the same arguments StartRun uses to load a continued slot.
	engine->ClientTravel(url, 0, false);
}

StoryVideoSettings Engine::Hosts::VideoSettings()
{
	StoryVideoSettings settings;
	if (UQuorvelClient* client = engine->Client)
	{
		settings.StartupFullscreen = client->StartupFullscreen;
		settings.WindowedViewportX = client->WindowedViewportX;
		settings.WindowedViewportY = client->WindowedViewportY;
		settings.FullscreenViewportX = client->FullscreenViewportX;
		settings.FullscreenViewportY = client->FullscreenViewportY;
	}
	return settings;
}

void Engine::Hosts::SaveVideoSettings(const StoryVideoSettings& settings)
{
	UQuorvelClient* client = engine->Client;
	if (!client)
		return;
	client->StartupFullscreen = settings.StartupFullscreen;
	client->WindowedViewportX = settings.WindowedViewportX;
	client->WindowedViewportY = settings.WindowedViewportY;
	client->FullscreenViewportX = settings.FullscreenViewportX;
	client->FullscreenViewportY = settings.FullscreenViewportY;
	// Stores the new values now. Shutdown saves the client again only when systemIniFromGame is
	// set, so leaving it until then could lose them.
	client->SaveConfig();
}

void Engine::Hosts::SetStartUrl(const std::string& url)
{
	// Takes effect when set before StartRun loads the first map, which resolves a non-empty URL
	// against the local map.
	engine->LaunchInfo.Url = url;
}

UObject* Engine::Hosts::FindMissionConversations()
{
	return engine->FindMissionConversations();
}

void Engine::Hosts::SetRootWindow(URootWindow* root)
{
	engine->RootWindow = root;
}

void Engine::Hosts::RequestSave(int32_t slot, const std::string& description)
{
	// The slot value -2 means that no save is waiting, and ServeFrameRequests restores it after
	// the attempt. A second request before then replaces the first.
	engine->PendingSaveSlot = slot;
	engine->PendingSaveDescription = description;
}

void Engine::InstallHosts()
{
	InstalledHosts = std::make_unique<Hosts>(this);
	// Each call converts the same pointer to a different base class, so every library sees just
	// its own interface of the one object.
	ObjectNativesHost::Install(InstalledHosts.get());
	AudioViewHost::Install(InstalledHosts.get());
	LevelHost::Install(InstalledHosts.get());
	RenderHost::Install(InstalledHosts.get());
	InstallWindowHost(InstalledHosts.get());
	StoryEngineHost::Install(InstalledHosts.get());
	DeusExGameHost::Install(InstalledHosts.get());
	UWaveTexture::LevelTimeSeconds = &CurrentLevelTimeSeconds;
	RenderStoryHooks::Install(&ModOverlays());
	PlayerTickHooks::InstallSuppressFilter(&HP1::Mods::SuppressPlayerTick);
}

void Engine::RemoveHosts()
{
	// Makes a repeated call, or one without a prior InstallHosts, do nothing.
	if (!InstalledHosts)
		return;
	UWaveTexture::LevelTimeSeconds = nullptr;
	PlayerTickHooks::InstallSuppressFilter(nullptr);
	RenderStoryHooks::Install(nullptr);
	StoryEngineHost::Install(nullptr);
	DeusExGameHost::Install(nullptr);
	InstallWindowHost(nullptr);
	RenderHost::Install(nullptr);
	LevelHost::Install(nullptr);
	AudioViewHost::Install(nullptr);
	ObjectNativesHost::Install(nullptr);
	// Freed last: until a library has been given null, it could still call through its pointer.
	InstalledHosts.reset();
}
