// Decoding speed of every audio source, as a multiple of real time (the
// "realtime" counter: seconds of sound decoded per second). The inputs are
// ten seconds of 44100 Hz stereo made by the ffmpeg tool in a temporary
// folder; without the tool the file formats are skipped.

#include "benchcheck.h"
#include "audio/audiosource.h"
#include "audio/sounddecode.h"
#include "core/file.h"

#include "scratch.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
	constexpr double Seconds = 10.0;

	// The encoded files by extension, made once.
	const Array<uint8_t>* Input(const std::string& extension)
	{
		static qetest::ScratchFolder folder("qe-audiobench");
		static std::map<std::string, Array<uint8_t>> files;
		auto found = files.find(extension);
		if (found != files.end())
			return found->second.Count ? &found->second : nullptr;
		static const std::map<std::string, std::string> codecs = {
			{ "wav", "" }, { "flac", "" }, { "mp3", "-c:a libmp3lame -b:a 192k" }, { "mp2", "-c:a mp2 -b:a 192k" }, { "ogg", "-c:a libvorbis -q:a 5" },
		};
		std::string path = (folder / ("music." + extension)).string();
		// A chord with some noise, so the encoders have work to do.
		std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i 'sine=f=440:d=10' -f lavfi -i 'anoisesrc=d=10:a=0.05' -f lavfi -i 'sine=f=660:d=10' "
			"-filter_complex '[0][1][2]amix=inputs=3' -ar 44100 -ac 2 " + codecs.at(extension) + " '" + path + "'";
		Array<uint8_t> bytes;
		if (qetest::RunCommand(command, "").status == 0)
			bytes = File::ReadAllBytes(path);
		Array<uint8_t>& stored = files[extension];
		stored = std::move(bytes);
		return stored.Count ? &stored : nullptr;
	}

	// Reads the source to its end (or for Seconds of sound) and returns the
	// seconds of sound it gave.
	double Drain(AudioSource* source)
	{
		std::vector<float> buffer(4096);
		int64_t values = 0;
		int64_t limit = int64_t(Seconds * source->GetFrequency()) * source->GetChannels();
		while (values < limit)
		{
			int64_t n = source->ReadSamples(buffer.data(), int64_t(buffer.size()));
			values += n;
			benchmark::DoNotOptimize(buffer.data());
			if (n < int64_t(buffer.size()))
				break;
		}
		return double(values) / source->GetChannels() / source->GetFrequency();
	}

	void Report(benchmark::State& state, double seconds)
	{
		state.counters["realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
		qebench::Work(state, "seconds_decoded", seconds);
	}

	using Factory = std::function<std::unique_ptr<AudioSource>(Array<uint8_t>)>;

	void DecodeFormat(benchmark::State& state, const std::string& extension, const Factory& open)
	{
		const Array<uint8_t>* input = Input(extension);
		if (!input)
		{
			qebench::Skip(state, "the ffmpeg tool could not make the input");
			return;
		}
		double seconds = 0;
		for (auto _ : state)
		{
			std::unique_ptr<AudioSource> source = open(*input);
			seconds += Drain(source.get());
		}
		Report(state, seconds);
	}

	void BM_Wav(benchmark::State& state) { DecodeFormat(state, "wav", [](Array<uint8_t> b) { return AudioSource::CreateWav(std::move(b)); }); }
	void BM_Flac(benchmark::State& state) { DecodeFormat(state, "flac", [](Array<uint8_t> b) { return AudioSource::CreateFlac(std::move(b)); }); }
	void BM_Mp3(benchmark::State& state) { DecodeFormat(state, "mp3", [](Array<uint8_t> b) { return AudioSource::CreateMp3(std::move(b)); }); }
	void BM_Mp2(benchmark::State& state) { DecodeFormat(state, "mp2", [](Array<uint8_t> b) { return AudioSource::CreateMp3(std::move(b)); }); }
	void BM_Ogg(benchmark::State& state) { DecodeFormat(state, "ogg", [](Array<uint8_t> b) { return AudioSource::CreateOgg(std::move(b), false); }); }

	BENCHMARK(BM_Wav)->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_Flac)->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_Mp3)->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_Mp2)->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_Ogg)->Unit(benchmark::kMillisecond);

	// A 16-bit PCM WAVE image of generated stereo sound at the rate.
	Array<uint8_t> GeneratedWave(int rate)
	{
		std::vector<int16_t> values;
		std::mt19937 random(5);
		int frames = int(Seconds * rate);
		for (int i = 0; i < frames; i++)
		{
			double t = double(i) / rate;
			int16_t v = int16_t(8000 * std::sin(6.283185307 * 440 * t) + int(random() % 2001) - 1000);
			values.push_back(v);
			values.push_back(int16_t(-v));
		}
		uint32_t dataBytes = uint32_t(values.size() * 2);
		Array<uint8_t> wave;
		wave.Resize(44 + dataBytes);
		uint8_t* p = wave.Data;
		auto put = [&](uint32_t v, int n) {
			for (int i = 0; i < n; i++)
				*p++ = uint8_t(v >> (8 * i));
		};
		std::memcpy(p, "RIFF", 4);
		p += 4;
		put(36 + dataBytes, 4);
		std::memcpy(p, "WAVEfmt ", 8);
		p += 8;
		put(16, 4);
		put(1, 2);
		put(2, 2);
		put(uint32_t(rate), 4);
		put(uint32_t(rate) * 4, 4);
		put(4, 2);
		put(16, 2);
		std::memcpy(p, "data", 4);
		p += 4;
		put(dataBytes, 4);
		std::memcpy(p, values.data(), dataBytes);
		return wave;
	}

	// The resampler over a WAVE source (whose own cost is small), from the
	// first argument's rate to the second's.
	void BM_Resample(benchmark::State& state)
	{
		int from = int(state.range(0));
		int to = int(state.range(1));
		Array<uint8_t> wave = GeneratedWave(from);
		double seconds = 0;
		for (auto _ : state)
		{
			std::unique_ptr<AudioSource> source = AudioSource::CreateResampler(to, AudioSource::CreateWav(wave));
			seconds += Drain(source.get());
		}
		Report(state, seconds);
		qebench::Work(state, "calls", double(state.iterations()));
	}
	BENCHMARK(BM_Resample)->Args({ 22050, 44100 })->Args({ 44100, 48000 })->Args({ 11025, 48000 })->Unit(benchmark::kMillisecond);

	// The 4-bit ADPCM conversion and the WAVE source over its result, for ten
	// seconds of 22050 Hz mono.
	void BM_XaToWave(benchmark::State& state)
	{
		std::mt19937 random(3);
		std::vector<uint8_t> data(size_t(Seconds * 22050 / 28 + 1) * 15);
		for (size_t i = 0; i < data.size(); i++)
			data[i] = i % 15 == 0 ? uint8_t(random() % 64) : uint8_t(random());
		double seconds = 0;
		for (auto _ : state)
		{
			std::unique_ptr<AudioSource> source = AudioSource::CreateWav(ConvertXAToWave(data.data(), data.size(), 0, 1, 22050));
			seconds += Drain(source.get());
		}
		Report(state, seconds);
		qebench::Work(state, "calls", double(state.iterations()));
	}
	BENCHMARK(BM_XaToWave)->Unit(benchmark::kMillisecond);
}
