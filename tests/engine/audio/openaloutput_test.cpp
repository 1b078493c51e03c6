// ctest-program: own (it configures OpenAL Soft for the whole program before its first device)
// What the OpenAL device really plays: OpenAL Soft's wave-file output
// captures the mix in real time, and the capture's spectrum is measured with
// a Goertzel sweep.

#include "audio/audiosource.h"
#include "audio/openaldevice.h"

#include "core/gc.h"
#include "package/sounds.h"

#include "scratch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace
{
	qetest::ScratchFolder& Folder()
	{
		static qetest::ScratchFolder folder("qe-audio-output");
		return folder;
	}

	std::string CapturePath()
	{
		return (Folder() / "capture.wav").string();
	}

	const bool configured = [] {
		std::string path = (Folder() / "alsoft.conf").string();
		std::ofstream(path) << "drivers=wave\nfrequency=44100\n[wave]\nfile=" << CapturePath() << "\n";
		setenv("ALSOFT_CONF", path.c_str(), 1);
		return true;
	}();

	// A captured mix, folded to one channel.
	struct Capture
	{
		int Rate = 0;
		std::vector<float> Samples;
	};

	uint32_t Read32(const std::string& bytes, size_t at)
	{
		uint32_t v = 0;
		std::memcpy(&v, bytes.data() + at, 4);
		return v;
	}

	uint16_t Read16(const std::string& bytes, size_t at)
	{
		uint16_t v = 0;
		std::memcpy(&v, bytes.data() + at, 2);
		return v;
	}

	Capture ReadCapture()
	{
		std::ifstream file(CapturePath(), std::ios::binary);
		std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
		Capture capture;
		if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
		{
			ADD_FAILURE() << "no wave file was captured";
			return capture;
		}
		int channels = 0;
		int bits = 0;
		bool isFloat = false;
		size_t at = 12;
		while (at + 8 <= bytes.size())
		{
			std::string id = bytes.substr(at, 4);
			size_t size = Read32(bytes, at + 4);
			size_t body = at + 8;
			if (id == "fmt ")
			{
				uint16_t tag = Read16(bytes, body);
				channels = Read16(bytes, body + 2);
				capture.Rate = static_cast<int>(Read32(bytes, body + 4));
				bits = Read16(bytes, body + 14);
				if (tag == 0xFFFE)
					tag = Read16(bytes, body + 24);
				isFloat = tag == 3;
			}
			else if (id == "data")
			{
				// The size may not be written when the file was not closed.
				size_t end = (size == 0 || body + size > bytes.size()) ? bytes.size() : body + size;
				size_t frameBytes = static_cast<size_t>(channels) * static_cast<size_t>(bits / 8);
				if (frameBytes == 0 || (bits != 16 && !(bits == 32 && isFloat)))
				{
					ADD_FAILURE() << "unexpected sample format: " << bits << " bits";
					return capture;
				}
				for (size_t frame = body; frame + frameBytes <= end; frame += frameBytes)
				{
					float sum = 0.0f;
					for (int c = 0; c < channels; c++)
					{
						size_t p = frame + static_cast<size_t>(c) * (bits / 8);
						if (bits == 16)
							sum += static_cast<int16_t>(Read16(bytes, p)) / 32768.0f;
						else
						{
							float f = 0.0f;
							std::memcpy(&f, bytes.data() + p, 4);
							sum += f;
						}
					}
					capture.Samples.push_back(sum / static_cast<float>(channels));
				}
				break;
			}
			at = body + size + (size & 1);
		}
		return capture;
	}

	// The power of one frequency over samples [from, to).
	double Goertzel(const Capture& capture, size_t from, size_t to, double frequency)
	{
		double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * frequency / capture.Rate);
		double s1 = 0.0, s2 = 0.0;
		for (size_t i = from; i < to; i++)
		{
			double s = capture.Samples[i] + coefficient * s1 - s2;
			s2 = s1;
			s1 = s;
		}
		return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
	}

	// The strongest frequency between 100 and 2000 Hz, to a quarter hertz.
	double PeakFrequency(const Capture& capture, size_t from, size_t to)
	{
		double best = 0.0, bestPower = -1.0;
		for (double f = 100.0; f <= 2000.0; f += 2.0)
		{
			double power = Goertzel(capture, from, to, f);
			if (power > bestPower)
			{
				bestPower = power;
				best = f;
			}
		}
		double coarse = best;
		for (double f = coarse - 2.0; f <= coarse + 2.0; f += 0.25)
		{
			double power = Goertzel(capture, from, to, f);
			if (power > bestPower)
			{
				bestPower = power;
				best = f;
			}
		}
		return best;
	}

	float Loudest(const Capture& capture, size_t from, size_t to)
	{
		float peak = 0.0f;
		for (size_t i = from; i < to && i < capture.Samples.size(); i++)
			peak = std::max(peak, std::fabs(capture.Samples[i]));
		return peak;
	}

	// An endless tone.
	class ToneSource : public AudioSource
	{
	public:
		ToneSource(float frequency, int channels) : frequency(frequency), channels(channels) {}
		int GetFrequency() override { return 44100; }
		int GetChannels() override { return channels; }
		int64_t GetSamples() override { return -1; }
		void SeekToSample(uint64_t) override {}
		int64_t ReadSamples(float* output, int64_t count) override
		{
			for (int64_t i = 0; i < count; i++)
				output[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * double(phase++ / channels) / 44100.0));
			return count;
		}

	private:
		double frequency;
		int channels;
		int64_t phase = 0;
	};

	TEST(OpenALOutput, SoundOnAChannelIsHeard)
	{
		ASSERT_TRUE(configured);
		USound* tone = GC::New<USound>(NameString("Tone440"), nullptr, ObjectFlags(0));
		tone->SampleRate = 44100;
		tone->Channels = 1;
		for (int i = 0; i < 22050; i++)
			tone->Samples.Add(0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 * i / 44100.0)));
		{
			OpenALAudioDevice device(44100, 16, 16, 256);
			device.UploadSound(tone);
			device.PlaySound(0, tone, vec3(0.0f, 0.0f, 0.0f), 1.0f, 4000.0f, 1.0f);
			// The half-second tone ends in real time; the wait is a guard.
			auto end = std::chrono::steady_clock::now() + 30s;
			while (device.IsPlaying(0) && std::chrono::steady_clock::now() < end)
				std::this_thread::sleep_for(10ms);
			EXPECT_FALSE(device.IsPlaying(0));
			std::this_thread::sleep_for(50ms);
		}

		Capture capture = ReadCapture();
		ASSERT_EQ(capture.Rate, 44100);
		ASSERT_GT(capture.Samples.size(), 22050u);
		// Where the sound lies in the capture.
		size_t first = 0;
		while (first < capture.Samples.size() && std::fabs(capture.Samples[first]) < 0.01f)
			first++;
		ASSERT_LT(first + 22050, capture.Samples.size() + 1) << "the capture holds no sound";
		EXPECT_GT(Loudest(capture, first, first + 22050), 0.1f);
		EXPECT_NEAR(PeakFrequency(capture, first, first + 20000), 440.0, 2.0);
	}

	TEST(OpenALOutput, MusicIsHeardUntilSilenced)
	{
		ASSERT_TRUE(configured);
		std::chrono::duration<double> silencedAt;
		{
			// The capture starts while the device opens: the time from before
			// that is never later in the capture than in the wall clock.
			auto opened = std::chrono::steady_clock::now();
			OpenALAudioDevice device(44100, 16, 16, 256);
			device.PlayMusic(std::make_unique<ToneSource>(660.0f, 2));
			std::this_thread::sleep_for(500ms);
			silencedAt = std::chrono::steady_clock::now() - opened;
			device.PlayMusic(nullptr);
			std::this_thread::sleep_for(500ms);
		}

		Capture capture = ReadCapture();
		ASSERT_EQ(capture.Rate, 44100);
		size_t silenced = static_cast<size_t>(silencedAt.count() * capture.Rate);
		ASSERT_GT(capture.Samples.size(), silenced + capture.Rate / 4);
		size_t first = 0;
		while (first < silenced && std::fabs(capture.Samples[first]) < 0.01f)
			first++;
		ASSERT_LT(first + 4410, silenced) << "the music was not heard";
		EXPECT_GT(Loudest(capture, first, silenced), 0.1f);
		// Over all that was heard, so that one late buffer on a busy machine
		// does not move the peak.
		EXPECT_NEAR(PeakFrequency(capture, first, silenced), 660.0, 2.0);
		// A fifth of a second after the music was silenced the capture is
		// silent to its end.
		size_t quiet = silenced + capture.Rate / 5;
		EXPECT_LT(Loudest(capture, quiet, capture.Samples.size()), 1e-4f);
	}
}
