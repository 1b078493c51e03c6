// Decoding a package's sound into float samples once, and the phoneme track
// derived from them for lip movement.

#include "audio/sounddecode.h"

#include "audio/audiosource.h"
#include "core/errors.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/sounds.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
	// Also the length of the FFT, which kiss_fftr needs to be even. At 22050 Hz a window lasts
	// about 93 ms and neighbouring bins lie about 10.8 Hz apart.
	constexpr int PhonemeWindow = 2048;
	constexpr float SilencePeak = 0.02f;
	// Values read at a time while decoding (a whole number of frames for any
	// channel count up to 8).
	constexpr int64_t ReadChunk = 840 * 128;

	// A null package or package manager counts as no, so an "XA" sound without them ends in the
	// unsupported-format error.
	bool IsSecondStoryTitle(USound* sound)
	{
		Package* package = sound->Package;
		return package && package->GetPackageManager() && package->GetPackageManager()->GetLaunchInfo().IsHP2();
	}

	std::unique_ptr<AudioSource> OpenSource(USound* sound)
	{
		const NameString& format = sound->Format;
		if (format.EqualsText("wav"))
			return AudioSource::CreateWav(sound->Data);
		if (format.EqualsText("mp3") || format.EqualsText("mp2"))
			return AudioSource::CreateMp3(sound->Data);
		if (format.EqualsText("XA") && IsSecondStoryTitle(sound))
		{
			Array<uint8_t> wave = ConvertXAToWave(sound->Data.Data, sound->Data.Count, sound->XASampleCount(), sound->XAChannels(), sound->XASampleRate());
			return AudioSource::CreateWav(std::move(wave));
		}
		ThrowError("Unsupported sound format: " + format.ToString());
	}

	// Every value the source gives, until it is exhausted.
	Array<float> ReadAll(AudioSource* source, int channels)
	{
		// Rounding down to whole frames keeps a frame from being split between two reads: 2
		// channels keep the full 107520 values, 11 channels get 107514.
		int64_t chunk = ReadChunk / channels * channels;
		Array<float> samples;
		int64_t frames = source->GetSamples();
		if (frames > 0)
		{
			// The stated length is a hint: the data decides where the sound ends.
			uint64_t hinted = (uint64_t(frames) & ~uint64_t(3)) + 4;
			samples.Reserve(std::min<uint64_t>(hinted, uint64_t(chunk)) * uint64_t(channels));
		}
		for (;;)
		{
			// Each pass opens room for a full chunk at the end, lets the source write into it and
			// cuts the array back to what arrived. The capacity at least doubles when it runs out,
			// because Resize alone would allocate the exact size and copy the samples again for
			// each chunk.
			uint64_t count = samples.Count;
			if (samples.Capacity < count + uint64_t(chunk))
				samples.Reserve(std::max(samples.Capacity * 2, count + uint64_t(chunk)));
			samples.Resize(count + uint64_t(chunk));
			int64_t got = source->ReadSamples(samples.Data + count, chunk);
			got = std::clamp<int64_t>(got, 0, chunk);
			samples.Resize(count + uint64_t(got));
			// A short read is taken as the end. A sound that fills its last chunk exactly costs
			// one more read, which brings nothing.
			if (got < chunk)
				break;
		}
		samples.ShrinkToFit();
		return samples;
	}

	using FftOwner = std::unique_ptr<void, void (*)(void*)>;

	FftOwner NewFft()
	{
		kiss_fftr_cfg fft = kiss_fftr_alloc(PhonemeWindow, 0, nullptr, nullptr);
		if (!fft)
			throw std::bad_alloc();
		return FftOwner(fft, kiss_fftr_free);
	}

	uint8_t LetterOfWindow(kiss_fftr_cfg fft, const float* window, int rate)
	{
		float peak = 0.0f;
		for (int i = 0; i < PhonemeWindow; i++)
			peak = std::max(peak, std::fabs(window[i]));
		if (!(peak >= SilencePeak))
			return 'X';

		kiss_fft_scalar input[PhonemeWindow];
		kiss_fft_cpx spectrum[PhonemeWindow / 2 + 1];
		std::copy(window, window + PhonemeWindow, input);
		kiss_fftr(fft, input, spectrum);

		// The strongest bin above the constant one; the lowest wins a tie.
		int best = 1;
		// Starting below zero lets bin 1 win even when no bin above the constant one holds power,
		// so best is a valid bin.
		float bestPower = -1.0f;
		for (int bin = 1; bin <= PhonemeWindow / 2; bin++)
		{
			float power = spectrum[bin].r * spectrum[bin].r + spectrum[bin].i * spectrum[bin].i;
			if (power > bestPower)
			{
				bestPower = power;
				best = bin;
			}
		}
		// Bin number to hertz: at 22050 Hz, bin 40 is 40 * 22050 / 2048, about 430.7 Hz, which
		// gives 'O'.
		float frequency = float(rate) * (1.0f / float(PhonemeWindow)) * float(best);
		if (frequency < 100.0f)
			return 'E';
		if (frequency < 250.0f)
			return 'M';
		if (frequency < 400.0f)
			return 'U';
		if (frequency < 600.0f)
			return 'O';
		if (frequency < 1500.0f)
			return 'A';
		if (frequency < 2000.0f)
			return 'F';
		return 'T';
	}

	void BuildPhonemeTrack(USound* sound)
	{
		if (sound->Channels != 1 || sound->Samples.Count < uint64_t(PhonemeWindow))
			return;
		FftOwner fft = NewFft();
		// Samples after the last complete window get no letter: 5000 samples make 2 windows and
		// leave 904 unused.
		uint64_t windows = sound->Samples.Count / PhonemeWindow;
		Array<uint8_t> track;
		track.Reserve(windows);
		for (uint64_t w = 0; w < windows; w++)
			track.Add(LetterOfWindow(static_cast<kiss_fftr_cfg>(fft.get()), sound->Samples.Data + w * PhonemeWindow, sound->SampleRate));
		sound->Spectrum = std::move(track);
	}
}

void DecodeSound(USound* sound, const SoundUpload& upload)
{
	if (sound->Samples.Count > 0)
		return;
	// Opening and reading work on locals, so an error thrown there leaves the sound's fields as
	// they were. The upload comes last because it is handed the sound with its samples and format
	// already set.
	std::unique_ptr<AudioSource> source = OpenSource(sound);
	int channels = source->GetChannels();
	int rate = source->GetFrequency();
	Array<float> samples = ReadAll(source.get(), channels);
	sound->SampleRate = rate;
	sound->Channels = channels;
	// Counts frames, not values: 88200 stereo values at 44100 Hz are 44100 frames, or 1 second.
	sound->Duration = float(samples.Count / uint64_t(channels)) / float(rate);
	sound->Looping = source->Looping;
	sound->LoopStart = source->LoopStart;
	sound->LoopEnd = source->LoopEnd;
	sound->Samples = std::move(samples);
	if (upload)
		upload(sound);
}

float GetSoundDuration(USound* sound, const SoundUpload& upload)
{
	if (sound->Duration == 0.0f)
		DecodeSound(sound, upload);
	return sound->Duration;
}

const Array<uint8_t>& GetSoundPhonemeTrack(USound* sound, const SoundUpload& upload)
{
	// A sound without a track, such as a stereo one, comes through here on each call; once its
	// samples exist, DecodeSound returns at once.
	if (sound->Spectrum.Count == 0)
	{
		DecodeSound(sound, upload);
		BuildPhonemeTrack(sound);
	}
	return sound->Spectrum;
}

uint8_t GetSoundPhonemeAt(USound* sound, float time, const SoundUpload& upload)
{
	const Array<uint8_t>& track = GetSoundPhonemeTrack(sound, upload);
	if (track.Count == 0)
		return 0;
	// At 22050 Hz, 1 second is position 10.77 and picks letter 10, or the last letter of a shorter
	// track.
	float position = float(sound->SampleRate) * time * (1.0f / float(PhonemeWindow));
	uint64_t last = track.Count - 1;
	uint64_t index = 0;
	// Truncated toward zero as an int would be; NaN counts as the start.
	if (position >= float(last))
		index = last;
	else if (position >= 1.0f)
		index = uint64_t(position);
	return track[index];
}

uint8_t PhonemeOfWindow(const float* window, int rate)
{
	FftOwner fft = NewFft();
	return LetterOfWindow(static_cast<kiss_fftr_cfg>(fft.get()), window, rate);
}
