#pragma once

#include "core/array.h"
#include "package/nativeclassdecl.h"

#include <bit>
#include <cstdint>

// Sounds and music as stored in packages, with what decoding a sound learns.

class USound : public UObject
{
	QE_NATIVE_CLASS(USound)
public:
	using UObject::UObject;

	// The format name of the stored data ("wav", "mp3", "mp2", "XA", ...).
	NameString Format;
	// The encoded bytes.
	Array<uint8_t> Data;
	// The header values that the second story title's packages store before
	// the data, in file order: the lip flags (bit 7: a lip envelope follows
	// the data), the lip duration (a float's bits), the XA sample count, a
	// value kept only to be written back, the XA channel count and the XA
	// sample rate. The last four exist only from certain package versions.
	int32_t HeaderValues[6] = {};
	// That game's lip envelope (present when bit 7 of the lip flags is set).
	Array<uint8_t> ExtraData;
	// Decoded on first use; channels interleaved.
	Array<float> Samples;
	float Duration = 0.0f;
	int32_t SampleRate = 0;
	int32_t Channels = 0;
	// The audio device's buffer, stored when the device uploads the samples;
	// 0 while the samples wait for a device.
	int32_t BufferId = 0;
	// A loop reported by the decoder (a WAVE file that holds exactly one loop).
	bool Looping = false;
	int64_t LoopStart = 0;
	int64_t LoopEnd = 0;
	// The phoneme track (one letter per 2048 samples), built on demand for
	// single-channel sounds.
	Array<uint8_t> Spectrum;

	int32_t LipFlags() const { return HeaderValues[0]; }
	float LipDuration() const { return std::bit_cast<float>(HeaderValues[1]); }
	int32_t XASampleCount() const { return HeaderValues[2]; }
	int32_t XAChannels() const { return HeaderValues[4]; }
	int32_t XASampleRate() const { return HeaderValues[5]; }
	bool HasLipEnvelope() const { return (HeaderValues[0] & 0x80) != 0; }

	// The format name; in the second story title its header values; a skip
	// offset from version 63; the data; then that title's lip envelope.
	void Load(ObjectStream* stream) override;
	void Save(ObjectStreamWriter* stream) override;

	// The length in seconds. While it is 0 the sound is decoded first by the
	// installed decoder (the audio library's); without one it stays 0.
	float GetDuration();
	// Decodes a sound once, filling Duration; null removes the decoder.
	using Decoder = void (*)(USound* sound);
	static void InstallDecoder(Decoder decoder);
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
