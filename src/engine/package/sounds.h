#pragma once

#include "core/array.h"
#include "core/nativeclassdecl.h"

#include <cstdint>

// Sounds and music as stored in packages, with what decoding a sound learns.

class USound : public UObject
{
	QE_NATIVE_CLASS(USound)
public:
	using UObject::UObject;

	// The format name of the stored data ("WAV", ...).
	NameString Format;
	// The encoded bytes.
	Array<uint8_t> Data;
	// The header values that one game's packages store before the data.
	int32_t HeaderValues[6] = {};
	// The second data block of that game (bit 7 of the first header value).
	Array<uint8_t> ExtraData;
	// Decoded on first use.
	Array<float> Samples;
	float Duration = 0.0f;
	int32_t SampleRate = 0;
	int32_t Channels = 0;
	// The audio device's buffer, stored when the device uploads the samples.
	int32_t BufferId = 0;
	// A loop reported by the decoder (a WAVE file that holds exactly one loop).
	bool Looping = false;
	int64_t LoopStart = 0;
	int64_t LoopEnd = 0;
	// Computed on demand for single-channel sounds.
	Array<uint8_t> Spectrum;
};

class UMusic : public UObject
{
	QE_NATIVE_CLASS(UMusic)
public:
	using UObject::UObject;

	// The name of the format of the music data.
	NameString Format;
	// The whole encoded file.
	Array<uint8_t> Data;

	// The format name, then the data (behind a skip offset from version 62).
	void Load(ObjectStream* stream) override;
	void Save(ObjectStreamWriter* stream) override;
};
