// ctest-program: own (it configures OpenAL Soft for the whole program before its first device)
// The music thread of the OpenAL device on OpenAL Soft's silent output, with
// its waits replaced so that a second of back-off costs nothing; and the
// device's following of the default output through a table of fake ALC calls
// driven by a clock of the test's own.

#include "audio/audiosource.h"
#include "audio/openaldevice.h"
#include "audio/openaloutputfollower.h"

#include "logcapture.h"
#include "scratch.h"

#include <AL/al.h>
#include <AL/alext.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace
{
	const bool configured = [] {
		static qetest::ScratchFolder folder("qe-audio-music");
		std::string path = (folder / "alsoft.conf").string();
		std::ofstream(path) << "drivers=null\nsources=8\n";
		setenv("ALSOFT_CONF", path.c_str(), 1);
		return true;
	}();

	// A stream of the test's own: a sine until told to fail; every read can
	// raise, and its end is seen from outside.
	class TestSource : public AudioSource
	{
	public:
		TestSource(int channels, std::shared_ptr<std::atomic<bool>> destroyed) : channels(channels), destroyed(std::move(destroyed)) {}
		~TestSource() override { *destroyed = true; }

		int GetFrequency() override { return 44100; }
		int GetChannels() override { return channels; }
		int64_t GetSamples() override { return -1; }
		void SeekToSample(uint64_t) override {}
		int64_t ReadSamples(float* output, int64_t count) override
		{
			int read = reads++;
			if (read == 0 && OnFirstRead)
				OnFirstRead();
			if (FailRead && FailRead(read))
				throw std::runtime_error(Failure);
			for (int64_t i = 0; i < count; i++)
				output[i] = 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * 440.0f * float(phase++ / channels) / 44100.0f);
			return count;
		}

		// Which reads raise (by their number, from 0).
		std::function<bool(int read)> FailRead;
		// Runs on the music thread before the first read.
		std::function<void()> OnFirstRead;
		std::string Failure = "Stream broke\nat the second line";

	private:
		int channels;
		std::shared_ptr<std::atomic<bool>> destroyed;
		int reads = 0;
		int64_t phase = 0;
	};

	// Passes run at a millisecond each; the second of back-off after a
	// failure is only counted.
	class MusicThread : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			ASSERT_TRUE(configured);
			OpenALAudioDevice::Options options;
			options.Sleep = [this](std::chrono::nanoseconds duration) {
				if (duration >= 1s)
				{
					backOffs++;
					return;
				}
				passes++;
				std::this_thread::sleep_for(1ms);
			};
			device = std::make_unique<OpenALAudioDevice>(44100, 4, 16, 256, std::move(options));
		}

		std::unique_ptr<TestSource> MakeSource(int channels, std::shared_ptr<std::atomic<bool>>& destroyed)
		{
			destroyed = std::make_shared<std::atomic<bool>>(false);
			return std::make_unique<TestSource>(channels, destroyed);
		}

		// Waits (at most five seconds) until the condition holds.
		static bool WaitFor(const std::function<bool()>& condition)
		{
			auto end = std::chrono::steady_clock::now() + 5s;
			while (!condition())
			{
				if (std::chrono::steady_clock::now() > end)
					return false;
				std::this_thread::sleep_for(1ms);
			}
			return true;
		}

		void WaitPasses(int count)
		{
			int until = passes + count;
			ASSERT_TRUE(WaitFor([&] { return passes >= until; }));
		}

		int MusicState()
		{
			ALint state = 0;
			alGetSourcei(device->MusicSourceName(), AL_SOURCE_STATE, &state);
			return state;
		}

		int MusicQueued()
		{
			ALint queued = -1;
			alGetSourcei(device->MusicSourceName(), AL_BUFFERS_QUEUED, &queued);
			return queued;
		}

		static std::vector<std::string> MusicLines(const std::vector<std::string>& lines)
		{
			std::vector<std::string> music;
			for (const std::string& line : lines)
			{
				if (line.rfind("Music ", 0) == 0)
					music.push_back(line);
			}
			return music;
		}

		std::atomic<int> passes = 0;
		std::atomic<int> backOffs = 0;
		std::unique_ptr<OpenALAudioDevice> device;
	};

	TEST_F(MusicThread, StreamsAndSilencingEmptiesTheQueue)
	{
		std::shared_ptr<std::atomic<bool>> destroyed;
		device->PlayMusic(MakeSource(2, destroyed));
		ASSERT_TRUE(WaitFor([&] { return MusicState() == AL_PLAYING; }));
		// It keeps going while OpenAL consumes the buffers (one may be out
		// for refilling while we look).
		WaitPasses(20);
		ASSERT_TRUE(WaitFor([&] { return MusicState() == AL_PLAYING; }));
		EXPECT_GE(MusicQueued(), 15);
		EXPECT_LE(MusicQueued(), 16);

		device->PlayMusic(nullptr);
		WaitPasses(3);
		EXPECT_NE(MusicState(), AL_PLAYING);
		EXPECT_EQ(MusicQueued(), 0);
		EXPECT_TRUE(*destroyed);

		// The thread idles, and starts again for the next source.
		WaitPasses(5);
		EXPECT_EQ(MusicQueued(), 0);
		std::shared_ptr<std::atomic<bool>> mono;
		device->PlayMusic(MakeSource(1, mono));
		ASSERT_TRUE(WaitFor([&] { return MusicState() == AL_PLAYING; }));
		EXPECT_GE(MusicQueued(), 15);
		EXPECT_EQ(backOffs, 0);
	}

	TEST_F(MusicThread, SourceThatAlwaysFailsIsGivenUpAtTheFifthFailure)
	{
		std::shared_ptr<std::atomic<bool>> destroyed;
		auto lines = qetest::LoggedDuring([&] {
			auto source = MakeSource(2, destroyed);
			source->FailRead = [](int) { return true; };
			device->PlayMusic(std::move(source));
			ASSERT_TRUE(WaitFor([&] { return bool(*destroyed); }));
			WaitPasses(3);
		});
		std::vector<std::string> expected = {
			"Music error, restarting the stream: Stream broke",
			"Music stopped, the track keeps failing: Stream broke",
		};
		EXPECT_EQ(MusicLines(lines), expected);
		// Four waits of a second between the five tries.
		EXPECT_EQ(backOffs, 4);
		EXPECT_NE(MusicState(), AL_PLAYING);
		EXPECT_EQ(MusicQueued(), 0);
	}

	TEST_F(MusicThread, FailuresAreCountedUntilAnUpdateSucceeds)
	{
		struct Case
		{
			const char* Name;
			std::function<bool(int)> FailRead;
			std::vector<std::string> Expected;
			int BackOffs;
			bool Plays;
		};
		const std::string restart = "Music error, restarting the stream: Stream broke";
		const std::string givenUp = "Music stopped, the track keeps failing: Stream broke";
		const Case cases[] = {
			// Once, while the first sixteen blocks are read: one restart, then it plays.
			{ "one failure", [](int read) { return read == 3; }, { restart }, 1, true },
			// Every restart plays its sixteen blocks, then the next read fails:
			// the restarts alone don't clear the count, so the fifth gives up.
			{ "fails after each start", [](int read) { return read >= 16 && read % 17 == 16; }, { restart, givenUp }, 4, false },
			// The same with an update between the failures: the count starts
			// again after each, and only the first failure of each run is logged.
			{ "recovers in between", [](int read) { return read == 20 || read == 100; }, { restart, restart }, 2, true },
		};
		for (const Case& c : cases)
		{
			std::shared_ptr<std::atomic<bool>> destroyed;
			backOffs = 0;
			auto lines = qetest::LoggedDuring([&] {
				auto source = MakeSource(2, destroyed);
				source->FailRead = c.FailRead;
				device->PlayMusic(std::move(source));
				if (c.Plays)
					ASSERT_TRUE(WaitFor([&] { return backOffs == c.BackOffs && MusicState() == AL_PLAYING; })) << c.Name;
				else
					ASSERT_TRUE(WaitFor([&] { return bool(*destroyed); })) << c.Name;
				// Some updates after.
				WaitPasses(60);
			});
			EXPECT_EQ(MusicLines(lines), c.Expected) << c.Name;
			EXPECT_EQ(backOffs, c.BackOffs) << c.Name;
			EXPECT_EQ(MusicState() == AL_PLAYING, c.Plays) << c.Name;
			device->PlayMusic(nullptr);
			WaitPasses(2);
		}
	}

	TEST_F(MusicThread, NextSourceStartsWithItsOwnSamples)
	{
		std::shared_ptr<std::atomic<bool>> first, second;
		device->PlayMusic(MakeSource(2, first));
		ASSERT_TRUE(WaitFor([&] { return MusicState() == AL_PLAYING; }));
		WaitPasses(5);

		// Samples read ahead from the first source are not played as the
		// second's: nothing is queued before the second is first read.
		std::atomic<int> queuedAtFirstRead = -1;
		auto source = MakeSource(1, second);
		source->OnFirstRead = [&] { queuedAtFirstRead = MusicQueued(); };
		device->PlayMusic(std::move(source));
		ASSERT_TRUE(WaitFor([&] { return queuedAtFirstRead != -1; }));
		EXPECT_EQ(queuedAtFirstRead, 0);
		EXPECT_TRUE(*first);
		ASSERT_TRUE(WaitFor([&] { return MusicState() == AL_PLAYING; }));
	}

	TEST_F(MusicThread, SourcesHandedOverAreAllDestroyed)
	{
		std::vector<std::shared_ptr<std::atomic<bool>>> flags(5);
		for (auto& flag : flags)
			device->PlayMusic(MakeSource(2, flag));
		WaitPasses(3);
		// All but the last were dropped, taken or not.
		for (size_t i = 0; i + 1 < flags.size(); i++)
			EXPECT_TRUE(*flags[i]) << i;
		EXPECT_FALSE(*flags.back());
		device.reset();
		EXPECT_TRUE(*flags.back());
	}

	TEST_F(MusicThread, MusicVolumeReachesTheMusicSource)
	{
		device->SetMusicVolume(0.25f);
		float gain = 0.0f;
		alGetSourcef(device->MusicSourceName(), AL_GAIN, &gain);
		EXPECT_FLOAT_EQ(gain, 0.25f);
		ALint spatialize = -1;
		alGetSourcei(device->MusicSourceName(), AL_SOURCE_SPATIALIZE_SOFT, &spatialize);
		EXPECT_EQ(spatialize, AL_FALSE);
	}

	// A pretend OpenAL library: the output the device is on, the system
	// default, whether the device is connected and whether a move succeeds.
	struct FakeOutputs
	{
		std::string Current = "Speakers";
		std::string Default = "Speakers";
		bool Connected = true;
		bool ReopenWorks = true;
		int Queries = 0;
		std::vector<double> Reopens;
		double Now = 0.0;
		std::vector<ALCint> Attributes;
		bool NamedDevice = false;

		OpenALDeviceFunctions Table(bool withReopen = true)
		{
			OpenALDeviceFunctions table;
			table.GetIntegerv = [this](ALCdevice*, ALCenum param, ALCsizei, ALCint* values) {
				Queries++;
				if (param == ALC_CONNECTED)
					*values = Connected ? 1 : 0;
			};
			table.GetString = [this](ALCdevice* device, ALCenum param) -> const ALCchar* {
				if (param == ALC_DEFAULT_ALL_DEVICES_SPECIFIER && !device)
					return Default.empty() ? nullptr : Default.c_str();
				if (param == ALC_ALL_DEVICES_SPECIFIER)
					return Current.c_str();
				return nullptr;
			};
			if (withReopen)
			{
				table.ReopenDevice = [this](ALCdevice*, const ALCchar* name, const ALCint* attributes) -> ALCboolean {
					Reopens.push_back(Now);
					NamedDevice = name != nullptr;
					Attributes.clear();
					for (const ALCint* a = attributes; *a; a++)
						Attributes.push_back(*a);
					if (!ReopenWorks)
						return ALC_FALSE;
					Current = Default;
					Connected = true;
					return ALC_TRUE;
				};
			}
			return table;
		}
	};

	class OutputFollowing : public ::testing::Test
	{
	protected:
		// Checks every tenth of a second up to the given time.
		void RunUntil(OpenALOutputFollower& follower, int seconds)
		{
			for (; tenths <= seconds * 10; tenths++)
			{
				fake.Now = tenths / 10.0;
				follower.Check(start + std::chrono::milliseconds(100) * tenths);
			}
		}

		int tenths = 0;

		FakeOutputs fake;
		std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
	};

	TEST_F(OutputFollowing, LostDeviceIsRetriedWithGrowingIntervals)
	{
		fake.Connected = false;
		fake.ReopenWorks = false;
		OpenALOutputFollower follower(nullptr, fake.Table());
		auto lines = qetest::LoggedDuring([&] { RunUntil(follower, 100); });
		EXPECT_TRUE(lines.empty());
		const double expected[] = { 0, 1, 3, 7, 15, 31, 61, 91 };
		ASSERT_EQ(fake.Reopens.size(), std::size(expected));
		for (size_t i = 0; i < fake.Reopens.size(); i++)
			EXPECT_DOUBLE_EQ(fake.Reopens[i], expected[i]) << i;
		EXPECT_FALSE(fake.NamedDevice);
		std::vector<ALCint> attributes = { ALC_OUTPUT_LIMITER_SOFT, ALC_TRUE };
		EXPECT_EQ(fake.Attributes, attributes);

		// Back again: logged as a lost device. The wait that was set before the
		// move still runs out; then checks come once a second again.
		fake.ReopenWorks = true;
		fake.Default = "Headphones";
		lines = qetest::LoggedDuring([&] { RunUntil(follower, 130); });
		std::vector<std::string> moved = { "Audio device: now Headphones (the last one was lost), system default Headphones" };
		EXPECT_EQ(lines, moved);
		EXPECT_DOUBLE_EQ(fake.Reopens.back(), 121.0);
		int queries = fake.Queries;
		RunUntil(follower, 150);
		EXPECT_EQ(fake.Queries, queries);
		RunUntil(follower, 160);
		EXPECT_EQ(fake.Queries - queries, 10);
	}

	TEST_F(OutputFollowing, ChangedDefaultIsFollowedOnce)
	{
		OpenALOutputFollower follower(nullptr, fake.Table());
		// Already on the default: nothing happens.
		RunUntil(follower, 5);
		EXPECT_TRUE(fake.Reopens.empty());
		EXPECT_EQ(fake.Queries, 6);

		fake.Default = "Headphones";
		auto lines = qetest::LoggedDuring([&] { RunUntil(follower, 10); });
		ASSERT_EQ(fake.Reopens.size(), 1u);
		std::vector<std::string> moved = { "Audio device: now Headphones, system default Headphones" };
		EXPECT_EQ(lines, moved);

		// A move that fails is not tried again until the default changes once more.
		fake.ReopenWorks = false;
		fake.Default = "Monitor";
		lines = qetest::LoggedDuring([&] { RunUntil(follower, 20); });
		EXPECT_EQ(fake.Reopens.size(), 2u);
		EXPECT_TRUE(lines.empty());
		fake.ReopenWorks = true;
		fake.Default = "Speakers";
		RunUntil(follower, 25);
		EXPECT_EQ(fake.Reopens.size(), 3u);
		EXPECT_EQ(fake.Current, "Speakers");

		// No default reported: nothing to follow.
		fake.Default = "";
		RunUntil(follower, 30);
		EXPECT_EQ(fake.Reopens.size(), 3u);
	}

	TEST_F(OutputFollowing, WithoutTheReopenCallNothingIsAsked)
	{
		fake.Connected = false;
		OpenALOutputFollower follower(nullptr, fake.Table(false));
		RunUntil(follower, 10);
		EXPECT_EQ(fake.Queries, 0);
	}

	TEST_F(MusicThread, DeviceMovesWhenItsOutputIsLost)
	{
		// A device of its own, told by its table that its output is gone; the
		// table is called on the music thread.
		device.reset();
		std::atomic<int> reopens = 0;
		std::atomic<bool> named = false;
		OpenALAudioDevice::Options options;
		OpenALDeviceFunctions table;
		table.GetIntegerv = [](ALCdevice*, ALCenum param, ALCsizei, ALCint* values) {
			if (param == ALC_CONNECTED)
				*values = 0;
		};
		table.GetString = [](ALCdevice* device, ALCenum param) -> const ALCchar* {
			if (param == ALC_DEFAULT_ALL_DEVICES_SPECIFIER && !device)
				return "Headphones";
			return "Speakers";
		};
		table.ReopenDevice = [&](ALCdevice* device, const ALCchar* name, const ALCint*) -> ALCboolean {
			named = name != nullptr || device == nullptr;
			reopens++;
			return ALC_TRUE;
		};
		options.DeviceFunctions = std::move(table);
		auto lines = qetest::LoggedDuring([&] {
			OpenALAudioDevice lost(44100, 4, 16, 256, std::move(options));
			ASSERT_TRUE(WaitFor([&] { return reopens > 0; }));
		});
		// Checked at once, then not again within the second.
		EXPECT_EQ(reopens, 1);
		EXPECT_FALSE(named);
		std::vector<std::string> moved = { "Audio device: now Speakers (the last one was lost), system default Headphones" };
		EXPECT_EQ(lines, moved);
	}
}
