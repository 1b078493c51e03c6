// libFuzzer entry point over the FLAC source over libFLAC: the input is a
// FLAC file (native or in Ogg). Opening must give a source or an error; a source is read,
// sought and read again, also through the resampler (fuzz/audiofuzz.h).
// Built and run by tools/fuzz.

#include "audiofuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	fuzz::RunSource([&] { return AudioSource::CreateFlac(fuzz::Bytes(data, size)); }, 1 << 18);
	return 0;
}
