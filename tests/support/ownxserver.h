#pragma once

// An X server of a test's own, for screens of another size than the one the
// display tests run on.

#include <csignal>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qetest
{
	// Xvfb with one screen of that size, on a display number it picks itself.
	// It ends with the object.
	class OwnXServer
	{
	public:
		OwnXServer(int width, int height)
		{
			int fds[2];
			if (pipe(fds) != 0)
				return;
			pid = fork();
			if (pid == 0)
			{
				close(fds[0]);
				int quiet = open("/dev/null", O_WRONLY);
				dup2(quiet, 1);
				dup2(quiet, 2);
				std::string fd = std::to_string(fds[1]);
				std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
				execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset", (char*)nullptr);
				_exit(127);
			}
			close(fds[1]);
			// The server writes its display number once it takes clients.
			char c;
			while (pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
				number += c;
			close(fds[0]);
		}
		~OwnXServer()
		{
			if (pid > 0)
			{
				kill(pid, SIGTERM);
				waitpid(pid, nullptr, 0);
			}
		}
		OwnXServer(const OwnXServer&) = delete;
		OwnXServer& operator=(const OwnXServer&) = delete;

		bool IsRunning() const { return pid > 0 && !number.empty(); }
		std::string Name() const { return ":" + number; }

	private:
		pid_t pid = -1;
		std::string number;
	};
}
