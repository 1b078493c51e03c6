#include "render/renderinstall.h"

#include "native/nativeclasses.h"
#include "package/gamenatives.h"
#include "render/actordrawing.h"
#include "render/canvasnatives.h"
#include "render/renderclasses.h"

namespace
{
	void RegisterNativeClasses(PackageManager& m)
	{
		const GameLaunchInfo& launchInfo = m.GetLaunchInfo();

		NameString engine("Engine");

		if (launchInfo.EngineVersion < 400)
		{
			m.RegisterNativeClass<URenderIterator>(engine, "RenderIterator", "Object");
		}

		m.RegisterNativeClass<UCanvas>(engine, "Canvas", "Object");
		m.RegisterNativeClass<URenderBase>(engine, "RenderBase", "Subsystem");
		m.RegisterNativeClass<URenderDevice>(engine, "RenderDevice", "Subsystem");
		// The engine's own devices: no game's Engine package has them, so opening
		// it adds them as subclasses of the game's own classes.
		m.RegisterNativeClass<UQuorvelRenderDevice>(engine, "QuorvelRenderDevice", "RenderDevice");
	}
}

void InstallRenderSubsystem()
{
	AddNativeClassRegistrar(RegisterNativeClasses);
	AddRenderBoundTables();
	SubsystemGameNativeRegistrars().CanvasNativesRegisterFunctions = CanvasNatives::RegisterFunctions;
	InstallActorDrawing();
}
