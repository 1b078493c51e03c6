/*
 * Gathers the functions that register script natives into one table and hands that table to the
 * package code. The package layer then reaches natives of the actor, canvas, window, network link
 * and Deus Ex code through function pointers, without naming those functions itself. Nothing is
 * registered while the table is being built. The entries run later, when a PackageManager is
 * constructed, so the installation has to come before the first manager that needs natives.
 */
#include "native/gamenatives.h"

#include "deusex/deusexregistrars.h"
#include "natives/nativeregistrars.h"
#include "package/gamenatives.h"
#include "vm/canvasnatives.h"
#include "vm/nativefunctions.h"

// Needs no loaded package or running game, since it only passes on the address of a constant
// table. A second call passes the same address again.
void InstallGameNatives()
{
	// Static storage keeps the table valid after this function returns, which a table on the stack
	// would not be. Designated initializers must follow the order in which the struct declares its
	// fields, so a new registrar goes at the matching place here. A field that is left out still
	// compiles and just gets its default value, so adding a field to the struct does not by itself
	// force an entry here.
	static const GameNativeRegistrars registrars = {
		.ClearNatives = [] {
			// The lambda captures nothing, which lets it convert to a plain function pointer like
			// the other entries.
			NativeFunctions::ClearNativeTables();
			// The function table holds raw UFunction pointers and is replaced by an empty array
			// along with the clearing of the native tables. Registration that follows a clear
			// therefore starts without functions left from an earlier set of packages.
			NativeFunctions::FunctionTable() = Array<UFunction*>();
		},
		.RegisterActorNatives = ::RegisterActorNatives,
		.CanvasNativesRegisterFunctions = CanvasNatives::RegisterFunctions,
		.RegisterCommandletNatives = ::RegisterCommandletNatives,
		.RegisterConsoleNatives = ::RegisterConsoleNatives,
		.RegisterDecalNatives = ::RegisterDecalNatives,
		.RegisterGameInfoNatives = ::RegisterGameInfoNatives,
		.RegisterLevelInfoNatives = ::RegisterLevelInfoNatives,
		.RegisterNavigationPointNatives = ::RegisterNavigationPointNatives,
		.RegisterObjectNatives = ::RegisterObjectNatives,
		.RegisterPawnNatives = ::RegisterPawnNatives,
		.RegisterPlayerPawnNatives = ::RegisterPlayerPawnNatives,
		.RegisterScriptedTextureNatives = ::RegisterScriptedTextureNatives,
		.RegisterStatLogNatives = ::RegisterStatLogNatives,
		.RegisterStatLogFileNatives = ::RegisterStatLogFileNatives,
		.RegisterWarpZoneInfoNatives = ::RegisterWarpZoneInfoNatives,
		.RegisterZoneInfoNatives = ::RegisterZoneInfoNatives,
		.RegisterInternetLinkNatives = ::RegisterInternetLinkNatives,
		.RegisterTcpLinkNatives = ::RegisterTcpLinkNatives,
		.RegisterUdpLinkNatives = ::RegisterUdpLinkNatives,
		.RegisterPathNodeIteratorNatives = ::RegisterPathNodeIteratorNatives,
		.RegisterPawnPathNodeIteratorNatives = ::RegisterPawnPathNodeIteratorNatives,
		.RegisterXParticleEmitterNatives = ::RegisterXParticleEmitterNatives,
		.RegisterXEmitterNatives = ::RegisterXEmitterNatives,
		.RegisterProjectorNatives = ::RegisterProjectorNatives,
		.RegisterDebugInfoNatives = ::RegisterDebugInfoNatives,
		.RegisterDeusExDecorationNatives = ::RegisterDeusExDecorationNatives,
		.RegisterDeusExPlayerNatives = ::RegisterDeusExPlayerNatives,
		.RegisterDeusExSaveInfoNatives = ::RegisterDeusExSaveInfoNatives,
		.RegisterDumpLocationNatives = ::RegisterDumpLocationNatives,
		.RegisterGameDirectoryNatives = ::RegisterGameDirectoryNatives,
		.RegisterParticleIteratorNatives = ::RegisterParticleIteratorNatives,
		.RegisterScriptedPawnNatives = ::RegisterScriptedPawnNatives,
		.RegisterPlayerPawnExtNatives = ::RegisterPlayerPawnExtNatives,
		.RegisterBorderWindowNatives = ::RegisterBorderWindowNatives,
		.RegisterButtonWindowNatives = ::RegisterButtonWindowNatives,
		.RegisterCheckboxWindowNatives = ::RegisterCheckboxWindowNatives,
		.RegisterClipWindowNatives = ::RegisterClipWindowNatives,
		.RegisterComputerWindowNatives = ::RegisterComputerWindowNatives,
		.RegisterConEventNatives = ::RegisterConEventNatives,
		.RegisterConEventRandomLabelNatives = ::RegisterConEventRandomLabelNatives,
		.RegisterConversationNatives = ::RegisterConversationNatives,
		.RegisterDeusExTextParserNatives = ::RegisterDeusExTextParserNatives,
		.RegisterEditWindowNatives = ::RegisterEditWindowNatives,
		.RegisterExtensionObjectNatives = ::RegisterExtensionObjectNatives,
		.RegisterExtStringNatives = ::RegisterExtStringNatives,
		.RegisterFlagBaseNatives = ::RegisterFlagBaseNatives,
		.RegisterGCNatives = ::RegisterGCNatives,
		.RegisterLargeTextWindowNatives = ::RegisterLargeTextWindowNatives,
		.RegisterListWindowNatives = ::RegisterListWindowNatives,
		.RegisterModalWindowNatives = ::RegisterModalWindowNatives,
		.RegisterRadioBoxWindowNatives = ::RegisterRadioBoxWindowNatives,
		.RegisterRootWindowNatives = ::RegisterRootWindowNatives,
		.RegisterScaleManagerWindowNatives = ::RegisterScaleManagerWindowNatives,
		.RegisterScaleWindowNatives = ::RegisterScaleWindowNatives,
		.RegisterScrollAreaWindowNatives = ::RegisterScrollAreaWindowNatives,
		.RegisterTextLogWindowNatives = ::RegisterTextLogWindowNatives,
		.RegisterTextWindowNatives = ::RegisterTextWindowNatives,
		.RegisterTileWindowNatives = ::RegisterTileWindowNatives,
		.RegisterTimeDemoNatives = ::RegisterTimeDemoNatives,
		.RegisterToggleWindowNatives = ::RegisterToggleWindowNatives,
		.RegisterViewportWindowNatives = ::RegisterViewportWindowNatives,
		.RegisterWebRequestNatives = ::RegisterWebRequestNatives,
		.RegisterWebResponseNatives = ::RegisterWebResponseNatives,
		.RegisterWindowNatives = ::RegisterWindowNatives,
		.RegisterRMusicPlayerNatives = ::RegisterRMusicPlayerNatives,
		.NativeFunctionsRegisterOverrides = NativeFunctions::RegisterOverrides,
	};
	// Passes the table by pointer, so the receiver can go on reading it for as long as the program
	// runs.
	InstallGameNativeRegistrars(&registrars);
}
