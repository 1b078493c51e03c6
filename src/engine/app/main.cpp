#include "app/engineinstall.h"
#include "app/gameapp.h"
#include "app/startupwindows.h"
#include "core/endsignals.h"
#include "core/largepages.h"
#include "native/nativeclasses.h"
#include "native/propertybinding.h"
#include "package/gamenatives.h"
#include "render/opengl/glinstall.h"
#include "render/vulkan/vulkaninstall.h"

#include <csignal>
#include <exception>

// The program's entry: prepares the process and runs the application body;
// an error that escapes the body is reported and the status is 1.
int main(int argc, char** argv)
{
	// Loading takes much new memory: the heap comes in large pages, as the
	// object heap and the script code's areas do.
	UseLargePagesForHeap();
	int status = 1;
	try
	{
		Array<std::string> args;
		for (int i = 1; i < argc; i++)
			args.Add(argv[i]);

		// A peer that closes a socket must not end the process.
		std::signal(SIGPIPE, SIG_IGN);

		InstallEngineSubsystems();
		InstallVulkanRenderDevice();
		InstallOpenGLRenderDevice();
		InstallNativeClasses();
		InstallGameNatives();
		InstallPropertyOffsetBinding();

		status = GameApp::main(std::move(args));
	}
	catch (const std::exception& e)
	{
		ShowUnhandledError(e.what());
		status = 1;
	}
	EndCrashReporting();
	// Ended by Ctrl+C, SIGTERM or SIGHUP: once the run closed as a close of
	// its window does, the process ends by that signal, as a shell expects.
	EndSignals::EndProcessIfSignalled();
	return status;
}
