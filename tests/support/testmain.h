#pragma once

namespace qetest
{
	// The exit status of a test program whose tests passed but some of which
	// were skipped (CTest's SKIP_RETURN_CODE for every test).
	constexpr int SkippedStatus = 77;
}
