// The second story title's 4-bit ADPCM sound data, converted to a 16-bit WAVE
// file image for the WAVE source.

#include "audio/sounddecode.h"

#include <algorithm>
#include <cstring>

namespace
{
	// Expands 15-byte frames, each one header byte and 14 bytes of packed nibbles, into 28 samples
	// apiece, then writes them behind a 44-byte PCM header. Each sample is predicted from the two
	// before it, and that history carries across frames, so decoding has to run from the start in
	// order. The Put helpers take the output pointer by reference and advance it, which makes the
	// order of the calls the layout of the header.
	constexpr uint64_t FrameBytes = 15;
	constexpr uint64_t SamplesPerFrame = 28;
	constexpr int32_t Coefficients[4][2] = { { 0, 0 }, { 240, 0 }, { 460, -208 }, { 392, -220 } };

	void Put16(uint8_t*& out, uint32_t value)
	{
		*out++ = uint8_t(value);
		*out++ = uint8_t(value >> 8);
	}

	void Put32(uint8_t*& out, uint32_t value)
	{
		Put16(out, value & 0xFFFF);
		Put16(out, value >> 16);
	}

	void PutTag(uint8_t*& out, const char* tag)
	{
		std::memcpy(out, tag, 4);
		out += 4;
	}
}

Array<uint8_t> ConvertXAToWave(const uint8_t* data, uint64_t size, int32_t sampleCountHint, int32_t channels, int32_t rate)
{
	// A partial last frame is dropped: 31 bytes give 2 frames and 56 samples. Null data gives a
	// header with no samples.
	uint64_t frames = data ? size / FrameBytes : 0;
	uint64_t made = frames * SamplesPerFrame;
	uint64_t kept = made;
	if (sampleCountHint > 0)
		kept = std::min(kept, uint64_t(sampleCountHint));
	bool mono = channels == 1;
	// Two-channel output needs whole pairs, so an odd last sample goes.
	if (!mono)
		kept &= ~uint64_t(1);
	// The RIFF sizes are 32-bit.
	kept = std::min<uint64_t>(kept, (0xFFFFFFFFull - 36) / 2 & ~uint64_t(1));

	Array<int16_t> samples;
	samples.Reserve(kept);
	int32_t s1 = 0;
	int32_t s2 = 0;
	for (uint64_t f = 0; f < frames && samples.Count < kept; f++)
	{
		const uint8_t* frame = data + f * FrameBytes;
		int shift = frame[0] & 0x0F;
		int filter = (frame[0] >> 4) & 0x03;
		int32_t k0 = Coefficients[filter][0];
		int32_t k1 = Coefficients[filter][1];
		for (uint64_t i = 0; i < SamplesPerFrame && samples.Count < kept; i++)
		{
			uint8_t byte = frame[1 + i / 2];
			uint32_t nibble = (i % 2 == 0) ? (byte >> 4) : (byte & 0x0F);
			// Shifting the nibble to the top bits first gives it its sign. With shift 2 and filter
			// 0, nibble 7 gives 7168; a following nibble 0 under filter 1 gives 240 * 7168 >> 8 =
			// 6720.
			int32_t value = (int32_t(nibble << 28) >> (shift + 8)) + k0 * s1 + k1 * s2;
			int32_t sample = std::clamp(value >> 8, -32768, 32767);
			samples.Add(int16_t(sample));
			s2 = s1;
			s1 = sample;
		}
	}

	uint32_t dataBytes = uint32_t(samples.Count * 2);
	uint32_t blockAlign = mono ? 2 : 4;
	Array<uint8_t> wave;
	wave.Resize(44 + uint64_t(dataBytes));
	uint8_t* out = wave.Data;
	PutTag(out, "RIFF");
	Put32(out, 36 + dataBytes);
	PutTag(out, "WAVE");
	PutTag(out, "fmt ");
	Put32(out, 16);
	Put16(out, 1);
	Put16(out, mono ? 1 : 2);
	Put32(out, uint32_t(rate));
	Put32(out, uint32_t(rate) * blockAlign);
	Put16(out, blockAlign);
	Put16(out, 16);
	PutTag(out, "data");
	Put32(out, dataBytes);
	for (int16_t sample : samples)
		Put16(out, uint16_t(sample));
	return wave;
}
