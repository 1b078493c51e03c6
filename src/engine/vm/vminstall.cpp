/*
 * Installs the script runtime, then fills the game natives' table with callbacks that clear the
 * native tables or register the overrides later.
 */
#include "vm/vminstall.h"

#include "package/gamenatives.h"
#include "vm/nativefunctions.h"
#include "vm/scriptruntime.h"

void InstallVmSubsystem()
{
	InstallScriptRuntime();

	GameNativeRegistrars& natives = SubsystemGameNativeRegistrars();
	natives.ClearNatives = [] {
		NativeFunctions::ClearNativeTables();
		NativeFunctions::FunctionTable() = Array<UFunction*>();
	};
	natives.NativeFunctionsRegisterOverrides = NativeFunctions::RegisterOverrides;
}
