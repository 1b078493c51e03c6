#include "native/gamenatives.h"
#include "native/nativeclasses.h"
#include "native/propertybinding.h"
#include "vm/scriptruntime.h"

#include <cstdio>

static const char* Usage =
	"QuorvelEngine [--url=<mapname>] [--level=<mapname> [--slot=<n>]] [--engineversion=X] [--autolaunch] "
	"[--logfile=<path>] [--skip-splash] [--skip-intro] [--vanilla] [--mod=<id,...>] [--no-mod=<id,...>] "
	"[--list-mods] [Path to game folder]\n";

int main(int, char**)
{
	InstallScriptRuntime();
	InstallNativeClasses();
	InstallGameNatives();
	InstallPropertyOffsetBinding();
	std::fputs(Usage, stdout);
	return 0;
}
