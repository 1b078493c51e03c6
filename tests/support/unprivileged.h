#pragma once

#include <functional>

namespace qetest
{
	// Runs `body` as a user without special rights, so that permission checks
	// apply to it as to a player: under root in a child process that drops to
	// the user "nobody" (the GoogleTest failures of the body are printed there
	// and fail the current test here), otherwise in this process. The body
	// makes its own scratch files; those of the caller may not be reachable.
	void RunUnprivileged(const std::function<void()>& body);

	// True when this process runs as root.
	bool RunningAsRoot();
}
