// libFuzzer entry point over the 4-bit ADPCM sound data of the second story
// title: the input is a 32-bit little-endian sample count hint, a channel
// count byte, then the sound's frames. They are converted to a WAVE image
// (whose sizes must agree with the samples kept) and read through the WAVE
// source (fuzz/audiofuzz.h). Built and run by tools/fuzz.

#include "audiofuzz.h"
#include "audio/sounddecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 5)
		return 0;
	int32_t hint;
	std::memcpy(&hint, data, 4);
	int32_t channels = data[4];
	data += 5;
	size -= 5;
	Array<uint8_t> wave = ConvertXAToWave(data, size, hint, channels, 22050);
	if (wave.Count < 44)
		std::abort();
	uint32_t dataBytes;
	std::memcpy(&dataBytes, wave.Data + 40, 4);
	if (uint64_t(dataBytes) + 44 != wave.Count || dataBytes > (size / 15) * 28 * 2)
		std::abort();
	if (hint > 0 && uint64_t(dataBytes) > uint64_t(hint) * 2)
		std::abort();
	fuzz::RunSource([&] { return AudioSource::CreateWav(wave); }, 1 << 18);
	return 0;
}
