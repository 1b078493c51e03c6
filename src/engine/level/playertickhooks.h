#pragma once

class UPlayerPawn;

// What the first Harry Potter title's player tick asks of the game fixes,
// which live in a higher library: it installs the filter when it starts.
// Until then none is installed and PlayerTick always runs. Main thread only.
namespace PlayerTickHooks
{
	// True skips the script event PlayerTick for this tick.
	using SuppressFilter = bool (*)(UPlayerPawn* player);

	inline SuppressFilter& InstalledSuppressFilter()
	{
		static SuppressFilter filter = nullptr;
		return filter;
	}

	// Installs the filter; null removes it.
	inline void InstallSuppressFilter(SuppressFilter filter) { InstalledSuppressFilter() = filter; }

	// Whether the installed filter skips this player's PlayerTick.
	inline bool SuppressPlayerTick(UPlayerPawn* player)
	{
		SuppressFilter filter = InstalledSuppressFilter();
		return filter && filter(player);
	}
}
