/*
 * Connects the natives to the package system in one call. InstallNativesSubsystem hands over a
 * callback that declares the native classes to a package manager, adds the bound property tables,
 * and fills the shared registrar table with function pointers. The callback gets its
 * PackageManager from its caller, so the game check is made there and not during the install.
 */
#include "natives/nativesinstall.h"

#include "native/nativeclasses.h"
#include "natives/internetlinks.h"
#include "natives/nativeregistrars.h"
#include "natives/pathnodeiterators.h"
#include "natives/statlog.h"
#include "package/gamenatives.h"

namespace
{
	void RegisterNativeClasses(PackageManager& m)
	{
		NameString engine("Engine");
		NameString ipDrv("IpDrv");
		NameString uPak("UPak");

		// The last argument names the script base class; a base defined in this list comes before
		// the classes that extend it, as StatLog does before StatLogFile.
		m.RegisterNativeClass<UStatLog>(engine, "StatLog", "Info");
		m.RegisterNativeClass<UStatLogFile>(engine, "StatLogFile", "StatLog");
		m.RegisterNativeClass<UInternetLink>(ipDrv, "InternetLink", "InternetInfo");
		m.RegisterNativeClass<UTcpLink>(ipDrv, "TcpLink", "InternetLink");
		m.RegisterNativeClass<UUdpLink>(ipDrv, "UdpLink", "InternetLink");

		// Any version of Unreal.
		if (m.IsUnreal())
		{
			// The iterator natives cast Self to these types and are registered under the same game
			// condition, so both checks must change together.
			m.RegisterNativeClass<UPakPathNodeIterator>(uPak, "PathNodeIterator", "Actor");
			m.RegisterNativeClass<UPakPawnPathNodeIterator>(uPak, "PawnPathNodeIterator", "PathNodeIterator");
		}
	}
}

void InstallNativesSubsystem()
{
	AddNativeClassRegistrar(RegisterNativeClasses);
	AddNativesBoundTables();

	// Bound by reference so that the assignments reach the shared table and not a copy.
	GameNativeRegistrars& natives = SubsystemGameNativeRegistrars();
	natives.RegisterActorNatives = ::RegisterActorNatives;
	natives.RegisterCommandletNatives = ::RegisterCommandletNatives;
	natives.RegisterConsoleNatives = ::RegisterConsoleNatives;
	natives.RegisterDecalNatives = ::RegisterDecalNatives;
	natives.RegisterGameInfoNatives = ::RegisterGameInfoNatives;
	natives.RegisterInternetLinkNatives = ::RegisterInternetLinkNatives;
	natives.RegisterLevelInfoNatives = ::RegisterLevelInfoNatives;
	natives.RegisterNavigationPointNatives = ::RegisterNavigationPointNatives;
	natives.RegisterObjectNatives = ::RegisterObjectNatives;
	// Stored for every game; this registrar and the pawn iterator's return early unless the game
	// is Unreal.
	natives.RegisterPathNodeIteratorNatives = ::RegisterPathNodeIteratorNatives;
	natives.RegisterPawnNatives = ::RegisterPawnNatives;
	natives.RegisterPawnPathNodeIteratorNatives = ::RegisterPawnPathNodeIteratorNatives;
	natives.RegisterPlayerPawnNatives = ::RegisterPlayerPawnNatives;
	natives.RegisterProjectorNatives = ::RegisterProjectorNatives;
	natives.RegisterScriptedTextureNatives = ::RegisterScriptedTextureNatives;
	natives.RegisterStatLogFileNatives = ::RegisterStatLogFileNatives;
	natives.RegisterStatLogNatives = ::RegisterStatLogNatives;
	natives.RegisterTcpLinkNatives = ::RegisterTcpLinkNatives;
	natives.RegisterUdpLinkNatives = ::RegisterUdpLinkNatives;
	natives.RegisterWarpZoneInfoNatives = ::RegisterWarpZoneInfoNatives;
	natives.RegisterXEmitterNatives = ::RegisterXEmitterNatives;
	natives.RegisterXParticleEmitterNatives = ::RegisterXParticleEmitterNatives;
	natives.RegisterZoneInfoNatives = ::RegisterZoneInfoNatives;
}
