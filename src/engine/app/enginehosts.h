#pragma once

#include "app/engine.h"
#include "audio/audiodevice.h"
#include "level/level.h"
#include "natives/objectservices.h"

// The engine's answers to the lower libraries: the clock and current level
// for the Object natives, the view actor for audio, the current map for the
// level code.
struct Engine::Hosts : public ObjectNativesHost, public AudioViewHost, public LevelHost
{
	explicit Hosts(Engine* engine) : engine(engine) {}

	double EngineClock() override;
	ULevelBase* CurrentLevel() override;
	UObject* ViewportActor() override;
	UActor* ViewActor() override;
	ULevelInfo* CurrentLevelInfo() override;
	Package* LevelPackage() override;
	UActor* PlayerActor() override;
	// The engine's console command (consolecommands.cpp).
	std::string ConsoleCommand(const std::string& command) override;
	bool IsButtonKeyHeld(uint8_t key) override;

	Engine* engine;
};
