#include "audio/audiolibrarylog.h"

#include "core/logger.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

namespace
{
	// ALSA's error handler and the call that installs it, as libasound declares them.
	using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error, const char* format, ...);
	using SetAlsaErrorHandler = int (*)(AlsaErrorHandler handler);

	// The file in memory that OpenAL writes its messages to, how far it was
	// read, and an unfinished last line.
	struct OpenALLogFile
	{
		std::mutex Mutex;
		int Descriptor = -1;
		off_t ReadTo = 0;
		std::string Partial;
	};

	OpenALLogFile& LogFile()
	{
		static OpenALLogFile file;
		return file;
	}

	// The line ALSA's own handler would print to the terminal.
	void LogAlsaError(const char* file, int line, const char* function, int error, const char* format, ...)
	{
		char text[1024];
		va_list args;
		va_start(args, format);
		std::vsnprintf(text, sizeof(text), format ? format : "", args);
		va_end(args);
		std::string message = "ALSA lib " + std::string(file ? file : "") + ":" + std::to_string(line) + ":(" + (function ? function : "") + ") " + text;
		if (error != 0)
			message += std::string(": ") + std::strerror(error < 0 ? -error : error);
		LogMessage(message);
	}

	void RouteOpenALLog()
	{
		// A log file the user chose stays theirs.
		if (std::getenv("ALSOFT_LOGFILE"))
			return;
		int descriptor = memfd_create("openal-log", MFD_CLOEXEC);
		if (descriptor < 0)
			return;
		std::string path = "/proc/self/fd/" + std::to_string(descriptor);
		if (setenv("ALSOFT_LOGFILE", path.c_str(), 0) != 0)
		{
			close(descriptor);
			return;
		}
		LogFile().Descriptor = descriptor;
	}

	void RouteAlsaErrors()
	{
		// The library OpenAL plays through; the handle stays open, since ALSA
		// calls the handler for the rest of the run.
		void* alsa = dlopen("libasound.so.2", RTLD_LAZY);
		if (!alsa)
			return;
		auto setHandler = reinterpret_cast<SetAlsaErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
		if (setHandler)
			setHandler(LogAlsaError);
	}
}

void RouteAudioLibraryMessages()
{
	static std::once_flag once;
	std::call_once(once, [] {
		RouteOpenALLog();
		RouteAlsaErrors();
	});
}

void ForwardAudioLibraryMessages()
{
	OpenALLogFile& file = LogFile();
	std::lock_guard<std::mutex> lock(file.Mutex);
	if (file.Descriptor < 0)
		return;
	// OpenAL's log is a buffered stream of its own.
	std::fflush(nullptr);
	char buffer[4096];
	for (;;)
	{
		ssize_t count = pread(file.Descriptor, buffer, sizeof(buffer), file.ReadTo);
		if (count <= 0)
			break;
		file.ReadTo += count;
		file.Partial.append(buffer, size_t(count));
	}
	size_t start = 0;
	for (size_t end = file.Partial.find('\n'); end != std::string::npos; end = file.Partial.find('\n', start))
	{
		if (end > start)
			LogMessage(file.Partial.substr(start, end - start));
		start = end + 1;
	}
	file.Partial.erase(0, start);
}
