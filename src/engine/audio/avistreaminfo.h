#pragma once

#include <cstdint>
#include <string>

// The main header of an AVI file ("avih").
struct AviMainHeader
{
	uint32_t MicroSecPerFrame = 0;
	uint32_t MaxBytesPerSec = 0;
	uint32_t PaddingGranularity = 0;
	uint32_t Flags = 0;
	uint32_t TotalFrames = 0;
	uint32_t InitialFrames = 0;
	uint32_t Streams = 0;
	uint32_t SuggestedBufferSize = 0;
	uint32_t Width = 0;
	uint32_t Height = 0;
	uint32_t Reserved[4] = {};
};

// One stream of an AVI file: its stream header ("strh") and, for a video or
// an audio stream, its format ("strf").
struct AviStreamInfo
{
	std::string Type;
	std::string Handler;
	uint32_t Flags = 0;
	uint16_t Priority = 0;
	uint16_t Language = 0;
	uint32_t InitialFrames = 0;
	uint32_t Scale = 0;
	uint32_t Rate = 0;
	uint32_t Start = 0;
	uint32_t Length = 0;
	uint32_t SuggestedBufferSize = 0;
	uint32_t Quality = 0;
	uint32_t SampleSize = 0;
	struct
	{
		int16_t Left = 0;
		int16_t Top = 0;
		int16_t Right = 0;
		int16_t Bottom = 0;
	} Frame;

	// Video streams ("vids"): the bitmap header.
	struct
	{
		int32_t Width = 0;
		int32_t Height = 0;
		uint16_t Planes = 0;
		uint16_t BitCount = 0;
		uint32_t Compression = 0;
		uint32_t SizeImage = 0;
		int32_t XPelsPerMeter = 0;
		int32_t YPelsPerMeter = 0;
		uint32_t ClrUsed = 0;
		uint32_t ClrImportant = 0;
	} Video;

	// Audio streams ("auds"): the wave format.
	struct
	{
		uint16_t FormatTag = 0;
		uint16_t Channels = 0;
		uint32_t SamplesPerSec = 0;
		uint32_t AvgBytesPerSec = 0;
		uint16_t BlockAlign = 0;
		uint16_t BitsPerSample = 0;
		uint16_t ExtraSize = 0;
	} Audio;
};
