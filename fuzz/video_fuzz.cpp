// libFuzzer entry point over the video decoder's input path. The first byte
// chooses what the rest is:
//   even: packets for one Indeo 5 decoder, each a 16-bit little-endian length
//         and its bytes, decoded in order as a movie's chunks are;
//   odd:  a picture of 1 to 48 x 1 to 48 pixels (next two bytes) whose luma
//         and chroma planes come from the remaining bytes, upsampled and
//         converted as the decoder does with each picture.
// Any input must give 0, 1 or 2 and whole pictures, with no read or write
// outside the buffers. Built and run by tools/fuzz.

#include "QuorvelVideo/quorvelvideo.h"
#include "QuorvelVideo/yuvpicture.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
	void DecodePackets(const uint8_t* data, size_t size)
	{
		std::unique_ptr<IVideoDecoder> decoder(CreateVideoDecoder());
		if (!decoder)
			std::abort();
		size_t at = 0;
		while (at + 2 <= size)
		{
			size_t length = data[at] | (data[at + 1] << 8);
			at += 2;
			if (length > size - at)
				length = size - at;
			// A copy of exactly the packet's bytes, so a read past it shows.
			std::vector<uint8_t> packet(data + at, data + at + length);
			at += length;
			int result = decoder->Decode(packet.data(), (int)packet.size());
			if (result < 0 || result > 2)
				std::abort();
			if (result == 1)
			{
				int width = decoder->GetWidth();
				int height = decoder->GetHeight();
				if (width <= 0 || height <= 0)
					std::abort();
				const uint32_t* pixels = decoder->GetPixels();
				uint32_t all = 0xFFFFFFFF;
				for (size_t i = 0; i < (size_t)width * height; i++)
					all &= pixels[i];
				if ((all & 0xFF000000) != 0xFF000000)
					std::abort();
			}
		}
	}

	void ConvertPicture(const uint8_t* data, size_t size)
	{
		if (size < 2)
			return;
		int width = 1 + data[0] % 48;
		int height = 1 + data[1] % 48;
		data += 2;
		size -= 2;
		size_t chroma = (size_t)ChromaLength(width) * ChromaLength(height);
		std::vector<uint8_t> luma((size_t)width * height), cb(chroma), cr(chroma);
		std::vector<uint8_t>* planes[] = { &luma, &cb, &cr };
		for (std::vector<uint8_t>* plane : planes)
		{
			for (uint8_t& b : *plane)
			{
				if (size)
				{
					b = *data++;
					size--;
				}
			}
		}
		std::vector<uint8_t> upCb((size_t)width * height), upCr((size_t)width * height);
		std::vector<uint32_t> pixels((size_t)width * height);
		UpsampleChroma(cb.data(), ChromaLength(width), width, height, upCb.data());
		UpsampleChroma(cr.data(), ChromaLength(width), width, height, upCr.data());
		ConvertYuvToPixels(luma.data(), width, upCb.data(), upCr.data(), width, height, pixels.data());
		for (uint32_t p : pixels)
		{
			if ((p & 0xFF000000) != 0xFF000000)
				std::abort();
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
		return 0;
	if (data[0] & 1)
		ConvertPicture(data + 1, size - 1);
	else
		DecodePackets(data + 1, size - 1);
	return 0;
}
