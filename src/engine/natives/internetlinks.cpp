#include "natives/internetlinks.h"

UInternetLink::~UInternetLink()
{
	// Joining from the resolver thread itself is a resource deadlock, which a
	// destructor cannot report: it ends the program.
	if (ResolverThread.joinable())
		ResolverThread.join();
}
