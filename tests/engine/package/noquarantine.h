#pragma once

// For a test program measured by the resident memory its loads leave behind:
// under the address sanitizer, freed blocks go back at once instead of
// waiting in quarantine. One file of the program includes it.

#ifdef __SANITIZE_ADDRESS__
extern "C" const char* __asan_default_options()
{
	return "quarantine_size_mb=0:thread_local_quarantine_size_kb=0:allocator_may_return_null=1";
}
#endif
