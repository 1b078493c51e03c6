#pragma once

#include "core/coreclasses.h"

#include <cstdint>
#include <string>

// The engine, client and viewport objects of the script world.

QE_DECLARE_NATIVE_CLASS(UEngine, USubsystem)
QE_DECLARE_NATIVE_CLASS(UGameEngine, UEngine)
QE_DECLARE_NATIVE_CLASS(UEditorEngine, UEngine)
QE_DECLARE_NATIVE_CLASS(UClient, UObject)
QE_DECLARE_NATIVE_CLASS(UPlayer, UObject)

class UViewport : public UPlayer
{
	QE_NATIVE_CLASS(UViewport)
public:
	using UPlayer::UPlayer;

	// The viewport's rectangle in window pixels, set by the engine from the game
	// window.
	int32_t X = 0;
	int32_t Y = 0;
	int32_t SizeX = 0;
	int32_t SizeY = 0;
};

QE_DECLARE_NATIVE_CLASS(UCanvas, UObject)
QE_DECLARE_NATIVE_CLASS(UConsole, UObject)

// The client settings object ("client" of the engine). Its settings are read
// and written by name; "Class" answers with its settings section.
class UQuorvelClient : public UClient
{
	QE_NATIVE_CLASS(UQuorvelClient)
public:
	using UClient::UClient;

	std::string GetPropertyAsString(const NameString& name) override;

	// The class path of the settings section.
	std::string ConfigName = "Engine.QuorvelClient";
	bool StartupFullscreen = false;
	int32_t WindowedViewportX = 1920;
	int32_t WindowedViewportY = 1080;
	int32_t WindowedColorBits = 32;
	int32_t FullscreenViewportX = 0;
	int32_t FullscreenViewportY = 0;
	int32_t FullscreenColorBits = 32;
	float Brightness = 0.5f;
	bool UseJoystick = false;
	bool UseDirectInput = true;
	int32_t MinDesiredFrameRate = 200;
	bool Decals = true;
	bool NoDynamicLights = false;
	std::string TextureDetail = "High";
	std::string SkinDetail = "High";
};
