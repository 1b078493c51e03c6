#include "app/enginehosts.h"

#include "app/engineclasses.h"
#include "level/actor.h"
#include "level/actors.h"
#include "package/textures.h"

namespace
{
	float CurrentLevelTimeSeconds()
	{
		Engine* engine = Engine::Instance;
		if (!engine || !engine->LevelInfo)
			return 0.0f;
		return engine->LevelInfo->TimeSeconds();
	}
}

double Engine::Hosts::EngineClock()
{
	return engine->RealTimeTotal;
}

ULevelBase* Engine::Hosts::CurrentLevel()
{
	return engine->Level;
}

UObject* Engine::Hosts::ViewportActor()
{
	return engine->Viewport ? engine->Viewport->Actor() : nullptr;
}

UActor* Engine::Hosts::ViewActor()
{
	return engine->ViewActor;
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

bool Engine::Hosts::IsButtonKeyHeld(uint8_t key)
{
	return engine->IsButtonKeyHeld(key);
}

void Engine::InstallHosts()
{
	InstalledHosts = std::make_unique<Hosts>(this);
	ObjectNativesHost::Install(InstalledHosts.get());
	AudioViewHost::Install(InstalledHosts.get());
	LevelHost::Install(InstalledHosts.get());
	UWaveTexture::LevelTimeSeconds = &CurrentLevelTimeSeconds;
}

void Engine::RemoveHosts()
{
	if (!InstalledHosts)
		return;
	UWaveTexture::LevelTimeSeconds = nullptr;
	LevelHost::Install(nullptr);
	AudioViewHost::Install(nullptr);
	ObjectNativesHost::Install(nullptr);
	InstalledHosts.reset();
}
