// The second story title's music tracks over Ogg Vorbis files that the ffmpeg
// tool makes at test time (stereo at 44.1 and 22.05 kHz, mono): the tracks
// found by name ignoring case, ids that are never reused, mono refused, the
// fades on an injected clock, the mixer's ramp, clamp and silence against a
// decode of the same file, and the sound console commands.
#include "harrypotter/hp2music.h"
#include "harrypotter/storyaudiocommands.h"

#include "audio/audioclasses.h"
#include "audio/audiodevice.h"
#include "audio/storyaudio.h"
#include "core/file.h"
#include "core/gc.h"

#include "logcapture.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
	using namespace std::chrono_literals;

	// A 440 Hz tone of two seconds made by ffmpeg (amplitude 1/8 times gain).
	bool MakeOgg(const std::filesystem::path& path, int channels, int rate, double gain = 1.0)
	{
		const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i sine=f=440:d=2 -af volume=" + std::to_string(gain) + " -ar " + std::to_string(rate) +
			" -ac " + std::to_string(channels) + " -c:a libvorbis '" + path.string() + "'";
		return qetest::RunCommand(command, "").status == 0 && std::filesystem::exists(path);
	}

	// A game folder whose music folder is spelled MUSIC, with Theme.OGG
	// (stereo, 44.1 kHz), Slow.ogg (stereo, 22.05 kHz), Mono.ogg, Loud.ogg
	// (stereo at 7 times the volume) and Broken.ogg (no Ogg data).
	class StoryMusic : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			folder = new qetest::ScratchFolder("qe-storymusic");
			const std::filesystem::path music = *folder / "MUSIC";
			std::filesystem::create_directories(music);
			made = MakeOgg(music / "Theme.OGG", 2, 44100) && MakeOgg(music / "Slow.ogg", 2, 22050) && MakeOgg(music / "Mono.ogg", 1, 44100) &&
				MakeOgg(music / "Loud.ogg", 2, 44100, 7.0);
			std::ofstream(music / "Broken.ogg") << "OggS but not really";
		}

		static void TearDownTestSuite()
		{
			delete folder;
			folder = nullptr;
		}

		void SetUp() override
		{
			ASSERT_TRUE(made) << "ffmpeg could not make the Ogg files";
			streams.ReadClock = [this] { return now; };
		}

		void TearDown() override
		{
			SetSoundsMuted(false);
			SetSoundSwitchedOff(false);
		}

		int32_t Play(const std::string& name, float fadeIn = 0.0f) { return streams.PlayMusic(folder->Path(), name, fadeIn); }

		// A frame of the given length.
		float Frame(std::chrono::nanoseconds length, uint8_t volume = 128)
		{
			now += length;
			return streams.Update(nullptr, volume);
		}

		// The first values of the file's own decode.
		static std::vector<float> Decoded(const std::string& name, int64_t count)
		{
			auto source = AudioSource::CreateOgg(File::ReadAllBytes((folder->Path() / "MUSIC" / name).string()), true);
			std::vector<float> values(size_t(count), 0.0f);
			source->ReadSamples(values.data(), count);
			return values;
		}

		static inline qetest::ScratchFolder* folder = nullptr;
		static inline bool made = false;
		HP2Music::MusicStreams streams;
		std::chrono::nanoseconds now = 1000s;
	};

	// The device's side of the mixer: what it was handed.
	class MusicDevice : public AudioDevice
	{
	public:
		void PlayMusic(std::unique_ptr<AudioSource> source) override
		{
			Handed++;
			Music = std::move(source);
		}
		int Handed = 0;
		std::unique_ptr<AudioSource> Music;
	};
}

TEST_F(StoryMusic, TracksAreFoundIgnoringCaseAndTheirIdsAreNeverReused)
{
	EXPECT_EQ(Play("theme"), 1);
	EXPECT_EQ(Play("slow"), 2);
	EXPECT_EQ(streams.StreamCount(), 2u);
	streams.StopMusic(1, 0.0f);
	EXPECT_EQ(streams.StreamCount(), 1u);
	EXPECT_EQ(Play("THEME.ogg"), 3);
	// An id no track has changes nothing.
	streams.StopMusic(77, 0.0f);
	EXPECT_EQ(streams.StreamCount(), 2u);

	struct Refused
	{
		const char* name;
		bool logged;
	};
	const Refused refused[] = { { "mono", true }, { "theme.wav", true }, { "missing", true }, { "", false }, { "none", false } };
	for (const Refused& r : refused)
	{
		SCOPED_TRACE(r.name);
		int32_t id = -1;
		const std::vector<std::string> lines = qetest::LoggedDuring([&] { id = Play(r.name); });
		EXPECT_EQ(id, 0);
		EXPECT_EQ(std::count(lines.begin(), lines.end(), "PlayMusic: can't play " + std::string(r.name)), r.logged ? 1 : 0);
	}
	// A file that is no Ogg Vorbis raises to the script.
	EXPECT_ANY_THROW(Play("broken"));
	EXPECT_EQ(Play("theme"), 4);
	// No music folder: nothing to play.
	EXPECT_EQ(streams.PlayMusic(folder->Path() / "MUSIC", "theme", 0.0f), 0);
}

TEST_F(StoryMusic, FadesFollowTheClockButNotLongFrames)
{
	MusicDevice device;
	now = 5s;
	EXPECT_FLOAT_EQ(streams.Update(&device, 255), 1.0f);
	EXPECT_FLOAT_EQ(streams.Update(&device, 51), 0.2f);
	EXPECT_EQ(device.Handed, 1);
	ASSERT_NE(device.Music, nullptr);
	EXPECT_EQ(device.Music->GetFrequency(), 44100);
	EXPECT_EQ(device.Music->GetChannels(), 2);
	EXPECT_EQ(device.Music->GetSamples(), -1);

	const int32_t id = Play("theme", 2.0f);
	ASSERT_GT(id, 0);
	EXPECT_FLOAT_EQ(streams.StreamVolume(id), 0.0f);
	for (int i = 0; i < 10; i++)
		Frame(100ms);
	EXPECT_NEAR(streams.StreamVolume(id), 0.5f, 1e-5f);
	Frame(1500ms);
	EXPECT_NEAR(streams.StreamVolume(id), 0.5f, 1e-5f);
	for (int i = 0; i < 11; i++)
		Frame(100ms);
	EXPECT_FLOAT_EQ(streams.StreamVolume(id), 1.0f);

	// A stop during a fade-in fades down from full volume.
	const int32_t second = Play("slow", 4.0f);
	Frame(100ms);
	streams.StopMusic(second, 1.0f);
	Frame(100ms);
	EXPECT_NEAR(streams.StreamVolume(second), 0.9f, 1e-5f);
	for (int i = 0; i < 9; i++)
		Frame(100ms);
	EXPECT_FLOAT_EQ(streams.StreamVolume(second), -1.0f);
	EXPECT_EQ(streams.StreamCount(), 1u);

	// A fade that is not a number plays at once at full volume.
	const int32_t third = Play("theme", std::nanf(""));
	EXPECT_FLOAT_EQ(streams.StreamVolume(third), 1.0f);
	streams.StopAllMusic(0.5f);
	Frame(600ms);
	EXPECT_EQ(streams.StreamCount(), 0u);

	// Muted sounds leave the music; sound switched off silences it.
	SetSoundsMuted(true);
	EXPECT_FLOAT_EQ(Frame(10ms, 255), 1.0f);
	SetSoundSwitchedOff(true);
	EXPECT_FLOAT_EQ(Frame(10ms, 255), 0.0f);
	EXPECT_TRUE(HP2::IsSoundDisabled());
}

TEST_F(StoryMusic, TheMixerRampsEachBlockClampsAndFillsWithSilence)
{
	auto mixer = streams.CreateMixer();
	const int64_t count = 4096;
	std::vector<float> out(size_t(count), 7.0f);
	EXPECT_EQ(mixer->ReadSamples(out.data(), count), count);
	EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));

	// The track fades in over a second; after 0.5 s the block ramps from 0 to 0.5.
	const int32_t id = Play("theme", 1.0f);
	Frame(0ms);
	Frame(500ms);
	ASSERT_NEAR(streams.StreamVolume(id), 0.5f, 1e-5f);
	const std::vector<float> reference = Decoded("Theme.OGG", 2 * count);
	ASSERT_EQ(mixer->ReadSamples(out.data(), count), count);
	float loudest = 0.0f;
	for (int64_t j = 0; j < count; j++)
	{
		const float gain = 0.5f * float(j / 2) / float(count / 2);
		ASSERT_NEAR(out[size_t(j)], reference[size_t(j)] * gain, 1e-6f) << j;
		loudest = std::max(loudest, std::fabs(out[size_t(j)]));
	}
	EXPECT_GT(loudest, 0.03f);
	// The next block stays at 0.5.
	ASSERT_EQ(mixer->ReadSamples(out.data(), count), count);
	for (int64_t j = 0; j < count; j++)
		ASSERT_NEAR(out[size_t(j)], reference[size_t(count + j)] * 0.5f, 1e-6f) << j;

	// Two loud tracks at full volume sum past 1 and are held to it.
	streams.StopAllMusic(0.0f);
	Play("loud");
	Play("loud");
	Frame(10ms);
	const std::vector<float> loud = Decoded("Loud.ogg", count);
	ASSERT_EQ(mixer->ReadSamples(out.data(), count), count);
	size_t clamped = 0;
	for (int64_t j = 0; j < count; j++)
	{
		const float sum = 2.0f * loud[size_t(j)];
		ASSERT_NEAR(out[size_t(j)], std::clamp(sum, -1.0f, 1.0f), 1e-5f) << j;
		clamped += std::fabs(sum) > 1.0f ? 1 : 0;
	}
	EXPECT_GT(clamped, 100u);
	// A request of one value takes the volume at once.
	EXPECT_EQ(mixer->ReadSamples(out.data(), 1), 1);

	// The 22.05 kHz track comes through the resampler at 44.1 kHz: its 440 Hz
	// tone crosses zero about 41 times in 2048 frames (twice as often if its
	// samples were taken as they are).
	streams.StopAllMusic(0.0f);
	Play("slow");
	Frame(10ms);
	mixer->ReadSamples(out.data(), count);
	ASSERT_EQ(mixer->ReadSamples(out.data(), count), count);
	int crossings = 0;
	for (int64_t j = 2; j < count; j += 2)
		crossings += (out[size_t(j - 2)] < 0.0f) != (out[size_t(j)] < 0.0f) ? 1 : 0;
	EXPECT_GE(crossings, 38);
	EXPECT_LE(crossings, 44);
}

TEST(StorySoundCommands, SetVolumesAndMuteTheSounds)
{
	auto* audio = GC::New<UQuorvelAudioDevice>(NameString("StoryCommandsAudio"), nullptr, ObjectFlags(0));
	UQuorvelAudioDevice::SetRunning(audio);
	auto words = [](std::initializer_list<const char*> list) {
		Array<std::string> out;
		for (const char* word : list)
			out.Add(word);
		return out;
	};
	struct Case
	{
		Array<std::string> command;
		bool handled;
		uint8_t sound;
		uint8_t music;
	};
	const Case cases[] = {
		{ words({ "setvolumes", "sound=0.5", "music=2" }), true, 128, 255 },
		{ words({ "SETVOLUMES", "sound=x", "Music=0" }), true, 128, 0 },
		{ words({ "setvolumes", "sound", "volume=1", "=1", "SOUND=-3" }), true, 0, 0 },
		{ words({ "setvolumes" }), true, 0, 0 },
		{ words({ "setvolumes", "sound= 0.25abc" }), true, 64, 0 },
	};
	audio->SoundVolume = 200;
	audio->MusicVolume = 160;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.command[0] + " " + (c.command.Count > 1 ? c.command[1] : std::string()));
		EXPECT_EQ(StoryAudio::ExecSoundCommand(c.command), c.handled);
		EXPECT_EQ(audio->SoundVolume, c.sound);
		EXPECT_EQ(audio->MusicVolume, c.music);
	}

	EXPECT_TRUE(StoryAudio::ExecSoundCommand(words({ "mutesounds" })));
	EXPECT_TRUE(AreSoundsMuted());
	EXPECT_FALSE(HP2::IsSoundDisabled());
	EXPECT_TRUE(StoryAudio::ExecSoundCommand(words({ "UnMuteSounds" })));
	EXPECT_FALSE(AreSoundsMuted());

	// The audio object's own commands compare the whole text.
	EXPECT_TRUE(StoryAudio::ExecSoundCommand(words({ "restartsounds" })));
	EXPECT_TRUE(UQuorvelAudioDevice::RestartSoundsRequested);
	UQuorvelAudioDevice::RestartSoundsRequested = false;
	EXPECT_FALSE(StoryAudio::ExecSoundCommand(words({ "pausesounds", "now" })));
	EXPECT_FALSE(StoryAudio::ExecSoundCommand(words({ "volume" })));
	EXPECT_FALSE(StoryAudio::ExecSoundCommand(Array<std::string>()));

	// Without an audio object the volumes are skipped, the command handled.
	UQuorvelAudioDevice::SetRunning(nullptr);
	EXPECT_TRUE(StoryAudio::ExecSoundCommand(words({ "setvolumes", "sound=1" })));
	EXPECT_EQ(audio->SoundVolume, 64);
}
