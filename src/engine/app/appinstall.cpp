/*
 * Connects the engine, client, console and network classes written in C++ to their script names in
 * the Engine package. InstallAppSubsystem only hands over the registration function and adds the
 * bound property tables; the classes are registered when that function is called with a package
 * manager.
 */
#include "app/appinstall.h"

#include "app/engineclasses.h"
#include "app/netclasses.h"
#include "native/nativeclasses.h"

namespace
{
	// Each call ties a C++ type to a package, a class name and the name of its base. The base is
	// only a name here: Viewport names Player before Player itself is registered, and Subsystem
	// and Object are not registered in this list at all.
	void RegisterNativeClasses(PackageManager& m)
	{
		NameString engine("Engine");

		m.RegisterNativeClass<UEngine>(engine, "Engine", "Subsystem");
		m.RegisterNativeClass<UGameEngine>(engine, "GameEngine", "Engine");
		m.RegisterNativeClass<UEditorEngine>(engine, "EditorEngine", "Engine");
		m.RegisterNativeClass<UNetDriver>(engine, "NetDriver", "Subsystem");
		m.RegisterNativeClass<UClient>(engine, "Client", "Object");
		m.RegisterNativeClass<UViewport>(engine, "Viewport", "Player");
		m.RegisterNativeClass<UConsole>(engine, "Console", "Object");
		m.RegisterNativeClass<UPlayer>(engine, "Player", "Object");
		m.RegisterNativeClass<UNetConnection>(engine, "NetConnection", "Player");
		m.RegisterNativeClass<UDemoRecConnection>(engine, "DemoRecConnection", "NetConnection");
		m.RegisterNativeClass<UPendingLevel>(engine, "PendingLevel", "Object");
		m.RegisterNativeClass<UNetPendingLevel>(engine, "NetPendingLevel", "PendingLevel");
		m.RegisterNativeClass<UDemoPlayPendingLevel>(engine, "DemoPlayPendingLevel", "PendingLevel");
		m.RegisterNativeClass<UChannel>(engine, "Channel", "Object");
		m.RegisterNativeClass<UControlChannel>(engine, "ControlChannel", "Channel");
		m.RegisterNativeClass<UActorChannel>(engine, "ActorChannel", "Channel");
		m.RegisterNativeClass<UFileChannel>(engine, "FileChannel", "Channel");
		// The engine's own devices: no game's Engine package has them, so opening
		// it adds them as subclasses of the game's own classes.
		m.RegisterNativeClass<UQuorvelNetworkDevice>(engine, "QuorvelNetworkDevice", "NetDriver");
		m.RegisterNativeClass<UQuorvelClient>(engine, "QuorvelClient", "Client");
	}
}

void InstallAppSubsystem()
{
	// Passed as a function because there is no package manager here to register into.
	AddNativeClassRegistrar(RegisterNativeClasses);
	AddAppBoundTables();
}
