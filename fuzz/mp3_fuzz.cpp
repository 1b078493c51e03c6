// libFuzzer entry point over the MPEG audio source over libmpg123: the input is a
// MPEG audio file. Opening must give a source or an error; a source is read,
// sought and read again, also through the resampler (fuzz/audiofuzz.h).
// Built and run by tools/fuzz.

#include "audiofuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	fuzz::RunSource([&] { return AudioSource::CreateMp3(fuzz::Bytes(data, size)); }, 1 << 18);
	return 0;
}
