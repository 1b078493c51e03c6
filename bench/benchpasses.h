#pragma once

#include <cstdint>

namespace qebench
{
	// The passes of a case that fixes its own number (Iterations): full when
	// timed, asTest when the program runs as a test (QE_BENCH_AS_TEST set, as
	// the sanitizer build's bench.* tests set it), where the full run would
	// take minutes and only its results are checked. Defined in benchmain.cpp.
	int64_t FixedPasses(int64_t full, int64_t asTest);
}
