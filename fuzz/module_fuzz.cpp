// libFuzzer entry point over the tracker module source over libopenmpt: the
// input is a module file (as the music packages hold them). Opening must give
// a source or an error; a source renders without end, so a bounded number of
// values is read, sought and read again (fuzz/audiofuzz.h). Built and run by
// tools/fuzz.

#include "audiofuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	fuzz::RunSource([&] { return AudioSource::CreateOpenMPT(fuzz::Bytes(data, size), true, 0); }, 1 << 15);
	return 0;
}
