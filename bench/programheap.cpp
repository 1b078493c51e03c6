// The general heap as the program sets it up at its start (app/main.cpp), so
// that what the benchmarks time is what the program does.
#include "core/largepages.h"

namespace
{
	const bool heapInLargePages = UseLargePagesForHeap();
}
