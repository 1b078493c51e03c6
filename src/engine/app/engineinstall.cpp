/*
 * Installs the engine's subsystems by calling one function for each in a fixed order; nothing is
 * caught here, so an exception leaves the later ones uninstalled.
 */
#include "app/engineinstall.h"

#include "app/appinstall.h"
#include "audio/audioinstall.h"
#include "deusex/deusexinstall.h"
#include "harrypotter/harrypotterinstall.h"
#include "level/levelinstall.h"
#include "native/nativeinstall.h"
#include "natives/nativesinstall.h"
#include "render/renderinstall.h"
#include "vm/vminstall.h"

void InstallEngineSubsystems()
{
	InstallNativeSubsystem();
	InstallVmSubsystem();
	InstallLevelSubsystem();
	InstallNativesSubsystem();
	InstallRenderSubsystem();
	InstallAudioSubsystem();
	InstallDeusExSubsystem();
	InstallHarryPotterSubsystem();
	InstallAppSubsystem();
}
