#pragma once

#include "core/array.h"

#include <cstdint>
#include <functional>

class USound;

// Decoding of a package's sound into float samples, done at most once per
// sound, and what is derived from the samples.

// Hands the decoded sound to the audio device (its UploadSound).
using SoundUpload = std::function<void(USound*)>;

// Decodes the sound's stored bytes once: "wav" as WAVE, "mp3" and "mp2" as
// MPEG audio and, in the second story title, "XA" as 4-bit ADPCM (format
// names compared without regard to case). Any other format raises
// "Unsupported sound format: " and the name, and leaves the sound undecoded.
// Reads until the source is exhausted, then passes the sound to upload; with
// no upload (no audio device yet) the samples wait with BufferId 0.
void DecodeSound(USound* sound, const SoundUpload& upload = {});

// The duration in seconds, decoding first while it is 0.
float GetSoundDuration(USound* sound, const SoundUpload& upload = {});

// The phoneme track: one letter per complete window of 2048 samples of a
// single-channel sound ('X' silence, then 'E', 'M', 'U', 'O', 'A', 'F', 'T'
// by the window's strongest frequency); empty for other sounds. Decodes and
// builds it on first use.
const Array<uint8_t>& GetSoundPhonemeTrack(USound* sound, const SoundUpload& upload = {});

// The letter at the time (clamped to the track), or 0 when the track is empty.
uint8_t GetSoundPhonemeAt(USound* sound, float time, const SoundUpload& upload = {});

// The letter for one window of 2048 samples at the rate.
uint8_t PhonemeOfWindow(const float* window, int rate);

// Converts the second story title's 4-bit ADPCM ("XA") data to a 16-bit
// WAVE file image: 15-byte frames (header, then 28 nibbles), sampleCountHint
// samples kept when positive, one channel when channels is 1, else two.
Array<uint8_t> ConvertXAToWave(const uint8_t* data, uint64_t size, int32_t sampleCountHint, int32_t channels, int32_t rate);
